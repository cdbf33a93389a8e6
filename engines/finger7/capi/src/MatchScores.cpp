/*
 * Unpacks packed angle bytes, sizes a search window and fuses two match scores into one. Both
 * fusion functions derive a factor from the smaller positive count of the pair, choose two curves
 * by impression and count, then let EngineScoring map and fuse the values. LegacyScale stands
 * apart and works on one count and one score.
 */
#include "finger7/MatchScores.h"

#include <algorithm>
#include <cmath>

namespace finger7 {

int MinimumPositive(int a, int b) {
  if (a > 0 && b > 0) return std::min(a, b);
  return std::max({a, b, 0});
}

// The low five bits count steps of 6 and apply only with bit 7 set: 0x85 gives 5 * 6 = 30. A
// stored 31 falls back to defaultTolerance.
int AngleRules::Tolerance(std::uint8_t angle) const {
  const int stored = angle & 31;
  return use && (angle & 0x80) && stored < 31 ? stored * 6 : defaultTolerance;
}

int AngleRules::Offset(std::uint8_t angle, std::uint8_t offset) const {
  return use && (angle & 0x80) && ((angle >> 5) & 3) >= leastConfidence ? offset : 0;
}

SearchWindow MatchWindow(int galleryTolerance, int probeTolerance, int translationMillimetres) {
  // Tolerances 20 and 20 sum to 40 and are raised to 50, which gives int(50 / 4.5) = 11 as the
  // second member.
  const int degrees = std::clamp(galleryTolerance + probeTolerance, 50, 180);
  return {degrees, int(degrees / 4.5), int(translationMillimetres * 500 / 25.4)};
}

namespace {

bool Palm(const FusionInput& in, int above) { return in.galleryImpression > above || in.probeImpression > above; }
bool AnyBelow(const FusionInput& in, int count) { return in.galleryCount < count || in.probeCount < count; }
bool Latent(int impression) { return impression >= 4 && impression <= 7; }

}  // namespace

float FusedScoreEx(EngineScoring& s, const FusionInput& in) {
  const int n1 = MinimumPositive(in.galleryCount, in.probeCount);
  const int n2 = MinimumPositive(in.galleryUnflagged, in.probeUnflagged);
  // Adding 10 keeps the logarithm at 1 or above, so the division below holds without counts: n1 =
  // 0 leaves both scores unchanged, n1 = 90 doubles score1 and halves score2.
  const double lg = std::log10(n1 + 10.0);
  const float a = float(lg * in.score1), b = float(in.score2 / lg);
  if (!in.bothEngine) return s.Fuse(s.Map(2, b), s.Map(2, b));
  if (Palm(in, 9)) {
    if (AnyBelow(in, 250)) return 0.8f * s.Fuse(s.Map(14, a), s.Map(15, b));
    if (AnyBelow(in, 750)) return s.Fuse(s.Map(12, a), s.Map(13, b));
    return s.Fuse(s.Map(10, a), s.Map(11, b), 0.33f);
  }
  if (!Latent(in.galleryImpression) && !Latent(in.probeImpression)) {
    // With n2 = 100 the shift is -40 + 35 = -5; without a positive n2 it is +15, the same as for
    // n2 = 10.
    const double x = n2 > 0 ? in.score1 - 20 * std::log10(double(n2)) + 35 : in.score1 - 20.0 + 35;
    const double z = n1 > 25 ? std::log10(double(n1)) : std::log10(25.0);
    const double y = (1.25 / z - 0.25) * in.score2;
    return s.Fuse(s.Map(1, float(x)), s.Map(2, float(y)), 0.8f);
  }
  return 0.75f * s.Fuse(s.Map(8, a), s.Map(9, b));
}

float FusedScoreRqMEx(EngineScoring& s, const FusionInput& in) {
  const int n1 = MinimumPositive(in.galleryCount, in.probeCount);
  const double lg = std::log10(n1 + 10.0);
  const float a = float(lg * in.score1), b = float(in.score2 / lg);
  if (!in.bothEngine) return s.Fuse(s.Map(2, b), s.Map(2, b));
  if (Palm(in, 9)) {
    if (AnyBelow(in, 250))
      return in.latent ? s.Fuse(s.Map(16, a), s.Map(17, b), 0.82f) : s.Fuse(s.Map(14, a), s.Map(15, b), 0.82f);
    if (AnyBelow(in, 750)) return s.Fuse(s.Map(12, a), s.Map(13, b));
    return s.Fuse(s.Map(10, a), s.Map(11, b), 0.33f);
  }
  return in.latent ? s.Fuse(s.Map(6, in.score1), s.Map(7, in.score2), 0.75f)
                   : s.Fuse(s.Map(4, in.score1), s.Map(5, in.score2), 0.75f);
}

double LegacyScale(int n, double s) {
  // At n = 35 and s = 100 this gives about 694.8 + 85.0 = 779.9.
  if (n >= 35) return 450 * std::log10(35.0) + s / std::log10(15.0);
  if (n >= 20) return 450 * std::log10(double(n)) + s;
  if (n > 10) return 1.2 * std::log10(double(n)) * s + 450 * std::log10(double(n));
  return s + 450;
}

}  // namespace finger7
