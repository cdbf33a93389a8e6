// Scans, state changes, folder arrivals and queries from 8 threads at once keep
// the store's map consistent and every packet file whole. Run under
// ThreadSanitizer to check the locking.
#include <gtest/gtest.h>

#include <barrier>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "ps_test_support.h"
#include "updagent/jsonkit/json.h"
#include "updagent/tq_enrollment_sync/ps/packet_store.h"

namespace updagent::tq_enrollment_sync::ps {
namespace {

namespace fs = std::filesystem;
using testing::CapturedLog;
using testing::MetadataJson;
using testing::PacketFolders;

std::string eidNumber(int n) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "202612%02d%06d", 1 + n % 28, n % 1000000);
  return std::string(n % 3 == 0 ? "11111111111111" : "22222222222222") + stamp;
}

bool strictlyOrdered(const std::vector<PacketPtr>& packets) {
  for (std::size_t i = 1; i < packets.size(); ++i) {
    if (packets[i]->Eid().OrderCompare(packets[i - 1]->Eid()) <= 0) return false;
  }
  return true;
}

TEST(PacketStoreConcurrencyTest, EightThreadsKeepTheMapConsistent) {
  CapturedLog log;
  updagent::testsupport::TempDir dir;
  PacketFolders folders(dir.path());
  constexpr int kInitial = 60, kArriving = 40, kRounds = 60;
  for (int n = 0; n < kInitial; ++n) folders.Make(eidNumber(n), {{"metadata.json", MetadataJson(eidNumber(n))}});
  PacketStore store(dir.path().string(), nullptr);
  ASSERT_FALSE(store.scan(false, false));

  std::atomic<int> violations = 0;
  auto changer = [&](unsigned seed) {
    std::mt19937 random(seed);
    for (int round = 0; round < kRounds * 4; ++round) {
      auto [packet, found] = store.GetPacket(Eid(eidNumber(static_cast<int>(random() % kInitial))));
      if (!found) {
        ++violations;
        continue;
      }
      switch (random() % 6) {
        case 0: packet->SetStatusAsSynced("sync error"); break;
        case 1: packet->SetStatusAsUploaded(); break;
        case 2: packet->SetStatusAsApproved(); break;
        case 3: packet->MarkAsSkipped(logger::PacketUploadSkipEvent, NewSkipError(LocalPacketHashMismatch, "x")); break;
        case 4: {
          apienrolmentstatus::PacketProcessingStatus processing;
          processing.PacketState = "HOLD";
          packet->SetProcessingStatus(processing);
          break;
        }
        default: packet->SetProcessingStatusAsChecked(logger::PacketStatusByEidsEvent); break;
      }
    }
  };
  auto querier = [&](unsigned seed) {
    std::mt19937 random(seed);
    for (int round = 0; round < kRounds; ++round) {
      if (!strictlyOrdered(store.PacketsForSync(ZeroEid(), 1000))) ++violations;
      if (!strictlyOrdered(store.PacketsForUpload(ZeroEid(), 1000))) ++violations;
      store.GetOldestAndNewestNotUploadedPacket();
      store.GetLastPacket();
      store.EidsWithoutProcessingStatus(ZeroEid(), 100);
      store.LastEidWithProcessingStatus("1111", "11111");
      store.MarkForReupload({Eid(eidNumber(static_cast<int>(random() % kInitial)))});
      store.SetReuploadComplete(Eid(eidNumber(static_cast<int>(random() % kInitial))));
      if (round % 10 == 0) {
        store.GetPacketStatusWiseSummary();
        store.GetEnrollmentDetails({"Status", {"approved", "synced"}});
      }
    }
  };
  std::vector<std::jthread> threads;
  threads.emplace_back([&] {  // the scan task: incremental passes with a full one now and then
    for (int round = 0; round < kRounds; ++round) {
      if (store.scan(round % 10 != 0, false)) ++violations;
    }
  });
  threads.emplace_back([&] {  // the enrolment client leaving new folders
    for (int n = kInitial; n < kInitial + kArriving; ++n) folders.Make(eidNumber(n));
  });
  for (unsigned seed = 1; seed <= 3; ++seed) threads.emplace_back(changer, seed);
  for (unsigned seed = 11; seed <= 13; ++seed) threads.emplace_back(querier, seed);
  threads.clear();  // joins all eight

  EXPECT_EQ(violations.load(), 0);
  // Objects of earlier scans may have changed the folders after the map's
  // objects were loaded; a full scan reads what the folders hold now.
  ASSERT_FALSE(store.scan(false, false));
  std::set<std::string> inStore;
  for (int n = 0; n < kInitial + kArriving; ++n) {
    auto [packet, found] = store.GetPacket(Eid(eidNumber(n)));
    ASSERT_TRUE(found) << eidNumber(n);
    inStore.insert(packet->Eid().String());
    // Every record file is whole, and the skip file is there exactly while skipped.
    std::string status = folders.Read(eidNumber(n), "packetstatus.json");
    packetStatusFile onDisk;
    ASSERT_FALSE(jsonkit::Unmarshal(status, onDisk)) << status;
    EXPECT_EQ(onDisk.Status, packet->Status()) << eidNumber(n);
    EXPECT_EQ(folders.Exists(eidNumber(n), "skip.json"), packet->IsSkipped()) << eidNumber(n);
    EXPECT_FALSE(folders.Exists(eidNumber(n), "packetstatus.json.tmp")) << "every write finished";
  }
  EXPECT_EQ(inStore.size(), static_cast<std::size_t>(kInitial + kArriving));
}

}  // namespace
}  // namespace updagent::tq_enrollment_sync::ps
