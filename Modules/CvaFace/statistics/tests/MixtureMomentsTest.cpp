// Marginals, moments and the latent estimate of Gaussian mixtures, and the
// element-wise array operations, against numpy and scipy on seeded mixtures
// (mixture_moments_reference.py) and the small cases worked out by hand.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "PythonReference.h"
#include "TestArrays.h"
#include "TestMixtures.h"
#include "statistics/ArrayStatistics.h"
#include "statistics/MixtureOfGaussians.h"

namespace {

using statistics_testing::HavePythonReference;
using statistics_testing::MixtureFrom;
using statistics_testing::RunPythonReference;
using statistics_testing::Values;

// Consecutive parts of the reference's flat list of numbers.
class Numbers {
 public:
  explicit Numbers(std::vector<double> valuesA) : valuesM(std::move(valuesA)) {}
  std::vector<double> take(std::size_t countA) {
    if (nextM + countA > valuesM.size()) throw std::out_of_range("reference output too short");
    std::vector<double> part(valuesM.begin() + long(nextM), valuesM.begin() + long(nextM + countA));
    nextM += countA;
    return part;
  }
  bool done() const { return nextM == valuesM.size(); }

 private:
  std::vector<double> valuesM;
  std::size_t nextM = 0;
};

void ExpectClose(const Array<double>& a, const std::vector<double>& expected, double tolerance) {
  ASSERT_EQ(a.size(), expected.size());
  for (unsigned i = 0; i < a.size(); ++i)
    EXPECT_NEAR(a[i], expected[i], tolerance * std::max(1.0, std::abs(expected[i]))) << i;
}

TEST(MixtureMomentsTest, MatchNumpyAndScipyOnSeededMixtures) {
  if (!HavePythonReference()) GTEST_SKIP() << "python3 with numpy is missing";
  for (const auto& [k, d, n, seed] : std::vector<std::array<unsigned, 4>>{{1, 2, 1, 3}, {3, 4, 2, 7}, {6, 5, 3, 11}}) {
    SCOPED_TRACE("K " + std::to_string(k) + ", D " + std::to_string(d) + ", seed " + std::to_string(seed));
    Numbers ref(RunPythonReference("mixture_moments_reference.py",
                                   {std::to_string(k), std::to_string(d), std::to_string(n), std::to_string(seed)}));
    const std::vector<double> w = ref.take(k), m = ref.take(k * d), v = ref.take(k * d);
    const MixtureOfGaussians mixture = MixtureFrom(w, m, v);
    const Array<double> x = Values(ref.take(n)), A = Values(ref.take(d * (n + 1)), d), b = Values(ref.take(d));

    const MixtureOfGaussians marginal = mixture.marginal(d - 1, 0, d - 1);
    ASSERT_EQ(marginal.numComponents(), k);
    ASSERT_EQ(marginal.dimension(), 3u);
    ExpectClose(marginal.weights, ref.take(k), 0);
    ExpectClose(marginal.codes, ref.take(3 * k), 0);
    ExpectClose(marginal.variances, ref.take(3 * k), 0);
    ExpectClose(mixture.mixtureMean(), ref.take(d), 1e-12);
    ExpectClose(mixture.mixtureVariance(), ref.take(d), 1e-12);
    ExpectClose(mixture.estimateLatent(x, A, b), ref.take(1), 1e-12);
    Array<double> far = b;
    for (double& value : far) value += 1e3;
    ExpectClose(mixture.estimateLatent(x, A, far), ref.take(1), 1e-12);

    const Array<double> a = Values(ref.take(6), 2), c = Values(ref.take(6), 2);
    ExpectClose(elementSqrt(a), ref.take(6), 1e-15);
    ExpectClose(elementSquare(a), ref.take(6), 1e-15);
    const Array<double> sum = a + c;
    EXPECT_EQ(sum.numRows(), 2u);
    ExpectClose(sum, ref.take(6), 1e-15);
    EXPECT_NEAR(elementSum(a), ref.take(1)[0], 1e-13);
    EXPECT_TRUE(ref.done());
  }
}

TEST(MixtureMomentsTest, WorkedCasesAndEmptyMixtures) {
  const MixtureOfGaussians two = MixtureFrom({0.25, 0.75}, {0, 4}, {1, 1});
  ExpectClose(two.mixtureMean(), {3}, 0);
  ExpectClose(two.mixtureVariance(), {1 + 0.25 * 9 + 0.75 * 1}, 1e-15);
  const MixtureOfGaussians plane = MixtureFrom({0.4, 0.6}, {1, 2, 3, 4}, {5, 6, 7, 8});
  const MixtureOfGaussians second = plane.marginal(1);
  ExpectClose(second.weights, {0.4, 0.6}, 0);
  ExpectClose(second.codes, {2, 4}, 0);
  ExpectClose(second.variances, {6, 8}, 0);
  const MixtureOfGaussians swapped = plane.marginal(1, 0);
  ExpectClose(swapped.codes, {2, 1, 4, 3}, 0);

  const MixtureOfGaussians none(0, 2);
  EXPECT_EQ(none.mixtureMean().size(), 0u);
  EXPECT_EQ(none.mixtureVariance().size(), 0u);
  const Array<double> A = Values({1, 0.5, 0, 1}, 2);
  ExpectClose(none.estimateLatent(Values({0}), A, Values({0, 0})), {1}, 0);
  // One component centred on the line at t = 2: the estimate is 2.
  const MixtureOfGaussians onLine = MixtureFrom({1}, {1, 2}, {1, 1});
  ExpectClose(onLine.estimateLatent(Values({0}), A, Values({0, 0})), {2}, 1e-15);
}

TEST(MixtureMomentsTest, ViewsWriteIntoTheRowOfTheLargerArray) {
  Array<double> table = Values({1, 2, 3, 4, 5, 6}, 3);
  const Array<double> copy = fillView(table.subArray(1), 9);
  ExpectClose(table, {1, 2, 9, 9, 5, 6}, 0);
  ExpectClose(copy, {9, 9}, 0);
  assignView(table.subArray(2), Values({7, 8}));
  ExpectClose(table, {1, 2, 9, 9, 7, 8}, 0);
  Array<double> scaled = Values({1, -2});
  EXPECT_EQ(&scaleInPlace(scaled, -1.5), &scaled);
  ExpectClose(scaled, {-1.5, 3}, 0);
  EXPECT_EQ(elementSum(Array<double>()), 0.0);
}

}  // namespace
