// The analysis settings shared by the flat STFT stages.
#pragma once

#include <algorithm>

#include "ImageSlots.h"
#include "imaging-toolkit/FingerEnhSTFT.h"
#include "imaging-toolkit/StageFunctions.h"

namespace Nuvx::stages {

// Orientation angles (radians, 0 .. pi) to bytes 0 .. 255.
constexpr float radiansToByteC = 81.16902f;

// Into the slots, when they are wanted (a null slot triple is not).
inline void deliverTo(ImageT<uchar>& imageA, const ImageSlots& slotsA) {
  if (slotsA.pixels == nullptr || slotsA.width == nullptr || slotsA.height == nullptr) return;
  slots::deliver(imageA, slotsA.pixels, slotsA.width, slotsA.height);
}

// Into [0, 1]; NaN counts as 0.
inline float clampedFraction(float fractionA) { return fractionA > 0.0f ? std::min(fractionA, 1.0f) : 0.0f; }

// radiusMin 2, radiusMax 7, maskEnergyThreshold the clamped fraction,
// dualThresholdFactor 0.8, step held in 1 .. blockSize.
inline int clampedStep(int stepA, int blockSizeA = 12) {
  return stepA > blockSizeA ? blockSizeA : (stepA < 1 ? 1 : stepA);
}

inline void prepareAnalysis(TFingerEnhSTFT<uchar>& analysisA, float fractionA, int stepA) {
  analysisA.radiusMin = 2.0f;
  analysisA.radiusMax = 7.0f;
  analysisA.maskEnergyThreshold = clampedFraction(fractionA);
  analysisA.dualThresholdFactor = 0.8f;
  analysisA.step = clampedStep(stepA, analysisA.blockSize);
}

}  // namespace Nuvx::stages
