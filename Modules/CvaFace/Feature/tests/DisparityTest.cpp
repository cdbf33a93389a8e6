/*
 * Checks the displacement that phase differences between two jets yield, using pairs in which one
 * jet is the other with its phases shifted by k . t. A jet is a flat array with its n magnitudes
 * first and its n phases after them. A similarity object is given a pair through calculateSim and
 * then asked for displacement(), phaseDiffs() or products(), which describe that latest call.
 * Hand-computed cases cover unwrapping, reports and the focus setting, and the last test compares
 * 60 random pairs with numpy. Fixed seeds keep the random input repeatable.
 */
#include "Feature/FeatureSimDisparity.h"

#include "ChannelCapture.h"
#include "FeatureReference.h"
#include "FeatureTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <random>

namespace kqfea {
namespace {

using feature_testing::factorC;
using feature_testing::kMaxC;
using feature_testing::sigmaC;

using fixtures::ChannelCapture;

constexpr double twoPiC = 6.283185307179586;

// Jets of nF levels x nO orientations: random magnitudes and phases for
// the second, the first shifted in phase by k . (tx, ty).
struct JetPair {
  std::vector<float> first, second;
};

float wrapped(double phaseA) { return float(std::remainder(phaseA, twoPiC)); }

JetPair shiftedPair(std::mt19937& randomA, int nOA, int nFA, double txA, double tyA) {
  const int n = nOA * nFA;
  JetPair pair{std::vector<float>(2 * n), std::vector<float>(2 * n)};
  std::uniform_real_distribution<float> magnitude(0.2f, 2.0f), phase(-3.1f, 3.1f);
  const auto waves = disparityWaveVectors(nOA, nFA, kMaxC, factorC);
  for (int i = 0; i < n; ++i) {
    pair.first[i] = pair.second[i] = magnitude(randomA);
    pair.second[n + i] = phase(randomA);
    pair.first[n + i] = wrapped(pair.second[n + i] + waves[i].x * txA + waves[i].y * tyA);
  }
  return pair;
}

TEST(DisparityTest, UnwrappingAroundACentre) {
  struct Case {
    float d, centre, expected;
  };
  // From centre 0, 3.5 lies beyond pi and drops a turn to -2.783; from centre 1 it is 2.5 away and
  // stays. Pi rounded to float is slightly above pi, so it drops a turn too. For 20 the expected
  // value is rounded to float after each of three subtractions (13.717, 7.434, 1.150), because the
  // comparison is exact.
  for (const Case& c : {Case{3.5f, 0.0f, float(3.5 - twoPiC)}, {3.5f, 1.0f, 3.5f}, {-3.5f, 0.0f, float(-3.5 + twoPiC)},
                        {float(3.141592653589793), 0.0f, float(double(float(3.141592653589793)) - twoPiC)}, {20.0f, 0.0f,
                        float(float(float(20.0 - twoPiC) - twoPiC) - twoPiC)}})
    EXPECT_EQ(unwrapPhase(c.d, c.centre), c.expected) << c.d << " around " << c.centre;
  // Values no phase difference can take end the search instead of looping.
  EXPECT_TRUE(std::isinf(unwrapPhase(std::numeric_limits<float>::infinity(), 0.0f)));
  EXPECT_TRUE(std::isnan(unwrapPhase(std::numeric_limits<float>::quiet_NaN(), 0.0f)));
  // At 1e30 one turn is far smaller than the spacing of floats, so subtracting it changes nothing;
  // the test asks for a result in the usual phase range and not for a particular value.
  const float far = unwrapPhase(1e30f, 0.0f);
  EXPECT_TRUE(far >= -3.2f && far < 3.2f) << far;
}

TEST(DisparityTest, ConstructionReports) {
  ChannelCapture capture;
  FeatureSimDisparity wrongType(8, 5, 0, 0.0f, 0, kMaxC, factorC);
  FeatureSimIterateDisparity iterated(8, 5, 0, 1.0f, 0, kMaxC, factorC);
  // The first object has type 0 and also a radius and focus of 0, which makes two reports; the
  // iterated one has radius 1 and makes one.
  ASSERT_EQ(capture.lines.size(), 3u);
  EXPECT_EQ(capture.lines[0].second, "FeatureSimDisparity::FeatureSimDisparity(...)\n featureType must be absPhase");
  EXPECT_EQ(capture.lines[1].second, "FeatureSimDisparity::FeatureSimDisparity(...)\n relevanceRadiusM and focusM are 0");
  EXPECT_EQ(capture.lines[2].second,
            "FeatureSimIterateDisparity::FeatureSimIterateDisparity(...)\n featureType must be absPhase");
  // Made all the same, but unconfigured for similarities.
  std::vector<float> jet(80, 1.0f);
  capture.lines.clear();
  EXPECT_EQ(wrongType.calculateSim(jet.data(), jet.data()), 0.0);
  ASSERT_EQ(capture.lines.size(), 1u);
  EXPECT_EQ(capture.lines[0].second, "KQdouble FeatureSimDisparity::calculateSim(...),\n");
  capture.lines.clear();
  EXPECT_EQ(iterated.calculateSim(jet.data(), jet.data()), 0.0);
  ASSERT_EQ(capture.lines.size(), 1u);
  EXPECT_EQ(capture.lines[0].second, "FeatureSimIterateDisparity::calculateSimWithoutCheck() sorry not implemented yet !!");
  // Default construction leaves both counts at 0, and the report about them comes in place of the
  // "not implemented" one seen above.
  FeatureSimIterateDisparity unconfigured;
  capture.lines.clear();
  EXPECT_EQ(unconfigured.calculateSim(jet.data(), jet.data()), 0.0);
  ASSERT_EQ(capture.lines.size(), 1u);
  EXPECT_EQ(capture.lines[0].second, "KQdouble FeatureSimIterateDisparity::calculateSim(...),\n"
                                     "error:: nOrientationsM\t=\t0\nerror:: nFrequenciesM\t=\t0\n");
}

TEST(DisparityTest, IdenticalWeakAndOneOrientationJets) {
  std::mt19937 random(7);
  const JetPair same = shiftedPair(random, 8, 5, 0.0, 0.0);
  FeatureSimDisparity sim(8, 5, 1, 0.0f, 1, kMaxC, factorC);
  EXPECT_NEAR(sim.calculateSim(same.first.data(), same.first.data()), 1.0, 1e-6);
  EXPECT_EQ(sim.displacement(), (wtimg::Point2DT<double>(0.0, 0.0)));
  // Every product at most 0.00001: nothing enters the sums.
  std::vector<float> weak(same.first);
  // 0.003 squared is 0.000009, under the limit. Entries 40 to 79 keep their phases, so the
  // magnitudes alone cause the zero result.
  for (int i = 0; i < 40; ++i) weak[i] = 0.003f;
  EXPECT_EQ(sim.calculateSim(weak.data(), weak.data()), 0.0);
  EXPECT_EQ(sim.displacement(), (wtimg::Point2DT<double>(0.0, 0.0)));
  for (int i = 0; i < 40; ++i) EXPECT_EQ(sim.products()[i], 0.0f);
  // One orientation: every wave vector on the x axis, determinant 0.
  const JetPair line = shiftedPair(random, 1, 5, 1.0, 0.0);
  // The pair really is shifted by (1, 0), so a displacement of 0 shows the singular system being
  // caught and not a lack of shift.
  FeatureSimDisparity oneOrientation(1, 5, 1, 1.0f, 0, kMaxC, factorC);
  oneOrientation.calculateSim(line.first.data(), line.second.data());
  EXPECT_EQ(oneOrientation.displacement(), (wtimg::Point2DT<double>(0.0, 0.0)));
  FeatureSimIterateDisparity iterated(1, 5, 1, 1.0f, 0, kMaxC, factorC);
  for (int level = 0; level < 5; ++level) {
    const auto moved = iterated.estimateDisplacement(level, line.first.data(), line.second.data());
    EXPECT_EQ(moved, (wtimg::Point2DT<double>(0.0, 0.0))) << level;
    EXPECT_EQ(iterated.displacement(), moved);
  }
}

TEST(DisparityTest, FocusDecidesWhenTheEstimateMoves) {
  // Magnitudes 1; one phase difference 3.5, the others 0.
  std::vector<float> a(80, 0.0f), b(80, 0.0f);
  for (int i = 0; i < 40; ++i) a[i] = b[i] = 1.0f;
  // Phases start at index 40, so this is component 10. Being above pi, 3.5 unwraps around 0 to 3.5
  // - 6.283 = -2.783.
  a[40 + 10] = 3.5f;
  const float unwrapped = float(3.5 - twoPiC);
  // Focus 5 = nFrequencies: one update after level 0, from every level, so
  // every difference was unwrapped around 0.
  FeatureSimDisparity once(8, 5, 1, 0.0f, 5, kMaxC, factorC);
  once.calculateSim(a.data(), b.data());
  EXPECT_EQ(once.phaseDiffs()[10], unwrapped);
  EXPECT_NE(once.displacement(), (wtimg::Point2DT<double>(0.0, 0.0)));
  // Focus above nFrequencies: no update; the magnitude-weighted similarity
  // of the differences unwrapped around 0.
  FeatureSimDisparity never(8, 5, 1, 0.0f, 6, kMaxC, factorC);
  const double value = never.calculateSim(a.data(), b.data());
  EXPECT_EQ(never.displacement(), (wtimg::Point2DT<double>(0.0, 0.0)));
  EXPECT_EQ(never.phaseDiffs()[10], unwrapped);
  // A component contributes 1 - d * d / 2 and not cos d: for -2.783 that is 1 - 3.873 = -2.873,
  // and (39 - 2.873) / 40 is about 0.903. The cosine would give about 0.952, far outside the
  // tolerance.
  EXPECT_NEAR(value, (39.0 + (1.0 - double(unwrapped) * unwrapped / 2.0)) / 40.0, 1e-6);
}

TEST(DisparityTest, ShiftedJetsGiveTheirShift) {
  std::mt19937 random(2026);
  std::uniform_real_distribution<double> shift(-2.0, 2.0);
  FeatureSimDisparity sim(8, 5, 1, 0.0f, 1, kMaxC, factorC);
  for (int trial = 0; trial < 50; ++trial) {
    const double tx = shift(random), ty = shift(random);
    // At level 0 the wave number is pi / 2, so a shift of length 2 already turns a phase by up to
    // pi; longer ones would be ambiguous there. A skipped draw such as (1.8, 1.8) still counts as
    // one of the 50 trials.
    if (std::hypot(tx, ty) > 2.0) continue;
    const JetPair pair = shiftedPair(random, 8, 5, tx, ty);
    EXPECT_GE(sim.calculateSim(pair.first.data(), pair.second.data()), 0.999) << tx << "," << ty;
    EXPECT_NEAR(sim.displacement().x, tx, 0.05);
    // The y component comes back with its sign reversed, since the wave vectors' y and the
    // displacement's y run in opposite directions.
    EXPECT_NEAR(sim.displacement().y, -ty, 0.05);
  }
  // One level alone, the lowest: small phase shifts, exact recovery.
  FeatureSimIterateDisparity iterated(8, 5, 1, 1.0f, 0, kMaxC, factorC);
  // The shift is 0.943 long and level 4 has wave number pi / 2 / 4 = 0.393, so no phase difference
  // exceeds about 0.37 and unwrapping plays no part.
  const JetPair pair = shiftedPair(random, 8, 5, 0.8, -0.5);
  const auto moved = iterated.estimateDisplacement(4, pair.first.data(), pair.second.data());
  EXPECT_NEAR(moved.x, 0.8, 1e-3);
  EXPECT_NEAR(moved.y, 0.5, 1e-3);
}

TEST(DisparityTest, MatchesAFloat32NumpyVersionOfItsSums) {
  if (const std::string missing = feature_testing::missingPython(); !missing.empty()) GTEST_SKIP() << missing;
  constexpr int nO = 8, nF = 5, n = nO * nF, countC = 60;
  std::mt19937 random(4404);
  std::uniform_real_distribution<float> magnitude(0.0f, 2.0f), phase(-3.14159f, 3.14159f);
  std::vector<float> a(countC * 2 * n), b(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Each row has 80 values: positions 0 to 39 take magnitudes, 40 to 79 phases.
    const bool isPhase = i % (2 * n) >= std::size_t(n);
    a[i] = isPhase ? phase(random) : magnitude(random);
    b[i] = isPhase ? phase(random) : magnitude(random);
  }
  std::vector<double> ours;
  for (int focus : {1}) {
    FeatureSimDisparity sim(nO, nF, 1, 0.0f, focus, kMaxC, factorC);
    for (int row = 0; row < countC; ++row) {
      // calculateSim has to run first, as displacement() reads what it left behind. Each row adds
      // similarity, x and y in that order, 180 doubles in all.
      ours.push_back(sim.calculateSim(a.data() + row * 2 * n, b.data() + row * 2 * n));
      ours.push_back(sim.displacement().x);
      ours.push_back(sim.displacement().y);
    }
  }
  feature_testing::Reference reference;
  reference.save("a.f32", a);
  reference.save("b.f32", b);
  reference.save("ours.f64", ours);
  // The wave number and factor are repeated here as text and must be changed together with kMaxC
  // and factorC, or the two sides compute different banks.
  const auto errors = reference.run("disparity", {std::to_string(nO), std::to_string(nF), "1.5707963",
                                                  "0.70710678", "1", std::to_string(countC)});
  for (const auto& [name, error] : errors) std::cout << "numpy " << name << " error " << error << "\n";
  // A missing name is reported here before at() would throw for it.
  ASSERT_EQ(errors.count("sim"), 1u);
  EXPECT_LT(errors.at("sim"), 1e-5);
  EXPECT_LT(errors.at("shift"), 1e-4);
}

}  // namespace
}  // namespace kqfea
