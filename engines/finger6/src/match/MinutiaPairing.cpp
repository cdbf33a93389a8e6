// Seed-and-grow and fast pairing of the minutia matcher.
#include "finger6/match/CCompar.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace finger6 {
namespace {

// Any negative weight marks a support entry as used up. It sorts behind the live ones, ends the
// search in acceptStrongestSupport and is removed there.
constexpr std::int32_t kSpent = -1000;

// Side A's index is in the top byte, side B's in the next and the strength in the low 16 bits,
// where sortPairsByKeyDescending looks for its key. Both indices must fit in 0..255. The clamp
// keeps the sign right: 40000 is stored as 32767 and does not wrap to a negative number.
std::uint32_t packSeed(int i, int j, std::int32_t strength) {
  return (static_cast<std::uint32_t>(i) << 24) | (static_cast<std::uint32_t>(j) << 16) |
         static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp<std::int32_t>(strength, -32768, 32767)));
}
int seedA(std::uint32_t s) { return static_cast<int>(s >> 24); }
int seedB(std::uint32_t s) { return static_cast<int>((s >> 16) & 0xFF); }
// The signed cast brings back negative strengths, which growPairings uses to mark seeds to be
// skipped.
std::int32_t seedStrength(std::uint32_t s) { return static_cast<std::int16_t>(s & 0xFFFF); }

void sortSupport(SupportList& support) {
  selectionSortDescending(support.entries.data(), support.count, [](const SupportEntry& e) { return e.weight; });
}

}  // namespace

// A snapshot of the stage settings, so it has to be taken again once any of them changes.
PairContext CCompar::stageContext() const {
  PairContext p;
  p.tol = stage.radialSlack;
  p.ta = stage.directionSlack;
  p.stageKind = stage.stageKind;
  p.relaxMatrix = stage.relax;
  p.maskFlag = stage.maskFlag;
  return p;
}

// The length of the leading run of seeds with at least a quarter of the best strength: a best of
// 120 admits seeds down to 30. The seeds must already be sorted.
int CCompar::fallbackPool(int n) const {
  if (n == 0) return 0;
  const std::int32_t quarter = seedStrength(seeds[0]) / 4;
  int k = 0;
  while (k < n && seedStrength(seeds[static_cast<std::size_t>(k)]) >= quarter) ++k;
  return k;
}

void CCompar::copyScoringInput() {
  scoringCount = running.pairCount();
  for (int k = 0; k < scoringCount; ++k) scoringInput[static_cast<std::size_t>(k)] = running.pair(k);
}

