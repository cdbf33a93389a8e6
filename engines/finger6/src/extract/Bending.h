// Which way the ridges bend around a pixel of a level, and how well the
// bending directions of its ring agree, as the curvature, candidate and
// singular-point stages measure them.
#pragma once

#include <array>
#include <cstdint>

namespace finger6 {

class Codex;

// a - b with both in 0..359, folded to -90..90; +90 folds to -90.
std::int32_t BendDeviation(std::int32_t a, std::int32_t b);
// Angle wrapped into -180..180.
std::int32_t Wrap180(std::int32_t a);

// Mean orientations of the ring positions ahead of (x, y) along its
// orientation and behind it; the pixel's own where a half weighs nothing.
// Orientation bytes count modulo 180. plain: one position and one half at a
// time in 64 bits (the form the vector sums must equal).
struct HalfMeans {
  std::int32_t ahead = 0, behind = 0;
};
HalfMeans RingHalfMeans(const Codex& codex, int level, int sizeClass, int x, int y, const std::uint8_t* orientation,
                        const std::uint8_t* strength, bool plain = false);
// Bending direction (units of 2 degrees) of orientation o between the
// orientations ahead (o1) and behind (o2).
std::uint8_t BendingDirection(std::int32_t o, std::int32_t o1, std::int32_t o2);
// The weights of BendAgreement by the difference of two bend bytes, made
// once for the passes that use one weight table.
class BendWeights {
 public:
  explicit BendWeights(const std::array<std::int32_t, 91>& weight);
  const std::array<std::int32_t, 91>& weight() const { return weight_; }
  // weight[g / 2] of the eight rotations for the pixel's bend b and a
  // position's v, by b - v.
  const std::array<std::int32_t, 8>& Row(int difference) const { return rows_[std::size_t(difference + 255)]; }
  // Whether sums of 96 weights fit in 32 bits.
  bool Small() const { return small_; }

 private:
  std::array<std::int32_t, 91> weight_;
  std::array<std::array<std::int32_t, 8>, 511> rows_{};
  bool small_ = true;
};

// Smallest over the eight rotations k of the mean weight[g / 2], g the angle
// between the pixel's bending direction turned by 45 k and each ring
// position's; 0 when the ring visits no position. plain: the angles worked
// out per position (the form the table sums must equal).
std::int32_t BendAgreement(const Codex& codex, int level, int sizeClass, int x, int y, const std::uint8_t* bend,
                           const BendWeights& weights, bool plain = false);

}  // namespace finger6
