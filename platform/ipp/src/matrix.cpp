#include "platform/ipp/matrix.h"

#include <Eigen/Dense>
#include <cstdint>

#include "matrix_map.h"

namespace platform::ipp {
namespace {

using detail::CheckMatrix;
using detail::Load;
using detail::Store;

enum class Form { kPlain, kTransposedB, kTransposedA };

template <class T>
IppStatus Product(MatrixView<const T> a, MatrixView<const T> b, MatrixView<T> c, Form form) {
  for (IppStatus s : {CheckMatrix(a), CheckMatrix(b), CheckMatrix(c)})
    if (s != kOk) return s;
  auto A = Load(a);
  auto B = Load(b);
  if (form == Form::kTransposedA) A.transposeInPlace();
  if (form == Form::kTransposedB) B.transposeInPlace();
  if (A.cols() != B.rows() || c.rows != A.rows() || c.cols != B.cols()) return kErrSizeMismatch;
  Store(Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic>(A * B), c);
  return kOk;
}

template <class T>
IppStatus TransposeOf(MatrixView<const T> src, MatrixView<T> dst) {
  for (IppStatus s : {CheckMatrix(src), CheckMatrix(dst)})
    if (s != kOk) return s;
  if (dst.rows != src.cols || dst.cols != src.rows) return kErrSizeMismatch;
  Store(Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic>(Load(src).transpose()), dst);
  return kOk;
}

template <class T>
MatrixView<T> Item(const MatrixArray<T>& array, int i) {
  MatrixView<T> m = array.first;
  using Byte = std::conditional_t<std::is_const_v<T>, const std::uint8_t, std::uint8_t>;
  m.data = reinterpret_cast<T*>(reinterpret_cast<Byte*>(m.data) +
                                static_cast<std::int64_t>(i) * array.itemStrideBytes);
  return m;
}

template <class... A>
IppStatus CheckArrays(int count, const A&... arrays) {
  if (count < 0) return kErrSize;
  for (IppStatus s : {CheckMatrix(arrays.first)...})
    if (s != kOk) return s;
  for (int stride : {arrays.itemStrideBytes...})
    if (stride < 0) return kErrStep;
  return kOk;
}

}  // namespace

IppStatus Multiply(MatrixView<const float> a, MatrixView<const float> b, MatrixView<float> c) {
  return Product(a, b, c, Form::kPlain);
}
IppStatus Multiply(MatrixView<const double> a, MatrixView<const double> b, MatrixView<double> c) {
  return Product(a, b, c, Form::kPlain);
}
IppStatus MultiplyTransposed(MatrixView<const float> a, MatrixView<const float> b, MatrixView<float> c) {
  return Product(a, b, c, Form::kTransposedB);
}
IppStatus MultiplyTransposed(MatrixView<const double> a, MatrixView<const double> b, MatrixView<double> c) {
  return Product(a, b, c, Form::kTransposedB);
}
IppStatus TransposedMultiply(MatrixView<const float> a, MatrixView<const float> b, MatrixView<float> c) {
  return Product(a, b, c, Form::kTransposedA);
}
IppStatus TransposedMultiply(MatrixView<const double> a, MatrixView<const double> b, MatrixView<double> c) {
  return Product(a, b, c, Form::kTransposedA);
}
IppStatus Transpose(MatrixView<const float> src, MatrixView<float> dst) { return TransposeOf(src, dst); }
IppStatus Transpose(MatrixView<const double> src, MatrixView<double> dst) { return TransposeOf(src, dst); }

IppStatus Multiply(MatrixArray<const float> a, MatrixArray<const float> b, MatrixArray<float> c, int count) {
  if (IppStatus s = CheckArrays(count, a, b, c); s != kOk) return s;
  if (a.first.cols != b.first.rows || c.first.rows != a.first.rows || c.first.cols != b.first.cols)
    return kErrSizeMismatch;
  for (int i = 0; i < count; ++i) Multiply(Item(a, i), Item(b, i), Item(c, i));
  return kOk;
}

IppStatus Subtract(MatrixArray<const float> a, MatrixArray<const float> b, MatrixArray<float> c, int count) {
  if (IppStatus s = CheckArrays(count, a, b, c); s != kOk) return s;
  if (a.first.rows != b.first.rows || a.first.cols != b.first.cols || a.first.rows != c.first.rows ||
      a.first.cols != c.first.cols)
    return kErrSizeMismatch;
  for (int i = 0; i < count; ++i)
    Store(Eigen::MatrixXf(Load(Item(a, i)) - Load(Item(b, i))), Item(c, i));
  return kOk;
}

IppStatus Norms(MatrixArray<const float> a, float* norms, int count) {
  if (IppStatus s = CheckArrays(count, a); s != kOk) return s;
  if (count > 0 && norms == nullptr) return kErrNullPointer;
  for (int i = 0; i < count; ++i)
    norms[i] = static_cast<float>(Load(Item(a, i)).template cast<double>().norm());
  return kOk;
}

}  // namespace platform::ipp
