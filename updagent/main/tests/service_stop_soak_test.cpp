// The service installed, started and stopped again and again while its packet
// module scans a folder of packets and an upload is in progress at each stop:
// every stop ends every task (the stop is reported done only once the body has
// joined them), no sanitizer report or thread leak, every status file intact.
// UPDAGENT_STOP_SOAK_CYCLES sets the number of cycles (default 3; the
// ThreadSanitizer acceptance run uses 50) and UPDAGENT_STOP_SOAK_PACKETS the
// packets (default 1000).
#include <cstdio>
#include <cstdlib>
#include <map>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/svc/eventlog.h"
#include "program_fixture.h"
#include "ps_test_support.h"
#include "updagent/arvoclient/arvo_client.h"
#include "updagent/arvoclient/testing/test_server.h"

namespace updagent {
namespace {

namespace fs = std::filesystem;
namespace svc = platform::svc;
using arvoclient::testing::ArvoTestServer;
using arvoclient::testing::JsonReply;
using arvoclient::testing::SlowReply;
using svc::testing::WaitUntil;
using tq_enrollment_sync::ps::testing::MetadataJson;
using tq_enrollment_sync::ps::testing::PacketFolders;

// The i-th packet, in store order. REQUIRES: 0 <= i < 10000.
std::string EidAt(int i) {
  const std::string digits = std::to_string(i);
  return "12345678901234" "2026010100" + std::string(4 - digits.size(), '0') + digits;
}

std::string StatusJson(const std::string& status) { return R"({"status":")" + status + R"(","syncError":""})"; }

int Setting(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

class ServiceStopSoakTest : public ProgramFixture {
 protected:
  fs::path client = dir.path() / "client";
  fs::path program = client / "bin" / "updagent";
  fs::path reports = dir.path() / "sanitizer";

  // The caller's sanitizer options, with reports sent to the test's folder.
  std::vector<std::string> Environment(const std::string& serverUrl) {
    std::vector<std::string> env = {"SOAK_SERVER_URL=" + serverUrl};
    for (const char* name : {"TSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
      const char* caller = std::getenv(name);
      const std::string prefix = std::string(name).substr(0, std::string(name).find('_'));
      std::string lower;
      for (char c : prefix) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      env.push_back(std::string(name) + "=" + (caller ? std::string(caller) + ":" : "") +
                    "log_path=" + (reports / lower).string());
    }
    return env;
  }
  std::vector<std::string> Reports() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(reports)) names.push_back(entry.path().filename().string());
    return names;
  }
  // Statuses of all packets; a status file that does not parse is a failure.
  std::map<std::string, int> Statuses(const PacketFolders& folders, int packets) {
    std::map<std::string, int> counts;
    for (int i = 0; i < packets; ++i) {
      const std::string text = folders.Read(EidAt(i), "packetstatus.json");
      nlohmann::json status = nlohmann::json::parse(text, nullptr, false);
      if (status.is_discarded() || !status.contains("status")) {
        ADD_FAILURE() << EidAt(i) << ": " << text;
        continue;
      }
      ++counts[status["status"].is_string() ? status["status"].get<std::string>() : text];
    }
    return counts;
  }
};

TEST_F(ServiceStopSoakTest, StopsWithAnUploadInProgressLeaveNoThreadsAndIntactFiles) {
  const int cycles = Setting("UPDAGENT_STOP_SOAK_CYCLES", 3);
  const int packets = Setting("UPDAGENT_STOP_SOAK_PACKETS", 1000);
  fs::create_directories(program.parent_path());
  fs::create_directories(reports);
  fs::copy_file(SOAK_PROGRAM_PATH, program);
  PacketFolders folders(client);
  for (int i = 0; i < packets; ++i) {
    folders.Make(EidAt(i), {{"metadata.json", MetadataJson(EidAt(i))}, {"packetstatus.json", StatusJson("synced")}});
  }
  ArvoTestServer server;
  server.Answer(arvoclient::paths::kPing, JsonReply(200, "{}"));
  // Long enough that a stop finds the upload waiting for its answer.
  server.Answer(arvoclient::paths::kUpload,
                SlowReply(std::chrono::milliseconds(300), 200, R"({"Status":1,"Message":"accepted","UploadId":"u1"})"));
  const std::vector<std::string> env = Environment(server.BaseUrl());

  ASSERT_EQ(Run({program.string(), "install"}, env).exitCode, 0);
  int uploaded = 0;
  for (int cycle = 0; cycle < cycles; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle + 1));
    const std::size_t before = server.RequestsTo(arvoclient::paths::kUpload).size();
    ASSERT_EQ(Run({program.string(), "start"}, env).exitCode, 0);
    ASSERT_TRUE(WaitUntil([&] { return Manager().QueryStatus("tesvc")->state == svc::kRunning; }));
    ASSERT_TRUE(WaitUntil([&] { return server.RequestsTo(arvoclient::paths::kUpload).size() > before; }))
        << "no upload started";
    const std::int32_t pid = Manager().QueryStatus("tesvc")->processId;
    svc::testing::ProgramResult stop = Run({program.string(), "stop"}, env);
    ASSERT_EQ(stop.exitCode, 0) << stop.err;
    EXPECT_EQ(Manager().QueryStatus("tesvc")->state, svc::kStopped);
    // The process is gone, and wrote no report on its way out.
    ASSERT_TRUE(WaitUntil([&] { return !fs::exists("/proc/" + std::to_string(pid) + "/status"); }));
    ASSERT_EQ(Reports(), std::vector<std::string>()) << "sanitizer reports in " << reports;
    std::map<std::string, int> statuses = Statuses(folders, packets);
    EXPECT_EQ(statuses["synced"] + statuses["uploaded"], packets);
    EXPECT_GT(statuses["uploaded"], uploaded);
    uploaded = statuses["uploaded"];
  }
  ASSERT_EQ(Run({program.string(), "remove"}, env).exitCode, 0);
  int stopped = 0;
  for (const svc::Event& event : Events()) stopped += event.message == "tesvc service stopped";
  EXPECT_EQ(stopped, cycles);
  std::printf("%d cycles: %d of %d packets uploaded, %zu upload requests\n", cycles, uploaded, packets,
              server.RequestsTo(arvoclient::paths::kUpload).size());
}

}  // namespace
}  // namespace updagent
