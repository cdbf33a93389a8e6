// The packed finger part: records, map runs, relations and neighbourhoods
// written with the bit writer in the section layouts and decoded back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <tuple>
#include <vector>

#include "TemplateFactory.h"

namespace {

using namespace finger7_testing;

// Sizes are asserted before the loops index by them. Slots are compared only up to slotCount, so
// leftovers beyond it in a reused template do not count. A failed ASSERT returns from this helper
// only; the calling test runs on.
void ExpectDecoded(const DecodedTemplate& got, const DecodedTemplate& want) {
  ASSERT_EQ(got.integrals, want.integrals);
  ASSERT_EQ(got.minutiae.size(), want.minutiae.size());
  for (std::size_t j = 0; j < want.minutiae.size(); ++j) {
    const DecodedMinutia &g = got.minutiae[j], &w = want.minutiae[j];
    EXPECT_EQ(g.record, w.record) << j;
    EXPECT_EQ(g.relation, w.relation) << j;
    ASSERT_EQ(g.slotCount, w.slotCount) << j;
    for (std::size_t s = 0; s < w.slotCount; ++s) {
      EXPECT_EQ(g.slots[s].code, w.slots[s].code) << j << "/" << s;
      EXPECT_EQ(g.slots[s].flag, w.slots[s].flag) << j << "/" << s;
      EXPECT_EQ(g.slots[s].index, w.slots[s].index) << j << "/" << s;
      EXPECT_EQ(g.slots[s].distance, w.slots[s].distance) << j << "/" << s;
    }
  }
  EXPECT_EQ(got.qualityMap, want.qualityMap);
}

TEST(Finger7BitRecords, PackAndUnpackSeededLists) {
  std::mt19937 rng(21);
  for (int round = 0; round < 200; ++round) {
    std::vector<FeatureRecord> records(rng() % 40);
    for (FeatureRecord& r : records) {
      r.x = int(rng() % 30000), r.y = int(rng() % 30000);
      // Unpacking adds 32 to b[1], so the packed value stays below 200: 199 + 32 = 231 still fits
      // the byte.
      r.b = {std::uint8_t(rng() % 2), std::uint8_t(rng() % 200), std::uint8_t(rng()), std::uint8_t(rng() % 180), 0, 0};
    }
    std::vector<std::uint8_t> section;
    const std::size_t size = PackBitRecords(records, kMinutiaWidths, section);
    // Three spare entries, so the count returned must come from the section's end and not from a
    // full output.
    std::vector<FeatureRecord> out(records.size() + 3);
    ASSERT_EQ(UnpackBitFields(out, section), int(records.size()));
    for (std::size_t k = 0; k < records.size(); ++k) {
      FeatureRecord want = records[k];
      want.b[1] = std::uint8_t(want.b[1] + 32);
      ASSERT_EQ(out[k], want) << k;
    }
    ASSERT_EQ(size, section.size());
    // One byte more or less no longer ends with the records.
    if (!records.empty()) {
      EXPECT_EQ(UnpackBitFields(out, std::span(section).first(size - 1)), -8);
      section.push_back(0);
      EXPECT_EQ(UnpackBitFields(out, section), -8);
    }
  }
}

// The reader against the stream's definition (bit i is bit i % 8 of byte
// i / 8, zeros past the end), over fields of every width that start at every
// bit offset, far from the end, across the last eight bytes and past the end.
TEST(Finger7BitRecords, ReaderFieldsMatchTheBitDefinition) {
  // Bits are taken lowest first: 0xB5 gives 1 0 1 0 1 1 0 1 and 0x3C gives 0 0 1 1 1 1 0 0. The
  // second read crosses the byte border, bits 3 to 9, and yields 2 + 4 + 16 = 22.
  const std::vector<std::uint8_t> hand{0xB5, 0x3C};
  finger7::BitReader first(hand);
  EXPECT_EQ(first.Get(3), 5u);    // bits 1 0 1
  EXPECT_EQ(first.Get(7), 22u);   // bits 0 1 1 0 1 0 0
  EXPECT_EQ(first.Get(10), 15u);  // bits 1 1 1 1 0 0, then four past the end
  // Consumed counts the bits asked for, not those present: 3 + 7 + 10 = 20 bits round up to 3
  // bytes, though the data has 2.
  EXPECT_EQ(first.Consumed(), 3u);

  std::mt19937 rng(7);
  std::vector<std::uint8_t> data(41);
  for (auto& b : data) b = std::uint8_t(rng());
  auto bitAt = [&](std::size_t i) { return i / 8 < data.size() ? (data[i / 8] >> (i % 8)) & 1u : 0u; };
  for (int width = 0; width <= 40; ++width)
    for (int start = 0; start < 8; ++start) {
      finger7::BitReader reader(data);
      reader.Get(start);
      std::size_t position = std::size_t(start);
      while (position < 8 * data.size() + 48) {
        std::uint32_t want = 0;
        // Widths above 32 return only the low 32 bits, while the position still moves by the full
        // width. At width 40 the last 8 bits of each field are skipped.
        for (int b = 0; b < std::min(width, 32); ++b) want |= bitAt(position + std::size_t(b)) << b;
        ASSERT_EQ(reader.Get(width), want) << "width " << width << " at bit " << position;
        position += std::size_t(width);
        ASSERT_EQ(reader.Consumed(), (position + 7) / 8) << "width " << width;
        // Width 0 never moves the position, so without this the loop would not end.
        if (width == 0) break;
      }
    }
}

TEST(Finger7BitRecords, WidthWordAndByteCounts) {
  std::vector<std::uint8_t> section;
  // An empty list still writes the four-byte width word. It holds four bits per width with the
  // first width lowest, so the third one, 5, lands in bits 8 to 11.
  EXPECT_EQ(PackBitRecords({}, kIntegralWidths, section), 4u);
  EXPECT_EQ(ReadU32(section.data()), 0x00860500u);  // widths 0, 0, 5, 0, 6, 8, 0, 0
  std::vector<FeatureRecord> out(16);
  EXPECT_EQ(UnpackBitFields(out, section), 0);
  // Minutia records of 1 + 8 + 8 bits with zero coordinates: 17 bits each.
  std::vector<FeatureRecord> eight(8);
  // 8 x 17 = 136 bits fill 17 bytes exactly. A single record's 17 bits round up to 3 bytes.
  EXPECT_EQ(PackBitRecords(eight, kMinutiaWidths, section), 4u + 17u);
  std::vector<FeatureRecord> one(1);
  EXPECT_EQ(PackBitRecords(one, kMinutiaWidths, section), 4u + 3u);
  // More records than the output holds.
  EXPECT_EQ(UnpackBitFields(std::span(out).first(7), std::vector<std::uint8_t>(4 + 17)), -8);
  // All widths 0 never end: the output's capacity stops the reader.
  std::vector<std::uint8_t> zeroWidths = {0, 0, 0, 0, 0};
  EXPECT_EQ(UnpackBitFields(out, zeroWidths), -8);
}

TEST(Finger7QualityMap, RunBytes) {
  struct Case {
    std::vector<std::pair<int, int>> runs;  // (class, cells)
    std::vector<std::uint8_t> bytes;
  };
  // Runs alternate between the classes and start with class 0, so a map that begins with class 1
  // opens with a run of 0. One byte covers at most 255 cells; a longer run continues after a 0 for
  // the other class, so 300 becomes 255, 0, 45. Exactly 255 needs no continuation.
  const Case cases[] = {
      {{{0, 300}}, {0xFF, 0x00, 0x2D}},
      {{{0, 255}}, {0xFF}},
      {{{0, 256}}, {0xFF, 0x00, 0x01}},
      {{{1, 3}, {0, 2}}, {0x00, 0x03, 0x02}},
      {{{0, 2}, {1, 510}, {0, 1}}, {0x02, 0xFF, 0x00, 0xFF, 0x01}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> classes;
    for (auto [cls, n] : c.runs) classes.insert(classes.end(), std::size_t(n), std::uint8_t(cls));
    const std::vector<std::uint8_t> section = WriteQualityMapSection(std::uint16_t(classes.size()), 1, classes);
    EXPECT_EQ(std::vector<std::uint8_t>(section.begin() + 4, section.end()), c.bytes);
    // Decoded through a finger part whose image is that many cells wide.
    TemplateContent content = EmptyContent(std::uint16_t(8 * classes.size()), 8);
    content.mapClasses = classes;
    DecodedTemplate decoded;
    ASSERT_EQ(DecodeVuntaBody(WriteFingerPart(content.header, Sections(content)), decoded), 0);
    EXPECT_EQ(decoded.qualityMap, Expected(content).qualityMap);
  }
}

TEST(Finger7FingerPart, SeededContentDecodesToTheSameRecords) {
  std::mt19937 rng(1234);
  for (int round = 0; round < 60; ++round) {
    const TemplateContent content = RandomContent(rng);
    const std::vector<std::uint8_t> part = WriteFingerPart(content.header, Sections(content));
    DecodedTemplate decoded;
    ASSERT_EQ(DecodeVuntaBody(part, decoded), 0) << round;
    ExpectDecoded(decoded, Expected(content));
    EXPECT_EQ(decoded.kind, content.header.kind);
    EXPECT_EQ(decoded.distanceScale, content.header.periodCode + 32);
    // The total length, final check byte included, is stored twice, at offsets 0 and 63.
    EXPECT_EQ(ReadU32(part.data()), part.size());
    EXPECT_EQ(ReadU32(part.data() + 63), part.size());
    EXPECT_EQ(part.back(), FingerPartCheckByte(std::span(part).first(part.size() - 1)));
  }
}

// Decoding into a template that holds an earlier decode (a larger one, and
// one refused half way) gives what decoding afresh gives.
TEST(Finger7FingerPart, DecodingIntoUsedBuffersGivesAFreshDecode) {
  std::mt19937 rng(77);
  DecodedTemplate used;
  for (int round = 0; round < 30; ++round) {
    const TemplateContent content = RandomContent(rng);
    std::vector<std::uint8_t> part = WriteFingerPart(content.header, Sections(content));
    // Every fifth round first leaves a refused decode in the buffers, so the good decode after it
    // must replace partial results too.
    if (round % 5 == 4) {
      std::vector<std::uint8_t> cut = part;
      WriteU32(cut.data() + 51, std::uint32_t(cut.size()));  // the quality map past the end
      EXPECT_NE(DecodeVuntaBody(cut, used), 0) << round;
    }
    ASSERT_EQ(DecodeVuntaBody(part, used), 0) << round;
    ExpectDecoded(used, Expected(content));
    DecodedTemplate fresh;
    ASSERT_EQ(DecodeVuntaBody(part, fresh), 0) << round;
    // ExpectDecoded does not look at these scalars, so a stale one shows only against the fresh
    // decode.
    EXPECT_EQ(std::tie(used.fingerPartSize, used.qualityPercent, used.distanceScale, used.patternClass, used.kind,
                       used.templateSize, used.mapColumns, used.mapRows),
              std::tie(fresh.fingerPartSize, fresh.qualityPercent, fresh.distanceScale, fresh.patternClass, fresh.kind,
                       fresh.templateSize, fresh.mapColumns, fresh.mapRows))
        << round;
  }
}

TEST(Finger7FingerPart, HandComputedNeighbourSlots) {
  TemplateContent c = EmptyContent(16, 16);
  c.header.periodCode = 96;  // scale 16384 / 128 = 128
  FeatureRecord a, b;
  // The points lie 3 and 4 apart, so the squared distance is 25 and the root 5. The two b[0]
  // values also set the slot counts checked below: 0 gives 11 and 1 gives 9.
  a.x = 10, a.y = 10, a.b[0] = 0;
  b.x = 13, b.y = 14, b.b[0] = 1;
  c.minutiae = {a, b};
  c.relations = {{}, {}};
  c.neighbours = {std::vector<NeighbourEntry>(11), std::vector<NeighbourEntry>(9)};
  // Entries are code, flag, index. The first two point to minutia 1, whose b[0] of 1 sets the 8 in
  // the decoded code: 15 stays 15 and 5 becomes 13. The third points to minutia 0, whose b[0] is
  // 0, so 3 stays 3.
  c.neighbours[0][0] = {15, 1, 1};
  c.neighbours[0][4] = {5, 0, 1};
  c.neighbours[1][2] = {3, 0, 0};
  const std::vector<std::uint8_t> n179 = WriteNeighbourSection(2, c.neighbours);
  EXPECT_EQ(n179.size() % 4, 0u);
  EXPECT_EQ(n179[0], 0x34);
  EXPECT_EQ(n179[1], 0x12);
  EXPECT_EQ(n179[2], 0x22);  // B = BitsFor(2) = 2, Wb = BitsFor(2) = 2
  DecodedTemplate d;
  ASSERT_EQ(DecodeVuntaBody(WriteFingerPart(c.header, Sections(c)), d), 0);
  EXPECT_EQ(d.minutiae[0].slotCount, 11);
  EXPECT_EQ(d.minutiae[1].slotCount, 9);
  EXPECT_EQ(d.minutiae[0].slots[0].code, 15);  // ending neighbour: 8 already set
  EXPECT_EQ(d.minutiae[0].slots[0].flag, 1);
  EXPECT_EQ(d.minutiae[0].slots[4].code, 13);  // 5 | 8
  EXPECT_EQ(d.minutiae[0].slots[4].distance, 5);  // IntSqrt(25) x 128 >> 7
  EXPECT_EQ(d.minutiae[1].slots[2].code, 3);
  EXPECT_EQ(d.minutiae[1].slots[2].index, 0);
}

// Rewrites one section of a content's finger part.
std::vector<std::uint8_t> PartWith(const TemplateContent& c, std::size_t section, std::vector<std::uint8_t> bytes) {
  FingerSections s = Sections(c);
  // Replaced before the part is laid out, so the new bytes may differ in length from the old ones.
  s[section] = std::move(bytes);
  return WriteFingerPart(c.header, s);
}

TEST(Finger7FingerPart, NeighbourSectionPaddingAndIndexBounds) {
  std::mt19937 rng(77);
  TemplateContent c = RandomContent(rng, 4, 20);
  while (c.minutiae.size() < 3) c = RandomContent(rng, 4, 20);
  std::vector<std::uint8_t> n179 = Sections(c)[5];
  DecodedTemplate d;
  ASSERT_EQ(DecodeVuntaBody(PartWith(c, 5, n179), d), 0);
  // The section must have exactly its padded length: four extra bytes keep it a multiple of 4, yet
  // it is refused. Dropping three of them leaves one byte too many.
  n179.insert(n179.end(), 4, 0);  // padded past the next multiple of 4
  EXPECT_EQ(DecodeVuntaBody(PartWith(c, 5, n179), d), -5);
  n179.resize(n179.size() - 3);  // one byte longer than padded
  EXPECT_EQ(DecodeVuntaBody(PartWith(c, 5, n179), d), -5);

  // A neighbour index equal to the count.
  TemplateContent bad = c;
  // All entries are reset first, so the one index planted below decides the result.
  for (auto& slots : bad.neighbours) slots.assign(slots.size(), NeighbourEntry{});
  bad.neighbours[0][0] = {1, 0, std::uint16_t(bad.minutiae.size())};
  EXPECT_EQ(DecodeVuntaBody(WriteFingerPart(bad.header, Sections(bad)), d), -5);
  bad.neighbours[0][0].index = std::uint16_t(bad.minutiae.size() - 1);
  EXPECT_EQ(DecodeVuntaBody(WriteFingerPart(bad.header, Sections(bad)), d), 0);
}

TEST(Finger7FingerPart, ResultCodesOfHandMadeParts) {
  std::mt19937 rng(5);
  TemplateContent c = RandomContent(rng, 6, 12);
  while (c.minutiae.empty() || c.integrals.empty()) c = RandomContent(rng, 6, 12);
  const std::vector<std::uint8_t> good = WriteFingerPart(c.header, Sections(c));
  // Patches the finished part and leaves its final check byte as it was; the codes expected below
  // are still those of the altered field.
  auto withByte = [&](std::size_t at, std::uint8_t v) {
    std::vector<std::uint8_t> p = good;
    p[at] = v;
    return p;
  };
  // The offset of section k sits at byte 35 + 4k: integrals at 35, minutiae at 39, relations at
  // 47, the quality map at 51 and neighbourhoods at 55.
  auto with32 = [&](std::size_t at, std::uint32_t v) {
    std::vector<std::uint8_t> p = good;
    WriteU32(p.data() + at, v);
    return p;
  };
  std::vector<std::uint8_t> mapShort = Sections(c)[4];
  mapShort.pop_back();
  std::vector<std::uint8_t> mapLong = Sections(c)[4];
  mapLong.push_back(1);
  std::vector<std::uint8_t> mapSized = Sections(c)[4];
  // The runs stay intact and only the first dimension grows by one, so the map no longer matches
  // the image.
  WriteU16(mapSized.data(), ReadU16(mapSized.data()) + 1u);
  std::vector<std::uint8_t> integralsLong = Sections(c)[0];
  integralsLong.push_back(0xFF);
  std::vector<std::uint8_t> relationsLong = Sections(c)[3];
  relationsLong.insert(relationsLong.end(), 2, 0xFF);
  // A 65535 x 65535 image: sized columns and rows, but only one run byte.
  TemplateContent wide = c;
  wide.header.width = wide.header.height = 65535;
  std::vector<std::uint8_t> hugeMap(5, 0xFF);
  // 65535 / 8 rounds up to 8192, so the dimensions agree with the image and cannot cause the
  // refusal. The map then has 8192 x 8192 = 67108864 cells, while its single run byte covers at
  // most 255.
  WriteU16(hugeMap.data(), 8192);
  WriteU16(hugeMap.data() + 2, 8192);
  FingerSections hugeSections = Sections(c);
  hugeSections[4] = hugeMap;
  const std::vector<std::uint8_t> huge = WriteFingerPart(wide.header, hugeSections);
  // One cell, but a first run of two.
  TemplateContent tiny = EmptyContent(8, 8);
  FingerSections tinySections = Sections(tiny);
  // One column and one row as little-endian 16-bit values, then a run of 2 cells.
  tinySections[4] = {1, 0, 1, 0, 2};
  const std::vector<std::uint8_t> onePixel = WriteFingerPart(tiny.header, tinySections);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> part;
    int code;
  };
  // The code tells which stage refuses: -9 header fields, -2 integrals or a cut section table, -3
  // minutiae, -4 relations, -5 neighbourhoods, -6 quality map. With the offset 0xFFFFFFF0, adding
  // a length of 16 or more in 32 bits would wrap to a small number that looks in range.
  const Case cases[] = {
      {"good", good, 0},
      {"kind T", withByte(13, 'T'), -9},
      {"kind A", withByte(13, 'A'), -9},
      {"size 4", withByte(17, 4), -9},
      {"size 18", withByte(17, 18), -9},
      {"byte 11 is 105", withByte(11, 105), -9},
      {"table cut off", std::vector<std::uint8_t>(good.begin(), good.begin() + 50), -2},
      {"integrals past the end", with32(35, std::uint32_t(good.size())), -2},
      {"integrals one byte long", PartWith(c, 0, integralsLong), -2},
      {"minutiae past the end", with32(39, 0xFFFFFFF0u), -3},
      {"minutiae one byte short", withByte(19, std::uint8_t(good[19] - 1)), -3},
      {"relations past the end", with32(47, std::uint32_t(good.size() - 1)), -4},
      {"relations too long", PartWith(c, 3, relationsLong), -4},
      {"neighbourhoods past the end", with32(55, std::uint32_t(good.size())), -5},
      {"map below 4 bytes", PartWith(c, 4, {1, 0, 1}), -6},
      {"map runs short", PartWith(c, 4, mapShort), -6},
      {"map runs long", PartWith(c, 4, mapLong), -6},
      {"map of another size", PartWith(c, 4, mapSized), -6},
      {"map larger than its runs can fill", huge, -6},
      {"run past the map", onePixel, -6},
  };
  for (const Case& k : cases) {
    DecodedTemplate d;
    EXPECT_EQ(DecodeVuntaBody(k.part, d), k.code) << k.name;
  }
}

TEST(Finger7FingerPart, FullTablesOfFarApartMinutiaeDecodeQuickly) {
  // Every slot's distance needs the root of a value near 2^31.
  std::mt19937 rng(31);
  TemplateContent c = EmptyContent(64, 64);
  c.header.templateSize = 17;
  for (int j = 0; j < 400; ++j) {
    FeatureRecord r;
    // The records sit on the corners of a square of side 32767. Opposite corners give 2 x 32767 x
    // 32767 = 2147352578, just below 2^31 = 2147483648, so the sum still fits a signed 32-bit
    // integer.
    r.x = j % 2 ? 32767 : 0, r.y = int(rng() % 2) * 32767;
    c.minutiae.push_back(r);
    c.relations.push_back({});
  }
  // A second pass, because the indices are taken modulo the final count of 400. The modulo also
  // keeps each index below the count, which the decoder requires.
  for (const FeatureRecord& r : c.minutiae) {
    std::vector<NeighbourEntry> slots(std::size_t(SlotCount(c, r)));
    for (std::size_t s = 0; s < slots.size(); ++s) slots[s] = {5, 0, std::uint16_t((s * 7 + 1) % c.minutiae.size())};
    c.neighbours.push_back(slots);
  }
  // The time measured takes in writing the part as well as decoding it, so the 5 seconds bound
  // both together.
  const auto start = std::chrono::steady_clock::now();
  DecodedTemplate d;
  ASSERT_EQ(DecodeVuntaBody(WriteFingerPart(c.header, Sections(c)), d), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  ExpectDecoded(d, Expected(c));
}

}  // namespace
