// Integer primitives of the face finder's fixed-point arithmetic: Q10 sine and
// cosine of whole degrees, the floor square root, the bipolar sigmoid used as
// every network's activation, and the index of the highest set bit. Pure
// functions over constant tables; any thread may call them.
#pragma once

#include <cstdint>

namespace Calder {

// Q10 sine and cosine of any whole-degree angle, -1024..1024.
int32_t SinDeg(int32_t degrees);
int32_t CosDeg(int32_t degrees);

// floor(sqrt(v)) for v >= 0 (0..46340); 0 for v < 0.
int32_t ISqrt(int32_t v);

// Q10 tanh(x / 2) for a Q10 argument, interpolated between 29 knots;
// -1024 below -7168 and 1024 above 7168.
int32_t BipolarSigmoid(int32_t x);

// Index 0..31 of the highest set bit.
// REQUIRES: v > 0.
int32_t FloorLog2(uint32_t v);

// sqrt(v) in double precision, rounded to single precision; NaN for v < 0.
float SqrtF(float v);

}  // namespace Calder
