#include "core/MemoryInfo.h"

#include "AddressSpace.h"
#include "TestSupport.h"
#include "core/CpuInfo.h"
#include "core/StringUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace kqutl;
constexpr unsigned pixelsC = 1078;

unsigned le32(const std::string& bytesA, std::size_t atA) {
  return unsigned(static_cast<unsigned char>(bytesA[atA])) | unsigned(static_cast<unsigned char>(bytesA[atA + 1])) << 8 |
         unsigned(static_cast<unsigned char>(bytesA[atA + 2])) << 16 |
         unsigned(static_cast<unsigned char>(bytesA[atA + 3])) << 24;
}

// Runs in a fresh working folder, where the bitmaps are written.
class MemoryInfoTest : public testing::Test {
protected:
  void SetUp() override {
    before = fs::current_path();
    fs::current_path(dir.path(""));
    MemoryInfo::diffCounterS = 1000;
    MemoryInfo::dumpCounterS = 1000;
  }
  void TearDown() override { fs::current_path(before); }
  coretest::TempDir dir;
  fs::path before;
};

TEST(AddressSpace, PageStatesFromMaps) {
  const std::string maps =
      "00010000-00013000 r-xp 00000000 08:01 42 /usr/bin/x\n"
      "00020000-00022000 ---p 00000000 00:00 0\n"
      "fffff000-100002000 rw-p 00000000 00:00 0\n"
      "7f0000000000-7f0000001000 rw-p 00000000 00:00 0 [heap]\n"
      "garbage line\n";
  std::vector<unsigned char> pixels(addressspace::pageCountC);
  addressspace::pageStates(maps, pixels.data());
  EXPECT_EQ(pixels[0x0F], 32);
  EXPECT_EQ(pixels[0x10], 0);
  EXPECT_EQ(pixels[0x12], 0);
  EXPECT_EQ(pixels[0x13], 32);
  EXPECT_EQ(pixels[0x20], 64);
  EXPECT_EQ(pixels[0x21], 64);
  EXPECT_EQ(pixels[0x22], 32);
  EXPECT_EQ(pixels[addressspace::pageCountC - 1], 0);
  EXPECT_EQ(addressspace::freeBytes(maps), 0x100000000ull - 0x3000 - 0x2000 - 0x1000);
}

