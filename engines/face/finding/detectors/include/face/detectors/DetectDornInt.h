#pragma once
// The window-network face detector: slides a 20 x 20 window over a falling
// series of scales of a region, prepares each window, estimates its yaw and
// lets the window network of that view judge it; passing windows are merged
// and ordered as they come. On request it takes its detections from its pose
// filter instead, or runs the pose filter's quick face check before each
// window. One thread per object; the tables are shared and read-only.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "face/cascades/CascadeTables.h"
#include "face/cascades/WindowNet.h"
#include "face/cascades/YawSet.h"
#include "face/detectors/RivetFacePoseFilter.h"
#include "face/finding/PositionRecords.h"
#include "face/finding/WindowKernels.h"

namespace Calder {

inline constexpr int32_t kDetectionCapacity = 100;
inline constexpr int32_t kRawWindowCapacity = 250;
inline constexpr int32_t kHistoryCapacity = 50;
inline constexpr int32_t kViewCount = 7;

// Network 0..6 of a yaw90 0..180 (others clamped).
int32_t ViewByYaw(int32_t yaw90);

// Similarity -1024..1024 of a template distance (the square root of the SSD, x 8).
int32_t SimilarityOfDistance(int32_t v);

class CDetectDornInt {
 public:
  CDetectDornInt(const CascadeTables& tree, const WindowNetworks& nets, const YawSet& yaw);
  virtual ~CDetectDornInt() = default;
  CDetectDornInt(const CDetectDornInt&) = delete;
  CDetectDornInt& operator=(const CDetectDornInt&) = delete;

  // Region search; sizes are window sides in image pixels. Windows stay inside
  // the image (the region is clipped to it). Returns the detections.
  int32_t SearchRegion(const FinderRect& region, const uint8_t* image, int32_t width, int32_t height,
                       int32_t smallest, int32_t largest);
  int32_t ScanScale(const uint8_t* image, int32_t width, int32_t height, int32_t scale);
  int32_t MergeDetections();
  // Score 0..1024 of the reduced image's window at (x, y); -1 when the quick
  // check rejects it. Writes the record's yaw90 (pose yaw).
  int32_t TestWindow(PositionDorn& record, int32_t x, int32_t y, int32_t scale);
  // The view network's output on 20 x 20 bytes when it accepts them, else 0.
  int32_t CheckWindow(const uint8_t* window, int32_t yaw90);
  // Yaw90 of the prepared patch; returns the confidence 51..1024.
  int32_t EstimateYaw(int32_t& yaw90);
  // Yaw90 and confidence of seven view outputs (the least-squares cosine fit).
  int32_t YawFromViewOutputs(const std::array<int32_t, kViewCount>& outputs, int32_t& yaw90) const;
  void TemplateSimilarities(std::array<int32_t, kFaceTemplates>& out) const;
  // 1 accept, -1 reject, 0 outside the pose filter's image.
  int32_t QuickFaceCheck(int32_t x, int32_t y);

  CRivetFacePoseFilter& PoseFilter() { return *poseFilter_; }
  WindowPatch& Patch() { return *patch_; }

  // Settings (set by the finder).
  int32_t vectorLevel = 0;
  int32_t usePoseFilterCandidates = 0;
  int32_t generalFaceSearch = 0;
  const uint8_t* mask = nullptr;  // one byte per image pixel, 0 = no face centre
  int32_t maxYaw90 = 90;          // lower bound of the allowed yaw90
  int32_t minYaw90 = 90;          // upper bound
  int32_t yawDisabled = 1;
  int32_t detectionThreshold = 512;
  int32_t yawConfidenceThreshold = 896;
  int32_t stepX = 2;
  int32_t stepY = 2;
  int32_t scaleFactor = 891;

  // Results.
  std::array<PositionDorn, kDetectionCapacity> detections;
  int32_t detectionCount = 0;
  int32_t windowsTested = 0;
  int32_t selectedView = 3;
  std::vector<PositionDorn> rawWindows;  // at most kRawWindowCapacity
  std::vector<FinderRect> regionHistory;
  std::vector<FinderRect> sizeHistory;
  FinderRect region;

 private:
  int32_t EvaluateView(int32_t view);
  void Absorb(PositionDorn& into, const PositionDorn& from, int32_t w1, int32_t w2) const;
  static void AppendHistory(std::vector<FinderRect>& history, const FinderRect& r);
  void AppendRawWindow(const PositionDorn& record);
  // The parts of ScanScale. Moves the window at (bx, by) to its one-pixel
  // neighbour that scores best above `score` (where the steps skip them),
  // into `candidate`; returns the score kept. `neighbour` is scratch.
  int32_t RefineAtNeighbours(PositionDorn& candidate, PositionDorn& neighbour, int32_t& bx, int32_t& by,
                             int32_t score, int32_t f);
  // Absorbs the candidate into a near detection of the same view, else
  // adds it within `limit` (replacing the last when it scores higher), and
  // keeps the detections in order.
  void AddDetection(PositionDorn& candidate, int32_t score, int32_t limit);

  const WindowNetworks& nets_;
  const YawSet& yaw_;
  std::unique_ptr<CRivetFacePoseFilter> poseFilter_;
  std::unique_ptr<WindowPatch> patch_;
  std::vector<uint8_t> reduced_;
  int32_t reducedWidth_ = 0;
  int32_t reducedHeight_ = 0;
  std::array<int32_t, kViewCount> sines_{}, cosines_{};
  int64_t sss_ = 0, scc_ = 0, ssc_ = 0, det_ = 1;
};

}  // namespace Calder
