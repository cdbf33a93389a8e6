// Magnitudes and directions of level-0 gradients for the period-response
// stage, eight pixels at a time; each equal to the engine's scalar routine.
#pragma once

#include <cstdint>

namespace finger6 {

// The gradients' components stay within this (3 x 3 byte kernels).
inline constexpr int kGradientLimit = 1020;

// m[j] = IntegerSqrt(h[j]^2 + v[j]^2) for j < n. REQUIRES: |h|, |v| <= kGradientLimit.
void GradientMagnitudes(const std::int16_t* h, const std::int16_t* v, int n, std::int16_t* m);
// dir[j] = VectorDirection(h[j], v[j]) / 2 for j < n. REQUIRES: |h|, |v| <= kGradientLimit.
void HalfDirections(const std::int16_t* h, const std::int16_t* v, int n, std::uint8_t* dir);

}  // namespace finger6
