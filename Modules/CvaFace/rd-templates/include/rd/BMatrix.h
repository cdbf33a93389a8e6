// Matrices over counted memory: element (column c, row r) at c + r * width.
// In the linear-algebra view a matrix has R = width rows and C = height
// columns, column j being the run of R values from j * R on; messages print
// R x C.
#pragma once

#include "rd/BCountedMem.h"
#include "rd/BError.h"
#include "rd/BKernels.h"
#include "rd/BVector.h"

#include <istream>
#include <ostream>

namespace RD {

template <class T>
class BMatrix {
 public:
  BMatrix() = default;
  BMatrix(int w, int h) : mem(int64_t{w > 0 ? w : 0} * (h > 0 ? h : 0)), widthM(w > 0 ? w : 0), heightM(h > 0 ? h : 0) {}

  int width() const { return widthM; }
  int height() const { return heightM; }
  const T* data() const { return mem.data(); }
  T* data() { return mem.writableData(); }
  const T& at(int c, int r) const { return mem.data()[c + r * widthM]; }
  void set(int c, int r, const T& v) { data()[c + r * widthM] = v; }

  int rows() const { return widthM; }
  int columns() const { return heightM; }
  int size() const { return widthM * heightM; }
  // M(i, j): row i of column j.
  const T& operator()(int i, int j) const { return mem.data()[i + j * widthM]; }

  BVector<T> getColumn(int j) const {
    if (j < 0 || j >= heightM) throwText("Try to get column %d in a %dx%d matrix\n", j, widthM, heightM);
    return BVector<T>(data() + j * widthM, widthM);
  }
  BMatrix getColumns(int from, int to) const {
    if (from < 0 || to > heightM || from >= to)
      throwText("Try to get columns %d to %d in a %dx%d matrix\n", from, to, widthM, heightM);
    BMatrix out(widthM, to - from);
    std::copy(data() + from * widthM, data() + to * widthM, out.data());
    return out;
  }
  void setColumn(int j, const BVector<T>& v) {
    if (v.length() != widthM)
      throwText("Try to set a column in a %dx%d matrix with a %d size vector\n", widthM, heightM, v.length());
    if (j < 0 || j >= heightM) throwText("Try to set column %d in a %dx%d matrix", j, widthM, heightM);
    std::copy(v.data(), v.data() + widthM, data() + j * widthM);
  }

  // R values: element i = sum over j of M(i, j) * v[j].
  BVector<T> operator*(const BVector<T>& v) const {
    if (v.length() != heightM) throwText("Try to multiply matrix %dx%d with vector %d\n", widthM, heightM, v.length());
    BVector<T> out(widthM);
    T* o = out.data();
    for (int i = 0; i < widthM; ++i) {
      T sum{};
      for (int j = 0; j < heightM; ++j) sum = T(sum + (*this)(i, j) * v[j]);
      o[i] = sum;
    }
    return out;
  }
  // (R x K) * (K x C').
  BMatrix operator*(const BMatrix& b) const {
    if (heightM != b.widthM || heightM <= 0 || widthM <= 0 || b.heightM <= 0)
      throwText("Try to multiply matrix %dx%d and matrix %dx%d\n", widthM, heightM, b.widthM, b.heightM);
    BMatrix out(widthM, b.heightM);
    T* o = out.data();
    for (int k = 0; k < b.heightM; ++k)
      for (int i = 0; i < widthM; ++i) {
        T sum{};
        for (int j = 0; j < heightM; ++j) sum = T(sum + (*this)(i, j) * b(j, k));
        o[i + k * widthM] = sum;
      }
    return out;
  }
  BMatrix transposed() const {
    BMatrix out(heightM, widthM);
    T* o = out.data();
    for (int j = 0; j < heightM; ++j)
      for (int i = 0; i < widthM; ++i) o[j + i * heightM] = (*this)(i, j);
    return out;
  }
  void transpose() { *this = transposed(); }
  BMatrix& operator*=(T factor) {
    T* d = data();
    for (int i = 0; i < size(); ++i) d[i] = T(d[i] * factor);
    return *this;
  }
  BMatrix& operator-=(const BMatrix& b) {
    if (b.widthM != widthM || b.heightM != heightM)
      throwText("Try to subtract matrix %dx%d from matrix %dx%d\n", b.widthM, b.heightM, widthM, heightM);
    T* d = data();
    for (int i = 0; i < size(); ++i) d[i] = T(d[i] - b.data()[i]);
    return *this;
  }
  template <class U>
  BMatrix<U> convert() const {
    BMatrix<U> out(widthM, heightM);
    U* o = out.data();
    for (int i = 0; i < size(); ++i) o[i] = static_cast<U>(data()[i]);
    return out;
  }

