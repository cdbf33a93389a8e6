#include "statistics/LinearRegression.h"

#include "statistics/ArrayStatistics.h"
#include "statistics/Svd.h"
#include "Rows.h"

namespace {

Array<double>& rowOf(const Array<double>& table, unsigned i, ArrayReference<double>& view) {
  view.rebind(rowOf(table, i));
  return view;
}

}  // namespace

LinearRegression::LinearRegression() {
  const unsigned zero = 0;
  sumX.resize(&zero, 1, false);
  sumY.resize(&zero, 1, false);
  reset();
}

void LinearRegression::reset() {
  dirty = true;
  count = 0;
  sumX.fill(0.0);
  sumY.fill(0.0);
  sumXX.fill(0.0);
  sumXY.fill(0.0);
}

void LinearRegression::add(const Array<double>& x, const Array<double>& y) {
  if (x.numDimensions() == 2) {
    ArrayReference<double> xRow, yRow;
    for (unsigned i = 0; i < x.dimension(0); ++i) add(rowOf(x, i, xRow), rowOf(y, i, yRow));
    return;
  }
  const unsigned newDx = lengthOf(x), newDy = lengthOf(y);
  if (newDx != dx() || newDy != dy()) {
    if (count != 0) throw 1;
    sumX.resize(&newDx, 1, false);
    sumY.resize(&newDy, 1, false);
    sumXX.resize(newDx, newDx, false);
    sumXY.resize(newDx, newDy, false);
    slope.resize(newDy, newDx, false);
    offset.resize(&newDy, 1, false);
    slope.fill(0.0);
    offset.fill(0.0);
    reset();
  }
  addOrRemove(x, y, 1.0);
}

void LinearRegression::remove(const Array<double>& x, const Array<double>& y) {
  if (x.numDimensions() == 2) {
    ArrayReference<double> xRow, yRow;
    for (unsigned i = 0; i < x.dimension(0); ++i) remove(rowOf(x, i, xRow), rowOf(y, i, yRow));
    return;
  }
  addOrRemove(x, y, -1.0);
}

void LinearRegression::addOrRemove(const Array<double>& x, const Array<double>& y, double sign) {
  if (sign > 0)
    ++count;
  else
    --count;
  for (unsigned l = 0; l < dy(); ++l) sumY[l] += sign * y[l];
  for (unsigned i = 0; i < dx(); ++i) {
    sumX[i] += sign * x[i];
    for (unsigned k = 0; k <= i; ++k) sumXX(i, k) += sign * x[i] * x[k];
    for (unsigned l = 0; l < dy(); ++l) sumXY(i, l) += sign * x[i] * y[l];
  }
  dirty = true;
}

void LinearRegression::fit() {
  if (!dirty || dx() == 0 || count == 0) return;
  const double n = count;
  const Array<double> meanX = sumX / n, meanY = sumY / n;
  Array2D<double> cxx(dx(), dx()), cxy(dx(), dy());
  for (unsigned j = 0; j < dx(); ++j) {
    for (unsigned i = 0; i <= j; ++i) cxx(j, i) = sumXX(j, i) / n - meanX[j] * meanX[i];
    for (unsigned k = 0; k < dy(); ++k) cxy(j, k) = sumXY(j, k) / n - meanX[j] * meanY[k];
  }
  Array<double> work;
  fitLinearMap(cxx, cxy, meanX, meanY, slope, offset, work);
  dirty = false;
}

void fitLinearMap(Array2D<double>& cxx, const Array2D<double>& cxy, const Array<double>& meanX,
                  const Array<double>& meanY, Array2D<double>& b, Array<double>& c, Array<double>& lambda) {
  Array2D<double> w;
  whitening(cxx, w, lambda);
  const unsigned dx = meanX.size(), dy = meanY.size();
  b.resize(dy, dx, false);
  c.resize(meanY, false);
  for (unsigned i = 0; i < dx; ++i)
    for (unsigned j = 0; j < dx; ++j) {
      double sum = 0.0;
      for (unsigned k = 0; k < dx; ++k) sum += w(i, k) * w(j, k);
      cxx(i, j) = sum;
    }
  for (unsigned r = 0; r < dy; ++r)
    for (unsigned i = 0; i < dx; ++i) {
      double sum = 0.0;
      for (unsigned j = 0; j < dx; ++j) sum += cxx(j, i) * cxy(j, r);
      b(r, i) = sum;
    }
  for (unsigned i = 0; i < dy; ++i) {
    double sum = 0.0;
    for (unsigned j = 0; j < dx; ++j) sum += b(i, j) * meanX[j];
    c[i] = meanY[i] - sum;
  }
}

void LinearRegression::predict(const Array<double>& x, Array<double>& out) {
  if (x.numDimensions() != 2) {
    predictOne(x, out);
    return;
  }
  const unsigned rows = x.dimension(0);
  out.resize(rows, dy(), false);
  ArrayReference<double> xRow, outRow;
  for (unsigned i = 0; i < rows; ++i) predictOne(rowOf(x, i, xRow), rowOf(out, i, outRow));
}

void LinearRegression::predictOne(const Array<double>& x, Array<double>& out) {
  const unsigned outputs = dy();
  out.resize(&outputs, 1, false);
  fit();
  for (unsigned i = 0; i < outputs; ++i) {
    double sum = offset[i];
    for (unsigned j = 0; j < dx(); ++j) sum += slope(i, j) * x[j];
    out[i] = sum;
  }
}

void LinearRegression::predictWithout(const Array<double>& x, const Array<double>& y, Array<double>& out) {
  if (x.numDimensions() != 2) {
    remove(x, y);
    predictOne(x, out);
    add(x, y);
    return;
  }
  out.resize(y, false);
  ArrayReference<double> xRow, yRow, outRow;
  for (unsigned i = 0; i < x.dimension(0); ++i)
    predictWithout(rowOf(x, i, xRow), rowOf(y, i, yRow), rowOf(out, i, outRow));
}

Array<double> LinearRegression::coefficients() {
  fit();
  Array<double> copy(slope);
  return Array<double>(copy, true);
}

Array<double> LinearRegression::intercept() {
  fit();
  Array<double> copy(offset);
  return Array<double>(copy, true);
}
