// The packed template body: packing and writing, every section decoder, the
// block mask runs and the checks that keep decoding inside the body.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <random>
#include <vector>

#include "finger6/BitFields.h"
#include "finger6/Converter.h"
#include "finger6/TemplateSizes.h"
#include "finger6/extract/BlockChecksum.h"
#include "finger6/extract/BlockMaskSection.h"
#include "finger6/extract/NeighbourSection.h"
#include "finger6/extract/TemplateBody.h"
#include "finger6/extract/TemplateDecoder.h"
#include "finger7/Envelope.h"

namespace finger6 {
namespace {

// Builds template sections from known values, packs and writes them into one body, decodes that
// body and compares the fields with the values it started from. AppendRecord, LinkSection and
// MakeRandom produce the input, and Written runs PackTemplateSections before WriteTemplate,
// because packing settles the section bytes and the total length. Later tests patch single header
// bytes, call the section decoders directly with hand-made bytes, or mutate whole bodies. Random
// input comes from generators with fixed seeds, so a failing round number can be reproduced.
constexpr std::size_t kFormat0Body = 16408 - 40;

// Stores x and y little-endian in bytes 0-3 and 4-7, then type and three more bytes. The decoder
// returns those three as ridge, then quality (weight for a singular point), then direction.
// Whatever follows byte 11 in the record stays zero.
void AppendRecord(std::vector<std::uint8_t>& out, std::uint32_t x, std::uint32_t y, int type, int b9, int b10, int b11) {
  std::uint8_t r[kUnpackedRecordSize] = {};
  for (int i = 0; i < 4; ++i) r[i] = std::uint8_t(x >> (8 * i)), r[4 + i] = std::uint8_t(y >> (8 * i));
  r[8] = std::uint8_t(type), r[9] = std::uint8_t(b9), r[10] = std::uint8_t(b10), r[11] = std::uint8_t(b11);
  out.insert(out.end(), r, r + kUnpackedRecordSize);
}

// Packing changes the caller's sections: a singularCount of 11 comes back as 10, so callers
// compare against t after this call. The buffer grows to the packed total when that is larger, so
// passing 0 gives exactly the body. The 0xAB filler lets a test see a write past the body's end.
std::vector<std::uint8_t> Written(TemplateSections& t, std::size_t buffer = kFormat0Body) {
  const std::uint32_t total = PackTemplateSections(t);
  std::vector<std::uint8_t> out(std::max<std::size_t>(buffer, total), 0xAB);
  WriteTemplate(t, out);
  return out;
}

// Little-endian read; at + 3 must lie inside b. The top byte is widened to unsigned before the
// shift, since shifting a byte of 128 or more by 24 as an int would reach the sign bit.
std::uint32_t U32At(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}

// Links: 2-bit code, then 5 bits when not 0 (value = code + 4 x bits).
// REQUIRES: every value is 0 or has a low part 1..3.
std::vector<std::uint8_t> LinkSection(const std::vector<int>& values) {
  // A value takes at most 2 + 5 = 7 bits, so one byte per value is enough before the trim at the
  // end.
  std::vector<std::uint8_t> out(values.size() + 1, 0);
  std::size_t at = 0;
  int bit = 0;
  for (int v : values) {
    // The value 14 is written as code 2 and then 3 in five bits, as 2 + 4 x 3 = 14. The largest
    // value that fits is 3 + 4 x 31 = 127.
    PutBits(out.data(), at, bit, std::uint32_t(v & 3), 2);
    if (v & 3) PutBits(out.data(), at, bit, std::uint32_t(v >> 2), 5);
  }
  // A byte that has been begun counts as a whole one: three zero values use 6 bits and give one
  // byte, and no values give an empty section.
  out.resize(at + (bit ? 1 : 0));
  return out;
}

// The sections to pack, together with the unpacked rows, mask and links they were made from. The
// sections hold only the encoded form, so a round trip needs these copies as its expected values.
struct RandomTemplate {
  TemplateSections t;
  std::vector<MinutiaRows> rows;
  std::vector<bool> mask;
  std::vector<int> links;
};

// Random records, widths from the data: x and y below a random power of two,
// byte 9 from 24 on.
RandomTemplate MakeRandom(std::mt19937& rng) {
  RandomTemplate r;
  TemplateSections& t = r.t;
  t.fields.fingerPosition = std::uint8_t(rng() % 11);
  t.fields.quality = std::uint8_t(rng() % 101);
  // Stored as the distance less 24: 0..72 stands for 24..96, the range the header check accepts.
  t.fields.ridgeDistance = std::uint8_t(rng() % 73);
  t.fields.classByte = std::uint8_t(rng());
  t.fields.kindLetter = "LFPS"[rng() % 4];
  // Gives the odd sizes 5 to 17, both ends of the accepted range included.
  t.fields.templateSize = std::uint8_t(5 + 2 * (rng() % 7));
  t.fields.width = std::uint16_t(rng() % 2000), t.fields.height = std::uint16_t(rng() % 2000);
  // A power of two from 1 to 16384. A span of 1 makes every coordinate 0, which covers the
  // narrowest fields a packer can choose.
  const std::uint32_t span = 1u << (rng() % 15);
  t.singularCount = rng() % 11;
  // Type 16 can occur only in the first record; the others are 1, 2 or 8. This matters for the
  // links below, because a type-16 record has none.
  for (std::size_t i = 0; i < t.singularCount; ++i)
    AppendRecord(t.singularPoints, rng() % span, rng() % span, i == 0 && rng() % 2 ? 16 : "\1\2\x08"[rng() % 3],
                 24 + int(rng() % 200), int(rng() % 64), int(rng() % 180));
  t.minutiaCount = rng() % 120;
  for (std::size_t i = 0; i < t.minutiaCount; ++i)
    AppendRecord(t.minutiae, rng() % span, rng() % span, int(rng() % 2), 24 + int(rng() % 232), int(rng() % 256),
                 int(rng() % 180));
  const int s = t.fields.templateSize;
  // None of these codes has a low part of 0, since code 0 means an empty slot. Low part 3 (3, 7,
  // 11, 15) is the group that carries a shortChord bit.
  static const std::uint8_t codes[] = {1, 2, 5, 6, 3, 7, 11, 15};
  for (std::size_t i = 0; i < t.minutiaCount; ++i) {
    MinutiaRows m;
    // Must equal the type in the packed record: StoredSlots depends on it, so a mismatch would
    // shift every slot that follows.
    m.type = t.minutiae[i * kUnpackedRecordSize + 8];
    m.rows.resize(std::size_t(s));
    for (int row = 0; row < s; ++row)
      for (int k = 0; k < StoredSlots(row, m.type); ++k)
        if (rng() % 3 == 0) {
          NeighbourSlot& slot = m.rows[std::size_t(row)][std::size_t(k)];
          slot.code = codes[rng() % 8];
          // Reached only when there is at least one minutia, so the remainder never divides by
          // zero. A minutia may be drawn as its own neighbour.
          slot.neighbour = std::int32_t(rng() % t.minutiaCount);
          slot.shortChord = (slot.code & 3) == 3 ? std::uint8_t(rng() % 2) : 0;
        }
    r.rows.push_back(m);
  }
  PackNeighbourSection(t.section179, r.rows, s);
  const int w = 1 + int(rng() % 80), h = 1 + int(rng() % 80);
  // Stretches of 20 cells are mostly marked (6 in 7) and then mostly unmarked (1 in 7), which
  // mixes long and short runs. The grid has at most 80 x 80 = 6400 cells and so fits the
  // 10000-byte mask used for decoding.
  for (int i = 0; i < w * h; ++i) r.mask.push_back(rng() % 7 < (i % 40 < 20 ? 6u : 1u));
  std::vector<bool> cells(r.mask);
  // std::vector<bool> has no array of bool behind it that a span could point to, so the cells are
  // copied into a real one.
  std::unique_ptr<bool[]> flat(new bool[cells.size()]);
  std::copy(cells.begin(), cells.end(), flat.get());
  t.section182 = EncodeBlockMask(w, h, std::span<const bool>(flat.get(), cells.size()));
  std::size_t linked = t.minutiaCount;
  // The link section holds one value per minutia, followed by one for each singular point whose
  // type is not 16.
  for (std::size_t i = 0; i < t.singularCount; ++i) linked += t.singularPoints[i * kUnpackedRecordSize + 8] != 16;
  // Either 0 or a low part of 1..3 plus 4 x 0..31, which is what LinkSection requires.
  for (std::size_t i = 0; i < linked; ++i) r.links.push_back(rng() % 2 ? 0 : 1 + int(rng() % 3) + 4 * int(rng() % 32));
  t.section181 = LinkSection(r.links);
  t.section180.resize(rng() % 40);
  for (std::uint8_t& b : t.section180) b = std::uint8_t(rng());
  return r;
}

TEST(Finger6TemplateBody, RandomRecordsRoundTrip) {
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    RandomTemplate r = MakeRandom(rng);
    const TemplateSections& t = r.t;
    std::vector<std::uint8_t> body = Written(r.t);
    ASSERT_TRUE(CheckChecksum(body)) << round;
    DecodedTemplate d(kMatcherMinutiae);
    std::vector<std::uint8_t> mask(10000, 0);
    ASSERT_EQ(DecodeTemplateBodyAll(d, mask, body, kDecodeDistances | kDecodeNeighbourEntries), 0) << round;
    EXPECT_EQ(d.ridgeDistance, t.fields.ridgeDistance + 24);
    EXPECT_EQ(d.kindLetter, t.fields.kindLetter);
    EXPECT_EQ(d.templateSize, t.fields.templateSize);
    EXPECT_EQ(d.totalLength, U32At(body, 0));
    ASSERT_EQ(d.integralCount, t.singularCount) << round;
    // Links of singular points start after those of the minutiae: with 20 minutiae the first
    // linked singular point takes links[20].
    std::size_t link = t.minutiaCount;
    for (std::size_t i = 0; i < t.singularCount; ++i) {
      const std::uint8_t* p = t.singularPoints.data() + i * kUnpackedRecordSize;
      const DecodedIntegral& e = d.integrals[i];
      EXPECT_EQ(e.x, std::int32_t(U32At(t.singularPoints, i * kUnpackedRecordSize)));
      EXPECT_EQ(e.y, std::int32_t(U32At(t.singularPoints, i * kUnpackedRecordSize + 4)));
      EXPECT_EQ(e.type, p[8]);
      EXPECT_EQ(e.ridge, p[9]);
      EXPECT_EQ(e.weight, p[10]);
      EXPECT_EQ(e.direction, p[11]);
      // A type-16 point decodes with link 0 and must not advance the index, or every later point
      // would be compared with the wrong value.
      EXPECT_EQ(e.link, p[8] == 16 ? 0 : r.links[link++]);
    }
    ASSERT_EQ(d.minutiaCount, t.minutiaCount) << round;
    for (std::size_t i = 0; i < t.minutiaCount; ++i) {
      const std::uint8_t* p = t.minutiae.data() + i * kUnpackedRecordSize;
      const DecodedMinutia& m = d.minutiae[i];
      ASSERT_EQ(m.x, std::int32_t(U32At(t.minutiae, i * kUnpackedRecordSize)));
      ASSERT_EQ(m.y, std::int32_t(U32At(t.minutiae, i * kUnpackedRecordSize + 4)));
      ASSERT_EQ(m.type, p[8]);
      ASSERT_EQ(m.ridge, p[9]);
      ASSERT_EQ(m.quality, p[10]);
      ASSERT_EQ(m.direction, p[11]);
      ASSERT_EQ(m.link, r.links[i]);
      // Slots in row order, as the rows store them.
      std::size_t j = 0;
      for (int row = 0; row < t.fields.templateSize; ++row)
        for (int k = 0; k < StoredSlots(row, m.type); ++k, ++j) {
          const NeighbourSlot& want = r.rows[i].rows[std::size_t(row)][std::size_t(k)];
          const DecodedSlot& got = m.slots[j];
          if (want.code == 0) {
            ASSERT_EQ(got.code, 0);
            continue;
          }
          const DecodedMinutia& n = d.minutiae[std::size_t(want.neighbour)];
          // The decoder adds 8 when the neighbour is a ridge end (type 1): a stored 5 comes back
          // as 13. Codes 11 and 15 carry the 8 themselves and keep it whatever the neighbour's
          // type.
          ASSERT_EQ(got.code, want.code | (n.type == 1 ? 8 : 0)) << round << " " << i << " " << j;
          ASSERT_EQ(got.shortChord, want.shortChord);
          ASSERT_EQ(got.neighbour, want.neighbour);
        }
      // The stored slots must account for the whole slotCount, so an extra slot at the end would
      // be noticed too.
      ASSERT_EQ(j, m.slotCount);
    }
    ASSERT_EQ(d.maskWidth * d.maskHeight, r.mask.size());
    for (std::size_t c = 0; c < r.mask.size(); ++c)
      ASSERT_EQ(mask[c], r.mask[c] ? kCellOutside : kCellInside) << round << " cell " << c;
  }
}

TEST(Finger6TemplateBody, HeaderAndLengths) {
  TemplateSections t;
  t.fields.width = 700, t.fields.height = 640;
  t.section180 = {1, 2, 3};
  std::vector<std::uint8_t> body = Written(t);
  // No singular points, no minutiae: each section is its widths word.
  const std::uint32_t total = U32At(body, 0);
  // A 67-byte header, two widths words of 4 bytes, the 3 bytes of section180 and the checksum
  // byte: 79.
  EXPECT_EQ(total, 67u + 8 + 3 + 1);
  EXPECT_EQ(U32At(body, 63), total);
  EXPECT_EQ(body[4], 'I');
  EXPECT_EQ(body[18], 4);
  EXPECT_EQ(body[19] | body[20] << 8, 4);
  // The seven offsets fill bytes 35 to 62, directly before the repeated length at 63. The four
  // empty sections share offset 78, which is also where the checksum byte lies.
  const std::uint32_t offsets[] = {67, 71, 75, 78, 78, 78, 78};
  for (std::size_t k = 0; k < 7; ++k) EXPECT_EQ(U32At(body, 35 + 4 * k), offsets[k]) << k;
  EXPECT_EQ(body[31] | body[32] << 8, 700);
  EXPECT_EQ(body[33] | body[34] << 8, 640);
  EXPECT_EQ(body[75], 1);
  EXPECT_EQ(body[77], 3);
  EXPECT_EQ(body[total], 0xAB);  // nothing written past the body

  // Eleven singular points: ten are packed, the count follows.
  TemplateSections many;
  many.singularCount = 11;
  // x is 10 times the index, so reading 90 from the last decoded point shows that the first ten
  // were kept in order and the eleventh was dropped.
  for (int i = 0; i < 11; ++i) AppendRecord(many.singularPoints, 10 * i, 20, 8, 30, 5, 7);
  body = Written(many);
  EXPECT_EQ(many.singularCount, 10u);
  DecodedTemplate d(kConversionMinutiae);
  std::vector<std::uint8_t> mask(100);
  ASSERT_EQ(DecodeTemplateBodyAll(d, mask, body, 0), 0);
  EXPECT_EQ(d.integralCount, 10u);
  EXPECT_EQ(d.integrals[9].x, 90);
}

TEST(Finger6TemplateBody, Checksum) {
  // Bytes before the checksum summing to 502 (twice 251) give 0.
  std::vector<std::uint8_t> block = {8, 0, 0, 0, 255, 239, 0, 0x77};
  // Starts at 1 so that the 0 expected below must come from the call.
  std::uint8_t sum = 1;
  ASSERT_TRUE(SealChecksum(block, sum));
  EXPECT_EQ(sum, 0);
  EXPECT_EQ(block[7], 0);
  // The writer seals the body it wrote: the sum of all bytes before it.
  TemplateSections t;
  t.section180 = {200, 100};
  const std::uint32_t total = PackTemplateSections(t);
  std::vector<std::uint8_t> body(total);
  const std::uint8_t written = WriteTemplate(t, body);
  EXPECT_EQ(written, std::accumulate(body.begin(), body.end() - 1, 0) % 251);
  EXPECT_EQ(body.back(), written);
}

TEST(Finger6TemplateBody, HeaderChecks) {
  // Each case overwrites one header byte of a body that decodes. Setting byte 1 to 0x40 states a
  // length of at least 16384, more than the 16368-byte buffer; a length of 67 leaves no room after
  // the header for the checksum.
  struct Case {
    const char* name;
    std::size_t at;
    std::uint8_t value;
    int code;
  } cases[] = {
      {"ridge distance 96", 11, 72, 0},    {"ridge distance 97", 11, 73, kBadHeader},
      {"kind F", 13, 'F', 0},              {"kind X", 13, 'X', kBadHeader},
      {"size 5", 17, 5, 0},                {"size 4", 17, 4, kBadHeader},
      {"size 18", 17, 18, kBadHeader},     {"length past buffer", 1, 0x40, kBadHeader},
      {"length 67", 0, 67, kBadHeader},
  };
  TemplateSections t;
  t.minutiaCount = 2;
  AppendRecord(t.minutiae, 5, 6, 1, 30, 40, 50);
  AppendRecord(t.minutiae, 9, 1, 0, 30, 40, 50);
  const std::vector<std::uint8_t> good = Written(t);
  for (const Case& c : cases) {
    std::vector<std::uint8_t> body = good;
    body[c.at] = c.value;
    DecodedTemplate d(kConversionMinutiae);
    std::vector<std::uint8_t> mask(16);
    EXPECT_EQ(DecodeTemplateBodyAll(d, mask, body, 0), c.code) << c.name;
  }
  // The body's buffer is what bounds it, not the length it states.
  std::vector<std::uint8_t> cut(good.begin(), good.begin() + U32At(good, 0) - 1);
  DecodedTemplate d(kConversionMinutiae);
  std::vector<std::uint8_t> mask(16);
  EXPECT_EQ(DecodeTemplateBodyAll(d, mask, cut, 0), kBadHeader);
}

TEST(Finger6TemplateBody, SectionFailures) {
  std::mt19937 rng(3);
  // A template with every section, then one field broken per case.
  RandomTemplate r;
  // Draws again until the record sections are well filled, so that a length changed by a byte or
  // two no longer fits the records.
  do r = MakeRandom(rng);
  while (r.t.minutiaCount < 20 || r.t.singularCount < 3);
  const std::vector<std::uint8_t> good = Written(r.t);
  const std::uint32_t total = U32At(good, 0);
  // The value is written little-endian over the given number of bytes. With an offset of
  // 0xFFFFFFF0, adding the section length in 32 bits could wrap round to a small number, so the
  // bounds check must hold without relying on that sum.
  struct Case {
    const char* name;
    std::size_t at;
    std::uint32_t value;
    int bytes;
    int code;
  } cases[] = {
      {"integral section one byte longer", 18, good[18] + 1u, 1, kBadIntegrals},
      {"integral offset past the body", 35, total, 4, kBadIntegrals},
      {"minutia section one byte shorter", 19, (good[19] | good[20] << 8) - 1u, 2, kBadMinutiae},
      {"minutia offset far past the body", 39, 0xFFFFFFF0u, 4, kBadMinutiae},
      {"link section one byte longer", 23, (good[23] | good[24] << 8) + 1u, 2, kBadLinks},
      {"neighbour section 4 bytes shorter", 27, U32At(good, 27) - 4, 4, kBadNeighbours},
      {"neighbour section huge", 27, 0xFFFFFFFFu, 4, kBadNeighbours},
      {"block mask 2 bytes", 25, 2, 2, kBadBlockMask},
  };
  for (const Case& c : cases) {
    // The checksum is not sealed again after the patch. The section codes expected here therefore
    // require that decoding does not answer for a stale checksum first.
    std::vector<std::uint8_t> body = good;
    for (int i = 0; i < c.bytes; ++i) body[c.at + std::size_t(i)] = std::uint8_t(c.value >> (8 * i));
    DecodedTemplate d(kMatcherMinutiae);
    std::vector<std::uint8_t> mask(10000);
    EXPECT_EQ(DecodeTemplateBodyAll(d, mask, body, 3), c.code) << c.name;
  }
}

TEST(Finger6TemplateBody, TablesHoldTheirCapacity) {
  // 256 minutiae fit the matcher's table, not a conversion's 255.
  TemplateSections t;
  t.minutiaCount = 256;
  for (int i = 0; i < 256; ++i) AppendRecord(t.minutiae, i, 2 * i, i % 2, 40, 50, 60);
  std::vector<std::uint8_t> body = Written(t);
  std::vector<std::uint8_t> mask(16);
  DecodedTemplate matcher(kMatcherMinutiae), conversion(kConversionMinutiae);
  EXPECT_EQ(DecodeTemplateBodyAll(matcher, mask, body, 0), 0);
  EXPECT_EQ(matcher.minutiaCount, 256u);
  // A table that is too small refuses the section instead of keeping the first 255 records.
  EXPECT_EQ(DecodeTemplateBodyAll(conversion, mask, body, 0), kBadMinutiae);

  // An integral section of 17 records (ten is what the writer packs).
  std::vector<std::uint8_t> records, section;
  // Calls PackIntegrals directly, because the template writer stops at ten and could never reach
  // the decoder's limit of 16.
  for (int i = 0; i < 17; ++i) AppendRecord(records, i, i, 2, 24, 1, 1);
  PackIntegrals(section, records, 17, {5, 5, 5, 0, 6, 8, 0, 0});
  DecodedTemplate d(kConversionMinutiae);
  EXPECT_FALSE(DecodeIntegralSection(d, section));
  section.clear();
  PackIntegrals(section, records, 16, {5, 5, 5, 0, 6, 8, 0, 0});
  // The same table is used again after the refusal, so a failed decode must not hinder the next
  // one.
  EXPECT_TRUE(DecodeIntegralSection(d, section));
  EXPECT_EQ(d.integralCount, 16u);
}

TEST(Finger6TemplateBody, RecordSectionLengths) {
  DecodedTemplate d(kConversionMinutiae);
  // The record count follows from the length alone. With all widths zero a record has 17 bits, and
  // the section must be exactly as long as its records need after the 4-byte widths word. Four
  // data bytes hold one record, but that needs only three, so 8 bytes in all are refused.
  struct Case {
    std::vector<std::uint8_t> section;
    bool ok;
    std::size_t count;
  } cases[] = {
      {{}, true, 0},
      {{0x00}, false, 0},
      {{0x00, 0x00, 0x00}, false, 0},
      {{0x00, 0x00, 0x00, 0x00}, true, 0},
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, true, 1},  // one 17-bit record in 24 bits
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, false, 0},  // one record, a byte too many
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, true, 2},  // 34 of 40 bits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeMinutiaSection(d, c.section), c.ok) << c.section.size();
    if (c.ok) {
      // d is shared by all cases, so each successful decode has to replace the count left by an
      // earlier one.
      EXPECT_EQ(d.minutiaCount, c.count) << c.section.size();
    }
  }
}

