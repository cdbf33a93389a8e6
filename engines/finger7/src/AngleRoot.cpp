#include "finger7/AngleRoot.h"

#include <algorithm>
#include <array>
#include <vector>

namespace finger7 {

namespace {

constexpr std::array<std::int16_t, 91> kCosSquared = {
    8192, 8190, 8182, 8170, 8153, 8130, 8103, 8071, 8034, 7992, 7945, 7894, 7838, 7778, 7713, 7643, 7570, 7492, 7410,
    7324, 7234, 7140, 7043, 6942, 6837, 6729, 6618, 6504, 6387, 6267, 6144, 6019, 5892, 5762, 5631, 5497, 5362, 5225,
    5087, 4948, 4807, 4666, 4524, 4382, 4239, 4096, 3953, 3810, 3668, 3526, 3385, 3244, 3105, 2967, 2830, 2695, 2561,
    2430, 2300, 2173, 2048, 1925, 1805, 1688, 1574, 1463, 1355, 1250, 1149, 1052, 958,  868,  782,  700,  622,  549,
    479,  414,  354,  298,  247,  200,  158,  121,  89,   62,   39,   22,   10,   2,    0};

using detail::kRootTableSize;

struct RootTable {
  std::array<std::uint8_t, kRootTableSize> value{};
  RootTable() {
    std::int32_t n = 0;
    for (std::int32_t a = 0; a < kRootTableSize; ++a) {
      while ((n + 1) * (n + 1) <= a) ++n;
      value[std::size_t(a)] = std::uint8_t(n + (a > n * n + n ? 1 : 0));
    }
  }
};

}  // namespace

constexpr std::array<std::int16_t, 360> detail::kCosSquaredSigned = [] {
  std::array<std::int16_t, 360> out{};
  for (std::size_t a = 0; a < 360; ++a) {
    if (a <= 90) out[a] = kCosSquared[a];
    else if (a <= 180) out[a] = static_cast<std::int16_t>(-kCosSquared[180 - a]);
    else if (a <= 270) out[a] = static_cast<std::int16_t>(-kCosSquared[a - 180]);
    else out[a] = kCosSquared[360 - a];
  }
  return out;
}();

namespace {

std::int32_t TableRoot(std::int32_t a) {
  static const RootTable table;
  return table.value[std::size_t(a)];
}

constexpr std::array<std::uint8_t, kRootTableSize> BuildRoots() {
  std::array<std::uint8_t, kRootTableSize> roots{};
  std::int32_t n = 0;
  for (std::int32_t a = 0; a < kRootTableSize; ++a) {
    while ((n + 1) * (n + 1) <= a) ++n;
    roots[std::size_t(a)] = std::uint8_t(n + (a > n * n + n ? 1 : 0));
  }
  return roots;
}

// The recursion reaches few distinct values (a over 2^i 3^j 5^k, a few hundred
// at most), but far more calls: without a memo a root near 2^31 takes about a
// million. The memo is an open-addressed table on the stack.
class RootMemo {
 public:
  RootMemo() { keys_.fill(-1); }
  std::int32_t* Find(std::int32_t a, bool& found) {
    for (std::size_t slot = Hash(a);; slot = (slot + 1) % kSlots) {
      if (keys_[slot] == a) return found = true, &values_[slot];
      if (keys_[slot] < 0) {
        keys_[slot] = a;
        return found = false, &values_[slot];
      }
    }
  }

 private:
  static constexpr std::size_t kSlots = 2048;
  static std::size_t Hash(std::int32_t a) { return (std::uint32_t(a) * 2654435761u >> 21) % kSlots; }
  std::array<std::int32_t, kSlots> keys_;
  std::array<std::int32_t, kSlots> values_;
};

std::int32_t LargeRoot(std::int32_t a, RootMemo& memo) {
  if (a < kRootTableSize) return TableRoot(a);
  bool found = false;
  if (const std::int32_t* known = memo.Find(a, found); found) return *known;
  const std::int32_t root = (6 * (LargeRoot(a / 5, memo) + LargeRoot(a / 3, memo) + LargeRoot(a / 2, memo)) +
                             8 * LargeRoot(a / 4, memo) + 4 * LargeRoot(a / 6, memo)) /
                            16;
  *memo.Find(a, found) = root;
  return root;
}

// Roots of every a below 2^21 (squared magnitudes of 3 x 3 byte gradients
// stay below it), each by the recursion's formula over the smaller entries;
// built once, on first use (2^21 16-bit entries).
class WideRootTable {
 public:
  static constexpr std::int32_t kSize = detail::kWideRootSize;

