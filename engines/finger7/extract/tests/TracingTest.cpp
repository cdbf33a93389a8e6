#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

#include "wizard77/Codex.h"
#include "wizard77/LineTracer.h"
#include "wizard77/SteeredWalker.h"

namespace {

using namespace wizard77;

// A codex with a level 0 of width x height and a plane filled with `fill`;
// the cursor is placed at (x, y).
struct Plane {
  Plane(int width, int height, std::uint8_t fill = 0) : w(width), pixels(static_cast<std::size_t>(width) * height, fill) {
    codex = std::make_unique<Codex>();
    codex->SetupLevels(width, height);
  }
  void Place(int x, int y) {
    codex->ring.x = x;
    codex->ring.y = y;
    codex->ring.level = 0;
    codex->ring.pointer = &pixels[static_cast<std::size_t>(y) * w + x];
  }
  std::uint8_t& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * w + x]; }
  int w;
  std::vector<std::uint8_t> pixels;
  std::unique_ptr<Codex> codex;
};

TEST(Finger7RingWalker, SizesSkipsAndCalls) {
  const std::pair<int, int> sizes[] = {{0, 8}, {5, 8}, {-1, 8}, {1, 24}, {2, 44}, {3, 68}, {4, 96}};
  for (auto [sizeClass, size] : sizes) {
    Plane p(40, 40);
    p.Place(20, 20);
    std::vector<int> indices;
    p.codex->OnRingPosition = [&](std::int32_t, std::int32_t index) { indices.push_back(index); };
    EXPECT_EQ(p.codex->WalkNeighbourRing(0, 2, sizeClass), size) << sizeClass;
    EXPECT_EQ(static_cast<int>(indices.size()), size) << sizeClass;  // no edge met in the middle
    EXPECT_EQ(p.codex->RingSize(), size);
    EXPECT_EQ(p.codex->RingMultiplier(), 2);
  }
  // Ring 1 from (20, 20): E, S, W, W, N, N, E, E ends one step right of the start.
  Plane p(40, 40);
  p.Place(20, 20);
  std::vector<int> angles;
  p.codex->OnRingPosition = [&](std::int32_t angle, std::int32_t) { angles.push_back(angle); };
  p.codex->WalkNeighbourRing(0, 1, 0);
  EXPECT_EQ(angles, (std::vector<int>{0, 45, 90, 135, 180, 225, 270, 315}));
  EXPECT_EQ(p.codex->ring.x, 21);
  EXPECT_EQ(p.codex->ring.y, 19);
  EXPECT_EQ(p.codex->ring.pointer, &p.At(21, 19));
}

TEST(Finger7RingWalker, EdgeSuppressesTheSkipRun) {
  // From the right edge, row 0 (east, skip 2) meets the x limit: rows 0 and 1 are not reported; row 7
  // (east, skip 6) meets it again and suppresses itself and, in a larger ring, rows 8..12.
  for (int sizeClass : {0, 1}) {
    Plane p(10, 10);
    p.Place(9, 5);
    std::vector<int> indices;
    p.codex->OnRingPosition = [&](std::int32_t, std::int32_t index) { indices.push_back(index); };
    p.codex->WalkNeighbourRing(0, 1, sizeClass);
    const std::vector<int> first(indices.begin(), indices.begin() + 5);
    EXPECT_EQ(first, (std::vector<int>{2, 3, 4, 5, 6}));
    if (sizeClass == 1) {
      ASSERT_GT(indices.size(), 5u);
      EXPECT_EQ(indices[5], 13);
    } else {
      EXPECT_EQ(indices.size(), 5u);
    }
  }
}

