// Scanning the packet root: recognition of packet folders, a large generated
// root, incremental and full scans, the scan loop's pace, and the process's store.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>

#include "fault_file_system.h"
#include "ps_test_support.h"
#include "updagent/tq_enrollment_sync/ps/packet_store.h"

namespace updagent::tq_enrollment_sync::ps {
namespace {

namespace fs = std::filesystem;
using testing::CapturedLog;
using testing::PacketFolders;

// Writes a small file with plain system calls (the generator makes thousands).
void writeSmall(const std::string& path, std::string_view content) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  ::close(fd);
}

std::vector<std::string> listed(PacketStore& store) {
  std::vector<std::string> eids;
  for (const auto& packet : store.PacketsForSync(ZeroEid(), 1u << 30)) eids.push_back(packet->Eid().String());
  return eids;
}

class PacketScanTest : public ::testing::Test {
 protected:
  updagent::testsupport::TempDir dir_;
  PacketFolders folders_{dir_.path()};
  CapturedLog log_;
};

TEST_F(PacketScanTest, OnlyFoldersNamedWith28DigitsArePackets) {
  const std::string good = "1234567890123420261216101500";
  folders_.Make(good);
  for (const char* name : {"123456789012342026121610150", "12345678901234202612161015000", "12345678901234202612161015a0",
                           "tmp", "１234567890123420261216101500"}) {
    fs::create_directories(folders_.root() / name);
  }
  testsupport::WriteAll((folders_.root() / "1234567890123420261216101501").string(), "a file");
  fs::create_symlink(folders_.folder(good), folders_.root() / "1234567890123420261216101502");
  PacketStore store(dir_.path().string(), nullptr);
  ASSERT_FALSE(store.scan(false, false));
  EXPECT_EQ(listed(store), std::vector<std::string>{good});
}

TEST_F(PacketScanTest, AMissingRootIsAnEmptyStoreAndAnUnreadableOneFailsTheScan) {
  PacketStore missing(dir_.path().string(), nullptr);
  EXPECT_FALSE(missing.scan(false, false));
  EXPECT_TRUE(listed(missing).empty());
  fs::create_directories(dir_.path() / "data");
  testsupport::WriteAll((dir_.path() / "data" / "packets-auto").string(), "not a folder");
  EXPECT_FALSE(missing.scan(false, false));

  fs::remove(dir_.path() / "data" / "packets-auto");
  folders_.Make("1234567890123420261216101500");
  auto faults = std::make_shared<testing::FaultFileSystem>();
  PacketStore store(dir_.path().string(), nullptr, PacketStore::Options{faults, {}, {}});
  ASSERT_FALSE(store.scan(false, false));
  faults->FaultAt(2, testing::FaultFileSystem::Mode::kFail);  // listing the root
  EXPECT_TRUE(store.scan(false, false));
  EXPECT_EQ(listed(store).size(), 1u) << "a failed scan leaves the map as it was";
  EXPECT_EQ(log_.Count({"PacketStoreErrorEvent", "Failed to get files in  " + folders_.root().string()}), 1);
}

// 10,000 generated packet folders in random creation order, some sharing a stamp,
// some with broken status files, most without an archive (the scan does not need
// one), among folders that are no packets.
TEST_F(PacketScanTest, ALargeRootScansIntoStampOrderAndLosesNoPacket) {
  std::mt19937 random(10000);
  std::set<std::pair<std::string, std::string>> expected;  // (stamp, eid)
  std::vector<std::string> broken;
  fs::create_directories(folders_.root());
  while (expected.size() < 10000) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "2026%02u%02u%02u%02u%02u", static_cast<unsigned>(1 + random() % 12),
                  static_cast<unsigned>(1 + random() % 28),
                  static_cast<unsigned>(random() % 24), static_cast<unsigned>(random() % 60),
                  static_cast<unsigned>(random() % 60));
    const std::string id = std::to_string(10000000000000ull + random() % 3);  // same stamps happen
    const std::string eid = id + stamp;
    if (!expected.emplace(stamp, eid).second) continue;
    ASSERT_EQ(::mkdir(folders_.folder(eid).c_str(), 0700), 0);
    if (expected.size() % 500 == 0) {
      writeSmall(folders_.file(eid, "packetstatus.json"), "{\"status\":");
      broken.push_back(eid);
    } else {
      writeSmall(folders_.file(eid, "packetstatus.json"), R"({"status":"approved","syncError":""})");
    }
    if (expected.size() % 100 == 0) writeSmall(folders_.file(eid, eid + ".pkt.zip"), "z");
  }
  for (const char* name : {"tmp", "123", "1234567890123420261216101500x"}) fs::create_directories(folders_.root() / name);

  PacketStore store(dir_.path().string(), nullptr,
                    PacketStore::Options{std::make_shared<testing::FaultFileSystem>(false), {}, {}});
  ASSERT_FALSE(store.scan(false, false));
  std::vector<std::string> want;
  for (const auto& entry : expected) want.push_back(entry.second);
  EXPECT_EQ(listed(store), want);
  for (const auto& eid : broken) {
    EXPECT_EQ(store.GetPacket(Eid(eid)).first->Status(), "approved");
    EXPECT_EQ(folders_.Read(eid, "packetstatus.json"), R"({"status":"approved","syncError":""})");
  }
  EXPECT_EQ(store.GetPacketStatusWiseSummary().ApprovedCount, 10000);
}

