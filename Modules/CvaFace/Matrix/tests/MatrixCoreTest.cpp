// The float matrix: storage and region, element access, region copies,
// element-wise arithmetic, products, reductions and the status check.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Matrix/TriangleWarp"
#include "MatrixTestSupport.h"
#include "platform/testsupport.h"

namespace wtmtx {
namespace {

using testing::elements;
using testing::matrixOf;
using testing::Thrown;
using testing::thrownBy;

TEST(MatrixStorage, RegionSizesAndAddressing) {
  Matrix m(4, 3);
  // Each element holds its own index, so a value read back tells the address used. With the region
  // at (1, 1), value(0, 0) is element 1 * 4 + 1 = 5 and value(1, 1) is 2 * 4 + 2 = 10.
  for (unsigned i = 0; i < 12; ++i) m.dataPtr()[i] = float(i);
  m.setRoi(1, 1, 2, 2);
  EXPECT_EQ(m.width(), 2u);
  EXPECT_EQ(m.height(), 2u);
  EXPECT_EQ(m.numberOfCols(), 4u);
  EXPECT_EQ(m.numberOfRows(), 3u);
  EXPECT_EQ(m.value(0, 0), 5.0f);
  EXPECT_EQ(m.value(1, 1), 10.0f);
  float* first = nullptr;
  int step = 0;
  IppiSize size;
  const Roi r = m.roi();
  // The pointer is moved to the region's first element, but the step stays that of a full row, in
  // bytes: 4 columns of 4 bytes are 16.
  m.ippiAddressing(first, step, size, &r);
  EXPECT_EQ(first, m.dataPtr() + 5);
  EXPECT_EQ(step, 16);
  EXPECT_EQ(size.width, 2);
  int rowStride = 0, elementStride = 0, w = 0, h = 0;
  // A null region means the whole matrix here and not the stored 2x2 region, hence the pointer to
  // element 0 and the size 4x3.
  m.ippmRowAdressing(first, rowStride, elementStride, w, h, nullptr);
  EXPECT_EQ(first, m.dataPtr());
  EXPECT_EQ(rowStride, 16);
  EXPECT_EQ(elementStride, 4);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 3);
  const Roi outside(3, 0, 2, 1);
  EXPECT_EQ(thrownBy([&] { m.ippiAddressing(first, step, size, &outside); }).message, "roi doesn't fit into matrix ");

