#include "cmd/CreateTokenImage.h"

#include "CvaImage/ByteImage.h"
#include "CvaImage/Geometry.h"
#include "CvaImage/IppImage.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace kqcmd {
namespace {

constexpr double degreesPerRadianC = 57.29577866666166;
constexpr double piC = 3.1415927;
constexpr int borderC = 30;
constexpr int cubicC = 4;

// Adds 0.5 and truncates toward zero.
int roundHalfUp(double valueA) { return int(valueA + 0.5); }

struct PointD {
  double x;
  double y;
};

// Turns points about the eye centre so that the eyes lie on one row.
class EyeLineRotation {
public:
  EyeLineRotation(PointD centreA, double degreesA)
      : centreM(centreA), cosM(std::cos(degreesA / 180.0 * piC)), sinM(std::sin(degreesA / 180.0 * piC)) {}
  PointD operator()(PointD pA) const {
    const double dx = pA.x - centreM.x;
    const double dy = pA.y - centreM.y;
    return {centreM.x + dx * cosM + dy * sinM, centreM.y + dy * cosM - dx * sinM};
  }

private:
  PointD centreM;
  double cosM;
  double sinM;
};

PointD toDouble(wtimg::Point2DT<int> pA) { return {double(pA.x), double(pA.y)}; }

// The image inside a border of borderC pixels of the fill value.
std::unique_ptr<wtimg::Image> withBorder(const wtimg::Image& imageA, std::uint8_t fillA) {
  const unsigned channels = imageA.channelsPerPixel();
  const unsigned width = imageA.width() + 2 * borderC;
  const unsigned height = imageA.height() + 2 * borderC;
  auto bordered = std::make_unique<wtimg::ByteImage>(width, height, channels, int(imageA.channelSequence()),
                                                     imageA.id(), nullptr, imageA.unitResolution(),
                                                     imageA.xResolution(), imageA.yResolution());
  std::memset(bordered->bytePixelPtr(), fillA, bordered->byteCount());
  const std::size_t rowBytes = std::size_t(imageA.width()) * channels;
  for (unsigned y = 0; y < imageA.height(); ++y) {
    std::memcpy(bordered->bytePixelPtr() + ((std::size_t(y) + borderC) * width + borderC) * channels,
                imageA.bytePixelPtr() + std::size_t(y) * rowBytes, rowBytes);
  }
  return bordered;
}

}  // namespace

wtimg::Image* CreateTokenImage::createTokenImage(const wtimg::Image& imageA, const wtimg::FacialFeaturePoints& pointsA,
                                                 unsigned widthA, double& scaleA, bool& paddedA,
                                                 wtimg::FacialFeaturePoints* movePointsA, bool createA,
                                                 wtimg::Roi& regionA, std::uint8_t fillA) {
  const float wf = float(widthA);
  const float tokenHeight = wf / 0.75f;
  const float firstEyeX = 0.375f * wf - 1.0f;
  const float eyeRow = 0.6f * wf;
  const float secondEyeX = 0.625f * wf - 1.0f;
  const double targetDistance = double(secondEyeX) - double(firstEyeX);

  const PointD left = toDouble(pointsA.point(wtimg::FacialFeaturePoints::leftEyeCenterC));
  const PointD right = toDouble(pointsA.point(wtimg::FacialFeaturePoints::rightEyeCenterC));
  const double angle = std::atan2(right.y - left.y, right.x - left.x) * degreesPerRadianC;
  const PointD centre{0.5 * right.x + 0.5 * left.x, 0.5 * right.y + 0.5 * left.y};
  wtimg::Point2DT<int> rotationCentre(roundHalfUp(centre.x), roundHalfUp(centre.y));
  const EyeLineRotation rotate(centre, angle);

  const PointD leftTurned = rotate(left);
  const PointD rightTurned = rotate(right);
  const double scale = targetDistance / std::hypot(rightTurned.x - leftTurned.x, rightTurned.y - leftTurned.y);
  scaleA = scale;

  const int cutLeft = roundHalfUp(leftTurned.x - firstEyeX / scale);
  const int cutTop = roundHalfUp(leftTurned.y - eyeRow / scale);
  const int cutWidth = roundHalfUp(wf / scale);
  const int cutHeight = roundHalfUp(tokenHeight / scale);
  regionA = wtimg::Roi(cutLeft, cutTop, unsigned(cutWidth), unsigned(cutHeight));

  if (movePointsA != nullptr) {
    for (int i = 0; i < wtimg::FacialFeaturePoints::pointCountC; ++i) {
      if (!movePointsA->isValid(i)) continue;
      const PointD moved = rotate(toDouble(movePointsA->point(i)));
      movePointsA->setPoint(i, {roundHalfUp((moved.x - cutLeft) * scale), roundHalfUp((moved.y - cutTop) * scale)});
    }
  }

  const bool padded = cutLeft < 0 || cutTop < 0 || cutLeft + cutWidth - 1 > int(imageA.width()) - 1 ||
                      cutTop + cutHeight - 1 > int(imageA.height()) - 1;
  if (padded) paddedA = true;
  if (!createA) return nullptr;

  std::unique_ptr<wtimg::Image> work;
  wtimg::Roi cut = regionA;
  if (padded) {
    work = withBorder(imageA, fillA);
    cut.setLeft(cut.left() + borderC);
    cut.setTop(cut.top() + borderC);
    rotationCentre = {rotationCentre.x + borderC, rotationCentre.y + borderC};
  } else {
    work.reset(imageA.deepCopy());
  }
  kqipp::IppImage view(*work);
  view.rotate(rotationCentre, angle, cubicC, fillA);
  return view.createCroppedImage(cut, unsigned(wf), unsigned(tokenHeight), nullptr, fillA);
}

}  // namespace kqcmd
