#include "face/tracking/TrackerNRMatrix.h"

namespace Calder {
namespace {

template <typename T>
MatrixM<T> Difference(const MatrixM<T>& a, const MatrixM<T>& b) {
  if (!a.SameShape(b)) TrackerError("Matrix size mismatch!");
  MatrixM<T> result(a.rows_, a.cols_);
  for (int64_t i = 0; i < result.Count(); ++i) result.Data()[i] = a.Data()[i] - b.Data()[i];
  return result;
}

}  // namespace

Mat3D::Mat3D(int d1, int d2, int d3) : d1_(d1), d2_(d2), d3_(d3) {
  // Entry 0 of the two upper levels holds the next level, so each has at
  // least one entry even when a size is 0. A negative size fails the allocation.
  const int64_t rows = int64_t{d1} * d2;
  top_ = new int32_t**[d1 == 0 ? 1 : d1];
  try {
    top_[0] = new int32_t*[rows == 0 ? 1 : rows];
  } catch (...) {
    delete[] top_;
    throw;
  }
  try {
    top_[0][0] = new int32_t[rows * d3];
  } catch (...) {
    delete[] top_[0];
    delete[] top_;
    throw;
  }
  int32_t** level2 = top_[0];
  int32_t* block = level2[0];
  for (int i = 0; i < d1; ++i) top_[i] = level2 + int64_t{i} * d2;
  for (int64_t r = 0; r < rows; ++r) level2[r] = block + r * d3;
}

Mat3D::~Mat3D() {
  delete[] top_[0][0];
  delete[] top_[0];
  delete[] top_;
}

MatFloat operator+(const MatFloat& a, const MatFloat& b) {
  if (!a.SameShape(b)) TrackerError("Matrix size mismatch!");
  MatFloat result(a.rows_, a.cols_);
  for (int64_t i = 0; i < result.Count(); ++i) result.Data()[i] = a.Data()[i] + b.Data()[i];
  return result;
}

MatFloat operator-(const MatFloat& a, const MatFloat& b) { return Difference(a, b); }
MatInt operator-(const MatInt& a, const MatInt& b) { return Difference(a, b); }

MatFloat operator*(const MatFloat& a, float value) {
  MatFloat result(a);
  result *= value;
  return result;
}

MatInt operator*(const MatInt& a, const MatInt& b) {
  if (a.cols_ != b.rows_) TrackerError("Matrix size mismatch!");
  MatInt result(a.rows_, b.cols_);
  for (int i = 0; i < a.rows_; ++i)
    for (int j = 0; j < b.cols_; ++j) {
      // Wraps modulo 2^32 like the 32-bit products it stands for.
      uint32_t sum = 0;
      for (int t = 0; t < a.cols_; ++t)
        sum += static_cast<uint32_t>(a[i][t]) * static_cast<uint32_t>(b[t][j]);
      result[i][j] = static_cast<int32_t>(sum);
    }
  return result;
}

MatFloat operator/(const MatFloat& a, float value) {
  MatFloat result(a);
  result /= value;
  return result;
}

VecInt operator>>(const VecInt& v, int count) {
  TRACKER_ASSERT(count >= 0 && count <= 31);
  VecInt result(v);
  for (int i = 0; i < result.count_; ++i) result[i] >>= count;
  return result;
}

}  // namespace Calder
