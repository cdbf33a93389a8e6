// Radix-2 complex FFT over (real, imaginary) float pairs, unscaled, for
// power-of-two lengths of at least 8. A plan is for one thread at a time.
#pragma once

#include "rd/BImage.h"
#include "rd/BVector.h"

namespace RD {

// ceil(log n / log 2) in single precision.
int log2Ceil(int n);
float ceilFloat(float x);

class BFft {
 public:
  BFft() = default;
  explicit BFft(int n) { setSize(n); }

  // Rebuilds the tables when n differs from the current length. Throws a
  // text for lengths that are not powers of two of at least 8.
  void setSize(int n);
  int length() const { return lengthM; }
  const BComplex* twiddles() const { return twiddlesM.data(); }
  const int* bitReverse() const { return bitReverseM.data(); }

  // Forward transform (exponent minus); throws "error same buffer\n" when
  // src and dst are the same array.
  void transform(const BComplex* src, BComplex* dst, int n);
  void transformUnchecked(const BComplex* src, BComplex* dst, int n);
  void transformInPlace(BComplex* x, int n);

  // Cleared only to compare the vector paths (butterflies, and the 2-D
  // transform's lane-parallel passes) with the scalar ones.
  static inline bool vectorPathS = true;

 private:
  void butterflies(BComplex* x) const;
  void firstPass(BComplex* x) const;
  void stagesScalar(BComplex* x) const;
  void stagesSse3(BComplex* x) const;

  BVector<BComplex> twiddlesM;
  BVector<int> bitReverseM;
  int lengthM = 0;
};

// Rows, then columns. The vector path transforms eight rows (columns) at a
// time, one per lane, with the scalar path's bits.
class BFft2D {
 public:
  BFft2D() = default;
  BFft2D(int width, int height) { setSize(width, height); }
  void setSize(int width, int height);

  void forward(const BComplexImage& in, BComplexImage& out);
  BComplexImage forward(const BComplexImage& in);
  // Exponent plus, unscaled.
  void backward(const BComplexImage& in, BComplexImage& out);
  BComplexImage backward(const BComplexImage& in);
  BComplexImage backwardOfReal(const BImage<float>& in);

 private:
  void transformRowsInPlace(BComplexImage& image, BFft& plan);
  void forwardScalar(const BComplexImage& in, BComplexImage& out);
  void backwardScalar(const BComplexImage& in, BComplexImage& out);

  BFft rowFft;
  BFft colFft;
};

}  // namespace RD
