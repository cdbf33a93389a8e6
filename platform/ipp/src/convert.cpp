#include "platform/ipp/convert.h"

#include <cmath>
#include <limits>

#include "loops.h"

namespace platform::ipp {
namespace {

double Round(double v, Rounding rounding) {
  switch (rounding) {
    case Rounding::kTowardZero: return std::trunc(v);
    case Rounding::kHalfAwayFromZero: return std::round(v);
    case Rounding::kNearestEven: break;
  }
  // Round half to even independently of the floating-point environment.
  double f = std::floor(v);
  double diff = v - f;
  if (diff > 0.5) return f + 1;
  if (diff < 0.5) return f;
  return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

template <class D>
D Saturate(double v, Rounding rounding) {
  if (std::isnan(v)) return 0;
  double r = Round(v, rounding);
  constexpr double lo = std::numeric_limits<D>::lowest();
  constexpr double hi = std::numeric_limits<D>::max();
  if (r < lo) return std::numeric_limits<D>::lowest();
  if (r > hi) return std::numeric_limits<D>::max();
  return static_cast<D>(r);
}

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
  if (scaleExponent < -30 || scaleExponent > 30) return kErrBadArgument;
  double factor = std::ldexp(1.0, scaleExponent);
  return detail::Map(src, dst, [factor](std::uint8_t s, std::uint8_t& d) {
    if (s == 0) {
      d = 0;
      return kWarnLnNonPositive;
    }
    d = Saturate<std::uint8_t>(std::log(static_cast<double>(s)) * factor, Rounding::kNearestEven);
    return kOk;
  });
}

}  // namespace platform::ipp
