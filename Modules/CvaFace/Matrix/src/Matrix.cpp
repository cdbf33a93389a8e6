// Storage, region of interest, element access and region copies.
#include <climits>
#include <locale>
#include <cstring>
#include <sstream>
#include <utility>
#include <vector>

#include "CvaImage/ByteImage.h"
#include "MatrixSupport.h"
#include "core/Exception.h"
#include "platform/ipp/arithmetic.h"
#include "platform/ipp/memory.h"

namespace wtmtx {

namespace ipp = platform::ipp;
using detail::checkImageStatus;
using detail::fits;
using detail::raise;
using detail::viewOf;

Matrix::Matrix() = default;

Matrix::Matrix(unsigned colsA, unsigned rowsA, const float* valuesA) {
  resetDimension(colsA, rowsA);
  if (valuesA != nullptr && dataM != nullptr)
    std::memcpy(dataM, valuesA, std::size_t(numberOfElements()) * sizeof(float));
}

Matrix::Matrix(unsigned colsA, unsigned rowsA, float valueA) {
  resetDimension(colsA, rowsA);
  checkImageStatus(ipp::Set(valueA, viewOf(*this, roiM)));
}

Matrix::Matrix(const Matrix& mtxA, const Roi& roiA) {
  try {
    resetDimension(roiA.width, roiA.height);
    copyRoi(mtxA, roiA, roiM);
  } catch (...) {
    freeMem();
    throw;
  }
}

Matrix::Matrix(const Matrix& mtxA) : Matrix() { *this = mtxA; }

Matrix::Matrix(Matrix&& mtxA) noexcept
    : dataM(std::exchange(mtxA.dataM, nullptr)), colsM(std::exchange(mtxA.colsM, 0)),
      rowsM(std::exchange(mtxA.rowsM, 0)), roiM(std::exchange(mtxA.roiM, Roi())) {}

Matrix& Matrix::operator=(const Matrix& mtxA) {
  if (this == &mtxA) return *this;
  resetDimension(mtxA.colsM, mtxA.rowsM);
  if (dataM != nullptr) std::memcpy(dataM, mtxA.dataM, std::size_t(numberOfElements()) * sizeof(float));
  roiM = mtxA.roiM;
  return *this;
}

Matrix& Matrix::operator=(Matrix&& mtxA) noexcept {
  if (this == &mtxA) return *this;
  freeMem();
  dataM = std::exchange(mtxA.dataM, nullptr);
  colsM = std::exchange(mtxA.colsM, 0);
  rowsM = std::exchange(mtxA.rowsM, 0);
  roiM = std::exchange(mtxA.roiM, Roi());
  return *this;
}

Matrix::~Matrix() { freeMem(); }

void Matrix::freeMem() {
  ipp::Free(dataM);
  dataM = nullptr;
}

// Sizes are refused before anything changes; the buffer is replaced only
// when the element count changes.
void Matrix::allocMem(unsigned colsA, unsigned rowsA) {
  const std::uint64_t count = std::uint64_t(colsA) * rowsA;
  if (count > maxElementsC || colsA > INT_MAX / sizeof(float) || rowsA > INT_MAX)
    raise("can't allocate memory for matrix");
  if (count == numberOfElements() && (count == 0) == (dataM == nullptr)) return;
  float* data = nullptr;
  if (count > 0) {
    data = ipp::Malloc32f(std::int64_t(count));
    if (data == nullptr) raise("can't allocate memory for matrix");
  }
  freeMem();
  dataM = data;
}

void Matrix::resetDimension(unsigned colsA, unsigned rowsA) {
  allocMem(colsA, rowsA);
  colsM = colsA;
  rowsM = rowsA;
  resetRoi();
  clear();
}

void Matrix::reform(unsigned colsA, unsigned rowsA) {
  if (std::uint64_t(colsA) * rowsA != numberOfElements())
    raise("resize must not change the number of elements in a mtx", detail::matrixHeaderC);
  if (colsA > INT_MAX / sizeof(float)) raise("can't allocate memory for matrix");
  colsM = colsA;
  rowsM = rowsA;
  resetRoi();
}

void Matrix::clear() {
  if (dataM != nullptr) std::memset(dataM, 0, std::size_t(numberOfElements()) * sizeof(float));
}

void Matrix::clearInternRoi() {
  if (roiM.width == colsM && fits(roiM, colsM, rowsM)) {
    if (dataM != nullptr)
      std::memset(dataM + std::size_t(roiM.y) * colsM, 0, std::size_t(roiM.height) * colsM * sizeof(float));
    return;
  }
  checkImageStatus(ipp::Set(0.0f, viewOf(*this, roiM)));
}

void Matrix::resetRoi() { roiM = Roi(colsM, rowsM); }

void Matrix::setRoi(int xA, int yA, int widthA, int heightA) {
  roiM.x = xA < 0 ? 0u : unsigned(xA);
  roiM.y = yA < 0 ? 0u : unsigned(yA);
  roiM.width = widthA < 0 ? colsM : unsigned(widthA);
  roiM.height = heightA < 0 ? rowsM : unsigned(heightA);
}

void Matrix::setRoi(int widthA, int heightA) { setRoi(0, 0, widthA, heightA); }

void Matrix::setRoi(const Roi& roiA) { roiM = roiA; }

// The checks throw with the caller's file, line and function, as the
// class's interface takes them.
void Matrix::checkRoi(const Roi* roiA, const char* fileA, unsigned lineA, const char* functionA) const {
  if (roiA != nullptr && !fits(*roiA, colsM, rowsM))
    kqxcp::throwError(detail::roiMissesMatrixC, nullptr, {functionA, fileA, lineA});
}

void Matrix::checkRoi(const wtimg::ByteImage& imageA, const Roi* roiA, const char* fileA, unsigned lineA,
                      const char* functionA) {
  if (roiA != nullptr && !fits(*roiA, imageA.width(), imageA.height()))
    kqxcp::throwError(detail::roiMissesImageC, nullptr, {functionA, fileA, lineA});
}

void Matrix::checkRoiSizes(IppiSize aA, IppiSize bA, const char* fileA, unsigned lineA, const char* functionA) {
  if (aA.width != bA.width || aA.height != bA.height)
    kqxcp::throwError(detail::roiSizesDifferC, nullptr, {functionA, fileA, lineA});
}

namespace {

template <class T, class M>
void addressOf(M& mtxA, const Roi* roiA, T*& firstA, int& stepBytesA, IppiSize& sizeA,
               std::source_location whereA = std::source_location::current()) {
  auto view = viewOf(mtxA, detail::regionOr(roiA, mtxA), nullptr, whereA);
  firstA = view.row(0);
  stepBytesA = view.image.stepBytes;
  sizeA = {view.rect.width, view.rect.height};
}

}  // namespace

void Matrix::ippiAddressing(float*& firstA, int& stepBytesA, IppiSize& sizeA, const Roi* roiA) {
  addressOf(*this, roiA, firstA, stepBytesA, sizeA);
}

void Matrix::ippiAddressing(const float*& firstA, int& stepBytesA, IppiSize& sizeA, const Roi* roiA) const {
  addressOf(*this, roiA, firstA, stepBytesA, sizeA);
}

void Matrix::ippiAddressing(wtimg::ByteImage& imageA, std::uint8_t*& firstA, int& stepBytesA, IppiSize& sizeA,
                            const Roi* roiA) {
  addressOf(imageA, roiA, firstA, stepBytesA, sizeA);
}

void Matrix::ippiAddressing(const wtimg::ByteImage& imageA, const std::uint8_t*& firstA, int& stepBytesA,
                            IppiSize& sizeA, const Roi* roiA) {
  addressOf(imageA, roiA, firstA, stepBytesA, sizeA);
}

void Matrix::ippmRowAdressing(float*& firstA, int& rowStrideBytesA, int& elementStrideBytesA, int& widthA,
                              int& heightA, const Roi* roiA) {
  IppiSize size;
  addressOf(*this, roiA, firstA, rowStrideBytesA, size);
  elementStrideBytesA = sizeof(float);
  widthA = size.width;
  heightA = size.height;
}

void Matrix::ippmRowAdressing(const float*& firstA, int& rowStrideBytesA, int& elementStrideBytesA, int& widthA,
                              int& heightA, const Roi* roiA) const {
  IppiSize size;
  addressOf(*this, roiA, firstA, rowStrideBytesA, size);
  elementStrideBytesA = sizeof(float);
  widthA = size.width;
  heightA = size.height;
}

float Matrix::value(unsigned xPosA, unsigned yPosA) const {
  const std::uint64_t x = std::uint64_t(roiM.x) + xPosA, y = std::uint64_t(roiM.y) + yPosA;
  if (x >= colsM || y >= rowsM) raise("Matrix::value(xPosA,yPosA): invalid arguments");
  return dataM[y * colsM + x];
}

void Matrix::setValue(unsigned xPosA, unsigned yPosA, float valueA) {
  const std::uint64_t x = std::uint64_t(roiM.x) + xPosA, y = std::uint64_t(roiM.y) + yPosA;
  if (x >= colsM || y >= rowsM) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << "Matrix::setValue(xPosA,yPosA,valueA): invalid arguments: " << '\n'
         << "\txPosA: " << xPosA << '\n'
         << "\tyPosA: " << yPosA << '\n'
         << "\tvalueA: " << valueA << '\n';
    raise(text.str());
  }
  dataM[y * colsM + x] = valueA;
}

