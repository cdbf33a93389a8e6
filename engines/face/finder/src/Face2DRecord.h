// The record behind Face2D; internal to the engine.
#pragma once

#include "Calder/VoltraTypes.h"

namespace Calder {

struct Face2DRecord {
  int32_t faceFindingScore = 0;
  CldVoltraRectangle rectangle;
  CldVoltraPoint landmarks[kFaceLandmarks];
  int32_t landmarkScores[kFaceLandmarks] = {};
  int32_t numLandmarks = 0;
  CldFacePose estimatedPose;
  int32_t scoreSum = 0;
  int32_t eyesScore = 0;
  int32_t checkFaceScore = 0;
  int32_t faceTrackingScore = 0;
  int32_t faceID = 0;
  int32_t faceTrackerStatus = 0;
};

}  // namespace Calder
