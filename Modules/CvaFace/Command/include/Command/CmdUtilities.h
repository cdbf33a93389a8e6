// Helpers the commands share: values given absolutely or as a percentage,
// facial feature points by name, rotating points, the eye distance and a
// face region from the eyes. Stateless; safe for concurrent use.
#pragma once

#include <string>

namespace wtimg {
class FacialFeaturePoints;
class Roi;
template <class T>
struct Point2DT;
}  // namespace wtimg

namespace kqcmd {

class RelativeValue {
public:
  RelativeValue(float valueA, int percentA) : valueM(valueA), percentM(percentA) {}
  // The fraction of referenceA when relative, else the value.
  float value(float referenceA) const { return percentM == 1 ? valueM * referenceA : valueM; }
  float rawValue() const { return valueM; }
  bool isPercent() const { return percentM == 1; }

private:
  float valueM;
  int percentM;
};

// "12" is 12, "12%" is 0.12 of a reference. A "%" that is not the last
// character is reported in errorA (the value is then 0, absolute).
RelativeValue parseRelativeValue(const char* textA, std::string& errorA);

// The point index of a name; on failure the problem is appended to errorA
// and the index is negative.
int stringToFfptsPointIndex(const std::string& nameA, std::string& errorA);

// Turns the valid points about centreA by degreesA (counter-clockwise on the
// screen for a positive angle).
void rotateFacialFeaturePoints(wtimg::FacialFeaturePoints& pointsA, const wtimg::Point2DT<int>& centreA,
                               float degreesA);

// Throws when an eye centre is not valid.
float calculateEyeDistance(const wtimg::FacialFeaturePoints& pointsA);
wtimg::Roi calculateRoiFromFfp(const wtimg::FacialFeaturePoints& pointsA, float sideA, float topA, float heightA);

}  // namespace kqcmd
