// The tracker's dense containers: MatrixM (row pointers into one block of
// 4-byte cells, float or int32), VecInt/VecFloat and the int32 cube Mat3D,
// with their arithmetic. Only the operations that say so check their
// arguments (TrackerError); the others have preconditions.
#pragma once

#include <cstdint>

#include "face/tracking/TrackerError.h"

namespace Calder {

// Owns two allocations: an array of row pointers and one block, where row i starts at block + i *
// cols. The linear loops rely on the rows being contiguous. A shape can exist without cells: 3 x 0
// keeps three null row pointers, while 0 x 5 has no array but still reports 5 columns.
template <typename T>
class MatrixM {
 public:
  MatrixM() = default;
  // Leaves the cells uninitialised; the forms below fill them.
  MatrixM(int rows, int cols) { Allocate(rows, cols); }
  MatrixM(int rows, int cols, T value) : MatrixM(rows, cols) { Fill(value); }
  MatrixM(int rows, int cols, const T* values) : MatrixM(rows, cols) { CopyFrom(values); }
  MatrixM(const MatrixM& other) : MatrixM(other.rows_, other.cols_) { CopyFrom(other.Data()); }
  // Takes over the allocations and leaves the source as 0 x 0, so its destructor frees nothing.
  MatrixM(MatrixM&& other) noexcept : rows_(other.rows_), cols_(other.cols_), rowPtrs_(other.rowPtrs_) {
    other.rows_ = other.cols_ = 0;
    other.rowPtrs_ = nullptr;
  }
  ~MatrixM() { Release(); }

  // An equal shape overwrites the existing block. A different shape frees it, and pointers taken
  // earlier from Data() or operator[] then dangle.
  MatrixM& operator=(const MatrixM& other) {
    if (this == &other) return *this;
    resize(other.rows_, other.cols_);
    CopyFrom(other.Data());
    return *this;
  }
  MatrixM& operator=(MatrixM&& other) noexcept {
    if (this == &other) return *this;
    Release();
    rows_ = other.rows_;
    cols_ = other.cols_;
    rowPtrs_ = other.rowPtrs_;
    other.rows_ = other.cols_ = 0;
    other.rowPtrs_ = nullptr;
    return *this;
  }

  void assign(int rows, int cols, T value) {
    resize(rows, cols);
    Fill(value);
  }
  // When the shape changes, values must not point into this matrix, because resize() frees the
  // block before the copy.
  void assign(int rows, int cols, const T* values) {
    resize(rows, cols);
    CopyFrom(values);
  }
  // Keeps the cells when the shape is unchanged; otherwise they are undefined.
  void resize(int rows, int cols) {
    if (rows == rows_ && cols == cols_) return;
    Release();
    Allocate(rows, cols);
  }

  T* operator[](int row) {
    TRACKER_ASSERT(row >= 0 && row < rows_);
    return rowPtrs_[row];
  }
  const T* operator[](int row) const {
    TRACKER_ASSERT(row >= 0 && row < rows_);
    return rowPtrs_[row];
  }
  bool SameShape(const MatrixM& other) const { return rows_ == other.rows_ && cols_ == other.cols_; }
  // The row pointer array (null below one row) and the block (null below one cell).
  T* const* RowPointers() const { return rowPtrs_; }
  T* Data() const { return rowPtrs_ ? rowPtrs_[0] : nullptr; }
  // Widened to 64 bits before multiplying, so 50000 x 50000 gives 2500000000 instead of
  // overflowing. The result is 0 when there is no block, which lets the linear loops pass over
  // empty matrices.
  int64_t Count() const { return rowPtrs_ && rowPtrs_[0] ? int64_t{rows_} * cols_ : 0; }

  MatrixM& operator*=(T value) {
    for (int64_t i = 0; i < Count(); ++i) Data()[i] *= value;
    return *this;
  }
  MatrixM& operator+=(T value) {
    for (int64_t i = 0; i < Count(); ++i) Data()[i] += value;
    return *this;
  }
  // For int32 cells the value must not be 0, and the quotient truncates toward zero: -7 / 2 gives
  // -3, where a shift by 1 gives -4.
  MatrixM& operator/=(T value) {
    for (int64_t i = 0; i < Count(); ++i) Data()[i] /= value;
    return *this;
  }
  // Over this matrix's shape; the other has at least that shape.
  MatrixM& operator+=(const MatrixM& other) {
    TRACKER_ASSERT(other.rows_ >= rows_ && other.cols_ >= cols_);
    // Goes through both sets of row pointers because the other matrix may have longer rows, which
    // a linear walk would misalign.
    for (int i = 0; i < rows_; ++i)
      for (int j = 0; j < cols_; ++j) rowPtrs_[i][j] += other.rowPtrs_[i][j];
    return *this;
  }
  MatrixM& operator-=(const MatrixM& other) {
    TRACKER_ASSERT(other.rows_ >= rows_ && other.cols_ >= cols_);
    for (int i = 0; i < rows_; ++i)
      for (int j = 0; j < cols_; ++j) rowPtrs_[i][j] -= other.rowPtrs_[i][j];
    return *this;
  }
  // Arithmetic shift of every cell; count 0..31.
  MatrixM& operator>>=(int count) {
    TRACKER_ASSERT(count >= 0 && count <= 31);
    for (int64_t i = 0; i < Count(); ++i) Data()[i] >>= count;
    return *this;
  }

