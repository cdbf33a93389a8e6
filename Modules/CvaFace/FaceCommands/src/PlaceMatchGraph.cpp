#include "FaceCommands/GraphPlacement.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"

#include "CvaImage/Geometry.h"
#include "CvaImage/Image.h"
#include "EGM/MatchGraph2D.h"
#include "core/Exception.h"
#include "core/Notification.h"

#include <cmath>

namespace kqcmd {

namespace {

// The function name callers and logs know, also where a helper throws.
constexpr const char* placeFunctionC = "kqcmd::PlaceMatchGraph::execute";

}  // namespace

bool PlaceMatchGraph::readAttribute(const std::string& nameA, const char* valueA) {
  if (nameA == "imageId")
    imageIdM = valueA;
  else if (nameA == "debug")
    debugM = toBool(valueA);
  else if (nameA == "facialFeaturePointsId")
    facialFeaturePointsIdM = valueA;
  else if (nameA == "graphId")
    graphIdM = valueA;
  else if (nameA == "marginRoiId")
    marginRoiIdM = valueA;
  else if (nameA == "nodeIdxLeftEyeCenter")
    nodeIdxLeftEyeCenterM = toInt(valueA);
  else if (nameA == "nodeIdxRightEyeCenter")
    nodeIdxRightEyeCenterM = toInt(valueA);
  else if (nameA == "nodeIdxMouthCenter")
    nodeIdxMouthCenterM = toInt(valueA);
  else
    return false;
  return true;
}

void PlaceMatchGraph::checkAttributes() {
  if (imageIdM.empty()) errorM += "\timageId unspecified.\n";
  if (facialFeaturePointsIdM.empty()) errorM += "\tfacialFeaturePointsId unspecified.\n";
  if (graphIdM.empty()) errorM += "\tgraphId unspecified.\n";
  if (marginRoiIdM.empty()) errorM += "\tmarginRoiId unspecified.\n";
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
  const std::pair<int, const char*> required[] = {{FacialFeaturePoints::leftEyeCenterC, "leftEyeCenterC"},
                                                  {FacialFeaturePoints::rightEyeCenterC, "rightEyeCenterC"},
                                                  {FacialFeaturePoints::mouthCenterC, "mouthCenterC"}};
  for (const auto& [index, name] : required) {
    if (index == FacialFeaturePoints::mouthCenterC && !withMouth) break;
    if (!points->isValid(index))
      throwError("facialFeaturePointsId: " + facialFeaturePointsIdM + ": Point " + name + " undefined.\n", nullptr,
                 {.function = placeFunctionC});
  }
  // Node indices must name nodes of the graph.
  const std::size_t nodeCount = graph->nodePosVec().size();
  for (int node : {nodeIdxLeftEyeCenterM, nodeIdxRightEyeCenterM, withMouth ? nodeIdxMouthCenterM : 0})
    if (std::size_t(node) >= nodeCount)
      throwError("graphId: " + graphIdM + ": node index " + std::to_string(node) + " beyond the graph's " +
                     std::to_string(nodeCount) + " nodes.\n",
                 nullptr, {.function = placeFunctionC});
  if (roi->width() == 0)
    throwError("marginRoiId: " + marginRoiIdM + ": ROI of width 0.\n", nullptr, {.function = placeFunctionC});

  const float scaleWi = float(image->width()) / float(roi->width());
  const auto toWorking = [&](int indexA) {
    const wtimg::Point2DT<int> p = points->point(indexA);
    return std::pair<float, float>(((float(p.x) + 0.5f) - float(roi->left())) * scaleWi,
                                   ((float(p.y) + 0.5f) - float(roi->top())) * scaleWi);
  };
  const auto [leftX, leftY] = toWorking(FacialFeaturePoints::leftEyeCenterC);
  const auto [rightX, rightY] = toWorking(FacialFeaturePoints::rightEyeCenterC);
  const auto [mouthX, mouthY] = withMouth ? toWorking(FacialFeaturePoints::mouthCenterC) : std::pair(0.0f, 0.0f);
  const float middleX = (leftX + rightX) / 2.0f, middleY = (leftY + rightY) / 2.0f;

  graph->resetCurrentPosition();
  const auto node = [&](int indexA) {
    const wtimg::Point2DT<int> p = graph->nodePosVec()[std::size_t(indexA)];
    return std::pair<float, float>(float(p.x) + 0.5f, float(p.y) + 0.5f);
  };
  const auto [leftNodeX, leftNodeY] = node(nodeIdxLeftEyeCenterM);
  const auto [rightNodeX, rightNodeY] = node(nodeIdxRightEyeCenterM);
  const auto [mouthNodeX, mouthNodeY] = withMouth ? node(nodeIdxMouthCenterM) : std::pair(0.0f, 0.0f);
  const float nodeMiddleY = (leftNodeY + rightNodeY) / 2.0f;
  // The scales divide by the nodes' spans: eye nodes at one x (or a mouth node at the eyes' y) give none.
  if (leftNodeX == rightNodeX)
    throwError("graphId: " + graphIdM + ": eye nodes at one x: no scale.\n", nullptr, {.function = placeFunctionC});
  if (withMouth && mouthNodeY == nodeMiddleY)
    throwError("graphId: " + graphIdM + ": mouth node at the eye nodes' y: no scale.\n", nullptr,
               {.function = placeFunctionC});
  const float scaleX = std::fabs(rightX - leftX) / std::fabs(rightNodeX - leftNodeX);
  const float scaleY = withMouth ? std::fabs(mouthY - middleY) / std::fabs(mouthNodeY - nodeMiddleY) : scaleX;
  graph->setXScale(scaleX);
  graph->setYScale(scaleY);
  graph->setTranslation({0.0, 0.0});
  graph->updateCurrentPositions();

  const auto [leftMgX, leftMgY] = node(nodeIdxLeftEyeCenterM);
  const auto [rightMgX, rightMgY] = node(nodeIdxRightEyeCenterM);
  const float tx = middleX - (leftMgX + rightMgX) / 2.0f, ty = middleY - (leftMgY + rightMgY) / 2.0f;
  graph->setTranslation({double(tx), double(ty)});
  graph->updateCurrentPositions();

  if (debugM) {
    const auto [finalLeftX, finalLeftY] = node(nodeIdxLeftEyeCenterM);
    const auto [finalRightX, finalRightY] = node(nodeIdxRightEyeCenterM);
    DebugBlock block("PlaceMatchGraph");
    block.raw() << "\timageIdM\t\t\t\t\t:" << imageIdM << "\n\tfacialFeaturePointsIdM\t:" << facialFeaturePointsIdM
                << "\n\tgraphIdM\t\t\t\t\t:" << graphIdM << "\n\tmarginRoiIdM\t\t\t\t:" << marginRoiIdM
                << "\n\tnodeIdxMouthCenterM\t\t:" << nodeIdxMouthCenterM << "\n\tnodeIdxLeftEyeCenterM\t\t:"
                << nodeIdxLeftEyeCenterM << "\n\tnodeIdxRightEyeCenterM\t:" << nodeIdxRightEyeCenterM
                << "\n\tscaleWiL\t\t\t\t\t:" << scaleWi << "\n\tleftEyeWiXL\t\t\t\t:" << leftX
                << "\n\tleftEyeWiYL\t\t\t\t:" << leftY << "\n\trightEyeWiXL\t\t\t\t:" << rightX
                << "\n\trightEyeWiYL\t\t\t\t:" << rightY << "\n\tmouthWiXL\t\t\t\t\t:" << mouthX
                << "\n\tmouthWiYL\t\t\t\t\t:" << mouthY << "\n\tleftEyeMgXL\t\t\t\t:" << leftMgX
                << "\n\tleftEyeMgYL\t\t\t\t:" << leftMgY << "\n\trightEyeMgXL\t\t\t\t:" << rightMgX
                << "\n\trightEyeMgYL\t\t\t\t:" << rightMgY << "\n\tmouthMgXL\t\t\t\t\t:" << mouthNodeX
                << "\n\tmouthMgYL\t\t\t\t\t:" << mouthNodeY << "\n\tgraphScaleXL\t\t\t\t:" << scaleX
                << "\n\tgraphScaleYL\t\t\t\t:" << scaleY << "\n\ttXL\t\t\t\t\t\t:" << tx << "\n\ttYL\t\t\t\t\t\t:" << ty
                << "\n\tmatchGraphPtrL leftEyeX\t:" << finalLeftX << "\n\tmatchGraphPtrL leftEyeY\t:" << finalLeftY
                << "\n\tmatchGraphPtrL rightEyeX\t:" << finalRightX << "\n\tmatchGraphPtrL eightEyeY\t:"
                << finalRightY << "\n";
    block.emit();
  }
}

}  // namespace kqcmd
