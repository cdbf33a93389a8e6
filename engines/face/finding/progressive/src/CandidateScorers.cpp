/*
 * Scores a candidate window in two independent ways. The pose-tree scorer works on a reduced
 * region: Prepare builds the pixels and integral images, SetFactors gives the window size, and
 * Score places the window, normalises it, runs the tree and turns leaf scores into a pose and
 * confidence. The view-network scorer needs no preparation: it cuts a small patch straight from
 * the image, evens out its lighting and runs the network chosen by yaw. Both keep scratch patches
 * in the object, so calls on one object must not overlap.
 */
#include "face/progressive/CandidateScorers.h"

#include <algorithm>

#include "face/detectors/DetectDornInt.h"
#include "face/detectors/RivetFacePoseFilter.h"
#include "face/detectors/WindowNetEval.h"
#include "face/finding/FinderGeometry.h"
#include "face/finding/IntegralImages.h"
#include "face/finding/WindowCut.h"

namespace Calder {
namespace {

// Leaf k has its yaw at step k / 3 and its roll at step k % 3, so leaves 6 to 8 are the frontal
// ones and leaf 7 is upright.
constexpr int32_t kLeafYaw[kLeafCount] = {90, 90, 90, 45, 45, 45, 0, 0, 0, -45, -45, -45, -90, -90, -90};
constexpr int32_t kLeafRoll[kLeafCount] = {30, 0, -30, 30, 0, -30, 30, 0, -30, 30, 0, -30, 30, 0, -30};

}  // namespace

// Example: leaf 7 scores 300 and leaf 6 scores 100. The mean roll is 3000 / 400 = 7, the best leaf
// lies 7 degrees from it, and 300 shrinks by that cosine to about 297.
int32_t PoseConfidence(const LeafScores& scores, SPose& pose) {
  pose.Reset();
  int64_t yaw = 0, roll = 0, total = 0;
  int32_t best = -1, bestLeaf = 0;
  for (int32_t k = 0; k < kLeafCount; ++k) {
    const int32_t s = scores[static_cast<size_t>(k)];
    // Skipping these keeps the weights positive, so total is 0 only when no leaf scored and the
    // divisions below can't hit zero.
    if (s <= 0) continue;
    yaw += int64_t{s} * kLeafYaw[k];
    roll += int64_t{s} * kLeafRoll[k];
    total += s;
    if (s > best) {
      best = s;
      bestLeaf = k;
    }
  }
  if (total == 0) return 0;
  pose.yaw = static_cast<int32_t>(yaw / total);
  pose.roll = static_cast<int32_t>(roll / total);
  const int64_t a = (int64_t{FinderCosDeg(kLeafYaw[bestLeaf] - pose.yaw)} * best) >> 10;
  return static_cast<int32_t>((a * FinderCosDeg(kLeafRoll[bestLeaf] - pose.roll)) >> 10);
}

// Must run before Score. The window's pointer and stride are set again each time because refilling
// sums_ may move its storage.
void PoseTreeScorer::Prepare(const FinderRect& region, const uint8_t* image, int32_t width, int32_t height,
                             int32_t size) {
  reduction_ = ReduceRegion(region, image, width, height, size, kPoseTreeBase, reduced_, width_, height_);
  sums_.assign(reduced_.size(), 0);
  squares_.assign(reduced_.size(), 0);
  if (!reduced_.empty()) BuildIntegralImages(reduced_.data(), width_, height_, sums_.data(), squares_.data());
  window.integral = sums_.data();
  window.stride = width_;
}

int32_t PoseTreeScorer::WindowNorm() {
  const int32_t s = static_cast<int32_t>((int64_t{window.scale} * kPoseTreeBase) >> 10);
  const int32_t x = window.x, y = window.y;
  // The box sums read the column and row before the window, so x and y must be at least 1. With
  // side 24 and width 40, x may run from 1 to 15.
  if (x <= 0 || y <= 0 || s <= 0 || int64_t{x} + s >= width_ || int64_t{y} + s >= height_) return 0;
  const int32_t x0 = x - 1, y0 = y - 1, x1 = x + s - 1, y1 = y + s - 1;
  const uint32_t sum = BoxSum(sums_.data(), width_, x0, y0, x1, y1);
  const auto at = [&](int32_t cx, int32_t cy) { return squares_[static_cast<size_t>(cy) * width_ + cx]; };
  const uint64_t squares = at(x1, y1) - at(x0, y1) - at(x1, y0) + at(x0, y0);
  return BandedWindowNorm(int64_t{s} * s, sum, squares);
}

int32_t PoseTreeScorer::EvaluatePoseTree(const FeatureWindow& w, LeafScores& scores, uint16_t leafMask) const {
  // The qualifier is needed: the member of the same name would hide the free function.
  return Calder::EvaluatePoseTree(tree_, PoseTreeSettings{leafMask, linearCheckMode}, w, scores);
}

// Expects the patch to be filled already, by Score or through Patch(). The last integral entries
// are the totals of the whole patch, and factors of 1024 leave the features at their base size.
int32_t PoseTreeScorer::TestPatch(LeafScores& scores, uint16_t leafMask) {
  BuildIntegralImages(patch_.data(), kPoseTreeBase, kPoseTreeBase, patchSums_.data(), patchSquares_.data());
  const int32_t norm = PatchNorm(patchSums_.back(), patchSquares_.back());
  if (norm == 0) return 0;
  return EvaluatePoseTree(FeatureWindow{patchSums_.data(), kPoseTreeBase, 1024, 1024, 0, 0, norm}, scores, leafMask);
}

int32_t PoseTreeScorer::Score(int32_t row, int32_t column, SPose& pose) {
  window.x = static_cast<int32_t>((int64_t{column} * 1024) / reduction_);
  window.y = static_cast<int32_t>((int64_t{row} * 1024) / reduction_);
  window.norm = WindowNorm();
  // Covers both the border (0) and a flat window (-1). A rejected window leaves the caller's pose
  // unchanged.
  if (window.norm <= 0) return 0;
  LeafScores scores{};
  if (EvaluatePoseTree(window, scores, kFrontalLeaves) <= 0) return 0;
  // The retest resamples the window to 24 pixels and runs all leaves. At scale 1280 the side cut
  // is 1280 x 24 >> 10 = 30 reduced pixels.
  if (patchRetest == 1) {
    WindowCut cut = CutBetween(reduced_.data(), width_, height_, patch_.data(), kPoseTreeBase, kPoseTreeBase);
    cut.x1 = window.x;
    cut.y1 = window.y;
    cut.x2 = window.x + static_cast<int32_t>((int64_t{window.scale} * kPoseTreeBase) >> 10);
    cut.y2 = window.y;
    cut.a2 = kPoseTreeBase;
    CutWindowRow(cut);
    if (TestPatch(scores, kAllLeaves) <= 0) return 0;
  }
  return PoseConfidence(scores, pose);
}

int32_t NetworkOfView(int32_t viewIndex) { return ViewByYaw(std::clamp(viewIndex, 0, 180)); }

// Overwrites the window, so the caller must refill it before another evaluation.
int32_t ViewNetScorer::EvaluateWindow(WindowPatch& window, int32_t viewIndex) const {
  const int32_t net = NetworkOfView(viewIndex);
  // Other levels fall back to 0. The same level then picks the table and the evaluator, whose
  // layouts must agree.
  const int32_t level = simdLevel == 2 || simdLevel == 4 ? simdLevel : 0;
  RemoveLightingPlane(window, level);
  EqualizePatch(window, level);
  const int16_t* table = level == 2 ? nets_.Sse2(net) : level == 4 ? nets_.Level4(net) : nets_.Plain(net);
  int32_t output = 0;
  TestWindowNet(level, table, window, output);
  return output;
}

int32_t ViewNetScorer::Score(const PositionDorn& candidate, const uint8_t* image, int32_t width, int32_t height) {
  // Cleared so that pixels the cut leaves unwritten don't keep values from the previous candidate.
  window_ = WindowPatch{};
  WindowCut cut = CutBetween(image, width, height, window_.values, kPatchSide, kPatchSide);
  cut.x1 = candidate.rect.left;
  cut.y1 = candidate.rect.top;
  cut.x2 = candidate.rect.right;
  // Both ends of the edge use the top, so the cut is level and the candidate's roll has no effect.
  cut.y2 = candidate.rect.top;
  cut.a2 = kPatchSide;
  CutWindowRow16(cut);
  // Yaw 0 becomes view index 90 and yaw 30 becomes 60; yaws beyond 90 degrees either way are
  // clamped later.
  return EvaluateWindow(window_, 90 - candidate.pose.yaw);
}

}  // namespace Calder
