// The score of one grown pairing: refit, fit filter, extension by evidence,
// neighbour agreement, geometry and the unmatched share, combined.
#include "finger6/match/CCompar.h"

#include <algorithm>
#include <cstdlib>

namespace finger6 {
namespace {


// Measurements of the pair at the same index in pairs_; both arrays must be compacted together. A
// direction of -1 means the side A minutia is flagged and its direction is left out of the
// average.
struct PairRecord {
  std::int32_t e = 0, direction = 0;
  std::int64_t total = 0, positive = 0, negative = 0;
  bool fromGrowth = false;
};

// The comparison under the slot orders the kinds allow, with the pairing
// label of a clearly dominating order.
AssignedResult compareForScore(const ComparisonSides& s, const PairContext& p, const Assignment& assignment,
                               std::int8_t& label) {
  // The label is written just when the winning order has more than three times the positives of
  // its rivals, so the caller must preset it. With 40 positives for order 4 against 13 and 10, 40
  // > 39 sets label 4; against 14 it stays as it was.
  const int kindA = s.a.kind[p.i], kindB = s.b.kind[p.j];
  auto run = [&](int row) { return compareNeighboursAssigned(s, p, assignment, row); };
  if (kindA == kindB && kindA != 0) return run(kIdentityOrder);
  if (kindA == kindB) {
    AssignedResult id = run(kIdentityOrder), r4 = run(4), r5 = run(5);
    if (r4.positive > id.positive && r4.positive > r5.positive) {
      if (r4.positive > 3 * id.positive && r4.positive > 3 * r5.positive) label = 4;
      return r4;
    }
    if (r5.positive > id.positive && r5.positive > r4.positive) {
      if (r5.positive > 3 * id.positive && r5.positive > 3 * r4.positive) label = 5;
      return r5;
    }
    // Also reached when orders 4 and 5 tie above identity, since each has to beat the other
    // strictly.
    return id;
  }
  const int low = kindA != 0 ? 0 : 2;
  AssignedResult r0 = run(low), r1 = run(low + 1);
  // A tie goes to the second order when side A has the non-zero kind and to the first order
  // otherwise.
  const bool second = kindA != 0 ? r1.positive >= r0.positive : r1.positive > r0.positive;
  if (second) {
    if (r1.positive > 3 * r0.positive) label = static_cast<std::int8_t>(low + 1);
    return r1;
  }
  if (r0.positive > 3 * r1.positive) label = static_cast<std::int8_t>(low);
  return r0;
}

}  // namespace

// Ranks run from the worst badness to the best. Of 5 marginal pairs ranks 0 and 1 go, 3 and 4
// stay, and the middle rank 2 stays if its badness is at most 10; a single marginal pair counts as
// the middle one.
bool marginalPairStays(int rank, int count, std::int32_t badness) {
  if (rank < count / 2) return false;
  return !(count % 2 == 1 && rank == count / 2) || badness <= 10;
}

bool scaleRatioAccepted(float ratio) { return ratio >= 0.81f && ratio <= 1.19f; }

// Weight is tested before position, so a light minutia near the edge is counted as light.
std::int16_t unpairedMapValue(std::int32_t weight, bool nearEdge) {
  if (weight < kLightWeight) return kLightMinutia;
  return nearEdge ? kEdgeMinutia : kFreeMinutia;
}

// Sums the weight of unpaired, unflagged side B minutiae within two ridge periods of the centre
// that side A's print should have shown. The position is carried into side A's frame and tested
// there against side A's mask.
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
    const std::int32_t cx = p.x >> 3, cy = p.y >> 3;
    // Cells beyond the mask grid are not counted, and more than 20 of the 25 are required, so a
    // window that loses a whole row or column to the border fails.
    int inside = 0;
    for (std::int32_t r = cy - 2; r <= cy + 2; ++r)
      for (std::int32_t c = cx - 2; c <= cx + 2; ++c) {
        if (c < 0 || r < 0 || c >= A.maskWidth || r >= A.maskHeight) continue;
        const std::uint8_t* cell = maskA.cell(c, r);
        if (cell && *cell != kOutsideCell) ++inside;
      }
    if (inside > 20) sum += B.weight[j];
  }
  // A summed weight of 75 amounts to one unmatched minutia when countShares adds this to its own
  // count.
  return static_cast<float>(sum) / 75.0f;
}

