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
void requireSameSize(const ipp::View<A>& aA, const ipp::View<B>& bA,
                     std::source_location whereA = std::source_location::current()) {
  if (aA.rect.width != bA.rect.width || aA.rect.height != bA.rect.height)
    raise(detail::roiSizesDifferC, detail::matrixSourceC, whereA);
}

// An image that is also the destination is read from a copy of it.
const wtimg::ByteImage& imageApart(const wtimg::ByteImage& imageA, const wtimg::ByteImage& resultA,
                                   std::unique_ptr<wtimg::ByteImage>& copyA) {
  if (&imageA != &resultA) return imageA;
  copyA = std::make_unique<wtimg::ByteImage>(imageA);
  return *copyA;
}

using ByteOp = IppStatus (*)(ipp::View<const std::uint8_t>, ipp::View<const std::uint8_t>, ipp::View<std::uint8_t>);

void maskLogic(const Mask& aA, Mask& bA, const Roi* roiAA, const Roi* roiBA, ByteOp opA,
               std::source_location whereA = std::source_location::current()) {
  std::unique_ptr<wtimg::ByteImage> copy;
  const wtimg::ByteImage& a = imageApart(aA.mask(), bA.mask(), copy);
  auto va = viewOf(a, regionOr(roiAA, a), nullptr, whereA);
  auto vb = viewOf(bA.mask(), regionOr(roiBA, bA.mask()), nullptr, whereA);
  requireSameSize(va, vb, whereA);
  checkStatus(opA(va, vb, vb), nullptr, whereA);
  Matrix::calculateNumberOfSelectedElements(bA, roiBA);
}

}  // namespace

void Matrix::calculateNumberOfSelectedElements(Mask& maskA, const Roi* roiA) {
  double sum = 0;
  checkStatus(ipp::Sum(viewOf(maskA.mask(), regionOr(roiA, maskA.mask())), &sum));
  maskA.countM = static_cast<unsigned>(std::floor(sum / 255.0 + 0.5));
}

void Matrix::calculateCompareMask(float valueA, IppCmpOp opA, Mask& maskA, const Roi* roiA,
                                  const Roi* maskRoiA) const {
  auto region = viewOf(*this, regionOr(roiA, *this));
  auto target = viewOf(maskA.mask(), regionOr(maskRoiA, maskA.mask()));
  requireSameSize(region, target);
  checkStatus(ipp::CompareConst(region, valueA, opA, target));
  calculateNumberOfSelectedElements(maskA, maskRoiA);
}

void Matrix::calculateCompareMask(const Matrix& otherA, IppCmpOp opA, Mask& maskA, const Roi* roiA,
                                  const Roi* otherRoiA, const Roi* maskRoiA) const {
  auto region = viewOf(*this, regionOr(roiA, *this));
  auto other = viewOf(otherA, regionOr(otherRoiA, otherA));
  auto target = viewOf(maskA.mask(), regionOr(maskRoiA, maskA.mask()));
  requireSameSize(region, other);
  requireSameSize(region, target);
  checkStatus(ipp::Compare(region, other, opA, target));
  calculateNumberOfSelectedElements(maskA, maskRoiA);
}

void Matrix::calculateEqualEpsMask(float valueA, float epsA, Mask& maskA, const Roi* roiA,
                                   const Roi* maskRoiA) const {
  auto region = viewOf(*this, regionOr(roiA, *this));
  auto target = viewOf(maskA.mask(), regionOr(maskRoiA, maskA.mask()));
  requireSameSize(region, target);
  checkStatus(ipp::CompareEqualEpsConst(region, valueA, epsA, target));
  calculateNumberOfSelectedElements(maskA, maskRoiA);
}

void Matrix::calculateEqualEpsMask(const Matrix& otherA, float epsA, Mask& maskA, const Roi* roiA,
                                   const Roi* otherRoiA, const Roi* maskRoiA) const {
  auto region = viewOf(*this, regionOr(roiA, *this));
  auto other = viewOf(otherA, regionOr(otherRoiA, otherA));
  auto target = viewOf(maskA.mask(), regionOr(maskRoiA, maskA.mask()));
  requireSameSize(region, other);
  requireSameSize(region, target);
  checkStatus(ipp::CompareEqualEps(region, other, epsA, target));
  calculateNumberOfSelectedElements(maskA, maskRoiA);
}

void Matrix::setValue(const Mask& maskA, float valueA, const Roi* maskRoiA, const Roi* roiA) {
  auto selection = viewOf(maskA.mask(), regionOr(maskRoiA, maskA.mask()));
  auto region = viewOf(*this, regionOr(roiA, *this));
  requireSameSize(selection, region);
  detail::checkImageStatus(ipp::SetMasked(valueA, selection, region));
}

