// Test templates: finger parts written in the packed layout with the bit
// writer from explicit or seeded random content, and the content the decoder
// must give back.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "finger7/AngleRoot.h"
#include "finger7/BitStream.h"
#include "finger7/ByteFields.h"
#include "finger7/Envelope.h"
#include "finger7/VuntaBody.h"

namespace finger7_testing {

using namespace finger7;

// Describes a template as plain lists, packs it into bytes and works out what decoding those bytes
// must give. RandomContent or EmptyContent fills the lists, Sections packs them, and BuildTemplate
// and BuildEnvelope add the headers around the result. Expected computes the decoded form from the
// same lists without running the decoder, so a test can compare the two. The relation and
// neighbour lists need one row per minutia, in minutia order.
struct TemplateContent {
  FingerHeaderFields header;
  std::vector<FeatureRecord> integrals;
  std::vector<FeatureRecord> minutiae;
  std::vector<std::vector<std::uint8_t>> relations;       // per minutia, per integral
  std::vector<std::vector<NeighbourEntry>> neighbours;  // per minutia
  std::vector<std::uint8_t> mapClasses;                 // per 8 x 8 cell
};

// The count depends on the minutia's first byte: with templateSize 5 it is 9 slots for a value of
// 1 and 11 otherwise.
inline int SlotCount(const TemplateContent& c, const FeatureRecord& m) {
  return m.b[0] == 1 ? 2 * c.header.templateSize - 1 : 2 * c.header.templateSize + 1;
}

inline TemplateContent EmptyContent(std::uint16_t width = 1, std::uint16_t height = 1) {
  TemplateContent c;
  c.header.width = width;
  c.header.height = height;
  // Sizes round up to whole cells, so a width of 9 needs two columns.
  c.mapClasses.assign(std::size_t((width + 7) / 8) * std::size_t((height + 7) / 8), 0);
  return c;
}

inline TemplateContent RandomContent(std::mt19937& rng, int maxIntegrals = 10, int maxMinutiae = 60) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  TemplateContent c = EmptyContent(std::uint16_t(pick(1, 400)), std::uint16_t(pick(1, 400)));
  // Gives odd sizes from 5 to 17.
  c.header.templateSize = std::uint8_t(5 + 2 * pick(0, 6));
  c.header.periodCode = std::uint8_t(pick(0, 104));
  c.header.kind = "LFPS"[pick(0, 3)];
  const std::uint8_t kinds[] = {1, 2, 8, 16};
  for (int k = pick(0, maxIntegrals); k > 0; --k) {
    FeatureRecord r;
    r.x = pick(0, 800), r.y = pick(0, 800);
    r.b = {kinds[pick(0, 3)], std::uint8_t(pick(0, 20)), std::uint8_t(pick(0, 63)), std::uint8_t(pick(0, 179)), 0, 0};
    c.integrals.push_back(r);
  }
  // The count is kept because the neighbour indices below are drawn from 0 to m - 1. With no
  // minutiae that loop does not run, so the range is never empty.
  const int m = pick(0, maxMinutiae);
  for (int k = 0; k < m; ++k) {
    FeatureRecord r;
    r.x = pick(0, 2000), r.y = pick(0, 2000);
    r.b = {std::uint8_t(pick(0, 1)), std::uint8_t(pick(0, 15)), std::uint8_t(pick(0, 255)), std::uint8_t(pick(0, 179)), 0, 0};
    c.minutiae.push_back(r);
  }
  // Zero is listed twice, so about one slot in five is unused.
  const std::uint8_t codes[] = {0, 0, 1, 2, 3, 5, 6, 7, 11, 15};
  for (const FeatureRecord& r : c.minutiae) {
    std::vector<std::uint8_t> row(c.integrals.size(), 0);
    for (std::size_t k = 0; k < row.size(); ++k) {
      const int code = pick(0, 3);
      // A nonzero code of 1 to 3 plus 4 times 0 to 31 is at most 127 and fits in seven bits; code
      // 2 with 5 gives 22. Integrals of kind 16 have no relation and keep 0.
      if (c.integrals[k].b[0] != 16 && code) row[k] = std::uint8_t(code + 4 * pick(0, 31));
    }
    c.relations.push_back(row);
    std::vector<NeighbourEntry> slots(std::size_t(SlotCount(c, r)));
    for (NeighbourEntry& e : slots) {
      e.code = codes[pick(0, 9)];
      // The flag is set only for codes whose two low bits are both set: 3, 7, 11 and 15.
      e.shortFlag = (e.code & 3) == 3 ? std::uint8_t(pick(0, 1)) : 0;
      e.index = std::uint16_t(pick(0, m - 1));
    }
    c.neighbours.push_back(slots);
  }
  for (std::uint8_t& cell : c.mapClasses) cell = std::uint8_t(pick(0, 9) < 3);
  return c;
}

