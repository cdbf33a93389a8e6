// The analysis settings shared by the flat STFT stages.
#pragma once

#include <algorithm>

#include "imaging-toolkit/FingerEnhSTFT.h"

namespace Nuvx::stages {

// Into [0, 1]; NaN counts as 0.
inline float clampedFraction(float fractionA) { return fractionA > 0.0f ? std::min(fractionA, 1.0f) : 0.0f; }

// radiusMin 2, radiusMax 7, maskEnergyThreshold the clamped fraction,
// dualThresholdFactor 0.8, step held in 1 .. blockSize.
inline void prepareAnalysis(TFingerEnhSTFT<uchar>& analysisA, float fractionA, int stepA) {
  analysisA.radiusMin = 2.0f;
  analysisA.radiusMax = 7.0f;
  analysisA.maskEnergyThreshold = clampedFraction(fractionA);
  analysisA.dualThresholdFactor = 0.8f;
  analysisA.step = stepA > analysisA.blockSize ? analysisA.blockSize : (stepA < 1 ? 1 : stepA);
}

}  // namespace Nuvx::stages
