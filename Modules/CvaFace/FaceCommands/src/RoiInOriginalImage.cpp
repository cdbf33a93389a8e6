#include "FaceCommands/ImageCommands.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"
#include "Command/NumberText.h"

#include "CvaImage/Geometry.h"
#include "EGM/MatchGraph2D.h"
#include "core/Exception.h"
#include "core/Notification.h"
#include "core/StringUtils.h"

#include <algorithm>
#include <cmath>

namespace kqcmd {
namespace {

// The function name callers and logs know, also where a helper throws.
constexpr const char* roiMappingFunctionC = "kqcmd::RoiInOriginalImage::execute";

// The numbers of a "," separated list, each from its leading digits.
std::vector<unsigned> indexList(const std::string& textA, bool logA) {
  std::vector<unsigned> indices;
  std::size_t start = 0;
  while (start <= textA.size()) {
    const std::size_t end = std::min(textA.find(',', start), textA.size());
    const unsigned index = unsigned(detail::leadingInt(textA.substr(start, end - start)));
    if (logA) kqntc::log << "\nRoiInOOOOOOO : " << index;
    indices.push_back(index);
    start = end + 1;
  }
  return indices;
}

// (x, y, w, h) scaled by (sx, sy) and moved by the region's corner; the
// positions are cut toward zero after adding a half.
wtimg::Roi mapBox(const wtimg::Roi& boxA, double sxA, double syA, const wtimg::Roi& placeA) {
  const double x = boxA.left(), y = boxA.top(), w = boxA.width(), h = boxA.height();
  auto cut = [](double valueA) { return std::int64_t(std::trunc(std::clamp(valueA, -1e15, 1e15))); };
  const std::int64_t left = cut(x * sxA + 0.5 + placeA.left());
  const std::int64_t top = cut(y * syA + 0.5 + placeA.top());
  const std::int64_t width = cut(sxA * (x + w - 1) + placeA.left() + 0.5) - left + 1;
  const std::int64_t height = cut(syA * (y + h - 1) + placeA.top() + 0.5) - top + 1;
  const std::int64_t limit = std::int64_t(1) << 31;
  if (std::abs(left) >= limit || std::abs(top) >= limit || width < 0 || height < 0 || width >= limit ||
      height >= limit)
    throwError("mapped box (" + std::to_string(left) + ", " + std::to_string(top) + ", " + std::to_string(width) +
                   ", " + std::to_string(height) + ") is out of range.",
               nullptr, {.function = roiMappingFunctionC});
  return wtimg::Roi(int(left), int(top), unsigned(width), unsigned(height));
}

// The box of the listed nodes; every index must name a node.
wtimg::Roi nodeBox(const std::vector<wtimg::Point2DT<int>>& nodesA, const std::vector<unsigned>& indicesA,
                   const char* listA) {
  int minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool first = true;
  for (unsigned index : indicesA) {
    if (index >= nodesA.size())
      throwError(std::string(listA) + " node index " + std::to_string(index) + " is not below the graph's " +
                     std::to_string(nodesA.size()) + " nodes.",
                 nullptr, {.function = roiMappingFunctionC});
    const wtimg::Point2DT<int>& p = nodesA[index];
    minX = first ? p.x : std::min(minX, p.x);
    minY = first ? p.y : std::min(minY, p.y);
    maxX = first ? p.x : std::max(maxX, p.x);
    maxY = first ? p.y : std::max(maxY, p.y);
    first = false;
  }
  return wtimg::Roi(minX, minY, unsigned(std::int64_t(maxX) - minX + 1), unsigned(std::int64_t(maxY) - minY + 1));
}

// The current box; for a graph with depth values the box of the unrotated
// graph centred on it (the angles are restored afterwards).
wtimg::Roi faceBox(kqegm::MatchGraph2D& graphA) {
  const wtimg::Roi current = graphA.getCurrentBoundingBox();
  if (graphA.currentDepthValuesVec().empty()) return current;
  const float xAngle = graphA.xAngle(), yAngle = graphA.yAngle(), zAngle = graphA.zAngle();
  graphA.setXAngle(0);
  graphA.setYAngle(0);
  graphA.setZAngle(0);
  wtimg::Roi upright;
  try {
    graphA.updateCurrentPositions();
    upright = graphA.getCurrentBoundingBox();
  } catch (...) {
    graphA.setXAngle(xAngle);
    graphA.setYAngle(yAngle);
    graphA.setZAngle(zAngle);
    throw;
  }
  graphA.setXAngle(xAngle);
  graphA.setYAngle(yAngle);
  graphA.setZAngle(zAngle);
  graphA.updateCurrentPositions();
  const int x = kqutl::pixelRound(current.left() + current.width() / 2.0 - upright.width() / 2.0);
  const int y = kqutl::pixelRound(current.top() + current.height() / 2.0 - upright.height() / 2.0);
  return wtimg::Roi(x, y, upright.width(), upright.height());
}

}  // namespace

std::span<const Attribute<RoiInOriginalImage>> RoiInOriginalImage::attributes() {
  static constexpr Attribute<RoiInOriginalImage> rowsC[] = {
      {"graphId", &RoiInOriginalImage::graphIdM},
      {"outputRoiId", &RoiInOriginalImage::outputRoiIdM},
      {"outputLeftEyeRoiId", &RoiInOriginalImage::leftEyeRoiIdM},
      {"outputRightEyeRoiId", &RoiInOriginalImage::rightEyeRoiIdM},
      {"mouthRoiId", &RoiInOriginalImage::mouthRoiIdM},
      {"leftEyeIndices", &RoiInOriginalImage::readLeftEyeIndices},
      {"rightEyeIndices", &RoiInOriginalImage::readRightEyeIndices},
      {"mouthIndices", &RoiInOriginalImage::readMouthIndices},
  };
  return rowsC;
}

void RoiInOriginalImage::readLeftEyeIndices(const char* valueA) {
  leftEyeIndicesM = indexList(valueA, false);
}

void RoiInOriginalImage::readRightEyeIndices(const char* valueA) {
  rightEyeIndicesM = indexList(valueA, true);
}

void RoiInOriginalImage::readMouthIndices(const char* valueA) {
  mouthIndicesM = indexList(valueA, false);
}

float RoiInOriginalImage::run() {
  wtimg::Roi* output = dataM->getRoiById(outputRoiIdM);
  kqegm::Graph* graph = dataM->getGraphById(graphIdM);
  auto* match = graph->graphType() == kqegm::graphTypeMatch2D || graph->graphType() == kqegm::graphTypeMatch3D
                    ? dynamic_cast<kqegm::MatchGraph2D*>(graph)
                    : nullptr;
  if (match == nullptr)
    throwError("graph " + graphIdM + " of type " + std::to_string(int(graph->graphType())) + " is not a match graph.",
               nullptr, {.function = roiMappingFunctionC});
  const kqegm::DisplayGraph& display = match->displayGraph();
  if (display.imageWidth() == 0 || display.imageHeight() == 0)
    throwError("display graph image size " + std::to_string(display.imageWidth()) + "x" +
                   std::to_string(display.imageHeight()) + " is empty.",
               nullptr, {.function = roiMappingFunctionC});
  const wtimg::Roi face = faceBox(*match);
  const wtimg::Roi place = display.roi();
  const double sx = float(place.width()) / float(display.imageWidth());
  const double sy = float(place.height()) / float(display.imageHeight());
  const std::vector<wtimg::Point2DT<int>>& nodes = match->nodePosVec();
  // Every list and region is checked before any region changes.
  const struct {
    const std::vector<unsigned>& indices;
    const std::string& roiId;
    const char* name;
  } parts[] = {{rightEyeIndicesM, rightEyeRoiIdM, "right eye"},
               {leftEyeIndicesM, leftEyeRoiIdM, "left eye"},
               {mouthIndicesM, mouthRoiIdM, "mouth"}};
  wtimg::Roi boxes[3];
  wtimg::Roi* targets[3] = {nullptr, nullptr, nullptr};
  for (int i = 0; i < 3; ++i) {
    if (parts[i].indices.empty()) continue;
    targets[i] = dataM->getRoiById(parts[i].roiId);
    boxes[i] = mapBox(nodeBox(nodes, parts[i].indices, parts[i].name), sx, sy, place);
  }
  *output = mapBox(face, sx, sy, place);
  for (int i = 0; i < 3; ++i)
    if (targets[i] != nullptr) *targets[i] = boxes[i];
  return 1.0f;
}

float RoiInOriginalImage::execute() {
  const std::string head = "RoiInOriginalImage::execute() : \nroiId   : " + outputRoiIdM + "\ngraphId : " + graphIdM;
  try {
    return run();
  } catch (const kqxcp::Exception& e) {
    kqntc::error << head << "\nkqxcp::Exception caught!\n\n" << detail::fullText(e) << kqntc::notify;
  } catch (...) {
    kqntc::error << head << "\nunknown exception caught!\n" << kqntc::notify;
  }
  return 1.0f;
}

}  // namespace kqcmd
