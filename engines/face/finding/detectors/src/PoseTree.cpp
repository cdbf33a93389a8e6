/*
 * Walks a cascade tree over one image window and scores its fifteen pose leaves. EvaluatePoseTree
 * descends from the root through TreeWalk; a node's chain stages have to pass before its last
 * stage opens branches, and more than one branch may be followed, so several leaves can score. The
 * other functions turn pixel sums into a contrast norm, and leaf scores into a pose or a cluster
 * confidence.
 */
#include "face/detectors/PoseTree.h"

#include <algorithm>
#include <cmath>

#include "face/cascades/CascadeTree.h"

namespace Calder {
namespace {

// Enough for the longest path: 8 sums before a leaf chain of 13 stages.
constexpr int kMaxPathSums = 24;
constexpr int32_t kMaxOutputs = 3;

// 32-bit two's complement arithmetic as the tables were trained with.
int32_t Add32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t Mul32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }

int32_t ChainSum(const SCascadeStage& stage, const FeatureWindow& window) {
  int32_t sum = 0;
  for (int32_t f = 0; f < stage.featureCount; ++f) sum = Add32(sum, stage.features[f]->Lookup(window));
  return sum;
}

void BranchSums(const SCascadeStage& stage, const FeatureWindow& window, int32_t sums[kMaxOutputs]) {
  std::fill(sums, sums + kMaxOutputs, 0);
  int32_t votes[kMaxOutputs] = {};
  for (int32_t f = 0; f < stage.featureCount; ++f) {
    stage.features[f]->LookupAll(window, votes);
    for (int32_t o = 0; o < stage.outputCount && o < kMaxOutputs; ++o) sums[o] = Add32(sums[o], votes[o]);
  }
}

struct TreeWalk {
  const CascadeTables& tree;
  const PoseTreeSettings& settings;
  const FeatureWindow& window;
  LeafScores& scores;
  int32_t best = 0;
  int32_t path[kMaxPathSums] = {};
  int depth = 0;

  void Push(int32_t sum) {
    if (depth < kMaxPathSums) path[depth] = sum;
    ++depth;
  }

  // Passes the leaf's stages in order; the last stage's sum sets the score. path and depth are
  // shared with sibling branches, so depth returns to its entry value on each way out.
  void Leaf(int32_t leaf) {
    const auto stages = tree.NodeStages(leaf);
    const int saved = depth;
    int32_t sum = 0;
    for (const SCascadeStage& stage : stages) {
      sum = ChainSum(stage, window);
      if (sum <= stage.thresholds[0]) {
        depth = saved;
        return;
      }
      Push(sum);
    }
    // Mode 0 skips the linear check and 1 applies it to the path sums; with other values no leaf
    // passes.
    bool pass = settings.linearCheckMode == 0;
    if (settings.linearCheckMode == 1) {
      const LinearCheck& check = tree.LeafChecks()[static_cast<size_t>(leaf)];
      pass = check.count <= depth && PassesLinearCheck(check, path);
    }
    depth = saved;
    if (!pass || stages.empty()) return;
    const int32_t score = LeafScore(sum, stages.back().thresholds[0]);
    // Scores of 0 and 1 are dropped, so the sum has to exceed the threshold by at least 8.
    if (score > 1) {
      scores[static_cast<size_t>(leaf)] = score;
      best = std::max(best, score);
    }
  }

