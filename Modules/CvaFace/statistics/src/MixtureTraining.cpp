#include <cmath>
#include <tuple>
#include <vector>

#include "statistics/ArrayStatistics.h"
#include "statistics/Distributions.h"
#include "statistics/MixtureOfGaussians.h"
#include "Rows.h"

namespace {

constexpr double kTrainingFloor = 1e-100;
constexpr double kTrainingTwoPi = 6.283185307179586;

unsigned trainingRowsOf(const Array<double>& data) { return data.numDimensions() == 2 ? data.dimension(0) : 0; }

}  // namespace

struct MixtureOfGaussians::Moments {
  Array<double> s0, s1, s2;
  double logL = 0.0;

  Moments(unsigned k, unsigned d) : s0(k), s1(k, d), s2(k, d) {
    s0.fill(0.0);
    s1.fill(0.0);
    s2.fill(0.0);
  }
};

double MixtureOfGaussians::componentDensityWithNoise(const Array<double>& x, const Array<double>& s, unsigned k,
                                                     double threshold) const {
  double q = 0.0, p = 1.0;
  unsigned used = 0;
  for (unsigned d = x.size(); d-- > 0;) {
    if (!(s[d] < threshold)) continue;
    const double t = variances(k, d) + s[d];
    q += (x[d] - codes(k, d)) * (x[d] - codes(k, d)) / std::max(t, kTrainingFloor);
    if (p < 1e50 && t < 1e50) p *= t;
    ++used;
  }
  if (used == 0) return 1.0;
  return std::exp(-q / 2) / std::sqrt(std::max(p, kTrainingFloor) * std::pow(kTrainingTwoPi, double(used)));
}

double MixtureOfGaussians::densityWithNoise(const Array<double>& x, const Array<double>& s, double threshold) const {
  double sum = 0.0;
  for (unsigned k = 0; k < numComponents(); ++k) sum += weights[k] * componentDensityWithNoise(x, s, k, threshold);
  return sum;
}

double MixtureOfGaussians::logLikelihoodWithNoise(const Array<double>& data, const Array<double>& noise,
                                                  double threshold) const {
  double sum = 0.0;
  for (unsigned n = trainingRowsOf(data); n-- > 0;)
    sum += std::log(std::max(densityWithNoise(rowOf(data, n), rowOf(noise, n), threshold), kTrainingFloor));
  return sum;
}

void MixtureOfGaussians::initializeFromData(const Array<double>& data) {
  const unsigned n = trainingRowsOf(data), dims = codeSize(), k = numComponents();
  if (n == 0) return;
  std::vector<double> lo(dims), hi(dims), mean(dims, 0.0), spread(dims, 0.0);
  for (unsigned d = 0; d < dims; ++d) lo[d] = hi[d] = data(0, d);
  for (unsigned r = 0; r < n; ++r)
    for (unsigned d = 0; d < dims; ++d) {
      const double v = data(r, d);
      lo[d] = std::min(lo[d], v);
      hi[d] = std::max(hi[d], v);
      mean[d] += v;
      spread[d] += v * v;
    }
  for (unsigned d = 0; d < dims; ++d) {
    mean[d] /= n;
    spread[d] = spread[d] / n - mean[d] * mean[d];
  }
  weights.fill(1.0 / k);
  for (unsigned c = k; c-- > 0;)
    for (unsigned d = dims; d-- > 0;) {
      codes(c, d) = lo[d] + draw01() * (hi[d] - lo[d]);
      variances(c, d) = 0.5 * spread[d] + draw01() * (2 * spread[d] - 0.5 * spread[d]);
    }
}

void MixtureOfGaussians::initializeFromData(const Array<double>& inputs, const Array<double>& outputs) {
  Array<double> joined;
  joinColumns(inputs, outputs, joined);
  initializeFromData(joined);
}

