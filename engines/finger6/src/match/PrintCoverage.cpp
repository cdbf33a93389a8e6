/*
 * Decides whether enough minutiae of one side found candidates on the other, leaving out unmatched
 * ones that are light or land where the other mask has little print. checkCoverage counts entries
 * with candidates and passes the rest to excused, which reads the mask through PrintMask::cell.
 * nearPrintEdge is a separate test of one pixel position using the same lookup.
 */
#include "finger6/match/PrintCoverage.h"

#include <algorithm>

namespace finger6 {

const std::uint8_t* PrintMask::cell(std::int32_t column, std::int32_t row) const {
  if (column < 0 || row < 0 || column >= columns() || row >= rows()) return nullptr;
  const auto index = static_cast<std::size_t>(row) * static_cast<std::size_t>(columns()) + static_cast<std::size_t>(column);
  return index < cells.size() ? &cells[index] : nullptr;
}

int nearPrintEdge(const PrintMask& mask, std::int32_t x, std::int32_t y) {
  const std::int32_t cx = x >> 3, cy = y >> 3;
  const std::int32_t validColumns = mask.width / 8;
  int inside = 0;
  for (std::int32_t row = cy - 1; row <= cy + 1; ++row)
    for (std::int32_t column = cx - 1; column <= cx + 1; ++column) {
      // A partial last column counts as outside: width 100 gives 12, so column 12 is skipped.
      if (column >= validColumns) continue;
      const std::uint8_t* c = mask.cell(column, row);
      if (c != nullptr && *c != kOutsideCell) ++inside;
    }
  return inside < 7 ? 1 : 0;
}

namespace {

bool excused(const CoverageEntry& m, std::int32_t r, const PrintMask& mask) {
  if (m.weight < 22) return true;
  const std::int32_t cx = m.alignedX >> 3, cy = m.alignedY >> 3;
  const std::int32_t side = 2 * r + 1;
  int inside = 0;
  for (std::int32_t row = cy - r; row <= cy + r; ++row)
    for (std::int32_t column = cx - r; column <= cx + r; ++column) {
      // The mask's outermost ring of cells never counts as inside, yet stays in the window area
      // compared below.
      if (row < 1 || row > mask.rows() - 2 || column < 1 || column > mask.columns() - 2) continue;
      const std::uint8_t* c = mask.cell(column, row);
      if (c != nullptr && *c != kOutsideCell) ++inside;
    }
  // With r = 2 the window has 25 cells: 11 inside excuses, 12 does not.
  return inside < side * side / 2;
}

}  // namespace

int checkCoverage(std::int32_t t, std::span<const CoverageEntry> sideA, const PrintMask& maskB) {
  if (sideA.empty()) return kCoverageTooFew;
  const auto with = static_cast<std::int32_t>(
      std::count_if(sideA.begin(), sideA.end(), [](const CoverageEntry& m) { return m.candidates > 0; }));
  if (with < 4) return kCoverageTooFew;
  const std::int32_t r = std::max<std::int32_t>(2, t / 12);
  std::int32_t excusedCount = 0;
  for (const CoverageEntry& m : sideA)
    if (m.candidates == 0 && excused(m, r, maskB)) ++excusedCount;
  const auto n = static_cast<std::int32_t>(sideA.size());
  // Of 20 entries with 5 excused, 15 / 2 = 7 must have candidates.
  return with < (n - excusedCount) / 2 ? kCoverageTooLow : 0;
}

}  // namespace finger6
