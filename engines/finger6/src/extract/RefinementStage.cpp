/*
 * Turns the filled level-3 orientations into refined ridge orientations from a chosen level up to
 * level 3, and records how far four directional estimates contradict the filled value.
 * RunRefinementStage gathers the inputs, RefinementBlocks scores each level-3 block by its level-0
 * gradients and stores a vector for it, and OrientDownPyramid carries the vectors to finer levels,
 * averaging along the local orientation. The gradients and the magnitude reference come from the
 * reliability stage through the codex. The gradients are released at the end, so they have to be
 * written again before another run.
 */
#include <algorithm>
#include <array>

#include "finger6/extract/Codex.h"
#include "finger6/extract/FixedPoint.h"
#include "finger6/extract/ReliabilityStage.h"
#include "finger6/extract/SingularStages.h"
#include "finger6/extract/Walks.h"
#include "GradientAgreement.h"

namespace finger6 {
namespace {

constexpr int kRefinementLevel = 3;

// 90 N / (P + N) of the four directional estimates against the orientation.
std::uint8_t Disagreement(const std::array<const std::uint8_t*, 4>& estimates,
                          const std::array<const std::uint8_t*, 4>& responses, std::uint8_t orientation, int i) {
  // The angle is doubled before the cosine, so an estimate less than 45 degrees from the
  // orientation adds to pos and one further off adds to neg, each in proportion to its response.
  std::int64_t pos = 0, neg = 0;
  for (int k = 0; k < 4; ++k) {
    const std::int32_t d = AcuteAngleBetween(estimates[k][i], orientation);
    const std::int32_t r = Round13(static_cast<std::int64_t>(responses[k][i]) * Cos8192(2 * d));
    (r > 0 ? pos : neg) += r > 0 ? r : -r;
  }
  // With no response at all both sums are 0; the divisor 1 then gives a disagreement of 0 instead
  // of a division by zero.
  const std::int64_t den = pos + neg == 0 ? 1 : pos + neg;
  // Rounds to the nearest integer: two equal sums of 100 give (18000 + 200) / 400 = 45, and purely
  // contrary responses give 90.
  return static_cast<std::uint8_t>((2 * 90 * neg + den) / (2 * den));
}

void CheckRefinementInputs(Codex& codex) {
  codex.RequireWorkBuffers(kRefinementLevel,
                           {WorkKey::FilledOrientation, WorkKey::CandidateType, WorkKey::CandidateDirection,
                            WorkKey::DirectionAngle, WorkKey::DirectionAngle + 1, WorkKey::DirectionAngle + 2,
                            WorkKey::DirectionAngle + 3, WorkKey::DirectionResponse, WorkKey::DirectionResponse + 1,
                            WorkKey::DirectionResponse + 2, WorkKey::DirectionResponse + 3});
  codex.RequireWorkBuffers(0, {WorkKey::KeptGradientAngle, WorkKey::KeptGradientWeight});
}

// The curves of the gradient weights on the reliability stage's reference.
AgreementTerms RefinementCurves(Codex& codex) {
  static constexpr std::array<CurvePoint, 3> kPoints{{{9, 0}, {60, 90}, {255, 255}}};
  // GradientWeights divides by its reference, so the clamp keeps 0 out; 256 is the largest value
  // that a byte percentile plus 1 can reach.
  return WeightCurves(codex.tone, std::clamp(codex.magnitudeReference, 1, 256), kPoints);
}

// Slots below the lowest level stay null. A byte of vx or vy holds the component plus 127, so 127
// stands for zero.
struct RefinedVectors {
  std::array<std::uint8_t*, kLevels> vx{}, vy{}, orientation{};
};

// Each level-3 block's disagreement and refined vector from the agreement
// of its level-0 gradients. Each block adds its level-0 pixels itself (row
// by row) and stores its results; the pass walks no fine pixels.
void RefinementBlocks(Codex& codex, const AgreementTerms& terms, const std::uint8_t* dir, const std::uint8_t* mag,
                      const RefinedVectors& v, std::uint8_t* disagreement) {
  const Level& g0 = codex.level(0);
  const int w0 = g0.width, h0 = g0.height;
  const int w3 = codex.level(kRefinementLevel).width;
  const std::uint8_t* filled = codex.FindWorkBuffer(kRefinementLevel, WorkKey::FilledOrientation);
  const std::uint8_t* type = codex.FindWorkBuffer(kRefinementLevel, WorkKey::CandidateType);
  const std::uint8_t* candDir = codex.FindWorkBuffer(kRefinementLevel, WorkKey::CandidateDirection);
  std::array<const std::uint8_t*, 4> estimates{}, responses{};
  for (int k = 0; k < 4; ++k) {
    estimates[k] = codex.FindWorkBuffer(kRefinementLevel, WorkKey::DirectionAngle + k);
    responses[k] = codex.FindWorkBuffer(kRefinementLevel, WorkKey::DirectionResponse + k);
  }
  const int side = codex.level(kRefinementLevel).scale;
  codex.RunBlockPass(
      0, kRefinementLevel, 0,
      [&](int x, int y, bool) {
        const int i = y * w3 + x;
        disagreement[i] = Disagreement(estimates, responses, filled[i], i);
        // The reference is perpendicular to the orientation o chosen below. Types 1 and 2 take the
        // candidate direction, stored as half its degrees; the others turn the filled orientation
        // by 90, so 170 becomes 260.
        const std::int32_t reference =
            NormaliseAngle((type[i] == 1 || type[i] == 2) ? 2 * candDir[i] : filled[i] + 90);
        const auto start = codex.FineBlockStart(kRefinementLevel, 0, x, y);
        BlockAgreement block;
        terms.AddBlock(block, dir, mag, w0, h0, start.x, start.y, side, reference);
        // Level 3 keeps the filled value even where the vector below follows the candidate
        // direction, and OrientDownPyramid picks its averaging weights by this byte.
        v.orientation[kRefinementLevel][i] = filled[i];
        std::int32_t o = filled[i], q = 90;
        if (type[i] == 1 || type[i] == 2) {
          o = 2 * candDir[i] + 90;
          q = type[i] == 1 ? 85 : 90;
        } else if (type[i] == 8) {
          q = 75;
        }
        StoreVector(block.Reliability(q), o, v.vx[kRefinementLevel][i], v.vy[kRefinementLevel][i]);
        return false;
      },
      [](int, int, bool) {}, [](int, int, bool) {});
}

// Down the pyramid to the lowest level, then the lowest level on itself:
// the mean along the orientation inside the margin, the border carried as is.
void OrientDownPyramid(Codex& codex, int lowest, const RefinedVectors& v) {
  const std::array<OrientedWeights, 256>& oriented = OrientedWeightsByByte();
  auto vectorAt = [&](int k, int x, int y, bool inside, std::int32_t& bx, std::int32_t& by) {
    const int w = codex.level(k).width, i = y * w + x;
    if (inside) {
      // The mean reads the neighbours on both sides of the pixel, which exist only inside the
      // margin. It works on the biased bytes, and the 127 comes off afterwards.
      const OrientedWeights& weights = oriented[v.orientation[k][i]];
      bx = weights.Mean(v.vx[k] + i, w) - 127;
      by = weights.Mean(v.vy[k] + i, w) - 127;
    } else {
      bx = v.vx[k][i] - 127;
      by = v.vy[k][i] - 127;
    }
  };
  PassDownPyramid(codex, kRefinementLevel, lowest, [&](int k, const FineQuads& quads, int x, int y, bool inside) {
    std::int32_t bx = 0, by = 0;
    vectorAt(k, x, y, inside, bx, by);
    const int i = quads.Start(x, y);
    // The vectors lie at twice the orientation, hence the halving. This lets 179 and 1 degrees,
    // held as 358 and 2, average to 0 and not to 90.
    quads.Fill(v.orientation[k - 1], i, static_cast<std::uint8_t>(VectorDirection(bx, by) / 2));
    // The next step reads these vectors at level k - 1, so the levels have to run from coarse to
    // fine.
    quads.Fill(v.vx[k - 1], i, ClampByte(bx + 127));
    quads.Fill(v.vy[k - 1], i, ClampByte(by + 127));
  });
  const int wl = codex.level(lowest).width;
  // Border pixels keep the orientation filled in from the level above, or the filled orientation
  // when the lowest level is 3. Writing in place does not disturb the means: neighbours are read
  // from vx and vy, and the orientation only at the pixel itself.
  codex.RunLevelPass(1, lowest, [&](int x, int y, bool inside) {
    if (inside) {
      std::int32_t bx = 0, by = 0;
      vectorAt(lowest, x, y, true, bx, by);
      v.orientation[lowest][y * wl + x] = static_cast<std::uint8_t>(VectorDirection(bx, by) / 2);
    }
  });
}

}  // namespace

void RunRefinementStage(Codex& codex, int lowest) {
  // The check of the inputs comes after this, so a codex that has no filled orientation yet gets
  // one made first.
  if (codex.FindWorkBuffer(kRefinementLevel, WorkKey::FilledOrientation) == nullptr) {
    RunOrientationFillStage(codex, 1);
  }
  CheckRefinementInputs(codex);
  // Level 3 is where the vectors start, so a larger request such as 5 is treated as 3, and a
  // negative one as 0.
  lowest = std::clamp(lowest, 0, kRefinementLevel);
  codex.BeginStage(StageStamp::Refinement);
  const Level& g0 = codex.level(0);
  std::uint8_t* dir = codex.AcquireOverwrittenBuffer(0, WorkKey::ScratchD);
  std::uint8_t* mag = codex.AcquireOverwrittenBuffer(0, WorkKey::ScratchC);
  std::copy_n(codex.FindWorkBuffer(0, WorkKey::KeptGradientAngle), g0.pixels, dir);
  std::copy_n(codex.FindWorkBuffer(0, WorkKey::KeptGradientWeight), g0.pixels, mag);
  const AgreementTerms terms = RefinementCurves(codex);

  std::uint8_t* disagreement = codex.AcquireWorkBuffer(kRefinementLevel, WorkKey::Disagreement);
  RefinedVectors v;
  for (int k = lowest; k <= kRefinementLevel; ++k) {
    v.vx[k] = codex.AcquireWorkBuffer(k, WorkKey::ScratchA);
    v.vy[k] = codex.AcquireWorkBuffer(k, WorkKey::ScratchB);
    v.orientation[k] = codex.AcquireWorkBuffer(k, WorkKey::RidgeOrientation);
  }
  RefinementBlocks(codex, terms, dir, mag, v, disagreement);
  OrientDownPyramid(codex, lowest, v);

  for (int k = lowest; k <= kRefinementLevel; ++k) {
    codex.ReleaseWorkBuffer(k, WorkKey::ScratchA);
    codex.ReleaseWorkBuffer(k, WorkKey::ScratchB);
  }
  // The kept gradients go together with their scratch copies, as the blocks were their last use in
  // this stage.
  for (int key : {WorkKey::ScratchC, WorkKey::ScratchD, WorkKey::KeptGradientAngle, WorkKey::KeptGradientWeight}) {
    codex.ReleaseWorkBuffer(0, key);
  }
}

}  // namespace finger6
