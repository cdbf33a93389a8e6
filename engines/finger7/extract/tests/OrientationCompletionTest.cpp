#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "StageTestSupport.h"
#include "wizard77/Angles.h"
#include "wizard77/IntegralCandidates.h"
#include "wizard77/IntegralDetection.h"
#include "wizard77/IntegralDirections.h"
#include "wizard77/OrientationCompletion.h"
#include "wizard77/ReliableRegion.h"
#include "wizard77/StrengthPeaks.h"

namespace {

using namespace wizard77;

// The level-3 planes stage 11 reads, side x side blocks: orientation and
// per-direction planes all `orientation`, scores `score`, flags `flags`.
struct CompletionPlanes {
  CompletionPlanes(int side, std::uint8_t orientation, std::uint8_t flags, std::uint8_t score = 100)
      : side(side), codex(stagetest::EmptyCodex(side * 8, side * 8)) {
    working = Fill(kPlaneWorkingOrientation, orientation);
    strength = Fill(kPlaneChosenStrength, score);
    this->flags = Fill(kPlaneBlockFlags, flags);
    type = Fill(kPlaneIntegralType, 0);
    direction = Fill(kPlaneIntegralDirection, 0);
    final = Fill(kPlaneFinalOrientation, orientation);
    state = Fill(kPlaneFillState, kUnknown);
    for (int p = 0; p < 4; ++p) {
      Fill(kPlaneDirectionOrientation + p, orientation);
      Fill(kPlaneDirectionScore + p, score);
    }
    BuildCompletionWeights(codex->histogram);
  }
  std::uint8_t* Fill(int key, std::uint8_t value) {
    std::uint8_t* plane = codex->AcquireWorkBuffer(3, key);
    std::fill(plane, plane + side * side, value);
    return plane;
  }
  int At(int x, int y) const { return y * side + x; }
  int side;
  std::unique_ptr<Codex> codex;
  std::uint8_t *working, *strength, *flags, *type, *direction, *final, *state;
};

TEST(Finger7OrientationCompletion, AcceptanceTableAndPatternDirections) {
  struct Entry {
    int mask, value;
  };
  const Entry entries[] = {{0, 0},    {1, 0},     {5, 0},     {7, 26},    {15, 27},  {17, 20},   {48 + 8, 16},
                           {85, 66},  {111, 73},  {123, 67},  {170, 64},  {183, 75}, {189, 77},  {211, 47},
                           {222, 79}, {237, 71},  {240, 19},  {246, 65},  {255, 64}, {128 + 3, 24}};
  for (const Entry& e : entries) EXPECT_EQ(kNeighbourAcceptance[e.mask], e.value) << e.mask;
  EXPECT_EQ(std::count(kNeighbourAcceptance.begin(), kNeighbourAcceptance.end(), 0), 113);
  EXPECT_EQ(PatternDirection(20), 90);  // low four bits 4: 4 x 22.5
  EXPECT_EQ(PatternDirection(27), 247);
  EXPECT_EQ(PatternDirection(64), 0);
}

TEST(Finger7OrientationCompletion, ProjectionReadsRadius254ForAScoreOf255) {
  const CWork tables;
  EXPECT_EQ(ProjectedScore(tables, 255, 0), 254);
  EXPECT_EQ(ProjectedScore(tables, 254, 0), 254);
  EXPECT_EQ(ProjectedScore(tables, 255, 30), ProjectedScore(tables, 254, 30));
  EXPECT_EQ(ProjectedScore(tables, 100, 45), 0);
  EXPECT_EQ(ProjectedScore(tables, 100, -90), -100);
  EXPECT_EQ(ProjectedScore(tables, 100, 30), 50);
}

// A 5 x 3 grid: only the middle row is interior; the centre (2, 1) sees its
// known E and W neighbours and the border blocks copied from them.
TEST(Finger7OrientationCompletion, AFillWaitsUntilTheAngleLimitFallsToThePatternDistance) {
  struct Case {
    std::uint8_t known;  // orientation of the known blocks
    int limit;
    bool fills;
  };
  // Known E, W, NE, NW, SE, SW: mask 187, entry 32, pattern direction 0.
  const Case cases[] = {{60, 62, false}, {60, 60, true}, {0, 2, false}, {0, 0, true}, {120, 60, true}, {90, 66, true}};
  for (const Case& c : cases) {
    auto codex = stagetest::EmptyCodex(40, 24);
    ASSERT_EQ(codex->LevelWidth(3), 5);
    ASSERT_EQ(codex->LevelHeight(3), 3);
    std::uint8_t* state = codex->AcquireWorkBuffer(3, kPlaneFillState);
    std::uint8_t* orientation = codex->AcquireWorkBuffer(3, kPlaneFinalOrientation);
    std::uint8_t* flags = codex->AcquireWorkBuffer(3, kPlaneBlockFlags);
    std::fill(state, state + 15, kUnknown);
    std::fill(orientation, orientation + 15, c.known);
    std::fill(flags, flags + 15, 0);
    state[5 + 1] = state[5 + 3] = kKnown;
    orientation[5 + 2] = static_cast<std::uint8_t>(c.known + 90);  // its own estimate: d = w(90) = 0
    BuildCompletionWeights(codex->histogram);
    EXPECT_EQ(FillSweep(*codex, c.limit), c.fills) << int(c.known) << " at " << c.limit;
    EXPECT_EQ(state[7], c.fills ? kKnown : kUnknown);
    if (c.fills) {
      EXPECT_EQ(orientation[7], c.known);
    }
  }
}

TEST(Finger7OrientationCompletion, MasksWithEntryZeroNeverFill) {
  struct Case {
    std::vector<int> known;  // neighbours of the centre (2, 2): 0 E, 1 SE, 2 S, ...
    bool fills;
  };
  const Case cases[] = {{{0}, false}, {{0, 2}, false}, {{0, 1, 2}, true}, {{}, false}};
  for (const Case& c : cases) {
    CompletionPlanes p(5, 40, 0);
    static constexpr int kDx[8] = {1, 1, 0, -1, -1, -1, 0, 1}, kDy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    for (int k : c.known) p.state[p.At(2 + kDx[k], 2 + kDy[k])] = kKnown;
    FillSweep(*p.codex, 0);
    EXPECT_EQ(p.state[p.At(2, 2)], c.fills ? kKnown : kUnknown) << c.known.size();
  }
}

// FillOrientations keeps each block's neighbour sums between sweeps; from
// scattered known blocks (with border blocks, confident and unconfident
// ones, states between known and filled and blocks already filled) it must
// end exactly where fresh sweeps at the same limits end; it also keeps its
// lists of unknown and filled blocks between sweeps.
TEST(Finger7OrientationCompletion, KeptNeighbourSumsMatchFreshSweeps) {
  std::mt19937 random(11);
  for (const auto& [side, knownPercent] : {std::pair{23, 10}, std::pair{16, 30}, std::pair{9, 3}, std::pair{3, 50},
                                                     std::pair{40, 4}, std::pair{31, 15}, std::pair{12, 60}}) {
    CompletionPlanes kept(side, 0, 0), fresh(side, 0, 0);
    for (int i = 0; i < side * side; ++i) {
      const int roll = static_cast<int>(random() % 100);
      const std::uint8_t state = roll < knownPercent ? kKnown : roll < knownPercent + 3 ? static_cast<std::uint8_t>(1 + random() % 7) : kUnknown;
      const auto orientation = static_cast<std::uint8_t>(random() % 180);
      const auto flags = static_cast<std::uint8_t>(random() % 2 ? kFlagConfident : 0);
      for (CompletionPlanes* p : {&kept, &fresh}) p->state[i] = state, p->final[i] = orientation, p->flags[i] = flags;
    }
    const int sweeps = FillOrientations(*kept.codex);
    int freshSweeps = 0, limit = kFirstAngleLimit;
    for (bool changed = true; changed || limit != 0; ++freshSweeps) {
      changed = FillSweep(*fresh.codex, limit);
      if (limit != 0) limit -= 2;
    }
    EXPECT_EQ(sweeps, freshSweeps) << side;
    // A sweep ends with every filled block known, those filled before it too.
    EXPECT_EQ(std::count(kept.state, kept.state + side * side, kFilledNow), 0) << side;
    EXPECT_TRUE(std::equal(kept.state, kept.state + side * side, fresh.state)) << side;
    EXPECT_TRUE(std::equal(kept.final, kept.final + side * side, fresh.final)) << side;
    EXPECT_GT(std::count(kept.state, kept.state + side * side, kKnown), std::count(kept.state, kept.state + side * side, kUnknown) / 4) << side;
  }
}

TEST(Finger7OrientationCompletion, ModelLinesWithoutAStepGiveNoCorrection) {
  auto codex = stagetest::EmptyCodex(8, 8);  // level 3: one block, every line leaves at once
  for (const auto& [key, value] : std::vector<std::pair<int, std::uint8_t>>{
           {kPlaneIntegralType, 2}, {kPlaneIntegralDirection, 30}, {kPlaneWorkingOrientation, 77},
           {kPlaneChosenStrength, 90}, {kPlaneFinalOrientation, 77}, {kPlaneBlockFlags, 0}})
    *codex->AcquireWorkBuffer(3, key) = value;
  BuildCompletionWeights(codex->histogram);
  ImposeIntegralModels(*codex);
  EXPECT_EQ(*codex->FindWorkBuffer(3, kPlaneFinalOrientation), 77);
  EXPECT_EQ(*codex->FindWorkBuffer(3, kPlaneBlockFlags), 0);
}

TEST(Finger7OrientationCompletion, TheModelFixesTheBlocksOfItsEightLines) {
  for (const std::uint8_t kind : {1, 2, 8}) {
    CompletionPlanes p(15, 40, kFlagReliable);
    p.type[p.At(7, 7)] = kind;
    p.direction[p.At(7, 7)] = 25;  // t = 50
    p.type[p.At(7, 8)] = static_cast<std::uint8_t>(kind | kHaloBit);  // halo blocks are no model centres
    ImposeIntegralModels(*p.codex);
    int fixed = 0;
    for (int i = 0; i < 225; ++i) fixed += (p.flags[i] & kFlagFixed) != 0;
    EXPECT_EQ(fixed, 12) << int(kind);  // diagonal lines of length 2 take one step
    EXPECT_EQ(p.flags[p.At(7, 7)] & kFlagFixed, 0);
    const std::uint8_t* pattern = IntegralPattern(kind);
    for (int k = 0; k < 8; ++k) {
      const int angle = AngleOctant(45 * k + 50) * 45;
      const int x = 7 + Round8192(std::int64_t{2} * Cos8192(angle)), y = 7 + Round8192(std::int64_t{2} * Sin8192(angle));
      EXPECT_NE(p.flags[p.At(x, y)] & kFlagFixed, 0) << int(kind) << " line " << k;
      // A uniform field of 40 pulls each block at most two curve maxima off its expected orientation.
      EXPECT_LE(AxialAngleDistance(p.final[p.At(x, y)], pattern[k] + 50), 18) << int(kind) << " line " << k;
    }
  }
}

// Fewer than four fixed blocks: the confident blocks are known and fill the
// gap; the mark-up blocks keep their orientation.
TEST(Finger7OrientationCompletion, TheStageFillsGapsFromConfidentBlocks) {
  CompletionPlanes p(12, 40, kFlagReliable);
  p.working[p.At(6, 6)] = 130;  // an unreliable block with a stray orientation
  p.flags[p.At(6, 6)] = 0;
  p.codex->markupOption = 1;
  p.codex->markupIntegrals = {stagetest::Record(0, 76, 20, 0)};  // blocks (9, 2), (10, 2), (11, 2): 0 degrees
  p.codex->ReleaseWorkBuffer(3, kPlaneFillState);
  CompleteOrientationField(*p.codex);
  EXPECT_EQ(p.codex->Stage(), kStageOrientationCompletion);
  for (int key : {kPlaneFillState, kPlaneBestOrientation, kPlaneBestScore})
    EXPECT_EQ(p.codex->FindWorkBuffer(3, key), nullptr) << key;
  const std::uint8_t* final = p.codex->FindWorkBuffer(3, kPlaneFinalOrientation);
  const std::uint8_t* markup = p.codex->FindWorkBuffer(3, kPlaneMarkupOrientation);
  EXPECT_EQ(markup[p.At(8, 2)], kNoMarkup);
  for (int i = 0; i < 144; ++i) {
    const bool marked = i / 12 == 2 && i % 12 >= 9;
    EXPECT_EQ(markup[i], marked ? 0 : kNoMarkup) << i;
    EXPECT_EQ(final[i], marked ? 0 : 40) << i;
    EXPECT_EQ((p.flags[i] & kFlagFixed) != 0, marked) << i;
  }
}

// With four or more fixed blocks only they are known: the rest is refilled
// from them in every cycle, and they keep the model's orientation.
TEST(Finger7OrientationCompletion, FixedBlocksAreNeverRefilled) {
  const auto setup = [](CompletionPlanes& p) {
    for (int i = 0; i < 144; ++i) p.working[i] = p.final[i] = static_cast<std::uint8_t>((i * 37) % 180);
    p.type[p.At(5, 5)] = 1;
    p.direction[p.At(5, 5)] = 60;
  };
  CompletionPlanes model(12, 40, kFlagReliable), stage(12, 40, kFlagReliable);
  setup(model);
  setup(stage);
  ImposeIntegralModels(*model.codex);
  CompleteOrientationField(*stage.codex);
  int fixed = 0;
  for (int i = 0; i < 144; ++i) {
    EXPECT_EQ(model.flags[i] & kFlagFixed, stage.flags[i] & kFlagFixed) << i;
    if (!(model.flags[i] & kFlagFixed)) continue;
    ++fixed;
    EXPECT_EQ(stage.final[i], model.final[i]) << i;
  }
  EXPECT_EQ(fixed, 12);
}

}  // namespace
