#include "EGM/BackgroundDetector.h"

#include "CvaImage/Image.h"
#include "CvaImage/IppImage.h"
#include "core/Notification.h"

#include <cmath>
#include <memory>
#include <utility>

namespace kqegm {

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
                                                   float ySizeFactorA, bool debugA) const {
  wtimg::Point2DT<int> left = pointsA.point(wtimg::FacialFeaturePoints::leftEyeCenterC);
  wtimg::Point2DT<int> right = pointsA.point(wtimg::FacialFeaturePoints::rightEyeCenterC);
  if (left.x > right.x) std::swap(left, right);
  const float dx = float(right.x - left.x), dy = float(right.y - left.y);
  const float eyeDistance = std::sqrt(dx * dx + dy * dy);
  const float cx = float((left.x + right.x) / 2), cy = float((left.y + right.y) / 2);
  const float j = eyeDistance * xPosFactorA, k = -eyeDistance * yPosFactorA;
  const float s = eyeDistance * xSizeFactorA, t = eyeDistance * ySizeFactorA;
  auto offset = [](float xA, float yA) { return wtimg::Point2DT<int>(static_cast<int>(xA), static_cast<int>(yA)); };
  wtimg::Point2DT<int> a = offset(j - s, k), c = offset(j, k + t), e = offset(-j, k), g = offset(s - j, k + t);
  for (wtimg::Point2DT<int>* point : {&a, &c, &e, &g}) movePoint(*point, cx, cy, imageA);
  float leftScore = calculateRegionScore(imageA, e, g, false, debugA);
  float rightScore = calculateRegionScore(imageA, a, c, true, debugA);
  if (leftScore < 0.0f || rightScore < 0.0f) return 1000.0f;
  return leftScore + rightScore;
}

float BackgroundDetector::calculateRegionScore(const wtimg::Image& imageA, wtimg::Point2DT<int> topLeftA,
                                               wtimg::Point2DT<int> bottomRightA, bool upperRightA,
                                               bool debugA) const {
  const unsigned w = static_cast<unsigned>(bottomRightA.x - topLeftA.x);
  const unsigned h = static_cast<unsigned>(bottomRightA.y - topLeftA.y);
  if (w < 2 || h < 2 || w > 100000 || h > 100000) return -1.0f;
  if (debugA) {
    kqntc::debug << "roiL (t,l,w,h) : " << topLeftA.y << ", " << topLeftA.x << ", " << w << ", " << h << ", "
                 << kqntc::notify;
    kqntc::debug << "wI   (w,h)     : " << w << ", " << h << kqntc::notify;
  }
  // The cropping view only reads the image.
  kqipp::IppImage view(const_cast<wtimg::Image&>(imageA));
  std::unique_ptr<wtimg::Image> crop(
      view.createCroppedImage(wtimg::Roi(topLeftA.x, topLeftA.y, w, h), w, h, nullptr, 128));
  std::unique_ptr<wtimg::Image> gray(crop->convertToGray(0.212671f, 0.71516f, 0.072169f));
  const float ratio = float(h) / float(w);
  // Two passes (mean, then deviations) over the pixels of the triangle.
  auto forTriangle = [&](auto&& visitA) {
    for (unsigned i = 0; i < h; ++i) {
      const auto limit = static_cast<unsigned long>(static_cast<long double>(upperRightA ? i : h - i) /
                                                    static_cast<long double>(ratio));
      const std::uint8_t* row = gray->bytePixelPtr() + std::size_t(i) * w;
      for (unsigned column = 0; column < w; ++column)
        if ((column <= limit) != upperRightA) visitA(row[column]);
    }
  };
  double sum = 0.0;
  unsigned long count = 0;
  forTriangle([&](std::uint8_t valueA) { sum += valueA, ++count; });
  if (count == 0) return 0.0f;
  const double mean = sum / double(count);
  double squares = 0.0;
  forTriangle([&](std::uint8_t valueA) { squares += (valueA - mean) * (valueA - mean); });
  return static_cast<float>(std::sqrt(squares / double(count)));
}

}  // namespace kqegm