namespace {

using ExtensionList = std::array<std::uint32_t, kMaxSideMinutiae * kMaxSideMinutiae>;

// The steps of one pairing's score over the matcher's state; the pair list,
// its records and the measures one step leaves for the next.
class PairingScore {
 public:
  // The object works directly on the matcher's state through references, so its steps leave their
  // changes in the matcher even when a later step rejects the pairing.
  PairingScore(CCompar& c, int mode, ExtensionList& extension)
      : c_(c),
        A_(c.sideA.table),
        B_(c.sideB.table),
        s_(c.sides()),
        P_(c.sideB.record[sr::kRidgePeriod]),
        nA_(A_.count),
        nB_(B_.count),
        h_(c.hypotheses[static_cast<std::size_t>(c.currentHypothesis)]),
        maskB_{B_.mask, B_.maskWidth * 8, B_.maskHeight * 8},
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
    return approxDistance(B_.x[j] - c_.running.centreBX(), B_.y[j] - c_.running.centreBY());
  }
  void markUnpaired(int i) {
    // The refined copy of side A lies in side B's frame, which is why its position is tested
    // against side B's mask; the refit has to run first.
    const auto k = static_cast<std::size_t>(i);
    c_.assignment.partnerOfA[k] =
        unpairedMapValue(A_.weight[k], nearPrintEdge(maskB_, c_.refinedA.x[k], c_.refinedA.y[k]) != 0);
  }

  CCompar& c_;
  const MinutiaTable &A_, &B_;
  const ComparisonSides s_;
  const std::int32_t P_;
  const std::int32_t nA_, nB_;
  const AlignmentHypothesis& h_;
  const PrintMask maskB_;
  const int mode_;
  ExtensionList& extension_;

  // Growth pairs come first and extension pairs after them, an order that later compaction
  // preserves.
  std::array<MinutiaPair, kMaxSideMinutiae> pairs_{};
  int count_ = 0, growthCount_ = 0;
  float scaleRatio_ = 0.0f;
  std::array<PairRecord, kMaxSideMinutiae> records_{};
  // Pair check and averages.
  std::int64_t sumE_ = 0, totals_ = 0, positives_ = 0;
  int accepted_ = 0, extended_ = 0;
  float avgE_ = 0.0f, avgE0_ = 0.0f, avgDir_ = 0.0f;
  // Geometry and shares.
  float meanPenalty_ = 0.0f;
  int nBad_ = 0;
  float lightEdge_ = 0.0f, unmatchedB_ = 0.0f;
  int matchedB_ = 0;
  float ratio_ = 0.0f, spread_ = 0.0f;
};

