// Random variables of the statistics library and the generator they share.
// RNG is a combined multiplicative congruential generator with three 32-bit
// state words; defaultRNG is the process-wide instance (state of seed 1).
// Nothing here locks: callers drawing from several threads serialise draws.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "statistics/Array.h"
#include "statistics/Numeric.h"

class RNG {
 public:
  // constexpr so that defaultRNG is set before any constructor runs.
  constexpr explicit RNG(int s) { seed(s); }
  virtual ~RNG() = default;

  constexpr void seed(int s) {
    const auto bits = std::uint32_t(s);
    s1 = (bits & 0xffu) + 1;
    s2 = ((bits >> 8) & 0xffu) + 10000;
    s3 = ((bits >> 16) & 0xffffu) + 3000;
  }
  double next();
  virtual double uniform() { return next(); }

  std::uint32_t s1 = 0, s2 = 0, s3 = 0;
};

extern RNG defaultRNG;


// A random quantity of type T: draws, densities (probabilities for discrete
// T) and Monte-Carlo estimates of entropy and divergence.
template <class T>
class RandomVar {
 public:
  explicit RandomVar(RNG* g) : rng(g) {}
  RandomVar(const RandomVar&) = default;
  virtual ~RandomVar() = default;

  virtual T draw() = 0;
  virtual double density(const T& x) const = 0;
  virtual void seed(int s) { rng->seed(s); }
  virtual double entropy();
  // Kullback-Leibler divergence of q from this variable.
  virtual double divergence(const RandomVar& q);
  virtual double logLikelihood(const std::vector<T>& samples) const;

  RNG* rng;
  unsigned nSamples = 10000;
};

// Vector-valued variables: the base of the mixture models.
template <class T>
class RandomVector;

template <>
class RandomVector<double> : public RandomVar<Array<double>> {
 public:
  explicit RandomVector(RNG* g) : RandomVar<Array<double>>(g) {}
  RandomVector(const RandomVector&) = default;
  ~RandomVector() override = default;
};

class Normal : public RandomVar<double> {
 public:
  Normal(double meanA, double variance, RNG* g = &defaultRNG)
      : RandomVar<double>(g), mean(meanA), sigma(std::sqrt(variance)) {}
  Normal(const Normal&) = default;

  double draw() override;
  double density(const double& x) const override;
  void seed(int s) override;
  // A draw from N(m, v) made from one draw of this variable.
  double drawWith(double m, double v);

  double mean;
  double sigma;
  bool haveSpare = false;
  double spare = 0;

 protected:
  // A standard normal deviate: the waiting one, or a new polar pair.
  double standardDeviate();
};

class Uniform : public RandomVar<double> {
 public:
  Uniform(double lowA, double highA, RNG* g = &defaultRNG) : RandomVar<double>(g), low(lowA), high(highA) {}
  Uniform(const Uniform&) = default;

  double draw() override { return low + rng->uniform() * (high - low); }
  double drawWith(double a, double b) { return a + rng->uniform() * (b - a); }
  double density(const double& x) const override { return low <= x && x < high ? 1.0 / (high - low) : 0.0; }

  double low;
  double high;
};

extern template class RandomVar<double>;
extern template class RandomVar<bool>;
extern template class RandomVar<std::int32_t>;
extern template class RandomVar<Array<double>>;
