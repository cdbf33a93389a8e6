#include "updagent/tq_enrollment_sync/process/sync_service.h"

#include "packet_service_fixture.h"

namespace updagent::tq_enrollment_sync::process::testing {
namespace {

using arvoclient::paths::kSync;

class SyncServiceTest : public ::testing::Test, public ServiceFixture {
 protected:
  PacketSyncService Service() { return PacketSyncService(*store, net.client, net.registration); }
  // The number of packets in each sync request, in order.
  std::vector<int> BatchSizes() {
    std::vector<int> sizes;
    for (const auto& request : net.server.RequestsTo(kSync)) {
      int n = 0;
      for (auto at = request.body.find("\"packetSignature\""); at != std::string::npos;
           at = request.body.find("\"packetSignature\"", at + 1)) {
        ++n;
      }
      sizes.push_back(n);
    }
    return sizes;
  }
};

TEST_F(SyncServiceTest, SixtyApprovedPacketsAreSyncedInBatchesOfTwentyFive) {
  MakePackets(60, "approved");
  OpenStore();
  net.server.Answer(kSync, {Json(200, SyncAnswer(0, 25)), Json(200, SyncAnswer(25, 25)),
                            Json(200, SyncAnswer(50, 10, "late"))});
  ScriptedSleeper sleeper;
  sleeper.budget = 5;
  Service().Start(sleeper.Get());

  EXPECT_EQ(BatchSizes(), (std::vector<int>{25, 25, 10}));
  const auto second = net.server.RequestsTo(kSync)[1].body;
  EXPECT_NE(second.find(EidAt(25)), std::string::npos);
  EXPECT_EQ(second.find(EidAt(24)), std::string::npos) << "the cursor moved past the first batch";
  EXPECT_EQ(CountStatus("synced"), 60);
  EXPECT_EQ(sleeper.Seconds(), (std::vector<long>{15, 15, 15, 15, 15}));
  EXPECT_EQ(log.Count({"\"debug\"", "no packets to sync"}), 2);
  EXPECT_NE(folders.Read(EidAt(55), "packetstatus.json").find("late"), std::string::npos)
      << "the server's message is kept as the sync error";
}

TEST_F(SyncServiceTest, FailedRequestIsRetriedWithGrowingWaitsThenSucceeds) {
  MakePackets(2, "approved");
  OpenStore();
  net.server.Answer(kSync, {Json(500, "{}"), Json(500, "{}"), Json(400, "{}"), Json(200, SyncAnswer(0, 2))});
  ScriptedSleeper sleeper;
  sleeper.budget = 4;
  Service().Start(sleeper.Get());

  EXPECT_EQ(BatchSizes(), (std::vector<int>{2, 2, 2, 2}));
  EXPECT_EQ(sleeper.Seconds(), (std::vector<long>{30, 60, 120, 15}));
  EXPECT_EQ(CountStatus("synced"), 2);
  EXPECT_EQ(log.Count({"PacketSyncErrorEvent", "eids tried for sync [" + EidAt(0) + " " + EidAt(1) + "]"}), 3);
}

TEST_F(SyncServiceTest, EmptyAnswerChangesNothingAndTheSamePacketsComeAgain) {
  MakePackets(3, "approved");
  OpenStore();
  net.server.Answer(kSync, Json(200, R"({"packetResponses":[]})"));
  ScriptedSleeper sleeper;
  sleeper.budget = 2;
  Service().Start(sleeper.Get());

  EXPECT_EQ(BatchSizes(), (std::vector<int>{3, 3}));
  EXPECT_EQ(CountStatus("approved"), 3);
}

TEST_F(SyncServiceTest, PacketMissingFromTheAnswerStaysApproved) {
  MakePackets(3, "approved");
  OpenStore();
  net.server.Answer(kSync, Json(200, SyncAnswer(0, 2)));
  ScriptedSleeper sleeper;
  sleeper.budget = 1;
  Service().Start(sleeper.Get());

  EXPECT_EQ(StatusOf(0), "synced");
  EXPECT_EQ(StatusOf(2), "approved");
  EXPECT_EQ(log.Count({"packet not received in response", EidAt(2)}), 1);
}

TEST_F(SyncServiceTest, UnreadableMetadataSkipsOnlyForGoodFailures) {
  // 0: no metadata at all, 1: unparsable, 2: another EID inside; the copy as bad as the file.
  const std::string approved = StatusJson("approved");
  folders.Make(EidAt(0), {{"packetstatus.json", approved}});
  folders.Make(EidAt(1), {{"metadata.json", "{not json"}, {"metadata.json.copy", "{not json"}, {"packetstatus.json", approved}});
  const std::string other = MetadataJson(EidAt(7));
  folders.Make(EidAt(2), {{"metadata.json", other}, {"metadata.json.copy", other}, {"packetstatus.json", approved}});
  OpenStore();
  ScriptedSleeper sleeper;
  sleeper.budget = 1;
  Service().Start(sleeper.Get());

  EXPECT_TRUE(net.server.RequestsTo(kSync).empty()) << "no request without an entry";
  EXPECT_EQ(SkipReasonOf(0), "PacketMetadataNotFoundDuringSync");
  EXPECT_EQ(SkipReasonOf(1), "ErrorUnmarshallingPacketMetadataDuringSync");
  EXPECT_EQ(SkipReasonOf(2), "InvalidEidInMetadata");
  EXPECT_EQ(log.Count({"PacketSyncErrorEvent", "failed to create packet sync request"}), 3);
}

TEST_F(SyncServiceTest, GoingOfflineEndsTheRetryingAndKeepsThePackets) {
  MakePackets(1, "approved");
  OpenStore();
  net.server.Answer(kSync, Json(500, "{}"));
  ScriptedSleeper sleeper;
  sleeper.budget = 3;
  sleeper.onWait = [&](std::size_t) { net.registration->registered = false; };
  Service().Start(sleeper.Get());

  EXPECT_EQ(net.server.RequestsTo(kSync).size(), 1u);
  EXPECT_EQ(sleeper.Seconds(), (std::vector<long>{30, 15, 15}));
  EXPECT_EQ(StatusOf(0), "approved");
}

}  // namespace
}  // namespace updagent::tq_enrollment_sync::process::testing
