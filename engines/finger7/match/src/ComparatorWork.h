// The comparator's matching state for one direction of one match: the two
// sides in their roles, the placed moving minutiae, candidate pairs, votes,
// seeds, the growing correspondence and the scoring records. Storage is kept
// across matches; capacity only grows.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "finger7/ComparisonSide.h"
#include "finger7/VuntaComparator.h"

namespace finger7 {

inline constexpr int kMaxVotes = 50000;
inline constexpr int kMaxSeeds = 50000;
inline constexpr int kMaxCorrespondence = 254;
inline constexpr int kMaxExtensions = 254;
inline constexpr int kMaxRelations = 89285;
inline constexpr int kMaxCouples = 10000;
inline constexpr int kStoredOrder = 6;
inline constexpr int kMinCorrespondence = 3;
inline constexpr int kMinPairs = 3;

struct AlignmentHypothesis {
  int referenceX = 0, referenceY = 0, movingX = 0, movingY = 0;
  int rotation = 0;
  float scale = 1.0f;
  int translationLimit = 30, rotationLimit = 30;
};

struct Candidate {
  int reference = 0;
  std::int16_t weight = 0;
  int voteBegin = 0, voteEnd = 0;
  bool remove = false;
  // The better slot order's matched and unmatched counts once compared
  // (matched -1 before), valid while the candidate matrix stands.
  std::int16_t slotsMatched = -1, slotsUnmatched = 0;
};

struct Vote {
  std::int32_t pair = 0, moving = 0, reference = 0, weight = 0;
};

struct WeightedPair {
  int weight = 0, moving = 0, reference = 0;
};

struct NeighbourComparison {
  int matched = 0, unmatched = 0, withoutCounterpart = 0, slotCount = 0;
  std::vector<WeightedPair> list;
  long long average = 0;
};

struct PairRecord {
  int distance = 0, directionDiff = 0, total = 0, agreeing = 0, disagreeing = 0;
  int moving = 0, reference = 0, label = 0;
  int slotsMatched = 0, slotsUnmatched = 0;  // of the better slot order
  bool excluded = false, fromGrowth = true;
  std::uint32_t support = 0;
};

struct RelationRecord {
  int moving = 0, neighbour = 0, code = 0, agreement = 0, referenceClass = 0, movingClass = 0;
};

struct CorrespondenceAlignment {
  double movingX = 0, movingY = 0, referenceX = 0, referenceY = 0;
  int rotation = 0;
  double radians = 0;
  double cosine = 1, sine = 0;  // of radians
  double scale = 1.0;
  bool scaleDefined = false;
};

// Means over the pairs a final score keeps.
struct KeptPairMeans {
  int n = 0, coreCount = 0;
  float distSum = 0, meanDist = 0, meanDistCore = 0, meanDir = 0;
  long long totalWeight = 0, agreeWeight = 0;
};

// The moving minutiae by scoring status: a partner, -1, -2 or -3.
struct MovingStatusCounts {
  int paired = 0, unpaired = 0, outside = 0, weak = 0;
};

struct BestPair {
  int moving = 0, reference = 0, x = 0, y = 0, direction = 0;
};

// Minutia fields the pair loops read, one column each: the bound side's columns.
struct SidePoints {
  std::span<const int> x, y, direction;
  std::span<const std::uint8_t> quality, uncertain;
  void Fill(const ComparisonSide& side);
};

enum class Admission { kCandidateMatrix, kMaskAgreement };

// The rows and columns of a capacity x capacity byte matrix that one match
// may have marked; every cell outside them is zero.
struct MarkedCorner {
  int rows = 0, columns = 0;
};

// Map blocks of the side in columns [colBegin, colEnd) and rows [rowBegin,
// rowEnd) that are known (not 64); blocks outside the map are not.
int KnownBlocks(const ComparisonSide& side, int colBegin, int colEnd, int rowBegin, int rowEnd);

// Zeroes the corner the last use marked and takes rows x columns as the next.
void ClearCorner(std::vector<std::uint8_t>& cells, int stride, MarkedCorner& used, int rows, int columns);

class ComparatorWork {
 public:
  explicit ComparatorWork(int capacity) { Grow(capacity); }
  void Grow(int n);
  int capacity() const { return capacity_; }

