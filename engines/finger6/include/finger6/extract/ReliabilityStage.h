// Gradient agreement with the block orientations and the doubled-angle
// orientation field carried down the pyramid.
#pragma once

#include <cstdint>

namespace finger6 {

class Codex;

// m sign(sin a) sin^2 a, 13-bit rounded.
std::int32_t SquaredSineWeight(std::int32_t degrees, std::int32_t m);
// Acute angle 0..90 between two directions.
std::int32_t AcuteAngleBetween(std::int32_t a, std::int32_t b);
// (4 centre + 2 axial neighbours + diagonals + 8) >> 4 around (x, y).
std::int32_t BinomialMean3x3(const std::uint8_t* b, int w, int x, int y);
// Reliability R = ScaledCosine(q E2 / (E1 + E2), w4) + 7 of a block.
std::int32_t BlockReliability(std::int64_t e1, std::int64_t e2, std::int32_t q, std::int32_t w4);

// Level 3 down to `lowest`: orientation 34, reliability 144; strength 115
// at level 3; gradient direction / magnitude 272 / 273 at level 0. Reads
// the candidate map 129 / 37, orientations 32 / 33 and strength 114, which
// must be present.
void RunReliabilityStage(Codex& codex, int lowest);

}  // namespace finger6
