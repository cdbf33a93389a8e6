#include "FaceCommands/RotationCommands.h"

#include "Command/CmdUtilities.h"
#include "Command/CommandData.h"

#include "EGM/Graph.h"

namespace kqcmd {

bool RotateFacialFeaturePoints::readAttribute(const std::string& nameA, const char* valueA) {
  const std::string value = valueA;
  if (nameA == "facialFeaturePointsId") {
    pointsIdM = value;
  } else if (nameA == "byGraphId") {
    graphIdM = value;
  } else if (nameA == "direction") {
    if (value == "+" || value == "-")
      forwardM = value == "+";
    else
      errorM += "\tdirection specifier unknown.\n";
  } else if (nameA == "debug") {
    debugM = toBool(valueA);
  } else {
    return false;
  }
  return true;
}

void RotateFacialFeaturePoints::checkAttributes() {
  if (pointsIdM.empty()) errorM += "\tfacialFeaturePointsId unspecified.\n";
  if (graphIdM.empty()) errorM += "\tbyGraphId unspecified.\n";
}

float RotateFacialFeaturePoints::execute() {
  return guarded([this] {
    wtimg::FacialFeaturePoints* points = dataM->getFacialFeaturePointsById(pointsIdM);
    const kqegm::Graph* graph = dataM->getGraphById(graphIdM);
    const float angle = float(graph->displayGraph().rotationAngle());
    rotateFacialFeaturePoints(*points, graph->displayGraph().rotationCenter(), forwardM ? angle : -angle);
    return 1.0f;
  });
}

}  // namespace kqcmd
