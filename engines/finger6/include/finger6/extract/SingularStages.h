// The singular-point stages of the extraction chain: candidates from the
// orientation field, the singular-point records with reference point and
// pattern class, the candidate map rebuilt from the records, and the filled
// orientation field. Each runs the stage whose output it reads when that is
// missing.
#pragma once

#include <array>
#include <cstdint>

namespace finger6 {

class Codex;

// Level 3: candidate type 129 (1, 2, 8), number 152 (255 none), direction 37
// (degrees / 2) and bending direction 48, copied to the levels `lowest`..2.
void RunCandidateStage(Codex& codex, int lowest);
// Records of the candidates at `level` (1 in extraction), merged, scored
// against the region, weak ones rejected, at most 16 kept in the Codex;
// with full extraction the reference point and the class bits.
void RunSingularStage(Codex& codex, int level);
// Level 3: candidate map 129 / 37 from the records with neighbour marks,
// copied to `lowest`..2; the four per-direction estimates 38..41 and
// 119..122, renewed near the records.
void RunCandidateMapStage(Codex& codex, int lowest);
// Level 3: filled orientation 35; 32 / 112 replaced by the best-agreeing
// estimates of an accepted cycle; region bits 0x08 (trusted) and 0x10
// (near a candidate).
void RunOrientationFillStage(Codex& codex, int lowest);

// Front direction code (0..15) of a mask of settled neighbours, -1 when the
// configuration allows no fill.
int FillFrontCode(int mask);

}  // namespace finger6
