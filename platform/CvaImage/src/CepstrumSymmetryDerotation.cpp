#include "CvaImage/CepstrumSymmetryDerotation.h"

#include "CvaImage/Image.h"
#include "CvaImage/IppImage.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

namespace kqipp {
namespace {

// Mean absolute difference of the region and its mirror, pixels of both
// halves that came from inside the image only (marked 0 in the mask).
double asymmetry(const wtimg::Image& greyA, const wtimg::Image& maskA, const wtimg::Roi& regionA) {
  double sum = 0;
  std::uint64_t count = 0;
  const int left = regionA.left(), width = int(regionA.width());
  for (unsigned y = unsigned(regionA.top()); y < unsigned(regionA.top()) + regionA.height(); ++y) {
    for (int x = 0; x < width / 2; ++x) {
      const unsigned a = unsigned(left + x), b = unsigned(left + width - 1 - x);
      if (*maskA.data(a, y, 0) != 0 || *maskA.data(b, y, 0) != 0) continue;
      sum += std::abs(int(*greyA.data(a, y, 0)) - int(*greyA.data(b, y, 0)));
      ++count;
    }
  }
  return count == 0 ? std::numeric_limits<double>::infinity() : sum / double(count);
}

}  // namespace

CepstrumSymmetryDerotation::CepstrumSymmetryDerotation(double maxAngleA, double stepA)
    : maxAngleM(maxAngleA), stepM(stepA) {
  if (!std::isfinite(maxAngleA) || !std::isfinite(stepA))
    throw std::invalid_argument("CepstrumSymmetryDerotation: range " + std::to_string(maxAngleA) + " and step " +
                                std::to_string(stepA) + " must be finite");
}

void CepstrumSymmetryDerotation::calculateDerotationAngle(const wtimg::Image& imageA, const wtimg::Roi& regionA,
                                                          float& angleA, wtimg::Point2DT<int>& centreA) const {
  const std::int64_t left = std::max<std::int64_t>(regionA.left(), 0), top = std::max<std::int64_t>(regionA.top(), 0);
  const std::int64_t right = std::min<std::int64_t>(std::int64_t(regionA.left()) + regionA.width(), imageA.width());
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t(regionA.top()) + regionA.height(), imageA.height());
  if (right - left < 2 || bottom - top < 1)
    throw std::invalid_argument("CepstrumSymmetryDerotation: region (" + std::to_string(regionA.left()) + ", " +
                                std::to_string(regionA.top()) + ", " + std::to_string(regionA.width()) + ", " +
                                std::to_string(regionA.height()) + ") has nothing inside the " +
                                std::to_string(imageA.width()) + "x" + std::to_string(imageA.height()) + " image");
  const wtimg::Roi inside(int(left), int(top), unsigned(right - left), unsigned(bottom - top));
  centreA = {int(left + (right - left) / 2), int(top + (bottom - top) / 2)};
  // Only the region is turned and compared: pixels from outside it count as missing.
  std::unique_ptr<wtimg::Image> whole(imageA.convertToGray(0.212671f, 0.71516f, 0.072169f));
  std::unique_ptr<wtimg::Image> grey(whole->crop(inside.left(), inside.top(), inside.width(), inside.height()));
  const wtimg::Roi local(0, 0, inside.width(), inside.height());
  const wtimg::Point2DT<int> localCentre(centreA.x - inside.left(), centreA.y - inside.top());
  const int steps = stepM > 0 && maxAngleM > 0 ? int(std::min(maxAngleM / stepM, 3600.0)) : 0;
  double best = std::numeric_limits<double>::infinity();
  angleA = 0;
  for (int i = -steps; i <= steps; ++i) {
    const double angle = i * stepM;
    std::unique_ptr<wtimg::Image> turned(grey->deepCopy());
    std::unique_ptr<wtimg::Image> mask(grey->deepCopy());
    IppImage(*turned).rotate(localCentre, angle, 2, 0);
    // Where the turned image has no source: 255 in the mask.
    for (unsigned y = 0; y < mask->height(); ++y)
      for (unsigned x = 0; x < mask->width(); ++x) *mask->data(x, y, 0) = 0;
    IppImage(*mask).rotate(localCentre, angle, 1, 255);
    const double score = asymmetry(*turned, *mask, local);
    // Ties keep the smaller turn.
    if (score < best - 1e-9 || (std::fabs(score - best) <= 1e-9 && std::fabs(angle) < std::fabs(angleA))) {
      best = score;
      angleA = float(angle);
    }
  }
}

void CepstrumSymmetryDerotation::derotateImage(const wtimg::Image& imageA, const wtimg::Roi& regionA, float& angleA,
                                               wtimg::Point2DT<int>& centreA, wtimg::Image& outputA,
                                               std::uint8_t fillA) const {
  calculateDerotationAngle(imageA, regionA, angleA, centreA);
  std::unique_ptr<wtimg::Image> turned(imageA.deepCopy());
  IppImage(*turned).rotate(centreA, angleA, 4, fillA);
  outputA.assign(*turned);
}

}  // namespace kqipp
