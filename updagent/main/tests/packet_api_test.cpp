// The local API's packet routes answered by the real packet module over a packet
// folder on disk, through the service's own adapter, asked by a real HTTP client.
// The module keeps one facade per process: this binary holds this one test.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "fixed_station.h"
#include "packet_service_hooks.h"
#include "ps_test_support.h"
#include "updagent/applogger/applogger.h"
#include "updagent/applogger/memory_sink.h"
#include "updagent/arvoclient/arvo_client.h"
#include "updagent/arvoclient/testing/test_server.h"
#include "updagent/arvoserver/arvo_server.h"
#include "updagent/arvoservice/arvoservice.h"
#include "updagent/arvostore/file_system.h"
#include "updagent/customhttpclient/http_client.h"
#include "updagent/format/sprintf.h"
#include "updagent/format/time.h"
#include "updagent/tq_enrollment_sync/enrollment_sync_service.h"

namespace updagent {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tq_enrollment_sync::ps::testing::MetadataJson;
using tq_enrollment_sync::ps::testing::PacketFolders;

std::shared_ptr<applogger::Logger> MemoryLogger() {
  applogger::EncoderConfig encoder;
  encoder.MessageKey = "message";
  encoder.LevelKey = "level";
  return std::make_shared<applogger::Logger>(encoder, "json", applogger::Level::kDebug,
                                             std::make_shared<applogger::MemorySink>(),
                                             std::make_shared<applogger::MemorySink>());
}

class StationVersion final : public arvoservice::IClientVersionProvider {
 public:
  Result<std::string> GetArvoFullVersion() override { return std::string("1-0-0-1"); }
};

// "YYYYMMDD" of now in its own zone, as the store reads "today".
std::string Today() {
  using namespace std::chrono;
  const format::Time now = format::Time::Now();
  const year_month_day date{floor<days>(sys_seconds{seconds(now.UnixSeconds() + now.OffsetSeconds())})};
  return format::Sprintf("%04d%02d%02d", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                         static_cast<unsigned>(date.day()));
}

std::string EidOn(const std::string& stamp) { return "12345678901234" + stamp; }

struct FixturePacket {
  std::string eid;
  std::string status;
  bool skipped;
};

TEST(PacketApiTest, PacketRoutesAnswerFromThePacketFolderThroughTheModule) {
  applogger::InitializeWith(MemoryLogger());
  testsupport::TempDir root;
  PacketFolders folders(root.path());

  const std::string today = Today();
  const std::string a = EidOn("20261201100000"), b = EidOn("20261202100000"), c = EidOn("20261203100000"),
                    d = EidOn("20261204100000"), e = EidOn("20261205100000"), f = EidOn("20261206100000"),
                    t = EidOn(today + "000001");
  const std::vector<FixturePacket> packets = {
      {a, "approved", false}, {b, "synced", false},   {c, "synced", true},    {d, "uploaded", false},
      {e, "uploaded", false}, {f, "rejected", false}, {t, "approved", false},
  };
  for (const auto& p : packets) {
    std::string metadata = MetadataJson(p.eid, R"(,"residentName":"R)" + p.eid.substr(20, 2) + "\"");
    const std::string seq = R"("packetSequenceSignature":"seq")";
    metadata.replace(metadata.find(seq), seq.size(), R"("packetSequenceSignature":"seq-)" + p.eid + "\"");
    folders.Make(p.eid, {{"packetstatus.json", R"({"status":")" + p.status + "\"}"}, {"metadata.json", metadata}});
    if (p.skipped) {
      testsupport::WriteAll(folders.file(p.eid, "skip.json"), R"({"error":{"ShortName":"PacketZipNotFound"}})");
    }
  }
  // The last uploaded packet's status record was written at a known time, with a fraction.
  const auto uploadedAt = std::chrono::sys_seconds{std::chrono::seconds(1797329350)};  // 2026-12-15T10:09:10Z
  fs::last_write_time(folders.file(e, "packetstatus.json"),
                      fs::file_time_type::clock::from_sys(uploadedAt + std::chrono::milliseconds(700)));

  // The module over that folder; its client points at a port nobody answers on.
  auto registration = std::make_shared<tq_enrollment_sync::testing::FixedRegistration>();
  auto client = arvoclient::ArvoClient::New(
      std::make_shared<customhttpclient::HttpClient>(customhttpclient::Options{}),
      "http://127.0.0.1:" + std::to_string(arvoclient::testing::UnusedLoopbackPort()),
      {registration, std::make_shared<tq_enrollment_sync::testing::FixedVersion>()}, nullptr);
  ASSERT_TRUE(client.ok()) << client.error().Text();
  EXPECT_EQ(PacketModuleQueries(), nullptr) << "no facade before the module is initialised";
  tq_enrollment_sync::InitializeOptions moduleOptions;
  moduleOptions.sleepers = [](std::stop_token stop) -> tq_enrollment_sync::process::Sleeper {
    return [stop](std::chrono::seconds) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return !stop.stop_requested();
    };
  };
  moduleOptions.environment = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
  tq_enrollment_sync::Initialize(root.path().string(), *client, registration, MemoryLogger(), moduleOptions);
  auto facade = tq_enrollment_sync::GetEnrollmentSyncService();
  ASSERT_NE(facade, nullptr);

  // The local API as the service body sets it up, on a free port.
  StationVersion version;
  arvoservice::StationStore station(root.path().string(), std::string(32, 'D'), version,
                                    arvoservice::StationStore::Options{arvostore::NewPosixFileSystem(false), {}});
  arvoserver::ArvoServer::Options options;
  options.port = 0;
  options.packetModule = PacketModuleQueries;
  arvoserver::ArvoServer server(station.Registration(), station.OperatorDetails(), station.Station(),
                                station.Packets(), options);
  Error serveError;
  std::jthread serving([&] { serveError = server.Start(); });
  const int port = server.WaitUntilListening();
  ASSERT_GT(port, 0);
  httplib::Client http("127.0.0.1", port);
  http.set_read_timeout(10, 0);

  auto get = [&](const std::string& path) -> std::string {
    auto answer = http.Get(path);
    if (!answer) {
      ADD_FAILURE() << path << ": no answer";
      return "";
    }
    EXPECT_EQ(answer->status, 200) << path << ": " << answer->body;
    return answer->body;
  };

  EXPECT_EQ(get("/updagent/packetstatus/summary"),
            R"({"ApprovedCount":2,"SyncedCount":1,"UploadedCount":2,"RejectedCount":1,"SkippedCount":1})");

  const std::string todayBefore = today;
  auto activity = json::parse(get("/updagent/uploadactivity"))["UploadActivity"];
  EXPECT_EQ(activity["PendingUploadCount"], 4) << "approved, synced and rejected packets, not the skipped one";
  if (Today() == todayBefore) {
    EXPECT_EQ(activity["PendingUploadCountForToday"], 1);
  }
  EXPECT_EQ(activity["OldestUnUploadedPacketEid"], a);
  EXPECT_EQ(activity["LastUploadedPacketEid"], e);
  const std::string uploadedText = activity["LastUploadedPacketTime"];
  auto uploadedTime = format::Time::ParseRFC3339(uploadedText);
  ASSERT_TRUE(uploadedTime.ok()) << uploadedText;
  EXPECT_EQ(uploadedTime->UnixSeconds(), uploadedAt.time_since_epoch().count()) << uploadedText;
  EXPECT_EQ(uploadedText.find('.'), std::string::npos) << "to the second: " << uploadedText;

  {
    auto answer = http.Get("/updagent/lastpacket/signature");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, "seq-" + t) << "the newest packet's sequence signature";
  }

  struct Search {
    std::string query;
    std::vector<std::string> eids;  // newest first
  };
  const std::vector<Search> searches = {
      {"", {t, f, e, d, c, b, a}},
      {"?searchKey=Status&searchValue=approved&searchValue=UPLOADED", {t, e, d, a}},
      {"?searchKey=Status&searchValue=synced", {c, b}},
      {"?searchKey=IsSkipped", {c}},
      {"?searchKey=ResidentName&searchValue=r04", {d}},
      {"?searchKey=CreationDate", {t, f, e, d, c, b, a}},
  };
  for (const auto& search : searches) {
    SCOPED_TRACE(search.query);
    auto list = json::parse(get("/updagent/enrollment/details" + search.query));
    ASSERT_TRUE(list.is_array());
    std::vector<std::string> eids;
    for (const auto& item : list) {
      eids.push_back(item["EID"]);
      for (const auto& p : packets) {
        if (p.eid != item["EID"]) continue;
        EXPECT_EQ(item["Status"], p.status);
        EXPECT_EQ(item["IsPacketSkipped"], p.skipped);
        EXPECT_EQ(item["ResidentName"], "R" + p.eid.substr(20, 2));
        EXPECT_EQ(item["OperatorID"], "op7");
      }
    }
    EXPECT_EQ(eids, search.eids);
  }

  server.Stop();
  serving.join();
  EXPECT_FALSE(serveError) << serveError.Text();
  facade->StopTasks();
}

}  // namespace
}  // namespace updagent
