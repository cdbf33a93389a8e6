// Landmark lists: indexed reads, radius, and the eye measures in single
// precision.
#include "BridgeTestSupport.h"
#include "CallFrame.h"
#include "CorvanaBridge.h"
#include "LandmarkListStruct.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using bridgetest::lastError;

// Each test starts with its own empty list, which TearDown destroys even after a failed ASSERT.
class LandmarkTest : public ::testing::Test {
protected:
  void TearDown() override { cvbDestroyLandmarkListHandle(&listM); }
  CvbLandmarkListHandle listM = cvbCreateLandmarkListHandle();
};

TEST_F(LandmarkTest, EmptyListRefusesReadsAndMeasures) {
  // Starting at 7 makes it visible that the failing read writes zeros to all three out variables.
  int x = 7, y = 7, type = 7, count = -1;
  EXPECT_FALSE(cvbLandmarkListGetFaceLandmark(listM, 0, &x, &y, &type));
  EXPECT_EQ(lastError(listM), std::make_pair(3, std::string("Index is out of range")));
  EXPECT_EQ(std::make_tuple(x, y, type), std::make_tuple(0, 0, 0));
  EXPECT_TRUE(cvbLandmarkListGetNumberOfLandmarks(listM, &count));
  EXPECT_EQ(count, 0);
  float angle = 0;
  // The angle needs both eye landmarks, so an empty list fails with code 1, not with the index
  // error 3.
  EXPECT_FALSE(cvbLandmarkListGetRollAngle(listM, &angle));
  EXPECT_EQ(lastError(listM), std::make_pair(1, std::string("Lefteye and/or Righteye landmark invalid.")));
}

TEST_F(LandmarkTest, BothReadNamesGiveTheSameAndRadiusOnlyForIris) {
  ASSERT_TRUE(cvbLandmarkListAddFaceLandmark(listM, 300, 200, 193));
  // 2049 is an iris landmark, the one kind that has a radius. The negative x must come back
  // unchanged.
  ASSERT_TRUE(cvbLandmarkListAddFaceLandmark(listM, -4, 9, 2049));
  for (int index : {0, 1}) {
    int a[3], b[3];
    ASSERT_TRUE(cvbLandmarkListGetFaceLandmark(listM, index, &a[0], &a[1], &a[2]));
    ASSERT_TRUE(cvbLandmarkListGetPosition(listM, index, &b[0], &b[1], &b[2]));
    EXPECT_EQ(std::vector<int>(a, a + 3), std::vector<int>(b, b + 3));
  }
  int radius = 55, type = 0;
  EXPECT_FALSE(cvbLandmarkListGetRadius(listM, 0, &radius, &type));
  EXPECT_EQ(lastError(listM), std::make_pair(1, std::string("The radius parameter is only available for iris landmarks.")));
  // Unlike a failed position read, this failure leaves the radius alone but still reports the
  // landmark's type.
  EXPECT_EQ(std::make_pair(radius, type), std::make_pair(55, 193));
  EXPECT_TRUE(cvbLandmarkListGetRadius(listM, 1, &radius, &type));
  // Adding by position gives no radius, so the iris reads 0, and the call still succeeds.
  EXPECT_EQ(std::make_pair(radius, type), std::make_pair(0, 2049));
  // With two landmarks, index 2 is the first one past the end.
  EXPECT_FALSE(cvbLandmarkListGetRadius(listM, 2, &radius, &type));
  EXPECT_EQ(lastError(listM).first, 3);
  float distance = 0;
  EXPECT_FALSE(cvbLandmarkListGetEyeDistance(listM, &distance)) << "only the right eye";
  EXPECT_EQ(lastError(listM).first, 1);
}

// A handle whose list is gone fails every call with code 2 and the text
// naming what is missing; nothing is read.
TEST_F(LandmarkTest, HandleWithoutItsListFailsItsCheck) {
  ASSERT_TRUE(cvbLandmarkListAddFaceLandmark(listM, 300, 200, 193));
  // Empties the smart pointer inside the struct while the handle itself stays registered, a state
  // the C interface calls in these tests do not produce.
  static_cast<cvb::LandmarkListStruct*>(cvb::findHandle(listM))->landmarkListPtrM.reset();
  int x = 7, y = 7, type = 7, count = -1;
  EXPECT_FALSE(cvbLandmarkListGetNumberOfLandmarks(listM, &count));
  EXPECT_EQ(lastError(listM).first, 2);
  EXPECT_EQ(lastError(listM).second.rfind("Internal landmarkList pointer is null.", 0), 0u) << lastError(listM).second;
  // The check comes before anything is written, so count keeps its starting value.
  EXPECT_EQ(count, -1);
  EXPECT_FALSE(cvbLandmarkListAddFaceLandmark(listM, 1, 2, 193));
  EXPECT_FALSE(cvbLandmarkListGetFaceLandmark(listM, 0, &x, &y, &type));
  // Index 0 was filled before the list was removed, and the code is 2, not the 3 of a bad index.
  EXPECT_EQ(lastError(listM).first, 2);
}

TEST(LandmarkMeasures, RollAngleAndEyeDistance) {
  struct Case {
    int xRight, yRight, xLeft, yLeft;
    float angle, distance;
  };
  // In the second case the left eye lies 100 to the left and 10 lower: atan(10 / 100) is 5.71
  // degrees and the distance is the root of 10100, 100.49876. Lifting the left eye instead turns
  // the sign.
  const Case cases[] = {
      {300, 200, 200, 200, -0.0f, 100.0f},
      {300, 200, 200, 210, 5.7105923f, 100.49876f},
      {300, 210, 200, 200, -5.7105923f, 100.49876f},
      {200, 200, 300, 200, -179.99998f, 100.0f},
  };
  for (const Case& c : cases) {
    CvbLandmarkListHandle list = cvbCreateLandmarkListHandle();
    // The left eye goes in first here, so the measures have to find the eyes by type and not by
    // position in the list.
    cvbLandmarkListAddFaceLandmark(list, c.xLeft, c.yLeft, 194);
    cvbLandmarkListAddFaceLandmark(list, c.xRight, c.yRight, 193);
    float angle = 1, distance = 0;
    ASSERT_TRUE(cvbLandmarkListGetRollAngle(list, &angle));
    ASSERT_TRUE(cvbLandmarkListGetEyeDistance(list, &distance));
    // Compared exactly, without tolerance: a calculation in double precision could differ in the
    // last digits, as in -179.99998.
    EXPECT_EQ(angle, c.angle) << c.xRight << "," << c.yRight << " " << c.xLeft << "," << c.yLeft;
    // Needed for the level case, because -0.0 and 0.0 compare equal and only the sign bit tells
    // them apart.
    EXPECT_EQ(std::signbit(angle), std::signbit(c.angle));
    EXPECT_EQ(distance, c.distance);
    cvbDestroyLandmarkListHandle(&list);
  }
}

}  // namespace
