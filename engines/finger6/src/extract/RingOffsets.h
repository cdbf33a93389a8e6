// The neighbour-ring positions as index offsets from the centre in one
// level, for walks far enough from the edges that no position is skipped
// (there a ring walk visits every position in table order).
#pragma once

#include <array>
#include <cstddef>

#include "finger6/extract/Codex.h"

namespace finger6 {

class RingOffsets {
 public:
  explicit RingOffsets(const Level& level) : width_(level.width), height_(level.height) {
    for (std::size_t p = 0; p < offsets_.size(); ++p) offsets_[p] = RingTable()[p].dy * width_ + RingTable()[p].dx;
  }
  // True when no ring position around (x, y) leaves the level.
  bool Clear(int x, int y) const {
    constexpr int kClear = kRingReach + 1;
    return x >= kClear && y >= kClear && x + kClear < width_ && y + kClear < height_;
  }
  int operator[](int p) const { return offsets_[std::size_t(p)]; }

 private:
  int width_, height_;
  std::array<int, 96> offsets_{};
};

}  // namespace finger6
