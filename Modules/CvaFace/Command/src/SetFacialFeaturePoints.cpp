#include "Command/SetFacialFeaturePoints.h"

#include "Command/CmdUtilities.h"
#include "Command/CommandData.h"
#include "Command/EngineServices.h"
#include "Command/CommandError.h"

#include "CvaImage/Geometry.h"
#include "CvaImage/Image.h"

#include "core/Notification.h"
#include "core/StringUtils.h"

#include <climits>
#include <cmath>

namespace kqcmd {
namespace {

// The function name callers and logs know, also where a helper throws.
constexpr const char* setPointsFunctionC = "kqcmd::SetFacialFeaturePoints::execute";
constexpr const char* setPointsRevisionC = "$Revision: 1.7 $";

[[noreturn]] void failPoints(const std::string& messageA) {
  throwError("SetFacialFeaturePoints::execute(): " + messageA, setPointsRevisionC, {.function = setPointsFunctionC});
}

int pointCoordinate(double valueA) {
  if (!(std::fabs(valueA) < double(INT_MAX))) failPoints("coordinate " + std::to_string(valueA) + " out of range");
  return kqutl::pixelRound(valueA);
}

}  // namespace

void SetFacialFeaturePoints::init(const char** attributesA) {
  std::string error;
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    const std::string name = a[0];
    const char* value = a[1];
    if (name == "facialFeaturePointsId") {
      if (value != nullptr) facialFeaturePointsIdM = value;
    } else if (name == "byFacialFeaturePointsId") {
      if (value != nullptr) byFacialFeaturePointsIdM = value;
    } else if (name == "byGraphId") {
      if (value != nullptr) byGraphIdM = value;
    } else if (name == "byImageId") {
      if (value != nullptr) byImageIdM = value;
    } else if (name == "nodeIdxLeftEyeCenter") {
      if (value != nullptr) nodeIdxLeftEyeCenterM = dataM->stringToInt(value, error);
    } else if (name == "nodeIdxRightEyeCenter") {
      if (value != nullptr) nodeIdxRightEyeCenterM = dataM->stringToInt(value, error);
    } else if (name == "nodeIdxMouthCenter") {
      if (value != nullptr) nodeIdxMouthCenterM = dataM->stringToInt(value, error);
    } else if (name == "relativeToWorkingImage") {
      if (value != nullptr) relativeToWorkingImageM = dataM->stringToBool(value, error);
    } else if (name == "debug") {
      if (value != nullptr) debugM = dataM->stringToBool(value, error);
    } else if (name == "byValues") {
      if (value != nullptr) valuesM = kqutl::separateString(value, ",");
    } else {
      error += "\tunknown parameter: " + name + "\n";
    }
  }
  if (facialFeaturePointsIdM.empty()) error += "\tfacialFeaturePointsId unspecified.\n";
  const int sources = int(!byGraphIdM.empty()) + int(!byFacialFeaturePointsIdM.empty()) + int(!valuesM.empty());
  if (sources == 0) {
    error += "\tone of the attributes 'byGraphId', 'byValues', 'byFacialFeaturePointsId' has to be specified.\n";
  } else if (sources > 1) {
    error += "\tonly one of the attributes 'byGraphId', 'byValues', 'byFacialFeaturePointsId' can be specified.\n";
  } else if (byGraphIdM.empty()) {
    if (!valuesM.empty() && valuesM.size() % 3 != 0) error += "\tnumber of values for parameter byValue divisible by 3\n";
  } else if (nodeIdxLeftEyeCenterM < 0 && nodeIdxRightEyeCenterM < 0 && nodeIdxMouthCenterM < 0) {
    error += "\tAt least one of the attributes: 'nodeIdxLeftEyeCenter','nodeIdxRightEyeCenterM','nodeIdxMouthCenter' "
             "must be specified\n";
  }
  if (!error.empty()) dataM->addErrorString("SetFacialFeaturePoints::init(...)\n\terror message    :\n" + error);
}

void SetFacialFeaturePoints::setFromGraph(wtimg::FacialFeaturePoints& targetA) {
  kqegm::Graph* graph = dataM->getGraphById(byGraphIdM);
  const GraphSupport support = graphSupport();
  if (support.nodePositions == nullptr) failPoints("graph node positions are not available");
  const std::vector<wtimg::Point2DT<int>> nodes = support.nodePositions(*graph);
  const struct {
    int node;
    int point;
  } picks[] = {{nodeIdxLeftEyeCenterM, wtimg::FacialFeaturePoints::leftEyeCenterC},
               {nodeIdxRightEyeCenterM, wtimg::FacialFeaturePoints::rightEyeCenterC},
               {nodeIdxMouthCenterM, wtimg::FacialFeaturePoints::mouthCenterC}};
  for (const auto& pick : picks) {
    if (pick.node >= 0 && std::size_t(pick.node) >= nodes.size()) {
      failPoints("node index " + std::to_string(pick.node) + " beyond the " + std::to_string(nodes.size()) +
                 " nodes of graph " + byGraphIdM);
    }
  }
  if (!relativeToWorkingImageM && support.imageCoordinates == nullptr)
    failPoints("the display graph of " + byGraphIdM + " is not available");
  for (const auto& pick : picks) {
    if (pick.node < 0) continue;
    const wtimg::Point2DT<int>& node = nodes[std::size_t(pick.node)];
    targetA.setPoint(pick.point, relativeToWorkingImageM ? node : support.imageCoordinates(*graph, node));
  }
}

void SetFacialFeaturePoints::setFromValues(wtimg::FacialFeaturePoints& targetA) {
  float width = 0.0f;
  float height = 0.0f;
  if (!byImageIdM.empty()) {
    const wtimg::Image& image = *dataM->getConstImageById(byImageIdM);
    width = float(image.width());
    height = float(image.height());
  }
  for (std::size_t i = 0; i + 2 < valuesM.size(); i += 3) {
    std::string problem;
    const int index = stringToFfptsPointIndex(valuesM[i], problem);
    if (index < 0) failPoints(problem);
    const RelativeValue x = parseRelativeValue(valuesM[i + 1].c_str(), problem);
    const RelativeValue y = parseRelativeValue(valuesM[i + 2].c_str(), problem);
    if (!problem.empty()) failPoints(problem);
    if ((x.isPercent() || y.isPercent()) && byImageIdM.empty())
      failPoints(" 'byImageId' not specified, needed because values are relative.");
    targetA.setPoint(index, {pointCoordinate(x.value(width)), pointCoordinate(y.value(height))});
  }
}

void SetFacialFeaturePoints::run() {
  wtimg::FacialFeaturePoints& target = *dataM->getFacialFeaturePointsById(facialFeaturePointsIdM);
  if (!byFacialFeaturePointsIdM.empty()) {
    target = *dataM->getFacialFeaturePointsById(byFacialFeaturePointsIdM);
  } else if (!byGraphIdM.empty()) {
    setFromGraph(target);
  } else {
    setFromValues(target);
  }
}

float SetFacialFeaturePoints::execute() {
  try {
    run();
  } catch (const kqxcp::Exception& e) {
    kqntc::error << "SetFacialFeaturePoints::execute() : " << "\nkqxcp::Exception caught!\n\n"
                 << (e.getMessage() == nullptr ? "" : e.getMessage()) << kqntc::notify;
    throw;
  } catch (...) {
    kqntc::error << "SetFacialFeaturePoints::execute() : " << "\nunknown exception caught!\n" << kqntc::notify;
    throw;
  }
  return 1.0f;
}

}  // namespace kqcmd
