// The first stages of the lazy extraction chain. Each runs the stage whose
// output it reads when that buffer is missing, sets its stamp (releasing
// that stamp's buffers and later ones) and writes its own buffers.
#pragma once

#include <cstdint>

namespace finger6 {

class Codex;

// Level-0 key of the directional gradient images (9 vertical, 10
// anti-diagonal, 11 horizontal, 12 diagonal; 127 = no edge). Planes 0..3 of
// the Codex keep the raw responses in the order horizontal, diagonal,
// vertical, anti-diagonal.
void RunGradientStage(Codex& codex);
// Level 3: orientation 32/33 (degrees 0..179), strength 112/113, state 160.
void RunOrientationStage(Codex& codex);
// Level 3: cleaned strength 114.
void RunStrengthStage(Codex& codex);
// Level 3: region map 128 (2 region, 4 filled gap, 0 outside).
void RunForegroundStage(Codex& codex);

// Sum of the folded differences around eight sector orientations: -180
// (delta), +180 (core), +360, else another multiple of 180 or 0.
std::int32_t PoincareIndex(const std::int32_t o[8]);
// Best model rotation (degrees / 2) of a singular point of type 1, 2 or 8
// seen through the sector orientations; -1 for another type. plain: each
// distance folded on its own (the form the table lookups must equal).
std::int32_t SingularPointDirection(const std::int32_t o[8], std::int32_t orientation, int type, bool plain = false);

}  // namespace finger6
