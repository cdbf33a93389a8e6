// Small matrices from cell lists and their cells and shape as vectors.
#pragma once

#include <vector>

#include "face/tracking/TrackerNRMatrix.h"

namespace Calder::testing {

inline MatFloat Floats(int rows, int cols, std::vector<float> values) { return MatFloat(rows, cols, values.data()); }
inline MatInt Ints(int rows, int cols, std::vector<int32_t> values) { return MatInt(rows, cols, values.data()); }

template <typename T>
std::vector<T> Cells(const MatrixM<T>& a) {
  return std::vector<T>(a.Data(), a.Data() + a.Count());
}
template <typename T>
std::vector<int> Shape(const MatrixM<T>& a) {
  return {a.rows_, a.cols_};
}

}  // namespace Calder::testing
