/*
 * Supplies the matrix operations that the particle filter and the subspace update are built from,
 * along with random matrices, the singular value decomposition and sines and cosines by degree.
 * Templates in the unnamed namespace hold the shared loops, and the exported overloads fix their
 * element types. Flattening and reshaping run down the columns, so they can be combined freely.
 * Mismatched shapes are mostly reported through TrackerError, which throws, while TRACKER_ASSERT
 * states what the caller has to guarantee.
 */
#include "face/tracking/TrackerHelpers.h"

#include <cmath>
#include <type_traits>
#include <utility>

#include "face/finding/FixedPoint.h"
#include "face/tracking/NormalQuantile.h"
#include "face/tracking/TrackerRandom.h"
#include "face/tracking/TrackerSVD.h"

namespace Calder {
namespace {

// Only the row counts have to agree. The matrices may differ in their number of columns, as when
// selected columns are packed into a narrower matrix.
template <typename From, typename To>
void CopyColumn(const MatrixM<From>& src, int srcCol, MatrixM<To>& dst, int dstCol) {
  if (src.rows_ != dst.rows_) TrackerError("SetCol: src.rows_!=dst.rows_");
  TRACKER_ASSERT(srcCol >= 0 && srcCol < src.cols_ && dstCol >= 0 && dstCol < dst.cols_);
  for (int i = 0; i < src.rows_; ++i) dst[i][dstCol] = static_cast<To>(src[i][srcCol]);
}

template <typename T>
MatrixM<T> RowOf(const MatrixM<T>& a, int row) {
  TRACKER_ASSERT(row >= 0 && row < a.rows_);
  MatrixM<T> result(1, a.cols_);
  for (int j = 0; j < a.cols_; ++j) result[0][j] = a[row][j];
  return result;
}

template <typename T>
MatrixM<T> ColumnOf(const MatrixM<T>& a, int col) {
  TRACKER_ASSERT(col >= 0 && col < a.cols_);
  MatrixM<T> result(a.rows_, 1);
  for (int i = 0; i < a.rows_; ++i) result[i][0] = a[i][col];
  return result;
}

// Checks the join, then writes it into dst (shaped here).
template <typename T>
void Join(const MatrixM<T>& src1, const MatrixM<T>& src2, int dim, MatrixM<T>& dst) {
  if (dim != 1 && dim != 2) TrackerError("catMat: dim!=1&&dim!=2");
  if (dim == 2 && src1.rows_ != src2.rows_) TrackerError("catMat: src1.rows_!=src2.rows_");
  if (dim == 1 && src1.cols_ != src2.cols_) TrackerError("catMat: src1.cols_!=src2.cols_");
  if (dim == 2) {
    // Built apart and moved into dst at the end, so dst may be the same matrix as src1 or src2.
    // Joining 2 x 3 with 2 x 1 gives 2 x 4.
    MatrixM<T> result(src1.rows_, src1.cols_ + src2.cols_);
    for (int i = 0; i < src1.rows_; ++i) {
      for (int j = 0; j < src1.cols_; ++j) result[i][j] = src1[i][j];
      for (int j = 0; j < src2.cols_; ++j) result[i][src1.cols_ + j] = src2[i][j];
    }
    dst = std::move(result);
  } else {
    // Stacks src2 below src1: 2 x 3 and 1 x 3 give 3 x 3.
    MatrixM<T> result(src1.rows_ + src2.rows_, src1.cols_);
    for (int i = 0; i < src1.rows_; ++i)
      for (int j = 0; j < src1.cols_; ++j) result[i][j] = src1[i][j];
    for (int i = 0; i < src2.rows_; ++i)
      for (int j = 0; j < src1.cols_; ++j) result[src1.rows_ + i][j] = src2[i][j];
    dst = std::move(result);
  }
}

template <typename T>
MatrixM<T> Transposed(const MatrixM<T>& a) {
  MatrixM<T> result(a.cols_, a.rows_);
  for (int i = 0; i < a.rows_; ++i)
    for (int j = 0; j < a.cols_; ++j) result[j][i] = a[i][j];
  return result;
}

// Stacks the columns on top of each other. In a 2 x 3 matrix, cell (1, 2) becomes element 5.
template <typename To, typename From>
MatrixM<To> Flattened(const MatrixM<From>& a) {
  MatrixM<To> result(a.rows_ * a.cols_, 1);
  for (int j = 0; j < a.cols_; ++j)
    for (int i = 0; i < a.rows_; ++i) result[j * a.rows_ + i][0] = static_cast<To>(a[i][j]);
  return result;
}

template <typename From>
MatInt Reshaped(const MatrixM<From>& a, int newRows, int newCols) {
  // The products are formed in 64 bits, so large dimensions cannot overflow and appear equal.
  if (int64_t{a.rows_} * a.cols_ != int64_t{newRows} * newCols)
    TrackerError("reshape: size mismatch");
  MatInt result(newRows, newCols);
  // Element e of the source in column order is cell (e % rows, e / rows).
  for (int j = 0; j < newCols; ++j)
    for (int i = 0; i < newRows; ++i) {
      // Reshaping 2 x 3 to 3 x 2, target cell (0, 1) is element 3 and comes from source cell (1,
      // 1). Float cells lose their fraction on the way.
      const int e = j * newRows + i;
      result[i][j] = static_cast<int32_t>(a[e % a.rows_][e / a.rows_]);
    }
  return result;
}

// Repeats the whole matrix m times downwards and n times across. Tiling a 5 x 1 estimate by 1 and
// n gives one identical particle per column.
template <typename T>
MatrixM<T> Tiled(const MatrixM<T>& a, int m, int n) {
  MatrixM<T> result(m * a.rows_, n * a.cols_);
  for (int p = 0; p < m; ++p)
    for (int q = 0; q < n; ++q)
      for (int i = 0; i < a.rows_; ++i)
        for (int j = 0; j < a.cols_; ++j) result[p * a.rows_ + i][q * a.cols_ + j] = a[i][j];
  return result;
}

// Multiplies cell by cell, not as a matrix product; Multiply does that.
template <typename To, typename T>
MatrixM<To> Products(const MatrixM<T>& a, const MatrixM<T>& b) {
  if (!a.SameShape(b)) TrackerError("Matrix a,b size mismatch!");
  MatrixM<To> result(a.rows_, a.cols_);
  for (int64_t i = 0; i < result.Count(); ++i) {
    if constexpr (std::is_same_v<T, int32_t>) {
      // 32-bit products wrap as they do in the fixed-point code.
      const auto p = static_cast<int32_t>(static_cast<uint32_t>(a.Data()[i]) * static_cast<uint32_t>(b.Data()[i]));
      // The product has already wrapped when it is converted, so 65536 times 65536 gives 0 even
      // where the result is float.
      result.Data()[i] = static_cast<To>(p);
    } else {
      result.Data()[i] = static_cast<To>(a.Data()[i] * b.Data()[i]);
    }
  }
  return result;
}

// The caller shapes result beforehand. It is written while a and b are still being read, so it
// must be a different matrix from both.
template <typename T>
void Multiply(const MatrixM<T>& a, const MatrixM<T>& b, MatrixM<T>& result) {
  if (a.cols_ != b.rows_) TrackerError("Matrix size mismatch!");
  TRACKER_ASSERT(result.rows_ == a.rows_ && result.cols_ == b.cols_);
  for (int i = 0; i < a.rows_; ++i)
    for (int j = 0; j < b.cols_; ++j) {
      if constexpr (std::is_same_v<T, int32_t>) {
        // Unsigned sums wrap modulo 2^32, where signed overflow would be undefined behaviour.
        uint32_t sum = 0;
        for (int t = 0; t < a.cols_; ++t) sum += static_cast<uint32_t>(a[i][t]) * static_cast<uint32_t>(b[t][j]);
        result[i][j] = static_cast<int32_t>(sum);
      } else {
        T sum = 0;
        for (int t = 0; t < a.cols_; ++t) sum += a[i][t] * b[t][j];
        result[i][j] = sum;
      }
    }
}

// Into 0..359 for any int, as the table lookup needs it.
int FoldDegrees(int degrees) {
  // The remainder takes the sign of the dividend: -390 leaves -30, which becomes 330.
  const int r = degrees % 360;
  return r < 0 ? r + 360 : r;
}

}  // namespace

// Overwrites one row of an existing matrix; src must have exactly as many elements as that row.
void setRow(const VecInt& src, MatInt& dst, const int& dstRow) {
  if (src.count_ != dst.cols_)
    TrackerError("setRow(const VecInt &src, VecInt &dst,const int &dstRow)");
  TRACKER_ASSERT(dstRow >= 0 && dstRow < dst.rows_);
  for (int j = 0; j < src.count_; ++j) dst[dstRow][j] = src[j];
}

void SetCol(const MatFloat& src, int srcCol, MatFloat& dst, int dstCol) { CopyColumn(src, srcCol, dst, dstCol); }
void SetCol(const MatInt& src, int srcCol, MatInt& dst, int dstCol) { CopyColumn(src, srcCol, dst, dstCol); }
void SetCol(const MatInt& src, int srcCol, MatFloat& dst, int dstCol) { CopyColumn(src, srcCol, dst, dstCol); }

VecInt getRow(const MatInt& a, int row) {
  TRACKER_ASSERT(row >= 0 && row < a.rows_);
  VecInt result(a.cols_, 0);
  for (int j = 0; j < a.cols_; ++j) result[j] = a[row][j];
  return result;
}

MatFloat getRowMat(const MatFloat& a, int row) { return RowOf(a, row); }
MatInt getRowMat(const MatInt& a, int row) { return RowOf(a, row); }
MatFloat getCol(const MatFloat& a, int col) { return ColumnOf(a, col); }
MatInt getCol(const MatInt& a, int col) { return ColumnOf(a, col); }

// Takes the plane at third index k, which for a cube of warped patches is the patch of one
// particle.
MatInt getSlice(const Mat3D& a, int k) {
  TRACKER_ASSERT(k >= 0 && k < a.d3_);
  MatInt result(a.d1_, a.d2_);
  for (int i = 0; i < a.d1_; ++i)
    for (int j = 0; j < a.d2_; ++j) result[i][j] = a[i][j][k];
  return result;
}

MatFloat catMat(const MatFloat& src1, const MatFloat& src2, int dim) {
  MatFloat result;
  Join(src1, src2, dim, result);
  return result;
}

MatInt catMat(const MatInt& src1, const MatInt& src2, int dim) {
  MatInt result;
  Join(src1, src2, dim, result);
  return result;
}

void catMat(const MatInt& src1, const MatInt& src2, int dim, MatInt& dst) { Join(src1, src2, dim, dst); }

// Joins along the second index. The other two sizes are taken from a; b must be at least as large
// there, and what it has beyond them is ignored. The caller owns the returned object and must
// delete it.
Mat3D* catMat3D(const Mat3D& a, const Mat3D& b) {
  TRACKER_ASSERT(b.d1_ >= a.d1_ && b.d3_ >= a.d3_);
  auto* result = new Mat3D(a.d1_, a.d2_ + b.d2_, a.d3_);
  for (int i = 0; i < a.d1_; ++i)
    for (int j = 0; j < result->d2_; ++j)
      for (int k = 0; k < a.d3_; ++k) (*result)[i][j][k] = j < a.d2_ ? a[i][j][k] : b[i][j - a.d2_][k];
  return result;
}

MatFloat transpose(const MatFloat& a) { return Transposed(a); }
MatInt transpose(const MatInt& a) { return Transposed(a); }
MatFloat flatten(const MatFloat& a) { return Flattened<float>(a); }
MatInt flatten(const MatInt& a) { return Flattened<int32_t>(a); }
MatFloat flattenToFloat(const MatInt& a) { return Flattened<float>(a); }

// The slice is a temporary copy, so the result stays valid independently of the cube.
MatInt flattenSlice(const Mat3D& a, int k) { return Flattened<int32_t>(getSlice(a, k)); }

MatInt reshape(const MatInt& a, int newRows, int newCols) { return Reshaped(a, newRows, newCols); }
MatInt reshape(const MatFloat& a, int newRows, int newCols) { return Reshaped(a, newRows, newCols); }
MatFloat repmat(const MatFloat& a, int m, int n) { return Tiled(a, m, n); }
MatInt repmat(const MatInt& a, int m, int n) { return Tiled(a, m, n); }

// Both ends are included: x from 0 to 3 needs four columns. X and Y must have their final shape
// before the call.
void meshgrid(int x0, int x1, int y0, int y1, MatInt& X, MatInt& Y) {
  const int rows = y1 - y0 + 1, cols = x1 - x0 + 1;
  TRACKER_ASSERT(X.rows_ == rows && X.cols_ == cols && Y.rows_ == rows && Y.cols_ == cols);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) {
      X[i][j] = x0 + j;
      Y[i][j] = y0 + i;
    }
}

