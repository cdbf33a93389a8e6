// Whole-degree angle arithmetic of the extractor on the fixed-point scale
// 8192 = 1.0; directions grow clockwise on screen (y downwards). Pure
// functions over constant tables.
#pragma once

#include <cstdint>

namespace wizard77 {

std::int32_t NormaliseAngle360(std::int32_t a);
std::int32_t NormaliseAngle180(std::int32_t a);
std::int32_t OppositeAngle(std::int32_t a);

std::int32_t Sin8192(std::int32_t a);
std::int32_t Cos8192(std::int32_t a);
std::int32_t SinSquaredSigned(std::int32_t a);

// v / 8192 rounded half away from zero.
std::int32_t Round8192(std::int64_t v);

std::int32_t AngleDiffPositive(std::int32_t a, std::int32_t b);
std::int32_t AngleDiffAxial(std::int32_t a, std::int32_t b);
std::int32_t AngleDistance(std::int32_t a, std::int32_t b);
std::int32_t AngleWithin90(std::int32_t a, std::int32_t b);
std::int32_t AngleDiffSigned(std::int32_t a, std::int32_t b);
std::int32_t AxialAngleDistance(std::int32_t a, std::int32_t b);
std::int32_t AngleOctant(std::int32_t a);

// Sum of the signed orientation differences around eight sectors.
std::int32_t PoincareSum(const std::int32_t v[8]);
// Best direction (2-degree units) of an integral of kind 1, 2 or 8 seen
// through the orientations v; out keeps its value when no cost wins.
void FitIntegralDirection(const std::int32_t v[8], std::uint8_t centre, std::uint8_t kind, std::uint8_t& out);
// Orientation-weighted mean of a 3 x 3 neighbourhood of the pixel at p in
// rows of `stride` bytes.
std::int32_t SteeredSmooth3x3(std::int32_t orientation, const std::uint8_t* p, std::int32_t stride);

}  // namespace wizard77
