/*
 * Tests how integral candidates are found, numbered, refined and thinned out on level-3 block
 * planes. Fixtures lay down synthetic orientation fields or hand-placed candidates, and the tests
 * call single steps or the whole stage, MarkIntegralCandidates. The steps communicate through
 * shared planes in the Codex: a type per block (2 core, 8 delta, 1 whorl, plus a halo bit), a
 * candidate number, a direction and a score. Steps called alone need their planes and weight
 * tables prepared first, which is the fixtures' job. Directions are stored in units of 2 degrees
 * so that a full turn fits a byte, while block orientations are in whole degrees.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "StageTestSupport.h"
#include "finger7/AngleRoot.h"
#include "wizard77/Angles.h"
#include "wizard77/IntegralCandidates.h"
#include "wizard77/StrengthPeaks.h"

namespace {

using namespace wizard77;

// A square grid of side x side blocks; level 0 is eight times as wide because level 3 halves it
// three times. The raw pointers refer to buffers owned by codex and are valid only as long as it
// keeps them. Numbers start as kNoNumber and not 0, since 0 is the first candidate's number.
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
      // The count moves on for inner blocks alone, in row order. There are 18 inner blocks per
      // row, so 240 are used up after 13 full rows and 6 blocks of row 14.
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
  // Numbering has to come first, because the halo copies the candidate's number along with its
  // type and direction.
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
  // With candidates at x = 2 and x = 4, the blocks of column 3 touch both. Such a block could
  // belong to either, so it is left untyped and unnumbered.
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
    // A block of level 3 covers 2 x 2 pixels on level 2 and 4 x 4 on level 1, so coordinates are
    // shifted by 1 or 2. On level 1, pixel (13, 6) maps to block (3, 1), which has type 8 and flow
    // 108.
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
  // The angle plane is separate from the flow plane of the base and is given in degrees. The
  // weight tables are built here because the tests call the refinement directly, outside the
  // stage.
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

  // The plane value 20 means 20 degrees, while a stored direction counts in steps of 2 degrees.
  // That is why the limit checked below is 10.
  RefineFixture turned(20);  // flow at 20 degrees; the core points along +x (0)
  turned.type[5 * 12 + 3] = 2;
  turned.type[8 * 12 + 3] = 2 | kHaloBit;  // a halo block is refined like a candidate
  RefineCandidateDirections(*turned.codex);
  for (const int i : {5 * 12 + 3, 8 * 12 + 3}) {
    EXPECT_GT(turned.direction[i], 0) << i;
    EXPECT_LE(turned.direction[i], 10) << i;  // never past the flow (20 degrees)
  }
  // Refinement also takes the halo bit off, so later steps see a plain core here and can no longer
  // tell halo blocks from their candidate by type. The shared number still links them.
  EXPECT_EQ(turned.type[8 * 12 + 3], 2);

  RefineFixture blocked(20);  // every block on the line is typed: nothing is added
  // The line starts at the candidate and follows its direction, 0, along the row to the edge. The
  // flow on it is still 20 degrees, so an unchanged direction can come only from the blocks being
  // typed.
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
  // The starting score is a parameter so that a test can begin close to 255. Starting at 4 rather
  // than 0 lets the tests tell an untouched block from one that was cleared.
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
  // Parallel flow has no turn anywhere, so nothing may be added to any block.
  for (int i = 0; i < 81; ++i) ASSERT_EQ(uniform.score[i], 4) << i;

  const auto radial = [](int x, int y) {
    // Halving turns 0 to 359 degrees into a byte. The centre has no direction of its own and is
    // set to 0 without calling AngleOfVector on a zero vector.
    return static_cast<std::uint8_t>(x == 4 && y == 4 ? 0 : finger7::AngleOfVector(x - 4, y - 4) / 2);
  };
  ScoreFixture whorl(9, radial);
  AddSingularityScores(*whorl.codex, 1);
  EXPECT_GT(whorl.score[4 * 9 + 4], 4 + 40);
  EXPECT_EQ(whorl.score[0], 4);  // the border is never scored

  // The same field adds more than 40 at the centre, so starting from 250 the sum is bound to pass
  // 255.
  ScoreFixture full(9, radial, 250);
  AddSingularityScores(*full.codex, 1);
  EXPECT_EQ(full.score[4 * 9 + 4], 255);  // saturates instead of wrapping
}

}  // namespace

namespace {

using namespace wizard77;

// Level-3 planes 32/33 (the same field), 114 and 128 of a side x side grid.
std::unique_ptr<Codex> SingularityFieldCodex(int side, const std::function<int(int, int)>& orientation) {
  auto codex = stagetest::EmptyCodex(side * 8, side * 8);
  std::uint8_t* a = codex->AcquireWorkBuffer(3, kPlaneBlockAngle);
  std::uint8_t* b = codex->AcquireWorkBuffer(3, 32);
  std::uint8_t* s = codex->AcquireWorkBuffer(3, kPlaneCleanStrength);
  std::uint8_t* flags = codex->AcquireWorkBuffer(3, 128);
  std::fill(flags, flags + side * side, 0);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      // The raw angle may be negative or above 179: a delta field at 350 degrees gives -175, the
      // same orientation as 5. Normalising before the cast keeps the value meaningful in a byte.
      a[y * side + x] = b[y * side + x] = static_cast<std::uint8_t>(NormaliseAngle180(orientation(x, y)));
      s[y * side + x] = 100;
    }
  return codex;
}

// Orientation field around (cx, cy): theta = factor * phi + offset.
std::function<int(int, int)> Singularity(int cx, int cy, int numerator, int denominator, int offset) {
  // Captures by value, so the returned function remains usable after the arguments are gone.
  return [=](int x, int y) {
    if (x == cx && y == cy) return offset;
    const int phi = finger7::AngleOfVector(x - cx, y - cy);
    // Multiplying before dividing matters, because 1 / 2 on its own would be 0 in integers and
    // flatten the core field.
    return numerator * phi / denominator + offset;
  };
}

TEST(Finger7IntegralCandidates, PoincareTypesTheCentreOfCoreDeltaAndWhorlFields) {
  struct Case {
    const char* name;
    int numerator, denominator, offset;
    std::uint8_t type;
  };
  // The factor tells how far the orientation turns on one trip round the centre: +180 degrees for
  // a core, -180 for a delta, 360 for a whorl. The offset of 90 turns the spokes of the radial
  // field into circles, and both count as type 1.
  const Case cases[] = {{"core", 1, 2, 0, 2}, {"delta", -1, 2, 0, 8}, {"whorl", 1, 1, 90, 1}, {"radial", 1, 1, 0, 1}};
  for (const Case& c : cases) {
    auto codex = SingularityFieldCodex(15, Singularity(7, 7, c.numerator, c.denominator, c.offset));
    // The whole stage is not run here, so the planes that MarkFlowDirections writes are created
    // and cleared by hand; leftovers would look like typed blocks.
    for (int key : {kPlaneIntegralType, kPlaneIntegralDirection, kPlaneFlowDirection}) {
      std::uint8_t* plane = codex->AcquireWorkBuffer(3, key);
      std::fill(plane, plane + 225, 0);
    }
    BuildSingularityWeights(codex->histogram);
    MarkFlowDirections(*codex, 2);
    const std::uint8_t* type = codex->FindWorkBuffer(3, kPlaneIntegralType);
    EXPECT_EQ(type[7 * 15 + 7], c.type) << c.name;
    for (int i = 0; i < 225; ++i) {
      const int x = i % 15, y = i / 15;
      // Blocks within three of the centre may be typed too, since the turn is also visible from
      // there. Farther out the field is smooth and must stay untyped.
      if (std::max(std::abs(x - 7), std::abs(y - 7)) >= 4) {
        EXPECT_EQ(type[i], 0) << c.name << " " << x << "," << y;
      }
    }
  }
}

TEST(Finger7IntegralCandidates, BorderBlocksAreNeverTyped) {
  // The singular points lie on the border itself, on the left, top and right edges and in one
  // corner, where a type would be most likely to appear.
  for (const auto& [cx, cy] : std::vector<std::pair<int, int>>{{0, 7}, {7, 0}, {14, 14}, {14, 3}}) {
    auto codex = SingularityFieldCodex(15, Singularity(cx, cy, 1, 2, 0));
    MarkIntegralCandidates(*codex);
    const std::uint8_t* type = codex->FindWorkBuffer(3, kPlaneIntegralType);
    // Walks the top, bottom, left and right edges at once; the corners are visited twice, which
    // does no harm.
    for (int i = 0; i < 15; ++i)
      for (int j : {i, 14 * 15 + i, i * 15, i * 15 + 14}) EXPECT_EQ(type[j], 0) << cx << "," << cy << " block " << j;
  }
}

// A core or delta field leaves one numbered candidate (with its halo) of its
// type next to the singular block; a whorl field leaves a whorl there (a
// core beside it is left for the merge of integral detection).
TEST(Finger7IntegralCandidates, TheStageLeavesACandidateAtEachSingularity) {
  struct Case {
    const char* name;
    std::function<int(int, int)> field;
    std::uint8_t type;
    bool alone;
  };
  const Case cases[] = {{"core", Singularity(8, 9, 1, 2, 0), 2, true},
                        {"delta", Singularity(8, 9, -1, 2, 0), 8, true},
                        {"whorl", Singularity(8, 9, 1, 1, 90), 1, false}};
  for (const Case& c : cases) {
    auto codex = SingularityFieldCodex(18, c.field);
    MarkIntegralCandidates(*codex);
    EXPECT_EQ(codex->Stage(), kStageIntegralCandidates);
    // Score and flood stamps are scratch planes of this stage, so their buffers have to be back in
    // the pool when it ends.
    EXPECT_EQ(codex->FindWorkBuffer(3, kPlaneSingularityScore), nullptr);
    EXPECT_EQ(codex->FindWorkBuffer(3, kPlaneFloodStamp), nullptr);
    const std::uint8_t* type = codex->FindWorkBuffer(3, kPlaneIntegralType);
    const std::uint8_t* number = codex->FindWorkBuffer(3, kPlaneIntegralNumber);
    // Numbers are collected rather than blocks, because a candidate and its halo cover up to nine
    // blocks but share one number. One entry in ofType therefore means one candidate of that type.
    std::set<int> numbers, ofType;
    int nearest = 99;
    for (int i = 0; i < 18 * 18; ++i) {
      if (type[i] == 0) continue;
      // The larger of the column and row distances, so a distance of 1 means the singular block or
      // one of its eight neighbours.
      const int distance = std::max(std::abs(i % 18 - 8), std::abs(i / 18 - 9));
      EXPECT_LE(distance, 2) << c.name << " block " << i;
      numbers.insert(number[i]);
      if (type[i] == c.type) ofType.insert(number[i]), nearest = std::min(nearest, distance);
    }
    EXPECT_EQ(ofType.size(), 1u) << c.name;
    EXPECT_LE(nearest, 1) << c.name;
    if (c.alone) {
      // Equal to {0} rather than merely one entry: numbering starts at 0, and no typed block may
      // be left without a number.
      EXPECT_EQ(numbers, std::set<int>{0}) << c.name;
    }
    for (int level : {2, 1}) EXPECT_NE(codex->FindWorkBuffer(level, kPlaneIntegralType), nullptr);
  }
}

// Planes 129, 37, 240 and 241 for the suppression floods.
struct FloodPlanes {
  // Stamps start at 0, which stands for a block that no flood has entered; floods count from 1.
  explicit FloodPlanes(int side) : side(side), codex(stagetest::EmptyCodex(side * 8, side * 8)) {
    type = Fill(kPlaneIntegralType, 0);
    direction = Fill(kPlaneIntegralDirection, 0);
    score = Fill(kPlaneSingularityScore, 0);
    Fill(kPlaneFloodStamp, 0);
  }
  std::uint8_t* Fill(int key, std::uint8_t value) {
    std::uint8_t* plane = codex->AcquireWorkBuffer(3, key);
    std::fill(plane, plane + side * side, value);
    return plane;
  }
  // Score comes before direction in the arguments, and the direction may be left out for types
  // whose direction plays no part.
  void Put(int x, int y, std::uint8_t t, std::uint8_t s, std::uint8_t d = 0) {
    type[y * side + x] = t;
    score[y * side + x] = s;
    direction[y * side + x] = d;
  }
  int side;
  std::unique_ptr<Codex> codex;
  std::uint8_t *type, *direction, *score;
};

TEST(Finger7IntegralCandidates, SuppressionKeepsTheBestOfEachFlood) {
  struct Case {
    const char* name;
    std::uint8_t firstType, secondType;
    std::uint8_t firstDirection, secondDirection;
    std::uint8_t firstScore, secondScore, between;  // between: score of the block joining them
    bool firstKept, secondKept;
  };
  // Two candidates sit two blocks apart and can meet only through the block between. A flood
  // enters blocks with at least 62 percent of its own start score: from 50 that is 31, so a
  // joining score of 30 keeps both and 31 lets the first flood reach the stronger one. Floods join
  // equal types only, and cores only if their directions differ by less than 120 degrees, stored
  // as 60.
  const Case cases[] = {
      {"weaker core removed", 2, 2, 0, 0, 50, 60, 60, false, true},
      {"stronger first stays", 2, 2, 0, 0, 60, 50, 60, true, false},
      {"tie: the later wins", 1, 1, 0, 0, 60, 60, 60, false, true},
      {"cores 120 degrees apart", 2, 2, 0, 60, 50, 60, 60, true, true},
      {"cores 118 degrees apart", 2, 2, 0, 59, 50, 60, 60, false, true},
      {"deltas ignore direction", 8, 8, 0, 60, 50, 60, 60, false, true},
      {"core and delta", 2, 8, 0, 0, 50, 60, 60, true, true},
      {"gap below 62 percent", 1, 1, 0, 0, 50, 60, 30, true, true},
      {"gap at 62 percent", 1, 1, 0, 0, 50, 60, 31, false, true},
  };
  for (const Case& c : cases) {
    FloodPlanes p(10);
    p.Put(3, 4, c.firstType, c.firstScore, c.firstDirection);
    p.Put(4, 4, 0, c.between);
    p.Put(5, 4, c.secondType, c.secondScore, c.secondDirection);
    // The stamp counter belongs to the caller and is passed by reference; it starts at 0 together
    // with the cleared stamp plane.
    std::int32_t stamp = 0;
    SuppressWeakerCandidates(*p.codex, stamp);
    EXPECT_EQ(p.type[4 * 10 + 3] != 0, c.firstKept) << c.name;
    EXPECT_EQ(p.type[4 * 10 + 5] != 0, c.secondKept) << c.name;
    if (c.firstKept != c.secondKept) {
      const int winner = c.firstKept ? 4 * 10 + 3 : 4 * 10 + 5;
      // The survivor gains one point for the rival it removed. Where both stay, neither has won
      // and the scores are not checked.
      EXPECT_EQ(p.score[winner], (c.firstKept ? c.firstScore : c.secondScore) + 1) << c.name;
    }
  }
}

// After 254 floods the stamps start again at 1: a block stamped 2 by the
// second flood must not block the 256th.
TEST(Finger7IntegralCandidates, RestartedFloodStampsDoNotBlockLaterFloods) {
  FloodPlanes p(40);
  p.Put(1, 1, 1, 200);  // flood 1: a whorl whose floods never enter cores
  p.Put(2, 1, 2, 120);  // flood 2: a core that stamps the whole chain with 2
  // A score of 130 is above 62 percent of both cores' scores, 120 and 100, so either flood can run
  // the full length of the column.
  for (int y = 2; y <= 38; ++y) p.Put(1, y, 0, 130);  // the chain down column 1
  int isolated = 0;     // floods 3..255: deltas with no neighbour to enter
  // Each row takes 18 deltas, so 253 of them fill 14 rows and put one more in row 29. All come
  // before row 32 in scan order, which makes the last core the 256th flood. The empty blocks
  // between them have score 0 and keep the floods from spreading.
  for (int y = 1; isolated < 253; y += 2)
    for (int x = 4; x <= 38 && isolated < 253; x += 2, ++isolated) p.Put(x, y, 8, 100);
  p.Put(2, 32, 2, 100);  // flood 256 (stamp 2 again): reaches the stronger core only through the chain
  std::int32_t stamp = 0;
  // One candidate is removed: the core at (2, 32) with score 100 loses to the one at (2, 1), whose
  // score goes from 120 to 121. Were the old 2s still in the chain, the flood would take it as
  // already visited, stop at once and leave both cores.
  EXPECT_EQ(SuppressWeakerCandidates(*p.codex, stamp), 1);
  EXPECT_EQ(p.type[32 * 40 + 2], 0);
  EXPECT_EQ(p.score[1 * 40 + 2], 121);
  EXPECT_EQ(p.type[1 * 40 + 1], 1);
}

}  // namespace
