#include "FaceCommands/GraphPlacement.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"

#include "EGM/MatchGraph2D.h"
#include "core/Exception.h"

namespace kqcmd {

bool ModifyGraph::readAttribute(const std::string& nameA, const char* valueA) {
  if (nameA == "graphId")
    graphIdM = valueA;
  else if (nameA == "marginRoiId")
    marginRoiIdM = valueA;
  else if (nameA == "resetDisplayGraph")
    resetDisplayGraphM = toBool(valueA);
  else if (nameA == "resetGraphScale")
    resetGraphScaleM = toBool(valueA);
  else if (nameA == "resetGraphRotation")
    resetGraphRotationM = toBool(valueA);
  else if (nameA == "resetGraphFeature")
    resetGraphFeatureM = toBool(valueA);
  else if (nameA == "centerNodePosition")
    centerNodePositionM = toBool(valueA);
  return true;
}

void ModifyGraph::checkAttributes() {
  if (graphIdM.empty()) errorM += "\t Specify a valid graphId !!\n";
}

std::string ModifyGraph::initHeader() const { return "MatchCmd() : init(...) \n"; }

float ModifyGraph::execute() {
  kqegm::Graph* graph = dataM->getGraphById(graphIdM);
  kqegm::DisplayGraph display = graph->displayGraph();
  if (!marginRoiIdM.empty()) display.setRoi(*dataM->getRoiById(marginRoiIdM));
  if (resetDisplayGraphM) {
    display.setRotationAngle(0.0);
    display.setRotationCenter({1, 1});
  }
  if (resetGraphScaleM || resetGraphRotationM || resetGraphFeatureM || centerNodePositionM) {
    auto* match = dynamic_cast<kqegm::MatchGraph2D*>(graph);
    if (match == nullptr) throwError("ModifyGraph::execute(): graph '" + graphIdM + "' is not a match graph", nullptr);
    graph->setDisplayGraph(display);
    if (resetGraphScaleM) match->resetGraphScale();
    if (resetGraphRotationM) match->resetGraphRotation();
    if (resetGraphFeatureM) match->resetFeature();
    if (centerNodePositionM) match->centerGraph();
    return 1.0f;
  }
  graph->setDisplayGraph(display);
  return 1.0f;
}

}  // namespace kqcmd
