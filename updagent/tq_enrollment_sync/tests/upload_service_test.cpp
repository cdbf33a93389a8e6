#include "updagent/tq_enrollment_sync/process/upload_service.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "packet_service_fixture.h"

namespace updagent::tq_enrollment_sync::process::testing {
namespace {

using arvoclient::paths::kUpload;

std::string Sha256Base64(const std::string& path) {
  const std::string command = "openssl dgst -sha256 -binary '" + path + "' | openssl base64 -A";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return "";
  char buffer[128] = {};
  const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, pipe);
  ::pclose(pipe);
  return std::string(buffer, n);
}

class UploadServiceTest : public ::testing::Test, public ServiceFixture {
 protected:
  std::shared_ptr<RetryQueue> queue = std::make_shared<RetryQueue>(50);
  PacketUploadService Service() { return PacketUploadService(*store, queue, net.client, 0, net.registration); }
  std::map<std::string, int> UploadsPerEid() {
    std::map<std::string, int> uploads;
    for (const auto& request : net.server.RequestsTo(kUpload)) ++uploads[request.Header("X-Packet-Eid")];
    return uploads;
  }
  static arvoclient::testing::Reply Refused(int outcome) {
    return Json(422, R"({"Status":)" + std::to_string(outcome) + "}");
  }
};

TEST_F(UploadServiceTest, WaitGrowsWithSystemErrorsAndShrinksWithSuccesses) {
  MakePackets(5, "synced");
  OpenStore();
  net.server.Answer(kUpload, {Json(500, "{}"), Json(500, "{}"), Json(500, "{}"), UploadAccepted()});
  ScriptedSleeper sleeper;
  sleeper.budget = 7;
  Service().Start(sleeper.Get());

  // The first wait precedes the pass; then one after each of the five uploads.
  EXPECT_EQ(sleeper.Seconds(), (std::vector<long>{30, 60, 120, 240, 120, 60, 60}));
  EXPECT_EQ(CountStatus("uploaded"), 2);
  EXPECT_TRUE(queue->HasItem(ps::Eid(EidAt(0))));
}

TEST_F(UploadServiceTest, ServerDownThenBackLosesNothingAndUploadsEachPacketOnce) {
  MakePackets(12, "synced");
  OpenStore();
  std::vector<arvoclient::testing::Reply> replies(7, Json(500, "{}"));
  replies.push_back(UploadAccepted());
  net.server.Answer(kUpload, replies);
  ScriptedSleeper sleeper;
  sleeper.stopWhen = [&] { return CountStatus("uploaded") == 12; };
  Service().Start(sleeper.Get());

  EXPECT_EQ(CountStatus("uploaded"), 12);
  EXPECT_TRUE(queue->IsEmpty());
  auto uploads = UploadsPerEid();
  ASSERT_EQ(uploads.size(), 12u);
  int total = 0;
  for (const auto& [eid, count] : uploads) {
    total += count;
    EXPECT_LE(count, 2) << eid << ": one failed attempt at most, then one accepted upload";
  }
  EXPECT_EQ(total, 12 + 7);
}

TEST_F(UploadServiceTest, FiftiethCountedFailureSkipsThePacket) {
  MakePackets(1, "synced");
  OpenStore();
  net.server.Answer(kUpload, Json(400, "{}"));
  ScriptedSleeper sleeper;
  sleeper.stopWhen = [&] { return !SkipReasonOf(0).empty(); };
  Service().Start(sleeper.Get());

  EXPECT_EQ(net.server.RequestsTo(kUpload).size(), 50u);
  EXPECT_EQ(SkipReasonOf(0), "MaxUploadRetryCountExceeded");
  EXPECT_EQ(log.Count({"PacketUploadRetryEvent", "packet will be retried"}), 49);
  EXPECT_EQ(log.Count({"PacketUploadRetryEvent", "max retry count exceeded, won't be retried"}), 1);
  EXPECT_TRUE(queue->IsEmpty());
}

TEST_F(UploadServiceTest, SystemErrorsAreRetriedWithoutCounting) {
  MakePackets(1, "synced");
  OpenStore();
  net.server.Answer(kUpload, Json(500, "{}"));
  ScriptedSleeper sleeper;
  sleeper.budget = 130;
  Service().Start(sleeper.Get());

  EXPECT_GT(net.server.RequestsTo(kUpload).size(), 50u);
  EXPECT_EQ(SkipReasonOf(0), "");
  EXPECT_EQ(sleeper.waits.back().count(), 240);
}

TEST_F(UploadServiceTest, HashMismatchSkipsOnlyWhenNeitherLocalHashMatches) {
  struct Case {
    const char* name;
    bool metadataHoldsTheHash;
    const char* skipReason;
    bool queued;
  } cases[] = {{"hash matches the packet", true, "", true}, {"hash matches nothing", false, "LocalPacketHashMismatch", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ServiceFixture f;
    const std::string eid = EidAt(0);
    f.folders.Make(eid);
    const std::string hash = c.metadataHoldsTheHash ? Sha256Base64(f.folders.file(eid, eid + ".pkt.zip")) : "AAAA";
    testsupport::WriteAll(f.folders.file(eid, "metadata.json"), MetadataJson(eid, R"(,"packetHash":")" + hash + "\""));
    testsupport::WriteAll(f.folders.file(eid, "packetstatus.json"), StatusJson("synced"));
    f.OpenStore();
    f.net.server.Answer(kUpload, Refused(3));
    auto retryQueue = std::make_shared<RetryQueue>(50);
    PacketUploadService service(*f.store, retryQueue, f.net.client, 0, f.net.registration);
    ScriptedSleeper sleeper;
    sleeper.budget = 2;
    service.Start(sleeper.Get());

    EXPECT_EQ(f.SkipReasonOf(0), c.skipReason);
    EXPECT_EQ(retryQueue->HasItem(ps::Eid(eid)), c.queued);
    EXPECT_EQ(f.StatusOf(0), "synced");
  }
}

TEST_F(UploadServiceTest, SyncNotFoundSendsThePacketBackToApproved) {
  MakePackets(1, "synced");
  OpenStore();
  net.server.Answer(kUpload, Refused(2));
  ScriptedSleeper sleeper;
  sleeper.budget = 2;
  Service().Start(sleeper.Get());

  EXPECT_EQ(StatusOf(0), "approved");
  EXPECT_TRUE(queue->IsEmpty());
}

TEST_F(UploadServiceTest, MissingArchiveSkipsWithoutARequest) {
  MakePackets(1, "synced");
  std::filesystem::remove(folders.file(EidAt(0), EidAt(0) + ".pkt.zip"));
  OpenStore();
  ScriptedSleeper sleeper;
  sleeper.budget = 2;
  Service().Start(sleeper.Get());

  EXPECT_TRUE(net.server.RequestsTo(kUpload).empty());
  EXPECT_EQ(SkipReasonOf(0), "PacketZipNotFound");
  EXPECT_EQ(log.Count({"PacketUploadErrorEvent", "error while reading packet. copy false"}), 1);
}

TEST_F(UploadServiceTest, CopyIsUploadedWhenTheArchiveCannotBeRead) {
  MakePackets(1, "synced");
  const std::string eid = EidAt(0);
  std::filesystem::remove(folders.file(eid, eid + ".pkt.zip"));
  testsupport::WriteAll(folders.file(eid, eid + ".pkt.zip.copy"), "copy bytes");
  OpenStore();
  net.server.Answer(kUpload, UploadAccepted());
  ScriptedSleeper sleeper;
  sleeper.budget = 2;
  Service().Start(sleeper.Get());

  EXPECT_EQ(StatusOf(0), "uploaded");
  ASSERT_EQ(net.server.RequestsTo(kUpload).size(), 1u);
  EXPECT_NE(net.server.RequestsTo(kUpload)[0].body.find("copy bytes"), std::string::npos);
}

TEST_F(UploadServiceTest, QueuedPacketsLeaveTheBatchAndOneIsRetriedPerPass) {
  MakePackets(3, "synced");
  OpenStore();
  net.server.Answer(kUpload, Json(400, "{}"));
  ScriptedSleeper sleeper;
  sleeper.budget = 6;  // pass 1: 1 + 3 waits; pass 2: 1 wait, empty batch, one retry; then a wait
  Service().Start(sleeper.Get());

  auto requests = net.server.RequestsTo(kUpload);
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[3].Header("X-Packet-Eid"), EidAt(0));
}

