// Stage 14: per candidate ridge period 4..17 px, how well the gradients one
// period apart across the ridges agree (planes 64..77 of levels 1, 2, 3).
// Threads: one call at a time per Codex; separate Codex objects may run on several threads at once.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "wizard77/Angles.h"
#include "wizard77/Codex.h"

namespace wizard77 {

inline constexpr std::int32_t kStagePeriodProfiles = 14;
inline constexpr std::int32_t kPlaneProfile = 64;  // 64 + i holds period i + 4
inline constexpr std::int32_t kProfilePeriods = 14;
inline constexpr std::int32_t kShortestPeriod = 4;
inline constexpr std::int32_t kLongestPeriod = 17;
inline constexpr std::int32_t kPlaneRidgeSmoothed = 240;
inline constexpr std::int32_t kPlaneGradientAngle = 241;
inline constexpr std::int32_t kPlaneGradientWeight = 242;
// Integral types whose blocks (and halos) are neither smoothed nor profiled.
inline constexpr std::uint8_t kIntegralBits = 1 | 2 | 8;

// round(r * cos(a)) from the radial table; r is bounded to the table's
// radii 0..254, a is any degree.
inline std::int32_t RadialCosine(const CWork& codex, std::int32_t r, std::int32_t a) {
  return codex.RadialX(std::clamp(r, 0, kRadii - 1), NormaliseAngle360(a));
}

// Plane 240 of level 0: plane 1 smoothed along the curved ridges of level 1
// (planes 36, 48, 49), copied unsmoothed under integral blocks (plane 129)
// and under level-1 pixels within 3 of the border.
void SmoothAlongRidges(Codex& codex);

// Planes 241 (gradient angle, 2-degree units) and 242 (shaped magnitude) of
// level 0 from the gradient of plane 240; both 0 on the border.
void ShapeRidgeGradients(Codex& codex);

// Planes 64..77 of level 1 from planes 241 and 242 of level 0 and planes
// 36 and 129 of level 1. The portable kernel table (Kernels.h) takes every
// pixel by the edge-safe gather, which the faster one (on a copy of the
// planes framed by weight 0) must match.
void MeasureProfiles(Codex& codex);

namespace detail {
// The slots of a level-1 pixel's four level-0 lanes (lane 2 dy + dx):
// [j][l] holds slot j of lane l, slot j for distance j - 1 (1..18), slot 19
// taking the steps past the profile.
using ProfileLaneSlots = std::array<std::array<std::int32_t, 4>, 20>;
// The profile MeasureProfiles keeps for those slots: bytes 0..13 for
// periods 4..17, 14 and 15 zero.
std::array<std::uint8_t, 16> BestLaneProfile(const ProfileLaneSlots& slots);
// out[k] = IntSqrt(gx[k]^2 + gy[k]^2) for k < n, |gx[k]| and |gy[k]| at
// most 1020 (the 3 x 3 gradient's reach).
void GradientRoots(const std::int16_t* gx, const std::int16_t* gy, std::int16_t* out, std::size_t n);
}  // namespace detail

// Kernels of the profiles (Kernels.h); each returns how many pixels it took
// from the start, the caller working out the rest (the portable ones take
// none). MeansDown: coarse[x] the rounded mean of top[2x], top[2x + 1],
// bottom[2x], bottom[2x + 1] where all lie inside the fw columns, x < w.
// ProfileRoots: out[k] as detail::GradientRoots.
std::int32_t NoMeansDown(const std::uint8_t* top, const std::uint8_t* bottom, std::int32_t fw, std::uint8_t* coarse,
                         std::int32_t w);
std::int32_t MeansDownSse41(const std::uint8_t* top, const std::uint8_t* bottom, std::int32_t fw, std::uint8_t* coarse,
                            std::int32_t w);
std::size_t NoProfileRoots(const std::int16_t* gx, const std::int16_t* gy, std::int16_t* out, std::size_t n);
std::size_t ProfileRootsSse41(const std::int16_t* gx, const std::int16_t* gy, std::int16_t* out, std::size_t n);

// Planes 64..77 of levels 2 and 3, each pixel the rounded mean of its
// 2 x 2 pixels of the finer level (the last column and row repeated).
void AverageProfilesDown(Codex& codex);

// Runs stage 14 (stage 13 first when plane 49 of level 3 is missing):
// planes 64..77 of levels 1, 2 and 3.
void BuildPeriodProfiles(Codex& codex);

}  // namespace wizard77
