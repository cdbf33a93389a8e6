/*
 * Integer angle arithmetic in degrees, fitting of eight-sector orientation patterns, and a 3 x 3
 * smoothing steered by orientation. Angle arguments are reduced with NormaliseAngle360 before they
 * index a table or are subtracted, so callers may pass unreduced values. The sine and weight
 * tables are function-local statics, built on first use and read-only afterwards. The row
 * functions forward to the active kernel table, and the portable versions here define the result
 * for each element. SteeredSmooth3x3 and SteeredLaneTable draw on the same weights, so scalar and
 * lane code share one set of numbers.
 */
#include "wizard77/Angles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "finger7/AngleRoot.h"
#include "wizard77/FixedDivisor.h"
#include "wizard77/Kernels.h"
#include "wizard77/Lanes.h"
#include "wizard77/VectorAngles.h"

namespace wizard77 {
namespace {

// Values for whole degrees, scaled so that 8192 stands for 1.0 and rounded to nearest.
struct SineTables {
  std::array<std::int32_t, 360> sin{}, cos{}, sinSquared{};
  SineTables() {
    for (int a = 0; a < 360; ++a) {
      const double r = a * M_PI / 180.0;
      const double s = std::sin(r);
      sin[a] = static_cast<std::int32_t>(std::lround(8192.0 * s));
      cos[a] = static_cast<std::int32_t>(std::lround(8192.0 * std::cos(r)));
      // s * |s| rather than s * s keeps the sign of the sine: 30 degrees gives 2048 and 210
      // degrees gives -2048.
      sinSquared[a] = static_cast<std::int32_t>(std::lround(8192.0 * s * std::abs(s)));
    }
  }
};

const SineTables& Tables() {
  static const SineTables tables;
  return tables;
}

}  // namespace

// The inner reduction keeps the addition of 180 from overflowing for angles near the int32 limit.
std::int32_t OppositeAngle(std::int32_t a) { return NormaliseAngle360(NormaliseAngle360(a) + 180); }

std::int32_t Sin8192(std::int32_t a) { return Tables().sin[NormaliseAngle360(a)]; }
std::int32_t Cos8192(std::int32_t a) { return Tables().cos[NormaliseAngle360(a)]; }
std::int32_t SinSquaredSigned(std::int32_t a) { return Tables().sinSquared[NormaliseAngle360(a)]; }

// The turn from b up to a, in 0..359: for a = 10 and b = 350 the difference -340 wraps to 20.
std::int32_t AngleDiffPositive(std::int32_t a, std::int32_t b) {
  return NormaliseAngle360(NormaliseAngle360(a) - NormaliseAngle360(b));
}

// Differences near a full turn count as close: 10 and 350 give e = 340, hence 1. The bounds are
// not symmetric: e = 90 gives 0 while e = 270 gives 1.
std::int32_t AngleWithin90(std::int32_t a, std::int32_t b) {
  const std::int32_t e = std::abs(NormaliseAngle360(a) - NormaliseAngle360(b));
  return (e < 90 || e >= 270) ? 1 : 0;
}

std::int32_t AngleOctant(std::int32_t a) {
  const std::int32_t r = NormaliseAngle360(a);
  // Octants are centred on multiples of 45: 22 gives 44 / 45 = 0 and 23 gives 45 / 45 = 1. From
  // 338 up the quotient would be 8, so those angles wrap to octant 0.
  return r >= 338 ? 0 : (r + 22) / 45;
}

bool LessThan(std::int32_t a, std::int32_t b) { return a < b; }
bool GreaterThan(std::int32_t a, std::int32_t b) { return a > b; }

// Exchange sort that swaps whenever compare(earlier, later) holds, so GreaterThan yields ascending
// and LessThan descending keys. It is quadratic and not stable: keys 2, 2, 1 come out with the two
// equal records reversed. Entries past the shorter span stay untouched.
void SortByKeys(std::span<KeyedRecord> records, std::span<std::int32_t> keys, bool (*compare)(std::int32_t, std::int32_t)) {
  const std::size_t n = std::min(records.size(), keys.size());
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      if (compare(keys[i], keys[j])) {
        std::swap(keys[i], keys[j]);
        std::swap(records[i], records[j]);
      }
}

void SortByKeysAscending(std::span<KeyedRecord> records, std::span<std::int32_t> keys) {
  SortByKeys(records, keys, &GreaterThan);
}

float CosFloat(float radians) { return std::cos(radians); }
float SinFloat(float radians) { return std::sin(radians); }

// A sector whose sums are both 0 has no direction and takes centre unchanged.
void SectorOrientations(const std::int32_t sumX[8], const std::int32_t sumY[8], std::int32_t out[8], std::uint8_t centre) {
  HalfAnglesOrDefault(sumX, sumY, centre, out);
}

std::int32_t PoincareSum(const std::int32_t v[8]) {
  std::int32_t sum = 0;
  // The modulo closes the loop: the last term goes from sector 7 back to sector 0.
  for (int k = 0; k < 8; ++k) sum += AngleDiffAxial(v[(k + 1) % 8], v[k]);
  return sum;
}

// The result points to static storage of eight angles; an unknown kind gives nullptr, which
// callers must check before reading.
const std::uint8_t* IntegralPattern(std::uint8_t kind) {
  static constexpr std::uint8_t kWhorl[8] = {90, 137, 0, 43, 90, 137, 0, 43};
  static constexpr std::uint8_t kCore[8] = {0, 3, 14, 50, 90, 130, 166, 177};
  static constexpr std::uint8_t kDelta[8] = {0, 158, 135, 113, 90, 68, 45, 23};
  switch (kind) {
    case 1: return kWhorl;
    case 2: return kCore;
    case 8: return kDelta;
    default: return nullptr;
  }
}

// Exhaustive search for the rotation i, in steps of 2 degrees, at which pattern plus i lies
// closest to the sector values. An unknown kind returns before the null pattern is read and leaves
// out as it was.
void FitIntegralDirection(const std::int32_t v[8], std::uint8_t centre, std::uint8_t kind, std::uint8_t& out) {
  const std::uint8_t* pattern = IntegralPattern(kind);
  std::int32_t start, steps;
  switch (kind) {
    case 1: start = 268; steps = 90; break;
    case 2: start = 0; steps = 180; break;
    case 8: start = 110; steps = 72; break;
    default: return;
  }
  // The sector values reduced once and laid out twice over, so that the
  // eight from any first sector are consecutive; the pattern's angles four
  // to a lane group. AxialAngleDistance lane by lane: with t the distance
  // of the reduced angles, the nearer of t and 360 - t, then of that and
  // its distance to 180.
  std::array<std::int32_t, 16> around{};
  for (std::size_t k = 0; k < 8; ++k) around[k] = around[k + 8] = NormaliseAngle360(v[k]);
  const Lanes low{pattern[0], pattern[1], pattern[2], pattern[3]}, high{pattern[4], pattern[5], pattern[6], pattern[7]};
  const auto axial = [](Lanes a, Lanes b) {
    a = a >= 360 ? a - 360 : a;  // i + pattern stays below 720
    const Lanes d = a - b, t = d < 0 ? -d : d;
    const Lanes r = MinLanes(t, 360 - t);
    return MinLanes(r, 180 - r);
  };
  // Above any reachable cost, since eight axial distances of at most 90 sum to at most 720; the
  // first candidate therefore always writes out.
  std::int32_t best = 129600;
  std::int32_t i = NormaliseAngle360(start + 90);
  for (std::int32_t step = 0; step < steps; ++step, i = NormaliseAngle360(i + 2)) {
    // The quotient can be negative, and so can its C++ remainder: i = 0 with centre = 100 gives
    // -77 / 45 = -1, which the next line turns into sector 7.
    const std::int32_t s = (i - centre + 23) / 45;
    const std::int32_t first = s % 8 < 0 ? s % 8 + 8 : s % 8;  // sector (s + k) mod 8 for pattern angle k
    const Lanes sum = axial(i + low, LoadLanes(around.data() + first)) + axial(i + high, LoadLanes(around.data() + first + 4));
    const std::int32_t cost = sum[0] + sum[1] + sum[2] + sum[3];
    // The strict comparison keeps the earliest rotation on a tie.
    if (cost < best) {
      best = cost;
      // i starts even and moves by 2, so halving loses nothing and the result, at most 179, fits a
      // byte.
      out = static_cast<std::uint8_t>(i / 2);
    }
  }
}

namespace {

// SteeredSmooth3x3's axis weights round(32 CosSquaredSigned(distance to 45 k))
// and divisor 2 (w0 + w1 + w2 + w3) + 32 per orientation 0..359.
struct SteeredWeights {
  std::array<std::int32_t, 4> w{};
  FixedDivisor divisor;
};

const std::array<SteeredWeights, 360>& SteeredTable() {
  static const std::array<SteeredWeights, 360> table = [] {
    std::array<SteeredWeights, 360> out{};
    for (std::int32_t o = 0; o < 360; ++o) {
      SteeredWeights& entry = out[static_cast<std::size_t>(o)];
      // Starts at the fixed centre weight 32; each axis weight then counts twice, once for each of
      // its two opposite neighbours.
      std::int32_t total = 32;
      for (std::size_t k = 0; k < 4; ++k) {
        entry.w[k] = Round8192(std::int64_t{finger7::CosSquaredSigned(AxialAngleDistance(45 * static_cast<std::int32_t>(k), o))} * 32);
        total += 2 * entry.w[k];
      }
      entry.divisor = FixedDivisor(static_cast<std::uint32_t>(total == 0 ? 1 : total));
    }
    return out;
  }();
  return table;
}

}  // namespace

// The index is a raw orientation byte; 0..255 lies below 360, so entries copy straight across
// without reduction.
const std::array<SteeredLanes, 256>& SteeredLaneTable() {
  static const std::array<SteeredLanes, 256> table = [] {
    std::array<SteeredLanes, 256> out{};
    for (std::size_t o = 0; o < 256; ++o) {
      const SteeredWeights& s = SteeredTable()[o];
      for (std::size_t k = 0; k < 4; ++k) out[o].w[k] = static_cast<std::int16_t>(s.w[k]);
      out[o].magic = static_cast<std::uint32_t>(s.divisor.Magic());
      out[o].half = s.divisor.Half();
    }
    return out;
  }();
  return table;
}

void HalfAnglesOfVectors(const std::int16_t* x, const std::int16_t* y, bool negateX, std::uint8_t* out, std::size_t n) {
  ActiveKernels().halfAnglesOfVectors(x, y, negateX, out, n);
}

// The negation happens in int, so x = -32768 becomes 32768 without overflow.
void HalfAnglesOfVectorsPortable(const std::int16_t* x, const std::int16_t* y, bool negateX, std::uint8_t* out,
                                  std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    out[i] = static_cast<std::uint8_t>(finger7::AngleOfVector(negateX ? -x[i] : x[i], y[i]) / 2);
}

void HalfAnglesOrDefault(const std::int32_t x[8], const std::int32_t y[8], std::int32_t otherwise, std::int32_t out[8]) {
  ActiveKernels().halfAnglesOrDefault(x, y, otherwise, out);
}

void HalfAnglesOrDefaultPortable(const std::int32_t x[8], const std::int32_t y[8], std::int32_t otherwise,
                                 std::int32_t out[8]) {
  for (std::size_t k = 0; k < 8; ++k) out[k] = x[k] != 0 || y[k] != 0 ? finger7::AngleOfVector(x[k], y[k]) / 2 : otherwise;
}

void SteeredSmoothRow(const std::uint8_t* orientation, const std::uint8_t* p, std::int32_t stride, std::int16_t* out,
                      std::size_t n) {
  ActiveKernels().steeredSmoothRow(orientation, p, stride, out, n);
}

void SteeredSmoothRowPortable(const std::uint8_t* orientation, const std::uint8_t* p, std::int32_t stride,
                              std::int16_t* out, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) out[k] = static_cast<std::int16_t>(SteeredSmooth3x3(orientation[k], p + k, stride));
}

// Weighted mean of the 3 x 3 window, heaviest along the orientation and rounded by adding half the
// divisor. Orientation 0 weighs the axes 32, 16, 0, 16 with divisor 160, so a flat window of 100
// gives 16000 / 160 = 100. It reads all eight neighbours, so p must lie off the image border.
std::int32_t SteeredSmooth3x3(std::int32_t orientation, const std::uint8_t* p, std::int32_t stride) {
  // Weights 0..32 (divisors 32..288) keep m within 0..2^17: the divisor's
  // exact range.
  static const SteeredWeights* const table = SteeredTable().data();
  const SteeredWeights& s = table[static_cast<std::size_t>(NormaliseAngle360(orientation))];
  const std::int32_t m = 32 * p[0] + s.w[0] * (p[1] + p[-1]) + s.w[1] * (p[stride + 1] + p[-stride - 1]) +
                         s.w[2] * (p[stride] + p[-stride]) + s.w[3] * (p[stride - 1] + p[1 - stride]);
  return static_cast<std::int32_t>(s.divisor.Quotient(static_cast<std::uint32_t>(m + s.divisor.Half())));
}

}  // namespace wizard77
