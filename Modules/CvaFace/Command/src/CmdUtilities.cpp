#include "Command/CmdUtilities.h"

#include "Command/CommandError.h"
#include "Command/NumberText.h"

#include "CvaImage/Geometry.h"
#include "core/StringUtils.h"

#include <cmath>
#include <map>
#include <source_location>

namespace kqcmd {
namespace {

using wtimg::FacialFeaturePoints;

// The point names scripts use, by the image library's point indices.
int pointIndexOf(const std::string& nameA) {
  static const std::map<std::string, int> namesS = {{"leftEyeCenter", FacialFeaturePoints::leftEyeCenterC},
                                                    {"rightEyeCenter", FacialFeaturePoints::rightEyeCenterC},
                                                    {"mouthCenter", FacialFeaturePoints::mouthCenterC}};
  auto found = namesS.find(nameA);
  if (found == namesS.end()) {
    // Named as callers and logs know it.
    throwError("FacialFeaturePoints::getPointIdx(): unknown point name: " + nameA, nullptr,
               {.function = "wtimg::FacialFeaturePoints::getPointIdx"});
  }
  return found->second;
}

void requireEyes(const FacialFeaturePoints& pointsA, const char* headA,
                 std::source_location whereA = std::source_location::current()) {
  if (!pointsA.isValid(FacialFeaturePoints::leftEyeCenterC) || !pointsA.isValid(FacialFeaturePoints::rightEyeCenterC)) {
    throwError(std::string(headA) + ": eye position undefined .\n", nullptr, whereA);
  }
}

}  // namespace

RelativeValue parseRelativeValue(const char* textA, std::string& errorA) {
  const std::string text = textA != nullptr ? textA : "";
  const std::size_t percent = text.rfind('%');
  if (percent == std::string::npos) return RelativeValue(float(detail::leadingDouble(text)), 0);
  if (percent + 1 != text.size()) {
    errorA += "\tinvalid relative value '" + text + "': '%' must be the last character\n";
    return RelativeValue(0.0f, 0);
  }
  return RelativeValue(float(detail::leadingDouble(text.substr(0, percent)) / 100.0), 1);
}

int stringToFfptsPointIndex(const std::string& nameA, std::string& errorA) {
  const std::string head = std::string(__FILE__) + ": kqcmd::stringToFfptsPointIndex";
  try {
    return pointIndexOf(nameA);
  } catch (const kqxcp::Exception& e) {
    errorA += head + ": kqxcp caught: " + detail::fullText(e);
  } catch (...) {
    errorA += head + ": unknown exc caught.\n";
  }
  return -1;
}

void rotateFacialFeaturePoints(FacialFeaturePoints& pointsA, const wtimg::Point2DT<int>& centreA, float degreesA) {
  const double theta = double(degreesA) / 180.0 * 3.1415927;
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  for (int i = 0; i < FacialFeaturePoints::pointCountC; ++i) {
    if (!pointsA.isValid(i)) continue;
    const wtimg::Point2DT<int> p = pointsA.point(i);
    const double dx = double(p.x) - centreA.x;
    const double dy = double(p.y) - centreA.y;
    const double x = centreA.x + dx * c + dy * s;
    const double y = centreA.y + dy * c - dx * s;
    pointsA.setPoint(i, wtimg::Point2DT<int>(kqutl::pixelRound(x), kqutl::pixelRound(y)));
  }
}

float calculateEyeDistance(const FacialFeaturePoints& pointsA) {
  requireEyes(pointsA, "calculateEyeDistance():\n");
  const wtimg::Point2DT<int> l = pointsA.point(FacialFeaturePoints::leftEyeCenterC);
  const wtimg::Point2DT<int> r = pointsA.point(FacialFeaturePoints::rightEyeCenterC);
  const float dx = std::fabs(float(r.x) - float(l.x));
  const float dy = std::fabs(float(r.y) - float(l.y));
  return std::sqrt(dx * dx + dy * dy);
}

wtimg::Roi calculateRoiFromFfp(const FacialFeaturePoints& pointsA, float sideA, float topA, float heightA) {
  requireEyes(pointsA, "calculateRoiFromFfp():\n");
  const wtimg::Point2DT<int> l = pointsA.point(FacialFeaturePoints::leftEyeCenterC);
  const wtimg::Point2DT<int> r = pointsA.point(FacialFeaturePoints::rightEyeCenterC);
  const float cx = float(l.x) + (float(r.x) - float(l.x)) / 2.0f;
  const float cy = float(l.y) + (float(r.y) - float(l.y)) / 2.0f;
  const float d = calculateEyeDistance(pointsA);
  return wtimg::Roi(kqutl::pixelRound(cx - d / 2.0f - sideA * d), kqutl::pixelRound(cy - topA * d),
                    unsigned(kqutl::pixelRound((2.0f * sideA + 1.0f) * d)), unsigned(kqutl::pixelRound(heightA * d)));
}

}  // namespace kqcmd