// Refit and fit filter: pairs far from the refitted alignment go, the worse
// half of the marginal ones too; false when too few stay.
bool PairingScore::fitFilter() {
  const int scoringCount = c_.scoringCount;
  const auto& scoringInput = c_.scoringInput;
  RefinedCopy& refinedA = c_.refinedA;
  c_.running.setPairs(std::span<const MinutiaPair>(scoringInput.data(), static_cast<std::size_t>(scoringCount)));
  scaleRatio_ = c_.running.refineAlignment(true, false, c_.alignedA, nA_, B_, refinedA);
  std::array<bool, kMaxAcceptedPairs> stays{};
  std::array<std::int32_t, 3 * kMaxAcceptedPairs> marginal{};
  int marginalCount = 0;
  for (int k = 0; k < scoringCount; ++k) {
    const auto [i, j] = scoringInput[static_cast<std::size_t>(k)];
    const std::int32_t d = foldedDifference(refinedA.direction[i], B_.direction[j]);
    const std::int32_t e = approxDistance(refinedA.x[i] - B_.x[j], refinedA.y[i] - B_.y[j]);
    const std::int32_t q = centreDistanceB(j) >> 4;
    // The allowed distance grows with the distance from the centre. With P 80 and q 5 a pair stays
    // outright up to e = 19 and is marginal up to 25.
    if (d < 23 && e <= q - 6 + (P_ >> 2)) {
      stays[static_cast<std::size_t>(k)] = true;
    } else if (d < 31 && e <= q + (P_ >> 2)) {
      const std::size_t m = static_cast<std::size_t>(3 * marginalCount++);
      // Badness is the excess over the strict limits, with direction at half weight: d 26, e 22, q
      // 5 and P 80 give 2 - 5 - 20 + 6 + 22 = 5. The pair's index travels with it through the
      // sort.
      marginal[m] = (d - 22) / 2 - q - (P_ >> 2) + 6 + e, marginal[m + 1] = k;
    }
  }
  selectionSortTriplesDescending(marginal.data(), marginalCount);
  for (int m = 0; m < marginalCount; ++m)
    if (marginalPairStays(m, marginalCount, marginal[static_cast<std::size_t>(3 * m)]))
      stays[static_cast<std::size_t>(marginal[static_cast<std::size_t>(3 * m + 1)])] = true;
  // Rebuilding from the flags keeps the pairs in their scoring order, whatever the sort did to the
  // marginal ones.
  for (int k = 0; k < scoringCount; ++k)
    if (stays[static_cast<std::size_t>(k)]) pairs_[static_cast<std::size_t>(count_++)] = scoringInput[static_cast<std::size_t>(k)];
  if (count_ < c_.stage.minPairs) return false;
  // Once pairs have been dropped, the alignment and scale ratio must be fitted again from the
  // survivors; otherwise the ratio of the first fit stands.
  if (count_ < scoringCount) {
    c_.running.setPairs(std::span<const MinutiaPair>(pairs_.data(), static_cast<std::size_t>(count_)));
    scaleRatio_ = c_.running.refineAlignment(true, true, c_.alignedA, nA_, B_, refinedA);
  } else {
    c_.running.refineAlignment(false, true, c_.alignedA, nA_, B_, refinedA);
  }
  return true;
}

// Scale and rotation of the refitted alignment.
bool PairingScore::scaleAndRotationFit() const {
  const StageState& stage = c_.stage;
  // A stage scale of 0 gives a ratio of 0, which fails the range test in stage mode 5 and has no
  // effect in other modes.
  const float r = stage.scale != 0 ? h_.scale * scaleRatio_ / stage.scale : 0.0f;
  if (stage.stageMode == 5 && !scaleRatioAccepted(r)) return false;
  // The angle is reduced to its size in 0..180, so -350 and 350 both count as a rotation of 10.
  std::int32_t rotation = c_.running.rotation() % 360;
  if (rotation < 0) rotation += 360;
  if (rotation > 180) rotation = 360 - rotation;
  return rotation <= h_.directionTolerance + 30;
}

