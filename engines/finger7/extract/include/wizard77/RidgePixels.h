// Stage 18: in the usable area the image is contrast-normalised across the
// ridges, smoothed along them for up to four passes and cut into ridge (3)
// and valley (128) pixels; 255 outside (planes 3 and 4 of level 0).
// Threads: one call at a time per Codex; separate Codex objects may run on several threads at once.
#pragma once

#include <array>
#include <cstdint>

#include "wizard77/Codex.h"

namespace wizard77 {

inline constexpr std::int32_t kStageRidgePixels = 18;
inline constexpr std::int32_t kPlaneSmoothingPasses = 163;
inline constexpr std::int32_t kPlaneRidgePixels = 3;
inline constexpr std::int32_t kPlaneRidgePixelsCopy = 4;
inline constexpr std::int32_t kPlaneNormalised = 5;
inline constexpr std::int32_t kPlaneNormalisedSmooth = 6;
inline constexpr std::int32_t kPlaneResponseExcess = 240;
// Classes of plane 161; bit 1 marks a finished pixel during the passes.
inline constexpr std::uint8_t kClassNearIntegral = 2;
inline constexpr std::uint8_t kClassUsable = 8;
inline constexpr std::uint8_t kClassUnusable = 16;
inline constexpr std::uint8_t kClassFinished = 1;
inline constexpr std::uint8_t kRidgePixel = 3;
inline constexpr std::uint8_t kValleyPixel = 128;
inline constexpr std::uint8_t kUnusablePixel = 255;

// Across-ridge weights: row r (0..17), sample k (0..9), sample k lying
// k + 1 steps from the centre.
std::int32_t AcrossRidgeWeight(std::int32_t row, std::int32_t sample);

// The weight row of a line across the ridges of `period` whose sample k has
// distance[k]: one more than the last sample from 1 on within the period, 0
// when there is none.
std::int32_t AcrossRidgeRow(const std::int32_t* distance, std::int32_t samples, std::int32_t period);

// Runs stage 18 (stage 17 first when plane 161 of level 1 is missing).
void BinariseRidgePixels(Codex& codex);

}  // namespace wizard77
