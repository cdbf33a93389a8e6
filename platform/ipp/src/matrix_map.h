// Copies between matrix views and Eigen matrices.
#pragma once

#include <Eigen/Dense>
#include <cstdint>
#include <type_traits>

#include "platform/ipp/matrix.h"

namespace platform::ipp::detail {

template <class T>
IppStatus CheckMatrix(const MatrixView<T>& m) {
  using E = std::remove_const_t<T>;
  if (m.rows < 0 || m.cols < 0) return kErrSize;
  if (m.rows == 0 || m.cols == 0) return kOk;
  if (m.data == nullptr) return kErrNullPointer;
  if ((m.rows > 1 && (m.rowStrideBytes <= 0 || m.rowStrideBytes % sizeof(E) != 0)) ||
      (m.cols > 1 && (m.elementStrideBytes <= 0 || m.elementStrideBytes % sizeof(E) != 0)))
    return kErrStep;
  return kOk;
}

template <class T>
T& At(const MatrixView<T>& m, int r, int c) {
  using Byte = std::conditional_t<std::is_const_v<T>, const std::uint8_t, std::uint8_t>;
  return *reinterpret_cast<T*>(reinterpret_cast<Byte*>(m.data) +
                               static_cast<std::int64_t>(r) * m.rowStrideBytes +
                               static_cast<std::int64_t>(c) * m.elementStrideBytes);
}

template <class T>
Eigen::Matrix<std::remove_const_t<T>, Eigen::Dynamic, Eigen::Dynamic> Load(const MatrixView<T>& m) {
  Eigen::Matrix<std::remove_const_t<T>, Eigen::Dynamic, Eigen::Dynamic> out(m.rows, m.cols);
  for (int r = 0; r < m.rows; ++r)
    for (int c = 0; c < m.cols; ++c) out(r, c) = At(m, r, c);
  return out;
}

template <class E, class T>
void Store(const E& values, const MatrixView<T>& m) {
  for (int r = 0; r < m.rows; ++r)
    for (int c = 0; c < m.cols; ++c) At(m, r, c) = static_cast<T>(values(r, c));
}

}  // namespace platform::ipp::detail