namespace {

bool unusedPair(const RunningAlignment& running, int a, int b) { return !running.usedA(a) && !running.usedB(b); }

// How well (a, b) fits the running alignment of a growth.
struct GrowthFit {
  std::int32_t distTol, fitLimit;
  int operator()(CCompar& c, int a, int b) const {
    return c.running.pairFitScore(a, b, c.alignedA, c.sideB.table, distTol, fitLimit);
  }
};

// With no support left: of the pool's seeds that are unused and fit, the
// best is accepted (the fitting ones are listed as support meanwhile);
// false when none fits.
bool acceptBestPoolSeed(CCompar& c, int poolSize, const GrowthFit& fits) {
  // Called with an empty support list and at least three accepted pairs; with fewer, each unused
  // seed would count as fitting.
  SupportList& support = c.support;
  int best = -1;
  std::int32_t bestScore = 0;
  for (int k = 0; k < poolSize; ++k) {
    const std::uint32_t p = c.seeds[static_cast<std::size_t>(k)];
    if (!unusedPair(c.running, seedA(p), seedB(p))) continue;
    const int fit = fits(c, seedA(p), seedB(p));
    if (fit > 0 && support.count < SupportList::kCapacity) {
      support.entries[static_cast<std::size_t>(support.count++)] = {fit, static_cast<std::uint8_t>(seedA(p)),
                                                                    static_cast<std::uint8_t>(seedB(p))};
      // A later seed must fit strictly better, so among equal fits the one earlier in the sorted
      // pool, which is at least as strong, wins.
      if (best < 0 || fit > bestScore) best = support.count - 1, bestScore = fit;
    }
  }
  if (best < 0) return false;
  const SupportEntry e = support.entries[static_cast<std::size_t>(best)];
  // The listed seeds are dropped again, so growth goes on from the evidence of the newly accepted
  // pair.
  support.count = 0;
  c.running.acceptPair(e.a, e.b, c.alignedA, c.sideB.table);
  return true;
}

// The evidence of seed (i, j) whose neighbour pair keeps the turn and the
// distance, added as support.
void addEvidenceSupport(CCompar& c, const ComparisonSides& s, const PairContext& ctx, int i, int j) {
  const MinutiaTable& B = c.sideB.table;
  const AlignedCopy& alignedA = c.alignedA;
  SupportList& support = c.support;
  const std::int32_t seedKey = i * 256 + j;
  // Evidence of one seed lies in one run, so the first entry with another key ends the loop. A
  // negative start means there is none.
  for (std::int32_t k = c.evidence.first(i, j); k >= 0 && k < c.evidence.size(); ++k) {
    const Evidence& e = c.evidence[k];
    if (e.seed != seedKey) break;
    // A pair outside the candidate window has a zero here and cannot become support.
    if (!c.matrix[e.a][e.b]) continue;
    const std::int32_t turn = relativeTurn(s, i, e.a, j, e.b);
    if (turn > turnLimit(s, i, e.a, j, e.b, c.stage.directionSlack)) continue;
    const std::int32_t dA = approxDistance(alignedA.x[e.a] - alignedA.x[i], alignedA.y[e.a] - alignedA.y[i]);
    const std::int32_t dB = approxDistance(B.x[e.b] - B.x[j], B.y[e.b] - B.y[j]);
    // If the two minutia pairs correspond, the neighbour lies about as far from the seed on both
    // sides.
    const std::int32_t diff = std::abs(dA - dB);
    if (diff > dB / 256 + ctx.tol) continue;
    if (support.count >= SupportList::kCapacity) break;
    // The distance term dominates. A stored weight of 2560 gives 10, a turn of 5 under a slack of
    // 35 gives 15, and a difference of 3 under a tolerance of 53 gives 200, in total 225.
    support.entries[static_cast<std::size_t>(support.count++)] = {
        (e.weight >> 8) + ((c.stage.directionSlack - turn) >> 1) + (ctx.tol - diff) * 4, e.a, e.b};
  }
}

// The strongest unused support entry that fits is accepted (on the slow
// path without the fit test while fewer than three pairs are accepted);
// the entries passed on the way are spent, then dropped with the used ones.
void acceptStrongestSupport(CCompar& c, bool fast, const GrowthFit& fits) {
  // Accepts one pair at most per call, so that the pairs accepted next are judged by the refitted
  // alignment.
  SupportList& support = c.support;
  if (support.count > 1) sortSupport(support);
  for (int k = 0; k < support.count; ++k) {
    SupportEntry& e = support.entries[static_cast<std::size_t>(k)];
    if (e.weight < 0) break;
    if (!unusedPair(c.running, e.a, e.b)) {
      // On the slow path a used entry keeps its weight at this point, but the clean-up below drops
      // it all the same.
      if (fast) e.weight = kSpent;
      continue;
    }
    // Marked before the test, so an entry that does not fit is removed too and is not tried again
    // after the next refit, unless another expansion adds it anew.
    e.weight = kSpent;
    if ((!fast && c.running.pairCount() < 3) || fits(c, e.a, e.b) > 0) {
      c.running.acceptPair(e.a, e.b, c.alignedA, c.sideB.table);
      break;
    }
  }
  // Closes the gaps in place and keeps the order, so the strongest live entry stays at the front
  // for growSeed.
  int kept = 0;
  for (int k = 0; k < support.count; ++k) {
    const SupportEntry e = support.entries[static_cast<std::size_t>(k)];
    if (e.weight >= 0 && unusedPair(c.running, e.a, e.b)) support.entries[static_cast<std::size_t>(kept++)] = e;
  }
  support.count = kept;
}

}  // namespace

