#include "statistics/Distributions.h"

#include <algorithm>
#include <cmath>
#include <limits>

Bernoulli defaultBernoulli(0.5);
DiscreteUniform defaultDiscreteUniform(0, 1);
Uniform defaultUniform(0, 1);
Normal defaultNormal(0, 1);
Cauchy defaultCauchy;
Geometric defaultGeometric(0);
DiffGeometric defaultDiffGeometric(0);
Poisson defaultPoisson(0);

namespace {

constexpr double kOneOverPi = 0.3183098861837907;
constexpr double kDistributionSqrtTwoPi = 2.5066282746310007;

// Truncation toward zero, saturating at the type's range; NaN gives 0.
template <class Integer>
Integer saturatedInteger(double x) {
  if (std::isnan(x)) return 0;
  constexpr auto low = std::numeric_limits<Integer>::min();
  constexpr auto high = std::numeric_limits<Integer>::max();
  if (x <= double(low)) return low;
  if (x >= double(high)) return high;
  return Integer(x);
}

std::int32_t geometricDraw(RNG& g, double p) {
  return saturatedInteger<std::int32_t>(std::ceil(std::log(1 - g.uniform()) / std::log(1 - p)));
}

double twoLogNormalParameters(double mean, double variance, double& sigma) {
  const double c = mean * mean;
  sigma = std::sqrt(std::log((variance + c) / c));
  return std::log(c / std::sqrt(variance + c));
}

}  // namespace

std::int32_t Binomial::drawWith(std::int32_t nA, double pA) {
  std::int32_t sum = 0;
  for (std::int32_t i = 0; i < nA; ++i) sum += saturatedInteger<std::int32_t>(rng->uniform() + pA);
  return sum;
}

double Binomial::probability(std::int32_t k) const { return binomialProbability(n, p, k); }

std::int32_t DiscreteUniform::drawWith(std::int32_t a, std::int32_t b) {
  return a + saturatedInteger<std::int32_t>(rng->uniform() * (double(b) - a + 1));
}

double DiscreteUniform::density(const std::int32_t& x) const {
  return low <= x && x <= high ? 1.0 / (double(high) - low + 1) : 0.0;
}

std::int32_t Geometric::drawWith(double pA) { return geometricDraw(*rng, pA); }

double Geometric::density(const std::int32_t& x) const { return x <= 0 ? 0.0 : p * std::pow(1 - p, x - 1.0); }

std::int32_t DiffGeometric::drawWith(double pA) {
  const std::int32_t first = geometricDraw(*rng, pA);
  const std::int32_t second = geometricDraw(*rng, pA);
  return saturatedInteger<std::int32_t>(double(first) - second);
}

double DiffGeometric::density(const std::int32_t& x) const {
  return p * std::pow(1 - p, std::fabs(double(x))) / (2 - p);
}

std::int32_t Poisson::draw() { return poissonDraw(lambda); }

double Poisson::density(const std::int32_t& x) const {
  if (x < 0) return 0.0;
  double power = 1.0, base = lambda;
  for (std::uint32_t e = std::uint32_t(x); e; e >>= 1) {
    if (e & 1u) power *= base;
    base *= base;
  }
  double factorialValue = 1.0;
  for (std::int32_t i = 2; i <= x; ++i) factorialValue *= i;
  return power * std::exp(-lambda) / factorialValue;
}

double Cauchy::draw() {
  double u = rng->uniform();
  while (std::fabs(u - 0.5) < 1e-30) u = rng->uniform();
  return std::tan(M_PI * u);
}

double Cauchy::density(const double& x) const { return kOneOverPi / (1 + x * x); }

Erlang::Erlang(double meanA, double varianceA, RNG* g) : RandomVar<double>(g), mean(meanA), variance(varianceA) {
  update();
}

void Erlang::update() {
  const auto wide = saturatedInteger<std::int64_t>(mean * mean / variance + 0.5);
  k = std::int32_t(std::uint32_t(std::uint64_t(wide)));
  if (k == 0) k = 1;
  a = mean > 0 ? k / mean : 0.5;
}

double Erlang::drawWith(std::int32_t kA, double aA) {
  if (kA == 0 || aA <= 0) return 0.0;
  double product = 1.0;
  for (std::int32_t i = 0; i < kA; ++i) product *= rng->uniform();
  return -std::log(product) / aA;
}

double Erlang::density(const double& x) const {
  if (k <= 0 || a <= 0 || x < 0) return 0.0;
  if (x == 0) return k == 1 ? a : 0.0;
  return std::exp(k * std::log(a) + (k - 1) * std::log(x) - a * x - std::lgamma(double(k)));
}

HyperGeometric::HyperGeometric(double meanA, double varianceA, RNG* g)
    : RandomVar<double>(g), mean(meanA), variance(varianceA) {
  update();
}

void HyperGeometric::setMean(double meanA) {
  mean = meanA;
  update();
}

