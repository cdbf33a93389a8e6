// Runs the extraction stages from 2 on, with the stage-3 block planes (32,
// 33, 112, 113) and the per-direction copies written by the test.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "StageTestSupport.h"
#include "wizard77/Angles.h"
#include "wizard77/DirectionalPlanes.h"
#include "wizard77/IntegralDetection.h"
#include "wizard77/IntegralDirections.h"
#include "wizard77/OrientationCompletion.h"
#include "wizard77/ReliableRegion.h"
#include "wizard77/StrengthPeaks.h"

namespace wizard77::stagetest {

// Block orientation and strength written in place of stage 3's.
struct BlockField {
  std::function<int(int, int)> orientation;  // at the block centre (level-0 x, y)
  std::function<int(int, int)> strength = [](int, int) { return 120; };
};

// Stage 2 on the extractor's plane 0, then the block planes of field and the
// analysis flag planes of levels 0..3.
inline void WriteStageThreePlanes(Codex& codex, const BlockField& field) {
  BuildDirectionalPlanes(codex);
  const int w3 = codex.LevelWidth(3), h3 = codex.LevelHeight(3);
  for (int level = 0; level < 4; ++level) {
    std::uint8_t* flags = codex.AcquireWorkBuffer(level, kPlaneBlockFlags);
    std::fill(flags, flags + codex.LevelPixels(level), 0);
  }
  std::uint8_t* planes[4] = {codex.AcquireWorkBuffer(3, kPlaneWorkingOrientation),
                             codex.AcquireWorkBuffer(3, kPlaneBlockOrientation),
                             codex.AcquireWorkBuffer(3, kPlaneChosenStrength), codex.AcquireWorkBuffer(3, 113)};
  for (int by = 0; by < h3; ++by)
    for (int bx = 0; bx < w3; ++bx) {
      const int i = by * w3 + bx;
      planes[0][i] = planes[1][i] =
          static_cast<std::uint8_t>(NormaliseAngle180(field.orientation(8 * bx + 4, 8 * by + 4)));
      planes[2][i] = planes[3][i] = static_cast<std::uint8_t>(std::clamp(field.strength(8 * bx + 4, 8 * by + 4), 0, 255));
    }
  for (int p = 0; p < 4; ++p) {
    std::uint8_t* o = codex.AcquireWorkBuffer(3, kPlaneKeptOrientation + p);
    std::uint8_t* s = codex.AcquireWorkBuffer(3, kPlaneKeptScore + p);
    std::copy(planes[0], planes[0] + w3 * h3, o);
    std::copy(planes[2], planes[2] + w3 * h3, s);
  }
}

}  // namespace wizard77::stagetest
