/*
 * Stores 8-bit pixels in one contiguous buffer, together with the fields that say how to read it:
 * size, channel count, channel sequence, data order and paddings. offset() turns these into a byte
 * position, and data() is built on it, so code that goes through data() works for each layout.
 * Operations that change the layout drop the padding first, build a new buffer, swap it in and
 * then update the fields. Pointers obtained earlier from data() are no longer valid after such a
 * swap.
 */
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
  // Two 32-bit factors cannot overflow 64 bits. The second product could, so the row size is
  // compared with the maximum divided by the height instead of multiplying first.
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
  // The source must hold width x height x channels bytes without padding. With null the pixels
  // stay zero, as the vector created them.
  if (dataA != nullptr && !pixelsM.empty()) std::memcpy(pixelsM.data(), dataA, pixelsM.size());
}

Image::~Image() = default;

void Image::setResolution(UnitResolution unitA, unsigned xA, unsigned yA) {
  unitM = unitA;
  xResolutionM = xA;
  yResolutionM = yA;
}

std::size_t Image::offset(unsigned xA, unsigned yA, unsigned channelA) const {
  // Planar: each channel is a block of height + colPadding rows. With width 10, height 5, row
  // padding 2 and column padding 1, sample (3, 2) of channel 1 lies at (1 * 6 + 2) * 12 + 3 = 99.
  if (orderM == dataOrderPlanar) {
    const std::size_t rowBytes = std::size_t(widthM) + rowPaddingM;
    return (std::size_t(channelA) * (std::size_t(heightM) + colPaddingM) + yA) * rowBytes + xA;
  }
  // Interleaved: with width 10, 3 channels and row padding 2 a row takes 32 bytes, so sample (4,
  // 1) of channel 2 lies at 32 + 12 + 2 = 46. Coordinates are not range-checked here; that is up
  // to the caller.
  const std::size_t rowBytes = std::size_t(widthM) * channelsM + rowPaddingM;
  return std::size_t(yA) * rowBytes + std::size_t(xA) * channelsM + channelA;
}

void Image::removePadding() {
  if (!padded()) return;
  std::vector<std::uint8_t> packed(checkedByteCount(widthM, heightM, channelsM));
  // Pixel order is treated as a single plane with wide rows, so one loop serves both orders.
  const unsigned planes = orderM == dataOrderPlanar ? channelsM : 1;
  const std::size_t rowBytes = orderM == dataOrderPlanar ? widthM : std::size_t(widthM) * channelsM;
  for (unsigned plane = 0; plane < planes; ++plane)
    for (unsigned y = 0; y < heightM; ++y)
      std::memcpy(packed.data() + (std::size_t(plane) * heightM + y) * rowBytes, data(0, y, plane), rowBytes);
  pixelsM.swap(packed);
  // Reset only now, since data() in the loop above still needs the old paddings to find the source
  // rows.
  rowPaddingM = colPaddingM = 0;
}

void Image::reallocate(unsigned widthA, unsigned heightA, unsigned channelsA, ChannelSequence sequenceA,
                       DataOrder orderA, unsigned rowPaddingA, unsigned colPaddingA) {
  // One channel must go with the grey sequence and three with RGB or BGR; three channels marked
  // grey, for example, are refused.
  if ((channelsA != 1 && channelsA != 3) || (channelsA == 1) != (sequenceA == channelSequenceGray) ||
      (sequenceA != channelSequenceGray && sequenceA != channelSequenceRgb && sequenceA != channelSequenceBgr))
    throw std::invalid_argument("Image::reallocate: " + std::to_string(channelsA) + " channels with channel sequence " +
                                std::to_string(int(sequenceA)) + " are not an 8-bit grey or colour layout");
  checkedOrder(orderA);
  constexpr std::uint64_t limitC = std::uint64_t(1) << 40;
  const std::uint64_t planes = orderA == dataOrderPlanar ? channelsA : 1;
  const std::uint64_t rowBytes = (orderA == dataOrderPlanar ? widthA : std::uint64_t(widthA) * channelsA) + rowPaddingA;
  const std::uint64_t bytes = rowBytes * (std::uint64_t(heightA) + colPaddingA) * planes;
  if (rowBytes > limitC || std::uint64_t(heightA) + colPaddingA > limitC || bytes > limitC)
    throw std::length_error("Image::reallocate: " + std::to_string(widthA) + "x" + std::to_string(heightA) +
                            " with paddings " + std::to_string(rowPaddingA) + "/" + std::to_string(colPaddingA) +
                            " is too large");
  // The old pixels are dropped, not converted, and the new ones are zero. Allocating before the
  // fields change means that a failed allocation leaves the image as it was.
  std::vector<std::uint8_t>(std::size_t(bytes)).swap(pixelsM);
  widthM = widthA;
  heightM = heightA;
  channelsM = channelsA;
  sequenceM = sequenceA;
  orderM = orderA;
  rowPaddingM = rowPaddingA;
  colPaddingM = colPaddingA;
}