// Grows a set of pairs from one seed. Accepted pairs are expanded first, in order of acceptance,
// then the strongest support left over, and when both run out a seed from the pool. The result is
// left in running; the former growth and its support are discarded.
void CCompar::growSeed(std::uint32_t seed, int poolSize, bool fast) {
  const std::int32_t P = sideB.record[sr::kRidgePeriod];
  // A ridge period of 85 gives a distance slack of 2040 / 80 = 25.
  const GrowthFit fits{(24 * P) / 80, fast ? 36 : 35};
  const int fallbackMost = fast ? 50 : 35;
  const ComparisonSides s = sides();
  const PairContext ctx = stageContext();

  running = RunningAlignment{};
  support.count = 0;
  // The marks belong to one growth; left over from another seed they would stop pairs from being
  // expanded.
  expanded_->fill(0);
  running.acceptPair(seedA(seed), seedB(seed), alignedA, sideB.table);
  int next = 0;
  while (running.pairCount() < kMaxAcceptedPairs) {
    int i = 0, j = 0;
    if (next < running.pairCount()) {
      std::tie(i, j) = running.pair(next++);
    } else if (support.count == 0) {
      const int n = running.pairCount();
      // The pool is used only between 3 and fallbackMost pairs: below that there is no fit to test
      // a seed against.
      if (n < 3 || n > fallbackMost || poolSize == 0) break;
      if (!acceptBestPoolSeed(*this, poolSize, fits)) break;
      // The newly accepted pair is past next, so the following round expands it.
      continue;
    } else {
      SupportEntry& first = support.entries[0];
      i = first.a, j = first.b;
      // This entry is expanded without being accepted. Spending it makes acceptStrongestSupport
      // remove it, so each such round uses up an entry and the loop moves on.
      first.weight = kSpent;
    }
    // A pair is expanded once per growth: its evidence adds nothing new the
    // second time, and expanding it again could cycle without end.
    auto& seen = (*expanded_)[static_cast<std::size_t>(i * kMaxSideMinutiae + j)];
    if (!seen) {
      seen = 1;
      if (fast) {
        pairEvidence(s, ctx, i, j, evidence, running, support);
      } else {
        addEvidenceSupport(*this, s, ctx, i, j);
      }
    }
    acceptStrongestSupport(*this, fast, fits);
  }
}

// The slow pairing: turns candidates into seeds, grows the strong ones in turn and keeps the best
// scored growth. It needs the candidates and evidence already collected, and returns 0 early when
// there are no usable seeds.
int CCompar::growPairings() {
  const MinutiaTable &A = sideA.table, &B = sideB.table;
  seedCount = 0;
  for (int i = 0; i < A.count && seedCount < kMaxSeeds; ++i) {
    std::int32_t m = 0;
    // Strength is judged within each side-A minutia: with a best of 60, candidates from 31 up
    // become seeds. A minutia with only weak candidates still gets its chance this way.
    for (int k = 0; k < candidates.count(i); ++k) m = std::max<std::int32_t>(m, candidates.at(i, k).strength);
    if (m <= 0) continue;
    for (int k = 0; k < candidates.count(i) && seedCount < kMaxSeeds; ++k) {
      const Candidate& c = candidates.at(i, k);
      if (c.strength > m / 2 && c.index < B.count) seeds[static_cast<std::size_t>(seedCount++)] = packSeed(i, c.index, c.strength);
    }
  }
  if (seedCount == 0) return 0;
  sortPairsByKeyDescending(seeds.data(), seedCount);
  const std::int32_t top = seedStrength(seeds[0]);
  // At speed 2 with keep set, the growth is given up unless the best seed reaches 1000.
  if (stage.keep && stage.speedWord == 2 && top < 1000) return 0;
  const int poolSize = fallbackPool(seedCount);
  // Seeds down to half the best strength are tried: with a best of 120, those from 60 up.
  int tried = 0;
  while (tried < seedCount && seedStrength(seeds[static_cast<std::size_t>(tried)]) >= top / 2) ++tried;
  // Larger sides must yield more pairs before a growth is scored: 25 minutiae on side A ask for 5.
  stage.minPairs = A.count < 11 ? 3 : A.count < 21 ? 4 : A.count < 31 ? 5 : 6;
  largestAccepted_ = 0;
  int scoredSeeds = 0;
  for (int s = 0; s < tried; ++s) {
    const std::uint32_t seed = seeds[static_cast<std::size_t>(s)];
    if (seedStrength(seed) < 0) continue;
    growSeed(seed, poolSize, false);
    const int accepted = running.pairCount();
    // A later seed among the first two thirds of the accepted pairs would tend to grow the same
    // set again. With 9 accepted pairs the first 6 are checked.
    const int repeated = (2 * accepted) / 3;
    for (int later = s + 1; later < tried; ++later) {
      std::uint32_t& other = seeds[static_cast<std::size_t>(later)];
      for (int k = 0; k < repeated; ++k)
        if (running.pair(k) == MinutiaPair{std::uint8_t(seedA(other)), std::uint8_t(seedB(other))}) {
          // Only the strength changes. acceptBestPoolSeed reads just the indices, so the pair can
          // still be taken from the pool.
          other = packSeed(seedA(other), seedB(other), -1);
          break;
        }
    }
    // Growths much smaller than the largest scored so far are not scored: 8 pairs give 12, so they
    // pass while the largest has at most 12.
    if (accepted >= stage.minPairs && (3 * accepted) / 2 >= largestAccepted_) {
      copyScoringInput();
      const int score = scorePairing(0);
      largestAccepted_ = std::max(largestAccepted_, accepted);
      // Score and pairs are replaced together, as refineMatch and the outcome read the pairs that
      // belong to this score.
      if (score > stage.matchScore) stage.matchScore = score, bestPairs = scored;
      // The count is raised before it is compared, so a limit of 6 ends the loop at the seventh
      // scored growth. A score of 160 also ends it, the value from which refineMatch does nothing.
      if (++scoredSeeds > stage.seedLimit || stage.matchScore >= 160) break;
    }
  }
  return stage.matchScore;
}