TEST_F(UploadServiceTest, ReuploadRequestUploadsAnUploadedPacketAgain) {
  MakePackets(2, "uploaded");
  OpenStore();
  EXPECT_TRUE(store->MarkForReupload({ps::Eid(EidAt(1))}).empty());
  net.server.Answer(kUpload, UploadAccepted());
  ScriptedSleeper sleeper;
  sleeper.budget = 4;
  Service().Start(sleeper.Get());

  EXPECT_EQ(UploadsPerEid(), (std::map<std::string, int>{{EidAt(1), 1}}));
}

}  // namespace
}  // namespace updagent::tq_enrollment_sync::process::testing

namespace updagent::tq_enrollment_sync::process::testing {
namespace {

long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
  }
  return -1;
}

TEST_F(UploadServiceTest, ALargePacketIsUploadedFromItsFileInBoundedMemoryWithItsDigest) {
  const char* asked = std::getenv("LARGE_PACKET_MIB");  // 1024 by hand
  const std::uint64_t size = (asked ? std::stoull(asked) : 64) << 20;
  MakePackets(1, "synced");
  const std::string eid = EidAt(0);
  const std::string archive = folders.file(eid, eid + ".pkt.zip");
  {
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    std::string block(1 << 20, '\0');
    for (std::uint64_t b = 0; b < size / block.size(); ++b) {
      for (std::size_t i = 0; i < block.size(); i += 64) block[i] = static_cast<char>(b * 7 + i / 64);
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  const std::string digest = Sha256Base64(archive);
  OpenStore();
  arvoclient::ClientFixture slowNet({std::chrono::seconds(120), std::chrono::seconds(120)});  // time for 1 GiB
  slowNet.server.Answer(kUpload, UploadAccepted());
  ScriptedSleeper sleeper;
  sleeper.stopWhen = [&] { return CountStatus("uploaded") == 1; };
  PacketUploadService service(*store, queue, slowNet.client, 0, slowNet.registration);

  const bool reset = static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5");
  const long before = StatusKiB("VmRSS:");
  service.Start(sleeper.Get());
  const long growthKiB = StatusKiB("VmHWM:") - before;

  EXPECT_EQ(CountStatus("uploaded"), 1);
  auto requests = slowNet.server.RequestsTo(kUpload);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_GT(requests[0].bodySize, size);
  EXPECT_LT(requests[0].bodySize, size + 512) << "the archive and the multipart framing only";
  auto packet = store->GetPacket(ps::Eid(eid)).first;
  ASSERT_TRUE(packet);
  EXPECT_EQ(packet->LastHash(), digest);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "memory bound not measured under a sanitizer";
#endif
  if (!reset || before < 0) GTEST_SKIP() << "peak memory cannot be reset here";
  std::printf("peak resident growth during a %llu MiB packet upload: %ld KiB\n",
              static_cast<unsigned long long>(size >> 20), growthKiB);
  EXPECT_LT(growthKiB, 32 * 1024);
}

}  // namespace
}  // namespace updagent::tq_enrollment_sync::process::testing
