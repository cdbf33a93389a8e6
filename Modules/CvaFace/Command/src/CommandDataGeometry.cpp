// Face geometry of the registry: the face region from the eyes and the clip
// polygon (convex hull) of a graph's nodes.
#include "Command/CommandData.h"

#include "Command/EngineServices.h"
#include "Command/CommandError.h"

#include "CvaImage/Geometry.h"
#include "core/Notification.h"
#include "core/StringUtils.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace kqcmd {
namespace {
constexpr const char* revisionC = "$Revision: 1.52 $";

// The angle between v and w in radians (0 when either is null); products in
// 128 bits, so no coordinate difference of ints overflows.
double angleBetween(std::int64_t vxA, std::int64_t vyA, std::int64_t wxA, std::int64_t wyA) {
  using Wide = __int128;
  const Wide vv = Wide(vxA) * vxA + Wide(vyA) * vyA;
  const Wide ww = Wide(wxA) * wxA + Wide(wyA) * wyA;
  if (vv == 0 || ww == 0) return 0.0;
  const double p = double(vv) * double(ww);
  double c = double(Wide(vxA) * wxA + Wide(vyA) * wyA) / std::sqrt(p);
  c = std::clamp(c, -1.0, 1.0);
  return std::acos(c);
}

}  // namespace

wtimg::Roi CommandData::calculateRoiFromEyes(const wtimg::Point2DT<int>& leftEyeA,
                                             const wtimg::Point2DT<int>& rightEyeA) const {
  if (factorsM.fHeight == 0.0f || factorsM.fTop == 0.0f || factorsM.fLeft == 0.0f) {
    // Named as callers and logs know it.
    throwError("CommandData::calculateRoiFromFaceData : factors are not set", revisionC,
               {.function = "kqcmd::CommandData::calculateRoiFromFaceData"});
  }
  const float lx = float(leftEyeA.x);
  const float ly = float(leftEyeA.y);
  const float dx = float(rightEyeA.x) - lx;
  const float dy = float(rightEyeA.y) - ly;
  const float cx = lx + 0.5f * dx;
  const float cy = ly + 0.5f * dy;
  const float d = std::sqrt(dx * dx + dy * dy);
  const double left = double(cx) - 0.5 * double(d) - double(d) * double(factorsM.fLeft);
  const double top = double(cy) - double(d) * double(factorsM.fTop);
  const double width = (2.0 * double(factorsM.fLeft) + 1.0) * double(d);
  const double height = double(d) * double(factorsM.fHeight);
  return wtimg::Roi(kqutl::pixelRound(left), kqutl::pixelRound(top), unsigned(kqutl::pixelRound(width)),
                    unsigned(kqutl::pixelRound(height)));
}

double CommandData::relAngle(int vxA, int vyA, int axA, int ayA, int bxA, int byA) {
  return angleBetween(vxA, vyA, std::int64_t(axA) - bxA, std::int64_t(ayA) - byA);
}

std::vector<int> CommandData::calculateClipNodesIdx(const std::vector<wtimg::Point2DT<int>>& nodesA) {
  const int n = int(nodesA.size());
  std::vector<int> hull;
  if (n < 1) {
    kqntc::warning << "CommandData::calculateClipNodes(...)\nThe graph has no nodes! Operation aborted!"
                   << kqntc::notify;
    return hull;
  }
  int start = 0;
  for (int i = 1; i < n; ++i) {
    if (nodesA[i].y < nodesA[start].y) start = i;
  }
  wtimg::Point2DT<int> q = nodesA[start];
  std::int64_t vx = 1;
  std::int64_t vy = 0;
  // Each step moves to another position on the hull; n + 1 steps bound the
  // walk whatever the input.
  for (int step = 0; step <= n; ++step) {
    double best = DBL_MAX;
    int chosen = -1;
    for (int i = 0; i < n; ++i) {
      if (nodesA[i] == q) continue;
      const double a = angleBetween(vx, vy, std::int64_t(nodesA[i].x) - q.x, std::int64_t(nodesA[i].y) - q.y);
      if (a < best) {
        best = a;
        chosen = i;
      }
    }
    if (chosen < 0) {
      // All nodes at one position: the start node alone.
      hull.push_back(start);
      return hull;
    }
    hull.push_back(chosen);
    vx = std::int64_t(nodesA[chosen].x) - q.x;
    vy = std::int64_t(nodesA[chosen].y) - q.y;
    q = nodesA[chosen];
    if (q == nodesA[start]) break;
  }
  return hull;
}

std::vector<wtimg::Point2DT<int>> CommandData::getClipNodesByGraphId(const std::string& idA) {
  kqegm::Graph* graph = getGraphById(idA);
  const GraphSupport support = graphSupport();
  if (support.nodePositions == nullptr || support.imageWidth == nullptr || support.imageHeight == nullptr) {
    throwError("CommandData::getClipNodesByGraphId(id) : graph access is not available", revisionC);
  }
  const std::vector<wtimg::Point2DT<int>> nodes = support.nodePositions(*graph);
  const std::int64_t width = support.imageWidth(*graph);
  const std::int64_t height = support.imageHeight(*graph);
  std::vector<wtimg::Point2DT<int>> clip;
  for (int index : calculateClipNodesIdx(nodes)) {
    const wtimg::Point2DT<int>& p = nodes[std::size_t(index)];
    // Clamped into [0, W] x [0, H]; a negative coordinate becomes 0.
    clip.emplace_back(int(std::clamp<std::int64_t>(p.x, 0, width)), int(std::clamp<std::int64_t>(p.y, 0, height)));
  }
  return clip;
}

}  // namespace kqcmd
