// Gauss-Jordan inversion with full pivoting and the pseudo-inverse through a
// singular value decomposition.
#include <cmath>
#include <utility>
#include <vector>

#include "MatrixSupport.h"

namespace wtmtx {

using detail::raise;

namespace {

// In place on a row-major n x n copy; throws on a zero pivot.
void gaussJordan(std::vector<float>& aA, unsigned nA, std::source_location whereA = std::source_location::current()) {
  auto at = [&](unsigned row, unsigned col) -> float& { return aA[std::size_t(row) * nA + col]; };
  std::vector<int> used(nA, 0), pivotRow(nA, 0), pivotCol(nA, 0);
  for (unsigned i = 0; i < nA; ++i) {
    float largest = 0.0f;
    int row = -1, col = -1;
    for (unsigned j = 0; j < nA; ++j) {
      if (used[j] == 1) continue;
      for (unsigned k = 0; k < nA; ++k) {
        // Greater or equal: the last of equal candidates wins.
        if (used[k] == 0 && std::fabs(at(j, k)) >= largest) {
          largest = std::fabs(at(j, k));
          row = int(j);
          col = int(k);
        }
      }
    }
    if (row < 0) raise("Matrix::invert(): inverting error -2", detail::matrixSourceC, whereA);
    ++used[unsigned(col)];
    if (row != col)
      for (unsigned k = 0; k < nA; ++k) std::swap(at(unsigned(row), k), at(unsigned(col), k));
    pivotRow[i] = row;
    pivotCol[i] = col;
    const unsigned c = unsigned(col);
    if (at(c, c) == 0.0f) raise("Matrix::invert(): inverting error -2", detail::matrixSourceC, whereA);
    const float inverse = 1.0f / at(c, c);
    at(c, c) = 1.0f;
    for (unsigned k = 0; k < nA; ++k) at(c, k) *= inverse;
    for (unsigned r = 0; r < nA; ++r) {
      if (r == c) continue;
      const float f = at(r, c);
      at(r, c) = 0.0f;
      for (unsigned k = 0; k < nA; ++k) at(r, k) -= at(c, k) * f;
    }
  }
  for (unsigned l = nA; l-- > 0;)
    if (pivotRow[l] != pivotCol[l])
      for (unsigned r = 0; r < nA; ++r) std::swap(at(r, unsigned(pivotRow[l])), at(r, unsigned(pivotCol[l])));
}

}  // namespace

// Works on a copy of the region, so a failed inversion leaves it as it was.
void Matrix::invert() {
  if (roiM.width != roiM.height) raise("Matrix::invert(): Roi not square");
  auto region = detail::viewOf(*this, roiM);
  const unsigned n = roiM.width;
  std::vector<float> a(std::size_t(n) * n);
  for (unsigned y = 0; y < n; ++y) std::copy(region.row(int(y)), region.row(int(y)) + n, a.begin() + std::size_t(y) * n);
  gaussJordan(a, n);
  for (unsigned y = 0; y < n; ++y) std::copy(a.begin() + std::size_t(y) * n, a.begin() + std::size_t(y + 1) * n, region.row(int(y)));
}

void Matrix::invert(const Matrix& mtxA) {
  if (mtxA.colsM != mtxA.rowsM) raise("Matrix::invert(mtxA): Roi not square");
  *this = mtxA;
  invert();
}

void Matrix::svdInvert(float svLimitA, int iterationsA) {
  if (colsM != rowsM) raise("Matrix64f::svdInvert(svLimitA): Not square matrix");
  Matrix64f u64, w64, v64;
  Matrix64f(*this).svdSort(u64, w64, v64, iterationsA < 0 ? 0u : unsigned(iterationsA));
  const Matrix u(u64), v(v64);
  const unsigned n = w64.numberOfCols();
  Matrix d(n, n);
  for (unsigned i = 0; i < n; ++i) {
    const double w = w64.dataPtr()[i];
    if (w > svLimitA) d.dataM[std::size_t(i) * n + i] = static_cast<float>(1.0 / w);
  }
  Matrix t;
  t.mulAndAssign2T(d, u);
  Matrix result;
  result.mulAndAssign(v, t);
  *this = std::move(result);
}

float Matrix::det() const { raise("Matrix::det(): not implemented"); }

}  // namespace wtmtx