MatFloat diag(const MatInt& a) {
  // A row or column with more than one cell becomes a square matrix with these values on its
  // diagonal. Everything else, including a single cell, takes the other path and returns its own
  // diagonal as a column.
  if ((a.rows_ == 1 && a.cols_ > 1) || (a.cols_ == 1 && a.rows_ > 1)) {
    const int n = a.rows_ * a.cols_;
    MatFloat result(n, n, 0.0f);
    for (int i = 0; i < n; ++i) result[i][i] = static_cast<float>(a.Data()[i]);
    return result;
  }
  const int n = a.rows_ < a.cols_ ? a.rows_ : a.cols_;
  MatFloat result(n, 1);
  for (int i = 0; i < n; ++i) result[i][0] = static_cast<float>(a[i][i]);
  return result;
}

MatInt toIntColumn(const VecFloat& v) {
  MatInt result(v.count_, 1);
  // The conversion drops the fraction, so 7.9 becomes 7 and a value below 1 becomes 0.
  for (int i = 0; i < v.count_; ++i) result[i][0] = static_cast<int32_t>(v[i]);
  return result;
}

void toFloat(const MatInt& src, MatFloat& dst) {
  TRACKER_ASSERT(dst.rows_ == src.rows_ && dst.cols_ == src.cols_);
  for (int64_t i = 0; i < src.Count(); ++i) dst.Data()[i] = static_cast<float>(src.Data()[i]);
}