void HyperGeometric::setVariance(double varianceA) {
  variance = varianceA;
  update();
}

void HyperGeometric::update() {
  if (mean == 0) {
    p = 0;
    return;
  }
  const double z = variance / (mean * mean);
  p = 0.5 * (1 - std::sqrt((z - 1) / (z + 1)));
  if (p < 0) p = 0;
}

double HyperGeometric::draw() {
  const double d = rng->uniform() <= p ? p : 1 - p;
  return -mean * std::log(rng->uniform()) / (2 * d);
}

double HyperGeometric::density(const double& x) const {
  if (x < 0) return 0.0;
  double sum = 0.0;
  for (const double branch : {p, 1 - p}) {
    if (branch <= 0) continue;
    const double rate = 2 * branch / mean;  // exponential branch of mean mean/(2·branch)
    sum += branch * rate * std::exp(-rate * x);
  }
  return sum;
}

LogNormal::LogNormal(double meanA, double varianceA, RNG* g)
    : Normal(0, 1, g), targetMean(meanA), targetVariance(varianceA) {
  update();
}

void LogNormal::update() { mean = twoLogNormalParameters(targetMean, targetVariance, sigma); }

void LogNormal::setMean(double meanA) {
  targetMean = meanA;
  update();
}

void LogNormal::setVariance(double varianceA) {
  targetVariance = varianceA;
  update();
}

double LogNormal::draw() { return std::exp(Normal::draw()); }

double LogNormal::density(const double& x) const {
  if (x <= 0) return 0.0;
  const double z = (std::log(x) - mean) / sigma;
  return std::exp(-0.5 * z * z) / (sigma * kDistributionSqrtTwoPi * x);
}

double LogNormal::drawWith(double meanA, double varianceA) {
  double s = 0;
  const double mu = twoLogNormalParameters(meanA, varianceA, s);
  return std::exp(mu + s * standardDeviate());
}

double NegExponential::drawWith(double thetaA) { return thetaA > 0 ? -thetaA * std::log(rng->uniform()) : 0.0; }

double NegExponential::density(const double& x) const {
  return theta > 0 && x >= 0 ? std::exp(-x / theta) / theta : 0.0;
}

double Weibull::drawWith(double alphaA, double betaA) {
  return std::pow(-betaA * std::log(1 - rng->uniform()), 1 / alphaA);
}

double Weibull::density(const double& x) const {
  if (x <= 0) return 0.0;
  return alpha / beta * std::pow(x, alpha - 1) * std::exp(-std::pow(x, alpha) / beta);
}

std::int32_t factorial(std::int32_t n) {
  std::uint32_t product = 1;
  for (std::int32_t i = 2; i <= n; ++i) product *= std::uint32_t(i);
  return std::int32_t(product);
}

std::uint32_t binomialCoefficient(std::int32_t n, std::int32_t k) {
  if (k < 0 || n < 0 || k > n) return 0;
  if (k > n - k) k = n - k;
  // C(n, i+1) = C(n, i)·(n-i)/(i+1) stays an integer at every step.
  unsigned __int128 c = 1;
  for (std::int32_t i = 0; i < k; ++i) {
    c = c * std::uint32_t(n - i) / std::uint32_t(i + 1);
    if (c > std::numeric_limits<std::uint64_t>::max()) return std::numeric_limits<std::uint32_t>::max();
  }
  return c > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                         : std::uint32_t(c);
}

double binomialProbability(std::int32_t n, double p, std::int32_t k) {
  if (k < 0 || n < 0 || k > n) return 0.0;
  double coefficient = 1.0;
  for (std::int32_t i = 0; i < std::min(k, n - k); ++i) coefficient = coefficient * (n - i) / (i + 1);
  double probability = coefficient;
  for (std::int32_t i = 0; i < k; ++i) probability *= p;
  for (std::int32_t i = 0; i < n - k; ++i) probability *= 1 - p;
  return probability;
}

std::int32_t poissonDraw(double lambda) {
  Normal normal(0, 1);
  Uniform uniform(0, 1);
  if (lambda > 100) {
    const double z = normal.draw();
    const std::int32_t n = saturatedInteger<std::int32_t>(std::floor(lambda + std::sqrt(lambda) * z + 0.5));
    return n <= 0 ? 0 : n;
  }
  if (!(lambda >= 0)) return 0;
  const double t = std::exp(-lambda);
  double v = uniform.draw();
  std::int32_t n = 0;
  while (v >= t) {
    v *= uniform.draw();
    ++n;
  }
  return n;
}

void seedDefaultRandomVariables(int s) {
  defaultBernoulli.seed(s);
  defaultDiscreteUniform.seed(s);
  defaultUniform.seed(s);
  defaultNormal.seed(s);
  defaultCauchy.seed(s);
  defaultGeometric.seed(s);
  defaultDiffGeometric.seed(s);
  defaultPoisson.seed(s);
}
