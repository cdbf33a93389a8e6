#include "statistics/ArrayStatistics.h"

#include <cmath>
#include <vector>

namespace {

Array<double> shapedLike(const Array<double>& a) {
  Array<double> result;
  result.resize(a.dimensions(), a.numDimensions(), false);
  return Array<double>(result, true);
}

}  // namespace

Array<double> tensorProduct(const Array<double>& a, const Array<double>& b) {
  if (a.numDimensions() == 0) {
    if (a.size() == 1) return b * a[0];
    if (b.numDimensions() != 0) return Array<double>();
  }
  if (b.numDimensions() == 0) return b.size() == 1 ? a * b[0] : Array<double>();
  const unsigned p = a.numDimensions(), q = b.numDimensions();
  std::vector<unsigned> extents(a.dimensions(), a.dimensions() + p);
  extents.insert(extents.end(), b.dimensions(), b.dimensions() + q);
  Array<double> result;
  result.setDimensions(extents, false);
  if (result.size() == 0) return Array<double>(result, true);
  std::vector<unsigned> index(p + q, 0), aIndex(p), bIndex(q);
  for (;;) {
    std::copy(index.begin(), index.begin() + p, aIndex.begin());
    std::copy(index.begin() + p, index.end(), bIndex.begin());
    result.at(index) = a.at(aIndex) * b.at(bIndex);
    unsigned d = 0;
    for (; d < p + q; ++d) {
      if (++index[d] < extents[d]) break;
      index[d] = 0;
    }
    if (d == p + q) break;
  }
  return Array<double>(result, true);
}

Array<double> covarianceMatrix(const Array<double>& x) {
  const unsigned n = x.dimension(0), d = x.dimension(1);
  if (n == 0) throw 1;
  Array<double>& rows = const_cast<Array<double>&>(x);  // subArray views are only read
  Array<double> s(d), covariance(d, d);
  s.fill(0.0);
  covariance.fill(0.0);
  for (unsigned r = n; r-- > 0;) {
    const ArrayReference<double> row = rows.subArray(r);
    s += row;
    covariance += tensorProduct(row, row);
  }
  s /= double(n);
  covariance /= double(n);
  covariance -= tensorProduct(s, s);
  return Array<double>(covariance, true);
}

Array<double> correlationMatrix(const Array<double>& x) {
  Array<double> c = covarianceMatrix(x);
  const unsigned d = c.dimension(0);
  for (unsigned i = 0; i < d; ++i) {
    for (unsigned j = 0; j < i; ++j) {
      const double value = c(i, i) == 0 || c(j, j) == 0 ? 0.0 : c(i, j) / std::sqrt(c(j, j) * c(i, i));
      c(i, j) = c(j, i) = value;
    }
  }
  for (unsigned i = 0; i < d; ++i) c(i, i) = 1.0;
  return Array<double>(c, true);
}

double squaredDistance(const Array<double>& a, const Array<double>& b) {
  double sum = 0.0;
  for (unsigned i = a.size(); i-- > 0;) sum += sqr(a[i] - b[i]);
  return sum;
}

double distance(const Array<double>& a, const Array<double>& b) { return std::sqrt(squaredDistance(a, b)); }

Array<double> operator-(const Array<double>& a, const Array<double>& b) {
  Array<double> result = shapedLike(a);
  for (unsigned i = 0; i < a.size(); ++i) result[i] = a[i] - b[i];
  return Array<double>(result, true);
}

Array<double> operator/(const Array<double>& a, double s) {
  Array<double> result = shapedLike(a);
  for (unsigned i = 0; i < a.size(); ++i) result[i] = a[i] / s;
  return Array<double>(result, true);
}

Array<double> elementSqrt(const Array<double>& a) {
  Array<double> result = shapedLike(a);
  for (unsigned i = 0; i < a.size(); ++i) result[i] = std::sqrt(a[i]);
  return Array<double>(result, true);
}

Array<double> elementSquare(Array<double> a) {
  for (double& v : a) v *= v;
  return Array<double>(a, true);
}

Array<double> operator+(const Array<double>& a, const Array<double>& b) {
  Array<double> result = shapedLike(a);
  for (unsigned i = 0; i < a.size(); ++i) result[i] = a[i] + b[i];
  return Array<double>(result, true);
}

Array<double>& scaleInPlace(Array<double>& a, double s) {
  for (double& v : a) v *= s;
  return a;
}

double elementSum(const Array<double>& a) {
  double sum = 0.0;
  for (unsigned i = a.size(); i-- > 0;) sum += a[i];
  return sum;
}

Array<double> fillView(ArrayReference<double>& view, double value) {
  view.fill(value);
  return Array<double>(view);
}

Array<double> fillView(ArrayReference<double>&& view, double value) { return fillView(view, value); }

Array<double> assignView(ArrayReference<double>& target, const Array<double>& source) {
  target = source;
  return Array<double>(target);
}

Array<double> assignView(ArrayReference<double>&& target, const Array<double>& source) {
  return assignView(target, source);
}