  WideRootTable() : value_(static_cast<std::size_t>(kSize)) {
    for (std::int32_t a = 0; a < kRootTableSize; ++a) value_[std::size_t(a)] = static_cast<std::uint16_t>(TableRoot(a));
    for (std::int32_t a = kRootTableSize; a < kSize; ++a)
      value_[std::size_t(a)] = static_cast<std::uint16_t>(
          (6 * (At(a / 5) + At(a / 3) + At(a / 2)) + 8 * At(a / 4) + 4 * At(a / 6)) / 16);
  }
  std::int32_t At(std::int32_t a) const { return value_[std::size_t(a)]; }

 private:
  std::vector<std::uint16_t> value_;
};

const WideRootTable& SharedWideRoots() {
  static const WideRootTable wide;
  return wide;
}

// The runs of equal roots of the wide table above kRootTableSize, by the
// same recursion without the table: its five terms R(a / k) only change
// where a / k enters the next run of the smaller roots (at k times that
// run's start), so the formula is evaluated once per stretch between such
// points, a few thousand times in place of two million.
class RootRunTable {
 public:
  RootRunTable() : firstRun_(std::size_t(WideRootTable::kSize >> detail::RootRuns::kShift)) {
    constexpr std::array<std::int32_t, 5> kDivisors{5, 3, 2, 4, 6};
    for (std::int32_t a = kRootTableSize; a < WideRootTable::kSize;) {
      std::array<std::int32_t, 5> term{};
      std::int32_t next = WideRootTable::kSize;
      for (std::size_t t = 0; t < kDivisors.size(); ++t) {
        const std::int32_t k = kDivisors[t], b = a / k;
        std::int32_t end = 0;  // the first value past b's run; 0 while that run is still open
        term[t] = Root(b, end);
        next = std::min(next, end == 0 ? a + 1 : k * end);
      }
      const std::int32_t root = (6 * (term[0] + term[1] + term[2]) + 8 * term[3] + 4 * term[4]) / 16;
      if (root_.empty() || root != root_.back()) {
        start_.push_back(a);
        root_.push_back(static_cast<std::uint16_t>(root));
      }
      a = next;
    }
    start_.push_back(WideRootTable::kSize);
    std::size_t r = 0;
    for (std::size_t c = std::size_t(kRootTableSize >> detail::RootRuns::kShift); c < firstRun_.size(); ++c) {
      const auto a = std::max(std::int32_t(c << detail::RootRuns::kShift), kRootTableSize);
      while (start_[r + 1] <= a) ++r;
      firstRun_[c] = static_cast<std::uint16_t>(r);
    }
    runs_ = {start_.data(), root_.data(), firstRun_.data()};
  }
  const detail::RootRuns& runs() const { return runs_; }

 private:
  // The root of b below the stretch being built, and where its run ends:
  // the rounded root r holds from r^2 - r + 1 to r^2 + r in the small
  // table; above it, in the runs found so far (the last one still open).
  std::int32_t Root(std::int32_t b, std::int32_t& end) const {
    if (b < kRootTableSize) {
      const std::int32_t r = detail::kRoots[std::size_t(b)];
      end = std::min(r * r + r + 1, kRootTableSize);
      return r;
    }
    const std::size_t j = std::size_t(std::upper_bound(start_.begin(), start_.end(), b) - start_.begin()) - 1;
    end = j + 1 < start_.size() ? start_[j + 1] : 0;
    return root_[j];
  }

  std::vector<std::int32_t> start_;
  std::vector<std::uint16_t> root_;
  std::vector<std::uint16_t> firstRun_;
  detail::RootRuns runs_{};
};

}  // namespace

constexpr std::array<std::uint8_t, kRootTableSize> detail::kRoots = BuildRoots();

const detail::RootRuns& detail::WideRootRuns() {
  static const RootRunTable table;
  return table.runs();
}

std::int32_t detail::LargeIntSqrt(std::int32_t a) {
  RootMemo memo;
  return LargeRoot(a, memo);
}

std::int32_t PlainIntSqrt(std::int32_t a) {
  if (a < 0) return 0;
  if (a < kRootTableSize) return TableRoot(a);
  if (a < WideRootTable::kSize) return SharedWideRoots().At(a);
  RootMemo memo;
  return LargeRoot(a, memo);
}

}  // namespace finger7
