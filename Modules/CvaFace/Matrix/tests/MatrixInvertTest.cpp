// The double matrix, Gauss-Jordan inversion and the SVD pseudo-inverse.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MatrixTestSupport.h"

namespace wtmtx {
namespace {

using testing::elements;
using testing::expectNear;
using testing::matrixOf;
using testing::Thrown;
using testing::thrownBy;

// value takes the column first and the row second, as matrixOf fills it: value(0, 1) is the first
// element of the second row, 3. The one-element region set on f must not narrow either conversion,
// so both directions are checked for the full two columns.
TEST(Matrix64f, ConversionsAccessAndSizes) {
  Matrix f = matrixOf({{1.5f, -2}, {3, 0.1f}});
  f.setRoi(1, 1, 1, 1);
  Matrix64f d(f);
  EXPECT_EQ(d.numberOfCols(), 2u);
  // The expected value is the float 0.1 widened, not the double literal 0.1, which differs from it
  // beyond float precision.
  EXPECT_EQ(d.value(1, 1), double(0.1f));
  Thrown t = thrownBy([&] { d.value(2, 0); });
  EXPECT_EQ(t.message, "Matrix::value(xPosA,yPosA): invalid arguments");
  EXPECT_EQ(t.function, "wtmtx::Matrix64f::value");
  EXPECT_EQ(t.source, "Matrix/src/Matrix64f");
  Matrix back(d);
  EXPECT_EQ(elements(back), elements(f));
  EXPECT_EQ(back.roi().width, 2u);
  Matrix64f copy(d);
  copy = copy;
  EXPECT_EQ(copy.value(0, 1), 3.0);
  const double* buffer = copy.dataPtr();
  // One column of four rows needs the same four elements as 2 x 2, so the buffer has to stay where
  // it is. The last element held 0.1f before, so reading 0 shows that the contents are cleared
  // too.
  copy.resetDimension(1, 4);
  EXPECT_EQ(copy.dataPtr(), buffer);
  EXPECT_EQ(copy.value(0, 3), 0.0);
  copy.resetDimension(3, 3);
  EXPECT_EQ(copy.value(2, 2), 0.0);
  Matrix64f u, w, v;
  EXPECT_EQ(thrownBy([&] { Matrix64f(3, 2).svdSort(u, w, v, 30); }).message,
            "Matrix64f::svdInvert(svLimitA): Not square matrix");
  // Outputs may be the decomposed matrix itself.
  const double values[4] = {2, 1, 1, 3};
  Matrix64f a(2, 2, values);
  a.svdSort(a, w, v, 30);
  EXPECT_EQ(w.numberOfCols(), 2u);
  EXPECT_EQ(w.numberOfRows(), 1u);
  // The singular values come out in descending order: for this symmetric matrix they are (5 + sqrt
  // 5) / 2, about 3.618, and then about 1.382.
  EXPECT_GT(w.value(0, 0), w.value(1, 0));
}

TEST(MatrixInvert, PartsCases) {
  // The determinant is 4 * 6 - 7 * 2 = 10, so the inverse is {6, -7, -2, 4} / 10.
  Matrix a = matrixOf({{4, 7}, {2, 6}});
  a.invert();
  expectNear(a, {0.6f, -0.7f, -0.2f, 0.4f}, 1e-6f);
  Matrix tall(2, 3);
  Thrown t = thrownBy([&] { tall.invert(); });
  EXPECT_EQ(t.message, "Matrix::invert(): Roi not square");
  EXPECT_EQ(t.function, "wtmtx::Matrix::invert");
  Matrix singular = matrixOf({{1, 2}, {2, 4}});
  t = thrownBy([&] { singular.invert(); });
  EXPECT_EQ(t.message, "Matrix::invert(): inverting error -2");
  // A failed inversion leaves the region as it was.
  EXPECT_EQ(elements(singular), (std::vector<float>{1, 2, 2, 4}));
  // With all four elements NaN no comparison can pick out a usable pivot; the expected outcome is
  // the same error -2 as for a singular matrix.
  Matrix nan = matrixOf({{std::numeric_limits<float>::quiet_NaN(), 1}, {1, 1}});
  nan.setValue(1, 0, std::numeric_limits<float>::quiet_NaN());
  nan.setValue(0, 1, std::numeric_limits<float>::quiet_NaN());
  nan.setValue(1, 1, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(thrownBy([&] { nan.invert(); }).message, "Matrix::invert(): inverting error -2");

  // Only the region's nine elements change.
  Matrix big(5, 5, 9.0f);
  // The region covers columns 1 to 3 and rows 2 to 4. setValue counts from the region's corner,
  // while dataPtr below addresses the whole matrix.
  big.setRoi(1, 2, 3, 3);
  const float diag[3] = {2, 4, 8};
  for (unsigned i = 0; i < 3; ++i)
    for (unsigned j = 0; j < 3; ++j) big.setValue(j, i, i == j ? diag[i] : 0.0f);
  big.invert();
  for (unsigned y = 0; y < 5; ++y)
    for (unsigned x = 0; x < 5; ++x) {
      const float v = big.dataPtr()[y * 5 + x];
      if (x >= 1 && x < 4 && y >= 2) {
        // The powers of two on the diagonal have exact reciprocals, which allows an exact compare.
        // The range test above also keeps the unsigned x - 1 and y - 2 from wrapping round.
        EXPECT_EQ(v, x - 1 == y - 2 ? 1.0f / diag[y - 2] : 0.0f) << x << "," << y;
      } else {
        EXPECT_EQ(v, 9.0f) << x << "," << y;
      }
    }

  Matrix c;
  t = thrownBy([&] { c.invert(tall); });
  EXPECT_EQ(t.message, "Matrix::invert(mtxA): Roi not square");
  Matrix source = matrixOf({{0, 1}, {1, 0}});
  c.invert(source);
  EXPECT_EQ(elements(c), (std::vector<float>{0, 1, 1, 0}));
  c.invert(c);
  EXPECT_EQ(elements(c), (std::vector<float>{0, 1, 1, 0}));
}

// Pivots need row swaps and the final column swaps: a permutation and a
// matrix whose largest elements sit off the diagonal.
TEST(MatrixInvert, PivotOrderCases) {
  // The inverse of a permutation matrix is its transpose, so the expected values are exact.
  Matrix p = matrixOf({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}});
  p.invert();
  EXPECT_EQ(elements(p), (std::vector<float>{0, 1, 0, 0, 0, 1, 1, 0, 0}));
  Matrix a = matrixOf({{1, 2, 10}, {10, 1, 2}, {2, 10, 1}});
  Matrix inverse(a);
  inverse.invert();
  Matrix product;
  product.mulAndAssign(a, inverse);
  expectNear(product, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 1e-6f);
}

TEST(MatrixSvdInvert, LimitDropsSmallSingularValues) {
  // The singular values are 2 and 0.25. A limit of 0.5 drops the second, leaving 0 in its place;
  // with 0.1 it is kept and becomes 1 / 0.25 = 4.
  Matrix d = matrixOf({{2, 0}, {0, 0.25f}});
  Matrix e(d);
  d.svdInvert(0.5f, 30);
  expectNear(d, {0.5f, 0, 0, 0}, 1e-7f);
  e.svdInvert(0.1f, 30);
  expectNear(e, {0.5f, 0, 0, 4}, 1e-6f);
  // The whole matrix is inverted whatever its region.
  Matrix r = matrixOf({{4, 7}, {2, 6}});
  r.setRoi(0, 0, 1, 1);
  r.svdInvert(0.0f, 30);
  expectNear(r, {0.6f, -0.7f, -0.2f, 0.4f}, 1e-6f);
  EXPECT_EQ(r.roi().width, 2u);

  Matrix rect(3, 2, 1.0f);
  Thrown t = thrownBy([&] { rect.svdInvert(0, 30); });
  EXPECT_EQ(t.message, "Matrix64f::svdInvert(svLimitA): Not square matrix");
  EXPECT_EQ(t.function, "wtmtx::Matrix::svdInvert");
  EXPECT_EQ(elements(rect), std::vector<float>(6, 1.0f));
  Matrix inf = matrixOf({{1, std::numeric_limits<float>::infinity()}, {0, 1}});
  t = thrownBy([&] { inf.svdInvert(0, 30); });
  // The refusal of non-finite input is reported from svdSort, one level below the call, and must
  // come before anything is written back to inf.
  EXPECT_EQ(t.function, "wtmtx::Matrix64f::svdSort");
  EXPECT_NE(t.message.find("error: input not finite"), std::string::npos) << t.message;
  EXPECT_EQ(inf.value(0, 0), 1.0f);

  HomTransform3d s;
  s.setScaleTransform(2);
  s.svdInvert(0, 30);
  expectNear(s.transformArr(), {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1}, 1e-7f);
}

}  // namespace
}  // namespace wtmtx
