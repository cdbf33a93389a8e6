#include "statistics/KernelMixture.h"

#include <cmath>

#include "statistics/ArrayStatistics.h"
#include "statistics/Distributions.h"

Array<double> KernelMixture::drawFromKernels() {
  requireComponents();
  const unsigned k = numComponents(), dims = codeSize();
  const unsigned c = std::min(unsigned(defaultUniform.rng->uniform() * k), k - 1);
  Array<double> out(dims);
  for (unsigned j = dims; j-- > 0;) out[j] = defaultNormal.drawWith(codes(c, j), kernelVariance);
  return out;
}

double KernelMixture::kernelDensity(const Array<double>& x) const {
  const unsigned k = numComponents();
  double sum = 0.0;
  if (k == 0) return 0.0;
  if (kernelVariance == 0.0) {
    for (unsigned c = 0; c < k; ++c) sum += squaredDistance(x, code(c)) == 0.0 ? 1.0 : 0.0;
    return sum / k;
  }
  for (unsigned c = 0; c < k; ++c) sum += std::exp(-squaredDistance(x, code(c)) / (2 * kernelVariance));
  return sum / (std::sqrt(kernelVariance) * 2.5066282746310007 * k);
}

void KernelMixture::setKernelWidth() {
  const unsigned k = numComponents();
  if (k < 2) throw 1;
  double sum = 0.0;
  for (unsigned i = 1; i < k; ++i)
    for (unsigned j = 0; j < i; ++j) sum += distance(code(i), code(j));
  const double spread = sum / (3.0 * k * (k - 1));
  kernelVariance = spread * spread;
}
