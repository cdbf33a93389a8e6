/*
 * Checks how found integrals change the block planes around them. RetraceNearIntegrals starts from
 * the stage-3 copies and traces blocks close to an integral again; StampIntegrals writes kinds and
 * directions into level 3, and SpreadIntegralHalo, which reads those stamps, marks the
 * neighbouring blocks. RefineDirectionsNearIntegrals runs the whole stage, carries the types down
 * to levels 2 and 1 and frees the directional planes. NearCodex supplies the input planes, and
 * RecordingTrace replaces the real tracer, so each block shows by its values whether it was copied
 * or retraced.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <tuple>

#include "StageTestSupport.h"
#include "wizard77/IntegralCandidates.h"
#include "wizard77/IntegralDetection.h"
#include "wizard77/IntegralDirections.h"
#include "wizard77/ReliableRegion.h"

namespace {

using namespace wizard77;

// 160 x 160 pixels (level 3: 20 x 20) with the stage-3 copies and planes
// 9..12 and 32 present.
std::unique_ptr<Codex> NearCodex() {
  auto codex = stagetest::EmptyCodex(160, 160);
  for (int p = 0; p < 4; ++p) {
    std::uint8_t* o = codex->AcquireWorkBuffer(3, kPlaneKeptOrientation + p);
    std::uint8_t* s = codex->AcquireWorkBuffer(3, kPlaneKeptScore + p);
    // The values differ by plane p and stay far below the tracer's 150 + p and 100 + n, so a copy
    // from the wrong plane or an unwanted retrace shows in the result.
    for (int i = 0; i < 400; ++i) o[i] = static_cast<std::uint8_t>(10 + p), s[i] = static_cast<std::uint8_t>(20 + p);
    codex->AcquireWorkBuffer(0, kPlaneDirectionalFirst + p);
  }
  codex->AcquireWorkBuffer(3, kPlaneWorkingOrientation);
  return codex;
}

using TraceCalls = std::map<std::tuple<int, int, int>, int>;  // (p, bx, by) -> n

// The returned callable keeps a reference to calls, so the map must outlive it. The pair it
// returns is score first, orientation second. A second trace of the same block and plane would
// overwrite its entry, so the size of the map counts distinct blocks, not calls.
BlockTrace RecordingTrace(TraceCalls& calls) {
  return [&calls](Codex&, std::uint8_t*, std::int32_t p, std::int32_t bx, std::int32_t by, std::int32_t n) {
    calls[{p, bx, by}] = n;
    return std::pair<std::int32_t, std::int32_t>{100 + n, 150 + p};
  };
}

TEST(Finger7IntegralDirections, BlocksNearAnIntegralAreRetracedWithTheLengthOfTheirDistance) {
  auto codex = NearCodex();
  codex->integrals = {stagetest::Record(kIntegralCore, 100, 100, 0),                 // block (12, 12)
                      stagetest::Record(kIntegralReference, 20, 20, 0)};             // never a centre
  TraceCalls calls;
  RetraceNearIntegrals(*codex, RecordingTrace(calls));
  struct Case {
    int bx, by, distance;  // -1: not retraced
  };
  // The listed values agree with the rounded Euclidean distance in blocks inside a window of four
  // blocks each way: offset (2, 2) is 2.83 and gives 3, (4, 2) is 4.47 and gives 4, while (5, 0)
  // is outside and gives -1. Block (2, 2) holds the reference record and still has no distance.
  const Case cases[] = {{12, 12, 0}, {13, 12, 1}, {13, 13, 1}, {14, 12, 2}, {14, 14, 3}, {15, 12, 3},
                        {16, 12, 4}, {16, 14, 4}, {15, 15, 4}, {16, 15, 5}, {16, 16, 6}, {17, 12, -1},
                        {8, 8, 6},   {2, 2, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(NearestIntegralDistance(*codex, c.bx, c.by), c.distance) << c.bx << "," << c.by;
    for (int p = 0; p < 4; ++p) {
      const std::uint8_t* o = codex->FindWorkBuffer(3, kPlaneDirectionOrientation + p);
      const std::uint8_t* s = codex->FindWorkBuffer(3, kPlaneDirectionScore + p);
      const int i = c.by * 20 + c.bx;
      const auto call = calls.find({p, c.bx, c.by});
      // Having a distance is not enough: (16, 15) at 5 and (16, 16) at 6 lie in the window but
      // keep the copied values.
      if (c.distance >= 0 && c.distance < kNearReach) {
        ASSERT_NE(call, calls.end()) << c.bx << "," << c.by;
        EXPECT_EQ(call->second, NearTraceLength(p, c.distance));
        EXPECT_EQ(o[i], 150 + p);
        EXPECT_EQ(s[i], 100 + call->second);
      } else {
        EXPECT_EQ(call, calls.end()) << c.bx << "," << c.by;
        EXPECT_EQ(o[i], 10 + p);
        EXPECT_EQ(s[i], 20 + p);
      }
    }
  }
  EXPECT_EQ(NearTraceLength(0, 4), 13);
  EXPECT_EQ(NearTraceLength(3, 0), 6);
  // The 12 are the eight offsets of the form (4, 3) or (3, 4) and the four corners (4, 4); 81 - 12
  // = 69 blocks, each traced once for each of the four planes.
  EXPECT_EQ(calls.size(), 4u * 69u);  // 9 x 9 blocks around the core minus the 12 at distance 5 and 6
}

// The direction planes must come out filled even when no block is traced. The reference sits in
// the middle of the image, so taking it for a centre would show up as calls.
TEST(Finger7IntegralDirections, WithoutIntegralsThePlanesAreTheStageThreeCopies) {
  auto codex = NearCodex();
  codex->integrals = {stagetest::Record(kIntegralReference, 80, 80, 0)};
  TraceCalls calls;
  RetraceNearIntegrals(*codex, RecordingTrace(calls));
  EXPECT_TRUE(calls.empty());
  for (int p = 0; p < 4; ++p)
    for (int i = 0; i < 400; ++i) {
      ASSERT_EQ(codex->FindWorkBuffer(3, kPlaneDirectionOrientation + p)[i], 10 + p);
      ASSERT_EQ(codex->FindWorkBuffer(3, kPlaneDirectionScore + p)[i], 20 + p);
    }
}

TEST(Finger7IntegralDirections, IntegralsOnTheImageEdgeAreRemovedBeforeStamping) {
  auto codex = NearCodex();
  // In a 160 pixel image the coordinates 0 and 159 are the edge, so 1..158 survive. The delta at
  // (1, 158) is the closest allowed case and lands in block (0, 19).
  codex->integrals = {stagetest::Record(kIntegralCore, 0, 50, 7),    stagetest::Record(kIntegralDelta, 159, 50, 7),
                      stagetest::Record(kIntegralWhorl, 60, 61, 9),  stagetest::Record(kIntegralDelta, 60, 0, 7),
                      stagetest::Record(kIntegralCore, 60, 159, 7),  stagetest::Record(kIntegralReference, 0, 0, 3),
                      stagetest::Record(kIntegralDelta, 1, 158, 11)};
  StampIntegrals(*codex);
  ASSERT_EQ(codex->integrals.size(), 3u);
  EXPECT_EQ(codex->integrals[0].b[kKindByte], kIntegralWhorl);
  EXPECT_EQ(codex->integrals[1].b[kKindByte], kIntegralReference);  // other kinds stay untouched
  EXPECT_EQ(codex->integrals[2].x, 1);
  EXPECT_EQ(codex->integralCount, 3);
  const std::uint8_t* type = codex->FindWorkBuffer(3, kPlaneIntegralType);
  const std::uint8_t* direction = codex->FindWorkBuffer(3, kPlaneIntegralDirection);
  int typed = 0;
  // Two of the three remaining records are stamped; the reference stays in the list but leaves no
  // type in the plane.
  for (int i = 0; i < 400; ++i) typed += type[i] != 0;
  EXPECT_EQ(typed, 2);
  EXPECT_EQ(type[7 * 20 + 7], kIntegralWhorl);
  EXPECT_EQ(direction[7 * 20 + 7], 9);
  EXPECT_EQ(type[19 * 20 + 0], kIntegralDelta);
}

// SpreadIntegralHalo as first written: the stage callback on every ring
// position of the cursor's walk.
void SpreadIntegralHaloByCallback(Codex& codex) {
  std::uint8_t* type = codex.FindWorkBuffer(3, kPlaneIntegralType);
  std::uint8_t* direction = codex.FindWorkBuffer(3, kPlaneIntegralDirection);
  const int w = codex.LevelWidth(3), h = codex.LevelHeight(3);
  int count = 0;
  std::uint8_t lastType = 0, lastDirection = 0;
  // The walk calls this at each ring position with the cursor already moved there. It captures
  // locals by reference, hence the ResetCallbacks before the function returns.
  codex.OnRingPosition = [&](std::int32_t, std::int32_t index) {
    const std::uint8_t t = *codex.ring.pointer;
    // A type with the halo bit set is none of the three kinds, so halos written earlier in the
    // scan do not spread further.
    if (t != 1 && t != 2 && t != 8) return;
    // Index 0..7 is the ring of direct neighbours. A core or delta adds 1 there and nothing
    // farther out, a whorl adds 8 anywhere, so a core next to a whorl gives 9 and no halo.
    count += t == kIntegralWhorl ? 8 : index < 8 ? 1 : 0;
    // Set for each typed position, including an outer core or delta that adds nothing to count:
    // the halo takes the type visited last.
    lastType = t;
    lastDirection = *codex.ring.companions[0];
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int i = y * w + x;
      // Any non-empty block keeps its content, be it a stamp, an earlier halo or another kind.
      if (type[i] != 0) continue;
      // Only count needs a reset: a count of 1 or 8 implies that this walk has set lastType and
      // lastDirection.
      count = 0;
      // The direction plane travels as companion 0, so the callback reads type and direction at
      // the same block.
      codex.ring = {type + i, {direction + i, nullptr, nullptr, nullptr}, x, y, 3};
      codex.WalkNeighbourRing(3, 1, kNearHaloRingClass);
      if (count != 1 && count != 8) continue;
      type[i] = static_cast<std::uint8_t>(lastType | kHaloBit);
      direction[i] = lastDirection;
    }
  codex.ResetCallbacks();
}

TEST(Finger7IntegralDirections, HaloMatchesTheCallbackWalkOnRandomPlanes) {
  // Seeded sparse and dense types (the three kinds, others and empty
  // blocks), edges included; halos written early in the scan are seen by
  // later rings in both.
  std::mt19937 random(88);
  int halos = 0;
  for (const int density : {3, 10, 30}) {
    auto mine = NearCodex(), reference = NearCodex();
    for (Codex* c : {mine.get(), reference.get()}) {
      c->AcquireWorkBuffer(3, kPlaneIntegralType);
      c->AcquireWorkBuffer(3, kPlaneIntegralDirection);
    }
    for (int i = 0; i < 400; ++i) {
      // The raw generator output is fixed by the C++ standard, unlike that of the distributions,
      // so the seed gives the same planes on every platform. Drawing outside the inner loop gives
      // both codices equal input.
      const int draw = static_cast<int>(random() % 100);
      const std::uint8_t kinds[] = {1, 2, 8, 4, 2 | kHaloBit};
      const std::uint8_t t = draw < density ? kinds[random() % 5] : 0;
      const auto d = static_cast<std::uint8_t>(random() % 180);
      for (Codex* c : {mine.get(), reference.get()}) {
        c->FindWorkBuffer(3, kPlaneIntegralType)[i] = t;
        c->FindWorkBuffer(3, kPlaneIntegralDirection)[i] = d;
      }
    }
    SpreadIntegralHalo(*mine);
    SpreadIntegralHaloByCallback(*reference);
    for (const int key : {kPlaneIntegralType, kPlaneIntegralDirection})
      for (int i = 0; i < 400; ++i)
        ASSERT_EQ(mine->FindWorkBuffer(3, key)[i], reference->FindWorkBuffer(3, key)[i])
            << density << " plane " << key << " block " << i;
    for (int i = 0; i < 400; ++i) halos += (mine->FindWorkBuffer(3, kPlaneIntegralType)[i] & kHaloBit) != 0;
  }
  // Guards against a comparison that passes merely because neither version wrote anything.
  EXPECT_GT(halos, 40);
}

TEST(Finger7IntegralDirections, HaloCountsCoresNearbyAndWhorlsAnywhereOnTheRing) {
  auto codex = NearCodex();
  codex->integrals = {stagetest::Record(kIntegralCore, 44, 44, 30),    // block (5, 5)
                      stagetest::Record(kIntegralWhorl, 60, 44, 40),   // block (7, 5)
                      stagetest::Record(kIntegralDelta, 124, 124, 50)}; // block (15, 15)
  StampIntegrals(*codex);
  // Has to follow the stamping, since the halo is derived from the stamped types alone.
  SpreadIntegralHalo(*codex);
  const std::uint8_t* type = codex->FindWorkBuffer(3, kPlaneIntegralType);
  const std::uint8_t* direction = codex->FindWorkBuffer(3, kPlaneIntegralDirection);
  const auto at = [&](int x, int y) { return std::pair<int, int>{type[y * 20 + x], direction[y * 20 + x]}; };
  EXPECT_EQ(at(6, 5), (std::pair<int, int>{0, 0}));              // core (1) and whorl (8): 9
  EXPECT_EQ(at(4, 5), (std::pair<int, int>{2 | kHaloBit, 30}));  // the core only: the whorl is three blocks away
  EXPECT_EQ(at(9, 5), (std::pair<int, int>{1 | kHaloBit, 40}));  // the whorl two blocks away only
  EXPECT_EQ(at(8, 6), (std::pair<int, int>{1 | kHaloBit, 40}));
  EXPECT_EQ(at(3, 5), (std::pair<int, int>{0, 0}));              // a core two blocks away adds nothing
  // A delta counts like a core: each direct neighbour, diagonal ones included, sees exactly 1.
  // Block (17, 15) is two away and stays empty.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{14, 14}, {16, 16}, {15, 14}, {16, 15}})
    EXPECT_EQ(at(x, y), (std::pair<int, int>{8 | kHaloBit, 50})) << x << "," << y;
  EXPECT_EQ(at(17, 15), (std::pair<int, int>{0, 0}));
  EXPECT_EQ(at(15, 15), (std::pair<int, int>{8, 50}));
}

TEST(Finger7IntegralDirections, TheStageCarriesTheTypesDownAndFreesTheDirectionalPlanes) {
  auto codex = NearCodex();
  codex->integrals = {stagetest::Record(kIntegralDelta, 84, 84, 50)};  // block (10, 10)
  codex->patternClass = 0x02;
  codex->classWord = 0;
  TraceCalls calls;
  RefineDirectionsNearIntegrals(*codex, RecordingTrace(calls));
  EXPECT_EQ(codex->Stage(), kStageIntegralDirections);
  EXPECT_EQ(codex->classWord, MergeClassByte(0, 0x02));
  // The tracer works on these level 0 planes, so they can go only after the last retrace.
  for (int p = 0; p < 4; ++p) EXPECT_EQ(codex->FindWorkBuffer(0, kPlaneDirectionalFirst + p), nullptr);
  for (int level = 1; level <= 3; ++level) {
    const std::uint8_t* open = codex->FindWorkBuffer(level, kPlaneOpenMask);
    ASSERT_NE(open, nullptr);
    // The last pixel is probed to show that the mask is filled to the end of each level.
    EXPECT_EQ(open[codex->LevelPixels(level) - 1], 255);
  }
  for (int level = 1; level <= 2; ++level) {
    const std::uint8_t* type = codex->FindWorkBuffer(level, kPlaneIntegralType);
    const std::uint8_t* direction = codex->FindWorkBuffer(level, kPlaneIntegralDirection);
    // A level 3 block is scale x scale pixels here: 2 at level 2 and 4 at level 1. Block 10 then
    // starts at 40 on level 1, and the first check reads its last column, 43.
    const int scale = 1 << (3 - level), w = codex->LevelWidth(level);
    EXPECT_EQ(type[(10 * scale) * w + 10 * scale + scale - 1], 8) << level;
    EXPECT_EQ(direction[(10 * scale) * w + 10 * scale], 50) << level;
    EXPECT_EQ(type[(11 * scale) * w + 11 * scale], 8 | kHaloBit) << level;
    EXPECT_EQ(type[0], 0) << level;
  }
}

}  // namespace
