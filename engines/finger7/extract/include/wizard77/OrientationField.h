// Stage 7: the doubled-angle orientation field of the level-3 blocks from the
// level-0 gradients and the block estimates of stages 3 to 6, carried down
// to level 1 as orientation plane 34 and strength plane 144.
// Threads: one call at a time per Codex; separate Codex objects may run on several threads at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "wizard77/Codex.h"

namespace wizard77 {

inline constexpr std::int32_t kStageOrientationField = 7;
inline constexpr std::int32_t kPlaneFieldOrientation = 34;
inline constexpr std::int32_t kPlaneFieldStrength = 144;
inline constexpr std::int32_t kPlaneFieldX = 240;
inline constexpr std::int32_t kPlaneFieldY = 241;
inline constexpr std::int32_t kPlaneGradientMagnitude = 242;
inline constexpr std::int32_t kPlaneGradientDirection = 243;
inline constexpr std::int32_t kPlaneGradientDirectionCopy = 272;
inline constexpr std::int32_t kPlaneGradientMagnitudeCopy = 273;
inline constexpr std::int32_t kGradientTailPercent = 3;
inline constexpr std::array<std::pair<std::int32_t, std::int32_t>, 3> kGradientCurve{{{15, 0}, {64, 90}, {255, 255}}};
inline constexpr std::int32_t kGradientCurveSmoothing = 7;
inline constexpr std::int32_t kFieldOffset = 127;

// A block's gradients against a reference direction e: over its pixels of
// weight s (from the pixel's magnitude byte) and half-angle direction d,
// with f = AxialDistanceOf(2 d - e), c = CosSquaredSigned(f) and
// n = SinSquaredSigned(f), along = sum of Round8192Unsigned(c
// Round8192Unsigned(c s)), across the same with n, and the fourth-largest
// weight (0 when fewer than four are positive).
struct AxialSums {
  std::int64_t along = 0, across = 0;
  std::int32_t fourth = 0;
};

// AxialSums of rectangles of pixels by tables of the terms, a whole 8 x 8
// block by vector operations.
// Threads: const after construction; one object may serve several threads.
class AxialBlockSums {
 public:
  explicit AxialBlockSums(const std::array<std::int32_t, 256>& weightOfMagnitude);
  // The pixels x0 <= x < x1, y0 <= y < y1 of planes in rows of `stride`
  // bytes. REQUIRES: |2 direction - reference| <= 1023 at every pixel.
  AxialSums Sum(const std::uint8_t* magnitude, const std::uint8_t* direction, std::ptrdiff_t stride, std::int32_t x0,
                std::int32_t x1, std::int32_t y0, std::int32_t y1, std::int32_t reference) const;

 private:
  AxialSums Packed8x8(const std::uint8_t* magnitude, const std::uint8_t* direction, std::ptrdiff_t stride,
                      std::int32_t reference) const;
  void AddPixel(AxialSums& sums, std::int32_t top[4], std::uint8_t magnitude, std::uint8_t direction,
                std::int32_t reference) const;

  std::array<std::int32_t, 256> weight_;
  // By f * 256 + magnitude: the along term, and the across term << 16,
  // where every term lies within 0..1023 (64 of them sum without carry).
  std::vector<std::uint32_t> terms_;
  bool packed_ = false, ascending_ = false;
};

// The fourth-largest of the 8 x 8 bytes from p in rows of `stride` bytes,
// by the active kernel table's kernel (Kernels.h).
std::uint8_t FourthLargestOf8x8(const std::uint8_t* p, std::ptrdiff_t stride);
std::uint8_t FourthLargestOf8x8Portable(const std::uint8_t* p, std::ptrdiff_t stride);
std::uint8_t FourthLargestOf8x8Sse41(const std::uint8_t* p, std::ptrdiff_t stride);

// out[k] = clamp(IntSqrt(gx[k]^2 + gy[k]^2) / 4, 0, 255) for k < n, by the
// active table's gradient-root kernel; beyond holds n entries of scratch.
void GradientMagnitudes(const std::int16_t* gx, const std::int16_t* gy, std::uint8_t* out, std::size_t n, std::size_t* beyond);
// clamp(IntSqrt(x^2 + y^2) >> shift, 0, 255), the square wrapping past 2^31.
std::uint8_t GradientRootByte(std::int32_t x, std::int32_t y, std::int32_t shift);
// out[k] = GradientRootByte(gx[k], gy[k], shift) for k < n; the vector form
// lists in beyond (n entries of scratch) the pixels it roots one by one.
void GradientRootsPortable(const std::int16_t* gx, const std::int16_t* gy, std::uint8_t* out, std::size_t n,
                           std::size_t* beyond, std::int32_t shift);
void GradientRootsSse41(const std::int16_t* gx, const std::int16_t* gy, std::uint8_t* out, std::size_t n,
                        std::size_t* beyond, std::int32_t shift);

// out[f] = in[f / 2] for f < n.
void DoubleBytesPortable(const std::uint8_t* in, std::uint8_t* out, std::int32_t n);
void DoubleBytesSse41(const std::uint8_t* in, std::uint8_t* out, std::int32_t n);

// Gradient direction (243) and magnitude (242) of the level-0 pixels off the
// border from the 16-bit derivative planes of stage 2, their copies 272 and
// 273; returns the reference magnitude M0. Leaves the smoothed curve in the
// histogram table and the log curve in its second table.
std::int32_t MeasureGradients(Codex& codex);
// Per level-3 block: planes 240/241 (vector + 127) and 115 (coherent
// strength) from the level-0 gradients and the block planes 129, 37, 32, 33
// and 114.
void EstimateBlockVectors(Codex& codex, std::int32_t m0);
// Smooths the vectors of level l and writes planes 34 and 144 there and on
// level l - 1, with the vectors of level l - 1; l = 1 writes level 1 only.
void CarryFieldDown(Codex& codex, std::int32_t level);
// The stage: runs stage 6 when plane 129 of level 3 is missing.
void EstimateOrientationField(Codex& codex);

}  // namespace wizard77
