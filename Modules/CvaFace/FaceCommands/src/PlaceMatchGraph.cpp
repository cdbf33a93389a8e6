#include "FaceCommands/GraphPlacement.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"

#include "CvaImage/Geometry.h"
#include "CvaImage/Image.h"
#include "EGM/MatchGraph2D.h"
#include "core/Exception.h"
#include "core/Notification.h"

#include <cmath>
#include <tuple>

namespace kqcmd {

namespace {

// The function name callers and logs know, also where a helper throws.
constexpr const char* placeFunctionC = "kqcmd::PlaceMatchGraph::execute";

}  // namespace

std::span<const Attribute<PlaceMatchGraph>> PlaceMatchGraph::attributes() {
  static constexpr Attribute<PlaceMatchGraph> rowsC[] = {
      {"imageId", &PlaceMatchGraph::imageIdM, requiredC},
      {"debug", &PlaceMatchGraph::debugM, optionalC, "false"},
      {"facialFeaturePointsId", &PlaceMatchGraph::facialFeaturePointsIdM, requiredC},
      {"graphId", &PlaceMatchGraph::graphIdM, requiredC},
      {"marginRoiId", &PlaceMatchGraph::marginRoiIdM, requiredC},
      {"nodeIdxLeftEyeCenter", &PlaceMatchGraph::nodeIdxLeftEyeCenterM, optionalC, "-1"},
      {"nodeIdxRightEyeCenter", &PlaceMatchGraph::nodeIdxRightEyeCenterM, optionalC, "-1"},
      {"nodeIdxMouthCenter", &PlaceMatchGraph::nodeIdxMouthCenterM, optionalC, "-1"},
  };
  return rowsC;
}

void PlaceMatchGraph::checkAttributes() {
  TableCommand::checkAttributes();
  if (nodeIdxLeftEyeCenterM < 0) errorM += "\tnodeIdxLeftEyeCenter invalid or unspecified.\n";
  if (nodeIdxRightEyeCenterM < 0) errorM += "\tnodeIdxRightEyeCenter invalid or unspecified.\n";
}

float PlaceMatchGraph::execute() {
  std::string message;
  try {
    place();
    return 1.0f;
  } catch (const kqxcp::Exception& e) {
    message = "kqxcp caught: " + detail::fullText(e);
  } catch (...) {
    message = "unknown exc caught.";
  }
  throwError(message, nullptr);
}

void PlaceMatchGraph::place() {
  using wtimg::FacialFeaturePoints;
  const bool withMouth = nodeIdxMouthCenterM >= 0;
  const wtimg::Image* image = dataM->getConstImageById(imageIdM);
  const FacialFeaturePoints* points = dataM->getFacialFeaturePointsById(facialFeaturePointsIdM);
  auto* graph = dynamic_cast<kqegm::MatchGraph2D*>(dataM->getGraphById(graphIdM));
  if (graph == nullptr)
    throwError("graphId: " + graphIdM + ": not a match graph.\n", nullptr, {.function = placeFunctionC});
  const wtimg::Roi* roi = dataM->getRoiById(marginRoiIdM);
  checkPlacement(*graph, *points, *roi, withMouth);

  Placement m;
  m.scaleWi = float(image->width()) / float(roi->width());
  const auto toWorking = [&](int indexA) {
    const wtimg::Point2DT<int> p = points->point(indexA);
    return std::pair<float, float>(((float(p.x) + 0.5f) - float(roi->left())) * m.scaleWi,
                                   ((float(p.y) + 0.5f) - float(roi->top())) * m.scaleWi);
  };
  std::tie(m.leftX, m.leftY) = toWorking(FacialFeaturePoints::leftEyeCenterC);
  std::tie(m.rightX, m.rightY) = toWorking(FacialFeaturePoints::rightEyeCenterC);
  std::tie(m.mouthX, m.mouthY) = withMouth ? toWorking(FacialFeaturePoints::mouthCenterC) : std::pair(0.0f, 0.0f);
  const float middleX = (m.leftX + m.rightX) / 2.0f, middleY = (m.leftY + m.rightY) / 2.0f;

  graph->resetCurrentPosition();
  const auto node = [&](int indexA) {
    const wtimg::Point2DT<int> p = graph->nodePosVec()[std::size_t(indexA)];
    return std::pair<float, float>(float(p.x) + 0.5f, float(p.y) + 0.5f);
  };
  const auto [leftNodeX, leftNodeY] = node(nodeIdxLeftEyeCenterM);
  const auto [rightNodeX, rightNodeY] = node(nodeIdxRightEyeCenterM);
  std::tie(m.mouthNodeX, m.mouthNodeY) = withMouth ? node(nodeIdxMouthCenterM) : std::pair(0.0f, 0.0f);
  const float nodeMiddleY = (leftNodeY + rightNodeY) / 2.0f;
  // The scales divide by the nodes' spans: eye nodes at one x (or a mouth node at the eyes' y) give none.
  if (leftNodeX == rightNodeX)
    throwError("graphId: " + graphIdM + ": eye nodes at one x: no scale.\n", nullptr, {.function = placeFunctionC});
  if (withMouth && m.mouthNodeY == nodeMiddleY)
    throwError("graphId: " + graphIdM + ": mouth node at the eye nodes' y: no scale.\n", nullptr,
               {.function = placeFunctionC});
  m.scaleX = std::fabs(m.rightX - m.leftX) / std::fabs(rightNodeX - leftNodeX);
  m.scaleY = withMouth ? std::fabs(m.mouthY - middleY) / std::fabs(m.mouthNodeY - nodeMiddleY) : m.scaleX;
  graph->setXScale(m.scaleX);
  graph->setYScale(m.scaleY);
  graph->setTranslation({0.0, 0.0});
  graph->updateCurrentPositions();

  std::tie(m.leftMgX, m.leftMgY) = node(nodeIdxLeftEyeCenterM);
  std::tie(m.rightMgX, m.rightMgY) = node(nodeIdxRightEyeCenterM);
  m.tx = middleX - (m.leftMgX + m.rightMgX) / 2.0f;
  m.ty = middleY - (m.leftMgY + m.rightMgY) / 2.0f;
  graph->setTranslation({double(m.tx), double(m.ty)});
  graph->updateCurrentPositions();
  if (debugM) report(m, *graph);
}

void PlaceMatchGraph::checkPlacement(const kqegm::MatchGraph2D& graphA, const wtimg::FacialFeaturePoints& pointsA,
                                     const wtimg::Roi& roiA, bool withMouthA) const {
  using wtimg::FacialFeaturePoints;
  const std::pair<int, const char*> required[] = {{FacialFeaturePoints::leftEyeCenterC, "leftEyeCenterC"},
                                                  {FacialFeaturePoints::rightEyeCenterC, "rightEyeCenterC"},
                                                  {FacialFeaturePoints::mouthCenterC, "mouthCenterC"}};
  for (const auto& [index, name] : required) {
    if (index == FacialFeaturePoints::mouthCenterC && !withMouthA) break;
    if (!pointsA.isValid(index))
      throwError("facialFeaturePointsId: " + facialFeaturePointsIdM + ": Point " + name + " undefined.\n", nullptr,
                 {.function = placeFunctionC});
  }
  // Node indices must name nodes of the graph.
  const std::size_t nodeCount = graphA.nodePosVec().size();
  for (int node : {nodeIdxLeftEyeCenterM, nodeIdxRightEyeCenterM, withMouthA ? nodeIdxMouthCenterM : 0})
    if (std::size_t(node) >= nodeCount)
      throwError("graphId: " + graphIdM + ": node index " + std::to_string(node) + " beyond the graph's " +
                     std::to_string(nodeCount) + " nodes.\n",
                 nullptr, {.function = placeFunctionC});
  if (roiA.width() == 0)
    throwError("marginRoiId: " + marginRoiIdM + ": ROI of width 0.\n", nullptr, {.function = placeFunctionC});
}

void PlaceMatchGraph::report(const Placement& mA, const kqegm::MatchGraph2D& graphA) const {
  const auto node = [&](int indexA) { return graphA.nodePosVec()[std::size_t(indexA)]; };
  const wtimg::Point2DT<int> finalLeft = node(nodeIdxLeftEyeCenterM);
  const wtimg::Point2DT<int> finalRight = node(nodeIdxRightEyeCenterM);
  const float finalLeftX = float(finalLeft.x) + 0.5f, finalLeftY = float(finalLeft.y) + 0.5f;
  const float finalRightX = float(finalRight.x) + 0.5f, finalRightY = float(finalRight.y) + 0.5f;
  DebugBlock block("PlaceMatchGraph");
  block.raw() << "\timageIdM\t\t\t\t\t:" << imageIdM << "\n\tfacialFeaturePointsIdM\t:" << facialFeaturePointsIdM
              << "\n\tgraphIdM\t\t\t\t\t:" << graphIdM << "\n\tmarginRoiIdM\t\t\t\t:" << marginRoiIdM
              << "\n\tnodeIdxMouthCenterM\t\t:" << nodeIdxMouthCenterM << "\n\tnodeIdxLeftEyeCenterM\t\t:"
              << nodeIdxLeftEyeCenterM << "\n\tnodeIdxRightEyeCenterM\t:" << nodeIdxRightEyeCenterM
              << "\n\tscaleWiL\t\t\t\t\t:" << mA.scaleWi << "\n\tleftEyeWiXL\t\t\t\t:" << mA.leftX
              << "\n\tleftEyeWiYL\t\t\t\t:" << mA.leftY << "\n\trightEyeWiXL\t\t\t\t:" << mA.rightX
              << "\n\trightEyeWiYL\t\t\t\t:" << mA.rightY << "\n\tmouthWiXL\t\t\t\t\t:" << mA.mouthX
              << "\n\tmouthWiYL\t\t\t\t\t:" << mA.mouthY << "\n\tleftEyeMgXL\t\t\t\t:" << mA.leftMgX
              << "\n\tleftEyeMgYL\t\t\t\t:" << mA.leftMgY << "\n\trightEyeMgXL\t\t\t\t:" << mA.rightMgX
              << "\n\trightEyeMgYL\t\t\t\t:" << mA.rightMgY << "\n\tmouthMgXL\t\t\t\t\t:" << mA.mouthNodeX
              << "\n\tmouthMgYL\t\t\t\t\t:" << mA.mouthNodeY << "\n\tgraphScaleXL\t\t\t\t:" << mA.scaleX
              << "\n\tgraphScaleYL\t\t\t\t:" << mA.scaleY << "\n\ttXL\t\t\t\t\t\t:" << mA.tx
              << "\n\ttYL\t\t\t\t\t\t:" << mA.ty << "\n\tmatchGraphPtrL leftEyeX\t:" << finalLeftX
              << "\n\tmatchGraphPtrL leftEyeY\t:" << finalLeftY << "\n\tmatchGraphPtrL rightEyeX\t:" << finalRightX
              << "\n\tmatchGraphPtrL eightEyeY\t:" << finalRightY << "\n";
  block.emit();
}

}  // namespace kqcmd