  // One direction: places, finds pairs, grows and scores; best score shared.
  void RunDirection(const ComparisonSide& moving, const ComparisonSide& reference, const ComparatorSwitches& sw,
                    const AlignmentHypothesis& plain, bool firstDirection);
  void ResetBest() { bestScore_ = 0, bestPairs_.clear(); }
  // The best pairs read from the other direction's roles.
  void SwapBestRoles() {
    for (BestPair& p : bestPairs_) std::swap(p.moving, p.reference);
  }
  int bestScore() const { return bestScore_; }
  const std::vector<BestPair>& bestPairs() const { return bestPairs_; }
  const CorrespondenceAlignment& bestAlignment() const { return bestAlignment_; }
  static AlignmentHypothesis PlainHypothesis(const ComparisonSide& moving, const ComparisonSide& reference,
                                             int translationLimit, int rotationLimit, bool useAngleOffset);

  // Exposed for tests of the single steps.
  void Bind(const ComparisonSide& moving, const ComparisonSide& reference, const ComparatorSwitches& sw);
  void Place(const AlignmentHypothesis& h);
  int FindPositionCandidates();
  int CompareNeighbourhoods();
  int CoverageCheck() const;
  void GrowNormal();
  void GrowHighQuality();
  int ScoreCorrespondence(bool highQuality);
  int SlotAgreement(int i, int k) const;
  // The neighbourhoods of moving i and reference k compared in slot order
  // `order`, into out (its list's storage is reused).
  void CompareSlots(int order, int i, int k, Admission admission, NeighbourComparison& out) const;
  // The better of the pair's slot orders (the first on equal averages); the
  // result stays valid until the next comparison.
  const NeighbourComparison& BetterOrder(int i, int k, Admission admission);
  float FinalScore();
  static float ScaleByMinutiae(float score, int movingCount);
  static float CompressHigh(float score);
  // Scores the grown correspondence when it is large enough; counts it.
  void ScoreIfWorthIt(bool highQuality);
  std::vector<Candidate>& candidates() { return candidates_; }

  // State readable by tests.
  std::vector<int> placedX, placedY, placedDir;
  std::vector<WeightedPair> correspondence;
  std::vector<PairRecord> records;
  int scoredCount = 0;
  int seedLimit = 6;
  int allowance = 0;
  bool prefilter = true;
  AlignmentHypothesis hypothesis;

 private:
  const ComparisonSide* mov_ = nullptr;
  const ComparisonSide* ref_ = nullptr;
  ComparatorSwitches sw_;
  bool firstDirection_ = true;
  int capacity_ = 0;
  int roiLeft_ = 0, roiTop_ = 0, roiRight_ = 0, roiBottom_ = 0;

