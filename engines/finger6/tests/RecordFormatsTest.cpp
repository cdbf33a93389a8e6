#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "RecordFixtures.h"
#include "TestBytes.h"
#include "finger6/Converter.h"
#include "finger6/Directions.h"
#include "finger6/IloRecord.h"
#include "finger6/NbrMatcher.h"
#include "finger6/RecordReaders.h"
#include "finger6/RecordWriters.h"

namespace finger6 {
namespace {

using test::InBuffer;
using test::RandomRecord;
using test::RecordOf;

std::vector<std::uint8_t> Convert(const std::vector<std::uint8_t>& source, int from, int to, std::int32_t* code = nullptr) {
  std::vector<std::uint8_t> out;
  const std::vector<std::uint8_t> buffer = InBuffer(source, from);
  const std::int32_t c = ConvertTemplateCore(buffer.data(), from, ConvertInputs{}, to, ConvertOutputs{}, out);
  if (code) *code = c;
  return out;
}

MinutiaRecord Read7(const std::vector<std::uint8_t>& bytes) {
  MinutiaRecord r;
  EXPECT_TRUE(ReadMinutiaRecord(bytes, r));
  return r;
}

TEST(Finger6Record, FieldByFieldAndBounds) {
  MinutiaRecord r = RandomRecord(12, 1);
  r.offset = -7;
  r.carried6 = {1, 2, 3};
  r.deltas = {10, 20, 30, 40};
  r.carried14 = {5, 6, 7, 8};
  const std::vector<std::uint8_t> bytes = WriteMinutiaRecord(r);
  ASSERT_EQ(bytes.size(), 20u + 52u * 12u);
  EXPECT_EQ(bytes[4], 0xF9);
  EXPECT_EQ(bytes[5], 0xFF);
  EXPECT_EQ(bytes[18], 12);
  EXPECT_EQ(Read7(bytes), r);
  EXPECT_EQ(WriteMinutiaRecord(MinutiaRecord{}).size(), 20u);
  EXPECT_EQ(WriteMinutiaRecord(RandomRecord(250, 2)).size(), 13020u);

  MinutiaRecord out;
  std::vector<std::uint8_t> edited = bytes;
  edited[18] = 251, edited[19] = 0;
  edited.resize(RecordSize(251));
  EXPECT_FALSE(ReadMinutiaRecord(edited, out)) << "count 251";
  edited = bytes;
  edited[18] = 0xFF, edited[19] = 0xFF;
  EXPECT_FALSE(ReadMinutiaRecord(edited, out)) << "count -1";
  EXPECT_FALSE(ReadMinutiaRecord(std::span(bytes).first(bytes.size() - 1), out)) << "one byte short";
  edited = bytes;
  edited[20 + 44] = 12;   // neighbour index equal to the count
  edited[20 + 45] = 200;  // far beyond it
  ASSERT_TRUE(ReadMinutiaRecord(edited, out));
  EXPECT_EQ(out.minutiae[0].neighbours[0], kNoNeighbour);
  EXPECT_EQ(out.minutiae[0].neighbours[1], kNoNeighbour);
}

TEST(Finger6Record, TransportFormIsTheRecordBigEndian) {
  const MinutiaRecord r = RandomRecord(9, 3);
  const std::vector<std::uint8_t> packed = PackTransportRecord(r);
  ASSERT_EQ(packed.size(), 20u + 50u * 9u);
  EXPECT_EQ(packed[0] << 8 | packed[1], r.centreX);
  EXPECT_EQ(packed[20] << 8 | packed[21], r.minutiae[0].x);
  EXPECT_EQ(std::uint32_t(packed[30]) << 24 | packed[31] << 16 | packed[32] << 8 | packed[33], r.minutiae[0].words[0]);
  MinutiaRecord back;
  ASSERT_TRUE(UnpackTransportRecord(packed, back));
  EXPECT_EQ(back, r);
}

TEST(Finger6Record, StandardRecordLengths) {
  const RecordTarget t{3, 0, 500, 500, 500, 50};
  const struct {
    int format;
    std::size_t n, size;
  } cases[] = {{2, 250, 1532}, {3, 100, 3048}, {10, 100, 3175}, {4, 100, 3187}, {2, 0, 32}, {8, 40, 200}, {9, 40, 120}};
  for (const auto& c : cases) {
    std::int32_t code = -1;
    const auto out = Convert(WriteMinutiaRecord(RandomRecord(c.n, unsigned(c.n))), 7, c.format, &code);
    EXPECT_EQ(code, 0) << c.format;
    EXPECT_EQ(out.size(), c.size) << "format " << c.format << " n " << c.n;
  }
  std::vector<std::uint8_t> card;
  ASSERT_EQ(WriteIsoStandard(RandomRecord(30, 4), t, 2, card), 0);
  ASSERT_EQ(card.size(), 157u);
  EXPECT_EQ(std::vector<std::uint8_t>(card.begin(), card.begin() + 7),
            (std::vector<std::uint8_t>{0x7F, 0x2E, 0x81, 0x99, 0x90, 0x81, 0x96}));
  card.clear();
  ASSERT_EQ(WriteIsoStandard(RandomRecord(60, 5), t, 2, card), 0);
  EXPECT_EQ(std::vector<std::uint8_t>(card.begin(), card.begin() + 9),
            (std::vector<std::uint8_t>{0x7F, 0x2E, 0x82, 0x01, 0x30, 0x90, 0x82, 0x01, 0x2C}));
  std::vector<std::uint8_t> unused;
  EXPECT_EQ(WriteIsoStandard(RandomRecord(3, 6), t, 4, unused), 1) << "unknown variant";
}

TEST(Finger6Record, AnglesAndResolutions) {
  EXPECT_EQ(PixelsPerCentimetre(500), 197);
  EXPECT_EQ(PixelsPerCentimetre(1000), 394);
  const struct {
    int direction, ansi, iso, compact;
  } cases[] = {{0, 0, 0, 0}, {20, 135, 192, 48}, {40, 90, 128, 32}, {79, 2, 3, 1}, {80, 0, 0, 0}, {100, 135, 192, 48}};
  for (const auto& c : cases) {
    RecordMinutia m;
    m.angle = std::uint8_t(c.direction);
    EXPECT_EQ(AnsiAngle(m, 0), c.ansi) << c.direction;
    EXPECT_EQ(IsoAngle(c.direction), c.iso) << c.direction;
    EXPECT_EQ(CompactCardAngle(c.direction), c.compact) << c.direction;
  }
}

TEST(Finger6Record, AnsiFromExtractorOrdersAroundTheCentroid) {
  // Below, left of, above and right of the centroid (y grows downwards).
  const int points[4][2] = {{200, 240}, {160, 200}, {200, 160}, {240, 200}};
  std::vector<std::uint8_t> list;
  for (int i = 3; i >= 0; --i) {
    std::uint8_t r[kUnpackedRecordSize] = {};
    r[0] = std::uint8_t(points[i][0]), r[4] = std::uint8_t(points[i][1]);
    r[8] = std::uint8_t(i % 2), r[11] = std::uint8_t(10 * i);
    list.insert(list.end(), r, r + kUnpackedRecordSize);
  }
  for (const int ppi : {500, 1000}) {
    std::vector<std::uint8_t> out;
    ASSERT_EQ(WriteAnsiFromExtractor(list, 4, 250, RecordTarget{11, 7, ppi, 400, 400, 60}, out), 0);
    ASSERT_EQ(out.size(), 56u);
    EXPECT_EQ(out[20] << 8 | out[21], ppi == 500 ? 197 : 394);
    EXPECT_EQ(out[12] << 8 | out[13], 0x0D60);
    EXPECT_EQ(out[26], 0) << "position 11 becomes 0";
    EXPECT_EQ(out[27], 3) << "impression 7 becomes 3";
    const int scale = ppi / 500;
    for (int k = 0; k < 4; ++k) {
      const std::uint8_t* m = &out[30 + 6 * k];
      EXPECT_EQ((m[0] << 8 | m[1]) & 0x3FFF, points[k][0] * scale) << k;
      EXPECT_EQ(m[2] << 8 | m[3], points[k][1] * scale) << k;
      EXPECT_EQ(m[0] >> 6, k % 2 == 0 ? 2 : 1) << "kind 0 is a bifurcation";
      EXPECT_EQ(m[4], (180 - 10 * k) % 180);
    }
  }
  std::vector<std::uint8_t> empty;
  ASSERT_EQ(WriteAnsiFromExtractor({}, 0, 250, RecordTarget{2, 1, 1000, 400, 400, 60}, empty), 0);
  ASSERT_EQ(empty.size(), 32u);
  EXPECT_EQ(empty[20] << 8 | empty[21], 197);
}

TEST(Finger6Neighbours, CentreSplitAndSectors) {
  EXPECT_EQ(MinutiaeCentre({}), (std::pair<int, int>{255, 254}));
  // Two points: the shrunk box holds neither.
  const MinutiaRecord two = RecordOf({{0, 0, 0, false}, {100, 100, 0, false}});
  EXPECT_EQ(two.centreX, 255);
  EXPECT_EQ(two.centreY, 254);
  const MinutiaRecord three = RecordOf({{100, 100, 0, false}, {110, 100, 0, false}, {300, 100, 0, false}});
  EXPECT_EQ(three.centreX, 110) << "the outer points lie outside the 5 % margins";

  // A neighbour 300 px away is chosen with distance 255; 900 px away in a
  // sector other than 0 stays empty.
  MinutiaRecord r = RecordOf({{1000, 1000, 0, false}, {1300, 1000, 0, false}, {1000, 100, 0, false}});
  const RecordMinutia& a = r.minutiae[0];
  int chosen = 0;
  for (int s = 0; s < kSectors; ++s) {
    if (a.neighbours[std::size_t(s)] == 1) {
      ++chosen;
      EXPECT_EQ(WordByte(a.words[std::size_t(s)], 0), 255);
      EXPECT_EQ(WordByte(a.words[std::size_t(s)], 1), 15);
    }
    EXPECT_NE(a.neighbours[std::size_t(s)], 2) << "900 px away";
  }
  EXPECT_EQ(chosen, 1);

  RecordMinutia m;
  m.x = 13, m.y = 0;
  SplitDirection(0, 0, 0, 20, m);
  EXPECT_EQ(m.angle, 0);
  EXPECT_EQ(m.direction, 20);
  EXPECT_EQ(m.radius, 6);
  SplitDirection(0, 0, 5, 78, m);
  EXPECT_EQ(m.direction, -2);
  EXPECT_EQ(m.angle, 5);
}

TEST(Finger6Neighbours, WrapsAndTolerances) {
  EXPECT_EQ(Wrap80(-80), 0);
  EXPECT_EQ(Wrap80(-40), 40);
  EXPECT_EQ(Wrap80(41), -39);
  EXPECT_EQ(Wrap80(80), 0);
  EXPECT_EQ(Wrap80(250), 10) << "full modulo";
  EXPECT_EQ(Wrap80(-250), -10);
  EXPECT_EQ(DistTol(0), 6);
  EXPECT_EQ(DistTol(100), 17);
  EXPECT_EQ(DistTol(1100), 21);
  EXPECT_EQ(DistTol(-5), 6) << "held to 0";
  EXPECT_EQ(DistTol(40000), 21) << "held to 1100";
  EXPECT_EQ(PairDistTol(0), 6);
  EXPECT_EQ(PairDistTol(5000), 40);
  EXPECT_EQ(LocalScore(0, 0.0f, 8), 112);
  EXPECT_EQ(LocalScore(14, 7.0f, 1), 14);
  EXPECT_EQ(LocalScore(15, 7.0f, 1), 12);
  EXPECT_EQ(LocalScore(40, 1000.0f, 0), 0);
}

TEST(Finger6BitFields, PackAndUnpack) {
  std::vector<std::uint8_t> records(3 * kUnpackedRecordSize, 0);
  for (int i = 0; i < 3; ++i) {
    records[std::size_t(14 * i)] = std::uint8_t(100 + i), records[std::size_t(14 * i + 4)] = std::uint8_t(7 * i);
    records[std::size_t(14 * i + 8)] = std::uint8_t(i % 2), records[std::size_t(14 * i + 9)] = 24;
    records[std::size_t(14 * i + 10)] = 90, records[std::size_t(14 * i + 11)] = std::uint8_t(30 * i);
  }
  std::vector<std::uint8_t> stream;
  ASSERT_EQ(PackIntegrals(stream, records, 3, {7, 4, 1, 0, 8, 8, 0, 0}), 4u + (3u * 28u + 7u) / 8u);
  std::vector<std::uint8_t> back(10 * kUnpackedRecordSize, 0xEE);
  ASSERT_EQ(UnpackBitFields(back, 10, stream), 3);
  EXPECT_TRUE(std::equal(records.begin(), records.end(), back.begin()));
  EXPECT_EQ(UnpackBitFields(back, 2, stream), kUnpackDamaged) << "more than the capacity";
  EXPECT_EQ(UnpackBitFields(back, 10, std::span(stream).first(stream.size() - 1)), kUnpackDamaged);
  EXPECT_EQ(UnpackBitFields(back, 10, std::span(stream).first(3)), kUnpackDamaged);
  EXPECT_EQ(UnpackBitFields(back, 10, std::span(stream).first(4)), 0);
  EXPECT_EQ(UnpackBitFields(back, 10, {}), 0);
  std::uint8_t out[2] = {0xFF, 0xFF};
  std::size_t byte = 0;
  int bit = 0;
  PutBits(out, byte, bit, 0x5, 3);
  PutBits(out, byte, bit, 0x3F, 6);
  EXPECT_EQ(out[0], 0xFD);
  EXPECT_EQ(out[1], 0x01);
}

}  // namespace
}  // namespace finger6
