/*
 * Searches the level-3 orientation map for singular points and writes their number, type,
 * direction and curvature side. RunCandidateStage prepares two angle curves and drives one
 * Candidates object: round 0 scores bending, round 1 adds to that score and also assigns types,
 * and settling then thins and numbers the result. The rounds share the strength map, so they must
 * both be finished before the first settling. The scratch maps are released at the end, after
 * which the object's pointers to them must not be used.
 */
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "finger6/extract/Codex.h"
#include "finger6/extract/FixedPoint.h"
#include "finger6/extract/LineWalks.h"
#include "finger6/extract/SingularStages.h"
#include "finger6/extract/Stages.h"
#include "finger6/extract/Walks.h"
#include "Bending.h"
#include "CandidateMaps.h"

namespace finger6 {
namespace {

constexpr int kCandidateLevel = 3;
// Stays clear of real numbers, which end at kCandidateLimit - 1 = 239.
constexpr std::uint8_t kNoNumber = 255;
constexpr int kFloodPercent = 62;
constexpr int kCoreTurnLimit = 120;

// Half a turn of the orientation one way marks a core, the other way a delta, and a full turn a
// whorl; other sums give no candidate.
std::uint8_t TypeOfIndex(std::int32_t index) {
  switch (index) {
    case -180: return 8;
    case 180: return 2;
    case 360: return 1;
    default: return 0;
  }
}

// |2a - 2b| folded into 0..180.
std::int32_t DoubledGap(std::int32_t a, std::int32_t b) {
  // For a = 175 and b = 5 the doubled angles are 350 and 10, which lie 20 apart and not 340.
  const std::int32_t g = std::abs(NormaliseAngle(2 * a) - NormaliseAngle(2 * b));
  return g > 180 ? 360 - g : g;
}

// Works directly on pooled level-3 buffers and keeps a reference to curveB, so the codex buffers
// and that array must outlive its use.
class Candidates {
 public:
  Candidates(Codex& codex, const std::array<std::int32_t, 181>& curveB)
      : codex_(codex),
        g_(codex.level(kCandidateLevel)),
        w_(g_.width),
        curveB_(curveB),
        o33_(codex.FindWorkBuffer(kCandidateLevel, WorkKey::PreviousOrientation)),
        s114_(codex.FindWorkBuffer(kCandidateLevel, WorkKey::CleanedStrength)),
        number_(codex.AcquireWorkBuffer(kCandidateLevel, WorkKey::CandidateNumber)),
        type_(codex.AcquireWorkBuffer(kCandidateLevel, WorkKey::CandidateType)),
        dir_(codex.AcquireWorkBuffer(kCandidateLevel, WorkKey::CandidateDirection)),
        bend_(codex.AcquireWorkBuffer(kCandidateLevel, WorkKey::CurvatureSide)),
        strength_(codex.AcquireWorkBuffer(kCandidateLevel, WorkKey::ScratchA)),
        label_(codex.AcquireWorkBuffer(kCandidateLevel, WorkKey::ScratchB)) {
    const std::size_t n = static_cast<std::size_t>(g_.pixels);
    std::memset(number_, kNoNumber, n);
    std::memset(type_, 0, n);
    std::memset(dir_, 0, n);
    std::memset(label_, 0, n);
    // Border pixels keep this starting strength, since Round scores the inner pixels only.
    std::memset(strength_, 4, n);
  }

