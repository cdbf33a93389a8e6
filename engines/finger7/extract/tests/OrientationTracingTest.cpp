#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <tuple>

#include "StageTestSupport.h"
#include "wizard77/Angles.h"
#include "wizard77/DirectionalPlanes.h"
#include "wizard77/SectorAccumulator.h"
#include "wizard77/OrientationTracing.h"
#include "wizard77/RingSectors.h"
#include "wizard77/SteerCodes.h"
#include "wizard77/SteeredWalker.h"
#include "wizard77/TraceDivisors.h"
#include "wizard77/StrengthPeaks.h"
#include "finger7/AngleRoot.h"

namespace {

using namespace wizard77;

std::unique_ptr<Codex> ImageCodex(int width, int height, const std::function<std::uint8_t(int, int)>& fill) {
  auto codex = stagetest::EmptyCodex(width, height);
  std::uint8_t* input = codex->AcquireWorkBuffer(0, kPlaneInput);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) input[y * width + x] = fill(x, y);
  return codex;
}

// Ridges along angle degrees (clockwise from +x, y down) with period px.
std::function<std::uint8_t(int, int)> Grating(int degrees, double period) {
  const double a = degrees * std::numbers::pi / 180.0;
  return [=](int x, int y) {
    const double across = -x * std::sin(a) + y * std::cos(a);
    return static_cast<std::uint8_t>(std::lround(127.0 + 90.0 * std::cos(2.0 * std::numbers::pi * across / period)));
  };
}

const std::uint8_t* Level3(Codex& codex, std::int32_t key) { return codex.FindWorkBuffer(3, key); }

TEST(Finger7OrientationTracing, GratingsGiveTheirRidgeAngleAwayFromTheBorder) {
  constexpr int kSide = 128, kBlocks = kSide / 8, kMargin = 2;
  int worst = 0;
  for (const double period : {6.0, 8.0, 10.0, 12.0, 14.0})
    for (int angle = 0; angle < 180; angle += 5) {
      auto codex = ImageCodex(kSide, kSide, Grating(angle, period));
      TraceDirectionalContrast(*codex);
      const std::uint8_t* orientation = Level3(*codex, kPlaneTracedOrientation);
      const std::uint8_t* type = Level3(*codex, kPlaneBlockType);
      int off = 0;
      for (int y = kMargin; y < kBlocks - kMargin; ++y)
        for (int x = kMargin; x < kBlocks - kMargin; ++x) {
          const int error = AxialAngleDistance(orientation[y * kBlocks + x], angle);
          worst = std::max(worst, error);
          off += error > 6;
          EXPECT_TRUE(type[y * kBlocks + x] == 0 || type[y * kBlocks + x] == kFrozenBlock);
        }
      EXPECT_EQ(off, 0) << "angle " << angle << " period " << period;
    }
  std::cout << "largest block orientation error: " << worst << " degrees\n";
}

TEST(Finger7OrientationTracing, TracesStopAtTheImageEdge) {
  // Plane 9: a bright row 5 and a dark row 3 on 127, both 127 left of
  // column `from`. Block 2 (centre x 20) of a wide plane traces 15 full
  // steps each way. With the rows starting at column 18 the eastward return
  // walks end at column 17 and the contrast walks reach the last column
  // after 12 steps; westward they leave the rows after 9 steps. Block 0
  // (centre x 4) runs into column 0, where no walker moves again.
  struct Case {
    int width, from, block;
    std::array<std::int32_t, 4> scores;
  };
  // Score (200 x steps + 7) / 15 + 7 for contrast 100 on both rows.
  for (const Case& c : {Case{48, 0, 2, {207, 207, 207, 207}}, Case{30, 18, 2, {167, 167, 127, 127}},
                        Case{48, 0, 0, {7, 7, 7, 7}}}) {
    auto codex = stagetest::EmptyCodex(c.width, 16);
    std::uint8_t* plane = codex->AcquireWorkBuffer(0, kFirstDirectionalPlane);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < c.width; ++x) plane[y * c.width + x] = x < c.from ? 127 : y == 5 ? 227 : y == 3 ? 27 : 127;
    const DirectionalTrace trace = TraceBlock(*codex, plane, 0, c.block, 0, 15);
    EXPECT_EQ(trace.score, c.scores) << "width " << c.width << " block " << c.block;
    EXPECT_EQ(trace.orientation, (std::array<std::int32_t, 4>{0, 0, 0, 0})) << "width " << c.width;
    EXPECT_EQ(trace.Best(), (std::pair<std::int32_t, std::int32_t>{c.scores[0] > c.scores[2] ? c.scores[0] : c.scores[2], 0}));
  }
}

