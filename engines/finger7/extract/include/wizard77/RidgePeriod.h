// Stage 15: the ridge period of every block from the period profiles,
// checked against its neighbours, holes filled, refined down to level 1
// and smoothed along the orientation (plane 56 of levels 3, 2, 1).
#pragma once

#include <array>
#include <cstdint>

#include "wizard77/Codex.h"
#include "wizard77/PeriodProfiles.h"

namespace wizard77 {

inline constexpr std::int32_t kStageRidgePeriod = 15;
inline constexpr std::int32_t kPlaneSuppressedProfile = 96;  // 96 + i, level 3
inline constexpr std::int32_t kPlaneWorkingPeriod = 240;
inline constexpr std::int32_t kPlanePeriodStrength = 116;
inline constexpr std::int32_t kPlanePeriodSpread = 118;
inline constexpr std::int32_t kPlaneRidgePeriod = 56;
inline constexpr std::int32_t kDefaultPeriod = 10;

// Profile values indexed by period - 4.
using PeriodProfile = std::array<std::int32_t, kProfilePeriods>;

// Each value less the strongest shorter period it could be a harmonic of
// (16/24 of it when the period is at least twice as long, 9/24 when one
// short of twice), not below 0.
PeriodProfile SuppressHarmonics(const PeriodProfile& v);

// The value v of `period` weighted by the window around `reference`.
std::int32_t PeriodWindow(const CWork& codex, std::int32_t v, std::int32_t period, std::int32_t reference);

// The period (4..17) whose windowed value around `reference` is largest,
// the first on ties; 0 when every windowed value is 0.
std::int32_t WindowedPeriod(const CWork& codex, const PeriodProfile& v, std::int32_t reference);

// WindowedPeriod for many pixels: the window angles of the last reference
// are kept (neighbouring pixels mostly share theirs).
// Threads: one thread at a time per object (it keeps the last window); separate objects may run at once.
class PeriodWindows {
 public:
  explicit PeriodWindows(const CWork& codex) : codex_(codex) {}
  std::int32_t Strongest(const PeriodProfile& v, std::int32_t reference);

 private:
  const CWork& codex_;
  bool known_ = false;
  std::int32_t reference_ = 0;
  std::array<std::int32_t, kProfilePeriods> angles_{};
};

// 90 minus how sharply the profile peaks at `period`, bounded to 0..90;
// `largest` is the profile's largest value.
std::int32_t PeriodSpread(const PeriodProfile& v, std::int32_t period, std::int32_t largest);

// Runs stage 15 (stage 14 first when plane 64 of level 3 is missing):
// planes 116 and 118 of level 3 and plane 56 of levels 3, 2 and 1. The
// portable kernel table (Kernels.h) takes every step in its reference form,
// which the faster ones must match (the hole filling passes over every hole
// each time, not only over the holes a pass can change; the finer levels'
// periods are chosen a pixel at a time).
void EstimateRidgePeriod(Codex& codex);

// The suppressed profiles (profiles[k][i] into suppressed[k][i], k <
// kProfilePeriods), strongest period and strength of blocks from 0, as
// many as the kernel takes (Kernels.h); returns how many. The portable
// kernel takes none.
std::int32_t NoSuppressedPeriods(const std::uint8_t* const* profiles, std::uint8_t* const* suppressed,
                                 std::int32_t blocks, std::uint8_t* period, std::uint8_t* strength);
std::int32_t SuppressPeriodsSse41(const std::uint8_t* const* profiles, std::uint8_t* const* suppressed,
                                  std::int32_t blocks, std::uint8_t* period, std::uint8_t* strength);

}  // namespace wizard77
