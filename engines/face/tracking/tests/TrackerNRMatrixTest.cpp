/*
 * Checks the tracker's matrix, vector and cube containers: how their storage is laid out and
 * reused, what empty or impossible sizes give, and how the operators treat values and shapes. The
 * storage tests compare block addresses as well as cells, so they pin down aliasing and copying.
 * The arithmetic tests use inputs whose float results are exact, which is why plain equality is
 * enough. Operands of unfit shape must both report and throw.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ErrorReport.h"
#include "MatrixCells.h"
#include "face/tracking/TrackerHelpers.h"
#include "face/tracking/TrackerNRMatrix.h"

namespace Calder {
namespace {

using testing::Cells;
using testing::FailsWithReport;
using testing::Floats;
using testing::Ints;
using testing::Shape;


TEST(MatrixStorageTest, RowPointersIntoOneBlock) {
  const MatInt a(3, 4, 7);
  ASSERT_NE(a.RowPointers(), nullptr);
  // Row i starts at cell 4 * i of a single block, so row 2 starts at cell 8. Code that walks
  // Data() with one flat index depends on this.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a.RowPointers()[i], a.Data() + 4 * i);
  EXPECT_EQ(Cells(a), std::vector<int32_t>(12, 7));

  // Without rows there is no pointer table, yet the column count is kept. With rows but no columns
  // the table exists and its entries are null, so a non-null table does not prove that there are
  // cells.
  const MatFloat noRows(0, 5);
  EXPECT_EQ(noRows.RowPointers(), nullptr);
  EXPECT_EQ(noRows.rows_, 0);
  EXPECT_EQ(noRows.cols_, 5);
  const MatFloat noColumns(3, 0);
  ASSERT_NE(noColumns.RowPointers(), nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(noColumns.RowPointers()[i], nullptr);
  const MatFloat empty;
  EXPECT_EQ(empty.RowPointers(), nullptr);
  EXPECT_EQ(empty.rows_ + empty.cols_, 0);
}

TEST(MatrixStorageTest, AssignmentAndResizeReuseStorageOfTheSameShape) {
  MatFloat a = Floats(2, 2, {1, 2, 3, 4});
  // Kept to tell reuse of the block from a new block with equal cells.
  const float* block = a.Data();
  a = a;
  EXPECT_EQ(a.Data(), block);
  EXPECT_EQ(Cells(a), (std::vector<float>{1, 2, 3, 4}));

  const MatFloat b = Floats(2, 2, {5, 6, 7, 8});
  a = b;
  EXPECT_EQ(a.Data(), block);
  EXPECT_EQ(Cells(a), (std::vector<float>{5, 6, 7, 8}));
  a.resize(2, 2);
  EXPECT_EQ(Cells(a), (std::vector<float>{5, 6, 7, 8}));

  a.assign(1, 3, 2.5f);
  EXPECT_EQ(a.rows_, 1);
  EXPECT_EQ(Cells(a), (std::vector<float>{2.5f, 2.5f, 2.5f}));
  const float state[5] = {1, 2, 3, 4, 5};
  a.assign(5, 1, state);
  EXPECT_EQ(Cells(a), (std::vector<float>{1, 2, 3, 4, 5}));

  const MatFloat copy(a);
  EXPECT_NE(copy.Data(), a.Data());
  EXPECT_EQ(Cells(copy), Cells(a));
  // Taking over an empty shape also drops the pointer table.
  a = MatFloat(0, 0);
  EXPECT_EQ(a.RowPointers(), nullptr);
}

TEST(MatrixStorageTest, VectorsAndCube) {
  VecInt v(3, 9);
  VecInt w(0, 1);
  EXPECT_EQ(w.Data(), nullptr);
  w = v;
  EXPECT_EQ(w.count_, 3);
  EXPECT_EQ(w[2], 9);
  // A negative count is stored as given and has no storage, so count_ can't be used as a size
  // unchecked.
  v = VecInt(-2, 0);
  EXPECT_EQ(v.count_, -2);
  EXPECT_EQ(v.Data(), nullptr);
  w = w;
  EXPECT_EQ(w[0], 9);

  Mat3D cube(2, 3, 4);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 4; ++k) cube[i][j][k] = 100 * i + 10 * j + k;
  // The cube is contiguous over all three levels: 1 * 12 + 2 * 4 + 3 = 23, the last of 24 cells.
  EXPECT_EQ(&cube[1][2][3] - &cube[0][0][0], 23);
  EXPECT_EQ(cube[1][2][3], 123);
  // No cells: the levels still exist without writing past them (checked
  // under the address sanitizer).
  for (const auto& sizes : {std::vector<int>{0, 0, 0}, {0, 3, 2}, {2, 0, 2}, {2, 3, 0}}) {
    const Mat3D none(sizes[0], sizes[1], sizes[2]);
    EXPECT_EQ(none.d1_, sizes[0]);
  }
}

TEST(MatrixStorageTest, FailedAllocationThrowsBadAlloc) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // The sanitizers' allocators stop the process on a request this large.
  EXPECT_THROW(MatFloat(1 << 20, 1 << 20), std::bad_alloc);
#endif
  EXPECT_THROW(Mat3D(-1, 2, 2), std::bad_alloc);
}

TEST(MatrixArithmeticTest, CellByCellAndScalarOperations) {
  const MatFloat a = Floats(2, 2, {1, 2, 3, 4});
  const MatFloat b = Floats(2, 2, {0.5f, 1, 1.5f, 2});
  EXPECT_EQ(Cells(a + b), (std::vector<float>{1.5f, 3, 4.5f, 6}));
  EXPECT_EQ(Cells(a - b), (std::vector<float>{0.5f, 1, 1.5f, 2}));
  EXPECT_EQ(Cells(a * 2.0f), (std::vector<float>{2, 4, 6, 8}));
  EXPECT_EQ(Cells(a / 4.0f), (std::vector<float>{0.25f, 0.5f, 0.75f, 1}));
  EXPECT_EQ(Cells(Ints(1, 2, {5, -3}) - Ints(1, 2, {1, 1})), (std::vector<int32_t>{4, -4}));

  // The first cell runs 1, 3, 4, 2 through the three scalar steps, then 2 - 1 + 0.5 = 1.5 after
  // the two matrix steps.
  MatFloat c = a;
  c *= 3.0f;
  c += 1.0f;
  c /= 2.0f;
  EXPECT_EQ(Cells(c), (std::vector<float>{2, 3.5f, 5, 6.5f}));
  c -= a;
  c += b;
  EXPECT_EQ(Cells(c), (std::vector<float>{1.5f, 2.5f, 3.5f, 4.5f}));
  // Over the target's shape: a larger other is read only where they overlap.
  MatFloat small = Floats(1, 1, {10});
  small += a;
  EXPECT_EQ(Cells(small), (std::vector<float>{11}));

  MatInt shifted = Ints(1, 4, {-1024, 1023, 7, -7});
  // The shift rounds toward minus infinity, unlike division: -7 >> 2 is -2, where -7 / 4 is -1.
  shifted >>= 2;
  EXPECT_EQ(Cells(shifted), (std::vector<int32_t>{-256, 255, 1, -2}));
  VecInt v(2, -9);
  const VecInt half = v >> 1;
  EXPECT_EQ(half[0], -5);
  EXPECT_EQ(v[0], -9);
}

TEST(MatrixArithmeticTest, IntegerProduct) {
  const MatInt a = Ints(2, 3, {1, 2, 3, 4, 5, 6});
  const MatInt b = Ints(3, 2, {7, 8, 9, 10, 11, 12});
  // Row by column: the first cell is 1 * 7 + 2 * 9 + 3 * 11 = 58.
  EXPECT_EQ(Cells(a * b), (std::vector<int32_t>{58, 64, 139, 154}));
}

TEST(MatrixArithmeticTest, ShapeChecksReportAndThrow) {
  const MatFloat f23(2, 3, 1.0f), f32(3, 2, 1.0f);
  const MatInt i23(2, 3, 1), i32(3, 2, 1), i22(2, 2, 1);
  const std::function<void()> calls[] = {
      [&] { (void)(f23 + f32); },
      [&] { (void)(f23 - f32); },
      [&] { (void)(i23 - i32); },
      [&] { (void)(i23 * i22); },
  };
  for (const auto& call : calls) EXPECT_TRUE(FailsWithReport(call, "Matrix size mismatch!", "TrackerNRMatrix.cpp"));
  // A refused operation must leave its operands as they were.
  EXPECT_EQ(Cells(f23), std::vector<float>(6, 1.0f));
}

}  // namespace
}  // namespace Calder
