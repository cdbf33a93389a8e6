// Stage 17: the finger region. Blocks whose toned brightness lies above a
// background level (bit 0x01) or whose ridge contrast is low (bit 0x40) are
// marked at level 3 and the marks carried down, refined by neighbourhood
// votes and local thresholds; every other block gets the finger bit 0x20 in
// region map 128.
#pragma once

#include <array>
#include <cstdint>

namespace finger6 {

class Codex;

inline constexpr std::uint8_t kBrightMark = 0x01, kFingerMark = 0x20, kWeakMark = 0x40;

// 255 sin^2(p) cos^4(a), p = g x 90 / 255, a = max(0, r - 127) x 90 / 127,
// 13-bit rounded after each product: 0..255.
std::int32_t TonedBrightness(std::int32_t grey, std::int32_t contrast);
// The background level T of a smoothed brightness histogram.
std::int32_t BackgroundPeakLevel(const std::array<std::int32_t, 256>& histogram);

// Levels 3 down to `lowest` (1..3): region map 128 with 0x01, 0x20, 0x40;
// block labels 161 and 162 cleared. Runs stage 16 when 57 of level 3 is
// missing; reads the work image 1 and the contrast 145. A level-3 block
// passing the right or bottom edge of the work image reads the edge pixels
// again (the divisor stays 64).
void RunRegionStage(Codex& codex, int lowest);

}  // namespace finger6