void MixtureOfGaussians::initializeVariances() {
  const unsigned k = numComponents(), dims = codeSize();
  for (unsigned i = 0; i < k; ++i) {
    double q = 0.0;
    for (unsigned j = i + 1; j < k; ++j) {
      const double s = squaredDistance(code(j), code(i));
      if (q == 0.0 || s < q) q = s;
    }
    if (q == 0.0) q = 1.0;
    for (unsigned d = 0; d < dims; ++d) variances(i, d) = q;
  }
  weights.fill(1.0 / k);
}

void MixtureOfGaussians::fitByKMeans(const Array<double>& data, double tol, unsigned maxIter) {
  if (numComponents() == 1) {
    // A fit stopped by maxIter is still the fit; this trainer reports no convergence.
    std::ignore = train(data);
    return;
  }
  CodeBook::train(data, tol, maxIter);
  initializeVariances();
}

void MixtureOfGaussians::fitByKMeans(const Array<double>& inputs, const Array<double>& outputs, double tol,
                                     unsigned maxIter) {
  Array<double> joined;
  joinColumns(inputs, outputs, joined);
  fitByKMeans(joined, tol, maxIter);
}

double MixtureOfGaussians::responsibilities(const Array<double>& x, double power, std::vector<double>& r) const {
  const unsigned k = numComponents();
  r.assign(k, 0.0);
  double z = 0.0;
  for (unsigned c = k; c-- > 0;) {
    const double t = weights[c] * componentDensity(x, c);
    z += r[c] = power < 1 ? std::pow(t, power) : t;
  }
  return std::max(z, kTrainingFloor);
}

MixtureOfGaussians::Moments MixtureOfGaussians::expectation(const Array<double>& data, double power) const {
  const unsigned k = numComponents(), dims = codeSize();
  Moments m(k, dims);
  std::vector<double> r;
  for (unsigned n = trainingRowsOf(data); n-- > 0;) {
    const ArrayReference<double> x = rowOf(data, n);
    const double z = responsibilities(x, power, r);
    m.logL += std::log(z);
    for (unsigned c = k; c-- > 0;) {
      const double rc = r[c] / z;
      m.s0[c] += rc;
      for (unsigned d = 0; d < dims; ++d) {
        m.s1(c, d) += rc * x[d];
        m.s2(c, d) += rc * x[d] * x[d];
      }
    }
  }
  return m;
}

void MixtureOfGaussians::maximization(const Moments& m, unsigned n, double varianceFloor, double relaxation) {
  const unsigned k = numComponents(), dims = codeSize();
  if (relaxation <= 1.0) {
    for (unsigned c = k; c-- > 0;) {
      weights[c] = m.s0[c] / n;
      if (!(m.s0[c] > kTrainingFloor)) continue;
      for (unsigned d = 0; d < dims; ++d) {
        codes(c, d) = m.s1(c, d) / m.s0[c];
        const double v = m.s2(c, d) / m.s0[c] - codes(c, d) * codes(c, d);
        variances(c, d) = v < varianceFloor ? varianceFloor : v;
      }
    }
    return;
  }
  const double eta = relaxation;
  for (double& v : codes) v *= 1 - eta;
  for (double& v : variances) v *= 1 - eta;
  for (unsigned c = k; c-- > 0;) {
    if (!(m.s0[c] > kTrainingFloor)) continue;
    for (unsigned d = 0; d < dims; ++d) {
      codes(c, d) += eta * m.s1(c, d) / m.s0[c];
      variances(c, d) += eta * (m.s2(c, d) / m.s0[c] - codes(c, d) * codes(c, d));
      if (varianceFloor > variances(c, d)) variances(c, d) = varianceFloor;
    }
  }
  for (unsigned c = 0; c < k; ++c) weights[c] = weights[c] * (1 - eta) + eta * m.s0[c] / n;
}

bool MixtureOfGaussians::converged(double logL, double& previous, double tol) {
  if (2 * (logL - previous) / std::fabs(logL + previous) < tol) return true;
  previous = logL;
  return false;
}