  void Round(int r, const BendWeights& weightA) {
    codex_.RunImagePass(kCandidateLevel, [&](int x, int y, bool) {
      const int i = y * w_ + x;
      const std::int32_t o = o33_[i];
      // Round 0 has only the means ahead and behind, not the sectors needed for an index, so it
      // sets no types.
      if (r == 0) {
        const HalfMeans m = RingHalfMeans(codex_, kCandidateLevel, r, x, y, o33_, s114_);
        bend_[i] = BendingDirection(o, m.ahead, m.behind);
        return;
      }
      const SectorSums s = SectorOrientations(codex_, kCandidateLevel, r, x, y, o33_, s114_);
      bend_[i] = BendingDirection(o, s.o[0], s.o[4]);
      if (x > 0 && y > 0 && x < g_.width - 1 && y < g_.height - 1) {
        type_[i] = TypeOfIndex(PoincareIndex(s.o.data()));
        if (type_[i] != 0) {
          dir_[i] = static_cast<std::uint8_t>(SingularPointDirection(s.o.data(), o, type_[i]));
        }
      }
    });
    // A loop of its own, because BendAgreement receives the whole bend_ map, which has to be
    // complete for this round first.
    for (int y = 1; y < g_.height - 1; ++y) {
      for (int x = 1; x < g_.width - 1; ++x) {
        const int i = y * w_ + x;
        strength_[i] = static_cast<std::uint8_t>(
            std::min(255, strength_[i] + BendAgreement(codex_, kCandidateLevel, r, x, y, bend_, weightA)));
      }
    }
  }

  // One maximum per blob, numbering, dilation and direction refinement.
  void Settle() {
    // Ends because each pass that reports a change has removed at least one candidate and none are
    // added.
    while (SuppressionPass()) {
    }
    Number();
    Dilate();
    Refine();
  }

 private:
  // Floods outwards from each candidate over strong pixels. If a candidate at least as strong is
  // reached, the starting one loses its type; the caller repeats this until nothing changes.
  bool SuppressionPass() {
    bool changed = false;
    std::vector<int> queue;
    for (int i = 0; i < g_.pixels; ++i) {
      if (!IsCandidateType(type_[i])) continue;
      // Labels run from 1 to 254 and then start again at 1, so 0 stays the mark of an unvisited
      // pixel.
      nextLabel_ = static_cast<std::uint8_t>(nextLabel_ % 254 + 1);
      const std::uint8_t label = nextLabel_;
      int best = i;
      std::int32_t peak = strength_[i];
      label_[i] = label;
      queue.assign(1, i);
      for (std::size_t head = 0; head < queue.size(); ++head) {
        const int px = queue[head] % w_, py = queue[head] / w_;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int qx = px + dx, qy = py + dy;
            if ((dx == 0 && dy == 0) || qx < 0 || qy < 0 || qx >= g_.width || qy >= g_.height) continue;
            const int q = qy * w_ + qx;
            // With a peak of 100 a neighbour of strength 61 stops the flood and 62 lets it pass.
            // The peak rises with the flood, so a climb to 200 raises the bar to 124.
            if (label_[q] == label || strength_[q] * 100 < kFloodPercent * peak) continue;
            const bool candidate = IsCandidateType(type_[q]);
            if (candidate && (type_[q] != type_[i] ||
                              (type_[i] == 2 && DoubledGap(dir_[q], dir_[i]) >= kCoreTurnLimit))) {
              continue;
            }
            label_[q] = label;
            peak = std::max<std::int32_t>(peak, strength_[q]);
            queue.push_back(q);
            if (candidate && strength_[q] >= strength_[best]) best = q;
          }
        }
      }
      if (best != i) {
        // The extra point keeps the winner ahead of candidates that had equal strength, unless it
        // is already at 255.
        strength_[best] = static_cast<std::uint8_t>(std::min(255, strength_[best] + 1));
        type_[i] = 0;
        changed = true;
      }
    }
    return changed;
  }

  // Numbers follow row order; candidates past the limit keep their type but get no number.
  void Number() {
    int next = 0;
    for (int i = 0; i < g_.pixels; ++i) {
      if (IsCandidateType(type_[i]) && next < kCandidateLimit) {
        number_[i] = static_cast<std::uint8_t>(next++);
      } else {
        number_[i] = kNoNumber;
      }
    }
  }

