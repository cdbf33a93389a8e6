// Integer angle and root functions of the extractor's inner loops, on the
// fixed-point scale 8192 = 1.0; angles in whole degrees from +x towards +y
// (image y grows downwards). Table look-ups only; safe from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace finger7 {

namespace detail {

// 8192 cos a |cos a| for a in 0..359 (the 91 values of 0..90 mirrored by quadrant).
extern const std::array<std::int16_t, 360> kCosSquaredSigned;

}  // namespace detail

// 8192 cos a |cos a| from a 91-entry table, for any integer angle (inline:
// the extractor calls it per block and per sector).
inline std::int32_t CosSquaredSigned(std::int32_t degrees) {
  if (static_cast<std::uint32_t>(degrees) < 360u) return detail::kCosSquaredSigned[static_cast<std::size_t>(degrees)];
  const std::int32_t a = degrees >= 0 ? degrees % 360 : 359 - (-(degrees + 1)) % 360;
  return detail::kCosSquaredSigned[static_cast<std::size_t>(a)];
}

namespace detail {

// Angle in degrees of a tangent ratio k = (A + 128 B) / A, for k in 1..129.
inline constexpr std::array<std::uint8_t, 130> kTangentAngle = {
    0,  1,  1,  1,  2,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10, 10, 11,
    11, 12, 12, 13, 13, 13, 14, 14, 15, 15, 16, 16, 16, 17, 17, 18, 18, 18, 19, 19, 20, 20, 20, 21, 21, 22,
    22, 22, 23, 23, 23, 24, 24, 25, 25, 25, 26, 26, 26, 27, 27, 27, 28, 28, 29, 29, 29, 30, 30, 30, 30, 31,
    31, 32, 32, 32, 33, 33, 33, 33, 34, 34, 34, 35, 35, 35, 36, 36, 36, 36, 37, 37, 37, 38, 38, 38, 38, 39,
    39, 39, 39, 40, 40, 40, 41, 41, 41, 41, 42, 42, 42, 42, 43, 43, 43, 43, 44, 44, 44, 44, 44, 45, 45, 45};

// Tangent-ratio index (a + 128 b) / a for a >= b > 0, in 32 bits when it fits.
inline std::size_t TangentIndex(std::int64_t a, std::int64_t b) {
  if (a < (1 << 24)) return std::uint32_t(a + 128 * b) / std::uint32_t(a);
  return std::size_t((a + 128 * b) / a);
}

}  // namespace detail

// Direction of (dx, dy) in 0..359 by the tangent-ratio table (inline: the
// extractor calls it per pixel).
inline std::int32_t AngleOfVector(std::int32_t dx, std::int32_t dy) {
  if (dx == 0 && dy == 0) return 0;
  if (dx == 0) return dy > 0 ? 90 : 270;
  if (dy == 0) return dx > 0 ? 0 : 180;
  const std::int64_t a = dx < 0 ? -std::int64_t(dx) : dx;
  const std::int64_t b = dy < 0 ? -std::int64_t(dy) : dy;
  // The octant as a table index (the signs follow the image, so branches
  // on them mispredict): t measured from the x axis when a >= b, else
  // from the y axis.
  const bool steep = a < b;
  const std::int32_t t = detail::kTangentAngle[detail::TangentIndex(steep ? b : a, steep ? a : b)];
  static constexpr std::int16_t kBase[8] = {0, 360, 180, 180, 90, 270, 90, 270};
  static constexpr std::int16_t kSign[8] = {1, -1, -1, 1, -1, 1, 1, -1};
  const std::size_t octant = (steep ? 4u : 0u) + (dx < 0 ? 2u : 0u) + (dy < 0 ? 1u : 0u);
  return kBase[octant] + kSign[octant] * t;
}

namespace detail {

inline constexpr std::int32_t kRootTableSize = 65025;
// Rounded roots (halves upward) of 0..65024, fixed at compile time.
extern const std::array<std::uint8_t, kRootTableSize> kRoots;
inline constexpr std::int32_t kWideRootSize = 1 << 21;
// IntSqrt from kRootTableSize to kWideRootSize is piecewise constant (about
// 1,150 runs, not monotone): the runs' starts (ascending, the last one
// kWideRootSize) and roots, and for every 256 values the run in force at the
// first. About 25 KiB, built on first use, where a table of every root
// takes 4 MiB and misses cache.
struct RootRuns {
  static constexpr int kShift = 8;
  const std::int32_t* start;
  const std::uint16_t* root;
  const std::uint16_t* firstRun;
  // REQUIRES: kRootTableSize <= a < kWideRootSize. At most three steps.
  std::int32_t Root(std::int32_t a) const {
    std::size_t r = firstRun[a >> kShift];
    while (start[r + 1] <= a) ++r;
    return root[r];
  }
};
const RootRuns& WideRootRuns();
// IntSqrt of a >= kWideRootSize.
std::int32_t LargeIntSqrt(std::int32_t a);

}  // namespace detail

// Rounded square root (halves upward) below 65025; a weighted recursion
// above; 0 for negatives (inline: the extractors call it per pixel).
inline std::int32_t IntSqrt(std::int32_t a) {
  if (static_cast<std::uint32_t>(a) < static_cast<std::uint32_t>(detail::kRootTableSize)) {
    return detail::kRoots[static_cast<std::size_t>(a)];
  }
  if (a < 0) return 0;
  if (a < detail::kWideRootSize) {
    static const detail::RootRuns& runs = detail::WideRootRuns();
    return runs.Root(a);
  }
  return detail::LargeIntSqrt(a);
}
// The same roots by the table built at run time and the memoised recursion:
// the reference IntSqrt is checked against.
std::int32_t PlainIntSqrt(std::int32_t a);

}  // namespace finger7
