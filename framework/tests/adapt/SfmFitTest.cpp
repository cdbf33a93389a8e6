/*
 * Checks the sfm model fit on drawn samples, on degenerate input and on single optimizer steps. A
 * fit takes two passes over the same templates, updateSfmMinMax for the range of each feature and
 * then updateSfmHistograms for the bins, before calculateSfmHistograms fits theta and r0 and
 * writes the model. The first test has a Python script draw the samples and check the results,
 * then applies the written file through the face module. The others call the calculator directly
 * and need no Python.
 */
#include "framework/SubSpaceTrafoPromatCalculator.h"

#include "AdaptFixtures.h"
#include "EGM/SubspaceTransform.h"
#include "core/Exception.h"
#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>

namespace {

using adapt_test::kRawBytes;
using adapt_test::messageOf;
using adapt_test::kRawFloats;
using Calculator = wtidy::SubSpaceTrafoPromatCalculator;
using platform::testsupport::TempDir;

Calculator sfmCalculator(unsigned binsA) {
  Calculator calculator;
  calculator.setCalculationMode(Calculator::sfmC, 0, 0, 1e-6f, binsA, 61, 20, 1000);
  return calculator;
}

std::vector<std::vector<unsigned char>> readPopulation(const std::string& fileA) {
  std::vector<std::vector<unsigned char>> templates;
  std::ifstream in(fileA, std::ios::binary);
  // The buffer is reused for every read and copied into the list. A read that gets fewer than
  // kRawBytes fails, so an incomplete template at the end is dropped.
  std::vector<unsigned char> bytes(kRawBytes);
  while (in.read(reinterpret_cast<char*>(bytes.data()), kRawBytes)) templates.push_back(bytes);
  return templates;
}

// Samples drawn with scipy from the model for known parameters: the fit
// finds r0 within 10 %, its fitness equals numpy's, and the face module
// maps features through the written model.
TEST(SfmFit, RecoversDrawnParametersAndAgreesWithNumpy) {
  if (!adapt_test::havePython()) GTEST_SKIP() << "python3 with numpy and scipy missing";
  TempDir dir;
  const std::string script = adapt_test::pythonCommand() + " " ADAPT_CHECK_DIR "/sfm_reference.py ";
  ASSERT_EQ(std::system((script + "draw " + dir.path("pop.f32") + " 1500 1234").c_str()), 0);
  const auto templates = readPopulation(dir.path("pop.f32"));
  ASSERT_EQ(templates.size(), 1500u);
  Calculator calculator = sfmCalculator(30);
  calculator.setAlgorithm(wtidy::hgmRaw);
  for (const auto& bytes : templates) calculator.updateSfmMinMax(bytes.data(), kRawBytes);
  // The first pass must have seen all templates before this one starts, since the bins are laid
  // over the ranges it found.
  for (const auto& bytes : templates) calculator.updateSfmHistograms(bytes.data(), kRawBytes);
  const std::string said = fixtures::reportOf([&] { calculator.calculateSfmHistograms(dir.path("hgm.sfm")); });
  EXPECT_EQ(said.rfind("fitnessSum: ", 0), 0u);
  EXPECT_LE(calculator.mostSfmIterations(), 81u);
  std::printf("most iterations of one feature: %u\n", calculator.mostSfmIterations());

  std::ofstream fitness(dir.path("fitness.txt"));
  // 17 significant digits let a double survive the trip through text unchanged, so the script
  // compares the exact fitness.
  fitness.precision(17);
  // Checks 1159 of the 8112 features. As 7 and 48 share no factor, the step still visits each of
  // the 48 positions within a node.
  for (unsigned g = 0; g < kRawFloats; g += 7) {
    // Each feature owns 30 consecutive entries, so feature 7 starts at 210. The 30 must equal the
    // bin count given to sfmCalculator.
    const double* centers = calculator.sfmBinCenters().data() + g * 30;
    const double* histogram = calculator.sfmHistograms().data() + g * 30;
    const float theta = calculator.sfmTheta()[g], r0 = calculator.sfmR0()[g];
    fitness << g << " " << double(theta) << " " << double(r0) << " "
            << calculator.sfmFitness(theta, r0, centers, histogram) << "\n";
  }
  // Closing flushes the buffered lines; otherwise the script could read an incomplete file.
  fitness.close();
  EXPECT_EQ(std::system((script + "check " + dir.path("pop.f32") + " " + dir.path("hgm.sfm") + " " +
                         dir.path("fitness.txt") + " 30").c_str()),
            0);

  kqegm::SubspaceTransform transform;
  transform.readSfmMat(dir.path("hgm.sfm"));
  EXPECT_EQ(transform.sfmVersion(), 1002u);
  EXPECT_EQ(transform.nSfmFeatures(), kRawFloats);
  EXPECT_EQ(transform.sfmAlgorithm(), unsigned(wtidy::hgmRaw));
  // The transform overwrites its input, so it works on a copy.
  std::vector<unsigned char> mapped = templates[0];
  transform.sfmTransformFeatures(mapped.data(), kRawBytes);
  std::vector<float> values(kRawFloats);
  std::memcpy(values.data(), mapped.data(), kRawBytes);
  for (float value : values) ASSERT_TRUE(std::isfinite(value));
}

TEST(SfmFit, EdgeCasesOfThePassesAndTheFit) {
  TempDir dir;
  std::vector<float> values(kRawFloats, 1.0f);
  const auto constant = adapt_test::bytesOf(values);
  values[5] = std::numeric_limits<float>::quiet_NaN();
  const auto withNan = adapt_test::bytesOf(values);

  // A feature equal in every template: the density's divisor is 0.
  Calculator same = sfmCalculator(30);
  same.updateSfmMinMax(constant.data(), kRawBytes);
  same.updateSfmHistograms(constant.data(), kRawBytes);
  // Only the start of the message is compared, because the library version follows it. The failed
  // fit must also leave no file behind.
  EXPECT_EQ(messageOf([&] { same.calculateSfmHistograms(dir.path("a.sfm")); }).rfind("IPP (library version = ", 0),
            0u);
  EXPECT_FALSE(std::filesystem::exists(dir.path("a.sfm")));

  // No template at all: nothing to fit, both files written without features.
  Calculator none = sfmCalculator(30);
  EXPECT_EQ(fixtures::reportOf([&] { none.calculateSfmHistograms(dir.path("b.sfm")); }), "fitnessSum: 0\n");
  EXPECT_EQ(std::filesystem::file_size(dir.path("b.sfm")), 37u);
  EXPECT_EQ(std::filesystem::file_size(dir.path("b.sfm_new.txt")), 0u);

  Calculator noBins = sfmCalculator(0);
  EXPECT_EQ(messageOf([&] { noBins.updateSfmMinMax(constant.data(), kRawBytes); }),
            "nSfmBins must be at least 2, not 0.");
  Calculator nan = sfmCalculator(30);
  EXPECT_EQ(messageOf([&] { nan.updateSfmMinMax(withNan.data(), kRawBytes); }), "Feature value 5 is not finite.");
  nan.updateSfmMinMax(constant.data(), kRawBytes);
  // A valid first pass is needed to get here. The refused template must not be counted, hence 0
  // samples.
  EXPECT_EQ(messageOf([&] { nan.updateSfmHistograms(withNan.data(), kRawBytes); }), "Feature value 5 is not finite.");
  EXPECT_EQ(nan.nSfmSamples(), 0u);

  // Negating theta and r0 together leaves the density unchanged.
  EXPECT_EQ(Calculator::sfmFunctionF(1.3, -4.0, -0.7), Calculator::sfmFunctionF(1.3, 4.0, 0.7));
  // r0 = 0 is the Rayleigh density.
  EXPECT_NEAR(Calculator::sfmFunctionF(0.8, 2.0, 0.0), 2 * 2.0 * 0.8 * std::exp(-2.0 * 0.64), 1e-15);
}

// A histogram the model cannot cover (all mass in one far bin) keeps the
// first candidate and shrinks both bounds by min(10 x mid, hi).
TEST(SfmFit, UncoverableHistogramKeepsTheStartingCandidate) {
  // The four bins must match the length of the arrays below.
  Calculator calculator = sfmCalculator(4);
  const double centers[4] = {100.5, 101.5, 102.5, 103.5};
  const double histogram[4] = {0, 0, 0, 1};
  EXPECT_EQ(calculator.sfmFitness(1.948854378, 0.72824488, centers, histogram), 1000.0);
  double lo = 0, mid = 1.948854378, hi = 100, best = 1000;
  // The bounds, candidate and best fitness are updated in place. No candidate beats 1000, so mid
  // and best stay, and hi becomes min(19.48854378, 100) = 19.48854378.
  calculator.sfmImproveTheta(lo, mid, hi, best, 0.72824488, centers, histogram);
  EXPECT_EQ(hi, 10 * 1.948854378);
  EXPECT_EQ(mid, 1.948854378);
  EXPECT_EQ(best, 1000.0);
  double rlo = 0, rmid = 0.72824488, rhi = 103.5;
  // The same rule for r0: min(7.2824488, 103.5) = 7.2824488.
  calculator.sfmImproveR0(rlo, rmid, rhi, best, 1.948854378, centers, histogram);
  EXPECT_EQ(rhi, 10 * 0.72824488);
}

}  // namespace
