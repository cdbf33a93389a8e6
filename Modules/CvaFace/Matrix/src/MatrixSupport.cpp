#include "MatrixSupport.h"

#include <climits>
#include <cstdio>

#include "CvaImage/ByteImage.h"
#include "core/Throw.h"

namespace wtmtx::detail {

namespace ipp = platform::ipp;

void raise(const std::string& textA, const char* sourceA, std::source_location whereA) {
  kqxcp::throwError(textA, nullptr, {.source = sourceA}, whereA);
}

void raise(const std::string& textA, const char* sourceA, const char* functionA, std::source_location whereA) {
  kqxcp::throwError(textA, nullptr, {.function = functionA, .source = sourceA}, whereA);
}

std::string statusMessage(IppStatus statusA) {
  ipp::LibraryVersion version = ipp::Version(ipp::Domain::kImage);
  char text[512];
  std::snprintf(text, sizeof text, "IPP (library version = %s %s) %s: %s", version.version, version.buildDate,
                statusA < 0 ? "error" : "warning", ipp::StatusText(statusA));
  return text;
}

void checkStatus(IppStatus statusA, const char* labelA, std::source_location whereA) {
  if (statusA != ipp::kOk) raise(statusMessage(statusA), matrixSourceC, labelA, whereA);
}

void checkImageStatus(IppStatus statusA, const char* sourceA, std::source_location whereA) {
  if (statusA != ipp::kOk) raise(statusMessage(statusA), sourceA, whereA);
}

bool fits(const Roi& roiA, unsigned colsA, unsigned rowsA) {
  return std::uint64_t(roiA.x) + roiA.width <= colsA && std::uint64_t(roiA.y) + roiA.height <= rowsA;
}

Roi wholeOf(const Matrix& mtxA) { return Roi(mtxA.numberOfCols(), mtxA.numberOfRows()); }

Roi regionOr(const Roi* roiA, const Matrix& mtxA) { return roiA != nullptr ? *roiA : wholeOf(mtxA); }

Roi regionOr(const Roi* roiA, const wtimg::ByteImage& imageA) {
  return roiA != nullptr ? *roiA : Roi(imageA.width(), imageA.height());
}

IppiSize sizeOf(const Roi& roiA) { return {static_cast<int>(roiA.width), static_cast<int>(roiA.height)}; }

namespace {

template <class T, class M>
View<T> matrixView(M& mtxA, const Roi& roiA, const char* functionA, std::source_location whereA) {
  if (!fits(roiA, mtxA.numberOfCols(), mtxA.numberOfRows())) raise(roiMissesMatrixC, matrixSourceC, functionA, whereA);
  ipp::Image<T> image{mtxA.dataPtr(), static_cast<int>(mtxA.numberOfCols() * sizeof(float)),
                      {static_cast<int>(mtxA.numberOfCols()), static_cast<int>(mtxA.numberOfRows())}, 1};
  return {image, roiA};
}

template <class T, class I>
View<T> imageView(I& imageA, const Roi& roiA, const char* functionA, std::source_location whereA) {
  // Rows are taken as width bytes apart; the buffer holds at least width x height bytes.
  if (imageA.width() > INT_MAX || imageA.height() > INT_MAX || !fits(roiA, imageA.width(), imageA.height()))
    raise(roiMissesImageC, matrixSourceC, functionA, whereA);
  ipp::Image<T> image{imageA.pixelPtr(), static_cast<int>(imageA.width()),
                      {static_cast<int>(imageA.width()), static_cast<int>(imageA.height())}, 1};
  return {image, roiA};
}

}  // namespace

View<float> viewOf(Matrix& mtxA, const Roi& roiA, const char* functionA, std::source_location whereA) {
  return matrixView<float>(mtxA, roiA, functionA, whereA);
}
View<const float> viewOf(const Matrix& mtxA, const Roi& roiA, const char* functionA, std::source_location whereA) {
  return matrixView<const float>(mtxA, roiA, functionA, whereA);
}
View<std::uint8_t> viewOf(wtimg::ByteImage& imageA, const Roi& roiA, const char* functionA,
                          std::source_location whereA) {
  return imageView<std::uint8_t>(imageA, roiA, functionA, whereA);
}
View<const std::uint8_t> viewOf(const wtimg::ByteImage& imageA, const Roi& roiA, const char* functionA,
                                std::source_location whereA) {
  return imageView<const std::uint8_t>(imageA, roiA, functionA, whereA);
}

}  // namespace wtmtx::detail
