/*
 * Runs SkeletonTracer over small square label planes, drawn by hand or at random, and checks the
 * labels left behind and the branch records it fills in. A plane and a Codex live together in one
 * helper, and the codex ring holds a raw pointer into the plane, so labels are written first, the
 * ring is placed, and the tracer then works through that ring. In these planes 128 is empty
 * ground, 7 a line pixel, 0 a junction and 1 an ending. A trace marks pixels by adding 16, and
 * much of the checking is that those marks are gone afterwards.
 */
#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <random>
#include <vector>

#include "wizard77/Codex.h"
#include "wizard77/SkeletonTracer.h"

namespace {

using namespace wizard77;

// The codex ring points into this object's own label buffer. Assigning a new vector to labels can
// replace that buffer, so Place has to be called again after it.
struct Skeleton {
  explicit Skeleton(int side) : w(side), labels(static_cast<std::size_t>(side) * side, 128) {
    codex.SetupLevels(side, side);
  }
  // Row-major without a bounds check: with side 16, At(5, 8) is element 133, while an x equal to w
  // would land in the next row.
  std::uint8_t& At(int x, int y) { return labels[static_cast<std::size_t>(y) * w + x]; }
  // Replaces the whole ring, companions included, so a test that needs a companion plane sets it
  // after this call.
  void Place(int x, int y) { codex.ring = {&At(x, y), {}, x, y, 0}; }
  int w;
  std::vector<std::uint8_t> labels;
  Codex codex;
};

TEST(Finger7Skeleton, SpurKeptOrErasedByItsAngleToTheReference) {
  // The spur's angle is 0, so the two references put it 10 and 30 away, one on each side of the
  // limit for erasing.
  struct Case {
    int reference;
    bool erased;
  };
  // Spur (6,8), (7,8) ending in a 1 at (8,8) from a junction at (5,8): length 3, angle 0.
  for (const Case c : {Case{10, false}, Case{30, true}}) {
    Skeleton s(16);
    s.At(5, 8) = 0;
    s.At(6, 8) = 7;
    s.At(7, 8) = 7;
    s.At(8, 8) = 1;
    s.Place(5, 8);
    SkeletonTracer tracer(s.codex);
    // The return value is 0 whether or not the spur goes, so only the labels tell the two outcomes
    // apart.
    EXPECT_EQ(tracer.PruneSpursAt(10, c.reference), 0) << c.reference;
    if (c.erased) {
      EXPECT_EQ(s.At(6, 8), 128);
      EXPECT_EQ(s.At(7, 8), 128);
      EXPECT_EQ(s.At(8, 8), 128);
      EXPECT_EQ(s.At(5, 8), 7);  // a junction that lost one branch becomes a line pixel
    } else {
      EXPECT_EQ(s.At(6, 8), 7);  // unmarked again
      EXPECT_EQ(s.At(7, 8), 7);
      EXPECT_EQ(s.At(8, 8), 1);
      EXPECT_EQ(s.At(5, 8), 0);
    }
  }
}

TEST(Finger7Skeleton, NeighboursWithBitSevenStartNoTrace) {
  Skeleton s(12);
  s.At(5, 5) = 7;
  // 255 has bit seven set, as do the 128s around the centre, which leaves (5,6) as the one
  // neighbour that can start a trace.
  s.At(6, 5) = 255;
  s.At(5, 6) = 7;
  s.Place(5, 5);
  SkeletonTracer tracer(s.codex);
  int traces = 0;
  tracer.VisitNeighbours(3, [&](std::int32_t) {
    EXPECT_EQ(s.At(5, 5), 128);  // the centre is held at 128 during the visit
    ++traces;
  });
  EXPECT_EQ(traces, 1);
  EXPECT_EQ(s.At(5, 5), 7);
  // The callback calls no tracer method, so the first pixel is recorded by the visit itself.
  EXPECT_EQ(tracer.branches[0].firstPixel, &s.At(5, 6));
}

TEST(Finger7Skeleton, VisitedTwoIsNeverUnmarkedOrErased) {
  Skeleton s(12);
  s.Place(5, 5);
  SkeletonTracer tracer(s.codex);
  for (PixelTest test : {PixelTest::UnmarkSpread, PixelTest::EraseMarked}) {
    // 18 is 2 with the mark of 16 added, and 23 below is 7 with the same mark. Only the second may
    // change: back to 7 when unmarking, to 128 when erasing.
    s.At(5, 5) = 18;
    tracer.Spread(test, 4);
    EXPECT_EQ(s.At(5, 5), 18);
    s.At(5, 5) = 23;
    tracer.Spread(test, 4);
    EXPECT_EQ(s.At(5, 5), test == PixelTest::UnmarkSpread ? 7 : 128);
  }
}

TEST(Finger7Skeleton, OnlyFourBranchRecordsButEveryTraceCounts) {
  // Eight line pixels around a centre: eight traces.
  Skeleton s(12);
  s.At(5, 5) = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (dx || dy) s.At(5 + dx, 5 + dy) = 7;
  s.Place(5, 5);
  SkeletonTracer tracer(s.codex);
  tracer.ResetBranches();
  tracer.VisitNeighbours(2, [&](std::int32_t d) { tracer.TraceBranch(d); });
  // The count runs on past the stored records, so a loop over branches must also stop at
  // kMaxBranches.
  EXPECT_EQ(tracer.branchCount, 8);
  for (int y = 4; y <= 6; ++y)
    for (int x = 4; x <= 6; ++x) EXPECT_EQ(s.At(x, y), x == 5 && y == 5 ? 0 : 7) << x << "," << y;  // unmarked
}

TEST(Finger7Skeleton, CrossingWithFourArmsIsErased) {
  Skeleton s(20);
  s.At(10, 10) = 0;
  for (int k = 1; k <= 5; ++k) s.At(10 + k, 10) = s.At(10 - k, 10) = s.At(10, 10 + k) = s.At(10, 10 - k) = 7;
  s.Place(10, 10);
  SkeletonTracer tracer(s.codex);
  EXPECT_EQ(tracer.EraseCrossingAt(3), 1);
  EXPECT_EQ(s.At(10, 10), 128);
  EXPECT_EQ(s.At(11, 10), 128);
  EXPECT_EQ(s.At(13, 10), 128);  // three steps deep
  EXPECT_EQ(s.At(14, 10), 7);   // beyond the depth
  // The ring still stands on (10,10), so the centre and three arms are redrawn without placing it
  // again.
  s.At(10, 10) = 0;
  for (int k = 1; k <= 5; ++k) s.At(10 + k, 10) = s.At(10 - k, 10) = s.At(10, 10 + k) = 7;  // three arms
  // Pixels of the upper arm beyond the erasing depth are still 7; an empty (10,9) keeps them from
  // joining the centre.
  s.At(10, 9) = 128;
  EXPECT_EQ(tracer.EraseCrossingAt(3), 0);
  EXPECT_EQ(s.At(11, 10), 7);  // unmarked again
  EXPECT_EQ(s.At(10, 10), 0);
}

TEST(Finger7Skeleton, RidgeTracedToTheMinutiaItEndsIn) {
  struct Case {
    const char* name;
    std::uint8_t endLabel, beforeEnd, endValue;
    bool nearest;
    int endCode, tag;
  };
  const Case cases[] = {
      {"ending of another minutia", 1, 7, 5, false, 15, 5},
      {"junction behind a side branch", 0, 6, 9, false, 11, 9},
      {"the minutia being processed", 1, 7, 5, true, 0, 0},
      {"a value above 127", 1, 7, 200, false, 0, 0},
  };
  for (const Case& c : cases) {
    Skeleton s(12);
    std::vector<std::uint8_t> image240(s.labels.size(), 0);
    s.At(2, 5) = 1;  // the minutia traced from
    s.At(3, 5) = 7;
    s.At(4, 5) = 7;
    s.At(5, 5) = c.beforeEnd;
    s.At(6, 5) = c.endLabel;
    // The value belongs to the same coordinates as the end label, (6,5), because the tracer reads
    // this plane in step with the labels.
    image240[5 * 12 + 6] = c.endValue;
    s.Place(2, 5);
    // The companion must start at the ring's own position, here (2,5), or the values read would
    // belong to other pixels.
    s.codex.ring.companions[0] = &image240[5 * 12 + 2];
    SkeletonTracer tracer(s.codex);
    tracer.isNearestMinutia = [&](std::uint8_t value) { return c.nearest && value == c.endValue; };
    tracer.ResetBranches();
    tracer.VisitNeighbours(10, [&](std::int32_t) { tracer.TraceRidgeToMinutia(10); });
    ASSERT_EQ(tracer.branchCount, 1) << c.name;
    const BranchRecord& record = tracer.branches[0];
    EXPECT_EQ(record.endCode, c.endCode) << c.name;
    EXPECT_EQ(record.tag, c.tag) << c.name;
    // The pixels from x = 2 to x = 6 make five positions, counted even where the end is rejected;
    // the straight length below is 6 - 2 = 4.
    EXPECT_EQ(record.positions, 5) << c.name;
    if (c.endCode != 0) {
      EXPECT_EQ(record.endX, 6) << c.name;
      EXPECT_EQ(record.endPixel, &s.At(6, 5)) << c.name;
      EXPECT_EQ(record.angle, 0) << c.name;
      EXPECT_EQ(record.straightLength, 4) << c.name;
    }
    EXPECT_EQ(s.At(3, 5), 7) << c.name;  // unmarked again
    EXPECT_EQ(s.At(5, 5), c.beforeEnd) << c.name;
    EXPECT_EQ(s.At(2, 5), 1) << c.name;
  }
}

}  // namespace