std::uint8_t* Image::data(unsigned xA, unsigned yA, unsigned channelA) {
  return pixelsM.data() + offset(xA, yA, channelA);
}

const std::uint8_t* Image::data(unsigned xA, unsigned yA, unsigned channelA) const {
  return pixelsM.data() + offset(xA, yA, channelA);
}

// Relabels the bytes without moving them, for a buffer that is already laid out that way;
// convertDataOrder() is the one that moves samples.
void Image::setDataOrder(DataOrder orderA) { orderM = checkedOrder(orderA); }

void Image::convertDataOrder(DataOrder orderA) {
  // The index formulas below assume packed rows and planes. This runs before the order is checked,
  // so the padding is gone even if the argument is then rejected.
  removePadding();
  // With one channel both orders have the same layout, so changing the label is enough.
  if (checkedOrder(orderA) == orderM || channelsM == 1 || pixelsM.empty()) {
    orderM = orderA;
    return;
  }
  std::vector<std::uint8_t> moved(pixelsM.size());
  const std::size_t plane = std::size_t(widthM) * heightM;
  for (std::size_t pixel = 0; pixel < plane; ++pixel) {
    for (unsigned channel = 0; channel < channelsM; ++channel) {
      // For a 2x1 RGB image the plane size is 2, and the green sample of pixel 1 is at 1 * 3 + 1 =
      // 4 interleaved and at 1 * 2 + 1 = 3 planar.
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
  removePadding();
  // Grey is no valid target here; convertToGray() does that with weights and into a new image.
  if (sequenceA != channelSequenceRgb && sequenceA != channelSequenceBgr)
    throw std::invalid_argument("Image::convertColor: cannot convert channel sequence " + std::to_string(int(sequenceM)) +
                                " to " + std::to_string(int(sequenceA)));
  if (sequenceM == channelSequenceGray) {
    std::vector<std::uint8_t> colour(pixelsM.size() * 3);
    // Without padding and with one channel, the byte count equals the pixel count. Each grey value
    // is then written to all three channels.
    const std::size_t plane = pixelsM.size();
    for (std::size_t pixel = 0; pixel < plane; ++pixel)
      for (std::size_t channel = 0; channel < 3; ++channel)
        colour[orderM == dataOrderPlanar ? channel * plane + pixel : pixel * 3 + channel] = pixelsM[pixel];
    pixelsM.swap(colour);
    channelsM = 3;
  } else {
    // RGB and BGR differ only in channels 0 and 2, so swapping these in place works in either
    // direction and in either data order.
    for (unsigned y = 0; y < heightM; ++y)
      for (unsigned x = 0; x < widthM; ++x) std::swap(*data(x, y, 0), *data(x, y, 2));
  }
  sequenceM = sequenceA;
}

// Leaves this image unchanged and returns a new one owned by the caller, with the id, name and
// resolution carried over. Rows are read through data(), so padding need not be removed first. A
// one-channel image is copied and the weights are ignored.
Image* Image::convertToGray(float wrA, float wgA, float wbA) const {
  auto grey = std::make_unique<ByteImage>(widthM, heightM, channelSequenceGray, idM, nullptr, unitM, xResolutionM,
                                          yResolutionM);
  grey->setName(nameM);
  std::uint8_t* out = grey->pixelPtr();
  if (channelsM == 1) {
    for (unsigned y = 0; y < heightM; ++y) std::memcpy(out + std::size_t(y) * widthM, data(0, y, 0), widthM);
    return grey.release();
  }
  // Green is channel 1 in both sequences, while red and blue trade places: BGR gives red 2 and
  // blue 0, RGB the reverse.
  const unsigned red = sequenceM == channelSequenceBgr ? 2 : 0, blue = 2 - red;
  // Samples of one channel are one byte apart in planar order, a pixel apart otherwise.
  const std::size_t step = orderM == dataOrderPlanar ? 1 : channelsM;
  for (unsigned y = 0; y < heightM && widthM != 0; ++y) {
    const std::uint8_t* r = data(0, y, red);
    const std::uint8_t* g = data(0, y, 1);
    const std::uint8_t* b = data(0, y, blue);
    for (unsigned x = 0; x < widthM; ++x, r += step, g += step, b += step) {
      // Adding 0.5 makes the truncating cast round. Weights 0.299, 0.587 and 0.114 on (200, 100,
      // 50) give 124.2 + 0.5, stored as 124. The weights are not normalised, so the result is
      // limited to 0..255 before the cast.
      const float value = wrA * *r + wgA * *g + wbA * *b + 0.5f;
      *out++ = static_cast<std::uint8_t>(value > 0.0f ? (value > 255.0f ? 255.0f : value) : 0.0f);
    }
  }
  return grey.release();
}

}  // namespace wtimg
