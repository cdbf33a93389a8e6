// A float matrix: width columns by height rows, read row by row with a row
// step of width values, and a region of interest (the whole matrix unless
// set). Not safe for concurrent modification.
#pragma once

#include <vector>

namespace wtmtx {

class Matrix {
public:
  Matrix() = default;
  // Zeroed; sides are bounded (std::length_error beyond 2^28 values).
  Matrix(unsigned widthA, unsigned heightA) { resetDimension(widthA, heightA); }

  unsigned width() const { return widthM; }
  unsigned height() const { return heightM; }
  float* dataPtr() { return valuesM.data(); }
  const float* dataPtr() const { return valuesM.data(); }
  // Zeroed values of the new size; the region becomes the whole matrix.
  void resetDimension(unsigned widthA, unsigned heightA);
  void setRoi(unsigned xA, unsigned yA, unsigned widthA, unsigned heightA);
  // The element at column x, row y of the region; outside it throws
  // kqxcp::Exception "Matrix::value(xPosA,yPosA): invalid arguments".
  float value(unsigned xA, unsigned yA) const;

private:
  unsigned widthM = 0, heightM = 0;
  unsigned roiXM = 0, roiYM = 0, roiWidthM = 0, roiHeightM = 0;
  std::vector<float> valuesM;
};

}  // namespace wtmtx
