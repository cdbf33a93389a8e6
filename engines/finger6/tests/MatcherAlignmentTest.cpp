#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "finger6/match/MatcherAlignment.h"

namespace finger6 {
namespace {

struct Sides {
  std::unique_ptr<MinutiaTable> a = std::make_unique<MinutiaTable>(), b = std::make_unique<MinutiaTable>();
  std::vector<MinutiaPair> pairs;

  void add(int ax, int ay, int adir, int bx, int by, int bdir) {
    const int i = a->count++;
    b->count++;
    a->x[i] = std::uint16_t(ax), a->y[i] = std::uint16_t(ay), a->direction[i] = std::uint16_t(adir);
    b->x[i] = std::uint16_t(bx), b->y[i] = std::uint16_t(by), b->direction[i] = std::uint16_t(bdir);
    pairs.push_back({std::uint8_t(i), std::uint8_t(i)});
  }
};

// Side B is side A rotated by `degrees` about (300, 300), scaled and shifted.
Sides Moved(double degrees, double scale, int shift, unsigned seed) {
  std::mt19937 rng(seed);
  Sides s;
  const double c = std::cos(degrees * M_PI / 180), sn = std::sin(degrees * M_PI / 180);
  for (int i = 0; i < 40; ++i) {
    const int x = 100 + int(rng() % 400), y = 100 + int(rng() % 400), dir = int(rng() % 360);
    const double dx = x - 300, dy = y - 300;
    s.add(x, y, dir, int(std::lround(300 + shift + scale * (c * dx - sn * dy))),
          int(std::lround(300 + shift + scale * (sn * dx + c * dy))), (dir + int(degrees) + 360) % 360);
  }
  return s;
}

TEST(Finger6MatcherAlignment, RotatedShiftedScaledCopy) {
  for (unsigned seed : {1u, 2u, 3u}) {
    Sides s = Moved(30, 1.05, 40, seed);
    AlignmentHypothesis h;
    estimateAlignmentFromPairs(s.pairs, *s.a, *s.b, 80, 84, h);
    EXPECT_NEAR(h.rotation, 30, 2) << seed;
    EXPECT_NEAR(h.scale, 1.05, 0.03) << seed;
    EXPECT_EQ(h.distanceTolerance, 50);
    EXPECT_EQ(h.directionTolerance, 42);

    // Under the estimate side A lands on side B.
    AlignedCopy aligned;
    transformSideA(h, *s.a, aligned);
    int worst = 0;
    for (int i = 0; i < s.a->count; ++i) worst = std::max(worst, approxDistance(aligned.x[i] - s.b->x[i], aligned.y[i] - s.b->y[i]));
    EXPECT_LE(worst, 12) << seed;

    // Grown pair by pair from an unrotated start, the running alignment finds the same.
    AlignmentHypothesis start = h;
    start.rotation = 0, start.scale = 1.0f;
    transformSideA(start, *s.a, aligned);
    RunningAlignment running;
    for (int i = 0; i < s.a->count; ++i) running.acceptPair(i, i, aligned, *s.b);
    EXPECT_NEAR(running.rotation(), 30, 2) << seed;
    EXPECT_NEAR(running.scale(), 1.05, 0.03) << seed;
    EXPECT_TRUE(running.usedA(0) && running.usedB(39));
  }
}

TEST(Finger6MatcherAlignment, BackwardAnglesAverageAcrossTheWrap) {
  // Turned by 180: the per-pair angles come out as pi and -pi; the plain mean would be 0.
  Sides s;
  for (auto [x, y] : {std::pair{100, 0}, {-100, 0}, {0, 100}, {0, -100}}) s.add(300 + x, 300 + y, 0, 300 - x, 300 - y, 180);
  AlignmentHypothesis h;
  estimateAlignmentFromPairs(s.pairs, *s.a, *s.b, 80, 80, h);
  EXPECT_EQ(h.rotation, 180);
  // 170 and -170 (190) for two of three pairs average to 180 in the running alignment too.
  Sides r = Moved(180, 1.0, 0, 9);
  AlignedCopy aligned;
  transformSideA(AlignmentHypothesis{300, 300, 300, 300, 0, 1.0f, 50, 42}, *r.a, aligned);
  RunningAlignment running;
  for (int i = 0; i < r.a->count; ++i) running.acceptPair(i, i, aligned, *r.b);
  EXPECT_NEAR(running.rotation(), 180, 1);
}

TEST(Finger6MatcherAlignment, ShortRadiiGiveNoRotation) {
  Sides s;
  for (auto [x, y] : {std::pair{10, 0}, {-10, 0}, {0, 12}, {0, -12}}) s.add(300 + x, 300 + y, 0, 300 + 2 * x, 300 + 2 * y, 0);
  AlignmentHypothesis h;
  h.rotation = 77;
  estimateAlignmentFromPairs(s.pairs, *s.a, *s.b, 80, 80, h);
  EXPECT_EQ(h.rotation, 77) << "kept";
  EXPECT_FLOAT_EQ(h.scale, (1.0f + 2.0f) / 2) << "scale still from the radius sums";
  EXPECT_EQ(h.centreBX, 300);
}

TEST(Finger6MatcherAlignment, PairFitAndAcceptLimits) {
  Sides s = Moved(0, 1.0, 0, 4);
  AlignedCopy aligned;
  transformSideA(AlignmentHypothesis{300, 300, 300, 300, 0, 1.0f, 50, 42}, *s.a, aligned);
  RunningAlignment running;
  EXPECT_EQ(running.pairFitScore(0, 0, aligned, *s.b, 10), 1) << "fewer than three pairs";
  for (int i = 0; i < 10; ++i) running.acceptPair(i, i, aligned, *s.b);
  ASSERT_EQ(running.rotation(), 0);
  const int exact = running.pairFitScore(20, 20, aligned, *s.b, 10);
  EXPECT_GT(exact, 10) << "the octagonal distance leaves a few pixels of error";
  s.b->direction[20] = std::uint16_t((s.a->direction[20] + 36) % 360);
  EXPECT_EQ(running.pairFitScore(20, 20, aligned, *s.b, 10), exact - 9) << "36 degrees continues";
  s.b->direction[20] = std::uint16_t((s.a->direction[20] + 360 - 37) % 360);
  EXPECT_EQ(running.pairFitScore(20, 20, aligned, *s.b, 10), kNoFit);
  EXPECT_EQ(running.pairFitScore(20, 21, aligned, *s.b, 10), kNoFit) << "far from the predicted place";

  for (int k = running.pairCount(); k < kMaxAcceptedPairs; ++k) running.acceptPair(k % 40, k % 40, aligned, *s.b);
  ASSERT_EQ(running.pairCount(), 254);
  const RunningAlignment before = running;
  running.acceptPair(3, 17, aligned, *s.b);
  EXPECT_EQ(running.pairCount(), 254);
  EXPECT_EQ(running.rotation(), before.rotation());
  EXPECT_EQ(running.scale(), before.scale());
  EXPECT_EQ(running.centreBX(), before.centreBX());
}


// Side A already in B's frame (the aligned copy written by hand) and side B.
struct AlignedSides {
  AlignedCopy aligned;
  std::unique_ptr<MinutiaTable> b = std::make_unique<MinutiaTable>();
  int count = 0;

