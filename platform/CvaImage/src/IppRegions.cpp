/*
 * Fills, copies, box-blurs and thresholds pixels one channel byte at a time, addressing each
 * through data(x, y, channel). The wrapped imageM is the target of fillRegion, copyRoi and blur,
 * and the source for copyImageData and compareWithConstant, which write to a destination image
 * instead. Each operation validates its regions, sizes or codes and throws before it touches a
 * pixel, so a rejected call leaves the images as they were. The anonymous helpers do the bounds
 * test and build the geometry part of the error texts.
 */
#include "CvaImage/Image.h"
#include "CvaImage/IppImage.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kqipp {

namespace {

// Sums in 64 bits so that left + width cannot wrap: left 2147483647 with width 10 gives 2147483657
// and is rejected. A region may end exactly on the image edge, so left 6 with width 4 fits a
// 10-wide image, and an empty region on that edge passes too.
bool inside(const wtimg::Roi& regionA, const wtimg::Image& imageA) {
  return regionA.left() >= 0 && regionA.top() >= 0 &&
         std::int64_t(regionA.left()) + regionA.width() <= std::int64_t(imageA.width()) &&
         std::int64_t(regionA.top()) + regionA.height() <= std::int64_t(imageA.height());
}

std::string describe(const wtimg::Roi& regionA, const wtimg::Image& imageA) {
  return "region (" + std::to_string(regionA.left()) + ", " + std::to_string(regionA.top()) + ", " +
         std::to_string(regionA.width()) + " x " + std::to_string(regionA.height()) + ") of a " +
         std::to_string(imageA.width()) + " x " + std::to_string(imageA.height()) + " image";
}

}  // namespace

// valuesA must hold one byte for each channel of imageM, in channel order; its length cannot be
// checked here. An empty region that passes the bounds test writes nothing.
void IppImage::fillRegion(const wtimg::Roi& regionA, const std::uint8_t* valuesA) {
  if (!inside(regionA, imageM)) throw std::out_of_range("IppImage::fillRegion: " + describe(regionA, imageM));
  const unsigned channels = imageM.channelsPerPixel();
  for (unsigned y = 0; y < regionA.height(); ++y)
    for (unsigned x = 0; x < regionA.width(); ++x)
      for (unsigned c = 0; c < channels; ++c)
        *imageM.data(unsigned(regionA.left()) + x, unsigned(regionA.top()) + y, c) = valuesA[c];
}

// Copies without scaling or channel conversion, so both regions must have equal sides and both
// images equal channel counts. The regions may lie at different positions, because each side adds
// its own left and top to the shared x and y.
void IppImage::copyRoi(const wtimg::Image& sourceA, const wtimg::Roi& sourceRegionA,
                       const wtimg::Roi& targetRegionA) {
  if (!inside(sourceRegionA, sourceA))
    throw std::out_of_range("IppImage::copyRoi: source " + describe(sourceRegionA, sourceA));
  if (!inside(targetRegionA, imageM))
    throw std::out_of_range("IppImage::copyRoi: target " + describe(targetRegionA, imageM));
  if (sourceRegionA.width() != targetRegionA.width() || sourceRegionA.height() != targetRegionA.height() ||
      sourceA.channelsPerPixel() != imageM.channelsPerPixel())
    throw std::invalid_argument("IppImage::copyRoi: the " + describe(sourceRegionA, sourceA) + " does not fit the " +
                                describe(targetRegionA, imageM));
  const unsigned channels = imageM.channelsPerPixel();
  for (unsigned y = 0; y < sourceRegionA.height(); ++y)
    for (unsigned x = 0; x < sourceRegionA.width(); ++x)
      for (unsigned c = 0; c < channels; ++c)
        *imageM.data(unsigned(targetRegionA.left()) + x, unsigned(targetRegionA.top()) + y, c) =
            *sourceA.data(unsigned(sourceRegionA.left()) + x, unsigned(sourceRegionA.top()) + y, c);
}

namespace {

std::string sizeOf(const wtimg::Image& imageA) {
  return std::to_string(imageA.width()) + " x " + std::to_string(imageA.height()) + " x " +
         std::to_string(imageA.channelsPerPixel());
}

}  // namespace

// The destination must already have this image's size and channel count; it is not reallocated
// here. A null maskA copies every pixel, while a given mask needs the same sides and exactly one
// channel.
void IppImage::copyImageData(wtimg::Image& destinationA, const wtimg::Image* maskA) const {
  if (destinationA.width() != imageM.width() || destinationA.height() != imageM.height() ||
      destinationA.channelsPerPixel() != imageM.channelsPerPixel())
    throw std::invalid_argument("IppImage::copyImageData: a " + sizeOf(imageM) + " image does not fit a " +
                                sizeOf(destinationA) + " destination");
  if (maskA && (maskA->width() != imageM.width() || maskA->height() != imageM.height() ||
                maskA->channelsPerPixel() != 1))
    throw std::invalid_argument("IppImage::copyImageData: a " + sizeOf(*maskA) + " mask does not fit a " +
                                sizeOf(imageM) + " image");
  const unsigned channels = imageM.channelsPerPixel();
  for (unsigned y = 0; y < imageM.height(); ++y)
    for (unsigned x = 0; x < imageM.width(); ++x) {
      // A zero mask byte leaves all channels of the destination pixel untouched, so its earlier
      // content shows through. Any nonzero value counts as set; there is no blending.
      if (maskA && *maskA->data(x, y, 0) == 0) continue;
      for (unsigned c = 0; c < channels; ++c) *destinationA.data(x, y, c) = *imageM.data(x, y, c);
    }
}

