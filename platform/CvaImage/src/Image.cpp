#include "CvaImage/Image.h"

#include "CvaImage/ByteImage.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.2 $";

std::size_t checkedByteCount(unsigned widthA, unsigned heightA, unsigned channelsA) {
  const std::uint64_t perRow = std::uint64_t(widthA) * channelsA;
  if (heightA != 0 && perRow > std::numeric_limits<std::size_t>::max() / heightA)
    throw std::length_error("Image: " + std::to_string(widthA) + "x" + std::to_string(heightA) + " is too large");
  return static_cast<std::size_t>(perRow * heightA);
}

wtimg::DataOrder checkedOrder(wtimg::DataOrder orderA) {
  if (orderA != wtimg::dataOrderPixel && orderA != wtimg::dataOrderPlanar)
    throw std::invalid_argument("Image: unsupported data order " + std::to_string(int(orderA)));
  return orderA;
}
}  // namespace

namespace wtimg {

Image::Image(unsigned widthA, unsigned heightA, unsigned channelsA, ChannelSequence sequenceA,
             const std::uint8_t* dataA)
    : widthM(widthA), heightM(heightA), channelsM(channelsA), sequenceM(sequenceA),
      pixelsM(checkedByteCount(widthA, heightA, channelsA)) {
  if (dataA != nullptr && !pixelsM.empty()) std::memcpy(pixelsM.data(), dataA, pixelsM.size());
}

Image::~Image() = default;

void Image::setResolution(UnitResolution unitA, unsigned xA, unsigned yA) {
  unitM = unitA;
  xResolutionM = xA;
  yResolutionM = yA;
}

std::size_t Image::offset(unsigned xA, unsigned yA, unsigned channelA) const {
  const std::size_t pixel = std::size_t(yA) * widthM + xA;
  if (orderM == dataOrderPlanar) return std::size_t(channelA) * widthM * heightM + pixel;
  return pixel * channelsM + channelA;
}

std::uint8_t* Image::data(unsigned xA, unsigned yA, unsigned channelA) {
  return pixelsM.data() + offset(xA, yA, channelA);
}

const std::uint8_t* Image::data(unsigned xA, unsigned yA, unsigned channelA) const {
  return pixelsM.data() + offset(xA, yA, channelA);
}

void Image::setDataOrder(DataOrder orderA) { orderM = checkedOrder(orderA); }

void Image::convertDataOrder(DataOrder orderA) {
  if (checkedOrder(orderA) == orderM || channelsM == 1 || pixelsM.empty()) {
    orderM = orderA;
    return;
  }
  std::vector<std::uint8_t> moved(pixelsM.size());
  const std::size_t plane = std::size_t(widthM) * heightM;
  for (std::size_t pixel = 0; pixel < plane; ++pixel) {
    for (unsigned channel = 0; channel < channelsM; ++channel) {
      const std::size_t interleaved = pixel * channelsM + channel, planar = channel * plane + pixel;
      if (orderA == dataOrderPlanar)
        moved[planar] = pixelsM[interleaved];
      else
        moved[interleaved] = pixelsM[planar];
    }
  }
  pixelsM.swap(moved);
  orderM = orderA;
}

void Image::convertColor(ChannelSequence sequenceA) {
  if (sequenceA == sequenceM) return;
  if (sequenceA != channelSequenceRgb && sequenceA != channelSequenceBgr)
    throw std::invalid_argument("Image::convertColor: cannot convert channel sequence " + std::to_string(int(sequenceM)) +
                                " to " + std::to_string(int(sequenceA)));
  if (sequenceM == channelSequenceGray) {
    std::vector<std::uint8_t> colour(pixelsM.size() * 3);
    const std::size_t plane = pixelsM.size();
    for (std::size_t pixel = 0; pixel < plane; ++pixel)
      for (std::size_t channel = 0; channel < 3; ++channel)
        colour[orderM == dataOrderPlanar ? channel * plane + pixel : pixel * 3 + channel] = pixelsM[pixel];
    pixelsM.swap(colour);
    channelsM = 3;
  } else {
    for (unsigned y = 0; y < heightM; ++y)
      for (unsigned x = 0; x < widthM; ++x) std::swap(*data(x, y, 0), *data(x, y, 2));
  }
  sequenceM = sequenceA;
}

Image* Image::convertToGray(float wrA, float wgA, float wbA) const {
  auto grey = std::make_unique<ByteImage>(widthM, heightM, channelSequenceGray, idM, nullptr, unitM, xResolutionM,
                                          yResolutionM);
  grey->setName(nameM);
  std::uint8_t* out = grey->pixelPtr();
  if (channelsM == 1) {
    std::memcpy(out, pixelsM.data(), pixelsM.size());
    return grey.release();
  }
  const unsigned red = sequenceM == channelSequenceBgr ? 2 : 0, blue = 2 - red;
  const std::size_t step = orderM == dataOrderPlanar ? 1 : channelsM;
  for (unsigned y = 0; y < heightM; ++y) {
    const std::uint8_t* r = data(0, y, red);
    const std::uint8_t* g = data(0, y, 1);
    const std::uint8_t* b = data(0, y, blue);
    for (unsigned x = 0; x < widthM; ++x, r += step, g += step, b += step) {
      float value = wrA * *r + wgA * *g + wbA * *b + 0.5f;
      value = value > 0.0f ? value : 0.0f;  // NaN weights give 0, as fmax would
      value = value < 255.0f ? value : 255.0f;
      *out++ = static_cast<std::uint8_t>(value);
    }
  }
  return grey.release();
}

}  // namespace wtimg
