// The four hgm matrix files the face template scripts load from the
// configuration's Face folder (pm_hgm.psm, pm_hgms.pmt, pm_hgmr.pmt,
// pm_hgmsfm.pmt), computed by the adaptation's calculator from a seeded
// synthetic population: no trained values, but a selector set the face
// module loads and applies to real templates.
#pragma once

#include "SyntheticFaceGraphs.h"
#include "framework/SubSpaceTrafoPromatCalculator.h"

#include <filesystem>
#include <string>
#include <vector>

namespace adapt_test {

// Writes the files into folderA (created when missing) from countA graphs
// (at least 20, the selector's eigenvector count). Prints the sfm fit's
// "fitnessSum" line.
inline void writeSyntheticHgmMatrices(const std::filesystem::path& folderA, unsigned seedA = 0x85, unsigned countA = 24) {
  using Calculator = wtidy::SubSpaceTrafoPromatCalculator;
  Population population(seedA);
  std::vector<std::vector<float>> graphs;
  for (unsigned i = 0; i < countA; ++i) graphs.push_back(population.next());
  const auto bytes = [](const std::vector<float>& graphA) {
    return reinterpret_cast<const unsigned char*>(graphA.data());
  };
  Calculator promats, sfm, selector;
  promats.setCalculationMode(Calculator::covBothC, 1, 0, 1e-6f, 20, 61, 20, countA);
  sfm.setCalculationMode(Calculator::sfmC, 0, 0, 1e-6f, 20, 61, 20, countA);
  selector.setCalculationMode(Calculator::psmC, 0, 0, 0, 0, 61, 20, countA);
  for (Calculator* calculator : {&promats, &sfm, &selector}) calculator->setAlgorithm(wtidy::hgmRaw);
  for (const auto& graph : graphs) {
    promats.updateCovarianceMatrices(bytes(graph), kRawBytes);
    sfm.updateSfmMinMax(bytes(graph), kRawBytes);
    selector.updatePsmFeatureMatrix(bytes(graph), kRawBytes);
  }
  for (const auto& graph : graphs) sfm.updateSfmHistograms(bytes(graph), kRawBytes);
  std::filesystem::create_directories(folderA);
  const auto file = [&](const char* nameA) { return (folderA / nameA).string(); };
  promats.calculatePromatsFromCovarianceMatrices(file("pm_hgms.pmt"));
  promats.calculatePromatsFromCovarianceMatricesRearrangedFeatures(file("pm_hgmr.pmt"));
  sfm.calculateSfmHistograms(file("pm_hgmsfm.pmt"));
  selector.calculatePromatSelectorMat(file("pm_hgm.psm"));
}

}  // namespace adapt_test
