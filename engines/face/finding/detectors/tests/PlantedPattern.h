#pragma once
// A drawn test pattern (a smooth face-like drawing in the 24-pixel base
// window with a mark on one cheek, rolled by -30, 0 or +30 degrees, mirrored
// or not) and table sets planted on it: a detector tree whose root, node 20
// and leaves 6 and 7 vote for the bins the drawings give them (leaf 8 is
// leaf 6's mirror), window networks, templates, yaw net and quick-check
// tables.
#include <cstdint>
#include <vector>

#include "face/cascades/TreeTable.h"
#include "face/cascades/WindowNet.h"
#include "face/cascades/YawSet.h"

namespace Calder {
class CDetectDornInt;
}

namespace Calder::fixtures {

// Draws the pattern of side `size` centred on (cx, cy), rolled by `roll`
// degrees (+30 is roll class 0, leaf 6), then mirrored left-right when asked
// (a mirrored +30 is a -30 roll of the mirror drawing).
void DrawPattern(std::vector<uint8_t>& image, int32_t width, int32_t height, int32_t cx, int32_t cy, int32_t size,
                 int32_t roll, bool mirror = false);

// The detector tree planted on the drawings (zero-weight linear checks fit it).
TreeTableData PlantedTree();

// The drawing of side 20 (rolled, mirrored, shifted by (du, dv) window
// pixels), lighting plane removed and equalised as the detector prepares a
// window.
WindowPatch PreparedPattern(int32_t roll, bool mirror, int32_t du = 0, int32_t dv = 0);

// Window networks whose hidden units are matched filters of the prepared
// upright drawing (with its mirror image): each unit's weights are the
// drawing's values in its rectangle, scaled so that the drawing itself sums
// to a fixed level, its bias at 70 % of that level; the output wants 40 of
// the 52 units on. Every view the same; rolled drawings score 0.
WindowNetData PlantedNets();

// Templates: prepared drawings of the three rolls; yaw net: one hidden unit on
// the sum of the similarities, outputs that follow the frontal cosine when it
// is on and stay at 0 (low confidence) when it is off. Quick-check tables all
// `quick`.
YawSet PlantedYawSet(int16_t quick);

// Fills the quick check's tables of `set` (which `detector` reads) from the
// bins that the upright drawing and its mirror image, at sizes 22..66 and
// shifted by up to a pixel, give each term: +1000 in the range of bins seen
// (one either side), elsewhere -2000 for the two gating terms and -3000 for
// the others. The bins are found by probing the check with one-bin tables.
void PlantQuickCheck(YawSet& set, CDetectDornInt& detector);

}  // namespace Calder::fixtures
