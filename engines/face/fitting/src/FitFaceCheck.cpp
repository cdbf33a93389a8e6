#include "face/fitting/FitFaceCheck.h"

#include <algorithm>
#include <limits>

#include "face/finding/FixedPoint.h"

namespace Calder {

std::unique_ptr<CDornFinderInt> NewCheckFinder(const FinderTableSet& tables) {
  auto finder = std::make_unique<CDornFinderInt>(tables, PlainKernels{});
  finder->yawDisabled = 1;
  return finder;
}

FaceCheck CheckStandardFrame(CDornFinderInt* finder, const uint8_t* image, int32_t width, int32_t height,
                             const StandardFrame& frame) {
  FaceCheck check;
  if (finder == nullptr) return check;
  SPositionDorn2 w;
  w.Reset();
  w.eyeA = {frame.landmarks[1].x, frame.landmarks[1].y};
  w.eyeB = {frame.landmarks[0].x, frame.landmarks[0].y};
  w.yaw90 = -1;
  int32_t scores[kLandmarkCount] = {};
  check.result = finder->VerifyTrackedEyes(w, image, width, height, scores);
  if (check.result == 0) return check;
  const FinderPoint found0 = w.landmarks[0], found1 = w.landmarks[1];
  if (found0.y == found1.y) check.result = 2;
  const auto squared = [](int64_t dx, int64_t dy) { return dx * dx + dy * dy; };
  if (squared(found0.x - frame.landmarks[0].x, found0.y - frame.landmarks[0].y) <= 1 &&
      squared(found1.x - frame.landmarks[1].x, found1.y - frame.landmarks[1].y) <= 1)
    check.result = 3;
  check.landmarkScore = 1000000;
  int64_t largest = 0;
  for (int32_t i = 0; i < kLandmarkCount; ++i) {
    check.landmarkScore = std::min(check.landmarkScore, scores[i]);
    largest = std::max(largest, squared(int64_t{w.landmarks[i].x} - frame.landmarks[static_cast<size_t>(i)].x,
                                        int64_t{w.landmarks[i].y} - frame.landmarks[static_cast<size_t>(i)].y));
  }
  const int32_t root = ISqrt(static_cast<int32_t>(std::min<int64_t>(largest, std::numeric_limits<int32_t>::max())));
  check.deviation = frame.eyeDistance > 0
                        ? static_cast<int32_t>(static_cast<uint32_t>(root) * 1024u / static_cast<uint32_t>(frame.eyeDistance))
                        : std::numeric_limits<int32_t>::max();
  return check;
}

void JudgeFit(FittingResult& face, const FaceCheck& check) {
  face.fittingResults[1] = check.result;
  face.fittingResults[2] = check.result == 0 ? 0 : check.deviation;
  face.fittingResults[3] = check.result == 0 ? 0 : check.landmarkScore;
  face.fittingResults[0] = QualityCode(face.fittingResults[4], check.result, face.fittingResults[2], face.fittingResults[3]);
}

}  // namespace Calder
