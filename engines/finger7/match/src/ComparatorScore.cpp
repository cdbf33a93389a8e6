// Scoring one grown correspondence: pruning by the alignment, proximity
// pairs, the final neighbourhood comparison, clustering and the score.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "ComparatorWork.h"
#include "finger7/MatcherTables.h"

namespace finger7 {

namespace {

// The limit is tested before each addition and not after, so a total can pass it by at most the
// last weight added and then stays where it is.
constexpr std::uint32_t kSupportTotalLimit = 268435455;

// Weight bin of a supporter's deviation in degrees.
int DeviationBin(int deviation) { return std::min(7, RoundHalfAway(double(deviation) / 4.5)); }
// Deviations of 0 to 180 degrees are binned once at start-up, since the clustering asks for two
// bins per supporter. A bin spans about 4.5 degrees and the last one is open: 10 degrees gives 10
// / 4.5 = 2.2, bin 2, while 45 gives 10, cut to 7.
const auto kDeviationBins = [] {
  std::array<std::uint8_t, 181> bins{};
  for (int d = 0; d <= 180; ++d) bins[std::size_t(d)] = std::uint8_t(DeviationBin(d));
  return bins;
}();

// Of the supporters' weights heaviest first (equal weights are alike, so any
// sort serves): the sum of the first k, added in that order under the limit,
// or the total less the rest (modular, in any order). Within k supporters
// the total stands.
std::uint32_t HeaviestWeightsTotal(std::vector<std::uint32_t>& weights, int k, std::uint32_t total) {
  const int o = int(weights.size());
  if (o <= k) return total;
  const auto split = weights.begin() + k;
  // The smaller side is the one summed. With 25 weights and k = 10 the ten heaviest are sorted to
  // the front and added; with 12 weights the two lightest are taken off the total instead.
  if (k < o - k) {
    std::partial_sort(weights.begin(), split, weights.end(), std::greater<>());
    total = 0;
    for (int q = 0; q < k; ++q)
      if (total < kSupportTotalLimit) total += weights[std::size_t(q)];
  } else {
    // Afterwards no weight from split onward is heavier than one before it, which is all the
    // subtraction needs; neither part is sorted.
    std::nth_element(weights.begin(), split, weights.end(), std::greater<>());
    for (int q = o - 1; q >= k; --q) total -= weights[std::size_t(q)];
  }
  return total;
}

// 4. Limits on the kept pairs' mean distances and direction difference.
bool WithinDistanceLimits(const KeptPairMeans& kept, float p, int m) {
  // The allowance grows with the number of kept pairs: 20 pairs give 1.1, so the limits start at
  // 14.52 and 16.5 for the distances and 19.25 for the direction.
  float g = float(kept.n - 20) / 144.0f + 1.1f;
  float limitA = 13.2f * g, limitB = 15.0f * g;
  // limitA and limitB are already fixed here, so a small moving side loosens only the direction
  // limit. With m = 10 the factor is 1.1, turning g = 1.1 into 1.21 and limitC into about 21.2.
  if (m < 16) g = g * (1.3f - 0.02f * float(m));
  const float limitC = 17.5f * g;
  // Distances scale with the reference period above 80, so p = 160 doubles both distance limits;
  // the direction limit does not depend on p.
  if (p >= 81) limitA = limitA * p / 80, limitB = limitB * p / 80;
  return !(kept.meanDistCore > limitA || kept.meanDist > limitB || kept.meanDir > limitC);
}

// Signed direction difference brought into -180..180.
int SignedAngle(int d) {
  // A difference of 350 becomes -10, while exactly 180 stays positive.
  d = Wrap360(d);
  return d > 180 ? d - 360 : d;
}

}  // namespace

// Turns a reference position into its 8 by 8 block and asks for the known blocks in the square
// around it, 2 * reach + 1 blocks wide: 9 blocks for reach 1, 25 for reach 2. The callers'
// thresholds of 7 and 20 are to be read against those counts.
int ComparatorWork::KnownReferenceBlocks(double x, double y, int reach) const {
  // floor and not a plain cast, so that x = -3 falls in block -1, outside the image, and not in
  // block 0.
  const int bx = int(std::floor(x / 8)), by = int(std::floor(y / 8));
  return KnownBlocks(*ref_, bx - reach, bx + reach + 1, by - reach, by + reach + 1);
}

// Gives the negative status of a moving minutia without partner. Low quality is tested first, so a
// weak minutia gets -3 wherever it lies; otherwise -2 means that too little of the reference is
// known around its place, and -1 that a partner could have been expected there.
int ComparatorWork::UnpairedStatus(int i, double x, double y) const {
  const int q = mov_->minutiae[std::size_t(i)].quality;
  if (q <= 17) return -3;
  return KnownReferenceBlocks(x, y, 1) < 7 ? -2 : -1;
}

// Judges one neighbour relation by the partners found so far: 1 agrees, -1 contradicts, 0 says
// nothing. It reads status_ and referencePartner_, so the pairs must be settled before relations
// are compared. Empty codes and neighbour indices out of range give 0.
int ComparatorWork::RelationSign(int movingCode, int referenceCode, int r, int m) const {
  if (!movingCode || !referenceCode) return 0;
  if (m < 0 || m >= mov_->count() || r < 0 || r >= ref_->count()) return 0;
  const int p = status_[std::size_t(m)];
  // A moving neighbour that lies outside the known reference area cannot be held against the pair,
  // whereas the plain unpaired one below counts as a contradiction.
  if (p == -2) return 0;
  if (p == -1) return -1;
  if (p == r) return CodeCompatible(movingCode, referenceCode) ? 1 : -1;
  // Reached when the moving neighbour is of low quality (-3) or paired with another reference
  // minutia. It contradicts only if the reference neighbour is itself taken; a free one leaves the
  // relation open.
  return referencePartner_[std::size_t(r)] >= 0 ? -1 : 0;
}

// Walks the reference minutia's filled slots, finds the moving slot that corresponds under the
// given order and appends a record for each relation that agrees or contradicts. The three totals
// are reset here, but out is only appended to, so the caller clears it. total equals agree plus
// disagree on return.
void ComparatorWork::CompareRelations(int order, int i, int k, std::vector<RelationRecord>& out, int& total,
                                      int& agree, int& disagree) const {
  const SideMinutia& mi = mov_->minutiae[std::size_t(i)];
  const SideMinutia& rk = ref_->minutiae[std::size_t(k)];
  const int nm = mov_->count(), nr = ref_->count();
  // The row of the slot tables for the moving side: 6 plus its kind in stored order, otherwise the
  // order itself. The class lookup below must use the same row.
  const int movingRow = order == kStoredOrder ? 6 + mi.kind : order;
  total = agree = disagree = 0;
  for (int e = 0; e < rk.nonEmptyCount; ++e) {
    int f = rk.nonEmpty[std::size_t(e)];
    // In stored order both sides use the same slot number; otherwise the table maps it, and a
    // negative entry means the slot has no counterpart.
    int h = order == kStoredOrder ? f : SlotOrder(order, f);
    if (h < 0 || mi.slots[std::size_t(h)].code == 0) continue;
    const ComparatorSlot& ms = mi.slots[std::size_t(h)];
    const ComparatorSlot& rs = rk.slots[std::size_t(f)];
    int movingCode = ms.code, referenceCode = rs.code, movingNeighbour = ms.index, referenceNeighbour = rs.index;
    int sign = RelationSign(movingCode, referenceCode, referenceNeighbour, movingNeighbour);
    // A relation that fails to agree gets a second try when just one side's slot carries the flag:
    // that side's next slot is tested against the same neighbour on the other side. The outcome is
    // replaced only if the second try agrees, so a retry never makes things worse.
    if (sign <= 0) {
      if (ms.flag == 1 && rs.flag == 0) {
        const int f2 = SlotNext(6 + rk.kind, f);
        if (f2 >= 0) {
          const ComparatorSlot& r2 = rk.slots[std::size_t(f2)];
          if (r2.code && r2.index < nr && r2.flag == 1) {
            const int s2 = RelationSign(movingCode, r2.code, r2.index, movingNeighbour);
            // The slot number changes along with neighbour and code, because the class recorded
            // below has to describe the relation that agreed. f is local to this round, so the
            // walk over the slots is not disturbed.
            if (s2 > 0) sign = s2, referenceNeighbour = r2.index, referenceCode = r2.code, f = f2;
          }
        }
      } else if (ms.flag == 0 && rs.flag == 1) {
        const int h2 = SlotNext(movingRow, f);
        if (h2 >= 0) {
          const ComparatorSlot& m2 = mi.slots[std::size_t(h2)];
          if (m2.code && m2.index < nm && m2.flag == 1) {
            const int s2 = RelationSign(m2.code, referenceCode, referenceNeighbour, m2.index);
            if (s2 > 0) sign = s2, movingNeighbour = m2.index, movingCode = m2.code, h = h2;
          }
        }
      }
    }
    // A nonzero sign also means that RelationSign found both neighbour indices in range, which the
    // quality lookups below rely on.
    if (sign == 0) continue;
    out.push_back({i, movingNeighbour, movingCode, sign, RelationClass(6 + rk.kind, f, referenceCode),
                   RelationClass(movingRow, h, movingCode)});
    // A relation weighs the four qualities involved: 40 + 30 for the neighbours and 50 + 20 for
    // the pair itself add 140 to the total and to one of the two sides.
    const int w = mov_->minutiae[std::size_t(movingNeighbour)].quality + ref_->minutiae[std::size_t(referenceNeighbour)].quality +
                  mi.quality + rk.quality;
    total += w;
    (sign > 0 ? agree : disagree) += w;
  }
}

// Returns -1 when the correspondence is rejected, 0 when it stands but does not beat the best
// score so far, and otherwise its new score. The alignment is estimated twice, first from all
// grown pairs to find the misfits and then from the pairs kept, and everything after that uses the
// second one.
int ComparatorWork::ScoreCorrespondence(bool highQuality) {
  EstimateAlignment(20, correspondence);
  // Taken before the second estimate replaces align_; the scale test below needs the first one's
  // scale.
  const double r = align_.scaleDefined ? align_.scale : 1.0;
  KeepAlignedPairs();
  const std::vector<WeightedPair>& kept = scoreKept_;
  if (int(kept.size()) < kMinPairs) return -1;

  EstimateAlignment(20, kept);
  // The hypothesis's scale and the alignment's act one after the other, so their product is
  // tested: 0.9 * 0.85 = 0.765 is rejected although each factor alone would pass.
  const double scaled = double(hypothesis.scale) * r;
  // Folds the turn to at most 180 degrees, so that a rotation of 350 counts as 10.
  const int halfTurn = align_.rotation > 180 ? 360 - align_.rotation : align_.rotation;
  if (scaled < 0.81 || scaled > 1.2 || halfTurn > hypothesis.rotationLimit + 30) return -1;

  AddProximityPairs();
  if (int(kept.size()) < kMinPairs) return -1;
  CompareKeptNeighbourhoods();

  const float score = FinalScore();
  // Listed before the sign of the score is looked at, so a negative final score also replaces the
  // current pairs. The earlier returns leave the previous list in place. It must follow
  // FinalScore, which sets the exclusions that the list honours.
  ListCurrentPairs();
  if (score < 0) return -1;
  const int result = int(score + 0.5f);
  // The score must be strictly better, so an equal one returns 0. With highQuality it must also
  // reach 50 after rounding; 49.5 does.
  if (result > bestScore_ && (!highQuality || result > 49)) return result;
  return 0;
}

// Step 1: into scoreKept_ the pairs that fit the alignment, then the lighter
// half of the doubtful ones.
void ComparatorWork::KeepAlignedPairs() {
  const int p = ref_->period();
  std::vector<WeightedPair>& kept = scoreKept_;
  std::vector<WeightedPair>& doubtful = scoreDoubtful_;
  kept.clear(), doubtful.clear();
  for (const WeightedPair& pair : correspondence) {
    const SideMinutia& rk = ref_->minutiae[std::size_t(pair.reference)];
    const int a = AngleDistance(AlignedDirection(pair.moving), rk.direction);
    double x, y;
    PlaceAligned(pair.moving, x, y);
    const int u = EstimateDistance(RoundHalfAway(x - rk.x), RoundHalfAway(y - rk.y));
    // The tolerance grows away from the centroid and with the period. With p = 72 and a centroid
    // distance of 160, t = 10 and w = 18: a pair is kept up to an estimate of 22 and doubtful up
    // to 28.
    const int t = ReferenceCentroidDistance(pair.reference) / 16, w = p / 4;
    // The weight of a doubtful pair measures its misfit, so heavy is bad here. With the numbers
    // above, a = 26 and u = 25 give 2 + 25 - 28 + 6 = 5.
    if (a <= 22 && u <= t + w - 6) kept.push_back(pair);
    else if (a <= 30 && u <= t + w) doubtful.push_back({(a - 22) / 2 + u - t - w + 6, pair.moving, pair.reference});
  }
  SelectionSortDescending(doubtful);
  // The worst come first after the sort, so the part from the middle on is the better one: of five
  // doubtful pairs the last three start at index 2.
  std::size_t from = doubtful.size() / 2;
  if (doubtful.size() % 2 == 1 && doubtful[from].weight > 10) ++from;
  for (std::size_t q = from; q < doubtful.size(); ++q) kept.push_back(doubtful[q]);
}

// Step 3: free minutiae near each other under the alignment become pairs.
void ComparatorWork::AddProximityPairs() {
  // The order matters: the reach step lists only the minutiae that the first step left free, the
  // candidates are judged against the kept pairs alone, and the unpaired statuses can be given
  // only once no more pairs are taken.
  MarkKeptPartners();
  SetProximityReach();
  CollectProximityCandidates();
  TakeProximityPairs();
  MarkUnpairedMinutiae();
}

// Rebuilds the partner tables of both sides from scoreKept_ as mirror images of each other.
// scoreFromGrowth_ runs parallel to scoreKept_ by index, so whoever appends to one must append to
// the other. fill_n does not grow the tables; they must already hold an entry for each minutia.
void ComparatorWork::MarkKeptPartners() {
  std::fill_n(status_.begin(), mov_->count(), -1);
  std::fill_n(referencePartner_.begin(), ref_->count(), -1);
  std::vector<std::uint8_t>& fromGrowth = scoreFromGrowth_;
  fromGrowth.clear();
  for (const WeightedPair& pair : scoreKept_) {
    status_[std::size_t(pair.moving)] = pair.reference;
    referencePartner_[std::size_t(pair.reference)] = pair.moving;
    fromGrowth.push_back(true);
  }
}

void ComparatorWork::SetProximityReach() {
  // How far each reference minutia may lie from a placed one. The distance
  // estimate is never below the larger rounded component, so a component
  // more than reach + 1 away (and inside the int range, where it rounds
  // exactly) rules a pair out before it is measured.
  const int p = ref_->period(), nr = ref_->count();
  std::vector<int>& reach = reach_;
  std::vector<double>& beyond = beyond_;
  reach.resize(std::size_t(nr)), beyond.resize(std::size_t(nr));
  for (int k = 0; k < nr; ++k) {
    // With p = 72 and a centroid distance of 160 the reach is 36 + 20 = 56, and 57 is the bound
    // for a single component.
    reach[std::size_t(k)] = p / 2 + ReferenceCentroidDistance(k) / 8;
    beyond[std::size_t(k)] = double(reach[std::size_t(k)] + 1);
  }
  // The free reference minutiae by x, for the placed ones' windows.
  freeByX_.clear();
  farthestBeyond_ = 0;
  // referenceByX_ has to be in ascending x already: the free list inherits that order, and the
  // binary search over it depends on it.
  for (const int k : referenceByX_) {
    if (referencePartner_[std::size_t(k)] >= 0) continue;
    const std::size_t at = std::size_t(k);
    freeByX_.push_back({double(referencePoints_.x[at]), double(referencePoints_.y[at]), beyond[at],
                        referencePoints_.uncertain[at] ? 57 : 38, referencePoints_.direction[at], k});
    farthestBeyond_ = std::max(farthestBeyond_, beyond[at]);
  }
}

// Writes the indices that pass into nearList_ and returns how many there are; entries past that
// count are meaningless. It is a coarse filter only, so the caller repeats the turn test and
// measures the distance itself.
int ComparatorWork::ListProximityCandidates(double x, double y, int direction, bool ordinary) {
  // The tests of the candidate loop that need no measure, in reference
  // order: the free minutiae within reach + 1 of (x, y) on both axes and
  // within their turn tolerance of `direction` (that one only where it needs
  // no division: directions within a turn).
  const bool inTurn = referenceInTurn_ && direction >= 0 && direction < 360;
  const auto passes = [&](const FreeReference& r) {
    const int ad = std::abs(r.direction - direction);
    bool pass = true;
    if (ordinary) pass &= (std::abs(x - r.x) <= r.beyond) & (std::abs(y - r.y) <= r.beyond);
    // The shorter way round the circle: directions 350 and 10 differ by 340, which becomes 20.
    if (inTurn) pass &= std::min(ad, 360 - ad) <= r.turn;
    return pass;
  };
  nearList_.resize(freeByX_.size());
  int* out = nearList_.data();
  int n = 0;
  // For a placement too far out the differences may not round within the int range, so neither the
  // window nor the component test is used and each free minutia is looked at.
  if (!ordinary) {
    for (const FreeReference& r : freeByX_) {
      // The index is written first and the count moves on only if it passes, so a failed entry is
      // overwritten by the next. The list has room because the count cannot exceed the number of
      // minutiae visited.
      out[n] = r.k;
      n += passes(r);
    }
  } else {
    // Only x within the largest reach + 2 of the placement can pass (the
    // extra 1 covers the rounding of the differences).
    const double lo = x - (farthestBeyond_ + 1), hi = x + (farthestBeyond_ + 1);
    auto r = std::lower_bound(freeByX_.begin(), freeByX_.end(), lo,
                              [](const FreeReference& f, double v) { return f.x < v; });
    for (; r != freeByX_.end() && r->x <= hi; ++r) {
      out[n] = r->k;
      n += passes(*r);
    }
  }
  // The window delivers the minutiae by x. Sorting restores index order, which decides between
  // candidates of equal weight because the later sort by weight is stable.
  std::sort(out, out + n);
  return n;
}

int ComparatorWork::VotesForKeptPairs(int i, int k) const {
  // status_ holds each kept moving minutia's partner (each is kept once)
  // and -1 for the others.
  const int nm = mov_->count();
  // Counts the votes of candidate (i, k) that name a pair now present in status_. Without such a
  // candidate the count stays 0. status_ must not change while candidates are being collected, or
  // the counts would depend on the order of the search.
  int supported = 0;
  if (const Candidate* c = FindCandidate(i, k))
    for (int v = c->voteBegin; v < c->voteEnd; ++v) {
      const Vote& vote = votes_[std::size_t(v)];
      supported += vote.moving >= 0 && vote.moving < nm && status_[std::size_t(vote.moving)] == vote.reference;
    }
  return supported;
}

// Every free moving and reference minutia close in place and direction, and
// seen from the first pair in the same direction, weighed into scoreProximity_.
void ComparatorWork::CollectProximityCandidates() {
  const int p = ref_->period();
  const int nm = mov_->count();
  // The first kept pair serves as viewpoint on both sides, so scoreKept_ must not be empty; the
  // caller has checked the minimum before.
  const WeightedPair anchor = scoreKept_.front();
  const SideMinutia& anchorReference = ref_->minutiae[std::size_t(anchor.reference)];
  std::vector<WeightedPair>& proximity = scoreProximity_;
  proximity.clear();
  std::vector<std::uint8_t>& hadCandidate = scoreHadCandidate_;
  hadCandidate.assign(std::size_t(nm), 0);
  const SidePoints& rp = referencePoints_;
  const std::vector<int>& reach = reach_;
  for (int i = 0; i < nm; ++i) {
    if (status_[std::size_t(i)] >= 0) continue;
    double x, y;
    PlaceAligned(i, x, y);
    // The angle is measured in placed coordinates, before the alignment's turn. That is why the
    // rotation is added to it when it is compared with the reference side.
    const int movingAngle = VectorAngle(placedX[std::size_t(i)] - placedX[std::size_t(anchor.moving)],
                                        placedY[std::size_t(i)] - placedY[std::size_t(anchor.moving)]);
    const int alignedDirection = AlignedDirection(i);
    // Components from a placement this close to the image stay in the int range.
    const bool ordinary = std::abs(x) < 1e9 && std::abs(y) < 1e9;
    const int listed = ListProximityCandidates(x, y, alignedDirection, ordinary);
    for (int l = 0; l < listed; ++l) {
      const int k = nearList_[std::size_t(l)];
      const int rx = rp.x[std::size_t(k)], ry = rp.y[std::size_t(k)];
      const int tol = rp.uncertain[std::size_t(k)] ? 57 : 38;
      const int diff = AngleDistance(alignedDirection, rp.direction[std::size_t(k)]);
      if (diff > tol) continue;
      const int dist = EstimateDistance(RoundHalfAway(x - rx), RoundHalfAway(y - ry));
      if (dist > reach[std::size_t(k)]) continue;
      if (AngleDistance(movingAngle + align_.rotation, VectorAngle(rx - anchorReference.x, ry - anchorReference.y)) > 30)
        continue;
      const int supported = VotesForKeptPairs(i, k);
      // Closeness counts most, then votes and direction. With p = 72, dist = 10, three votes, tol
      // = 38 and diff = 8 the weight is 2600 + 150 + 1520 - 320 = 3950. Beyond p / 2 the distance
      // term turns negative.
      proximity.push_back({(p / 2 - dist) * 100 + 50 * supported + 40 * tol - 40 * diff, i, k});
      // Remembered even if the candidate is not taken later, because MarkUnpairedMinutiae treats
      // minutiae with and without candidates differently.
      hadCandidate[std::size_t(i)] = 1;
    }
  }
}

// The candidates heaviest first, taken while heavy enough and both free.
void ComparatorWork::TakeProximityPairs() {
  std::vector<WeightedPair>& proximity = scoreProximity_;
  StableSortByWeight(proximity, sortScratch_);
  if (proximity.empty()) return;
  // A fifth of the heaviest weight, so 3950 admits candidates down to 790. The lower bound of 0
  // means that nothing is taken when the heaviest weight is negative.
  const int floor = std::max(0, proximity.front().weight / 5);
  for (const WeightedPair& c : proximity) {
    // The list is sorted by falling weight, so no later candidate can pass either.
    if (c.weight < floor) break;
    // Both were free when the candidates were collected, but a heavier one may have claimed either
    // of them in this loop.
    if (status_[std::size_t(c.moving)] >= 0 || referencePartner_[std::size_t(c.reference)] >= 0) continue;
    status_[std::size_t(c.moving)] = c.reference;
    referencePartner_[std::size_t(c.reference)] = c.moving;
    scoreKept_.push_back(c);
    scoreFromGrowth_.push_back(false);
  }
}

// A moving minutia left without any candidate: -2 or -3 where its place or
// quality excuses it.
void ComparatorWork::MarkUnpairedMinutiae() {
  for (int i = 0; i < mov_->count(); ++i) {
    // A minutia that had a candidate and lost it to a heavier pair keeps -1 and so counts fully as
    // unpaired, whatever its quality or place.
    if (status_[std::size_t(i)] >= 0 || scoreHadCandidate_[std::size_t(i)]) continue;
    double x, y;
    PlaceAligned(i, x, y);
    status_[std::size_t(i)] = UnpairedStatus(i, x, y);
  }
}

// Step 4: a record of every kept pair, its relations in the list.
void ComparatorWork::CompareKeptNeighbourhoods() {
  // Minus one stands for no dominant slot order. The relations are compared only now because their
  // signs depend on the final partners of both sides.
  std::fill_n(dominantOrder_.begin(), mov_->count(), -1);
  records.clear();
  relations_.clear();
  for (std::size_t q = 0; q < scoreKept_.size(); ++q) records.push_back(RecordKeptPair(q));
}

// Measures pair q under the current alignment, adds its relations to the shared list and fills in
// the slot counts and the starting support for the clustering.
PairRecord ComparatorWork::RecordKeptPair(std::size_t q) {
  const int i = scoreKept_[q].moving, k = scoreKept_[q].reference;
  const SideMinutia& mi = mov_->minutiae[std::size_t(i)];
  const SideMinutia& rk = ref_->minutiae[std::size_t(k)];
  PairRecord rec;
  double x, y;
  PlaceAligned(i, x, y);
  rec.distance = EstimateDistance(RoundHalfAway(x - rk.x), RoundHalfAway(y - rk.y));
  // An uncertain moving minutia has no usable direction; -1 keeps the pair out of the mean
  // direction difference.
  rec.directionDiff = mi.uncertain ? -1 : AngleDistance(AlignedDirection(i), rk.direction);
  rec.moving = i, rec.reference = k, rec.fromGrowth = scoreFromGrowth_[q];
  RelateInTakenOrder(i, k, rec);
  // A candidate's neighbourhoods were compared against the same matrix.
  if (const Candidate* c = FindCandidate(i, k); c && c->slotsMatched >= 0) {
    rec.slotsMatched = c->slotsMatched, rec.slotsUnmatched = c->slotsUnmatched;
  } else {
    // Used when there is no such candidate or its slot count is still negative, that is, not yet
    // compared.
    const NeighbourComparison& slots = BetterOrder(i, k, Admission::kCandidateMatrix);
    rec.slotsMatched = slots.matched, rec.slotsUnmatched = slots.unmatched;
  }
  // Twelve matched slots give a support of 96. A pair with none starts at 0 and so lends no weight
  // to the pairs it supports.
  rec.support = std::uint32_t(8 * rec.slotsMatched);
  return rec;
}

// Compares the relations of a pair in the slot order that suits the two kinds. Equal kinds need
// one comparison; different kinds are tried in two orders, and the one with more agreeing weight
// supplies both the record's totals and the listed relations.
void ComparatorWork::RelateInTakenOrder(int i, int k, PairRecord& rec) {
  const SideMinutia& mi = mov_->minutiae[std::size_t(i)];
  const SideMinutia& rk = ref_->minutiae[std::size_t(k)];
  std::vector<RelationRecord>& first = relationsFirst_;
  std::vector<RelationRecord>& second = relationsSecond_;
  first.clear(), second.clear();
  int t1 = 0, a1 = 0, d1 = 0;
  if (mi.kind == rk.kind) {
    CompareRelations(kStoredOrder, i, k, first, t1, a1, d1);
  } else {
    const int o = mi.kind != 0 ? 0 : 2;
    int t2 = 0, a2 = 0, d2 = 0;
    CompareRelations(o, i, k, first, t1, a1, d1);
    CompareRelations(o + 1, i, k, second, t2, a2, d2);
    // On equal agreement orders 0 and 1 resolve to the second, orders 2 and 3 to the first.
    const bool takeSecond = o == 0 ? a2 >= a1 : a2 > a1;
    const int takenAgree = takeSecond ? a2 : a1, otherAgree = takeSecond ? a1 : a2;
    // An order counts as dominant only with more than three times the other's agreement: 400
    // against 100 does, 300 does not. RelationAgreement later reads it when this minutia appears
    // as a neighbour.
    if (takenAgree > 3 * otherAgree) dominantOrder_[std::size_t(i)] = takeSecond ? o + 1 : o;
    if (takeSecond) std::swap(first, second), t1 = t2, a1 = a2, d1 = d2;
  }
  rec.total = t1, rec.agreeing = a1, rec.disagreeing = d1;
  for (const RelationRecord& rr : first) {
    // Relations past the limit are left out of the list, while the totals in the record still
    // include them.
    if (int(relations_.size()) >= kMaxRelations) break;
    relations_.push_back(rr);
  }
}

// The pairs the final score kept, placed, as the current pair list.
void ComparatorWork::ListCurrentPairs() {
  currentPairs_.clear();
  for (const PairRecord& rec : records) {
    if (rec.excluded) continue;
    double x, y;
    PlaceAligned(rec.moving, x, y);
    currentPairs_.push_back({rec.moving, rec.reference, RoundHalfAway(x), RoundHalfAway(y), AlignedDirection(rec.moving)});
  }
}

// Fills two symmetric n by n tables with the distances between kept records on each side. Cells of
// excluded records and the diagonal are not written and may hold values from an earlier
// correspondence, so they must not be read.
void ComparatorWork::MeasurePairs() {
  const std::size_t n = records.size();
  // The buffers only ever grow, so the row length is that of the current records and must be kept
  // apart from the buffer size.
  measuredStride_ = n;
  if (pairMoving_.size() < n * n) pairMoving_.resize(n * n), pairReference_.resize(n * n);
  for (std::size_t a = 0; a < n; ++a) {
    if (records[a].excluded) continue;
    for (std::size_t b = a + 1; b < n; ++b) {
      if (records[b].excluded) continue;
      const int dm = MovingDistance(records[a].moving, records[b].moving);
      const int dr = ReferenceDistance(records[a].reference, records[b].reference);
      pairMoving_[a * n + b] = pairMoving_[b * n + a] = dm;
      pairReference_[a * n + b] = pairReference_[b * n + a] = dr;
    }
  }
}

// The tolerance follows the larger of the two distances. Needs the tables of MeasurePairs for the
// same records.
bool ComparatorWork::DistancesAgree(std::size_t a, std::size_t b) const {
  const int dm = pairMoving_[a * measuredStride_ + b], dr = pairReference_[a * measuredStride_ + b];
  return std::abs(dm - dr) <= PairTolerance(std::max(dm, dr));
}

// Tests whether q confirms p: both sides must show nearly the same turn between the two
// directions, similar distances and the same bearing from p to q. The cheap tests come first, and
// angleDev is set only once they pass, so it is to be used only on a true result.
bool ComparatorWork::Supports(std::size_t pIndex, std::size_t qIndex, int& dirDev, int& angleDev) const {
  const PairRecord& pr = records[pIndex];
  const PairRecord& qr = records[qIndex];
  const int movingTurn = SignedAngle(placedDir[std::size_t(pr.moving)] - placedDir[std::size_t(qr.moving)]);
  const SidePoints& r = referencePoints_;
  const std::size_t rp = std::size_t(pr.reference), rq = std::size_t(qr.reference);
  // Comparing turns cancels the overall rotation. Moving directions 100 and 70 turn by 30,
  // reference directions 110 and 75 by 35, so the deviation is 5.
  dirDev = std::abs(SignedAngle(movingTurn - SignedAngle(r.direction[rp] - r.direction[rq])));
  if (dirDev >= 33) return false;
  if (!DistancesAgree(pIndex, qIndex)) return false;
  const int dm = pairMoving_[pIndex * measuredStride_ + qIndex], dr = pairReference_[pIndex * measuredStride_ + qIndex];
  const int ma = VectorAngle(placedX[std::size_t(qr.moving)] - placedX[std::size_t(pr.moving)],
                             placedY[std::size_t(qr.moving)] - placedY[std::size_t(pr.moving)]);
  // The moving bearing is in placed coordinates, so the alignment's rotation is added before it
  // meets the reference bearing.
  angleDev = AngleDistance(ma + align_.rotation, VectorAngle(r.x[rq] - r.x[rp], r.y[rq] - r.y[rp]));
  // Over a short distance a small shift swings the bearing a lot, hence 60 degrees if either
  // distance is below 101.
  return angleDev <= ((dm < 101 || dr < 101) ? 60 : 35);
}

// Labels the live records and reports the number of seeds. With fewer than two live records, or
// when nobody has a supporter, seedCount stays 0 and all labels stay 0, which makes the caller
// exclude nothing. MeasurePairs must have run first.
void ComparatorWork::Cluster(int& seedCount) {
  std::vector<std::size_t>& live = clusterLive_;
  live.clear();
  for (std::size_t q = 0; q < records.size(); ++q) {
    records[q].label = 0;
    if (!records[q].excluded) live.push_back(q);
  }
  seedCount = 0;
  const int pairs = int(live.size());
  if (pairs < 2) return;
  // At most 10 supporters count for a record, and never more than there are others: 6 live records
  // give 5, 25 give 10. It is at least 1, so the norm built from it is not zero.
  const int kSupporters = pairs > 10 ? 10 : pairs - 1;
  TestSupporters();
  std::size_t firstSeed = live.front();
  if (!UpdateSupports(kSupporters, firstSeed)) return;
  ChainSeeds(firstSeed, seedCount);
}

// Step 1 of the clustering for every two live records, both ways round.
void ComparatorWork::TestSupporters() {
  const std::vector<std::size_t>& live = clusterLive_;
  const std::size_t n = records.size();
  // Whether record q supports record p, kept for the seed chain.
  std::vector<std::uint8_t>& supported = clusterSupported_;
  if (supported.size() < n * n) supported.resize(n * n);
  auto bin = [](int deviation) { return deviation >= 0 && deviation <= 180 ? int(kDeviationBins[std::size_t(deviation)]) : DeviationBin(deviation); };
  // The supporter tests of every two records. They give the same answer
  // both ways round while neither vector between the two is zero (the
  // directions then turn by half a turn on both sides alike).
  std::vector<std::int16_t>& pairWeight = clusterPairWeight_;
  if (pairWeight.size() < n * n) pairWeight.resize(n * n);
  auto test = [&](std::size_t p, std::size_t q) {
    int dirDev = 0, angleDev = 0;
    const bool supports = Supports(p, q, dirDev, angleDev);
    supported[p * n + q] = supports;
    // The weight is stored only for a supporter, so it may be read only where the flag beside it
    // is set; other cells can be left over from earlier use.
    if (supports) pairWeight[p * n + q] = PairWeight(bin(dirDev), bin(angleDev));
  };
  for (std::size_t a = 0; a < live.size(); ++a)
    for (std::size_t b = a + 1; b < live.size(); ++b) {
      const std::size_t p = live[a], q = live[b];
      test(p, q);
      const std::size_t pm = std::size_t(records[p].moving), qm = std::size_t(records[q].moving);
      const std::size_t pr = std::size_t(records[p].reference), qr = std::size_t(records[q].reference);
      const bool movingApart = placedX[pm] != placedX[qm] || placedY[pm] != placedY[qm];
      const bool referenceApart = referencePoints_.x[pr] != referencePoints_.x[qr] || referencePoints_.y[pr] != referencePoints_.y[qr];
      // When two minutiae coincide on either side, the bearing between them does not turn by half
      // a turn on swapping, so the reverse test has to be run for itself.
      if (movingApart && referenceApart) {
        supported[q * n + p] = supported[p * n + q];
        pairWeight[q * n + p] = pairWeight[p * n + q];
      } else {
        test(q, p);
      }
    }
}

// Adds up what the supporters of one record contribute, limited to the heaviest kSupporters, and
// returns their full number in supporters. It reads the supports as they were before this round.
std::uint32_t ComparatorWork::SupportTotal(std::size_t pIndex, int kSupporters, int& supporters) {
  const std::vector<std::size_t>& live = clusterLive_;
  const std::size_t n = records.size();
  std::vector<std::uint32_t>& weights = clusterWeights_;
  weights.clear();
  std::uint32_t total = 0;
  std::size_t previous = n;
  for (std::size_t qIndex : live) {
    if (qIndex == pIndex || !clusterSupported_[pIndex * n + qIndex]) continue;
    // Each supporter must also agree in distance with the last one accepted, so the outcome
    // depends on record order. A rejected one does not become the new comparison.
    if (previous < n && !DistancesAgree(qIndex, previous)) continue;
    previous = qIndex;
    const std::uint32_t w = std::uint32_t(clusterPairWeight_[pIndex * n + qIndex]) * records[qIndex].support;
    weights.push_back(w);
    if (total < kSupportTotalLimit) total += w;
  }
  supporters = int(weights.size());
  return HeaviestWeightsTotal(weights, kSupporters, total);
}

bool ComparatorWork::UpdateSupports(int kSupporters, std::size_t& firstSeed) {
  const std::vector<std::size_t>& live = clusterLive_;
  const std::uint32_t norm = std::uint32_t(50 * kSupporters);
  std::vector<std::uint32_t>& newSupport = clusterSupport_;
  newSupport.assign(records.size(), 0);
  bool anySupporters = false;
  std::uint32_t firstSeedSupport = 0;
  bool haveFirst = false;
  for (std::size_t pIndex : live) {
    const PairRecord& pr = records[pIndex];
    int o = 0;
    const std::uint32_t total = SupportTotal(pIndex, kSupporters, o);
    std::uint32_t support = pr.support;
    if (o >= 1) {
      anySupporters = true;
      // With support 96, a total of 6000 and ten supporters the norm is 500, and the new support
      // is 576000 / 500 = 1152. A record without supporters keeps its old value unscaled.
      const std::uint32_t product = pr.support * total;
      support = std::uint32_t(std::floor(double(product) / double(norm) + 0.5));
    }
    // Held aside until the loop ends; writing it to the record at once would let later records be
    // weighed with supports already updated.
    newSupport[pIndex] = support;
    // Only a strictly larger support replaces the seed, so the earliest record wins a tie.
    if (!haveFirst || support > firstSeedSupport) firstSeed = pIndex, firstSeedSupport = support, haveFirst = true;
  }
  for (std::size_t pIndex : live) records[pIndex].support = newSupport[pIndex];
  return anySupporters;
}

// Step 3: from the first seed, each pass's best supported record agreeing
// with every seed so far becomes the next, up to 8.
void ComparatorWork::ChainSeeds(std::size_t firstSeed, int& seedCount) {
  const std::size_t n = records.size();
  // Seed labels start at 101, above the pass counts other records collect, so the test for 100
  // tells the two apart.
  records[firstSeed].label = 101;
  std::size_t latest = firstSeed;
  seedCount = 1;
  while (seedCount < 8) {
    std::size_t candidate = n;
    std::uint32_t largest = 0;
    for (std::size_t qIndex : clusterLive_) {
      PairRecord& qr = records[qIndex];
      if (qr.label >= 100) continue;
      if (!clusterSupported_[latest * n + qIndex]) continue;
      // Once a pass has a candidate, a record that disagrees with it in distance misses the count
      // for this pass, and a record that has missed one pass can no longer become a seed.
      if (candidate < n && !DistancesAgree(qIndex, candidate)) continue;
      ++qr.label;
      // The label equals seedCount only for a record that was counted in each pass so far. The
      // strict comparison with a start of 0 keeps records without support from becoming seeds.
      if (qr.label == seedCount && qr.support > largest) candidate = qIndex, largest = qr.support;
    }
    if (candidate == n) break;
    records[candidate].label = 101 + seedCount;
    latest = candidate;
    ++seedCount;
  }
}

// Rates the listed relations as one number per moving minutia. h returns the number of agreeing
// relations and isum the sum of their class differences. It changes relations_ on the way, by
// neutralising some records.
float ComparatorWork::RelationAgreement(int& h, int& isum) {
  const int m = mov_->count();
  for (RelationRecord& rr : relations_) {
    if (rr.neighbour < 0 || rr.neighbour >= m) continue;
    const int order = dominantOrder_[std::size_t(rr.neighbour)];
    // Where the neighbour itself clearly prefers order 2 or 3, relations with these codes are set
    // to 0 and then count neither for nor against.
    if ((order == 2 && (rr.code == 5 || rr.code == 2)) || (order == 3 && (rr.code == 6 || rr.code == 1))) rr.agreement = 0;
  }
  // Each agreeing relation adds its class difference to the couple of its
  // two minutiae, and each couple to both. While the relations cannot
  // exceed the couples' limit, they add to the minutiae directly (integer
  // sums, in any order); beyond it, the first couples within the limit count.
  std::vector<int>& sums = relationSums_;
  std::vector<int>& counts = relationCounts_;
  sums.assign(std::size_t(m), 0), counts.assign(std::size_t(m), 0);
  long long countTotal = 0, sumTotal = 0;
  h = 0, isum = 0;
  int n = 0;
  auto add = [&](int a, int b, int sum, int count) {
    for (int x : {a, b}) {
      if (x < 0 || x >= m) continue;
      sums[std::size_t(x)] += sum, counts[std::size_t(x)] += count;
      countTotal += count, sumTotal += sum;
    }
  };
  const bool direct = relations_.size() <= std::size_t(kMaxCouples);
  struct Couple {
    int a, b, sum, count;
  };
  std::vector<Couple> couples;
  std::unordered_map<long long, std::size_t> coupleAt;
  for (const RelationRecord& rr : relations_) {
    if (rr.agreement == 0) continue;
    if (rr.agreement < 0) {
      ++n;
      continue;
    }
    const int d = std::abs(rr.referenceClass - rr.movingClass);
    // Counted before any limit on couples applies, so h and isum cover all agreeing relations even
    // when some couples are dropped.
    ++h, isum += d;
    // Ordered by index, so a relation seen from either of its two minutiae lands in the same
    // couple.
    const int a = std::min(rr.moving, rr.neighbour), b = std::max(rr.moving, rr.neighbour);
    if (direct) {
      add(a, b, d, 1);
      continue;
    }
    // Unique as long as b is below 65536: the couple (3, 7) gives 196615.
    const long long key = (long long)a * 65536 + b;
    auto at = coupleAt.find(key);
    if (at != coupleAt.end()) {
      couples[at->second].sum += d, ++couples[at->second].count;
    } else if (couples.size() < std::size_t(kMaxCouples)) {
      coupleAt.emplace(key, couples.size());
      couples.push_back({a, b, d, 1});
    }
  }
  for (const Couple& c : couples) add(c.a, c.b, c.sum, c.count);
  int e = 0;
  for (int x = 0; x < m; ++x)
    if (counts[std::size_t(x)] > 0 && float(sums[std::size_t(x)]) / float(counts[std::size_t(x)]) < 0.8f) ++e;
  // With m = 40, h = 30, e = 10, countTotal = 60, sumTotal = 20 and n = 8 this is (60 + 30 + 60 -
  // 40 - 2) / 200 = 0.54. The penalty 10 * n / m is an integer division. m is not zero here, since
  // FinalScore returns earlier when no pair is kept.
  return float(2 * h + 3 * e + countTotal - 2 * sumTotal - 10 * n / m) / float(5 * m);
}

// Carries a reference position back to the moving image by undoing the two placements in reverse
// order, the alignment first and then the hypothesis. The result is in mx and my; the return value
// is always true.
bool ComparatorWork::InverseToMoving(double rx, double ry, double& mx, double& my) const {
  // Undo the correspondence's alignment into placed coordinates.
  const double s = align_.scaleDefined && align_.scale > 0 ? align_.scale : 1.0;
  const double c = align_.cosine, sn = align_.sine;
  const double dx = (rx - align_.referenceX) / s, dy = (ry - align_.referenceY) / s;
  const double px = align_.movingX + c * dx + sn * dy, py = align_.movingY - sn * dx + c * dy;
  // Undo the hypothesis's placement.
  const AlignmentHypothesis& h = hypothesis;
  // The three branches are a shift between the region's centre and the centroid, a plain shift
  // that ignores a scale close to 1, and the full inverse of turn and scale. They have to mirror
  // the way the moving minutiae were placed.
  if (sw_.roiOn) {
    const int cx = ref_->width * (sw_.roi[0] + sw_.roi[2]) / 2 / 100, cy = ref_->height * (sw_.roi[1] + sw_.roi[3]) / 2 / 100;
    mx = px - cx + mov_->centroidX, my = py - cy + mov_->centroidY;
  } else if (h.rotation == 0 && h.scale > 0.9f && h.scale < 1.1f) {
    mx = px - (h.referenceX - h.movingX), my = py - (h.referenceY - h.movingY);
  } else {
    const double hs = h.scale > 0 ? h.scale : 1.0;
    const double a = double(h.rotation) * std::acos(-1.0) / 180;
    const double qx = (px - h.referenceX) / hs, qy = (py - h.referenceY) / hs;
    mx = h.movingX + std::cos(a) * qx + std::sin(a) * qy;
    my = h.movingY - std::sin(a) * qx + std::cos(a) * qy;
  }
  return true;
}

// Sums the quality of free reference minutiae that the moving image should have shown: within two
// periods of the alignment's centre and with more than 20 of the 25 blocks around their place
// known on the moving side. A sum of 150 gives a penalty of 2.
float ComparatorWork::ReferencePenalty() const {
  const int p = ref_->period();
  long long sum = 0;
  for (int k = 0; k < ref_->count(); ++k) {
    if (referencePartner_[std::size_t(k)] >= 0) continue;
    const SideMinutia& rk = ref_->minutiae[std::size_t(k)];
    if (Hypot(rk.x - align_.referenceX, rk.y - align_.referenceY) > 2.0 * p) continue;
    double mx, my;
    InverseToMoving(rk.x, rk.y, mx, my);
    const int bx = int(std::floor(mx / 8)), by = int(std::floor(my / 8));
    if (KnownBlocks(*mov_, bx - 2, bx + 3, by - 2, by + 3) > 20) sum += rk.quality;
  }
  return float(sum) / 75.0f;
}

// The counterpart for the moving side, tested against the reference blocks. Any negative status
// counts, including -2 and -3.
float ComparatorWork::MovingPenalty() const {
  const int p = ref_->period();
  long long sum = 0;
  for (int i = 0; i < mov_->count(); ++i) {
    if (status_[std::size_t(i)] >= 0) continue;
    if (Hypot(placedX[std::size_t(i)] - align_.movingX, placedY[std::size_t(i)] - align_.movingY) > 2.0 * p) continue;
    double x, y;
    PlaceAligned(i, x, y);
    if (KnownReferenceBlocks(x, y, 2) > 20) sum += mov_->minutiae[std::size_t(i)].quality;
  }
  return float(sum) / 75.0f;
}

float ComparatorWork::ScaleByMinutiae(float score, int m) {
  // Scores up to 50 pass unchanged. Above that a small moving side costs: a score of 100 with m =
  // 40 becomes 100 * 91 / 164 = 55.5, and below 18 minutiae a second factor applies, 66 / 85 for m
  // = 10.
  if (score <= 50) return score;
  score = score * (0.9f * float(m) + 55.0f) / 164.0f;
  if (m < 18) score = score * (3.3f * float(m) + 33.0f) / 85.0f;
  return score;
}

// Above 80 only four fifths of the excess count, so 100 becomes 96.
float ComparatorWork::CompressHigh(float score) { return score > 80 ? 80 + 0.8f * (score - 80) : score; }

// Excludes pairs, then gathers distances, statuses and relations and blends them into the score;
// -1 rejects the correspondence. The exclusions come first because the means and penalties after
// them read the records and partner tables they change.
float ComparatorWork::FinalScore() {
  const float p = float(ref_->period());
  const int m = mov_->count();
  ExcludeUnfitPairs(p);
  ClusterAndExclude();
  const KeptPairMeans kept = MeasureKeptPairs();
  if (kept.n == 0) return -1;
  if (!WithinDistanceLimits(kept, p, m)) return -1;
  int x = 0;
  const float t = GeometricConsistency(p, kept.distSum, x);
  const MovingStatusCounts status = CountMovingStatus();
  const float referencePenalty = ReferencePenalty();
  const float unpaired = float(status.unpaired) + referencePenalty;
  const float u = unpaired + 0.8f * float(x);
  const float w = 0.6f * float(status.weak) + float(status.outside);
  // Each two pairs with inconsistent distances cost one paired minutia: 30 paired and x = 5 leave
  // 30 - 2 = 28.
  const int d = status.paired - x / 2;
  // 7.
  if ((m < 60 && d < 28 && float(d) < u - 9) || float(d) + u < 1) return -1;
  // 8.
  int h = 0, isum = 0;
  const float relationAgreement = RelationAgreement(h, isum);
  if (relationAgreement < ref_->qualityLimit) return -1;
  // 9.
  const float closeness = (p / 2 - (0.4f * kept.meanDistCore + 0.5f * kept.meanDist + t)) / (3 * (p / 8));
  const float agreement = (12 - kept.meanDir) / 12;
  const float neighbourRatio = kept.totalWeight ? float(kept.agreeWeight) / float(kept.totalWeight) : 0.0f;
  // Without a single agreeing relation there is no basis for the terms below.
  if (h == 0) return -1;
  const float relationBalance = float(h - isum) / float(2 * m);
  // 10.
  const float s1 = 20 * agreement + 140 * closeness;
  float s2 = 96 * relationBalance + 50 * neighbourRatio + 25 * relationAgreement;
  // An integer ratio: h = 30 and isum = 10 add 6. A sum of 0 means that all agreeing relations
  // match in class exactly; it takes the other branch, which also avoids the division by zero.
  if (isum > 0) s2 += float(2 * (h / isum));
  else s2 = s2 * 1.5f;
  // Step 7 has already returned when d + u is below 1, which keeps this divisor away from zero.
  float score = 0.9f * (1.5f * float(kept.coreCount) + float(d)) * (s1 + s2) / (2 * (float(d) + 1.5f * u + 0.4f * w));
  // 11.
  score = CompressHigh(ScaleByMinutiae(score, m));
  // Added after the compression, so the bonus counts in full even above 80.
  score = NeighbourhoodBonus(score);
  // 13.
  if (sw_.modeOneSwitch) score -= 10 * (firstDirection_ ? MovingPenalty() : referencePenalty);
  return score;
}

// 1. Pairs too far apart or with clearly disagreeing neighbourhoods.
void ComparatorWork::ExcludeUnfitPairs(float p) {
  for (PairRecord& rec : records) {
    // With p = 72 the distance limit is 26.1. The second test needs some agreement to compare
    // with: 100 against 501 excludes the pair, 100 against 500 does not, and an agreement of 0 is
    // not judged here.
    if (float(rec.distance) > 2.9f * p / 8 || (rec.agreeing >= 1 && 5 * rec.agreeing < rec.disagreeing)) {
      rec.excluded = true;
      // Both partner marks are released, so the two minutiae count as unpaired in the statuses and
      // penalties that follow.
      referencePartner_[std::size_t(rec.reference)] = -1;
      double x, y;
      PlaceAligned(rec.moving, x, y);
      status_[std::size_t(rec.moving)] = UnpairedStatus(rec.moving, x, y);
    }
  }
}

// 2. Clusters: the pairs outside the seeds' cluster are excluded.
void ComparatorWork::ClusterAndExclude() {
  // Measured after the unfit pairs are out and before the clustering, which reads the tables.
  // Pairs excluded by their label below keep their partner marks, so CountMovingStatus still
  // counts them as paired.
  MeasurePairs();
  int seedCount = 0;
  Cluster(seedCount);
  for (PairRecord& rec : records)
    if (!rec.excluded && rec.label < seedCount) rec.excluded = true;
}

// 3. Means over the kept pairs.
KeptPairMeans ComparatorWork::MeasureKeptPairs() const {
  KeptPairMeans kept;
  int dirCount = 0;
  float coreSum = 0, dirSum = 0;
  for (const PairRecord& rec : records) {
    if (rec.excluded) continue;
    ++kept.n;
    kept.distSum += float(rec.distance);
    // Only pairs from the grown correspondence enter the core mean; those added by proximity count
    // in the overall mean alone.
    if (rec.fromGrowth) ++kept.coreCount, coreSum += float(rec.distance);
    const bool strong = mov_->minutiae[std::size_t(rec.moving)].quality >= 17 && ref_->minutiae[std::size_t(rec.reference)].quality >= 17;
    // A difference of 11 degrees or more is believed only if both minutiae have a quality of at
    // least 17. The value -1 of uncertain minutiae is skipped.
    if (rec.directionDiff >= 0 && (rec.directionDiff < 11 || strong)) ++dirCount, dirSum += float(rec.directionDiff);
    kept.totalWeight += rec.total, kept.agreeWeight += rec.agreeing;
  }
  // Returns zero means before the divisions; the caller rejects the correspondence on n == 0.
  if (kept.n == 0) return kept;
  kept.meanDist = kept.distSum / float(kept.n);
  kept.meanDistCore = kept.coreCount ? coreSum / float(kept.coreCount) : 0.0f;
  kept.meanDir = dirCount ? dirSum / float(dirCount) : 0.0f;
  return kept;
}

// 5. Geometric consistency of every two kept pairs close on the moving side:
// the mean deviation term t; `inconsistentPairs` pairs have a couple whose
// distances disagree.
float ComparatorWork::GeometricConsistency(float p, float distSum, int& inconsistentPairs) const {
  std::vector<int> inconsistent(records.size(), 0);
  float sum = 0;
  int couples = 0;
  for (std::size_t a = 0; a < records.size(); ++a) {
    if (records[a].excluded) continue;
    for (std::size_t b = a + 1; b < records.size(); ++b) {
      if (records[b].excluded) continue;
      const float e = float(pairMoving_[a * measuredStride_ + b]);
      // With p = 72 only couples up to 90 apart on the moving side are compared.
      if (e > 10 * p / 8) continue;
      const float i = float(pairReference_[a * measuredStride_ + b]);
      const float j = std::abs(e - i);
      ++couples;
      sum += j / 2;
      // With p = 72, e = 80 and i = 48 the gap is 32 and the tolerance 18 + 6 = 24, so both pairs
      // are marked and the couple adds 16 + 96 - 54 = 58 to the sum.
      if (j > p / 4 + i / 8) {
        ++inconsistent[a], ++inconsistent[b];
        sum += 3 * j - 3 * p / 4;
      }
    }
  }
  inconsistentPairs = int(std::count_if(inconsistent.begin(), inconsistent.end(), [](int v) { return v > 0; }));
  // With no close couple there is no mean to form, and the sum of the pairs' own distances is
  // returned in its place.
  return couples ? sum / float(couples) : distSum;
}

// 6. Status counts over the moving minutiae.
MovingStatusCounts ComparatorWork::CountMovingStatus() const {
  MovingStatusCounts counts;
  for (int i = 0; i < mov_->count(); ++i) {
    // Read after ExcludeUnfitPairs has given its released minutiae a negative status, so they are
    // counted here by the reason they have no partner.
    const int s = status_[std::size_t(i)];
    if (s >= 0) ++counts.paired;
    else if (s == -1) ++counts.unpaired;
    else if (s == -2) ++counts.outside;
    else ++counts.weak;
  }
  return counts;
}

// 12. Neighbourhood bonus of the kept pairs.
float ComparatorWork::NeighbourhoodBonus(float score) const {
  for (const PairRecord& rec : records) {
    if (rec.excluded) continue;
    // A pair adds its surplus only when matched slots exceed three times the unmatched: 10 against
    // 3 adds 7, 10 against 4 adds nothing. The bonus never lowers the score.
    if (3 * rec.slotsUnmatched < rec.slotsMatched) score += float(rec.slotsMatched - rec.slotsUnmatched);
  }
  return score;
}

}  // namespace finger7