// Truncates towards zero rather than rounding: -1.7 becomes -1.
void toInt(const MatFloat& src, MatInt& dst) {
  TRACKER_ASSERT(dst.rows_ == src.rows_ && dst.cols_ == src.cols_);
  for (int64_t i = 0; i < src.Count(); ++i) dst.Data()[i] = static_cast<int32_t>(src.Data()[i]);
}

MatFloat multElements(const MatFloat& a, const MatFloat& b) { return Products<float>(a, b); }
MatInt multElements(const MatInt& a, const MatInt& b) { return Products<int32_t>(a, b); }
MatFloat multElementsToFloat(const MatInt& a, const MatInt& b) { return Products<float>(a, b); }
void matMult(const MatFloat& a, const MatFloat& b, MatFloat& result) { Multiply(a, b, result); }
void matMult(const MatInt& a, const MatInt& b, MatInt& result) { Multiply(a, b, result); }

MatFloat expElements(const MatFloat& a) {
  MatFloat result(a.rows_, a.cols_);
  // The exponential is taken in double precision and only then narrowed to float.
  for (int64_t i = 0; i < a.Count(); ++i) result.Data()[i] = static_cast<float>(std::exp(double{a.Data()[i]}));
  return result;
}

// Adds up each column and returns one row; a matrix without rows gives zeros.
MatFloat sumColumns(const MatFloat& a) {
  MatFloat result(1, a.cols_, 0.0f);
  for (int i = 0; i < a.rows_; ++i)
    for (int j = 0; j < a.cols_; ++j) result[0][j] += a[i][j];
  return result;
}

