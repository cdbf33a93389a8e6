// Sums over the neighbour rings of the period codes by row prefix sums: the
// count of coded pixels, the sum of their codes and of their squares, for
// pixels whose ring stays inside the level (where the walk skips nothing).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "finger6/extract/Codex.h"

namespace finger6 {

class CodedRingSums {
 public:
  struct Sums {
    std::int64_t count = 0, sum = 0, squares = 0;
  };

  // Prefix sums of every row of a w x h code image (0: not coded).
  void Make(const std::uint8_t* codes, int w, int h) {
    w_ = w;
    const std::size_t size = std::size_t(h) * std::size_t(w + 1);
    count_.assign(size, 0);
    sum_.assign(size, 0);
    squares_.assign(size, 0);
    for (int y = 0; y < h; ++y) {
      const std::size_t at = std::size_t(y) * std::size_t(w + 1);
      for (int x = 0; x < w; ++x) {
        const std::int32_t c = codes[y * w + x];
        count_[at + x + 1] = count_[at + x] + (c != 0 ? 1 : 0);
        sum_[at + x + 1] = sum_[at + x] + c;
        squares_[at + x + 1] = squares_[at + x] + c * c;
      }
    }
  }

  // The ring of size class 0..2 around (x, y), the centre left out.
  // REQUIRES: Clear(x, y) for the level that Make saw.
  Sums Ring(int sizeClass, int x, int y, std::int32_t centre) const {
    const Rows& rows = RingRows()[std::size_t(sizeClass)];
    Sums s;
    for (int dy = -rows.reach; dy <= rows.reach; ++dy) {
      const auto [from, to] = rows.span[std::size_t(dy + kRingReach)];
      const std::size_t at = std::size_t(y + dy) * std::size_t(w_ + 1);
      s.count += count_[at + std::size_t(x + to + 1)] - count_[at + std::size_t(x + from)];
      s.sum += sum_[at + std::size_t(x + to + 1)] - sum_[at + std::size_t(x + from)];
      s.squares += squares_[at + std::size_t(x + to + 1)] - squares_[at + std::size_t(x + from)];
    }
    if (centre != 0) {
      s.count -= 1;
      s.sum -= centre;
      s.squares -= centre * centre;
    }
    return s;
  }

  // Where the ring walk visits every position (as Codex::WalkNeighbourRing).
  static bool Clear(const Level& g, int x, int y) {
    constexpr int kClear = kRingReach + 1;
    return x >= kClear && y >= kClear && x + kClear < g.width && y + kClear < g.height;
  }

 private:
  // Per dy, the dx span of the ring's positions with its centre.
  struct Rows {
    int reach = 0;
    std::array<std::array<int, 2>, 2 * kRingReach + 1> span{};
  };
  static const std::array<Rows, 3>& RingRows() {
    static const std::array<Rows, 3> rows = [] {
      std::array<Rows, 3> t{};
      for (int c = 0; c < 3; ++c) {
        Rows& r = t[std::size_t(c)];
        for (auto& s : r.span) s = {1, 0};
        r.span[kRingReach] = {0, 0};
        for (int i = 0; i < RingSize(c); ++i) {
          const RingPosition& p = RingTable()[std::size_t(i)];
          auto& s = r.span[std::size_t(p.dy + kRingReach)];
          s = s[0] > s[1] ? std::array<int, 2>{p.dx, p.dx} : std::array<int, 2>{std::min(s[0], p.dx), std::max(s[1], p.dx)};
          r.reach = std::max(r.reach, std::abs(p.dy));
        }
      }
      return t;
    }();
    return rows;
  }

  int w_ = 0;
  std::vector<std::int32_t> count_, sum_, squares_;
};

}  // namespace finger6
