#pragma once
// Places the two eyes of one face candidate: search regions around the eyes
// it came with, downsampled to about 96 pixels of face width and band-passed,
// the darkest blobs below a fitted eye line as candidates, the darkest of
// each region (a frontal pair traded against the owner's face check), then an
// optional dark-circle refinement. One search at a time per object.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "face/eyes/EyeSearchSteps.h"
#include "face/finding/PositionRecords.h"

namespace Calder {

// The owner's face check of a work record on the full image: 0..1024.
using EyePairCheck =
    std::function<int32_t(const SPositionDorn2& record, const uint8_t* image, int32_t width, int32_t height)>;

class CEyesFinder {
 public:
  explicit CEyesFinder(EyePairCheck faceCheck = {});
  virtual ~CEyesFinder() = default;
  CEyesFinder(const CEyesFinder&) = delete;
  CEyesFinder& operator=(const CEyesFinder&) = delete;

  // Reads the candidate's rectangle, yaw90, eyeA and eyeB; writes new eyes.
  // In the frontal class writes the chosen pair's darkness (0..1024) to
  // `darkness`. False (eyes unchanged) for a face under 45 pixels, a region
  // too bright to mark or no eye line. An eye whose region is empty or keeps
  // no candidate stays as it came in.
  // REQUIRES: image holds width * height bytes, row stride width.
  bool FindEyes(const uint8_t* image, int32_t width, int32_t height, SPositionDorn2& candidate, int32_t& darkness);

  // The last search as a grey image: filtered regions B and A side by side
  // with the eye line (black) and the candidates (white) above, their label
  // masks below. The caller owns `pixels` (delete[]).
  void GetEyeDiagnostic(uint8_t*& pixels, int32_t& width, int32_t& height) const;

  uint8_t irisCheck = 1;
  int32_t irisScoreB = -1;
  int32_t irisScoreA = -1;
  std::array<float, 4> patchTransform{};  // the aligner's last image-to-patch similarity
  int32_t poseClass = 2;
  EyeRegions regions;  // downsampled pixels
  std::array<EyeCandidate, kMaxEyeCandidates> candidatesB{}, candidatesA{};
  int32_t candidateCountB = 0;
  int32_t candidateCountA = 0;
  int32_t lineSlope = 0;
  int32_t lineIntercept = 0;

 private:
  struct RegionWork {
    std::vector<int16_t> image;  // filtered region, 0..255
    std::vector<int16_t> mask;   // dark pixels, then labels
  };
  bool FindDarkBlobs();
  int32_t Collect(RegionWork& work, const EyeRegion& region, std::array<EyeCandidate, kMaxEyeCandidates>& out);
  int32_t ChooseEyePair(const uint8_t* image, int32_t width, int32_t height, FinderPoint& eyeA, FinderPoint& eyeB);

  EyePairCheck faceCheck_;
  RegionWork workA_, workB_;
  bool searched_ = false;
  bool masked_ = false;
};

}  // namespace Calder
