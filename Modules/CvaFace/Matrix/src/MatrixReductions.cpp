// Norms, sums, extremes, thresholds, element functions, index fills, the
// recursive smoothing filter and the primitives' status check.
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "MatrixSupport.h"
#include "core/Throw.h"
#include "platform/ipp/arithmetic.h"
#include "platform/ipp/statistics.h"

namespace wtmtx {

namespace ipp = platform::ipp;
using detail::checkImageStatus;
using detail::checkStatus;
using detail::raise;
using detail::regionOr;
using detail::viewOf;

float Matrix::L2_norm() const {
  double norm = 0;
  checkStatus(ipp::NormOf(viewOf(*this, detail::wholeOf(*this)), ipp::Norm::kL2, &norm),
              "Matrix::L2_norm(): ");
  return static_cast<float>(norm);
}

// Accumulated in double whatever the hint.
float Matrix::sum(const Roi* roiA, IppHintAlgorithm) const {
  auto region = viewOf(*this, regionOr(roiA, *this));
  if (region.width() == 0 || region.height() == 0) return 0.0f;
  double total = 0;
  checkStatus(ipp::Sum(region, &total), "Matrix::sum(): ");
  return static_cast<float>(total);
}

void Matrix::minMax(float& minA, float& maxA, wtimg::Point2DT<int>* minPosA, wtimg::Point2DT<int>* maxPosA) const {
  ipp::IppiPoint minAt, maxAt;
  checkImageStatus(ipp::MinMax(viewOf(*this, roiM), &minA, &minAt, &maxA, &maxAt));
  if (minPosA != nullptr) *minPosA = wtimg::Point2DT<int>(minAt.x, minAt.y);
  if (maxPosA != nullptr) *maxPosA = wtimg::Point2DT<int>(maxAt.x, maxAt.y);
}

namespace {

// Euclidean norm of row y of the region, accumulated in double.
float rowNorm(const ipp::View<const float>& regionA, int yA,
              std::source_location whereA = std::source_location::current()) {
  ipp::View<const float> row{regionA.image, {regionA.rect.x, regionA.rect.y + yA, regionA.rect.width, 1}};
  double norm = 0;
  checkStatus(ipp::NormOf(row, ipp::Norm::kL2, &norm), nullptr, whereA);
  return static_cast<float>(norm);
}

}  // namespace

void Matrix::rowL2Norm(Matrix& normsA, const Roi* roiA) const {
  if (&normsA == this) {
    Matrix norms;
    rowL2Norm(norms, roiA);
    normsA = std::move(norms);
    return;
  }
  auto region = viewOf(*this, regionOr(roiA, *this));
  normsA.resetDimension(1, rowsM);
  for (int y = 0; y < region.height(); ++y) normsA.dataM[y] = rowNorm(region, y);
}

float Matrix::rowL2Norm(const Roi* roiA) const {
  const Roi roi = regionOr(roiA, *this);
  if (roi.height >= 2) raise("Function only suitable for a single row vector.");
  auto region = viewOf(*this, roi);
  return region.height() == 0 ? 0.0f : rowNorm(region, 0);
}

void Matrix::rowNormalize(const Roi* roiA) {
  auto region = viewOf(*this, regionOr(roiA, *this));
  for (int y = 0; y < region.height(); ++y) {
    const float norm = rowNorm(region, y);
    if (norm < 1e-6f) raise("rowNorm beneath numerical limit");
    ipp::View<float> row{region.image, {region.rect.x, region.rect.y + y, region.rect.width, 1}};
    checkStatus(ipp::DivideConst(row, norm, row));
  }
}

void Matrix::threshold(float limitLowA, float valueLowA, float limitHighA, float valueHighA, const Roi* roiA) {
  auto region = viewOf(*this, regionOr(roiA, *this));
  checkStatus(ipp::ThresholdLowHigh(region, limitLowA, valueLowA, limitHighA, valueHighA, region));
}

void Matrix::function(float (*fA)(float)) {
  for (unsigned i = 0; i < numberOfElements(); ++i) dataM[i] = fA(dataM[i]);
}

void Matrix::function(float (*fA)(float, float), float paramA) {
  for (unsigned i = 0; i < numberOfElements(); ++i) dataM[i] = fA(dataM[i], paramA);
}

void Matrix::function(const Matrix& mtxA, float (*fA)(float)) {
  if (&mtxA != this) *this = mtxA;
  resetRoi();
  function(fA);
}

void Matrix::function(const Matrix& mtxA, float (*fA)(float, float), float paramA) {
  if (&mtxA != this) *this = mtxA;
  resetRoi();
  function(fA, paramA);
}

void Matrix::setXIndices() {
  for (unsigned y = 0; y < rowsM; ++y)
    for (unsigned x = 0; x < colsM; ++x) dataM[std::size_t(y) * colsM + x] = static_cast<float>(x);
}

void Matrix::setYIndices() {
  for (unsigned y = 0; y < rowsM; ++y)
    for (unsigned x = 0; x < colsM; ++x) dataM[std::size_t(y) * colsM + x] = static_cast<float>(y);
}

void Matrix::getIndices(unsigned nA, Matrix&) {
  resetDimension(nA, 1);
  setXIndices();
}

namespace {

// One forward and one backward pass over `count` values `stride` apart; the
// running value stays in double.
void smooth(float* firstA, std::size_t countA, std::size_t strideA, double bA) {
  if (countA == 0) return;
  const double q = 1.0 - bA;
  double d = firstA[0];
  for (std::size_t i = 0; i < countA; ++i) {
    d = q * firstA[i * strideA] + bA * d;
    firstA[i * strideA] = static_cast<float>(d);
  }
  d = firstA[(countA - 1) * strideA];
  for (std::size_t i = countA; i-- > 0;) {
    d = q * firstA[i * strideA] + bA * d;
    firstA[i * strideA] = static_cast<float>(d);
  }
}

}  // namespace

void Matrix::recursiveFilter(double bA, unsigned rowLengthA, unsigned rowCountA) {
  if (std::uint64_t(rowLengthA) * rowCountA != numberOfElements())
    raise("number of reformed elements must match number of original matrix elements");
  for (std::size_t row = 0; row < rowCountA; ++row) smooth(dataM + row * rowLengthA, rowLengthA, 1, bA);
  for (std::size_t column = 0; column < rowLengthA; ++column) smooth(dataM + column, rowCountA, rowLengthA, bA);
}

double Matrix::rangeToRecursiveFilterScale(double rangeA) { return 1.0 - 1.94 * std::pow(rangeA, -0.908); }

char* Matrix::getIppLibVersion() {
  ipp::LibraryVersion version = ipp::Version(ipp::Domain::kImage);
  char* text = new char[100];
  std::snprintf(text, 100, "%s %s", version.version, version.buildDate);
  return text;
}

void Matrix::checkIppError(IppStatus statusA, const char* labelA, int lineA) {
  if (statusA == ipp::kOk) return;
  // The caller's label and line, as the class's interface takes them.
  kqxcp::throwError(detail::statusMessage(statusA), nullptr, {labelA, detail::matrixSourceC, unsigned(lineA)});
}

}  // namespace wtmtx