MatFloat cumSum(const MatFloat& a) {
  MatFloat result(a);
  for (int i = 1; i < a.rows_; ++i)
    for (int j = 0; j < a.cols_; ++j) result[i][j] = result[i - 1][j] + a[i][j];
  return result;
}

// A dim of 1 averages each column into a row, and 2 averages each row into a column. Sums are kept
// in 64 bits and the division truncates towards zero, so -3 and 0 average to -1. The averaged
// dimension must not be empty.
MatInt mean(const MatInt& a, int dim) {
  TRACKER_ASSERT(dim == 1 || dim == 2);
  if (dim == 1) {
    MatInt result(1, a.cols_);
    for (int j = 0; j < a.cols_; ++j) {
      int64_t sum = 0;
      for (int i = 0; i < a.rows_; ++i) sum += a[i][j];
      result[0][j] = static_cast<int32_t>(sum / a.rows_);
    }
    return result;
  }
  MatInt result(a.rows_, 1);
  for (int i = 0; i < a.rows_; ++i) {
    int64_t sum = 0;
    for (int j = 0; j < a.cols_; ++j) sum += a[i][j];
    result[i][0] = static_cast<int32_t>(sum / a.cols_);
  }
  return result;
}

MatFloat mean(const MatFloat& a, int dim) {
  // Unlike the integer overload, this one averages rows only.
  TRACKER_ASSERT(dim == 2);
  (void)dim;
  MatFloat result(a.rows_, 1);
  for (int i = 0; i < a.rows_; ++i) {
    float sum = 0.0f;
    for (int j = 0; j < a.cols_; ++j) sum += a[i][j];
    result[i][0] = sum / static_cast<float>(a.cols_);
  }
  return result;
}

// Averages the first numElem cells of the row, which may be all of them; the quotient is truncated
// to an integer.
int rowMean(const MatInt& inputMat, int numElem, int row) {
  if (numElem > inputMat.cols_) TrackerError("Error in numElem>=inputMat.cols_");
  if (row < 0 || row >= inputMat.rows_) TrackerError("Error in row<0||row>=inputMat.rows_");
  TRACKER_ASSERT(numElem >= 1);
  int64_t sum = 0;
  for (int j = 0; j < numElem; ++j) sum += inputMat[row][j];
  return static_cast<int>(sum / numElem);
}