// The indices fix the place of each section in the finger part; index 2 is not filled here.
inline FingerSections Sections(const TemplateContent& c) {
  FingerSections s;
  PackBitRecords(c.integrals, kIntegralWidths, s[0]);
  PackBitRecords(c.minutiae, kMinutiaWidths, s[1]);
  s[3] = WriteRelationSection(c.integrals, c.relations);
  s[4] = WriteQualityMapSection(std::uint16_t((c.header.width + 7) / 8), std::uint16_t((c.header.height + 7) / 8),
                                c.mapClasses);
  s[5] = WriteNeighbourSection(c.minutiae.size(), c.neighbours);
  return s;
}

// Template header (21 bytes) in front of a finger part.
inline std::vector<std::uint8_t> WrapTemplate(const std::vector<std::uint8_t>& part, std::uint16_t minutiae = 0) {
  std::vector<std::uint8_t> t(kTemplateHeaderSize + part.size(), 0);
  std::copy(part.begin(), part.end(), t.begin() + kTemplateHeaderSize);
  // The stored length counts the header as well: a part of 100 bytes gives 121.
  WriteU32(t.data(), std::uint32_t(part.size() + kTemplateHeaderSize));
  t[4] = 1;
  WriteU16(t.data() + 11, minutiae);
  // Repeats byte 10 of the finger part in the header, or 0 when the part is too short to have one.
  t[14] = part.size() > 10 ? part[10] : 0;
  return t;
}

inline std::vector<std::uint8_t> BuildTemplate(const TemplateContent& c) {
  return WrapTemplate(WriteFingerPart(c.header, Sections(c)), std::uint16_t(c.minutiae.size()));
}

inline std::vector<std::uint8_t> BuildEnvelope(const TemplateContent& c) {
  std::vector<std::uint8_t> t = BuildTemplate(c);
  PrependFG6Envelope(t);
  return t;
}

// What the decoder must give for the content.
inline DecodedTemplate Expected(const TemplateContent& c) {
  DecodedTemplate t;
  t.integrals = c.integrals;
  for (FeatureRecord& r : t.integrals) r.b[1] = std::uint8_t(r.b[1] + 32);
  // Integer division: period codes 0 to 104 give scales from 512 down to 120.
  const int scale = 16384 / (c.header.periodCode + 32);
  for (std::size_t j = 0; j < c.minutiae.size(); ++j) {
    DecodedMinutia m;
    m.record = c.minutiae[j];
    m.record.b[1] = std::uint8_t(m.record.b[1] + 32);
    // The decoded relation array has a fixed size, so the content must not have more integrals
    // than it holds.
    for (std::size_t k = 0; k < c.integrals.size(); ++k) m.relation[k] = c.relations[j][k];
    m.slotCount = std::uint8_t(SlotCount(c, c.minutiae[j]));
    for (std::size_t s = 0; s < c.neighbours[j].size(); ++s) {
      const NeighbourEntry& e = c.neighbours[j][s];
      NeighbourSlot& slot = m.slots[s];
      slot.code = e.code;
      slot.flag = e.shortFlag;
      // An unused slot keeps its default index and distance, even though the content may carry an
      // index for it.
      if (!e.code) continue;
      const FeatureRecord& other = c.minutiae[e.index];
      // Bit 8 is taken from the neighbour's first byte, so code 1 becomes 9 when that byte is 1.
      if (other.b[0] == 1) slot.code |= 8;
      slot.index = e.index;
      const int dx = other.x - c.minutiae[j].x, dy = other.y - c.minutiae[j].y;
      // With period code 68 the scale is 163; offsets of 30 and 40 give a length of 50, and 8150
      // >> 7 is 63. For random content the largest result is 11312, which fits in 16 bits.
      slot.distance = std::int16_t((IntSqrt(dx * dx + dy * dy) * scale) >> 7);
    }
    t.minutiae.push_back(m);
  }
  // The reader counts a partly read byte as consumed, so a row that starts in
  // the section's last byte is not read.
  const std::size_t relationBytes = WriteRelationSection(c.integrals, c.relations).size();
  std::size_t bit = 0;
  for (std::size_t j = 0; j < c.minutiae.size(); ++j) {
    // In a section of 2 bytes, a row starting at bit 8 is still read, but one starting at bit 9
    // rounds up to 2 and is cleared.
    if ((bit + 7) / 8 >= relationBytes) t.minutiae[j].relation.fill(0);
    for (std::size_t k = 0; k < c.integrals.size(); ++k)
      if (c.integrals[k].b[0] != 16) bit += c.relations[j][k] ? 7 : 2;
  }
  for (std::uint8_t cell : c.mapClasses) t.qualityMap.push_back(cell ? 32 : 64);
  return t;
}

}  // namespace finger7_testing
