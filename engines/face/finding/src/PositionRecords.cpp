#include "face/finding/PositionRecords.h"

namespace Calder {

void SPositionVOLTRA::Reset() {
  rect = FinderRect{};
  pose.Reset();
  for (FinderPoint& p : landmarks) p = FinderPoint{};
}

void PositionDorn::Reset() {
  SPositionVOLTRA::Reset();
  findingScore = scoreSum = eyesScore = checkFaceScore = 0;
  for (int32_t& s : landmarkScores) s = 0;
}

void SPositionDorn2::Reset() {
  rect = FinderRect{};
  yaw90 = -1;
  eyeA = FinderPoint{-1, -1};
  eyeB = FinderPoint{-1, -1};
  for (FinderPoint& p : landmarks) p = FinderPoint{};
}

void CopyPositionData(const PositionDorn& from, PositionDorn& to) {
  to.rect = from.rect;
  to.pose.first = from.pose.first;
  to.pose.yaw = from.pose.yaw;
  to.pose.roll = from.pose.roll;
  for (int i = 0; i < kLandmarkCount; ++i) {
    to.landmarks[i] = from.landmarks[i];
    to.landmarkScores[i] = from.landmarkScores[i];
  }
  to.findingScore = from.findingScore;
  to.scoreSum = from.scoreSum;
  to.eyesScore = from.eyesScore;
  to.checkFaceScore = from.checkFaceScore;
}

void PositionFromAligned(const SPositionDorn2& from, PositionDorn& to) {
  to.rect = from.rect;
  to.pose.yaw = from.yaw90;
  for (int i = 0; i < kLandmarkCount; ++i) to.landmarks[i] = from.landmarks[i];
}

}  // namespace Calder
