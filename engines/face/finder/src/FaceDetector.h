// What the exported finder needs of its face detector: one finding pass, the
// candidate records it leaves, clustering, alignment and the single checks,
// candidate order, and the diagnostic data of the last search. Every call
// takes the finder's current parameters. One thread at a time per detector.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "Calder/VoltraTypes.h"
#include "FinderParameters.h"
#include "face/finding/PositionRecords.h"
#include "platform/common/GreyView.h"

namespace Calder {

inline constexpr int32_t kDetectorCandidates = 100;
inline constexpr int32_t kConfidentCheckScore = 640;

struct ScoreTriple {
  int32_t scoreSum = 0;
  int32_t eyesScore = 0;
  int32_t checkFaceScore = 0;
};

// A box of a diagnostic list; score < 0 when the list has none.
struct DiagnosticBox {
  FinderRect rect;
  int32_t score = -1;
};

// A grey image the detector holds, rows packed; pixels null when there is none.
using DetectorImage = platform::GreyView;

class FaceDetector {
 public:
  virtual ~FaceDetector() = default;

  // One pass on a width x height grey image (mask null or one byte per
  // pixel). Returns the candidate count (0..maxFaces, at most 100); the
  // parameters the search changes (head size levels and step) are written
  // back.
  virtual int32_t FindCandidates(FinderParameters& p, const uint8_t* pixels, int32_t width, int32_t height,
                                 const uint8_t* mask) = 0;
  // The 100 candidate records of the last pass, best first.
  virtual std::span<PositionDorn> Candidates() = 0;
  // Orders and merges n records in place; returns the number left.
  virtual int32_t ClusterCandidates(const FinderParameters& p, const uint8_t* pixels, int32_t width,
                                    int32_t height, PositionDorn* records, int32_t n) = 0;
  // Refines one record with the eye aligner (and, with `evaluate`, a full
  // evaluation); returns its score.
  virtual int32_t AlignCandidate(const FinderParameters& p, const uint8_t* pixels, int32_t width, int32_t height,
                                 PositionDorn& record, bool evaluate) = 0;
  // 128 x windows passing around the record's box, 0..1024.
  virtual int32_t CheckCandidate(const uint8_t* pixels, int32_t width, int32_t height, const PositionDorn& record) = 0;
  // Cascade confidence of one 24 x 24 window, 0..1024.
  virtual int32_t ScoreWindow(const uint8_t* window) = 0;
  // 1 when a is better, 0 when equal, -1 otherwise.
  virtual int32_t CompareCandidates(const ScoreTriple& a, const ScoreTriple& b) const = 0;

  // Diagnostic data of the last search. Images 0 to 2 belong to the
  // detector; images 7 and 8 are made anew for the caller.
  virtual DetectorImage DiagnosticImage(int32_t id, bool progressive) = 0;
  virtual std::unique_ptr<uint8_t[]> MakeEyeImage(int32_t id, int32_t& width, int32_t& height) = 0;
  // Box lists 3 to 6.
  virtual std::span<const DiagnosticBox> DiagnosticBoxes(int32_t id, bool progressive) = 0;
};

// The detector of a new finder over the installed tables, or null with code
// 5 (tables incomplete) or 6 (out of memory).
std::unique_ptr<FaceDetector> MakeFaceDetector(CldVoltraCode& code);

}  // namespace Calder
