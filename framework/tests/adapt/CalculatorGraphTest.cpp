// The graph forms of the calculator's collectors against the raw forms, their
// refusals, and the removal of templates from the sums.
#include "framework/SubSpaceTrafoPromatCalculator.h"

#include "AdaptFixtures.h"
#include "EGM/ByteMinimalGraph.h"
#include "EGM/FloatMinimalGraph.h"
#include "EGM/GraphFactory.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using adapt_test::bytesOf;
using adapt_test::kRawBytes;
using adapt_test::messageOf;
using Calculator = wtidy::SubSpaceTrafoPromatCalculator;
using Graph = std::unique_ptr<kqegm::MinimalGraph>;

// A float graph of the raw geometry; feature type 1 carries a second half
// of other values per node, which the calculator leaves out.
Graph graphOf(const std::vector<float>& valuesA, bool twoHalvesA = false, unsigned nodesA = 169,
              kqegm::Transformed transformedA = kqegm::notTransformedC) {
  // valuesA must hold at least nodesA * 48 values. With 60 nodes the first 2880 are used and the
  // rest is ignored.
  std::vector<float> features;
  for (unsigned n = 0; n < nodesA; ++n) {
    features.insert(features.end(), valuesA.begin() + n * 48, valuesA.begin() + (n + 1) * 48);
    // The filler differs from every positive feature, so a calculator that read it would give
    // results other than the raw form.
    if (twoHalvesA) features.insert(features.end(), 48, -5.0f);
  }
  return Graph(kqegm::GraphFactory::createFloatMinimalGraph(transformedA, nodesA, 4, 12,
                                                            twoHalvesA ? kqegm::absPhaseC : kqegm::absC, 1, 0, 1, 1,
                                                            features.data()));
}

// Gives a calculator with the same settings throughout, apart from the mode. The 61 is the node
// count of the selector, which a template has to reach.
Calculator inMode(Calculator::CalculationMode modeA, unsigned maxPsmA = 10) {
  Calculator calculator;
  calculator.setCalculationMode(modeA, 0, 0, 1e-6f, 20, 61, 3, maxPsmA);
  return calculator;
}

TEST(CalculatorGraphs, GraphFormsCollectAsTheRawForm) {
  adapt_test::Population population(31);
  // The same index in both arrays stands for the same mode: 0 covariance, 1 sfm, 3 selector. One
  // array is fed raw bytes, the other graphs.
  Calculator raw[4] = {inMode(Calculator::covBothC), inMode(Calculator::sfmC), inMode(Calculator::sfmC),
                       inMode(Calculator::psmC)};
  Calculator graphs[4] = {inMode(Calculator::covBothC), inMode(Calculator::sfmC), inMode(Calculator::sfmC),
                          inMode(Calculator::psmC)};
  std::vector<std::vector<float>> templates;
  for (int t = 0; t < 6; ++t) templates.push_back(population.next());
  for (const auto& values : templates) {
    const auto bytes = bytesOf(values);
    const Graph graph = graphOf(values, true);
    raw[0].updateCovarianceMatrices(bytes.data(), kRawBytes);
    graphs[0].updateCovarianceMatrices(*graph);
    raw[1].updateSfmMinMax(bytes.data(), kRawBytes);
    graphs[1].updateSfmMinMax(*graphOf(values, true));
    raw[3].updatePsmFeatureMatrix(bytes.data(), kRawBytes);
    graphs[3].updatePsmFeatureMatrix(*graphOf(values, true));
  }
  // Histograms need a second pass over all templates, because they are refused until the minima
  // and maxima have been collected.
  for (const auto& values : templates) {
    raw[1].updateSfmHistograms(bytesOf(values).data(), kRawBytes);
    graphs[1].updateSfmHistograms(*graphOf(values, true));
  }
  for (int k : {0, 1, 3}) EXPECT_EQ(graphs[k].nNodes(), 169u) << k;
  raw[0].calculatePromatsFromCovarianceMatrices("");
  graphs[0].calculatePromatsFromCovarianceMatrices("");
  // The comparison is exact, without a tolerance: both forms must add the same values in the same
  // order.
  EXPECT_EQ(raw[0].finalProMat(), graphs[0].finalProMat());
  EXPECT_EQ(raw[1].sfmHistograms(), graphs[1].sfmHistograms());
  raw[3].calculatePromatSelectorMat("");
  graphs[3].calculatePromatSelectorMat("");
  EXPECT_EQ(raw[3].psmSelectorMat(), graphs[3].psmSelectorMat());
}

