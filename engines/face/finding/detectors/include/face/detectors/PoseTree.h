#pragma once
// Evaluation of the detector tree on one window: the stages of every node
// whose leaves the leaf mask enables, all open branches followed, the leaf
// checks, the leaf scores; the window norms that the features read; the pose
// of a set of leaf scores and the confidence of a cluster's pose sums.
// Reentrant; the tables are read-only.
#include <array>
#include <cstdint>

#include "face/cascades/CascadeTables.h"
#include "face/cascades/RivetFeature.h"
#include "face/finding/PositionRecords.h"

namespace Calder {

// v limited to the int32_t range.
inline int32_t Saturate32(int64_t v) {
  return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

using LeafScores = std::array<int32_t, kLeafCount>;

inline constexpr uint16_t kAllLeaves = 0x7FFF;

// Leaves under a node, one bit per leaf.
uint16_t NodeLeafMask(int32_t node);

struct PoseTreeSettings {
  uint16_t leafMask = kAllLeaves;
  uint8_t linearCheckMode = 0;  // 0 none, 1 leaf checks, other values reject every leaf
};

// Clears `scores`, evaluates the tree and returns the best leaf score (0 when
// no leaf scores).
int32_t EvaluatePoseTree(const CascadeTables& tree, const PoseTreeSettings& settings, const FeatureWindow& window,
                         LeafScores& scores);

// Score of a leaf whose last stage summed `sum` against `threshold`: 0..1024.
int32_t LeafScore(int32_t sum, int32_t threshold);

// Sum of (weight x path sum) >> shift over the check's count, each product in
// 32 bits; passes when below the threshold.
bool PassesLinearCheck(const LinearCheck& check, const int32_t* pathSums);

// Floor square root of a 64-bit value.
int64_t FloorSqrt64(int64_t v);

// Norm (1024 / sigma) of a 24 x 24 patch from its totals; 0 when sigma < 8.
int32_t PatchNorm(uint32_t sum, uint64_t squares);

// Norm (1024 / sigma) of a window of `area` pixels from its sum and sum of
// squares, in the band of its area; -1 when sigma < 8.
int32_t BandedWindowNorm(int64_t area, uint32_t sum, uint64_t squares);

// Yaw and roll (degrees) as score-weighted means over the pose grid; the
// pose stays reset when every score is 0.
void PoseFromLeafScores(const LeafScores& scores, SPose& pose);

// Row k of the compatibility table, k the leaf with the largest pose sum:
// sum of (T[k][j] x poseSum[j]) >> 2.
int32_t ClusterConfidence(const LeafScores& poseSums);

}  // namespace Calder
