/*
 * Holds the numeric tables and small integer formulas behind pair comparison. Directions are codes
 * of 4.5 degrees, 80 to the full turn, and WrapDirection brings a sum or difference of them back
 * to -39..40. Sines are read from the cosine table, so the two agree exactly.
 */
#include "finger7/MatcherTables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace finger7 {

namespace {


constexpr std::array<std::array<std::int16_t, 8>, 8> kPairWeight{{
    {10, 10, 10, 6, 3, 1, 1, 0},
    {10, 10, 6, 4, 2, 1, 1, 0},
    {6, 6, 4, 3, 2, 1, 1, 0},
    {4, 4, 3, 2, 1, 1, 1, 0},
    {3, 2, 2, 1, 1, 1, 1, 0},
    {1, 1, 1, 1, 1, 1, 1, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
}};

std::array<int, 41> MakeCos100() {
  std::array<int, 41> t{};
  const double pi = std::acos(-1.0);
  for (std::size_t k = 0; k < t.size(); ++k) t[k] = int(std::lround(100 * std::cos(4.5 * double(k) * pi / 180)));
  return t;
}

const std::array<int, 41> kCos100 = MakeCos100();

constexpr std::array<std::uint16_t, kLargestTabledDistance + 1> MakeDistanceTolerance() {
  std::array<std::uint16_t, kLargestTabledDistance + 1> t{};
  for (int d = 0; d <= kLargestTabledDistance; ++d) {
    // The tolerance grows by one per ten units of distance and levels off at 40: d = 100 gives k =
    // 10 and tolerance 16.
    const int k = (d + 5) / 10;
    t[std::size_t(d)] = std::uint16_t(k < 34 ? k + 6 : 40);
  }
  return t;
}

}  // namespace

constexpr std::array<std::uint16_t, kLargestTabledDistance + 1> kDistanceTolerance = MakeDistanceTolerance();

int WrapDirection(int v) {
  // 41 wraps to -39 and -40 wraps to 40, so a direction has one code only.
  if (v > 40) return (v - 41) % 80 - 39;
  if (v < -39) return 40 - (-v - 40) % 80;
  return v;
}

std::int16_t PairWeight(int a, int b) { return kPairWeight[std::size_t(a)][std::size_t(b)]; }

int Cos100(int k) { return kCos100[std::size_t(std::clamp(k, 0, 40))]; }

int Sin100(int code) {
  // Sine is cosine moved by 20 codes: code 20 reads entry 0, which is 100, and code 40 reads entry
  // 20, which is 0.
  const int s = kCos100[std::size_t(std::abs(20 - std::abs(code)))];
  return code < 0 ? -s : s;
}

std::uint16_t PairScore(int j, double rms) {
  // Example: j = 10 and rms = 2 give m = 10 and rest = 16 - 8 = 8, so the score is 40 + 16 = 56.
  const int m = std::min(j, 16);
  const double rest = 16 - std::min(16.0, double(16 - j) + rms);
  return std::uint16_t(4 * m + int(2 * rest));
}

int RoundDistance(int x1, int y1, int x2, int y2) {
  const double dx = double(x2) - x1, dy = double(y2) - y1;
  return int(std::sqrt(dx * dx + dy * dy) + 0.5);
}

}  // namespace finger7