TEST(Finger6BlockMask, Runs) {
  // A run byte holds at most 255, so a longer run continues after an empty run of the other kind:
  // 300 is 255, 0, 45. A run of exactly 255 needs no continuation.
  struct Case {
    std::size_t run;
    std::vector<std::uint8_t> bytes;
  } cases[] = {{0, {0}}, {45, {45}}, {255, {255}}, {256, {255, 0, 1}}, {300, {255, 0, 45}}, {510, {255, 0, 255}},
               {511, {255, 0, 255, 0, 1}}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> out;
    AppendMaskRun(out, c.run);
    EXPECT_EQ(out, c.bytes) << c.run;
  }
  // Every block unmarked: an empty marked run, then the block count.
  std::unique_ptr<bool[]> none(new bool[30 * 20]());
  EXPECT_EQ(EncodeBlockMask(30, 20, {none.get(), 600}),
            (std::vector<std::uint8_t>{30, 0, 20, 0, 0, 255, 0, 255, 0, 90}));
  // Width and height are two bytes each, then the runs alternate starting with marked: 2 marked, 1
  // unmarked, 1 marked, 2 unmarked. Runs go on across the row boundary.
  const bool some[] = {true, true, false, true, false, false};
  EXPECT_EQ(EncodeBlockMask(3, 2, some), (std::vector<std::uint8_t>{3, 0, 2, 0, 2, 1, 1, 2}));

  std::uint8_t pixels[16] = {};
  EXPECT_FALSE(IsMarkedBlock(pixels));
  std::fill(pixels, pixels + 8, 0x40);
  EXPECT_TRUE(IsMarkedBlock(pixels));  // 8 against 8
  // Now 7 pixels stand against 9. A tie counts as marked, one pixel fewer does not.
  pixels[0] = 0x02;
  EXPECT_FALSE(IsMarkedBlock(pixels));
}

