/*
 * Integer geometry helpers built on lookup tables. The cosine and length tables fill during static
 * initialisation, while the arc tangent and logarithm tables fill on first use. Angles are whole
 * degrees and cosines carry a scale of 8192, so callers multiply first and round the scaled sum
 * once afterwards.
 */
#include "slapsegm/ChainMaths.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace Nuvx::Slap {
namespace {

constexpr double kDegree = 3.14159265358979323846 / 180.0;

// AngleOf forms the index as 128 * ratio + 1, truncated, so entry k covers ratios from (k - 1) /
// 128 up to k / 128 and holds the angle of the middle. Equal legs give 129, the last entry. Four
// entries are then set by hand: the formula alone would give 0, 31 and 32 at 1, 76 and 82.
struct AngleTables {
  std::array<std::int16_t, 130> atan{};
  std::array<std::int16_t, 256> logGain{};
  AngleTables() {
    for (int k = 0; k < 130; ++k) atan[std::size_t(k)] = std::int16_t(std::lround(std::atan((k - 0.5) / 128.0) / kDegree));
    atan[0] = 0;
    atan[1] = 1;
    atan[76] = 30;
    atan[82] = 33;
    for (int i = 0; i < 256; ++i) logGain[std::size_t(i)] = std::int16_t(std::lround(256.0 * std::log2(i + 1.0)));
  }
};

const AngleTables& angleTables() {
  static const AngleTables tables;
  return tables;
}

int roundDivide(std::int64_t nA, std::int64_t dA) { return int(nA / dA); }

}  // namespace

namespace detail {
// The squared row is c * |c|, which keeps the sign: 120 degrees gives -4096, -2048 and -1024 in
// the three rows.
CosTables::CosTables() : rows{} {
  for (int k = 0; k <= 360; ++k) {
    const double c = std::cos(k * kDegree);
    rows[0][k] = std::int16_t(std::lround(8192.0 * c));
    rows[1][k] = std::int16_t(std::lround(8192.0 * c * std::fabs(c)));
    rows[2][k] = std::int16_t(std::lround(8192.0 * c * c * c));
  }
}

// hypot stores only v <= u, packed as a triangle with row u starting at u(u + 1) / 2. Its largest
// value, 178 at u = v = 126, fits a byte, as does the last root, 255.
LengthTables::LengthTables() : hypot{}, rowOffset{}, roots{} {
  for (int u = 0; u < 128; ++u) rowOffset[u] = std::int16_t(u * (u + 1) / 2);
  for (int u = 0; u <= 126; ++u)
    for (int v = 0; v <= u; ++v) hypot[rowOffset[u] + v] = std::uint8_t(std::lround(std::sqrt(double(u * u + v * v))));
  for (int n = 0; n < 65025; ++n) roots[n] = std::uint8_t(std::lround(std::sqrt(double(n))));
}

const CosTables cosTables;
const LengthTables lengthTables;
}  // namespace detail

const std::int16_t* atanTable() { return angleTables().atan.data(); }
const std::int16_t* logGainTable() { return angleTables().logGain.data(); }


// From 65025 up, the root is a weighted mean of the roots of nA / 2 to nA / 6, recursing until the
// table applies. For 90000 the sum is 6 * (134 + 173 + 212) + 8 * 150 + 4 * 122 = 4802, and 4802 /
// 16 gives 300. Negative input gives 0.
int Sqrt(std::int64_t nA) {
  if (nA < 0) return 0;
  if (nA < 65025) return sqrtEntry(int(nA));
  const std::int64_t sum = 6 * (std::int64_t(Sqrt(nA / 5)) + Sqrt(nA / 3) + Sqrt(nA / 2)) + 8 * std::int64_t(Sqrt(nA / 4)) +
                           4 * std::int64_t(Sqrt(nA / 6));
  return roundDivide(sum, 16);
}


// Returns 0 to 359, or -1 for the zero vector. Dividing by the longer leg keeps the table index
// within 129. As atan[1] is 1, 360 - t1 never reaches 360. For y = 3, x = -4 the index is 97, the
// entry 37 and the result 143.
int AngleOf(int yA, int xA) {
  if (xA == 0) return yA > 0 ? 90 : (yA < 0 ? 270 : -1);
  if (yA == 0) return xA > 0 ? 0 : 180;
  const std::int64_t x = std::llabs(xA), y = std::llabs(yA);
  const std::int16_t* at = atanTable();
  if (x >= y) {
    const int t1 = at[(128 * y + x) / x];
    if (xA > 0) return yA > 0 ? t1 : 360 - t1;
    return yA > 0 ? 180 - t1 : 180 + t1;
  }
  const int t2 = at[(128 * x + y) / y];
  if (xA > 0) return yA > 0 ? 90 - t2 : 270 + t2;
  return yA > 0 ? 90 + t2 : 270 - t2;
}


int RotateX(int tA, int aA, int bA) {
  return Round13p(std::int64_t(aA) * Cos(tA) - std::int64_t(bA) * Cos(tA - 90));
}
int RotateY(int tA, int aA, int bA) {
  return Round13p(std::int64_t(aA) * Cos(tA - 90) + std::int64_t(bA) * Cos(tA));
}

// knotsA holds a count of at least 2, then triples of position, value and slope in eighths, by
// rising position. With knots (0, 20, 0) and (100, 8, 0), tA = 50 gives 14. Positions outside the
// knots extend the end segment's cubic; a zero span returns the left knot's value.
int Hermite(const int* knotsA, int tA) {
  const int n = knotsA[0];
  const int* k = knotsA + 1;
  int i = 2;
  while (i < n && k[3 * (i - 1)] < tA) ++i;
  const int* p0 = k + 3 * (i - 2);
  const int* p1 = k + 3 * (i - 1);
  const float span = float(p1[0] - p0[0]);
  const float s = span != 0.0f ? float(tA - p0[0]) / span : 0.0f;
  const float s2 = s * s, s3 = s2 * s;
  const float h00 = 2 * s3 - 3 * s2 + 1, h01 = -2 * s3 + 3 * s2, h10 = s3 - 2 * s2 + s, h11 = s3 - s2;
  const float value = float(p0[1]) * h00 + float(p1[1]) * h01 + (float(p0[2]) / 8.0f) * span * h10 +
                      (float(p1[2]) / 8.0f) * span * h11;
  return int(std::lround(value));
}

}  // namespace Nuvx::Slap
