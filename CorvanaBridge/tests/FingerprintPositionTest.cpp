// Fingerprint positions: plain corner and instance values in a handle.
#include "BridgeTestSupport.h"
#include "CorvanaBridge.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using bridgetest::lastError;
using Values = std::array<int, 9>;  // four corners (x, y), then the instance

// Pointing all nine outputs into one array lets a whole position be compared in a single
// EXPECT_EQ; okA carries the call's own result, since a refused read returns zeros here.
Values read(CvbFingerprintPositionHandle positionA, bool& okA) {
  Values v{};
  okA = cvbFingerprintPositionGetPosition(positionA, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]);
  return v;
}

TEST(FingerprintPositionTest, ANewPositionIsEmptyAndKeepsWhatIsSet) {
  CvbFingerprintPositionHandle position = cvbCreateFingerprintPosition();
  ASSERT_NE(position, nullptr);
  bool ok = false;
  EXPECT_EQ(read(position, ok), (Values{0, 0, 0, 0, 0, 0, 0, 0, 100}));
  EXPECT_TRUE(ok);

  // The list covers both ends of int. The lowest value is written as a subtraction because
  // 2147483648 does not fit an int.
  const Values set{-1, 2, 2147483647, -2147483647 - 1, 5, 6, 7, 8, 13};
  ASSERT_TRUE(cvbFingerprintPositionSetPosition(position, set[0], set[1], set[2], set[3], set[4], set[5], set[6],
                                                set[7], set[8]));
  EXPECT_EQ(read(position, ok), set);
  EXPECT_TRUE(ok);

  // A missing output is refused and writes nothing; the next call succeeds.
  int x = 77;
  // One variable stands for the eight valid outputs, so a single check for 77 shows that none was
  // written before the null ninth was noticed.
  EXPECT_FALSE(cvbFingerprintPositionGetPosition(position, &x, &x, &x, &x, &x, &x, &x, &x, nullptr));
  EXPECT_EQ(lastError(position).first, 1);
  EXPECT_EQ(x, 77);
  EXPECT_EQ(read(position, ok), set);
  EXPECT_TRUE(ok);
  EXPECT_EQ(lastError(position).first, 0);

  EXPECT_TRUE(cvbDestroyFingerprintPosition(&position));
  EXPECT_EQ(position, nullptr);
}

TEST(FingerprintPositionTest, OtherHandlesAreRefused) {
  bool ok = true;
  read(nullptr, ok);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(cvbFingerprintPositionSetPosition(nullptr, 1, 2, 3, 4, 5, 6, 7, 8, 9));
  CvbRoiHandle roi = cvbCreateRoi();
  // The cast gets past the compiler, so the handle's kind has to be found out at run time; the
  // error then lands on the ROI handle.
  EXPECT_FALSE(cvbFingerprintPositionSetPosition(reinterpret_cast<CvbFingerprintPositionHandle>(roi), 1, 2, 3, 4, 5,
                                                 6, 7, 8, 9));
  EXPECT_NE(lastError(roi).first, 0);
  cvbDestroyRoi(&roi);
}

}  // namespace