  void add(int ax, int ay, int adir, int bx, int by, int bdir) {
    aligned.x[count] = std::int16_t(ax), aligned.y[count] = std::int16_t(ay), aligned.direction[count] = std::uint16_t(adir);
    b->x[count] = std::uint16_t(bx), b->y[count] = std::uint16_t(by), b->direction[count] = std::uint16_t(bdir);
    b->count = ++count;
  }
};

// Four pairs at radius r around (300, 300), side B turned by 90 degrees.
AlignedSides QuarterTurn(int r) {
  AlignedSides s;
  for (auto [x, y] : {std::pair{r, 0}, {0, r}, {-r, 0}, {0, -r}}) s.add(300 + x, 300 + y, 10, 300 - y, 300 + x, 100);
  return s;
}

TEST(Finger6MatcherAlignment, RefineRecomputesWithShorterRadii) {
  // Radii of 25: too short for the growing alignment (31), long enough for the refit (21).
  AlignedSides s = QuarterTurn(25);
  RunningAlignment running;
  for (int k = 0; k < 4; ++k) running.acceptPair(k, k, s.aligned, *s.b);
  EXPECT_EQ(running.rotation(), 0);
  RefinedCopy refined;
  EXPECT_FLOAT_EQ(running.refineAlignment(true, false, s.aligned, s.count, *s.b, refined), 1.0f);
  EXPECT_EQ(running.rotation(), 90);
  EXPECT_EQ(refined.x[0], 300) << "(325, 300) turned to (300, 325)";
  EXPECT_EQ(refined.y[0], 325);
  EXPECT_EQ(refined.direction[0], 100);
  EXPECT_TRUE(running.usedA(3) && running.usedB(3));

  // Radii of 20: no angle at all; the refit clears the rotation, the scale comes from the sums.
  s = QuarterTurn(20);
  for (int k = 0; k < 4; ++k) s.b->x[k] = std::uint16_t(300 + 2 * (s.b->x[k] - 300)), s.b->y[k] = std::uint16_t(300 + 2 * (s.b->y[k] - 300));
  RunningAlignment turned;
  for (int k = 0; k < 4; ++k) turned.acceptPair(k, k, QuarterTurn(40).aligned, *QuarterTurn(40).b);
  ASSERT_EQ(turned.rotation(), 90);
  RunningAlignment short_;
  for (int k = 0; k < 4; ++k) short_.acceptPair(k, k, s.aligned, *s.b);
  EXPECT_FLOAT_EQ(short_.refineAlignment(true, false, s.aligned, s.count, *s.b, refined), 2.0f);
  EXPECT_EQ(short_.rotation(), 0);

  // All of side A in one place: no A radius, scale 0.
  AlignedSides flat;
  for (int k = 0; k < 3; ++k) flat.add(50, 50, 0, 100 + 10 * k, 100, 0);
  RunningAlignment none;
  for (int k = 0; k < 3; ++k) none.acceptPair(k, k, flat.aligned, *flat.b);
  EXPECT_EQ(none.refineAlignment(true, false, flat.aligned, flat.count, *flat.b, refined), 0.0f);
}

TEST(Finger6MatcherAlignment, RefineTargets) {
  AlignedSides s = QuarterTurn(40);
  s.add(340, 340, 0, 0, 0, 0);  // minutia 4 of A is in no pair
  RunningAlignment running;
  for (int k = 0; k < 4; ++k) running.acceptPair(k, k, s.aligned, *s.b);
  auto fresh = [] {
    RefinedCopy r;
    r.x.fill(-1);
    return r;
  };
  RefinedCopy refined = fresh();
  running.refineAlignment(false, false, s.aligned, s.count, *s.b, refined);
  EXPECT_EQ(refined.x[0], 300) << "accepted pairs only";
  EXPECT_EQ(refined.x[4], -1);
  refined = fresh();
  running.refineAlignment(false, true, s.aligned, s.count, *s.b, refined);
  EXPECT_EQ(refined.x[0], -1) << "without recompute the used ones keep their place";
  // (40, 40) from the centre: 56 px at 45 + 90 degrees, 39 px each way in 2^20 fixed point.
  EXPECT_EQ(refined.x[4], 300 - 39);
  EXPECT_EQ(refined.y[4], 300 + 39);
  refined = fresh();
  running.refineAlignment(true, true, s.aligned, s.count, *s.b, refined);
  EXPECT_EQ(refined.x[0], 300);
  EXPECT_EQ(refined.x[4], 261);
}

TEST(Finger6MatcherAlignment, PointsOfBBackInA) {
  // No accepted pair: only the hypothesis is undone. (200, 220) is 20 px
  // from B's centre at 90 degrees; halved and turned back: 10 px at 0.
  RunningAlignment none;
  const AlignmentHypothesis h{100, 100, 200, 200, 90, 2.0f, 50, 42};
  PlanePoint p = transformPoint(none, h, 200, 220);
  EXPECT_NEAR(p.x, 110, 3);
  EXPECT_NEAR(p.y, 100, 3);

  // Side B turned by 30, scaled by 1.05 and shifted; the hypothesis does a
  // part of it, the running alignment the rest; every point finds its way back.
  for (unsigned seed : {5u, 6u}) {
    Sides s = Moved(30, 1.05, 40, seed);
    AlignmentHypothesis partial;
    estimateAlignmentFromPairs(s.pairs, *s.a, *s.b, 80, 84, partial);
    partial.rotation = 10, partial.scale = 1.0f;
    AlignedCopy aligned;
    transformSideA(partial, *s.a, aligned);
    RunningAlignment running;
    for (int i = 0; i < s.a->count; ++i) running.acceptPair(i, i, aligned, *s.b);
    ASSERT_NEAR(running.rotation(), 20, 2);
    int worst = 0;
    for (int i = 0; i < s.a->count; ++i) {
      p = transformPoint(running, partial, s.b->x[i], s.b->y[i]);
      worst = std::max(worst, approxDistance(p.x - s.a->x[i], p.y - s.a->y[i]));
    }
    EXPECT_LE(worst, 12) << seed;
  }
}

}  // namespace
}  // namespace finger6
