#include "statistics/MixtureOfGaussians.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "TestArrays.h"
#include "TestMixtures.h"

namespace {

using statistics_testing::MixtureFrom;
using statistics_testing::Values;

MixtureOfGaussians OneDimensional(const std::vector<double>& means, const std::vector<double>& variances) {
  const auto k = unsigned(means.size());
  MixtureOfGaussians m(k, 1);
  std::copy(means.begin(), means.end(), m.codes.begin());
  std::copy(variances.begin(), variances.end(), m.variances.begin());
  return m;
}

TEST(MixtureOfGaussiansTest, ConstructionAndDensity) {
  const MixtureOfGaussians m(3, 2);
  for (unsigned k = 0; k < 3; ++k) {
    EXPECT_EQ(m.weight(k), 1.0 / 3);
    for (unsigned d = 0; d < 2; ++d) {
      EXPECT_EQ(m.variance(k, d), 1.0);
      EXPECT_GE(m.mean(k, d), 0.0);
      EXPECT_LT(m.mean(k, d), 1.0);
    }
  }
  const MixtureOfGaussians standard = OneDimensional({0}, {1});
  EXPECT_NEAR(standard.componentDensity(Values({0}), 0), 0.3989422804014327, 1e-15);
  EXPECT_EQ(standard.componentDensity(Array<double>(), 0), 1.0);
  const MixtureOfGaussians narrow = OneDimensional({0}, {1e-102});
  EXPECT_DOUBLE_EQ(narrow.componentDensity(Values({1e-51}), 0), std::exp(-0.5 * 1e-102 / 1e-102) * 1e100);

  // Draws follow the components: mean and variance of many samples.
  MixtureOfGaussians two = OneDimensional({-2, 3}, {0.25, 4});
  two.weights = Values({0.5, 0.5});
  double sum = 0, squares = 0;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    const Array<double> x = two.draw();
    ASSERT_EQ(x.size(), 1u);
    sum += x[0];
    squares += x[0] * x[0];
  }
  EXPECT_NEAR(sum / n, 0.5, 0.05);
  EXPECT_NEAR(squares / n, 0.5 * (4 + 0.25) + 0.5 * (9 + 4), 0.3);
}

TEST(MixtureOfGaussiansTest, ComponentEditing) {
  MixtureOfGaussians m = OneDimensional({0, 1, 2, 3}, {4, 1, 1, 9});
  EXPECT_EQ(m.narrowestComponent(), 1u);
  EXPECT_EQ(m.widestComponent(), 3u);
  m.removeComponents(2, 2, false);
  ASSERT_EQ(m.numComponents(), 3u);
  EXPECT_EQ(m.mean(2, 0), 3.0);
  m.removeComponents(0, 2, false);
  ASSERT_EQ(m.numComponents(), 1u);
  EXPECT_EQ(m.mean(0, 0), 1.0);
  EXPECT_EQ(m.nearestComponent(0), 0u);
  m.addComponent(3.0, Values({5}), Values({2}), true);
  ASSERT_EQ(m.numComponents(), 2u);
  EXPECT_DOUBLE_EQ(m.weight(1), 3.0 / (0.25 + 3.0));
  EXPECT_EQ(m.nearestComponent(0), 1u);

  MixtureOfGaussians pruned = OneDimensional({0, 1, 2}, {0.5, 0.1, 0.7});
  pruned.pruneNarrowComponents(0.5, false);
  ASSERT_EQ(pruned.numComponents(), 1u);
  EXPECT_EQ(pruned.mean(0, 0), 2.0);

  MixtureOfGaussians grown = OneDimensional({0, 10}, {1, 1});
  grown.addRandomComponent(true);
  ASSERT_EQ(grown.numComponents(), 3u);
  EXPECT_GE(grown.mean(2, 0), 0.0);
  EXPECT_LE(grown.mean(2, 0), 11.0);
  grown.addSpreadComponent(false);
  EXPECT_EQ(grown.numComponents(), 4u);
  grown.removeRandomComponent(false);
  EXPECT_EQ(grown.numComponents(), 3u);

  MixtureOfGaussians empty = OneDimensional({}, {});
  EXPECT_THROW(empty.addSpreadComponent(false), int);
  empty.addRandomComponent(false);
  ASSERT_EQ(empty.numComponents(), 1u);
  EXPECT_EQ(empty.weight(0), 1.0);
  EXPECT_EQ(empty.variance(0, 0), 1.0);

  MixtureOfGaussians wide(2, 3);
  wide.removeDimension(1);
  EXPECT_EQ(wide.codeSize(), 2u);
  EXPECT_EQ(wide.variances.numColumns(), 2u);
}