// One block's trace one walk at a time with the extractor's own steered
// walker: the four walks TraceBlock runs side by side must give the same
// scores, orientations and final cursors.
struct SerialTrace {
  DirectionalTrace trace;
  PixelCursor ring, second;
};

template <bool kBright>
void SerialRun(const SteeredWalker& walker, PixelCursor& cursor, std::int32_t d, std::int32_t n) {
  for (std::int32_t i = 0; i < n / 2 + 1; ++i)
    if (!walker.StepCursor<kBright>(cursor, nullptr, d)) break;
  std::int32_t run = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    if (!walker.StepCursor<kBright>(cursor, nullptr, (d + 4) & 7)) break;
    const std::int32_t v = *cursor.pointer;
    if (kBright ? v >= 128 : v < 127) ++run;
    else if (run > 0) break;
  }
}

SerialTrace SerialTraceBlock(Codex& codex, std::uint8_t* plane, int p, int cx, int cy, int n) {
  const int width = codex.LevelWidth(0);
  const auto score = [n](int contrast) { return std::clamp((contrast + n / 2) / n + 7, 0, 255); };
  const auto orientation = [](const PixelCursor& from, const PixelCursor& to) {
    return NormaliseAngle180(finger7::AngleOfVector(to.x - from.x, to.y - from.y));
  };
  SteeredWalker walker(codex);
  SerialTrace out;
  for (int side = 0; side < 2; ++side) {
    const int d = (p + 4 * side) & 7;
    const PixelCursor centre{plane + cy * width + cx, {}, cx, cy, 0};
    PixelCursor ridge = centre, valley = centre;
    SerialRun<true>(walker, ridge, d, n);
    SerialRun<false>(walker, valley, d, n);
    codex.ring = valley;
    codex.second = ridge;
    out.trace.score[2 * side] = score(walker.ContrastAlongMinimum(d, n));
    out.trace.orientation[2 * side] = orientation(valley, codex.ring);
    codex.ring = ridge;
    codex.second = valley;
    out.trace.score[2 * side + 1] = score(walker.ContrastAlongMaximum(d, n));
    out.trace.orientation[2 * side + 1] = orientation(ridge, codex.ring);
  }
  out.ring = codex.ring;
  out.second = codex.second;
  return out;
}

// Level-0 start of a block: 4 in from its corner, moved back from the edge.
int Centre(int block, int size) { return std::clamp(std::min(block * 8, size - 8) + 4, 0, size - 1); }

TEST(Finger7OrientationTracing, BlockWalksSideBySideMatchOneAtATime) {
  // Random bytes with runs of equal values (ties in every probe choice),
  // gratings, planes small enough that walks start on the border and one
  // larger than a block's reach for the shorter traces.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> byte(0, 255), level(0, 5);
  const std::array<std::function<std::uint8_t(int, int)>, 3> fills{
      [&](int, int) { return static_cast<std::uint8_t>(byte(random)); },
      [&](int, int) { return static_cast<std::uint8_t>(102 + 10 * level(random)); },
      Grating(35, 9.0)};
  int checked = 0;
  for (const auto& [width, height] : {std::pair{70, 53}, std::pair{17, 9}, std::pair{3, 2}, std::pair{150, 120}})
    for (const auto& fill : fills) {
      auto codex = stagetest::EmptyCodex(width, height);
      std::uint8_t* plane = codex->AcquireWorkBuffer(0, kFirstDirectionalPlane);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) plane[y * width + x] = fill(x, y);
      const int blocksX = codex->LevelWidth(3), blocksY = codex->LevelHeight(3);
      for (int n : {1, 2, 6, 9, 15, 40})
        for (int p = 0; p < 4; ++p)
          for (int by = 0; by < blocksY; ++by)
            for (int bx = 0; bx < blocksX; ++bx) {
              const DirectionalTrace trace = TraceBlock(*codex, plane, p, bx, by, n);
              const PixelCursor ring = codex->ring, second = codex->second;
              const SerialTrace serial = SerialTraceBlock(*codex, plane, p, Centre(bx, width), Centre(by, height), n);
              ASSERT_EQ(trace.score, serial.trace.score) << width << "x" << height << " n " << n << " p " << p << " block " << bx << "," << by;
              ASSERT_EQ(trace.orientation, serial.trace.orientation) << width << "x" << height << " n " << n << " p " << p;
              ASSERT_EQ(ring.pointer, serial.ring.pointer);
              ASSERT_EQ(second.pointer, serial.second.pointer);
              ASSERT_EQ(std::tie(ring.x, ring.y, second.x, second.y), std::tie(serial.ring.x, serial.ring.y, serial.second.x, serial.second.y));
              ++checked;
            }
    }
  EXPECT_GT(checked, 5000);
}

