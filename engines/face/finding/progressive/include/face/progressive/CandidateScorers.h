#pragma once
// Two candidate scorers of the progressive searcher: the pose-tree scorer
// (the detector tree's frontal branch on a reduced copy of a search region,
// optionally the whole tree on a resampled patch, and a pose with its
// confidence from the leaf scores) and the view-network scorer (the window
// network of the candidate's yaw on its square window). One thread per
// object; the tables are shared and read-only.
#include <array>
#include <cstdint>
#include <vector>

#include "face/cascades/CascadeTables.h"
#include "face/cascades/RivetFeature.h"
#include "face/cascades/WindowNet.h"
#include "face/detectors/PoseTree.h"
#include "face/finding/PositionRecords.h"
#include "face/finding/WindowKernels.h"
#include "face/progressive/NestedCascadeScorer.h"

namespace Calder {

inline constexpr int32_t kPoseTreeBase = 24;
inline constexpr uint16_t kFrontalLeaves = 0x01C0;

// Resets the pose, then yaw and roll as score-weighted means of the leaves'
// pose grid; returns the best leaf's score discounted by the cosines of its
// distance from the mean pose (0 when no leaf scored).
int32_t PoseConfidence(const LeafScores& scores, SPose& pose);

class PoseTreeScorer {
 public:
  explicit PoseTreeScorer(const CascadeTables& tree) : tree_(tree) {}

  // Reduced copy of `region` so that a window of side `size` becomes 24
  // pixels (never enlarged), and its integral images.
  void Prepare(const FinderRect& region, const uint8_t* image, int32_t width, int32_t height, int32_t size);
  void SetFactors(const WindowFactors& f) {
    window.scale = f.scale;
    window.areaFactor = f.areaFactor;
  }
  // Window with top-left (column, row) in region pixels: 0 when rejected or
  // off the usable image, else the pose confidence, the pose written.
  int32_t Score(int32_t row, int32_t column, SPose& pose);
  // 1024 / sigma of the current window; 0 at the border; -1 when too flat.
  int32_t WindowNorm();
  // The tree on the scorer's 24 x 24 patch; 0 when the patch is too flat.
  int32_t TestPatch(LeafScores& scores, uint16_t leafMask);
  int32_t EvaluatePoseTree(const FeatureWindow& w, LeafScores& scores, uint16_t leafMask) const;

  int32_t ReducedWidth() const { return width_; }
  int32_t ReducedHeight() const { return height_; }
  int32_t Reduction() const { return reduction_; }
  std::array<uint8_t, kPoseTreeBase * kPoseTreeBase>& Patch() { return patch_; }

  uint8_t linearCheckMode = 1;
  uint8_t patchRetest = 0;
  FeatureWindow window;

 private:
  const CascadeTables& tree_;
  std::vector<uint8_t> reduced_;
  std::vector<uint32_t> sums_;
  std::vector<uint64_t> squares_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t reduction_ = 1024;
  std::array<uint8_t, kPoseTreeBase * kPoseTreeBase> patch_{};
  std::array<uint32_t, kPoseTreeBase * kPoseTreeBase> patchSums_{};
  std::array<uint64_t, kPoseTreeBase * kPoseTreeBase> patchSquares_{};
};

// Network 0..6 of a view index 0..180 (outside clamped).
int32_t NetworkOfView(int32_t viewIndex);

class ViewNetScorer {
 public:
  explicit ViewNetScorer(const WindowNetworks& nets) : nets_(nets) {}

  // The network output (-1024..1024) on the square whose top edge runs along
  // the candidate's top from left to right, by the network of its yaw
  // (degrees, 0 frontal).
  int32_t Score(const PositionDorn& candidate, const uint8_t* image, int32_t width, int32_t height);
  // Prepares the 20 x 20 window (0..255) in place and evaluates the network.
  int32_t EvaluateWindow(WindowPatch& window, int32_t viewIndex) const;

  int32_t simdLevel = 0;

 private:
  const WindowNetworks& nets_;
  WindowPatch window_{};
};

}  // namespace Calder
