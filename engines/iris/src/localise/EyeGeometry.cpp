/*
 * Builds the shared angle tables and moves image and mask so that a far off-centre iris comes to
 * the middle. Angles computes the tables once and hands out the same object. RecentreImage treats
 * rows and columns separately and shifts both planes alike, so the mask stays aligned with the
 * image.
 */
#include "EyeGeometry.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace orlec {

namespace {

float Rounded6(double valueA) { return static_cast<float>(std::round(valueA * 1e6) / 1e6); }

AngleTables BuildAngles() {
  AngleTables tables{};
  for (int k = 0; k < kAngleCount; ++k) {
    const double theta = 2.0 * M_PI * k / kAngleCount;
    const double half = 2.0 * M_PI * (k + 0.5) / kAngleCount;
    tables.cos[k] = static_cast<float>(std::cos(theta));
    tables.sin[k] = static_cast<float>(std::sin(theta));
    // Rounding turns the tiny remainder that the cosine leaves at k = 64 into exactly 0.
    tables.cos6[k] = Rounded6(std::cos(theta));
    tables.sin6[k] = Rounded6(std::sin(theta));
    tables.halfCos6[k] = Rounded6(std::cos(half));
    tables.halfSin6[k] = Rounded6(std::sin(half));
  }
  return tables;
}

constexpr uint8_t kFillGrey = 32;

// A move by s fills s + 1 rows: with shift 100, row 1 goes to 101 and rows 0 to 100 are filled.
// The shift must stay within -479 to 479, or the byte count would wrap.
void MoveRows(uint8_t* planeA, uint8_t fillA, int shiftA) {
  if (shiftA < 0) {
    const int s = -shiftA;
    std::memmove(planeA, planeA + s * kWidth, size_t(kHeight - 1 - s) * kWidth);
    std::memset(planeA + (kHeight - 1 - s) * kWidth, fillA, size_t(s + 1) * kWidth);
  } else {
    const int s = shiftA;
    std::memmove(planeA + (s + 1) * kWidth, planeA + kWidth, size_t(kHeight - 1 - s) * kWidth);
    std::memset(planeA, fillA, size_t(s + 1) * kWidth);
  }
}

void MoveColumns(uint8_t* planeA, uint8_t fillA, int shiftA) {
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* row = planeA + y * kWidth;
    if (shiftA < 0) {
      const int s = -shiftA;
      std::memmove(row, row + s, size_t(kWidth - 1 - s));
      std::memset(row + kWidth - 1 - s, fillA, size_t(s + 1));
    } else {
      const int s = shiftA;
      std::memmove(row + s + 1, row + 1, size_t(kWidth - 1 - s));
      std::memset(row, fillA, size_t(s + 1));
    }
  }
}

}  // namespace

const AngleTables& Angles() {
  static const AngleTables tables = BuildAngles();
  return tables;
}

int SaturatingInt(double valueA) {
  // NaN and out-of-range values are caught first, since converting them to int is undefined.
  if (!(valueA == valueA)) return 0;
  if (valueA >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (valueA <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(valueA);
}

void RecentreImage(uint8_t* imageA, uint8_t* maskA, int& centreXA, int& centreYA, int& columnShiftA,
                   int& rowShiftA) {
  // 64 bits keep the difference from overflowing for extreme centres.
  const int64_t dy = 240 - int64_t(centreYA);
  const int64_t dx = 320 - int64_t(centreXA);
  // A move of the whole height or width or more leaves nothing to keep.
  if (dy < -80 || dy > 80) {
    const int shift = int(std::clamp<int64_t>(dy, -(kHeight - 1), kHeight - 1));
    MoveRows(imageA, kFillGrey, shift);
    MoveRows(maskA, 0, shift);
    centreYA = 240;
    // Reports the full move even where the shift was cut; an axis that stays put leaves its offset
    // untouched.
    rowShiftA = int(std::clamp<int64_t>(dy, INT32_MIN, INT32_MAX));
  }
  if (dx < -120 || dx > 120) {
    const int shift = int(std::clamp<int64_t>(dx, -(kWidth - 1), kWidth - 1));
    MoveColumns(imageA, kFillGrey, shift);
    MoveColumns(maskA, 0, shift);
    centreXA = 320;
    columnShiftA = int(std::clamp<int64_t>(dx, INT32_MIN, INT32_MAX));
  }
}

}  // namespace orlec