TEST(Finger6BlockMask, DecoderStaysInsideItsCells) {
  // The runs must add up to exactly width x height: in a 2 x 2 grid both 3 + 2 and 3 alone are
  // refused. The product 65535 x 65535 is beyond a signed 32-bit integer, so the size check needs
  // a wider or unsigned type.
  struct Case {
    const char* name;
    std::vector<std::uint8_t> section;
    std::size_t capacity;
    bool ok;
  } cases[] = {
      {"300 cells", {20, 0, 15, 0, 255, 0, 45}, 300, true},
      {"grid larger than the table", {20, 0, 15, 0, 255, 0, 45}, 299, false},
      {"runs pass the grid", {2, 0, 2, 0, 3, 2}, 10000, false},
      {"runs short of the grid", {2, 0, 2, 0, 3}, 10000, false},
      {"0 x 0", {0, 0, 0, 0}, 0, true},
      {"header cut", {2, 0, 2}, 10000, false},
      {"65535 x 65535", {255, 255, 255, 255, 255}, 10000, false},
  };
  for (const Case& c : cases) {
    DecodedTemplate d(kConversionMinutiae);
    // Eight guard bytes follow the span handed to the decoder; they must still hold 0xEE
    // afterwards, whether it accepts or refuses.
    std::vector<std::uint8_t> cells(c.capacity + 8, 0xEE);
    EXPECT_EQ(DecodeBlockMask(d, std::span(cells).first(c.capacity), c.section), c.ok) << c.name;
    EXPECT_TRUE(std::all_of(cells.end() - 8, cells.end(), [](std::uint8_t v) { return v == 0xEE; })) << c.name;
  }
  DecodedTemplate d(kConversionMinutiae);
  std::vector<std::uint8_t> cells(6);
  // The empty run in the middle joins its neighbours: 2 marked, then 1 + 1 unmarked, then 2
  // marked. Marked cells become 64 and unmarked ones 32.
  ASSERT_TRUE(DecodeBlockMask(d, cells, std::vector<std::uint8_t>{3, 0, 2, 0, 2, 1, 0, 1, 2}));
  EXPECT_EQ(cells, (std::vector<std::uint8_t>{64, 64, 32, 32, 64, 64}));
}

