// Stage 20: minutiae. Every ridge end and branch point of the skeleton in a
// usable block becomes a 14-byte record in buffer 176 of level 1 (x, y,
// type 1 end / 0 branch point, ridge distance, quality and flags,
// direction / 2) with its direction from the traced branches and the ridge
// orientation; close opposite pairs and minutiae near singular points are
// flagged; the mean ridge distance and the quality of the print follow.
#pragma once

#include <cstdint>
#include <span>

#include "finger6/extract/SingularRecords.h"

namespace finger6 {

class Codex;

inline constexpr std::size_t kMinutiaRecordSize = 14;
inline constexpr std::uint8_t kNearBackgroundOrPaired = 0x80, kNearSingularPoint = 0x40;

// a - b into -179..180.
std::int32_t SignedAngleDifference(std::int32_t a, std::int32_t b);
// True when a and b (0..359) lie less than 90 degrees apart.
bool SameHalfPlane(std::int32_t a, std::int32_t b);
// Records allowed: level-1 pixels / 14, at most 255 for kinds F and L and
// 2550 for P and S, 0 for other kinds.
std::int32_t MaxMinutiaCount(std::uint8_t kindLetter, int level1Pixels);

// Flags bit 7 on both minutiae of a close pair facing each other and bit 6
// on minutiae near a singular point of type 1, 2 or 8.
void FlagCloseMinutiae(std::uint8_t* records, std::int32_t count, std::span<const SingularRecord> singular);

// Runs stage 19 when 164 of level 1 is missing. Reads the skeleton 4 (and
// 3) of level 0 and the level-1 maps 164, 57, 129, 36, 147, 56, 128. The
// count goes to codex.minutiaCount; with full extraction also the ridge
// distance and quality. `singular`: the print's singular points in work
// image pixels, for the near-singular flag.
void RunMinutiaStage(Codex& codex, std::span<const SingularRecord> singular = {});

}  // namespace finger6
