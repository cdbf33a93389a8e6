// The store's queries and re-upload marks over scanned packet folders.
#include "updagent/tq_enrollment_sync/ps/packet_store.h"

#include <gtest/gtest.h>

#include "ps_test_support.h"

namespace updagent::tq_enrollment_sync::ps {
namespace {

using testing::CapturedLog;
using testing::PacketFolders;

// EID with the stamp 2026-12-<day> 10:00:<second> and an identifying part.
std::string eidAt(int day, int second, const std::string& id = "12345678901234") {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "202612%02d1000%02d", day % 100, second % 100);
  return id + stamp;
}

std::vector<std::string> eidsOf(const std::vector<PacketPtr>& packets) {
  std::vector<std::string> eids;
  for (const auto& packet : packets) eids.push_back(packet->Eid().String());
  return eids;
}

std::string statusJson(const std::string& status) { return R"({"status":")" + status + R"(","syncError":""})"; }

class PacketStoreTest : public ::testing::Test {
 protected:
  void add(const std::string& eid, const std::string& status) {
    folders_.Make(eid, {{"packetstatus.json", statusJson(status)}});
  }
  void scan() { ASSERT_FALSE(store_.scan(false, false)); }
  PacketPtr get(const std::string& eid) { return store_.GetPacket(Eid(eid)).first; }

