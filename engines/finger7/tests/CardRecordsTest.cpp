#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "RecordSets.h"
#include "finger7/ByteFields.h"
#include "finger7/CardRecords.h"

namespace {

using namespace finger7;
using testing_sets::SpiralSet;

TEST(Finger7Cards, BlockLengthFields) {
  struct Case {
    int count;
    bool compact;
    std::vector<std::uint8_t> head;
  };
  const Case cases[] = {
      {26, false, {0x7F, 0x2E, 0x81, 0x85, 0x90, 0x81, 0x82}},
      {2, false, {0x7F, 0x2E, 0x0C, 0x90, 0x0A}},
      {25, false, {0x7F, 0x2E, 0x7F, 0x90, 0x7D}},
      {60, false, {0x7F, 0x2E, 0x82, 0x01, 0x30, 0x90, 0x82, 0x01, 0x2C}},
      {43, true, {0x7F, 0x2E, 0x81, 0x84, 0x90, 0x81, 0x81}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> out;
    ASSERT_EQ(WriteCardBlock(SpiralSet(c.count, 60, 60, 1), c.compact, out), 0);
    ASSERT_GE(out.size(), c.head.size());
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + long(c.head.size())), c.head) << c.count;
  }
}

TEST(Finger7Cards, RoundTripsAndRefusals) {
  const MinutiaSet set = SpiralSet(30, 120, 120, 2);
  for (bool compact : {false, true}) {
    std::vector<std::uint8_t> block, withHeader;
    ASSERT_EQ(WriteCardBlock(set, compact, block), 0);
    const int kind = compact ? 3 : 2;
    ASSERT_EQ(WriteWithFormatHeader(kind, set, {}, withHeader), 0);
    EXPECT_EQ(withHeader.size(), block.size() + 12);
    EXPECT_EQ(ReadU16BE(withHeader.data() + 2), compact ? 6 : 4);
    EXPECT_EQ(ReadU16BE(withHeader.data() + 8), kProductOwner);
    EXPECT_EQ(ReadU16BE(withHeader.data() + 10), kProductType + 1);
    MinutiaSet a, b;
    ReadFacts fa, fb;
    ASSERT_EQ(ReadCardBlock(kind, block, a, fa), 0);
    ASSERT_EQ(ReadWithFormatHeader(kind, withHeader, kISOExtRecordSize, b, fb), 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(fa.size, 20u + 108 * 30);
    ASSERT_EQ(a.entries.size(), set.entries.size());
    const int tolerance = compact ? 1 : 1;  // 0.01 mm truncated, 0.1 mm rounded
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
      EXPECT_LE(std::abs(a.entries[i].x - set.entries[i].x), tolerance) << i;
      EXPECT_LE(std::abs(a.entries[i].y - set.entries[i].y), tolerance) << i;
      EXPECT_EQ(a.entries[i].type, set.entries[i].type & 0x80 ? kBifurcationType : kRidgeEndingType);
      const int d = std::abs(AbsoluteDirection(a.entries[i], 0) - AbsoluteDirection(set.entries[i], 0)) % 80;
      EXPECT_LE(std::min(d, 80 - d), compact ? 1 : 1) << i;
    }
    EXPECT_EQ(ReadWithFormatHeader(compact ? 2 : 3, withHeader, kISOExtRecordSize, b, fb), 1) << "other form";
  }
  std::vector<std::uint8_t> block;
  ASSERT_EQ(WriteCardBlock(set, false, block), 0);
  MinutiaSet out;
  ReadFacts f;
  auto bad = block;
  bad[1] = 0x2F;
  EXPECT_EQ(ReadCardBlock(2, bad, out, f), 1) << "tag";
  bad = block;
  bad[4] = 0x91;
  EXPECT_EQ(ReadCardBlock(2, bad, out, f), 1) << "inner tag";
  EXPECT_EQ(ReadCardBlock(2, std::span(block).first(block.size() - 1), out, f), 1) << "minutiae past the input";
  EXPECT_EQ(ReadCardBlock(2, std::span(block).first(3), out, f), 1) << "length field past the input";
  EXPECT_EQ(ReadCardBlock(4, block, out, f), 1) << "kind";
  // 256 minutiae announced (0x82 0x05 0x00) are refused even when present.
  std::vector<std::uint8_t> many = {0x7F, 0x2E, 0x82, 0x05, 0x04, 0x90, 0x82, 0x05, 0x00};
  many.resize(many.size() + 1280, 0x40);
  EXPECT_EQ(ReadCardBlock(2, many, out, f), 1) << "more than 255 minutiae";
  std::vector<std::uint8_t> unknown;
  EXPECT_EQ(WriteWithoutFormatHeader(5, set, {}, unknown), 1);
}

TEST(Finger7Cards, CompactBlockOfFarMinutiaeIsEmptyAndRefused) {
  const MinutiaSet far = SpiralSet(10, 900, 900, 1);  // beyond 25.5 mm
  std::vector<std::uint8_t> block;
  ASSERT_EQ(WriteCardBlock(far, true, block), 0);
  EXPECT_EQ(block, (std::vector<std::uint8_t>{0x7F, 0x2E, 0x02, 0x90, 0x00}));
  MinutiaSet out;
  ReadFacts f;
  EXPECT_EQ(ReadCardBlock(3, block, out, f), 1);
}

