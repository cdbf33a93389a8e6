/*
 * Keeps facial points with a valid flag for each, estimates a mouth centre from the eyes and turns
 * points into landmark lists. Setting a point also marks it valid, and reset() clears both.
 */
#include "CvaImage/Geometry.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.2 $";

std::size_t checkedIndex(int indexA) {
  // Negative indices must be refused before the cast, which would turn them into huge values.
  if (indexA < 0 || indexA >= wtimg::FacialFeaturePoints::pointCountC)
    throw std::out_of_range("FacialFeaturePoints: point index " + std::to_string(indexA) + " is not in 0..13");
  return static_cast<std::size_t>(indexA);
}
}  // namespace

namespace wtimg {

// Does not look at the valid flag; callers ask isValid() to tell a set point from an unset one.
Point2DT<int> FacialFeaturePoints::point(int indexA) const { return pointsM[checkedIndex(indexA)]; }

bool FacialFeaturePoints::isValid(int indexA) const { return validM[checkedIndex(indexA)]; }

void FacialFeaturePoints::setPoint(int indexA, const Point2DT<int>& pointA) {
  const std::size_t index = checkedIndex(indexA);
  pointsM[index] = pointA;
  validM[index] = true;
}

std::string FacialFeaturePoints::getPointName(int indexA) {
  switch (indexA) {
    case leftEyeCenterC: return "leftEyeCenter";
    case rightEyeCenterC: return "rightEyeCenter";
    case mouthCenterC: return "mouthCenter";
    default: return "point" + std::to_string(indexA);
  }
}

void FacialFeaturePoints::reset() {
  pointsM.fill({});
  validM.fill(false);
}

void FacialFeaturePoints::estimateMouthCenterFromEyes() {
  if (!isValid(leftEyeCenterC) || !isValid(rightEyeCenterC))
    throw std::logic_error("FacialFeaturePoints::estimateMouthCenterFromEyes: both eye centres must be set");
  const Point2DT<int> left = point(leftEyeCenterC), right = point(rightEyeCenterC);
  // The mouth is placed one eye distance from the midpoint between the eyes. Eyes at (100, 100)
  // and (160, 100) give dx = 60, dy = 0 and a mouth at (130, 160).
  const double dx = right.x - left.x, dy = right.y - left.y;
  // (-dy, dx) is the eye line turned a quarter towards the chin (y points down).
  const double x = 0.5 * (left.x + right.x) - dy, y = 0.5 * (left.y + right.y) + dx;
  setPoint(mouthCenterC, {static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))});
}

LandmarkList::LandmarkList(const FacialFeaturePoints& pointsA) {
  // Unset eyes are skipped, so the list holds zero, one or two entries.
  if (pointsA.isValid(FacialFeaturePoints::leftEyeCenterC))
    push_back({Landmark::leftEyeCenterC, pointsA.point(FacialFeaturePoints::leftEyeCenterC)});
  if (pointsA.isValid(FacialFeaturePoints::rightEyeCenterC))
    push_back({Landmark::rightEyeCenterC, pointsA.point(FacialFeaturePoints::rightEyeCenterC)});
}

LandmarkList::LandmarkList(const std::vector<Point2DT<int>>& pointsA, Landmark::Type typeA) {
  for (const Point2DT<int>& point : pointsA) push_back({typeA, point});
}

Landmark LandmarkList::landmark(Landmark::Type typeA) const {
  // The first entry of the type wins; without one a default-constructed Landmark is returned.
  for (const Landmark& landmark : landmarksM)
    if (landmark.type() == typeA) return landmark;
  return {};
}

}  // namespace wtimg
