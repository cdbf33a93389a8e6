#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "RecordSets.h"
#include "RqM.h"
#include "TemplateFactory.h"
#include "finger7/ByteFields.h"
#include "finger7/MinutiaSet.h"
#include "finger7/TemplateConversion.h"

namespace {

using namespace finger7;
using testing_sets::SpiralSet;

std::vector<std::uint8_t> TypeBuffer(unsigned type) { return std::vector<std::uint8_t>(TemplateTypeSize(type), 0); }

std::vector<std::uint8_t> AsType7(const MinutiaSet& set) {
  auto bytes = WriteMinutiaSet(set);
  bytes.resize(TemplateTypeSize(7), 0);
  return bytes;
}

TEST(Finger7Exports, AllocateFreeAndDIB) {
  EXPECT_EQ(RqMallocateTemplateFmt(nullptr, nullptr, 7), 275428);
  EXPECT_EQ(RqMallocateTemplateFmt(nullptr, nullptr, 40), 275428);
  EXPECT_EQ(RqMallocateTemplateFmt(nullptr, nullptr, 2), 1562);
  void* buffer = nullptr;
  ASSERT_EQ(RqMallocateTemplateFmt(nullptr, &buffer, 6), 786);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(static_cast<unsigned char*>(buffer)[785], 0);
  EXPECT_EQ(RqMfreeTemplate(nullptr, &buffer), 0);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(RqMfreeTemplate(nullptr, nullptr), -4);

  const std::uint8_t image[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};  // 5 x 2
  std::vector<std::uint8_t> dib(1064 + 16, 0xEE);
  int size = 1064 + 15;
  EXPECT_EQ(RqMformatDIB(image, 5, 2, 500, &size, dib.data()), -2);
  EXPECT_EQ(dib[0], 0xEE) << "nothing written";
  size = int(dib.size());
  ASSERT_EQ(RqMformatDIB(image, 5, 2, 500, &size, dib.data()), 0);
  EXPECT_EQ(size, 1064 + 16);
  EXPECT_EQ(ReadU32(dib.data()), 40u);
  EXPECT_EQ(ReadI32(dib.data() + 4), 8) << "width is the stride";
  EXPECT_EQ(ReadI32(dib.data() + 8), -2);
  EXPECT_EQ(ReadU16(dib.data() + 14), 8);
  EXPECT_EQ(ReadU32(dib.data() + 20), 16u);
  EXPECT_EQ(ReadU32(dib.data() + 24), 19685u);
  EXPECT_EQ(ReadU32(dib.data() + 32), 256u);
  EXPECT_EQ(dib[40 + 4 * 200 + 1], 200);
  const std::vector<std::uint8_t> rows(dib.begin() + 1064, dib.end());
  EXPECT_EQ(rows, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 220, 220, 220, 6, 7, 8, 9, 10, 220, 220, 220}));
  EXPECT_EQ(RqMformatDIB(image, 0, 2, 500, &size, dib.data()), -4);
}

// Whatever the buffer held, the DIB of every width and height comes out the
// same: every byte of its stated size is written.
TEST(Finger7Exports, FormatDibWritesEveryByteOfItsSize) {
  for (int width = 1; width <= 9; ++width)
    for (int height = 1; height <= 3; ++height) {
      std::vector<std::uint8_t> image(std::size_t(width) * height);
      for (std::size_t i = 0; i < image.size(); ++i) image[i] = std::uint8_t(i * 37 + 1);
      std::vector<std::vector<std::uint8_t>> dibs;
      for (const std::uint8_t held : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
        std::vector<std::uint8_t> dib(1064 + 12 * 3, held);
        int size = int(dib.size());
        ASSERT_EQ(RqMformatDIB(image.data(), width, height, 500, &size, dib.data()), 0);
        dib.resize(std::size_t(size));
        dibs.push_back(dib);
      }
      EXPECT_EQ(dibs[0], dibs[1]) << width << " x " << height;
    }
}

