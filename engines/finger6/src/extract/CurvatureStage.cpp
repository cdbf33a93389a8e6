/*
 * Measures how sharply ridges bend and to which side, first at level 3 and then copied down to the
 * lowest level asked for. TopCurvature compares each orientation with the mean orientations ahead
 * and behind, and clears the curvature where the bending directions around a pixel disagree.
 * CarryCurvatureDown spreads both planes over 2 x 2 blocks and smooths the curvature only.
 * RunCurvatureStage runs the refinement stage first if the orientations are missing, and owns the
 * order of acquiring and releasing planes.
 */
#include <algorithm>
#include <array>
#include <cstdlib>

#include "finger6/extract/Codex.h"
#include "finger6/extract/FixedPoint.h"
#include "finger6/extract/ReliabilityStage.h"
#include "finger6/extract/Walks.h"
#include "Bending.h"

namespace finger6 {
namespace {

constexpr int kCurvatureLevel = 3;

// The weights of the bending agreement from the angle curve.
BendWeights CurvatureBendWeights(ToneCurve& tone) {
  static constexpr std::array<CurvePoint, 3> kPoints{{{0, 0}, {42, 42}, {90, 90}}};
  tone.AngleCurveFromPoints(kPoints);
  tone.SmoothAngleTable(1);
  std::array<std::int32_t, 91> bendWeight{};
  for (int k = 0; k <= 90; ++k) {
    // The angle table is centred on index 90, so this reads the entries for angles 0..90, doubled.
    bendWeight[k] = 2 * tone.angleTable[90 + k];
  }
  return BendWeights(bendWeight);
}

// bend exists at the top level only, and copy only below it; entries of levels that are not
// acquired stay null.
struct CurvaturePlanes {
  std::uint8_t* bend;
  std::array<std::uint8_t*, kLevels> curvature{}, side{}, copy{};
};

// The top level's bending direction and curvature from the orientations
// ahead and behind; curvature dropped where the bending disagrees, and the
// side of the bend.
void TopCurvature(Codex& codex, const BendWeights& bendWeights, const CurvaturePlanes& p) {
  const Level& g3 = codex.level(kCurvatureLevel);
  const int w3 = g3.width;
  const std::uint8_t* orientation = codex.FindWorkBuffer(kCurvatureLevel, WorkKey::RidgeOrientation);
  const std::uint8_t* strength = codex.FindWorkBuffer(kCurvatureLevel, WorkKey::Strength);
  std::uint8_t* bend = p.bend;
  std::uint8_t* curvature = p.curvature[kCurvatureLevel];
  std::uint8_t* side = p.side[kCurvatureLevel];
  codex.RunLevelPass(0, kCurvatureLevel, [&](int x, int y, bool) {
    const int i = y * w3 + x;
    const std::int32_t o = orientation[i];
    const HalfMeans m = RingHalfMeans(codex, kCurvatureLevel, 0, x, y, orientation, strength);
    const std::int32_t o1 = m.ahead, o2 = m.behind;
    bend[i] = BendingDirection(o, o1, o2);
    // Two acute angles add up to at most 180, which fits a byte: orientation 90 with 100 ahead and
    // 75 behind gives 10 + 15 = 25.
    curvature[i] = static_cast<std::uint8_t>(AcuteAngleBetween(o, o2) + AcuteAngleBetween(o, o1));
  });

  // A second pass, because BendAgreement is handed the whole bend plane, which must be complete
  // before it is read.
  codex.RunLevelPass(0, kCurvatureLevel, [&](int x, int y, bool) {
    const int i = y * w3 + x;
    const std::int32_t b = bend[i];
    // A large value means disagreement here, so the curvature is dropped above 45.
    if (BendAgreement(codex, kCurvatureLevel, 0, x, y, bend, bendWeights) > 45) {
      curvature[i] = 0;
    }
    // The side is set even where the curvature was dropped. With orientation 60, a bend of 50
    // gives 40 and side 1, a bend of 20 gives -20 and side 0; zero counts as 1.
    side[i] = Wrap180(2 * b - orientation[i]) >= 0 ? 1 : 0;
  });
}

// Down the pyramid: each level takes the side and curvature of the block
// above, the curvature then smoothed inside the margin.
void CarryCurvatureDown(Codex& codex, int lowest, const CurvaturePlanes& p) {
  for (int k = kCurvatureLevel; k > lowest; --k) {
    const int wk = codex.level(k).width;
    const Level& f = codex.level(k - 1);
    // Set by the block callback and read by the pixel callback, so both must run in turn for each
    // block.
    std::uint8_t c = 0, s = 0;
    codex.RunBlockPass(
        0, k, k - 1,
        [&](int x, int y, bool) {
          c = p.curvature[k][y * wk + x];
          s = p.side[k][y * wk + x];
          return true;
        },
        [&](int fx, int fy, bool) {
          const int i = fy * f.width + fx;
          p.side[k - 1][i] = s;
          // The copy keeps the unsmoothed values, so the means below never read pixels already
          // smoothed. Border pixels keep the block value written here.
          p.curvature[k - 1][i] = p.copy[k - 1][i] = c;
        },
        [](int, int, bool) {});
    codex.RunLevelPass(1, k - 1, [&](int x, int y, bool inside) {
      if (inside) {
        p.curvature[k - 1][y * f.width + x] = static_cast<std::uint8_t>(BinomialMean3x3(p.copy[k - 1], f.width, x, y));
      }
    });
  }
}

}  // namespace

// With lowest at 3 only the top level is computed; values outside 0..3 are clamped.
void RunCurvatureStage(Codex& codex, int lowest) {
  if (codex.FindWorkBuffer(kCurvatureLevel, WorkKey::RidgeOrientation) == nullptr) {
    RunRefinementStage(codex, 1);
  }
  codex.RequireWorkBuffers(kCurvatureLevel, {WorkKey::Strength});
  lowest = std::clamp(lowest, 0, kCurvatureLevel);
  codex.BeginStage(StageStamp::Curvature);
  const BendWeights bendWeights = CurvatureBendWeights(codex.tone);

  CurvaturePlanes p{codex.AcquireWorkBuffer(kCurvatureLevel, WorkKey::ScratchA)};
  for (int k = lowest; k <= kCurvatureLevel; ++k) {
    p.curvature[k] = codex.AcquireWorkBuffer(k, WorkKey::Curvature);
    p.side[k] = codex.AcquireWorkBuffer(k, WorkKey::CurvatureSide);
    if (k < kCurvatureLevel) {
      p.copy[k] = codex.AcquireWorkBuffer(k, WorkKey::ScratchB);
    }
  }
  TopCurvature(codex, bendWeights, p);
  CarryCurvatureDown(codex, lowest, p);

  for (int k = lowest; k <= kCurvatureLevel; ++k) {
    codex.ReleaseWorkBuffer(k, WorkKey::ScratchA);
    codex.ReleaseWorkBuffer(k, WorkKey::ScratchB);
  }
}

}  // namespace finger6
