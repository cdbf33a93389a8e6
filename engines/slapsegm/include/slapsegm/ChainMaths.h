// Integer maths of the slap engine's extraction chain: whole-degree angles,
// fixed-point trigonometry with 8192 = 1.0, table lengths and square roots,
// the cubic Hermite curve. The tables are built once, before main (they are
// not for use by other static initialisers), and only read afterwards; the
// functions keep no state. The small ones are inline: they sit in the
// per-pixel loops.
#pragma once

#include <cstdint>

namespace Nuvx::Slap {

namespace detail {
struct CosTables {
  std::int16_t rows[3][364];
  CosTables();
};
struct LengthTables {
  std::uint8_t hypot[127 * 128 / 2];  // row u holds v = 0..u, from offset u(u+1)/2
  std::int16_t rowOffset[128];
  std::uint8_t roots[65025];
  LengthTables();
};
extern const CosTables cosTables;
extern const LengthTables lengthTables;

inline int reduceDegrees(int kA) {
  long long k = kA;
  if (k < 0) k = -k;
  if (k > 360) k = (k - 1) % 360 + 1;
  return int(k);
}
}  // namespace detail

// Row 1 round(8192 cos k), row 2 round(8192 cos k |cos k|), row 3
// round(8192 cos^3 k), k = 0..360 (entries 361..363 are 0).
inline const std::int16_t* cosRow(int rowA) { return detail::cosTables.rows[rowA - 1]; }
// round(sqrt(u^2 + v^2)) for 0 <= v <= u <= 126.
inline std::uint8_t hypotEntry(int uA, int vA) {
  return detail::lengthTables.hypot[detail::lengthTables.rowOffset[uA] + vA];
}
// round(sqrt(n)), n = 0..65024.
inline std::uint8_t sqrtEntry(int nA) { return detail::lengthTables.roots[nA]; }
// 130 entries: round(atan((k - 0.5) / 128)) in degrees, with 0 -> 0, 1 -> 1,
// 76 -> 30 and 82 -> 33.
const std::int16_t* atanTable();
// 256 entries round(256 log2(i + 1)).
const std::int16_t* logGainTable();

// (v + 4096) >> 13, or (v - 4096) >> 13 for negative v (arithmetic shift).
inline int Round13(std::int64_t vA) { return int(vA >= 0 ? (vA + 4096) >> 13 : (vA - 4096) >> 13); }
// The same with the test v > 0 (0 gives -1).
inline int Round13p(std::int64_t vA) { return int(vA > 0 ? (vA + 4096) >> 13 : (vA - 4096) >> 13); }
inline int Cos(int degreesA) { return detail::cosTables.rows[0][detail::reduceDegrees(degreesA)]; }
inline int Cos2(int degreesA) { return detail::cosTables.rows[1][detail::reduceDegrees(degreesA)]; }
inline int Cos3(int degreesA) { return detail::cosTables.rows[2][detail::reduceDegrees(degreesA)]; }
// Table root below 65025; beyond, a mix of roots of n/2..n/6. Negative n gives 0.
int Sqrt(std::int64_t nA);
// Length of (a, b): table below 127, else Sqrt(a^2 + b^2).
inline int Magnitude(int aA, int bA) {
  const std::int64_t a = aA < 0 ? -std::int64_t(aA) : aA, b = bA < 0 ? -std::int64_t(bA) : bA;
  const std::int64_t u = a > b ? a : b, v = a > b ? b : a;
  if (u < 127) return hypotEntry(int(u), int(v));
  return Sqrt(a * a + b * b);
}
// Direction of (x, y) in degrees 0..359 (0 along +x, 90 along +y); -1 for (0, 0).
int AngleOf(int yA, int xA);
inline int WrapAngle(int aA) {
  int a = aA % 360;
  if (a < 0) a += 360;
  return a;
}
inline int AngleDiff(int aA, int bA) { return WrapAngle(aA) - WrapAngle(bA); }
// Rotation of (a, b) by t degrees.
int RotateX(int tA, int aA, int bA);
int RotateY(int tA, int aA, int bA);
// knots = {n, x1, y1, s1, ..., xn, yn, sn}, slopes per 8 x units; the cubic
// Hermite value at t rounded half away from zero.
int Hermite(const int* knotsA, int tA);

}  // namespace Nuvx::Slap
