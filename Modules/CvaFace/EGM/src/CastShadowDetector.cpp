#include "EGM/CastShadowDetector.h"

#include "CvaImage/Image.h"
#include "core/Exception.h"

#include <cmath>

namespace {

constexpr unsigned sideC = 256;

[[noreturn]] void refuse(const char* textA, unsigned lineA) {
  throw kqxcp::Exception(textA, "EGM/src/CastShadowDetector", lineA, "kqegm::CastShadowDetector::calculateShadowScore",
                         nullptr, kqxcp::Exception::noCodeC);
}

void check(const wtimg::Image* imageA, const char* nullTextA, unsigned lineA) {
  if (imageA == nullptr) refuse(nullTextA, lineA);
  if (imageA->channelSequence() != wtimg::channelSequenceGray) refuse("only gray images supported.", lineA + 8);
  if (imageA->width() != sideC || imageA->height() != sideC) refuse("only 256x256 images supported.", lineA + 16);
}

// Mean of the pixels in columns [x0, x0 + 128) whose mask pixel is set.
double maskedMean(const wtimg::Image& imageA, const wtimg::Image& maskA, unsigned x0A) {
  double sum = 0.0;
  unsigned long count = 0;
  for (unsigned y = 0; y < sideC; ++y) {
    const std::uint8_t* row = imageA.bytePixelPtr() + std::size_t(y) * sideC;
    const std::uint8_t* maskRow = maskA.bytePixelPtr() + std::size_t(y) * sideC;
    for (unsigned x = x0A; x < x0A + sideC / 2; ++x)
      if (maskRow[x] != 0) {
        sum += row[x];
        ++count;
      }
  }
  return count == 0 ? 0.0 : sum / double(count);
}

}  // namespace

namespace kqegm {

float CastShadowDetector::calculateShadowScore(const wtimg::Image* imageA, const wtimg::Image* maskA) const {
  check(imageA, "imagePtrA is null.", 150);
  check(maskA, "maskImagePtrA is null.", 174);
  double left = maskedMean(*imageA, *maskA, 0);
  double right = maskedMean(*imageA, *maskA, sideC / 2);
  return static_cast<float>(std::fabs(left - right));
}

}  // namespace kqegm
