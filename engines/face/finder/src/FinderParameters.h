// Every value that the face finder's settings and modes control: the
// detector's parameters (as the detector holds them: yaw limits coded as
// 90 - degrees, yaw search as an "off" flag) and the finder's own roll
// search. Plain values; one finder's state.
#pragma once

#include <cstdint>

namespace Calder {

struct FinderParameters {
  // Detector.
  int32_t maxFaces = 1;
  int32_t minEyeSpacingRatio = 51;
  int32_t maxEyeSpacingRatio = 430;
  int32_t confidenceThreshold = 512;
  int32_t landmarksFindingMode = 1;
  int32_t yawSearchOff = 1;
  int32_t minYawCoded = 90;
  int32_t maxYawCoded = 90;
  int32_t yawConfidenceThreshold = 896;
  int32_t roiEnabled = 0;
  int32_t roiLeftRatio = 0;
  int32_t roiTopRatio = 0;
  int32_t roiRightRatio = 1024;
  int32_t roiBottomRatio = 1024;
  int32_t multipleSearchTrials = 0;
  int32_t scanStepX = 2;
  int32_t scanStepY = 2;
  int32_t scaleStepFactor = 891;
  int32_t fullImageScan = 0;
  int32_t fullScanOption = 0;
  int32_t headCandidateLimit = 5;
  int32_t presetFlag = 1;
  int32_t autoHeadSizeLevels = 1;
  int32_t headSizeLevels = 4;
  int32_t autoHeadSizeStep = 1;
  int32_t headSizeStep = 7;
  int32_t headMarginX = 5;
  int32_t headMarginY = 7;
  int32_t scaleStepCount = 1;
  int32_t keepDiagnostics = 0;
  int32_t headSizeStepOffset = 0;
  int32_t headPresetFlag = 1;
  int32_t headExtraSizeLevel = 0;
  int32_t headShapeSetIndex = 3;
  int32_t progressiveLevels = -1;
  // Finder.
  int32_t allowRoll = 0;
  int32_t minRoll = -15;
  int32_t maxRoll = 15;
};

}  // namespace Calder
