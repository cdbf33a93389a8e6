#pragma once
// The progressive face searcher: sweeps square windows over levels of window
// sizes tied to the shorter image side, judges each with the nested cascade,
// view-network and pose-tree scorers, groups passing windows into clusters,
// grows changed clusters by a fine local search, confirms them by a
// confidence rule (with a fine verification and a head-outline check for
// borderline ones) and keeps the confirmed summaries as results, best first.
// Works on the image and its left-right mirror. One thread per object.
#include <array>
#include <cstdint>
#include <vector>

#include "face/finding/PositionRecords.h"
#include "face/outlines/HeadFinder.h"
#include "face/progressive/CandidateScorers.h"
#include "face/progressive/FinderTableSet.h"
#include "face/progressive/NestedCascadeScorer.h"

namespace Calder {

inline constexpr int32_t kProgressiveResults = 100;
inline constexpr int32_t kProgressiveClusters = 100;
inline constexpr int32_t kProgressiveMembers = 20;
inline constexpr int32_t kRegionHistory = 30;
inline constexpr int32_t kSizeHistory = 100;

struct ProgressiveCluster {
  std::array<PositionDorn, kProgressiveMembers> members;
  int32_t count = 0;
  PositionDorn summary;
  PositionDorn best;
  uint8_t changed = 0;
  uint8_t bestChanged = 0;
  int64_t weightSum = 0;  // summed finding scores of the members

  void Clear();
  // Adds a window; returns true when the members changed.
  bool Add(const PositionDorn& w);
  void UpdateSummary();
};

class ProgressiveSearcher {
 public:
  ProgressiveSearcher(const FinderTableSet& tables, int32_t vectorLevel);
  ProgressiveSearcher(const ProgressiveSearcher&) = delete;
  ProgressiveSearcher& operator=(const ProgressiveSearcher&) = delete;

  // Returns the result count (at most 100); the results are in `results`,
  // highest finding score first.
  // REQUIRES: image holds width * height bytes, row stride width.
  int32_t Run(const uint8_t* image, int32_t width, int32_t height, int32_t levels, int32_t wanted);

  // Pieces of a run, for the finder's diagnostics and tests.
  void Sweep(const FinderRect& region, int32_t smallest, int32_t largest, int32_t passes, int32_t method);
  void Scan(int32_t size, int32_t stepX, int32_t stepY, bool shifted, int32_t method);
  // Score of the window (image pixels) by a method; writes its scores.
  int32_t ScoreWindow(PositionDorn& w, int32_t method);
  void AssignToCluster(const PositionDorn& w);
  void ConfirmClusters();
  int32_t FineVerification(const PositionDorn& summary);
  int32_t HeadCheck(const FinderRect& r);
  void PrepareCoarse(const FinderRect& region, int32_t size);
  // Adds a confirmed summary; at capacity it replaces the lowest finding
  // score when the new one is higher.
  void AppendResult(const PositionDorn& r);
  // Results by finding score, highest first; a result overlapping an
  // earlier one by more than half of the smaller area is removed.
  void OrderAndSuppressResults();
  // Results that OrderAndSuppressResults would leave.
  int32_t DistinctResultCount() const;
  // Whether a run with `levels` levels runs level 2..8 `level` now: while
  // fewer distinct results than `wanted` are held.
  bool RunsLevel(int32_t level, int32_t levels, int32_t wanted) const;
  // Sizes a sweep visits, largest first.
  static std::vector<int32_t> SweepSizes(int32_t smallest, int32_t largest);

  int32_t threshold = 384;
  std::array<PositionDorn, kProgressiveResults> results;
  int32_t resultCount = 0;
  std::vector<ProgressiveCluster> clusters;  // 100 allocated
  int32_t clusterCount = 0;
  std::vector<FinderRect> regionHistory;
  std::vector<FinderRect> sizeHistory;
  std::vector<PositionDorn> rawWindows;
  int32_t windowsScored = 0;

 private:
  void FineSearch(ProgressiveCluster& cluster);
  // The parts of FineVerification: the windows of side 2h within `a` at
  // one scale, scored on both sides and added to `local`; and the verdict
  // from the cluster they made.
  void ScoreFineScale(const FinderRect& a, int32_t h, const FinderRect (&nestedRegions)[2],
                      const FinderRect (&poseRegions)[2], ProgressiveCluster& local);
  int32_t FineVerdict(const ProgressiveCluster& local);
  void Mirror(const uint8_t* image);

  const FinderTableSet tables_;
  int32_t vectorLevel_;
  ViewNetScorer coarseView_;
  NestedCascadeScorer coarseNested_;
  PoseTreeScorer coarsePose_;
  HeadFinder headFinder_;
  const uint8_t* image_ = nullptr;
  std::vector<uint8_t> mirror_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  FinderRect region_;  // of the coarse preparation
  std::array<NestedCascadeScorer, 2> fineNested_;
  std::array<PoseTreeScorer, 2> finePose_;
  std::array<ViewNetScorer, 2> fineView_;
  bool sweepPassed_ = false;
};

}  // namespace Calder
