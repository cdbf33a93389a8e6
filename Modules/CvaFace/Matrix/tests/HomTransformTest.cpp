// Homogeneous points and transforms: setters, composition, conversions and
// their refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "MatrixTestSupport.h"

namespace wtmtx {
namespace {

using testing::elements;
using testing::expectNear;
using testing::matrixOf;
using testing::Thrown;
using testing::thrownBy;

// Points are row vectors, so transforms apply from left to right. A quarter turn about z takes
// (1,0,0) to (0,1,0); the tolerance is there because pi / 2 is not exact in float.
TEST(HomTransform3d, PointsThroughRotationShiftAndComposition) {
  HomCoordinates3d p(1);
  p.setValues(0, 1, 0, 0);
  HomTransform3d r;
  r.setRotZ(float(std::numbers::pi / 2));
  HomCoordinates3d q;
  r.transform(p, q);
  expectNear(q.coordinates(), {0, 1, 0, 1}, 1e-7f);
  HomTransform3d t;
  t.setShift(1, 2, 3);
  Matrix out;
  t.transform(p, out);
  EXPECT_EQ(elements(out), (std::vector<float>{2, 2, 3, 1}));
  // Input and output are the same matrix, so the product must not overwrite coordinates it still
  // has to read: (2,2,3) shifted by (1,2,3) is (3,4,6).
  t.transform(out, out);
  EXPECT_EQ(elements(out), (std::vector<float>{3, 4, 6, 1}));

  HomTransform3d s;
  s.setScaleTransform(2);
  HomTransform3d c;
  // Null factors in the middle are skipped, and the rest multiply in argument order: scale,
  // rotation, shift.
  c.append(&s, &r, nullptr, nullptr, &t, nullptr, nullptr, nullptr);
  Matrix expected;
  expected.mulAndAssign(s.transformArr(), r.transformArr());
  expected.mulAndAssign(expected, t.transformArr());
  EXPECT_EQ(elements(c.transformArr()), elements(expected));
  // This transform as one of the factors.
  c.append(&c, &c);
  // Both factors were the target itself, so the expected result is the square of its previous
  // value.
  expected.mulAndAssign(expected, expected);
  EXPECT_EQ(elements(c.transformArr()), elements(expected));
  EXPECT_EQ(thrownBy([&] { c.append(&s, nullptr); }).function, "wtmtx::HomTransform3d::append");

  // Five columns cannot be multiplied by a 4 x 4 transform.
  Matrix five(5, 1);
  EXPECT_EQ(thrownBy([&] { t.transform(five, out); }).message,
            "Matrix::mulAndAssign(mtx1A, mtx2A): Roi's of incoming matrices incompatible");
}

TEST(HomTransform3d, SettersTable) {
  // The constructor takes its elements row by row while value takes the column first, so (3, 0) is
  // the fourth argument and (0, 3) the thirteenth.
  HomTransform3d t(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  EXPECT_EQ(t.transformArr().value(3, 0), 4.0f);
  EXPECT_EQ(t.transformArr().value(0, 3), 13.0f);
  struct Case {
    const char* name;
    std::function<void(HomTransform3d&)> set;
    std::vector<float> rows;
  };
  const float c = float(std::cos(0.5)), s = float(std::sin(0.5));
  // Shifts sit in the last row, as row vectors require. The derivative rows differentiate each
  // element, so in dRotY the constant ones become 0 and cos and -sin become -sin and -cos. In the
  // region case, Roi(1, 0, 3, 1) skips the 7 and takes 8, 9 and 10.
  const Case cases[] = {
      {"identity", [](HomTransform3d& x) { x.setIdentity(); }, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      {"zero", [](HomTransform3d& x) { x.setZeroTransform(); }, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"reflection", [](HomTransform3d& x) { x.setPointReflection(); }, {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}},
      {"dScale", [](HomTransform3d& x) { x.setDScaleTransform_dScale(); }, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
      {"rotX", [](HomTransform3d& x) { x.setRotX(0.5f); }, {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1}},
      {"dRotY", [](HomTransform3d& x) { x.setDRotY_dYAngle(0.5f); }, {-s, 0, -c, 0, 0, 0, 0, 0, c, 0, -s, 0, 0, 0, 0, 0}},
      {"dShiftX", [](HomTransform3d& x) { x.setDShift_dX(2); }, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}},
      {"dShiftY", [](HomTransform3d& x) { x.setDShift_dY(3); }, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0}},
      {"dShiftZ", [](HomTransform3d& x) { x.setDShift_dZ(); }, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}},
      {"projectXY", [](HomTransform3d& x) { x.setProjectXYTransform(); }, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"shift from matrix", [](HomTransform3d& x) { x.setShift(matrixOf({{7, 8, 9, 10}}), Roi(1, 0, 3, 1)); }, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 8, 9, 10, 1}},
      {"shift from row 0", [](HomTransform3d& x) { x.setShift(matrixOf({{7, 8, 9}, {1, 1, 1}})); }, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1}},
  };
  for (const Case& k : cases) {
    // Each setter starts from the matrix 1 to 16, which has no zero, so an element the setter
    // forgets to write shows up in the comparison.
    HomTransform3d x(t);
    k.set(x);
    EXPECT_EQ(elements(x.transformArr()), k.rows) << k.name;
  }
  // Two columns are too few for a shift, and the message depends on whether the caller named a
  // region.
  EXPECT_EQ(thrownBy([&] { t.setShift(matrixOf({{1, 2}})); }).message, "roi doesn't fit into matrix ");
  EXPECT_EQ(thrownBy([&] { t.setShift(matrixOf({{1, 2}}), Roi(2, 1)); }).message,
            "Matrix::copyToRowRoi(): rois not compatible");
  EXPECT_EQ(t.writeASCII(), t.transformArr().writeASCII());
}