// Pairs the neighbours of i and j that sit in matching slots with compatible types and similar
// distances. order names the row that maps side B's slots to side A's, and slot says which of the
// lists receives the result. Side B needs its occupied lists built beforehand.
int CCompar::collectNeighbourCorrespondences(int i, int j, int order, int slot) {
  const MinutiaTable &A = sideA.table, &B = sideB.table;
  const std::int32_t P = sideB.record[sr::kRidgePeriod];
  const auto& c1 = matcherTables().c1;
  auto& list = correspondences[static_cast<std::size_t>(slot)];
  int n = 0;
  for (int k = 0; k < B.occupiedCount[j]; ++k) {
    const int s = B.occupiedList[j][k];
    const int cs = order < 0 ? s : kSlotPermutation[static_cast<std::size_t>(order)][static_cast<std::size_t>(s)];
    if (cs < 0 || A.slotType[i][cs] == 0) continue;
    if (!c1[B.slotType[j][s] & 15][A.slotType[i][cs] & 15]) continue;
    // Half a ridge period: 42 for a period of 85.
    if (std::abs(A.slotDistance[i][cs] - B.slotDistance[j][s]) > (4 * P) / 8) continue;
    const auto packed = static_cast<std::uint16_t>(A.slotIndex[i][cs] * 256 + B.slotIndex[j][s]);
    // Several slots can name the same two neighbours; the search keeps such a pair from counting
    // twice.
    if (std::find(list.begin(), list.begin() + n, packed) == list.begin() + n) list[static_cast<std::size_t>(n++)] = packed;
  }
  correspondenceCount[static_cast<std::size_t>(slot)] = n;
  return n;
}

namespace {

using AnchorList = std::array<std::int32_t, 2 * kMaxSideMinutiae>;

// The mask agreement of every pair within the hypothesis's tolerances into
// the matrix; side-A minutiae whose best agreement is at least 4 become
// anchors (agreement, index). Returns their count.
int markAnchors(CCompar& c, AnchorList& anchors) {
  const MinutiaTable &A = c.sideA.table, &B = c.sideB.table;
  const AlignmentHypothesis& h = c.hypotheses[static_cast<std::size_t>(c.currentHypothesis)];
  const AlignedCopy& alignedA = c.alignedA;
  const ComparisonSides s = c.sides();
  int anchorCount = 0;
  for (int i = 0; i < A.count; ++i) {
    // Starting at 3 means that best reaches 4 only through a real agreement.
    std::int32_t best = 3;
    for (int j = 0; j < B.count; ++j) {
      if (std::abs(B.x[j] - alignedA.x[i]) > h.distanceTolerance || std::abs(B.y[j] - alignedA.y[i]) > h.distanceTolerance ||
          foldedDifference(alignedA.direction[i], B.direction[j]) > h.directionTolerance)
        continue;
      int v = 0;
      // For unlike kinds the reordered masks at 1 and 2 are compared. For like kinds the plain
      // order is used, and if both are 0 also those at 3 and 4.
      if ((A.kind[i] != 0) != (B.kind[j] != 0)) {
        v = std::max(maskAgreement(s, i, j, 1), maskAgreement(s, i, j, 2));
      } else {
        v = maskAgreement(s, i, j, 0);
        if (A.kind[i] == 0) v = std::max({v, maskAgreement(s, i, j, 3), maskAgreement(s, i, j, 4)});
      }
      // Stored as a byte and cut at 255. fastPairings clears the matrix beforehand, so a zero
      // means no agreement or a pair outside the tolerances.
      if (v >= 1) c.matrix[i][j] = static_cast<std::uint8_t>(std::min(v, 255));
      best = std::max(best, v);
    }
    // Each anchor takes two consecutive words, agreement first, the layout by which
    // selectionSortPairsDescending sorts.
    if (best >= 4) anchors[static_cast<std::size_t>(2 * anchorCount)] = best, anchors[static_cast<std::size_t>(2 * anchorCount++ + 1)] = i;
  }
  return anchorCount;
}

// The strength of seed (i, j): its agreement and that of its neighbour
// correspondences under the slot order with the most of them.
std::int32_t anchorSeedStrength(CCompar& c, int i, int j) {
  const MinutiaTable &A = c.sideA.table, &B = c.sideB.table;
  int chosen = 0;
  if ((A.kind[i] != 0) != (B.kind[j] != 0)) {
    const int first = A.kind[i] != 0 ? 0 : 2;
    const int n0 = c.collectNeighbourCorrespondences(i, j, first, 0);
    const int n1 = c.collectNeighbourCorrespondences(i, j, first + 1, 1);
    // On a tie the first order wins.
    chosen = n1 > n0 ? 1 : 0;
  } else {
    const int n0 = c.collectNeighbourCorrespondences(i, j, kIdentityOrder, 0);
    if (A.kind[i] == 0) {
      const int n1 = c.collectNeighbourCorrespondences(i, j, 4, 1);
      const int n2 = c.collectNeighbourCorrespondences(i, j, 5, 2);
      // The first of the two reordered lists wins ties between them, but each must beat the plain
      // order: counts of 3, 5 and 5 choose 1, while 5, 5 and 5 choose 0.
      chosen = (n1 > n0 && n1 >= n2) ? 1 : (n2 > n0 && n2 >= n1) ? 2 : 0;
    }
  }
  std::int32_t strength = c.matrix[i][j];
  const auto& list = c.correspondences[static_cast<std::size_t>(chosen)];
  // Neighbour pairs without agreement in the matrix add 0, so a long list alone does not make a
  // strong seed. markAnchors must have filled the matrix completely before this runs.
  for (int k = 0; k < c.correspondenceCount[static_cast<std::size_t>(chosen)]; ++k)
    strength += c.matrix[list[static_cast<std::size_t>(k)] >> 8][list[static_cast<std::size_t>(k)] & 0xFF];
  return strength;
}

}  // namespace

