// 13-bit fixed-point trigonometry of the extraction chain (8192 = 1.0),
// tables built once; angles in whole degrees, y downwards.
#pragma once

#include <array>
#include <cstdint>

namespace finger6 {

// (v + 4096) >> 13 on the magnitude, sign kept: half away from zero.
inline std::int32_t Round13(std::int64_t v) {
  const std::int64_t m = ((v < 0 ? -v : v) + 4096) >> 13;
  return static_cast<std::int32_t>(v < 0 ? -m : m);
}

// Angle into 0..359.
inline std::int32_t NormaliseAngle(std::int32_t a) {
  a %= 360;
  return a < 0 ? a + 360 : a;
}

// The tables, built once (inline here: the chain's inner loops call them).
struct TrigTables {
  TrigTables();
  std::array<std::int16_t, 180> cos2{}, sin2{};
  std::array<std::int32_t, 360> cos1{}, sin1{}, cosSq{};
  std::array<std::int32_t, 361> cos64{};
};
inline const TrigTables& FixedTables() {
  static const TrigTables tables;
  return tables;
}

// Nearest integer to 8192 cos / sin of 2i degrees, i = 0..179.
inline std::int16_t Cos2Deg(int i) { return FixedTables().cos2[i]; }
inline std::int16_t Sin2Deg(int i) { return FixedTables().sin2[i]; }
// 8192 cos / sin of any whole degree.
inline std::int32_t Cos8192(std::int32_t degrees) { return FixedTables().cos1[NormaliseAngle(degrees)]; }
inline std::int32_t Sin8192(std::int32_t degrees) { return FixedTables().sin1[NormaliseAngle(degrees)]; }
// round(64 cos a) for a in -180..180.
inline std::int32_t Cos64(std::int32_t a) { return FixedTables().cos64[a + 180]; }
// m cos d |cos d|, 13-bit rounded.
inline std::int32_t ScaledCosine(std::int32_t degrees, std::int32_t m) {
  return Round13(static_cast<std::int64_t>(m) * FixedTables().cosSq[NormaliseAngle(degrees)]);
}
// a - b (axial, 180-periodic) folded into -90..90 (inline: hot loops of
// several stages call it).
inline std::int32_t SignedDeviation(std::int32_t a, std::int32_t b) {
  // a - b modulo 180, 0..179 (as 180 divides 360, the same as the angle
  // normalised first).
  std::int32_t d = (a - b) % 180;
  d = d < 0 ? d + 180 : d;
  return d > 90 ? d - 180 : d;
}
// |SignedDeviation|: 0..90.
inline std::int32_t AxialDistance(std::int32_t a, std::int32_t b) {
  const std::int32_t d = SignedDeviation(a, b);
  return d < 0 ? -d : d;
}
// Octant 0..7 of an angle (centred on multiples of 45).
int QuantiseOctant(std::int32_t angle);

// a / d for a divisor 1..1023 fixed over a loop, as a multiplication and a
// shift: with m = 2^32 / d + 1 the error of a m / 2^32 stays below
// a / 2^32 < 1 / d for a below 2^21, so the floor is exact there.
class SmallDivisor {
 public:
  static constexpr std::int32_t kMaxDivisor = 1023;
  static constexpr std::uint32_t kDividendLimit = 1U << 21;
  SmallDivisor() : SmallDivisor(1) {}
  // REQUIRES: 1 <= d <= kMaxDivisor.
  explicit SmallDivisor(std::int32_t d) : m_((std::uint64_t(1) << 32) / std::uint64_t(d) + 1) {}
  // REQUIRES: a < kDividendLimit.
  std::uint32_t Divide(std::uint32_t a) const { return std::uint32_t((a * m_) >> 32); }

 private:
  std::uint64_t m_;
};

}  // namespace finger6
