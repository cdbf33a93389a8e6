#include "statistics/Eigen.h"
#include "statistics/Svd.h"

void generalizedSymmetricEigen(Array2D<double>& a, Array2D<double>& b, Array2D<double>& w,
                               Array<double>& eigenvalues, const unsigned& count) {
  Array<double> bEigenvalues;
  whitening(b, w, bEigenvalues);
  const unsigned n = a.dimension(0);
  for (unsigned i = 0; i < n; ++i)
    for (unsigned j = 0; j < i; ++j) a(j, i) = a(i, j);
  for (unsigned i = 0; i < n; ++i)
    for (unsigned j = 0; j < n; ++j) {
      double sum = 0.0;
      for (unsigned k = 0; k < n; ++k) sum += w(k, i) * a(k, j);
      b(i, j) = sum;
    }
  for (unsigned i = 0; i < n; ++i)
    for (unsigned j = 0; j <= i; ++j) {
      double sum = 0.0;
      for (unsigned k = 0; k < n; ++k) sum += b(i, k) * w(k, j);
      a(i, j) = sum;
    }
  symmetricEigen(a, b, eigenvalues);
  for (unsigned j = 0; j < count; ++j)
    for (unsigned i = 0; i < n; ++i) {
      double sum = 0.0;
      for (unsigned k = 0; k < n; ++k) sum += w(i, k) * b(k, j);
      a(j, i) = sum;
    }
  for (unsigned j = 0; j < count; ++j)
    for (unsigned i = 0; i < n; ++i) w(j, i) = a(j, i);
}