TEST(Finger6NeighbourSection, Layout) {
  // One minutia: b = 1, bb = 1; S = 5, a ridge end: 9 empty slots (18 bits)
  // + 24 header bits + m + r = 44 bits, 6 bytes begun, stored as 8.
  std::vector<MinutiaRows> one(1);
  one[0].type = 1;
  one[0].rows.resize(5);
  std::vector<std::uint8_t> out;
  EXPECT_EQ(PackNeighbourSection(out, one, 5), 8u);
  ASSERT_EQ(out.size(), 8u);
  // Fields fill a byte from its low bits up, so the 4 written first is the low half and the 3
  // after it the high half.
  EXPECT_EQ(out[0], 0x34);  // 4, 3
  EXPECT_EQ(out[1], 0x12);  // 2, 1
  EXPECT_EQ(out[2], 0x11);  // b = 1, bb = 1
  EXPECT_EQ(out[6], 0);
  EXPECT_EQ(out[7], 0);
  // Section lengths stay multiples of 4 for every count of minutiae.
  for (std::size_t n = 0; n < 40; ++n) {
    std::vector<MinutiaRows> rows(n);
    for (std::size_t i = 0; i < n; ++i) {
      rows[i].type = std::uint8_t(i % 2);
      rows[i].rows.resize(17);
      // Each minutia points to the next and the last one back to the first; a single minutia
      // points to itself. The index stays below n, and a growing n varies the bit length before
      // padding.
      rows[i].rows[0][0] = {15, std::int32_t((i + 1) % n), 1};
    }
    out.clear();
    const std::size_t length = PackNeighbourSection(out, rows, 17);
    EXPECT_EQ(length % 4, 0u) << n;
    EXPECT_EQ(out.size(), length);
  }
}

