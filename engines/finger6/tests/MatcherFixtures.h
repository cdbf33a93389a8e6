// Format-0 template payloads for the matcher's tests, packed by the body writer.
#pragma once

#include <memory>
#include <random>
#include <vector>

#include "finger6/BitFields.h"
#include "finger6/extract/BlockMaskSection.h"
#include "finger6/extract/NeighbourSection.h"
#include "finger6/extract/TemplateBody.h"
#include "finger6/match/MatcherSides.h"

namespace finger6::test {

// Builds whole template payloads out of plain lists of points and neighbour slots. RandomFixture
// draws a Fixture from the caller's generator; its payload() packs points, slots and mask into
// sections, sizes the buffer from the packed total and then patches single bytes. payload() is
// const and pads a copy of the rows, so a Fixture can be altered and packed again. Adding or
// moving a random draw changes each fixture that a given seed yields afterwards.
struct Point {
  std::int32_t x, y;
  int type, byte9, byte10, byte11;  // singular: ridge, weight, half-direction; minutia: ridge, quality, half-direction
};

// Coordinates go in low byte first: x = 300 (0x12C) becomes 2C 01 00 00.
inline void Append(std::vector<std::uint8_t>& out, const Point& p) {
  std::uint8_t r[kUnpackedRecordSize] = {};
  for (int i = 0; i < 4; ++i) r[i] = std::uint8_t(p.x >> (8 * i)), r[4 + i] = std::uint8_t(p.y >> (8 * i));
  r[8] = std::uint8_t(p.type), r[9] = std::uint8_t(p.byte9), r[10] = std::uint8_t(p.byte10), r[11] = std::uint8_t(p.byte11);
  out.insert(out.end(), r, r + kUnpackedRecordSize);
}

// A format-0 payload: the 21-byte header, then a packed body with these
// singular points and minutiae, slots from `rows` and a maskW x maskH mask.
struct Fixture {
  std::vector<Point> singular, minutiae;
  std::vector<MinutiaRows> rows;
  int kind = 73, orientation = 0, ridgeByte = 20, maskW = 4, maskH = 3;
  std::uint16_t width = 320, height = 400;

  std::vector<std::uint8_t> payload() const {
    TemplateSections t;
    t.fields.ridgeDistance = 20;
    t.fields.templateSize = 5;
    t.fields.width = width, t.fields.height = height;
    for (const Point& p : singular) Append(t.singularPoints, p);
    t.singularCount = singular.size();
    for (const Point& p : minutiae) Append(t.minutiae, p);
    t.minutiaCount = minutiae.size();
    std::vector<MinutiaRows> all = rows;
    // Minutiae beyond the end of `rows` get five rows of default slots under their own type; with
    // three minutiae and one entry in `rows`, minutiae 1 and 2 are padded.
    for (std::size_t i = all.size(); i < minutiae.size(); ++i) {
      all.push_back({std::uint8_t(minutiae[i].type), std::vector<std::array<NeighbourSlot, 4>>(5)});
    }
    PackNeighbourSection(t.section179, all, 5);
    std::unique_ptr<bool[]> cells(new bool[std::size_t(maskW * maskH)]);
    for (int i = 0; i < maskW * maskH; ++i) cells[i] = i % 5 != 0;  // marked: outside
    t.section182 = EncodeBlockMask(maskW, maskH, std::span<const bool>(cells.get(), std::size_t(maskW * maskH)));
    // Two bits for each minutia and each singular point whose type is not 16, rounded up to bytes:
    // 7 linked points need 14 bits, so 2 bytes.
    std::size_t linked = minutiae.size();
    for (const Point& p : singular) linked += p.type != 16;
    t.section181.assign((2 * linked + 7) / 8, 0);
    const std::uint32_t total = PackTemplateSections(t);
    std::vector<std::uint8_t> out(kTemplateHeaderSize + total, 0);
    WriteTemplate(t, std::span<std::uint8_t>(out).subspan(kTemplateHeaderSize));
    for (int i = 0; i < 4; ++i) out[std::size_t(i)] = std::uint8_t(out.size() >> (8 * i));  // total length
    out[8] = std::uint8_t(orientation);
    // Past the 21-byte header, offsets 25 and 32 lie in the body, so they are set after
    // WriteTemplate has filled it.
    out[25] = std::uint8_t(kind);
    out[32] = std::uint8_t(ridgeByte);
    return out;
  }
};

// A fixture of random singular points, minutiae and neighbour slots.
inline Fixture RandomFixture(std::mt19937& rng) {
  Fixture f;
  f.kind = "HIP"[rng() % 3];
  f.maskW = 1 + int(rng() % 60), f.maskH = 1 + int(rng() % 60);
  f.width = std::uint16_t(rng() % 1500), f.height = std::uint16_t(rng() % 1500);
  for (int i = 0, n = int(rng() % 11); i < n; ++i)
    f.singular.push_back({int(rng() % 800), int(rng() % 800), "\1\2\x08\x10"[rng() % 4], 24 + int(rng() % 100),
                          int(rng() % 64), int(rng() % 180)});
  // n may be 0; the loop is then skipped, so the modulo by n below never divides by zero.
  const int n = int(rng() % 60);
  static const std::uint8_t codes[] = {1, 2, 5, 6, 3, 7, 11, 15};
  for (int i = 0; i < n; ++i) {
    f.minutiae.push_back({int(rng() % 800), int(rng() % 800), int(rng() % 2), 24 + int(rng() % 100), int(rng() % 256),
                          int(rng() % 180)});
    MinutiaRows m{std::uint8_t(f.minutiae.back().type), std::vector<std::array<NeighbourSlot, 4>>(5)};
    for (int row = 0; row < 5; ++row)
      for (int k = 0; k < int(StoredSlots(row, m.type)); ++k)
        if (rng() % 3 == 0) {
          NeighbourSlot& s = m.rows[std::size_t(row)][std::size_t(k)];
          s.code = codes[rng() % 8];
          s.neighbour = std::int32_t(rng() % std::uint32_t(n));
          // Only codes with both low bits set (3, 7, 11, 15) draw a short chord; the others store
          // 0 and use up no random number.
          s.shortChord = (s.code & 3) == 3 ? std::uint8_t(rng() % 2) : 0;
        }
    f.rows.push_back(m);
  }
  return f;
}

}  // namespace finger6::test
