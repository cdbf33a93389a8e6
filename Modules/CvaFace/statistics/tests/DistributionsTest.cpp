#include "statistics/Distributions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "PythonReference.h"
#include "ScriptedRng.h"

namespace {

using statistics_testing::ScriptedRng;
using statistics_testing::HavePythonReference;
using statistics_testing::RunPythonReference;

TEST(DistributionsTest, DrawsFromScriptedValues) {
  ScriptedRng g({0.49, 0.5, 0.25, 0.75});
  Bernoulli coin(0.5, &g);
  EXPECT_TRUE(coin.draw());
  EXPECT_FALSE(coin.draw());
  DiscreteUniform bit(0, 1, &g);
  EXPECT_EQ(bit.draw(), 0);
  EXPECT_EQ(bit.draw(), 1);
  EXPECT_EQ(bit.density(0), 0.5);
  EXPECT_EQ(bit.density(2), 0.0);

  ScriptedRng half({0.5});
  EXPECT_EQ(Geometric(0.5, &half).draw(), 1);
  EXPECT_EQ(NegExponential(2, &half).draw(), -2 * std::log(0.5));
  EXPECT_EQ(NegExponential(-1, &half).draw(), 0.0);
  EXPECT_EQ(Binomial(4, 0.5, &half).draw(), 4);
  EXPECT_EQ(Erlang(0, 1, &half).draw(), -std::log(0.5) / 0.5);  // k = 1, a = 0.5
  // Non-finite intermediates saturate instead of converting undefined.
  ScriptedRng zero({0.0});
  EXPECT_EQ(Geometric(0, &zero).draw(), 0);  // 0/0
  ScriptedRng small({0.3});
  EXPECT_EQ(Geometric(0, &small).draw(), std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(Binomial(2, NAN, &small).draw(), 0);
}

TEST(DistributionsTest, ParametersAndClosedValues) {
  const Erlang erlang(4, 4), negative(-1, 1);
  EXPECT_EQ(erlang.k, 4);
  EXPECT_EQ(erlang.a, 1.0);
  EXPECT_EQ(negative.k, 1);
  EXPECT_EQ(negative.a, 0.5);
  HyperGeometric hyper(1, 1);
  EXPECT_EQ(hyper.p, 0.5);
  hyper.setMean(0);
  EXPECT_EQ(hyper.p, 0.0);
  const LogNormal logNormal(1, 0);
  EXPECT_EQ(logNormal.mean, 0.0);
  EXPECT_EQ(logNormal.sigma, 0.0);

  EXPECT_EQ(Poisson(0).draw(), 0);
  EXPECT_DOUBLE_EQ(Poisson(2).density(0), std::exp(-2.0));
  EXPECT_EQ(Poisson(2).density(-1), 0.0);
  EXPECT_EQ(Geometric(0.3).density(1), 0.3);
  EXPECT_EQ(Geometric(0.3).density(0), 0.0);
  EXPECT_DOUBLE_EQ(DiffGeometric(0.5).density(0), 1.0 / 3);
  EXPECT_EQ(Weibull(2, 1).density(0), 0.0);
  EXPECT_EQ(Weibull(2, 1).density(-3), 0.0);
  EXPECT_EQ(Bernoulli(0.25).density(false), 0.75);

  EXPECT_EQ(factorial(0), 1);
  EXPECT_EQ(factorial(12), 479001600);
  EXPECT_EQ(binomialCoefficient(5, 2), 10u);
  EXPECT_EQ(binomialCoefficient(30, 15), 155117520u);
  EXPECT_EQ(binomialCoefficient(34, 17), 2333606220u);
  EXPECT_EQ(binomialCoefficient(3, 5), 0u);

  defaultRNG.seed(99);
  defaultNormal.draw();
  seedDefaultRandomVariables(1);
  EXPECT_EQ(defaultRNG.s1, 2u);
  EXPECT_EQ(defaultRNG.s2, 10000u);
  EXPECT_EQ(defaultRNG.s3, 3000u);
  EXPECT_FALSE(defaultNormal.haveSpare);
}

TEST(DistributionsTest, PoissonBranches) {
  RNG g(5);
  defaultRNG.seed(5);
  double sum = 0;
  for (int i = 0; i < 2000; ++i) sum += Poisson(150, &g).draw();
  EXPECT_NEAR(sum / 2000, 150, 1.5);
  sum = 0;
  for (int i = 0; i < 2000; ++i) sum += Poisson(100).draw();
  EXPECT_NEAR(sum / 2000, 100, 1.5);
  EXPECT_EQ(Poisson(-1).draw(), 0);
  EXPECT_EQ(Poisson(NAN).draw(), 0);
}

// Mean of many draws against the mean of the density (trapezoid over [0, top]).
TEST(DistributionsTest, ContinuousDensitiesDescribeTheirDraws) {
  struct Case {
    const char* name;
    std::function<RandomVar<double>*(RNG*)> make;
    double top;
  };
  const std::vector<Case> cases = {
      {"Erlang", [](RNG* g) { return new Erlang(12, 36, g); }, 80},
      {"HyperGeometric", [](RNG* g) { return new HyperGeometric(2, 12, g); }, 120},
      {"NegExponential", [](RNG* g) { return new NegExponential(2, g); }, 60},
      {"Weibull", [](RNG* g) { return new Weibull(1.7, 2, g); }, 20},
      {"LogNormal", [](RNG* g) { return new LogNormal(2, 1, g); }, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RNG g(7);
    std::unique_ptr<RandomVar<double>> variable(c.make(&g));
    double sum = 0, sumSquares = 0;
    const int n = 40000;
    for (int i = 0; i < n; ++i) {
      const double x = variable->draw();
      sum += x;
      sumSquares += x * x;
    }
    const double sampleMean = sum / n, spread = std::sqrt(sumSquares / n - sampleMean * sampleMean);
    double mass = 0, mean = 0;
    const int steps = 400000;
    const double h = c.top / steps;
    for (int i = 0; i <= steps; ++i) {
      const double x = i * h, weight = (i == 0 || i == steps) ? 0.5 : 1.0;
      const double f = variable->density(x);
      mass += weight * f * h;
      mean += weight * x * f * h;
    }
    EXPECT_NEAR(mass, 1.0, 2e-3);
    EXPECT_NEAR(mean, sampleMean, 4 * spread / std::sqrt(double(n)));
  }
}

TEST(DistributionsTest, DensitiesMatchScipy) {
  if (!HavePythonReference()) GTEST_SKIP() << "no python3 with numpy";
  const std::vector<double> reference = RunPythonReference("distributions_reference.py", {});
  ASSERT_EQ(reference.size(), 9u * 5 - 1);
  const std::vector<std::int32_t> ks = {0, 1, 3, 7, 20};
  const std::vector<double> xs = {0.1, 0.5, 1.0, 2.5, 7.0};
  std::size_t at = 0;
  auto expectNext = [&](double ours) {
    EXPECT_NEAR(ours, reference[at], 1e-12 * std::max(1.0, std::fabs(reference[at]))) << at;
    ++at;
  };
  for (std::int32_t k : ks) expectNext(Binomial(20, 0.3).density(k));
  for (std::int32_t k : {0, 10, 25, 50}) expectNext(binomialProbability(50, 0.5, k));
  for (std::int32_t k : ks) expectNext(Poisson(3.5).density(k));
  for (std::int32_t k : {1, 2, 5, 9, 20}) expectNext(Geometric(0.25).density(k));
  for (double x : {-3.0, 0.0, 0.5, 2.0, 10.0}) expectNext(Cauchy().density(x));
  LogNormal logNormal(1, 1);
  logNormal.mean = 0.3;
  logNormal.sigma = 0.8;
  for (double x : xs) expectNext(logNormal.density(x));
  const Erlang erlang(12, 36);
  ASSERT_EQ(erlang.k, 4);
  for (double x : xs) expectNext(erlang.density(x));
  for (double x : xs) expectNext(NegExponential(2).density(x));
  for (double x : xs) expectNext(Weibull(1.7, 2).density(x));
}

}  // namespace
