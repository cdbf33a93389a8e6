// The score of one grown pairing: refit, fit filter, extension by evidence,
// neighbour agreement, geometry and the unmatched share, combined.
#include "finger6/match/CCompar.h"

#include <algorithm>
#include <cstdlib>

namespace finger6 {
namespace {


// The measures of one pair, filled by compareNeighbourhoods and read by checkPairs under the same
// index as the pair itself. A direction of -1 means side A's minutia is flagged, which keeps it
// out of the direction average.
struct PairRecord {
  std::int32_t e = 0, direction = 0;
  std::int64_t total = 0, positive = 0, negative = 0;
  bool fromGrowth = false;
};

// The comparison under the slot orders the kinds allow, with the pairing
// label of a clearly dominating order.
AssignedResult compareForScore(const ComparisonSides& s, const PairContext& p, const Assignment& assignment,
                               std::int8_t& label) {
  const int kindA = s.a.kind[p.i], kindB = s.b.kind[p.j];
  auto run = [&](int row) { return compareNeighboursAssigned(s, p, assignment, row); };
  if (kindA == kindB && kindA != 0) return run(kIdentityOrder);
  if (kindA == kindB) {
    // With both kinds 0, row 4 or 5 must strictly beat both other orders, so a tie falls back to
    // the identity order. The label needs more than three times both rivals: 31 against 10 and 5
    // sets it, 30 returns the same result without it.
    AssignedResult id = run(kIdentityOrder), r4 = run(4), r5 = run(5);
    if (r4.positive > id.positive && r4.positive > r5.positive) {
      if (r4.positive > 3 * id.positive && r4.positive > 3 * r5.positive) label = 4;
      return r4;
    }
    if (r5.positive > id.positive && r5.positive > r4.positive) {
      if (r5.positive > 3 * id.positive && r5.positive > 3 * r4.positive) label = 5;
      return r5;
    }
    return id;
  }
  // Unequal kinds leave two orders: rows 0 and 1 when side A's kind is set, else 2 and 3. On a tie
  // row 1 wins in the first case and row 2 in the second.
  const int low = kindA != 0 ? 0 : 2;
  AssignedResult r0 = run(low), r1 = run(low + 1);
  const bool second = kindA != 0 ? r1.positive >= r0.positive : r1.positive > r0.positive;
  if (second) {
    if (r1.positive > 3 * r0.positive) label = static_cast<std::int8_t>(low + 1);
    return r1;
  }
  if (r0.positive > 3 * r1.positive) label = static_cast<std::int8_t>(low);
  return r0;
}

}  // namespace

// Expects ranks from a list sorted by falling badness, so the low ranks are the worst. Of 5 pairs,
// ranks 0 and 1 go, 3 and 4 stay, and the middle one stays only with a badness of 10 or less; a
// single pair is such a middle one.
bool marginalPairStays(int rank, int count, std::int32_t badness) {
  if (rank < count / 2) return false;
  return !(count % 2 == 1 && rank == count / 2) || badness <= 10;
}

bool scaleRatioAccepted(float ratio) { return ratio >= 0.81f && ratio <= 1.19f; }

// The label shares partnerOfA with partner indices, which readers tell apart by v >= 0. Low weight
// is tested first, so a light minutia near the edge counts as light.
std::int16_t unpairedMapValue(std::int32_t weight, bool nearEdge) {
  if (weight < kLightWeight) return kLightMinutia;
  return nearEdge ? kEdgeMinutia : kFreeMinutia;
}

// Adds up the weights of side B's unflagged minutiae that have no partner although side A's print
// covers their place. Each must lie within two ridge periods of the alignment's centre and, once
// moved into side A's frame, have enough inside cells around it. The partner maps must be final,
// since a pair dropped later would be missed.
float CCompar::unmatchedInsideWeight() const {
  const MinutiaTable &A = sideA.table, &B = sideB.table;
  const std::int32_t P = sideB.record[sr::kRidgePeriod];
  const AlignmentHypothesis& h = hypotheses[static_cast<std::size_t>(currentHypothesis)];
  const PrintMask maskA{A.mask, A.maskWidth * 8, A.maskHeight * 8};
  std::int64_t sum = 0;
  for (int j = 0; j < B.count; ++j) {
    if (assignment.partnerOfB[static_cast<std::size_t>(j)] >= 0 || B.flag[j]) continue;
    if (approxDistance(B.x[j] - running.centreBX(), B.y[j] - running.centreBY()) > 2 * P) continue;
    const PlanePoint p = transformPoint(running, h, B.x[j], B.y[j]);
    // Mask cells are 8 pixels wide. The shift rounds down, so -3 gives cell -1 and fails the range
    // check, where division would give cell 0.
    const std::int32_t cx = p.x >> 3, cy = p.y >> 3;
    int inside = 0;
    for (std::int32_t r = cy - 2; r <= cy + 2; ++r)
      for (std::int32_t c = cx - 2; c <= cx + 2; ++c) {
        if (c < 0 || r < 0 || c >= A.maskWidth || r >= A.maskHeight) continue;
        const std::uint8_t* cell = maskA.cell(c, r);
        if (cell && *cell != kOutsideCell) ++inside;
      }
    // At least 21 of the 25 cells must be inside; one whole column beyond the mask already leaves
    // at most 20.
    if (inside > 20) sum += B.weight[j];
  }
  return static_cast<float>(sum) / 75.0f;
}

namespace {

using ExtensionList = std::array<std::uint32_t, kMaxSideMinutiae * kMaxSideMinutiae>;

// The steps of one pairing's score over the matcher's state; the pair list,
// its records and the measures one step leaves for the next.
class PairingScore {
 public:
  // Binds h to the hypothesis that is current now; a later change of currentHypothesis would go
  // unnoticed.
  PairingScore(CCompar& c, int mode, ExtensionList& extension)
      : c_(c),
        A(c.sideA.table),
        B(c.sideB.table),
        s(c.sides()),
        P(c.sideB.record[sr::kRidgePeriod]),
        nA(A.count),
        nB(B.count),
        h(c.hypotheses[static_cast<std::size_t>(c.currentHypothesis)]),
        maskB{B.mask, B.maskWidth * 8, B.maskHeight * 8},
        mode_(mode),
        extension_(extension) {}

