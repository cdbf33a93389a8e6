#pragma once
// The internal face finder: one pass turns a grey image into at most 100
// ordered, merged face candidates, taken around head outlines, over the
// whole image (optionally from the pose filter) or from the progressive
// searcher; each candidate is aligned and checked with eight displaced
// windows. Holds every parameter that the exported settings and modes
// control, and the single-window checks. One thread per object; finders
// share only the read-only tables.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "face/aligner/DornAligner.h"
#include "face/detectors/DetectDornInt.h"
#include "face/finding/PositionRecords.h"
#include "face/outlines/Head2KInt.h"
#include "face/progressive/FinderTableSet.h"
#include "face/progressive/ProgressiveSearcher.h"

namespace Calder {

inline constexpr int32_t kCandidateCapacity = 100;
// A square patch of AlignCandidate above this many bytes is not cut.
inline constexpr int64_t kMaxRotationBuffer = int64_t{1} << 28;

struct CandidateScores {
  int32_t scoreSum = 0;
  int32_t eyesScore = 0;
  int32_t checkFaceScore = 0;
};
inline CandidateScores ScoresOf(const PositionDorn& c) { return {c.scoreSum, c.eyesScore, c.checkFaceScore}; }

// 2 for s >= 9220, 1 for 1843 < s < 9220, else 0.
int32_t ConfidenceClass(int32_t scoreSum);
// 1 when a is better, 0 when equal, -1 otherwise (not symmetric).
int32_t CompareFaceCandidates(const CandidateScores& a, const CandidateScores& b);

// The form used by the fitter and the tracker: plain code in every part.
struct PlainKernels {};

class CDornFinderInt : public CDetectDornInt, public CHead2KInt {
 public:
  // The exported finder's form: the process kernel level (SimdLevel()).
  explicit CDornFinderInt(const FinderTableSet& tables);
  CDornFinderInt(const FinderTableSet& tables, PlainKernels);
  ~CDornFinderInt() override;

  void ResetParameters();
  // Internal modes: 0 and 2 Video, 1 MugShot, 3 GeneralFace, 4 SmallFace;
  // resets first; 1 for 0..4, else 0.
  int32_t SetMode(int32_t mode);

  // Returns the candidate count (0..maxFacesToFind, at most 100).
  // REQUIRES: image holds width * height bytes; mask null or as many bytes.
  int32_t FindFacePositions(const uint8_t* mask, const uint8_t* image, int32_t width, int32_t height);

  int32_t ScoreCandidate(const uint8_t* image, int32_t width, int32_t height, PositionDorn& candidate);
  int32_t CheckFace(const SPositionDorn2& w, const uint8_t* image, int32_t width, int32_t height);
  int32_t ClusterCandidates(const uint8_t* image, int32_t width, int32_t height, PositionDorn* list, int32_t count);
  int32_t CheckProposedFace(const PositionDorn& candidate, const uint8_t* image, int32_t width, int32_t height);
  int32_t AlignCandidate(const uint8_t* image, int32_t width, int32_t height, PositionDorn& candidate, bool rescore);
  int32_t VerifyTrackedEyes(SPositionDorn2& w, const uint8_t* image, int32_t width, int32_t height,
                            int32_t* landmarkScores);

  // Candidate sources of a pass (append to `candidates`).
  int32_t FindGeneralFaces(const uint8_t* image, int32_t width, int32_t height, int32_t minEye, int32_t maxEye);
  int32_t FindAroundHeads(const uint8_t* image, int32_t width, int32_t height);
  int32_t DetectAroundHead(const uint8_t* image, int32_t width, int32_t height, int32_t box, PositionDorn& record);
  int32_t FindProgressive(const uint8_t* image, int32_t width, int32_t height);
  int32_t SearchAgain(const uint8_t* image, int32_t width, int32_t height, int32_t count, int32_t minEye,
                      int32_t maxEye);
  // Steps of a pass: the smallest and largest eye spacing from the shorter
  // side of the image or of the region of interest (stored in the head
  // locator when the ratios form a rectangle).
  void EyeSpacingOfPass(int32_t width, int32_t height, int32_t& minEye, int32_t& maxEye);
  // Window sizes of the whole-image search: 20/11 of the eye spacings.
  static void GeneralWindowSizes(int32_t minEye, int32_t maxEye, int32_t& smallest, int32_t& largest);
  // Appends a scored candidate whose scoreSum is above minScoreSum.
  void KeepScored(const PositionDorn& c);
  // Appends; at capacity it replaces the worst candidate when the new one
  // compares better. Returns the count.
  int32_t AppendCandidate(const PositionDorn& c);
  // Window sizes of a head box after the extra scale steps.
  void HeadBoxSizes(int32_t box, int32_t& smallest, int32_t& largest) const;

  CDornAligner& Aligner() { return *aligner; }
  ProgressiveSearcher& Searcher() { return *progressiveSearcher; }
  int32_t VectorLevel() const { return vectorLevel; }

  std::array<PositionDorn, kCandidateCapacity> candidates;
  int32_t candidateCount = 0;
  int32_t minScoreSum = 0;
  int32_t confirmedCheckScore = 640;
  int32_t retryEyesScore = 1006;
  int32_t maxFacesToFind = 1;
  int32_t confidenceThreshold = 512;
  int32_t setting25 = 1;
  int32_t minEyeSpacingRatio = 51;
  int32_t maxEyeSpacingRatio = 430;
  int32_t roiLeftRatio = 0, roiTopRatio = 0, roiRightRatio = 1024, roiBottomRatio = 1024;
  int32_t allowMultipleSearchTrials = 0;
  std::unique_ptr<CDornAligner> aligner;
  int32_t landmarksFindingMode = 1;
  std::unique_ptr<ProgressiveSearcher> progressiveSearcher;
  int32_t progressiveLevels = -1;
  std::vector<uint8_t> rotationBuffer;
  int64_t rotationBufferSize = 0;
  // Detector parameters of the head search paths.
  int32_t marginX = 5;
  int32_t marginY = 7;
  int32_t extraScaleSteps = 1;

 private:
  CDornFinderInt(const FinderTableSet& tables, int32_t level);
  int32_t CountConfirmed(int32_t count) const;
  void RemoveAt(PositionDorn* list, int32_t& count, int32_t index) const;
};

}  // namespace Calder
