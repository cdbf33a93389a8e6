// Stage 20: the minutiae of the repaired skeleton with direction, period
// code and quality; close opposite pairs and minutiae near integrals
// flagged; the mean period code and quality percentage of the template
// header.
// Threads: one call at a time per Codex; separate Codex objects may run on several threads at once.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "finger7/BitStream.h"
#include "wizard77/Codex.h"

namespace wizard77 {

inline constexpr std::int32_t kStageMinutiae = 20;
inline constexpr std::int32_t kPlaneMinutiaList = 176;  // level 1: 14-byte records
// Bytes of a minutia record (b8 .. b13 are b[0] .. b[5]).
inline constexpr int kMinutiaLabelByte = 0, kMinutiaPeriodByte = 1, kMinutiaQualityByte = 2,
                     kMinutiaDirectionByte = 3, kMinutiaMarkupByte = 5;
inline constexpr std::uint8_t kMinutiaFlagged = 0x80;      // b10: near the edge or a close opposite pair
inline constexpr std::uint8_t kMinutiaNearIntegral = 0x40;  // b10
inline constexpr std::uint8_t kIntegralRegionBits = 0x0B;
inline constexpr std::uint8_t kBackgroundBits = 0x41;
inline constexpr std::int32_t kFullQualityPixels = 15000;

// The most minutiae a kind may list: level-1 pixels / 14, at most 255
// (F, L) or 2,550 (P, S); 0 for other kinds.
std::int32_t MinutiaLimit(char kind, std::int32_t levelOnePixels);

// Quality percentage from the quality sum Q over G good pixels and the
// image gain F.
std::int32_t QualityPercentage(std::int64_t qualitySum, std::int32_t goodPixels, float gain);

// Bit 7 of b10 on the first other minutia facing away within
// sqrt(3) r (r = b9 / 8 + 5) and on the minutia itself; bit 6 when an
// integral of kind 1, 2 or 8 lies within sqrt(5) r.
void FlagCloseMinutiae(std::span<finger7::FeatureRecord> minutiae, std::span<const finger7::FeatureRecord> integrals);

// Runs stage 20 (stage 19 first when plane 164 of level 1 is missing):
// fills the minutia list (codex.minutiae and plane 176 of level 1), the
// period code and the quality percentage.
void DetectMinutiae(Codex& codex);

}  // namespace wizard77
