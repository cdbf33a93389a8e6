#pragma once
// A drawn test pattern (a smooth, left-right symmetric face-like drawing in
// the 24-pixel base window, rolled by -30, 0 or +30 degrees) and a detector
// tree planted on it: every feature of the root, node 20 and leaves 6 and 7
// votes for the bins the pattern gives it, so the upright frontal leaves
// accept the pattern of their roll and little else.
#include <cstdint>
#include <vector>

#include "face/cascades/TreeTable.h"

namespace Calder::fixtures {

// Draws the pattern of side `size` centred on (cx, cy), rolled by `roll`
// degrees (+30 is roll class 0, leaf 6), then mirrored left-right when asked
// (a mirrored +30 is a -30 roll of the mirror drawing).
void DrawPattern(std::vector<uint8_t>& image, int32_t width, int32_t height, int32_t cx, int32_t cy, int32_t size,
                 int32_t roll, bool mirror = false);

TreeTableData PlantedTree();

}  // namespace Calder::fixtures
