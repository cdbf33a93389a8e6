#include <climits>
#include <cmath>

#include "CvaImage/ByteImage.h"
#include "Matrix/TriangleWarp"
#include "MatrixSupport.h"
#include "platform/ipp/geometry.h"
#include "platform/ipp/inpaint.h"

namespace wtmtx {

namespace ipp = platform::ipp;
using detail::raise;
using detail::viewOf;

namespace {

constexpr const char* algorithmSourceC = "Matrix/src/MatrixAlgorithm";


void requireFits(const Roi& roiA, unsigned colsA, unsigned rowsA, const char* textA,
                 std::source_location whereA = std::source_location::current()) {
  if (!detail::fits(roiA, colsA, rowsA)) raise(textA, algorithmSourceC, whereA);
}

// A region of an 8-bit image of 1 or 3 channels whose rows follow each other in pixel order.
template <class T, class I>
ipp::View<T> imageView(I& imageA, const Roi& roiA, std::source_location whereA = std::source_location::current()) {
  if (imageA.padded() || (imageA.channels() == 3 && imageA.dataOrder() != wtimg::dataOrderPixel))
    raise("image must be unpadded and in pixel order", algorithmSourceC, whereA);
  const std::uint64_t rowBytes = std::uint64_t(imageA.width()) * imageA.channels();
  if (rowBytes > INT_MAX || imageA.height() > INT_MAX || !detail::fits(roiA, imageA.width(), imageA.height()))
    raise(detail::roiMissesImageC, algorithmSourceC, whereA);
  ipp::Image<T> image{imageA.pixelPtr(), int(rowBytes), {int(imageA.width()), int(imageA.height())},
                      int(imageA.channels())};
  return {image, roiA};
}

// Statuses of the primitives; a NaN position only left its element as it was.
void checkPrimitive(IppStatus statusA, std::source_location whereA = std::source_location::current()) {
  if (statusA == ipp::kOk || statusA == ipp::kWarnNanPosition) return;
  raise(detail::statusMessage(statusA), algorithmSourceC, whereA);
}

}  // namespace

void MatrixAlgorithm::distanceToLineSection(const HomCoordinates3d& startA, const HomCoordinates3d& endA,
                                            const HomCoordinates3d& pointsA, Matrix& distancesA) {
  const unsigned n = pointsA.numberOfCoordinates();
  distancesA.resetDimension(1, n);
  if (startA.numberOfCoordinates() == 0 || endA.numberOfCoordinates() == 0) return;
  const float* a = startA.coordinates().dataPtr();
  const float* b = endA.coordinates().dataPtr();
  const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const float length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  const bool segment = length >= 1e-6f;
  const float unit[3] = {segment ? u[0] / length : 0, segment ? u[1] / length : 0, segment ? u[2] / length : 0};
  const float* p = pointsA.coordinates().dataPtr();
  for (unsigned i = 0; i < n; ++i, p += 4) {
    float q[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
    if (segment) {
      float t = q[0] * unit[0] + q[1] * unit[1] + q[2] * unit[2];
      t = t < 0 ? 0 : t > length ? length : t;
      for (int k = 0; k < 3; ++k) q[k] -= t * unit[k];
    }
    distancesA.dataPtr()[i] = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
  }
}

void MatrixAlgorithm::remap(const Matrix& srcA, Matrix& dstA, const Matrix& xMapA, const Matrix& yMapA,
                            const Roi& srcRoiA, const Roi& dstRoiA, const Roi& xMapRoiA, const Roi& yMapRoiA,
                            int interpolationA) {
  requireFits(srcRoiA, srcA.numberOfCols(), srcA.numberOfRows(), detail::roiMissesMatrixC);
  requireFits(xMapRoiA, xMapA.numberOfCols(), xMapA.numberOfRows(), detail::roiMissesMatrixC);
  requireFits(yMapRoiA, yMapA.numberOfCols(), yMapA.numberOfRows(), detail::roiMissesMatrixC);
  requireFits(dstRoiA, dstA.numberOfCols(), dstA.numberOfRows(), detail::roiMissesMatrixC);
  auto x = viewOf(xMapA, xMapRoiA);
  auto y = viewOf(yMapA, yMapRoiA);
  auto dst = viewOf(dstA, dstRoiA);
  detail::requireEqualSizes(dst, x, algorithmSourceC);
  detail::requireEqualSizes(dst, y, algorithmSourceC);
  if (&srcA == &dstA) {
    const Matrix source(srcA);
    checkPrimitive(ipp::Remap(viewOf(source, srcRoiA), x, y, dst, ipp::Interpolation(interpolationA)));
    return;
  }
  checkPrimitive(ipp::Remap(viewOf(srcA, srcRoiA), x, y, dst, ipp::Interpolation(interpolationA)));
}

void MatrixAlgorithm::remap(const wtimg::ByteImage& srcA, wtimg::ByteImage& dstA, const Matrix& xMapA,
                            const Matrix& yMapA, const Roi& srcRoiA, const Roi& dstRoiA, const Roi& xMapRoiA,
                            const Roi& yMapRoiA, int interpolationA) {
  auto src = imageView<const std::uint8_t>(srcA, srcRoiA);
  requireFits(xMapRoiA, xMapA.numberOfCols(), xMapA.numberOfRows(), detail::roiMissesMatrixC);
  requireFits(yMapRoiA, yMapA.numberOfCols(), yMapA.numberOfRows(), detail::roiMissesMatrixC);
  auto dst = imageView<std::uint8_t>(dstA, dstRoiA);
  auto x = viewOf(xMapA, xMapRoiA);
  auto y = viewOf(yMapA, yMapRoiA);
  detail::requireEqualSizes(dst, x, algorithmSourceC);
  detail::requireEqualSizes(dst, y, algorithmSourceC);
  if (&srcA == &dstA) {
    const wtimg::ByteImage source(srcA);
    checkPrimitive(ipp::Remap(imageView<const std::uint8_t>(source, srcRoiA), x, y, dst,
                              ipp::Interpolation(interpolationA)));
    return;
  }
  checkPrimitive(ipp::Remap(src, x, y, dst, ipp::Interpolation(interpolationA)));
}

void MatrixAlgorithm::calculateMaskDistance(const Mask& maskA, Matrix& distancesA, float /*radiusA*/,
                                            const Roi* maskRoiA, const Roi* distRoiA) {
  const wtimg::ByteImage& mask = maskA.mask();
  auto selection = imageView<const std::uint8_t>(mask, detail::regionOr(maskRoiA, mask));
  auto dist = viewOf(distancesA, detail::regionOr(distRoiA, distancesA));
  detail::requireEqualSizes(selection, dist, algorithmSourceC);
  checkPrimitive(ipp::FastMarchingDistance(selection, dist));
}

void MatrixAlgorithm::inpainting(const wtimg::ByteImage& srcA, wtimg::ByteImage& dstA, const Mask& maskA,
                                 float radiusA, IppiInpaintFlag methodA, const Roi* srcRoiA, const Roi* maskRoiA,
                                 const Roi* dstRoiA) {
  const wtimg::ByteImage& mask = maskA.mask();
  auto src = imageView<const std::uint8_t>(srcA, detail::regionOr(srcRoiA, srcA));
  auto selection = imageView<const std::uint8_t>(mask, detail::regionOr(maskRoiA, mask));
  auto dst = imageView<std::uint8_t>(dstA, detail::regionOr(dstRoiA, dstA));
  detail::requireEqualSizes(src, selection, algorithmSourceC);
  detail::requireEqualSizes(src, dst, algorithmSourceC);
  // The primitive marches the holes' distances itself.
  if (&srcA == &dstA) {
    const wtimg::ByteImage source(srcA);
    checkPrimitive(ipp::Inpaint(imageView<const std::uint8_t>(source, detail::regionOr(srcRoiA, source)),
                                selection, dst, radiusA, methodA));
    return;
  }
  checkPrimitive(ipp::Inpaint(src, selection, dst, radiusA, methodA));
}

}  // namespace wtmtx
