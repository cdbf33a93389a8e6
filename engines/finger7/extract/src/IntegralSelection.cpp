/*
 * Reduces raw candidates to the final integrals. MergeCandidates first fuses or cancels candidates
 * that lie too close together, judging each against its nearest neighbour. SelectIntegrals then
 * blends two scores into one quality, rejects weak candidates and, for kind letter 'F', may take
 * one back to balance whorls and cores against deltas. Rejection is a bit in the kind byte, so a
 * rejected record stays in the list and can be restored.
 */
#include "wizard77/IntegralSelection.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>

#include "finger7/AngleRoot.h"
#include "wizard77/Angles.h"

namespace wizard77 {

namespace {

using finger7::FeatureRecord;

std::uint8_t& KindOf(FeatureRecord& r) { return r.b[kKindByte]; }
std::uint8_t& QualityOf(FeatureRecord& r) { return r.b[kQualityByte]; }
// An exact comparison, so a kind with the kRejected bit set does not pass.
bool IsIntegralKind(std::uint8_t kind) { return kind == kIntegralWhorl || kind == kIntegralCore || kind == kIntegralDelta; }

void MoveToMidpoint(FeatureRecord& target, const FeatureRecord& other) {
  target.x = (target.x + other.x) / 2;
  target.y = (target.y + other.y) / 2;
  target.b[kQualityByte] = std::max(target.b[kQualityByte], other.b[kQualityByte]);
}

// Best first. The stable sort keeps equal qualities in their previous order, which makes the later
// choices repeatable.
void SortByQuality(IntegralList& list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const auto& a, const auto& b) { return a.b[kQualityByte] > b.b[kQualityByte]; });
}

// Negative products become 0 and so cannot beat a readmission threshold, which is never below 0.
std::int32_t Positive8192(std::int64_t product) { return std::max(0, Round8192(product)); }

}  // namespace

// Applies at most one rule to candidate i and its nearest neighbour, and returns whether one
// fired. The rules depend on which side asks: a core next to a delta is recognised from the core,
// not from the delta.
bool MergeNearestCandidate(IntegralList& candidates, std::size_t i) {
  FeatureRecord& self = candidates[i];
  std::optional<std::size_t> nearest;
  std::int32_t best = 0;
  for (std::size_t j = 0; j < candidates.size(); ++j) {
    if (j == i) continue;
    // Kinds without any of these bits count as kNoDistance, so they are chosen only when nothing
    // closer exists. On equal distance the lower index stays.
    const std::int32_t d = (candidates[j].b[kKindByte] & 0x0B) ? IntegralDistance(self, candidates[j]) : kNoDistance;
    if (!nearest || d < best) nearest = j, best = d;
  }
  if (!nearest) return false;
  FeatureRecord& other = candidates[*nearest];
  const std::uint8_t a = KindOf(self), b = KindOf(other);
  const std::int32_t d = best;
  if (a == kIntegralWhorl && b == kIntegralWhorl && d < 48) {
    // The midpoint step also takes over the higher quality, so it has to precede the zeroing of
    // self.
    MoveToMidpoint(other, self);
    QualityOf(self) = 0;
    return true;
  }
  if (a == kIntegralWhorl && b == kIntegralCore && d < 36) {
    QualityOf(other) = 0;
    return true;
  }
  // A core and a delta this close cancel each other, and both disappear.
  if (a == kIntegralCore && b == kIntegralDelta && d < 10) {
    QualityOf(self) = QualityOf(other) = 0;
    return true;
  }
  if (a == kIntegralCore && b == kIntegralCore && d < 40) {
    const std::int32_t a1 = std::abs(AngleDiffSigned(IntegralAngle(self, other), IntegralDirection(self)));
    const std::int32_t a2 = std::abs(AngleDiffSigned(IntegralAngle(other, self), IntegralDirection(other)));
    // The worse the cores' directions fit the line between them, the closer they must be. If the
    // smaller deviation is 27, t is 9 and the pair merges up to distance 31.
    const std::int32_t t = finger7::IntSqrt(3 * std::min(a1, a2));
    if (40 - t < d) return false;
    // Two cores become one whorl, at their midpoint.
    KindOf(other) = kIntegralWhorl;
    MoveToMidpoint(other, self);
    QualityOf(self) = 0;
    return true;
  }
  // Of two close deltas the one of lower quality goes; on a tie it is self.
  if (a == kIntegralDelta && b == kIntegralDelta && d < 36) {
    (QualityOf(other) < QualityOf(self) ? QualityOf(other) : QualityOf(self)) = 0;
    return true;
  }
  return false;
}

