// Two-dimensional complex FFTs of single-precision images of 2^orderX x
// 2^orderY elements. The forward transform uses numpy's sign convention,
// X[k] = sum x[n] exp(-2 pi i k n / N); the inverse has the + sign.
// Plans are chosen without measuring, so a transform gives the same bytes on
// every run. A plan is immutable once created: Forward and Inverse may run on
// several threads at once.
#pragma once

#include <memory>

#include "platform/ipp/types.h"

namespace platform::ipp {

enum class FftScaling { kNone, kForwardByN, kInverseByN };  // N = width x height

class Fft2D {
 public:
  static constexpr int kMaxOrder = 13;

  // REQUIRES: 0 <= order <= kMaxOrder for each axis; kErrBadArgument otherwise.
  static IppStatus Create(int orderX, int orderY, FftScaling scaling, std::unique_ptr<Fft2D>* plan);
  ~Fft2D();
  Fft2D(const Fft2D&) = delete;
  Fft2D& operator=(const Fft2D&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }

  // src and dst are whole images of width() x height() elements with their row
  // steps in bytes; they may be the same image.
  IppStatus Forward(const Complex32f* src, int srcStepBytes, Complex32f* dst, int dstStepBytes) const;
  IppStatus Inverse(const Complex32f* src, int srcStepBytes, Complex32f* dst, int dstStepBytes) const;

 private:
  struct Plans;
  Fft2D(int width, int height, FftScaling scaling, std::unique_ptr<Plans> plans);
  IppStatus Run(bool forward, const Complex32f* src, int srcStep, Complex32f* dst, int dstStep) const;

  int width_;
  int height_;
  FftScaling scaling_;
  std::unique_ptr<Plans> plans_;
};

}  // namespace platform::ipp
