// Integer maths of the slap engine's extraction chain: whole-degree angles,
// fixed-point trigonometry with 8192 = 1.0, table lengths and square roots,
// the cubic Hermite curve. Tables are built once on first use (thread-safe);
// the functions keep no state.
#pragma once

#include <cstdint>

namespace Nuvx::Slap {

// Row 1 round(8192 cos k), row 2 round(8192 cos k |cos k|), row 3
// round(8192 cos^3 k), k = 0..360 (entries 361..363 are 0).
const std::int16_t* cosRow(int rowA);
// round(sqrt(u^2 + v^2)) for 0 <= v <= u <= 126.
std::uint8_t hypotEntry(int uA, int vA);
// round(sqrt(n)), n = 0..65024.
std::uint8_t sqrtEntry(int nA);
// 130 entries: round(atan((k - 0.5) / 128)) in degrees, with 0 -> 0, 1 -> 1,
// 76 -> 30 and 82 -> 33.
const std::int16_t* atanTable();
// 256 entries round(256 log2(i + 1)).
const std::int16_t* logGainTable();

// (v + 4096) >> 13, or (v - 4096) >> 13 for negative v (arithmetic shift).
int Round13(std::int64_t vA);
// The same with the test v > 0 (0 gives -1).
int Round13p(std::int64_t vA);
int Cos(int degreesA);
int Cos2(int degreesA);
int Cos3(int degreesA);
// Length of (a, b): table below 127, else Sqrt(a^2 + b^2).
int Magnitude(int aA, int bA);
// Table root below 65025; beyond, a mix of roots of n/2..n/6. Negative n gives 0.
int Sqrt(std::int64_t nA);
// Direction of (x, y) in degrees 0..359 (0 along +x, 90 along +y); -1 for (0, 0).
int AngleOf(int yA, int xA);
int WrapAngle(int aA);
int AngleDiff(int aA, int bA);
// Rotation of (a, b) by t degrees.
int RotateX(int tA, int aA, int bA);
int RotateY(int tA, int aA, int bA);
// knots = {n, x1, y1, s1, ..., xn, yn, sn}, slopes per 8 x units; the cubic
// Hermite value at t rounded half away from zero.
int Hermite(const int* knotsA, int tA);

}  // namespace Nuvx::Slap