// Partner maps and the extension by evidence.
void PairingScore::extendByEvidence() {
  Assignment& assignment = c_.assignment;
  const RefinedCopy& refinedA = c_.refinedA;
  const EvidenceList& evidence = c_.evidence;
  assignment.clear();
  for (int k = 0; k < count_; ++k) {
    const auto [i, j] = pairs_[static_cast<std::size_t>(k)];
    assignment.partnerOfA[i] = j, assignment.partnerOfB[j] = i;
  }
  growthCount_ = count_;
  int extensionCount = 0;
  for (int i = 0; i < nA_; ++i) {
    // Growth pairs are already in the maps, so the search covers just the minutiae that growth
    // left free.
    if (assignment.partnerOfA[static_cast<std::size_t>(i)] != kFreeMinutia) continue;
    bool any = false;
    for (int j = 0; j < nB_; ++j) {
      if (assignment.partnerOfB[static_cast<std::size_t>(j)] != kFreeMinutia) continue;
      const std::int32_t dirLimit = B_.flag[j] ? 57 : c_.stage.pairDirectionSlack;
      const std::int32_t d = foldedDifference(refinedA.direction[static_cast<std::size_t>(i)], B_.direction[j]);
      const std::int32_t e = approxDistance(refinedA.x[static_cast<std::size_t>(i)] - B_.x[j], refinedA.y[static_cast<std::size_t>(i)] - B_.y[j]);
      if (d > dirLimit || e > (centreDistanceB(j) >> 3) + P_ / 2) continue;
      any = true;
      std::int32_t support = 0;
      const std::int32_t seedKey = i * 256 + j;
      // Both modes count evidence for the pair (i, j); mode 1 starts at that pair's own run, the
      // other walks the entries of i and picks out matching seeds. Either way the loop relies on
      // entries of one seed or one i lying together.
      std::int32_t k = mode_ == 1 ? evidence.first(i, j) : evidence.firstOfMinutia(i);
      for (; k >= 0 && k < evidence.size(); ++k) {
        const Evidence& ev = evidence[k];
        if (mode_ == 1 ? ev.seed != seedKey : ev.seed / 256 != i) break;
        // Support comes from growth pairs alone, because extension pairs enter the maps after all
        // values are computed.
        if (ev.seed == seedKey && assignment.partnerOfA[ev.a] == ev.b) ++support;
      }
      // With support 3, P 80, e 20, a direction limit of 30 and d 10 the value is (3 + 40) * 50 +
      // 20 * 40 = 2950. It is packed as a signed 16-bit number, so readers must cast it back
      // before comparing.
      const std::int32_t value = (support + (P_ / 2 - e) * 2) * 50 + (dirLimit - d) * 40;
      extension_[static_cast<std::size_t>(extensionCount++)] =
          (static_cast<std::uint32_t>(i) << 24) | (static_cast<std::uint32_t>(j) << 16) | static_cast<std::uint16_t>(value);
    }
    // A minutia with no possible partner is classed as light, edge or free now; one that had
    // candidates but wins none stays free and later counts as unmatched.
    if (!any) markUnpaired(i);
  }
  sortPairsByKeyDescending(extension_.data(), extensionCount);
  if (extensionCount > 0) {
    // Candidates below a fifth of the best value are ignored: a best of 2950 sets the bar at 590.
    // The floor of 0 means a negative best adds no pair.
    const std::int32_t threshold = std::max<std::int32_t>(static_cast<std::int16_t>(extension_[0] & 0xFFFF) / 5, 0);
    for (int k = 0; k < extensionCount; ++k) {
      const std::uint32_t c = extension_[static_cast<std::size_t>(k)];
      if (static_cast<std::int16_t>(c & 0xFFFF) < threshold) break;
      const int i = static_cast<int>(c >> 24), j = static_cast<int>((c >> 16) & 0xFF);
      // Taking candidates from the best down and skipping used minutiae keeps the pairing one to
      // one.
      if (assignment.partnerOfA[static_cast<std::size_t>(i)] != kFreeMinutia || assignment.partnerOfB[static_cast<std::size_t>(j)] != kFreeMinutia) continue;
      assignment.partnerOfA[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(j);
      assignment.partnerOfB[static_cast<std::size_t>(j)] = static_cast<std::int16_t>(i);
      pairs_[static_cast<std::size_t>(count_++)] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(j)};
    }
  }
}

