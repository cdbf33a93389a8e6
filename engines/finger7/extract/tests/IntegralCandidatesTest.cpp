#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "StageTestSupport.h"
#include "finger7/AngleRoot.h"
#include "wizard77/IntegralCandidates.h"

namespace {

using namespace wizard77;

struct CandidatePlanes {
  explicit CandidatePlanes(int side) : side(side), codex(stagetest::EmptyCodex(side * 8, side * 8)) {
    type = codex->AcquireWorkBuffer(3, kPlaneIntegralType);
    number = codex->AcquireWorkBuffer(3, kPlaneIntegralNumber);
    direction = codex->AcquireWorkBuffer(3, kPlaneIntegralDirection);
    flow = codex->AcquireWorkBuffer(3, kPlaneFlowDirection);
    std::fill(type, type + side * side, 0);
    std::fill(number, number + side * side, kNoNumber);
    std::fill(direction, direction + side * side, 0);
    std::fill(flow, flow + side * side, 0);
  }
  int side;
  std::unique_ptr<Codex> codex;
  std::uint8_t *type, *number, *direction, *flow;
};

TEST(Finger7IntegralCandidates, AtMost240AreNumberedInScanOrderAndNeverOnTheBorder) {
  CandidatePlanes p(20);
  for (int i = 0; i < 400; ++i) p.type[i] = (i % 3 == 0) ? 2 : (i % 3 == 1 ? 8 : 1);  // all 324 inner blocks
  EXPECT_EQ(NumberIntegralCandidates(*p.codex), 240);
  int expected = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const bool inside = x > 0 && y > 0 && x < 19 && y < 19;
      const int want = inside && expected < 240 ? expected++ : kNoNumber;
      ASSERT_EQ(p.number[y * 20 + x], want) << x << "," << y;
    }
  // Candidates beyond 240 keep their type.
  EXPECT_EQ(p.type[18 * 20 + 18], (18 * 20 + 18) % 3 == 0 ? 2 : ((18 * 20 + 18) % 3 == 1 ? 8 : 1));
}

TEST(Finger7IntegralCandidates, SingleCandidatesGetAHaloSharedNeighboursDoNot) {
  CandidatePlanes p(12);
  p.type[5 * 12 + 3] = 2;
  p.direction[5 * 12 + 3] = 77;
  p.type[5 * 12 + 8] = 8;  // 5 apart: separate halos
  p.type[2 * 12 + 2] = 1;
  p.type[2 * 12 + 4] = 1;  // (3, 2) and (3, 3) see two candidates
  NumberIntegralCandidates(*p.codex);
  SpreadCandidateHalo(*p.codex);
  const auto at = [&](const std::uint8_t* plane, int x, int y) { return plane[y * 12 + x]; };
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      if (dx == 0 && dy == 0) continue;
      EXPECT_EQ(at(p.type, 3 + dx, 5 + dy), 2 | kHaloBit) << dx << "," << dy;
      EXPECT_EQ(at(p.number, 3 + dx, 5 + dy), at(p.number, 3, 5));
      EXPECT_EQ(at(p.direction, 3 + dx, 5 + dy), 77);
      EXPECT_EQ(at(p.type, 8 + dx, 5 + dy), 8 | kHaloBit);
    }
  EXPECT_EQ(at(p.type, 3, 2), 0);
  EXPECT_EQ(at(p.type, 3, 3), 0);
  EXPECT_EQ(at(p.number, 3, 3), kNoNumber);
  EXPECT_EQ(at(p.type, 1, 2), 1 | kHaloBit);  // sees only (2, 2)
  EXPECT_EQ(at(p.type, 0, 2), 0);             // border blocks get no halo
}

