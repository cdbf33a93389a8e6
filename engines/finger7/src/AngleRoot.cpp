#include "finger7/AngleRoot.h"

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

// Angle in degrees of a tangent ratio k = (A + 128 B) / A, for k in 1..129.
constexpr std::array<std::uint8_t, 130> kTangentAngle = {
    0,  1,  1,  1,  2,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10, 10, 11,
    11, 12, 12, 13, 13, 13, 14, 14, 15, 15, 16, 16, 16, 17, 17, 18, 18, 18, 19, 19, 20, 20, 20, 21, 21, 22,
    22, 22, 23, 23, 23, 24, 24, 25, 25, 25, 26, 26, 26, 27, 27, 27, 28, 28, 29, 29, 29, 30, 30, 30, 30, 31,
    31, 32, 32, 32, 33, 33, 33, 33, 34, 34, 34, 35, 35, 35, 36, 36, 36, 36, 37, 37, 37, 38, 38, 38, 38, 39,
    39, 39, 39, 40, 40, 40, 41, 41, 41, 41, 42, 42, 42, 42, 43, 43, 43, 43, 44, 44, 44, 44, 44, 45, 45, 45};

constexpr std::int32_t kRootTableSize = 65025;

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

// CosSquaredSigned over 0..359, the 91 entries mirrored by quadrant.
constexpr std::array<std::int16_t, 360> kCosSquaredSigned = [] {
  std::array<std::int16_t, 360> out{};
  for (std::size_t a = 0; a < 360; ++a) {
    if (a <= 90) out[a] = kCosSquared[a];
    else if (a <= 180) out[a] = static_cast<std::int16_t>(-kCosSquared[180 - a]);
    else if (a <= 270) out[a] = static_cast<std::int16_t>(-kCosSquared[a - 180]);
    else out[a] = kCosSquared[360 - a];
  }
  return out;
}();

// Tangent-ratio index (a + 128 b) / a for a >= b > 0, in 32 bits when it fits.
std::size_t TangentIndex(std::int64_t a, std::int64_t b) {
  if (a < (1 << 24)) return std::uint32_t(a + 128 * b) / std::uint32_t(a);
  return std::size_t((a + 128 * b) / a);
}

}  // namespace

std::int32_t CosSquaredSigned(std::int32_t degrees) {
  const std::int32_t a = degrees >= 0 ? degrees % 360 : 359 - (-(degrees + 1)) % 360;
  return kCosSquaredSigned[std::size_t(a)];
}

std::int32_t AngleOfVector(std::int32_t dx, std::int32_t dy) {
  if (dx == 0 && dy == 0) return 0;
  if (dx == 0) return dy > 0 ? 90 : 270;
  if (dy == 0) return dx > 0 ? 0 : 180;
  const std::int64_t a = dx < 0 ? -std::int64_t(dx) : dx;
  const std::int64_t b = dy < 0 ? -std::int64_t(dy) : dy;
  // The octant as a table index (the signs follow the image, so branches
  // on them mispredict): t measured from the x axis when a >= b, else
  // from the y axis.
  const bool steep = a < b;
  const std::int32_t t = kTangentAngle[TangentIndex(steep ? b : a, steep ? a : b)];
  static constexpr std::int16_t kBase[8] = {0, 360, 180, 180, 90, 270, 90, 270};
  static constexpr std::int16_t kSign[8] = {1, -1, -1, 1, -1, 1, 1, -1};
  const std::size_t octant = (steep ? 4u : 0u) + (dx < 0 ? 2u : 0u) + (dy < 0 ? 1u : 0u);
  return kBase[octant] + kSign[octant] * t;
}

namespace {

std::int32_t TableRoot(std::int32_t a) {
  static const RootTable table;
  return table.value[std::size_t(a)];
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
  static constexpr std::int32_t kSize = 1 << 21;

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

}  // namespace

std::int32_t IntSqrt(std::int32_t a) {
  if (a < 0) return 0;
  if (a < kRootTableSize) return TableRoot(a);
  if (a < WideRootTable::kSize) {
    static const WideRootTable wide;
    return wide.At(a);
  }
  RootMemo memo;
  return LargeRoot(a, memo);
}

}  // namespace finger7
