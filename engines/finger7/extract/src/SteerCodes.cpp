/*
 * Works out ahead of time which of three neighbouring steps a walk would take from each pixel. A
 * cell holds the pixel value in its low byte and four two-bit choices above it, for two opposite
 * directions and for going down or up in value; each choice indexes a row of steps_. Cells are
 * filled by the constructor for a plane or box, or tile by tile on demand, and then Cover must be
 * called for an area before its cells are read. SetSteps comes before any writing, because
 * WriteBox reads the probes it sets.
 */
#include "wizard77/SteerCodes.h"

#include <algorithm>
#include <cstring>

#include "platform/common/VectorLanes.h"

namespace wizard77 {

namespace {

using Bytes = platform::lanes::ByteLanes;

using platform::lanes::loadBytes;
using platform::lanes::maxBytes;
using platform::lanes::minBytes;

// The choice among the probes equal (all ones) to their extreme: 0 when
// ahead is, else 1 when clockwise is and counter-clockwise is not, else 2.
// With the least as the extreme this is ChoiceTowardMinimum below (such a
// clockwise probe lies below both others), with the greatest its choice
// toward the maximum.
Bytes ChoiceOfExtreme(Bytes aheadIs, Bytes clockwiseIs, Bytes counterIs) {
  // Ties go to ahead first, then to counter-clockwise. Toward the minimum, ahead 5, clockwise 3
  // and counter-clockwise 3 give 2, while 3, 3 and 5 give 0.
  const Bytes onlyClockwise = clockwiseIs & ~counterIs;
  return (onlyClockwise + 2) & ~aheadIs;  // all ones + 2 is 1
}

// The codes of both walk kinds of one side, toward the minimum in bits 0-1
// and toward the maximum in bits 2-3.
Bytes SideChoices(Bytes a, Bytes cw, Bytes ccw) {
  // For ahead 10, clockwise 7 and counter-clockwise 12 the least is clockwise (1) and the greatest
  // counter-clockwise (2), so the result is 1 | 2 << 2 = 9.
  const Bytes least = minBytes(minBytes(a, cw), ccw), most = maxBytes(maxBytes(a, cw), ccw);
  const Bytes down = ChoiceOfExtreme(reinterpret_cast<Bytes>(a == least), reinterpret_cast<Bytes>(cw == least),
                                     reinterpret_cast<Bytes>(ccw == least));
  const Bytes up = ChoiceOfExtreme(reinterpret_cast<Bytes>(a == most), reinterpret_cast<Bytes>(cw == most),
                                   reinterpret_cast<Bytes>(ccw == most));
  return down | up << 2;
}

std::uint32_t ChoiceTowardMinimum(std::int32_t a, std::int32_t cw, std::int32_t ccw) {
  // The strict and loose comparisons settle ties as the vector form does. Both must change
  // together, or short spans would get different codes from long ones.
  if (cw < a && cw < ccw) return 1;
  return a <= cw && a <= ccw ? 0 : 2;
}

// Sixteen cells code << 8 | value.
void StoreCells(std::uint16_t* out, Bytes code, Bytes value) { platform::lanes::storeWords(out, value, code); }

}  // namespace

SteerCodes::SteerCodes(const CBase& codex, const std::uint8_t* plane, std::int32_t d)
    : SteerCodes(codex, plane, d, 0, 0, codex.LevelWidth(0) - 1, codex.LevelHeight(0) - 1) {}

SteerCodes::SteerCodes(const CBase& codex, const std::uint8_t* plane, std::int32_t d, std::int32_t x0,
                       std::int32_t y0, std::int32_t x1, std::int32_t y1)
    : plane_(plane), width_(codex.LevelWidth(0)), height_(codex.LevelHeight(0)) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, width_ - 1);
  y1 = std::min(y1, height_ - 1);
  // Storage begins at row y0, so cell indices are reduced by base_: with width 100 and y0 = 20,
  // pixel (5, 20) is number 2005 and its cell is 5.
  base_ = y0 * width_;
  // Whole rows, of which only the box is written.
  cells_.reset(new std::uint16_t[static_cast<std::size_t>(std::max(y1 - y0 + 1, 0)) * width_]);
  SetSteps(codex, d);
  WriteBox(x0, y0, x1, y1);
}

SteerCodes::SteerCodes(const CBase& codex, const std::uint8_t* plane, std::int32_t d, Deferred)
    : plane_(plane), width_(codex.LevelWidth(0)), height_(codex.LevelHeight(0)) {
  // Allocated without being initialised; a cell has no meaning until its tile is written.
  cells_.reset(new std::uint16_t[static_cast<std::size_t>(std::max(width_, 0)) * std::max(height_, 0)]);
  SetSteps(codex, d);
  const std::int32_t across = (std::max(width_, 0) + kTile - 1) / kTile, down = (std::max(height_, 0) + kTile - 1) / kTile;
  // One bit per tile, and each row of tiles starts a new word: 70 tiles across take 2 words.
  wordsAcross_ = (across + 63) / 64;
  written_.assign(static_cast<std::size_t>(wordsAcross_) * down, 0);
  unwritten_ = static_cast<std::size_t>(across) * down;
}

