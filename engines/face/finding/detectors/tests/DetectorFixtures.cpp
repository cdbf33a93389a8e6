/*
 * Fills detector tables with constants so a test can work out each result by hand, and makes
 * repeatable noise images to run them on. Tree and check data come back as plain editable values,
 * so a test can change single entries, finding a threshold through ThresholdIndex, before Build
 * makes the const tables from both.
 */
#include "DetectorFixtures.h"

#include <random>

#include "SyntheticTables.h"

namespace Calder::fixtures {

TreeTableData ConstantVoteTree(const std::function<int16_t(int32_t node)>& vote) {
  TreeTableData data = synthetic::SyntheticTree(1);
  size_t feature = 0, row = 0;
  // feature and row run on across nodes, so this walk must follow the order in which features and
  // votes are stored.
  for (const int32_t node : kStoredTreeNodes) {
    const CascadeNodeShape& shape = NodeShape(node);
    for (size_t s = 0; s < shape.stageFeatures.size(); ++s)
      for (int32_t i = 0; i < shape.stageFeatures[s]; ++i, ++feature) {
        // Each output takes 32 votes, so a feature with 3 outputs fills 96.
        const size_t values = 32 * static_cast<size_t>(data.features[feature].outputCount);
        for (size_t k = 0; k < values; ++k) data.votes[row + k] = vote(node);
        row += values;
      }
  }
  for (int32_t& t : data.thresholds) t = kOpen;
  return data;
}

TreeTableData PassAllTree() { return ConstantVoteTree([](int32_t) { return int16_t{1}; }); }

std::vector<uint8_t> NoiseImage(int32_t width, int32_t height, uint32_t seed, int lo, int hi) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> image(static_cast<size_t>(width) * static_cast<size_t>(height));
  // Both ends are included: lo 10 and hi 12 give rng() % 3, so 10 to 12. A plain modulo keeps a
  // seed's pixels the same across standard libraries, which uniform_int_distribution does not
  // promise.
  for (auto& p : image) p = static_cast<uint8_t>(lo + static_cast<int>(rng() % static_cast<uint32_t>(hi - lo + 1)));
  return image;
}

size_t ThresholdIndex(int32_t node, int32_t stage, int32_t output) {
  size_t index = 0;
  for (const int32_t n : kStoredTreeNodes) {
    const CascadeNodeShape& shape = NodeShape(n);
    for (size_t s = 0; s < shape.stageFeatures.size(); ++s) {
      // Only a node's last stage can hold several thresholds. With three stages, stage 2 output 1
      // lies 1 + 1 + 1 = 3 past the node's first.
      const int32_t outputs = s + 1 == shape.stageFeatures.size() ? LastStageOutputs(n) : 1;
      if (n == node && static_cast<int32_t>(s) == stage) return index + static_cast<size_t>(output);
      index += static_cast<size_t>(outputs);
    }
  }
  // Reached for an unknown node or stage; output is not range-checked.
  return SIZE_MAX;
}

LinearCheckData ZeroChecks(int32_t threshold) {
  LinearCheckData d;
  for (int32_t leaf = 0; leaf < kStoredLinearChecks; ++leaf) {
    d.thresholds[static_cast<size_t>(leaf)] = threshold;
    d.weights[static_cast<size_t>(leaf)].assign(static_cast<size_t>(LeafPathLength(leaf)), 0);
  }
  return d;
}

std::unique_ptr<const CascadeTables> Build(const TreeTableData& tree, const LinearCheckData& checks) {
  return std::make_unique<const CascadeTables>(tree, checks);
}

WindowNetData ConstantNets(const std::function<int16_t(int32_t net)>& outputBias) {
  WindowNetData data;
  for (size_t i = 0; i < kStoredWindowNets.size(); ++i) {
    data.plain[i].assign(kWindowNetValues, 0);
    data.plain[i][kPlainOutputBias] = outputBias(kStoredWindowNets[i]);
  }
  return data;
}

YawSet ConstantYawSet(int16_t quickValue) {
  YawSet set;
  set.templates.resize(kFaceTemplates);
  for (auto& table : set.quickCheck) table.fill(quickValue);
  return set;
}

}  // namespace Calder::fixtures
