// Exact divisions of a directional trace's results as multiplies.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "wizard77/FixedDivisor.h"

namespace wizard77 {

// The divisions of a trace's results: an index of the level-0 plane by its
// width, and a contrast by the trace length n. Each is a multiply where
// FixedDivisor is exact for every numerator it can get, a division otherwise.
// Threads: immutable after construction; one object may be read from several threads at once.
class TraceDivisors {
 public:
  TraceDivisors(std::int32_t width, std::int32_t height, std::int32_t n)
      : width_(width), n_(n), exactWidth_(ExactBelow(width, std::int64_t{width} * height)),
        exactLength_(ExactBelow(n, kContrastPerStep * std::int64_t{n})), byWidth_(exactWidth_ ? width : 1),
        byLength_(exactLength_ ? n : 1) {}

  std::int32_t Width() const { return width_; }
  std::int32_t Length() const { return n_; }
  // (index % width, index / width) for 0 <= index < width * height.
  std::pair<std::int32_t, std::int32_t> Position(std::int32_t index) const {
    const std::int32_t y =
        exactWidth_ ? static_cast<std::int32_t>(byWidth_.Quotient(static_cast<std::uint32_t>(index))) : index / width_;
    return {index - y * width_, y};
  }
  // (contrast + n / 2) / n + 7 clamped to 0..255, for 0 <= contrast <= 256 n
  // (a trace adds at most 128 per step to each of its sums).
  std::int32_t Score(std::int32_t contrast) const {
    const std::int32_t sum = contrast + n_ / 2;
    const std::int32_t mean =
        exactLength_ ? static_cast<std::int32_t>(byLength_.Quotient(static_cast<std::uint32_t>(sum))) : sum / n_;
    return std::clamp(mean + 7, 0, 255);
  }

 private:
  static constexpr std::int64_t kContrastPerStep = 257;
  // Whether the multiply is exact for every numerator below `limit`.
  static bool ExactBelow(std::int32_t d, std::int64_t limit) {
    return d >= 1 && d < 65536 && limit <= (std::int64_t{1} << 32) / d;
  }

  std::int32_t width_, n_;
  bool exactWidth_, exactLength_;
  FixedDivisor byWidth_, byLength_;
};

}  // namespace wizard77
