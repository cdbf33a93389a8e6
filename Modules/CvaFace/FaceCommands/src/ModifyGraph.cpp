/*
 * Changes the placement of a registered graph without a matcher: an optional ROI, the display
 * rotation, and resets that need a match graph. execute edits a copy of the display graph and
 * writes it back before the resets run, the same order as in MatchCmd::setGraph.
 */
#include "FaceCommands/GraphPlacement.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"

#include "EGM/MatchGraph2D.h"
#include "core/Exception.h"

namespace kqcmd {

std::span<const Attribute<ModifyGraph>> ModifyGraph::attributes() {
  static constexpr Attribute<ModifyGraph> rowsC[] = {
      {"graphId", &ModifyGraph::graphIdM, requiredAs("\t Specify a valid graphId !!\n")},
      {"marginRoiId", &ModifyGraph::marginRoiIdM},
      {"resetDisplayGraph", &ModifyGraph::resetDisplayGraphM, optionalC, "false"},
      {"resetGraphScale", &ModifyGraph::resetGraphScaleM, optionalC, "false"},
      {"resetGraphRotation", &ModifyGraph::resetGraphRotationM, optionalC, "false"},
      {"resetGraphFeature", &ModifyGraph::resetGraphFeatureM, optionalC, "false"},
      {"centerNodePosition", &ModifyGraph::centerNodePositionM, optionalC, "false"},
  };
  return rowsC;
}

std::string ModifyGraph::initHeader() const { return "MatchCmd() : init(...) \n"; }

float ModifyGraph::execute() {
  kqegm::Graph* graph = dataM->getGraphById(graphIdM);
  kqegm::DisplayGraph display = graph->displayGraph();
  // With no marginRoiId the graph keeps the ROI it has.
  if (!marginRoiIdM.empty()) display.setRoi(*dataM->getRoiById(marginRoiIdM));
  if (resetDisplayGraphM) {
    display.setRotationAngle(0.0);
    display.setRotationCenter({1, 1});
  }
  // Only these four need a match graph; a call without them works on other graph types too.
  if (resetGraphScaleM || resetGraphRotationM || resetGraphFeatureM || centerNodePositionM) {
    auto* match = dynamic_cast<kqegm::MatchGraph2D*>(graph);
    // Checked before the write-back, so a graph of the wrong type is left unchanged.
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