// A pixel's steer code from its definition: per kind, 0 for ahead, 1 for
// clockwise, 2 for counter-clockwise, whichever is darkest (brightest for
// the ridge kinds), ties to ahead then counter-clockwise; 0xFF on the border.
std::uint32_t DefinedSteerCode(const Codex& codex, const std::uint8_t* plane, int d, int x, int y) {
  const int width = codex.LevelWidth(0), height = codex.LevelHeight(0);
  if (x == 0 || y == 0 || x == width - 1 || y == height - 1) return 0xFF;
  std::uint32_t code = 0;
  for (int kind = 0; kind < 4; ++kind) {
    const int ahead = (d + 4 * (kind / 2)) & 7;
    std::array<int, 3> value{};
    for (int j = 0; j < 3; ++j) {
      const NeighbourStep& step = codex.Step(0, (ahead + std::array{0, 1, 7}[j]) & 7);
      value[j] = plane[(y + step.dy) * width + x + step.dx];
      if (kind % 2 == 1) value[j] = 255 - value[j];
    }
    const int choice = value[1] < value[0] && value[1] < value[2] ? 1 : value[0] <= value[1] && value[0] <= value[2] ? 0 : 2;
    code |= std::uint32_t(choice) << (2 * kind);
  }
  return code;
}

TEST(Finger7OrientationTracing, SteerCellsHoldTheDefinedCodeAndThePlaneByte) {
  // Random bytes and few levels (ties in every probe); widths below, at and
  // past the 16 pixels one vector codes; boxes inside, across and past the
  // plane's edges must give the whole plane's cells wherever they reach.
  std::mt19937 random(5);
  std::uniform_int_distribution<int> byte(0, 255), level(0, 3);
  struct Box {
    int x0, y0, x1, y1;
  };
  int checked = 0;
  for (const auto& [width, height] : {std::pair{3, 3}, std::pair{17, 5}, std::pair{18, 18}, std::pair{40, 31}, std::pair{1, 4}})
    for (const bool levels : {false, true}) {
      auto codex = stagetest::EmptyCodex(width, height);
      std::vector<std::uint8_t> plane(std::size_t(width) * height);
      for (std::uint8_t& v : plane) v = static_cast<std::uint8_t>(levels ? 100 + level(random) : byte(random));
      for (int d = 0; d < 8; ++d) {
        const SteerCodes whole(*codex, plane.data(), d);
        for (int i = 0; i < width * height; ++i) {
          ASSERT_EQ(whole.At(i), DefinedSteerCode(*codex, plane.data(), d, i % width, i / width)) << width << "x" << height << " d " << d << " pixel " << i;
          ASSERT_EQ(whole.Cell(i), whole.At(i) << 8 | plane[std::size_t(i)]) << i;
          ASSERT_EQ(whole.Cells()[i - whole.Base()], whole.Cell(i));
          ++checked;
        }
        for (const Box& b : {Box{2, 1, 20, 3}, Box{-5, -5, 2, 2}, Box{width - 3, height - 2, width + 4, height + 9}, Box{0, 0, width - 1, height - 1}}) {
          const SteerCodes box(*codex, plane.data(), d, b.x0, b.y0, b.x1, b.y1);
          for (int y = std::max(b.y0, 0); y <= std::min(b.y1, height - 1); ++y)
            for (int x = std::max(b.x0, 0); x <= std::min(b.x1, width - 1); ++x)
              ASSERT_EQ(box.Cell(y * width + x), whole.Cell(y * width + x)) << width << "x" << height << " d " << d << " at " << x << "," << y;
        }
      }
    }
  EXPECT_GT(checked, 10000);
}