namespace {

// Random skeleton fragments: mostly valley, with line, side-branch, ending,
// junction, unsettled and probe-hit labels.
std::vector<std::uint8_t> RandomLabels(std::mt19937& random, std::size_t n) {
  // Repeated entries act as weights: 7 is drawn 4 times in 13, 128 3 times, the others once each.
  static constexpr std::uint8_t kLabels[] = {128, 128, 128, 7, 7, 7, 7, 4, 5, 6, 0, 1, 3};
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kLabels) - 1);
  std::vector<std::uint8_t> labels(n);
  for (std::uint8_t& label : labels) label = kLabels[pick(random)];
  return labels;
}

}  // namespace

TEST(Finger7Skeleton, RidgeTracesToMinutiaeLeaveThePlaneAsTheUnmarkWalkDid) {
  // The reference undoes each trace with the unmark walk from its first
  // pixel; the tracer undoes only the labels it marked. On a plane without
  // marks both must leave the same labels and report the same ends.
  constexpr int kSide = 24;
  std::mt19937 random(1207);
  // Staying one pixel off the border keeps all eight neighbours of the start inside the plane.
  std::uniform_int_distribution<int> inner(1, kSide - 2), value(0, 255);
  int traced = 0;
  for (int round = 0; round < 400; ++round) {
    Skeleton s(kSide), reference(kSide);
    s.labels = RandomLabels(random, s.labels.size());
    reference.labels = s.labels;
    std::vector<std::uint8_t> image240(s.labels.size());
    for (std::uint8_t& v : image240) v = static_cast<std::uint8_t>(value(random));
    // Even rounds get a depth of 576, the number of pixels in the plane; odd rounds get 3 to 7, so
    // that traces are also cut short.
    const int x = inner(random), y = inner(random), depth = round % 2 == 0 ? kSide * kSide : 3 + round % 5;
    s.At(x, y) = reference.At(x, y) = round % 3 == 0 ? 0 : 1;
    const auto nearest = [](std::uint8_t v) { return v % 3 == 0; };

    s.Place(x, y);
    s.codex.ring.companions[0] = &image240[static_cast<std::size_t>(y * kSide + x)];
    SkeletonTracer tracer(s.codex);
    tracer.isNearestMinutia = nearest;
    tracer.ResetBranches();
    tracer.VisitNeighbours(depth, [&](std::int32_t d) { tracer.TraceRidgeToMinutia(d); });

    reference.Place(x, y);
    reference.codex.ring.companions[0] = &image240[static_cast<std::size_t>(y * kSide + x)];
    SkeletonTracer walker(reference.codex);
    walker.isNearestMinutia = nearest;
    std::vector<std::array<std::int32_t, 4>> ends;
    walker.VisitNeighbours(depth, [&](std::int32_t d) {
      // Spread moves the ring pointer along the trace, so the first pixel is saved for the unmark
      // walk to start from.
      std::uint8_t* start = reference.codex.ring.pointer;
      // The end code persists between traces; without this reset a dead end would report the
      // previous trace's code.
      walker.endCode = 0;
      walker.Spread(PixelTest::TraceToMinutia, d);
      ends.push_back({walker.endCode, walker.tag, walker.endPoint.x, walker.endPoint.y});
      reference.codex.ring.pointer = start;
      walker.Spread(PixelTest::UnmarkLine, d);
    });

    ASSERT_EQ(s.labels, reference.labels) << "round " << round;
    ASSERT_EQ(tracer.branchCount, static_cast<std::int32_t>(ends.size())) << "round " << round;
    for (std::size_t k = 0; k < ends.size() && k < SkeletonTracer::kMaxBranches; ++k) {
      const BranchRecord& record = tracer.branches[k];
      EXPECT_EQ(record.endCode, ends[k][0]) << "round " << round << " branch " << k;
      // Without an end code there is no end to compare, so tag and position are skipped and the
      // branch is not counted.
      if (ends[k][0] == 0) continue;
      EXPECT_EQ(record.tag, ends[k][1]) << "round " << round << " branch " << k;
      EXPECT_EQ(record.endX, ends[k][2]) << "round " << round << " branch " << k;
      EXPECT_EQ(record.endY, ends[k][3]) << "round " << round << " branch " << k;
      ++traced;
    }
  }
  // Guards against a run that passes because nearly every trace found no end.
  EXPECT_GT(traced, 100);  // the rounds reach ends, not only dead ends
}
