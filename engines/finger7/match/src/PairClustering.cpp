// From candidate pairs to a score: clustering, alignment, a second tighter
// pass, consolidation, proximity pairs and the score.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "finger7/MatcherTables.h"
#include "finger7/MinutiaMatcher.h"

namespace finger7 {

namespace {

// Seeds are labelled 101, 102 and so on. Labels below 100 count how many seeds a pair agrees with,
// and the gap keeps the two meanings apart.
constexpr int kSeedLabel = 101;
constexpr int kNoRotation = -78;
constexpr int kRunningTotalLimit = 65535;
constexpr int kRebuiltTotalLimit = 15000;
constexpr int kProximityRadius = 40;
constexpr int kLargestCoordinate = 32766;

std::uint32_t GalleryPoint(const MinutiaPair& p) { return PackPoint(p.gx, p.gy); }
std::uint32_t ProbePoint(const MinutiaPair& p) { return PackPoint(p.px, p.py); }

// Rotation and translation keep lengths, so two true pairs must be about equally far apart in both
// prints.
bool PairDistancesAgree(const MinutiaPair& a, const MinutiaPair& b) {
  return DistancesAgree(RoundDistance(a.px, a.py, b.px, b.py), RoundDistance(a.gx, a.gy, b.gx, b.gy));
}

// Turn of the segment a-b between gallery and probe, less `rotation`; 81 when
// a raw difference leaves -80..80.
int TurnDistance(const MinutiaPair& a, const MinutiaPair& b, int rotation) {
  const int raw = SignedDirectionCode(GalleryPoint(a), GalleryPoint(b)) - SignedDirectionCode(ProbePoint(a), ProbePoint(b));
  // The limit applies to the raw difference, before wrapping could hide it. A raw 45 passes and
  // wraps to -35.
  if (std::abs(raw) > 80) return 81;
  return DirectionDistance(WrapDirection(raw) - rotation);
}

// A cast alone would cut towards zero; here 2.5 becomes 3 and -2.5 becomes -3.
int RoundHalfAway(double v) { return int(v < 0 ? v - 0.5 : v + 0.5); }

// Rotation of (x, y) about (cx, cy) by `code` direction codes; divisions truncate.
std::pair<int, int> Rotate(int x, int y, int cx, int cy, int code) {
  // Wrapping keeps the code inside the cosine and sine tables. Code 20 is a quarter turn: c = 0
  // and s = 100 take (10, 0) about the origin to (0, -10).
  code = WrapDirection(code);
  const int c = Cos100(std::abs(code)), s = Sin100(code);
  return {cx + (s * (y - cy) + c * (x - cx)) / 100, cy + (c * (y - cy) - s * (x - cx)) / 100};
}

}  // namespace

void CMinutiaMatcher::RunMatch() {
  ApplySearchWindow();
  pairCount_ = 0;
  qualitySum_ = 0;
  consolidatedCount_ = 0;
  seedCount_ = 0;
  score_ = 0;
  // Clustering compares segments between pairs, which needs two minutiae on each side; otherwise
  // the zeros set above are the result.
  if (gallerySlot_.count > 1 && probeSlot_.count > 1) {
    TwoPassMatch();
    ComputeScore();
  }
}

void CMinutiaMatcher::RunSeededMatch(std::span<const SeedPair> seeds) {
  ApplySearchWindow();
  consolidatedCount_ = 0;
  qualitySum_ = 0;
  seedCount_ = 0;
  score_ = 0;
  pairCount_ = 0;
  if (gallerySlot_.count > 1 && probeSlot_.count > 1) {
    SeededMatch(seeds);
    ComputeScore();
  }
}

// Swaps in the tighter limits and returns the old parameters, which the caller must put back when
// its pass is over. selectionMode_ is not among them; each match sets it at the start.
MatcherParameters CMinutiaMatcher::EnterPassTwo() {
  const MatcherParameters saved = params_;
  params_.bucketWindow = params_.passTwoBucketWindow;
  params_.maxDx = params_.maxDy = params_.passTwoMaxShift;
  params_.maxManhattan = params_.passTwoMaxManhattan;
  params_.minNeighbourMatches = params_.passTwoMinNeighbourMatches;
  selectionMode_ = params_.passTwoSelection;
  passTwo_ = true;
  return saved;
}

// Pass one finds pairs over the wide window, clusters them and estimates the alignment. Pass two
// searches again near that alignment, adds neighbours, clusters and cleans up. The probe slot is
// rotated and normalised in place, so it has to be loaded again before another match.
void CMinutiaMatcher::TwoPassMatch() {
  NormaliseQualities(probeSlot_);
  ExpandProbe(true);
  selectionMode_ = params_.passOneSelection;
  std::fill_n(pairs_, pairLimit_ + 1, MinutiaPair{});
  pairCount_ = 0;

  // The centres serve as first centroids, because PairCentroids changes nothing when its weights
  // sum to zero.
  align_.galleryCentroidX = align_.galleryCentreX, align_.galleryCentroidY = align_.galleryCentreY;
  align_.passOneShift = align_.passOneRotation = align_.passTwoShift = align_.passTwoRotation = 0;
  const auto [pcx, pcy] = EstimateCentre(std::span(probeSlot_.minutiae, std::size_t(probeSlot_.count)));
  align_.probeCentreX = pcx, align_.probeCentreY = pcy;
  align_.probeCentroidX = pcx, align_.probeCentroidY = pcy;
  align_.dx = align_.galleryCentreX - pcx, align_.dy = align_.galleryCentreY - pcy;
  if (roiOn_) MarkRoiMinutiae();
  FindCandidatePairs(roiOn_, 0);
  // This return and the next lie before EnterPassTwo, so params_ needs no restoring on those
  // paths.
  if (pairCount_ == 0) return;
  ClusterPairs(1);
  if (seedCount_ == 0) return;
  EstimateAlignment(1, false);

  const MatcherParameters saved = EnterPassTwo();

  // EstimateAlignment may have rotated the probe slot. The copies in probe_ must follow before the
  // next search reads them.
  ExpandProbe(false);
  FindCandidatePairs(roiOn_, align_.passOneShift);
  // Runs before clustering so that the added pairs have to win the same votes and support as the
  // others.
  ExtendPairsByNeighbours();
  ClusterPairs(2);
  Consolidate();
  // With a region set, the second alignment and the proximity pairs are left out.
  if (!roiOn_) {
    align_.passTwoShift = align_.passTwoRotation = 0;
    // Only pairs whose label reaches the seed count take part: the seeds, and the pairs that
    // agreed with each of them.
    EstimateAlignment(seedCount_, true);
    ExpandProbe(false);
    AddProximityPairs();
    // Older pairs still hold coordinates from before the second rotation. They must be brought up
    // to date before the check measures proximity pairs against them.
    RefreshPairDirections();
    CheckProximityPairs();
  }
  ComputeQualitySum();
  params_ = saved;
  passTwo_ = false;
}

// The caller's pairs take the place of the first search and clustering. The second pass then
// verifies them instead of searching, and adds no pairs by neighbourhood or proximity.
void CMinutiaMatcher::SeededMatch(std::span<const SeedPair> seeds) {
  NormaliseQualities(probeSlot_);
  ExpandProbe(true);
  selectionMode_ = params_.passOneSelection;
  align_.passOneShift = align_.passOneRotation = align_.passTwoShift = align_.passTwoRotation = 0;
  align_.dx = align_.dy = 0;
  SeedPairs(seeds);
  if (pairCount_ == 0) return;
  EstimateAlignment(1, false);

  const MatcherParameters saved = EnterPassTwo();
  ExpandProbe(false);
  VerifySeededPairs(align_.passOneShift);
  ClusterPairs(2);
  Consolidate();
  ComputeQualitySum();
  params_ = saved;
  passTwo_ = false;
}

void CMinutiaMatcher::SeedPairs(std::span<const SeedPair> seeds) {
  pairCount_ = 0;
  for (const SeedPair& s : seeds) {
    // Seeds with numbers outside either record are skipped, not treated as errors.
    if (s.gallery < 1 || s.gallery > gallerySlot_.count || s.probe < 1 || s.probe > probeSlot_.count) continue;
    if (pairCount_ >= pairLimit_ - 1) break;
    MinutiaPair& p = pairs_[++pairCount_];
    p = MinutiaPair{};
    const SetEntry& r = probeSlot_.minutiae[s.probe - 1];
    const SetEntry& g = gallery_[s.gallery - 1].record;
    const int direction = WrapDirection(int(r.radial) + r.relative);
    p.gallery = std::int16_t(s.gallery), p.probe = std::int16_t(s.probe);
    p.galleryDirection = std::int8_t(GalleryDirection(g));
    p.probeDirection = std::int8_t(direction);
    p.directionDifference = std::int8_t(DirectionDiff(GalleryDirection(g) - direction));
    p.gx = g.x, p.gy = g.y, p.px = r.x, p.py = r.y;
    p.score = p.scoreCopy = 1;
    // With label 1 and one seed counted, the alignment step that follows uses every seeded pair.
    p.label = 1;
  }
  seedCount_ = pairCount_ > 0 ? 1 : 0;
}

void CMinutiaMatcher::ClusterPairs(int pass) {
  const int n = pairCount_;
  qualitySum_ = 0;
  seedCount_ = 0;
  if (n == 0) return;
  // A single pair has no segments to vote with, so it forms the cluster by itself.
  if (n == 1) {
    pairs_[1].label = 1;
    seedCount_ = 1;
    return;
  }
  // The order matters: support reads the rotations voted here, and seeding reads the supports.
  VoteRotations();
  const int candidate = SupportPairs();
  seedCount_ = TakeSeeds(pass, candidate);
}

// Each pair's rotation: the peak of the turns of its segments to every pair
// whose distances and directions agree; labels are reset on the way.
void CMinutiaMatcher::VoteRotations() {
  const int n = pairCount_;
  MinutiaPair* P = pairs_;  // 1-based
  for (int a = 1; a <= n; ++a) {
    P[a].label = 0;
    std::array<int, 80> bins{};
    int best = 0, most = 0;
    auto vote = [&](int bin, int amount) {
      // The histogram is circular: bin -1 becomes 79 and bin 80 becomes 0.
      bin = (bin % 80 + 80) % 80;
      bins[std::size_t(bin)] += amount;
      // Only a strictly higher count moves the peak, so the bin that reached it first wins ties.
      if (bins[std::size_t(bin)] > most) most = bins[std::size_t(bin)], best = bin;
    };
    for (int b = 1; b <= n; ++b) {
      if (b == a || !PairDistancesAgree(P[a], P[b])) continue;
      const int ga = SignedDirectionCode(GalleryPoint(P[a]), GalleryPoint(P[b]));
      const int pb = SignedDirectionCode(ProbePoint(P[a]), ProbePoint(P[b]));
      const int r1 = P[a].galleryDirection - ga, r2 = P[a].probeDirection - pb;
      if (std::abs(r1) >= 81 || std::abs(r2) >= 81) continue;
      // A minutia's direction measured against the segment does not change when the print is
      // turned, so it must come out nearly alike on both sides.
      if (DirectionDistance(WrapDirection(r1) - WrapDirection(r2)) > params_.rotationVoteTol) continue;
      // The side votes let near turns join up. Turns of 5 and 7 go to bins 44 and 46 with 7 each,
      // but bin 45 collects 5 + 5 = 10 and the peak is a turn of 6.
      const int v = DirectionDiff(ga - pb) + 39;
      vote(v - 1, 5);
      vote(v, 7);
      vote(v + 1, 5);
    }
    // Only an empty histogram gives -78, which fails every support test; a
    // peak in bin 0 is the turn of -39 codes.
    rotations_[a] = std::int16_t(most == 0 ? kNoRotation : best - 39);
  }
}

// Every pair's support from its K heaviest supporters, which then replaces
// its score; returns the first seed candidate (0 for none).
int CMinutiaMatcher::SupportPairs() {
  const int n = pairCount_;
  MinutiaPair* P = pairs_;  // 1-based
  // The parameter counts when negative: -8 asks for 8 supporters. The result is at least 5 but no
  // more than the other pairs there are; n is 2 or more here, so norm is never 0.
  const int K = std::min(std::max(-params_.supporterCount, 5), n - 1);
  const int norm = 50 * K;
  int candidate = 0, candidateSupport = 0;
  for (int a = 1; a <= n; ++a) {
    int total = 0, o = 0;
    for (int b = 1; b <= n; ++b) {
      if (b == a) continue;
      const int da = DirectionDistance(P[a].directionDifference - P[b].directionDifference);
      if (da > params_.clusterDirectionTol) continue;
      const int db = TurnDistance(P[a], P[b], rotations_[a]);
      if (db > params_.supportAngleTol || !PairDistancesAgree(P[a], P[b])) continue;
      // PairWeight is an 8 by 8 table, so both tolerances have to stay below 8. The weight uses
      // scoreCopy, which keeps the original score when support replaces score.
      const int weight = PairWeight(da, db) * P[b].scoreCopy;
      supportList_[o++] = {b, weight};
      if (total < kRunningTotalLimit) total += weight;
    }
    if (o > K) total = HeaviestSupportTotal(o, K, total);
    if (o >= 1) {
      // Rounds scoreCopy * total / norm to nearest. With K = 5 and norm = 250, five full-weight
      // supporters of score 40 total 2000, and a pair of score 40 gets 40 * 2000 / 250 = 320.
      // Fewer supporters than K are still divided by K, which lowers their pair's support.
      const long long num = 2LL * P[a].scoreCopy * total + norm;
      supports_[a] = std::int32_t(num >= 0 ? num / (2LL * norm) : -((-num + 2LL * norm - 1) / (2LL * norm)));
      // Ties keep the earlier pair. A pair without supporters keeps its own score and cannot
      // become the first candidate.
      if (candidate == 0 || supports_[a] > candidateSupport) candidate = a, candidateSupport = supports_[a];
    } else {
      supports_[a] = P[a].score;
    }
  }
  for (int a = 1; a <= n; ++a) P[a].score = std::int16_t(supports_[a]);
  return candidate;
}

// Of o > K supporters sorted heaviest first: the first K's total, rebuilt
// under its limit, or the running total less the rest.
int CMinutiaMatcher::HeaviestSupportTotal(int o, int K, int total) {
  std::sort(supportList_, supportList_ + o, [](const SupportEntry& x, const SupportEntry& y) { return x.weight > y.weight; });
  // Takes the shorter sum: with K = 5, 12 supporters mean adding 5 weights, while 8 mean
  // subtracting 3.
  if (K < o - K) {
    total = 0;
    for (int t = 0; t < K; ++t)
      if (total < kRebuiltTotalLimit) total += supportList_[t].weight;
  } else {
    for (int t = o - 1; t >= K; --t) total -= supportList_[t].weight;
  }
  return total;
}

// Seeds from `candidate` on: each labelled in turn, the next candidate the
// best supported pair agreeing with every seed so far; returns their count.
int CMinutiaMatcher::TakeSeeds(int pass, int candidate) {
  const int n = pairCount_;
  MinutiaPair* P = pairs_;  // 1-based
  const int threshold = pass == 1 ? params_.seedThresholdPassOne : params_.seedThresholdPassTwo;
  int previous = 0, s = 0;
  for (; s < params_.maxSeeds; ++s) {
    // Seeding ends when no pair agreed with all seeds so far, or when the best one is supported
    // too weakly for this pass.
    if (candidate == 0 || candidate == previous || supports_[candidate] < threshold) break;
    MinutiaPair& seed = P[candidate];
    seed.label = std::uint8_t(kSeedLabel + s);
    previous = candidate;
    candidate = 0;
    int best = 0;
    for (int b = 1; b <= n; ++b) {
      MinutiaPair& q = P[b];
      // Earlier seeds keep their labels, and barely supported pairs can neither join nor be
      // chosen.
      if (q.label >= 100 || supports_[b] < 2) continue;
      // The seed itself, or a duplicate of it, has no segment whose turn could be compared.
      if (q.gx == seed.gx && q.gy == seed.gy && q.px == seed.px && q.py == seed.py) continue;
      if (DirectionDistance(seed.directionDifference - q.directionDifference) > params_.seedDirectionTol) continue;
      if (!PairDistancesAgree(seed, q)) continue;
      if (TurnDistance(seed, q, rotations_[previous]) > params_.seedAngleTol) continue;
      ++q.label;
      // The label counts agreements, so in the third round (s = 2) only a pair with label 3 has
      // agreed with every seed and may be the next one.
      if (q.label == s + 1 && supports_[b] > best) best = supports_[b], candidate = b;
    }
  }
  return s;
}

void CMinutiaMatcher::PairCentroids(int minLabel) {
  long long sw = 0, gx = 0, gy = 0, px = 0, py = 0;
  for (int a = 1; a <= pairCount_; ++a) {
    const MinutiaPair& p = pairs_[a];
    if (p.label < minLabel) continue;
    // Probe positions come from the slot and not from the pair, whose copies do not follow
    // RotateProbe.
    const SetEntry& r = probeSlot_.minutiae[p.probe - 1];
    sw += p.score, gx += 1LL * p.score * p.gx, gy += 1LL * p.score * p.gy;
    px += 1LL * p.score * r.x, py += 1LL * p.score * r.y;
  }
  // Keeps the previous centroids and avoids dividing by zero.
  if (sw == 0) return;
  align_.galleryCentroidX = int(gx / sw), align_.galleryCentroidY = int(gy / sw);
  align_.probeCentroidX = int(px / sw), align_.probeCentroidY = int(py / sw);
}

void CMinutiaMatcher::RotateProbe(int rotation) {
  for (int k = 0; k < probeSlot_.count; ++k) {
    SetEntry& e = probeSlot_.minutiae[k];
    // Turns about the probe centroid, so the points near the cluster move least. Truncation shifts
    // points slightly, which is why the caller computes the centroids again.
    const auto [x, y] = Rotate(e.x, e.y, align_.probeCentroidX, align_.probeCentroidY, rotation);
    e.x = std::int16_t(x), e.y = std::int16_t(y);
  }
}

// Gets the direction shift from the mean direction difference of the chosen pairs, and the
// rotation from how their points turn around the centroids. It then rotates the probe slot in
// place and sets dx and dy, which carry rotated probe points into gallery coordinates.
void CMinutiaMatcher::EstimateAlignment(int minLabel, bool passTwo) {
  PairCentroids(minLabel);
  const std::uint32_t pc = PackPoint(align_.probeCentroidX, align_.probeCentroidY);
  const std::uint32_t gc = PackPoint(align_.galleryCentroidX, align_.galleryCentroidY);
  long long sumDifference = 0, count = 0;
  double sumTurn = 0, weight = 0;
  for (int a = 1; a <= pairCount_; ++a) {
    const MinutiaPair& p = pairs_[a];
    if (p.label < minLabel) continue;
    sumDifference += p.directionDifference, ++count;
    const SetEntry& r = probeSlot_.minutiae[p.probe - 1];
    const std::uint32_t pp = PackPoint(r.x, r.y), gp = GalleryPoint(p);
    // A point on its centroid has no direction from it.
    if (pp == pc || gp == gc) continue;
    const int e = DirectionDiff(SignedDirectionCode(pc, pp) - SignedDirectionCode(gc, gp));
    const int d = RoundDistance(align_.probeCentroidX, align_.probeCentroidY, r.x, r.y);
    // Weighted by squared distance, since one unit of position error turns a near point's
    // direction much more than a far one's.
    sumTurn += double(e) * d * d;
    weight += double(d) * d;
  }
  const int shift = count ? RoundHalfAway(double(sumDifference) / double(count)) : 0;
  int rotation = weight > 0 ? RoundHalfAway(sumTurn / weight) : 0;
  // Both values describe one turn with opposite signs and may differ by one code. With shift 6, a
  // rotation of -5 is kept, while -3 is replaced by -6.
  if (std::abs(-shift - rotation) > 1) rotation = -shift;
  (passTwo ? align_.passTwoShift : align_.passOneShift) = shift;
  (passTwo ? align_.passTwoRotation : align_.passOneRotation) = rotation;
  if (rotation != 0) {
    RotateProbe(rotation);
    PairCentroids(minLabel);
  }
  // Taken after the rotation, as the centroids may have moved with it.
  align_.dx = align_.galleryCentroidX - align_.probeCentroidX;
  align_.dy = align_.galleryCentroidY - align_.probeCentroidY;
}

void CMinutiaMatcher::MarkUsed(bool clusterOnly) {
  // Entries are numbered from 1, hence count + 1. Consolidate keeps pair numbers in the same
  // arrays, so they have to be marked afresh before each use as flags.
  std::fill_n(galleryUsed_, gallerySlot_.count + 1, 0);
  std::fill_n(probeUsed_, probeSlot_.count + 1, 0);
  for (int a = 1; a <= pairCount_; ++a) {
    if (clusterOnly && !IsClusterPair(pairs_[a])) continue;
    galleryUsed_[pairs_[a].gallery] = 1;
    probeUsed_[pairs_[a].probe] = 1;
  }
}

void CMinutiaMatcher::ExtendPairsByNeighbours() {
  MarkUsed(false);
  const int existing = pairCount_, cd = probeSlot_.CentreDirection();
  int added = 0;
  // Stops at the pairs that existed on entry, so an added pair brings in no further neighbours.
  for (int a = 1; a <= existing; ++a) {
    for (const Correspondence& c : pairs_[a].correspondences) {
      // Correspondences count from 0 and the used arrays from 1. The first pair to claim a minutia
      // keeps it.
      if (c.gallery < 0 || c.probe < 0 || galleryUsed_[c.gallery + 1] || probeUsed_[c.probe + 1]) continue;
      if (existing + added >= pairLimit_ - 1) {
        // When the array is full, the pairs added so far are kept.
        pairCount_ = existing + added;
        return;
      }
      galleryUsed_[c.gallery + 1] = probeUsed_[c.probe + 1] = 1;
      MinutiaPair& p = pairs_[existing + ++added];
      p = MinutiaPair{};
      const SetEntry& g = gallery_[c.gallery].record;
      const SetEntry& r = probeSlot_.minutiae[c.probe];
      p.gallery = std::int16_t(c.gallery + 1), p.probe = std::int16_t(c.probe + 1);
      p.gx = g.x, p.gy = g.y, p.px = r.x, p.py = r.y;
      p.galleryDirection = std::int8_t(GalleryDirection(g));
      const int direction = WrapDirection(align_.passOneShift + int(r.radial) + r.relative - cd);
      p.probeDirection = std::int8_t(direction);
      p.directionDifference = std::int8_t(DirectionDiff(GalleryDirection(g) - direction));
      p.matched = 1;
      p.score = p.scoreCopy = kAddedPairScore;
      // The link back to the parent pair lets Consolidate find neighbour support for the new one.
      p.correspondences[0] = {std::int16_t(pairs_[a].gallery - 1), std::int16_t(pairs_[a].probe - 1), 0};
    }
  }
  pairCount_ = existing + added;
}

void CMinutiaMatcher::Consolidate() {
  if (seedCount_ <= 0) return;
  consolidatedCount_ = 0;
  // Counted before any pair is dropped; ComputeQualitySum counts again at the end.
  for (int a = 1; a <= pairCount_; ++a) consolidatedCount_ += IsClusterPair(pairs_[a]);
  // One pair per minutia: the largest score stays, the first on ties. The
  // used arrays hold the kept pair of each minutia.
  auto oneToOne = [&](std::int16_t* keep, int count, auto index) {
    std::fill_n(keep, count + 1, 0);
    for (int a = 1; a <= pairCount_; ++a) {
      if (!IsClusterPair(pairs_[a])) continue;
      std::int16_t& k = keep[index(pairs_[a])];
      if (k == 0 || pairs_[a].score > pairs_[k].score) {
        // Label 0 takes a pair out of the cluster but leaves it in the array, so pair numbers stay
        // valid.
        if (k != 0) pairs_[k].label = 0;
        k = std::int16_t(a);
      } else {
        pairs_[a].label = 0;
      }
    }
  };
  oneToOne(galleryUsed_, gallerySlot_.count, [](const MinutiaPair& p) { return p.gallery; });
  // Works on what the gallery round left, so a pair has to win on both sides.
  oneToOne(probeUsed_, probeSlot_.count, [](const MinutiaPair& p) { return p.probe; });
  // Neighbour support; the rotation votes are spent, their array holds the flags.
  std::int16_t* clusterOf = galleryUsed_;
  std::int16_t* supported = rotations_;
  std::fill_n(supported, pairCount_ + 1, 0);
  for (int a = 1; a <= pairCount_; ++a) {
    if (!IsClusterPair(pairs_[a])) continue;
    for (const Correspondence& c : pairs_[a].correspondences) {
      if (c.gallery < 0 || c.gallery >= gallerySlot_.count) continue;
      const int b = clusterOf[c.gallery + 1];
      // clusterOf was filled before the probe round, and its pair may have been dropped since;
      // hence the second test. Support counts for both pairs, whichever of them holds the link.
      if (b != 0 && IsClusterPair(pairs_[b])) supported[a] = supported[b] = 1;
    }
  }
  for (int a = 1; a <= pairCount_; ++a)
    if (IsClusterPair(pairs_[a]) && !supported[a] && pairs_[a].proximity != kProximityMarker) pairs_[a].label = 0;
}

void CMinutiaMatcher::AddProximityPairs() {
  // Minutiae whose pairs were dropped from the cluster are free to be paired again.
  MarkUsed(true);
  const int cd = probeSlot_.CentreDirection();
  const int shift = align_.passTwoShift + align_.passOneShift;
  int n = 0;
  // The bound on n keeps the candidate list inside its array, which has capacity_ + 1 entries.
  for (int i = 1; i <= probeSlot_.count && n < capacity_; ++i) {
    if (probeUsed_[i]) continue;
    const SetEntry& r = probeSlot_.minutiae[i - 1];
    const int f = WrapDirection(int(r.radial) + r.relative + shift - cd);
    const int x = r.x + align_.dx, y = r.y + align_.dy;
    for (int k = 1; k <= gallerySlot_.count && n < capacity_; ++k) {
      if (galleryUsed_[k]) continue;
      const SetEntry& g = gallery_[k - 1].record;
      const int m = RoundDistance(x, y, g.x, g.y);
      if (m > kProximityRadius) continue;
      const int t = DirectionDistance(GalleryDirection(g) - f);
      if (t > params_.seedDirectionTol) continue;
      // Not negative, because m is at most 40 and t at most the tolerance. With tolerance 6, t = 2
      // and m = 10 it is 160 - 1000 + 4000 = 3160.
      proximity_[n++] = {std::int16_t(k), std::int16_t(i),
                         std::uint16_t((params_.seedDirectionTol - t) * 40 - 100 * m + 4000)};
    }
  }
  // Selection sort, largest weight first.
  for (int a = 0; a < n; ++a) {
    int best = a;
    for (int b = a + 1; b < n; ++b)
      if (proximity_[b].weight > proximity_[best].weight) best = b;
    std::swap(proximity_[a], proximity_[best]);
  }
  const int before = pairCount_;
  int added = 0;
  for (int a = 0; a < n; ++a) {
    const ProximityCandidate& c = proximity_[a];
    // Stops at the first candidate below a fifth of the best, 632 for a best of 3160, and never
    // adds more pairs than there were before.
    if (c.weight < proximity_[0].weight / 5 || added >= before || pairCount_ >= pairLimit_ - 1) break;
    // The list runs from the heaviest down, so a minutia goes to its best candidate that is still
    // free.
    if (galleryUsed_[c.gallery] || probeUsed_[c.probe]) continue;
    galleryUsed_[c.gallery] = probeUsed_[c.probe] = 1;
    const SetEntry& g = gallery_[c.gallery - 1].record;
    const SetEntry& r = probeSlot_.minutiae[c.probe - 1];
    MinutiaPair& p = pairs_[++pairCount_];
    p = MinutiaPair{};
    p.gallery = c.gallery, p.probe = c.probe;
    p.gx = g.x, p.gy = g.y, p.px = r.x, p.py = r.y;
    p.galleryDirection = std::int8_t(GalleryDirection(g));
    const int f = WrapDirection(int(r.radial) + r.relative + shift - cd);
    p.probeDirection = std::int8_t(f);
    p.directionDifference = std::int8_t(DirectionDiff(GalleryDirection(g) - f));
    p.matched = 1;
    p.score = p.scoreCopy = kAddedPairScore;
    // The seed count as label puts the pair on a level with those that agreed with every seed.
    p.label = std::uint8_t(seedCount_);
    p.proximity = kProximityMarker;
    ++added;
  }
}

void CMinutiaMatcher::RefreshPairDirections() {
  const int cd = probeSlot_.CentreDirection();
  const int shift = align_.passTwoShift + align_.passOneShift;
  for (int a = 1; a <= pairCount_; ++a) {
    MinutiaPair& p = pairs_[a];
    // Proximity pairs were built from the current slot and shift, so they are up to date already.
    if (!IsClusterPair(p) || p.proximity == kProximityMarker) continue;
    const SetEntry& r = probeSlot_.minutiae[p.probe - 1];
    p.px = r.x, p.py = r.y;
    const int g = WrapDirection(shift + int(r.radial) + r.relative - cd);
    p.probeDirection = std::int8_t(g);
    p.directionDifference = std::int8_t(DirectionDiff(p.galleryDirection - g));
  }
}

void CMinutiaMatcher::CheckProximityPairs() {
  for (int a = 1; a <= pairCount_; ++a) {
    MinutiaPair& p = pairs_[a];
    if (!IsClusterPair(p) || p.proximity != kProximityMarker) continue;
    for (int b = 1; b <= pairCount_; ++b) {
      const MinutiaPair& q = pairs_[b];
      // Proximity pairs are measured against the established cluster only, so they cannot vouch
      // for or rule out each other.
      if (b == a || !IsClusterPair(q) || q.proximity == kProximityMarker) continue;
      const int raw = SignedDirectionCode(ProbePoint(p), ProbePoint(q)) - SignedDirectionCode(GalleryPoint(p), GalleryPoint(q));
      const bool agree = DirectionDistance(p.directionDifference - q.directionDifference) <= params_.seedDirectionTol &&
                         PairDistancesAgree(p, q) && std::abs(raw) <= 80 &&
                         DirectionDistance(WrapDirection(raw)) <= params_.seedAngleTol;
      // A single disagreement is enough to drop the pair.
      if (!agree) {
        p.label = 0;
        break;
      }
    }
  }
}

void CMinutiaMatcher::ComputeQualitySum() {
  if (seedCount_ <= 0) return;
  consolidatedCount_ = 0;
  for (int a = 1; a <= pairCount_; ++a) {
    const MinutiaPair& p = pairs_[a];
    if (!IsClusterPair(p)) continue;
    const float sum = float(probeSlot_.minutiae[p.probe - 1].quality + p.score + gallery_[p.gallery - 1].record.quality);
    // A pair adds both qualities and its score, and a proximity pair half of that: 40 + 20 + 50
    // counts 110 or 55.
    qualitySum_ += p.proximity == kProximityMarker ? sum * 0.5f : sum;
    ++consolidatedCount_;
  }
  MarkUsed(true);
  auto allGood = [](const BlockMapView& map, int bx, int by) {
    for (int r = by - 1; r <= by + 1; ++r)
      for (int c = bx - 1; c <= bx + 1; ++c)
        if (!map.Good(c, r)) return false;
    return true;
  };
  int penalty = 0;
  for (int i = 1; i <= probeSlot_.count; ++i) {
    const SetEntry& r = probeSlot_.minutiae[i - 1];
    // Only unmatched minutiae of quality 30 and up cost anything, and only where the other print's
    // map is good in all 3 by 3 blocks around the spot.
    if (probeUsed_[i] || r.quality < 30) continue;
    if (allGood(galleryMap_, (r.x + align_.dx) / 8, (r.y + align_.dy) / 8)) penalty += r.quality;
  }
  for (int k = 1; k <= gallerySlot_.count; ++k) {
    const SetEntry& g = gallery_[k - 1].record;
    if (galleryUsed_[k] || g.quality < 30) continue;
    // RotateProbe turns the probe minutiae but not probeMap_. Gallery points are therefore turned
    // by the opposite angle before dx and dy are taken off to look them up.
    const auto [x, y] = Rotate(g.x, g.y, align_.galleryCentroidX, align_.galleryCentroidY, -align_.passOneRotation);
    if (x < 0 || y < 0 || x > kLargestCoordinate || y > kLargestCoordinate) continue;
    if (allGood(probeMap_, (x - align_.dx) / 8, (y - align_.dy) / 8)) penalty += g.quality;
  }
  qualitySum_ -= float(penalty);
}

void CMinutiaMatcher::ComputeScore() {
  // Marks again, because a match that ended early may have left the arrays holding something else.
  MarkUsed(true);
  int good = 0, poor = 0, weak = 0;
  for (int i = 1; i <= probeSlot_.count; ++i) {
    if (probeUsed_[i]) continue;
    const SetEntry& r = probeSlot_.minutiae[i - 1];
    if (r.quality < 18) {
      ++weak;
      continue;
    }
    const int bx = (r.x + align_.dx) / 8, by = (r.y + align_.dy) / 8;
    int cells = 0;
    for (int y = by - 3; y <= by + 3; ++y)
      for (int x = bx - 3; x <= bx + 3; ++x) cells += galleryMap_.Good(x, y);
    (cells >= 48 ? good : poor)++;
  }
  float factor = 2, wA = 3, wB = 0.6f, B = float(poor);
  // Minutiae of quality under 18 enter the score in mode 1 only; otherwise they are left out.
  if (mode_ == 1) factor = 5, wA = 1.2f, wB = 0.25f, B = float(poor) + 0.3f * float(weak);
  const float N = float(consolidatedCount_);
  const float E = wA * float(good) + N + wB * B;
  // Unmatched minutiae in good areas lower the score most. Outside mode 1, 10 pairs with a quality
  // sum of 1000, 4 good and 5 poor give E = 12 + 10 + 3 = 25 and a score of about 800.5. E is 0
  // when nothing was paired and nothing counted as unmatched.
  score_ = E != 0 ? N * qualitySum_ * factor / E + 0.5f : 0.0f;
}

}  // namespace finger7