bool MixtureOfGaussians::iterateEm(double tol, unsigned maxIter, const std::function<double()>& iteration) {
  double previous = -1e30;
  bool done = false;
  for (unsigned i = 0; i < maxIter && !done; ++i) done = converged(iteration(), previous, tol);
  normalizeWeights();
  return done;
}

bool MixtureOfGaussians::runEm(const Array<double>& data, double tol, unsigned maxIter, double varianceFloor,
                               double relaxation, double power) {
  const unsigned n = trainingRowsOf(data);
  if (n == 0) return false;
  return iterateEm(tol, maxIter, [&] {
    const Moments m = expectation(data, power);
    maximization(m, n, varianceFloor, relaxation);
    return m.logL;
  });
}

void MixtureOfGaussians::fitSingleComponent(const Array<double>& data) {
  const unsigned n = trainingRowsOf(data), dims = codeSize();
  weights[0] = 1.0;
  for (unsigned d = 0; d < dims; ++d) {
    double s1 = 0.0, s2 = 0.0;
    for (unsigned r = 0; r < n; ++r) {
      s1 += data(r, d);
      s2 += data(r, d) * data(r, d);
    }
    codes(0, d) = s1 / n;
    variances(0, d) = s2 / n - codes(0, d) * codes(0, d);
  }
}

bool MixtureOfGaussians::train(const Array<double>& data, double tol, unsigned maxIter, double varianceFloor,
                               double relaxation, double power) {
  if (trainingRowsOf(data) == 0) return false;
  if (numComponents() == 1) {
    fitSingleComponent(data);
    return true;
  }
  return runEm(data, tol, maxIter, varianceFloor, relaxation, power);
}

void MixtureOfGaussians::trainUnchecked(const Array<double>& data, double, double tol, unsigned maxIter,
                                        double varianceFloor, double relaxation, double power) {
  // A fit stopped by maxIter is still the fit; this trainer reports no convergence.
  std::ignore = runEm(data, tol, maxIter, varianceFloor, relaxation, power);
}

void MixtureOfGaussians::trainAnnealed(const Array<double>& data, double tol, unsigned maxIter, double varianceFloor,
                                       double relaxation, double startPower, double factor) {
  if (!(startPower > 0) || !(factor > 1)) throw 1;
  for (double power = startPower; power <= 1; power *= factor)
    // A fit stopped by maxIter is still the fit; this trainer reports no convergence.
    std::ignore = train(data, tol, maxIter, varianceFloor, relaxation, power);
}

void MixtureOfGaussians::trainMasked(const Array<double>& data, const Array<bool>& weightMask,
                                     const Array<bool>& meanMask, const Array<bool>& varianceMask, double tol,
                                     unsigned maxIter, double varianceFloor) {
  const unsigned n = trainingRowsOf(data), k = numComponents(), dims = codeSize();
  if (n == 0) return;
  std::vector<double> r;
  // A fit stopped by maxIter is still the fit; this trainer reports no convergence.
  std::ignore = iterateEm(tol, maxIter, [&] {
    Moments m(k, dims);
    for (unsigned row = n; row-- > 0;) {
      const ArrayReference<double> x = rowOf(data, row);
      double sum = 0.0;
      for (unsigned c = k; c-- > 0;) sum += weights[c] * componentDensity(x, c);
      const double z = responsibilities(x, 1.0, r);
      m.logL += std::log(sum);
      for (unsigned c = k; c-- > 0;) {
        const double rc = r[c] / z;
        m.s0[c] += rc;
        for (unsigned d = 0; d < dims; ++d) {
          m.s1(c, d) += rc * x[d];
          m.s2(c, d) += rc * x[d] * x[d];
        }
      }
    }
    for (unsigned c = k; c-- > 0;) {
      if (weightMask[c]) weights[c] = m.s0[c] / n;
      if (!(m.s0[c] > kTrainingFloor)) continue;
      for (unsigned d = 0; d < dims; ++d) {
        const double mean = m.s1(c, d) / m.s0[c];
        if (meanMask(c, d)) codes(c, d) = mean;
        if (varianceMask(c, d)) variances(c, d) = std::max(m.s2(c, d) / m.s0[c] - mean * mean, varianceFloor);
      }
    }
    return m.logL;
  });
}

