/*
 * Runs the finder over one drawn scene in several modes and prints the heads, candidates and
 * timings for a person to read. The test body sets no expectations of its own, so a run shows
 * behaviour without judging it. The tables are built once and shared, while each mode gets a fresh
 * finder so that no state carries over.
 */
#include <gtest/gtest.h>
#include <chrono>
#include <cstdio>
#include "DrawnHead.h"
#include "FinderFixtures.h"
#include "PlantedPattern.h"
namespace Calder {
namespace {
std::vector<uint8_t> Scene2() {
  struct P { int32_t cx, cy, size, roll; };
  const std::vector<P> faces = {{170, 220, 160, 0}, {440, 150, 80, 30}, {520, 380, 40, 0}};
  auto image = fixtures::NoiseImage(640, 480, 21, 60, 100);
  uint32_t seed = 1;
  // All heads are drawn before the first pattern, so no head can paint over a pattern. A head is
  // 0.72 of its face's size, about 115 pixels for the 160-pixel face.
  for (const P& f : faces) DrawHead(image, 640, 480, f.cx, f.cy, f.size * 0.72, seed++);
  for (const P& f : faces) fixtures::DrawPattern(image, 640, 480, f.cx, f.cy, f.size, f.roll);
  return image;
}
TEST(Explore, Modes) {
  // The tree, networks and yaw set must be in place before the probe detector is built over them,
  // because the quick check is then planted into the yaw set with that detector's help.
  fixtures::OwnedTables t;
  t.tree = fixtures::Build(fixtures::PlantedTree(), fixtures::ZeroChecks(1));
  t.nets = std::make_unique<WindowNetworks>(fixtures::PlantedNets());
  t.yaw = std::make_unique<YawSet>(fixtures::PlantedYawSet(0));
  t.nested = std::make_unique<NestedSet>();
  { CDetectDornInt probe(*t.tree, *t.nets, *t.yaw); fixtures::PlantQuickCheck(*t.yaw, probe); }
  const auto image = Scene2();
  for (int32_t mode : {0, 1, 4, 9}) {
    CDornFinderInt f(t.Set(), PlainKernels{});
    // 9 is a label of this test, not a mode number; it stands for mode 3 with progressive levels.
    // SetMode has to come first, since it puts progressiveLevels back to -1 and maxFacesToFind
    // back to 1.
    if (mode == 9) { f.SetMode(3); f.progressiveLevels = 8; } else f.SetMode(mode);
    f.landmarksFindingMode = 0;
    f.PoseFilter().facesWanted = 3;
    f.maxFacesToFind = 3;
    auto t0 = std::chrono::steady_clock::now();
    const int32_t n = f.FindFacePositions(nullptr, image.data(), 640, 480);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    std::printf("mode %d: %d candidates, heads %d, %ld ms\n", mode, n, f.heads.headCount, static_cast<long>(ms));
    for (int32_t i = 0; i < f.heads.headCount; ++i) {
      const FinderRect& r = f.heads.headBoxes[static_cast<size_t>(i)];
      std::printf("  head %d,%d,%d,%d  w %d..%d\n", r.left, r.top, r.right, r.bottom, f.heads.minWidths[i], f.heads.maxWidths[i]);
    }
    for (int32_t i = 0; i < n; ++i) {
      const PositionDorn& c = f.candidates[static_cast<size_t>(i)];
      // The centre is printed beside the corners so that it can be compared directly with the
      // positions in Scene2, such as 170,220.
      std::printf("  %d,%d,%d,%d c %d,%d yaw %d roll %d sum %d eyes %d check %d\n", c.rect.left, c.rect.top, c.rect.right,
                  c.rect.bottom, (c.rect.left + c.rect.right) / 2, (c.rect.top + c.rect.bottom) / 2, c.pose.yaw, c.pose.roll, c.scoreSum, c.eyesScore, c.checkFaceScore);
    }
    if (mode == 9) {
      auto& s = f.Searcher();
      std::printf("  raw %zu scored %d clusters %d\n", s.rawWindows.size(), s.windowsScored, s.clusterCount);
    }
  }
}
}
}
