// 13-bit fixed-point trigonometry of the extraction chain (8192 = 1.0),
// tables built once; angles in whole degrees, y downwards.
#pragma once

#include <cstdint>

namespace finger6 {

// (v + 4096) >> 13 on the magnitude, sign kept: half away from zero.
std::int32_t Round13(std::int64_t v);
// Nearest integer to 8192 cos / sin of 2i degrees, i = 0..179.
std::int16_t Cos2Deg(int i);
std::int16_t Sin2Deg(int i);
// 8192 cos / sin of any whole degree.
std::int32_t Cos8192(std::int32_t degrees);
std::int32_t Sin8192(std::int32_t degrees);
// round(64 cos a) for a in -180..180.
std::int32_t Cos64(std::int32_t a);
// m cos d |cos d|, 13-bit rounded.
std::int32_t ScaledCosine(std::int32_t degrees, std::int32_t m);
// Angle into 0..359.
std::int32_t NormaliseAngle(std::int32_t a);
// a - b (axial, 180-periodic) folded into -90..90.
std::int32_t SignedDeviation(std::int32_t a, std::int32_t b);
// |SignedDeviation|: 0..90.
std::int32_t AxialDistance(std::int32_t a, std::int32_t b);
// Octant 0..7 of an angle (centred on multiples of 45).
int QuantiseOctant(std::int32_t angle);

}  // namespace finger6