void MergeCandidates(IntegralList& candidates) {
  bool changed = true;
  while (changed && candidates.size() >= 2) {
    changed = false;
    // Stops at the first change because the sorting and trimming below move the indices. A list of
    // two or more is sorted and trimmed even if no rule fires.
    for (std::size_t i = 0; i + 1 < candidates.size() && !changed; ++i)
      if (IsIntegralKind(KindOf(candidates[i]))) changed = MergeNearestCandidate(candidates, i);
    // Every rule that fires zeroes a quality, so each pass that changes something shortens the list.
    SortByQuality(candidates);
    while (!candidates.empty() && candidates.back().b[kQualityByte] == 0) candidates.pop_back();
  }
}

namespace {

// The two pointers refer into the candidate list, so they hold only while it is neither resized
// nor reordered. Readmission changes just a kind byte.
struct Readmission {
  std::uint8_t wanted = 0;
  char score = 0;  // 'A' .. 'D'
  const FeatureRecord* g = nullptr;
  const FeatureRecord* c = nullptr;
  std::int32_t threshold = 0;
};

// Counts accepted kinds and names the one that is lacking. With whorl = 2, core = 1 and delta =
// -1, each rule brings the sum to 0: two deltas (-2) ask for a whorl, two deltas and a core (-1)
// for another core. Other combinations ask for nothing.
std::optional<Readmission> NextReadmission(const IntegralList& list, std::int32_t best) {
  std::vector<const FeatureRecord*> whorls, cores, deltas;
  for (const auto& r : list) {
    if (r.b[kKindByte] == kIntegralWhorl) whorls.push_back(&r);
    if (r.b[kKindByte] == kIntegralCore) cores.push_back(&r);
    if (r.b[kKindByte] == kIntegralDelta) deltas.push_back(&r);
  }
  const std::size_t cw = whorls.size(), cc = cores.size(), cd = deltas.size();
  if (cd == 1 && cc == 0 && cw == 0) return Readmission{kIntegralCore, 'A', deltas[0], deltas[0], best / 4};
  if (cd == 1 && ((cc == 2 && cw == 0) || (cw == 1 && cc == 0)))
    return Readmission{kIntegralDelta, 'D', cc ? cores[0] : whorls[0], deltas[0], best / 4};
  if (cd == 2 && cc == 1 && cw == 0) return Readmission{kIntegralCore, 'C', deltas[0], deltas[1], best / 4};
  if (cd == 2 && cc == 0 && cw == 0) return Readmission{kIntegralWhorl, 'C', deltas[0], deltas[1], best / 8};
  if (cc == 1 && cd == 0 && cw == 0) return Readmission{kIntegralDelta, 'B', cores[0], cores[0], best / 4};
  return std::nullopt;
}

std::int32_t ReadmissionScore(const Readmission& r, const FeatureRecord& cand) {
  const std::int64_t q = cand.b[kQualityByte];
  switch (r.score) {
    case 'A': {
      // The cosine peaks where 150 - 2 * a is 0, at a = 75 degrees, and is positive between 30 and
      // 120; outside that range the score is 0.
      const std::int32_t a = std::abs(AngleDiffSigned(IntegralAngle(cand, *r.g), IntegralDirection(cand)));
      return Positive8192(q * Cos8192(150 - 2 * a));
    }
    case 'B': {
      const std::int32_t a = std::abs(AngleDiffSigned(IntegralAngle(*r.g, cand), IntegralDirection(*r.g)));
      return Positive8192(q * Cos8192(150 - 2 * a));
    }
    case 'C':
      // Seen from the candidate, the two deltas should lie about 100 degrees apart. The default
      // case below measures the same separation from the integral g instead.
      return Positive8192(q * finger7::CosSquaredSigned(100 - AngleDistance(IntegralAngle(cand, *r.g), IntegralAngle(cand, *r.c))));
    default:
      return Positive8192(q * finger7::CosSquaredSigned(100 - AngleDistance(IntegralAngle(*r.g, *r.c), IntegralAngle(*r.g, cand))));
  }
}

// Re-admits the best-scoring rejected candidate of the wanted kind; false when none beats the threshold.
bool ReadmitBestCandidate(IntegralList& list, const Readmission& r) {
  FeatureRecord* chosen = nullptr;
  // Starting from the threshold with a strict comparison means a score equal to it is not enough.
  std::int32_t best = r.threshold;
  for (auto& cand : list) {
    if (cand.b[kKindByte] != (r.wanted | kRejected)) continue;
    const std::int32_t score = ReadmissionScore(r, cand);
    if (score > best) best = score, chosen = &cand;
  }
  if (chosen == nullptr) return false;
  // Storing the plain kind also clears the rejected bit.
  KindOf(*chosen) = r.wanted;
  return true;
}

}  // namespace

