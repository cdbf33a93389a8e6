// Fixed 640 x 480 geometry of the localisation kernels and their angle
// tables: index k of 256 is the angle 2 pi k / 256, the point of a circle
// (cx + r sin, cy + r cos): 0 down, 64 right, 128 up, 192 left.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace orlec {

inline constexpr int kWidth = 640;
inline constexpr int kHeight = 480;
inline constexpr int kPixelCount = kWidth * kHeight;
inline constexpr int kAngleCount = 256;

using AngleTable = std::array<float, kAngleCount>;

struct AngleTables {
  AngleTable cos;      // float(cos(2 pi k / 256))
  AngleTable sin;
  AngleTable cos6;     // rounded to six decimals
  AngleTable sin6;
  AngleTable halfCos6; // cos(2 pi (k + 0.5) / 256), six decimals
  AngleTable halfSin6;
};

const AngleTables& Angles();

inline int ClampColumn(int xA) { return std::min(std::max(xA, 0), kWidth - 1); }
inline int ClampRow(int yA) { return std::min(std::max(yA, 0), kHeight - 1); }
inline bool InImage(int xA, int yA) { return xA >= 0 && xA < kWidth && yA >= 0 && yA < kHeight; }
inline int PixelIndex(int xA, int yA) { return yA * kWidth + xA; }

// Adds 0.5 and truncates toward zero.
inline int RoundHalfUp(float valueA) { return static_cast<int>(valueA + 0.5f); }

// min(max(v, lo), hi) that tolerates lo > hi (then hi wins).
inline int Bound(int valueA, int lowA, int highA) { return std::min(std::max(valueA, lowA), highA); }

// Truncation of a float to int that saturates instead of overflowing.
int SaturatingInt(double valueA);

// Moves image and mask so that the centre comes to row 240 when it lies
// more than 80 rows away and to column 320 when more than 120 columns away;
// vacated pixels become grey 32 and mask 0. Writes the moved centre and
// returns the moves (new minus old) through the offsets.
void RecentreImage(uint8_t* imageA, uint8_t* maskA, int& centreXA, int& centreYA, int& columnShiftA,
                   int& rowShiftA);

}  // namespace orlec
