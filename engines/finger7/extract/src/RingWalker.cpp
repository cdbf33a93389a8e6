/*
 * Defines the ring around a pixel as a chain of single-pixel steps and derives from it, at compile
 * time, the position each step reaches and the discs that the rings fill. WalkNeighbourRing
 * reports ring positions through the OnRingPosition callback. RankNeighbourhood is independent of
 * the rings and sorts a pixel with eight neighbours.
 */
#include "wizard77/CBase.h"

#include <algorithm>

namespace wizard77 {

// The first value indexes the eight steps of kRingEnds and the last is the angle in degrees. Each
// row starts where the row before ended, so rows cannot be reordered or removed without shifting
// all later positions.
constexpr std::array<RingRow, 96> kRingRows{{
    {0, 2, 0},    {2, 3, 45},   {4, 0, 90},   {4, 3, 135},  {6, 0, 180},  {6, 4, 225},  {0, 0, 270},  {0, 6, 315},
    {0, 4, 338},  {2, 0, 0},    {2, 7, 23},   {2, 5, 45},   {4, 0, 68},   {4, 0, 90},   {4, 7, 113},  {4, 5, 135},
    {6, 0, 158},  {6, 0, 180},  {6, 8, 203},  {6, 6, 225},  {0, 0, 248},  {0, 0, 270},  {0, 9, 293},  {0, 7, 315},
    {0, 5, 324},  {2, 0, 342},  {2, 0, 0},    {2, 9, 18},   {2, 7, 36},   {3, 5, 54},   {4, 0, 72},   {4, 0, 90},
    {4, 9, 108},  {4, 7, 126},  {5, 5, 144},  {6, 0, 162},  {6, 0, 180},  {6, 10, 198}, {6, 8, 216},  {7, 6, 234},
    {0, 0, 252},  {0, 0, 270},  {0, 11, 288}, {0, 9, 306},  {0, 7, 315},  {1, 5, 330},  {2, 0, 345},  {2, 0, 0},
    {2, 11, 15},  {2, 9, 30},   {3, 7, 45},   {3, 5, 60},   {4, 0, 75},   {4, 0, 90},   {4, 11, 105}, {4, 9, 120},
    {5, 7, 135},  {5, 5, 150},  {6, 0, 165},  {6, 0, 180},  {6, 12, 195}, {6, 10, 210}, {7, 8, 225},  {7, 6, 240},
    {0, 0, 255},  {0, 0, 270},  {0, 13, 285}, {0, 11, 300}, {0, 9, 309},  {1, 7, 322},  {1, 5, 335},  {2, 0, 348},
    {2, 0, 0},    {2, 13, 13},  {2, 11, 26},  {3, 9, 39},   {3, 7, 52},   {3, 5, 65},   {4, 0, 78},   {4, 0, 90},
    {4, 13, 103}, {4, 11, 116}, {5, 9, 129},  {5, 7, 142},  {5, 5, 155},  {6, 0, 168},  {6, 0, 180},  {6, 14, 193},
    {6, 12, 206}, {7, 10, 219}, {7, 8, 232},  {7, 6, 245},  {0, 0, 258},  {0, 0, 270},  {0, 15, 283}, {0, 13, 296},
}};

constexpr std::array<RingEnd, 96> kRingEnds = [] {
  constexpr std::array<RingEnd, 8> kSteps{{{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}}};
  std::array<RingEnd, 96> ends{};
  RingEnd at{0, 0};
  for (std::size_t row = 0; row < kRingRows.size(); ++row) {
    // A running sum from the centre: the first three rows step by (1, 0), (0, 1) and (-1, 0), and
    // so end at (1, 0), (1, 1) and (0, 1).
    at.dx += kSteps[kRingRows[row].direction].dx;
    at.dy += kSteps[kRingRows[row].direction].dy;
    ends[row] = at;
  }
  return ends;
}();

namespace {

// The disc of the first `size` ring rows; the rows of every ring table
// prefix are single runs, centred on the centre's column.
constexpr RingDisc DiscOfRows(std::int32_t size, std::int32_t reach) {
  RingDisc disc;
  disc.reach = reach;
  for (std::int32_t row = 0; row < size; ++row) {
    const RingEnd& at = kRingEnds[static_cast<std::size_t>(row)];
    // Indexed from the top line, dy = -reach, so reach must cover the largest dy of the rows. For
    // 44 rows and reach 3 the half-widths are 2, 3, 3, 3, 3, 3, 2.
    std::int32_t& half = disc.halfWidth[static_cast<std::size_t>(at.dy + reach)];
    half = std::max(half, at.dx < 0 ? -at.dx : at.dx);
  }
  return disc;
}

constexpr std::array<RingDisc, 5> kRingDiscs{DiscOfRows(8, 1), DiscOfRows(24, 2), DiscOfRows(44, 3), DiscOfRows(68, 4),
                                             DiscOfRows(96, 5)};

}  // namespace

const RingDisc& RingDiscOf(std::int32_t sizeClass) {
  // Entry 0, the eight direct neighbours, also serves each class outside 1 to 4, so the index
  // stays in range.
  return kRingDiscs[static_cast<std::size_t>(sizeClass >= 1 && sizeClass <= 4 ? sizeClass : 0)];
}

std::int32_t CBase::WalkNeighbourRing(std::int32_t level, std::int32_t multiplier, std::int32_t sizeClass) {
  // The callback takes the angle and row only; the pixel offset is dropped.
  const auto call = [this](std::int32_t angle, std::int32_t row, std::ptrdiff_t) { OnRingPosition(angle, row); };
  return RingWalk<true>(level, multiplier, sizeClass, call);
}

std::array<std::uint8_t, 9> RankNeighbourhood(const std::uint8_t* centre, const std::array<std::int32_t, 4>& first,
                                              const std::array<std::int32_t, 4>& second) {
  std::array<std::uint8_t, 9> values{};
  values[0] = centre[0];
  for (int i = 0; i < 4; ++i) {
    values[1 + 2 * i] = centre[first[i]];
    values[2 + 2 * i] = centre[second[i]];
  }
  // Insertion sort into descending order: the largest value ends at index 0, the median at 4 and
  // the least at 8.
  for (int i = 1; i < 9; ++i)
    for (int j = i; j > 0 && values[j] > values[j - 1]; --j) std::swap(values[j], values[j - 1]);
  return values;
}

}  // namespace wizard77
