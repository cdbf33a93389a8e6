#include "finger7/MatcherTables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace finger7 {

namespace {

constexpr int kLargestTabledDistance = 5800;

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

}  // namespace

int DirectionDiff(int d) {
  if (d < -80 || d > 80) return 81;
  if (d > 40) return d - 80;
  if (d < -39) return d + 80;
  return d;
}

int DirectionDistance(int d) {
  const int v = DirectionDiff(d);
  return v == 81 ? 81 : std::abs(v);
}

int WrapDirection(int v) {
  if (v > 40) return (v - 41) % 80 - 39;
  if (v < -39) return 40 - (-v - 40) % 80;
  return v;
}

int DistanceTolerance(int d) {
  d = std::clamp(d, 0, kLargestTabledDistance);
  const int k = (d + 5) / 10;
  return k < 34 ? k + 6 : 40;
}

bool DistancesAgree(int d1, int d2) { return std::abs(d1 - d2) <= DistanceTolerance(std::max(d1, d2)); }

std::int16_t PairWeight(int a, int b) { return kPairWeight[std::size_t(a)][std::size_t(b)]; }

int Cos100(int k) { return kCos100[std::size_t(std::clamp(k, 0, 40))]; }

int Sin100(int code) {
  const int s = kCos100[std::size_t(std::abs(20 - std::abs(code)))];
  return code < 0 ? -s : s;
}

std::uint16_t PairScore(int j, double rms) {
  const int m = std::min(j, 16);
  const double rest = 16 - std::min(16.0, double(16 - j) + rms);
  return std::uint16_t(4 * m + int(2 * rest));
}

int RoundDistance(int x1, int y1, int x2, int y2) {
  const double dx = double(x2) - x1, dy = double(y2) - y1;
  return int(std::sqrt(dx * dx + dy * dy) + 0.5);
}

}  // namespace finger7