  updagent::testsupport::TempDir dir_;
  PacketFolders folders_{dir_.path()};
  CapturedLog log_;
  format::Time now_ = *format::Time::ParseRFC3339("2026-12-16T12:00:00+05:30");
  PacketStore store_{dir_.path().string(), nullptr, PacketStore::Options{nullptr, [this] { return now_; }, {}}};
};

TEST_F(PacketStoreTest, SyncQueriesPageThroughApprovedPacketsOldestFirst) {
  std::vector<std::string> approved;
  for (int i = 0; i < 30; ++i) {
    approved.push_back(eidAt(1 + i % 28, i));
    add(approved.back(), "approved");
  }
  add(eidAt(2, 59), "synced");
  std::sort(approved.begin(), approved.end(), [](const auto& a, const auto& b) { return a.substr(14) < b.substr(14); });
  scan();
  auto first = eidsOf(store_.PacketsForSync(ZeroEid(), 25));
  EXPECT_EQ(first, std::vector<std::string>(approved.begin(), approved.begin() + 25));
  auto rest = eidsOf(store_.PacketsForSync(Eid(first.back()), 25));
  EXPECT_EQ(rest, std::vector<std::string>(approved.begin() + 25, approved.end()));
  EXPECT_TRUE(store_.PacketsForSync(Eid(eidAt(31, 0)), 25).empty());
  EXPECT_EQ(store_.PacketsForSync(Eid(""), 1).size(), 1u) << "a short cursor starts at the first packet";
}

TEST_F(PacketStoreTest, TwoPacketsWithOneStampAreBothKeptAndBothReached) {
  const std::string a = eidAt(5, 5, "11111111111111"), b = eidAt(5, 5, "22222222222222");
  add(b, "approved");
  add(a, "approved");
  scan();
  EXPECT_TRUE(store_.GetPacket(Eid(a)).second);
  EXPECT_TRUE(store_.GetPacket(Eid(b)).second);
  auto page1 = eidsOf(store_.PacketsForSync(ZeroEid(), 1));
  ASSERT_EQ(page1, std::vector<std::string>{a});
  EXPECT_EQ(eidsOf(store_.PacketsForSync(Eid(page1[0]), 1)), std::vector<std::string>{b});
  EXPECT_EQ(store_.GetTotalUnUploadedCount(), 2u);
  EXPECT_EQ(store_.GetPacketStatusWiseSummary().ApprovedCount, 2);
}

TEST_F(PacketStoreTest, UploadQueryTakesSyncedAndMarkedPacketsNotSkippedOnes) {
  const std::string synced = eidAt(1, 1), uploaded = eidAt(1, 2), skipped = eidAt(1, 3), approved = eidAt(1, 4);
  add(synced, "synced");
  add(uploaded, "uploaded");
  add(skipped, "synced");
  add(approved, "approved");
  scan();
  get(skipped)->MarkAsSkipped(logger::PacketUploadSkipEvent, NewSkipError(PacketZipNotFound, "none"));
  EXPECT_EQ(eidsOf(store_.PacketsForUpload(ZeroEid(), 10)), std::vector<std::string>{synced});

  const std::string absent = eidAt(9, 9);
  EXPECT_EQ(store_.MarkForReupload({Eid(approved)}), std::vector<Eid>{});
  auto notFound = store_.MarkForReupload({Eid(absent), Eid(uploaded)});
  EXPECT_EQ(notFound, std::vector<Eid>{Eid(absent)});
  EXPECT_EQ(log_.Count({"error marking packet " + absent + " for reupload, packet not available in store"}), 1);
  EXPECT_EQ(eidsOf(store_.PacketsForUpload(ZeroEid(), 10)), (std::vector<std::string>{synced, uploaded}))
      << "the earlier mark of the approved packet is dropped";
  EXPECT_FALSE(store_.SetReuploadComplete(Eid(synced)));
  EXPECT_TRUE(store_.SetReuploadComplete(Eid(uploaded)));
  EXPECT_FALSE(store_.SetReuploadComplete(Eid(uploaded)));
  EXPECT_EQ(eidsOf(store_.PacketsForUpload(ZeroEid(), 10)), std::vector<std::string>{synced});
}

TEST_F(PacketStoreTest, ActivityQueriesAnswerFirstLastCountsAndToday) {
  EXPECT_EQ(store_.GetLastPacket(), nullptr);
  EXPECT_EQ(store_.GetOldestAndNewestUploadedPacket().first, nullptr);
  auto [none, noTime] = store_.LastEidWithProcessingStatus("1234", "5678");
  EXPECT_EQ(none.String(), kZeroEid);
  EXPECT_FALSE(noTime);

  const std::string up1 = eidAt(10, 1), up2 = eidAt(12, 1), today1 = eidAt(16, 1), today2 = eidAt(16, 2),
                    old = eidAt(3, 3), skipped = eidAt(16, 3);
  add(up1, "uploaded");
  add(up2, "uploaded");
  add(today1, "approved");
  add(today2, "synced");
  add(old, "unknown-text");
  add(skipped, "approved");
  scan();
  get(skipped)->MarkAsSkipped(logger::PacketSyncSkipEvent, NewSkipError(InvalidEidInMetadata, "x"));
  auto [oldest, newest] = store_.GetOldestAndNewestNotUploadedPacket();
  EXPECT_EQ(oldest->Eid().String(), old);
  EXPECT_EQ(newest->Eid().String(), today2);
  auto [firstUp, lastUp] = store_.GetOldestAndNewestUploadedPacket();
  EXPECT_EQ(firstUp->Eid().String(), up1);
  EXPECT_EQ(lastUp->Eid().String(), up2);
  EXPECT_EQ(store_.GetTotalUnUploadedCount(), 3u);
  EXPECT_EQ(eidsOf(store_.GetUnUploadedPacketsForToday()), (std::vector<std::string>{today1, today2}));
  EXPECT_EQ(store_.GetLastPacket()->Eid().String(), skipped);
  EXPECT_EQ(eidsOf(store_.GetSkippedPackets()), std::vector<std::string>{skipped});
}

TEST_F(PacketStoreTest, ProcessingStatusQueriesFollowTheStatusFileTimes) {
  const std::string mine1 = "1234567890000020261201100000", mine2 = "1234567890000020261202100000",
                    other = "9999967890000020261203100000";
  for (const auto& eid : {mine1, mine2, other}) add(eid, "uploaded");
  scan();
  auto at = [](const char* text) { return *format::Time::ParseRFC3339(text); };
  apienrolmentstatus::PacketProcessingStatus processing;
  processing.Timestamp = at("2026-12-10T00:00:00Z");
  ASSERT_FALSE(get(mine1)->SetProcessingStatus(processing));
  processing.Timestamp = at("2026-12-09T00:00:00Z");
  ASSERT_FALSE(get(mine2)->SetProcessingStatus(processing));
  processing.Timestamp = at("2026-12-11T00:00:00Z");
  ASSERT_FALSE(get(other)->SetProcessingStatus(processing));
  auto [last, when] = store_.LastEidWithProcessingStatus("1234", "56789");
  EXPECT_EQ(last.String(), mine1);
  EXPECT_EQ(*when, at("2026-12-10T00:00:00Z"));

  // mine1 last changed three days ago, mine2 confirmed yesterday, other untouched since now.
  now_ = at("2026-12-13T12:00:00Z");
  get(mine1)->SetProcessingStatusAsChecked(logger::PacketStatusByEidsEvent);
  now_ = at("2026-12-15T12:00:00Z");
  get(mine2)->SetProcessingStatusAsChecked(logger::PacketStatusByEidsEvent);
  now_ = at("2026-12-16T12:00:00Z");
  EXPECT_EQ(store_.EidsWithoutProcessingStatus(ZeroEid(), 10), std::vector<Eid>{Eid(mine1)});
  EXPECT_TRUE(store_.EidsWithoutProcessingStatus(ZeroEid(), 0).empty());
  EXPECT_TRUE(store_.EidsWithoutProcessingStatus(Eid(mine1), 10).empty());
  now_ = at("2026-12-30T12:00:00Z");
  EXPECT_EQ(store_.EidsWithoutProcessingStatus(ZeroEid(), 2).size(), 2u);
}

TEST(OrderedPacketMapTest, KeepsTheListInOrderThroughSetsAndRemovals) {
  OrderedPacketMap map;
  const std::vector<std::string> eids = {"2222222222222220261216000003", "1111111111111120261216000001",
                                         "3333333333333320261216000001", "1111111111111120261216000002"};
  for (const auto& eid : eids) map.Set(Eid(eid), Packet::Load(Eid(eid), nullptr));
  map.Set(Eid(eids[0]), Packet::Load(Eid(eids[0]), nullptr));
  EXPECT_EQ(map.Len(), 4u);
  std::vector<std::string> order;
  map.Walk([&](const PacketPtr& packet) {
    order.push_back(packet->Eid().String());
    return true;
  });
  EXPECT_EQ(order, (std::vector<std::string>{eids[1], eids[2], eids[3], eids[0]}));
  map.Remove(Eid(eids[2]));
  EXPECT_FALSE(map.Has(Eid(eids[2])));
  EXPECT_EQ(map.Len(), 3u);
  EXPECT_EQ(map.Filter(ZeroEid(), 10, [](const Packet&) { return true; }).size(), 3u);
  map.Add({}, false);
  EXPECT_EQ(map.Len(), 0u);
}

}  // namespace
}  // namespace updagent::tq_enrollment_sync::ps
