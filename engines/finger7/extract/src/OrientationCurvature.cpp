/*
 * Measures how much the ridge orientation turns around each level 3 block. MeasureAxisBends
 * compares a block with the ring sectors ahead of and behind it and writes a flow and a curvature
 * plane; MarkFlowBends and CarryCurvatureDown then run on the codex in that order, and the flow
 * planes are released last.
 */
#include "wizard77/OrientationCurvature.h"

#include <string>

#include "finger7/AngleRoot.h"
#include "wizard77/Angles.h"
#include "wizard77/CurvaturePlanes.h"
#include "wizard77/DirectionalPlanes.h"
#include "wizard77/OrientationPyramid.h"
#include "wizard77/OrientationTracing.h"
#include "wizard77/RingSectors.h"
#include "wizard77/SectorAccumulator.h"

namespace wizard77 {

namespace {

std::uint8_t* RequireCurvaturePlane(Codex& codex, std::int32_t key) {
  std::uint8_t* plane = codex.FindWorkBuffer(3, key);
  if (plane == nullptr) codex.Fail(kMissingPlane, "stage 13 needs plane " + std::to_string(key) + " at level 3");
  return plane;
}

// Half angle of a sector's vector sum; the block's own orientation where
// both sums are 0.
std::int32_t SideOrientation(std::int32_t x, std::int32_t y, std::int32_t own) {
  return x == 0 && y == 0 ? own : finger7::AngleOfVector(x, y) / 2;
}

}  // namespace

void MeasureAxisBends(Codex& codex) {
  std::uint8_t* orientation = RequireCurvaturePlane(codex, kPlaneSmoothOrientation);
  std::uint8_t* strength = RequireCurvaturePlane(codex, kPlaneWorkingStrength);
  std::uint8_t* flow = codex.AcquireWorkBuffer(3, kPlaneFlow);
  std::uint8_t* curvature = codex.AcquireWorkBuffer(3, kPlaneCurvature);
  const std::int32_t w = codex.LevelWidth(3), h = codex.LevelHeight(3);
  SectorAccumulator sectors(codex, 1);
  LoadCosineWeights(sectors, codex);
  for (std::int32_t i = 0; i < w * h; ++i) {
    const std::int32_t own = orientation[i];
    AccumulateRing(codex, sectors, RingSum::AxisVectors, 3, i % w, i / w, kCurvatureRingClass, orientation, strength);
    const std::int32_t ahead = SideOrientation(sectors.x[0], sectors.y[0], own);
    const std::int32_t behind = SideOrientation(sectors.x[4], sectors.y[4], own);
    const bool turnsAhead = AngleDiffAxial(ahead, own) - AngleDiffAxial(behind, own) > 0;
    // The direction at right angles to the axis spans a full circle, so it is halved to fit a
    // byte: own = 40 gives 130, stored as 65, or -50, taken as 310 and stored as 155.
    flow[i] = static_cast<std::uint8_t>(NormaliseAngle360(turnsAhead ? own + 90 : own - 90) / 2);
    // Each distance is at most 90, so the sum fits a byte: own 40, behind 25 and ahead 50 give 15
    // + 10 = 25.
    curvature[i] = static_cast<std::uint8_t>(AxialAngleDistance(own, behind) + AxialAngleDistance(own, ahead));
  }
}

void MeasureOrientationCurvature(Codex& codex) {
  if (codex.FindWorkBuffer(3, kPlaneSmoothOrientation) == nullptr) BuildOrientationVectorPyramid(codex);
  codex.BeginStage(kStageOrientationCurvature);
  MeasureAxisBends(codex);
  MarkFlowBends(codex);
  CarryCurvatureDown(codex);
  for (std::int32_t level = 3; level >= 1; --level) codex.ReleaseWorkBuffer(level, kPlaneFlow);
}

}  // namespace wizard77
