#include "EGM/BackgroundDetector.h"

#include "CvaImage/Image.h"
#include "CvaImage/IppImage.h"
#include "core/Notification.h"

#include <cmath>
#include <memory>
#include <utility>

namespace kqegm {
namespace {

constexpr long maxSideC = 100000;
// The photo mask's value where the pixel is the photo.
constexpr std::uint8_t photoC = 255;

bool measurableSize(long widthA, long heightA) {
  return widthA >= 2 && heightA >= 2 && widthA <= maxSideC && heightA <= maxSideC;
}

// The mask is used only when it covers the image pixel for pixel.
const wtimg::Image* usableMask(const wtimg::Image& imageA, const wtimg::Image* maskA) {
  if (maskA == nullptr || maskA->width() != imageA.width() || maskA->height() != imageA.height() ||
      maskA->channelsPerPixel() != 1 || maskA->bytePixelPtr() == nullptr)
    return nullptr;
  return maskA;
}

}  // namespace

void BackgroundDetector::movePoint(wtimg::Point2DT<int>& pointA, float cxA, float cyA, const wtimg::Image& imageA) {
  int x = static_cast<int>(float(pointA.x) + cxA);
  int y = static_cast<int>(float(pointA.y) + cyA);
  const int width = static_cast<int>(imageA.width()), height = static_cast<int>(imageA.height());
  if (x < 2) x = 2;
  if (x > width - 2) x = width - 2;
  if (y < 2) y = 2;
  if (y > height - 2) y = height - 2;
  pointA = {x, y};
}

float BackgroundDetector::calculateBackgroundScore(const wtimg::Image& imageA, const wtimg::FacialFeaturePoints& pointsA,
                                                   float xPosFactorA, float yPosFactorA, float xSizeFactorA,
                                                   float ySizeFactorA, bool debugA,
                                                   const wtimg::Image* photoMaskA) const {
  wtimg::Point2DT<int> left = pointsA.point(wtimg::FacialFeaturePoints::leftEyeCenterC);
  wtimg::Point2DT<int> right = pointsA.point(wtimg::FacialFeaturePoints::rightEyeCenterC);
  if (left.x > right.x) std::swap(left, right);
  const float dx = float(right.x - left.x), dy = float(right.y - left.y);
  const float eyeDistance = std::sqrt(dx * dx + dy * dy);
  const float cx = float((left.x + right.x) / 2), cy = float((left.y + right.y) / 2);
  const float j = eyeDistance * xPosFactorA, k = -eyeDistance * yPosFactorA;
  const float s = eyeDistance * xSizeFactorA, t = eyeDistance * ySizeFactorA;
  // In a creator's image the frame is the creator's cut: a rectangle it cuts
  // keeps its triangle where it was placed. A camera's frame clamps the
  // rectangle, and the triangle is that of the clamped rectangle.
  const wtimg::Image* mask = usableMask(imageA, photoMaskA);
  // A corner as placed (moved by the centre) and as clamped into the image.
  auto corner = [&](float xA, float yA, wtimg::Point2DT<int>& visibleA) {
    visibleA = wtimg::Point2DT<int>(static_cast<int>(xA), static_cast<int>(yA));
    const wtimg::Point2DT<int> placed(static_cast<int>(float(visibleA.x) + cx),
                                      static_cast<int>(float(visibleA.y) + cy));
    movePoint(visibleA, cx, cy, imageA);
    return mask != nullptr ? placed : visibleA;
  };
  Region leftRegion, rightRegion;
  leftRegion.topLeft = corner(-j, k, leftRegion.visibleTopLeft);
  leftRegion.bottomRight = corner(s - j, k + t, leftRegion.visibleBottomRight);
  rightRegion.topLeft = corner(j - s, k, rightRegion.visibleTopLeft);
  rightRegion.bottomRight = corner(j, k + t, rightRegion.visibleBottomRight);
  rightRegion.upperRight = true;
  const float leftScore = calculateTriangleScore(imageA, leftRegion, debugA, mask);
  const float rightScore = calculateTriangleScore(imageA, rightRegion, debugA, mask);
  if (leftScore < 0.0f || rightScore < 0.0f) return 1000.0f;
  return leftScore + rightScore;
}

float BackgroundDetector::calculateRegionScore(const wtimg::Image& imageA, wtimg::Point2DT<int> topLeftA,
                                               wtimg::Point2DT<int> bottomRightA, bool upperRightA,
                                               bool debugA) const {
  return calculateTriangleScore(imageA, {topLeftA, bottomRightA, topLeftA, bottomRightA, upperRightA}, debugA);
}

float BackgroundDetector::calculateTriangleScore(const wtimg::Image& imageA, const Region& regionA, bool debugA,
                                                 const wtimg::Image* photoMaskA) const {
  const long placedWidth = long(regionA.bottomRight.x) - regionA.topLeft.x;
  const long placedHeight = long(regionA.bottomRight.y) - regionA.topLeft.y;
  const long w = long(regionA.visibleBottomRight.x) - regionA.visibleTopLeft.x;
  const long h = long(regionA.visibleBottomRight.y) - regionA.visibleTopLeft.y;
  if (!measurableSize(placedWidth, placedHeight) || !measurableSize(w, h)) return -1.0f;
  if (debugA) {
    kqntc::debug << "roiL (t,l,w,h) : " << regionA.visibleTopLeft.y << ", " << regionA.visibleTopLeft.x << ", " << w
                 << ", " << h << ", " << kqntc::notify;
    kqntc::debug << "wI   (w,h)     : " << w << ", " << h << kqntc::notify;
  }
  // The cropping view only reads the image.
  kqipp::IppImage view(const_cast<wtimg::Image&>(imageA));
  std::unique_ptr<wtimg::Image> crop(view.createCroppedImage(
      wtimg::Roi(regionA.visibleTopLeft.x, regionA.visibleTopLeft.y, unsigned(w), unsigned(h)), unsigned(w),
      unsigned(h), nullptr, 128));
  std::unique_ptr<wtimg::Image> gray(crop->convertToGray(0.212671f, 0.71516f, 0.072169f));
  const wtimg::Image* mask = usableMask(imageA, photoMaskA);
  const float ratio = float(placedHeight) / float(placedWidth);
  // Offsets of the visible part inside the placed rectangle.
  const long rowOffset = long(regionA.visibleTopLeft.y) - regionA.topLeft.y;
  const long columnOffset = long(regionA.visibleTopLeft.x) - regionA.topLeft.x;
  const bool upperRight = regionA.upperRight;
  // Two passes (mean, then deviations) over the measured pixels of the triangle.
  auto forTriangle = [&](auto&& visitA) {
    for (long row = 0; row < h; ++row) {
      const long i = row + rowOffset;
      if (i < 0 || i >= placedHeight) continue;
      const auto limit = static_cast<unsigned long>(static_cast<long double>(upperRight ? i : placedHeight - i) /
                                                    static_cast<long double>(ratio));
      const std::uint8_t* pixels = gray->bytePixelPtr() + std::size_t(row) * std::size_t(w);
      const long y = regionA.visibleTopLeft.y + row;
      for (long column = 0; column < w; ++column) {
        const long j = column + columnOffset;
        if (j < 0 || j >= placedWidth || (static_cast<unsigned long>(j) <= limit) == upperRight) continue;
        if (mask != nullptr &&
            *mask->data(unsigned(regionA.visibleTopLeft.x + column), unsigned(y), 0) != photoC)
          continue;
        visitA(pixels[column]);
      }
    }
  };
  double sum = 0.0;
  unsigned long count = 0;
  forTriangle([&](std::uint8_t valueA) { sum += valueA, ++count; });
  if (count == 0) {
    // A triangle the frame or the mask takes away whole is not measured.
    const bool cut = rowOffset != 0 || columnOffset != 0 || w != placedWidth || h != placedHeight;
    return cut || mask != nullptr ? -1.0f : 0.0f;
  }
  const double mean = sum / double(count);
  double squares = 0.0;
  forTriangle([&](std::uint8_t valueA) { squares += (valueA - mean) * (valueA - mean); });
  return static_cast<float>(std::sqrt(squares / double(count)));
}

}  // namespace kqegm