TEST(Finger7Exports, ConversionsKeepTheMinutiae) {
  const MinutiaSet set = SpiralSet(30, 120, 120, 2);
  const auto source = AsType7(set);
  for (int type : {1, 2, 3, 4, 5, 6, 10, 11, 12, 15, 16}) {
    SCOPED_TRACE(type);
    auto middle = TypeBuffer(unsigned(type));
    int length = 0, resolution = 0;
    ASSERT_EQ(RqMconvertTemplate(source.data(), 7, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, type, nullptr,
                                 nullptr, nullptr, nullptr, &resolution, nullptr, middle.data(), &length),
              0);
    EXPECT_GT(length, 0);
    EXPECT_LE(std::size_t(length), middle.size());
    auto back = TypeBuffer(7);
    ASSERT_EQ(RqMconvertTemplate(middle.data(), type, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 7, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, back.data(), &length),
              0);
    MinutiaSet got;
    ASSERT_EQ(ReadMinutiaSet(back, got), 0);
    ASSERT_EQ(got.entries.size(), set.entries.size());
    for (std::size_t i = 0; i < got.entries.size(); ++i) {
      const SetEntry &a = set.entries[i], &b = got.entries[i];
      EXPECT_LE(std::abs(a.x - b.x), 1) << i;
      EXPECT_LE(std::abs(a.y - b.y), 1) << i;
      EXPECT_EQ(a.type & 0x80, b.type & 0x80) << i;
      const int d = std::abs(AbsoluteDirection(a, set.centreDirection) - AbsoluteDirection(b, got.centreDirection)) % 80;
      EXPECT_LE(std::min(d, 80 - d), 1) << i;
    }
  }
  auto out = TypeBuffer(7);
  int length = 0;
  for (int dst : {0, 13, 14, 17, 18})
    EXPECT_EQ(RqMconvertTemplate(source.data(), 7, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, dst, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, out.data(), &length),
              -5)
        << dst;
  auto bare = TypeBuffer(8);
  EXPECT_EQ(RqMconvertTemplate(bare.data(), 8, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 7, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, out.data(), &length),
            -5);
  int position = 37;
  EXPECT_EQ(RqMconvertTemplate(source.data(), 7, &position, nullptr, nullptr, nullptr, nullptr, nullptr, 2, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, out.data(), &length),
            -4);
  auto broken = TypeBuffer(2);
  EXPECT_EQ(RqMconvertTemplate(broken.data(), 2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 7, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, out.data(), &length),
            -3);
}