// The fast pairing takes seeds from mask agreement and gathers evidence while it grows, so it does
// without the candidate lists of the slow path. When no anchor or seed is strong enough it returns
// 0 and leaves the best score untouched.
int CCompar::fastPairings() {
  const MinutiaTable &A = sideA.table, &B = sideB.table;
  evidence.clear();
  for (auto& row : matrix) row.fill(0);
  AnchorList anchors{};
  const int anchorCount = markAnchors(*this, anchors);
  selectionSortPairsDescending(anchors.data(), anchorCount);
  if (anchorCount == 0 || anchors[0] < 8) return 0;
  // At most 6 anchors and at most a quarter of side A: 20 minutiae allow 5, fewer than 4 allow
  // none.
  const int most = std::min(A.count / 4, 6);
  seedCount = 0;
  for (int k = 0; k < std::min(anchorCount, most); ++k) {
    // The anchors are sorted, so the first below half the best agreement ends the loop.
    if (anchors[static_cast<std::size_t>(2 * k)] < anchors[0] / 2) break;
    const int i = anchors[static_cast<std::size_t>(2 * k + 1)];
    for (int j = 0; j < B.count && seedCount < kMaxSeeds; ++j) {
      if (matrix[i][j] < 8) continue;
      seeds[static_cast<std::size_t>(seedCount++)] = packSeed(i, j, anchorSeedStrength(*this, i, j));
    }
  }
  if (seedCount == 0) return 0;
  sortPairsByKeyDescending(seeds.data(), seedCount);
  const std::int32_t top = seedStrength(seeds[0]);
  const int poolSize = fallbackPool(seedCount);
  stage.minPairs = A.count <= 10 ? 3 : A.count <= 20 ? 4 : A.count <= 30 ? 5 : 6;
  largestAccepted_ = 0;
  // At most four seeds are grown, each with at least half the best strength and at least 12. Being
  // sorted, the first that fails ends the search.
  for (int k = 0; k < std::min(seedCount, 4); ++k) {
    const std::uint32_t seed = seeds[static_cast<std::size_t>(k)];
    if (seedStrength(seed) < top / 2 || seedStrength(seed) < 12) break;
    growSeed(seed, poolSize, true);
    const int accepted = running.pairCount();
    if (accepted >= stage.minPairs && 1.5f * static_cast<float>(accepted) >= static_cast<float>(largestAccepted_)) {
      copyScoringInput();
      const int score = scorePairing(1);
      largestAccepted_ = std::max(largestAccepted_, accepted);
      if (score > stage.matchScore) stage.matchScore = score, bestPairs = scored;
      if (stage.matchScore >= 160) break;
    }
  }
  return stage.matchScore;
}

}  // namespace finger6