// Neighbour agreement of every pair.
void PairingScore::compareNeighbourhoods(PairContext ctx) {
  const RefinedCopy& refinedA = c_.refinedA;
  c_.pairingLabels.fill(-1);
  c_.agreementCount = 0;
  for (int k = 0; k < count_; ++k) {
    const auto [i, j] = pairs_[static_cast<std::size_t>(k)];
    PairRecord& rec = records_[static_cast<std::size_t>(k)];
    // Positions below growthCount_ are growth pairs; this must be noted before checkPairs compacts
    // the list and the positions shift.
    rec.fromGrowth = k < growthCount_;
    rec.e = tableDistance(refinedA.x[i] - B_.x[j], refinedA.y[i] - B_.y[j]);
    rec.direction = A_.flag[i] ? -1 : foldedDifference(refinedA.direction[i], B_.direction[j]);
    ctx.i = i, ctx.j = j;
    const AssignedResult res = compareForScore(s_, ctx, c_.assignment, c_.pairingLabels[i]);
    // Entries past the capacity are dropped, but the totals of the pair below still include them.
    for (int n = 0; n < res.entryCount && c_.agreementCount < CCompar::kMaxAgreementEntries; ++n)
      c_.agreements[static_cast<std::size_t>(c_.agreementCount++)] = res.entries[static_cast<std::size_t>(n)];
    rec.total = res.total, rec.positive = res.positive, rec.negative = res.negative;
  }
}

// Pair check and averages; false when an average is beyond its limit.
bool PairingScore::checkPairs() {
  Assignment& assignment = c_.assignment;
  // The limit is about 0.36 of the ridge period: P 72 gives 26.1, truncated to 26.
  const auto eMax = static_cast<std::int32_t>(static_cast<float>(P_) * 2.9f * 0.125f);
  std::int64_t sumE0 = 0, sumDir = 0;
  int kept = 0, count0 = 0, nDir = 0;
  for (int k = 0; k < count_; ++k) {
    const auto [i, j] = pairs_[static_cast<std::size_t>(k)];
    const PairRecord& rec = records_[static_cast<std::size_t>(k)];
    // The negative test applies just to pairs with some positive agreement: 4 positives tolerate
    // 20 negatives but not 21.
    if (rec.e > eMax || (rec.positive >= 1 && rec.negative > 5 * rec.positive)) {
      // Both sides are released, then side A's entry is classed again, so the dropped pair takes
      // part in the unmatched counts.
      assignment.partnerOfA[i] = kFreeMinutia, assignment.partnerOfB[j] = kFreeMinutia;
      markUnpaired(i);
      continue;
    }
    sumE_ += rec.e;
    if (rec.fromGrowth) sumE0 += rec.e, ++count0;
    // A direction difference of 11 or more enters the average just when both minutiae weigh over
    // 16, so light ones cannot spoil it.
    if (rec.direction != -1 && (rec.direction < 11 || (A_.weight[i] > 16 && B_.weight[j] > 16))) sumDir += rec.direction, ++nDir;
    totals_ += rec.total, positives_ += rec.positive;
    // kept never exceeds k, so compacting in place overwrites no record that is still to be read.
    records_[static_cast<std::size_t>(kept)] = rec;
    pairs_[static_cast<std::size_t>(kept++)] = pairs_[static_cast<std::size_t>(k)];
  }
  count_ = kept;
  accepted_ = count0, extended_ = count_;
  avgE_ = count_ ? static_cast<float>(sumE_) / static_cast<float>(count_) : 0.0f;
  avgE0_ = count0 ? static_cast<float>(sumE0) / static_cast<float>(count0) : 0.0f;
  avgDir_ = nDir ? static_cast<float>(sumDir) / static_cast<float>(nDir) : 0.0f;
  // The limits loosen as pairs are added: 20 pairs give f = 1.1, 56 pairs give 36 / 144 + 1.1 =
  // 1.35.
  float f = static_cast<float>(count_ - 20) / 144.0f + 1.1f;
  float limE0 = 13.2f * f, limE = 14.6f * f;
  // Done after the distance limits are set, so a small side A relaxes the direction limit alone;
  // 10 minutiae multiply it by 1.1.
  if (nA_ < 16) f = f * (1.3f - 0.02f * static_cast<float>(nA_));
  const float dirLim = 18.5f * f;
  if (P_ > 80) limE0 *= static_cast<float>(P_) / 80.0f, limE *= static_cast<float>(P_) / 80.0f;
  return !(avgE0_ > limE0 || avgE_ > limE || avgDir_ > dirLim);
}

