#include "statistics/MixtureOfGaussians.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "PythonReference.h"
#include "TestArrays.h"

namespace {

using statistics_testing::HavePythonReference;
using statistics_testing::RunPythonReference;
using statistics_testing::Values;

struct Fixture {
  Array<double> data;
  MixtureOfGaussians start;
  std::vector<double> w, m, v;
};

// Runs em_reference.py and returns its data, the start mixture and numpy's
// parameters after one iteration.
Fixture Reference(unsigned n, unsigned d, unsigned k, unsigned seed, double relaxation, double power,
                  const std::string& kind) {
  const std::vector<double> r = RunPythonReference(
      "em_reference.py", {std::to_string(n), std::to_string(d), std::to_string(k), std::to_string(seed),
                          std::to_string(relaxation), std::to_string(power), kind});
  auto take = [&, at = std::size_t(0)](std::size_t count) mutable {
    std::vector<double> part(r.begin() + at, r.begin() + at + count);
    at += count;
    return part;
  };
  Fixture f{Values(take(n * d), n), MixtureOfGaussians(k, d), {}, {}, {}};
  const std::vector<double> w = take(k), m = take(k * d), v = take(k * d);
  std::copy(w.begin(), w.end(), f.start.weights.begin());
  std::copy(m.begin(), m.end(), f.start.codes.begin());
  std::copy(v.begin(), v.end(), f.start.variances.begin());
  f.w = take(k);
  f.m = take(k * d);
  f.v = take(k * d);
  return f;
}

void ExpectParameters(const MixtureOfGaussians& mixture, const Fixture& f) {
  for (unsigned i = 0; i < f.w.size(); ++i) EXPECT_NEAR(mixture.weights[i], f.w[i], 1e-12) << i;
  for (unsigned i = 0; i < f.m.size(); ++i) {
    EXPECT_NEAR(mixture.codes[i], f.m[i], 1e-12 * std::max(1.0, std::fabs(f.m[i]))) << i;
    EXPECT_NEAR(mixture.variances[i], f.v[i], 1e-12 * std::max(1.0, std::fabs(f.v[i]))) << i;
  }
}

TEST(MixtureTrainingTest, OneEmStepEqualsNumpys) {
  if (!HavePythonReference()) GTEST_SKIP() << "python3 with numpy is missing";
  struct Case {
    double relaxation, power;
  };
  for (const Case c : {Case{1.0, 1.0}, Case{0.5, 1.0}, Case{1.0, 0.5}, Case{1.4, 1.0}}) {
    SCOPED_TRACE("relaxation " + std::to_string(c.relaxation) + " power " + std::to_string(c.power));
    const Fixture f = Reference(60, 3, 4, 5, c.relaxation, c.power, "plain");
    MixtureOfGaussians mixture = f.start;
    EXPECT_FALSE(mixture.train(f.data, 1e-6, 1, 0.0, c.relaxation, c.power));
    ExpectParameters(mixture, f);
  }
  const Fixture f = Reference(40, 2, 3, 9, 1.0, 1.0, "jackknife");
  MixtureOfGaussians mixture = f.start;
  mixture.trainJackknife(f.data, 1e-6, 1, 0.0, 1.0);
  ExpectParameters(mixture, f);
}

TEST(MixtureTrainingTest, ShortcutsAndLimits) {
  const Array<double> data = Values({1, 5, 3, 5, 8, 5}, 3);
  MixtureOfGaussians one(1, 2);
  EXPECT_TRUE(one.train(data, 1e-6, 0));
  EXPECT_EQ(one.mean(0, 0), 4.0);
  EXPECT_NEAR(one.variance(0, 0), (9 + 1 + 16) / 3.0, 1e-14);
  EXPECT_EQ(one.variance(0, 1), 0.0);

  MixtureOfGaussians two(2, 2);
  two.weights = Values({2, 6});
  const MixtureOfGaussians before = two;
  EXPECT_FALSE(two.train(data, 1e-6, 0));
  EXPECT_EQ(two.weight(1), 0.75);
  EXPECT_EQ(two.mean(1, 1), before.mean(1, 1));

  // No rows: nothing changes (no 0/0 weights).
  const Array<double> empty(0u, 2u);
  for (auto run : std::vector<std::function<void(MixtureOfGaussians&)>>{
           [&](MixtureOfGaussians& m) { std::ignore = m.train(empty); },  // no rows: nothing to converge
           [&](MixtureOfGaussians& m) { m.trainJackknife(empty, 1e-6, 10, 1e-30, 1.0); },
           [&](MixtureOfGaussians& m) { m.trainStochastic(empty, 1e-6, 10, 1e-30, 1.0); },
           [&](MixtureOfGaussians& m) { m.trainNoisy(empty, empty, 1e-6, 10, 1e-30, 1.0); },
           [&](MixtureOfGaussians& m) { m.initializeFromData(empty); },
           [&](MixtureOfGaussians& m) { m.trainOnline(empty, 0.1, 0.01, 1, 1, 5); }}) {
    MixtureOfGaussians m = before;
    run(m);
    EXPECT_EQ(std::vector<double>(m.weights.begin(), m.weights.end()),
              std::vector<double>(before.weights.begin(), before.weights.end()));
    EXPECT_EQ(m.mean(0, 0), before.mean(0, 0));
  }

  // An endless annealing schedule is refused; 0.25 doubling trains three times.
  EXPECT_THROW(two.trainAnnealed(data, 1e-6, 10, 1e-30, 1.0, 0.0, 2.0), int);
  EXPECT_THROW(two.trainAnnealed(data, 1e-6, 10, 1e-30, 1.0, 0.5, 1.0), int);
  MixtureOfGaussians annealed = before, stepwise = before;
  annealed.trainAnnealed(data, 1e-6, 3, 1e-30, 1.0, 0.25, 2.0);
  // Three steps each, as the annealed run takes them: convergence is not asked.
  for (double power : {0.25, 0.5, 1.0}) std::ignore = stepwise.train(data, 1e-6, 3, 1e-30, 1.0, power);
  EXPECT_EQ(annealed.mean(0, 1), stepwise.mean(0, 1));
  EXPECT_EQ(annealed.variance(1, 0), stepwise.variance(1, 0));
}

TEST(MixtureTrainingTest, JackknifeOnOneRowIsThePlainStep) {
  const Array<double> row = Values({0.5, -1}, 1);
  MixtureOfGaussians jackknife(2, 2), plain(2, 2);
  plain = jackknife;
  jackknife.trainJackknife(row, 1e-6, 1, 1e-30, 1.0);
  std::ignore = plain.train(row, 1e-6, 1, 1e-30, 1.0, 1.0);  // one step, as the jackknife takes
  for (unsigned i = 0; i < 4; ++i) {
    EXPECT_EQ(jackknife.codes[i], plain.codes[i]);
    EXPECT_TRUE(std::isfinite(jackknife.variances[i]));
  }
}

TEST(MixtureTrainingTest, MasksNoiseAndOnlineSteps) {
  const Array<double> data = Values({1, 5, 3, 5, 8, 5, 2, 2}, 4);
  MixtureOfGaussians mixture(2, 2);
  mixture.weights = Values({0.3, 0.7});
  const MixtureOfGaussians before = mixture;
  Array<bool> noWeights(2u), none(2u, 2u);
  noWeights.fill(false);
  none.fill(false);
  mixture.trainMasked(data, noWeights, none, none, 1e-6, 5, 1e-30);
  for (unsigned i = 0; i < 4; ++i) {
    EXPECT_EQ(mixture.codes[i], before.codes[i]);
    EXPECT_EQ(mixture.variances[i], before.variances[i]);
  }
  EXPECT_NEAR(mixture.weight(0), 0.3, 1e-15);

  // Every value missing: means and variances stay (within rounding).
  Array<double> noise(4u, 2u);
  noise.fill(5.0);
  mixture.trainNoisy(data, noise, 1e-6, 3, 1e-30, 5.0);
  for (unsigned i = 0; i < 4; ++i) {
    EXPECT_NEAR(mixture.codes[i], before.codes[i], 1e-14);
    EXPECT_NEAR(mixture.variances[i], before.variances[i], 1e-14);
  }
  EXPECT_EQ(mixture.componentDensityWithNoise(Values({1, 2}), Values({5, 5}), 0, 5.0), 1.0);
  EXPECT_NEAR(mixture.componentDensityWithNoise(Values({1, 2}), Values({0, 0}), 1, 5.0),
              mixture.componentDensity(Values({1, 2}), 1), 1e-15);

  MixtureOfGaussians online = before;
  online.updateOnline(Values({9, 9}), 0.0, 1.0);
  EXPECT_EQ(online.mean(1, 1), before.mean(1, 1));
  MixtureOfGaussians single(1, 2);
  single.updateOnline(Values({9, -3}), 1.0, 1.0);
  EXPECT_EQ(single.weight(0), 1.0);
  EXPECT_EQ(single.mean(0, 1), -3.0);
  EXPECT_EQ(single.variance(0, 0), 0.0);
}

TEST(MixtureTrainingTest, InitialisationFromDataAndDistances) {
  const Array<double> data = Values({1, 5, 3, 5, 8, 5, 2, 2}, 4);
  MixtureOfGaussians mixture(3, 2);
  mixture.initializeFromData(data);
  for (unsigned k = 0; k < 3; ++k) {
    EXPECT_EQ(mixture.weight(k), 1.0 / 3);
    EXPECT_GE(mixture.mean(k, 0), 1.0);
    EXPECT_LE(mixture.mean(k, 0), 8.0);
    EXPECT_EQ(mixture.mean(k, 1) >= 2.0 && mixture.mean(k, 1) <= 5.0, true);
  }
  mixture.codes = Values({0, 0, 3, 4, 0, 1}, 3);
  mixture.initializeVariances();
  EXPECT_EQ(mixture.variance(0, 1), 1.0);  // nearest later: (0, 1)
  EXPECT_EQ(mixture.variance(1, 0), 18.0);
  EXPECT_EQ(mixture.variance(2, 1), 1.0);  // no later component

  MixtureOfGaussians kmeans(2, 2);
  kmeans.fitByKMeans(data, 1e-6, 0);
  EXPECT_EQ(kmeans.weight(0), 0.5);
}

}  // namespace
