/*
 * Classifies the turn of eight orientations around a point and finds the direction of a singular
 * point of a given type. PoincareIndex adds up the wrapped steps around the ring;
 * SingularPointDirection turns a model ring through a range of angles and keeps the one that fits
 * the sectors best.
 */
#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

#include "finger6/extract/FixedPoint.h"
#include "finger6/extract/Stages.h"

namespace finger6 {
namespace {

// |a - b| of two angles folded to the axial distance 0..90.
std::int32_t FoldedDistance(std::int32_t a, std::int32_t b) {
  const std::int32_t d = std::abs(NormaliseAngle(a) - NormaliseAngle(b));
  if (d < 90) return d;
  if (d < 180) return 180 - d;
  if (d < 270) return d - 180;
  return 360 - d;
}

// FoldedDistance(a, b) by a - b + 360 for a - b in -360..539: the axial
// distance depends on a - b modulo 180 only.
const std::array<std::int32_t, 900>& FoldedDistances() {
  static const std::array<std::int32_t, 900> table = [] {
    std::array<std::int32_t, 900> t{};
    for (int i = 0; i < 900; ++i) {
      // 360 is a multiple of 180, so the offset in the index drops out: a difference of 100 is
      // entry 460, r is 100 and the distance 80.
      const std::int32_t r = (i + 180) % 180;
      t[std::size_t(i)] = std::min(r, 180 - r);
    }
    return t;
  }();
  return table;
}

}  // namespace

std::int32_t PoincareIndex(const std::int32_t o[8]) {
  std::int32_t sum = 0;
  for (int k = 0; k < 8; ++k) {
    // Each step is brought into -90..90, and the last one returns to o[0]. For 0, 22, 45, 67, 90,
    // 112, 135, 157 the first seven steps add up to 157 and the closing -157 becomes 23, which
    // makes 180.
    std::int32_t d = NormaliseAngle(o[(k + 1) % 8]) - NormaliseAngle(o[k]);
    const std::int32_t m = std::abs(d);
    if (m >= 270) {
      d += d > 0 ? -360 : 360;
    } else if (m >= 90) {
      d += d > 0 ? -180 : 180;
    }
    sum += d;
  }
  return sum;
}

std::int32_t SingularPointDirection(const std::int32_t o[8], std::int32_t orientation, int type, bool plain) {
  static constexpr std::array<std::int32_t, 8> kType1{90, 137, 0, 43, 90, 137, 0, 43};
  static constexpr std::array<std::int32_t, 8> kType2{0, 3, 14, 50, 90, 130, 166, 177};
  static constexpr std::array<std::int32_t, 8> kType8{0, 158, 135, 113, 90, 68, 45, 23};
  const std::array<std::int32_t, 8>* model = nullptr;
  std::int32_t first = 0, count = 0;
  switch (type) {
    case 1: model = &kType1; first = 358; count = 90; break;
    case 2: model = &kType2; first = 90; count = 180; break;
    case 8: model = &kType8; first = 200; count = 72; break;
    default: return -1;
  }
  // The model angle plus alpha stays within 0..536, so with the sector
  // orientations in 0..359 the table index stays within 1..896.
  std::array<std::int32_t, 8> normalised{};
  // Taking 360 off here puts the table's index offset in once per sector instead of once per
  // comparison.
  for (int k = 0; k < 8; ++k) normalised[std::size_t(k)] = NormaliseAngle(o[k]) - 360;
  const auto& folded = FoldedDistances();
  std::int32_t best = -1, bestCost = std::numeric_limits<std::int32_t>::max();
  for (std::int32_t c = 0; c < count; ++c) {
    const std::int32_t alpha = NormaliseAngle(first + 2 * c);
    // Picks the sector that faces the model's first entry: a difference of 100 gives 123 / 45 = 2.
    // The & 7 below wraps the index, also when k0 is negative.
    const std::int32_t k0 = (alpha - orientation + 23) / 45;
    std::int32_t cost = 0;
    for (int i = 0; i < 8; ++i) {
      const int k = (k0 + i) & 7;
      cost += plain ? FoldedDistance((*model)[i] + alpha, o[k])
                    : folded[std::size_t((*model)[i] + alpha - normalised[std::size_t(k)])];
    }
    // The strict comparison keeps the first of equally good angles in search order. The result is
    // half of alpha, so it lies in 0..179.
    if (cost < bestCost) {
      bestCost = cost;
      best = alpha / 2;
    }
  }
  return best;
}

}  // namespace finger6
