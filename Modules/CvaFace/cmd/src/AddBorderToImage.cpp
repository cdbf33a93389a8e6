#include "cmd/AddBorderToImage.h"

#include "CvaImage/ByteImage.h"

#include "core/Exception.h"

#include <algorithm>
#include <memory>
#include <string>

namespace kqcmd {
namespace {
void failBorder(const std::string& messageA, unsigned lineA) {
  throw kqxcp::Exception(messageA.c_str(), __FILE__, lineA, "kqcmd::AddBorderToImage::addBorderToImage", nullptr,
                         kqxcp::Exception::noCodeC);
}
}  // namespace

wtimg::Image* AddBorderToImage::addBorderToImage(const wtimg::Image* imageA, int borderA) {
  if (imageA == nullptr) failBorder("AddBorderToImage::execute()\nno input image", __LINE__);
  const unsigned channels = imageA->channelsPerPixel();
  if (channels != 1 && channels != 3) {
    failBorder("AddBorderToImage::execute()\nChannelsPerPixel of input image not supported! ", __LINE__);
  }
  if (borderA < 0 || imageA->width() == 0 || imageA->height() == 0) {
    failBorder("AddBorderToImage::execute()\nborder " + std::to_string(borderA) + " around a " +
                   std::to_string(imageA->width()) + " x " + std::to_string(imageA->height()) + " image not possible",
               __LINE__);
  }
  const unsigned width = imageA->width() + 2 * unsigned(borderA);
  const unsigned height = imageA->height() + 2 * unsigned(borderA);
  auto bordered = std::make_unique<wtimg::ByteImage>(width, height, channels, int(imageA->channelSequence()),
                                                     imageA->id(), nullptr, imageA->unitResolution(),
                                                     imageA->xResolution(), imageA->yResolution());
  const int lastX = int(imageA->width()) - 1;
  const int lastY = int(imageA->height()) - 1;
  for (unsigned y = 0; y < height; ++y) {
    const unsigned sy = unsigned(std::clamp(int(y) - borderA, 0, lastY));
    for (unsigned x = 0; x < width; ++x) {
      const unsigned sx = unsigned(std::clamp(int(x) - borderA, 0, lastX));
      for (unsigned c = 0; c < channels; ++c) *bordered->data(x, y, c) = *imageA->data(sx, sy, c);
    }
  }
  return bordered.release();
}

}  // namespace kqcmd
