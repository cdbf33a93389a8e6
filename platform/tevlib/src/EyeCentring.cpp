#include "tevlib/EyeCentring.h"

#include "CpuOnly.h"
#include "IrisCentre.h"

#include <cmath>
#include <optional>

namespace tevlib {

namespace {

// Below this rim contrast (grey levels) the best circle is as likely a lid,
// a brow or a frame as an iris; clear irises on real portraits step up by 15
// to 80 levels.
constexpr float minIrisContrastC = 10.0f;
// The guessed eye distance, from eye boxes, is up to a fifth too long; a
// centred pair outside these bounds has taken something else for an iris.
constexpr float minDistanceRatioC = 0.78f;
constexpr float maxDistanceRatioC = 1.15f;
// Nor may the eye line turn by more than this (radians, 10 degrees): both
// guesses come from one face box and err alike.
constexpr float maxEyeLineTurnC = 0.1745f;

float angleOf(cv::Point2f fromA, cv::Point2f toA) { return std::atan2(toA.y - fromA.y, toA.x - fromA.x); }

}  // namespace

bool centreEyesOnIrises(const unsigned char* pixelsA, int widthA, int heightA, std::size_t strideA, EyePair& eyesA) {
  useCpuOnly();
  if (pixelsA == nullptr || widthA <= 0 || heightA <= 0 || strideA < std::size_t(widthA)) return false;
  const cv::Mat grey(heightA, widthA, CV_8UC1, const_cast<unsigned char*>(pixelsA), strideA);
  const cv::Point2f left(eyesA.leftX, eyesA.leftY), right(eyesA.rightX, eyesA.rightY);
  // Guesses outside the image (or not numbers) are not searched around.
  const cv::Rect2f inside(0.0f, 0.0f, float(widthA), float(heightA));
  if (!inside.contains(left) || !inside.contains(right)) return false;
  const float distance = float(cv::norm(right - left));
  const std::optional<Iris> leftIris = irisCentre(grey, left, distance);
  const std::optional<Iris> rightIris = irisCentre(grey, right, distance);
  if (!leftIris || !rightIris || leftIris->contrast < minIrisContrastC || rightIris->contrast < minIrisContrastC)
    return false;
  const float ratio = float(cv::norm(rightIris->centre - leftIris->centre)) / distance;
  if (ratio < minDistanceRatioC || ratio > maxDistanceRatioC) return false;
  if (std::fabs(angleOf(leftIris->centre, rightIris->centre) - angleOf(left, right)) > maxEyeLineTurnC) return false;
  eyesA = {leftIris->centre.x, leftIris->centre.y, rightIris->centre.x, rightIris->centre.y};
  return true;
}

}  // namespace tevlib
