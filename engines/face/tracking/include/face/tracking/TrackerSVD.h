// Thin singular value decomposition in single precision (Golub-Reinsch):
// a (m x n) = u diag(w) v^T, w descending. At most 30 QR passes per value;
// more report "no convergence in 30 svdcmp iterations" and throw the int 1.
// Kept apart from the statistics library's svd (double, throws the index): the tracker's results are float ones.
#pragma once

#include <vector>

#include "face/tracking/TrackerNRMatrix.h"

namespace Calder {

// sqrt(a^2 + b^2) without overflow or underflow of the squares.
float hypotenuse(float a, float b);

class TrackerSVD {
 public:
  explicit TrackerSVD(const MatFloat& a);
  // Test hook: fewer passes per value before the non-convergence report.
  TrackerSVD(const MatFloat& a, int passLimit);

  void factorize();
  void sortDescending();

  int m;
  int n;
  float eps = 1.1920929e-7f;
  MatFloat u;  // m x n: left singular vectors, column j for w[j]
  MatFloat v;  // n x n: right singular vectors
  VecFloat w;  // n singular values

 private:
  float bidiagonalise(std::vector<float>& rv1);
  float reduceColumn(int i);
  float reduceRow(int i, std::vector<float>& rv1);
  void accumulateRight(const std::vector<float>& rv1);
  void accumulateLeft();
  void diagonalise(std::vector<float>& rv1, float anorm);
  bool findSplit(int k, const std::vector<float>& rv1, float tiny, int& l, int& nm) const;
  void cancelSuperdiagonal(int l, int k, int nm, std::vector<float>& rv1, float tiny);
  void shiftedQrStep(int l, int k, float z, std::vector<float>& rv1);

  int passLimit_;
};

}  // namespace Calder