TEST(Finger7Exports, EngineTemplateSource) {
  std::mt19937 rng(5);
  const auto content = finger7_testing::RandomContent(rng, 4, 30);
  auto t = finger7_testing::BuildEnvelope(content);
  const std::size_t templateEnd = t.size();
  AppendFG63Trailer(t, 416, 480, 500);
  t.resize(TemplateTypeSize(0), 0);
  auto out = TypeBuffer(2);
  int length = 0, width = 0, height = 0, resolution = 0;
  ASSERT_EQ(RqMconvertTemplate(t.data(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 2, nullptr, nullptr,
                               &width, &height, &resolution, nullptr, out.data(), &length),
            0);
  EXPECT_EQ(width, 416);
  EXPECT_EQ(height, 480);
  EXPECT_EQ(resolution, 500);
  EXPECT_EQ(out[29], std::min<std::size_t>(content.minutiae.size(), 250));
  // Sub-version 3 needs its trailer.
  std::fill(t.begin() + long(templateEnd), t.end(), 0);
  EXPECT_EQ(RqMconvertTemplate(t.data(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 2, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, out.data(), &length),
            -4);
  t[5] ^= 1;
  EXPECT_EQ(RqMconvertTemplate(t.data(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 2, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, out.data(), &length),
            -4);
}

TEST(Finger7Exports, Type14NeighbourCodesReachTheSet) {
  std::mt19937 rng(8);
  const auto content = finger7_testing::RandomContent(rng, 2, 20);
  auto t = finger7_testing::BuildEnvelope(content);
  t[3] = 1;
  const std::size_t n = content.minutiae.size();
  ASSERT_GT(n, 2u);
  auto type7 = TypeBuffer(7);
  int length = 0;
  auto plain = t;
  plain.resize(TemplateTypeSize(0), 0);
  ASSERT_EQ(RqMconvertTemplate(plain.data(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 7, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, type7.data(), &length),
            0);
  MinutiaSet set;
  ASSERT_EQ(ReadMinutiaSet(type7, set), 0);
  // Block: every entry that names a neighbour carries code 9.
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t s = 0; s < 8; ++s) {
      const bool named = set.entries[i].indices[s] >= 0;
      t.push_back(named ? std::uint8_t(set.entries[i].indices[s]) : 255);
      t.push_back(named ? 9 : 0);
    }
  t.resize(TemplateTypeSize(14), 0);
  ASSERT_EQ(RqMconvertTemplate(t.data(), 14, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 7, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, type7.data(), &length),
            0);
  MinutiaSet merged;
  ASSERT_EQ(ReadMinutiaSet(type7, merged), 0);
  int codes = 0;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t s = 0; s < 8; ++s) {
      if (set.entries[i].indices[s] < 0) continue;
      EXPECT_EQ(merged.entries[i].words[s] >> 8 & 0xFF, 9u) << i << "/" << s;
      ++codes;
    }
  EXPECT_GT(codes, 0);
}

TEST(Finger7Exports, MinutiaeIntegralsAndQualityMapOfAnEngineTemplate) {
  std::mt19937 rng(11);
  const auto content = finger7_testing::RandomContent(rng, 10, 40);
  const auto expected = finger7_testing::Expected(content);
  auto t = finger7_testing::BuildEnvelope(content);
  t.resize(TemplateTypeSize(0), 0);
  std::vector<RqMMinutiaInfo> minutiae(100);
  int capacity = 100;
  ASSERT_EQ(RqMgetMinutiaInfo(t.data(), 0, &capacity, minutiae.data()), 0);
  EXPECT_EQ(capacity, 100) << "capacity is not changed";
  for (std::size_t i = 0; i < content.minutiae.size(); ++i) {
    const FeatureRecord& r = expected.minutiae[i].record;
    EXPECT_EQ(minutiae[i].x, r.x) << i;
    EXPECT_EQ(minutiae[i].y, r.y) << i;
    EXPECT_EQ(minutiae[i].direction, r.b[3] * 2) << i;
    EXPECT_EQ(minutiae[i].type, r.b[0] ? 'E' : 'B') << i;
  }
  EXPECT_EQ(minutiae[content.minutiae.size()].type, 0);
  // Quality: 63 -> 101; doubtful (bit 7) halves to 6 bits; uncertain (bit 6) halves again.
  auto one = finger7_testing::EmptyContent(16, 16);
  FeatureRecord m;
  m.b = {1, 0, 0xC0 | 63, 10, 0, 0};
  one.minutiae = {m};
  one.relations = {{}};
  one.neighbours = {std::vector<finger7_testing::NeighbourEntry>(std::size_t(finger7_testing::SlotCount(one, m)))};
  auto single = finger7_testing::BuildEnvelope(one);
  single.resize(TemplateTypeSize(0), 0);
  capacity = 1;
  ASSERT_EQ(RqMgetMinutiaInfo(single.data(), 0, &capacity, minutiae.data()), 0);
  EXPECT_EQ(minutiae[0].quality, (101 / 2 & 63) / 2);

  std::vector<RqMIntegralInfo> integrals(16);
  int count = 16;
  ASSERT_EQ(RqMgetIntegralInfo(t.data(), 0, &count, integrals.data()), 0);
  int reported = 0;
  for (const FeatureRecord& r : content.integrals) {
    if (r.b[0] == 16) continue;
    ASSERT_LT(reported, count);
    EXPECT_EQ(integrals[std::size_t(reported)].x, r.x);
    EXPECT_EQ(integrals[std::size_t(reported)].type, r.b[0] == 1 ? 'W' : r.b[0] == 2 ? 'C' : 'D');
    ++reported;
  }
  EXPECT_EQ(count, reported);

  int columns = 0, rows = 0;
  const int cells = RqMgetQualityMap(t.data(), &columns, &rows, nullptr);
  EXPECT_EQ(cells, columns * rows);
  EXPECT_EQ(columns, (content.header.width + 7) / 8);
  std::vector<std::uint8_t> map(std::size_t(cells), 0xAA);
  ASSERT_EQ(RqMdecodeQualityMap(t.data(), map.data()), cells);
  EXPECT_EQ(map, expected.qualityMap);
  std::vector<std::uint8_t> map2(static_cast<std::size_t>(cells), 0);
  ASSERT_EQ(RqMgetQualityMap(t.data(), nullptr, nullptr, map2.data()), cells);
  EXPECT_EQ(map2, map);

  EXPECT_EQ(RqMgetMinutiaInfo(t.data(), 2, &capacity, minutiae.data()), -5);
  EXPECT_EQ(RqMgetQualityMap(nullptr, &columns, &rows, nullptr), -1);
  auto bad = t;
  bad[6] ^= 1;
  EXPECT_EQ(RqMgetQualityMap(bad.data(), &columns, &rows, nullptr), -2);
  EXPECT_EQ(RqMdecodeQualityMap(bad.data(), map.data()), -5);
  EXPECT_EQ(RqMgetIntegralInfo(bad.data(), 0, &count, integrals.data()), -4);

  // The minutia set record of the bare template.
  std::vector<std::uint8_t> record(TemplateTypeSize(7));
  int length = 0;
  ASSERT_EQ(RqMextractFG5CTemplate(t.data() + 8, record.data(), &length), 0);
  EXPECT_EQ(std::size_t(length), 20 + 108 * content.minutiae.size());
  EXPECT_EQ(ReadU16(record.data() + 18), content.minutiae.size());
  EXPECT_EQ(RqMextractFG5CTemplate(bad.data() + 9, record.data(), &length), -3);
  EXPECT_EQ(length, 0);
}

TEST(Finger7Exports, FieldsInAndOut) {
  const auto source = AsType7(SpiralSet(12));
  auto ansi = TypeBuffer(2);
  int position = 4, width = 801, height = 400, length = 0;
  int outPosition = -1, outWidth = -1, outResolution = -1;
  std::uint8_t quality = 77, outQuality = 0;
  ASSERT_EQ(RqMconvertTemplate(source.data(), 7, &position, nullptr, &width, &height, nullptr, &quality, 2,
                               &outPosition, nullptr, &outWidth, nullptr, &outResolution, &outQuality, ansi.data(),
                               &length),
            0);
  EXPECT_EQ(outPosition, 4);
  EXPECT_EQ(outWidth, 801);
  EXPECT_EQ(outResolution, -1) << "the default resolution is not known";
  EXPECT_EQ(outQuality, 77);
  int mask = 0, info[7] = {};
  ASSERT_EQ(RqMgetTemplateInfo(ansi.data(), 2, &mask, &info[0], &info[1], &info[2], &info[3], &info[4], &info[5],
                               &info[6], nullptr),
            0);
  EXPECT_EQ(mask, 0x7F);
  EXPECT_EQ(info[2], 801);
  EXPECT_EQ(info[4], 500);
  EXPECT_EQ(info[6], 12);
  int verdict = 0;
  ASSERT_EQ(RqMvalidateTemplate(ansi.data(), 2, &verdict), 0);
  EXPECT_EQ(verdict, -1) << "width 801";
  WriteU16BE(ansi.data() + 16, 500);
  ASSERT_EQ(RqMvalidateTemplate(ansi.data(), 2, &verdict), 0);
  EXPECT_EQ(verdict, 0);
  WriteU16BE(ansi.data() + 20, 200);
  ASSERT_EQ(RqMvalidateTemplate(ansi.data(), 2, &verdict), 0);
  EXPECT_EQ(verdict, -3) << "508 ppi";
  EXPECT_EQ(RqMgetTemplateInfo(ansi.data(), 5, &mask, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -5);
  EXPECT_EQ(RqMgetTemplateInfo(source.data(), 7, &mask, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &info[6], nullptr), 0);
  EXPECT_EQ(mask, 0x40);
  EXPECT_EQ(info[6], 12);

  const auto vunta = finger7_testing::BuildEnvelope(finger7_testing::EmptyContent(801, 500));
  ASSERT_EQ(RqMvalidateTemplate(vunta.data(), 0, &verdict), 0);
  EXPECT_EQ(verdict, -1) << "Vunta template of width 801";
  ASSERT_EQ(RqMgetTemplateInfo(vunta.data(), 0, &mask, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(mask, 0x7E);

  RqMANSIMinutia records[40];
  int count = 40, aw = 0, ah = 0, ares = 0;
  ASSERT_EQ(RqMgetANSIMinutia(source.data(), 7, records, &count, &mask, &aw, &ah, &ares), 0);
  EXPECT_EQ(count, 12);
  EXPECT_EQ(mask, 0x1C);
  EXPECT_EQ(ares, 500);
}

std::vector<std::uint8_t> EnvelopedTemplate(int subVersion) {
  auto t = finger7_testing::BuildEnvelope(finger7_testing::EmptyContent(300, 400));
  t[3] = std::uint8_t(subVersion);
  return t;
}

TEST(Finger7Exports, PatternClassAndAngleFields) {
  RqMContext* ctx = reinterpret_cast<RqMContext*>(0x1);
  auto t = EnvelopedTemplate(3);
  float confidence = 0.2f;
  EXPECT_EQ(RqMsetRpBClass(ctx, 1, t.data(), 1, "R", &confidence), 0);
  EXPECT_EQ(t[8 + 33], 0x20);
  EXPECT_FLOAT_EQ(confidence, 0.38f);
  EXPECT_EQ(RqMStripRqMHeader(t.data()), 8) << "checksum recomputed";
  int count = 0;
  char letters[8] = {};
  float got = 0;
  ASSERT_EQ(RqMgetRpBClass(1, t.data(), &count, letters, &got), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(letters[0], 'R');
  EXPECT_FLOAT_EQ(got, 0.38f);
  confidence = 0.9f;
  EXPECT_EQ(RqMsetRpBClass(ctx, 2, t.data(), 2, "WL", &confidence), -4);
  EXPECT_EQ(t[8 + 33], 0x60 + 26) << "the first letter is stored anyway";
  EXPECT_EQ(RqMsetRpBClass(ctx, 3, t.data(), 2, "AW", &confidence), 0);
  ASSERT_EQ(RqMgetRpBClass(1, t.data(), &count, letters, &got), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(std::string(letters, 2), "WA");
  EXPECT_FLOAT_EQ(got, 1.0f);
  char pattern = 0;
  int mask = 0;
  ASSERT_EQ(RqMgetTemplateInfo(t.data(), 0, &mask, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &pattern), 0);
  EXPECT_EQ(pattern, 'W');
  t[8 + 33] = 0x04;  // kind 0 reads the extractor's class bits
  EXPECT_EQ(RqMsetRpBClass(ctx, 0, t.data(), 0, "", &confidence), 0);
  EXPECT_EQ(t[8 + 33], 0x3F);
  EXPECT_EQ(RqMsetRpBClass(ctx, 4, t.data(), 0, "", &confidence), -5);
  EXPECT_EQ(RqMsetRpBClass(nullptr, 1, t.data(), 1, "R", &confidence), -4);

  EXPECT_EQ(RqMStoreAngleOfstAndTol(nullptr, 400, 200, 2, t.data()), 0);
  EXPECT_EQ(t[8 + 8], 179);
  EXPECT_EQ(t[8 + 20], 0x80 | 2 << 5 | 31);
  std::uint8_t present = 0, tolerance = 0, conf = 0;
  std::int16_t offset = 0;
  ASSERT_EQ(RqMReadAngleOfstAndTol(nullptr, t.data(), &present, &offset, &tolerance, &conf), 0);
  EXPECT_EQ(present, 1);
  EXPECT_EQ(offset, 358);
  EXPECT_EQ(tolerance, 186);
  EXPECT_EQ(RqMStoreAngleOfstAndTol(nullptr, 90, 30, 1, t.data()), 0);
  ASSERT_EQ(RqMReadAngleOfstAndTol(nullptr, t.data(), &present, &offset, &tolerance, &conf), 0);
  EXPECT_EQ(offset, 90);
  EXPECT_EQ(tolerance, 30);
  EXPECT_EQ(conf, 1);
  t[5] ^= 1;
  EXPECT_EQ(RqMStoreAngleOfstAndTol(nullptr, 90, 30, 1, t.data()), -4) << "bad checksum";

  int present2 = 0, x = 0, y = 0;
  auto c = EnvelopedTemplate(3);
  c[8 + 15] |= 1;
  WriteU16(c.data() + 8 + 16, std::uint16_t(-12));
  WriteU16(c.data() + 8 + 18, 30);
  WriteU32(c.data() + 4, ChecksumFG6Header(c.data() + 8));
  ASSERT_EQ(RqMgetCropOffset(&x, 0, c.data(), &present2, &x, &y), 0);
  EXPECT_EQ(present2, 1);
  EXPECT_EQ(x, -12);
  EXPECT_EQ(y, 30);
  EXPECT_EQ(RqMgetCropOffset(&x, 2, c.data(), &present2, &x, &y), -5);
}

TEST(Finger7Exports, SubVersions) {
  auto fg62 = EnvelopedTemplate(2);
  fg62[8 + 10] = 7;  // tolerance byte in the old order
  WriteU32(fg62.data() + 4, ChecksumFG6Header(fg62.data() + 8));
  std::vector<std::uint8_t> out(fg62.size() + 32);
  int length = 0;
  ASSERT_EQ(RqMconvertFG62toFG63(nullptr, fg62.data(), unsigned(fg62.size()), out.data(), &length), 0);
  ASSERT_EQ(std::size_t(length), fg62.size() + 32);
  EXPECT_EQ(out[3], 3);
  EXPECT_EQ(out[8 + 20], 7);
  EXPECT_EQ(RqMStripRqMHeader(out.data()), 8);
  EXPECT_EQ(ReadU16(out.data() + fg62.size()), 8);
  EXPECT_EQ(ReadU16(out.data() + fg62.size() + 2), 300);
  std::vector<std::uint8_t> back(out.size());
  ASSERT_EQ(RqMconvertVersions(nullptr, out.data(), 3, unsigned(length), back.data(), 2, &length), 0);
  back.resize(std::size_t(length));
  EXPECT_EQ(back, fg62);
  EXPECT_EQ(RqMconvertVersions(nullptr, out.data(), 2, unsigned(out.size()), back.data(), 2, &length), -13);
  EXPECT_EQ(RqMconvertFG62toFG63(nullptr, out.data(), unsigned(out.size()), back.data(), &length), -13);
  EXPECT_EQ(RqMconvertFG63toFG62(nullptr, out.data(), 95, back.data(), &length), -4) << "under 96 bytes";
  EXPECT_EQ(RqMconvertFG62toFG63(nullptr, fg62.data(), unsigned(fg62.size() - 1), back.data(), &length), -4)
      << "template longer than the given length";
  EXPECT_EQ(RqMconvertFG62toFG63(nullptr, fg62.data(), 28, back.data(), &length), -4);
}

TEST(Finger7Exports, ILOThroughTheCInterface) {
  const auto a = AsType7(SpiralSet(60, 150, 150, 2)), b = AsType7(SpiralSet(3));
  std::vector<std::uint8_t> bir(600);
  int length = 0;
  ASSERT_EQ(RqMbuildILOBIR(reinterpret_cast<const MinutiaSetRecord*>(a.data()), 80, 2,
                           reinterpret_cast<const MinutiaSetRecord*>(b.data()), 120, 7, bir.data(), &length),
            0);
  EXPECT_EQ(length, 16 + 5 * (52 + 3 + 6));
  EXPECT_EQ(bir[10], 80);
  auto f1 = TypeBuffer(7), f2 = TypeBuffer(7);
  char q1 = 0, p1 = 0, q2 = 0;
  std::uint8_t p2 = 0;
  ASSERT_EQ(RqMdecodeILOBIR(bir.data(), reinterpret_cast<MinutiaSetRecord*>(f1.data()), &q1, &p1,
                            reinterpret_cast<MinutiaSetRecord*>(f2.data()), &q2, &p2),
            0);
  EXPECT_EQ(ReadU16(f1.data() + 18), 52);
  EXPECT_EQ(ReadU16(f2.data() + 18), 3);
  EXPECT_EQ(p1, 2);
  EXPECT_EQ(p2, 7);
  ASSERT_EQ(RqMbuildILOBIR(nullptr, 0, 0, nullptr, 0, 0, bir.data(), &length), 0);
  EXPECT_EQ(length, 46);
  bir[4] = 9;
  EXPECT_EQ(RqMdecodeILOBIR(bir.data(), reinterpret_cast<MinutiaSetRecord*>(f1.data()), &q1, &p1,
                            reinterpret_cast<MinutiaSetRecord*>(f2.data()), &q2, &p2),
            -3);
}

}  // namespace