TEST(Finger7RingWalker, VisitorSeesWhatTheCallbackSees) {
  // Every start of a small level (edges and corners included), every size
  // class: the same angles, indices and plane values, and the same final
  // cursor with its bound and unbound companions.
  Plane p(12, 9);
  std::vector<std::uint8_t> other(p.pixels.size());
  for (std::size_t i = 0; i < p.pixels.size(); ++i) {
    p.pixels[i] = static_cast<std::uint8_t>(i * 7 + 3);
    other[i] = static_cast<std::uint8_t>(i * 13 + 1);
  }
  using Visit = std::tuple<int, int, int, int>;
  for (int sizeClass = 0; sizeClass <= 4; ++sizeClass)
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 12; ++x) {
        const auto place = [&] {
          p.Place(x, y);
          p.codex->ring.companions = {other.data() + y * 12 + x, nullptr, nullptr, nullptr};
        };
        // The plane index of a position, -1 outside (never read there).
        const auto inside = [&](std::ptrdiff_t i) { return i >= 0 && i < static_cast<std::ptrdiff_t>(other.size()) ? i : -1; };
        const auto values = [&](std::ptrdiff_t i) {
          return i < 0 ? std::pair{-1, -1} : std::pair<int, int>{p.pixels[static_cast<std::size_t>(i)], other[static_cast<std::size_t>(i)]};
        };
        std::vector<Visit> byCallback, byVisitor;
        place();
        p.codex->OnRingPosition = [&](std::int32_t angle, std::int32_t index) {
          const auto [v, u] = values(inside(p.codex->ring.pointer - p.pixels.data()));
          byCallback.emplace_back(angle, index, v, u);
        };
        const int size = p.codex->WalkNeighbourRing(0, 1, sizeClass);
        p.codex->ResetCallbacks();
        const PixelCursor afterCallback = p.codex->ring;
        place();
        const std::ptrdiff_t centre = y * 12 + x;
        EXPECT_EQ(p.codex->VisitNeighbourRing(0, 1, sizeClass,
                                              [&](std::int32_t angle, std::int32_t index, std::ptrdiff_t at) {
                                                const auto [v, u] = values(inside(centre + at));
                                                byVisitor.emplace_back(angle, index, v, u);
                                              }),
                  size);
        ASSERT_EQ(byVisitor, byCallback) << x << ", " << y << " class " << sizeClass;
        const PixelCursor& afterVisitor = p.codex->ring;
        EXPECT_EQ(afterVisitor.x, afterCallback.x);
        EXPECT_EQ(afterVisitor.y, afterCallback.y);
        EXPECT_EQ(afterVisitor.pointer, afterCallback.pointer);
        EXPECT_EQ(afterVisitor.companions, afterCallback.companions);
      }
}

TEST(Finger7RingWalker, RankOrder) {
  std::uint8_t image[25];
  const std::uint8_t values[9] = {9, 1, 8, 2, 7, 3, 6, 4, 5};
  const std::array<std::int32_t, 4> first{-6, -4, 4, 6}, second{-5, -1, 1, 5};
  // centre at 12; neighbours interleave first[i], second[i]
  image[12] = values[0];
  for (int i = 0; i < 4; ++i) {
    image[12 + first[i]] = values[1 + 2 * i];
    image[12 + second[i]] = values[2 + 2 * i];
  }
  EXPECT_EQ(RankNeighbourhood(image + 12, first, second), (std::array<std::uint8_t, 9>{9, 8, 7, 6, 5, 4, 3, 2, 1}));
  std::fill(std::begin(image), std::end(image), 42);
  std::array<std::uint8_t, 9> same;
  same.fill(42);
  EXPECT_EQ(RankNeighbourhood(image + 12, first, second), same);
}