// Geometry consistency of every two pairs near each other.
void PairingScore::measureGeometry() {
  const RefinedCopy& refinedA = c_.refinedA;
  std::int64_t penalty = 0;
  int comparisons = 0;
  std::array<bool, kMaxSideMinutiae> bad{};
  const std::int32_t slack = (20 * P_) / 80;
  for (int p = 0; p < count_; ++p)
    for (int q = p + 1; q < count_; ++q) {
      const auto [ap, bp] = pairs_[static_cast<std::size_t>(p)];
      const auto [aq, bq] = pairs_[static_cast<std::size_t>(q)];
      const std::int32_t dA = approxDistance(refinedA.x[ap] - refinedA.x[aq], refinedA.y[ap] - refinedA.y[aq]);
      if (dA > (10 * P_) / 8) continue;
      const std::int32_t dB = approxDistance(B_.x[bp] - B_.x[bq], B_.y[bp] - B_.y[bq]);
      const std::int32_t diff = std::abs(dA - dB);
      penalty += diff / 2;
      // With P 80 the slack is 20; for dB 64 the limit is 28, so a difference of 30 adds 3 * 10 on
      // top of its 15 and marks both pairs as bad.
      if (diff > dB / 8 + slack) bad[static_cast<std::size_t>(p)] = bad[static_cast<std::size_t>(q)] = true, penalty += 3 * (diff - slack);
      ++comparisons;
    }
  // With no two pairs close enough to compare, the summed distance error stands in for the mean
  // penalty.
  meanPenalty_ = comparisons ? static_cast<float>(penalty) / static_cast<float>(comparisons) : static_cast<float>(sumE_);
  nBad_ = static_cast<int>(std::count(bad.begin(), bad.begin() + count_, true));
}

// Matched and unmatched shares; false when too little of side A matched.
bool PairingScore::countShares() {
  int matched = 0, unmatched = 0, light = 0, edge = 0;
  for (int i = 0; i < nA_; ++i) {
    const std::int16_t v = c_.assignment.partnerOfA[static_cast<std::size_t>(i)];
    if (v >= 0) ++matched;
    else if (v == kFreeMinutia) ++unmatched;
    else if (v == kLightMinutia) ++light;
    else if (v == kEdgeMinutia) ++edge;
  }
  lightEdge_ = 0.6f * static_cast<float>(light) + static_cast<float>(edge);
  // Light and edge minutiae stay out of this test: 10 matched pass against 8 unmatched but not
  // against 9.
  if (nA_ < 60 && matched < 28 && matched < unmatched + 2) return false;
  // Joins both sides in one measure: side B's weight share, side A's free minutiae, and 0.8 for
  // each geometrically bad pair.
  unmatchedB_ = c_.unmatchedInsideWeight() + static_cast<float>(unmatched) + 0.8f * static_cast<float>(nBad_);
  matchedB_ = matched - nBad_ / 2;
  if (nA_ < 60 && matchedB_ < 28 && unmatchedB_ - 3.0f > static_cast<float>(matchedB_)) return false;
  // Demanding a total of at least 1 also keeps the divisor in combine above zero.
  return !(static_cast<float>(matchedB_) + unmatchedB_ < 1.0f);
}

// The agreement ratio and spread; false when the agreement is too weak.
bool PairingScore::summariseAgreement() {
  const AgreementSummary agreement = summariseAgreements(
      std::span<AgreementEntry>(c_.agreements.data(), static_cast<std::size_t>(c_.agreementCount)), c_.pairingLabels, nA_);
  if (c_.stage.keep && agreement.ratio < 2.4f * A_.g) return false;
  if (agreement.positives < 1) return false;
  ratio_ = agreement.ratio;
  // Positives less the ridge difference, per two minutiae of side A: (60 - 10) / (2 * 25) = 1.0.
  spread_ = nA_ > 0 ? static_cast<float>(agreement.positives - agreement.ridgeDifference) / (2.0f * static_cast<float>(nA_)) : 0.0f;
  return true;
}

