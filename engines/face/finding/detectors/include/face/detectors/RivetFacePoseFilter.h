#pragma once
// The pose filter: reduces a region of a grey image so that the smallest face
// wanted becomes a 24-pixel window, scans it over falling window sizes with
// the detector tree, gathers passing windows into clusters, refines them over
// position and size and reports the confident clusters as faces with 15 pose
// votes. Also the tree test of one 24 x 24 patch, the refinement of a given
// candidate, and the quick face check's state for the window-network
// detector. One thread per object; the tables are shared and read-only.
#include <array>
#include <cstdint>
#include <vector>

#include "face/cascades/CascadeTables.h"
#include "face/detectors/PoseTree.h"
#include "face/finding/FinderGeometry.h"

namespace Calder {

struct PoseDetection {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x1, y1 exclusive
  LeafScores leafScores{};
  int32_t score = 0;
  FinderRect Rect() const { return {x0, y0, x1, y1}; }
};

inline constexpr int32_t kClusterMembers = 50;
inline constexpr int32_t kClusterCapacity = 100;
inline constexpr int32_t kFacesCapacity = 100;
inline constexpr int32_t kScaleHistoryCapacity = 30;
inline constexpr int32_t kBaseWindow = 24;

struct PoseCluster {
  std::array<PoseDetection, kClusterMembers> members;
  int32_t memberCount = 0;
  PoseDetection summary;  // mean rectangle, pose sums, confidence
};

class CRivetFacePoseFilter {
 public:
  explicit CRivetFacePoseFilter(const CascadeTables& tree);
  virtual ~CRivetFacePoseFilter() = default;
  CRivetFacePoseFilter(const CRivetFacePoseFilter&) = delete;
  CRivetFacePoseFilter& operator=(const CRivetFacePoseFilter&) = delete;

  // Whole scan of a region (clipped to the image); returns the faces found.
  int32_t FindFaces(int32_t minimumSize, const FinderRect& region, const uint8_t* image, int32_t width,
                    int32_t height, int32_t startSize);
  // Reduced image of the region and its integral images.
  void PrepareImage(const FinderRect& region, const uint8_t* image, int32_t width, int32_t height,
                    int32_t minimumSize, bool base22);
  void ScanScales(const FinderRect& region, int32_t minimumSize, int32_t startSize);
  int32_t ScanScale(int32_t reducedSize);
  // Tests the record's window of the reduced image; writes its leaf scores and score.
  int32_t TestWindow(PoseDetection& record, int32_t scale, int32_t areaFactor);
  // Returns the window's cluster, or -1 when the cluster list was full.
  int32_t RefineDetection(PoseDetection& record, int32_t scale, int32_t areaFactor);
  // The candidate (region coordinates) becomes its cluster's summary; returns
  // the confidence. Needs PrepareImage first.
  int32_t RefineCandidate(PoseDetection& record);
  // Tree test of a 24 x 24 patch (row stride 24); 0 when too flat, leaving
  // `scores` untouched.
  int32_t WindowTestCAN(const uint8_t* patch, LeafScores& scores);
  // 1024 / sigma of a window of the reduced image; -1 when too flat or not
  // inside the image's rows and columns 1 and beyond.
  int32_t WindowNorm(const FinderRect& window) const;
  int32_t EvaluatePoseTree(const FeatureWindow& window, LeafScores& scores) const;

  int32_t AssignToCluster(const PoseDetection& record);
  void AddToCluster(const PoseDetection& record, PoseCluster& cluster) const;
  static void UpdateClusterSummary(PoseCluster& cluster);
  static void StretchHistogram(uint8_t* image, int32_t width, int32_t height);

  // Settings (public as the detector and the finder set them).
  int32_t facesWanted = 1;
  int32_t xStep = 10;
  int32_t yStep = 6;
  int32_t scaleStep = 891;
  uint8_t halfStepPass = 0;
  uint8_t patchRetest = 1;
  uint8_t linearCheckMode = 0;
  uint8_t histogramStretch = 0;
  uint16_t leafMask = kAllLeaves;
  int32_t clusterThreshold = 3073;
  int32_t windowsTested = 0;

  // Results.
  const std::vector<PoseDetection>& RawDetections() const { return raw_; }
  const std::vector<PoseDetection>& Faces() const { return faces_; }
  const std::vector<PoseCluster>& Clusters() const { return clusters_; }
  const std::vector<FinderRect>& ScaleHistory() const { return scaleHistory_; }

  // Reduced image and its integral images (squares in 64 bits, so that the
  // square sum of any window is exact).
  int32_t ReductionFactor() const { return factor_; }
  int32_t ReducedWidth() const { return reducedWidth_; }
  int32_t ReducedHeight() const { return reducedHeight_; }
  const std::vector<uint8_t>& ReducedImage() const { return reduced_; }
  const uint32_t* Sums() const { return sums_.data(); }
  const uint64_t* Squares() const { return squares_.data(); }

  // Quick-check state (set by the window-network detector).
  int32_t quickScale = 0;
  int32_t quickAreaFactor = 0;

 private:
  void AppendRaw(const PoseDetection& record);
  void AppendFace(const PoseDetection& record);
  void TestAround(PoseDetection& probe, int32_t cluster, int32_t threshold, int32_t scale, int32_t areaFactor);
  PoseDetection MapToImage(const PoseDetection& record, const FinderRect& region) const;

  const CascadeTables& tree_;
  std::vector<PoseDetection> raw_;
  std::vector<PoseDetection> faces_;
  std::vector<PoseCluster> clusters_;
  std::vector<FinderRect> scaleHistory_;
  std::vector<uint8_t> reduced_;
  std::vector<uint32_t> sums_;
  std::vector<uint64_t> squares_;
  int32_t reducedWidth_ = 0;
  int32_t reducedHeight_ = 0;
  int32_t factor_ = 1024;
  std::array<uint8_t, kBaseWindow * kBaseWindow> patch_{};
  std::array<uint32_t, kBaseWindow * kBaseWindow> patchSums_{};
  std::array<uint64_t, kBaseWindow * kBaseWindow> patchSquares_{};
};

// Integral images of an 8-bit image with 64-bit squares.
void BuildIntegralImages(const uint8_t* image, int32_t width, int32_t height, uint32_t* sums, uint64_t* squares);

// Nearest-sample resampling of `region` (inside the image) into dw x dh bytes.
void ResampleRect(const uint8_t* image, int32_t width, const FinderRect& region, uint8_t* out, int32_t dw,
                  int32_t dh);

// `region` clipped to the image.
FinderRect ClipToImage(const FinderRect& region, int32_t width, int32_t height);

}  // namespace Calder