TEST(Finger7OrientationTracing, DeferredSteerCodesMatchTheWholePlaneWhereCovered) {
  // Covers of growing and overlapping boxes, across tile edges (32 pixels),
  // across the 64 tiles one word of written bits keeps, and past the
  // plane's edges: every pixel a cover reaches, and every one an earlier
  // cover reached, holds the whole plane's cell.
  std::mt19937 random(11);
  std::uniform_int_distribution<int> byte(0, 255);
  struct Box {
    int x0, y0, x1, y1;
  };
  for (const auto& [width, height] : {std::pair{70, 45}, std::pair{33, 97}, std::pair{31, 3}, std::pair{64 * 32 + 40, 4}})
    for (int d = 0; d < 8; d += 3) {
      auto codex = stagetest::EmptyCodex(width, height);
      std::vector<std::uint8_t> plane(std::size_t(width) * height);
      for (std::uint8_t& v : plane) v = static_cast<std::uint8_t>(byte(random));
      const SteerCodes whole(*codex, plane.data(), d);
      SteerCodes deferred(*codex, plane.data(), d, SteerCodes::Deferred{});
      EXPECT_EQ(deferred.Base(), 0);
      EXPECT_TRUE(whole.Complete());
      EXPECT_FALSE(deferred.Complete());
      std::vector<bool> covered(plane.size(), false);
      for (const Box& b : {Box{40, 20, 40, 20}, Box{-9, -9, 1, 1}, Box{30, 30, 34, 34}, Box{width - 2, 0, width + 5, height + 5},
                           Box{5, 5, 4, 9}, Box{2040, 1, 2060, 2}, Box{-100, -100, 3000, 200}}) {
        deferred.Cover(b.x0, b.y0, b.x1, b.y1);
        for (int y = std::max(b.y0, 0); y <= std::min(b.y1, height - 1); ++y)
          for (int x = std::max(b.x0, 0); x <= std::min(b.x1, width - 1); ++x) covered[std::size_t(y * width + x)] = true;
        for (int i = 0; i < width * height; ++i) {
          if (!covered[std::size_t(i)]) continue;
          ASSERT_EQ(deferred.Cell(i), whole.Cell(i)) << width << "x" << height << " d " << d << " pixel " << i;
        }
      }
      EXPECT_EQ(std::count(covered.begin(), covered.end(), true), width * height);
      EXPECT_TRUE(deferred.Complete());
    }
}

// The first refinement's ring sectors from a pair plane against its walk
// over the bytes (orientation and strength per position, no weight sums),
// for every block of a level-3 plane with rings cut by every edge, both
// ring classes of the passes, orientation bytes past 179 included.
TEST(Finger7OrientationTracing, PairPlaneRingSectorsMatchTheWalkedOnes) {
  std::mt19937 random(23);
  auto codex = stagetest::EmptyCodex(15 * 8, 12 * 8);
  const std::int32_t w = codex->LevelWidth(3), h = codex->LevelHeight(3);
  for (const int top : {180, 256}) {
    std::vector<std::uint8_t> orientation(static_cast<std::size_t>(w * h)), strength(orientation.size());
    for (std::size_t i = 0; i < orientation.size(); ++i) {
      orientation[i] = static_cast<std::uint8_t>(random() % top);
      strength[i] = static_cast<std::uint8_t>(random() % 256);
    }
    SectorAccumulator paired(*codex, 1), walked(*codex, 1);
    LoadCosineWeights(paired, *codex);
    LoadCosineWeights(walked, *codex);
    const RingPairPlane pairs(*codex, paired, 3, orientation.data(), strength.data());
    for (const std::int32_t ringClass : {0, 1})
      for (std::int32_t i = 0; i < w * h; ++i) {
        const std::uint8_t centre = orientation[std::size_t(i)];
        walked.Clear();
        codex->ring = {orientation.data() + i, {strength.data() + i, nullptr, nullptr, nullptr}, i % w, i / w, 3};
        walked.SumSectorVectors(centre, false, [&](auto&& add, auto&&) {
          codex->VisitNeighbourRing(3, 1, ringClass, [&](std::int32_t angle, std::int32_t, std::ptrdiff_t at) {
            add(angle, orientation[std::size_t(i + at)], strength[std::size_t(i + at)]);
          });
        });
        AccumulateRing(*codex, paired, RingSum::SectorVectors, pairs, 3, i % w, i / w, ringClass, orientation.data(),
                       strength.data());
        ASSERT_EQ(paired.x, walked.x) << "class " << ringClass << " block " << i;
        ASSERT_EQ(paired.y, walked.y) << "class " << ringClass << " block " << i;
        std::int32_t v[8], u[8];
        SectorOrientations(paired.x.data(), paired.y.data(), v, centre);
        SectorOrientations(walked.x.data(), walked.y.data(), u, centre);
        ASSERT_TRUE(std::equal(v, v + 8, u)) << "class " << ringClass << " block " << i;
      }
  }
}