void Matrix::setValue(float valueA, const Roi* roiA) {
  checkImageStatus(ipp::Set(valueA, viewOf(*this, detail::regionOr(roiA, *this))));
}

void Matrix::setRow(unsigned rowA, Matrix& mtxA) const {
  if (mtxA.rowsM != 1 || mtxA.colsM != colsM || rowA >= rowsM)
    raise("Matrix::setRow(rowA,mtxA): invalid arguments");
  std::memmove(mtxA.dataM, dataM + std::size_t(rowA) * colsM, std::size_t(colsM) * sizeof(float));
}

void Matrix::setColumn(unsigned columnA, const Matrix& mtxA) {
  if (mtxA.colsM != 1 || mtxA.rowsM != rowsM || columnA >= colsM)
    raise("Matrix::setColumn(columnA,mtxA): invalid arguments");
  for (unsigned y = 0; y < rowsM; ++y) dataM[std::size_t(y) * colsM + columnA] = mtxA.dataM[y];
}

void Matrix::copyRoi(const Matrix& srcA, const Roi& srcRoiA, const Roi& dstRoiA) {
  if (srcRoiA.width != dstRoiA.width || srcRoiA.height != dstRoiA.height)
    raise("Matrix::copyRoi(): rois not compatible");
  auto src = viewOf(srcA, srcRoiA);
  auto dst = viewOf(*this, dstRoiA);
  if (&srcA == this) {
    // Regions of one matrix may overlap.
    const Matrix region(srcA, srcRoiA);
    copyRoi(region, detail::wholeOf(region), dstRoiA);
    return;
  }
  checkImageStatus(ipp::Copy(src, dst));
}

