/*
 * Fits and applies the alignments that carry side A's minutiae onto side B, each made of a turn, a
 * scale and a shift between two centres. estimateAlignmentFromPairs builds a hypothesis from
 * matched pairs and transformSideA applies it to give the aligned copy. RunningAlignment then fits
 * a further correction on top of that copy as pairs are accepted, and transformPoint undoes both
 * in reverse order. Rotations are kept as whole degrees in 0..359. The fit in RunningAlignment is
 * only as fresh as its last refit, so after setPairs a recomputing refineAlignment is needed.
 */
#include "finger6/match/MatcherAlignment.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace finger6 {

namespace {

// Takes off one turn at most and leaves negative angles alone, so the argument must lie in 0..719.
std::int32_t below360(std::int32_t angle) { return angle >= 360 ? angle - 360 : angle; }

// Mean of angles in -half..half (half = pi or 180). When fewer than all but
// one are near 0 (so at least two point backwards), the negative ones are
// taken a full turn up first, so 170 and -170 average to 180, not 0.
template <typename T>
double meanAngle(std::span<const T> angles, T half) {
  // A single angle never wraps, as near cannot be below 0. The angles 100 and -10 have one near 0,
  // which is enough to stay unwrapped, and average 45. The span must not be empty because of the
  // division; both callers check this.
  int near = 0;
  for (T a : angles) near += a > -half / 2 && a < half / 2;
  const bool wrap = near < static_cast<int>(angles.size()) - 1;
  double sum = 0;
  for (T a : angles) sum += (wrap && a < 0) ? a + 2 * half : a;
  return sum / static_cast<double>(angles.size());
}

std::int32_t wholeDegrees(double degrees) {
  // The cast cuts towards zero before the turn is added, so -10.7 becomes -10 and then 350.
  auto d = static_cast<std::int32_t>(degrees);
  if (d < 0) d += 360;
  return below360(d);
}

}  // namespace

// Finds the two centroids first and then compares each pair's direction and distance from them.
// Without pairs the centres are 0, the old rotation stays and the scale rests on the ridge periods
// alone.
void estimateAlignmentFromPairs(std::span<const MinutiaPair> pairs, const MinutiaTable& sideA,
                                const MinutiaTable& sideB, std::int32_t ridgePeriodA, std::int32_t ridgePeriodB,
                                AlignmentHypothesis& hypothesis) {
  const auto n = static_cast<std::int64_t>(pairs.size());
  std::int64_t ax = 0, ay = 0, bx = 0, by = 0;
  for (const auto& [a, b] : pairs) {
    ax += sideA.x[a], ay += sideA.y[a], bx += sideB.x[b], by += sideB.y[b];
  }
  const auto cAx = static_cast<std::int32_t>(n > 0 ? ax / n : 0), cAy = static_cast<std::int32_t>(n > 0 ? ay / n : 0);
  const auto cBx = static_cast<std::int32_t>(n > 0 ? bx / n : 0), cBy = static_cast<std::int32_t>(n > 0 ? by / n : 0);
  std::int64_t sumA = 0, sumB = 0;
  std::array<float, kMaxSideMinutiae> thetas{};
  std::size_t m = 0;
  constexpr float pi = std::numbers::pi_v<float>;
  for (const auto& [a, b] : pairs) {
    const std::int32_t dax = sideA.x[a] - cAx, day = sideA.y[a] - cAy;
    const std::int32_t dbx = sideB.x[b] - cBx, dby = sideB.y[b] - cBy;
    const std::int32_t rA = tableDistance(dax, day), rB = tableDistance(dbx, dby);
    sumA += rA, sumB += rB;
    // Close to the centroid a shift of a unit or two swings the direction widely, so pairs nearer
    // than 26 on either side count for the scale but not for the turn.
    if (rA >= 26 && rB >= 26 && m < thetas.size()) {
      float theta = std::atan2(float(dby), float(dbx)) - std::atan2(float(day), float(dax));
      // Brings the difference back into -pi..pi, which meanAngle expects: 3.0 - (-3.0) = 6.0
      // becomes about -0.28.
      if (theta > pi) theta -= 2 * pi;
      else if (theta < -pi) theta += 2 * pi;
      thetas[m++] = theta;
    }
  }
  // Read before the hypothesis is overwritten below, so the earlier turn survives when no pair is
  // far enough out.
  std::int32_t rotation = hypothesis.rotation;
  if (m > 0) rotation = wholeDegrees(meanAngle<float>(std::span<const float>(thetas.data(), m), pi) * 180.0 / pi);
  const float scale0 = (sumA == 0 || n == 0) ? 1.0f : static_cast<float>(sumB) / static_cast<float>(sumA);
  const float ridgeRatio = ridgePeriodA != 0 ? static_cast<float>(ridgePeriodB) / static_cast<float>(ridgePeriodA) : 1.0f;
  // The scale is the mean of two estimates: a ridge ratio of 1.1 and a radius ratio of 1.0 give
  // 1.05. The tolerances are set to 50 for distance and 42 for direction, whatever the old
  // hypothesis had.
  hypothesis = AlignmentHypothesis{cAx, cAy, cBx, cBy, rotation, (ridgeRatio + scale0) / 2, 50, 42};
}

