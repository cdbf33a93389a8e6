#include <atomic>
#include <chrono>
#include <map>
#include <stdexcept>
#include <thread>

#include "packet_service_fixture.h"
#include "updagent/tq_enrollment_sync/enrollment_sync_service.h"
#include "updagent/tq_enrollment_sync/migrations.h"
#include "updagent/tq_enrollment_sync/safe_start.h"

namespace updagent::tq_enrollment_sync {
namespace {

using process::testing::CapturedLog;
using process::testing::EidAt;
using process::testing::ScriptedSleeper;
using process::testing::ServiceFixture;
using process::testing::StatusJson;

TEST(SafeStartTest, FaultedTaskIsRestartedAfterAMinuteWithOneAttemptFewer) {
  CapturedLog log;
  int runs = 0;
  ScriptedSleeper sleeper;
  safeStart("sync service", 3600, [&] { if (++runs < 3) throw std::runtime_error("boom"); }, sleeper.Get());

  EXPECT_EQ(runs, 3);
  EXPECT_EQ(sleeper.Seconds(), (std::vector<long>{60, 60}));
  EXPECT_EQ(log.Count({"PacketServiceErrorEvent", "error starting sync service", "panic from sync service start, boom"}), 2);
  EXPECT_EQ(log.Count({"starting sync service, number of attempts remaining 3599"}), 1);
  EXPECT_EQ(log.Count({"starting sync service, number of attempts remaining 3598"}), 1);
}

TEST(SafeStartTest, TaskRunsAtMostAttemptsPlusOneTimes) {
  CapturedLog log;
  int runs = 0;
  ScriptedSleeper sleeper;
  safeStart("store scan", 2, [&] { ++runs; throw std::runtime_error("again"); }, sleeper.Get());

  EXPECT_EQ(runs, 3);
  EXPECT_EQ(log.Count({"PacketServiceErrorEvent", "reached max attempts starting store scan"}), 1);
}

TEST(SafeStartTest, TaskThatReturnsIsNotRestarted) {
  CapturedLog log;
  int runs = 0;
  ScriptedSleeper sleeper;
  safeStart("status service", 3600, [&] { ++runs; }, sleeper.Get());
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(sleeper.waits.empty());
}

TEST(StoppableSleeperTest, WaitsUntilStoppedAndThenReportsTheStop) {
  std::stop_source source;
  auto sleep = process::StoppableSleeper(source.get_token());
  EXPECT_TRUE(sleep(std::chrono::seconds(0)));
  std::jthread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    source.request_stop();
  });
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(sleep(std::chrono::seconds(3600)));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60)) << "the stop cut the wait short";
}

class ModuleTest : public ::testing::Test, public ServiceFixture {};

TEST_F(ModuleTest, MigrationsUnskipOnlyPacketsWithUnknownReasons) {
  MakePackets(3, "synced");
  const auto skip = [](const std::string& reason) { return R"({"error":{"ShortName":")" + reason + R"(","NestedErr":"x"}})"; };
  testsupport::WriteAll(folders.file(EidAt(0), "skip.json"), skip("PacketZipNotFound"));
  testsupport::WriteAll(folders.file(EidAt(1), "skip.json"), skip("SomeOldReason"));
  testsupport::WriteAll(folders.file(EidAt(2), "skip.json"), skip(""));
  OpenStore();
  runMigrations(*store);

  EXPECT_EQ(SkipReasonOf(0), "PacketZipNotFound");
  EXPECT_FALSE(store->GetPacket(ps::Eid(EidAt(1))).first->IsSkipped());
  EXPECT_FALSE(store->GetPacket(ps::Eid(EidAt(2))).first->IsSkipped());
  EXPECT_FALSE(folders.Exists(EidAt(1), "skip.json"));
  EXPECT_EQ(log.Count({"PacketMigrationEvent", "migrating 3 packets"}), 1);
}

TEST_F(ModuleTest, QueriesOnAnEmptyStore) {
  OpenStore();
  EnrollmentSyncService facade(*store, net.client, net.registration, {}, {});
  auto activity = facade.UploadActivity();
  EXPECT_EQ(activity.UploadPending, 0);
  EXPECT_EQ(activity.UploadPendingForToday, 0);
  EXPECT_EQ(activity.OldestUnUploadedPacket, nullptr);
  EXPECT_EQ(activity.LastUploadedPacket, nullptr);
  auto [signature, error] = facade.LastPacketSignature();
  EXPECT_EQ(signature, "");
  EXPECT_FALSE(error);
}

TEST_F(ModuleTest, LastPacketSignatureIsTheNewestPacketsSequenceSignature) {
  MakePackets(2, "approved");
  OpenStore();
  EnrollmentSyncService facade(*store, net.client, net.registration, {}, {});
  auto [signature, error] = facade.LastPacketSignature();
  EXPECT_EQ(signature, "seq");
  EXPECT_FALSE(error);
  EXPECT_EQ(facade.UploadActivity().UploadPending, 2);
}

// Waits of a millisecond: the module's tasks run their loops quickly, and stop
// with the facade.
process::Sleeper FastSleeper(std::stop_token stop) {
  return [stop](std::chrono::seconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !stop.stop_requested();
  };
}

// The one test of this binary that initialises the process-wide module.
TEST_F(ModuleTest, StartWithoutFacadeFailsThenTheModuleMovesSixtyPacketsEndToEnd) {
  EXPECT_TRUE(Start()) << "no facade yet";

  MakePackets(60, "approved");
  using arvoclient::paths::kSync;
  using process::testing::Json;
  using process::testing::SyncAnswer;
  net.server.Answer(kSync, {Json(200, SyncAnswer(0, 25)), Json(200, SyncAnswer(25, 25)), Json(200, SyncAnswer(50, 10))});
  net.server.Answer(arvoclient::paths::kUpload, process::testing::UploadAccepted());
  net.server.Answer(arvoclient::paths::kStatusFrom, Json(200, R"({"enrolmentStatuses":[],"nextEid":")" +
                                                                    std::string(ps::kZeroEid) + "\"}"));
  net.server.Answer(arvoclient::paths::kRemediate, Json(200, "{}"));
  net.server.Answer(arvoclient::paths::kSkipPacket, Json(200, "{}"));

  Initialize(root.path().string(), net.client, net.registration, logger::GetLogger(), {&FastSleeper, {}});
  auto facade = GetEnrollmentSyncService();
  ASSERT_NE(facade, nullptr);
  EXPECT_FALSE(Start());

  // A hang guard only: the loops finish in well under a second.
  for (int i = 0; i < 2000 && facade->UploadActivity().UploadPending > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(facade->UploadActivity().UploadPending, 0);
  std::map<std::string, int> uploads;
  for (const auto& request : net.server.RequestsTo(arvoclient::paths::kUpload)) ++uploads[request.Header("X-Packet-Eid")];
  EXPECT_EQ(uploads.size(), 60u);
  for (const auto& [eid, count] : uploads) EXPECT_EQ(count, 1) << eid;
  EXPECT_EQ(net.server.RequestsTo(kSync).size(), 3u);
  facade->StopTasks();
}

}  // namespace
}  // namespace updagent::tq_enrollment_sync
