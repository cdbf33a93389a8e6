// Separable Gaussian-derivative filters on float images: a row kernel, a
// column kernel, a kind that selects a compound measure and a symmetry code
// that selects the half-length correlation routines. Outputs have the input
// size; edges repeat the border pixels.
#pragma once

#include "rd/BImage.h"
#include "rd/BVector.h"

namespace RD {

using BKernel = BVector<float>;

BImage<float> correlateRows(const BImage<float>& in, const BKernel& kernel);
BImage<float> correlateColumns(const BImage<float>& in, const BKernel& kernel);
// Antisymmetric (odd) and symmetric (even) kernels of odd length; even
// lengths fall back to the plain correlation.
BImage<float> correlateRowsOdd(const BImage<float>& in, const BKernel& kernel);
BImage<float> correlateColumnsOdd(const BImage<float>& in, const BKernel& kernel);
BImage<float> correlateRowsEven(const BImage<float>& in, const BKernel& kernel);
BImage<float> correlateColumnsEven(const BImage<float>& in, const BKernel& kernel);
BImage<float> filterRowsSame(const BImage<float>& in, const BKernel& kernel);
BImage<float> filterColumnsSame(const BImage<float>& in, const BKernel& kernel);
BImage<float> filter2D(const BImage<float>& in, const BKernel& kernelX, const BKernel& kernelY);
BImage<float> filter2DOddOdd(const BImage<float>& in, const BKernel& kernelX, const BKernel& kernelY);
BImage<float> filter2DEvenOdd(const BImage<float>& in, const BKernel& kernelX, const BKernel& kernelY);
BImage<float> filter2DEvenEven(const BImage<float>& in, const BKernel& kernelX, const BKernel& kernelY);

// Drops both ends while there are at least 3 elements and both ends are
// below eps in magnitude.
BKernel trimKernel(const BKernel& kernel, float eps);

class BSeparableFilter {
 public:
  BSeparableFilter() = default;
  BSeparableFilter(int orderX, int orderY, float sigmaX, float sigmaY, int size, float eps, int filterCode) {
    init(orderX, orderY, sigmaX, sigmaY, size, eps, filterCode);
  }

  static BKernel makeKernel(int order, float sigma, int size);
  // Cleared only to compare the four-lane window sums with the scalar ones.
  static inline bool vectorPathS = true;

  void init(int orderX, int orderY, float sigmaX, float sigmaY, int size, float eps, int filterCode);
  BImage<float> apply(const BImage<float>& image) const;

  int kind() const { return kindM; }
  int symmetry() const { return symmetryM; }
  const BKernel& kernelX() const { return kernelXM; }
  const BKernel& kernelY() const { return kernelYM; }
  BKernel& kernelX() { return kernelXM; }
  BKernel& kernelY() { return kernelYM; }

 private:
  BImage<float> curvature(const BImage<float>& a, const BImage<float>& b) const;
  BImage<float> separablePass(const BImage<float>& image) const;

  int kindM = 0;
  int symmetryM = 0;
  BKernel kernelYM;
  BKernel kernelXM;
};

}  // namespace RD