MatFloat isLargerThan(const MatFloat& src1, const MatFloat& src2) {
  if (!src1.SameShape(src2))
    TrackerError("isLargerThan: (src1Rows!=src2.nn||src1Cols!=src2.mm)");
  MatFloat result(src1.rows_, src1.cols_);
  // Equal cells give 0, and so does a comparison with NaN.
  for (int64_t i = 0; i < src1.Count(); ++i) result.Data()[i] = src1.Data()[i] > src2.Data()[i] ? 1.0f : 0.0f;
  return result;
}

int maxElement(const MatFloat& v, float& maxValue) {
  int count = 0;
  if (v.rows_ == 1 && v.cols_ > 1) count = v.cols_;
  else if (v.cols_ == 1) count = v.rows_;
  // A matrix that is neither a row nor a column is not searched: its first cell and index 0 are
  // returned. At least one cell must therefore exist.
  if (count < 1) {
    maxValue = v[0][0];
    return 0;
  }
  // Both shapes are count consecutive cells.
  const float* cells = v.Data();
  int best = 0;
  // The strict comparison keeps the first of several equal maxima.
  for (int i = 1; i < count; ++i)
    if (cells[i] > cells[best]) best = i;
  maxValue = cells[best];
  return best;
}

// Bubble sort that moves values and their original positions together: 0.2, 0.5, 0.3 becomes 0.5,
// 0.3, 0.2 with index 1, 2, 0. Its cost grows with the square of the length.
void sortDescendWithIndex(MatFloat& values, MatFloat& index) {
  const int n = values.rows_;
  TRACKER_ASSERT(values.cols_ == 1 && index.rows_ == n && index.cols_ == 1);
  for (int k = 0; k < n; ++k) index[k][0] = static_cast<float>(k);
  // Each pass sinks the smallest remaining value to position p. Only strictly smaller values are
  // swapped, so equal ones keep their original order.
  for (int p = n - 1; p >= 0; --p)
    for (int k = 0; k < p; ++k)
      if (values[k][0] < values[k + 1][0]) {
        std::swap(values[k][0], values[k + 1][0]);
        std::swap(index[k][0], index[k + 1][0]);
      }
}

// A generator value of 32767 gives exactly 1.0, so the upper end is included; Resample has to
// allow for that.
MatFloat randMatrix(int rows, int cols) {
  MatFloat result(rows, cols);
  for (int64_t i = 0; i < result.Count(); ++i)
    result.Data()[i] = static_cast<float>(TrackerRand() / 32767.0);
  return result;
}

MatFloat randnMatrix(int rows, int cols) {
  MatFloat result(rows, cols);
  // The results fall on the table's steps of 0.1. A uniform draw of 0 gives -3.2 and a draw of 1
  // gives 4.0, so the tails are cut unevenly.
  for (int64_t i = 0; i < result.Count(); ++i)
    result.Data()[i] = normalQuantile(static_cast<float>(TrackerRand() / 32767.0));
  return result;
}

// Returns the left singular vectors, and the singular values as a column of integers with their
// fractions dropped. Callers that square or scale these values work with the truncated ones.
void svd(const MatFloat& a, MatFloat& U, MatInt& d) {
  const TrackerSVD decomposition(a);
  U = decomposition.u;
  d = toIntColumn(decomposition.w);
}

// Converts to float and uses the float overload, so both forms truncate the singular values alike.
void svd(const MatInt& a, MatFloat& U, MatInt& d) {
  MatFloat converted(a.rows_, a.cols_);
  toFloat(a, converted);
  svd(converted, U, d);
}

// The tracker's tables equal the finder's quarter tables for 0..89 degrees.
int sin1024(int degrees) { return SinDeg(FoldDegrees(degrees)); }
// Folding first accepts negative angles and full turns: -90 is looked up as 270.
int cos1024(int degrees) { return CosDeg(FoldDegrees(degrees)); }

// Both outputs are resized to the number of angles. They must be separate from angles, because
// sines[i] is written before angles[i] is read again for the cosine.
void sinCos1024(const VecInt& angles, VecInt& sines, VecInt& cosines) {
  sines.Reshape(angles.count_);
  cosines.Reshape(angles.count_);
  for (int i = 0; i < angles.count_; ++i) {
    sines[i] = sin1024(angles[i]);
    cosines[i] = cos1024(angles[i]);
  }
}

}  // namespace Calder
