#include "Command/SetRoi.h"

#include "Command/CommandData.h"
#include "Command/EngineServices.h"
#include "Command/CommandError.h"

#include "CvaImage/Geometry.h"
#include "CvaImage/Image.h"

#include "core/StringUtils.h"

#include <climits>
#include <cmath>

namespace kqcmd {
namespace {

// The function name callers and logs know, also where a helper throws.
constexpr const char* setRoiFunctionC = "kqcmd::SetRoi::execute";
constexpr const char* setRoiRevisionC = "$Revision: 1.8 $";

// pixelRound of a coordinate; values beyond the int range are refused.
int roundedCoordinate(double valueA, const char* whatA) {
  if (!(std::fabs(valueA) < double(INT_MAX))) {
    throwError("SetRoi::execute():\n" + std::string(whatA) + " " + std::to_string(valueA) + " out of range\n",
               setRoiRevisionC, {.function = setRoiFunctionC});
  }
  return kqutl::pixelRound(valueA);
}

// pixelRound of a side; a negative side is refused.
unsigned roundedSide(double valueA, const char* whatA) {
  const int side = roundedCoordinate(valueA, whatA);
  if (side < 0) {
    throwError("SetRoi::execute():\n" + std::string(whatA) + " " + std::to_string(side) + " is negative\n",
               setRoiRevisionC, {.function = setRoiFunctionC});
  }
  return unsigned(side);
}

struct Eyes {
  float lx, ly, rx, ry;
  double dx() const { return double(rx) - lx; }
  double dy() const { return double(ry) - ly; }
  double distance() const { return std::sqrt(dx() * dx() + dy() * dy()); }
  double cx() const { return lx + dx() / 2; }
  double cy() const { return ly + dy() / 2; }
};

Eyes eyesOf(const wtimg::FacialFeaturePoints& pointsA) {
  const auto left = pointsA.point(wtimg::FacialFeaturePoints::leftEyeCenterC);
  const auto right = pointsA.point(wtimg::FacialFeaturePoints::rightEyeCenterC);
  return {float(left.x), float(left.y), float(right.x), float(right.y)};
}

}  // namespace

void SetRoi::init(const char** attributesA) {
  std::string error = readAttributes(attributesA);
  error += missingAttributes();
  if (!error.empty()) dataM->addErrorString("SetRoi::init(...)\n\terror message    :\n" + error);
}

std::string SetRoi::readAttributes(const char** attributesA) {
  std::string error;
  const struct {
    const char* name;
    std::string SetRoi::*member;
  } texts[] = {
      {"roiId", &SetRoi::roiIdM},
      {"byImageId", &SetRoi::byImageIdM},
      {"byFacialFeaturePointsId", &SetRoi::byFacialFeaturePointsIdM},
      {"byRoiId", &SetRoi::byRoiIdM},
      {"byGraphId", &SetRoi::byGraphIdM},
      {"byCenterOfFacialFeaturePointsId", &SetRoi::byCenterM},
      {"byLeftBorderOfFacialFeaturePointsId", &SetRoi::byLeftBorderM},
      {"byLeftEyeCenterOfFacialFeaturePointsId", &SetRoi::byLeftEyeM},
      {"byRightEyeCenterOfFacialFeaturePointsId", &SetRoi::byRightEyeM},
  };
  const struct {
    const char* name;
    RelativeValue SetRoi::*member;
  } values[] = {
      {"top", &SetRoi::topM},       {"left", &SetRoi::leftM},   {"width", &SetRoi::widthM}, {"height", &SetRoi::heightM},
      {"fLeft", &SetRoi::fLeftM},   {"fTop", &SetRoi::fTopM},   {"fHeight", &SetRoi::fHeightM},
  };
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    const std::string name = a[0];
    bool known = false;
    for (const auto& t : texts) {
      if (name == t.name) {
        known = true;
        if (a[1] != nullptr) this->*t.member = a[1];
      }
    }
    for (const auto& v : values) {
      if (name == v.name) {
        known = true;
        if (a[1] != nullptr) this->*v.member = parseRelativeValue(dataM->checkEnvironment(a[1]).c_str(), error);
      }
    }
    if (!known) error += "\tunknown parameter: " + name + "\n";
  }
  return error;
}

int SetRoi::sourceCount() const {
  int sources = 0;
  for (const std::string* id : {&byImageIdM, &byFacialFeaturePointsIdM, &byRoiIdM, &byGraphIdM, &byCenterM,
                                &byLeftBorderM, &byLeftEyeM, &byRightEyeM}) {
    sources += !id->empty();
  }
  return sources;
}