TEST(Finger6NeighbourSection, IndexWidthBeyond31BitsIsDamage) {
  // One ridge end, S = 5: a code-1 slot, eight empty ones, then m and an
  // index width r read from bb = 6 bits.
  for (int r : {3, 31, 32, 40, 63}) {
    std::vector<std::uint8_t> section(16, 0);
    std::size_t at = 0;
    int bit = 0;
    // Six 4-bit header values; the last, 6, is the width of the r field, which lets r state
    // anything up to 63.
    for (std::uint32_t v : {4u, 3u, 2u, 1u, 1u, 6u}) PutBits(section.data(), at, bit, v, 4);
    PutBits(section.data(), at, bit, 1, 3);  // code 1
    PutBits(section.data(), at, bit, 0, 16);  // eight empty slots
    PutBits(section.data(), at, bit, 0, 1);   // m = 0
    PutBits(section.data(), at, bit, std::uint32_t(r), 6);
    DecodedTemplate d(kConversionMinutiae);
    // The section decoder is called without a header or minutia section before it, so the values
    // it takes from them are set by hand. Size 5 with type 1 gives nine slots, matching the one
    // coded and eight empty slots above.
    d.templateSize = 5;
    d.ridgeDistance = 40;
    d.minutiaCount = 1;
    d.minutiae[0].type = 1;
    // The index bits run past the 16 bytes either way; no read past them and
    // no shift past 32 bits.
    EXPECT_FALSE(DecodeNeighbourSection(d, section, 3)) << r;
  }
}

