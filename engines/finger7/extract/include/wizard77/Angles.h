// Whole-degree angle arithmetic of the extractor on the fixed-point scale
// 8192 = 1.0; directions grow clockwise on screen (y downwards). Pure
// functions over constant tables.
// Threads: safe from several threads at once (no state; shared tables are built once, then only read).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace wizard77 {

// a reduced to 0..period-1 (inline: the ring callbacks call it per position).
inline std::int32_t ReduceAngle(std::int32_t a, std::int32_t period) {
  if (static_cast<std::uint32_t>(a) < static_cast<std::uint32_t>(period)) return a;
  if (a < 0) return period - 1 - static_cast<std::int32_t>((-static_cast<std::int64_t>(a) - 1) % period);
  return a % period;
}
inline std::int32_t NormaliseAngle360(std::int32_t a) { return ReduceAngle(a, 360); }
inline std::int32_t NormaliseAngle180(std::int32_t a) { return ReduceAngle(a, 180); }
std::int32_t OppositeAngle(std::int32_t a);

std::int32_t Sin8192(std::int32_t a);
std::int32_t Cos8192(std::int32_t a);
std::int32_t SinSquaredSigned(std::int32_t a);

// v / 8192 rounded half away from zero: the magnitude rounded, the sign put
// back (without a branch on the sign, which the per-pixel sums cannot
// predict).
inline std::int32_t Round8192(std::int64_t v) {
  const std::int64_t sign = v >> 63;  // 0 or -1
  const std::int64_t rounded = (((v ^ sign) - sign) + 4096) >> 13;
  return static_cast<std::int32_t>((rounded ^ sign) - sign);
}
// Round8192 of v >= 0; v < 0 takes the signed form.
inline std::int32_t Round8192Unsigned(std::int64_t v) {
  return v >= 0 ? static_cast<std::int32_t>((v + 4096) >> 13) : Round8192(v);
}

std::int32_t AngleDiffPositive(std::int32_t a, std::int32_t b);
inline std::int32_t AngleDiffAxial(std::int32_t a, std::int32_t b) {
  const std::int32_t d = NormaliseAngle360(a) - NormaliseAngle360(b);
  if (std::abs(d) < 90) return d;
  if (std::abs(d) >= 270) return d <= 0 ? d + 360 : d - 360;
  return d <= 0 ? d + 180 : d - 180;
}
inline std::int32_t AngleDistance(std::int32_t a, std::int32_t b) {
  const std::int32_t e = std::abs(NormaliseAngle360(a) - NormaliseAngle360(b));
  return e >= 180 ? 360 - e : e;
}
std::int32_t AngleWithin90(std::int32_t a, std::int32_t b);
inline std::int32_t AngleDiffSigned(std::int32_t a, std::int32_t b) {
  const std::int32_t d = NormaliseAngle360(a) - NormaliseAngle360(b);
  if (d < 180 && d > -180) return d;
  return d < 0 ? d + 360 : d - 360;
}
inline std::int32_t AxialAngleDistance(std::int32_t a, std::int32_t b) {
  const std::int32_t t = std::abs(NormaliseAngle360(a) - NormaliseAngle360(b));
  if (t < 90) return t;
  if (t < 180) return 180 - t;
  if (t < 270) return t - 180;
  return 360 - t;
}
namespace detail {
inline constexpr std::int32_t kAxialSpan = 1023;
// The nearer of u and 180 - u for u = d mod 180, by d + kAxialSpan.
inline constexpr std::array<std::uint8_t, 2 * kAxialSpan + 1> kAxialByDifference = [] {
  std::array<std::uint8_t, 2 * kAxialSpan + 1> out{};
  for (std::int32_t d = -kAxialSpan; d <= kAxialSpan; ++d) {
    const std::int32_t u = ((d % 180) + 180) % 180;
    out[static_cast<std::size_t>(d + kAxialSpan)] = static_cast<std::uint8_t>(u < 90 ? u : 180 - u);
  }
  return out;
}();
}  // namespace detail
// AxialAngleDistance(a, b) by a - b alone (it depends only on a - b modulo
// 180), for |a - b| <= 1023: a table read for loops over many pixels.
inline std::int32_t AxialDistanceOf(std::int32_t difference) {
  return detail::kAxialByDifference[static_cast<std::size_t>(difference + detail::kAxialSpan)];
}
std::int32_t AngleOctant(std::int32_t a);

// Comparisons for SortByKeys: LessThan gives descending keys, GreaterThan
// ascending.
bool LessThan(std::int32_t a, std::int32_t b);
bool GreaterThan(std::int32_t a, std::int32_t b);
using KeyedRecord = std::array<std::int32_t, 9>;
// Exchange sort: for i < j, when compare(key i, key j) holds, keys and
// records at i and j swap. Sorts min(records, keys) entries.
void SortByKeys(std::span<KeyedRecord> records, std::span<std::int32_t> keys, bool (*compare)(std::int32_t, std::int32_t));
void SortByKeysAscending(std::span<KeyedRecord> records, std::span<std::int32_t> keys);
float CosFloat(float radians);
float SinFloat(float radians);

// Per sector, the half angle of its vector sum; the centre byte where both
// sums are 0.
void SectorOrientations(const std::int32_t sumX[8], const std::int32_t sumY[8], std::int32_t out[8], std::uint8_t centre);
// Sum of the signed orientation differences around eight sectors.
std::int32_t PoincareSum(const std::int32_t v[8]);
// Expected orientation offsets in the eight directions around an integral of
// kind 1, 2 or 8; null for other kinds.
const std::uint8_t* IntegralPattern(std::uint8_t kind);
// Best direction (2-degree units) of an integral of kind 1, 2 or 8 seen
// through the orientations v; out keeps its value when no cost wins.
void FitIntegralDirection(const std::int32_t v[8], std::uint8_t centre, std::uint8_t kind, std::uint8_t& out);
// Orientation-weighted mean of a 3 x 3 neighbourhood of the pixel at p in
// rows of `stride` bytes.
std::int32_t SteeredSmooth3x3(std::int32_t orientation, const std::uint8_t* p, std::int32_t stride);
// out[k] = SteeredSmooth3x3(orientation[k], p + k, stride) for k < n, by
// the active kernel table's kernel (Kernels.h): the portable one a pixel at
// a time, the x86-64-v2 one eight at a time.
void SteeredSmoothRow(const std::uint8_t* orientation, const std::uint8_t* p, std::int32_t stride, std::int16_t* out,
                      std::size_t n);
void SteeredSmoothRowPortable(const std::uint8_t* orientation, const std::uint8_t* p, std::int32_t stride,
                              std::int16_t* out, std::size_t n);
void SteeredSmoothRowSse41(const std::uint8_t* orientation, const std::uint8_t* p, std::int32_t stride,
                           std::int16_t* out, std::size_t n);

// SteeredSmooth3x3's weights in the vector kernel's form, one 16-byte entry
// per orientation byte: the four weights, then the divisor's magic (below
// 2^27 for divisors of 32 and more) and half.
struct alignas(16) SteeredLanes {
  std::int16_t w[4];
  std::uint32_t magic;
  std::int32_t half;
};
const std::array<SteeredLanes, 256>& SteeredLaneTable();

}  // namespace wizard77
