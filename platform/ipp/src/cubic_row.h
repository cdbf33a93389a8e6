// Keys cubic interpolation (a = -0.5) of 8-bit pixels, one or three channels,
// whose 4 x 4 neighbourhood lies inside the source region, eight at a time
// with AVX2: groups of neighbouring destination pixels of an affine warp, or
// any pixels a destination row queues.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace platform::ipp::detail {

// The inverse map of an affine warp: destination (X, Y) reads the source at
// sx = i00 (X - x0) + i01 (Y - y0), sy = i10 (X - x0) + i11 (Y - y0).
struct AffineSource {
  double i00, i01, i10, i11, x0, y0;
};

class CubicRow8u {
 public:
  static constexpr int kGroup = 8;  // pixels per vector step

  // The source region starts at `origin`, rows `step` bytes apart. Disabled
  // (Add refuses everything) without AVX2 and FMA, for other channel counts,
  // or when the region's bytes do not fit 32-bit offsets.
  CubicRow8u(const std::uint8_t* origin, std::int64_t step, int width, int height, int channels, int capacity);

  // Queues destination pixel `x` for region coordinates (sx, sy); false when the
  // neighbourhood reaches past the region (the caller interpolates with clamping).
  // REQUIRES: fewer than `capacity` pixels queued.
  bool Add(int x, double sx, double sy) {
    if (!enabled_) return false;
    const double left = std::floor(sx), top = std::floor(sy);
    if (!(left >= 1 && top >= 1 && left + 2 < width_ && top + 2 < height_)) return false;
    offsets_[count_] = static_cast<std::int32_t>((static_cast<std::int64_t>(top) - 1) * step_ +
                                                 (static_cast<std::int64_t>(left) - 1) * channels_);
    fx_[count_] = static_cast<float>(sx - left);
    fy_[count_] = static_cast<float>(sy - top);
    xs_[count_++] = x;
    return true;
  }

  // Goes through destination pixels x, x + 1, ... of `row` (X, Y in image
  // coordinates for pixel x) in groups of eight, with source points snapped as
  // the caller snaps them: interpolates a group whose neighbourhoods all lie
  // inside the region, leaves one whose points all lie outside it. Stops at
  // any other group; returns its first pixel. `regionX`, `regionY`: the source
  // region's corner.
  int AffineGroups(std::uint8_t* row, int x, int end, int X, int Y, const AffineSource& map, int regionX,
                   int regionY) const;

  // Writes the queued pixels into the destination row and empties the queue.
  void Flush(std::uint8_t* row);

 private:
  const std::uint8_t* origin_;
  std::int64_t step_;
  int width_, height_, channels_;
  bool enabled_;
  int count_ = 0;
  std::vector<std::int32_t> offsets_, xs_;
  std::vector<float> fx_, fy_;
};

}  // namespace platform::ipp::detail