TEST(Finger7OrientationTracing, TraceDivisorsGiveThePlainQuotients) {
  // Planes whose index times width is just below and just past 2^32 (the
  // multiply's limit; past it the plain division must take over), and trace
  // lengths either side of the score multiply's limit.
  struct Case {
    std::int32_t width, height, n;
  };
  std::mt19937 random(3);
  for (const Case& c : {Case{1, 1, 1}, Case{7, 3, 2}, Case{800, 750, 15}, Case{1625, 1626, 11}, Case{1626, 1625, 9},
                        Case{65535, 1, 4087}, Case{70000, 61, 4089}, Case{3, 40000, 40000}}) {
    const TraceDivisors divisors(c.width, c.height, c.n);
    const std::int64_t pixels = std::int64_t{c.width} * c.height;
    std::vector<std::int64_t> indices{0, pixels - 1};
    for (std::int64_t y = 1; y < c.height && y < 50; ++y) indices.insert(indices.end(), {y * c.width - 1, y * c.width});
    for (std::int64_t y = c.height - 1; y > 0 && y > c.height - 50; --y) indices.insert(indices.end(), {y * c.width - 1, y * c.width});
    for (int k = 0; k < 20000; ++k) indices.push_back(std::uniform_int_distribution<std::int64_t>(0, pixels - 1)(random));
    for (const std::int64_t index : indices) {
      const auto i = static_cast<std::int32_t>(index);
      ASSERT_EQ(divisors.Position(i), std::pair(i % c.width, i / c.width)) << c.width << "x" << c.height << " index " << i;
    }
    const std::int32_t most = 256 * c.n;
    std::vector<std::int32_t> contrasts{0, 1, most - 1, most};
    for (std::int32_t q = 1; q < 60; ++q) contrasts.insert(contrasts.end(), {q * c.n - c.n / 2 - 1, q * c.n - c.n / 2});
    for (int k = 0; k < 20000; ++k) contrasts.push_back(std::uniform_int_distribution<std::int32_t>(0, most)(random));
    for (const std::int32_t contrast : contrasts) {
      if (contrast < 0 || contrast > most) continue;
      ASSERT_EQ(divisors.Score(contrast), std::clamp((contrast + c.n / 2) / c.n + 7, 0, 255)) << "n " << c.n << " contrast " << contrast;
    }
  }
}

TEST(Finger7OrientationTracing, StageTracesMatchSingleBlockTraces) {
  // The stage traces whole planes at once; its first pass, kept per
  // direction, must equal each block traced on its own.
  std::mt19937 random(11);
  std::uniform_int_distribution<int> level(0, 5);
  const std::array<std::function<std::uint8_t(int, int)>, 3> fills{
      [&](int, int) { return static_cast<std::uint8_t>(102 + 10 * level(random)); }, Grating(35, 9.0), Grating(120, 7.0)};
  for (const auto& [width, height] : {std::pair{160, 136}, std::pair{23, 11}})
    for (const auto& fill : fills) {
      auto codex = ImageCodex(width, height, fill);
      TraceDirectionalContrast(*codex);
      const int blocksX = codex->LevelWidth(3), blocksY = codex->LevelHeight(3);
      for (int p = 0; p < 4; ++p) {
        std::uint8_t* plane = codex->FindWorkBuffer(0, kFirstDirectionalPlane + p);
        const std::uint8_t* score = Level3(*codex, kPlaneKeptScore + p);
        const std::uint8_t* orientation = Level3(*codex, kPlaneKeptOrientation + p);
        ASSERT_NE(plane, nullptr);
        const int n = p % 2 == 0 ? kTracePasses[0].straight : kTracePasses[0].diagonal;
        for (int by = 0; by < blocksY; ++by)
          for (int bx = 0; bx < blocksX; ++bx) {
            const auto [s, o] = TraceBlock(*codex, plane, p, bx, by, n).Best();
            const int i = by * blocksX + bx;
            ASSERT_EQ(std::pair(s, o), std::pair(int{score[i]}, int{orientation[i]}))
                << width << "x" << height << " p " << p << " block " << bx << "," << by;
          }
      }
    }
}

