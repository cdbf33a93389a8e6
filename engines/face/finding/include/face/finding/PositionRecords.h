// Face position records of the finder: the pose, the position record that the
// detectors fill, the candidate record of every finding path, and the
// aligner's work record. Plain values; one thread at a time per record.
#pragma once

#include <cstdint>

#include "face/finding/FinderGeometry.h"

namespace Calder {

struct FinderPoint {
  int32_t x = 0;
  int32_t y = 0;
};

inline constexpr int kLandmarkCount = 8;

struct SPose {
  virtual void Reset() { first = yaw = roll = 0; }
  int32_t first = 0;  // 0 throughout face finding (pitch)
  int32_t yaw = 0;    // 90 - degrees in candidate records (90 = frontal)
  int32_t roll = 0;   // degrees
};

struct SPositionVOLTRA {
  // Clears the rectangle, the pose and the landmarks.
  virtual void Reset();
  FinderRect rect;
  SPose pose;
  FinderPoint landmarks[kLandmarkCount];
};

struct PositionDorn : SPositionVOLTRA {
  // Every field to 0.
  void Reset() override;
  int32_t findingScore = 0;
  int32_t scoreSum = 0;
  int32_t eyesScore = 0;
  int32_t checkFaceScore = 0;
  int32_t landmarkScores[kLandmarkCount] = {};
};

// The aligner's work record.
struct SPositionDorn2 {
  SPositionDorn2() { Reset(); }
  // Rectangle and landmarks to 0; yaw90, eyeA and eyeB to -1 (not set).
  virtual void Reset();
  FinderRect rect;
  int32_t yaw90 = -1;  // 90 = frontal
  FinderPoint eyeA;    // the eye with the larger x (landmark 1)
  FinderPoint eyeB;    // landmark 0
  FinderPoint landmarks[kLandmarkCount];
};

// Copies rectangle, pose, landmarks, the four scores and the landmark scores.
void CopyPositionData(const PositionDorn& from, PositionDorn& to);
// Copies rectangle, yaw90 (into the pose's yaw) and the landmarks.
void PositionFromAligned(const SPositionDorn2& from, PositionDorn& to);

}  // namespace Calder
