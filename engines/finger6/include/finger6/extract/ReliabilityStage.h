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
// Mean of the 3 x 3 neighbourhood of b around (x, y) weighted by how close
// each neighbour's direction lies to the orientation o (centre 32), rounded
// half away from zero.
std::int32_t OrientedMean3x3(std::int32_t o, const std::uint8_t* b, int w, int x, int y);
// The same mean computed directly, in 64 bits (the reference of the above).
std::int32_t OrientedMean3x3Plain(std::int32_t o, const std::uint8_t* b, int w, int x, int y);
// Reliability R = ScaledCosine(q E2 / (E1 + E2), w4) + 7 of a block.
std::int32_t BlockReliability(std::int64_t e1, std::int64_t e2, std::int32_t q, std::int32_t w4);

// Level 3 down to `lowest`: orientation 34, reliability 144; strength 115
// at level 3; gradient direction / magnitude 272 / 273 at level 0. Reads
// the candidate map 129 / 37, orientations 32 / 33 and strength 114, which
// must be present.
void RunReliabilityStage(Codex& codex, int lowest);
// Level 3 down to `lowest`: refined orientation 36; disagreement 117 at
// level 3. Reads 35, 129, 37, the estimates 38..41 with responses 119..122
// and the reliability stage's 272 / 273, which must be present.
void RunRefinementStage(Codex& codex, int lowest);
// Level 3 down to `lowest`: curvature 49 (0..180) and side 48 (0 or 1).
// Runs the refinement when 36 is missing; reads the strength 112.
void RunCurvatureStage(Codex& codex, int lowest);
// Levels `lowest` (at least 1) to 3: response planes 64..73 of the ridge
// periods 3..12. Runs the curvature stage when 49 is missing; reads the
// work-image copy 1, orientation 36 and candidate map 129 at `lowest`.
void RunPeriodResponseStage(Codex& codex, int lowest);
// Level 3 down to `lowest` (at least 1): period code 56; strongest response
// 116 and uncertainty 118 at level 3. Reads the period planes 64..73 at
// levels 1..3 and the orientation 36, which must be present.
void RunPeriodStage(Codex& codex, int lowest);
// Doubled-angle gradient weight of the two orientation stages.
struct GradientWeights {
  std::int32_t p = 1, scaleB = 0;
  const std::int32_t* curveA = nullptr;
  std::int32_t operator()(std::uint8_t magnitude) const;
};

}  // namespace finger6
