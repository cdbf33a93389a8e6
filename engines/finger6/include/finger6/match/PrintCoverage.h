// Print-area tests of the matcher on side B's block mask (one byte per 8 x 8
// pixel cell, 64 = outside the print): whether a point lies at the print's
// edge, and whether enough of side A's minutiae found candidates inside it.
// Every look-up checks both bounds, so aligned points far off the grid are
// simply outside.
#pragma once

#include <cstdint>
#include <span>

namespace finger6 {

inline constexpr std::uint8_t kOutsideCell = 64;

// Side B's mask: a row holds ceil(width / 8) cells, there are ceil(height / 8) rows.
struct PrintMask {
  std::span<const std::uint8_t> cells;
  std::int32_t width = 0;
  std::int32_t height = 0;

  std::int32_t columns() const { return width / 8 + (width % 8 != 0 ? 1 : 0); }
  std::int32_t rows() const { return height / 8 + (height % 8 != 0 ? 1 : 0); }
  // The cell, or nullptr when (column, row) is not stored.
  const std::uint8_t* cell(std::int32_t column, std::int32_t row) const;
};

// 1 when fewer than 7 of the 3 x 3 cells around (x, y) are inside the print
// (cells off the grid count as outside), else 0. Only columns below width / 8
// are read.
int nearPrintEdge(const PrintMask& mask, std::int32_t x, std::int32_t y);

struct CoverageEntry {
  std::int32_t candidates = 0;  // candidate count of the side-A minutia
  std::int32_t weight = 0;
  std::int32_t alignedX = 0;
  std::int32_t alignedY = 0;
};

inline constexpr int kCoverageTooFew = -2;
inline constexpr int kCoverageTooLow = -3;

// 0, kCoverageTooFew (no minutia, or fewer than 4 with candidates) or
// kCoverageTooLow (fewer than half of the unexcused minutiae have candidates).
// A minutia without candidates is excused when its weight is below 22 or when
// fewer than half of the (2r + 1)^2 cells around it, r = max(2, t / 12), lie
// strictly inside the grid and inside the print.
int checkCoverage(std::int32_t t, std::span<const CoverageEntry> sideA, const PrintMask& maskB);

}  // namespace finger6
