// Gaussian kernel density estimate over the code vectors of a mixture, with
// one isotropic kernel variance. One thread at a time.
#pragma once

#include "statistics/MixtureOfGaussians.h"

class KernelMixture : public MixtureOfGaussians {
 public:
  KernelMixture(unsigned k, unsigned d) : MixtureOfGaussians(k, d) {}

  // A code vector chosen uniformly plus normal noise of kernelVariance;
  // throws 1 without code vectors.
  Array<double> drawFromKernels();
  // With kernelVariance 0: the fraction of code vectors equal to x.
  double kernelDensity(const Array<double>& x) const;
  // Standard deviation one sixth of the mean pairwise code distance; throws
  // 1 for fewer than two code vectors.
  void setKernelWidth();

  double kernelVariance = 0.0;
};