TEST(Finger7IntegralCandidates, PlanesAreReplicatedOntoLevelsTwoAndOne) {
  CandidatePlanes p(5);  // level 0 of 40 x 40: levels 2 and 1 of 10 x 10 and 20 x 20
  for (int i = 0; i < 25; ++i) p.type[i] = static_cast<std::uint8_t>(i), p.flow[i] = static_cast<std::uint8_t>(100 + i);
  CopyIntegralPlanesDown(*p.codex);
  for (int level = 2; level >= 1; --level) {
    const int shift = 3 - level, w = p.codex->LevelWidth(level);
    const std::uint8_t* type = p.codex->FindWorkBuffer(level, kPlaneIntegralType);
    const std::uint8_t* flow = p.codex->FindWorkBuffer(level, kPlaneFlowDirection);
    ASSERT_NE(type, nullptr);
    for (int y = 0; y < p.codex->LevelHeight(level); ++y)
      for (int x = 0; x < w; ++x) {
        ASSERT_EQ(type[y * w + x], (y >> shift) * 5 + (x >> shift)) << level;
        ASSERT_EQ(flow[y * w + x], 100 + (y >> shift) * 5 + (x >> shift)) << level;
      }
  }
}

}  // namespace

namespace {

using namespace wizard77;

// Level 3 of 12 x 12: block orientation `orientation` everywhere, candidate
// kinds where asked.
struct RefineFixture : CandidatePlanes {
  explicit RefineFixture(std::uint8_t orientation) : CandidatePlanes(12) {
    angle = codex->AcquireWorkBuffer(3, kPlaneBlockAngle);
    std::fill(angle, angle + 144, orientation);
    BuildThinningWeights(codex->histogram);
  }
  std::uint8_t* angle;
};

TEST(Finger7IntegralCandidates, DirectionsTurnTowardTheFlowOfUntypedBlocksOnly) {
  // Weights: curve B rises to about 10 at 10 degrees and falls to 1 at 45.
  EXPECT_EQ(RefineFixture(0).codex->histogram.angle[90], 0);

  RefineFixture turned(20);  // flow at 20 degrees; the core points along +x (0)
  turned.type[5 * 12 + 3] = 2;
  turned.type[8 * 12 + 3] = 2 | kHaloBit;  // a halo block is refined like a candidate
  RefineCandidateDirections(*turned.codex);
  for (const int i : {5 * 12 + 3, 8 * 12 + 3}) {
    EXPECT_GT(turned.direction[i], 0) << i;
    EXPECT_LE(turned.direction[i], 10) << i;  // never past the flow (20 degrees)
  }
  EXPECT_EQ(turned.type[8 * 12 + 3], 2);

  RefineFixture blocked(20);  // every block on the line is typed: nothing is added
  for (int x = 3; x < 12; ++x) blocked.type[5 * 12 + x] = 8;
  RefineCandidateDirections(*blocked.codex);
  EXPECT_EQ(blocked.direction[5 * 12 + 3], 0);

  RefineFixture edge(20);  // pointing out of the level at once: no step, no change
  edge.type[5 * 12 + 11] = 2;
  RefineCandidateDirections(*edge.codex);
  EXPECT_EQ(edge.direction[5 * 12 + 11], 0);
}

}  // namespace

namespace {

using namespace wizard77;

// Level 3 of side x side blocks with flow plane 48 = flow(x, y) and scores 4.
struct ScoreFixture : CandidatePlanes {
  ScoreFixture(int side, const std::function<std::uint8_t(int, int)>& flowOf, std::uint8_t start = 4)
      : CandidatePlanes(side) {
    score = codex->AcquireWorkBuffer(3, kPlaneSingularityScore);
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) flow[y * side + x] = flowOf(x, y), score[y * side + x] = start;
    BuildSingularityWeights(codex->histogram);
  }
  std::uint8_t* score;
};

TEST(Finger7IntegralCandidates, SingularityScoresRiseWhereTheFlowTurnsAround) {
  ScoreFixture uniform(9, [](int, int) { return std::uint8_t{30}; });
  AddSingularityScores(*uniform.codex, 1);
  for (int i = 0; i < 81; ++i) ASSERT_EQ(uniform.score[i], 4) << i;

  const auto radial = [](int x, int y) {
    return static_cast<std::uint8_t>(x == 4 && y == 4 ? 0 : finger7::AngleOfVector(x - 4, y - 4) / 2);
  };
  ScoreFixture whorl(9, radial);
  AddSingularityScores(*whorl.codex, 1);
  EXPECT_GT(whorl.score[4 * 9 + 4], 4 + 40);
  EXPECT_EQ(whorl.score[0], 4);  // the border is never scored

  ScoreFixture full(9, radial, 250);
  AddSingularityScores(*full.codex, 1);
  EXPECT_EQ(full.score[4 * 9 + 4], 255);  // saturates instead of wrapping
}

}  // namespace
