#include <algorithm>
#include <cmath>

#include "statistics/ArrayStatistics.h"
#include "statistics/MixtureOfGaussians.h"
#include "Rows.h"

namespace {

Array<unsigned> marginalCoordinates(std::initializer_list<unsigned> list) {
  Array<unsigned> coordinates(unsigned(list.size()));
  std::copy(list.begin(), list.end(), coordinates.begin());
  return coordinates;
}

}  // namespace

MixtureOfGaussians MixtureOfGaussians::marginal(const Array<unsigned>& coordinates) const {
  const unsigned k = numComponents(), l = coordinates.size();
  MixtureOfGaussians result(k, l);
  for (unsigned i = 0; i < k; ++i) {
    result.weights[i] = weights[i];
    for (unsigned j = 0; j < l; ++j) {
      result.codes(i, j) = codes(i, coordinates[j]);
      result.variances(i, j) = variances(i, coordinates[j]);
    }
  }
  return result;
}

MixtureOfGaussians MixtureOfGaussians::marginal(unsigned d0) const { return marginal(marginalCoordinates({d0})); }
MixtureOfGaussians MixtureOfGaussians::marginal(unsigned d0, unsigned d1) const {
  return marginal(marginalCoordinates({d0, d1}));
}
MixtureOfGaussians MixtureOfGaussians::marginal(unsigned d0, unsigned d1, unsigned d2) const {
  return marginal(marginalCoordinates({d0, d1, d2}));
}

Array<double> MixtureOfGaussians::mixtureMean() const {
  const unsigned k = numComponents();
  if (k == 0) return Array<double>();
  Array<double> mean = weights[0] * rowOf(codes, 0);
  for (unsigned i = k; i-- > 1;) mean += weights[i] * rowOf(codes, i);
  return mean;
}

Array<double> MixtureOfGaussians::mixtureVariance() const {
  const unsigned k = numComponents();
  if (k == 0) return Array<double>();
  const Array<double> mu = mixtureMean();
  auto term = [&](unsigned i) { return weights[i] * (rowOf(variances, i) + elementSquare(rowOf(codes, i) - mu)); };
  Array<double> variance = term(0);
  for (unsigned i = k; i-- > 1;) variance += term(i);
  return variance;
}

Array<double> MixtureOfGaussians::estimateLatent(const Array<double>& x, const Array<double>& A,
                                                 const Array<double>& b) const {
  constexpr double exponentLimit = 230.259;
  const unsigned n = x.size(), dims = codeSize();
  double weighted = 0.0, total = 0.0;
  for (unsigned k = 0; k < numComponents(); ++k) {
    double product = 1.0, a = 0.0, g = 0.0, h = 0.0;
    for (unsigned d = 0; d < dims; ++d) {
      double s = b[d] - codes(k, d);
      for (unsigned i = 0; i < n; ++i) s += A(d, i) * x[i];
      const double e = A(d, n), v = variances(k, d);
      product *= v;
      a += e * e / v;
      g += s * e / v;
      h += s * s / v;
    }
    const double exponent = std::clamp((g * g / a - h) / 2, -exponentLimit, exponentLimit);
    const double beta = weights[k] * std::exp(exponent) / std::sqrt(product * a);
    weighted += beta * (-g / a);
    total += beta;
  }
  Array<double> result(1u);
  result[0] = total > 0 ? weighted / total : 1.0;
  return result;
}
