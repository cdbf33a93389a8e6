#include "imaging-toolkit/ResolutionResampling.h"

#include <cmath>

#include "ImageSlots.h"
#include "imaging-toolkit/ImageResampling.h"
#include "imaging-toolkit/RotationScaling.h"

namespace Nuvx {

namespace {

constexpr int largestSideC = 16384;

}  // namespace

int resampleToResolution(const std::uint8_t* pixelsA, int widthA, int heightA, int sourceResolutionA,
                         int targetResolutionA, bool roundA, std::uint8_t** outPixelsA, int* outWidthA,
                         int* outHeightA) {
  if (sourceResolutionA <= 0) return -1;
  if (targetResolutionA <= 0) return -2;
  ImageT<uchar> result;
  if (slots::usableInput(pixelsA, widthA, heightA)) {
    ImagePadT<uchar> input;
    slots::borrowInput(input, pixelsA, widthA, heightA);
    if (sourceResolutionA == targetResolutionA) {
      input.copyTo(result);
    } else {
      const auto scale = float(double(targetResolutionA) / double(sourceResolutionA));
      if (roundA) {
        const double width = std::trunc(double(widthA) * double(scale));
        const double height = std::trunc(double(heightA) * double(scale));
        if (width >= 8.0 && height >= 8.0 && width <= largestSideC && height <= largestSideC)
          rotateScaleImage(pixelsA, widthA, heightA, outPixelsA, outWidthA, outHeightA, 0.0f, scale, 1,
                           int(width) & ~7, int(height) & ~7);
        else
          slots::deliver(result, outPixelsA, outWidthA, outHeightA);
      } else {
        rotateScaleImage(pixelsA, widthA, heightA, outPixelsA, outWidthA, outHeightA, 0.0f, scale, 0, 0, 0);
      }
      return 0;
    }
  }
  slots::deliver(result, outPixelsA, outWidthA, outHeightA, true);
  return 0;
}

int resampleToResolutionByWarp(const std::uint8_t* pixelsA, int widthA, int heightA, int sourceResolutionA,
                               int targetResolutionA, std::uint8_t** outPixelsA, int* outWidthA, int* outHeightA) {
  return resampleToResolution(pixelsA, widthA, heightA, sourceResolutionA, targetResolutionA, false, outPixelsA,
                              outWidthA, outHeightA);
}

int rotateScaleImage(const std::uint8_t* pixelsA, int widthA, int heightA, std::uint8_t** outPixelsA,
                     int* outWidthA, int* outHeightA, float angleA, float scaleA, int reuseA, int outWidthRequestA,
                     int outHeightRequestA) {
  ImageT<uchar> result;
  if (slots::usableInput(pixelsA, widthA, heightA)) {
    ImagePadT<uchar> input;
    slots::borrowInput(input, pixelsA, widthA, heightA);
    const bool sized = outWidthRequestA > 0 && outHeightRequestA > 0;
    if (std::fabs(angleA) > 0.0001f) {
      rotateScaleImage(input, result, angleA, scaleA, 0, sized ? 2 : 0, sized ? outWidthRequestA : 0,
                       sized ? outHeightRequestA : 0, uchar(0));
    } else {
      Coord3D<float> scale(scaleA, scaleA, scaleA);
      resampleImage(sized ? outHeightRequestA : 0, input, result, sized ? outWidthRequestA : 0, scale);
    }
  }
  // A kept buffer holds the requested size (the input's when none is requested).
  if (reuseA > 0 && *outPixelsA != nullptr && result.data() != nullptr) {
    const bool sized = outWidthRequestA > 0 && outHeightRequestA > 0;
    const int needW = sized ? outWidthRequestA : widthA, needH = sized ? outHeightRequestA : heightA;
    if (*outWidthA >= needW && *outHeightA >= needH && result.width() <= *outWidthA &&
        result.height() <= *outHeightA) {
      slots::deliver(result, outPixelsA, outWidthA, outHeightA, true);
      return 1;
    }
  }
  delete[] *outPixelsA;
  *outPixelsA = nullptr;
  slots::deliver(result, outPixelsA, outWidthA, outHeightA);
  return 1;
}

int alignImagePoints(const std::uint8_t* pixelsA, int widthA, int heightA, float referenceXA, float referenceYA,
                     float scaleA, float angleA, int outWidthA, int outHeightA, std::uint8_t fillA,
                     std::uint8_t** outPixelsA, int* outWidthOutA, int* outHeightOutA) {
  if (!slots::usableInput(pixelsA, widthA, heightA) || outPixelsA == nullptr || outWidthOutA == nullptr ||
      outHeightOutA == nullptr)
    return 0;
  ImagePadT<uchar> input;
  slots::borrowInput(input, pixelsA, widthA, heightA);
  ImageT<uchar> result;
  if (rotateScaleAboutPoint(input, result, angleA, scaleA, referenceXA, referenceYA, outWidthA, outHeightA, fillA) != 0)
    return 0;
  slots::deliver(result, outPixelsA, outWidthOutA, outHeightOutA);
  return 1;
}

}  // namespace Nuvx