TEST(Finger7OrientationTracing, FlatPlanesScoreSevenEverywhere) {
  for (const auto& [width, height] : {std::pair{64, 48}, std::pair{21, 13}, std::pair{5, 3}}) {
    auto codex = ImageCodex(width, height, [](int, int) { return 100; });
    TraceDirectionalContrast(*codex);
    const int blocks = codex->LevelPixels(3);
    for (int p = 0; p < 4; ++p) {
      const std::uint8_t* kept = Level3(*codex, kPlaneKeptScore + p);
      ASSERT_NE(kept, nullptr);
      for (int i = 0; i < blocks; ++i) ASSERT_EQ(kept[i], 7) << "plane " << p << " block " << i;
      EXPECT_NE(Level3(*codex, kPlaneKeptOrientation + p), nullptr);
      EXPECT_EQ(Level3(*codex, kPlaneDirectionOrientation + p), nullptr);
      EXPECT_EQ(Level3(*codex, kPlaneDirectionScore + p), nullptr);
    }
    const std::uint8_t* strength = Level3(*codex, kPlaneTracedStrength);
    for (int i = 0; i < blocks; ++i) EXPECT_GE(strength[i], 7) << i;
    EXPECT_EQ(codex->Stage(), kStageOrientationTracing);
  }
}

// Concentric rings around (cx, cy), period 9 px.
std::function<std::uint8_t(int, int)> Rings(double cx, double cy) {
  return [=](int x, int y) {
    const double r = std::hypot(x - cx, y - cy);
    return static_cast<std::uint8_t>(std::lround(127.0 + 90.0 * std::cos(2.0 * std::numbers::pi * r / 9.0)));
  };
}

TEST(Finger7OrientationTracing, RingsTypeIntegralsOnlyAtTheirCentreAndFreezeTheFarField) {
  constexpr int kSide = 200, kBlocks = kSide / 8;
  auto codex = ImageCodex(kSide, kSide, Rings(100.0, 100.0));
  TraceDirectionalContrast(*codex);
  const std::uint8_t* type = Level3(*codex, kPlaneBlockType);
  const std::uint8_t* orientation = Level3(*codex, kPlaneTracedOrientation);
  int integrals = 0, far = 0, frozen = 0;
  for (int y = 0; y < kBlocks; ++y)
    for (int x = 0; x < kBlocks; ++x) {
      const int t = type[y * kBlocks + x];
      const double dx = x * 8 + 4 - 100.0, dy = y * 8 + 4 - 100.0;
      const bool border = x == 0 || y == 0 || x == kBlocks - 1 || y == kBlocks - 1;
      if (border) {
        EXPECT_TRUE(t == 0 || t == kFrozenBlock) << x << "," << y;
      }
      if (t == 1 || t == 2 || t == 8) {
        ++integrals;
        EXPECT_LE(std::hypot(dx, dy), 16.0) << x << "," << y;
      }
      if (std::hypot(dx, dy) > 48.0 && !border) {
        ++far;
        frozen += t == kFrozenBlock;
        // Tangent to the rings.
        const int tangent = static_cast<int>(std::lround(std::atan2(dy, dx) * 180.0 / std::numbers::pi)) + 90;
        EXPECT_LE(AxialAngleDistance(orientation[y * kBlocks + x], tangent), 12) << x << "," << y;
      }
    }
  EXPECT_GE(integrals, 1);
  EXPECT_EQ(frozen, far);

  // A block frozen after the first pass is never traced again: its final
  // choice among the per-direction results is the one that the first pass's
  // kept copies give. Checked on the far field away from the image border,
  // where weak border traces can type blocks in the first pass. Open blocks
  // near the centre were traced again.
  const std::uint8_t* working = Level3(*codex, kPlaneWorkingOrientation);
  const std::uint8_t* workingStrength = Level3(*codex, kPlaneWorkingStrength);
  int retraced = 0, checked = 0;
  for (int i = 0; i < kBlocks * kBlocks; ++i) {
    std::array<std::uint8_t, 4> orientations{}, scores{};
    for (int p = 0; p < 4; ++p) {
      orientations[p] = Level3(*codex, kPlaneKeptOrientation + p)[i];
      scores[p] = Level3(*codex, kPlaneKeptScore + p)[i];
    }
    std::uint8_t d = 255, s = 255;
    BestCandidateDirection(orientation[i], orientations, scores, d, s);
    if (d == 255) continue;
    const double r = std::hypot(i % kBlocks * 8 + 4 - 100.0, i / kBlocks * 8 + 4 - 100.0);
    const int bx = i % kBlocks, by = i / kBlocks;
    const bool inner = bx >= 4 && by >= 4 && bx < kBlocks - 4 && by < kBlocks - 4;
    if (type[i] == kFrozenBlock && r > 48.0 && inner) {
      ++checked;
      EXPECT_EQ(working[i], d) << i;
      EXPECT_EQ(workingStrength[i], s) << i;
    } else if (type[i] != kFrozenBlock) {
      retraced += working[i] != d || workingStrength[i] != s;
    }
  }
  EXPECT_GT(checked, 100);
  EXPECT_GT(retraced, 0);
}