// Changes the candidates in place, both quality and kind, and returns copies of the accepted ones.
IntegralList SelectIntegrals(IntegralList& candidates, std::int32_t s16, char kindLetter) {
  std::int32_t best = 0;
  for (auto& c : candidates) {
    // The weights add up to 255, so the result fits a byte: quality 100 and measure 200 give 46000
    // / 255 = 180.
    QualityOf(c) = static_cast<std::uint8_t>((QualityOf(c) * 50 + c.b[kMeasureByte] * 205) / 255);
    best = std::max<std::int32_t>(best, QualityOf(c));
  }
  SortByQuality(candidates);

  std::int32_t balance = 0;
  // If even the best candidate stays below 60 percent of s16, all are rejected, and the
  // readmission below has nothing to start from.
  const bool weak = best < 60 * s16 / 100;
  for (auto& c : candidates) {
    // Going through the list best first, the bar rises while the accepted kinds are out of
    // balance. With s16 = 100 and best = 150 it is 56 at first, 96 after a core, and 56 again once
    // a delta evens it out.
    const std::int32_t threshold = balance == 0 ? 56 * s16 / 100 : best * 64 / 100;
    if (weak || QualityOf(c) < threshold) {
      KindOf(c) |= kRejected;
      continue;
    }
    balance += KindOf(c) == kIntegralWhorl ? 2 : KindOf(c) == kIntegralCore ? 1 : KindOf(c) == kIntegralDelta ? -1 : 0;
  }

  // A successful readmission leads to a combination for which NextReadmission has no rule, so at
  // most one candidate is taken back.
  if (kindLetter == 'F')
    while (const auto step = NextReadmission(candidates, best))
      if (!ReadmitBestCandidate(candidates, *step)) break;

  IntegralList selected;
  for (const auto& c : candidates) {
    if (selected.size() >= kMaxSelectedIntegrals) break;
    if (!IsIntegralKind(c.b[kKindByte])) continue;
    FeatureRecord copy = c;
    // Maps 0..255 to 0..63; 180 becomes 44.
    copy.b[kQualityByte] = static_cast<std::uint8_t>(c.b[kQualityByte] * 63 / 255);
    selected.push_back(copy);
  }
  return selected;
}

}  // namespace wizard77
