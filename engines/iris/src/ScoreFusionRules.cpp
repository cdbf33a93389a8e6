#include "ScoreFusionRules.h"

#include <algorithm>
#include <cmath>

#include "ScoreCurves.h"

namespace RovuZO {

namespace {

constexpr float kTooManyValues = -987654336.0f;
constexpr size_t kMaxSumValues = 100;

// The maximum rule's correction of the largest of countA scores.
float CorrectedMaximum(float maximumA, size_t countA) {
  const float l = std::log10(float(countA));
  float r = maximumA < 2.0f * l ? std::sqrt(2.0f * l * maximumA) - l : maximumA - l;
  return r < 0.0f ? 0.0f : r;
}

// -log10 of P(w1 E1 + w2 E2 > s) for independent unit exponentials, s in
// natural-log units.
double TwoRateTail(double sA, double w1A, double w2A) {
  const double tail = (w1A * std::exp(-sA / w1A) - w2A * std::exp(-sA / w2A)) / (w1A - w2A);
  return -std::log10(tail);
}

}  // namespace

FusionBase::~FusionBase() = default;

float FusionSUM::fuseWeighted(const std::vector<float>& valuesA, const std::vector<float>& weightsA) const {
  const size_t n = valuesA.size();
  if (n == 0) return 0.0f;
  if (n > kMaxSumValues) return kTooManyValues;
  std::vector<double> weights(n, 1.0);
  for (size_t i = 0; i < n && i < weightsA.size(); ++i) weights[i] = weightsA[i];
  if (n == 1) return valuesA[0] > 0.0f ? float(valuesA[0] * weights[0]) : 0.0f;
  const bool zeroWeight = std::find(weights.begin(), weights.end(), 0.0) != weights.end();
  if (n > 2 || zeroWeight) {
    const double largest = std::max(1.0, *std::max_element(weights.begin(), weights.end()));
    for (double& weight : weights) weight /= largest;
  }
  double s = 0.0;
  for (size_t i = 0; i < n; ++i) s += weights[i] * std::max(double(valuesA[i]), 0.0);
  double result;
  if (n == 2 && std::fabs(weights[0] - weights[1]) > 0.001 && weights[0] > 0.0 && weights[1] > 0.0) {
    result = TwoRateTail(s * std::log(10.0), weights[0], weights[1]);
  } else {
    const double sLn = s * std::log(10.0);
    double p = 0.0, term = 1.0;
    for (size_t k = 0; k < n; ++k) {
      p += term;
      term *= sLn / double(k + 1);
    }
    result = s - std::log10(p);
  }
  return result < 0.0 || !std::isfinite(result) ? 0.0f : float(result);
}

float FusionMAX::fuse(const std::vector<float>& valuesA) const {
  if (valuesA.empty()) return 0.0f;
  if (valuesA.size() == 1) return valuesA[0] > 0.0f ? valuesA[0] : 0.0f;
  return CorrectedMaximum(*std::max_element(valuesA.begin(), valuesA.end()), valuesA.size());
}

float FusionMAX::fuseWeighted(const std::vector<float>& valuesA, const std::vector<float>& weightsA) const {
  if (valuesA.empty()) return 0.0f;
  size_t chosen = 0;
  float best = 0.0f;
  for (size_t i = 0; i < valuesA.size(); ++i) {
    const float product = valuesA[i] * (i < weightsA.size() ? weightsA[i] : 1.0f);
    if (i == 0 || product > best) best = product, chosen = i;
  }
  if (valuesA.size() == 1) return valuesA[0] > 0.0f ? valuesA[0] : 0.0f;
  return CorrectedMaximum(valuesA[chosen], valuesA.size());
}

float FusionNP::fuse(const std::vector<float>& valuesA) const {
  float sum = 0.0f;
  for (float value : valuesA) sum += value;
  return sum;
}

float FusionNP::fuseWithParameters(const std::vector<float>& valuesA,
                                   const std::vector<FusionParameter>& parametersA) const {
  double sum = 0.0;
  for (size_t i = 0; i < valuesA.size() && i < parametersA.size(); ++i) {
    const double v = std::max(double(valuesA[i]), 0.0);
    const FusionParameter& parameter = parametersA[i];
    if (parameter.type == 2) {
      sum += (1.0 - std::pow(10.0, -parameter.g)) * v - parameter.g;
      continue;
    }
    const double slope = parameter.curve != nullptr ? parameter.curve->derivative(std::pow(10.0, -v)) : 0.0;
    if (!(slope > 0.0)) {
      sum += -1000.0;
      continue;
    }
    sum += parameter.type == 1 ? v + std::log10(slope) : std::log10(slope);
  }
  return float(sum);
}

}  // namespace RovuZO
