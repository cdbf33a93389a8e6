// The analyses the slap driver calls after loading: four fingers with the
// hand decision, thumbs, box corners, and the swap to the other hand.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>

#include "slapsegm/ChainMaths.h"
#include "slapsegm/Codex.h"

namespace Nuvx::Slap {
namespace {
// The values index both handTemplate() and the score array s, so kT1 to kT6 must stay 0 to 5.
enum { kT1, kT2, kT3, kT4, kT5, kT6, kTA, kTB };
}  // namespace

bool Codex::mapsReady() {
  if (HasPlane(2, PlaneKey::RegionMap) && GetPlane(2, PlaneKey::RotatedRegionMap)) return true;
  Compact(0x7FFFFFFF);  // no map: no candidates
  return false;
}

void Codex::FilterMode2(int typeA) {
  const int n = Compact(detectionSettings().compactLimit);
  if (n <= 0) return;
  const int ratio = detectionSettings().nearRatio;
  if (typeA == 1) {
    RemoveNear(n, ratio, false);
    RemoveWeakMode2(n);
  } else if (typeA == 3) {
    RemoveThumbTwins(n, ratio);
    RemoveWeak(n);
  } else {
    RemoveNear(n, ratio, false);
    RemoveWeak(n);
  }
  Compact(0);
}

// The last Label call uses the right-hand layout whatever hand was decided; the decision itself is
// left in hand and handConfidence.
int Codex::AnalyseFourFingers(int fromA, int toA) {
  if (!HasPlane(0, PlaneKey::WorkImage)) return 0;
  int estimate[2] = {0, 0};
  RegionMap(fromA < 10 && !rotationFixed ? 3 : 1, estimate);
  stage = StageId::SlapAnalysis;
  if (!mapsReady()) return 0;
  int e = SearchRotation(fromA, toA, false);
  // With equal angles SearchRotation tests nothing and just rotates the map. So a found angle of
  // 24 against an estimate of 5 with estimate[1] at 90 is replaced by 5.
  if (!rotationFixed && std::abs(e) > 10 && estimate[1] > 82 && std::abs(e - estimate[0]) > 10)
    e = SearchRotation(estimate[0], estimate[0], false);
  DetectFourFingers(e);
  int s[6];
  const auto bestRightTemplate = [&] {
    for (int t = kT1; t <= kT6; ++t) s[t] = Label(handTemplate(t), 4, HandType::ScoreOnly);
    return s[kT2] < s[kT3] && s[kT1] < s[kT3] ? kT3 : (s[kT3] < s[kT2] && s[kT1] < s[kT2] ? kT2 : kT1);
  };
  int bestRight = bestRightTemplate();
  // Reads the scores of kT4 to kT6 that the bestRightTemplate call just filled in, so it has to
  // come after it.
  const int bestLeft = s[kT4] < s[kT6] && s[kT5] < s[kT6] ? kT6 : (s[kT6] < s[kT4] && s[kT5] < s[kT4] ? kT4 : kT5);
  if (wantHand) {
    hand = 0;
    handConfidence = 0;
    // Each template has its own offset and scale, which makes the scores comparable before the
    // best of each hand is taken, floored at 0.
    const float right = std::max({0.0f, float(s[kT3] - 229) / 93.0f, float(s[kT2] - 163) / 63.0f, float(s[kT1] - 168) / 69.0f});
    const float left = std::max({0.0f, float(s[kT6] - 240) / 111.0f, float(s[kT4] - 198) / 82.0f, float(s[kT5] - 169) / 67.0f});
    // J is 50 when both hands fit equally and rises toward 100 for the right: right 3.0 against
    // left 0.5 gives 75.
    const int J = std::clamp(int(std::trunc(((right - left) / 10.0f + 0.5f) * 100.0f)), 0, 100);
    // Labelling for a hand changes the candidates, so both trials start from this copy and the
    // final labelling does too.
    FingerCandidate saved[kCandidates];
    std::copy(std::begin(candidates), std::end(candidates), saved);
    const int rq = Label(handTemplate(bestRight), 4, HandType::RightFour);
    const int rc = CountFound();
    std::copy(std::begin(saved), std::end(saved), candidates);
    const int lq = Label(handTemplate(bestLeft), 4, HandType::LeftFour);
    const int lc = CountFound();
    handConfidence = J;
    hand = J > 50 ? 1 : 2;
    // More fingers found outranks J, then the higher label score, and J stands if both tie. The
    // confidence leans to the right hand above 50 and to the left otherwise, so an overruled J
    // becomes 99 or 1. With lq = 50 and rq = 100 it is 70 + 14 = 84.
    if (lc < rc) {
      hand = 1;
      if (J <= 50) handConfidence = 99;
    } else if (rc < lc) {
      hand = 2;
      if (J > 50) handConfidence = 1;
    } else if (lq < rq) {
      hand = 1;
      handConfidence = 70 + int(std::trunc(28.0f * (1.0f - float(lq) / float(rq))));
    } else if (rq < lq) {
      hand = 2;
      handConfidence = 30 - int(std::trunc(28.0f * (1.0f - float(rq) / float(lq))));
    }
    std::copy(std::begin(saved), std::end(saved), candidates);
  }
  // The hand is decided on the fingers as printed, before the finger under
  // an occluder is laid on: the hand templates weigh the boxes' heights and
  // places, which that inferred part would sway.
  if (CoverOccluders(e)) {
    // Covering changes what detection sees, so the candidates and the right template are worked
    // out again, while hand and handConfidence keep their values.
    DetectFourFingers(e);
    bestRight = bestRightTemplate();
  }
  return Label(handTemplate(bestRight), 4, HandType::RightFour);
}

void Codex::DetectFourFingers(int angleA) {
  DetectCandidates(angleA, 6, 8, false, false);
  DropRidgelessCandidates(angleA);
  if (mode == 2) {
    FilterMode2(1);
    return;
  }
  const int n = Compact(detectionSettings().compactLimit);
  if (n > 0) {
    RemoveNear(n, detectionSettings().nearRatio, true);
    RemoveWeak(n);
    if (handGiven) DropIndexSideJoint(Compact(0));
    Compact(0);
  }
}

int Codex::AnalyseThumbs(int fromA, int toA) {
  if (!HasPlane(0, PlaneKey::WorkImage)) return 0;
  RegionMap(2, nullptr);
  stage = StageId::SlapAnalysis;
  if (!mapsReady()) return 0;
  // For thumbs only the pair 0, 0 skips the search; equal non-zero angles are still tested, along
  // with their neighbours up to 2 degrees away.
  const int e = SearchRotation(fromA, toA, true);
  // Must run before DetectCandidates, which has to see the covered map.
  std::ignore = CoverOccluders(e);  // thumbs: no hand to decide first
  DetectCandidates(e, 6, 4, false, true);
  DropRidgelessCandidates(e);
  const int n = Compact(detectionSettings().compactLimit);
  if (n > 0) {
    RemoveThumbTwins(n, detectionSettings().nearRatio);
    RemoveWeak(n);
    Compact(0);
  }
  // Both layouts are scored first, then the winner is labelled for real; a tie goes to kTA.
  if (Label(handTemplate(kTA), 2, HandType::ScoreOnly) < Label(handTemplate(kTB), 2, HandType::ScoreOnly))
    return Label(handTemplate(kTB), 2, HandType::Thumbs);
  return Label(handTemplate(kTA), 2, HandType::Thumbs);
}

// Rotates the box by minus its angle about the image centre. The centre is converted to input
// resolution, so the box must already be in it. Corners come out as (x1, y1), (x0, y1), (x0, y0),
// (x1, y0). At angle -90 a point 10 right of the centre lands 10 above it.
void Codex::FingerCorners(const FingerCandidate& cA, int centreA[2], int cornersA[8]) const {
  const int work = std::max(workPpi, 1);
  centreA[0] = int(std::int64_t(inputPpi) * (levelWidth[0] / 2) / work);
  centreA[1] = int(std::int64_t(inputPpi) * (levelHeight[0] / 2) / work);
  const int t = -cA.angle;
  const int corners[4][2] = {{cA.x1, cA.y1}, {cA.x0, cA.y1}, {cA.x0, cA.y0}, {cA.x1, cA.y0}};
  for (int k = 0; k < 4; ++k) {
    const std::int64_t dx = corners[k][0] - centreA[0], dy = corners[k][1] - centreA[1];
    cornersA[2 * k] = centreA[0] + Round13(dx * Cos(t)) + Round13(dy * Cos(t - 90));
    cornersA[2 * k + 1] = centreA[1] + Round13(dy * Cos(t)) + Round13(-dx * Cos(t - 90));
  }
}

// Mirrors the first four boxes across the image width at input resolution. Positions move up by 5
// on every call, so a second call doesn't undo the first.
void Codex::SwapHand() {
  if (hand == 1) hand = 2;
  else if (hand == 2) hand = 1;
  const int W = int(std::int64_t(inputPpi) * levelWidth[0] / std::max(workPpi, 1));
  for (int i = 0; i < 4; ++i) {
    FingerCandidate& c = candidates[i];
    if (c.position == 0) continue;
    c.position += 5;
    // Both ends are computed before either is stored, as each needs the other's old value. With W
    // = 1000, 100..299 becomes 700..899.
    const int x0 = W - c.x1 - 1, x1 = W - c.x0 - 1;
    c.x0 = x0;
    c.x1 = x1;
    c.angle = -c.angle;
  }
}

}  // namespace Nuvx::Slap
