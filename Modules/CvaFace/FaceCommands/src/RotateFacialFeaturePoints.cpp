#include "FaceCommands/RotationCommands.h"

#include "Command/CmdUtilities.h"
#include "Command/CommandData.h"

#include "EGM/Graph.h"

namespace kqcmd {

std::span<const Attribute<RotateFacialFeaturePoints>> RotateFacialFeaturePoints::attributes() {
  static constexpr Attribute<RotateFacialFeaturePoints> rowsC[] = {
      {"facialFeaturePointsId", &RotateFacialFeaturePoints::pointsIdM, requiredC},
      {"byGraphId", &RotateFacialFeaturePoints::graphIdM, requiredC},
      {"direction", &RotateFacialFeaturePoints::readDirection},
      {"debug", &RotateFacialFeaturePoints::debugM, optionalC, "false"},
  };
  return rowsC;
}

void RotateFacialFeaturePoints::readDirection(const char* valueA) {
  const std::string value = valueA;
  if (value == "+" || value == "-")
    forwardM = value == "+";
  else
    errorM += "\tdirection specifier unknown.\n";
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