// Box mean computed in place, in two passes per channel: running sums along each row, then along
// each column of those row sums. The cost per pixel therefore does not grow with the window.
// Keeping the anchor inside the window means that each window holds its own pixel, even at the
// borders.
void IppImage::blur(int widthA, int heightA, int anchorXA, int anchorYA) {
  if (widthA < 1 || heightA < 1 || anchorXA < 0 || anchorXA >= widthA || anchorYA < 0 || anchorYA >= heightA)
    throw std::invalid_argument("IppImage::blur: a " + std::to_string(widthA) + " x " + std::to_string(heightA) +
                                " window with anchor (" + std::to_string(anchorXA) + ", " +
                                std::to_string(anchorYA) + ")");
  const int w = int(imageM.width()), h = int(imageM.height());
  const unsigned channels = imageM.channelsPerPixel();
  // Window of pixel p along one axis: p - anchor .. p - anchor + size - 1,
  // clipped; the rectangle's mean is the product of the two clipped counts.
  auto first = [](int pA, int anchorA) { return std::max(0, pA - anchorA); };
  // For size 3, anchor 1 and extent 10, pixel 0 gets the span 0..1, pixel 5 gets 4..6 and pixel 9
  // gets 8..9.
  auto last = [](int pA, int anchorA, int sizeA, int extentA) { return std::min(extentA - 1, pA - anchorA + sizeA - 1); };
  // Holds the horizontal sums of one channel. It is filled for all rows before any pixel of that
  // channel is overwritten, which is what lets the result go back into the source image.
  std::vector<std::uint32_t> rows(std::size_t(w) * std::size_t(h));
  for (unsigned c = 0; c < channels; ++c) {
    for (int y = 0; y < h; ++y) {
      std::vector<std::uint32_t> prefix(std::size_t(w) + 1, 0);
      for (int x = 0; x < w; ++x) prefix[std::size_t(x) + 1] = prefix[std::size_t(x)] + *imageM.data(unsigned(x), unsigned(y), c);
      for (int x = 0; x < w; ++x) {
        const int a = first(x, anchorXA), b = last(x, anchorXA, widthA, w);
        // prefix[i] is the sum of the first i values, so the span a..b is prefix[b + 1] -
        // prefix[a]. For values 5, 7, 9 the prefix is 0, 5, 12, 21, and span 1..2 gives 21 - 5 =
        // 16.
        rows[std::size_t(y) * std::size_t(w) + std::size_t(x)] = b < a ? 0 : prefix[std::size_t(b) + 1] - prefix[std::size_t(a)];
      }
    }
    for (int x = 0; x < w; ++x) {
      std::vector<std::uint32_t> prefix(std::size_t(h) + 1, 0);
      for (int y = 0; y < h; ++y) prefix[std::size_t(y) + 1] = prefix[std::size_t(y)] + rows[std::size_t(y) * std::size_t(w) + std::size_t(x)];
      const int ax = first(x, anchorXA), bx = last(x, anchorXA, widthA, w);
      for (int y = 0; y < h; ++y) {
        const int ay = first(y, anchorYA), by = last(y, anchorYA, heightA, h);
        // Only pixels inside the image count, so borders are not darkened: a centred 3 x 3 window
        // at a corner of a larger image divides by 2 * 2 = 4, not 9.
        const std::uint32_t count = std::uint32_t(std::max(0, bx - ax + 1)) * std::uint32_t(std::max(0, by - ay + 1));
        if (count == 0) continue;
        // Adding half the count before dividing rounds to nearest: sum 10 over 4 pixels gives (10
        // + 2) / 4 = 3.
        const std::uint32_t sum = prefix[std::size_t(by) + 1] - prefix[std::size_t(ay)];
        *imageM.data(unsigned(x), unsigned(y), c) = std::uint8_t((sum + count / 2) / count);
      }
    }
  }
}

// Writes a one-channel mask of 255 and 0. The codes 0 to 4 mean less, less or equal, equal,
// greater or equal, and greater, with the pixel on the left side.
void IppImage::compareWithConstant(wtimg::Image& destinationA, std::uint8_t valueA, int operationA) const {
  if (operationA < 0 || operationA > 4)
    throw std::invalid_argument("IppImage::compareWithConstant: unknown comparison " + std::to_string(operationA));
  auto holds = [&](std::uint8_t vA) {
    switch (operationA) {
      case 0: return vA < valueA;
      case 1: return vA <= valueA;
      case 2: return vA == valueA;
      case 3: return vA >= valueA;
      default: return vA > valueA;
    }
  };
  destinationA.reallocate(imageM.width(), imageM.height(), 1, wtimg::channelSequenceGray, wtimg::dataOrderPixel);
  const unsigned channels = imageM.channelsPerPixel();
  for (unsigned y = 0; y < imageM.height(); ++y)
    for (unsigned x = 0; x < imageM.width(); ++x) {
      // Every channel must pass, and the loop stops at the first that fails. With operation 0 and
      // constant 25, the pixel (10, 20, 30) fails on 30 and becomes 0.
      bool all = true;
      for (unsigned c = 0; c < channels && all; ++c) all = holds(*imageM.data(x, y, c));
      *destinationA.data(x, y, 0) = all ? 255 : 0;
    }
}

}  // namespace kqipp