TEST(Finger6NeighbourSection, DistancesScaledByRidgeDistance) {
  TemplateSections t;
  t.fields.ridgeDistance = 40;  // 64: 16384 / 64 = 256
  t.fields.templateSize = 5;
  t.minutiaCount = 2;
  AppendRecord(t.minutiae, 10, 10, 0, 30, 1, 1);
  AppendRecord(t.minutiae, 40, 50, 1, 30, 1, 1);  // 50 px away
  std::vector<MinutiaRows> rows(2);
  rows[0].type = 0, rows[1].type = 1;
  rows[0].rows.resize(5), rows[1].rows.resize(5);
  // Row 2, second slot. For type 0 the rows before it store 3 and 2 slots, so it decodes as slot 3
  // + 2 + 1 = 6.
  rows[0].rows[2][1] = {5, 1, 0};
  rows[1].rows[0][0] = {11, 0, 1};
  PackNeighbourSection(t.section179, rows, 5);
  const std::vector<std::uint8_t> body = Written(t);
  std::vector<std::uint8_t> mask(4);
  // Tries all four flag combinations. Codes, the ridge-end bit and shortChord must come out the
  // same each time, so the neighbour's index is needed for the code even when it is not kept; the
  // entry then reads -1.
  for (int flags = 0; flags < 4; ++flags) {
    DecodedTemplate d(kConversionMinutiae);
    ASSERT_EQ(DecodeTemplateBodyAll(d, mask, body, flags), 0);
    const DecodedSlot& a = d.minutiae[0].slots[3 + 2 + 1];
    const DecodedSlot& b = d.minutiae[1].slots[0];
    EXPECT_EQ(a.code, 5 | 8);  // the neighbour is a ridge end
    EXPECT_EQ(b.code, 11);
    EXPECT_EQ(b.shortChord, 1);
    // (sqrt(2500) x 256) >> 7 = 100: 50 px in 1/128 of a 64-px ridge distance
    EXPECT_EQ(a.distance, flags & kDecodeDistances ? 100 : 0) << flags;
    EXPECT_EQ(a.neighbour, flags & kDecodeNeighbourEntries ? 1 : -1) << flags;
    EXPECT_EQ(d.minutiae[0].slotCount, 11);
    EXPECT_EQ(d.minutiae[1].slotCount, 9);
  }
}