  void Node(int32_t node) {
    const auto stages = tree.NodeStages(node);
    const int saved = depth;
    for (size_t s = 0; s + 1 < stages.size(); ++s) {
      const int32_t sum = ChainSum(stages[s], window);
      if (sum <= stages[s].thresholds[0]) {
        depth = saved;
        return;
      }
      Push(sum);
    }
    const SCascadeStage& branch = stages.back();
    int32_t sums[kMaxOutputs];
    BranchSums(branch, window, sums);
    const auto children = NodeShape(node).children;
    for (size_t i = 0; i < children.size() && i < kMaxOutputs; ++i) {
      const int32_t child = children[i];
      // A subtree is skipped when none of its leaves is in leafMask, which saves evaluating its
      // stages.
      if (sums[i] <= branch.thresholds[i] || (settings.leafMask & NodeLeafMask(child)) == 0) continue;
      Push(sums[i]);
      if (child < kLeafCount)
        Leaf(child);
      else
        Node(child);
      --depth;
    }
    depth = saved;
  }
};

// Poses of the 5 x 3 grid.
constexpr int32_t kClassYaw[5] = {90, 45, 0, -45, -90};
constexpr int32_t kClassRoll[3] = {30, 0, -30};

// Quarter weights for ClusterConfidence, with the winning leaf as row: 4 counts a score fully, -8
// subtracts it twice. The table is not symmetric: row 1, column 9 is -4, but row 9, column 1 is
// -8.
constexpr int8_t kCompatibility[kLeafCount][kLeafCount] = {
    {4, 2, -4, 2, 1, -8, -2, -4, -8, -4, -8, -8, -8, -8, -8},
    {2, 4, 2, 1, 2, 1, -2, -2, -2, -4, -4, -4, -8, -8, -8},
    {-4, 2, 4, -8, 1, 2, -8, -4, -2, -8, -8, -4, -8, -8, -8},
    {2, 1, -8, 4, 2, -4, 2, 1, -8, -4, -8, -8, -8, -8, -8},
    {1, 2, 1, 2, 4, 2, 1, 2, 1, -8, -4, -8, -8, -8, -8},
    {-8, 1, 2, -4, 2, 4, -8, 1, 2, -8, -8, -4, -8, -8, -8},
    {-2, -4, -8, 2, 1, -8, 4, 2, -4, 2, 1, -8, -2, -4, -8},
    {-4, -2, -4, 1, 2, 1, 2, 4, 2, 1, 2, 1, -4, -2, -4},
    {-8, -4, -2, -8, 1, 2, -4, 2, 4, -8, 1, 2, -8, -4, -2},
    {-8, -8, -8, -4, -8, -8, 2, 1, -8, 4, 2, -4, 2, 1, -8},
    {-8, -8, -8, -8, -4, -8, 1, 2, 1, 2, 4, 2, 1, 2, 1},
    {-8, -8, -8, -8, -8, -4, -8, 1, 2, -4, 2, 4, -8, 1, 2},
    {-8, -8, -8, -4, -8, -8, -2, -4, -8, 2, 1, -8, 4, 2, -4},
    {-8, -8, -8, -4, -4, -4, -2, -2, -2, 1, 2, 1, 2, 4, 2},
    {-8, -8, -8, -8, -8, -4, -8, -4, -2, -8, 1, 2, -4, 2, 4},
};

}  // namespace

uint16_t NodeLeafMask(int32_t node) {
  if (node < kLeafCount) return static_cast<uint16_t>(1u << node);
  uint16_t mask = 0;
  for (const int32_t child : NodeShape(node).children) mask = static_cast<uint16_t>(mask | NodeLeafMask(child));
  return mask;
}

int32_t EvaluatePoseTree(const CascadeTables& tree, const PoseTreeSettings& settings, const FeatureWindow& window,
                         LeafScores& scores) {
  scores.fill(0);
  TreeWalk walk{tree, settings, window, scores};
  walk.Node(kRootNode);
  return walk.best;
}

int32_t LeafScore(int32_t sum, int32_t threshold) {
  const int64_t score = (int64_t{sum} - threshold) >> 2;
  return static_cast<int32_t>(std::clamp<int64_t>(score, 0, 1024));
}

bool PassesLinearCheck(const LinearCheck& check, const int32_t* pathSums) {
  int32_t sum = 0;
  // Each product is shifted before it is added, which rounds differently from shifting the total.
  for (int32_t i = 0; i < check.count; ++i) sum = Add32(sum, Mul32(check.weights[i], pathSums[i]) >> check.shift);
  return sum < check.threshold;
}

