// Rigid alignment with scale between the matcher's two sides: a rotation
// about a centre of side A, a scaling of the distance from it and a move of
// that centre onto a centre of side B. Hypotheses are estimated from paired
// minutiae; a running alignment grows pair by pair. One thread per object.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include "finger6/match/MatcherSides.h"

namespace finger6 {

// The difference of two directions in degrees, folded into 0..180.
inline std::int32_t foldedDifference(std::int32_t a, std::int32_t b) {
  std::int32_t d = (a > b ? a - b : b - a) % 360;
  return d > 180 ? 360 - d : d;
}

struct AlignmentHypothesis {
  std::int32_t centreAX = 0, centreAY = 0, centreBX = 0, centreBY = 0;
  std::int32_t rotation = 0;  // whole degrees 0..359
  float scale = 1.0f;
  std::int32_t distanceTolerance = 0, directionTolerance = 0;
};

// Side A carried into side B's frame.
struct AlignedCopy {
  std::array<std::int16_t, kMaxSideMinutiae> x{}, y{};
  std::array<std::uint16_t, kMaxSideMinutiae> direction{};
};

// Side A carried through the running alignment.
struct RefinedCopy {
  std::array<std::int32_t, kMaxSideMinutiae> x{}, y{}, direction{};
};

using MinutiaPair = std::pair<std::uint8_t, std::uint8_t>;  // side-A index, side-B index

// Fills `hypothesis` from the pairs (at least one); its rotation keeps its
// earlier value when no pair lies far enough from the centres.
void estimateAlignmentFromPairs(std::span<const MinutiaPair> pairs, const MinutiaTable& sideA,
                                const MinutiaTable& sideB, std::int32_t ridgePeriodA, std::int32_t ridgePeriodB,
                                AlignmentHypothesis& hypothesis);
void transformSideA(const AlignmentHypothesis& hypothesis, const MinutiaTable& sideA, AlignedCopy& aligned);

inline constexpr int kMaxAcceptedPairs = 254;
inline constexpr int kNoFit = -100;

// The alignment of the pairs accepted so far, in side B's frame.
class RunningAlignment {
 public:
  // Ignored once 254 pairs are accepted.
  void acceptPair(int a, int b, const AlignedCopy& alignedA, const MinutiaTable& sideB);
  // A score for how well (a, b) fits, kNoFit for none; 1 below three pairs.
  // `slack` is the stage's radial slack in pixels.
  // `directionLimit` is the largest folded direction difference in degrees.
  int pairFitScore(int a, int b, const AlignedCopy& alignedA, const MinutiaTable& sideB, std::int32_t slack,
                   std::int32_t directionLimit = 36) const;
  // With `recompute`, rebuilds used-flags, centres, radius sums, rotation
  // (0 without a usable pair) and scale from the accepted pairs. Then writes
  // `refined`: the side-A minutiae of the accepted pairs or, with
  // `allOfSideA`, all `countA` of them (without `recompute` those of accepted
  // pairs keep their earlier place). Returns the scale.
  float refineAlignment(bool recompute, bool allOfSideA, const AlignedCopy& alignedA, std::int32_t countA,
                        const MinutiaTable& sideB, RefinedCopy& refined);

  int pairCount() const { return count_; }
  const MinutiaPair& pair(int k) const { return pairs_[static_cast<std::size_t>(k)]; }
  // Replaces the accepted pairs (at most 254 are kept); used-flags, sums and
  // the fit follow with the next refineAlignment(recompute).
  void setPairs(std::span<const MinutiaPair> pairs);
  std::int32_t rotation() const { return rotation_; }
  float rotationRadians() const { return radians_; }
  float scale() const { return scale_; }
  std::int32_t centreAX() const { return centreAX_; }
  std::int32_t centreAY() const { return centreAY_; }
  std::int32_t centreBX() const { return centreBX_; }
  std::int32_t centreBY() const { return centreBY_; }
  std::int64_t radiusSumA() const { return radiusSumA_; }
  std::int64_t radiusSumB() const { return radiusSumB_; }
  bool usedA(int a) const { return usedA_[static_cast<std::size_t>(a)] != 0; }
  bool usedB(int b) const { return usedB_[static_cast<std::size_t>(b)] != 0; }

 private:
  // Centres, radius sums, rotation and scale from the sums of the accepted
  // pairs; angles only of pairs whose radii are both at least `minRadius`.
  // Without such a pair the rotation keeps its value unless `resetRotation`.
  void refit(const AlignedCopy& alignedA, const MinutiaTable& sideB, std::int32_t minRadius, bool resetRotation);

  std::array<MinutiaPair, kMaxAcceptedPairs> pairs_{};
  int count_ = 0;
  std::array<std::uint8_t, kMaxSideMinutiae> usedA_{}, usedB_{};
  std::int64_t sumAX_ = 0, sumAY_ = 0, sumBX_ = 0, sumBY_ = 0;
  std::int64_t radiusSumA_ = 0, radiusSumB_ = 0;
  std::int32_t centreAX_ = 0, centreAY_ = 0, centreBX_ = 0, centreBY_ = 0;
  std::int32_t rotation_ = 0;
  float radians_ = 0, scale_ = 1.0f;
};

struct PlanePoint {
  std::int32_t x = 0, y = 0;
};

// A point of side B's frame back in side A's unaligned frame: the running
// alignment undone first, then hypothesis `h`.
PlanePoint transformPoint(const RunningAlignment& running, const AlignmentHypothesis& h, std::int32_t x,
                          std::int32_t y);

}  // namespace finger6
