// The skeleton tracer on small drawn skeletons: the history ring, the
// border rule, a trace thousands of pixels deep, spur pruning, crossings and
// the branch-end records.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "finger6/extract/SkeletonTracer.h"

namespace finger6 {
namespace {

struct Canvas {
  int w, h;
  std::vector<std::uint8_t> px;
  Canvas(int width, int height) : w(width), h(height), px(std::size_t(width) * height, kBackgroundLabel) {}
  std::uint8_t& at(int x, int y) { return px[std::size_t(y) * w + x]; }
  void Line(int x0, int y0, int x1, int y1, std::uint8_t label = 7) {
    const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= n; ++i) at(x0 + (x1 - x0) * i / std::max(n, 1), y0 + (y1 - y0) * i / std::max(n, 1)) = label;
  }
};

TEST(Finger6Tracer, RingKeepsTheLastSixteen) {
  PositionRing<16> ring;
  ring.Start({1, 0});
  for (int k = 2; k <= 20; ++k) ring.Push({k, 0});
  EXPECT_EQ(ring.at(ring.tail()).x, 5);  // the 5th pushed is the oldest
  ring.BackOne();
  EXPECT_EQ(ring.at(ring.head()).x, 20);
  PositionRing<25> longRing;
  longRing.Start({1, 0});
  for (int k = 2; k <= 30; ++k) longRing.Push({k, 0});
  EXPECT_EQ(longRing.at(longRing.tail()).x, 6);
}

TEST(Finger6Tracer, ScaledTangent) {
  struct Case {
    int angle, v, want;
  } cases[] = {{0, 9, 0}, {45, 9, 9}, {30, 10, 6}, {60, 10, 17}, {135, 9, -9}, {90, 9, 9 * 8192}};
  for (const Case& c : cases) EXPECT_EQ(ScaledTangent(c.angle, c.v), c.want) << c.angle;
}

TEST(Finger6Tracer, StartsAndBorders) {
  // A start pixel of 128 or above starts nothing.
  Canvas c(30, 30);
  c.Line(5, 10, 20, 10);
  c.at(5, 10) = kErasedLabel;
  const std::vector<std::uint8_t> before = c.px;
  SkeletonTracer t(c.px.data(), c.w, c.h);
  t.cursor = {5, 10};
  t.MarkLines(50);
  EXPECT_EQ(c.px, before);

  // A ridge along the top row: reached from row 1, never walked from.
  Canvas b(30, 10);
  b.Line(3, 0, 25, 0);
  b.at(10, 1) = 1;
  SkeletonTracer border(b.px.data(), b.w, b.h);
  border.cursor = {10, 1};
  border.MarkLines(50);
  for (int x = 3; x <= 25; ++x) EXPECT_EQ(b.at(x, 0), x >= 9 && x <= 11 ? 23 : 7) << x;
  border.UnmarkLines(50);
  for (int x = 3; x <= 25; ++x) EXPECT_EQ(b.at(x, 0), 7) << x;
}

TEST(Finger6Tracer, DeepTraceUsesItsOwnStack) {
  // A serpentine ridge of about 9,000 pixels from a ridge end.
  Canvas c(104, 184);
  int length = 0;
  for (int row = 2; row < 182; row += 2) {
    const bool right = (row / 2) % 2 == 1;
    c.Line(2, row, 101, row);
    length += 100;
    if (row + 2 < 182) c.at(right ? 101 : 2, row + 1) = 7, ++length;
  }
  c.at(2, 2) = 1;
  const std::vector<std::uint8_t> before = c.px;
  SkeletonTracer t(c.px.data(), c.w, c.h);
  t.cursor = {2, 2};
  t.MarkLines(9999);
  int marked = 0;
  for (std::uint8_t v : c.px) marked += v == 23;
  EXPECT_GT(marked, 8900);
  EXPECT_GT(t.DeepestStack(), 8000u);
  t.UnmarkLines(9999);
  EXPECT_EQ(c.px, before);
}

// A horizontal ridge through a raised branch point at (30, 20) with a
// vertical spur of four pixels ending at (30, 16).
Canvas SpurFixture() {
  Canvas c(60, 40);
  c.Line(5, 21, 29, 21);
  c.Line(31, 21, 55, 21);
  c.at(5, 21) = 1, c.at(55, 21) = 1;
  c.at(30, 20) = 0;
  c.Line(30, 17, 30, 19);
  c.at(30, 16) = 1;
  return c;
}

TEST(Finger6Tracer, SpursAcrossTheRidgeGo) {
  Canvas c = SpurFixture();
  SkeletonTracer t(c.px.data(), c.w, c.h);
  t.cursor = {30, 16};
  t.PruneSpurs(9, 0);  // ridge direction horizontal: the spur runs across it
  EXPECT_EQ(t.removed, 1);
  for (int y = 16; y <= 19; ++y) EXPECT_EQ(c.at(30, y), kErasedLabel) << y;
  EXPECT_EQ(c.at(30, 20), 7);  // the branch point is a plain ridge pixel now
  EXPECT_EQ(c.at(29, 21), 7);

  Canvas along = SpurFixture();
  const std::vector<std::uint8_t> before = along.px;
  SkeletonTracer u(along.px.data(), along.w, along.h);
  u.cursor = {30, 16};
  u.PruneSpurs(9, 90);  // along the ridge direction: kept, marks taken back
  EXPECT_EQ(u.removed, 0);
  EXPECT_EQ(along.px, before);
}

TEST(Finger6Tracer, CrossingsAndCountedBranches) {
  for (int arms : {3, 4}) {
    Canvas c(40, 40);
    c.Line(20, 20, 30, 20);
    c.Line(20, 20, 20, 30);
    c.Line(20, 20, 10, 20);
    if (arms == 4) c.Line(20, 20, 20, 10);
    c.at(20, 20) = 0;
    const std::vector<std::uint8_t> before = c.px;
    SkeletonTracer t(c.px.data(), c.w, c.h);
    t.cursor = {20, 20};
    EXPECT_EQ(t.CountBranches(5), arms == 4 ? 1 : 0);
    if (arms == 3) {
      EXPECT_EQ(c.px, before);
      continue;
    }
    EXPECT_EQ(t.branchCount, 4);
    EXPECT_EQ(c.at(20, 20), kErasedLabel);
    EXPECT_EQ(c.at(25, 20), kErasedLabel);  // within the depth: erased
    EXPECT_EQ(c.at(27, 20), 7);             // beyond it: kept
    EXPECT_EQ(t.branches[0].x, 25);         // the first branch (right) ends after five pixels
  }
  // Arms shorter than the depth end before it: no branch is counted.
  Canvas s(40, 40);
  s.Line(17, 20, 23, 20);
  s.Line(20, 17, 20, 23);
  s.at(20, 20) = 0;
  SkeletonTracer t(s.px.data(), s.w, s.h);
  t.cursor = {20, 20};
  EXPECT_EQ(t.CountBranches(8), 0);
}

TEST(Finger6Tracer, BranchEndRecords) {
  struct Case {
    const char* name;
    std::uint8_t endLabel;
    std::uint8_t canvasByte;
    bool ownMinutia;
    int status, index;
  } cases[] = {
      {"branch point reached over a plain pixel", 0, 7, false, 3, 7},
      {"ridge end", 1, 12, false, 15, 12},
      {"end without a minutia number", 1, 255, false, -1, -1},
      {"end of the own minutia", 1, 9, true, -1, -1},
      {"start of another minutia's ridge", 4, 9, false, 1, 9},
      {"start of the own ridge", 4, 9, true, 0, -1},
      {"stop pixel", 3, 255, false, 0, -1},
  };
  for (const Case& k : cases) {
    Canvas c(40, 20);
    c.Line(10, 10, 20, 10);
    c.at(10, 10) = 1;
    c.at(21, 10) = k.endLabel;
    std::vector<std::uint8_t> canvas(c.px.size(), 255);
    canvas[10 * 40 + 21] = k.canvasByte;
    const std::vector<std::uint8_t> before = c.px;
    SkeletonTracer t(c.px.data(), c.w, c.h, canvas.data());
    t.accept = [&](std::uint8_t b) { return k.ownMinutia && b == 9 ? 1 : 0; };
    t.cursor = {10, 10};
    t.BranchEnds(30);
    EXPECT_EQ(t.branchCount, 1) << k.name;
    const TraceBranch& b = t.branches[0];
    EXPECT_EQ(b.status, k.status == -1 ? 0 : k.status) << k.name;
    if (k.status > 0) {
      EXPECT_EQ(b.x, 21) << k.name;
      EXPECT_EQ(b.chord, 11) << k.name;
      EXPECT_EQ(b.direction, 0) << k.name;
      EXPECT_EQ(b.index, k.index) << k.name;
    }
    if (k.endLabel != 4 || !k.ownMinutia) {
      EXPECT_EQ(c.px, before) << k.name << ": marks taken back";
    }
  }
}

// Branch ends with the marks taken back directly against tracing them back,
// on random skeletons: walks of plain pixels touching the border, branch
// points, ends, stops, starts of other ridges, erased pixels and pixels
// already marked by earlier traces beside them; depths that cut traces short.
TEST(Finger6Tracer, BranchEndsTakeMarksBackAsTracingBack) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 3000; ++trial) {
    Canvas c(int(9 + rng() % 32), int(7 + rng() % 24));
    for (int walk = int(rng() % 8); walk >= 0; --walk) {
      int x = int(rng() % unsigned(c.w)), y = int(rng() % unsigned(c.h));
      const std::uint8_t label = rng() % 6 == 0 ? std::uint8_t(20 + rng() % 4) : 7;
      for (int n = int(3 + rng() % 40); n > 0; --n) {
        c.at(x, y) = label;
        x = std::clamp(x + int(rng() % 3) - 1, 0, c.w - 1);
        y = std::clamp(y + int(rng() % 3) - 1, 0, c.h - 1);
      }
    }
    static constexpr std::uint8_t kOdd[] = {0, 1, 3, 4, 5, 6, 20, 21, 22, 23, kErasedLabel};
    for (auto& v : c.px)
      if (v != kBackgroundLabel && rng() % 9 == 0) v = kOdd[rng() % std::size(kOdd)];
    std::vector<std::uint8_t> numbers(c.px.size());
    for (auto& v : numbers) v = std::uint8_t(rng());
    int start = int(rng() % c.px.size());
    while (c.px[std::size_t(start)] == kBackgroundLabel && start + 1 < int(c.px.size())) ++start;
    const int depths[] = {1, 2, 3, 6, 9999};
    const int depth = depths[rng() % std::size(depths)];
    Canvas fast = c, plain = c;
    SkeletonTracer a(fast.px.data(), c.w, c.h, numbers.data()), b(plain.px.data(), c.w, c.h, numbers.data());
    b.plain = true;
    for (SkeletonTracer* t : {&a, &b}) {
      t->accept = [](std::uint8_t v) { return v % 3 == 0 ? 1 : 0; };
      t->cursor = {start % c.w, start / c.w};
      t->value = -1;
      t->BranchEnds(depth);
    }
    ASSERT_EQ(fast.px, plain.px) << "trial " << trial;
    ASSERT_EQ(a.branchCount, b.branchCount) << "trial " << trial;
    for (std::size_t k = 0; k < a.branches.size(); ++k) {
      const TraceBranch &p = a.branches[k], &q = b.branches[k];
      ASSERT_TRUE(p.x == q.x && p.y == q.y && p.first == q.first && p.status == q.status && p.index == q.index &&
                  p.direction == q.direction && p.chord == q.chord)
          << "trial " << trial << " branch " << k;
    }
    ASSERT_EQ(a.status, b.status);
    ASSERT_EQ(a.value, b.value);
  }
}

}  // namespace
}  // namespace finger6
