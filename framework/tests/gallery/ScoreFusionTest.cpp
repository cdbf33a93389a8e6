#include "PythonReference.h"
#include "framework/IdentityResultFuser.h"
#include "framework/ScoreCurves.h"
#include "framework/ScoreFusion.h"
#include "framework/ScoreMapper.h"
#include "framework/ScoreLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

namespace {

using gallerytest::havePythonReference;
using gallerytest::pythonList;
using gallerytest::runPython;
using platform::testsupport::TempDir;
using platform::testsupport::writeFile;

float lfarws(const std::vector<float>& valuesA, const std::vector<float>& weightsA = {}) {
  return FusionLFARWS().fuseWeighted(valuesA, weightsA);
}

TEST(ScoreFusion, LfarwsExamples) {
  EXPECT_NEAR(lfarws({2, 2}), 2.99096f, 1e-5);
  EXPECT_NEAR(lfarws({2, 2}, {1, 0.5f}), 2.69919f, 1e-5);
  EXPECT_NEAR(lfarws({3}, {0.5f}), 1.5f, 1e-7);
  EXPECT_EQ(lfarws({-1}), 0.0f);
  EXPECT_EQ(lfarws({}), 0.0f);
  EXPECT_EQ(lfarws(std::vector<float>(101, 1.0f)), -987654336.0f);
  // a zero weight of two: normalised sum, two-weight correction stays finite
  EXPECT_TRUE(std::isfinite(lfarws({2, 3}, {0, 2})));

  ScoreFusion fusion;
  fusion.setFactor(2.0f);
  EXPECT_EQ(fusion.fuse(std::vector<float>(101, 1.0f)), 2.0f * -987654336.0f);
  EXPECT_NEAR(fusion.fuse({2, 2}), 2 * 2.99096f, 1e-4);
  // the missing marker stands for 0.4343
  EXPECT_NEAR(fusion.fuse({-42.0f, 2}), 2 * lfarws({0.4343f, 2}), 1e-6);
}

TEST(ScoreFusion, HandleFunctions) {
  void* handle = nullptr;
  ASSERT_EQ(fusionCreate(&handle, nullptr, 3), 0);
  float out = 7.0f;
  const float negative[2] = {1.0f, -0.5f};
  EXPECT_EQ(fusionFuse(handle, negative, 2, &out), scoreLibInvalidValue);
  EXPECT_EQ(out, 7.0f);
  const float values[2] = {2.0f, 2.0f};
  EXPECT_EQ(fusionFuse(handle, values, 0, &out), scoreLibInvalidValue);
  EXPECT_EQ(fusionFuse(handle, nullptr, 2, &out), scoreLibInputNull);
  EXPECT_EQ(fusionFuse(nullptr, values, 2, &out), scoreLibHandleNull);

  EXPECT_EQ(fusionSetFactor(handle, 0.0f), 0);
  EXPECT_EQ(fusionGetFactor(handle, &out), 0);
  EXPECT_EQ(out, 1.0f);
  EXPECT_EQ(fusionSetFactor(handle, 2.5f), 0);
  ASSERT_EQ(fusionFuse(handle, values, 2, &out), 0);
  EXPECT_NEAR(out, 2.5f * 2.99096f, 1e-4);
  EXPECT_EQ(fusionSetFactor(handle, NAN), scoreLibInvalidValue);

  EXPECT_EQ(fusionSetItemLogFar(handle, 0, 1.0f), scoreLibInvalidValue);
  EXPECT_EQ(fusionSetItemProbability(handle, 1, 0.5f), 0);
  float weights[2] = {};
  EXPECT_EQ(fusionGetWeights(handle, weights, 3), scoreLibInvalidValue);
  ASSERT_EQ(fusionGetWeights(handle, weights, 2), 0);
  EXPECT_EQ(weights[0], 1.0f);
  EXPECT_NEAR(weights[1], 0.0001f, 1e-9);
  int count = 0;
  EXPECT_EQ(fusionGetItemCount(handle, &count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(fusionGetMissingMarker(handle, &out), 0);
  EXPECT_EQ(out, -42.0f);
  EXPECT_EQ(fusionSetItemProbabilities(handle, 1, 0.3f, 1.5f), scoreLibInvalidValue);
  EXPECT_EQ(fusionSetItemProbabilities(handle, 1, 0.0f, 0.5f), scoreLibInvalidValue);  // p must lie strictly inside

  const float set[2] = {1.0f, 0.5f};
  EXPECT_EQ(fusionSetWeights(handle, set, 2), 0);
  EXPECT_EQ(fusionSetFactor(handle, 1.0f), 0);
  ASSERT_EQ(fusionFuse(handle, values, 2, &out), 0);
  EXPECT_NEAR(out, 2.69919f, 1e-5);
  const float badWeights[1] = {-1.0f};
  EXPECT_EQ(fusionSetWeights(handle, badWeights, 1), scoreLibInvalidValue);
  EXPECT_EQ(fusionDestroy(handle), 0);
  EXPECT_EQ(fusionDestroy(nullptr), 0);
}

TEST(ScoreFusion, WeightsFile) {
  TempDir dir;
  const std::string path = dir.path("weights.txt");
  writeFile(path, "2.0\n0.5 0.25\n");
  void* handle = nullptr;
  ASSERT_EQ(fusionCreate(&handle, path.c_str(), 3), 0);
  const ScoreFusion* fusion = static_cast<ScoreFusion*>(handle);
  EXPECT_EQ(fusion->factor(), 2.0f);
  EXPECT_EQ(fusion->weights(), (std::vector<float>{0.5f, 0.25f, 1.0f}));
  fusionDestroy(handle);

  writeFile(path, "1 2 3 4 5 6");
  ASSERT_EQ(fusionCreate(&handle, path.c_str(), 2), 0);
  EXPECT_EQ(static_cast<ScoreFusion*>(handle)->weights(), (std::vector<float>{2, 3}));
  fusionDestroy(handle);
  ASSERT_EQ(fusionCreate(&handle, path.c_str(), 0), 0);
  EXPECT_EQ(static_cast<ScoreFusion*>(handle)->weights(), (std::vector<float>{2, 3, 4, 5, 6}));
  fusionDestroy(handle);

  writeFile(path, "no numbers");
  ASSERT_EQ(fusionCreate(&handle, path.c_str(), 2), scoreLibCannotRead);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(static_cast<ScoreFusion*>(handle)->factor(), 1.0f);
  EXPECT_EQ(static_cast<ScoreFusion*>(handle)->weights(), (std::vector<float>{1, 1}));
  fusionDestroy(handle);

  EXPECT_EQ(fusionCreate(&handle, dir.path("missing").c_str(), 2), scoreLibCannotOpen);
  EXPECT_EQ(handle, nullptr);
}

TEST(ScoreFusion, NpRule) {
  FusionItemModel constant;
  constant.setKind(2);
  constant.setParameter(1.0f);
  FusionItemModel sloped;
  sloped.setKind(1);
  std::istringstream curve("0 0 2  1 2 2");  // slope 2 everywhere
  ASSERT_TRUE(sloped.readCurve(curve));
  ScoreFusion fusion;
  fusion.setItemModels({&constant, &sloped}, false);
  EXPECT_EQ(fusion.itemCount(), 2);
  const float expected = (1.0f - 0.1f) * 3.0f - 1.0f + std::log10(2.0f) + 2.0f;
  EXPECT_NEAR(fusion.fuse({3.0f, 2.0f}), expected, 1e-5);
  EXPECT_EQ(fusion.setItemLogFar(1, 2.0f), 4);
  EXPECT_EQ(fusion.setItemLogFar(5, 2.0f), 3);
  EXPECT_EQ(fusion.setItemLogFar(0, 2.0f), 0);
  EXPECT_EQ(constant.parameter(), 2.0f);
  EXPECT_EQ(FusionNP().fuseUnweighted({1, 2, 3.5f}), 6.5f);
}

TEST(ScoreFusion, IdentityResultFusers) {
  const float scores[3] = {0.4f, -1.0f, 0.8f};
  EXPECT_NEAR(wtidy::IdentityResultFuserAdder(0, 3).fuse(scores), 0.6f, 1e-7);
  const float maxed[3] = {2.0f, 3.0f, -5.0f};
  EXPECT_NEAR(wtidy::IdentityResultFuserMaxer(0, 3).fuse(maxed), 3.0f - std::log10(2.0f), 1e-6);
  const float none[2] = {-1.0f, -2.0f};
  EXPECT_EQ(wtidy::IdentityResultFuserMaxer(0, 2).fuse(none), 0.0f);
  EXPECT_EQ(wtidy::IdentityResultFuserAdder(0, 2).fuse(none), 0.0f);
  EXPECT_EQ(wtidy::IdentityResultFuserFuser(0, 2).fuse(none), 0.0f);

  std::vector<float> eleven;
  for (int i = 0; i < 11; ++i) eleven.push_back(0.5f + 0.1f * i);
  const std::vector<float> firstTen(eleven.begin(), eleven.begin() + 10);
  EXPECT_EQ(wtidy::IdentityResultFuserFuser(0, 11).fuse(eleven.data()), lfarws(firstTen));
}

TEST(ScoreFusionReference, EqualWeightsEqualFishersCombination) {
  if (!havePythonReference()) GTEST_SKIP() << "no /usr/bin/python3 with scipy";
  std::mt19937 random(20);
  std::uniform_real_distribution<float> logFar(0.0f, 6.0f);
  std::vector<std::vector<float>> cases;
  std::string script = "import math\nfrom scipy.stats import chi2\n";
  for (int n = 2; n <= 9; ++n) {
    for (int repeat = 0; repeat < 5; ++repeat) {
      std::vector<float> values;
      for (int i = 0; i < n; ++i) values.push_back(logFar(random));
      cases.push_back(values);
      const std::vector<double> asDouble(values.begin(), values.end());
      script += "s = sum(" + pythonList(asDouble) + ")\n";
      script += "print(repr(-math.log10(chi2.sf(2 * s * math.log(10), 2 * " + std::to_string(n) + "))))\n";
    }
  }
  const std::vector<double> reference = runPython(script);
  ASSERT_EQ(reference.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_NEAR(lfarws(cases[i]), std::max(reference[i], 0.0), 2e-5 * (1 + reference[i])) << i;
  }
}

TEST(ScoreFusionReference, TwoWeightsEqualTheSurvivalOfWeightedExponentials) {
  if (!havePythonReference()) GTEST_SKIP() << "no /usr/bin/python3 with scipy";
  // -ln(p0^w0 p1^w1) is w0 E0 + w1 E1 with E exponential; its tail at the
  // observed value, integrated numerically, is the combined false accept rate.
  const std::vector<std::vector<float>> cases = {
      {2, 2, 1, 0.5f}, {3, 1, 0.8f, 0.3f}, {0.5f, 4, 1, 2}, {5, 5, 0.25f, 0.75f}, {1, 0, 1.5f, 0.5f}};
  std::string script = "import math\nfrom scipy.integrate import quad\n";
  for (const auto& c : cases) {
    const std::vector<double> v(c.begin(), c.end());
    script += "l0, l1, w0, w1 = " + pythonList(v) + "\n";
    script += "x = (w0 * max(l0, 0) + w1 * max(l1, 0)) * math.log(10)\n";
    script += "f = lambda t: math.exp(-t) * math.exp(min(0.0, -(x - w0 * t) / w1))\n";
    script += "sf = quad(f, 0, x / w0, epsabs=0, epsrel=1e-13)[0] + quad(f, x / w0, math.inf, epsabs=0, epsrel=1e-13)[0]\n";
    script += "print(repr(max(-math.log10(sf), 0.0)))\n";
  }
  const std::vector<double> reference = runPython(script);
  ASSERT_EQ(reference.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    EXPECT_NEAR(lfarws({c[0], c[1]}, {c[2], c[3]}), reference[i], 2e-5 * (1 + reference[i])) << i;
  }
  EXPECT_NEAR(reference[0], 2.69919, 1e-5);
}

}  // namespace

namespace {

TEST(ScoreLibraryNames, TheResultTreesNamesReachTheSameComponent) {
  void* fusion = reinterpret_cast<void*>(1);
  ASSERT_EQ(scoreFusionCreate(&fusion, nullptr, 3), 0);
  EXPECT_EQ(scoreFusionSetWeight(fusion, 0.0f), 0);
  EXPECT_EQ(scoreFusionSetWeight(fusion, -1.0f), scoreLibInvalidValue);
  EXPECT_EQ(scoreFusionSetWeight(fusion, INFINITY), scoreLibInvalidValue);
  float factor = 0.0f;
  fusionGetFactor(fusion, &factor);
  EXPECT_EQ(factor, 1.0f);
  EXPECT_EQ(scoreFusionSetWeight(fusion, 0.5f), 0);
  const float values[2] = {2.0f, 2.0f};
  float out = 0.0f;
  ASSERT_EQ(scoreFusionFuse(fusion, values, 2, &out), 0);
  EXPECT_NEAR(out, 0.5f * 2.99096f, 1e-5);
  EXPECT_EQ(scoreFusionFuse(nullptr, values, 2, &out), scoreLibHandleNull);
  EXPECT_EQ(scoreFusionDestroy(fusion), 0);
  EXPECT_EQ(scoreFusionDestroy(nullptr), 0);

  TempDir dir;
  writeFile(dir.path("map.txt"), "0 0 1\n10 10 1\n");
  void* mapping = nullptr;
  ASSERT_EQ(scoreMappingCreate(&mapping, dir.path("map.txt").c_str()), 0);
  EXPECT_EQ(scoreMappingMap(mapping, 4.0f, &out), 0);
  EXPECT_EQ(out, 4.0f);
  EXPECT_EQ(scoreMappingMap(mapping, NAN, &out), scoreLibInvalidValue);
  EXPECT_EQ(scoreMappingDestroy(mapping), 0);
  EXPECT_EQ(scoreMappingCreate(&mapping, dir.path("none.txt").c_str()), scoreLibCannotOpen);
  EXPECT_EQ(mapping, nullptr);
}

TEST(ScoreMapper, SetFromValuesReadsBothCurves) {
  ScoreMapper mapper(ScoreMapper::splineKind, false);
  const double knots[6] = {0, 0, 0.5, 10, 5, 0.5};
  ASSERT_TRUE(mapper.setFromValues(knots, 6));
  EXPECT_NEAR(mapper.map(4.0), 2.0, 1e-12);
  EXPECT_NEAR(mapper.mapInverse(2.0), 4.0, 1e-12);
  EXPECT_NEAR(mapper.map(-2.0), -1.0, 1e-12);  // no clamping
  const float odd[4] = {0, 0, 1, 5};
  EXPECT_FALSE(mapper.setFromValues(odd, 4));
  ScoreMapper identity(ScoreMapper::identityKind, true);
  EXPECT_EQ(identity.map(-3.0), 0.0);
  EXPECT_EQ(identity.map(3.0), 3.0);
  ScoreMapper none(7, false);
  EXPECT_EQ(none.map(3.0), 0.0);
  EXPECT_FALSE(none.setFromValues(knots, 6));
}

}  // namespace