// Takes each minutia as radius and angle about side A's centre, scales and turns it, and sets it
// down about side B's centre. Minutia directions get the same turn, and indices stay the same, so
// aligned entry i belongs to table entry i.
void transformSideA(const AlignmentHypothesis& h, const MinutiaTable& sideA, AlignedCopy& aligned) {
  for (std::int32_t i = 0; i < sideA.count; ++i) {
    const std::int32_t dx = sideA.x[i] - h.centreAX, dy = sideA.y[i] - h.centreAY;
    const auto r = static_cast<std::int32_t>(static_cast<float>(tableDistance(dx, dy)) * h.scale);
    const std::int32_t angle = below360(directionOf(dx, dy) + h.rotation);
    aligned.x[i] = static_cast<std::int16_t>(h.centreBX + scaledCos(r, angle));
    aligned.y[i] = static_cast<std::int16_t>(h.centreBY + scaledSin(r, angle));
    aligned.direction[i] = static_cast<std::uint16_t>(below360(sideA.direction[i] + h.rotation));
  }
}

// A pair beyond kMaxAcceptedPairs is dropped without a sign to the caller. The coordinate sums are
// kept up to date here, so refit gets the centres without adding up all pairs again.
void RunningAlignment::acceptPair(int a, int b, const AlignedCopy& alignedA, const MinutiaTable& sideB) {
  if (count_ >= kMaxAcceptedPairs) return;
  pairs_[static_cast<std::size_t>(count_++)] = {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)};
  usedA_[static_cast<std::size_t>(a)] = 1;
  usedB_[static_cast<std::size_t>(b)] = 1;
  sumAX_ += alignedA.x[a], sumAY_ += alignedA.y[a], sumBX_ += sideB.x[b], sumBY_ += sideB.y[b];
  // Fewer than three pairs are not fitted, and pairFitScore accepts anything until then. Here the
  // former rotation is kept if no pair is at least 31 from the centres.
  if (count_ >= 3) refit(alignedA, sideB, 31, false);
}

