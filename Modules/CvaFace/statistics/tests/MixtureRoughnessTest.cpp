#include "statistics/MixtureOfGaussians.h"
#include "statistics/Rbfn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <tuple>
#include <vector>

#include "TestArrays.h"
#include "TestMixtures.h"

namespace {

using statistics_testing::MixtureFrom;
using statistics_testing::Values;


// Central difference of f when `value` moves by ±h.
double Slope(double& value, const std::function<double()>& f, double h = 1e-5) {
  const double saved = value;
  value = saved + h;
  const double up = f();
  value = saved - h;
  const double down = f();
  value = saved;
  return (up - down) / (2 * h);
}

TEST(MixtureRoughnessTest, ClosedForms) {
  for (double v : {0.25, 1.0, 3.0}) {
    const MixtureOfGaussians normal = MixtureFrom({1}, {0}, {v});
    const double g = 1 / (std::sqrt(2 * v) * std::sqrt(2 * M_PI));
    EXPECT_NEAR(normal.pairOverlap(0, 0), g, 1e-15);
    // Integral of the squared second derivative of N(0, v): 3 / (8 sqrt(pi) v^2.5).
    EXPECT_NEAR(normal.roughness(), 3 / (8 * std::sqrt(M_PI) * std::pow(v, 2.5)), 1e-14);
    EXPECT_NEAR(normal.overlapEntropy(), -std::log(1 / (std::sqrt(v) * std::sqrt(4 * M_PI))), 1e-14);
    const MixtureOfGaussians shifted = MixtureFrom({1}, {0.7}, {v});
    EXPECT_NEAR(normal.integratedSquaredDifference(shifted),
                2 * (1 - std::exp(-0.49 / (4 * v))) / std::sqrt(4 * M_PI * v), 1e-14);
    EXPECT_NEAR(normal.integratedSquaredDifference(normal), 0.0, 1e-15);
  }
  // A product of two normals: the squared Laplacian terms separate.
  const MixtureOfGaussians product = MixtureFrom({1}, {0, 1}, {0.5, 2});
  const auto r1 = [](double v) { return 3 / (8 * std::sqrt(M_PI) * std::pow(v, 2.5)); };
  const auto n0 = [](double v) { return 1 / (2 * std::sqrt(M_PI * v)); };             // integral of p^2
  const auto d1 = [](double v) { return 1 / (4 * std::sqrt(M_PI) * std::pow(v, 1.5)); };  // of p'^2
  EXPECT_NEAR(product.roughness(), r1(0.5) * n0(2) + r1(2) * n0(0.5) + 2 * d1(0.5) * d1(2), 1e-13);
}

TEST(MixtureRoughnessTest, GradientsMatchCentralDifferences) {
  MixtureOfGaussians mixture = MixtureFrom({0.3, 0.7, 0.5}, {0, 0.5, 1.2, -0.4, -0.8, 0.9}, {0.8, 1.3, 0.6, 1.1, 1.5, 0.7});
  Array<double> gw, gm, gs;
  mixture.roughnessGradient(gw, gm, gs);
  const auto rough = [&] { return mixture.roughness(); };
  for (unsigned k = 0; k < 3; ++k) {
    EXPECT_NEAR(gw[k], Slope(mixture.weights[k], rough), 1e-6) << k;
    for (unsigned d = 0; d < 2; ++d) {
      EXPECT_NEAR(gm(k, d), Slope(mixture.codes(k, d), rough), 1e-6) << k << "," << d;
      // Widths: v = sigma^2.
      double sigma = std::sqrt(mixture.variance(k, d));
      const double saved = mixture.variance(k, d);
      const double numeric = Slope(sigma, [&] {
        mixture.variance(k, d) = sigma * sigma;
        return mixture.roughness();
      });
      mixture.variance(k, d) = saved;
      EXPECT_NEAR(gs(k, d), numeric, 1e-6) << k << "," << d;
    }
  }

  // Softmax parameters theta with w = exp(theta) / sum exp(theta).
  MixtureOfGaussians soft = MixtureFrom({0.2, 0.5, 0.3}, {0, 0.5, 1.2, -0.4, -0.8, 0.9}, {0.8, 1.3, 0.6, 1.1, 1.5, 0.7});
  soft.roughnessGradientSoftmax(gw, gm, gs);
  std::vector<double> theta{std::log(0.2), std::log(0.5), std::log(0.3)};
  for (unsigned k = 0; k < 3; ++k)
    EXPECT_NEAR(gw[k], Slope(theta[k], [&] {
                  double sum = 0;
                  for (double t : theta) sum += std::exp(t);
                  for (unsigned i = 0; i < 3; ++i) soft.weights[i] = std::exp(theta[i]) / sum;
                  return soft.roughness();
                }), 1e-6) << k;

  // One component: no mean gradient.
  const MixtureOfGaussians one = MixtureFrom({1}, {0.3, -2}, {0.5, 2});
  one.roughnessGradient(gw, gm, gs);
  EXPECT_EQ(gm(0, 0), 0.0);
  EXPECT_EQ(gm(0, 1), 0.0);
}

TEST(MixtureRoughnessTest, NetworkRoughnessUsesTheOutputWeights) {
  RBFN network(2, 2, 2);
  network.setParameters(Values({0.1, -0.2, 0.7, -1.3, 0.4, 0.9, 0.2, -0.5, 1.0, 0.3, 1.2, 0.8, 0.6, 1.5}));
  Array<double> grad, p;
  network.outputRoughnessGradient(grad);
  network.getParameters(p);
  for (unsigned i = 0; i < p.size(); ++i) {
    const double numeric = Slope(p[i], [&] {
      RBFN copy = network;
      copy.setParameters(p);
      return copy.outputRoughness();
    });
    EXPECT_NEAR(grad[i], numeric, 1e-6) << i;
  }
  const double total = network.outputRoughness();
  EXPECT_EQ(network.weight(1), 0.9);  // the last output row stays
  EXPECT_GT(total, 0.0);
}

TEST(MixtureRoughnessTest, AuxiliaryGradientVanishesAtTheEmFixedPoint) {
  const Array<double> data = Values({1, 5, 3, 5, 8, 5, 2, 2, 7, 6}, 5);
  MixtureOfGaussians mixture = MixtureFrom({0.5, 0.5}, {2, 4, 7, 5}, {1, 1, 1, 1});
  // One step at a time: convergence is not asked.
  for (int i = 0; i < 200; ++i) std::ignore = mixture.train(data, -1e300, 1, 1e-30, 1.0, 1.0);
  Array<double> gw, gm, gs;
  mixture.expectedLogLikelihoodGradient(data, mixture, gw, gm, gs);
  for (unsigned i = 0; i < 2; ++i) EXPECT_NEAR(gw[i], 0.0, 1e-9);
  for (unsigned i = 0; i < 4; ++i) {
    EXPECT_NEAR(gm[i], 0.0, 1e-8);
    EXPECT_NEAR(gs[i], 0.0, 1e-8);
  }
}

}  // namespace
