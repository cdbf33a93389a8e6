/*
 * Runs integral detection on hand-made planes and candidate lists, so that scoring, selection,
 * classification and the error code are checked without ridge images. Most tests fill level 3
 * uniformly through StrengthCodex, pass candidates to DetectIntegralsFromCandidates and read
 * codex->integrals, where the reference record follows whatever was selected. The last test works
 * one step earlier: it writes level 1 planes and lets CollectIntegralCandidates build the list.
 * The planes have to be acquired before detection runs, otherwise it fails with code -5.
 */
#include <gtest/gtest.h>

#include <memory>

#include "StageTestSupport.h"
#include "wizard77/IntegralCandidates.h"
#include "wizard77/IntegralDetection.h"
#include "wizard77/OrientationField.h"

namespace {

using namespace wizard77;
using finger7::FeatureRecord;

// Level 3 of side x side blocks with a uniform ridge strength and flags.
std::unique_ptr<Codex> StrengthCodex(int side, std::uint8_t strength, std::uint8_t flags) {
  // A level 3 block covers 8 x 8 pixels: side 40 gives a 320 x 320 image, and pixel 161 lies in
  // block 161 / 8 = 20, the middle of the level.
  auto codex = stagetest::EmptyCodex(side * 8, side * 8);
  std::uint8_t* s = codex->AcquireWorkBuffer(3, kPlaneRidgeStrength);
  std::uint8_t* f = codex->AcquireWorkBuffer(3, kPlaneBlockFlags);
  for (int i = 0; i < side * side; ++i) s[i] = strength, f[i] = flags;
  codex->kindLetter = 'L';
  return codex;
}

FeatureRecord Candidate(std::uint8_t kind, std::int32_t x, std::int32_t y, std::uint8_t direction) {
  return stagetest::Record(kind, x, y, direction, 100);
}

TEST(Finger7IntegralDetection, OneCoreInAUniformFieldIsSelectedAndClassified) {
  auto codex = StrengthCodex(40, 200, kFlagReliable);
  EXPECT_EQ(StrengthReference(*codex), 200);
  DetectIntegralsFromCandidates(*codex, {Candidate(kIntegralCore, 161, 161, 45)});
  ASSERT_EQ(codex->integrals.size(), 2u);  // the core and the reference
  const FeatureRecord& core = codex->integrals[0];
  EXPECT_EQ(core.b[kKindByte], kIntegralCore);
  EXPECT_EQ(core.b[kMeasureByte], 200);  // 96 flagged positions x S16 / 96
  // The stored quality is rescaled from 0..255 to 0..63, here 12600 / 255 = 49. That leaves bit 7
  // free for the mark on the reference record: 49 | 0x80 = 177.
  EXPECT_EQ(core.b[kQualityByte], 200 * 63 / 255);
  const FeatureRecord& reference = codex->integrals[1];
  EXPECT_EQ(reference.b[kKindByte], kIntegralReference);
  EXPECT_EQ(reference.x, 161);
  EXPECT_EQ(reference.b[kQualityByte], (200 * 63 / 255) | 0x80);
  EXPECT_EQ(codex->classWord, kClassSideB);
  EXPECT_EQ(codex->patternClass, kClassSideB);
}

TEST(Finger7IntegralDetection, WeakOrUnflaggedFieldsSelectNothing) {
  // Without flags the measure is 0: combined 200 x 50 / 255 = 39, below 60 % of 200.
  auto codex = StrengthCodex(40, 200, 0);
  DetectIntegralsFromCandidates(*codex, {Candidate(kIntegralCore, 161, 161, 45), Candidate(kIntegralDelta, 240, 240, 0)});
  // The reference is appended even when nothing was selected, so a non-empty list does not mean
  // that an integral was found.
  ASSERT_EQ(codex->integrals.size(), 1u);
  EXPECT_EQ(codex->integrals[0].b[kKindByte], kIntegralReference);
  EXPECT_EQ(codex->classWord, kClassPlain);
}

TEST(Finger7IntegralDetection, RingsWithNoPositionGiveQualityZero) {
  // A 1 x 1 block level: every ring position lies outside; candidates outside the level too.
  auto codex = StrengthCodex(1, 200, kFlagReliable);
  IntegralList candidates{Candidate(kIntegralCore, 3, 3, 0), Candidate(kIntegralDelta, 900, 4, 0),
                          Candidate(kIntegralDelta, -5, 4, 0)};
  // Candidate() presets quality 100, so the zeros below must have been written by the scoring: an
  // average over no positions has to end as 0, not as a division by zero.
  ScoreCandidateRings(*codex, candidates, 200);
  for (const auto& c : candidates) {
    EXPECT_EQ(c.b[kQualityByte], 0);
    EXPECT_EQ(c.b[kMeasureByte], 0);
  }
  EXPECT_NO_THROW(DetectIntegralsFromCandidates(*codex, candidates));
}

TEST(Finger7IntegralDetection, MissingPlanesAreCodeMinusFive) {
  auto codex = stagetest::EmptyCodex(64, 64);
  // The candidate list is empty, so the code can come only from the planes that were never
  // acquired.
  stagetest::ExpectStageCode([&] { DetectIntegralsFromCandidates(*codex, {}); }, -5);
}

TEST(Finger7IntegralDetection, LevelOneScansRecordTheBestPixelOfEachNumber) {
  auto codex = stagetest::EmptyCodex(64, 64);  // level 1: 32 x 32
  const int n = 32 * 32;
  std::uint8_t* planes[6];
  // The pointers below are picked by position in this array: 2 is the type, 3 the flow direction,
  // 4 the number and 5 the direction.
  const int keys[6] = {kPlaneFieldOrientation, kPlaneFieldStrength, kPlaneIntegralType, kPlaneFlowDirection,
                       kPlaneIntegralNumber, kPlaneIntegralDirection};
  // 0 is a valid integral number, so the background of the number plane has to be 255.
  const std::uint8_t fills[6] = {0, 100, 0, 0, 255, 0};
  for (int k = 0; k < 6; ++k) {
    planes[k] = codex->AcquireWorkBuffer(1, keys[k]);
    std::fill(planes[k], planes[k] + n, fills[k]);
  }
  std::uint8_t* type = planes[2];
  std::uint8_t* number = planes[4];
  std::uint8_t* direction = planes[5];
  type[10 * 32 + 10] = 2, number[10 * 32 + 10] = 0, direction[10 * 32 + 10] = 33;
  type[20 * 32 + 20] = 8, number[20 * 32 + 20] = 3, direction[20 * 32 + 20] = 44;
  type[20 * 32 + 21] = 8, number[20 * 32 + 21] = 250;  // numbers from 240 on are never recorded
  BuildCandidateScoreWeights(codex->histogram);
  const IntegralList candidates = CollectIntegralCandidates(*codex);
  // Had number 250 been recorded, the list would hold 251 entries.
  ASSERT_EQ(candidates.size(), 4u);  // the largest number + 1
  // Level 1 halves the image, and a pixel maps back to 2 * 10 + 1 = 21; likewise 20 becomes 41.
  EXPECT_EQ(candidates[0].x, 21);
  EXPECT_EQ(candidates[0].y, 21);
  EXPECT_EQ(candidates[0].b[kKindByte], 2);
  EXPECT_EQ(candidates[0].b[kDirectionByte], 33);
  EXPECT_GE(candidates[0].b[kQualityByte], kInitialQuality);
  EXPECT_EQ(candidates[3].x, 41);
  EXPECT_EQ(candidates[3].b[kKindByte], 8);
  // Numbers 1 and 2 occur nowhere in the plane; their slots stay in the list with kind 0, so that
  // an index remains equal to its number.
  EXPECT_EQ(candidates[1].b[kKindByte], 0);
  // Ring marks reach five pixels out; the candidates keep their types.
  EXPECT_EQ(type[10 * 32 + 15], kRingMark);
  EXPECT_EQ(type[15 * 32 + 10], kRingMark);
  EXPECT_EQ(type[10 * 32 + 16], 0);
  EXPECT_EQ(type[10 * 32 + 10], 2);
  // Axes were rewritten at marked pixels: orientation 0 turned by a quarter.
  EXPECT_EQ(2 * planes[3][10 * 32 + 12] % 180, 90);
  // The corner is out of reach of both ring marks and keeps its fill.
  EXPECT_EQ(planes[3][0], 0);
}

}  // namespace
