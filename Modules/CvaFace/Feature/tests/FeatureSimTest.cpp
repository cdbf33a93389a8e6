/*
 * Exercises the similarity functions that compare two jets, from name lookup and factory to the
 * computed values. Reports go through global channels, so a ChannelCapture is set up before the
 * calls whose reports a test counts. Objects with a zero count report it and return 0 instead of
 * failing. The last test checks the three plain similarities against numpy on 200 random pairs.
 */
#include "Feature/FeatureSim.h"
#include "Feature/FeatureSimDisparity.h"
#include "Feature/FeatureSimFactory.h"

#include "ChannelCapture.h"
#include "FeatureReference.h"
#include "FeatureTestSupport.h"
#include "core/IniFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <random>

namespace kqfea {
namespace {

using fixtures::ChannelCapture;

TEST(FeatureSimTest, NamesToIdsWithTheWarningForUnknownNames) {
  struct Case {
    const char* name;
    int id;
  };
  // The mixed spellings show that case is ignored: "DISPSIM" and "absdiffsum" are found without a
  // warning.
  for (const Case& c : {Case{"DotProduct", 0}, {"absdiffsum", 1}, {"IterateDispSim", 2}, {"DISPSIM", 3},
                        {"absPhaseSim", 4}}) {
    ChannelCapture capture;
    EXPECT_EQ(FeatureSim::getSimFcnId(c.name), c.id) << c.name;
    EXPECT_TRUE(capture.lines.empty()) << c.name;
  }
  ChannelCapture capture;
  // Spaces do count, so this name is unknown; it gets id 5 and a warning that quotes it.
  EXPECT_EQ(FeatureSim::getSimFcnId("dot product"), 5);
  ASSERT_EQ(capture.lines.size(), 1u);
  EXPECT_EQ(capture.lines[0].first, kqntc::Notification::warning);
  EXPECT_EQ(capture.lines[0].second, "FeatureSim::getSimFcnId: \nUnknown string for similarityFcn.: dot product");
}

TEST(FeatureSimTest, FactoryMakesEachTypeAndRefusesOthers) {
  struct Case {
    FeatureSimType type;
    int simType;
  };
  ChannelCapture capture;
  // simType() does not follow the factory's type for the two disparity classes: both give 0, the
  // same as the dot product.
  for (const Case& c : {Case{dotProductC, 0}, {absDiffSumC, 1}, {iterateDisparityC, 0}, {disparityC, 0},
                        {absPhaseSimC, 4}}) {
    const auto sim = FeatureSimFactory::create(c.type, 8, 5, 1, 2.0f, 1, 1.5708f, 0.707107f);
    ASSERT_TRUE(sim);
    EXPECT_EQ(sim->simType(), c.simType) << c.type;
    EXPECT_EQ(sim->nMagnitudes(), 40);
  }
  // As simType() cannot tell a disparity object from a dot product, the class itself is checked
  // here.
  EXPECT_NE(dynamic_cast<FeatureSimDisparity*>(FeatureSimFactory::create(disparityC, 8, 5, 1, 0, 1, 1, 1).get()),
            nullptr);
  // Values past either end of the known types must throw and not yield a null pointer.
  for (int type : {7, -1, 5}) {
    try {
      FeatureSimFactory::create(FeatureSimType(type), 8, 5, 0, 0, 0, 0, 0);
      ADD_FAILURE() << type;
    } catch (const kqxcp::Exception& e) {
      // The whole text is compared, including the function name, source name and number 156 that
      // the exception carries.
      EXPECT_STREQ(e.getMessage(),
                   feature_testing::exceptionText("FeatureSim*\tcreate(...):\n unknown FeatureSimType",
                                                  "kqfea::FeatureSimFactory::create", "",
                                                  "Feature/src/FeatureSimFactory", 156)
                       .c_str());
      EXPECT_EQ(e.errorCode(), 0xFFFFFFFFu);
    }
  }
}

TEST(FeatureSimTest, PlainSimilaritiesOnTheirEdgeCases) {
  ChannelCapture capture;
  std::vector<float> jet = {0.3f, 1.2f, 0.0f, 2.5f, 0.7f, 0.1f, 0.9f, 1.1f};
  // Eight values of 0.0001 have a norm of about 0.00028. The dot product treats such a jet as
  // empty and returns exactly 0, whichever side it is on.
  std::vector<float> negated(jet.size()), shifted(jet.size()), small(jet.size(), 0.0001f);
  for (std::size_t i = 0; i < jet.size(); ++i) {
    negated[i] = -jet[i];
    shifted[i] = jet[i] + 0.25f;
  }
  FeatureSimDotProduct dot(4, 2, 0);
  FeatureSimAbsDiffSum diff(4, 2, 0);
  EXPECT_NEAR(dot.calculateSim(jet.data(), jet.data()), 1.0, 1e-6);
  EXPECT_NEAR(dot.calculateSim(jet.data(), negated.data()), -1.0, 1e-6);
  EXPECT_EQ(dot.calculateSim(jet.data(), small.data()), 0.0);
  EXPECT_EQ(dot.calculateSim(small.data(), jet.data()), 0.0);
  EXPECT_EQ(diff.calculateSim(jet.data(), jet.data()), 1.0);
  // Eight differences of 0.25 add up to 2, and 1 - 2 = -1; the result is not held at 0 from below.
  EXPECT_NEAR(diff.calculateSim(jet.data(), shifted.data()), -1.0, 1e-6);
  // Abs phase: equal magnitudes, every phase difference pi.
  std::vector<float> a = {1, 2, 3, 4, 0, 0, 0, 0}, b = {1, 2, 3, 4, 3.14159265f, -3.14159265f, 3.14159265f, 3.14159265f};
  // Here 2 x 2 gives four magnitudes followed by four phases. Differences of +pi and -pi both have
  // cosine -1, so the mixed signs in b make no difference.
  FeatureSimAbsPhase phase(2, 2, 1);
  EXPECT_NEAR(phase.calculateSim(a.data(), b.data()), -1.0, 1e-6);
  EXPECT_NEAR(phase.calculateSim(a.data(), a.data()), 1.0, 1e-6);
  // The single report comes from the abs phase object; the dot product and difference calls above,
  // weak jets included, added none.
  ASSERT_EQ(capture.lines.size(), 1u);
  EXPECT_EQ(capture.lines[0].second, "FeatureSimAbsPhase::init(...):: don't use it for products !!, its only for development");
}

TEST(FeatureSimTest, UnconfiguredSimilaritiesReportTheirZeroCountsAndReturnZero) {
  std::vector<float> jet(16, 1.0f);
  struct Case {
    std::unique_ptr<FeatureSim> sim;
    const char* header;
  };
  std::vector<Case> cases;
  cases.push_back({std::make_unique<FeatureSimDotProduct>(0, 5, 0), "KQdouble FeatureSimDotProduct::calculateSim(...),\n"});
  cases.push_back({std::make_unique<FeatureSimAbsDiffSum>(8, 0, 0), "KQdouble FeatureSimAbsDiffSum::calculateSim(...),\n"});
  // The capture starts before the abs phase object is made, whose construction reports; the clear
  // that follows drops that line so that the loop sees reports from calculateSim alone.
  ChannelCapture capture;
  cases.push_back({std::make_unique<FeatureSimAbsPhase>(), "KQdouble FeatureSimAbsPhase::calculateSim(...),\n"});
  capture.lines.clear();
  const char* orientations = "error:: nOrientationsM\t=\t0\n";
  const char* frequencies = "error:: nFrequenciesM\t=\t0\n";
  // A count is listed when it is 0, orientations before frequencies: the first object has 0 and 5,
  // the second 8 and 0, the third 0 and 0.
  const std::string expected[] = {std::string(cases[0].header) + orientations,
                                  std::string(cases[1].header) + frequencies,
                                  std::string(cases[2].header) + orientations + frequencies};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    capture.lines.clear();
    EXPECT_EQ(cases[i].sim->calculateSim(jet.data(), jet.data()), 0.0);
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0].first, kqntc::Notification::error);
    EXPECT_EQ(capture.lines[0].second, expected[i]);
  }
  // Counts may also be set after construction. 4 x 4 matches the 16 values of the jet, and the
  // object then works like one configured from the start.
  FeatureSimDotProduct later;
  later.setNOrientations(4);
  later.setNFrequencies(4);
  EXPECT_EQ(later.nMagnitudes(), 16);
  EXPECT_NEAR(later.calculateSim(jet.data(), jet.data()), 1.0, 1e-6);
}