TEST(Finger7Cards, BlocksParseAsBER) {
  if (std::system("openssl version >/dev/null 2>&1") != 0) GTEST_SKIP() << "openssl is not available";
  const auto dir = std::filesystem::temp_directory_path() / ("finger7-cards-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (bool compact : {false, true}) {
    std::vector<std::uint8_t> rec;
    ASSERT_EQ(WriteWithFormatHeader(compact ? 3 : 2, SpiralSet(26, 120, 120, 2), {}, rec), 0);
    const auto file = dir / "block.der";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(rec.data() + 12), long(rec.size() - 12));
    const std::string command = "openssl asn1parse -inform DER -in " + file.string() + " 2>&1";
    std::string text;
    if (FILE* p = ::popen(command.c_str(), "r")) {
      char buf[512];
      while (std::fgets(buf, sizeof buf, p)) text += buf;
      ::pclose(p);
    }
    EXPECT_NE(text.find("appl [ 46 ]"), std::string::npos) << text;
    EXPECT_NE(text.find("cont [ 16 ]"), std::string::npos) << text;
    EXPECT_NE(text.find(compact ? "l=  78 prim" : "l= 130 prim"), std::string::npos) << text;
  }
  std::filesystem::remove_all(dir);
}

TEST(Finger7ILO, EmptyRecordAndQualities) {
  std::vector<std::uint8_t> rec;
  BuildILORecord({}, {}, rec);
  EXPECT_EQ(rec.size(), 46u);
  EXPECT_EQ(ReadU32(rec.data()), 46u);
  ILODecoded a, b;
  ASSERT_EQ(DecodeILORecord(rec, a, b), 0);
  EXPECT_TRUE(a.set.entries.empty());
  EXPECT_TRUE(b.set.entries.empty());

  const MinutiaSet set = SpiralSet(5);
  struct Case {
    int q1, q2, combined;
  };
  for (const Case& c : {Case{80, 120, 80}, Case{120, 130, 0}, Case{60, 71, 65}, Case{130, 40, 40}})
    EXPECT_EQ(CombinedILOQuality({&set, c.q1, 1}, {&set, c.q2, 2}), c.combined) << c.q1 << "/" << c.q2;
  EXPECT_EQ(CombinedILOQuality({&set, 120, 1}, {}), 120);
  EXPECT_EQ(CombinedILOQuality({}, {&set, 70, 1}), 70);
}

TEST(Finger7ILO, KeepsTheNearestMinutiaeAndDecodes) {
  const MinutiaSet first = SpiralSet(60, 150, 150, 2), second = SpiralSet(7, 100, 120, 3);
  std::vector<std::uint8_t> rec;
  BuildILORecord({&first, 70, 2}, {&second, 50, 7}, rec);
  EXPECT_EQ(rec.size(), 16u + 5 * (52 + 7 + 6));
  EXPECT_EQ(rec[10], 60);
  ILODecoded a, b;
  ASSERT_EQ(DecodeILORecord(rec, a, b), 0);
  EXPECT_EQ(a.position, 2);
  EXPECT_EQ(a.quality, 70);
  EXPECT_EQ(b.position, 7);
  ASSERT_EQ(a.set.entries.size(), 52u);
  ASSERT_EQ(b.set.entries.size(), 7u);
  // The spiral grows outward: the kept ones are the 52 nearest the centre.
  std::vector<std::int64_t> distance;
  for (const auto& e : first.entries)
    distance.push_back(std::int64_t(e.x - first.centreX) * (e.x - first.centreX) +
                       std::int64_t(e.y - first.centreY) * (e.y - first.centreY));
  std::vector<std::int64_t> sorted = distance;
  std::sort(sorted.begin(), sorted.end());
  for (const auto& e : a.set.entries) {
    const std::int64_t dx = e.x - first.centreX, dy = e.y - first.centreY;  // read back within 1 px
    EXPECT_LE(dx * dx + dy * dy, sorted[51] + 2 * (std::abs(dx) + std::abs(dy)) + 2);
  }

  struct Case {
    const char* what;
    std::size_t at;
    std::uint8_t value;
  };
  const Case cases[] = {{"fixed byte 5", 5, 5}, {"byte 11", 11, 3}, {"word at 12", 12, 9}, {"magic", 17, 'X'},
                        {"version", 21, '2'},   {"byte 36", 36, 2}, {"finger 1 position", 38, 11},
                        {"finger 1 count", 41, 53}, {"total length", 0, 0xFF}, {"total length short", 0, 40}};
  for (const Case& c : cases) {
    auto bad = rec;
    bad[c.at] = c.value;
    EXPECT_EQ(DecodeILORecord(bad, a, b), 1) << c.what;
  }
  EXPECT_EQ(DecodeILORecord(std::span(rec).first(rec.size() - 1), a, b), 1) << "shorter than its length";
}

}  // namespace