TEST(MixtureOfGaussiansTest, CrossoverKeepsEveryComponent) {
  for (int round = 0; round < 20; ++round) {
    MixtureOfGaussians a = OneDimensional({0, 1, 2}, {1, 1, 1});
    MixtureOfGaussians b = OneDimensional({3, 4}, {1, 1});
    a.crossover(b, false);
    const unsigned total = a.numComponents() + b.numComponents();
    EXPECT_TRUE(total == 5 || total == 6) << total;
    std::vector<double> means;
    for (const MixtureOfGaussians* m : {&a, &b})
      for (unsigned k = 0; k < m->numComponents(); ++k) means.push_back(m->mean(k, 0));
    for (double original : {0.0, 1.0, 2.0, 3.0, 4.0})
      EXPECT_EQ(std::count(means.begin(), means.end(), original), 1) << original;
  }
  MixtureOfGaussians none = OneDimensional({}, {}), other = OneDimensional({1}, {1});
  EXPECT_THROW(none.crossover(other, false), int);
}

TEST(MixtureOfGaussiansTest, QueriesAndTextForm) {
  const MixtureOfGaussians m = OneDimensional({0, 6}, {1, 1});
  EXPECT_EQ(m.componentOverlap(0, 0), 1.0);
  EXPECT_DOUBLE_EQ(m.componentOverlap(0, 1), std::exp(-0.5 * 36 / 2));
  const Array<double> best = m.mostProbableMean();
  ASSERT_EQ(best.size(), 1u);
  EXPECT_EQ(best[0], 0.0);  // tie: the earlier component

  MixtureOfGaussians one = OneDimensional({0}, {2});
  one.weights = Values({1});
  std::ostringstream text;
  one.printMathematica(text);
  EXPECT_EQ(text.str(),
            "Clear[a,m,v,mix]\n\na={1}\nm={{0}}\nv={{2}}\n\n"
            "mix[ x_, a_, m_, v_ ] := \\\n  Sum[ a[[i]] Exp[ -Sum[ ( x[[j]] - m[[i,j]] )^2 / v[[i,j]], \\\n"
            "       {j,1,Length[m[[i]]]} ] / 2 ], {i,1,Length[a]} ] ;\n");
  MixtureOfGaussians plane(1, 2);
  std::ostringstream planeText;
  plane.printMathematica(planeText);
  EXPECT_NE(planeText.str().find("Plot3D["), std::string::npos);

  std::ostringstream numbers;
  writeMathematicaNumber(numbers, 1.5e-7);
  numbers << " ";
  writeMathematicaNumber(numbers, 0.25);
  numbers << " ";
  writeMathematicaNumber(numbers, 1e300);
  EXPECT_EQ(numbers.str(), "1.5 10^(-07) 0.25 1 10^(+300)");
}


TEST(MixtureOfGaussiansTest, ConditionalsOfTheTrailingCoordinates) {
  const MixtureOfGaussians one = MixtureFrom({1}, {0, 2}, {1, 3});
  for (double x : {-4.0, 0.0, 7.5}) {
    EXPECT_EQ(one.conditionalMean(Values({x}))[0], 2.0);
    EXPECT_EQ(one.conditionalVariance(Values({x}))[0], 3.0);
  }
  const MixtureOfGaussians two = MixtureFrom({0.5, 0.5}, {-1, 0, 1, 10}, {1, 1, 1, 1});
  EXPECT_NEAR(two.conditionalMean(Values({0}))[0], 5.0, 1e-14);
  EXPECT_NEAR(two.conditionalVariance(Values({0}))[0], 1 + 25.0, 1e-13);
  const MixtureOfGaussians given = two.conditional(Values({0}));
  EXPECT_EQ(given.numComponents(), 2u);
  EXPECT_EQ(given.dimension(), 1u);
  EXPECT_NEAR(given.weight(0), 0.5, 1e-15);
  EXPECT_EQ(given.mean(1, 0), 10.0);

  Array<double> out;
  two.predict(Values({0, 1, -1}, 3), out);
  ASSERT_EQ(out.numRows(), 3u);
  for (unsigned i = 0; i < 3; ++i)
    EXPECT_EQ(out[i], two.conditionalMean(Values({std::vector<double>{0, 1, -1}[i]}))[0]);
  EXPECT_NEAR(two.meanSquaredError(Values({0, 1, -1}, 3), Values({5, 5, 5}, 3)),
              (std::pow(out[1] - 5, 2) + std::pow(out[2] - 5, 2)) / 3, 1e-12);

  // Nothing is left to condition on when x covers every coordinate.
  EXPECT_THROW(two.conditionalMean(Values({0, 0})), int);
  EXPECT_THROW(two.conditionalVariance(Values({0, 0, 0})), int);
  EXPECT_THROW(two.conditional(Values({0, 0})), int);
}

}  // namespace