  bool fitFilter();
  bool scaleAndRotationFit() const;
  void extendByEvidence();
  void compareNeighbourhoods(PairContext ctx);
  bool checkPairs();
  void measureGeometry();
  bool countShares();
  bool summariseAgreement();
  int combine() const;
  void writeResult() const;

 private:
  std::int32_t centreDistanceB(int j) const {
    return approxDistance(B.x[j] - c_.running.centreBX(), B.y[j] - c_.running.centreBY());
  }
  // Tests side A's refined position against side B's mask, as the refit has moved it into side B's
  // frame.
  void markUnpaired(int i) {
    const auto k = static_cast<std::size_t>(i);
    c_.assignment.partnerOfA[k] =
        unpairedMapValue(A.weight[k], nearPrintEdge(maskB, c_.refinedA.x[k], c_.refinedA.y[k]) != 0);
  }

  CCompar& c_;
  const MinutiaTable &A, &B;
  const ComparisonSides s;
  const std::int32_t P;
  const std::int32_t nA, nB;
  const AlignmentHypothesis& h;
  const PrintMask maskB;
  const int mode_;
  ExtensionList& extension_;

  std::array<MinutiaPair, kMaxSideMinutiae> pairs{};
  // The first growthCount pairs come from the growth and the extension appends behind them;
  // compareNeighbourhoods tells the two apart by this order alone.
  int count = 0, growthCount = 0;
  float scaleRatio = 0.0f;
  std::array<PairRecord, kMaxSideMinutiae> records{};
  // Pair check and averages.
  std::int64_t sumE = 0, totals = 0, positives = 0;
  // Pairs that survive checkPairs: accepted counts those from the growth, extended counts all of
  // them.
  int accepted = 0, extended = 0;
  float avgE = 0.0f, avgE0 = 0.0f, avgDir = 0.0f;
  // Geometry and shares.
  float meanPenalty = 0.0f;
  int nBad = 0;
  float lightEdge = 0.0f, unmatchedB = 0.0f;
  int matchedB = 0;
  float ratio = 0.0f, spread = 0.0f;
};

// Refit and fit filter: pairs far from the refitted alignment go, the worse
// half of the marginal ones too; false when too few stay.
bool PairingScore::fitFilter() {
  const int scoringCount = c_.scoringCount;
  const auto& scoringInput = c_.scoringInput;
  RefinedCopy& refinedA = c_.refinedA;
  c_.running.setPairs(std::span<const MinutiaPair>(scoringInput.data(), static_cast<std::size_t>(scoringCount)));
  scaleRatio = c_.running.refineAlignment(true, false, c_.alignedA, nA, B, refinedA);
  std::array<bool, kMaxAcceptedPairs> stays{};
  std::array<std::int32_t, 3 * kMaxAcceptedPairs> marginal{};
  int marginalCount = 0;
  for (int k = 0; k < scoringCount; ++k) {
    const auto [i, j] = scoringInput[static_cast<std::size_t>(k)];
    const std::int32_t d = foldedDifference(refinedA.direction[i], B.direction[j]);
    const std::int32_t e = approxDistance(refinedA.x[i] - B.x[j], refinedA.y[i] - B.y[j]);
    const std::int32_t q = centreDistanceB(j) >> 4;
    // The allowed distance grows away from the centre. With P 80 and a centre distance of 160, q
    // is 10: a pair stays outright up to e 24 and is marginal up to e 30.
    if (d < 23 && e <= q - 6 + (P >> 2)) {
      stays[static_cast<std::size_t>(k)] = true;
    } else if (d < 31 && e <= q + (P >> 2)) {
      const std::size_t m = static_cast<std::size_t>(3 * marginalCount++);
      // Badness is the distance beyond the strict limit plus half the direction excess: with the
      // same q and P, d 26 and e 28 give 2 + 4 = 6. The second slot remembers the pair's index
      // through the sort.
      marginal[m] = (d - 22) / 2 - q - (P >> 2) + 6 + e, marginal[m + 1] = k;
    }
  }
  selectionSortTriplesDescending(marginal.data(), marginalCount);
  for (int m = 0; m < marginalCount; ++m)
    if (marginalPairStays(m, marginalCount, marginal[static_cast<std::size_t>(3 * m)]))
      stays[static_cast<std::size_t>(marginal[static_cast<std::size_t>(3 * m + 1)])] = true;
  for (int k = 0; k < scoringCount; ++k)
    if (stays[static_cast<std::size_t>(k)]) pairs[static_cast<std::size_t>(count++)] = scoringInput[static_cast<std::size_t>(k)];
  if (count < c_.stage.minPairs) return false;
  if (count < scoringCount) {
    c_.running.setPairs(std::span<const MinutiaPair>(pairs.data(), static_cast<std::size_t>(count)));
    scaleRatio = c_.running.refineAlignment(true, true, c_.alignedA, nA, B, refinedA);
  } else {
    // With no pair dropped, the scale ratio of the first refit still holds, so the result of this
    // call is not taken.
    c_.running.refineAlignment(false, true, c_.alignedA, nA, B, refinedA);
  }
  return true;
}

// Scale and rotation of the refitted alignment.
bool PairingScore::scaleAndRotationFit() const {
  const StageState& stage = c_.stage;
  const float r = stage.scale != 0 ? h.scale * scaleRatio / stage.scale : 0.0f;
  if (stage.stageMode == 5 && !scaleRatioAccepted(r)) return false;
  std::int32_t rotation = c_.running.rotation() % 360;
  // Folds the angle into 0..180, so that -350 and 350 both count as 10 degrees.
  if (rotation < 0) rotation += 360;
  if (rotation > 180) rotation = 360 - rotation;
  return rotation <= h.directionTolerance + 30;
}

// Partner maps and the extension by evidence.
void PairingScore::extendByEvidence() {
  Assignment& assignment = c_.assignment;
  const RefinedCopy& refinedA = c_.refinedA;
  const EvidenceList& evidence = c_.evidence;
  assignment.clear();
  for (int k = 0; k < count; ++k) {
    const auto [i, j] = pairs[static_cast<std::size_t>(k)];
    assignment.partnerOfA[i] = j, assignment.partnerOfB[j] = i;
  }
  growthCount = count;
  int extensionCount = 0;
  for (int i = 0; i < nA; ++i) {
    if (assignment.partnerOfA[static_cast<std::size_t>(i)] != kFreeMinutia) continue;
    bool any = false;
    for (int j = 0; j < nB; ++j) {
      if (assignment.partnerOfB[static_cast<std::size_t>(j)] != kFreeMinutia) continue;
      const std::int32_t dirLimit = B.flag[j] ? 57 : c_.stage.pairDirectionSlack;
      const std::int32_t d = foldedDifference(refinedA.direction[static_cast<std::size_t>(i)], B.direction[j]);
      const std::int32_t e = approxDistance(refinedA.x[static_cast<std::size_t>(i)] - B.x[j], refinedA.y[static_cast<std::size_t>(i)] - B.y[j]);
      if (d > dirLimit || e > (centreDistanceB(j) >> 3) + P / 2) continue;
      any = true;
      std::int32_t support = 0;
      const std::int32_t seedKey = i * 256 + j;
      // In mode 1 the scan covers just the entries of this seed, otherwise all entries of minutia
      // i. Either way it stops at the first foreign seed, so the evidence must be grouped by seed.
      std::int32_t k = mode_ == 1 ? evidence.first(i, j) : evidence.firstOfMinutia(i);
      for (; k >= 0 && k < evidence.size(); ++k) {
        const Evidence& ev = evidence[k];
        if (mode_ == 1 ? ev.seed != seedKey : ev.seed / 256 != i) break;
        // Extension pairs enter the map only after these loops, so support rests on the growth
        // pairs alone and does not depend on the order of i and j.
        if (ev.seed == seedKey && assignment.partnerOfA[ev.a] == ev.b) ++support;
      }
      // With P 80, support 3, e 10, d 5 and a limit of 25 this gives (3 + 60) * 50 + 20 * 40 =
      // 3950.
      const std::int32_t value = (support + (P / 2 - e) * 2) * 50 + (dirLimit - d) * 40;
      // The key holds i in the top byte, j in the next and the value in the low 16 bits, which are
      // read back as signed.
      extension_[static_cast<std::size_t>(extensionCount++)] =
          (static_cast<std::uint32_t>(i) << 24) | (static_cast<std::uint32_t>(j) << 16) | static_cast<std::uint16_t>(value);
    }
    // Only a minutia without a single candidate is labelled here; one that merely loses its
    // candidates to others stays free and counts as unmatched.
    if (!any) markUnpaired(i);
  }
  sortPairsByKeyDescending(extension_.data(), extensionCount);
  if (extensionCount > 0) {
    // Candidates need a fifth of the best value, and at least 0: a best of 3950 sets 790. Taking
    // them in falling order gives each minutia its strongest partner still free.
    const std::int32_t threshold = std::max<std::int32_t>(static_cast<std::int16_t>(extension_[0] & 0xFFFF) / 5, 0);
    for (int k = 0; k < extensionCount; ++k) {
      const std::uint32_t c = extension_[static_cast<std::size_t>(k)];
      if (static_cast<std::int16_t>(c & 0xFFFF) < threshold) break;
      const int i = static_cast<int>(c >> 24), j = static_cast<int>((c >> 16) & 0xFF);
      if (assignment.partnerOfA[static_cast<std::size_t>(i)] != kFreeMinutia || assignment.partnerOfB[static_cast<std::size_t>(j)] != kFreeMinutia) continue;
      assignment.partnerOfA[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(j);
      assignment.partnerOfB[static_cast<std::size_t>(j)] = static_cast<std::int16_t>(i);
      pairs[static_cast<std::size_t>(count++)] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(j)};
    }
  }
}

// Neighbour agreement of every pair.
void PairingScore::compareNeighbourhoods(PairContext ctx) {
  const RefinedCopy& refinedA = c_.refinedA;
  c_.pairingLabels.fill(-1);
  c_.agreementCount = 0;
  for (int k = 0; k < count; ++k) {
    const auto [i, j] = pairs[static_cast<std::size_t>(k)];
    PairRecord& rec = records[static_cast<std::size_t>(k)];
    rec.fromGrowth = k < growthCount;
    rec.e = tableDistance(refinedA.x[i] - B.x[j], refinedA.y[i] - B.y[j]);
    rec.direction = A.flag[i] ? -1 : foldedDifference(refinedA.direction[i], B.direction[j]);
    ctx.i = i, ctx.j = j;
    const AssignedResult res = compareForScore(s, ctx, c_.assignment, c_.pairingLabels[i]);
    // Entries past the limit are dropped, while the pair's totals below still include them.
    for (int n = 0; n < res.entryCount && c_.agreementCount < CCompar::kMaxAgreementEntries; ++n)
      c_.agreements[static_cast<std::size_t>(c_.agreementCount++)] = res.entries[static_cast<std::size_t>(n)];
    rec.total = res.total, rec.positive = res.positive, rec.negative = res.negative;
  }
}

// Pair check and averages; false when an average is beyond its limit.
bool PairingScore::checkPairs() {
  Assignment& assignment = c_.assignment;
  const auto eMax = static_cast<std::int32_t>(static_cast<float>(P) * 2.9f * 0.125f);
  std::int64_t sumE0 = 0, sumDir = 0;
  int kept = 0, count0 = 0, nDir = 0;
  for (int k = 0; k < count; ++k) {
    const auto [i, j] = pairs[static_cast<std::size_t>(k)];
    const PairRecord& rec = records[static_cast<std::size_t>(k)];
    // The distance limit is about 0.36 of the ridge period, 29 for P 80. The ratio test needs some
    // positive agreement, so a pair with none at all is not dropped by it.
    if (rec.e > eMax || (rec.positive >= 1 && rec.negative > 5 * rec.positive)) {
      // Both minutiae become free again so that they count as unmatched later; side A's may then
      // turn into a light or edge one.
      assignment.partnerOfA[i] = kFreeMinutia, assignment.partnerOfB[j] = kFreeMinutia;
      markUnpaired(i);
      continue;
    }
    sumE += rec.e;
    if (rec.fromGrowth) sumE0 += rec.e, ++count0;
    // A difference of 11 or more counts only when both minutiae weigh over 16, so light ones
    // cannot spoil the average.
    if (rec.direction != -1 && (rec.direction < 11 || (A.weight[i] > 16 && B.weight[j] > 16))) sumDir += rec.direction, ++nDir;
    totals += rec.total, positives += rec.positive;
    // Closes the gaps in place; kept never passes k, so no unread record is overwritten.
    records[static_cast<std::size_t>(kept)] = rec;
    pairs[static_cast<std::size_t>(kept++)] = pairs[static_cast<std::size_t>(k)];
  }
  count = kept;
  accepted = count0, extended = count;
  avgE = count ? static_cast<float>(sumE) / static_cast<float>(count) : 0.0f;
  avgE0 = count0 ? static_cast<float>(sumE0) / static_cast<float>(count0) : 0.0f;
  avgDir = nDir ? static_cast<float>(sumDir) / static_cast<float>(nDir) : 0.0f;
  // More pairs allow larger averages: 20 pairs give a factor of 1.1, 56 pairs 1.35.
  float f = static_cast<float>(count - 20) / 144.0f + 1.1f;
  float limE0 = 13.2f * f, limE = 14.6f * f;
  // Changes f after the distance limits are taken from it, so a small side A loosens the direction
  // limit alone, by 1.1 for 10 minutiae.
  if (nA < 16) f = f * (1.3f - 0.02f * static_cast<float>(nA));
  const float dirLim = 18.5f * f;
  if (P > 80) limE0 *= static_cast<float>(P) / 80.0f, limE *= static_cast<float>(P) / 80.0f;
  return !(avgE0 > limE0 || avgE > limE || avgDir > dirLim);
}

// Geometry consistency of every two pairs near each other.
void PairingScore::measureGeometry() {
  const RefinedCopy& refinedA = c_.refinedA;
  std::int64_t penalty = 0;
  int comparisons = 0;
  std::array<bool, kMaxSideMinutiae> bad{};
  const std::int32_t slack = (20 * P) / 80;
  for (int p = 0; p < count; ++p)
    for (int q = p + 1; q < count; ++q) {
      const auto [ap, bp] = pairs[static_cast<std::size_t>(p)];
      const auto [aq, bq] = pairs[static_cast<std::size_t>(q)];
      const std::int32_t dA = approxDistance(refinedA.x[ap] - refinedA.x[aq], refinedA.y[ap] - refinedA.y[aq]);
      if (dA > (10 * P) / 8) continue;
      const std::int32_t dB = approxDistance(B.x[bp] - B.x[bq], B.y[bp] - B.y[bq]);
      const std::int32_t diff = std::abs(dA - dB);
      penalty += diff / 2;
      // With P 80 the slack is 20. Distances of 90 and 40 differ by 50, beyond 40 / 8 + 20, so
      // both pairs turn bad and the penalty grows by 25 + 3 * 30 = 115.
      if (diff > dB / 8 + slack) bad[static_cast<std::size_t>(p)] = bad[static_cast<std::size_t>(q)] = true, penalty += 3 * (diff - slack);
      ++comparisons;
    }
  // With no two pairs close enough to compare, the summed distance of the pairs stands in as the
  // penalty.
  meanPenalty = comparisons ? static_cast<float>(penalty) / static_cast<float>(comparisons) : static_cast<float>(sumE);
  nBad = static_cast<int>(std::count(bad.begin(), bad.begin() + count, true));
}

// Matched and unmatched shares; false when too little of side A matched.
bool PairingScore::countShares() {
  int matched = 0, unmatched = 0, light = 0, edge = 0;
  for (int i = 0; i < nA; ++i) {
    const std::int16_t v = c_.assignment.partnerOfA[static_cast<std::size_t>(i)];
    if (v >= 0) ++matched;
    else if (v == kFreeMinutia) ++unmatched;
    else if (v == kLightMinutia) ++light;
    else if (v == kEdgeMinutia) ++edge;
  }
  lightEdge = 0.6f * static_cast<float>(light) + static_cast<float>(edge);
  // A small side A needs two more matched than unmatched minutiae: 10 matched allow 8 unmatched.
  // From 60 minutiae or 28 matches on, this test does not apply.
  if (nA < 60 && matched < 28 && matched < unmatched + 2) return false;
  // Joins both sides: side B's uncovered weight, side A's free minutiae and 0.8 for each pair with
  // bad geometry. Every two bad pairs also take one off the matches.
  unmatchedB = c_.unmatchedInsideWeight() + static_cast<float>(unmatched) + 0.8f * static_cast<float>(nBad);
  matchedB = matched - nBad / 2;
  if (nA < 60 && matchedB < 28 && unmatchedB - 3.0f > static_cast<float>(matchedB)) return false;
  return !(static_cast<float>(matchedB) + unmatchedB < 1.0f);
}

// The agreement ratio and spread; false when the agreement is too weak.
bool PairingScore::summariseAgreement() {
  const AgreementSummary agreement = summariseAgreements(
      std::span<AgreementEntry>(c_.agreements.data(), static_cast<std::size_t>(c_.agreementCount)), c_.pairingLabels, nA);
  if (c_.stage.keep && agreement.ratio < 2.4f * A.g) return false;
  if (agreement.positives < 1) return false;
  ratio = agreement.ratio;
  // Half the net positive agreement per minutia of side A, with ridgeDifference taken off first.
  spread = nA > 0 ? static_cast<float>(agreement.positives - agreement.ridgeDifference) / (2.0f * static_cast<float>(nA)) : 0.0f;
  return true;
}

// Partial scores and their combination; a divisor of 0 gives 0.
int PairingScore::combine() const {
  const StageState& stage = c_.stage;
  // With P 80, avgE0 5, avgE 6 and a mean penalty of 5, fit is (40 - 10) / 30 = 1. Larger errors
  // turn it negative, as an average direction difference above 12 does for dirScore.
  const std::int32_t fitDivisor = 3 * (P >> 3);
  const float fit = fitDivisor != 0
                        ? (static_cast<float>(P / 2) - (0.4f * avgE0 + 0.5f * avgE + meanPenalty)) / static_cast<float>(fitDivisor)
                        : 0.0f;
  const float dirScore = (12.0f - avgDir) / 12.0f;
  const float posRatio = totals > 0 ? static_cast<float>(positives) / static_cast<float>(totals) : 0.0f;
  const float s1 = 30.0f * dirScore + 130.0f * fit;
  const float s2 = 66.0f * spread + 40.0f * posRatio + 45.0f * ratio;
  // Unmatched minutiae weigh 1.8 times a match, light and edge ones little. With 20 matches, all
  // from the growth, and nothing unmatched, the factor on the sum is 54 / 40 = 1.35.
  const float weightDivisor = 2.0f * (static_cast<float>(matchedB) + 1.8f * unmatchedB + 0.2f * lightEdge);
  float score = weightDivisor != 0.0f
                    ? (s1 + s2) * (1.7f * static_cast<float>(accepted) + static_cast<float>(matchedB)) / weightDivisor
                    : 0.0f;
  // Higher scores are scaled by the size of side A: 60 minutiae keep about two thirds, and below
  // 18 a second cut follows. The part above 80 then counts 0.8, so 100 becomes 96.
  if (score > 50.0f) {
    score = score * (0.9f * static_cast<float>(nA) + 55.0f) / 164.0f;
    if (nA < 18) score = (3.3f * static_cast<float>(nA) + 33.0f) * score / 85.0f;
    if (score > 80.0f) score = 80.0f + (score - 80.0f) * 0.8f;
  }
  if (stage.stageMode == 5) {
    // Extension pairs count 0.8 of a growth pair. The three deductions follow one another, each
    // from the score left so far: 9 effective pairs cost 10 %, a smaller side of 20 minutiae 5 %,
    // a quality of 46 another 10 %.
    const float pairsEff = static_cast<float>(accepted) + 0.8f * static_cast<float>(extended - accepted);
    if (pairsEff < 12.0f) score = score - (12.0f - pairsEff) * score / 30.0f;
    const std::int32_t n = std::min(nA, nB);
    if (n < 30) score = score - static_cast<float>(30 - n) * score / 200.0f;
    const std::int32_t q = std::min(c_.sideA.record[sr::kQuality], c_.sideB.record[sr::kQuality]);
    if (q < 55) score = score - static_cast<float>(55 - q) * score / 90.0f;
  }
  return static_cast<std::int32_t>(score);
}

// Overwrites the stored result, so it may run only once the score has beaten the stage's best.
// After checkPairs, count equals extended, which tells readers how many entries are valid.
void PairingScore::writeResult() const {
  const RefinedCopy& refinedA = c_.refinedA;
  c_.scored.extended = extended, c_.scored.accepted = accepted;
  for (int k = 0; k < count; ++k) {
    const auto [i, j] = pairs[static_cast<std::size_t>(k)];
    c_.scored.pairs[static_cast<std::size_t>(k)] = {i, j, refinedA.x[i], refinedA.y[i], refinedA.direction[i]};
  }
}

}  // namespace

// Returns -1 for a rejected pairing, 0 for one that does not beat stage.matchScore or, in mode 1,
// stays below 50, and otherwise the score. The order of steps is fixed: the extension needs the
// refitted positions, the neighbourhoods need the extended maps, and the shares need the checked
// pairs and their geometry. A rejected pairing may still have changed the matcher's alignment,
// maps and agreements; only scored is left alone.
int CCompar::scorePairing(int mode) {
  if (scoringCount < stage.minPairs) return -1;
  PairingScore score(*this, mode, *extension_);
  if (!score.fitFilter() || !score.scaleAndRotationFit()) return -1;
  score.extendByEvidence();
  score.compareNeighbourhoods(stageContext());
  if (!score.checkPairs()) return -1;
  score.measureGeometry();
  if (!score.countShares() || !score.summariseAgreement()) return -1;
  const int final = score.combine();
  if (final <= stage.matchScore || (mode == 1 && final < 50)) return 0;
  score.writeResult();
  return final;
}

}  // namespace finger6
