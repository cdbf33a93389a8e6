// How the match entry points turn the two raw scores into the third: the
// counts rule, the per-template rotation tolerance and angle offset, the
// fusion branches and the legacy score scale.
#pragma once

#include <cstdint>

#include "finger7/ScoreCurves.h"

namespace finger7 {

// The smaller of two positive counts, the positive one, or 0.
int MinimumPositive(int a, int b);

// From an angle byte (bit 7 stored, bits 5-6 confidence, bits 0-4 tolerance
// in 6-degree units, 31 none) and an offset byte (2-degree units).
struct AngleRules {
  bool use = true;
  int defaultTolerance = 25;
  int leastConfidence = 1;
  int Tolerance(std::uint8_t angle) const;
  int Offset(std::uint8_t angle, std::uint8_t offset) const;
};

// Summed tolerance clamped to 50..180: the pair matcher's window in direction
// codes of 4.5 degrees and the translation limit in pixels at 500 ppi.
struct SearchWindow {
  int degrees, codes, pixels;
};
SearchWindow MatchWindow(int galleryTolerance, int probeTolerance, int translationMillimetres);

struct FusionInput {
  float score1 = 0, score2 = 0;
  int galleryImpression = 0, probeImpression = 0;
  int galleryCount = 0, probeCount = 0;
  int galleryUnflagged = 0, probeUnflagged = 0;
  bool bothEngine = false;  // both templates of the engine's own types
  bool latent = false;      // the comparator's latent switch
};

// The third score of RqMmatchEx and of RqMmatchRqMEx.
float FusedScoreEx(EngineScoring& scoring, const FusionInput& in);
float FusedScoreRqMEx(EngineScoring& scoring, const FusionInput& in);
// The score of RqMmatchExFg5 before its curve: H(n, s).
double LegacyScale(int n, double s);

}  // namespace finger7