void Matrix::copyUsingMask(const Matrix& srcA, const Mask& maskA, const Roi* srcRoiA, const Roi* dstRoiA,
                           const Roi* maskRoiA) {
  auto src = viewOf(srcA, regionOr(srcRoiA, srcA));
  auto dst = viewOf(*this, regionOr(dstRoiA, *this));
  auto selection = viewOf(maskA.mask(), regionOr(maskRoiA, maskA.mask()));
  requireSameSize(src, dst);
  requireSameSize(src, selection);
  if (&srcA == this) {
    const Matrix source(srcA);
    copyUsingMask(source, maskA, srcRoiA, dstRoiA, maskRoiA);
    return;
  }
  checkStatus(ipp::CopyMasked(src, selection, dst));
}

void Matrix::copy(const wtimg::ByteImage& srcA, wtimg::ByteImage& dstA, const Mask* maskA, const Roi* srcRoiA,
                  const Roi* dstRoiA, const Roi* maskRoiA) {
  std::unique_ptr<wtimg::ByteImage> copy;
  const wtimg::ByteImage& source = imageApart(srcA, dstA, copy);
  auto src = viewOf(source, regionOr(srcRoiA, source));
  auto dst = viewOf(dstA, regionOr(dstRoiA, dstA));
  requireSameSize(src, dst);
  if (maskA == nullptr) {
    checkStatus(ipp::Copy(src, dst));
    return;
  }
  auto selection = viewOf(maskA->mask(), regionOr(maskRoiA, maskA->mask()));
  requireSameSize(src, selection);
  checkStatus(ipp::CopyMasked(src, selection, dst));
}

void Matrix::mtxXor(const Mask& aA, Mask& bA, const Roi* roiAA, const Roi* roiBA) {
  maskLogic(aA, bA, roiAA, roiBA, &ipp::Xor);
}

void Matrix::mtxXor(const Mask& aA, std::uint8_t valueA, Mask& bA, const Roi* roiAA, const Roi* roiBA) {
  std::unique_ptr<wtimg::ByteImage> copy;
  const wtimg::ByteImage& a = imageApart(aA.mask(), bA.mask(), copy);
  auto va = viewOf(a, regionOr(roiAA, a));
  auto vb = viewOf(bA.mask(), regionOr(roiBA, bA.mask()));
  requireSameSize(va, vb);
  checkStatus(ipp::XorConst(va, valueA, vb));
  calculateNumberOfSelectedElements(bA, roiBA);
}

void Matrix::mtxAnd(const Mask& aA, Mask& bA, const Roi* roiAA, const Roi* roiBA) {
  maskLogic(aA, bA, roiAA, roiBA, &ipp::And);
}

void Matrix::mtxOr(const Mask& aA, Mask& bA, const Roi* roiAA, const Roi* roiBA) {
  maskLogic(aA, bA, roiAA, roiBA, &ipp::Or);
}

void Matrix::mtxNot(Mask& maskA, const Roi* roiA) {
  auto region = viewOf(maskA.mask(), regionOr(roiA, maskA.mask()));
  checkStatus(ipp::Not(region, region));
  calculateNumberOfSelectedElements(maskA, roiA);
}

void Matrix::copySelectedRows(const Matrix& srcA, const Mask& rowFlagsA, const Roi* srcRoiA, const Roi* dstRoiA,
                              bool compactSourceA, bool compactDestinationA) {
  const wtimg::ByteImage& flags = rowFlagsA.mask();
  const unsigned srcX = srcRoiA != nullptr ? srcRoiA->x : 0, srcWidth = srcRoiA != nullptr ? srcRoiA->width : srcA.colsM;
  const unsigned dstX = dstRoiA != nullptr ? dstRoiA->x : 0, dstWidth = dstRoiA != nullptr ? dstRoiA->width : colsM;
  // Flag i is byte i of the pixel buffer (a one-pixel-wide image).
  const std::size_t flagCount = std::min<std::size_t>(flags.height(), flags.byteCount());
  std::uint64_t s = 0, d = 0;
  for (std::size_t i = 0; i < flagCount; ++i) {
    if (flags.pixelPtr()[i] == 255) {
      if (std::uint64_t(srcX) + srcWidth > srcA.colsM || s >= srcA.rowsM) raise(detail::roiMissesMatrixC);
      if (std::uint64_t(dstX) + dstWidth > colsM || d >= rowsM) raise(detail::roiMissesMatrixC);
      if (srcWidth != dstWidth)
        raise("width of copied rows must be the same for src matrix and dst matrix");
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