  // A negative width or height stands for the full extent. In the four-argument form further down,
  // the negative x also becomes 0.
  m.setRoi(-1, -1);
  EXPECT_EQ(m.roi().width, 4u);
  EXPECT_EQ(m.roi().height, 3u);
  m.setRoi(-1, 2);
  EXPECT_EQ(m.width(), 4u);
  EXPECT_EQ(m.height(), 2u);
  m.setRoi(-3, -2, 1, -1);
  EXPECT_EQ(m.roi().x, 0u);
  EXPECT_EQ(m.roi().height, 3u);
  // Any region is stored; the operations refuse one that leaves the matrix.
  m.setRoi(Roi(3, 2, 5, 5));
  EXPECT_EQ(m.roi().width, 5u);
  EXPECT_EQ(thrownBy([&] { m += 1.0f; }).message, "roi doesn't fit into matrix ");
}

TEST(MatrixStorage, ResetDimensionKeepsBufferAndReformKeepsValues) {
  Matrix m(4, 3, 2.5f);
  const float* buffer = m.dataPtr();
  m.setRoi(1, 1, 1, 1);
  // 4x3 and 3x4 both need twelve elements, so the buffer is kept. Its values are not: they are
  // zeroed, and the region set before is widened to the whole matrix.
  m.resetDimension(3, 4);
  EXPECT_EQ(m.dataPtr(), buffer);
  EXPECT_EQ(elements(m), std::vector<float>(12, 0.0f));
  EXPECT_EQ(m.roi().width, 3u);
  EXPECT_EQ(m.roi().height, 4u);
  for (unsigned i = 0; i < 12; ++i) m.dataPtr()[i] = float(i);
  m.setRoi(1, 1, 1, 1);
  // reform changes only the shape. The elements keep their order in memory, so (1, 2) with two
  // columns is element 2 * 2 + 1 = 5. The region is reset here as well.
  m.reform(2, 6);
  EXPECT_EQ(m.numberOfCols(), 2u);
  EXPECT_EQ(m.value(1, 2), 5.0f);
  EXPECT_EQ(m.roi().width, 2u);
  // 5x2 would need ten elements, and there are twelve.
  Thrown t = thrownBy([&] { m.reform(5, 2); });
  EXPECT_EQ(t.message, "resize must not change the number of elements in a mtx");
  EXPECT_EQ(t.function, "wtmtx::Matrix::reform");
  EXPECT_EQ(t.source, "Matrix/Matrix");
  // One dimension of zero is enough to make the matrix empty, and the data pointer is then null.
  m.resetDimension(0, 5);
  EXPECT_TRUE(m.empty());
  EXPECT_EQ(m.dataPtr(), nullptr);
}

TEST(MatrixStorage, TooBigIsRefusedBeforeAnythingChanges) {
  Matrix m(2, 2, 1.0f);
  // 0x10000 * 0x10000 is 2^32, which becomes 0 in 32 bits and would pass for an empty matrix. The
  // other pairs fit in 32 bits as element counts, but not once multiplied by the four bytes of an
  // element.
  for (auto [cols, rows] : {std::pair{0x10000u, 0x10000u}, std::pair{0xFFFFFFFFu, 1u}, std::pair{1u, 0x80000000u},
                            std::pair{0x40000000u, 2u}}) {
    Thrown t = thrownBy([&] { m.resetDimension(cols, rows); });
    EXPECT_EQ(t.message, "can't allocate memory for matrix") << cols << " x " << rows;
    EXPECT_EQ(t.function, "wtmtx::Matrix::allocMem");
    // The size has to be checked before the old buffer is given up, otherwise the caller would
    // lose the matrix together with the failed request.
    EXPECT_EQ(elements(m), std::vector<float>(4, 1.0f));
  }
  EXPECT_EQ(thrownBy([] { Matrix64f d(0x10000u, 0x10000u); }).message, "can't allocate memory for matrix");
  EXPECT_EQ(thrownBy([] { Mask k(0x10000u, 0x10000u); }).message, "can't allocate memory for mask");
}

TEST(MatrixStorage, CopiesAndConstruction) {
  const float values[6] = {1, 2, 3, 4, 5, 6};
  Matrix a(3, 2, values);
  a.setRoi(1, 0, 2, 2);
  // The plain copy takes over the whole matrix and its region. The form with a region, below,
  // copies only the elements inside it: columns 1 and 2 of both rows give a 2x2 matrix.
  Matrix b(a);
  EXPECT_EQ(elements(b), elements(a));
  EXPECT_EQ(b.roi().x, 1u);
  Matrix c(a, Roi(1, 0, 2, 2));
  EXPECT_EQ(elements(c), (std::vector<float>{2, 3, 5, 6}));
  EXPECT_EQ(thrownBy([&] { Matrix d(a, Roi(2, 0, 2, 2)); }).message, "roi doesn't fit into matrix ");
  b = b;
  EXPECT_EQ(elements(b), elements(a));
  Matrix moved(std::move(b));
  // The source of a move must be left empty but usable, because its destructor still runs.
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(elements(moved), elements(a));
}

TEST(MatrixAccess, ValuesRowsAndColumns) {
  Matrix m = matrixOf({{1, 2, 3}, {4, 5, 6}});
  Thrown t = thrownBy([&] { m.value(3, 0); });
  EXPECT_EQ(t.message, "Matrix::value(xPosA,yPosA): invalid arguments");
  EXPECT_EQ(t.function, "wtmtx::Matrix::value");
  EXPECT_EQ(t.source, "Matrix/src/Matrix");
  t = thrownBy([&] { m.setValue(5, 0, 1.5f); });
  EXPECT_EQ(t.message,
            "Matrix::setValue(xPosA,yPosA,valueA): invalid arguments: \n\txPosA: 5\n\tyPosA: 0\n\tvalueA: 1.5\n");
  EXPECT_EQ(t.function, "wtmtx::Matrix::setValue");
  // Coordinates count from the region's corner, so x = 1 is outside a region one wide even if the
  // region lies in a larger matrix.
  m.setRoi(2, 1, 1, 1);
  EXPECT_EQ(thrownBy([&] { m.value(1, 0); }).message, "Matrix::value(xPosA,yPosA): invalid arguments");
  // Added to the region's x of 2 in 32 bits, 0xFFFFFFFF wraps to 1, a valid column. The argument
  // therefore has to be checked before the offset is added.
  EXPECT_EQ(thrownBy([&] { m.value(0xFFFFFFFFu, 0); }).message, "Matrix::value(xPosA,yPosA): invalid arguments");
  m.resetRoi();

  Matrix row(3, 1);
  // The two calls work in opposite directions: setRow copies the matrix row into its argument,
  // while setColumn below writes its argument into the matrix.
  m.setRow(1, row);
  EXPECT_EQ(elements(row), (std::vector<float>{4, 5, 6}));
  Matrix column = matrixOf({{7}, {8}});
  m.setColumn(1, column);
  EXPECT_EQ(elements(m), (std::vector<float>{1, 7, 3, 4, 8, 6}));
  // Each call breaks one condition: a row of the wrong width, a row index equal to the row count
  // and a column index equal to the column count.
  Matrix wrong(2, 1);
  EXPECT_EQ(thrownBy([&] { m.setRow(1, wrong); }).message, "Matrix::setRow(rowA,mtxA): invalid arguments");
  EXPECT_EQ(thrownBy([&] { m.setRow(2, row); }).message, "Matrix::setRow(rowA,mtxA): invalid arguments");
  EXPECT_EQ(thrownBy([&] { m.setColumn(3, column); }).message, "Matrix::setColumn(columnA,mtxA): invalid arguments");

  const Roi inner(1, 0, 2, 2);
  // With a region pointer the value fills just that region, here columns 1 and 2. The refused call
  // after it must leave the same content behind.
  m.setValue(-1.0f, &inner);
  EXPECT_EQ(elements(m), (std::vector<float>{1, -1, -1, 4, -1, -1}));
  const Roi past(2, 1, 2, 1);
  t = thrownBy([&] { m.setValue(9.0f, &past); });
  EXPECT_EQ(t.message, "roi doesn't fit into matrix ");
  EXPECT_EQ(t.function, "wtmtx::Matrix::setValue");
  EXPECT_EQ(elements(m), (std::vector<float>{1, -1, -1, 4, -1, -1}));
}

// Every region copy: its refusals (texts and functions) and that a refused
// copy writes nothing.
TEST(MatrixCopies, RefusalsTable) {
  Matrix src = matrixOf({{1, 2, 3}, {4, 5, 6}});
  // The name is only printed with a failure, to tell which row of the table it belongs to.
  struct Case {
    const char* name;
    std::function<void(Matrix&)> call;
    const char* message;
    const char* function;
  };
  // The row and column forms reshape, so they compare element counts rather than widths and
  // heights. In the huge source case the count is 0xFFFFFFFF squared, which is 1 in 32 bits and
  // would match the 1x1 destination, so the product has to be formed in a wider type.
  const Case cases[] = {
      {"copyRoi sizes", [&](Matrix& d) { d.copyRoi(src, Roi(2, 2), Roi(2, 1)); }, "Matrix::copyRoi(): rois not compatible", "wtmtx::Matrix::copyRoi"},
      {"copyRoi source", [&](Matrix& d) { d.copyRoi(src, Roi(2, 0, 2, 1), Roi(2, 1)); }, "roi doesn't fit into matrix ", "wtmtx::Matrix::copyRoi"},
      {"copyRoi destination", [&](Matrix& d) { d.copyRoi(src, Roi(2, 1), Roi(3, 0, 2, 1)); }, "roi doesn't fit into matrix ", "wtmtx::Matrix::copyRoi"},
      {"copyFromRowRoi row", [&](Matrix& d) { d.copyFromRowRoi(src, Roi(2, 2), Roi(2, 2)); }, "Matrix::copyFromRowRoi(): src roi not a row roi", "wtmtx::Matrix::copyFromRowRoi"},
      {"copyFromRowRoi count", [&](Matrix& d) { d.copyFromRowRoi(src, Roi(3, 1), Roi(2, 2)); }, "Matrix::copyFromRowRoi(): rois not compatible", "wtmtx::Matrix::copyFromRowRoi"},
      {"copyFromRowRoi destination", [&](Matrix& d) { d.copyFromRowRoi(src, Roi(2, 1), Roi(4, 0, 1, 2)); }, "roi doesn't fit into matrix ", "wtmtx::Matrix::copyFromRowRoi"},
      {"copyToRowRoi row", [&](Matrix& d) { d.copyToRowRoi(src, Roi(2, 1), Roi(1, 2)); }, "Matrix::copyToRowRoi(): dst roi not a row roi", "wtmtx::Matrix::copyToRowRoi"},
      {"copyToRowRoi count", [&](Matrix& d) { d.copyToRowRoi(src, Roi(2, 2), Roi(3, 1)); }, "Matrix::copyToRowRoi(): rois not compatible", "wtmtx::Matrix::copyToRowRoi"},
      {"copyToRowRoi source", [&](Matrix& d) { d.copyToRowRoi(src, Roi(0, 1, 2, 2), Roi(4, 1)); }, "roi doesn't fit into matrix ", "wtmtx::Matrix::copyToRowRoi"},
      {"copyToRowRoi destination", [&](Matrix& d) { d.copyToRowRoi(src, Roi(2, 2), Roi(0, 3, 4, 1)); }, "roi doesn't fit into matrix ", "wtmtx::Matrix::copyToRowRoi"},
      {"copyToColRoi column", [&](Matrix& d) { d.copyToColRoi(src, Roi(2, 1), Roi(2, 1)); }, "Matrix::copyToColRoi(): dst roi not a row roi", "wtmtx::Matrix::copyToColRoi"},
      {"copyToColRoi count", [&](Matrix& d) { d.copyToColRoi(src, Roi(3, 1), Roi(1, 2)); }, "Matrix::copyToColRoi(): rois not compatible", "wtmtx::Matrix::copyToColRoi"},
      {"copyToColRoi destination", [&](Matrix& d) { d.copyToColRoi(src, Roi(3, 1), Roi(0, 1, 1, 3)); }, "roi doesn't fit into matrix ", "wtmtx::Matrix::copyToColRoi"},
      {"copyToColRoi huge source", [&](Matrix& d) { d.copyToColRoi(src, Roi(0xFFFFFFFFu, 0xFFFFFFFFu), Roi(1, 1)); }, "Matrix::copyToColRoi(): rois not compatible", "wtmtx::Matrix::copyToColRoi"},
  };
  for (const Case& c : cases) {
    // No element of src is 7, so a single element written before the refusal would show.
    Matrix dst(4, 3, 7.0f);
    Thrown t = thrownBy([&] { c.call(dst); });
    EXPECT_EQ(t.message, c.message) << c.name;
    EXPECT_EQ(t.function, c.function) << c.name;
    EXPECT_EQ(elements(dst), std::vector<float>(12, 7.0f)) << c.name;
  }
}

TEST(MatrixCopies, ReshapingAndOverlappingCopies) {
  Matrix src = matrixOf({{1, 2, 3}, {4, 5, 6}});
  Matrix dst(3, 2);
  // The values 4 and 5 of row 1 are turned into a column: they go to column 1 of rows 0 and 1,
  // which are elements 1 and 4.
  dst.copyFromRowRoi(src, Roi(0, 1, 2, 1), Roi(1, 0, 1, 2));
  EXPECT_EQ(elements(dst), (std::vector<float>{0, 4, 0, 0, 5, 0}));
  Matrix row(6, 1);
  row.copyToRowRoi(src, Roi(3, 2), Roi(6, 1));
  EXPECT_EQ(elements(row), (std::vector<float>{1, 2, 3, 4, 5, 6}));
  Matrix column(1, 4);
  // The 2x2 region is read row by row, giving 2, 3, 5, 6 from top to bottom.
  column.copyToColRoi(src, Roi(1, 0, 2, 2), Roi(0, 0, 1, 4));
  EXPECT_EQ(elements(column), (std::vector<float>{2, 3, 5, 6}));
  // Overlapping regions of one matrix: the source is read before it is overwritten.
  Matrix m = matrixOf({{1, 2, 3, 4}});
  // Copying from the left without care would repeat the first element and give 1, 1, 1, 1. The
  // copy after it moves the values the other way, so both directions of overlap are covered.
  m.copyRoi(m, Roi(0, 0, 3, 1), Roi(1, 0, 3, 1));
  EXPECT_EQ(elements(m), (std::vector<float>{1, 1, 2, 3}));
  m.copyToRowRoi(m, Roi(1, 0, 3, 1), Roi(0, 0, 3, 1));
  EXPECT_EQ(elements(m), (std::vector<float>{1, 2, 3, 3}));
}

TEST(MatrixArithmetic, ScalarsAndElementsOnTheRegion) {
  Matrix m = matrixOf({{1, 2, 3}, {4, 5, 6}});
  // Only columns 1 and 2 take part. The first value goes 2, 3, 6, 5 through the three operations,
  // while 1 and 4 in column 0 stay as they are.
  m.setRoi(1, 0, 2, 2);
  m += 1.0f;
  m *= 2.0f;
  m -= 1.0f;
  EXPECT_EQ(elements(m), (std::vector<float>{1, 5, 7, 4, 11, 13}));
  // Divisors close to zero are refused as well as zero itself: 1e-7 throws, while 1e-6 is accepted
  // and turns 5 into five million.
  Thrown t = thrownBy([&] { m /= 1e-7f; });
  EXPECT_EQ(t.message, "Matrix::operator/= (constA): division by 0");
  EXPECT_EQ(t.function, "wtmtx::Matrix::operator /=");
  m /= 1e-6f;
  EXPECT_FLOAT_EQ(m.value(0, 0), 5e6f);

  Matrix a = matrixOf({{1, -4}, {9, 16}});
  Matrix b = matrixOf({{2, 2}, {3, 4}});
  a *= b;
  EXPECT_EQ(elements(a), (std::vector<float>{2, -8, 27, 64}));
  // Dividing by b undoes the product, giving 1, -4, 9, 16. abs has to come before sqrt, because
  // the root of -4 would raise a warning, which throws.
  a /= b;
  a.abs();
  a.sqrt();
  EXPECT_EQ(elements(a), (std::vector<float>{1, 2, 3, 4}));
  a.sqr();
  a -= b;
  a += b;
  EXPECT_EQ(elements(a), (std::vector<float>{1, 4, 9, 16}));
  // Three columns and one row against 2x2: the element-wise forms need regions of the same width
  // and height.
  Matrix c(3, 1);
  t = thrownBy([&] { a += c; });
  EXPECT_EQ(t.message, "Matrix::operator +=(mtxA): Roi's incompatible");
  EXPECT_EQ(t.function, "wtmtx::Matrix::operator +=");
  EXPECT_EQ(thrownBy([&] { a /= c; }).message, "Matrix::operator /=(mtxA): Roi's incompatible");
}

// Warnings of the primitives throw like errors, with the operation's label.
TEST(MatrixArithmetic, StatusWarningsThrow) {
  Matrix a = matrixOf({{1, 2}});
  Matrix zero(2, 1);
  // Unlike the scalar form, zeros among the elements are not looked for beforehand. The library
  // reports them as a warning, and the exception then carries the operation's label as its
  // function in place of the qualified name.
  Thrown t = thrownBy([&] { a /= zero; });
  EXPECT_EQ(t.message.rfind("IPP (library version = ", 0), 0u) << t.message;
  EXPECT_NE(t.message.find(") warning: "), std::string::npos) << t.message;
  EXPECT_EQ(t.function, "Matrix::operator /=(mtxA): ");
  Matrix n = matrixOf({{4, -1}});
  t = thrownBy([&] { n.sqrt(); });
  EXPECT_NE(t.message.find("warning: "), std::string::npos);
  EXPECT_EQ(t.function, "Matrix::sqrt(): ");
  // The check can be called directly with any status. The label becomes the function of the
  // exception, and a status of kOk passes without throwing.
  t = thrownBy([] { Matrix::checkIppError(platform::ipp::kErrSize, "label", 77); });
  EXPECT_NE(t.message.find(") error: invalid size"), std::string::npos) << t.message;
  EXPECT_EQ(t.function, "label");
  EXPECT_EQ(t.source, "Matrix/src/Matrix");
  EXPECT_EQ(thrownBy([] { Matrix::checkIppError(platform::ipp::kOk, "label", 1); }).message, "no exception");
  // The caller owns the returned array and has to release it with delete[].
  char* version = Matrix::getIppLibVersion();
  EXPECT_GT(std::strlen(version), 4u);
  delete[] version;
}

TEST(MatrixArithmetic, AssignFormsAndSizeRules) {
  Matrix a = matrixOf({{1, 2, 3}, {4, 5, 6}});
  Matrix b = matrixOf({{1, 1}, {2, 2}});
  // Only columns 1 and 2 of a take part, so the left operand is 2, 3, 5, 6. The empty r takes its
  // size from the operands.
  a.setRoi(1, 0, 2, 2);
  Matrix r;
  r.addAndAssign(a, b);
  EXPECT_EQ(elements(r), (std::vector<float>{3, 4, 7, 8}));
  r.subAndAssign(a, b);
  EXPECT_EQ(elements(r), (std::vector<float>{1, 2, 3, 4}));
  Matrix c(3, 1);
  EXPECT_EQ(thrownBy([&] { r.addAndAssign(a, c); }).message,
            "Matrix::addAndAssign(mtx1A,mtx2A): Roi's of incoming matrices incompatible");
  EXPECT_EQ(thrownBy([&] { r.subAndAssign(a, c); }).message,
            "Matrix::subAndAssign(mtx1A, mtx2A): Roi's of incoming matrices incompatible");

  Matrix m = matrixOf({{5, 7}});
  Matrix s;
  // In spite of the argument order the constant is subtracted from the matrix: 5 - 2 = 3 and 7 - 2
  // = 5.
  s.subAndAssign(2.0f, m);
  EXPECT_EQ(elements(s), (std::vector<float>{3, 5}));
  // The result may be its own operand in this form.
  s.addAndAssign(1.0f, s);
  EXPECT_EQ(elements(s), (std::vector<float>{4, 6}));
  // Equal region sizes but other element counts: refused, nothing written.
  Matrix big(4, 4, 9.0f);
  big.setRoi(0, 0, 2, 1);
  Thrown t = thrownBy([&] { big.addAndAssign(1.0f, m); });
  EXPECT_EQ(t.message, "Matrix::addAndAssign(constA,mtxA): numbers of elements differ");
  EXPECT_EQ(elements(big), std::vector<float>(16, 9.0f));
  // The same rule with the smaller matrix as the destination: both regions are 1x1, but there is
  // one element against three.
  Matrix small(1, 1, 9.0f);
  Matrix wide = matrixOf({{1, 2, 3}});
  wide.setRoi(0, 0, 1, 1);
  t = thrownBy([&] { small.subAndAssign(1.0f, wide); });
  EXPECT_EQ(t.message, "Matrix::subAndAssign(constA,mtxA): numbers of elements differ");
  EXPECT_EQ(small.value(0, 0), 9.0f);

  Matrix k;
  // The region of a set at the top still applies, so the factors are 2, 3, 5, 6.
  k.mulAndAssign(a, 2.0f);
  EXPECT_EQ(elements(k), (std::vector<float>{4, 6, 10, 12}));
  k.mulAndAssign(k, 0.5f);
  EXPECT_EQ(elements(k), (std::vector<float>{2, 3, 5, 6}));
  EXPECT_EQ(elements(operator*(2.0f, k)), (std::vector<float>{4, 6, 10, 12}));
  EXPECT_EQ(elements(k * 2.0f), (std::vector<float>{4, 6, 10, 12}));
  // The forms that return a matrix leave their operands alone, which is why k can be used again
  // with the same values in each line.
  EXPECT_EQ(elements(elementwiseProduct(k, k)), (std::vector<float>{4, 9, 25, 36}));
  EXPECT_EQ(elements(k + k), (std::vector<float>{4, 6, 10, 12}));
  EXPECT_EQ(elements(k - k), (std::vector<float>{0, 0, 0, 0}));
}

TEST(MatrixProducts, SizesAndOperandsThatAreTheResult) {
  Matrix a(5, 4), b(6, 5);
  // Small whole numbers keep the products and sums exact in float, so the results below can be
  // compared for equality.
  for (unsigned i = 0; i < 20; ++i) a.dataPtr()[i] = float(i % 7) - 3;
  for (unsigned i = 0; i < 30; ++i) b.dataPtr()[i] = float(i % 5) - 2;
  // The region of a is three wide and that of b three high, which is the condition for a product.
  // The result has the width of b's region and the height of a's, 4x2.
  a.setRoi(1, 1, 3, 2);
  b.setRoi(0, 1, 4, 3);
  Matrix c;
  c.mulAndAssign(a, b);
  EXPECT_EQ(c.numberOfCols(), 4u);
  EXPECT_EQ(c.numberOfRows(), 2u);
  for (unsigned y = 0; y < 2; ++y)
    for (unsigned x = 0; x < 4; ++x) {
      float expected = 0;
      // value() counts from each region's corner, so the plain textbook sum works without adding
      // the offsets.
      for (unsigned k = 0; k < 3; ++k) expected += a.value(k, y) * b.value(x, k);
      EXPECT_EQ(c.value(x, y), expected);
    }
  // With height 2 the region of b no longer matches the width 3 of a. The refusal must leave the
  // eight elements of c in place.
  b.setRoi(0, 0, 4, 2);
  Thrown t = thrownBy([&] { c.mulAndAssign(a, b); });
  EXPECT_EQ(t.message, "Matrix::mulAndAssign(mtx1A, mtx2A): Roi's of incoming matrices incompatible");
  EXPECT_EQ(elements(c).size(), 8u);

  // The result as an operand: computed through a temporary.
  Matrix s = matrixOf({{1, 2}, {3, 4}});
  // Written in place, the first result 7 would replace the 1 that the remaining sums still need.
  s.mulAndAssign(s, s);
  EXPECT_EQ(elements(s), (std::vector<float>{7, 10, 15, 22}));
  Matrix t2 = matrixOf({{1, 2}, {3, 4}});
  // The second operand is used transposed, so each element is the product of two rows: 1 * 3 + 2 *
  // 4 = 11 appears twice, on both sides of the diagonal.
  t2.mulAndAssign2T(t2, t2);
  EXPECT_EQ(elements(t2), (std::vector<float>{5, 11, 11, 25}));
  Matrix u = matrixOf({{1, 2, 3}, {4, 5, 6}});
  // The dimensions change as well, from three columns to two, so the elements can't simply be
  // swapped in place.
  u.transpose(u);
  EXPECT_EQ(u.numberOfCols(), 2u);
  EXPECT_EQ(elements(u), (std::vector<float>{1, 4, 2, 5, 3, 6}));
  Matrix v = matrixOf({{1, 2}, {3, 4}});
  // When the inner sizes agree the result is the ordinary product.
  v.mulIncomplete(v, v);
  EXPECT_EQ(elements(v), (std::vector<float>{7, 10, 15, 22}));
  Matrix x = matrixOf({{1, 2, 3}});
  Matrix y = matrixOf({{1}, {1}});
  Matrix z;
  // The inner sizes are 3 and 2. Only the two terms both sides have are summed: 1 * 1 + 2 * 1 = 3.
  z.mulIncomplete(x, y);
  EXPECT_EQ(elements(z), (std::vector<float>{3}));
  EXPECT_EQ(thrownBy([&] { z.mulAndAssign2T(x, y); }).message,
            "Matrix::mulAndAssign2T(mtx1A,mtx2A): Roi's of incoming matrices incompatible");
  // A region leaving its matrix is refused before the result is touched.
  Matrix w(2, 2, 3.0f);
  // Three wide against the two rows of y, and past the end of x as well: the size message is
  // expected, so the sizes are compared first. The next region has the right width and fails only
  // because it leaves the matrix.
  x.setRoi(Roi(2, 0, 3, 1));
  EXPECT_EQ(thrownBy([&] { w.mulAndAssign(x, y); }).message, "Matrix::mulAndAssign(mtx1A, mtx2A): Roi's of incoming matrices incompatible");
  x.setRoi(Roi(2, 0, 2, 1));
  EXPECT_EQ(thrownBy([&] { w.mulAndAssign(x, y); }).message, "roi doesn't fit into matrix ");
  EXPECT_EQ(elements(w), std::vector<float>(4, 3.0f));
}

TEST(MatrixProducts, RegionToRegionForms) {
  Matrix a = matrixOf({{1, 2}, {3, 4}});
  Matrix d(4, 3, -1.0f);
  // The regions follow the order of the operands, with the destination last. The 2x2 product goes
  // to column 1 of row 1, and the -1 border must survive.
  d.mulAndAssign(a, a, Roi(2, 2), Roi(2, 2), Roi(1, 1, 2, 2));
  EXPECT_EQ(elements(d), (std::vector<float>{-1, -1, -1, -1, -1, 7, 10, -1, -1, 15, 22, -1}));
  // Row 1 of a is multiplied with both rows of a: 3 * 1 + 4 * 2 = 11 and 3 * 3 + 4 * 4 = 25.
  d.mulAndAssign2T(a, a, Roi(0, 1, 2, 1), Roi(2, 2), Roi(0, 0, 2, 1));
  EXPECT_EQ(d.value(0, 0), 11.0f);
  EXPECT_EQ(d.value(1, 0), 25.0f);
  // This matrix as an operand of its own region product.
  Matrix m = matrixOf({{1, 2, 0, 0}, {3, 4, 0, 0}});
  m.mulAndAssign(m, m, Roi(2, 2), Roi(2, 2), Roi(2, 0, 2, 2));
  EXPECT_EQ(elements(m), (std::vector<float>{1, 2, 7, 10, 3, 4, 15, 22}));
  // Source and destination regions overlap. The first row is 1 + 2, 2 + 7, 7 + 10, all taken from
  // the old values, and column 3 is outside the destination and keeps 10 and 22.
  m.addAndAssign(m, m, Roi(0, 0, 3, 2), Roi(1, 0, 3, 2), Roi(0, 0, 3, 2));
  EXPECT_EQ(elements(m), (std::vector<float>{3, 9, 17, 10, 7, 19, 37, 22}));
  m.subAndAssign(m, a, Roi(2, 2), Roi(2, 2), Roi(2, 2));
  EXPECT_EQ(m.value(1, 1), 15.0f);

  struct Case {
    std::function<void()> call;
    const char* message;
    const char* function;
  };
  // The products compare the sizes of the operands first and that of the destination separately,
  // with a text for each. In the last case the row 0xFFFFFFFF plus the height 1 wraps to 0 in 32
  // bits and would seem to fit, so the check can't rely on that sum.
  const Case cases[] = {
      {[&] { d.mulAndAssign(a, a, Roi(2, 1), Roi(2, 1), Roi(2, 1)); }, "src rois incompatible", "wtmtx::Matrix::mulAndAssign"},
      {[&] { d.mulAndAssign(a, a, Roi(2, 2), Roi(2, 2), Roi(2, 1)); }, "dst roi incompatible", "wtmtx::Matrix::mulAndAssign"},
      {[&] { d.mulAndAssign(a, a, Roi(1, 0, 2, 2), Roi(2, 2), Roi(2, 2)); }, "roi doesn't fit into matrix ", "wtmtx::Matrix::mulAndAssign"},
      {[&] { d.mulAndAssign(a, a, Roi(2, 2), Roi(2, 2), Roi(3, 0, 2, 2)); }, "roi doesn't fit into matrix ", "wtmtx::Matrix::mulAndAssign"},
      {[&] { d.mulAndAssign2T(a, a, Roi(2, 1), Roi(1, 2), Roi(2, 1)); }, "src rois incompatible", "wtmtx::Matrix::mulAndAssign2T"},
      {[&] { d.mulAndAssign2T(a, a, Roi(2, 1), Roi(2, 2), Roi(1, 1)); }, "dst roi incompatible", "wtmtx::Matrix::mulAndAssign2T"},
      {[&] { d.addAndAssign(a, a, Roi(2, 1), Roi(2, 1), Roi(1, 1)); }, "rois are incompatible", "wtmtx::Matrix::addAndAssign"},
      {[&] { d.subAndAssign(a, a, Roi(2, 1), Roi(1, 1), Roi(2, 1)); }, "rois are incompatible", "wtmtx::Matrix::subAndAssign"},
      {[&] { d.addAndAssign(a, a, Roi(2, 1), Roi(2, 1), Roi(0, 0xFFFFFFFFu, 2, 1)); }, "roi doesn't fit into matrix ", "wtmtx::Matrix::addAndAssign"},
  };
  for (const Case& c : cases) {
    // d is shared by all cases and still holds earlier results, so its content is recorded before
    // each call.
    const std::vector<float> before = elements(d);
    Thrown t = thrownBy(c.call);
    EXPECT_EQ(t.message, c.message);
    EXPECT_EQ(t.function, c.function);
    EXPECT_EQ(elements(d), before);
  }
}

// Together with negate this covers the two kinds of function the matrix accepts, with a parameter
// and without.
float plusParam(float x, float p) { return x + p; }
float negate(float x) { return -x; }

TEST(MatrixReductions, NormsSumsExtremesAndFunctions) {
  EXPECT_EQ(matrixOf({{3, 4}}).L2_norm(), 5.0f);
  Matrix empty;
  // An empty matrix sums to 0 rather than being refused.
  EXPECT_EQ(empty.sum(nullptr, platform::ipp::kAlgHintAccurate), 0.0f);
  Matrix m = matrixOf({{1, 2, 3}, {4, -5, 6}});
  EXPECT_EQ(m.sum(nullptr, platform::ipp::kAlgHintFast), 11.0f);
  const Roi right(1, 0, 2, 2);
  // 2 + 3 - 5 + 6 = 6. The hints differ between the calls, but with small whole numbers they can't
  // change the result.
  EXPECT_EQ(m.sum(&right, platform::ipp::kAlgHintNone), 6.0f);
  const Roi past(2, 0, 2, 2);
  EXPECT_EQ(thrownBy([&] { m.sum(&past, platform::ipp::kAlgHintNone); }).message, "roi doesn't fit into matrix ");

  float lo = 0, hi = 0;
  wtimg::Point2DT<int> loAt, hiAt;
  m.setRoi(1, 0, 2, 2);
  // The positions count from the region's corner: -5 is at column 1 of row 1 in the matrix and is
  // reported as (0, 1).
  m.minMax(lo, hi, &loAt, &hiAt);
  EXPECT_EQ(lo, -5.0f);
  EXPECT_EQ(hi, 6.0f);
  EXPECT_EQ(loAt, wtimg::Point2DT<int>(0, 1));
  EXPECT_EQ(hiAt, wtimg::Point2DT<int>(1, 1));
  // Nothing can be the smallest of no elements, so an empty region throws. The region has to be
  // reset afterwards for the calls below.
  m.setRoi(0, 0, 0, 0);
  EXPECT_EQ(thrownBy([&] { m.minMax(lo, hi); }).function, "wtmtx::Matrix::minMax");
  m.resetRoi();

  Matrix norms(7, 7);
  const Roi twoCols(1, 1, 2, 1);
  // The result becomes one column with as many rows as the whole matrix. The norm of the single
  // region row, sqrt(25 + 36), is stored in row 0, not in row 1 where it was read, and the rest is
  // 0.
  m.rowL2Norm(norms, &twoCols);
  EXPECT_EQ(norms.numberOfCols(), 1u);
  EXPECT_EQ(norms.numberOfRows(), 2u);
  EXPECT_FLOAT_EQ(norms.value(0, 0), std::sqrt(61.0f));
  EXPECT_EQ(norms.value(0, 1), 0.0f);
  // The matrix is its own result here, so its rows have to be read before it shrinks to one
  // column. Row 1 gives 16 + 25 + 36 = 77.
  m.rowL2Norm(m, nullptr);
  EXPECT_FLOAT_EQ(m.value(0, 1), std::sqrt(77.0f));
  Matrix rows2(2, 2, 1.0f);
  // The form that returns a number needs a region of exactly one row, and a null region covers
  // both.
  Thrown t = thrownBy([&] { rows2.rowL2Norm(nullptr); });
  EXPECT_EQ(t.message, "Function only suitable for a single row vector.");
  EXPECT_EQ(t.function, "wtmtx::Matrix::rowL2Norm");
  const Roi oneRow(0, 1, 2, 1);
  EXPECT_FLOAT_EQ(rows2.rowL2Norm(&oneRow), std::sqrt(2.0f));

  Matrix n = matrixOf({{3, 4}, {0, 0}, {1, 0}});
  // The row of zeros has no direction to normalize and is reported. Row 0 is already 0.6, 0.8 by
  // then and stays so after the exception.
  t = thrownBy([&] { n.rowNormalize(nullptr); });
  EXPECT_EQ(t.message, "rowNorm beneath numerical limit");
  EXPECT_EQ(t.function, "wtmtx::Matrix::rowNormalize");
  EXPECT_EQ(elements(n), (std::vector<float>{0.6f, 0.8f, 0, 0, 1, 0}));

  Matrix th = matrixOf({{-2, 0, 5, 9}});
  const Roi three(1, 0, 3, 1);
  // Values below 1 become -1 and values above 6 become 100: 0 and 9 are replaced and 5 stays. The
  // -2 lies outside the region and is left alone.
  th.threshold(1, -1, 6, 100, &three);
  EXPECT_EQ(elements(th), (std::vector<float>{-2, -1, 5, 100}));
  EXPECT_EQ(thrownBy([&] { th.threshold(0, 0, 0, 0, &past); }).message, "roi doesn't fit into matrix ");

  Matrix f = matrixOf({{1, 2}});
  // The region is set to show that function() ignores it: both elements are negated, not just the
  // second.
  f.setRoi(1, 0, 1, 1);
  f.function(negate);
  EXPECT_EQ(elements(f), (std::vector<float>{-1, -2}));
  // The element is passed first and the parameter second: -1 + 3 = 2 and -2 + 3 = 1.
  f.function(plusParam, 3.0f);
  EXPECT_EQ(elements(f), (std::vector<float>{2, 1}));
  Matrix g;
  g.function(f, plusParam, 1.0f);
  EXPECT_EQ(elements(g), (std::vector<float>{3, 2}));
  g.function(g, negate);
  EXPECT_EQ(elements(g), (std::vector<float>{-3, -2}));
}

TEST(MatrixReductions, IndicesAndRecursiveFilter) {
  Matrix m(3, 2);
  m.setXIndices();
  EXPECT_EQ(elements(m), (std::vector<float>{0, 1, 2, 0, 1, 2}));
  m.setYIndices();
  EXPECT_EQ(elements(m), (std::vector<float>{0, 0, 0, 1, 1, 1}));
  Matrix empty;
  // Filling an empty matrix is allowed and does nothing.
  empty.setXIndices();
  EXPECT_TRUE(empty.empty());
  // The matrix is resized to the number asked for, up or down, and holds 0 to n - 1. Asking for
  // none leaves it empty.
  m.getIndices(4, empty);
  EXPECT_EQ(elements(m), (std::vector<float>{0, 1, 2, 3}));
  m.getIndices(1, empty);
  EXPECT_EQ(elements(m), (std::vector<float>{0}));
  m.getIndices(0, empty);
  EXPECT_TRUE(m.empty());

  EXPECT_NEAR(Matrix::rangeToRecursiveFilterScale(1), -0.94, 1e-12);
  Matrix r(5, 3);
  for (unsigned i = 0; i < 15; ++i) r.dataPtr()[i] = float(i * i % 7);
  const std::vector<float> before = elements(r);
  // A scale of 0 must return the values unchanged, even though the data is treated as 3x5 instead
  // of 5x3.
  r.recursiveFilter(0, 3, 5);
  EXPECT_EQ(elements(r), before);
  // 4x4 would be sixteen elements, and the matrix has fifteen.
  Thrown t = thrownBy([&] { r.recursiveFilter(0.5, 4, 4); });
  EXPECT_EQ(t.message, "number of reformed elements must match number of original matrix elements");
  EXPECT_EQ(t.function, "wtmtx::Matrix::recursiveFilter");
  // One row of three: forward 1, 0.5*1+0.5*1... worked by hand with b = 0.5.
  Matrix row = matrixOf({{1, 3, 5}});
  // Each step takes half the element and half the previous result, and the first element passes
  // unchanged: 0.5 * 3 + 0.5 * 1 = 2, then 0.5 * 5 + 0.5 * 2 = 3.5. The way back does the same
  // from the right on these results, which gives 0.5 * 2 + 0.5 * 3.5 = 2.75.
  row.recursiveFilter(0.5, 3, 1);
  // forward: 1, 2, 3.5; backward from 3.5: 3.5, 2.75, 1.875
  EXPECT_EQ(elements(row), (std::vector<float>{1.875f, 2.75f, 3.5f}));
}

TEST(MatrixErrors, DeterminantAndRegionChecks) {
  Thrown t = thrownBy([] { Matrix().det(); });
  EXPECT_EQ(t.message, "Matrix::det(): not implemented");
  EXPECT_EQ(t.function, "wtmtx::Matrix::det");
  Matrix m(3, 2);
  const Roi past(1, 1, 3, 1);
  // The caller hands in its own file, line and function, so the exception points at the operation
  // that was asked for and not at the check.
  t = thrownBy([&] { m.checkRoi(&past, "caller/file", 42, "caller::function"); });
  EXPECT_EQ(t.message, "roi doesn't fit into matrix ");
  EXPECT_EQ(t.function, "caller::function");
  EXPECT_EQ(t.source, "caller/file");
  // A null region stands for the whole matrix, so there is nothing to refuse.
  m.checkRoi(nullptr, "f", 1, "g");
  t = thrownBy([] { Matrix::checkRoiSizes({2, 3}, {2, 4}, "a/b", 3, "fn"); });
  EXPECT_EQ(t.message, "roi sizes are not equal");
}

// A failing call names the member it fails in (a helper names the member that
// called it) and the class's source; its line is the failing call's.
TEST(MatrixErrorOrigin, FailingCallsNameTheirMemberAndLine) {
  // Each entry has to fail in the member it names. The matrix for invert is singular, as 1 * 4 - 2
  // * 2 is 0, and the views are used without being set up first.
  const std::vector<platform::testsupport::OriginCase> cases = {
      {"value", [] { Matrix(2, 2).value(5, 5); }, "wtmtx::Matrix::value", "Matrix/src/Matrix", "Matrix.cpp", 0,
       "Matrix::value(xPosA,yPosA): invalid arguments"},
      {"invert", [] { matrixOf({{1, 2}, {2, 4}}).invert(); }, "wtmtx::Matrix::invert", "Matrix/src/Matrix",
       "MatrixInvert.cpp", 0, "gaussJordan("},
      {"division", [] { Matrix(2, 2) /= 0.0f; }, "wtmtx::Matrix::operator /=", "Matrix/src/Matrix",
       "MatrixArithmetic.cpp", 0, "division by 0"},
      {"double value", [] { Matrix64f(2, 2).value(3, 0); }, "wtmtx::Matrix64f::value", "Matrix/src/Matrix64f",
       "Matrix64f.cpp", 0, "invalid arguments"},
      {"mask size", [] { Mask(0x10000u, 0x10000u); }, "wtmtx::Mask::Mask", "Matrix/Matrix", "Mask.cpp", 0,
       "newImage("},
      {"pose", [] { MultiView().pose("none"); }, "wtmtx::MultiView::pose", "Matrix/src/MultiView", "MultiView.cpp", 0,
       "poseWarp("},
      {"uninitialised view", [] { MultiView().setSrcVertices(HomCoordinates3d()); }, "wtmtx::MultiView::setSrcVertices",
       "Matrix/src/MultiView", "MultiView.cpp", 0, "checkInitialized()"},
      {"coordinate region", [] { HomCoordinates3d(Matrix(3, 2), Roi(0, 0, 4, 2)); },
       "wtmtx::HomCoordinates3d::HomCoordinates3d", "Matrix/src/HomCoordinates3d", "HomCoordinates3d.cpp", 0,
       "checkCoordinateRoi(&dst)"},
      {"copied region", [] { HomCoordinates3d(2).copyFromMatrix(Matrix(3, 2), Roi(0, 0, 3, 2), Roi(0, 1, 3, 2)); },
       "wtmtx::HomCoordinates3d::copyFromMatrix", "Matrix/src/HomCoordinates3d", "HomCoordinates3d.cpp", 0,
       "checkCoordinateRoi(&dstRoiA)"},
  };
  // The helper returns the mismatches as text, so comparing with an empty list prints all of them
  // at once. It is given the source directory, so STATION_SOURCE_DIR has to be defined by the
  // build and the files have to stay under this path.
  EXPECT_EQ(platform::testsupport::originMismatches<kqxcp::Exception>(
                cases, std::filesystem::path(STATION_SOURCE_DIR) / "Modules/CvaFace/Matrix/src"),
            std::vector<std::string>{});
}

}  // namespace
}  // namespace wtmtx