// Partial scores and their combination; a divisor of 0 gives 0.
int PairingScore::combine() const {
  const StageState& stage = c_.stage;
  const std::int32_t fitDivisor = 3 * (P_ >> 3);
  // With P 80, average errors 5 and 6 and a mean penalty of 3 the fit is (40 - 8) / 30, about
  // 1.07; it turns negative once the errors exceed half a ridge period.
  const float fit = fitDivisor != 0
                        ? (static_cast<float>(P_ / 2) - (0.4f * avgE0_ + 0.5f * avgE_ + meanPenalty_)) / static_cast<float>(fitDivisor)
                        : 0.0f;
  const float dirScore = (12.0f - avgDir_) / 12.0f;
  const float posRatio = totals_ > 0 ? static_cast<float>(positives_) / static_cast<float>(totals_) : 0.0f;
  const float s1 = 30.0f * dirScore + 130.0f * fit;
  const float s2 = 66.0f * spread_ + 40.0f * posRatio + 45.0f * ratio_;
  // With 10 accepted, 12 matched, 4 unmatched and a light and edge sum of 5 the divisor is 2 * (12
  // + 7.2 + 1) = 40.4, and the partial scores are multiplied by (17 + 12) / 40.4, about 0.72.
  const float weightDivisor = 2.0f * (static_cast<float>(matchedB_) + 1.8f * unmatchedB_ + 0.2f * lightEdge_);
  float score = weightDivisor != 0.0f
                    ? (s1 + s2) * (1.7f * static_cast<float>(accepted_) + static_cast<float>(matchedB_)) / weightDivisor
                    : 0.0f;
  if (score > 50.0f) {
    // Scores above 50 are scaled by the size of side A, so 40 minutiae keep 91 / 164 of the score;
    // under 18 minutiae a second factor applies as well.
    score = score * (0.9f * static_cast<float>(nA_) + 55.0f) / 164.0f;
    if (nA_ < 18) score = (3.3f * static_cast<float>(nA_) + 33.0f) * score / 85.0f;
    if (score > 80.0f) score = 80.0f + (score - 80.0f) * 0.8f;
  }
  if (stage.stageMode == 5) {
    // The three reductions follow one another, each on the score already reduced. 8 accepted of 12
    // pairs count as 11.2 and cost 0.8 / 30, a smaller side of 20 minutiae costs 5 percent, and a
    // quality of 37 costs 20 percent.
    const float pairsEff = static_cast<float>(accepted_) + 0.8f * static_cast<float>(extended_ - accepted_);
    if (pairsEff < 12.0f) score = score - (12.0f - pairsEff) * score / 30.0f;
    const std::int32_t n = std::min(nA_, nB_);
    if (n < 30) score = score - static_cast<float>(30 - n) * score / 200.0f;
    const std::int32_t q = std::min(c_.sideA.record[sr::kQuality], c_.sideB.record[sr::kQuality]);
    if (q < 55) score = score - static_cast<float>(55 - q) * score / 90.0f;
  }
  return static_cast<std::int32_t>(score);
}

// Since growth pairs lead the list, the first accepted entries of the stored pairs are growth
// pairs and the rest up to extended come from evidence.
void PairingScore::writeResult() const {
  const RefinedCopy& refinedA = c_.refinedA;
  c_.scored.extended = extended_, c_.scored.accepted = accepted_;
  for (int k = 0; k < count_; ++k) {
    const auto [i, j] = pairs_[static_cast<std::size_t>(k)];
    c_.scored.pairs[static_cast<std::size_t>(k)] = {i, j, refinedA.x[i], refinedA.y[i], refinedA.direction[i]};
  }
}

}  // namespace

// Returns -1 for a rejected pairing, 0 for one that was scored but does not beat the stage's match
// score or stays under 50 in mode 1, and the score otherwise. The steps depend on their order: the
// refit feeds the distances, the maps feed the neighbour comparison, and the averages and shares
// feed combine. The scored result is written just for a winner, so a losing attempt leaves the
// earlier one in place.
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
