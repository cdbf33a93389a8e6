#include "statistics/MixtureModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ScriptedRng.h"
#include "TestArrays.h"

namespace {

using statistics_testing::ScriptedRng;
using statistics_testing::Values;

// Unit-variance normal components on the first coordinate; a component whose
// mean is NaN has density 0 everywhere.
class LineMixture : public MixtureModel<double> {
 public:
  LineMixture(std::vector<double> meansA, RNG* g) : MixtureModel<double>(unsigned(meansA.size()), g), means(meansA) {}
  Array<double> draw() override { return Array<double>(); }
  double componentDensity(const Array<double>& x, unsigned k) const override {
    if (std::isnan(means[k])) return 0.0;
    return std::exp(-0.5 * (x[0] - means[k]) * (x[0] - means[k])) / 2.5066282746310007;
  }
  std::vector<double> means;
};

TEST(MixtureModelTest, WeightsDensityAndPosteriors) {
  RNG g(1);
  LineMixture m({0, 2, 5}, &g);
  for (unsigned k = 0; k < 3; ++k) EXPECT_EQ(m.weight(k), 1.0 / 3);
  const Array<double> x = Values({1});
  const double p0 = m.componentDensity(x, 0), p1 = m.componentDensity(x, 1), p2 = m.componentDensity(x, 2);
  EXPECT_DOUBLE_EQ(m.density(x), (p0 + p1 + p2) / 3);
  Array<double> r;
  m.posteriors(x, r);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_DOUBLE_EQ(r[0], p0 / (p0 + p1 + p2));
  EXPECT_DOUBLE_EQ(m.posterior(2, x), r[2]);

  LineMixture empty({}, &g);
  EXPECT_EQ(empty.density(x), 0.0);
  EXPECT_THROW(empty.drawComponent(), int);
  EXPECT_THROW(empty.randomComponent(), int);
  EXPECT_THROW(empty.drawPosteriorComponent(x), int);

  LineMixture dead({NAN, NAN}, &g);
  EXPECT_EQ(dead.posterior(0, x), 0.0);
  dead.posteriors(x, r);
  EXPECT_EQ(r[0], 0.0);
  EXPECT_EQ(r[1], 0.0);
  EXPECT_NEAR(dead.dataLogLikelihood(Values({1, 2}, 2)), 2 * std::log(1e-100), 1e-9);
}

TEST(MixtureModelTest, ComponentDrawsAndWeights) {
  ScriptedRng g({0.1, 0.2, 0.45, 0.7, 0.999});
  LineMixture m({0, 1}, &g);
  m.weights = Values({0.2, 0.3});
  std::vector<unsigned> drawn;
  for (int i = 0; i < 5; ++i) drawn.push_back(m.drawComponent());
  EXPECT_EQ(drawn, (std::vector<unsigned>{0, 1, 1, 1, 1}));
  for (int i = 0; i < 5; ++i) EXPECT_LT(m.randomComponent(), 2u);

  m.weights = Values({1, 3});
  m.normalizeWeights();
  EXPECT_EQ(m.weight(0), 0.25);
  EXPECT_EQ(m.weight(1), 0.75);
  m.weights = Values({0, 0});
  m.normalizeWeights();
  EXPECT_EQ(m.weight(1), 0.0);
  m.randomizeWeights();
  EXPECT_DOUBLE_EQ(m.weight(0) + m.weight(1), 1.0);

  RNG h(3);
  LineMixture far({0, 100}, &h);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(far.drawPosteriorComponent(Values({0.5})), 0u);
  m.setComponentCount(4, true);
  EXPECT_EQ(m.numComponents(), 4u);
}

TEST(MixtureModelTest, LikelihoodsAndEntropy) {
  RNG g(1);
  LineMixture m({0, 40}, &g);
  const Array<double> nearFirst = Values({0, 0.5, -0.5}, 3);
  EXPECT_NEAR(m.assignmentEntropy(nearFirst), 0.0, 1e-12);
  const Array<double> split = Values({0, 40}, 2);
  EXPECT_NEAR(m.assignmentEntropy(split), std::log(2.0), 1e-12);
  EXPECT_NEAR(m.normalizedAssignmentEntropy(split), 1.0, 1e-12);
  LineMixture single({0}, &g);
  EXPECT_EQ(single.normalizedAssignmentEntropy(split), 1.0);

  double expected = 0;
  for (double v : {0.0, 40.0}) expected += std::log(m.density(Values({v})));
  EXPECT_DOUBLE_EQ(m.dataLogLikelihood(split), expected);
  EXPECT_DOUBLE_EQ(m.logDensity(split), std::log((m.density(Values({0})) + m.density(Values({40}))) / 2));
  EXPECT_DOUBLE_EQ(m.dataLogLikelihood(split, Array<double>()), expected);

  // Against itself, the auxiliary function is Σ_n Σ_k q log(w_k p_k).
  double q = 0;
  for (double v : {0.0, 40.0}) {
    const Array<double> x = Values({v});
    for (unsigned k = 0; k < 2; ++k) {
      const double a = m.weight(k) * m.componentDensity(x, k);
      q += m.posterior(k, x) * std::log(std::max(a, 1e-100));
    }
  }
  EXPECT_NEAR(m.expectedLogLikelihood(split, m), q, 1e-9);

  Array<double> joined;
  joinColumns(Values({1, 2, 3, 4}, 2), Values({5, 6}, 2), joined);
  ASSERT_EQ(joined.numColumns(), 3u);
  EXPECT_EQ(joined(1, 2), 6.0);
  joinColumns(Values({1}), Values({2, 3}), joined);
  ASSERT_EQ(joined.size(), 3u);
  EXPECT_EQ(joined[2], 3.0);
}

}  // namespace
