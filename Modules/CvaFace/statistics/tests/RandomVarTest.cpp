#include "statistics/RandomVar.h"

#include <gtest/gtest.h>

#include <cstring>

#include "PythonReference.h"

namespace {

using statistics_testing::HavePythonReference;
using statistics_testing::RunPythonReference;

struct State {
  std::uint32_t s1, s2, s3;
};

void ExpectState(const RNG& g, State expected) {
  EXPECT_EQ(g.s1, expected.s1);
  EXPECT_EQ(g.s2, expected.s2);
  EXPECT_EQ(g.s3, expected.s3);
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(RngTest, SeedsAndFirstSteps) {
  struct Case {
    int seed;
    State state;
  };
  for (const Case& c : {Case{1, {2, 10000, 3000}}, Case{12345, {58, 10048, 3000}}, Case{-1, {256, 10255, 68535}}}) {
    SCOPED_TRACE(c.seed);
    ExpectState(RNG(c.seed), c.state);
  }

  RNG g(1);
  const double values[] = {0.5827804364936833, 0.5891037202147995, 0.9622105497372759};
  const State states[] = {{342, 22808, 24832}, {28213, 13373, 6543}, {11652, 27131, 20682}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(SameBits(g.next(), values[i])) << i;
    ExpectState(g, states[i]);
  }
}

TEST(RngTest, ThousandValuesMatchThePythonReferenceBitForBit) {
  RNG g(1);
  std::vector<double> ours;
  for (int i = 0; i < 1000; ++i) ours.push_back(g.uniform());
  EXPECT_TRUE(SameBits(ours.back(), 0.014496932548292207));
  ExpectState(g, {18584, 21663, 20794});
  if (!HavePythonReference()) GTEST_SKIP() << "no python3 with numpy";
  for (int seed : {1, 12345, -1, 0x7fffffff}) {
    SCOPED_TRACE(seed);
    RNG h(seed);
    const std::vector<double> reference = RunPythonReference("rng_reference.py", {std::to_string(seed), "1000"});
    ASSERT_EQ(reference.size(), 1003u);
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(SameBits(h.next(), reference[i])) << i;
    ExpectState(h, {std::uint32_t(reference[1000]), std::uint32_t(reference[1001]), std::uint32_t(reference[1002])});
  }
}

// Counts the uniforms a variable takes from its generator.
class CountingRng : public RNG {
 public:
  CountingRng() : RNG(1) {}
  double uniform() override {
    ++draws;
    return RNG::uniform();
  }
  int draws = 0;
};

TEST(NormalTest, PolarPairsShareTheGeneratorAndKeepTheSpare) {
  CountingRng g;
  Normal n(1.0, 4.0, &g);
  EXPECT_EQ(n.sigma, 2.0);
  const double first = n.draw();
  const int afterFirst = g.draws;
  EXPECT_GE(afterFirst, 2);
  EXPECT_EQ(afterFirst % 2, 0);
  const double second = n.draw();
  EXPECT_EQ(g.draws, afterFirst);  // the waiting deviate uses no uniform

  // The same pair by hand from the same sequence.
  RNG h(1);
  double a, b, r;
  do {
    a = 2 * h.uniform() - 1;
    b = 2 * h.uniform() - 1;
    r = b * b + a * a;
  } while (!(r < 1) || r == 0);
  const double f = std::sqrt(-2 * std::log(r) / r);
  EXPECT_DOUBLE_EQ(first, f * b * 2 + 1);
  EXPECT_DOUBLE_EQ(second, a * f * 2 + 1);

  // Two variables on one generator interleave; seed drops the spare.
  Normal m(0, 1, &g);
  n.draw();
  const int before = g.draws;
  m.draw();
  EXPECT_GT(g.draws, before);
  m.seed(7);
  ExpectState(g, {8, 10000, 3000});
  EXPECT_FALSE(m.haveSpare);
  EXPECT_NEAR(n.drawWith(5, 9), 5 + 3 * (n.spare), 0);  // spare was waiting: a standard deviate rescaled
}

TEST(NormalTest, DensityAndMonteCarloEstimates) {
  Normal n(0, 4);
  EXPECT_DOUBLE_EQ(n.density(0), 1 / (2 * 2.5066282746310007));
  EXPECT_DOUBLE_EQ(n.density(2), std::exp(-0.5) / (2 * 2.5066282746310007));
  RNG g(3);
  Normal p(0, 1, &g), q(1, 1, &g);
  EXPECT_NEAR(p.entropy(), 0.5 * std::log(2 * M_PI * M_E), 0.03);
  EXPECT_NEAR(p.divergence(q), 0.5, 0.03);
  EXPECT_EQ(p.logLikelihood({}), 0.0);
  EXPECT_DOUBLE_EQ(p.logLikelihood({0.0, 1.0}), std::log(p.density(0)) + std::log(p.density(1)));
}

TEST(UniformTest, HalfOpenIntervalAndDraws) {
  Uniform u(0, 1);
  EXPECT_EQ(u.density(1), 0.0);
  EXPECT_EQ(u.density(0), 1.0);
  EXPECT_EQ(Uniform(2, 2).density(2), 0.0);
  RNG g(1), h(1);
  Uniform v(-1, 3, &g);
  EXPECT_EQ(v.draw(), -1 + h.uniform() * 4);
  EXPECT_EQ(v.drawWith(10, 12), 10 + h.uniform() * 2);
}

TEST(NumericFunctionsTest, ClampSqrAndDelta) {
  EXPECT_EQ(sqr(-3), 9.0);
  EXPECT_EQ(clamp(0, -1, 1), 0.0);
  EXPECT_EQ(clamp(0, 0.5, 1), 0.5);
  EXPECT_EQ(clamp(0, 2, 1), 1.0);
  EXPECT_EQ(kroneckerDelta(2, 2), 1.0);
  EXPECT_EQ(kroneckerDelta(2, 3), 0.0);
}

}  // namespace