int64_t FloorSqrt64(int64_t v) {
  if (v <= 0) return 0;
  // The root in double can be slightly off for large values; the two loops settle it to the exact
  // floor.
  auto r = static_cast<int64_t>(std::sqrt(static_cast<double>(v)));
  while (r * r > v) --r;
  while ((r + 1) * (r + 1) <= v) ++r;
  return r;
}

int32_t PatchNorm(uint32_t sum, uint64_t squares) {
  const int64_t s = static_cast<int32_t>(sum) >> 2;
  // v is about (576 * squares - sum * sum) / 16 for a 576-pixel patch. The limit is 4 * 576 * 576,
  // a standard deviation of 8, where the norm is 147456 / 1152 = 128.
  const int64_t v = static_cast<int64_t>(squares >> 3) * 288 - s * s;
  if (v < 0x144000) return 0;
  return static_cast<int32_t>(0x24000 / FloorSqrt64(v));
}

// PatchNorm for other areas: about 1024 / standard deviation, or -1 for a deviation below about 8.
// In each band squareShift + areaShift is twice sumShift, so both terms of v share a scale; a
// changed shift needs the limit and the numerator changed with it.
int32_t BandedWindowNorm(int64_t area, uint32_t sum, uint64_t squares) {
  struct Band {
    int64_t maxArea;
    int sumShift, squareShift, areaShift;
  };
  // Per band: S and Q shifts, the shift of A in the A factor; the reject
  // limit and the result follow from the band index below.
  static constexpr Band kBands[] = {{576, 2, 3, 1},    {1296, 3, 5, 1},   {3600, 4, 7, 1},   {5184, 5, 8, 2},
                                    {9216, 6, 9, 3},   {20736, 7, 11, 3}, {41616, 8, 12, 4}, {INT64_MAX, 9, 13, 5}};
  size_t band = 0;
  while (area > kBands[band].maxArea) ++band;
  const Band& b = kBands[band];
  const int64_t s = int64_t{sum} >> b.sumShift;
  const int64_t v = static_cast<int64_t>(squares >> b.squareShift) * (area >> b.areaShift) - s * s;
  int64_t limit = 0;
  switch (band) {
    case 0: limit = 4 * area * area; break;
    case 1: limit = area * area; break;
    case 7: limit = ((area >> 1) * (area >> 1)) >> 10; break;
    default: limit = (area * area) >> (2 * (band - 1)); break;
  }
  if (v < limit || v <= 0) return -1;
  const int64_t numerator = area << (8 - std::min<size_t>(band, 7));
  return static_cast<int32_t>(std::min<int64_t>(numerator / FloorSqrt64(v), INT32_MAX));
}

// Averages the class angles weighted by score: 300 for leaf 4 and 100 for leaf 7 give yaw 13500 /
// 400 = 33. Without scores the pose stays reset.
void PoseFromLeafScores(const LeafScores& scores, SPose& pose) {
  pose.Reset();
  int64_t total = 0, yaw = 0, roll = 0;
  for (int32_t k = 0; k < kLeafCount; ++k) {
    const int64_t s = scores[static_cast<size_t>(k)];
    total += s;
    yaw += s * kClassYaw[k / 3];
    roll += s * kClassRoll[k % 3];
  }
  if (total == 0) return;
  pose.yaw = static_cast<int32_t>(yaw / total);
  pose.roll = static_cast<int32_t>(roll / total);
}

// The leaf with the largest sum picks the row, the first one on a tie. Sums of 1000 for leaf 7 and
// 400 for leaf 4 give 1000 + (800 >> 2) = 1200.
int32_t ClusterConfidence(const LeafScores& poseSums) {
  const size_t k = static_cast<size_t>(std::max_element(poseSums.begin(), poseSums.end()) - poseSums.begin());
  int32_t confidence = 0;
  for (size_t j = 0; j < poseSums.size(); ++j) confidence = Add32(confidence, Mul32(kCompatibility[k][j], poseSums[j]) >> 2);
  return confidence;
}

}  // namespace Calder