TEST(Finger7OrientationTracing, BlocksWithoutIntegralNeighboursFreezeAtThePassEnd) {
  // 7 x 7 blocks, an integral at (3, 3); block (4, 3) sees it at ring angle
  // 180, block (0, 0) not at all.
  struct Case {
    std::uint8_t type;
    int direction;  // degrees, for a core
    bool open;
  };
  const Case cases[] = {{1, 0, true},    {8, 0, true},   {2, 0, true},   {2, 50, true},
                        {2, 52, false},  {2, 180, false}, {2, 310, true}, {0, 0, false}};
  for (const Case& c : cases) {
    auto codex = stagetest::EmptyCodex(56, 56);
    const int n = codex->LevelPixels(3);
    auto fill = [&](std::int32_t key, std::uint8_t v) {
      std::uint8_t* plane = codex->AcquireWorkBuffer(3, key);
      std::fill(plane, plane + n, v);
      return plane;
    };
    std::uint8_t* type = fill(kPlaneBlockType, 0);
    std::uint8_t* working = fill(kPlaneWorkingOrientation, 20);
    fill(kPlaneTracedOrientation, 10);
    const std::uint8_t* strength = fill(kPlaneTracedStrength, 50);
    const std::uint8_t* workingStrength = fill(kPlaneWorkingStrength, 40);
    type[3 * 7 + 3] = c.type;
    working[3 * 7 + 3] = static_cast<std::uint8_t>(c.direction / 2);
    FreezeBlocksAwayFromIntegrals(*codex, 0);
    const int block = 3 * 7 + 4;
    EXPECT_EQ(type[block], c.open ? 0 : kFrozenBlock) << int(c.type) << " " << c.direction;
    EXPECT_EQ(strength[block], c.open ? 0 : 50) << int(c.type) << " " << c.direction;
    EXPECT_EQ(workingStrength[block], c.open ? 0 : 50) << int(c.type) << " " << c.direction;
    EXPECT_EQ(type[0], kFrozenBlock);
    EXPECT_EQ(workingStrength[0], 50);
    EXPECT_EQ(type[3 * 7 + 3], c.type == 0 ? kFrozenBlock : c.type);
    for (int i = 0; i < n; ++i) ASSERT_EQ(working[i], 10) << i;
  }
}

TEST(Finger7OrientationTracing, StrengthPeakStageRunsTheTraceWhenItsPlaneIsMissing) {
  auto codex = ImageCodex(64, 64, Grating(30, 9.0));
  SuppressStrengthPeaks(*codex);
  EXPECT_NE(Level3(*codex, kPlaneTracedOrientation), nullptr);
  EXPECT_NE(codex->FindWorkBuffer(3, kPlaneCleanStrength), nullptr);
  EXPECT_EQ(codex->Stage(), kStageStrengthPeaks);
  auto empty = stagetest::EmptyCodex(64, 64);
  stagetest::ExpectStageCode([&] { SuppressStrengthPeaks(*empty); }, kMissingPlane);
}

}  // namespace
