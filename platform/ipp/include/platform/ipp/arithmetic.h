// Element-wise arithmetic, thresholds, comparisons, logic and copies.
//
// Binary forms take operands first and the destination last; a destination
// may be one of the operands (in place). All regions must be of one size.
// A constant divisor of 0 is an error (nothing written); an element divisor
// of 0 writes IEEE infinity or NaN and warns; so do square roots of negative
// elements and logarithms of elements <= 0.
#pragma once

#include <cstdint>

#include "platform/ipp/types.h"

namespace platform::ipp {

IppStatus Add(View<const float> a, View<const float> b, View<float> dst);
IppStatus Subtract(View<const float> a, View<const float> b, View<float> dst);  // a - b
IppStatus Multiply(View<const float> a, View<const float> b, View<float> dst);
IppStatus Divide(View<const float> a, View<const float> b, View<float> dst);    // a / b
IppStatus AddConst(View<const float> src, float k, View<float> dst);
IppStatus SubtractConst(View<const float> src, float k, View<float> dst);      // src - k
IppStatus ConstSubtract(float k, View<const float> src, View<float> dst);      // k - src
IppStatus MultiplyConst(View<const float> src, float k, View<float> dst);
IppStatus DivideConst(View<const float> src, float k, View<float> dst);        // src / k
IppStatus Abs(View<const float> src, View<float> dst);
IppStatus Square(View<const float> src, View<float> dst);
IppStatus Sqrt(View<const float> src, View<float> dst);
IppStatus Ln(View<const float> src, View<float> dst);
IppStatus Exp(View<const float> src, View<float> dst);
IppStatus PowConst(View<const float> base, float exponent, View<float> dst);
IppStatus Pow(View<const float> base, View<const float> exponent, View<float> dst);
IppStatus Set(float value, View<float> dst);
IppStatus Set(std::uint8_t value, View<std::uint8_t> dst);
// dst = value where the one-channel mask is non-zero; regions of one size.
IppStatus SetMasked(float value, View<const std::uint8_t> mask, View<float> dst);

// dst = max(src, level) / min(src, level).
IppStatus ThresholdBelow(View<const float> src, float level, View<float> dst);
IppStatus ThresholdAbove(View<const float> src, float level, View<float> dst);
// dst = valueLow where src < limitLow, valueHigh where src > limitHigh, else src.
// REQUIRES: limitLow <= limitHigh (kErrBadArgument otherwise).
IppStatus ThresholdLowHigh(View<const float> src, float limitLow, float valueLow, float limitHigh,
                           float valueHigh, View<float> dst);

// mask = 255 where (a op b) holds, else 0. NaN compares false.
IppStatus Compare(View<const float> a, View<const float> b, IppCmpOp op, View<std::uint8_t> mask);
IppStatus CompareConst(View<const float> a, float k, IppCmpOp op, View<std::uint8_t> mask);
// mask = 255 where |a - b| <= eps (|a - k| <= eps), else 0. REQUIRES: eps >= 0.
IppStatus CompareEqualEps(View<const float> a, View<const float> b, float eps, View<std::uint8_t> mask);
IppStatus CompareEqualEpsConst(View<const float> a, float k, float eps, View<std::uint8_t> mask);

IppStatus And(View<const std::uint8_t> a, View<const std::uint8_t> b, View<std::uint8_t> dst);
IppStatus Or(View<const std::uint8_t> a, View<const std::uint8_t> b, View<std::uint8_t> dst);
IppStatus Xor(View<const std::uint8_t> a, View<const std::uint8_t> b, View<std::uint8_t> dst);
IppStatus Not(View<const std::uint8_t> src, View<std::uint8_t> dst);
IppStatus XorConst(View<const std::uint8_t> src, std::uint8_t value, View<std::uint8_t> dst);

// Copies; the masked forms copy a pixel (all its channels) where the one-channel mask is non-zero.
IppStatus Copy(View<const std::uint8_t> src, View<std::uint8_t> dst);
IppStatus Copy(View<const float> src, View<float> dst);
IppStatus CopyMasked(View<const std::uint8_t> src, View<const std::uint8_t> mask, View<std::uint8_t> dst);
IppStatus CopyMasked(View<const float> src, View<const std::uint8_t> mask, View<float> dst);

enum class MirrorAxis { kHorizontal, kVertical, kBoth };  // kHorizontal flips rows upside down
// src and dst must not overlap.
IppStatus Mirror(View<const std::uint8_t> src, View<std::uint8_t> dst, MirrorAxis axis);
IppStatus Mirror(View<const float> src, View<float> dst, MirrorAxis axis);

// Complex vectors of `length` elements; dst may be an operand.
IppStatus MultiplyComplex(const Complex32f* a, const Complex32f* b, Complex32f* dst, int length);
IppStatus Conjugate(const Complex32f* src, Complex32f* dst, int length);
IppStatus Magnitude(const Complex32f* src, float* dst, int length);
IppStatus RealToComplex(const float* re, const float* im, Complex32f* dst, int length);  // im may be null

}  // namespace platform::ipp
