/*
 * Drives the codex's scans over small planes and checks where each callback finds the cursor and
 * how often it is called. A test assigns hooks and filters; during the scan BindPlanes puts plane
 * pointers into the banks, and the driver moves them along with xs, ys (source) and x, y
 * (destination). The hooks compare those pointers with positions computed from the coordinates. A
 * scan ends by resetting its callbacks and banks, even when a callback throws, so hooks have to be
 * assigned again before the next scan.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <numeric>
#include <vector>

#include "wizard77/Codex.h"

namespace {

using namespace wizard77;

// A codex whose level 0 is width x height, with a source plane at `source`
// and a destination plane at `destination` bound into slot 0 of the banks.
struct ScanFixture {
  // Each source byte holds its own index. The largest filled plane has 12 x 12 = 144 pixels, below
  // the 256 where the byte would wrap, so an equal value proves an equal position.
  ScanFixture(int width, int height, int source, int destination) : source_(source), destination_(destination) {
    codex.SetBufferPoolSizes(kPresetC);
    codex.SetupLevels(width, height);
    codex.AllocateWorkBuffers();
    plane = codex.AcquireWorkBuffer(source, 1);
    for (int i = 0; i < codex.LevelPixels(source); ++i) plane[i] = static_cast<std::uint8_t>(i);
  }
  // Call before each scan that reads the banks, because the scan resets BindPlanes. The lambda
  // holds this, so the fixture must stay in place until the scan is over. The destination plane is
  // first acquired inside the scan, which the fresh-buffer count further down relies on.
  void Bind() {
    codex.BindPlanes = [this](std::int32_t, std::int32_t) {
      codex.bank1[0] = plane;
      codex.bank2[0] = codex.AcquireWorkBuffer(destination_, 2);
    };
  }
  Codex codex;
  std::uint8_t* plane;
  int source_, destination_;
};

// State expected after a scan, whether it returned or threw: gates, hooks and binders at their
// defaults and slot 0 of both banks null. OnFreshBuffers is left out because it survives a scan.
void ExpectDefaults(const CBase& c) {
  EXPECT_TRUE(Holds(c.BorderFilter, &GateOne));
  EXPECT_TRUE(Holds(c.BlockFilter, &GateOne));
  EXPECT_TRUE(Holds(c.OnPixel, &NoOpCallback));
  EXPECT_TRUE(Holds(c.OnBorderPixel, &NoOpCallback));
  EXPECT_TRUE(Holds(c.OnBlockEnd, &NoOpCallback));
  EXPECT_TRUE(Holds(c.OnBorderBlockEnd, &NoOpCallback));
  EXPECT_TRUE(Holds(c.FloodFilter, &GateZero));
  EXPECT_TRUE(Holds(c.BindPlanes, &NoOpPair));
  EXPECT_TRUE(Holds(c.BindPlanes2, &NoOpPair));
  EXPECT_TRUE(Holds(c.OnRingPosition, &NoOpPair));
  EXPECT_EQ(c.bank1[0], nullptr);
  EXPECT_EQ(c.bank2[0], nullptr);
}

TEST(Finger7ScanDrivers, BandOneOnThreeByThreeHasEightBorderBlocksAndOneInterior) {
  // Level 0 of 12 x 12 gives level 2 of 3 x 3; f = 4 from level 0.
  for (int mode = 0; mode < 3; ++mode) {
    ScanFixture s(12, 12, 0, 2);
    s.Bind();
    int border = 0, interior = 0, borderEnds = 0, ends = 0;
    std::vector<std::pair<int, int>> interiorPixels;
    // The comma expression counts the call and still returns 0.
    s.codex.OnBorderPixel = [&] { return ++border, 0; };
    s.codex.OnPixel = [&] {
      interiorPixels.emplace_back(s.codex.xs, s.codex.ys);
      EXPECT_EQ(*s.codex.bank1[0], s.plane[s.codex.ys * 12 + s.codex.xs]);
      return ++interior, 0;
    };
    s.codex.OnBorderBlockEnd = [&] { return ++borderEnds, 0; };
    s.codex.OnBlockEnd = [&] {
      EXPECT_EQ(*s.codex.bank1[0], s.plane[4 * 12 + 4]);  // back at the block's top-left
      return ++ends, 0;
    };
    // Arguments are mode, band, destination level, source level. Band 1 makes the outer ring of
    // destination blocks border: 8 of the 9 here, leaving block (1, 1), which covers source pixels
    // 4 to 7 both ways.
    s.codex.ScanWithCallbacks(mode, 1, 2, 0);
    if (mode == 0) {
      EXPECT_EQ(border, 8 * 16);
      EXPECT_EQ(interior, 16);
      EXPECT_EQ(borderEnds, 8);
      EXPECT_EQ(ends, 1);
      EXPECT_EQ(interiorPixels.front(), (std::pair<int, int>{4, 4}));
      EXPECT_EQ(interiorPixels.back(), (std::pair<int, int>{7, 7}));
    } else {  // one call per destination pixel whatever f is
      EXPECT_EQ(border, 8) << mode;
      EXPECT_EQ(interior, 1) << mode;
      EXPECT_EQ(ends + borderEnds, 0) << mode;
    }
    ExpectDefaults(s.codex);
  }
}

TEST(Finger7ScanDrivers, EdgeBlocksAreClampedIntoTheSource) {
  // Level 0 of 10 x 10 and level 2 of 3 x 3: f = 4, the third block is moved left by 2.
  ScanFixture s(10, 10, 0, 2);
  s.Bind();
  std::vector<int> columns, rows, after;
  int lastX = -1;
  // With band 0 no block counts as border, so this hook sees all nine. At block end xs and ys are
  // back at the block's top-left, which makes them the block origins.
  s.codex.OnBlockEnd = [&] {
    columns.push_back(s.codex.xs);
    rows.push_back(s.codex.ys);
    EXPECT_EQ(*s.codex.bank1[0], s.plane[s.codex.ys * 10 + s.codex.xs]);
    return 0;
  };
  s.codex.OnPixel = [&] {
    EXPECT_LT(s.codex.xs, 10);
    EXPECT_LT(s.codex.ys, 10);
    return 0;
  };
  // Runs once per block before its pixels. x going from 2 to 0 marks a new row, and xs must then
  // be 0 rather than a leftover of the shifted third block. Three rows give two such changes.
  s.codex.BlockFilter = [&] {
    if (s.codex.x == 0 && lastX == 2) after.push_back(s.codex.xs);
    lastX = s.codex.x;
    return 1;
  };
  s.codex.ScanWithCallbacks(0, 0, 2, 0);
  // The third block would start at 8 and reach 11, so it starts at 10 - 4 = 6 instead. Source
  // columns and rows 6 and 7 are therefore visited twice.
  EXPECT_EQ(columns, (std::vector<int>{0, 4, 6, 0, 4, 6, 0, 4, 6}));
  EXPECT_EQ(rows, (std::vector<int>{0, 0, 0, 4, 4, 4, 6, 6, 6}));
  EXPECT_EQ(after, (std::vector<int>{0, 0}));  // xs restarts on each row
}

// A filter holding GateZero itself switches its whole class of blocks off, whereas a lambda
// answering 0 is asked per block and is ignored in band 0. On 6 x 5, band 1 has 2 * 6 + 2 * 3 = 18
// border pixels and 4 * 3 = 12 interior ones.
TEST(Finger7ScanDrivers, FiltersAndSentinels) {
  struct Case {
    const char* name;
    int band;
    bool borderSentinel, blockSentinel, blockAnswersZero;
    int borderPixels, interiorPixels;
  };
  // Level 0 of 6 x 5 scanned onto itself (f = 1).
  const Case cases[] = {
      {"band 0, filter answers 0: visited anyway", 0, false, false, true, 0, 30},
      {"band 0, interior sentinel: nothing", 0, false, true, false, 0, 0},
      {"band 1, interior filter answers 0", 1, false, false, true, 18, 0},
      {"band 1, border sentinel", 1, true, false, false, 0, 12},
      {"band 1, interior sentinel", 1, false, true, false, 18, 0},
      {"band 2, both sentinels", 2, true, true, false, 0, 0},
  };
  for (const Case& c : cases) {
    ScanFixture s(6, 5, 0, 0);
    s.Bind();
    int border = 0, interior = 0, borderOffers = 0;
    s.codex.OnBorderPixel = [&] { return ++border, 0; };
    s.codex.OnPixel = [&] {
      EXPECT_EQ(*s.codex.bank1[0], s.plane[s.codex.ys * 6 + s.codex.xs]) << c.name;
      // Acquiring key 2 again returns the buffer already held, so the difference is the cursor's
      // offset in the destination plane.
      EXPECT_EQ(s.codex.bank2[0] - s.codex.AcquireWorkBuffer(0, 2), s.codex.y * 6 + s.codex.x) << c.name;
      return ++interior, 0;
    };
    if (c.borderSentinel) s.codex.BorderFilter = &GateZero;
    else s.codex.BorderFilter = [&] { return ++borderOffers, 1; };
    if (c.blockSentinel) s.codex.BlockFilter = &GateZero;
    else if (c.blockAnswersZero) s.codex.BlockFilter = [] { return 0; };
    s.codex.ScanWithCallbacks(0, c.band, 0, 0);
    EXPECT_EQ(border, c.borderPixels) << c.name;
    EXPECT_EQ(interior, c.interiorPixels) << c.name;
    if (c.borderSentinel) {
      EXPECT_EQ(borderOffers, 0) << c.name;
    }
    ExpectDefaults(s.codex);
  }
}

TEST(Finger7ScanDrivers, ScanLevelRegionOfInterest) {
  ScanFixture s(9, 7, 1, 1);  // level 1 is 5 x 4
  s.Bind();
  // Both corners are inclusive, in pixels of the scanned level: columns 1 to 3 and rows 1 to 2
  // make 6 of 20 pixels, leaving 14 outside. The region outlives the scan, as the second one uses
  // it without setting it again.
  s.codex.SetRegionOfInterest(1, 1, 3, 2);
  int inside = 0, outside = 0;
  s.codex.OnPixel = [&] {
    EXPECT_EQ(*s.codex.bank1[0], s.plane[s.codex.ys * 5 + s.codex.xs]);
    return ++inside, 0;
  };
  s.codex.OnBorderPixel = [&] { return ++outside, 0; };
  s.codex.ScanLevel(1);
  EXPECT_EQ(inside, 6);
  EXPECT_EQ(outside, 14);
  ExpectDefaults(s.codex);

  s.Bind();
  inside = 0;
  s.codex.OnPixel = [&] {
    EXPECT_EQ(*s.codex.bank1[0], s.plane[s.codex.ys * 5 + s.codex.xs]);
    return ++inside, 0;
  };
  // GateZero as the border hook must leave the inside count and the cursor positions unchanged,
  // although the pixels outside are no longer counted.
  s.codex.OnBorderPixel = &GateZero;
  s.codex.ScanLevel(1);
  EXPECT_EQ(inside, (3 - 1 + 1) * (2 - 1 + 1));
  ExpectDefaults(s.codex);
}

TEST(Finger7ScanDrivers, FreshBuffersAndThrowingCallbacks) {
  ScanFixture s(8, 8, 0, 0);
  int fresh = 0;
  s.codex.OnFreshBuffers = [&] { return ++fresh, 0; };
  s.Bind();
  s.codex.ScanWithCallbacks(0, 0, 0, 0);  // key 2 is new
  s.Bind();
  s.codex.ScanWithCallbacks(0, 0, 0, 0);  // key 2 is held
  EXPECT_EQ(fresh, 1);
  EXPECT_NE(s.codex.OnFreshBuffers, nullptr);  // not a reset slot

  // The return after the throw gives the lambda an int result, like the other pixel hooks.
  s.codex.OnPixel = [] { throw ExtractionError(-5, "stage failure"); return 0; };
  EXPECT_THROW(s.codex.ScanWithCallbacks(0, 0, 0, 0), ExtractionError);
  ExpectDefaults(s.codex);
  // Assigned again because the reset after the first exception removed the hook.
  s.codex.OnPixel = [] { throw ExtractionError(-5, "stage failure"); return 0; };
  EXPECT_THROW(s.codex.ScanLevel(0), ExtractionError);
  ExpectDefaults(s.codex);
}

// Banks with several slots bound and the rest null: at every callback each
// bound slot stands at the cursor of its plane, null slots stay null, and
// ScanLevel moves only the first eight.
TEST(Finger7ScanDrivers, EveryBoundSlotFollowsTheCursorAndUnboundSlotsStayNull) {
  struct Case {
    const char* name;
    int mode;  // 0 and 1: ScanWithCallbacks with band 1; 2: ScanLevel
    int width, height, source, destination;
  };
  const Case cases[] = {{"blocks of 4, the last ones clamped", 0, 10, 10, 0, 2},
                        {"one call per destination pixel", 1, 10, 10, 0, 2},
                        {"level scan", 2, 9, 7, 1, 1}};
  // Slots 7 and 8 lie on either side of the limit up to which ScanLevel moves pointers.
  const std::vector<int> bound = {0, 1, 5, 7, 8, 9, 14, 15};
  for (const Case& c : cases) {
    ScanFixture s(c.width, c.height, c.source, c.destination);
    std::array<std::uint8_t*, 16> sources{}, destinations{};
    for (const int k : bound) {
      // Source keys run from 10 to 25 and destination keys from 30 to 45, so the planes stay
      // distinct even when both levels are the same.
      sources[k] = s.codex.AcquireWorkBuffer(c.source, 10 + k);
      destinations[k] = s.codex.AcquireWorkBuffer(c.destination, 30 + k);
    }
    s.codex.BindPlanes = [&](std::int32_t, std::int32_t) { s.codex.bank1 = sources, s.codex.bank2 = destinations; };
    const std::int32_t ws = s.codex.LevelWidth(c.source), wd = s.codex.LevelWidth(c.destination);
    int calls = 0;
    const auto verify = [&] {
      ++calls;
      for (int k = 0; k < 16; ++k) {
        if (sources[k] == nullptr) {
          ASSERT_EQ(s.codex.bank1[k], nullptr) << c.name << " slot " << k;
          ASSERT_EQ(s.codex.bank2[k], nullptr) << c.name << " slot " << k;
          continue;
        }
        const bool moves = c.mode != 2 || k < 8;
        // In a level scan, slots 8 and up stay at the start of their planes, and the moving
        // destination slots use the source offset. In block scans the two differ: in the clamped
        // third block of the first row, xs starts at 6 while x is 2.
        const std::ptrdiff_t source = moves ? std::ptrdiff_t{s.codex.ys} * ws + s.codex.xs : 0;
        const std::ptrdiff_t destination =
            !moves ? 0 : c.mode == 2 ? source : std::ptrdiff_t{s.codex.y} * wd + s.codex.x;
        ASSERT_EQ(s.codex.bank1[k] - sources[k], source) << c.name << " slot " << k;
        ASSERT_EQ(s.codex.bank2[k] - destinations[k], destination) << c.name << " slot " << k;
      }
    };
    // ASSERT_EQ returns without a value, so it needs a void function; this wrapper supplies the
    // hook's result.
    const auto check = [&] { return verify(), 0; };
    s.codex.OnPixel = s.codex.OnBorderPixel = s.codex.OnBlockEnd = s.codex.OnBorderBlockEnd = check;
    if (c.mode == 2) s.codex.ScanLevel(c.source);
    else s.codex.ScanWithCallbacks(c.mode, 1, c.destination, c.source);
    const int pixels = s.codex.LevelPixels(c.source), blocks = s.codex.LevelPixels(c.destination);
    // Mode 0 makes 16 pixel calls and one block-end call for each of 9 blocks, 153 in all. Mode 1
    // makes 9, and the level scan one for each of 5 x 4 = 20 pixels.
    EXPECT_EQ(calls, c.mode == 0 ? 16 * blocks + blocks : c.mode == 1 ? blocks : pixels) << c.name;
  }
}

TEST(Finger7ScanDrivers, SaveAndRestoreRingCursor) {
  Codex codex;
  std::uint8_t pixels[4] = {};
  codex.ring = {pixels + 2, {}, 5, 6};
  codex.SaveCursor(codex.savedCursors[1]);
  // Overwriting the ring in between means the checks pass only if the values come from the saved
  // cursor.
  codex.ring = {pixels, {}, 0, 0};
  codex.RestoreCursor(codex.savedCursors[1]);
  EXPECT_EQ(codex.ring.pointer, pixels + 2);
  EXPECT_EQ(codex.ring.x, 5);
  EXPECT_EQ(codex.ring.y, 6);
}

}  // namespace