TEST_F(PacketScanTest, IncrementalScansAddNewFoldersAndFullScansDropRemovedOnes) {
  const std::string first = "1234567890123420261216101500", second = "1234567890123420261216101600";
  folders_.Make(first, {{"packetstatus.json", R"({"status":"synced"})"}});
  PacketStore store(dir_.path().string(), nullptr);
  ASSERT_FALSE(store.scan(false, false));
  auto held = store.GetPacket(Eid(first)).first;
  folders_.Make(second);
  testsupport::WriteAll(folders_.file(first, "packetstatus.json"), R"({"status":"uploaded"})");
  ASSERT_FALSE(store.scan(true, false));
  EXPECT_EQ(store.GetTotalUnUploadedCount(), 2u) << "the known packet is not read again";
  EXPECT_EQ(store.GetPacket(Eid(first)).first, held) << "an incremental scan keeps known packets";
  fs::remove_all(folders_.folder(first));
  ASSERT_FALSE(store.scan(true, true));
  EXPECT_TRUE(store.GetPacket(Eid(first)).second);
  ASSERT_FALSE(store.scan(false, false));
  EXPECT_EQ(listed(store), std::vector<std::string>{second});
}

// The loop's pauses double after each failed pass up to 240 s and shrink after each
// success; pass 120 is a full scan and passes 30, 60 and 90 scans of failed packets.
TEST_F(PacketScanTest, TheScanLoopKeepsItsPaceAndCycle) {
  struct FlakyRoot final : FileSystem {
    std::shared_ptr<FileSystem> real = NewOsFileSystem();
    std::atomic<bool> failing = false;
    Result<std::optional<FileInfo>> Stat(const std::string& p) override { return real->Stat(p); }
    Result<std::string> ReadFile(const std::string& p) override { return real->ReadFile(p); }
    Result<std::unique_ptr<WritableFile>> Create(const std::string& p) override { return real->Create(p); }
    Error Rename(const std::string& a, const std::string& b) override { return real->Rename(a, b); }
    Error Remove(const std::string& p) override { return real->Remove(p); }
    Error SetTimes(const std::string& p, const format::Time& t) override { return real->SetTimes(p, t); }
    Result<std::vector<DirEntry>> ListDir(const std::string& p) override {
      if (failing) return Error("disk gone");
      return real->ListDir(p);
    }
  };
  auto flaky = std::make_shared<FlakyRoot>();
  fs::create_directories(folders_.root());
  std::vector<int> pauses;
  PacketStore store(dir_.path().string(), nullptr,
                    PacketStore::Options{flaky, {}, [&](std::chrono::seconds pause, std::stop_token) {
                                           pauses.push_back(static_cast<int>(pause.count()));
                                           flaky->failing = pauses.size() >= 2 && pauses.size() < 7;
                                           return pauses.size() < 130;
                                         }});
  store.RunScanLoop(std::stop_token());
  const std::vector<int> start(pauses.begin(), pauses.begin() + 12);
  EXPECT_EQ(start, (std::vector<int>{30, 30, 60, 120, 240, 240, 240, 120, 60, 30, 30, 30}));
  EXPECT_EQ(log_.Count({"PacketStoreScanEvent", "running full scan"}), 1);
  EXPECT_EQ(log_.Count({"PacketStoreScanEvent", "running scan of failed packets"}), 3);
  EXPECT_EQ(log_.Count({"PacketScanEvent", "starting packet scan"}), 1);
}

TEST_F(PacketScanTest, TheProcessStoreIsMadeOnceAndScannedAtOnce) {
  folders_.Make("1234567890123420261216101500");
  auto first = GetInstance(dir_.path().string(), nullptr);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(listed(**first).size(), 1u);
  auto second = GetInstance("/elsewhere", nullptr);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*second, *first);
  EXPECT_EQ((*second)->Path(), folders_.root().string());
}

}  // namespace
}  // namespace updagent::tq_enrollment_sync::ps