  std::vector<std::uint8_t> admissible_;   // moving x reference cells in rows of admissibleStride_
  std::size_t admissibleStride_ = 0;
  std::vector<std::uint8_t> agreement_;    // capacity x capacity, high-quality mode
  std::vector<std::uint8_t> compared_;     // capacity x capacity, high-quality mode
  MarkedCorner admissibleUsed_, agreementUsed_, comparedUsed_;
  std::unordered_map<std::size_t, std::pair<int, int>> pairVotes_;  // high-quality mode: votes of a compared pair
  std::vector<int> candidateOffset_, candidateCount_;
  std::vector<int> reach_;  // scratch of RefineCandidates and the proximity pairs
  std::vector<double> beyond_;  // scratch of the proximity pairs: reach + 1
  // A free reference minutia of the proximity pairs: place, reach + 1, turn
  // tolerance, direction and index.
  struct FreeReference {
    double x, y, beyond;
    int turn, direction, k;
  };
  std::span<const int> referenceByX_;  // the bound reference minutiae by x, then index
  std::vector<FreeReference> freeByX_;  // scratch of the proximity pairs, by x
  double farthestBeyond_ = 0;
  std::vector<int> nearList_;  // scratch of ListProximityCandidates
  std::vector<Candidate> candidates_;
  std::vector<Vote> votes_;
  SidePoints movingPoints_, referencePoints_;  // the bound sides' minutiae in columns
  bool referenceInTurn_ = true;    // every reference direction in 0..359
  std::vector<int> near_;  // scratch of ListNear
  // Per moving minutia: the reference slots it has a slot for in the stored
  // order and the two orders of the other kind (SlotOrdersFor); per
  // reference minutia: its non-empty slots.
  static constexpr std::size_t kSlotSetRows = 3;
  std::span<const std::uint64_t> movingSlots_, referenceSlots_;
  NeighbourComparison slotsBest_, slotsSecond_;  // scratch of BetterOrder
  std::vector<int> pairMoving_, pairReference_;  // records x records, from MeasurePairs
  std::size_t measuredStride_ = 0;
  std::vector<std::size_t> clusterLive_;  // scratch of Cluster
  std::vector<std::uint8_t> clusterSupported_;
  std::vector<std::int16_t> clusterPairWeight_;
  std::vector<std::uint32_t> clusterSupport_, clusterWeights_;
  std::vector<WeightedPair> taken_;  // scratch of CompareNeighbourhoods
  std::vector<int> takenByMoving_, takenByReference_;  // index in taken_ by neighbour, else -1
  std::vector<Candidate> removed_;   // scratch of CompareNeighbourhoods
  std::vector<WeightedPair> seeds_;
  std::vector<WeightedPair> sortScratch_;  // scratch of StableSortByWeight
  std::vector<WeightedPair> maskList_;  // high-quality mode: (best agreement, moving minutia)
  std::vector<WeightedPair> extensions_;
  std::vector<int> movingUsed_, referenceUsed_;  // partner index or -1
  std::vector<int> status_;                      // scoring: partner, -1, -2, -3
  std::vector<int> referencePartner_;
  std::vector<WeightedPair> scoreKept_, scoreDoubtful_, scoreProximity_;  // scratch of ScoreCorrespondence
  std::vector<std::uint8_t> scoreFromGrowth_, scoreHadCandidate_;
  std::vector<RelationRecord> relationsFirst_, relationsSecond_;
  std::vector<int> relationSums_, relationCounts_;  // scratch of RelationAgreement
  std::vector<double> alignmentDiffs_;  // scratch of EstimateAlignment
  std::vector<int> seedAt_;  // moving x reference: index in seeds_ while growing, else -1
  std::vector<int> dominantOrder_;
  std::vector<RelationRecord> relations_;
  std::vector<BestPair> currentPairs_, bestPairs_;
  CorrespondenceAlignment align_, bestAlignment_;
  int bestScore_ = 0;
  int largestScored_ = 0;
  int positionTolerance_ = 0;