TEST(Finger6TemplateBody, OutputScaling) {
  // Scales by 10/7 and rounds to nearest: 2 gives 2.86 and so 3, where cutting off would give 2,
  // while 3 gives 4.29 and so 4.
  struct Case {
    int in, out;
  } cases[] = {{0, 0}, {7, 10}, {1, 1}, {2, 3}, {350, 500}, {700, 1000}, {3, 4}};
  for (const Case& c : cases) EXPECT_EQ(ScaleToOutput(c.in), c.out) << c.in;
}

// An unset or empty variable gives 3000 rounds. Text that does not start with a number reads as 0,
// and the loop then runs no round at all.
long FuzzRounds() {
  const char* v = std::getenv("FINGER6_BODY_FUZZ_ROUNDS");
  return v && *v ? std::strtol(v, nullptr, 10) : 3000;
}

// Mutated bodies in heap blocks of exactly the body's buffer size: decoding
// answers 0 or a section code and never reads outside; the same bodies as
// format-0 templates (envelope and 21-byte header in front, in a buffer of
// the format's size) through the conversion to format 7.
TEST(Finger6TemplateBody, MutatedBodies) {
  std::mt19937 rng(11);
  std::vector<std::vector<std::uint8_t>> seeds;
  for (int i = 0; i < 6; ++i) {
    RandomTemplate r = MakeRandom(rng);
    // A buffer of 0 leaves no filler after the body, so mutations fall on bytes that belong to it.
    std::vector<std::uint8_t> b = Written(r.t, 0);
    b.resize(U32At(b, 0));
    seeds.push_back(b);
  }
  const long rounds = FuzzRounds();
  for (long round = 0; round < rounds; ++round) {
    std::vector<std::uint8_t> b = seeds[std::size_t(round) % seeds.size()];
    for (int k = 0, n = 1 + int(rng() % 4); k < n; ++k) {
      switch (rng() % 4) {
        case 0: b[rng() % b.size()] ^= std::uint8_t(1u << (rng() % 8)); break;
        case 1: b[rng() % 67] = std::uint8_t(rng()); break;
        case 2: b[rng() % b.size()] = std::uint8_t(rng()); break;
        // Keeps at least one byte, because a later mutation in the same round takes a remainder by
        // the size.
        default: b.resize(std::max<std::size_t>(1, rng() % b.size()));
      }
    }
    const std::size_t size = b.size();
    // A block of exactly this size lets a memory checker catch a read one byte past the end, which
    // spare vector capacity could hide.
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[size]);
    std::copy(b.begin(), b.end(), exact.get());
    DecodedTemplate d(round % 2 ? kMatcherMinutiae : kConversionMinutiae);
    std::vector<std::uint8_t> mask(10000);
    const int code = DecodeTemplateBodyAll(d, mask, {exact.get(), size}, 3);
    ASSERT_TRUE(code == 0 || (code <= -2 && code >= -6) || code == kBadHeader) << round << " " << code;
    std::vector<std::uint8_t> payload(21 + b.size(), 0);
    // Covers the 21-byte header and the body. It is taken before the envelope goes in front, so it
    // does not count the envelope.
    const std::uint32_t length = std::uint32_t(payload.size());
    for (int i = 0; i < 4; ++i) payload[std::size_t(i)] = std::uint8_t(length >> (8 * i));
    std::copy(b.begin(), b.end(), payload.begin() + 21);
    finger7::PrependFG6Envelope(payload, 6, 0);
    const std::size_t formatSize = std::size_t(TemplateBufferSize(0));
    // The converter is given a pointer and a format but no length, so its source must be a whole
    // buffer of the format's size. A payload that would not fit is left out of the conversion half
    // of the round.
    if (payload.size() > formatSize) continue;
    std::unique_ptr<std::uint8_t[]> source(new std::uint8_t[formatSize]());
    std::copy(payload.begin(), payload.end(), source.get());
    std::vector<std::uint8_t> converted;
    const std::int32_t c = ConvertTemplateCore(source.get(), 0, ConvertInputs{}, 7, ConvertOutputs{}, converted);
    // Damage may be refused with one of these three codes or still convert; another answer fails
    // the test.
    ASSERT_TRUE(c == 0 || c == -3 || c == -4 || c == -5) << round << " conversion " << c;
  }
}

}  // namespace
}  // namespace finger6
