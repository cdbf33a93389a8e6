#include <gtest/gtest.h>

#include "face/tracking/TrackerHelpers.h"
#include "face/tracking/TrackerNRMatrix.h"

#ifndef FACE_TRACKING_ASSERTS
#error "built against the library with its preconditions asserted"
#endif

namespace Calder {
namespace {

// Preconditions of the unchecked operations stop the process (this binary
// links the library built with its preconditions asserted).
TEST(MatrixPreconditionTest, UncheckedOperationsAssertTheirPreconditions) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  MatInt a(2, 2, 1);
  const MatInt small(1, 1, 1);
  MatFloat f(2, 2, 0.0f);
  EXPECT_DEATH((void)a[2], "precondition failed");
  EXPECT_DEATH(a += small, "precondition failed");
  EXPECT_DEATH(toFloat(MatInt(3, 1, 0), f), "precondition failed");
  MatInt wrongShape(1, 1);
  EXPECT_DEATH(matMult(a, a, wrongShape), "precondition failed");
  EXPECT_DEATH((void)mean(a, 3), "precondition failed");
  EXPECT_DEATH((void)rowMean(a, 0, 0), "precondition failed");
  VecInt v(2, 0);
  EXPECT_DEATH((void)v[-1], "precondition failed");
}

}  // namespace
}  // namespace Calder
