/*
 * Converts views between sample types and computes a scaled logarithm of bytes, one element at a
 * time through detail::Map. Conversions to float or double are plain casts, while those from float
 * to integers go through Saturate, which clamps to the destination's range and then rounds in the
 * mode the caller chose. ScaledLn shares that path with halves going to even.
 */
#include "platform/ipp/convert.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "loops.h"

namespace platform::ipp {
namespace {

// Nearest integer, halves to even, independently of the floating-point
// environment. REQUIRES: |v| < 2^62.
double RoundHalfEven(double v) {
  // Branch-free: pixel data would make the branches unpredictable.
  auto i = static_cast<std::int64_t>(v);        // toward zero
  // The cast moved negative fractions up, so they need one step down: -2.5 became -2, which is
  // greater than -2.5, and is corrected to -3.
  i -= static_cast<double>(i) > v;              // floor
  double diff = v - static_cast<double>(i);
  // diff lies in [0, 1). A tie moves up only from an odd floor: 2.5 stays at 2, 3.5 goes to 4, and
  // -2.5 goes from -3 to -2.
  i += (diff > 0.5) | ((diff == 0.5) & (i & 1));
  return static_cast<double>(i);
}

double Round(double v, Rounding rounding) {
  switch (rounding) {
    case Rounding::kTowardZero: return std::trunc(v);
    case Rounding::kHalfAwayFromZero: return std::round(v);
    case Rounding::kNearestEven: break;
  }
  return RoundHalfEven(v);
}

// Values inside the destination's (integral) range round into it, so the
// range is checked first and the rounding sees only values that fit.
template <class D>
D Saturate(double v, Rounding rounding) {
  // NaN would fail both range tests below and reach the integer cast, which is undefined for it.
  if (std::isnan(v)) return 0;
  // The bounds are held as double because float cannot represent 2147483647, the largest int32_t.
  constexpr double lo = std::numeric_limits<D>::lowest();
  constexpr double hi = std::numeric_limits<D>::max();
  if (v <= lo) return std::numeric_limits<D>::lowest();
  if (v >= hi) return std::numeric_limits<D>::max();
  return static_cast<D>(Round(v, rounding));
}

// Also serves double to float, where the cast loses precision and nothing is saturated.
template <class S, class D>
IppStatus Widen(View<const S> src, View<D> dst) {
  return detail::Map(src, dst, [](S s, D& d) {
    d = static_cast<D>(s);
    return kOk;
  });
}

template <class D>
IppStatus Narrow(View<const float> src, View<D> dst, Rounding rounding) {
  return detail::Map(src, dst, [rounding](float s, D& d) {
    d = Saturate<D>(s, rounding);
    return kOk;
  });
}

}  // namespace

IppStatus Convert(View<const std::uint8_t> src, View<float> dst) { return Widen(src, dst); }
IppStatus Convert(View<const std::int16_t> src, View<float> dst) { return Widen(src, dst); }
IppStatus Convert(View<const float> src, View<double> dst) { return Widen(src, dst); }
IppStatus Convert(View<const double> src, View<float> dst) { return Widen(src, dst); }
IppStatus Convert(View<const float> src, View<std::uint8_t> dst, Rounding r) { return Narrow(src, dst, r); }
IppStatus Convert(View<const float> src, View<std::int16_t> dst, Rounding r) { return Narrow(src, dst, r); }
IppStatus Convert(View<const float> src, View<std::uint16_t> dst, Rounding r) { return Narrow(src, dst, r); }
IppStatus Convert(View<const float> src, View<std::int32_t> dst, Rounding r) { return Narrow(src, dst, r); }

IppStatus ScaledLn(View<const std::uint8_t> src, View<std::uint8_t> dst, int scaleExponent) {
  // Refused before the views are looked at, so this error wins over a bad view.
  if (scaleExponent < -30 || scaleExponent > 30) return kErrBadArgument;
  double factor = std::ldexp(1.0, scaleExponent);
  return detail::Map(src, dst, [factor](std::uint8_t s, std::uint8_t& d) {
    // The logarithm of 0 is minus infinity, so the element is set to 0 and reported with a
    // warning.
    if (s == 0) {
      d = 0;
      return kWarnLnNonPositive;
    }
    // With s = 255 and an exponent of 5, ln is about 5.541, times 32 is 177.3, stored as 177. An
    // exponent of 6 gives about 354.6, which saturates to 255.
    d = Saturate<std::uint8_t>(std::log(static_cast<double>(s)) * factor, Rounding::kNearestEven);
    return kOk;
  });
}

}  // namespace platform::ipp
