/*
 * Refines the curvature plane at level 3 and carries it down to level 1. MarkFlowBends drops
 * curvature where the flow directions spread too far and writes a side flag for every pixel.
 * CarryCurvatureDown needs both planes at level 3, so it has to run after them.
 */
#include "wizard77/CurvaturePlanes.h"

#include <string>

#include "wizard77/Angles.h"
#include "wizard77/SectorAccumulator.h"

namespace wizard77 {

void BuildFlowWeights(HistogramTables& tables) {
  tables.BuildOddAngleCurve(kFlowWeightCurve);
  tables.SmoothAngleTable(1);
  for (auto& entry : tables.angle) entry *= 2;
}

void MarkFlowBends(Codex& codex) {
  std::uint8_t* flow = codex.FindWorkBuffer(3, kPlaneFlow);
  std::uint8_t* orientation = codex.FindWorkBuffer(3, kPlaneSmoothOrientation);
  std::uint8_t* curvature = codex.FindWorkBuffer(3, kPlaneCurvature);
  if (flow == nullptr || orientation == nullptr || curvature == nullptr)
    codex.Fail(kMissingPlane, "flow bend test needs planes 240, 36 and 49 at level 3");
  std::uint8_t* side = codex.AcquireWorkBuffer(3, kPlaneCurvatureSide);
  BuildFlowWeights(codex.histogram);
  // The terms are built from the histogram's angle table, so the weights must be in place first.
  const SectorAngleTerms terms(codex.histogram);
  const std::int32_t w = codex.LevelWidth(3), h = codex.LevelHeight(3);
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      const std::int32_t i = y * w + x;
      if (LeastSectorAngleMean(codex, terms, flow, 3, x, y, 0) > kFlowSpreadLimit) curvature[i] = 0;
      // Flow is doubled before the comparison, so a flow byte of 45 counts as 90 against the
      // orientation. A difference of 0 falls on side 1.
      side[i] = AngleDiffSigned(2 * flow[i], orientation[i]) >= 0 ? 1 : 0;
    }
}

void CarryCurvatureDown(Codex& codex) {
  // Coarse to fine matters: the planes written at level 2 are the source for level 1.
  for (std::int32_t coarseLevel = 3; coarseLevel >= 2; --coarseLevel) {
    const std::int32_t level = coarseLevel - 1;
    const std::uint8_t* coarseSide = codex.FindWorkBuffer(coarseLevel, kPlaneCurvatureSide);
    const std::uint8_t* coarseCurvature = codex.FindWorkBuffer(coarseLevel, kPlaneCurvature);
    if (coarseSide == nullptr || coarseCurvature == nullptr)
      codex.Fail(kMissingPlane, "curvature carry-down needs planes 48 and 49 at level " + std::to_string(coarseLevel));
    std::uint8_t* side = codex.AcquireWorkBuffer(level, kPlaneCurvatureSide);
    std::uint8_t* curvature = codex.AcquireWorkBuffer(level, kPlaneCurvature);
    std::uint8_t* copy = codex.AcquireWorkBuffer(level, kPlaneCurvatureCopy);
    const std::int32_t cw = codex.LevelWidth(coarseLevel), w = codex.LevelWidth(level), h = codex.LevelHeight(level);
    for (std::int32_t y = 0; y < h; ++y)
      for (std::int32_t x = 0; x < w; ++x) {
        // Each coarse pixel covers a 2 x 2 block, so (5, 3) reads coarse (2, 1). Coarse sizes
        // round up, which keeps the last odd column and row in range.
        const std::int32_t c = (y >> 1) * cw + (x >> 1), i = y * w + x;
        side[i] = coarseSide[c];
        curvature[i] = copy[i] = coarseCurvature[c];
      }
    // Smoothing reads the copy, since the plane itself already holds new values for earlier
    // neighbours. The weights add up to 16 and the 8 rounds. Border pixels keep their carried
    // value, and the side flags are not smoothed.
    for (std::int32_t y = 1; y < h - 1; ++y)
      for (std::int32_t x = 1; x < w - 1; ++x) {
        const std::uint8_t* m = copy + y * w + x;
        const std::int32_t corners = m[-w - 1] + m[-w + 1] + m[w - 1] + m[w + 1];
        const std::int32_t edges = m[-w] + m[w] + m[-1] + m[1];
        curvature[y * w + x] = static_cast<std::uint8_t>((corners + 2 * edges + 4 * m[0] + 8) >> 4);
      }
  }
  for (std::int32_t level = 3; level >= 1; --level) codex.ReleaseWorkBuffer(level, kPlaneCurvatureCopy);
}

}  // namespace wizard77