void MixtureOfGaussians::trainJackknife(const Array<double>& data, double tol, unsigned maxIter,
                                        double varianceFloor, double power) {
  const unsigned n = trainingRowsOf(data), k = numComponents(), dims = codeSize();
  if (n == 0) return;
  if (k == 1) {
    fitSingleComponent(data);
    return;
  }
  if (n < 2) {
    // A fit stopped by maxIter is still the fit; this trainer reports no convergence.
    std::ignore = runEm(data, tol, maxIter, varianceFloor, 1.0, power);
    return;
  }
  std::vector<double> r;
  // A fit stopped by maxIter is still the fit; this trainer reports no convergence.
  std::ignore = iterateEm(tol, maxIter, [&] {
    const Moments m = expectation(data, power);
    Array<double> a(k, dims), b(k, dims), w(m.s0);
    // A component whose responsibility rests on one row keeps the plain estimate.
    std::vector<bool> correctable(k, true);
    for (unsigned c = 0; c < k; ++c)
      for (unsigned d = 0; d < dims; ++d) {
        a(c, d) = n * m.s1(c, d) / m.s0[c];
        b(c, d) = n * m.s2(c, d) / m.s0[c];
      }
    for (unsigned row = n; row-- > 0;) {
      const ArrayReference<double> x = rowOf(data, row);
      const double z = responsibilities(x, power, r);
      for (unsigned c = 0; c < k; ++c) {
        const double rc = r[c] / z;
        w[c] -= (m.s0[c] - rc) / n;
        const double scale = (m.s0[c] - rc) * n / (n - 1);
        if (scale == 0.0) correctable[c] = false;
        for (unsigned d = 0; d < dims; ++d) {
          a(c, d) -= (m.s1(c, d) - x[d] * rc) / scale;
          b(c, d) -= (m.s2(c, d) - x[d] * x[d] * rc) / scale;
        }
      }
    }
    for (unsigned c = 0; c < k; ++c) {
      weights[c] = w[c];
      if (!(m.s0[c] > kTrainingFloor)) continue;
      for (unsigned d = 0; d < dims; ++d) {
        const double mean = correctable[c] ? a(c, d) : m.s1(c, d) / m.s0[c];
        const double second = correctable[c] ? b(c, d) : m.s2(c, d) / m.s0[c];
        codes(c, d) = mean;
        variances(c, d) = std::max(second - mean * mean, varianceFloor);
      }
    }
    return m.logL;
  });
}

