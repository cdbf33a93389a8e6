/*
 * Scores how differently the left and right halves of a 256x256 gray image are lit: the score is
 * the absolute difference between the mean gray values of the two halves, counting only pixels
 * picked by a mask of the same size. Both images pass the same input check before a pixel is read,
 * because the averaging relies on the fixed side length.
 */
#include "EGM/CastShadowDetector.h"

#include "CvaImage/Image.h"
#include "ErrorFrame.h"

#include <cmath>

namespace {

constexpr unsigned shadowSideC = 256;

// Named, placed and numbered as callers and logs know each fault.
[[noreturn]] void refuseShadow(const char* textA, unsigned lineA) {
  kqegm::throwError(textA, nullptr,
                    {.function = "kqegm::CastShadowDetector::calculateShadowScore",
                     .source = "EGM/src/CastShadowDetector",
                     .line = lineA});
}

// The faults are numbered from lineA in steps of eight: a start of 150 gives 150 for null, 158 for
// not gray and 166 for a wrong size.
void checkShadowInput(const wtimg::Image* imageA, const char* nullTextA, unsigned lineA) {
  if (imageA == nullptr) refuseShadow(nullTextA, lineA);
  if (imageA->channelSequence() != wtimg::channelSequenceGray) refuseShadow("only gray images supported.", lineA + 8);
  if (imageA->width() != shadowSideC || imageA->height() != shadowSideC) refuseShadow("only 256x256 images supported.", lineA + 16);
}

// Mean of the pixels in columns [x0, x0 + 128) whose mask pixel is set.
double maskedMean(const wtimg::Image& imageA, const wtimg::Image& maskA, unsigned x0A) {
  double sum = 0.0;
  unsigned long count = 0;
  for (unsigned y = 0; y < shadowSideC; ++y) {
    // Rows are addressed as packed, 256 bytes apart with no padding.
    const std::uint8_t* row = imageA.bytePixelPtr() + std::size_t(y) * shadowSideC;
    const std::uint8_t* maskRow = maskA.bytePixelPtr() + std::size_t(y) * shadowSideC;
    for (unsigned x = x0A; x < x0A + shadowSideC / 2; ++x)
      if (maskRow[x] != 0) {
        sum += row[x];
        ++count;
      }
  }
  // A half without mask pixels has mean 0, so the score is then the other half's mean.
  return count == 0 ? 0.0 : sum / double(count);
}

}  // namespace

namespace kqegm {

float CastShadowDetector::calculateShadowScore(const wtimg::Image* imageA, const wtimg::Image* maskA) const {
  checkShadowInput(imageA, "imagePtrA is null.", 150);
  checkShadowInput(maskA, "maskImagePtrA is null.", 174);
  double left = maskedMean(*imageA, *maskA, 0);
  double right = maskedMean(*imageA, *maskA, shadowSideC / 2);
  return static_cast<float>(std::fabs(left - right));
}

}  // namespace kqegm