TEST(Finger7Walkers, StepChoiceTiesAndBorders) {
  struct Case {
    const char* name;
    std::uint8_t ahead, clockwise, counter;
    bool maximum;
    int x, y;
  };
  // Direction 0 from (5, 5): ahead (6, 5), clockwise (6, 6), counter-clockwise (6, 4).
  const Case cases[] = {
      {"sides tie below ahead: counter-clockwise", 50, 10, 10, false, 6, 4},
      {"side equal to ahead: straight", 10, 10, 50, false, 6, 5},
      {"clockwise strictly smallest", 50, 5, 10, false, 6, 6},
      {"maximum, sides tie above ahead", 10, 90, 90, true, 6, 4},
      {"maximum, clockwise largest", 10, 90, 50, true, 6, 6},
  };
  for (const Case& c : cases) {
    Plane p(12, 12, 100);
    p.At(6, 5) = c.ahead;
    p.At(6, 6) = c.clockwise;
    p.At(6, 4) = c.counter;
    p.Place(5, 5);
    SteeredWalker walker(*p.codex);
    const int moved = c.maximum ? walker.StepTowardMaximum(0) : walker.StepTowardMinimum(0);
    EXPECT_EQ(moved, 1) << c.name;
    EXPECT_EQ(p.codex->ring.x, c.x) << c.name;
    EXPECT_EQ(p.codex->ring.y, c.y) << c.name;
    EXPECT_EQ(p.codex->ring.pointer, &p.At(c.x, c.y)) << c.name;
  }
  const std::pair<int, int> borders[] = {{0, 5}, {11, 5}, {5, 0}, {5, 11}};
  for (auto [x, y] : borders) {
    Plane p(12, 12, 100);
    p.Place(x, y);
    SteeredWalker walker(*p.codex);
    EXPECT_EQ(walker.StepTowardMinimum(2), 0);
    EXPECT_EQ(p.codex->ring.x, x);
    EXPECT_EQ(p.codex->ring.y, y);
  }
  // Direction 7 wraps clockwise to 0.
  Plane p(12, 12, 100);
  p.At(6, 5) = 1;
  p.Place(5, 5);
  SteeredWalker walker(*p.codex);
  walker.SetProbes(7);
  EXPECT_EQ(walker.clockwise, 1);
  EXPECT_EQ(walker.ahead, 1 - 12);
  walker.SetProbes(8);  // unchanged
  EXPECT_EQ(walker.ahead, 1 - 12);
  EXPECT_EQ(walker.StepTowardMinimum(7), 1);
  EXPECT_EQ(p.codex->ring.x, 6);
  EXPECT_EQ(p.codex->ring.y, 5);
}

TEST(Finger7Walkers, Contrast) {
  Plane p(20, 5, 127);
  std::vector<std::uint8_t> other(100, 127);
  for (int x = 0; x < 20; ++x) {
    p.At(x, 2) = 200;       // bright ridge along row 2
    other[2 * 20 + x] = 60;  // dark in the second plane
  }
  p.At(12, 2) = 100;  // the run ends here
  p.Place(2, 2);
  p.codex->second = {other.data() + 2 * 20 + 2, {}, 2, 2, 0};
  SteeredWalker walker(*p.codex);
  EXPECT_EQ(walker.ContrastAlongMaximum(0, 0), 0);
  // Nine bright steps (x 3..11): sum1 = 9 x 73, sum2 = 9 x 67; x = 12 stops.
  EXPECT_EQ(walker.ContrastAlongMaximum(0, 30), 2 * 9 * 67);
  EXPECT_EQ(p.codex->ring.x, 12);
}