TEST(FeatureSimTest, InitReportsThatNothingIsConfigured) {
  ChannelCapture capture;
  FeatureSimDotProduct dot;
  FeatureSimAbsDiffSum diff;
  FeatureSimDisparity disparity;
  FeatureSimIterateDisparity iterated;
  dot.init(kqutl::IniFile());
  diff.init(kqutl::IniFile());
  disparity.init(kqutl::IniFile());
  iterated.init(kqutl::IniFile());
  // Four lines for four init calls also show that default construction is silent, and the lines
  // follow the order of the calls.
  ASSERT_EQ(capture.lines.size(), 4u);
  EXPECT_EQ(capture.lines[0].second, "FeatureSimDotProduct::init(...):: sorry, not implemented!!");
  EXPECT_EQ(capture.lines[1].second, "FeatureSimAbsDiffSum::init(...):: sorry, not implemented!!");
  EXPECT_EQ(capture.lines[2].second, "FeatureSimDisparity::init(...):: sorry, not implemented!!");
  EXPECT_EQ(capture.lines[3].second, "FeatureSimIterateDisparity::init(...):: sorry, not implemented!!");
}

TEST(FeatureSimTest, PlainSimilaritiesMatchNumpy) {
  if (const std::string missing = feature_testing::missingPython(); !missing.empty()) GTEST_SKIP() << missing;
  constexpr int nC = 40, countC = 200;
  std::mt19937 random(44);
  std::uniform_real_distribution<float> magnitude(0.0f, 3.0f), phase(-3.14159f, 3.14159f);
  std::vector<float> a(countC * 2 * nC), b(a.size());
  for (int row = 0; row < countC; ++row)
    for (int i = 0; i < 2 * nC; ++i) {
      // A row is 40 magnitudes and then 40 phases. a and b draw in turn from one generator, so
      // swapping the two lines would change the data.
      a[row * 2 * nC + i] = i < nC ? magnitude(random) : phase(random);
      b[row * 2 * nC + i] = i < nC ? magnitude(random) : phase(random);
    }
  // Takes up the report that constructing the abs phase similarity makes.
  ChannelCapture quiet;
  FeatureSimDotProduct dot(8, 5, 1);
  FeatureSimAbsDiffSum diff(8, 5, 1);
  FeatureSimAbsPhase phaseSim(8, 5, 1);
  std::vector<double> ours;
  for (int row = 0; row < countC; ++row) {
    const float* x = a.data() + row * 2 * nC;
    const float* y = b.data() + row * 2 * nC;
    // The three results of a row are stored in the order dot product, difference, abs phase,
    // giving 600 doubles in ours.f64.
    ours.push_back(dot.calculateSim(x, y));
    ours.push_back(diff.calculateSim(x, y));
    ours.push_back(phaseSim.calculateSim(x, y));
  }
  feature_testing::Reference reference;
  reference.save("a.f32", a);
  reference.save("b.f32", b);
  reference.save("ours.f64", ours);
  const auto errors = reference.run("sims", {std::to_string(nC), std::to_string(countC)});
  for (const auto& [name, error] : errors) std::cout << "numpy " << name << " error " << error << "\n";
  // Checked first because the loop below would pass without testing anything if the script printed
  // no names.
  ASSERT_EQ(errors.size(), 3u);
  for (const auto& [name, error] : errors) EXPECT_LT(error, 1e-6) << name;
}

}  // namespace
}  // namespace kqfea
