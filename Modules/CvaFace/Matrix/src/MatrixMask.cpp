// Compare and tolerance masks, masked setting and copying, logic between
// masks and the selection of rows.
#include <cmath>
#include <cstring>
#include <memory>

#include "CvaImage/ByteImage.h"
#include "MatrixSupport.h"
#include "platform/ipp/arithmetic.h"
#include "platform/ipp/statistics.h"

namespace wtmtx {

namespace ipp = platform::ipp;
using detail::checkStatus;
using detail::raise;
using detail::regionOr;
using detail::viewOf;

namespace {

template <class A, class B>
void requireSameSize(const ipp::View<A>& aA, const ipp::View<B>& bA, const char* functionA,
                     std::source_location whereA = std::source_location::current()) {
  if (aA.rect.width != bA.rect.width || aA.rect.height != bA.rect.height)
    raise(detail::roiSizesDifferC, functionA, detail::matrixSourceC, whereA);
}

// An image that is also the destination is read from a copy of it.
const wtimg::ByteImage& imageApart(const wtimg::ByteImage& imageA, const wtimg::ByteImage& resultA,
                                   std::unique_ptr<wtimg::ByteImage>& copyA) {
  if (&imageA != &resultA) return imageA;
  copyA = std::make_unique<wtimg::ByteImage>(imageA);
  return *copyA;
}

using ByteOp = IppStatus (*)(ipp::View<const std::uint8_t>, ipp::View<const std::uint8_t>, ipp::View<std::uint8_t>);

void maskLogic(const Mask& aA, Mask& bA, const Roi* roiAA, const Roi* roiBA, ByteOp opA, const char* functionA) {
  std::unique_ptr<wtimg::ByteImage> copy;
  const wtimg::ByteImage& a = imageApart(aA.mask(), bA.mask(), copy);
  auto va = viewOf(a, regionOr(roiAA, a), functionA);
  auto vb = viewOf(bA.mask(), regionOr(roiBA, bA.mask()), functionA);
  requireSameSize(va, vb, functionA);
  checkStatus(opA(va, vb, vb), functionA);
  Matrix::calculateNumberOfSelectedElements(bA, roiBA);
}

}  // namespace

void Matrix::calculateNumberOfSelectedElements(Mask& maskA, const Roi* roiA) {
  constexpr const char* functionC = "wtmtx::Matrix::calculateNumberOfSelectedElements";
  double sum = 0;
  checkStatus(ipp::Sum(viewOf(maskA.mask(), regionOr(roiA, maskA.mask()), functionC), &sum), functionC);
  maskA.countM = static_cast<unsigned>(std::floor(sum / 255.0 + 0.5));
}

void Matrix::calculateCompareMask(float valueA, IppCmpOp opA, Mask& maskA, const Roi* roiA,
                                  const Roi* maskRoiA) const {
  constexpr const char* functionC = "wtmtx::Matrix::calculateCompareMask";
  auto region = viewOf(*this, regionOr(roiA, *this), functionC);
  auto target = viewOf(maskA.mask(), regionOr(maskRoiA, maskA.mask()), functionC);
  requireSameSize(region, target, functionC);
  checkStatus(ipp::CompareConst(region, valueA, opA, target), functionC);
  calculateNumberOfSelectedElements(maskA, maskRoiA);
}

void Matrix::calculateCompareMask(const Matrix& otherA, IppCmpOp opA, Mask& maskA, const Roi* roiA,
                                  const Roi* otherRoiA, const Roi* maskRoiA) const {
  constexpr const char* functionC = "wtmtx::Matrix::calculateCompareMask";
  auto region = viewOf(*this, regionOr(roiA, *this), functionC);
  auto other = viewOf(otherA, regionOr(otherRoiA, otherA), functionC);
  auto target = viewOf(maskA.mask(), regionOr(maskRoiA, maskA.mask()), functionC);
  requireSameSize(region, other, functionC);
  requireSameSize(region, target, functionC);
  checkStatus(ipp::Compare(region, other, opA, target), functionC);
  calculateNumberOfSelectedElements(maskA, maskRoiA);
}

void Matrix::calculateEqualEpsMask(float valueA, float epsA, Mask& maskA, const Roi* roiA,
                                   const Roi* maskRoiA) const {
  constexpr const char* functionC = "wtmtx::Matrix::calculateEqualEpsMask";
  auto region = viewOf(*this, regionOr(roiA, *this), functionC);
  auto target = viewOf(maskA.mask(), regionOr(maskRoiA, maskA.mask()), functionC);
  requireSameSize(region, target, functionC);
  checkStatus(ipp::CompareEqualEpsConst(region, valueA, epsA, target), functionC);
  calculateNumberOfSelectedElements(maskA, maskRoiA);
}

void Matrix::calculateEqualEpsMask(const Matrix& otherA, float epsA, Mask& maskA, const Roi* roiA,
                                   const Roi* otherRoiA, const Roi* maskRoiA) const {
  constexpr const char* functionC = "wtmtx::Matrix::calculateEqualEpsMask";
  auto region = viewOf(*this, regionOr(roiA, *this), functionC);
  auto other = viewOf(otherA, regionOr(otherRoiA, otherA), functionC);
  auto target = viewOf(maskA.mask(), regionOr(maskRoiA, maskA.mask()), functionC);
  requireSameSize(region, other, functionC);
  requireSameSize(region, target, functionC);
  checkStatus(ipp::CompareEqualEps(region, other, epsA, target), functionC);
  calculateNumberOfSelectedElements(maskA, maskRoiA);
}

void Matrix::setValue(const Mask& maskA, float valueA, const Roi* maskRoiA, const Roi* roiA) {
  constexpr const char* functionC = "wtmtx::Matrix::setValue";
  auto selection = viewOf(maskA.mask(), regionOr(maskRoiA, maskA.mask()), functionC);
  auto region = viewOf(*this, regionOr(roiA, *this), functionC);
  requireSameSize(selection, region, functionC);
  detail::checkImageStatus(ipp::SetMasked(valueA, selection, region), functionC);
}

void Matrix::copyUsingMask(const Matrix& srcA, const Mask& maskA, const Roi* srcRoiA, const Roi* dstRoiA,
                           const Roi* maskRoiA) {
  constexpr const char* functionC = "wtmtx::Matrix::copyUsingMask";
  auto src = viewOf(srcA, regionOr(srcRoiA, srcA), functionC);
  auto dst = viewOf(*this, regionOr(dstRoiA, *this), functionC);
  auto selection = viewOf(maskA.mask(), regionOr(maskRoiA, maskA.mask()), functionC);
  requireSameSize(src, dst, functionC);
  requireSameSize(src, selection, functionC);
  if (&srcA == this) {
    const Matrix source(srcA);
    copyUsingMask(source, maskA, srcRoiA, dstRoiA, maskRoiA);
    return;
  }
  checkStatus(ipp::CopyMasked(src, selection, dst), functionC);
}

void Matrix::copy(const wtimg::ByteImage& srcA, wtimg::ByteImage& dstA, const Mask* maskA, const Roi* srcRoiA,
                  const Roi* dstRoiA, const Roi* maskRoiA) {
  constexpr const char* functionC = "wtmtx::Matrix::copy";
  std::unique_ptr<wtimg::ByteImage> copy;
  const wtimg::ByteImage& source = imageApart(srcA, dstA, copy);
  auto src = viewOf(source, regionOr(srcRoiA, source), functionC);
  auto dst = viewOf(dstA, regionOr(dstRoiA, dstA), functionC);
  requireSameSize(src, dst, functionC);
  if (maskA == nullptr) {
    checkStatus(ipp::Copy(src, dst), functionC);
    return;
  }
  auto selection = viewOf(maskA->mask(), regionOr(maskRoiA, maskA->mask()), functionC);
  requireSameSize(src, selection, functionC);
  checkStatus(ipp::CopyMasked(src, selection, dst), functionC);
}

void Matrix::mtxXor(const Mask& aA, Mask& bA, const Roi* roiAA, const Roi* roiBA) {
  maskLogic(aA, bA, roiAA, roiBA, &ipp::Xor, "wtmtx::Matrix::mtxXor");
}

void Matrix::mtxXor(const Mask& aA, std::uint8_t valueA, Mask& bA, const Roi* roiAA, const Roi* roiBA) {
  constexpr const char* functionC = "wtmtx::Matrix::mtxXor";
  std::unique_ptr<wtimg::ByteImage> copy;
  const wtimg::ByteImage& a = imageApart(aA.mask(), bA.mask(), copy);
  auto va = viewOf(a, regionOr(roiAA, a), functionC);
  auto vb = viewOf(bA.mask(), regionOr(roiBA, bA.mask()), functionC);
  requireSameSize(va, vb, functionC);
  checkStatus(ipp::XorConst(va, valueA, vb), functionC);
  calculateNumberOfSelectedElements(bA, roiBA);
}

void Matrix::mtxAnd(const Mask& aA, Mask& bA, const Roi* roiAA, const Roi* roiBA) {
  maskLogic(aA, bA, roiAA, roiBA, &ipp::And, "wtmtx::Matrix::mtxAnd");
}

void Matrix::mtxOr(const Mask& aA, Mask& bA, const Roi* roiAA, const Roi* roiBA) {
  maskLogic(aA, bA, roiAA, roiBA, &ipp::Or, "wtmtx::Matrix::mtxOr");
}

void Matrix::mtxNot(Mask& maskA, const Roi* roiA) {
  constexpr const char* functionC = "wtmtx::Matrix::mtxNot";
  auto region = viewOf(maskA.mask(), regionOr(roiA, maskA.mask()), functionC);
  checkStatus(ipp::Not(region, region), functionC);
  calculateNumberOfSelectedElements(maskA, roiA);
}

void Matrix::copySelectedRows(const Matrix& srcA, const Mask& rowFlagsA, const Roi* srcRoiA, const Roi* dstRoiA,
                              bool compactSourceA, bool compactDestinationA) {
  constexpr const char* functionC = "wtmtx::Matrix::copySelectedRows";
  const wtimg::ByteImage& flags = rowFlagsA.mask();
  const unsigned srcX = srcRoiA != nullptr ? srcRoiA->x : 0, srcWidth = srcRoiA != nullptr ? srcRoiA->width : srcA.colsM;
  const unsigned dstX = dstRoiA != nullptr ? dstRoiA->x : 0, dstWidth = dstRoiA != nullptr ? dstRoiA->width : colsM;
  // Flag i is byte i of the pixel buffer (a one-pixel-wide image).
  const std::size_t flagCount = std::min<std::size_t>(flags.height(), flags.byteCount());
  std::uint64_t s = 0, d = 0;
  for (std::size_t i = 0; i < flagCount; ++i) {
    if (flags.pixelPtr()[i] == 255) {
      if (std::uint64_t(srcX) + srcWidth > srcA.colsM || s >= srcA.rowsM) raise(detail::roiMissesMatrixC, functionC);
      if (std::uint64_t(dstX) + dstWidth > colsM || d >= rowsM) raise(detail::roiMissesMatrixC, functionC);
      if (srcWidth != dstWidth)
        raise("width of copied rows must be the same for src matrix and dst matrix", functionC);
      if (srcWidth > 0)
        std::memmove(dataM + d * colsM + dstX, srcA.dataM + s * srcA.colsM + srcX, std::size_t(srcWidth) * sizeof(float));
      if (compactSourceA) ++s;
      if (compactDestinationA) ++d;
    }
    if (!compactSourceA) ++s;
    if (!compactDestinationA) ++d;
  }
}

}  // namespace wtmtx
