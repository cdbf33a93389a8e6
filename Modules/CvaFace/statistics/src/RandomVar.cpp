#include "statistics/RandomVar.h"

constinit RNG defaultRNG(1);

double RNG::next() {
  s1 = (s1 * 171u) % 30269u;
  s2 = (s2 * 172u) % 30307u;
  s3 = (s3 * 170u) % 30323u;
  const double x = (s2 / 30307.0 + s1 / 30269.0) + s3 / 30323.0;
  return x - std::trunc(x);
}

template <class T>
double RandomVar<T>::entropy() {
  double sum = 0;
  for (unsigned i = 0; i < nSamples; ++i) {
    const T x = draw();
    sum += std::log(density(x));
  }
  return -sum / nSamples;
}

template <class T>
double RandomVar<T>::divergence(const RandomVar& q) {
  double sum = 0;
  for (unsigned i = 0; i < nSamples; ++i) {
    const T x = draw();
    sum += std::log(density(x) / q.density(x));
  }
  return sum / nSamples;
}

template <class T>
double RandomVar<T>::logLikelihood(const std::vector<T>& samples) const {
  double sum = 0;
  for (auto it = samples.rbegin(); it != samples.rend(); ++it) sum += std::log(density(*it));
  return sum;
}

template class RandomVar<double>;
template class RandomVar<bool>;
template class RandomVar<std::int32_t>;
template class RandomVar<Array<double>>;

double Normal::draw() { return standardDeviate() * sigma + mean; }

double Normal::standardDeviate() {
  if (haveSpare) {
    haveSpare = false;
    return spare;
  }
  double a, b, r;
  do {
    a = 2 * rng->uniform() - 1;
    b = 2 * rng->uniform() - 1;
    r = b * b + a * a;
  } while (!(r < 1) || r == 0);
  const double f = std::sqrt(-2 * std::log(r) / r);
  spare = a * f;
  haveSpare = true;
  return f * b;
}

double Normal::density(const double& x) const {
  const double z = (x - mean) / sigma;
  return std::exp(-0.5 * z * z) / (sigma * 2.5066282746310007);
}

void Normal::seed(int s) {
  RandomVar<double>::seed(s);
  haveSpare = false;
}

double Normal::drawWith(double m, double v) {
  const double d = draw();
  return m + std::sqrt(v) * (d - mean) / sigma;
}
