#include "statistics/PrincipalComponents.h"

#include "statistics/ArrayStatistics.h"
#include "statistics/Eigen.h"
#include "statistics/Svd.h"
#include "Rows.h"

void PrincipalComponents::reset() {
  dirty = true;
  count = 0;
  sum.fill(0.0);
  scatter.fill(0.0);
}

void PrincipalComponents::add(const Array<double>& x) {
  if (x.numDimensions() == 2) {
    for (unsigned r = 0; r < x.dimension(0); ++r) add(rowOf(x, r));
    return;
  }
  const unsigned a = lengthOf(x);
  if (a != d()) {
    if (count != 0) throw 1;
    sum.resize(&a, 1, false);
    scatter.resize(a, a, false);
    sum.fill(0.0);
    scatter.fill(0.0);
  }
  ++count;
  for (unsigned i = 0; i < d(); ++i) {
    sum[i] += x[i];
    for (unsigned j = 0; j <= i; ++j) scatter(i, j) += x[i] * x[j];
  }
  dirty = true;
}

void PrincipalComponents::fit() {
  if (!dirty || d() == 0 || count == 0) return;
  const double n = count;
  Array2D<double> c(d(), d());
  for (unsigned j = 0; j < d(); ++j)
    for (unsigned i = 0; i <= j; ++i) c(j, i) = (scatter(j, i) - (sum[j] / n) * sum[i]) / n;
  const unsigned dims = d();
  lambdas.resize(&dims, 1, false);
  if (whiten)
    whitening(c, basisColumns, lambdas);
  else
    symmetricEigen(c, basisColumns, lambdas);
  dirty = false;
}

void PrincipalComponents::requireSamples() const {
  if (d() == 0 || count == 0) throw 1;
}

void PrincipalComponents::transform(const Array<double>& x, Array<double>& out, unsigned k) {
  requireSamples();
  if (x.numDimensions() == 2) {
    const unsigned columns = x.dimension(1);
    if (k == 0 || k > columns) k = columns;
    out.resize(x.dimension(0), k, false);
    ArrayReference<double> outRow;
    for (unsigned r = 0; r < x.dimension(0); ++r) {
      outRow.rebind(out.subArray(r));
      transform(rowOf(x, r), outRow, k);
    }
    return;
  }
  fit();
  if (k == 0 || k > lengthOf(x)) k = lengthOf(x);
  out.resize(&k, 1, false);
  const Array<double> z = centre ? x - sum / double(count) : Array<double>(x);
  for (unsigned j = 0; j < k; ++j) {
    double value = 0.0;
    for (unsigned i = 0; i < d(); ++i) value += basisColumns(i, j) * z[i];
    out[j] = value;
  }
}

void PrincipalComponents::inverseTransform(const Array<double>& y, Array<double>& out, unsigned k) {
  requireSamples();
  if (y.numDimensions() == 2) {
    if (k == 0) k = y.dimension(1);
    out.resize(y.dimension(0), d(), false);
    ArrayReference<double> outRow;
    for (unsigned r = 0; r < y.dimension(0); ++r) {
      outRow.rebind(out.subArray(r));
      inverseTransform(rowOf(y, r), outRow, k);
    }
    return;
  }
  fit();
  if (k == 0) k = lengthOf(y);
  const unsigned dims = d();
  out.resize(&dims, 1, false);
  for (unsigned i = 0; i < dims; ++i) {
    double value = 0.0;
    for (unsigned j = 0; j < k; ++j) value += basisColumns(i, j) * y[j] * (whiten ? lambdas[j] : 1.0);
    out[i] = value + (centre ? sum[i] / count : 0.0);
  }
}

Array<double> PrincipalComponents::basis() {
  fit();
  Array<double> copy(basisColumns);
  return Array<double>(copy, true);
}

Array<double> PrincipalComponents::eigenvalues() {
  fit();
  Array<double> copy(lambdas);
  return Array<double>(copy, true);
}
