// Per-pixel choice of the ridge period code (3..12) from the ten period
// responses r[0..9] of the periods 3..12 px.
#pragma once

#include <array>
#include <cstdint>

namespace finger6 {

using PeriodResponses = std::array<std::int32_t, 10>;

// Lowers each response by the strongest of its shorter-period harmonics.
PeriodResponses SuppressHarmonics(const PeriodResponses& r);
// Index of the first largest positive value plus 3; 0 when none is positive.
int PickPeriod(const PeriodResponses& s);
// True unless a neighbouring plane of q responds more strongly.
bool IsLocalPeak(const PeriodResponses& r, int q);
// Responses weighted by how far their period lies from q (q kept, far ones 0).
PeriodResponses PeriodWeighted(const PeriodResponses& r, int q);
// PickPeriod(PeriodWeighted(r, q)) in one pass.
int PickWeightedPeriod(const PeriodResponses& r, int q);
// PickWeightedPeriod of the 2 x 2 pixels at index `at` (row length `width`)
// of ten byte planes, in row order, all for the code q.
std::array<int, 4> PickWeightedPeriodBlock(const std::array<const std::uint8_t*, 10>& planes, int at, int width, int q);
// 0 (sharp peak at q) .. 90 (no peak); 90 for a code outside 3..12.
std::int32_t PeriodUncertainty(const PeriodResponses& r, int q);

}  // namespace finger6