TEST_F(MemoryInfoTest, BitmapShowsAMappingOfThisProcess) {
  void* fixed = ::mmap(reinterpret_cast<void*>(0x40000000), 64 * 4096, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (fixed == MAP_FAILED) GTEST_SKIP() << "the address 0x40000000 is taken";
  void* reserved = ::mmap(reinterpret_cast<void*>(0x50000000), 16 * 4096, PROT_NONE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  ASSERT_TRUE(WriteMemToBmp("map.bmp", false, nullptr, nullptr, nullptr, 0));
  const std::string bmp = coretest::readFile(dir.path("map.bmp"));
  ASSERT_EQ(bmp.size(), 1049654u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(le32(bmp, 2), 1049654u);
  EXPECT_EQ(le32(bmp, 10), 1078u);
  EXPECT_EQ(le32(bmp, 18), 1024u);
  EXPECT_EQ(le32(bmp, 46), 256u);
  EXPECT_EQ(le32(bmp, 54 + 4 * 0), 64u << 16);               // entry 0: dark red
  EXPECT_EQ(le32(bmp, 54 + 4 * 33), (2u) | (69u << 8) | (2u << 16));  // entry 33: green
  EXPECT_EQ(le32(bmp, 54 + 4 * 128), 0x7F7F7Fu);             // grey 255 - 128
  EXPECT_EQ(le32(bmp, 54 + 4 * 255), 0u);
  EXPECT_EQ(bmp[pixelsC + 0x40000], 0);
  EXPECT_EQ(bmp[pixelsC + 0x40000 + 63], 0);
  EXPECT_EQ(bmp[pixelsC + 0x40000 + 64], 32);
  if (reserved != MAP_FAILED) {
    EXPECT_EQ(bmp[pixelsC + 0x50000], 64);
  }
  std::string output;
  EXPECT_EQ(coretest::run("file '" + dir.path("map.bmp") + "'", &output), 0);
  EXPECT_NE(output.find("1024 x 1024 x 8"), std::string::npos) << output;
  ::munmap(fixed, 64 * 4096);
  if (reserved != MAP_FAILED) ::munmap(reserved, 16 * 4096);
}

TEST_F(MemoryInfoTest, DifferenceMarksChangedPages) {
  std::vector<unsigned char> first(MemoryInfo::bitmapFileSizeC), second(MemoryInfo::bitmapFileSizeC);
  std::vector<unsigned char> marks(1 << 20, 9);
  ASSERT_TRUE(WriteMemToBmp("one.bmp", false, first.data(), nullptr, nullptr, 0));
  ASSERT_TRUE(WriteMemToBmp("two.bmp", false, second.data(), first.data(), marks.data(), 1));
  EXPECT_EQ(std::count(marks.begin(), marks.end(), 9), 1 << 20);  // nothing changed

  void* fixed = ::mmap(reinterpret_cast<void*>(0x40000000), 4096, PROT_READ,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (fixed == MAP_FAILED) GTEST_SKIP() << "the address 0x40000000 is taken";
  ASSERT_TRUE(WriteMemToBmp("three.bmp", false, first.data(), second.data(), marks.data(), 1));
  ::munmap(fixed, 4096);
  EXPECT_EQ(marks[0x40000], 1);
  ASSERT_TRUE(WriteDiffToBmp("diff.bmp", marks.data(), nullptr));
  const std::string diff = coretest::readFile(dir.path("diff.bmp"));
  EXPECT_EQ(static_cast<unsigned char>(diff[pixelsC + 0x40000]), 0);     // mark 1: red
  EXPECT_EQ(static_cast<unsigned char>(diff[pixelsC + 0x40001]), 255);   // other marks: black
  EXPECT_EQ(le32(diff, 54), 0xFF0000u);                                  // entry 0 pure red
  EXPECT_EQ(le32(diff, 54 + 4 * 128), 0xFFFF00u);                        // entry 128 yellow

  EXPECT_FALSE(WriteMemToBmp("", false, nullptr, nullptr, nullptr, 0));
  EXPECT_FALSE(WriteDiffToBmp("x.bmp", nullptr, nullptr));
  coretest::ChannelText error(kqntc::error);
  EXPECT_FALSE(WriteMemToBmp("no/such/folder.bmp", false, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(error.text, "Couldn't open no/such/folder.bmp to write out bitmap\n");
}

TEST_F(MemoryInfoTest, NamesAndFilesOfTheDiagnostics) {
  MemoryInfo disabled(false);
  disabled.memCheckpoint();
  testing::internal::CaptureStderr();
  disabled.showDiff(const_cast<char*>("x"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "write MemoryInfo.showDiff to 'MemoryInfo.diff.x.1000.txt' ************************\n");
  disabled.dumpToFile(nullptr);
  EXPECT_STREQ(disabled.name(), "MemoryInfo.dump.1000.txt");
  disabled.dumpToFile(nullptr);
  EXPECT_STREQ(disabled.name(), "MemoryInfo.dump.1001.txt");
  EXPECT_TRUE(fs::is_empty(dir.path("")));

  MemoryInfo enabled(true);
  enabled.memCheckpoint();
  testing::internal::CaptureStderr();
  enabled.showDiff(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "write MemoryInfo.showDiff to 'memdiff_1002.bmp' ************************\n");
  for (const char* file : {"memstuff_tc1.bmp", "memstuff_tc2.bmp", "memdiff_1002.bmp"}) {
    EXPECT_EQ(fs::file_size(dir.path(file)), 1049654u) << file;
  }
  std::string longName(2000, 'n');
  enabled.dumpToFile(longName.c_str());
  EXPECT_EQ(std::string(enabled.name()).size(), 1023u);
}

TEST(MemoryStatus, FiguresAreConsistent) {
  EXPECT_GT(totalPhys(0), 0u);
  EXPECT_LE(availPhys(0), totalPhys(0));
  EXPECT_EQ(totalPhys(1048576), totalPhys(0) / 1048576);
  EXPECT_LE(memoryLoad(), 100u);
  EXPECT_EQ(totalVirtual(0), 0x100000000ull);
  EXPECT_LE(availVirtual(0), totalVirtual(0));
  EXPECT_GE(totalPageFile(0), totalPhys(0));
  EXPECT_LE(availPageFile(0), totalPageFile(0));
}

TEST(CpuInfo, ProcessorsOfThisMachine) {
  const unsigned count = cpuNumber();
  ASSERT_GE(count, 1u);
  EXPECT_EQ(count, unsigned(::sysconf(_SC_NPROCESSORS_CONF)));
  EXPECT_NE(cpuVendor(0), "Unknown");
  EXPECT_FALSE(cpuName(0).empty());
  EXPECT_EQ(cpuName(0), kqutl::stripString(cpuName(0)));
  EXPECT_EQ(cpuVendor(count), "Unknown");
  EXPECT_EQ(cpuIdentifier(count), "Unknown");
  EXPECT_EQ(cpuName(count), "");
  EXPECT_EQ(cpuSpeedMHz(count), 0u);
}

}  // namespace