  // Bit f: moving minutia i has a non-empty slot answering reference slot f
  // in slot order `order`.
  std::uint64_t MovingSlotsInOrder(int i, int order) const;
  // Into near_ (the count returned), in index order, the reference minutiae
  // within the box (boxes[k], or box without boxes) of (x, y) on both axes
  // and within `turn` degrees of `direction`.
  int ListNear(int x, int y, int direction, int turn, int box, const int* boxes);
  // An empty candidate matrix of rows x columns.
  void StartCandidateMatrix(int rows, int columns);
  bool Admissible(int i, int k) const;
  const Candidate* FindCandidate(int i, int k) const;
  void ClearCorrespondence();
  void AddPair(int weight, int i, int k);
  void EstimateAlignment(int threshold, const std::vector<WeightedPair>& pairs);
  void PlaceAligned(int i, double& x, double& y) const;
  int AlignedDirection(int i) const;
  int MovingDistance(int i, int i2) const;
  int ReferenceDistance(int k, int k2) const;
  int ReferenceCentroidDistance(int k) const;
  bool CheckNewPair(int i, int k) const;
  int CheckNewPairHQ(int i, int k) const;
  void ExpandNormal(int i, int k);
  // Steps of the two growths.
  [[gnu::always_inline]] inline bool ExtensionPending() const;
  void CollectNormalSeeds();
  void StartCorrespondence(const WeightedPair& seed);
  void GrowNormalFrom(WeightedPair seed, std::size_t extensionSeeds);
  bool AddBestSeedExtension(std::size_t extensionSeeds);
  bool FindMaskCandidates();
  int StoredAgreement(int i, int k) const;
  // b: the largest neighbour distance difference of a compatible pair.
  std::vector<std::pair<int, int>> CompatibleNeighbourPairs(int order, int i, int k, int b) const;
  void CollectHighQualitySeeds(int b);
  void GrowHighQualityFrom(WeightedPair seed, std::size_t extensionSeeds);
  bool AddBestSeedExtensionHQ(std::size_t extensionSeeds);
  void AddFirstFittingExtension();
  // Steps of CompareNeighbourhoods, inline in its loop; q: the unmatched
  // allowance for votes.
  [[gnu::always_inline]] inline void VoteForCandidate(int i, Candidate& cand, int q);
  [[gnu::always_inline]] inline void TakeNeighbourPairs(const std::vector<WeightedPair>& matched, int& unmatched);
  [[gnu::always_inline]] inline void MoveRemovedBehind(int i, int begin, int end);
  void ExpandPairHQ(int i, int k);
  WeightedPair TakeNextToExpand(std::size_t& expandedA);
  // Records (true) or clears each seed's index by its pair.
  void IndexSeeds(bool index);
  void ConsumeSeeds(std::size_t from);
  void Refine();
  void RefineCandidates();
  int UnpairedStatus(int i, double x, double y) const;
  int KnownReferenceBlocks(double x, double y, int reach) const;
  void CompareRelations(int order, int i, int k, std::vector<RelationRecord>& out, int& total, int& agree,
                        int& disagree) const;
  [[gnu::always_inline]] inline int RelationSign(int movingCode, int referenceCode, int referenceNeighbour,
                                                int movingNeighbour) const;
  // Moving and reference distances of every two records not excluded.
  void MeasurePairs();
  bool DistancesAgree(std::size_t a, std::size_t b) const;
  // The supporter tests of record q for record p; deviations for the weight.
  bool Supports(std::size_t p, std::size_t q, int& dirDev, int& angleDev) const;
  void Cluster(int& seedCount);
  // Steps of scoring a correspondence, in their order.
  void KeepAlignedPairs();
  void AddProximityPairs();
  void MarkKeptPartners();
  void SetProximityReach();
  void CollectProximityCandidates();
  // Into nearList_ (the count returned), in index order, the free reference
  // minutiae within reach + 1 of (x, y) on both axes (when `ordinary`) and
  // within their turn tolerance of `direction` (when that needs no division);
  // the candidate loop tests the rest.
  int ListProximityCandidates(double x, double y, int direction, bool ordinary);
  // Votes of the candidate pair (i, k) whose neighbour pair is kept.
  int VotesForKeptPairs(int i, int k) const;
  void TakeProximityPairs();
  void MarkUnpairedMinutiae();
  void CompareKeptNeighbourhoods();
  PairRecord RecordKeptPair(std::size_t q);
  // Relations of the pair in its slot order(s); fills rec's weights.
  void RelateInTakenOrder(int i, int k, PairRecord& rec);
  void ListCurrentPairs();
  // Steps of the final score and of its clustering.
  void ExcludeUnfitPairs(float period);
  void ClusterAndExclude();
  KeptPairMeans MeasureKeptPairs() const;
  float GeometricConsistency(float period, float distSum, int& inconsistentPairs) const;
  MovingStatusCounts CountMovingStatus() const;
  float NeighbourhoodBonus(float score) const;
  void TestSupporters();
  // Record p's supporters' total weight (their count in `supporters`).
  std::uint32_t SupportTotal(std::size_t p, int kSupporters, int& supporters);
  // New supports of the live records; false when none had supporters.
  bool UpdateSupports(int kSupporters, std::size_t& firstSeed);
  void ChainSeeds(std::size_t firstSeed, int& seedCount);
  float RelationAgreement(int& h, int& isum);
  float ReferencePenalty() const;
  float MovingPenalty() const;
  bool InverseToMoving(double rx, double ry, double& mx, double& my) const;
};

// int(std::lround(x)), inline for values inside the int range: halves away
// from zero; the fraction x - trunc(x) is exact.
inline int RoundHalfAway(double x) {
  if (!(std::abs(x) < 2147483647.0)) return int(std::lround(x));
  const double whole = std::trunc(x);
  return int(whole) + (x - whole >= 0.5 ? 1 : x - whole <= -0.5 ? -1 : 0);
}

// std::hypot(x, y) bit for bit, inline (a test holds it to the library's):
// the C library's root of the rounded sum of squares with its one
// correction step, for operands whose squares neither overflow nor lose
// precision; the library itself for the others (huge, tiny, infinite or NaN
// operands, or one below 2^-26 of the other). The library's call also saves
// and sets the rounding mode around the root; this one assumes round to
// nearest, which the library sets.
inline double Hypot(double x, double y) {
  double ax = std::abs(x), ay = std::abs(y);
  if (ax < ay) std::swap(ax, ay);
  if (!(ax < 0x1p500) || !(ay > 0x1p-500) || ay <= ax * 0x1p-26) return std::hypot(x, y);
  double h = std::sqrt(ax * ax + ay * ay);
  double t1, t2;
  if (h <= 2.0 * ay) {
    const double delta = h - ay;
    t1 = ax * (2.0 * delta - ax);
    t2 = (delta - 2.0 * (ax - ay)) * delta;
  } else {
    const double delta = h - ax;
    t1 = 2.0 * delta * (ax - 2.0 * ay);
    t2 = (4.0 * delta - ay) * ay + delta * delta;
  }
  h -= (t1 + t2) / (2.0 * h);
  return h;
}

// Heaviest first, equal weights in their order (the order std::stable_sort
// gives): by insertion for short lists, else runs sorted by insertion and
// merged through `scratch`, whose storage is kept.
inline void InsertionSortByWeight(WeightedPair* first, WeightedPair* last) {
  for (WeightedPair* q = first + 1; q < last; ++q) {
    const WeightedPair p = *q;
    WeightedPair* at = q;
    for (; at > first && at[-1].weight < p.weight; --at) *at = at[-1];
    *at = p;
  }
}
inline void StableSortByWeight(std::vector<WeightedPair>& list, std::vector<WeightedPair>& scratch) {
  constexpr std::size_t kRun = 32;
  const std::size_t n = list.size();
  if (n <= 48) return InsertionSortByWeight(list.data(), list.data() + n);
  for (std::size_t b = 0; b < n; b += kRun) InsertionSortByWeight(list.data() + b, list.data() + std::min(n, b + kRun));
  scratch.resize(n);
  WeightedPair* from = list.data();
  WeightedPair* to = scratch.data();
  for (std::size_t width = kRun; width < n; width *= 2) {
    for (std::size_t b = 0; b < n; b += 2 * width) {
      const WeightedPair *l = from + b, *lEnd = from + std::min(n, b + width);
      const WeightedPair *r = lEnd, *rEnd = from + std::min(n, b + 2 * width);
      WeightedPair* out = to + b;
      // The left run's entry goes first unless the right one is heavier.
      while (l < lEnd && r < rEnd) *out++ = r->weight > l->weight ? *r++ : *l++;
      out = std::copy(l, lEnd, out);
      std::copy(r, rEnd, out);
    }
    std::swap(from, to);
  }
  if (from != list.data()) std::copy(from, from + n, list.data());
}

// Heaviest first by selection sort: the first largest remaining entry is
// swapped into each place in turn.
inline void SelectionSortDescending(std::vector<WeightedPair>& list) {
  for (std::size_t p = 0; p < list.size(); ++p) {
    std::size_t best = p;
    for (std::size_t q = p + 1; q < list.size(); ++q)
      if (list[q].weight > list[best].weight) best = q;
    std::swap(list[p], list[best]);
  }
}

// Any whole degree brought into 0..359; no division within a turn either way.
inline int Wrap360(int a) {
  if (a >= 0 && a < 360) return a;
  if (a >= 360 && a < 720) return a - 360;
  if (a < 0 && a >= -360) return a + 360;
  a %= 360;
  return a < 0 ? a + 360 : a;
}

// Bit s set when the minutia's slot s is not empty (s < 35).
std::uint64_t OccupiedSlots(const SideMinutia& m);
// Of a minutia's occupied slots: bit f set when the slot answering slot f
// in `order` (0..6) is occupied.
std::uint64_t SlotsAnswering(std::uint64_t occupied, int order);

// Slot orders to compare a pair in: the stored one (count 1) for equal
// kinds, else rows 0 and 1 (moving kind not 0) or 2 and 3.
std::array<int, 2> SlotOrdersFor(const SideMinutia& mi, const SideMinutia& rk, int& count);

// Direction of the vector (dx, dy) in whole degrees 0..359 from the integer
// arc tangent table; 0 for a zero vector.
inline int VectorAngle(int dx, int dy) {
  const int ax = std::abs(dx), ay = std::abs(dy);
  if (ax == 0 && ay == 0) return 0;
  // The ratio in 32 bits while 128 times the smaller part fits.
  auto ratio = [](int small, int large) {
    return small < (1 << 23) ? small * 128 / large : int(std::int64_t(small) * 128 / large);
  };
  const int a = ax >= ay ? AtanTable(ratio(ay, ax)) : 90 - AtanTable(ratio(ax, ay));
  if (dx >= 0 && dy >= 0) return a;
  if (dx < 0 && dy >= 0) return 180 - a;
  if (dx < 0) return 180 + a;
  return a == 0 ? 0 : 360 - a;
}
// Circular distance of two directions in degrees: 0..180.
inline int AngleDistance(int a, int b) {
  int d = std::abs(a - b);
  if (d >= 360) d %= 360;
  return d > 180 ? 360 - d : d;
}

}  // namespace finger7
