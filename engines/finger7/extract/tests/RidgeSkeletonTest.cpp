/*
 * Checks how thick ridge pixels are worn down to one-pixel lines and how those lines are then
 * repaired and marked. A slow reference, written pixel by pixel, is held against the stage's
 * thinning on random planes, while small drawn pictures test joining gaps, splitting crossings and
 * marking endings. Thinning works on two planes that swap roles after each sweep, plus a class
 * byte per 2 x 2 block that says whether the block is still swept. The later steps read the codes
 * thinning leaves, so the drawn cases either thin first or write those codes themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "RidgeTestSupport.h"
#include "wizard77/BlockMinima.h"
#include "wizard77/IntegralDetection.h"
#include "wizard77/NeighbourBytes.h"
#include "wizard77/RidgeBinarisation.h"
#include "wizard77/RidgeFilter.h"
#include "wizard77/RidgePeriod.h"
#include "wizard77/RidgePixels.h"
#include "wizard77/RidgeSkeleton.h"
#include "wizard77/SkeletonThinning.h"

namespace {

using namespace wizard77;
using stagetest::FillPlane;

// ThinPixel writes the working plane s and the output plane o, and the two may differ. A removed
// pixel is kRemovedPixel in s, where later pixels of the same sweep can still tell it from valley,
// but plain valley in o.
TEST(Finger7RidgeSkeleton, ThinningRuleCases) {
  constexpr std::uint8_t V = kValley, R = kUnsettled, X = kOutside;
  struct Case {
    const char* name;
    std::array<std::uint8_t, 9> codes;  // NW N NE / W C E / SW S SE, centre of a 5 x 5 valley
    std::uint8_t s, o;
    bool changed;
  };
  const Case cases[] = {
      {"one unsettled neighbour: ending", {V, V, V, V, R, R, V, V, V}, kRidgeEnding, kRidgeEnding, true},
      {"E, SW and NW: junction (entry 8)", {R, V, V, V, R, R, R, V, V}, kJunction, kJunction, true},
      {"settled junction stays unchanged", {R, V, V, V, kJunction, R, R, V, V}, kJunction, kJunction, false},
      {"isolated pixel removed", {V, V, V, V, R, V, V, V, V}, kRemovedPixel, kValley, true},
      {"diagonal outside counts in no mask", {X, V, X, V, R, V, X, V, X}, kRemovedPixel, kValley, true},
      {"axial outside keeps the pixel in the sweep", {V, X, V, V, R, V, V, V, V}, kUnsettled, kValley, true},
      {"valley passes to the output", {V, V, V, V, V, R, V, V, V}, V, kValley, false},
      {"outside passes as valley", {V, V, V, V, X, R, V, V, V}, X, kValley, false},
      {"line pixel between two", {V, V, V, kLinePixel, R, kLinePixel, V, V, V}, kLinePixel, kLinePixel, false},
  };
  for (const Case& c : cases) {
    std::array<std::uint8_t, 25> s{}, o{};
    s.fill(kValley);
    o.fill(0);
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) s[(1 + r) * 5 + 1 + k] = c.codes[r * 3 + k];
    const bool changed = ThinPixel(s.data(), o.data(), 2 * 5 + 2, NeighbourOffsets(5));
    EXPECT_EQ(s[12], c.s) << c.name;
    EXPECT_EQ(o[12], c.o) << c.name;
    EXPECT_EQ(changed, c.changed) << c.name;
  }
  // An entry packs a decision for one mask of eight neighbours. 41 is bits 0, 3 and 5, three
  // neighbours with no two next to each other, and gives 8 alone, which the plain rule below takes
  // as a junction. An empty mask gives 1, and a full one 0, which selects no action.
  EXPECT_EQ(ThinningEntry(41), 8);
  EXPECT_EQ(ThinningEntry(0), 1);
  EXPECT_EQ(ThinningEntry(255), 0);
}

// The masks from the neighbours read at once against the neighbour by
// neighbour definition, on neighbourhoods of the codes a sweep meets and of
// any byte, in planes of several widths.
TEST(Finger7RidgeSkeleton, RowMasksMatchTheirDefinition) {
  constexpr std::array<std::uint8_t, 12> kCodes{0, 1, 2, 3, 7, 8, 112, 113, 128, 200, 254, 255};
  std::mt19937 random(20261220);
  for (const int width : {5, 6, 9, 17}) {
    std::vector<std::uint8_t> plane(static_cast<std::size_t>(width) * 5);
    const auto neighbours = NeighbourOffsets(width);
    for (int round = 0; round < 4000; ++round) {
      for (std::uint8_t& v : plane)
        v = round % 2 == 0 ? kCodes[random() % kCodes.size()] : static_cast<std::uint8_t>(random());
      // The column runs from 2 to width - 2 in the middle row of five, so all eight neighbours lie
      // in the plane even at width 5.
      const int x = 2 + static_cast<int>(random() % static_cast<unsigned>(width - 3));
      const std::ptrdiff_t i = 2 * width + x;
      const ThinningMasks plain = ThinningMasksOf(plane.data(), i, neighbours);
      const ThinningMasks rows = ThinningMasksOfRows(plane.data() + i, width);
      ASSERT_EQ(rows.line, plain.line) << "width " << width << " round " << round;
      ASSERT_EQ(rows.ending, plain.ending) << "width " << width << " round " << round;
      ASSERT_EQ(rows.removed, plain.removed) << "width " << width << " round " << round;
      ASSERT_EQ(rows.lineOrOutside, plain.lineOrOutside) << "width " << width << " round " << round;
      ASSERT_EQ(rows.outside, plain.outside) << "width " << width << " round " << round;
      std::uint8_t open = 0;
      for (std::size_t k = 0; k < 8; ++k)
        if ((plane[static_cast<std::size_t>(i + neighbours[k])] & 0xE8) == 0) open |= static_cast<std::uint8_t>(1u << k);
      ASSERT_EQ(NeighboursWithout(NeighbourBytes(plane.data() + i, width), 0xE8), open) << "width " << width;
    }
  }
  // The walks read the bytes by the extractor's steps: the same order.
  const auto codex = stagetest::EmptyCodex(9, 7);
  const auto neighbours = NeighbourOffsets(9);
  // Bit k of a mask and step k of the codex must name the same neighbour, or a walk that picks its
  // direction from a mask would go the wrong way.
  for (int k = 0; k < 8; ++k) EXPECT_EQ(codex->Step(0, k).offset, neighbours[static_cast<std::size_t>(k)]) << k;
}

// Stage-18 results drawn by the test: planes 3 and 4 from rows of text
// ('#' ridge, '.' valley, 'x' outside), every level-1 block usable (class
// 8, bit 32) except the border, period and orientation uniform.
std::unique_ptr<Codex> DrawnCodex(const std::vector<std::string>& rows, int period, int orientation) {
  const int h = static_cast<int>(rows.size()), w = static_cast<int>(rows[0].size());
  auto codex = stagetest::EmptyCodex(w, h);
  std::uint8_t* ridges = codex->AcquireWorkBuffer(0, kPlaneRidgePixels);
  std::uint8_t* copy = codex->AcquireWorkBuffer(0, kPlaneRidgePixelsCopy);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const char c = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
      ridges[y * w + x] = copy[y * w + x] = c == '#' ? kUnsettled : c == 'x' ? kOutside : kValley;
    }
  const int w1 = codex->LevelWidth(1), h1 = codex->LevelHeight(1);
  FillPlane(*codex, 1, kPlanePixelClass, kClassUsable);
  FillPlane(*codex, 1, kPlaneBlockFlags, kFlagUndecided);
  std::uint8_t* classes = codex->FindWorkBuffer(1, kPlanePixelClass);
  for (int y = 0; y < h1; ++y)
    for (int x = 0; x < w1; ++x)
      if (x == 0 || y == 0 || x == w1 - 1 || y == h1 - 1) classes[y * w1 + x] = kClassUnusable;
  FillPlane(*codex, 1, kPlaneSmoothingPasses, 0);
  FillPlane(*codex, 1, kPlaneRidgePeriod, static_cast<std::uint8_t>(period));
  FillPlane(*codex, 1, kPlaneSmoothOrientation, static_cast<std::uint8_t>(orientation));
  return codex;
}

std::vector<std::string> Blank(int w, int h) { return std::vector<std::string>(static_cast<std::size_t>(h), std::string(static_cast<std::size_t>(w), '.')); }

// Counts the skeleton pixels among the eight neighbours; line, junction and ending codes all lie
// at or below kLinePixel. There is no bounds check, so the pixel must be at least one away from
// every edge.
int SkeletonNeighbours(const std::uint8_t* p, int w, int x, int y) {
  int n = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if ((dx || dy) && p[(y + dy) * w + x + dx] <= kLinePixel) ++n;
  return n;
}

TEST(Finger7RidgeSkeleton, BlockRowMinimaMatchTheirDefinition) {
  // Even and odd sizes, narrower and wider than one vector step, every row.
  struct Size {
    std::int32_t w, h;
  };
  std::mt19937 random(4417);
  std::uniform_int_distribution<int> code(0, 255), low(0, 9);
  for (const Size size : {Size{1, 1}, Size{2, 3}, Size{15, 2}, Size{16, 5}, Size{17, 4}, Size{33, 7}, Size{64, 9}}) {
    std::vector<std::uint8_t> plane(static_cast<std::size_t>(size.w) * size.h);
    // Mostly high codes with a few low ones, so each block's least code varies.
    for (std::uint8_t& p : plane) p = static_cast<std::uint8_t>(low(random) == 0 ? low(random) : code(random));
    // Rounding up gives an odd size a last block of one column or row: width 15 makes 8 blocks,
    // the last one holding column 14 only. The loops below clip to the plane in the same way.
    const std::int32_t w1 = (size.w + 1) / 2, h1 = (size.h + 1) / 2;
    std::vector<std::uint8_t> minima(static_cast<std::size_t>(w1));
    for (std::int32_t y1 = 0; y1 < h1; ++y1) {
      BlockRowMinima(plane.data(), size.w, size.h, y1, minima.data());
      for (std::int32_t x1 = 0; x1 < w1; ++x1) {
        std::uint8_t least = 255;
        for (std::int32_t y = 2 * y1; y < std::min(size.h, 2 * y1 + 2); ++y)
          for (std::int32_t x = 2 * x1; x < std::min(size.w, 2 * x1 + 2); ++x)
            least = std::min(least, plane[static_cast<std::size_t>(y * size.w + x)]);
        EXPECT_EQ(minima[static_cast<std::size_t>(x1)], least) << size.w << " x " << size.h << " block " << x1 << ", " << y1;
      }
    }
  }
}

// The thinning as first written, pixel by pixel and plane by plane: the
// reference the sweep is held to.
namespace plainthinning {

// Writes both planes at once. Because s changes in place, pixels visited later in the sweep
// already see the new code, so the order of the visit is part of the result. The return value is
// always true, so a caller can return it as its own changed answer.
bool Set(std::uint8_t* s, std::uint8_t* o, std::ptrdiff_t at, std::uint8_t sv, std::uint8_t ov) {
  s[at] = sv;
  o[at] = ov;
  return true;
}

// Changes the pixel and the neighbour that the entry names. An outside neighbour keeps its code,
// since outside must never turn into ridge or valley, but the pixel still counts as changed.
bool SetWith(std::uint8_t* s, std::uint8_t* o, std::ptrdiff_t i, std::ptrdiff_t n, std::uint8_t pv, std::uint8_t po,
             std::uint8_t nv, std::uint8_t no) {
  Set(s, o, i, pv, po);
  if (s[n] != kOutside) Set(s, o, n, nv, no);
  return true;
}

// The upper four bits of an entry hold a direction counted from 1. An entry of 0x3C gives (3 + 7)
// & 7 = 2, so the neighbour with offset 2 is taken. The final mask keeps the index within 0..7 for
// any entry.
std::ptrdiff_t Named(std::uint8_t entry, std::ptrdiff_t i, const std::array<std::ptrdiff_t, 8>& nb) {
  return i + nb[static_cast<std::size_t>(((entry >> 4) + 7) & 7)];
}

// Decides from up to four neighbour masks looked up in one table. If the line neighbours alone
// settle the case, which bit 8 of qD says, the pixel becomes an ending, a junction or a line
// pixel, or hands its place to a neighbour. Otherwise the removed pixels and the outside decide
// whether it is dropped, kept or exchanged. The order of the tests matters, because an entry can
// carry several bits.
bool Pixel(std::uint8_t* s, std::uint8_t* o, std::ptrdiff_t i, const std::array<std::ptrdiff_t, 8>& nb) {
  const std::uint8_t c = s[i];
  // Codes above kLinePixel are not ridge. The output gets valley, s keeps what it had, and nothing
  // counts as changed.
  if (c > kLinePixel) return o[i] = kValley, false;
  const ThinningMasks m = ThinningMasksOf(s, i, nb);
  const std::uint8_t qD = ThinningEntry(m.line), qE = ThinningEntry(m.removed), qF = ThinningEntry(m.lineOrOutside);
  if (qD & 8) {
    const std::ptrdiff_t n = Named(qD, i, nb);
    if (qD & 4) {
      // An ending is held back while it may still be moving. If the mask of removed neighbours
      // gives bit 1 the pixel stays unsettled for another sweep, and if the mask of endings gives
      // bit 4 it is removed.
      if (qE & 1) return Set(s, o, i, kUnsettled, kValley);
      if (ThinningEntry(m.ending) & 4) return Set(s, o, i, kRemovedPixel, kValley);
      Set(s, o, i, kRidgeEnding, kRidgeEnding);
      // Only a pixel that was not already an ending or junction reports a change. If a settled one
      // did so, the sweeps would never come to rest.
      return c > kRidgeEnding;
    }
    // The pixel goes and the named neighbour is set to unsettled in both planes, so the line
    // shifts to that neighbour instead of breaking.
    if (qD & 2) return SetWith(s, o, i, n, kRemovedPixel, kValley, kUnsettled, kUnsettled);
    if (qD & 1) {
      if (ThinningEntry(m.outside) & 4) return Set(s, o, i, kUnsettled, kValley);
      // A pixel between two line neighbours is settled without reporting a change, whatever code
      // it had before, so reaching this state does not keep its block open.
      Set(s, o, i, kLinePixel, kLinePixel);
      return false;
    }
    Set(s, o, i, kJunction, kJunction);
    return c > kRidgeEnding;
  }
  const std::ptrdiff_t n = Named(qF, i, nb);
  // Here the pixel stays and the named neighbour is removed. The next test does the reverse, and
  // the one after it drops the pixel with no exchange.
  if ((qE & 7) && (qF & 4)) return SetWith(s, o, i, n, kUnsettled, kValley, kRemovedPixel, kValley);
  if (!(qE & 4) && (qE & 3) && (qF & 2)) return SetWith(s, o, i, n, kRemovedPixel, kValley, kUnsettled, kUnsettled);
  if (!(qE & 6) && (qE & 1) && (qF & 1)) return Set(s, o, i, kRemovedPixel, kValley);
  // No rule applied, so the pixel is carried over as unsettled for the next sweep. It reports no
  // change, as it may be deep inside a thick ridge and has to wait for its surroundings to be worn
  // down.
  Set(s, o, i, kUnsettled, kUnsettled);
  return false;
}

// False when the sweeps still change something after `passes`.
bool UntilStable(int w0, int h0, std::uint8_t* classes, std::uint8_t* s, std::uint8_t* o, int passes) {
  const int w1 = (w0 + 1) / 2, h1 = (h0 + 1) / 2;
  const auto nb = NeighbourOffsets(w0);
  std::vector<std::uint8_t> changed(static_cast<std::size_t>(w1) * h1, 0);
  for (bool any = true; any;) {
    // The check comes before a sweep, so exactly `passes` sweeps are run before giving up. A field
    // that settles in the last allowed sweep leaves the loop normally and returns true.
    if (passes-- == 0) {
      std::copy(s, s + std::ptrdiff_t{w0} * h0, o);
      return false;
    }
    any = false;
    for (int y1 = 1; y1 < h1 - 1; ++y1)
      for (int x1 = 1; x1 < w1 - 1; ++x1) {
        const int b = y1 * w1 + x1;
        if (classes[b] != kClassNearIntegral && classes[b] != kClassUsable) continue;
        bool block = false;
        for (int y = 2 * y1; y < std::min(h0 - 1, 2 * y1 + 2); ++y)
          for (int x = 2 * x1; x < std::min(w0 - 1, 2 * x1 + 2); ++x) block |= Pixel(s, o, std::ptrdiff_t{y} * w0 + x, nb);
        // The entry of a skipped block is not touched, and needs no reset: a block becomes
        // finished only when it and its neighbours had no change, so its entry is already 0.
        changed[static_cast<std::size_t>(b)] = block;
        any |= block;
      }
    // A block is finished when nothing changed in the 3 x 3 blocks around it. One change there
    // reopens it, because pixels next to the block can alter its masks. This runs after the whole
    // sweep, so blocks do not join or leave halfway through one. Unusable classes are left alone.
    for (int y1 = 0; y1 < h1; ++y1)
      for (int x1 = 0; x1 < w1; ++x1) {
        bool near = false;
        for (int y = std::max(y1 - 1, 0); y <= std::min(y1 + 1, h1 - 1); ++y)
          for (int x = std::max(x1 - 1, 0); x <= std::min(x1 + 1, w1 - 1); ++x) near |= changed[static_cast<std::size_t>(y * w1 + x)] != 0;
        std::uint8_t& c = classes[y1 * w1 + x1];
        if (!(c & kClassUnusable)) c = static_cast<std::uint8_t>((c & ~kClassFinished) | (near ? 0 : kClassFinished));
      }
    std::swap(s, o);
  }
  std::copy(s, s + std::ptrdiff_t{w0} * h0, o);
  return true;
}

}  // namespace plainthinning

TEST(Finger7RidgeSkeleton, PixelActionsMatchThePlainRule) {
  // Every code a sweep meets, and any byte, around line pixels of each code:
  // the decided action writes what the plain rule writes.
  constexpr std::array<std::uint8_t, 10> kCodes{0, 1, 3, 7, 8, 112, 113, 128, 254, 255};
  std::mt19937 random(5113);
  const auto nb = NeighbourOffsets(5);
  for (int round = 0; round < 60000; ++round) {
    std::vector<std::uint8_t> s(25), o(25);
    for (std::uint8_t& v : s) v = round % 4 == 3 ? static_cast<std::uint8_t>(random()) : kCodes[random() % kCodes.size()];
    for (std::uint8_t& v : o) v = static_cast<std::uint8_t>(random());
    // The centre is always a code the rule acts on, since any other would only be copied to the
    // output as valley.
    s[12] = std::array<std::uint8_t, 4>{0, 1, 3, 7}[random() % 4];
    std::vector<std::uint8_t> ps = s, po = o;
    const bool changed = ThinPixel(s.data(), o.data(), 12, nb);
    ASSERT_EQ(changed, plainthinning::Pixel(ps.data(), po.data(), 12, nb)) << "round " << round;
    // Both whole planes are compared, as the rule may also write a neighbour. The output starts
    // with random bytes, so a write that is missing or misplaced is seen.
    ASSERT_EQ(s, ps) << "round " << round;
    ASSERT_EQ(o, po) << "round " << round;
  }
}

// Random thick ridges, outside patches and mixed block classes in a plane
// of the given size; both planes start alike (even rounds) or apart.
struct ThinningCase {
  int w = 0, h = 0;
  std::vector<std::uint8_t> a, b, classes;
};

// Draws rectangles of 2 to 12 pixels a side, clipped at the edges, then flips about one pixel in
// 23 to make holes and specks. Every seventh rectangle is outside, so 14 blobs give two such
// patches and 4 give none. Later rectangles cover earlier ones.
ThinningCase RandomThinningCase(std::mt19937& random, int w, int h, int round, int blobs = 14) {
  ThinningCase c{w, h, {}, {}, {}};
  const std::size_t n = static_cast<std::size_t>(w) * h;
  c.a.assign(n, kValley);
  for (int blob = 0; blob < blobs; ++blob) {
    const int cx = static_cast<int>(random() % w), cy = static_cast<int>(random() % h);
    const int rx = 1 + static_cast<int>(random() % 6), ry = 1 + static_cast<int>(random() % 6);
    const std::uint8_t code = blob % 7 == 6 ? kOutside : kUnsettled;
    for (int y = std::max(cy - ry, 0); y < std::min(cy + ry, h); ++y)
      for (int x = std::max(cx - rx, 0); x < std::min(cx + rx, w); ++x) c.a[static_cast<std::size_t>(y * w + x)] = code;
  }
  for (std::uint8_t& v : c.a)
    if (random() % 23 == 0) v = v == kUnsettled ? kValley : kUnsettled;
  // On odd rounds the second plane is all valley, which would expose a sweep that relies on old
  // bytes there.
  c.b = round % 2 == 0 ? c.a : std::vector<std::uint8_t>(n, kValley);
  c.classes.resize(static_cast<std::size_t>((w + 1) / 2) * ((h + 1) / 2));
  // Repeated entries weight the draw: 8 comes up three times in eight and 2 twice. The remaining
  // classes are not swept at the start and may only be reopened by changes beside them.
  for (std::uint8_t& k : c.classes) k = std::array<std::uint8_t, 8>{8, 8, 8, 2, 2, 9, 16, 4}[random() % 8];
  return c;
}

// Runs the stage on the case; its planes and classes afterwards.
ThinningCase StageThinning(const ThinningCase& c) {
  auto codex = stagetest::EmptyCodex(c.w, c.h);
  EXPECT_EQ(static_cast<std::size_t>(codex->LevelPixels(1)), c.classes.size());
  std::memcpy(codex->AcquireWorkBuffer(1, kPlanePixelClass), c.classes.data(), c.classes.size());
  std::uint8_t* s = codex->AcquireWorkBuffer(0, kPlaneRidgePixels);
  std::uint8_t* o = codex->AcquireWorkBuffer(0, kPlaneRidgePixelsCopy);
  std::memcpy(s, c.a.data(), c.a.size());
  std::memcpy(o, c.b.data(), c.b.size());
  ThinUntilStable(*codex, s, o);
  const std::uint8_t* classes = codex->FindWorkBuffer(1, kPlanePixelClass);
  return {c.w, c.h, {s, s + c.a.size()}, {o, o + c.b.size()}, {classes, classes + c.classes.size()}};
}

TEST(Finger7RidgeSkeleton, ThinningMatchesThePlainPixelRule) {
  std::mt19937 random(77031);
  int changedPixels = 0, stable = 0;
  // The wide, sparse planes hold long stretches of valley blocks between the
  // ridges, and ridge pixels moved into them by the sweep itself.
  struct Size {
    int w, h, blobs;
  };
  for (const auto& [w, h, blobs] : {Size{40, 36, 14}, Size{37, 41, 14}, Size{66, 50, 14}, Size{131, 44, 10},
                                    Size{200, 30, 4}}) {
    for (int round = 0; round < 20; ++round) {
      ThinningCase plain = RandomThinningCase(random, w, h, round, blobs);
      // The stage has to run before the plain sweeps, which overwrite the case in place. The copy
      // of the first plane is kept for the same reason, to count the pixels that thinning changed.
      const ThinningCase stage = StageThinning(plain);
      const std::vector<std::uint8_t> before = plain.a;
      // Some random patterns cycle for ever; the sweep is compared on the others.
      if (!plainthinning::UntilStable(w, h, plain.classes.data(), plain.a.data(), plain.b.data(), 100)) continue;
      ++stable;
      const std::string where = std::to_string(w) + " x " + std::to_string(h) + " round " + std::to_string(round);
      ASSERT_EQ(stage.a, plain.a) << where;
      ASSERT_EQ(stage.b, plain.b) << where;
      ASSERT_EQ(stage.classes, plain.classes) << where;
      for (std::size_t i = 0; i < before.size(); ++i) changedPixels += plain.a[i] != before[i];
    }
  }
  // With 100 rounds in all, more than 40 must settle, or the skipped ones would leave too little
  // compared.
  EXPECT_GT(stable, 40);
  EXPECT_GT(changedPixels, 3000);  // the rounds thin, not only copy
}

// A pattern that cycles for ever ends after the sweep limit, with the planes
// and classes of that many plain sweeps.
TEST(Finger7RidgeSkeleton, ThinningThatNeverSettlesStopsAtItsSweepLimit) {
  // The seed and the first three sizes are those of the test above, so these are the same 60
  // fields, and the ones that test skipped can turn up here.
  std::mt19937 random(77031);
  int cycling = 0;
  for (const auto& [w, h] : {std::pair{40, 36}, std::pair{37, 41}, std::pair{66, 50}}) {
    for (int round = 0; round < 20; ++round) {
      const ThinningCase start = RandomThinningCase(random, w, h, round);
      ThinningCase settled = start;
      // 200 sweeps without rest are taken as the sign of a cycle. The fields are then thinned
      // again from the untouched start, because a cycling result depends on the exact number of
      // sweeps.
      if (plainthinning::UntilStable(w, h, settled.classes.data(), settled.a.data(), settled.b.data(), 200)) continue;
      ++cycling;
      ThinningCase plain = start;
      EXPECT_FALSE(plainthinning::UntilStable(w, h, plain.classes.data(), plain.a.data(), plain.b.data(),
                                               kThinningSweepLimit));
      const ThinningCase stage = StageThinning(start);
      const std::string where = std::to_string(w) + " x " + std::to_string(h) + " round " + std::to_string(round);
      EXPECT_EQ(stage.a, plain.a) << where;
      EXPECT_EQ(stage.b, plain.b) << where;
      EXPECT_EQ(stage.classes, plain.classes) << where;
    }
  }
  EXPECT_GE(cycling, 1) << "no cycling pattern among the cases";
}

TEST(Finger7RidgeSkeleton, ReopeningMatchesItsDefinition) {
  // Random classes (every bit combination the stage meets, repaired blocks
  // sparse or dense, on the borders too) in planes narrower and wider than
  // one scan step.
  struct Size {
    std::int32_t w, h;
  };
  std::mt19937 random(3301);
  for (const Size size : {Size{1, 1}, Size{3, 2}, Size{7, 5}, Size{16, 3}, Size{37, 19}, Size{64, 40}}) {
    for (const unsigned density : {2u, 9u, 40u}) {
      std::vector<std::uint8_t> classes(static_cast<std::size_t>(size.w) * size.h);
      for (std::uint8_t& c : classes) {
        c = std::array<std::uint8_t, 6>{2, 3, 8, 9, 16, 17}[random() % 6];
        if (random() % density == 0) c |= kClassRepaired;
      }
      std::vector<std::uint8_t> want = classes;
      // The blocks to reopen are gathered first and the bits changed afterwards, so clearing one
      // repaired bit cannot hide that repair from the blocks still to be visited.
      std::vector<std::uint8_t> reopen(want.size(), 0);
      for (std::int32_t y1 = 0; y1 < size.h; ++y1)
        for (std::int32_t x1 = 0; x1 < size.w; ++x1) {
          if ((want[static_cast<std::size_t>(y1 * size.w + x1)] & kClassRepaired) == 0) continue;
          for (std::int32_t dy = -1; dy <= 1; ++dy)
            for (std::int32_t dx = -1; dx <= 1; ++dx) {
              const std::int32_t x = x1 + dx, y = y1 + dy;
              if (x >= 0 && y >= 0 && x < size.w && y < size.h) reopen[static_cast<std::size_t>(y * size.w + x)] = 1;
            }
        }
      for (std::size_t b = 0; b < want.size(); ++b) {
        // A block next to a repair, or repaired itself, loses its finished bit unless it is
        // unusable. The repaired bit is cleared everywhere, on unusable blocks too, so a repair
        // reopens its surroundings once.
        if (reopen[b] && (want[b] & kClassUnusable) == 0) want[b] &= static_cast<std::uint8_t>(~kClassFinished);
        want[b] &= static_cast<std::uint8_t>(~kClassRepaired);
      }
      ReopenAroundRepairs(classes.data(), size.w, size.h);
      EXPECT_EQ(classes, want) << size.w << " x " << size.h << ", one in " << density << " repaired";
    }
  }
}

TEST(Finger7RidgeSkeleton, ThickBarsThinToOnePixelLines) {
  for (const int thickness : {1, 3, 5, 6}) {
    auto rows = Blank(48, 32);
    for (int y = 14; y < 14 + thickness; ++y)
      for (int x = 8; x < 40; ++x) rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = '#';
    auto codex = DrawnCodex(rows, 10, 0);
    ThinUntilStable(*codex, codex->FindWorkBuffer(0, kPlaneRidgePixels), codex->FindWorkBuffer(0, kPlaneRidgePixelsCopy));
    const std::uint8_t* a = codex->FindWorkBuffer(0, kPlaneRidgePixels);
    const std::uint8_t* b = codex->FindWorkBuffer(0, kPlaneRidgePixelsCopy);
    int endings = 0, junctions = 0;
    for (int i = 0; i < 48 * 32; ++i) {
      // The planes must agree after thinning, whichever one the last sweep wrote to.
      ASSERT_EQ(a[i], b[i]) << i;
      endings += a[i] == kRidgeEnding;
      junctions += a[i] == kJunction;
      // No unsettled or removed code may be left, as the field has come to rest and each pixel is
      // valley or part of the line.
      EXPECT_TRUE(a[i] == kValley || a[i] == kRidgeEnding || a[i] == kJunction || a[i] == kLinePixel) << int(a[i]);
    }
    EXPECT_EQ(endings, 2) << "thickness " << thickness;
    EXPECT_EQ(junctions, 0) << "thickness " << thickness;
    // The bar covers columns 8 to 39, and thinning may shorten it. Four columns are left out at
    // each end, so every column tested lies in the middle of the line and its pixel must have
    // exactly two neighbours.
    for (int x = 12; x < 36; ++x) {
      int column = 0;
      for (int y = 0; y < 32; ++y)
        if (a[y * 48 + x] <= kLinePixel) {
          ++column;
          EXPECT_EQ(SkeletonNeighbours(a, 48, x, y), 2) << x << "," << y;
        }
      EXPECT_EQ(column, 1) << "thickness " << thickness << " column " << x;
    }
  }
}

TEST(Finger7RidgeSkeleton, UnusableBlocksAreNeverSwept) {
  auto rows = Blank(32, 32);
  for (int y = 10; y < 16; ++y)
    for (int x = 6; x < 26; ++x) rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = '#';
  auto codex = DrawnCodex(rows, 10, 0);
  // This overwrites the classes set by the drawing, so no block is left to sweep and the thick bar
  // must come back byte for byte.
  FillPlane(*codex, 1, kPlanePixelClass, kClassUnusable);
  std::uint8_t* ridges = codex->FindWorkBuffer(0, kPlaneRidgePixels);
  const std::vector<std::uint8_t> before(ridges, ridges + 32 * 32);
  ThinUntilStable(*codex, ridges, codex->FindWorkBuffer(0, kPlaneRidgePixelsCopy));
  EXPECT_EQ(std::vector<std::uint8_t>(ridges, ridges + 32 * 32), before);
}

TEST(Finger7RidgeSkeleton, GapsBetweenAlignedEndingsAreJoined) {
  // Two horizontal one-pixel ridges 4 pixels apart, period 10: joined. The
  // same ridges 15 pixels apart are beyond (period + 1) and stay apart.
  for (const auto& [gap, joined] : {std::pair{4, true}, std::pair{15, false}}) {
    auto rows = Blank(64, 32);
    const int leftEnd = 24, rightStart = leftEnd + gap + 1;
    for (int x = 6; x <= leftEnd; ++x) rows[16][static_cast<std::size_t>(x)] = '#';
    for (int x = rightStart; x < 58; ++x) rows[16][static_cast<std::size_t>(x)] = '#';
    auto codex = DrawnCodex(rows, 10, 0);
    // Joining starts from pixels coded as endings, and the drawing has only unsettled ones, so
    // thinning has to run first. The two assertions after it make sure that the endings lie where
    // the gap was measured: at 24 and 29 for the gap of 4, at 24 and 40 for 15.
    ThinUntilStable(*codex, codex->FindWorkBuffer(0, kPlaneRidgePixels), codex->FindWorkBuffer(0, kPlaneRidgePixelsCopy));
    const std::uint8_t* p = codex->FindWorkBuffer(0, kPlaneRidgePixelsCopy);
    ASSERT_EQ(p[16 * 64 + leftEnd], kRidgeEnding);
    ASSERT_EQ(p[16 * 64 + rightStart], kRidgeEnding);
    JoinRidgeGaps(*codex);
    for (int x = leftEnd + 1; x < rightStart; ++x)
      EXPECT_EQ(p[16 * 64 + x] <= kLinePixel, joined) << "gap " << gap << " x " << x;
  }
}

TEST(Finger7RidgeSkeleton, CrossingsSplitAlongTheOrientation) {
  // Two diagonals crossing at (24, 24); period 8 tries depths 6..1 and
  // succeeds at 6: the ends (24 +- 6, 24 +- 6) are joined by the pairing
  // closer to the orientation: horizontal lines at 20 degrees, vertical ones
  // at 110.
  for (const auto& [orientation, horizontal] : {std::pair{20, true}, std::pair{110, false}}) {
    auto rows = Blank(48, 48);
    for (int d = -12; d <= 12; ++d) {
      rows[static_cast<std::size_t>(24 + d)][static_cast<std::size_t>(24 + d)] = '#';
      rows[static_cast<std::size_t>(24 + d)][static_cast<std::size_t>(24 - d)] = '#';
    }
    auto codex = DrawnCodex(rows, 8, orientation);
    std::uint8_t* p = codex->FindWorkBuffer(0, kPlaneRidgePixelsCopy);
    // The drawn pixels are coded as line and junction by hand. That fixes the crossing at a single
    // known pixel, where thinning would choose the codes itself.
    for (int i = 0; i < 48 * 48; ++i)
      if (p[i] == kUnsettled) p[i] = kLinePixel;
    p[24 * 48 + 24] = kJunction;
    ResolveSkeletonCrossings(*codex);
    // The crossing itself must be cleared, whichever pairing is chosen.
    EXPECT_EQ(p[24 * 48 + 24], kValley);
    for (const int s : {-1, 1}) {
      const int hx = 24, hy = 24 + 6 * s;  // middle of a horizontal joining line
      const int vx = 24 + 6 * s, vy = 24;  // middle of a vertical one
      // With the ends at (18, 30) and (30, 30), a horizontal joining line passes through (24, 30),
      // and a vertical one through (30, 24). Exactly one pair of midpoints may be set: 20 degrees
      // is nearer to 0 than to 90, and 110 is nearer to 90 than to 180.
      EXPECT_EQ(p[hy * 48 + hx] <= kLinePixel, horizontal) << orientation;
      EXPECT_EQ(p[vy * 48 + vx] <= kLinePixel, !horizontal) << orientation;
    }
  }
}

TEST(Finger7RidgeSkeleton, EndingsAreMarkedByTheirDistanceFromTheUsableEdge) {
  // Period 10: an ending within 7 px of the outside area is marked 8; one
  // within 15 px gets 4; one farther away 2.
  struct Case {
    int edgeColumn;  // first outside column right of the ending at x = 30
    std::uint8_t mark;
  };
  for (const Case c : {Case{34, kEndingNearEdge}, Case{42, kMinutiaNearEdge}, Case{60, kMinutiaInside}}) {
    auto rows = Blank(64, 32);
    for (int x = 10; x <= 30; ++x) rows[16][static_cast<std::size_t>(x)] = '#';
    for (auto& row : rows)
      for (int x = c.edgeColumn; x < 64; ++x) row[static_cast<std::size_t>(x)] = 'x';
    auto codex = DrawnCodex(rows, 10, 0);
    std::uint8_t* p = codex->FindWorkBuffer(0, kPlaneRidgePixelsCopy);
    // The line is coded by hand, with an ending at each end, because marking looks for finished
    // codes and no thinning is run here.
    for (int x = 10; x <= 30; ++x) p[16 * 64 + x] = kLinePixel;
    p[16 * 64 + 10] = p[16 * 64 + 30] = kRidgeEnding;
    // The left ending is far from the outside columns unless they come close.
    MarkRidgeEndings(*codex);
    const std::uint8_t* marks = codex->FindWorkBuffer(1, kPlaneEndingMarks);
    const std::uint8_t* blocks = codex->FindWorkBuffer(1, kPlaneSkeletonBlocks);
    const int w1 = codex->LevelWidth(1);
    // The right ending at (30, 16) falls in block (15, 8). Its distances to the outside columns
    // are 34 - 30 = 4, 42 - 30 = 12 and 60 - 30 = 30, one for each of the three marks. The left
    // ending, in block (5, 8), is at least 24 pixels away and keeps the inside mark in all cases.
    EXPECT_EQ(marks[8 * w1 + 15], c.mark) << "edge at " << c.edgeColumn;
    EXPECT_EQ(marks[8 * w1 + 5], kMinutiaInside);
    EXPECT_EQ(marks[8 * w1 + 10], 0);  // line pixels only
    // Blocks that hold skeleton pixels are set to 255 and empty ones to 0, which is a separate
    // plane from the marks: this block has line but no ending.
    EXPECT_EQ(blocks[8 * w1 + 10], 255);
    EXPECT_EQ(blocks[2 * w1 + 10], 0);
    EXPECT_TRUE(codex->FindWorkBuffer(1, kPlanePixelClass)[0] & kClassMarked);
  }
}

TEST(Finger7RidgeSkeleton, GratingSkeletonHasOneLinePerRidge) {
  // Stage 18 and 19 on a grating of period 8 along 0 degrees: one skeleton
  // line per dark ridge, no junction, endings only near the border.
  constexpr int kSide = 96;
  auto codex = stagetest::RidgeCodex(kSide, kSide, stagetest::RidgeGrating(0, 8.0), 0);
  FillPlane(*codex, 1, kPlaneBlockFlags, kFlagUndecided);
  // The classes start at 0, so they have to be worked out by the call under test and cannot come
  // from the set-up.
  FillPlane(*codex, 1, kPlanePixelClass, 0);
  FillPlane(*codex, 1, kPlaneRidgePeriod, 8);
  FillPlane(*codex, 1, kPlaneRidgeResponse, 200);
  ThinRidgeSkeleton(*codex);
  EXPECT_EQ(codex->Stage(), kStageRidgeSkeleton);
  const std::uint8_t* p = codex->FindWorkBuffer(0, kPlaneRidgePixelsCopy);
  int junctions = 0, innerEndings = 0;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      junctions += p[y * kSide + x] == kJunction;
      // The ridges run along x, so they can only end at the left and right borders. Endings within
      // 12 columns of these are allowed.
      if (p[y * kSide + x] == kRidgeEnding && x > 12 && x < kSide - 12) ++innerEndings;
    }
  EXPECT_EQ(junctions, 0);
  EXPECT_EQ(innerEndings, 0);
  for (const int x : {30, 48, 66}) {
    int lines = 0;
    for (int y = 8; y < kSide - 8; ++y) lines += p[y * kSide + x] <= kLinePixel;
    // The 80 rows tested hold 80 / 8 = 10 periods, so a doubled or missing line changes the count.
    EXPECT_EQ(lines, 10) << "column " << x;  // rows 8..87 cross ten ridges
  }
  // The plane of changed blocks is working space for the sweeps and is released, while the ending
  // marks are kept as a result.
  EXPECT_EQ(codex->FindWorkBuffer(1, kPlaneBlockChanged), nullptr);
  EXPECT_NE(codex->FindWorkBuffer(1, kPlaneEndingMarks), nullptr);
}

TEST(Finger7RidgeSkeleton, MissingPlanes) {
  // One plane alone is as insufficient as none. The error must come out as the missing-plane code,
  // and the codex must not claim the skeleton stage afterwards.
  auto codex = stagetest::EmptyCodex(64, 64);
  FillPlane(*codex, 1, kPlaneSmoothingPasses, 0);
  stagetest::ExpectStageCode([&] { ThinRidgeSkeleton(*codex); }, kMissingPlane);
  auto empty = stagetest::EmptyCodex(64, 64);
  stagetest::ExpectStageCode([&] { ThinRidgeSkeleton(*empty); }, kMissingPlane);
  EXPECT_NE(empty->Stage(), kStageRidgeSkeleton);
}

}  // namespace
