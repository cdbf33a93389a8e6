// Conversions between sample types, saturated to the destination's range.
// Float to integer: NaN becomes 0; the rounding is the caller's choice.
#pragma once

#include <cstdint>

#include "platform/ipp/types.h"

namespace platform::ipp {

enum class Rounding { kNearestEven, kTowardZero, kHalfAwayFromZero };

IppStatus Convert(View<const std::uint8_t> src, View<float> dst);
IppStatus Convert(View<const std::int16_t> src, View<float> dst);
IppStatus Convert(View<const float> src, View<double> dst);
IppStatus Convert(View<const double> src, View<float> dst);
IppStatus Convert(View<const float> src, View<std::uint8_t> dst, Rounding rounding);
IppStatus Convert(View<const float> src, View<std::int16_t> dst, Rounding rounding);
IppStatus Convert(View<const float> src, View<std::uint16_t> dst, Rounding rounding);
IppStatus Convert(View<const float> src, View<std::int32_t> dst, Rounding rounding);

// dst = ln(src) * 2^scaleExponent, rounded to nearest even and saturated; ln(0) saturates to 0
// with a warning.
IppStatus ScaledLn(View<const std::uint8_t> src, View<std::uint8_t> dst, int scaleExponent);

}  // namespace platform::ipp