void SteerCodes::Cover(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  // Once no tile is left to write, a call costs this one comparison.
  if (unwritten_ == 0) return;
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, width_ - 1);
  y1 = std::min(y1, height_ - 1);
  if (x0 > x1 || y0 > y1) return;
  const std::int32_t tx0 = x0 / kTile, tx1 = x1 / kTile;
  for (std::int32_t ty = y0 / kTile; ty <= y1 / kTile; ++ty)
    for (std::int32_t word = tx0 / 64; word <= tx1 / 64; ++word) {
      // The row's tiles tx0..tx1 that this word holds.
      const std::int32_t first = std::max(tx0, 64 * word), last = std::min(tx1, 64 * word + 63);
      // Tiles 3 to 5 give 0b111 << 3, bits 3 to 5. A range of 60 to 70 is split into 60 to 63 in
      // word 0 and 64 to 70 in word 1, so the right shift stays between 0 and 63.
      const std::uint64_t wanted = (~std::uint64_t{0} >> (63 - (last - first))) << (first - 64 * word);
      std::uint64_t& bits = written_[static_cast<std::size_t>(ty * wordsAcross_ + word)];
      if ((bits & wanted) != wanted) WriteTiles(ty, first, last, bits);
    }
}

void SteerCodes::WriteTiles(std::int32_t ty, std::int32_t tx0, std::int32_t tx1, std::uint64_t& word) {
  // The range must lie within the single word passed in, as the bit is taken from tx modulo 64.
  for (std::int32_t tx = tx0; tx <= tx1; ++tx) {
    const std::uint64_t bit = std::uint64_t{1} << (tx % 64);
    if ((word & bit) != 0) continue;
    // Takes the plane's values as they are now; later changes to the plane do not reach a written
    // tile.
    WriteBox(tx * kTile, ty * kTile, std::min(tx * kTile + kTile - 1, width_ - 1), std::min(ty * kTile + kTile - 1, height_ - 1));
    word |= bit;
    --unwritten_;
  }
}

void SteerCodes::SetSteps(const CBase& codex, std::int32_t d) {
  for (std::int32_t side = 0; side < 2; ++side) {
    // Side 1 looks the opposite way. For d = 6, side 0 probes 6, 7 and 5, and side 1 probes 2, 3
    // and 1; adding 7 modulo 8 is one step back.
    const std::int32_t ahead = (d + 4 * side) & 7;
    const std::array<std::int32_t, 3> directions{ahead, (ahead + 1) & 7, (ahead + 7) & 7};
    for (std::size_t j = 0; j < 3; ++j) probe_[side][j] = codex.Step(0, directions[j]).offset;
    // Both kinds of a side share the offsets and differ only in their codes. The fourth entry, 0,
    // makes code 3 stand still.
    for (std::int32_t maximum = 0; maximum < 2; ++maximum)
      steps_[static_cast<std::size_t>(2 * side + maximum)] = {probe_[side][0], probe_[side][1], probe_[side][2], 0};
  }
}

void SteerCodes::WriteBox(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  WriteBorderCells(x0, y0, x1, y1);
  const auto& probe = probe_;
  // Interior pixels only: the border keeps 3 in every kind.
  const std::int32_t left = std::max(x0, 1), right = std::min(x1, width_ - 2);
  // Leaving out the outer rows and columns keeps each probe inside the plane.
  for (std::int32_t y = std::max(y0, 1); y <= std::min(y1, height_ - 2); ++y) {
    const std::uint8_t* row = plane_ + static_cast<std::ptrdiff_t>(y) * width_;
    std::uint16_t* out = cells_.get() + static_cast<std::ptrdiff_t>(y * width_ - base_);
    std::int32_t x = left;
    const auto vectorAt = [&](std::int32_t at) {
      const std::uint8_t* c = row + at;
      const Bytes a0 = loadBytes(c + probe[0][0]), cw0 = loadBytes(c + probe[0][1]), ccw0 = loadBytes(c + probe[0][2]);
      const Bytes a1 = loadBytes(c + probe[1][0]), cw1 = loadBytes(c + probe[1][1]), ccw1 = loadBytes(c + probe[1][2]);
      const Bytes code = SideChoices(a0, cw0, ccw0) | SideChoices(a1, cw1, ccw1) << 4;
      StoreCells(out + at, code, loadBytes(c));
    };
    // Cells depend on the plane alone, so writing some twice does no harm. From 1 to 40 the
    // vectors start at 1, 17 and then 25; spans under 16 pixels go to the scalar loop.
    for (; x + 16 <= right + 1; x += 16) vectorAt(x);
    // The last pixels as one more vector over some already done.
    if (x <= right && right + 1 - left >= 16) vectorAt(right - 15), x = right + 1;
    for (; x <= right; ++x) {
      std::uint32_t code = 0;
      for (std::int32_t side = 0; side < 2; ++side) {
        const std::int32_t a = row[x + probe[side][0]], cw = row[x + probe[side][1]], ccw = row[x + probe[side][2]];
        code |= ChoiceTowardMinimum(a, cw, ccw) << (4 * side);
        // XOR with 255 reverses the order of byte values (10 becomes 245), so the minimum rule
        // picks the maximum with the same tie order.
        code |= ChoiceTowardMinimum(a ^ 255, cw ^ 255, ccw ^ 255) << (4 * side + 2);
      }
      out[x] = static_cast<std::uint16_t>(code << 8 | row[x]);
    }
  }
}

void SteerCodes::WriteBorderCells(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  const auto border = [&](std::int32_t x, std::int32_t y) {
    const std::int32_t at = y * width_ + x;
    // 0xFF sets all four choices to 3, the zero step, so no border pixel needs a probe that would
    // fall outside the plane.
    cells_[static_cast<std::size_t>(at - base_)] = static_cast<std::uint16_t>(0xFF00 | plane_[at]);
  };
  for (std::int32_t y = y0; y <= y1; ++y) {
    if (y == 0 || y == height_ - 1) {
      for (std::int32_t x = x0; x <= x1; ++x) border(x, y);
      continue;
    }
    if (x0 == 0) border(0, y);
    if (x1 == width_ - 1) border(width_ - 1, y);
  }
}

}  // namespace wizard77
