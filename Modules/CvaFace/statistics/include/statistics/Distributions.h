// Ready-made random variables on the library's generators, the eight
// default variables (all on defaultRNG) and their reseeding. Densities of
// continuous variables are those of the values `draw` produces; discrete
// variables give probabilities. Non-finite intermediate values convert to
// integers by saturation (NaN gives 0).
#pragma once

#include <cstdint>

#include "statistics/RandomVar.h"

class Bernoulli : public RandomVar<bool> {
 public:
  explicit Bernoulli(double pA, RNG* g = &defaultRNG) : RandomVar<bool>(g), p(pA) {}
  bool draw() override { return drawWith(p); }
  bool drawWith(double pA) { return rng->uniform() < pA; }
  double density(const bool& x) const override { return x ? p : 1 - p; }
  double p;
};

class Binomial : public RandomVar<std::int32_t> {
 public:
  Binomial(std::int32_t nA, double pA, RNG* g = &defaultRNG) : RandomVar<std::int32_t>(g), n(nA), p(pA) {}
  std::int32_t draw() override { return drawWith(n, p); }
  std::int32_t drawWith(std::int32_t nA, double pA);
  double density(const std::int32_t& k) const override { return probability(k); }
  double probability(std::int32_t k) const;
  std::int32_t n;
  double p;
};

class DiscreteUniform : public RandomVar<std::int32_t> {
 public:
  DiscreteUniform(std::int32_t lowA, std::int32_t highA, RNG* g = &defaultRNG)
      : RandomVar<std::int32_t>(g), low(lowA), high(highA) {}
  std::int32_t draw() override { return drawWith(low, high); }
  std::int32_t drawWith(std::int32_t a, std::int32_t b);
  double density(const std::int32_t& x) const override;
  std::int32_t low, high;
};

class Geometric : public RandomVar<std::int32_t> {
 public:
  explicit Geometric(double pA, RNG* g = &defaultRNG) : RandomVar<std::int32_t>(g), p(pA) {}
  std::int32_t draw() override { return drawWith(p); }
  std::int32_t drawWith(double pA);
  double density(const std::int32_t& x) const override;
  double p;
};

// Difference of two geometric draws.
class DiffGeometric : public Geometric {
 public:
  explicit DiffGeometric(double pA) : Geometric(pA) {}
  std::int32_t draw() override { return drawWith(p); }
  std::int32_t drawWith(double pA);
  double density(const std::int32_t& x) const override;
};

class Poisson : public RandomVar<std::int32_t> {
 public:
  explicit Poisson(double lambdaA, RNG* g = &defaultRNG) : RandomVar<std::int32_t>(g), lambda(lambdaA) {}
  std::int32_t draw() override;
  double density(const std::int32_t& x) const override;
  double lambda;
};

class Cauchy : public RandomVar<double> {
 public:
  Cauchy() : RandomVar<double>(&defaultRNG) {}
  double draw() override;
  double density(const double& x) const override;
};

// Gamma variable with integer shape k and rate a fitted to a mean and variance.
class Erlang : public RandomVar<double> {
 public:
  Erlang(double meanA, double varianceA, RNG* g = &defaultRNG);
  double draw() override { return drawWith(k, a); }
  double drawWith(std::int32_t kA, double aA);
  double density(const double& x) const override;
  void update();
  double mean, variance;
  std::int32_t k = 0;
  double a = 0;
};

// Two-branch exponential mixture with the given mean and variance.
class HyperGeometric : public RandomVar<double> {
 public:
  HyperGeometric(double meanA, double varianceA, RNG* g = &defaultRNG);
  double draw() override;
  double density(const double& x) const override;
  void setMean(double meanA);
  void setVariance(double varianceA);
  void update();
  double mean, variance, p = 0;
};

// exp of a normal variable; mean and variance are those of the variable itself.
class LogNormal : public Normal {
 public:
  LogNormal(double meanA, double varianceA, RNG* g = &defaultRNG);
  double draw() override;
  double density(const double& x) const override;
  void setMean(double meanA);
  void setVariance(double varianceA);
  void update();
  double drawWith(double meanA, double varianceA);
  double targetMean, targetVariance;
};

class NegExponential : public RandomVar<double> {
 public:
  explicit NegExponential(double thetaA, RNG* g = &defaultRNG) : RandomVar<double>(g), theta(thetaA) {}
  double draw() override { return drawWith(theta); }
  double drawWith(double thetaA);
  double density(const double& x) const override;
  double theta;
};

class Weibull : public RandomVar<double> {
 public:
  Weibull(double alphaA, double betaA, RNG* g = &defaultRNG) : RandomVar<double>(g), alpha(alphaA), beta(betaA) {}
  double draw() override { return drawWith(alpha, beta); }
  double drawWith(double alphaA, double betaA);
  // 0 for x <= 0.
  double density(const double& x) const override;
  double alpha, beta;
};

// n! in 32-bit arithmetic (exact for n <= 12; 1 for n < 2).
std::int32_t factorial(std::int32_t n);
// Exact while the value fits in 32 bits.
std::uint32_t binomialCoefficient(std::int32_t n, std::int32_t k);
double binomialProbability(std::int32_t n, double p, std::int32_t k);
std::int32_t poissonDraw(double lambda);
void seedDefaultRandomVariables(int s);

extern Bernoulli defaultBernoulli;
extern DiscreteUniform defaultDiscreteUniform;
extern Uniform defaultUniform;
extern Normal defaultNormal;
extern Cauchy defaultCauchy;
extern Geometric defaultGeometric;
extern DiffGeometric defaultDiffGeometric;
extern Poisson defaultPoisson;
