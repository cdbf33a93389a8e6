/*
 * Applies element-wise arithmetic, thresholds, comparisons, bit logic, masked copies and mirroring
 * to image views, and complex arithmetic to plain arrays. Most view operations hand a small lambda
 * to Map or Map2; it gets the source samples and a reference to the destination sample, writes the
 * result and returns a status, a warning where the element calls for one. Masked copy and
 * mirroring work on whole pixels by position, so they check their views themselves and loop over
 * rows. Comparisons write 255 or 0 and masked operations test for nonzero, so a one-channel
 * comparison mask can feed them directly.
 */
#include "platform/ipp/arithmetic.h"

#include <cmath>
#include <initializer_list>

#include "loops.h"

namespace platform::ipp {
namespace {

using detail::Map;
using detail::Map2;

// Adapts a plain value function to the callback form of Map. The callback's status is fixed at
// kOk, so operations that warn about single elements, such as Sqrt and Ln, call Map themselves.
template <class F>
IppStatus Unary(View<const float> src, View<float> dst, F f) {
  return Map(src, dst, [f](float s, float& d) {
    d = f(s);
    return kOk;
  });
}

template <class F>
IppStatus Binary(View<const float> a, View<const float> b, View<float> dst, F f) {
  return Map2(a, b, dst, [f](float x, float y, float& d) {
    d = f(x, y);
    return kOk;
  });
}

// Any comparison with a NaN operand is false here, kCmpEq included, so such elements get 0 in the
// mask. The final return is not reached once ValidOp has accepted the code.
bool Holds(float a, float b, IppCmpOp op) {
  switch (op) {
    case kCmpLess: return a < b;
    case kCmpLessEq: return a <= b;
    case kCmpEq: return a == b;
    case kCmpGreaterEq: return a >= b;
    case kCmpGreater: return a > b;
  }
  return false;
}

// IppCmpOp has int as its underlying type, so a caller can cast in a value that names no
// comparison. The test relies on the codes being contiguous from kCmpLess to kCmpGreater.
bool ValidOp(IppCmpOp op) { return op >= kCmpLess && op <= kCmpGreater; }

template <class T>
IppStatus CopyPlain(View<const T> src, View<T> dst) {
  return Map(src, dst, [](T s, T& d) {
    d = s;
    return kOk;
  });
}

template <class T>
IppStatus CopyMaskedPlain(View<const T> src, View<const std::uint8_t> mask, View<T> dst) {
  // Both checks come before the loop, so an error leaves the destination untouched.
  if (IppStatus s = detail::CheckAll(src, mask, dst); s != kOk) return s;
  if (!detail::SameSize(src.rect, mask.rect) || !detail::SameSize(src.rect, dst.rect) ||
      src.image.channels != dst.image.channels || mask.image.channels != 1)
    return kErrSizeMismatch;
  int c = src.image.channels;
  for (int y = 0; y < src.height(); ++y) {
    const T* s = src.row(y);
    const std::uint8_t* m = mask.row(y);
    T* d = dst.row(y);
    // One mask byte decides for all c samples of its pixel: with c = 3, m[2] governs samples 6, 7
    // and 8. Where it is 0 the destination keeps its old samples.
    for (int x = 0; x < src.width(); ++x)
      if (m[x] != 0)
        for (int k = 0; k < c; ++k) d[x * c + k] = s[x * c + k];
  }
  return kOk;
}

// Source and destination must not share memory, because samples are written while their mirror
// partners are still to be read. Flipping the columns of 1 2 3 4 in place would give 4 3 3 4.
template <class T>
IppStatus MirrorPlain(View<const T> src, View<T> dst, MirrorAxis axis) {
  if (IppStatus s = detail::CheckAll(src, dst); s != kOk) return s;
  if (!detail::SameSize(src.rect, dst.rect) || src.image.channels != dst.image.channels)
    return kErrSizeMismatch;
  // Each flag excludes just one axis value, so a value that is neither kVertical nor kHorizontal
  // flips both rows and columns.
  bool flipRows = axis != MirrorAxis::kVertical;
  bool flipCols = axis != MirrorAxis::kHorizontal;
  int w = src.width(), h = src.height(), c = src.image.channels;
  for (int y = 0; y < h; ++y) {
    const T* s = src.row(flipRows ? h - 1 - y : y);
    T* d = dst.row(y);
    for (int x = 0; x < w; ++x) {
      // Columns are mirrored by pixel, and the inner loop keeps the channel order within each one.
      // With w = 4 and c = 3, output pixel 0 takes samples 9, 10 and 11 in that order.
      int sx = flipCols ? w - 1 - x : x;
      for (int k = 0; k < c; ++k) d[x * c + k] = s[sx * c + k];
    }
  }
  return kOk;
}

// Argument check for the array functions, which have no view to validate. A zero length is
// accepted before the pointers are looked at, so empty arrays may be null.
IppStatus CheckVectors(int length, std::initializer_list<const void*> pointers) {
  if (length < 0) return kErrSize;
  if (length == 0) return kOk;
  for (const void* p : pointers)
    if (p == nullptr) return kErrNullPointer;
  return kOk;
}

}  // namespace

IppStatus Add(View<const float> a, View<const float> b, View<float> dst) {
  return Binary(a, b, dst, [](float x, float y) { return x + y; });
}
IppStatus Subtract(View<const float> a, View<const float> b, View<float> dst) {
  return Binary(a, b, dst, [](float x, float y) { return x - y; });
}
IppStatus Multiply(View<const float> a, View<const float> b, View<float> dst) {
  return Binary(a, b, dst, [](float x, float y) { return x * y; });
}
IppStatus Divide(View<const float> a, View<const float> b, View<float> dst) {
  return Map2(a, b, dst, [](float x, float y, float& d) {
    d = x / y;
    // The test also matches -0. A zero divisor gives infinity for a nonzero numerator and NaN for
    // 0 / 0; the quotient is stored either way and the warning only reports it.
    return y == 0 ? kWarnDivByZero : kOk;
  });
}
IppStatus AddConst(View<const float> src, float k, View<float> dst) {
  return Unary(src, dst, [k](float x) { return x + k; });
}
IppStatus SubtractConst(View<const float> src, float k, View<float> dst) {
  return Unary(src, dst, [k](float x) { return x - k; });
}
IppStatus ConstSubtract(float k, View<const float> src, View<float> dst) {
  return Unary(src, dst, [k](float x) { return k - x; });
}
IppStatus MultiplyConst(View<const float> src, float k, View<float> dst) {
  return Unary(src, dst, [k](float x) { return x * k; });
}
IppStatus DivideConst(View<const float> src, float k, View<float> dst) {
  if (k == 0) {
    // A zero constant writes nothing, yet the views are still checked first, so a bad view is
    // reported in preference to kErrDivByZeroConst.
    IppStatus s = detail::CheckAll(src, dst);
    return s != kOk ? s : kErrDivByZeroConst;
  }
  return Unary(src, dst, [k](float x) { return x / k; });
}
IppStatus Abs(View<const float> src, View<float> dst) {
  return Unary(src, dst, [](float x) { return std::fabs(x); });
}
IppStatus Square(View<const float> src, View<float> dst) {
  return Unary(src, dst, [](float x) { return x * x; });
}
IppStatus Sqrt(View<const float> src, View<float> dst) {
  return Map(src, dst, [](float s, float& d) {
    d = std::sqrt(s);
    // NaN and -0 are not below 0, so they pass without a warning: NaN stays NaN and -0 stays -0.
    return s < 0 ? kWarnSqrtNegative : kOk;
  });
}
IppStatus Ln(View<const float> src, View<float> dst) {
  return Map(src, dst, [](float s, float& d) {
    d = std::log(s);
    // Zero gives minus infinity and a negative element NaN, both with the warning. A NaN input
    // stays NaN and raises none.
    return s <= 0 ? kWarnLnNonPositive : kOk;
  });
}
IppStatus Exp(View<const float> src, View<float> dst) {
  return Unary(src, dst, [](float x) { return std::exp(x); });
}
// A negative base with a non-integral exponent gives NaN, and a result too large for float gives
// infinity; both are returned with kOk.
IppStatus PowConst(View<const float> base, float exponent, View<float> dst) {
  return Unary(base, dst, [exponent](float x) { return std::pow(x, exponent); });
}
IppStatus Pow(View<const float> base, View<const float> exponent, View<float> dst) {
  return Binary(base, exponent, dst, [](float x, float e) { return std::pow(x, e); });
}
IppStatus Set(float value, View<float> dst) {
  // The destination doubles as the source only to satisfy the signature of Map; the lambda ignores
  // the value read.
  return Map(View<const float>(dst), dst, [value](float, float& d) {
    d = value;
    return kOk;
  });
}
IppStatus Set(std::uint8_t value, View<std::uint8_t> dst) {
  return Map(View<const std::uint8_t>(dst), dst, [value](std::uint8_t, std::uint8_t& d) {
    d = value;
    return kOk;
  });
}
IppStatus SetMasked(float value, View<const std::uint8_t> mask, View<float> dst) {
  if (mask.image.channels != 1) return kErrBadArgument;
  // The destination is also passed as the second operand, whose value goes unused. Elements under
  // a zero mask are not assigned and so keep their contents.
  return Map2(mask, View<const float>(dst), dst, [value](std::uint8_t m, float, float& d) {
    if (m != 0) d = value;
    return kOk;
  });
}
IppStatus ThresholdBelow(View<const float> src, float level, View<float> dst) {
  // A NaN element fails the comparison and passes through unchanged, here and in the other two
  // thresholds.
  return Unary(src, dst, [level](float x) { return x < level ? level : x; });
}
IppStatus ThresholdAbove(View<const float> src, float level, View<float> dst) {
  return Unary(src, dst, [level](float x) { return x > level ? level : x; });
}
IppStatus ThresholdLowHigh(View<const float> src, float limitLow, float valueLow, float limitHigh,
                           float valueHigh, View<float> dst) {
  // Written as a negated <= so that a NaN limit is rejected along with limits in the wrong order.
  if (!(limitLow <= limitHigh)) return kErrBadArgument;
  // Elements equal to a limit are kept. With limits 10 and 20 and values 0 and 99, 5 becomes 0, 10
  // stays 10 and 25 becomes 99.
  return Unary(src, dst, [=](float x) { return x < limitLow ? valueLow : x > limitHigh ? valueHigh : x; });
}

IppStatus Compare(View<const float> a, View<const float> b, IppCmpOp op, View<std::uint8_t> mask) {
  if (!ValidOp(op)) return kErrBadArgument;
  return Map2(a, b, mask, [op](float x, float y, std::uint8_t& m) {
    m = Holds(x, y, op) ? 255 : 0;
    return kOk;
  });
}
IppStatus CompareConst(View<const float> a, float k, IppCmpOp op, View<std::uint8_t> mask) {
  if (!ValidOp(op)) return kErrBadArgument;
  return Map(a, mask, [op, k](float x, std::uint8_t& m) {
    m = Holds(x, k, op) ? 255 : 0;
    return kOk;
  });
}
IppStatus CompareEqualEps(View<const float> a, View<const float> b, float eps, View<std::uint8_t> mask) {
  // The negated form refuses a NaN tolerance as well as a negative one; 0 is allowed.
  if (!(eps >= 0)) return kErrBadArgument;
  return Map2(a, b, mask, [eps](float x, float y, std::uint8_t& m) {
    m = std::fabs(x - y) <= eps ? 255 : 0;
    return kOk;
  });
}
IppStatus CompareEqualEpsConst(View<const float> a, float k, float eps, View<std::uint8_t> mask) {
  if (!(eps >= 0)) return kErrBadArgument;
  return Map(a, mask, [k, eps](float x, std::uint8_t& m) {
    m = std::fabs(x - k) <= eps ? 255 : 0;
    return kOk;
  });
}

// The expression argument must be written in terms of x and y, the lambda's parameter names. Its
// operands are promoted to int, hence the cast back to a byte.
#define STATION_IPP_LOGIC(Name, expr)                                                          \
  IppStatus Name(View<const std::uint8_t> a, View<const std::uint8_t> b, View<std::uint8_t> dst) { \
    return Map2(a, b, dst, [](std::uint8_t x, std::uint8_t y, std::uint8_t& d) {                \
      d = static_cast<std::uint8_t>(expr);                                                     \
      return kOk;                                                                              \
    });                                                                                        \
  }
STATION_IPP_LOGIC(And, x & y)
STATION_IPP_LOGIC(Or, x | y)
STATION_IPP_LOGIC(Xor, x ^ y)
#undef STATION_IPP_LOGIC

IppStatus Not(View<const std::uint8_t> src, View<std::uint8_t> dst) {
  return Map(src, dst, [](std::uint8_t s, std::uint8_t& d) {
    // ~ works on the promoted int, so 0x0F becomes -16; the cast keeps the low byte, 0xF0.
    d = static_cast<std::uint8_t>(~s);
    return kOk;
  });
}

IppStatus XorConst(View<const std::uint8_t> src, std::uint8_t value, View<std::uint8_t> dst) {
  return Map(src, dst, [value](std::uint8_t s, std::uint8_t& d) {
    d = static_cast<std::uint8_t>(s ^ value);
    return kOk;
  });
}

IppStatus Copy(View<const std::uint8_t> src, View<std::uint8_t> dst) { return CopyPlain(src, dst); }
IppStatus Copy(View<const float> src, View<float> dst) { return CopyPlain(src, dst); }
IppStatus CopyMasked(View<const std::uint8_t> src, View<const std::uint8_t> mask, View<std::uint8_t> dst) {
  return CopyMaskedPlain(src, mask, dst);
}
IppStatus CopyMasked(View<const float> src, View<const std::uint8_t> mask, View<float> dst) {
  return CopyMaskedPlain(src, mask, dst);
}
IppStatus Mirror(View<const std::uint8_t> src, View<std::uint8_t> dst, MirrorAxis axis) {
  return MirrorPlain(src, dst, axis);
}
IppStatus Mirror(View<const float> src, View<float> dst, MirrorAxis axis) {
  return MirrorPlain(src, dst, axis);
}

IppStatus MultiplyComplex(const Complex32f* a, const Complex32f* b, Complex32f* dst, int length) {
  if (IppStatus s = CheckVectors(length, {a, b, dst}); s != kOk) return s;
  for (int i = 0; i < length; ++i) {
    // Both operands are copied before dst[i] is written, so dst may be the same array as a or b.
    // For example, (1 + 2i)(3 + 4i) gives -5 + 10i.
    Complex32f x = a[i], y = b[i];
    dst[i] = {x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re};
  }
  return kOk;
}
IppStatus Conjugate(const Complex32f* src, Complex32f* dst, int length) {
  if (IppStatus s = CheckVectors(length, {src, dst}); s != kOk) return s;
  for (int i = 0; i < length; ++i) dst[i] = {src[i].re, -src[i].im};
  return kOk;
}
IppStatus Magnitude(const Complex32f* src, float* dst, int length) {
  if (IppStatus s = CheckVectors(length, {src, dst}); s != kOk) return s;
  // hypot avoids overflow in the intermediate squares: parts of 3e30 and 4e30 give 5e30, although
  // their squares do not fit in a float.
  for (int i = 0; i < length; ++i) dst[i] = std::hypot(src[i].re, src[i].im);
  return kOk;
}
IppStatus RealToComplex(const float* re, const float* im, Complex32f* dst, int length) {
  // im is left out of the pointer check because null is a valid choice for it: the imaginary parts
  // are then set to 0.
  if (IppStatus s = CheckVectors(length, {re, dst}); s != kOk) return s;
  for (int i = 0; i < length; ++i) dst[i] = {re[i], im != nullptr ? im[i] : 0.0f};
  return kOk;
}

}  // namespace platform::ipp
