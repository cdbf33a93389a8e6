#include "FaceCommands/GraphPlacement.h"

#include "Command/CommandData.h"

#include "CvaImage/Image.h"
#include "EGM/Graph.h"

#include <algorithm>

namespace kqcmd {

std::span<const Attribute<FixGraph>> FixGraph::attributes() {
  static constexpr Attribute<FixGraph> rowsC[] = {
      {"imageId", &FixGraph::imageIdM, requiredC},
      {"graphId", &FixGraph::graphIdM, requiredC},
  };
  return rowsC;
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