void MixtureOfGaussians::trainNoisy(const Array<double>& data, const Array<double>& noise, double tol,
                                    unsigned maxIter, double varianceFloor, double missingThreshold) {
  const unsigned n = trainingRowsOf(data), k = numComponents(), dims = codeSize();
  if (n == 0) return;
  std::vector<double> r(k);
  // Responsibilities of row i with its noise; adds log Z to logL.
  auto assign = [&](unsigned i, double& logL) {
    const ArrayReference<double> x = rowOf(data, i), s = rowOf(noise, i);
    double z = 0.0;
    for (unsigned c = k; c-- > 0;) z += r[c] = weights[c] * componentDensityWithNoise(x, s, c, missingThreshold);
    z = std::max(z, kTrainingFloor);
    logL += std::log(z);
    for (double& rc : r) rc /= z;
  };
  // A fit stopped by maxIter is still the fit; this trainer reports no convergence.
  std::ignore = iterateEm(tol, maxIter, [&] {
    Moments m(k, dims);
    for (unsigned i = n; i-- > 0;) {
      assign(i, m.logL);
      for (unsigned c = k; c-- > 0;) {
        m.s0[c] += r[c];
        for (unsigned d = 0; d < dims; ++d) {
          const double x = data(i, d), s = noise(i, d), v = variances(c, d), mu = codes(c, d);
          m.s1(c, d) += r[c] * (s < missingThreshold ? (v * x + mu * s) / (v + s) : mu);
        }
      }
    }
    for (unsigned c = 0; c < k; ++c)
      if (m.s0[c] > kTrainingFloor)
        for (unsigned d = 0; d < dims; ++d) codes(c, d) = m.s1(c, d) / m.s0[c];
    for (unsigned i = n; i-- > 0;) {
      assign(i, m.logL);
      for (unsigned c = k; c-- > 0;)
        for (unsigned d = 0; d < dims; ++d) {
          const double x = data(i, d), s = noise(i, d), v = variances(c, d), mu = codes(c, d);
          const double shift = (v * x + s * mu) / (v + s) - mu;
          m.s2(c, d) += r[c] * (s < missingThreshold ? v * s / (v + s) + shift * shift : v);
        }
    }
    for (unsigned c = 0; c < k; ++c)
      if (m.s0[c] > kTrainingFloor)
        for (unsigned d = 0; d < dims; ++d) variances(c, d) = std::max(m.s2(c, d) / m.s0[c], varianceFloor);
    weights = m.s0 / double(n);
    return m.logL;
  });
}

void MixtureOfGaussians::trainStochastic(const Array<double>& data, double tol, unsigned maxIter,
                                         double varianceFloor, double relaxation) {
  const unsigned n = trainingRowsOf(data), k = numComponents(), dims = codeSize();
  if (n == 0) return;
  if (k == 1) {
    // A fit stopped by maxIter is still the fit; this trainer reports no convergence.
    std::ignore = train(data);
    return;
  }
  // A fit stopped by maxIter is still the fit; this trainer reports no convergence.
  std::ignore = iterateEm(tol, maxIter, [&] {
    Moments m(k, dims);
    for (unsigned row = n; row-- > 0;) {
      const ArrayReference<double> x = rowOf(data, row);
      const unsigned c = drawPosteriorComponent(x);
      m.s0[c] += 1;
      for (unsigned d = 0; d < dims; ++d) {
        m.s1(c, d) += x[d];
        m.s2(c, d) += x[d] * x[d];
      }
    }
    m.logL = dataLogLikelihood(data);
    maximization(m, n, varianceFloor, relaxation);
    return m.logL;
  });
}

void MixtureOfGaussians::updateOnline(const Array<double>& x, double rate, double power) {
  const unsigned k = numComponents(), dims = codeSize();
  std::vector<double> r(k);
  double z = 0.0;
  for (unsigned c = k; c-- > 0;) z += r[c] = std::pow(componentDensity(x, c) * weights[c], power);
  z = std::max(z, kTrainingFloor);
  for (unsigned c = k; c-- > 0;) {
    const double g = rate * r[c] / z;
    weights[c] += g - rate * weights[c];
    for (unsigned d = dims; d-- > 0;) {
      codes(c, d) += (x[d] - codes(c, d)) * g;
      variances(c, d) += ((x[d] - codes(c, d)) * (x[d] - codes(c, d)) - variances(c, d)) * g;
    }
  }
}

void MixtureOfGaussians::trainOnline(const Array<double>& data, double rate0, double rate1, double power0,
                                     double power1, unsigned steps) {
  const unsigned n = trainingRowsOf(data);
  if (n == 0) return;
  for (unsigned i = 1; i <= steps; ++i) {
    const auto row = std::min(unsigned(defaultDiscreteUniform.rng->uniform() * n), n - 1);
    const double t = double(i) / steps;
    updateOnline(rowOf(data, row), rate0 * std::pow(rate1 / rate0, t), power0 * std::pow(power1 / power0, t));
  }
}