TEST(HomCoordinates3d, CoordinatePartAndConversions) {
  HomCoordinates3d two(2);
  EXPECT_EQ(elements(two.coordinates()), (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1}));
  Matrix m = matrixOf({{1, 2, 3}, {4, 5, 6}});
  // Three columns starting at column 1 would reach the fourth coordinate, which copyFromMatrix
  // does not let callers write.
  Thrown t = thrownBy([&] { two.copyFromMatrix(m, Roi(3, 2), Roi(1, 0, 3, 2)); });
  EXPECT_EQ(t.message, "roi doesn't fit into coordinate part of matrix");
  EXPECT_EQ(t.function, "wtmtx::HomCoordinates3d::copyFromMatrix");
  EXPECT_EQ(t.source, "Matrix/src/HomCoordinates3d");
  // The source region comes first, then the target region: columns 1 and 2 of m land in y and z,
  // and x stays 0.
  two.copyFromMatrix(m, Roi(1, 0, 2, 2), Roi(1, 0, 2, 2));
  EXPECT_EQ(elements(two.coordinates()), (std::vector<float>{0, 2, 3, 1, 0, 5, 6, 1}));
  HomCoordinates3d z(2);
  // The values lie in a row but are spread down the points, one each. The last argument is the
  // first point to write, so the 5 below goes to point 1.
  z.copyZCoordinates(matrixOf({{8, 9}}), Roi(0, 0, 2, 1), 0);
  EXPECT_EQ(elements(z.coordinates()), (std::vector<float>{0, 0, 8, 1, 0, 0, 9, 1}));
  z.copyXCoordinates(matrixOf({{5}}), Roi(1, 1), 1);
  z.copyYCoordinates(matrixOf({{6}}), Roi(1, 1), 0);
  EXPECT_EQ(elements(z.coordinates()), (std::vector<float>{0, 6, 8, 1, 5, 0, 9, 1}));
  EXPECT_EQ(thrownBy([&] { z.copyXCoordinates(m, Roi(3, 1), 0); }).message, "roi doesn't fit into matrix ");
  t = thrownBy([&] { z.copyRoi(two, Roi(2, 0, 2, 1), Roi(2, 1)); });
  EXPECT_EQ(t.function, "wtmtx::HomCoordinates3d::copyRoi");
  // Takes y and z of point 0 in two, which are 2 and 3, and writes them as x and y of point 1.
  z.copyRoi(two, Roi(1, 0, 2, 1), Roi(0, 1, 2, 1));
  EXPECT_EQ(elements(z.coordinates()), (std::vector<float>{0, 6, 8, 1, 2, 3, 9, 1}));
  Matrix out(2, 2);
  // Reading may include the fourth coordinate, unlike writing: columns 2 and 3 give z and 1.
  z.copyToMatrix(Roi(2, 0, 2, 2), out, Roi(2, 2));
  EXPECT_EQ(elements(out), (std::vector<float>{8, 1, 9, 1}));

  HomCoordinates3d fromRows(m);
  EXPECT_EQ(elements(fromRows.coordinates()), (std::vector<float>{1, 2, 3, 1, 4, 5, 6, 1}));
  EXPECT_EQ(thrownBy([] { HomCoordinates3d h(matrixOf({{1, 2}})); }).message, "roi doesn't fit into matrix ");
  // A region narrower than three columns fills from x onwards, so 5 and 6 become x and y and z
  // stays 0.
  HomCoordinates3d fromRegion(m, Roi(1, 1, 2, 1));
  EXPECT_EQ(elements(fromRegion.coordinates()), (std::vector<float>{5, 6, 0, 1}));
  Matrix four(4, 1, 2.0f);
  EXPECT_EQ(thrownBy([&] { HomCoordinates3d h(four, Roi(4, 1)); }).message,
            "roi doesn't fit into coordinate part of matrix");

  HomCoordinates3d n(1);
  n.setValues(0, 3, 4, 0);
  // The norm covers x, y and z only: 3 and 4 are divided by 5, and the fourth coordinate stays 1.
  n.rowNormalize();
  expectNear(n.coordinates(), {0.6f, 0.8f, 0, 1}, 1e-7f);
  // A new point lies at the origin, where there is no length to divide by, so normalising is
  // refused.
  HomCoordinates3d zero(1);
  EXPECT_EQ(thrownBy([&] { zero.rowNormalize(); }).message, "rowNorm beneath numerical limit");

  // Starts with the wrong size and a stray value, to show that the conversion resizes the output
  // and leaves nothing behind.
  Matrix h(1, 1, 5.0f);
  HomTransform3d::convertCartToHomCoord(m, h);
  EXPECT_EQ(elements(h), (std::vector<float>{1, 2, 3, 1, 4, 5, 6, 1}));
  Matrix self = m;
  // Converting in place widens the rows from three to four columns, so the input must survive
  // until it has been read.
  HomTransform3d::convertCartToHomCoord(self, self);
  EXPECT_EQ(elements(self), elements(h));
  t = thrownBy([&] { HomTransform3d::convertCartToHomCoord(Matrix(3, 0), h); });
  EXPECT_EQ(t.message, "Matrix::convertCartesianToHomCoord(Matrix, Matrix): Src matrix must have at least one row");
  EXPECT_EQ(t.function, "wtmtx::HomTransform3d::convertCartToHomCoord");
  EXPECT_EQ(t.source, "Matrix/src/Homtransform3d");
  EXPECT_EQ(thrownBy([&] { HomTransform3d::convertCartToHomCoord(Matrix(4, 2), h); }).message,
            "Matrix::convertCartesianToHomCoord(Matrix, Matrix): Src matrix must have 3 columns");
  Matrix init;
  HomTransform3d::initHomCoordArray(init, 2);
  EXPECT_EQ(elements(init), (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1}));
}

}  // namespace
}  // namespace wtmtx
