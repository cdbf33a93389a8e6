/*
 * Creates a set of facial feature points, optionally filled from the nodes of a stored graph, and
 * hands the display graph of one stored graph to another. Both commands read name and value pairs
 * in init and keep only ids, indices and flags. The graphs are looked up in execute, so they need
 * to exist only by then.
 */
#include "FaceCommands/GraphPointCommands.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"

#include "CvaImage/Geometry.h"
#include "EGM/Graph.h"

#include <memory>

namespace kqcmd {
namespace {

constexpr const char* graphPointRevisionC = nullptr;

}  // namespace

// Problems are gathered in one string over the whole list and handed to dataM together, so a
// single run shows them all; init itself does not throw for them.
void CreateFacialFeaturePoints::init(const char** attributesA) {
  std::string error;
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    const std::string name = a[0];
    const char* value = a[1];
    if (value == nullptr) continue;
    if (name == "facialFeaturePointsId") {
      facialFeaturePointsIdM = value;
    } else if (name == "byGraphId") {
      byGraphIdM = value;
    } else if (name == "nodeIdxLeftEyeCenter") {
      nodeIdxLeftEyeCenterM = dataM->stringToInt(value, error);
    } else if (name == "nodeIdxRightEyeCenter") {
      nodeIdxRightEyeCenterM = dataM->stringToInt(value, error);
    } else if (name == "nodeIdxMouthCenter") {
      nodeIdxMouthCenterM = dataM->stringToInt(value, error);
    } else if (name == "debug") {
      debugM = dataM->stringToBool(value, error);
    } else {
      error += "\tunknown parameter: " + name + "\n";
    }
  }
  // Tested after the loop, so that it covers both an id that was left out and one given as empty
  // text.
  if (facialFeaturePointsIdM.empty()) error += "\tfacialFeaturePointsId unspecified.\n";
  if (!error.empty()) dataM->addErrorString("CreateFacialFeaturePoints::init(...)\n\terror message    :\n" + error);
}

// Without byGraphId the points are registered as constructed, with none set here.
float CreateFacialFeaturePoints::execute() {
  auto points = std::make_unique<wtimg::FacialFeaturePoints>();
  if (!byGraphIdM.empty()) {
    const kqegm::Graph* graph = dataM->getGraphById(byGraphIdM);
    const std::pair<std::int32_t, int> wanted[] = {
        {nodeIdxLeftEyeCenterM, wtimg::FacialFeaturePoints::leftEyeCenterC},
        {nodeIdxRightEyeCenterM, wtimg::FacialFeaturePoints::rightEyeCenterC},
        {nodeIdxMouthCenterM, wtimg::FacialFeaturePoints::mouthCenterC}};
    const std::size_t nNodes = graph->nodePosVec().size();
    // All indices are checked before the first point is set. With 5 nodes, 4 passes and 5 throws.
    // A negative index means the point is not wanted; its sign is tested before the cast, since -1
    // as size_t would be huge and look out of range.
    for (const auto& [node, point] : wanted) {
      if (node >= 0 && std::size_t(node) >= nNodes) {
        throwError("CreateFacialFeaturePoints::execute() : node index " + std::to_string(node) + " of graph " +
                       byGraphIdM + " is beyond its " + std::to_string(nNodes) + " nodes",
                   graphPointRevisionC);
      }
    }
    for (const auto& [node, point] : wanted) {
      if (node < 0) continue;
      // Node positions are in the graph's own coordinates, and the display graph maps them to
      // image coordinates.
      points->setPoint(point, graph->displayGraph().imgCoor(graph->nodePosVec()[std::size_t(node)]));
    }
  }
  // Ownership passes to dataM only here; if anything above throws, the unique_ptr frees the points
  // and nothing is registered.
  dataM->addFacialFeaturePoints(facialFeaturePointsIdM, Owned<wtimg::FacialFeaturePoints>(std::move(points)));
  return 1.0f;
}

// Names other than the two ids are passed over without a message, unlike in
// CreateFacialFeaturePoints::init.
void CopyDisplayGraph::init(const char** attributesA) {
  for (const char** a = attributesA; a != nullptr && a[0] != nullptr; a += 2) {
    const std::string name = a[0];
    if (a[1] == nullptr) continue;
    if (name == "srcGraphId") {
      srcGraphIdM = a[1];
    } else if (name == "destGraphId") {
      destGraphIdM = a[1];
    }
  }
}

// A kqxcp::Exception is raised again with this command's name in front, so the caller sees the
// failure; exceptions of other types pass through unchanged.
float CopyDisplayGraph::execute() {
  try {
    const kqegm::Graph* source = dataM->getGraphById(srcGraphIdM);
    kqegm::Graph* destination = dataM->getGraphById(destGraphIdM);
    destination->setDisplayGraph(source->displayGraph());
  } catch (const kqxcp::Exception& e) {
    throwError("\nCopyDisplayGraph::execute() : " + detail::fullText(e), "$Revision: 1.5 $");
  }
  return 1.0f;
}

}  // namespace kqcmd
