#include "CvaImage/Image.h"
#include "core/Throw.h"
#include "Matrix/TriangleWarp"
#include "MatrixSupport.h"

namespace wtmtx {

using detail::raise;

namespace {
constexpr const char* multiViewSourceC = "Matrix/src/MultiView";
}

MultiView::MultiView() = default;
MultiView::~MultiView() = default;

void MultiView::init(const Matrix& trianglesA, const std::map<std::string, HomCoordinates3d>& posesA, int widthA,
                     int heightA, float edgeToleranceA, float depthToleranceA, int inpaintMethodA,
                     float inpaintRadiusA, int dilationWidthA) {
  // Built aside, so that a failing pose leaves the earlier poses in place.
  std::map<std::string, std::unique_ptr<TriangleWarp>> poses;
  for (const auto& [name, vertices] : posesA) {
    auto warp = std::make_unique<TriangleWarp>();
    warp->init(trianglesA, vertices, widthA, heightA, 1, edgeToleranceA, depthToleranceA, true, inpaintMethodA,
               inpaintRadiusA, dilationWidthA);
    poses.emplace(name, std::move(warp));
  }
  widthM = widthA;
  heightM = heightA;
  edgeToleranceM = edgeToleranceA;
  depthToleranceM = depthToleranceA;
  posesM = std::move(poses);
  sourceM.initializedM = false;  // placed on the earlier mesh
  initializedM = true;
}

void MultiView::checkInitialized(std::source_location whereA) const {
  if (!initializedM) kqxcp::throwError("MultiView uninitialized", nullptr, {.source = multiViewSourceC}, whereA);
}

void MultiView::setSrcVertices(const HomCoordinates3d& verticesA) {
  checkInitialized();
  if (posesM.empty()) raise("MultiView has no pose to take the triangles from", multiViewSourceC);
  sourceM.init(posesM.begin()->second->trianglesM, verticesA, widthM, heightM, 1, edgeToleranceM, depthToleranceM,
               true, 0, 0, 0);
}

TriangleWarp& MultiView::poseWarp(const std::string& poseA, std::source_location whereA) const {
  auto found = posesM.find(poseA);
  if (found == posesM.end()) raise("Uninitialized pose " + poseA, multiViewSourceC, whereA);
  return *found->second;
}

const TriangleWarp& MultiView::pose(const std::string& poseA) const {
  return poseWarp(poseA);
}

void MultiView::warpImage(const wtimg::Image& srcA, wtimg::Image& dstA, unsigned char fillA,
                          const std::string& poseA) {
  TriangleWarp& target = poseWarp(poseA);
  if (!sourceM.initialized()) raise("source vertices not set", multiViewSourceC);
  target.warpInto(srcA, sourceM, dstA, fillA);
}

void MultiView::setDstLandmarkSet(int indexA, const HomCoordinates3d& landmarksA, const std::string& poseA) {
  const TriangleWarp& placed = poseWarp(poseA);
  if (indexA != 0) raise("landmark set " + std::to_string(indexA) + " requested; poses hold set 0 only",
          multiViewSourceC);
  HomCoordinates3d barycentric;
  Matrix triangles;
  placed.locatePoints(landmarksA, barycentric, triangles);
  for (auto& [name, warp] : posesM) warp->setLandmarkSet(0, barycentric.coordinates(), triangles);
}

const Matrix& MultiView::dstLandmarkSet(int indexA, const std::string& poseA) const {
  const TriangleWarp& placed = poseWarp(poseA);
  if (indexA != 0) raise("landmark set " + std::to_string(indexA) + " requested; poses hold set 0 only",
          multiViewSourceC);
  return placed.landmarkSet(0);
}

}  // namespace wtmtx
