/*
 * Checks resetting and copying of face position records. Records are filled with a different
 * offset per field, so a field that is missed, swapped or wrongly cleared shows up in a
 * field-by-field comparison. A field added to the records has to be added to both helpers, or
 * these tests will not notice it.
 */
#include <gtest/gtest.h>

#include "face/finding/PositionRecords.h"

namespace Calder {
namespace {

PositionDorn Filled(int32_t base) {
  PositionDorn p;
  p.rect = {base, base + 1, base + 2, base + 3};
  p.pose.first = base + 4, p.pose.yaw = base + 5, p.pose.roll = base + 6;
  for (int i = 0; i < kLandmarkCount; ++i) {
    p.landmarks[i] = {base + 10 + i, base + 20 + i};
    p.landmarkScores[i] = base + 30 + i;
  }
  p.findingScore = base + 40, p.scoreSum = base + 41, p.eyesScore = base + 42, p.checkFaceScore = base + 43;
  return p;
}

// Compares members one at a time, so a failure names the field and padding bytes play no part.
void ExpectSame(const PositionDorn& a, const PositionDorn& b) {
  EXPECT_EQ(a.rect.left, b.rect.left);
  EXPECT_EQ(a.rect.top, b.rect.top);
  EXPECT_EQ(a.rect.right, b.rect.right);
  EXPECT_EQ(a.rect.bottom, b.rect.bottom);
  EXPECT_EQ(a.pose.first, b.pose.first);
  EXPECT_EQ(a.pose.yaw, b.pose.yaw);
  EXPECT_EQ(a.pose.roll, b.pose.roll);
  for (int i = 0; i < kLandmarkCount; ++i) {
    EXPECT_EQ(a.landmarks[i].x, b.landmarks[i].x);
    EXPECT_EQ(a.landmarks[i].y, b.landmarks[i].y);
    EXPECT_EQ(a.landmarkScores[i], b.landmarkScores[i]);
  }
  EXPECT_EQ(a.findingScore, b.findingScore);
  EXPECT_EQ(a.scoreSum, b.scoreSum);
  EXPECT_EQ(a.eyesScore, b.eyesScore);
  EXPECT_EQ(a.checkFaceScore, b.checkFaceScore);
}

TEST(PositionRecordsTest, NewAndResetRecordsAreZero) {
  const PositionDorn fresh;
  EXPECT_EQ(fresh.rect.bottom, 0);
  EXPECT_EQ(fresh.pose.yaw, 0);
  EXPECT_EQ(fresh.landmarks[7].x, 0);
  EXPECT_EQ(fresh.landmarkScores[7], 0);
  EXPECT_EQ(fresh.checkFaceScore, 0);
  PositionDorn used = Filled(100);
  SPositionVOLTRA& base = used;
  // Called through a base reference, so this passes only if Reset is virtual and reaches the
  // derived version.
  base.Reset();  // the candidate's own reset clears its scores too
  ExpectSame(used, fresh);
}

TEST(PositionRecordsTest, BaseResetKeepsNothingButScores) {
  PositionDorn used = Filled(100);
  // The qualified name switches off virtual dispatch, so only the base part is cleared. The score
  // sum keeps its filled value, 100 + 41 = 141.
  used.SPositionVOLTRA::Reset();
  EXPECT_EQ(used.rect.left, 0);
  EXPECT_EQ(used.pose.roll, 0);
  EXPECT_EQ(used.landmarks[7].y, 0);
  EXPECT_EQ(used.scoreSum, 141);
}

TEST(PositionRecordsTest, WorkRecordResetMarksEyesAndYawUnset) {
  SPositionDorn2 work;
  work.rect = {1, 2, 3, 4};
  work.yaw90 = 90;
  work.eyeA = {5, 6};
  work.landmarks[3] = {7, 8};
  work.Reset();
  EXPECT_EQ(work.rect.right, 0);
  // Yaw and eyes go back to -1, not 0, so code that tests for unset values must compare with -1;
  // the rectangle and landmarks go to zero.
  EXPECT_EQ(work.yaw90, -1);
  EXPECT_EQ(work.eyeA.x, -1);
  EXPECT_EQ(work.eyeB.y, -1);
  EXPECT_EQ(work.landmarks[3].x, 0);
}

TEST(PositionRecordsTest, CopiesTakeEveryFieldTheyName) {
  const PositionDorn from = Filled(100);
  // The target starts from 500, so a field that was not copied keeps a value the source never has.
  PositionDorn to = Filled(500);
  CopyPositionData(from, to);
  ExpectSame(to, from);

  SPositionDorn2 aligned;
  aligned.rect = {1, 2, 3, 4};
  aligned.yaw90 = 75;
  for (int i = 0; i < kLandmarkCount; ++i) aligned.landmarks[i] = {i, -i};
  PositionDorn candidate = Filled(500);
  PositionFromAligned(aligned, candidate);
  // The expected record starts as the old target, and only the rectangle, yaw and landmarks are
  // replaced. Scores and the other two pose values must survive, for example roll at 506.
  PositionDorn expected = Filled(500);
  expected.rect = {1, 2, 3, 4};
  expected.pose.yaw = 75;
  for (int i = 0; i < kLandmarkCount; ++i) expected.landmarks[i] = {i, -i};
  ExpectSame(candidate, expected);
}

}  // namespace
}  // namespace Calder
