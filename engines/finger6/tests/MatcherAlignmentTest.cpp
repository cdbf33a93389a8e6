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

}  // namespace
}  // namespace finger6
