#pragma once
// Table sets with known sums and verdicts for the detector tests.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "face/cascades/CascadeTables.h"
#include "face/cascades/WindowNet.h"
#include "face/cascades/YawSet.h"

namespace Calder::fixtures {

inline constexpr int32_t kOpen = -1000000000;  // a threshold every sum passes

// Every vote of a stored node (and so of its mirror twin) is vote(node), so
// a stage's sum is its feature count x that vote on any window; every
// threshold is kOpen.
TreeTableData ConstantVoteTree(const std::function<int16_t(int32_t node)>& vote);
// Every vote 1: every stage passes on every window that is not flat.
TreeTableData PassAllTree();
// Pixels drawn from lo..hi.
std::vector<uint8_t> NoiseImage(int32_t width, int32_t height, uint32_t seed, int lo = 0, int hi = 255);
// Index in TreeTableData::thresholds of a stored node's stage output.
size_t ThresholdIndex(int32_t node, int32_t stage, int32_t output);
// Every weight 0, every threshold `threshold` (0 < threshold passes).
LinearCheckData ZeroChecks(int32_t threshold);
std::unique_ptr<const CascadeTables> Build(const TreeTableData& tree, const LinearCheckData& checks);

// Networks with no hidden weights: output BipolarSigmoid(floor(-bias / 4)),
// bias per network.
WindowNetData ConstantNets(const std::function<int16_t(int32_t net)>& outputBias);
// Quick-check tables all `value`; templates and yaw net zero.
YawSet ConstantYawSet(int16_t quickValue);

}  // namespace Calder::fixtures
