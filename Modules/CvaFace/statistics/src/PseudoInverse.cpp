#include "statistics/PseudoInverse.h"

#include "statistics/Svd.h"

namespace {

Array2D<double> transposed(const Array2D<double>& a) {
  const unsigned n = a.numRows(), m = a.numColumns();
  Array2D<double> t(m, n);
  for (unsigned i = 0; i < n; ++i)
    for (unsigned j = 0; j < m; ++j) t(j, i) = a(i, j);
  return t;
}

unsigned tallPseudoInverse(const Array2D<double>& a, Array2D<double>& result) {
  const unsigned n = a.numRows(), m = a.numColumns();
  Array2D<double> u, v;
  Array<double> w;
  svd(a, u, v, w);
  const unsigned rank = svdRank(a, u, v, w);
  for (unsigned i = 0; i < m; ++i) w[i] = i < rank ? 1.0 / w[i] : 0.0;
  for (unsigned j = 0; j < m; ++j)
    for (unsigned k = 0; k < n; ++k) {
      double sum = 0.0;
      for (unsigned l = 0; l < m; ++l) sum += v(j, l) * w[l] * u(k, l);
      result(j, k) = sum;
    }
  return rank;
}

}  // namespace

unsigned pseudoInverse(const Array2D<double>& a, Array2D<double>& result) {
  const unsigned n = a.numRows(), m = a.numColumns();
  result.resize(m, n, false);
  if (n == 0 || m == 0) return 0;
  if (n >= m) return tallPseudoInverse(a, result);
  const Array2D<double> t = transposed(a);
  Array2D<double> inverseOfTransposed;
  const unsigned rank = pseudoInverse(t, inverseOfTransposed);
  for (unsigned i = 0; i < m; ++i)
    for (unsigned j = 0; j < n; ++j) result(i, j) = inverseOfTransposed(j, i);
  return rank;
}

Array<double> pseudoInverse(const Array<double>& a) {
  Array2D<double> matrix;
  matrix = a;
  Array2D<double> result;
  pseudoInverse(matrix, result);
  Array<double> out;
  out = result;
  return Array<double>(out, true);
}