  // int32 R, int32 C, then the values column after column. A failed or
  // short read throws and leaves the matrix unchanged.
  void read(std::istream& in);
  void write(std::ostream& out) const;

  // Mirrors the upper triangle onto the lower one.
  void makeSymmetric() {
    if (widthM != heightM) throw "Can't make symmtric if width!=height\n";
    T* d = data();
    for (int r = 0; r < heightM; ++r)
      for (int c = r + 1; c < widthM; ++c) d[r + c * widthM] = d[c + r * widthM];
  }

 private:
  BCountedMem<T> mem;
  int widthM = 0;
  int heightM = 0;
};

// C dot products of v (length R) with the columns.
template <class T>
BVector<T> operator*(const BVector<T>& v, const BMatrix<T>& m) {
  if (v.length() != m.rows()) throwText("Try to multiply vector %d with matrix %dx%d\n", v.length(), m.rows(), m.columns());
  BVector<T> out(m.columns());
  for (int j = 0; j < m.columns(); ++j) out.at(j) = v * m.getColumn(j);
  return out;
}

template <class T>
void BMatrix<T>::read(std::istream& in) {
  int32_t header[2] = {0, 0};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  if (!in || header[0] < 0 || header[1] < 0) throw "Wrong matrix header in BMatrix<T>::read\n";
  const int64_t count = int64_t{header[0]} * header[1];
  // The stream must hold the values before any storage is taken.
  const auto here = in.tellg();
  in.seekg(0, std::ios::end);
  const auto end = in.tellg();
  in.seekg(here);
  if (here >= 0 && end >= 0 && (end - here) / static_cast<std::streamoff>(sizeof(T)) < count)
    throw "Short matrix data in BMatrix<T>::read\n";
  BMatrix m(header[0], header[1]);
  in.read(reinterpret_cast<char*>(m.data()), static_cast<std::streamsize>(count * sizeof(T)));
  if (!in) throw "Short matrix data in BMatrix<T>::read\n";
  *this = m;
}

template <class T>
void BMatrix<T>::write(std::ostream& out) const {
  const int32_t header[2] = {widthM, heightM};
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  out.write(reinterpret_cast<const char*>(data()), static_cast<std::streamsize>(int64_t{size()} * sizeof(T)));
}

// The full matrix u vT: row r holds u[r] * v.
inline BMatrix<float> outerProduct(const BVector<float>& vec1, const BVector<float>& vec2) {
  if (vec1.length() != vec2.length()) throw "Sizes are not equal in outerProduct(vec1,vec2)\n";
  const int n = vec1.length();
  BMatrix<float> m(n, n);
  float* d = m.data();
  for (int r = 0; r < n; ++r) scaleFloatArrayTo(d + r * n, vec2.data(), n, vec1[r]);
  return m;
}

// Covariance of added vectors: the upper triangle of the sum of outer
// products, the sum, and the count.
class BCovarianceMatrix {
 public:
  // A vector of another length than the first throws and changes nothing.
  void add(const BVector<float>& v) {
    const int n = v.length();
    if (matrixM.size() == 0 && sumM.length() == 0) {
      matrixM = outerProduct(v, v);
      sumM = BVector<float>(v.data(), n);
    } else {
      sumM += v;
      float* m = matrixM.data();
      for (int r = 0; r < n; ++r)
        for (int c = r; c < n; ++c) m[c + r * n] = m[c + r * n] + v[r] * v[c];
    }
    ++countM;
  }
  // Symmetrises and turns the sums into the covariance and the mean.
  void computeCov() {
    if (countM == 0) throw "Counter is 0 in BCovarianceMatrix::computeCov()\n";
    matrixM.makeSymmetric();
    const float f = 1.0f / static_cast<float>(countM);
    matrixM *= f;
    sumM = sumM * f;
    matrixM -= outerProduct(sumM, sumM);
  }
  void clear() {
    matrixM = BMatrix<float>();
    sumM = BVector<float>();
  }
  const BMatrix<float>& matrix() const { return matrixM; }
  const BVector<float>& mean() const { return sumM; }
  int count() const { return countM; }

 private:
  BMatrix<float> matrixM;
  BVector<float> sumM;
  int countM = 0;
};

}  // namespace RD