TEST(CalculatorGraphs, RefusesGraphsTheyCannotRead) {
  adapt_test::Population population(32);
  const std::vector<float> values = population.next();
  const Graph good = graphOf(values), fewNodes = graphOf(values, false, 60),
              transformed = graphOf(values, false, 169, kqegm::transformedC);
  const std::string prefix = "SubSpaceTrafoPromatCalculator::updateCovarianceMatricesStandardFeatures: ";
  // Each refusal is checked on a calculator of the matching mode, as the modes collect through
  // different methods.
  Calculator standard = inMode(Calculator::covStandardC);
  EXPECT_EQ(messageOf([&] { standard.updateCovarianceMatrices(*transformed); }),
            prefix + "transformed graphs not supported! ");
  // The first accepted graph fixes the node count at 169; only then is a graph of 60 nodes the
  // wrong size.
  standard.updateCovarianceMatrices(*good);
  EXPECT_EQ(messageOf([&] { standard.updateCovarianceMatrices(*fewNodes); }),
            prefix + "Graph has wrong number of nodes. ");
  Calculator sfm = inMode(Calculator::sfmC);
  // Minima and maxima come first: on a fresh calculator the histogram step throws even for a good
  // graph.
  EXPECT_EQ(messageOf([&] { sfm.updateSfmHistograms(*good); }), "not initialized.");
  sfm.updateSfmMinMax(*good);
  EXPECT_EQ(messageOf([&] { sfm.updateSfmMinMax(*fewNodes); }), "Graph has wrong number of nodes. ");
  Calculator psm = inMode(Calculator::psmC);
  // No earlier graph is needed for this refusal, since 60 nodes are fewer than the 61 the selector
  // takes.
  EXPECT_EQ(messageOf([&] { psm.updatePsmFeatureMatrix(*fewNodes); }), "Template has fewer nodes (60) than nPsmNodes (61).");
  // 169 * 48 = 8112 bytes give a graph of the right geometry, so its data type is the only reason
  // to refuse it.
  std::vector<char> bytes(169 * 48, 3);
  const Graph byteGraph(kqegm::GraphFactory::createByteMinimalGraph(kqegm::notTransformedC, 169, 4, 12, kqegm::absC, 1,
                                                                    0, 1, 1, bytes.data()));
  EXPECT_EQ(messageOf([&] { psm.updatePsmFeatureMatrix(*byteGraph); }), "data type of graph is not float! ");
}

// Removing the first 10 of 30 templates leaves the sums of the last 20,
// also when the rearranged sums were averaged by a calculation before.
TEST(CalculatorGraphs, AdaptCovMatsRemovesAnotherCalculatorsTemplates) {
  adapt_test::Population population(33);
  std::vector<Graph> graphs;
  for (int t = 0; t < 30; ++t) graphs.push_back(graphOf(population.next()));
  // One calculator takes all 30 templates, the other only numbers 10 to 29, which is what must
  // remain in the first after the removal.
  Calculator all = inMode(Calculator::covBothC), last = inMode(Calculator::covBothC);
  for (int t = 0; t < 30; ++t) all.updateCovarianceMatrices(*graphs[t]);
  for (int t = 10; t < 30; ++t) last.updateCovarianceMatrices(*graphs[t]);
  // This calculation averages the rearranged sums in place. The removal below must allow for that,
  // or it would subtract plain templates from averages.
  all.calculatePromatsFromCovarianceMatricesRearrangedFeatures("");
  std::vector<const kqegm::MinimalGraph*> first;
  for (int t = 0; t < 10; ++t) first.push_back(graphs[t].get());
  // The graphs stay owned by the vector; the list only lends pointers for the call.
  all.adaptCovMats(first);
  // 30 collected minus 10 removed.
  EXPECT_EQ(all.nTemplatesAtCalcTime(), 20u);
  all.calculatePromatsFromCovarianceMatrices("");
  last.calculatePromatsFromCovarianceMatrices("");
  all.calculatePromatsFromCovarianceMatricesRearrangedFeatures("");
  last.calculatePromatsFromCovarianceMatricesRearrangedFeatures("");
  // Holds the largest absolute difference over both matrices. Adding and then subtracting
  // templates rounds differently from never adding them, so a small tolerance replaces exact
  // equality.
  double worst = 0;
  for (std::size_t i = 0; i < all.finalProMat().size(); ++i)
    worst = std::max(worst, std::fabs(all.finalProMat()[i] - last.finalProMat()[i]));
  for (std::size_t i = 0; i < all.finalProMatRearrangedFeatures().size(); ++i)
    worst = std::max(worst, std::fabs(all.finalProMatRearrangedFeatures()[i] - last.finalProMatRearrangedFeatures()[i]));
  EXPECT_LT(worst, 1e-6);
  // This calculator collects only the standard sums, while the first holds both kinds, so the two
  // cannot be subtracted.
  Calculator other = inMode(Calculator::covStandardC);
  EXPECT_EQ(messageOf([&] { all.adaptCovMats(other); }), "calcMode of given promatCalculator not compatible.");
  Calculator bigger = inMode(Calculator::covBothC);
  // The other calculator holds 30 templates and the target only 20; subtracting them would leave a
  // negative count, so the call is refused.
  for (int t = 0; t < 30; ++t) bigger.updateCovarianceMatrices(*graphs[t]);
  EXPECT_EQ(messageOf([&] { last.adaptCovMats(bigger); }),
            "std covMats of given promatCalculator were build from too many templates.");
}

}  // namespace
