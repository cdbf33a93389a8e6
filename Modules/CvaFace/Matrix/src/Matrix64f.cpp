// The double matrix and the conversions between it and the float matrix.
#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "MatrixSupport.h"
#include "MatrixText.h"
#include "platform/ipp/convert.h"
#include "platform/ipp/matrix.h"
#include "platform/ipp/memory.h"

namespace wtmtx {

namespace ipp = platform::ipp;
using detail::matrix64fSourceC;
using detail::raise;

Matrix64f::Matrix64f() = default;

Matrix64f::Matrix64f(unsigned colsA, unsigned rowsA, const double* valuesA) {
  resetDimension(colsA, rowsA);
  if (valuesA != nullptr && dataM != nullptr)
    std::memcpy(dataM, valuesA, std::size_t(colsM) * rowsM * sizeof(double));
}

Matrix64f::Matrix64f(const Matrix& mtxA) {
  resetDimension(mtxA.numberOfCols(), mtxA.numberOfRows());
  const ipp::View<const float> src =
      ipp::Whole(ipp::Packed(mtxA.dataPtr(), int(mtxA.numberOfCols()), int(mtxA.numberOfRows())));
  const ipp::View<double> dst = ipp::Whole(ipp::Packed(dataM, int(colsM), int(rowsM)));
  const IppStatus status = ipp::Convert(src, dst);
  if (status != ipp::kOk) {
    ipp::Free(dataM);
    detail::checkImageStatus(status, matrix64fSourceC);
  }
}

Matrix64f::Matrix64f(const Matrix64f& mtxA) : Matrix64f() { *this = mtxA; }

Matrix64f& Matrix64f::operator=(const Matrix64f& mtxA) {
  if (this == &mtxA) return *this;
  resetDimension(mtxA.colsM, mtxA.rowsM);
  if (dataM != nullptr) std::memcpy(dataM, mtxA.dataM, std::size_t(colsM) * rowsM * sizeof(double));
  return *this;
}

Matrix64f::~Matrix64f() { ipp::Free(dataM); }

void Matrix64f::resetDimension(unsigned colsA, unsigned rowsA) {
  const std::uint64_t count = std::uint64_t(colsA) * rowsA;
  if (count > Matrix::maxElementsC || colsA > INT_MAX / sizeof(double) || rowsA > INT_MAX)
    raise("can't allocate memory for matrix", matrix64fSourceC);
  if (count != std::uint64_t(colsM) * rowsM || (count > 0) != (dataM != nullptr)) {
    double* data = nullptr;
    if (count > 0) {
      data = ipp::Malloc64f(std::int64_t(count));
      if (data == nullptr)
        raise("can't allocate memory for matrix", matrix64fSourceC);
    }
    ipp::Free(dataM);
    dataM = data;
  }
  colsM = colsA;
  rowsM = rowsA;
  clear();
}

void Matrix64f::clear() {
  if (dataM != nullptr) std::memset(dataM, 0, std::size_t(colsM) * rowsM * sizeof(double));
}

double Matrix64f::value(unsigned xA, unsigned yA) const {
  if (xA >= colsM || yA >= rowsM)
    raise("Matrix::value(xPosA,yPosA): invalid arguments", matrix64fSourceC);
  return dataM[std::size_t(yA) * colsM + xA];
}

void Matrix64f::svdSort(Matrix64f& uA, Matrix64f& wA, Matrix64f& vA, unsigned iterationsA) const {
  if (colsM != rowsM)
    raise("Matrix64f::svdInvert(svLimitA): Not square matrix", matrix64fSourceC);
  const unsigned n = std::min(colsM, rowsM);
  // Filled apart from this matrix, which may be one of the outputs.
  Matrix64f u(n, rowsM), w(n, 1), v(colsM, n);
  const int iterations = iterationsA > unsigned(INT_MAX) ? INT_MAX : int(iterationsA);
  detail::checkImageStatus(ipp::Svd(ipp::Dense<const double>(dataM, int(rowsM), int(colsM)),
                                    ipp::Dense(u.dataM, int(rowsM), int(n)), w.dataM,
                                    ipp::Dense(v.dataM, int(n), int(colsM)), iterations),
                           matrix64fSourceC);
  uA = u;
  wA = w;
  vA = v;
}

void Matrix64f::writeASCII(std::ostream& outA) const { detail::writeColumnDump(outA, dataM, colsM, rowsM); }

std::string Matrix64f::writeASCII() const {
  std::ostringstream text;
  writeASCII(text);
  return text.str();
}

void Matrix64f::writeASCII(const std::string& fileNameA) const {
  constexpr const char* failedC = "Matrix::writeASCII(fileNameA): could not open matrix data file";
  std::ofstream out(fileNameA, std::ios::trunc);
  if (!out) raise(failedC, matrix64fSourceC);
  writeASCII(out);
  out.close();
  if (!out) raise(failedC, matrix64fSourceC);
}

Matrix::Matrix(const Matrix64f& mtxA) {
  resetDimension(mtxA.numberOfCols(), mtxA.numberOfRows());
  const ipp::View<const double> src =
      ipp::Whole(ipp::Packed(mtxA.dataPtr(), int(mtxA.numberOfCols()), int(mtxA.numberOfRows())));
  const IppStatus status = ipp::Convert(src, detail::viewOf(*this, roiM));
  if (status != ipp::kOk) {
    freeMem();
    detail::checkImageStatus(status);
  }
}

}  // namespace wtmtx
