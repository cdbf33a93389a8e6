// Integer angle and root functions of the extractor's inner loops, on the
// fixed-point scale 8192 = 1.0; angles in whole degrees from +x towards +y
// (image y grows downwards). Table look-ups only; safe from any thread.
#pragma once

#include <cstdint>

namespace finger7 {

// 8192 cos a |cos a| from a 91-entry table, for any integer angle.
std::int32_t CosSquaredSigned(std::int32_t degrees);
// Direction of (dx, dy) in 0..359 by the tangent-ratio table.
std::int32_t AngleOfVector(std::int32_t dx, std::int32_t dy);
// Rounded square root (halves upward) below 65025; a weighted recursion above.
std::int32_t IntSqrt(std::int32_t a);

}  // namespace finger7
