/*
 * Presents library images to the imaging primitives as packed pixel views and supports the calls
 * around them. An image in another layout first goes through inPixelOrder, then ippImageOf wraps
 * its memory, and checkStatus turns a failing result into an exception. The views point at the
 * image's own pixels, so the image must outlive them.
 */
#include "IppViews.h"

#include <climits>
#include <cstring>
#include <stdexcept>

namespace wtimg::detail {
namespace {
namespace ipp = platform::ipp;

void checkSides(const Image& imageA) {
  if (imageA.dataOrder() != dataOrderPixel) throw std::logic_error("image primitives need pixel order");
  if (imageA.padded()) throw std::logic_error("image primitives need unpadded rows");
  // Bounds the row length in bytes as well as the sides, multiplying in 64 bits: a width of
  // 1000000000 with 3 channels would overflow int although the width alone fits.
  if (imageA.height() > INT_MAX || std::uint64_t(imageA.width()) * imageA.channelsPerPixel() > INT_MAX)
    throw std::length_error("image of " + std::to_string(imageA.width()) + "x" + std::to_string(imageA.height()) +
                            " is too large for the image primitives");
}
}  // namespace

ipp::Image<const std::uint8_t> ippImageOf(const Image& imageA) {
  checkSides(imageA);
  return ipp::Packed(imageA.pixelPtr(), int(imageA.width()), int(imageA.height()), int(imageA.channelsPerPixel()));
}

ipp::Image<std::uint8_t> ippImageOf(Image& imageA) {
  checkSides(imageA);
  return ipp::Packed(imageA.pixelPtr(), int(imageA.width()), int(imageA.height()), int(imageA.channelsPerPixel()));
}

// The result refers either to imageA or to *holderA, so both must stay alive while it is used.
// holderA is left alone when no copy is needed.
const Image& inPixelOrder(const Image& imageA, std::unique_ptr<Image>& holderA) {
  if (imageA.dataOrder() == dataOrderPixel && !imageA.padded()) return imageA;
  holderA.reset(imageA.deepCopy());
  holderA->removePadding();
  holderA->convertDataOrder(dataOrderPixel);
  return *holderA;
}

std::unique_ptr<ByteImage> blankLike(const Image& imageA, unsigned widthA, unsigned heightA, std::uint8_t fillA) {
  auto image = std::make_unique<ByteImage>(widthA, heightA, imageA.channelsPerPixel(), imageA.channelSequence(),
                                           imageA.id(), nullptr, imageA.unitResolution(), imageA.xResolution(),
                                           imageA.yResolution());
  image->setName(imageA.name());
  // The memset is skipped for a zero fill, which is left to the constructor, and for an image
  // without bytes.
  if (fillA != 0 && image->byteCount() != 0) std::memset(image->pixelPtr(), fillA, image->byteCount());
  return image;
}

// Only negative codes are errors; zero and positive ones, which the primitives use for warnings,
// pass silently.
void checkStatus(ipp::IppStatus statusA, const std::string& whatA) {
  if (statusA < 0) throw std::runtime_error(whatA + ": " + ipp::StatusText(statusA));
}

}  // namespace wtimg::detail
