// Lines along and across the ridges shared by the ridge stages: cached step
// offsets, the half-line angles of a curved ridge and the weighted rank
// value of nine samples.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "wizard77/Angles.h"
#include "wizard77/Codex.h"

namespace wizard77 {

inline constexpr std::int32_t kRidgeHalfLineLength = 8;

// n / d rounded half away from zero (d > 0).
inline std::int32_t RoundedQuotient(std::int64_t n, std::int64_t d) {
  return static_cast<std::int32_t>(n >= 0 ? (n + d / 2) / d : (n - d / 2) / d);
}

struct LineStep {
  std::int32_t x, y;
};

// Step offsets of CollectLine from a point of the level, per angle and
// length, collected on first use.
// Threads: one thread at a time per object and per Codex (At fills its cache with the Codex's cursor).
class LineOffsets {
 public:
  LineOffsets(Codex& codex, std::int32_t level) : codex_(codex), level_(level) {}
  const std::vector<LineStep>& At(std::int32_t angle, std::int32_t length) {
    // Lengths 0..255 by direct index (the per-pixel callers), others by key.
    if (static_cast<std::uint32_t>(length) < kIndexedLengths) {
      std::unique_ptr<Angles>& angles = byLength_[static_cast<std::size_t>(length)];
      if (angles == nullptr) angles = std::make_unique<Angles>();
      Line& line = (*angles)[static_cast<std::size_t>(NormaliseAngle360(angle))];
      if (!line.made) {
        line.steps = Collect(angle, length);
        line.made = true;
      }
      return line.steps;
    }
    const std::int32_t key = length * 360 + NormaliseAngle360(angle);
    auto found = lines_.find(key);
    if (found == lines_.end()) found = lines_.emplace(key, Collect(angle, length)).first;
    return found->second;
  }

 private:
  static constexpr std::uint32_t kIndexedLengths = 256;
  struct Line {
    bool made = false;
    std::vector<LineStep> steps;
  };
  using Angles = std::array<Line, 360>;

  std::vector<LineStep> Collect(std::int32_t angle, std::int32_t length);

  Codex& codex_;
  std::int32_t level_;
  std::array<std::unique_ptr<Angles>, kIndexedLengths> byLength_{};
  std::unordered_map<std::int32_t, std::vector<LineStep>> lines_;
};

// The two half-lines along a ridge of orientation o (degrees) bending by
// the curvature toward the side flag: (t - u/5 + 90, t + u/5 - 90) with
// t = o + 90 on side 1, else o - 90.
std::pair<std::int32_t, std::int32_t> RidgeHalfLineAngles(std::int32_t orientation, std::int32_t side,
                                                          std::int32_t curvature);

namespace detail {

// high, low = the larger, the smaller (kept as selects, which compile to
// conditional moves, or to lane minima and maxima for vector types).
template <typename T>
inline void Order(T& high, T& low) {
  const T a = high, b = low;
  high = a > b ? a : b;
  low = a > b ? b : a;
}

// Sorts s0..s8 in descending order by a 25-comparator network on the
// caller's locals; order(high, low) leaves the larger in high.
template <typename T, typename O>
inline void SortNineDescending(T& s0, T& s1, T& s2, T& s3, T& s4, T& s5, T& s6, T& s7, T& s8, O order) {
  order(s0, s3), order(s1, s7), order(s2, s5), order(s4, s8);
  order(s0, s7), order(s2, s4), order(s3, s8), order(s5, s6);
  order(s0, s2), order(s1, s3), order(s4, s5), order(s7, s8);
  order(s1, s4), order(s3, s6), order(s5, s7);
  order(s0, s1), order(s2, s4), order(s3, s5), order(s6, s8);
  order(s2, s3), order(s4, s5), order(s6, s7);
  order(s1, s2), order(s3, s4), order(s5, s6);
}

// WeightedRank's value for int32 or for lanes of int32 side by side.
template <typename T>
inline T RankNine(const std::array<T, 9>& samples) {
  T s0 = samples[0], s1 = samples[1], s2 = samples[2], s3 = samples[3], s4 = samples[4], s5 = samples[5],
    s6 = samples[6], s7 = samples[7], s8 = samples[8];
  SortNineDescending(s0, s1, s2, s3, s4, s5, s6, s7, s8, [](T& high, T& low) { Order(high, low); });
  return (s0 + s1 + 2 * s2 + 2 * s3 + 4 * s4 + 2 * s5 + 2 * s6 + s7 + s8 + 8) >> 4;
}

}  // namespace detail

// (s0 + s1 + 2 s2 + 2 s3 + 4 s4 + 2 s5 + 2 s6 + s7 + s8 + 8) >> 4 of the
// samples sorted in descending order (inline: called per pixel).
inline std::uint8_t WeightedRank(std::array<std::int32_t, 9> samples) {
  return static_cast<std::uint8_t>(detail::RankNine(samples));
}

}  // namespace wizard77
