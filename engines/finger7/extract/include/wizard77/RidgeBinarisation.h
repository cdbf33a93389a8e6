// Stage 17: levels 3, 2, 1 split into bright background, dark ridge side
// and undecided pixels (bits 1, 64, 32 of plane 128) by two threshold
// passes from coarse to fine, each refined by neighbourhood votes.
// Threads: one call at a time per Codex; separate Codex objects may run on several threads at once.
#pragma once

#include <array>
#include <cstdint>

#include "wizard77/Codex.h"

namespace wizard77 {

inline constexpr std::int32_t kStageRidgeBinarisation = 17;
inline constexpr std::uint8_t kFlagBright = 1;
inline constexpr std::uint8_t kFlagUndecided = 32;
inline constexpr std::uint8_t kFlagDark = 64;
inline constexpr std::int32_t kPlaneVoteClass = 240;
inline constexpr std::int32_t kPlaneMappedMean = 241;
inline constexpr std::int32_t kPlanePixelClass = 161;
inline constexpr std::int32_t kPlanePixelClassSpare = 162;

// Intensity b mapped under the filter response a: sin^2 of b scaled to
// 0..90 degrees, damped by cos^2 of how far a stands above 127.
std::int32_t MappedIntensity(std::int32_t a, std::int32_t b);

// Bright threshold from the smoothed signed histogram of mapped
// intensities: the peak among bins 255..181 (255 without a bin above 300),
// then down to a third of its height.
std::int32_t BrightThresholdOf(const std::array<std::int32_t, 256>& histogram);

// Plane 241 of the level: the rounded mean of MappedIntensity(response of
// the pixel, b) over the image values b of each pixel's level-0 area (0
// for an area outside the image).
void MeanMappedIntensity(Codex& codex, std::int32_t level);

// Step 2 on the extractor's planes 1 (level 0) and 145 (level 3); 255 when
// keep-unfiltered and raise-clip are both set.
std::int32_t BrightThreshold(Codex& codex);

// One decision rule of the votes: the bit is set on an undecided-class
// pixel when its value compared with (maxWeight * max + minWeight * min +
// base) / divisor over the values of the ring is above (setAbove) or below.
struct FlagVote {
  std::uint8_t bit = kFlagBright;
  bool skipBright = false;
  const std::uint8_t* values = nullptr;
  std::int32_t maxWeight = 0, minWeight = 0, base = 0, divisor = 1;
  bool setAbove = true;
};

// One vote round with the countdown k at the level over plane 128 (the
// class pass into plane 240, then the decisions).
void VoteFlags(Codex& codex, std::int32_t level, const FlagVote& vote, std::int32_t k);

// Runs stage 17 (stage 16 first when plane 57 of level 3 is missing).
void BinariseRidges(Codex& codex);

// row[0] = 0 and row[x + 1] the number of flags[0..x] with any of `bits`,
// for x < w; the x86-64-v2 kernel sixteen at a time by prefix sums in bytes.
void RunningCountsPortable(const std::uint8_t* flags, std::int32_t w, std::uint8_t bits, std::uint32_t* row);
void RunningCountsSse41(const std::uint8_t* flags, std::int32_t w, std::uint8_t bits, std::uint32_t* row);

}  // namespace wizard77