  void Dilate() {
    for (int y = 0; y < g_.height; ++y) {
      for (int x = 0; x < g_.width; ++x) {
        const int i = y * w_ + x;
        if (IsCandidateType(type_[i])) continue;
        int found = -1, count = 0;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int qx = x + dx, qy = y + dy;
            if ((dx == 0 && dy == 0) || qx < 0 || qy < 0 || qx >= g_.width || qy >= g_.height) continue;
            if (IsCandidateType(type_[qy * w_ + qx])) {
              found = qy * w_ + qx;
              ++count;
            }
          }
        }
        // A pixel touching two candidates belongs to neither. Bit 7 keeps new marks from counting
        // as candidates later in the scan, so growth stops at one pixel.
        if (count == 1) {
          number_[i] = number_[found];
          type_[i] = static_cast<std::uint8_t>(type_[found] | 0x80);
          dir_[i] = dir_[found];
        }
      }
    }
  }

  void Refine() {
    for (int y = 0; y < g_.height; ++y) {
      for (int x = 0; x < g_.width; ++x) {
        const int i = y * w_ + x;
        // Dropping bit 7 turns the dilated pixels into full candidates, so each of them gets its
        // own refined direction here.
        type_[i] &= 0x7F;
        if (!IsCandidateType(type_[i])) continue;
        // Directions are stored halved so that 0..359 fits into a byte; 2 * t is the real angle.
        std::int32_t t = dir_[i];
        for (int r = 0; r < 3; ++r) {
          std::int32_t sum = 0, count = 0;
          Cursor c{x, y};
          LineWalk(codex_, kCandidateLevel, c, 2 * t, 3, [&](int) {
            const int j = c.y * w_ + c.x;
            // Pixels of any candidate blob are skipped, so only the orientation around it turns
            // the direction.
            if (type_[j] == 0) {
              sum += curveB_[90 + BendDeviation(o33_[j], 2 * t)];
              ++count;
            }
            return 0;
          });
          if (count > 0) {
            // Adding r damps the later rounds: a sum of 24 over 3 pixels turns the angle by 8,
            // then 6, then 4.
            t = NormaliseAngle(2 * t + sum / (count + r)) / 2;
          }
        }
        dir_[i] = static_cast<std::uint8_t>(t);
      }
    }
  }

  Codex& codex_;
  const Level& g_;
  // Initialised from g_, so it has to stay declared after it.
  const int w_;
  const std::array<std::int32_t, 181>& curveB_;
  const std::uint8_t* o33_;
  const std::uint8_t* s114_;
  std::uint8_t *number_, *type_, *dir_, *bend_, *strength_, *label_;
  std::uint8_t nextLabel_ = 0;
};

}  // namespace

void RunCandidateStage(Codex& codex, int lowest) {
  if (codex.FindWorkBuffer(kCandidateLevel, WorkKey::RegionMap) == nullptr) {
    RunForegroundStage(codex);
  }
  codex.RequireWorkBuffers(kCandidateLevel, {WorkKey::PreviousOrientation, WorkKey::CleanedStrength});
  lowest = std::clamp(lowest, 0, kCandidateLevel);
  // Must precede the Candidates constructor, whose buffers are stamped with the current stage.
  codex.BeginStage(StageStamp::Candidates);
  static constexpr std::array<CurvePoint, 4> kCurveB{{{0, 0}, {10, 10}, {45, 1}, {90, 0}}};
  codex.tone.AngleCurveFromPoints(kCurveB);
  codex.tone.SmoothAngleTable(4);
  // A copy is needed because DoubledAngleWeights rebuilds the same tone table below.
  const std::array<std::int32_t, 181> curveB = codex.tone.angleTable;
  static constexpr std::array<CurvePoint, 4> kCurveA{{{0, 0}, {20, 13}, {45, 45}, {90, 8}}};
  const BendWeights weightA(DoubledAngleWeights(codex.tone, kCurveA, 2));

  Candidates candidates(codex, curveB);
  candidates.Round(0, weightA);
  candidates.Round(1, weightA);
  candidates.Settle();
  // The first call leaves dilated blobs as full candidates with refined directions; the second
  // reduces them to single maxima again and renumbers them.
  candidates.Settle();
  CopyDownFromLevel3(
      codex, {WorkKey::CandidateNumber, WorkKey::CandidateType, WorkKey::CandidateDirection, WorkKey::CurvatureSide},
      lowest);
  codex.ReleaseWorkBuffer(kCandidateLevel, WorkKey::ScratchA);
  codex.ReleaseWorkBuffer(kCandidateLevel, WorkKey::ScratchB);
}

}  // namespace finger6
