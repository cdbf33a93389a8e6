// Seeded synthetic raw face graphs (169 nodes x 48 positive values) with
// correlated features, for tests and benchmarks that need a population.
#pragma once

#include <cmath>
#include <random>
#include <vector>

namespace adapt_test {

constexpr unsigned kRawFloats = 169 * 48;
constexpr unsigned kRawBytes = kRawFloats * 4;

// Each template mixes shared patterns of geometrically falling weight with
// a little noise of its own: the covariances have full rank and leading
// eigenvalues well apart, so eigenvectors compare up to sign.
class Population {
public:
  explicit Population(unsigned seedA) : rngM(seedA) {
    std::normal_distribution<float> normal(0.0f, 1.0f);
    for (auto& pattern : patternsM) {
      pattern.resize(kRawFloats);
      for (float& value : pattern) value = normal(rngM);
    }
  }

  std::vector<float> next() {
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::vector<float> values(kRawFloats);
    float weights[kPatterns];
    float scale = 0.6f;
    for (float& weight : weights) {
      weight = scale * normal(rngM);
      scale *= 0.85f;
    }
    for (unsigned i = 0; i < kRawFloats; ++i) {
      float value = 2.0f + 0.05f * normal(rngM);
      for (unsigned p = 0; p < kPatterns; ++p) value += weights[p] * patternsM[p][i];
      values[i] = std::fabs(value);
    }
    return values;
  }

private:
  std::mt19937 rngM;
  static constexpr unsigned kPatterns = 40;
  std::vector<float> patternsM[kPatterns];
};

}  // namespace adapt_test