  // Set together with the allocation; changing either one alone would make Count() disagree with
  // the block.
  int rows_ = 0;
  int cols_ = 0;

 private:
  // Expects that nothing is owned yet, since the old pointer is overwritten without being freed.
  void Allocate(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    rowPtrs_ = nullptr;
    if (rows < 1) return;
    rowPtrs_ = new T*[rows];
    const int64_t cells = int64_t{rows} * cols;
    T* block = nullptr;
    if (cells >= 1) {
      try {
        block = new T[cells];
      } catch (...) {
        // A constructor that throws gets no destructor call, so the pointer array has to be freed
        // here. After a failed resize() the object lives on and must look empty.
        delete[] rowPtrs_;
        rowPtrs_ = nullptr;
        rows_ = cols_ = 0;
        throw;
      }
    }
    for (int i = 0; i < rows; ++i) rowPtrs_[i] = block ? block + int64_t{i} * cols : nullptr;
  }
  void Release() {
    if (rowPtrs_) {
      // The block goes first because its address is read from the array freed next; deleting a
      // null block is harmless.
      delete[] rowPtrs_[0];
      delete[] rowPtrs_;
    }
    rowPtrs_ = nullptr;
    rows_ = cols_ = 0;
  }
  void Fill(T value) {
    for (int64_t i = 0; i < Count(); ++i) Data()[i] = value;
  }
  // Reads Count() values in row order; values may be null if there are no cells.
  void CopyFrom(const T* values) {
    for (int64_t i = 0; i < Count(); ++i) Data()[i] = values[i];
  }

  T** rowPtrs_ = nullptr;
};

using MatFloat = MatrixM<float>;
using MatInt = MatrixM<int32_t>;

// A counted array that owns its elements. A count below 1 is stored as given with no allocation,
// and the loops then do nothing. No move is declared, so moving a Vec copies it.
template <typename T>
class Vec {
 public:
  Vec() = default;
  Vec(int count, T value) {
    Allocate(count);
    for (int i = 0; i < count_; ++i) data_[i] = value;
  }
  Vec(const Vec& other) {
    Allocate(other.count_);
    for (int i = 0; i < count_; ++i) data_[i] = other.data_[i];
  }
  ~Vec() { delete[] data_; }

  Vec& operator=(const Vec& other) {
    if (this == &other) return *this;
    Reshape(other.count_);
    for (int i = 0; i < count_; ++i) data_[i] = other.data_[i];
    return *this;
  }
  // Reallocates (elements undefined) only when the count differs.
  void Reshape(int count) {
    if (count == count_) return;
    delete[] data_;
    // Cleared before allocating, so that a throwing new leaves an empty vector, not a pointer to
    // freed memory.
    data_ = nullptr;
    count_ = 0;
    Allocate(count);
  }

  T& operator[](int i) {
    TRACKER_ASSERT(i >= 0 && i < count_);
    return data_[i];
  }
  const T& operator[](int i) const {
    TRACKER_ASSERT(i >= 0 && i < count_);
    return data_[i];
  }
  const T* Data() const { return data_; }

  int count_ = 0;

 private:
  void Allocate(int count) {
    if (count >= 1) data_ = new T[count];
    count_ = count;
  }

  T* data_ = nullptr;
};

using VecInt = Vec<int32_t>;
using VecFloat = Vec<float>;

// d1 x d2 x d3 int32 cells reached as a[i][j][k]; all three levels are
// allocated whatever the sizes.
class Mat3D {
 public:
  Mat3D(int d1, int d2, int d3);
  ~Mat3D();
  Mat3D(const Mat3D&) = delete;
  Mat3D& operator=(const Mat3D&) = delete;

  // The pointers are const but the cells are not, so even a const cube can be written through.
  int32_t* const* operator[](int i) const {
    TRACKER_ASSERT(i >= 0 && i < d1_);
    return top_[i];
  }

  int d1_;
  int d2_;
  int d3_;

 private:
  int32_t*** top_;
};

MatFloat operator+(const MatFloat& a, const MatFloat& b);
MatFloat operator-(const MatFloat& a, const MatFloat& b);
MatInt operator-(const MatInt& a, const MatInt& b);
MatFloat operator*(const MatFloat& a, float value);
MatInt operator*(const MatInt& a, const MatInt& b);
MatFloat operator/(const MatFloat& a, float value);
VecInt operator>>(const VecInt& v, int count);

}  // namespace Calder
