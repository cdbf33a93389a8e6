// Stage 20's merge of an examiner's minutiae with the detected ones: close
// pairs keep the detected minutia, unmatched detections are dropped and
// unmatched examiner minutiae are snapped onto the skeleton and added.
// Threads: one call at a time per Codex; separate Codex objects may run on several threads at once.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "finger7/BitStream.h"
#include "wizard77/Codex.h"

namespace wizard77 {

// b13 of a minutia record: 1 for an examiner minutia added unchanged.
inline constexpr std::uint8_t kAddedMarkupMinutia = 1;

// Merges codex.markupMinutiae into detected (planes 4 and 3 of level 0, 164
// and 57 of level 1 must exist).
void MergeMarkupMinutiae(Codex& codex, std::vector<finger7::FeatureRecord>& detected);

// Mean of the period values 32..136 on the nearest square ring (Chebyshev
// distance 1..19) around (x, y) that has any; 84 when none qualifies.
std::int32_t LocalPeriodMean(const std::uint8_t* period, std::int32_t width, std::int32_t height, std::int32_t x,
                             std::int32_t y);

}  // namespace wizard77