// Recomputes centres, turn and scale from all accepted pairs. It relies on the coordinate sums
// matching the pair list.
void RunningAlignment::refit(const AlignedCopy& alignedA, const MinutiaTable& sideB, std::int32_t minRadius,
                             bool resetRotation) {
  if (count_ > 0) {
    centreAX_ = static_cast<std::int32_t>(sumAX_ / count_), centreAY_ = static_cast<std::int32_t>(sumAY_ / count_);
    centreBX_ = static_cast<std::int32_t>(sumBX_ / count_), centreBY_ = static_cast<std::int32_t>(sumBY_ / count_);
  }
  radiusSumA_ = radiusSumB_ = 0;
  std::array<std::int32_t, kMaxAcceptedPairs> differences{};
  std::size_t m = 0;
  for (int k = 0; k < count_; ++k) {
    const auto [pa, pb] = pairs_[static_cast<std::size_t>(k)];
    const std::int32_t dax = alignedA.x[pa] - centreAX_, day = alignedA.y[pa] - centreAY_;
    const std::int32_t dbx = sideB.x[pb] - centreBX_, dby = sideB.y[pb] - centreBY_;
    const std::int32_t rA = tableDistance(dax, day), rB = tableDistance(dbx, dby);
    radiusSumA_ += rA, radiusSumB_ += rB;
    if (rA >= minRadius && rB >= minRadius) {
      // Folded into -180..180 for meanAngle: directions 350 and 10 differ by 340, which becomes
      // -20.
      std::int32_t d = directionOf(dbx, dby) - directionOf(dax, day);
      if (d > 180) d -= 360;
      else if (d < -180) d += 360;
      differences[m++] = d;
    }
  }
  if (m > 0) rotation_ = wholeDegrees(meanAngle<std::int32_t>(std::span<const std::int32_t>(differences.data(), m), 180));
  else if (resetRotation) rotation_ = 0;
  radians_ = static_cast<float>(rotation_) * std::numbers::pi_v<float> / 180.0f;
  // The scale is 0 when side A's points all lie on their centre. pairFitScore checks radiusSumA_
  // for this case and leaves the radius unscaled.
  scale_ = radiusSumA_ == 0 ? 0.0f : static_cast<float>(radiusSumB_) / static_cast<float>(radiusSumA_);
}

// Replaces the pair list only; used flags, sums and fit still belong to the former pairs until
// refineAlignment runs with recompute. Pairs beyond the capacity are cut off.
void RunningAlignment::setPairs(std::span<const MinutiaPair> pairs) {
  count_ = static_cast<int>(std::min<std::size_t>(pairs.size(), kMaxAcceptedPairs));
  std::copy_n(pairs.begin(), count_, pairs_.begin());
}

// Writes refined positions of side A, either for the accepted pairs alone or for the whole side,
// and returns the scale used. With recompute the flags, sums and fit are rebuilt from the pair
// list; without it the last fit is applied as it stands.
float RunningAlignment::refineAlignment(bool recompute, bool allOfSideA, const AlignedCopy& alignedA,
                                        std::int32_t countA, const MinutiaTable& sideB, RefinedCopy& refined) {
  if (recompute) {
    usedA_.fill(0), usedB_.fill(0);
    sumAX_ = sumAY_ = sumBX_ = sumBY_ = 0;
    for (int k = 0; k < count_; ++k) {
      const auto [a, b] = pairs_[static_cast<std::size_t>(k)];
      usedA_[a] = usedB_[b] = 1;
      sumAX_ += alignedA.x[a], sumAY_ += alignedA.y[a], sumBX_ += sideB.x[b], sumBY_ += sideB.y[b];
    }
    // Less strict than the refit during growth: pairs from radius 21 count for the turn, and if
    // there are none the rotation goes back to 0.
    refit(alignedA, sideB, 21, true);
  }
  auto carry = [&](int a) {
    const std::int32_t dx = alignedA.x[a] - centreAX_, dy = alignedA.y[a] - centreAY_;
    // Rounds to the nearest unit, unlike transformSideA, which cuts the scaled radius.
    const auto r = static_cast<std::int32_t>(static_cast<float>(tableDistance(dx, dy)) * scale_ + 0.5f);
    const std::int32_t angle = below360(directionOf(dx, dy) + rotation_);
    refined.x[static_cast<std::size_t>(a)] = centreBX_ + scaledCos(r, angle);
    refined.y[static_cast<std::size_t>(a)] = centreBY_ + scaledSin(r, angle);
    refined.direction[static_cast<std::size_t>(a)] = (alignedA.direction[a] + rotation_) % 360;
  };
  if (!allOfSideA) {
    for (int k = 0; k < count_; ++k) carry(pairs_[static_cast<std::size_t>(k)].first);
  } else {
    const std::int32_t n = std::min<std::int32_t>(countA, kMaxSideMinutiae);
    for (std::int32_t a = 0; a < n; ++a)
      if (recompute || !usedA_[static_cast<std::size_t>(a)]) carry(a);
  }
  return scale_;
}

