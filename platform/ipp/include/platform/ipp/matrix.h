// Small dense matrices: products, transposition, arrays of them, and the
// singular value decomposition in double.
//
// A matrix is a view of rows x cols elements: element (r, c) lies at
// data + r * rowStrideBytes + c * elementStrideBytes. Strides must be positive
// multiples of the element size. Results are computed before they are
// written, so a destination may share memory with an operand.
#pragma once

#include "platform/ipp/types.h"

namespace platform::ipp {

template <class T>
struct MatrixView {
  T* data = nullptr;
  int rows = 0;
  int cols = 0;
  int rowStrideBytes = 0;
  int elementStrideBytes = static_cast<int>(sizeof(T));

  operator MatrixView<const T>() const { return {data, rows, cols, rowStrideBytes, elementStrideBytes}; }
};

// A packed row-major matrix.
template <class T>
MatrixView<T> Dense(T* data, int rows, int cols) {
  return {data, rows, cols, static_cast<int>(cols * sizeof(T)), static_cast<int>(sizeof(T))};
}

// `count` matrices of one shape, `itemStrideBytes` apart. An operand with
// item stride 0 is the same matrix for every item.
template <class T>
struct MatrixArray {
  MatrixView<T> first;
  int itemStrideBytes = 0;

  operator MatrixArray<const T>() const { return {first, itemStrideBytes}; }
};

// c = a * b, c = a * transpose(b), c = transpose(a) * b. c must have the result's shape.
IppStatus Multiply(MatrixView<const float> a, MatrixView<const float> b, MatrixView<float> c);
IppStatus Multiply(MatrixView<const double> a, MatrixView<const double> b, MatrixView<double> c);
IppStatus MultiplyTransposed(MatrixView<const float> a, MatrixView<const float> b, MatrixView<float> c);
IppStatus MultiplyTransposed(MatrixView<const double> a, MatrixView<const double> b, MatrixView<double> c);
IppStatus TransposedMultiply(MatrixView<const float> a, MatrixView<const float> b, MatrixView<float> c);
IppStatus TransposedMultiply(MatrixView<const double> a, MatrixView<const double> b, MatrixView<double> c);
// dst (cols x rows) = transpose(src).
IppStatus Transpose(MatrixView<const float> src, MatrixView<float> dst);
IppStatus Transpose(MatrixView<const double> src, MatrixView<double> dst);

// Item by item over `count` items: c[i] = a[i] * b[i]; c[i] = a[i] - b[i];
// norms[i] = the Euclidean (Frobenius) norm of a[i].
IppStatus Multiply(MatrixArray<const float> a, MatrixArray<const float> b, MatrixArray<float> c, int count);
IppStatus Subtract(MatrixArray<const float> a, MatrixArray<const float> b, MatrixArray<float> c, int count);
IppStatus Norms(MatrixArray<const float> a, float* norms, int count);

// a = u * diag(w) * transpose(v), rows >= cols: u rows x cols, w cols values in
// descending order, v cols x cols. At most maxIterations sweeps; when they do
// not converge the last iterate is written with kWarnNoConvergence. An exactly
// symmetric a goes through the symmetric eigen-solver: then u = v, except that
// columns of clearly negative eigenvalues are negated in u. NaN or infinite
// input: kErrNotFinite.
IppStatus Svd(MatrixView<const double> a, MatrixView<double> u, double* w, MatrixView<double> v,
              int maxIterations);

}  // namespace platform::ipp
