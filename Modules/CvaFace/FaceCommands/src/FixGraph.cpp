#include "FaceCommands/GraphPlacement.h"

#include "Command/CommandData.h"

#include "CvaImage/Image.h"
#include "EGM/Graph.h"

#include <algorithm>

namespace kqcmd {

bool FixGraph::readAttribute(const std::string& nameA, const char* valueA) {
  if (nameA == "imageId")
    imageIdM = valueA;
  else if (nameA == "graphId")
    graphIdM = valueA;
  else
    return false;
  return true;
}

void FixGraph::checkAttributes() {
  if (imageIdM.empty()) errorM += "\timageId unspecified.\n";
  if (graphIdM.empty()) errorM += "\tgraphId unspecified.\n";
}

float FixGraph::execute() {
  return guarded([this] {
    kqegm::Graph* graph = dataM->getGraphById(graphIdM);
    const wtimg::Image* image = dataM->getConstImageById(imageIdM);
    const unsigned side = std::max(image->width(), image->height());
    kqegm::DisplayGraph display = graph->displayGraph();
    display.setImageHeight(side);
    display.setImageWidth(side);
    display.setRoi(wtimg::Roi(0, 0, side, side));
    display.setRotationAngle(0.0);
    display.setRotationCenter({1, 1});
    graph->setDisplayGraph(display);
    return 1.0f;
  });
}

}  // namespace kqcmd