std::string SetRoi::missingAttributes() const {
  std::string error;
  const auto unset = [](const RelativeValue& valueA) { return valueA.rawValue() == unsetC; };
  if (roiIdM.empty()) error += "\troiId unspecified.\n";
  const auto sizeChecks = [&](bool topToo) {
    if (topToo && unset(topM)) error += "\ttop invalid or unspecified.\n";
    if (unset(widthM)) error += "\twidth invalid or unspecified.\n";
    if (unset(heightM)) error += "\theight invalid or unspecified.\n";
  };
  if (sourceCount() > 1) {
    error += "\tOnly one of the attributes 'byImageId','byFacialFeaturePointsId','byRoiId','byGraphId' allowed.\n";
  } else if (!byImageIdM.empty()) {
    sizeChecks(true);
  } else if (!byFacialFeaturePointsIdM.empty()) {
    if (unset(fLeftM)) error += "\tfLeft invalid or unspecified.\n";
    if (unset(fTopM)) error += "\tfTop invalid or unspecified.\n";
    if (unset(fHeightM)) error += "\tfHeight invalid or unspecified.\n";
  } else if (!byCenterM.empty() || !byLeftBorderM.empty() || !byLeftEyeM.empty() || !byRightEyeM.empty()) {
    sizeChecks(false);
  } else if (byRoiIdM.empty() && byGraphIdM.empty()) {
    sizeChecks(true);
    if (leftM.isPercent()) error += "\tleft must not be relative\n";
    if (topM.isPercent()) error += "\ttop must not be relative\n";
    if (widthM.isPercent()) error += "\twidth must not be relative\n";
    if (heightM.isPercent()) error += "\theight must not be relative\n";
  }
  return error;
}

const wtimg::FacialFeaturePoints& SetRoi::eyePoints(const std::string& idA) const {
  const wtimg::FacialFeaturePoints& points = *dataM->getFacialFeaturePointsById(idA);
  const char* missing = !points.isValid(wtimg::FacialFeaturePoints::leftEyeCenterC)    ? "leftEyeCenterC"
                        : !points.isValid(wtimg::FacialFeaturePoints::rightEyeCenterC) ? "rightEyeCenterC"
                                                                                       : nullptr;
  if (missing != nullptr) {
    throwError("SetRoi::execute():\nfacialFeaturePointsId: " + idA + "\nPoint " + missing + " undefined.\n",
               setRoiRevisionC, {.function = setRoiFunctionC});
  }
  return points;
}

wtimg::Roi SetRoi::computeRoi() const {
  const auto region = [](double leftA, double topA, double widthA, double heightA) {
    return wtimg::Roi(roundedCoordinate(leftA, "left"), roundedCoordinate(topA, "top"), roundedSide(widthA, "width"),
                      roundedSide(heightA, "height"));
  };
  const double w = widthM.rawValue();
  const double h = heightM.rawValue();
  if (!byImageIdM.empty()) {
    const wtimg::Image& image = *dataM->getConstImageById(byImageIdM);
    const float W = float(image.width());
    const float H = float(image.height());
    return region(leftM.value(W), topM.value(H), widthM.value(W), heightM.value(H));
  }
  if (!byFacialFeaturePointsIdM.empty()) {
    const Eyes e = eyesOf(eyePoints(byFacialFeaturePointsIdM));
    const double d = e.distance();
    const double fLeft = fLeftM.rawValue();
    return region(e.cx() - d / 2 - fLeft * d, e.cy() - double(fTopM.rawValue()) * d, (2 * fLeft + 1) * d,
                  double(fHeightM.rawValue()) * d);
  }
  if (!byCenterM.empty()) {
    const Eyes e = eyesOf(eyePoints(byCenterM));
    return region(e.cx() - w / 2, e.cy() - h / 2, w, h);
  }
  if (!byLeftBorderM.empty()) {
    const Eyes e = eyesOf(eyePoints(byLeftBorderM));
    return region(e.cx() - e.distance(), e.ly - e.distance() / 2, w, h);
  }
  if (!byLeftEyeM.empty()) {
    const Eyes e = eyesOf(eyePoints(byLeftEyeM));
    return region(e.lx - w / 2, e.ly - h / 2, w, h);
  }
  if (!byRightEyeM.empty()) {
    const Eyes e = eyesOf(eyePoints(byRightEyeM));
    return region(e.rx - w / 2, e.ry - h / 2, w, h);
  }
  if (!byRoiIdM.empty()) return *dataM->getRoiById(byRoiIdM);
  if (!byGraphIdM.empty()) {
    const kqegm::Graph& graph = *dataM->getGraphById(byGraphIdM);
    const GraphSupport support = graphSupport();
    if (support.displayRoi == nullptr)
      throwError("SetRoi::execute():\nbyGraphId " + byGraphIdM + ": the display region of graphs is not available\n",
                 setRoiRevisionC, {.function = setRoiFunctionC});
    return support.displayRoi(graph);
  }
  return region(leftM.rawValue(), topM.rawValue(), w, h);
}

float SetRoi::execute() {
  wtimg::Roi* target = dataM->getRoiById(roiIdM);
  *target = computeRoi();
  return 1.0f;
}

}  // namespace kqcmd