// Predicts where side A's minutia lands under the running fit and scores its closeness to side B's
// minutia. Callers count a result above 0 as a fit; kNoFit marks a broken limit.
int RunningAlignment::pairFitScore(int a, int b, const AlignedCopy& alignedA, const MinutiaTable& sideB,
                                   std::int32_t slack, std::int32_t directionLimit) const {
  // There is no fit to measure against before the third pair, so each pair passes.
  if (count_ < 3) return 1;
  std::int32_t difference = std::abs(below360(alignedA.direction[a] % 360 + rotation_) - sideB.direction[b]) % 360;
  if (difference > 180) difference = 360 - difference;
  if (difference > directionLimit) return kNoFit;
  const std::int32_t dx = alignedA.x[a] - centreAX_, dy = alignedA.y[a] - centreAY_;
  const std::int32_t angle = below360(directionOf(dx, dy) + rotation_);
  std::int32_t r = approxDistance(dx, dy);
  if (radiusSumA_ > 0) r = static_cast<std::int32_t>(static_cast<float>(r) * scale_);
  const std::int32_t px = centreBX_ + scaledCos(r, angle), py = centreBY_ + scaledSin(r, angle);
  const std::int32_t e = approxDistance(px - sideB.x[b], py - sideB.y[b]);
  const std::int32_t rb = approxDistance(sideB.x[b] - centreBX_, sideB.y[b] - centreBY_);
  // The allowed error grows with distance from the centre, where a small error in turn or scale
  // moves a point further. With rb = 80 and slack 24 it is 34.
  if (e > rb / 8 + slack) return kNoFit;
  // With slack 24, a direction difference of 8 and an error of 10 this is 24 - 2 - 10 + 25 = 37.
  // Far from the centre it can drop to 0 or below although both limits were kept.
  return slack - difference / 4 - e + 25;
}

namespace {

// Whole degrees of the vector, 0..359 (0 for the null vector).
std::int32_t truncatedDegrees(std::int32_t dx, std::int32_t dy) {
  if (dx == 0 && dy == 0) return 0;
  // Cuts towards zero before the turn is added, so -90.6 becomes -90 and then 270.
  auto d = static_cast<std::int32_t>(std::atan2(double(dy), double(dx)) * 180.0 / std::numbers::pi);
  return d < 0 ? d + 360 : d;
}

std::int32_t turnedBack(std::int32_t degrees, std::int32_t rotation) {
  const std::int32_t d = degrees - rotation;
  return d < 0 ? d + 360 : d;
}

}  // namespace

// Takes a point from side B's plane back to side A's original one. The running alignment was
// fitted on the already aligned copy, so it is undone first and the hypothesis second; the other
// order would use the wrong centres.
PlanePoint transformPoint(const RunningAlignment& running, const AlignmentHypothesis& h, std::int32_t x,
                          std::int32_t y) {
  const std::int32_t dx = x - running.centreBX(), dy = y - running.centreBY();
  std::int64_t r = tableDistance(dx, dy);
  // The inverse of the running scale, in 64 bits so that the product cannot overflow: radius 100
  // with sums 400 and 500 becomes 80. With a zero sum on side B the radius stays unscaled.
  if (running.radiusSumB() >= 1) r = r * running.radiusSumA() / running.radiusSumB();
  std::int32_t angle = turnedBack(truncatedDegrees(dx, dy), running.rotation());
  const auto rr = static_cast<std::int32_t>(r);
  const std::int32_t px = running.centreAX() + scaledCos(rr, angle), py = running.centreAY() + scaledSin(rr, angle);
  const std::int32_t ex = px - h.centreBX, ey = py - h.centreBY;
  std::int32_t s = tableDistance(ex, ey);
  // Scales near 0 are passed over, as the division would blow the radius up.
  if (h.scale > 0.1f) s = static_cast<std::int32_t>(static_cast<float>(s) / h.scale);
  angle = turnedBack(truncatedDegrees(ex, ey), h.rotation);
  return PlanePoint{h.centreAX + scaledCos(s, angle), h.centreAY + scaledSin(s, angle)};
}

}  // namespace finger6