TEST(Finger7LineTracer, StepsAndStops) {
  Plane p(40, 40, 128);
  p.Place(20, 20);
  LineTracer tracer(*p.codex);
  std::vector<std::pair<int, int>> seen;
  const LineTracer::StepCallback record = [&](std::int32_t) {
    seen.emplace_back(p.codex->ring.x, p.codex->ring.y);
    return 0;
  };
  EXPECT_EQ(tracer.TraceLine(0, 0, 0, record), 0);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(tracer.TraceLine(0, 5, 0, record), 5);  // horizontal: y never moves
  for (auto [x, y] : seen) EXPECT_EQ(y, 20);
  EXPECT_EQ(seen.back().first, 25);
  seen.clear();
  p.Place(20, 20);
  EXPECT_EQ(tracer.TraceLine(45, 10, 0, record), 7);  // end (7, 7): diagonal every step
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], (std::pair<int, int>(21 + i, 21 + i)));
  seen.clear();
  p.Place(37, 20);
  EXPECT_EQ(tracer.TraceLine(360, 10, 0, record), 2);  // x 38, 39, then 40 is outside
  EXPECT_EQ(seen.back().first, 39);

  std::vector<LinePosition> line;
  p.Place(20, 20);
  EXPECT_EQ(tracer.CollectLine(90, 3, 0, line), 3);
  ASSERT_EQ(line.size(), 4u);
  EXPECT_EQ(line[2], (LinePosition{20, 23, &p.At(20, 23)}));
  EXPECT_EQ(line[3], LinePosition{});
  std::vector<std::uint8_t*> pointers;
  p.Place(20, 20);
  tracer.CollectLinePointers(180, pointers);
  ASSERT_EQ(pointers.size(), 9u);
  EXPECT_EQ(pointers[7], &p.At(12, 20));
  EXPECT_EQ(pointers[8], nullptr);
  EXPECT_THROW(tracer.TraceLine(0, 255, 0, record), ExtractionError);

  // Probes: a 7 is a hit, 128 and 20..23 let the line pass, anything else stops it.
  p.Place(5, 5);
  p.At(8, 5) = 21;
  p.At(9, 5) = 7;
  EXPECT_EQ(tracer.TraceLine(0, 20, 0, [&](std::int32_t s) { return tracer.ProbeHit(s); }), 3);
  EXPECT_TRUE(tracer.hit);
  EXPECT_EQ(tracer.hitPoint.x, 9);
}

TEST(Finger7LineTracer, RelabelMasks) {
  struct Case {
    const char* name;
    std::vector<int> lineNeighbours;  // directions holding label 7
    std::uint8_t centre;
    int erasedDirection;  // -1: none
  };
  const Case cases[] = {
      {"isolated pixel is marked", {}, 7, -1},
      {"mask 3 erases east", {0, 1}, 7, 0},
      {"mask 6 erases south", {1, 2}, 7, 2},
      {"mask 24 erases west", {3, 4}, 7, 4},
      {"mask 96 erases north", {5, 6}, 7, 6},
      {"mask 5 does nothing", {0, 2}, 50, -1},
  };
  const int dx[8] = {1, 1, 0, -1, -1, -1, 0, 1}, dy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
  for (const Case& c : cases) {
    Plane p(9, 9, 128);
    p.At(4, 4) = 50;
    for (int d : c.lineNeighbours) p.At(4 + dx[d], 4 + dy[d]) = 7;
    p.Place(4, 4);
    LineTracer tracer(*p.codex);
    EXPECT_EQ(tracer.RelabelPixel(0), 0) << c.name;
    EXPECT_EQ(p.At(4, 4), c.centre) << c.name;
    for (int d = 0; d < 8; ++d) {
      const bool line = std::find(c.lineNeighbours.begin(), c.lineNeighbours.end(), d) != c.lineNeighbours.end();
      EXPECT_EQ(p.At(4 + dx[d], 4 + dy[d]), d == c.erasedDirection ? 128 : line ? 7 : 128) << c.name << " " << d;
    }
  }
  Plane p(9, 9, 128);
  p.At(0, 0) = 255;
  p.Place(0, 0);
  LineTracer tracer(*p.codex);
  EXPECT_EQ(tracer.RelabelPixel(0), 1);  // 255 stops the line
  p.At(0, 0) = 50;
  EXPECT_EQ(tracer.RelabelLine(4, 0), 4);  // the corner's outside neighbours count as none
  for (int x = 0; x <= 4; ++x) EXPECT_EQ(p.At(x, 0), 7) << x;
}

}  // namespace
