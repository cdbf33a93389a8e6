#include "CvaImage/IppImage.h"

#include "CvaImage/Image.h"
#include "IppViews.h"

#include "platform/ipp/arithmetic.h"
#include "platform/ipp/geometry.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace kqipp {
namespace {
namespace ipp = platform::ipp;
using wtimg::detail::blankLike;
using wtimg::detail::checkStatus;
using wtimg::detail::inPixelOrder;
using wtimg::detail::ippImageOf;

// The part of the region inside a width x height image, empty when none is.
wtimg::Roi insidePart(const wtimg::Roi& regionA, unsigned widthA, unsigned heightA) {
  const std::int64_t left = std::max<std::int64_t>(regionA.left(), 0);
  const std::int64_t top = std::max<std::int64_t>(regionA.top(), 0);
  const std::int64_t right = std::min<std::int64_t>(std::int64_t(regionA.left()) + regionA.width(), widthA);
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t(regionA.top()) + regionA.height(), heightA);
  if (right <= left || bottom <= top) return {};
  return {int(left), int(top), unsigned(right - left), unsigned(bottom - top)};
}
}  // namespace

void IppImage::rotate(const wtimg::Point2DT<int>& centreA, double angleA, int interpolationA, std::uint8_t fillA) {
  const wtimg::DataOrder order = imageM.dataOrder();
  imageM.convertDataOrder(wtimg::dataOrderPixel);
  auto source = blankLike(imageM, imageM.width(), imageM.height(), 0);
  if (imageM.byteCount() != 0) std::memcpy(source->pixelPtr(), imageM.pixelPtr(), imageM.byteCount());
  if (imageM.byteCount() != 0) std::memset(imageM.pixelPtr(), fillA, imageM.byteCount());
  const ipp::IppStatus status =
      ipp::Rotate(ipp::Whole(ippImageOf(static_cast<const wtimg::Image&>(*source))), ipp::Whole(ippImageOf(imageM)),
                  angleA, centreA.x, centreA.y, static_cast<ipp::Interpolation>(interpolationA));
  if (status < 0 && source->byteCount() != 0)
    std::memcpy(imageM.pixelPtr(), source->pixelPtr(), source->byteCount());  // failures change nothing
  imageM.convertDataOrder(order);
  checkStatus(status, "IppImage::rotate with interpolation " + std::to_string(interpolationA));
}

wtimg::Image* IppImage::createCroppedImage(const wtimg::Roi& regionA, unsigned widthA, unsigned heightA,
                                           wtimg::Roi* placedRegionA, std::uint8_t fillA) const {
  if (regionA.width() == 0 || regionA.height() == 0 || widthA == 0 || heightA == 0) {
    throw std::invalid_argument("IppImage::createCroppedImage: cannot scale a " + std::to_string(regionA.width()) +
                                "x" + std::to_string(regionA.height()) + " region to " + std::to_string(widthA) +
                                "x" + std::to_string(heightA));
  }
  std::unique_ptr<wtimg::Image> holder;
  const wtimg::Image& source = inPixelOrder(imageM, holder);
  auto result = blankLike(source, widthA, heightA, fillA);
  const wtimg::Roi inside = insidePart(regionA, source.width(), source.height());
  const double xFactor = double(widthA) / regionA.width(), yFactor = double(heightA) / regionA.height();
  ipp::IppStatus status;
  if (inside == regionA) {
    const ipp::View<const std::uint8_t> region{
        ippImageOf(source), {regionA.left(), regionA.top(), int(regionA.width()), int(regionA.height())}};
    status = ipp::Resize(region, ipp::Whole(ippImageOf(*result)), xFactor, yFactor,
                         xFactor <= 1 && yFactor <= 1 ? ipp::kSuper : ipp::kLinear);
  } else {
    // Destination x samples source (x + 0.5) / f - 0.5 + left, as a resize of the region would.
    const double coeffs[2][3] = {{xFactor, 0, (0.5 - regionA.left()) * xFactor - 0.5},
                                 {0, yFactor, (0.5 - regionA.top()) * yFactor - 0.5}};
    status = ipp::WarpAffine(ipp::Whole(ippImageOf(source)), ipp::Whole(ippImageOf(*result)), coeffs, ipp::kLinear);
  }
  checkStatus(status, "IppImage::createCroppedImage");
  if (placedRegionA != nullptr) *placedRegionA = inside;
  return result.release();
}

}  // namespace kqipp
