/*
 * Covers the tracker's matrix helpers with small literal inputs whose results can be worked out by
 * hand: argument checks, copying, joining and reshaping, products, means, sorting and fixed-point
 * sines. Two conventions recur: flattening and reshaping walk a matrix column after column
 * although its cells are stored by row, and conversions or divisions to integers drop the fraction
 * toward zero. The tests do not depend on each other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ErrorReport.h"
#include "MatrixCells.h"
#include "face/tracking/TrackerHelpers.h"

namespace Calder {
namespace {

using testing::Cells;
using testing::FailsWithReport;
using testing::Floats;
using testing::Ints;
using testing::Shape;


// Each call must fail with its message and change nothing. catMat with an output resizes it, so
// the check of dst's shape below also catches a resize made before the arguments are tested.
TEST(TrackerHelpersTest, ChecksReportAndLeaveTheArgumentsAlone) {
  const MatInt i23 = Ints(2, 3, {1, 2, 3, 4, 5, 6}), i21 = Ints(2, 1, {7, 8}), i31(3, 1, 0), i22(2, 2, 1);
  const MatFloat f23(2, 3, 1.0f), f21(2, 1, 2.0f), f32(3, 2, 0.0f), f31(3, 1, 0.0f);
  MatInt dst = Ints(1, 1, {42});
  MatFloat fdst(3, 1, 5.0f);
  const VecInt v2(2, 1);
  struct Case {
    std::function<void()> call;
    std::string message;
  };
  // rowMean checks the element count first: with 4 elements and row 9 both are bad, yet the count
  // is reported. Asking for 4 of 3 columns is refused, while exactly 3 passes on to the row check.
  const Case cases[] = {
      {[&] { setRow(v2, dst, 0); }, "setRow(const VecInt &src, VecInt &dst,const int &dstRow)"},
      {[&] { SetCol(f23, 0, fdst, 0); }, "SetCol: src.rows_!=dst.rows_"},
      {[&] { SetCol(i23, 0, dst, 0); }, "SetCol: src.rows_!=dst.rows_"},
      {[&] { SetCol(i23, 0, fdst, 0); }, "SetCol: src.rows_!=dst.rows_"},
      {[&] { (void)catMat(f23, f21, 3); }, "catMat: dim!=1&&dim!=2"},
      {[&] { (void)catMat(f23, f32, 2); }, "catMat: src1.rows_!=src2.rows_"},
      {[&] { (void)catMat(f23, f21, 1); }, "catMat: src1.cols_!=src2.cols_"},
      {[&] { (void)catMat(i23, i21, 1); }, "catMat: src1.cols_!=src2.cols_"},
      {[&] { (void)catMat(i23, i31, 2); }, "catMat: src1.rows_!=src2.rows_"},
      {[&] { catMat(i23, i21, 0, dst); }, "catMat: dim!=1&&dim!=2"},
      {[&] { catMat(i23, i21, 1, dst); }, "catMat: src1.cols_!=src2.cols_"},
      {[&] { (void)reshape(i23, 4, 2); }, "reshape: size mismatch"},
      {[&] { (void)reshape(f23, 5, 1); }, "reshape: size mismatch"},
      {[&] { (void)multElements(f23, f32); }, "Matrix a,b size mismatch!"},
      {[&] { (void)multElements(i23, i22); }, "Matrix a,b size mismatch!"},
      {[&] { (void)multElementsToFloat(i23, i21); }, "Matrix a,b size mismatch!"},
      {[&] { matMult(f23, f23, fdst); }, "Matrix size mismatch!"},
      {[&] { matMult(i23, i22, dst); }, "Matrix size mismatch!"},
      {[&] { (void)rowMean(i23, 4, 0); }, "Error in numElem>=inputMat.cols_"},
      {[&] { (void)rowMean(i23, 4, 9); }, "Error in numElem>=inputMat.cols_"},
      {[&] { (void)rowMean(i23, 3, 2); }, "Error in row<0||row>=inputMat.rows_"},
      {[&] { (void)rowMean(i23, 1, -1); }, "Error in row<0||row>=inputMat.rows_"},
      {[&] { (void)isLargerThan(f23, f32); }, "isLargerThan: (src1Rows!=src2.nn||src1Cols!=src2.mm)"},
  };
  for (const Case& c : cases) EXPECT_TRUE(FailsWithReport(c.call, c.message, "TrackerHelpers.cpp")) << c.message;
  EXPECT_EQ(Cells(dst), std::vector<int32_t>{42});
  EXPECT_EQ(Shape(dst), (std::vector<int>{1, 1}));
  EXPECT_EQ(Cells(fdst), std::vector<float>(3, 5.0f));
  EXPECT_EQ(Cells(i23), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
}

TEST(TrackerHelpersTest, RowsColumnsAndSlices) {
  const MatInt a = Ints(2, 3, {1, 2, 3, 4, 5, 6});
  const VecInt row = getRow(a, 1);
  EXPECT_EQ(std::vector<int32_t>(row.Data(), row.Data() + 3), (std::vector<int32_t>{4, 5, 6}));
  EXPECT_EQ(Cells(getRowMat(a, 0)), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(Shape(getCol(a, 2)), (std::vector<int>{2, 1}));
  EXPECT_EQ(Cells(getCol(a, 2)), (std::vector<int32_t>{3, 6}));

  MatInt b(2, 3, 0);
  setRow(row, b, 0);
  EXPECT_EQ(Cells(b), (std::vector<int32_t>{4, 5, 6, 0, 0, 0}));
  MatFloat f(2, 2, 0.0f);
  SetCol(a, 1, f, 0);
  EXPECT_EQ(Cells(f), (std::vector<float>{2, 0, 5, 0}));

  // Each cell spells its own position, 211 being slice 2, row 1, column 1, so a swapped index
  // shows in the result.
  Mat3D cube(2, 2, 3);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 3; ++k) cube[i][j][k] = 100 * k + 10 * i + j;
  EXPECT_EQ(Cells(getSlice(cube, 2)), (std::vector<int32_t>{200, 201, 210, 211}));
  EXPECT_EQ(Cells(flattenSlice(cube, 1)), (std::vector<int32_t>{100, 110, 101, 111}));
  Mat3D other(2, 1, 3);
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 3; ++k) other[i][0][k] = -1 - i - 10 * k;
  // The second dimension grows, 2 + 1 = 3. Column 2 therefore comes from other: row 1 of slice 2
  // is -1 - 1 - 20 = -22.
  const std::unique_ptr<Mat3D> joined(catMat3D(cube, other));
  EXPECT_EQ(joined->d2_, 3);
  EXPECT_EQ(joined->d3_, 3);
  EXPECT_EQ(joined->operator[](1)[1][2], 211);
  EXPECT_EQ(joined->operator[](1)[2][2], -22);
}

TEST(TrackerHelpersTest, JoinsAndShapes) {
  const MatInt a = Ints(2, 3, {1, 2, 3, 4, 5, 6});
  const MatInt c = Ints(2, 1, {7, 8});
  const MatInt joined = catMat(a, c, 2);
  EXPECT_EQ(Shape(joined), (std::vector<int>{2, 4}));
  EXPECT_EQ(Cells(joined), (std::vector<int32_t>{1, 2, 3, 7, 4, 5, 6, 8}));
  EXPECT_EQ(Cells(catMat(a, a, 1)), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6}));
  // Starts as 5 x 5 to show that the output takes the joined shape, 4 x 1.
  MatInt into(5, 5, 0);
  catMat(c, c, 1, into);
  EXPECT_EQ(Shape(into), (std::vector<int>{4, 1}));
  EXPECT_EQ(Cells(into), (std::vector<int32_t>{7, 8, 7, 8}));
  EXPECT_EQ(Cells(catMat(Floats(1, 1, {1}), Floats(1, 2, {2, 3}), 2)), (std::vector<float>{1, 2, 3}));

  EXPECT_EQ(Cells(transpose(a)), (std::vector<int32_t>{1, 4, 2, 5, 3, 6}));
  EXPECT_EQ(Cells(flatten(a)), (std::vector<int32_t>{1, 4, 2, 5, 3, 6}));
  EXPECT_EQ(Shape(flatten(a)), (std::vector<int>{6, 1}));
  EXPECT_EQ(Cells(flattenToFloat(c)), (std::vector<float>{7, 8}));
  // Rows (a, b, c), (d, e, f) to 3 x 2: (a, e), (d, c), (b, f).
  EXPECT_EQ(Cells(reshape(a, 3, 2)), (std::vector<int32_t>{1, 5, 4, 3, 2, 6}));
  // The floats truncate to 1, -1, 2, 0 and fill the result by columns, (1, -1) then (2, 0), which
  // reads 1, 2, -1, 0 by rows.
  EXPECT_EQ(Cells(reshape(Floats(1, 4, {1.9f, -1.9f, 2.5f, -0.5f}), 2, 2)), (std::vector<int32_t>{1, 2, -1, 0}));
  EXPECT_EQ(Cells(repmat(c, 1, 2)), (std::vector<int32_t>{7, 7, 8, 8}));
  EXPECT_EQ(Cells(repmat(Floats(1, 2, {1, 2}), 2, 1)), (std::vector<float>{1, 2, 1, 2}));

  MatInt X(2, 3), Y(2, 3);
  // Both ends of each range are included: -1 to 1 needs three columns and 5 to 6 two rows, the
  // size X and Y already have.
  meshgrid(-1, 1, 5, 6, X, Y);
  EXPECT_EQ(Cells(X), (std::vector<int32_t>{-1, 0, 1, -1, 0, 1}));
  EXPECT_EQ(Cells(Y), (std::vector<int32_t>{5, 5, 5, 6, 6, 6}));

  // A row or column vector becomes a square matrix with its values on the diagonal, while the 2 x
  // 3 matrix yields its diagonal as a column.
  EXPECT_EQ(Shape(diag(Ints(1, 3, {1, 2, 3}))), (std::vector<int>{3, 3}));
  EXPECT_EQ(Cells(diag(Ints(3, 1, {1, 2, 3}))), (std::vector<float>{1, 0, 0, 0, 2, 0, 0, 0, 3}));
  EXPECT_EQ(Shape(diag(a)), (std::vector<int>{2, 1}));
  EXPECT_EQ(Cells(diag(a)), (std::vector<float>{1, 5}));
  EXPECT_EQ(Cells(diag(Ints(1, 1, {4}))), (std::vector<float>{4}));

  VecFloat v(3, -2.7f);
  v[0] = 2.7f;
  EXPECT_EQ(Cells(toIntColumn(v)), (std::vector<int32_t>{2, -2, -2}));
  MatFloat f(2, 3);
  toFloat(a, f);
  EXPECT_EQ(Cells(f), (std::vector<float>{1, 2, 3, 4, 5, 6}));
  MatInt t(1, 2);
  toInt(Floats(1, 2, {-3.99f, 3.99f}), t);
  EXPECT_EQ(Cells(t), (std::vector<int32_t>{-3, 3}));
}

TEST(TrackerHelpersTest, ProductsAndStatistics) {
  const MatInt a = Ints(2, 2, {1, 2, 4, 5});
  EXPECT_EQ(Cells(multElements(a, a)), (std::vector<int32_t>{1, 4, 16, 25}));
  EXPECT_EQ(Cells(multElementsToFloat(a, a)), (std::vector<float>{1, 4, 16, 25}));
  EXPECT_EQ(Cells(multElements(Floats(1, 2, {0.5f, 3}), Floats(1, 2, {4, -1}))), (std::vector<float>{2, -3}));
  MatInt product(2, 1);
  matMult(a, Ints(2, 1, {1, -1}), product);
  EXPECT_EQ(Cells(product), (std::vector<int32_t>{-1, -1}));
  // The 99 would show if the product were added to the old cell: 0.5 x 4 + 2 x 0.25 = 2.5.
  MatFloat fproduct(1, 1, 99.0f);
  matMult(Floats(1, 2, {0.5f, 2}), Floats(2, 1, {4, 0.25f}), fproduct);
  EXPECT_EQ(Cells(fproduct), std::vector<float>{2.5f});

  EXPECT_EQ(Cells(expElements(Floats(1, 2, {0, 1}))), (std::vector<float>{1, static_cast<float>(std::exp(1.0))}));
  EXPECT_EQ(Cells(sumColumns(Floats(2, 2, {1, 2, 3, 4}))), (std::vector<float>{4, 6}));
  EXPECT_EQ(Cells(cumSum(Floats(3, 1, {1, 2, 3}))), (std::vector<float>{1, 3, 6}));

  // Dimension 1 averages down each column, 5 / 2 = 2 and 7 / 2 = 3; dimension 2 averages along
  // each row, 3 / 2 = 1 and 9 / 2 = 4.
  EXPECT_EQ(Cells(mean(a, 1)), (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(Shape(mean(a, 2)), (std::vector<int>{2, 1}));
  EXPECT_EQ(Cells(mean(a, 2)), (std::vector<int32_t>{1, 4}));
  EXPECT_EQ(Cells(mean(Ints(1, 2, {-3, 0}), 2)), std::vector<int32_t>{-1});  // toward zero
  EXPECT_EQ(Cells(mean(Floats(1, 2, {1, 2}), 2)), std::vector<float>{1.5f});

  // Only the leading cells asked for count: two of row 0 give 3 / 2 = 1, all three give 7 / 3 = 2,
  // and row 1 gives -7 / 3 = -2.
  const MatInt r = Ints(2, 3, {1, 2, 4, -7, 0, 0});
  EXPECT_EQ(rowMean(r, 3, 0), 2);
  EXPECT_EQ(rowMean(r, 2, 0), 1);
  EXPECT_EQ(rowMean(r, 3, 1), -2);

  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The comparison is strict, so 2 against 2 gives 0, and so does NaN, which is never larger than
  // anything.
  EXPECT_EQ(Cells(isLargerThan(Floats(1, 4, {1, 2, 3, nan}), Floats(1, 4, {2, 2, 1, 0}))),
            (std::vector<float>{0, 0, 1, 0}));
}

TEST(TrackerHelpersTest, MaximumAndSorting) {
  struct Case {
    MatFloat v;
    int index;
    float value;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The first of equal maxima wins, index 1 for the two sevens. For the 2 x 2 input the answer is
  // its first cell, although 9 follows. NaN never compares larger and is passed over.
  const Case cases[] = {
      {Floats(1, 3, {3, 7, 7}), 1, 7},
      {Floats(3, 1, {-1, -5, 2}), 2, 2},
      {Floats(1, 1, {4}), 0, 4},
      {Floats(2, 2, {1, 9, 8, 7}), 0, 1},
      {Floats(1, 3, {1, nan, 0.5f}), 0, 1},
  };
  for (const Case& c : cases) {
    float value = -100;
    EXPECT_EQ(maxElement(c.v, value), c.index);
    EXPECT_EQ(value, c.value);
  }

  // index receives the former 0-based positions as floats: 3 came from 1, 2 from 2 and 1 from 0.
  MatFloat values = Floats(3, 1, {1, 3, 2}), index(3, 1);
  sortDescendWithIndex(values, index);
  EXPECT_EQ(Cells(values), (std::vector<float>{3, 2, 1}));
  EXPECT_EQ(Cells(index), (std::vector<float>{1, 2, 0}));
  // Equal values keep their order: the fives from 1 and 3, then the twos from 0 and 2.
  MatFloat ties = Floats(4, 1, {2, 5, 2, 5}), tieIndex(4, 1);
  sortDescendWithIndex(ties, tieIndex);
  EXPECT_EQ(Cells(tieIndex), (std::vector<float>{1, 3, 0, 2}));
}

TEST(TrackerHelpersTest, WholeDegreeSineAndCosine) {
  struct Case {
    int degrees, sine, cosine;
  };
  // Values are 1024 times the sine or cosine with the fraction dropped: cos 30 gives 886.8 and
  // becomes 886. Angles wrap modulo 360, so 870 equals 150, and INT_MIN, which has no positive int
  // counterpart, must wrap too. Mirrored angles can differ by one, 512 at 30 but 511 at 150, so
  // expectations cannot be derived by symmetry.
  const Case cases[] = {
      {0, 0, 1024},     {30, 512, 886},   {60, 886, 511},     {89, 1023, 17},   {90, 1024, 0},
      {-90, -1024, 0},  {450, 1024, 0},   {180, 0, -1024},    {270, -1024, 0},  {359, -17, 1023},
      {360, 0, 1024},   {-360, 0, 1024},  {-30, -511, 886},   {-450, -1024, 0}, {720 + 150, 511, -886},
      {std::numeric_limits<int>::min(), sin1024(232), cos1024(232)},  // INT_MIN = 232 modulo 360
  };
  // sines starts with one element and cosines with none: sinCos1024 must size both to the number
  // of angles.
  VecInt angles(static_cast<int>(std::size(cases)), 0), sines(1, 0), cosines;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(sin1024(c.degrees), c.sine) << c.degrees;
    EXPECT_EQ(cos1024(c.degrees), c.cosine) << c.degrees;
    angles[static_cast<int>(i)] = c.degrees;
  }
  sinCos1024(angles, sines, cosines);
  ASSERT_EQ(sines.count_, angles.count_);
  ASSERT_EQ(cosines.count_, angles.count_);
  for (int i = 0; i < angles.count_; ++i) {
    EXPECT_EQ(sines[i], cases[i].sine);
    EXPECT_EQ(cosines[i], cases[i].cosine);
  }
}

}  // namespace
}  // namespace Calder