namespace {

// The region's elements row by row.
std::vector<float> elementsOf(const ipp::View<const float>& viewA) {
  std::vector<float> values;
  values.reserve(std::size_t(viewA.width()) * std::size_t(viewA.height()));
  for (int y = 0; y < viewA.height(); ++y) values.insert(values.end(), viewA.row(y), viewA.row(y) + viewA.width());
  return values;
}

void fillWith(const ipp::View<float>& viewA, const std::vector<float>& valuesA) {
  auto next = valuesA.begin();
  for (int y = 0; y < viewA.height(); ++y, next += viewA.width()) std::copy(next, next + viewA.width(), viewA.row(y));
}

}  // namespace

// The three reshaping copies read the whole source region before writing,
// so source and destination may be one matrix.
void Matrix::copyFromRowRoi(const Matrix& srcA, const Roi& srcRoiA, const Roi& dstRoiA) {
  if (srcRoiA.height != 1) raise("Matrix::copyFromRowRoi(): src roi not a row roi");
  if (dstRoiA.numberOfElements() != srcRoiA.width) raise("Matrix::copyFromRowRoi(): rois not compatible");
  auto src = viewOf(srcA, srcRoiA);
  auto dst = viewOf(*this, dstRoiA);
  fillWith(dst, elementsOf(src));
}

void Matrix::copyToRowRoi(const Matrix& srcA, const Roi& srcRoiA, const Roi& dstRoiA) {
  if (dstRoiA.height != 1) raise("Matrix::copyToRowRoi(): dst roi not a row roi");
  if (srcRoiA.numberOfElements() != dstRoiA.width) raise("Matrix::copyToRowRoi(): rois not compatible");
  auto src = viewOf(srcA, srcRoiA);
  auto dst = viewOf(*this, dstRoiA);
  fillWith(dst, elementsOf(src));
}

void Matrix::copyToColRoi(const Matrix& srcA, const Roi& srcRoiA, const Roi& dstRoiA) {
  // The text says "row roi" for the column copy too, as callers expect.
  if (dstRoiA.width != 1) raise("Matrix::copyToColRoi(): dst roi not a row roi");
  if (srcRoiA.numberOfElements() != dstRoiA.height) raise("Matrix::copyToColRoi(): rois not compatible");
  auto src = viewOf(srcA, srcRoiA);
  auto dst = viewOf(*this, dstRoiA);
  fillWith(dst, elementsOf(src));
}

}  // namespace wtmtx
