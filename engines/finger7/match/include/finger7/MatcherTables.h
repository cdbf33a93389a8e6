// Direction arithmetic, distance tolerances and pair weights of the minutia
// pair matcher. Directions are signed codes of 4.5 degrees (80 a turn).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

namespace finger7 {

// Signed circular difference of a raw difference d: -39..40 for |d| <= 80,
// 81 (which fails every tolerance) beyond.
inline int DirectionDiff(int d) {
  if (d < -80 || d > 80) return 81;
  return d > 40 ? d - 80 : d < -39 ? d + 80 : d;
}
// |DirectionDiff(d)|: 0..40, 81 for |d| > 80.
inline int DirectionDistance(int d) { return d < -80 || d > 80 ? 81 : std::abs(DirectionDiff(d)); }
// Any value brought into -39..40.
int WrapDirection(int v);
// Allowed difference of two distances whose larger is d, by round(d / 10):
// that plus 6 below 34, else 40; distances beyond the table take its last entry.
inline constexpr int kLargestTabledDistance = 5800;
extern const std::array<std::uint16_t, kLargestTabledDistance + 1> kDistanceTolerance;
inline int DistanceTolerance(int d) { return kDistanceTolerance[std::size_t(std::clamp(d, 0, kLargestTabledDistance))]; }
inline bool DistancesAgree(int d1, int d2) { return std::abs(d1 - d2) <= DistanceTolerance(std::max(d1, d2)); }
// Weight of a supporting pair by its two angle differences, 0..7 each.
std::int16_t PairWeight(int a, int b);
// round(100 cos(4.5 k degrees)) for k = 0..40, and the sine of a signed code.
int Cos100(int k);
int Sin100(int code);
// 4 min(j, 16) + trunc(2 (16 - min(16, (16 - j) + rms))).
std::uint16_t PairScore(int j, double rms);
// Score of a pair added beside the candidate search (by neighbour or by
// proximity) and of a seeded pair that fails its neighbourhood check.
inline constexpr std::int16_t kAddedPairScore = 6;
// Rounded Euclidean distance.
int RoundDistance(int x1, int y1, int x2, int y2);
// Packs a point for SignedDirectionCode.
inline std::uint32_t PackPoint(int x, int y) { return std::uint32_t(std::uint16_t(x)) | std::uint32_t(std::uint16_t(y)) << 16; }

}  // namespace finger7
