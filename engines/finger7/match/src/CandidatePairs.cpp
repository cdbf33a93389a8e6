// Candidate pairs: for each probe minutia the gallery minutia of similar
// direction whose neighbourhood agrees best.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "finger7/MatcherTables.h"
#include "finger7/MinutiaMatcher.h"
#include "finger7/NeighbourAssignment.h"

namespace finger7 {

namespace {


// A ridge count of 15 stands for unknown. RidgeDiff then yields 0, so such a sector passes the
// ridge test and adds nothing to the ridge sum.
constexpr int kUnknownRidge = 15;

// The tolerances of one comparison. FindCandidatePairs switches the ridge test on, while
// VerifySeededPairs leaves it off and allows a wider direction tolerance.
struct NeighbourTest {
  bool ridgeTest;
  int maxRidgeDiff;
  int directionTol;
  int angleTol;
};

// The per-call scratch: match matrix, angle deviations, correspondences and
// sector uses.
struct Scratch {
  // Clear resets only the present flags. The deviation and ridge values of earlier comparisons
  // stay behind and mean something only where present is true.
  NeighbourCandidates candidates;
  std::array<std::array<Correspondence, 16>, 16> cells;
  std::array<int, 16> probeUses{}, galleryUses{};
  std::array<std::pair<std::uint8_t, std::uint8_t>, 48> touched;  // at most 3 a gallery sector
  int touchedCount = 0;

  // Must run before each comparison. Undoing just the cells listed in touched avoids wiping the
  // whole 16 by 16 matrix for every gallery minutia tried.
  void Clear() {
    for (int t = 0; t < touchedCount; ++t) candidates.present[touched[std::size_t(t)].first][touched[std::size_t(t)].second] = false;
    touchedCount = 0;
    probeUses.fill(0);
    galleryUses.fill(0);
  }
};

struct Neighbourhood {
  int j = 0, k = 0, ridgeSum = 0;
  double rms = 0;
  CorrespondenceList list;
};

// An unknown count on either side is checked first; otherwise 15 against 4 would count as a
// difference of 11.
int RidgeDiff(const SectorEntry& g, const SectorEntry& p) {
  if (g.ridge == kUnknownRidge || p.ridge == kUnknownRidge) return 0;
  return std::abs(g.ridge - p.ridge);
}

// The angle offsets are left to MatchSector, because their comparison depends on whether the two
// sectors are the same or adjacent.
bool NeighboursAgree(const SectorEntry& g, const SectorEntry& p, const NeighbourTest& t) {
  if (t.ridgeTest && RidgeDiff(g, p) > t.maxRidgeDiff) return false;
  if (!DistancesAgree(g.distance, p.distance)) return false;
  return DirectionDistance(int(g.direction) - int(p.direction)) <= t.directionTol;
}

// The neighbour correspondence of one candidate: the gallery sectors' matches
// among the probe's sectors, recorded into the scratch and `out`.
struct CorrespondenceSearch {
  const GalleryMinutia& g;
  const ProbeMinutia& p;
  const NeighbourTest& t;
  Scratch& s;
  Neighbourhood& out;
  bool conflict = false;  // a probe or gallery sector used twice

  // A negative index marks an empty probe sector, whose other fields must not be compared.
  bool Has(int h) const { return p.neighbours[std::size_t(h)].index >= 0; }
  bool Agrees(const SectorEntry& gn, int h) const {
    return Has(h) && NeighboursAgree(gn, p.neighbours[std::size_t(h)], t);
  }
  // Left to the compiler: forcing Record inline makes the sector loop slower.
  void Record(int d, int h, int deviation);
  void MatchSector(int d);
};

// Enters one candidate everywhere the later steps look for it. The counts in out are provisional:
// when sectors conflict, TakeAssignedCorrespondences replaces j and the ridge sum.
void CorrespondenceSearch::Record(int d, int h, int deviation) {
  const SectorEntry& gn = g.neighbours[std::size_t(d)];
  const SectorEntry& pn = p.neighbours[std::size_t(h)];
  const int ridge = RidgeDiff(gn, pn);
  ++out.j;
  out.ridgeSum += ridge;
  s.candidates.present[std::size_t(d)][std::size_t(h)] = true;
  s.touched[std::size_t(s.touchedCount++)] = {std::uint8_t(d), std::uint8_t(h)};
  s.candidates.deviation[std::size_t(d)][std::size_t(h)] = deviation;
  s.candidates.ridge[std::size_t(d)][std::size_t(h)] = ridge;
  // The byte holds a negative deviation modulo 256, so -3 becomes 253. The spread is therefore
  // computed from the int kept in candidates.
  s.cells[std::size_t(d)][std::size_t(h)] = {gn.index, pn.index, std::uint8_t(deviation)};
  // The compound assignment does not short-circuit, so both use counters advance even after a
  // conflict has been found.
  conflict |= ++s.probeUses[std::size_t(h)] > 1;
  conflict |= ++s.galleryUses[std::size_t(d)] > 1;
}

// Gallery sector d against the probe's same sector, else against the sectors
// before and after it; k counts a sector left unmatched among three filled.
void CorrespondenceSearch::MatchSector(int d) {
  // Without any adjacency bit the gallery sector is skipped: it is neither matched nor counted in
  // k.
  const std::uint16_t adjacency = g.adjacency[std::size_t(d)];
  if (adjacency == 0) return;
  const SectorEntry& gn = g.neighbours[std::size_t(d)];
  // A match in the same sector ends the search, so a gallery sector records either this one
  // candidate or up to two from the adjacent sectors.
  if (Agrees(gn, d) && std::abs(gn.offset - p.neighbours[std::size_t(d)].offset) <= t.angleTol) {
    Record(d, d, gn.offset - p.neighbours[std::size_t(d)].offset);
    return;
  }
  bool matched = false;
  // The sectors form a ring: before sector 0 comes 15, and after 15 comes 0.
  const int before = (d + 15) % 16, after = (d + 1) % 16;
  if (Agrees(gn, before)) {
    // One sector step equals 5 offset units. Gallery offset 0 against probe offset 4 in the sector
    // before gives 0 - 4 + 5 = 1, a small deviation across the border.
    const int v = gn.offset - p.neighbours[std::size_t(before)].offset + 5;
    if (v <= t.angleTol) Record(d, before, v), matched = true;
  }
  if ((adjacency & (1u << after)) && Agrees(gn, after)) {
    const int v = p.neighbours[std::size_t(after)].offset - gn.offset + 5;
    // Here v is measured the other way round, so it is negated to keep every recorded deviation as
    // gallery minus probe. Both adjacent sectors may match, which makes a conflict.
    if (v <= t.angleTol) Record(d, after, -v), matched = true;
  }
  if (!matched && Has(d) && Has(before) && Has(after)) ++out.k;
}

// With conflicting correspondences: the assignment search's choice.
void TakeAssignedCorrespondences(const Scratch& s, Neighbourhood& out) {
  const NeighbourAssignment a = ResolveNeighbourAssignment(s.candidates);
  out.j = a.matched;
  out.ridgeSum = a.ridgeSum;
  out.rms = a.spread;
  std::size_t n = 0;
  for (const auto& [d, h] : a.chosen) out.list[n++] = s.cells[std::size_t(d)][std::size_t(h)];
}

// Without conflicts: one correspondence per gallery sector, in sector order as
// recorded, and the spread of their angle deviations.
void TakeSectorCorrespondences(const Scratch& s, Neighbourhood& out) {
  double sum = 0;
  for (int t = 0; t < s.touchedCount; ++t) {
    const auto [d, h] = s.touched[std::size_t(t)];
    sum += s.candidates.deviation[d][h];
    out.list[std::size_t(t)] = s.cells[d][h];
  }
  // The caller has returned already when j is 0, so this and the later division are defined.
  const double mean = sum / out.j;
  double squares = 0;
  for (int t = 0; t < s.touchedCount; ++t) {
    const auto [d, h] = s.touched[std::size_t(t)];
    const double e = s.candidates.deviation[d][h] - mean;
    squares += e * e;
  }
  // Deviations 1, -1 and 3 have mean 1 and squares 0 + 4 + 4, giving sqrt(8 / 3), about 1.63.
  out.rms = std::sqrt(squares / out.j);
}

// Clears the scratch, tries all 16 gallery sectors, then settles on the correspondences. With no
// match the list and spread stay at their defaults, though k may be above 0.
Neighbourhood CompareNeighbourhoods(const GalleryMinutia& g, const ProbeMinutia& p, const NeighbourTest& t,
                                    Scratch& s) {
  Neighbourhood out;
  s.Clear();
  CorrespondenceSearch search{g, p, t, s, out};
  for (int d = 0; d < 16; ++d) search.MatchSector(d);
  if (out.j == 0) return out;
  if (search.conflict)
    TakeAssignedCorrespondences(s, out);
  else
    TakeSectorCorrespondences(s, out);
  return out;
}

// A negative floor is a fixed score: -40 gives 40 whatever the score. A floor of 40 lifts 25 to 40
// and leaves 60 alone.
int FloorScore(int score, int floor) { return floor < 0 ? -floor : std::max(score, floor); }

}  // namespace

// Writes at most one pair for each probe minutia into pairs_, which is filled from index 1. The
// direction buckets limit which gallery minutiae are compared at all.
void CMinutiaMatcher::FindCandidatePairs(bool roiOnly, int shift) {
  pairCount_ = 0;
  const MatcherParameters& m = params_;
  auto scratch = std::make_unique<Scratch>();
  // Moving the base pointers lets the negative direction codes index the bucket arrays directly.
  const std::int32_t* head = bucketHeads_ - kLowestBucketCode;
  const std::int16_t* next = nextNonEmpty_ - kLowestBucketCode;
  for (int i = 1; i <= probeSlot_.count; ++i) {
    if (roiOnly && !roiMarks_[i]) continue;
    const ProbeMinutia& r = probe_[i - 1];
    const int g = ProbeDirection(r.record, shift);
    const int tx = r.record.x + align_.dx, ty = r.record.y + align_.dy;
    // The window is cut off at -80 and 80 and does not wrap around, which also keeps the bucket
    // index in range.
    const int low = std::max(g - m.bucketWindow, -80), high = std::min(g + m.bucketWindow, 80);
    int bestJ = 0, bestScore = 0, slot = 0;
    for (int code = head[low] != -1 ? low : next[low]; code <= high; code = next[code]) {
      for (std::int32_t at = head[code]; at != -1; at = gallery_[at].next) {
        const GalleryMinutia& s = gallery_[at];
        const int ax = std::abs(s.record.x - tx), ay = std::abs(s.record.y - ty);
        if (ax > m.maxDx || ay > m.maxDy || ax + ay > m.maxManhattan) continue;
        const bool uncertain = s.record.halfDistance != 0 || r.record.halfDistance != 0;
        // A nonzero half distance on either minutia widens the direction tolerance by 6.
        const NeighbourTest test{true, m.maxRidgeCountDiff, m.neighbourDirectionTol + (uncertain ? 6 : 0),
                                 m.neighbourAngleTol};
        const Neighbourhood n = CompareNeighbourhoods(s, r, test, *scratch);
        if (n.j < m.minNeighbourMatches) continue;
        int score = PairScore(n.j, n.rms);
        if ((s.record.type & 0x80) == (r.record.type & 0x80)) score += m.sameTypeBonus;
        if (selectionMode_ != 2 && selectionMode_ != 3) continue;
        // More matched sectors win over any score. The score decides between equal counts, and on
        // a full tie the gallery minutia met first stays.
        if (!(n.j > bestJ || (n.j == bestJ && score > bestScore))) continue;
        // Below 8 matches, k must be under 4 and not above j: 5 matches with k = 3 pass, with k =
        // 4 they do not. Testing before the best is updated keeps a refused candidate from
        // blocking a weaker one.
        if (n.j < 8 && (n.j < n.k || n.k >= 4)) continue;
        bestJ = n.j, bestScore = score;
        // The slot is claimed once for the probe minutia, and a better gallery minutia found later
        // overwrites it. Entry 0 is unused, so the count stops at pairLimit_ - 1.
        if (slot == 0) {
          if (pairCount_ >= pairLimit_ - 1) continue;
          slot = ++pairCount_;
        }
        MinutiaPair& p = pairs_[slot];
        p = MinutiaPair{};
        p.gallery = s.index;
        p.probe = std::int16_t(i);
        p.directionDifference = std::int8_t(DirectionDiff(code - g));
        p.score = p.scoreCopy = std::int16_t(FloorScore(score, m.scoreFloor));
        p.gx = s.record.x, p.gy = s.record.y;
        p.galleryDirection = std::int8_t(GalleryDirection(s.record));
        p.px = r.record.x, p.py = r.record.y;
        p.probeDirection = std::int8_t(g);
        p.matched = std::int16_t(n.j);
        p.correspondences = n.list;
      }
    }
  }
}

// Rescores pairs already present in pairs_ and keeps their gallery and probe indices. No pair is
// removed: one that fails the neighbourhood test stays, with a fixed score and a marker.
void CMinutiaMatcher::VerifySeededPairs(int shift) {
  const MatcherParameters& m = params_;
  auto scratch = std::make_unique<Scratch>();
  const std::int32_t* head = bucketHeads_ - kLowestBucketCode;
  for (int k = 1; k <= pairCount_; ++k) {
    MinutiaPair& p = pairs_[k];
    const ProbeMinutia& r = probe_[p.probe - 1];
    const int g = ProbeDirection(r.record, shift);
    const int low = std::max(g - m.bucketWindow, -80), high = std::min(g + m.bucketWindow, 80);
    const GalleryMinutia* found = nullptr;
    int foundCode = 0;
    // The seeded pair names its gallery minutia by index only, so the buckets in the window are
    // searched for it. The bucket code is kept because the direction difference is taken from it.
    for (int code = low; code <= high && !found; ++code)
      for (std::int32_t at = head[code]; at != -1 && !found; at = gallery_[at].next)
        if (gallery_[at].index == p.gallery) found = &gallery_[at], foundCode = code;
    // The gallery minutia lies outside the direction window: only the proximity is reset, and the
    // other fields keep their seeded values.
    if (!found) {
      p.proximity = 0;
      continue;
    }
    const bool uncertain = found->record.halfDistance != 0 || r.record.halfDistance != 0;
    const NeighbourTest test{false, 0, m.neighbourDirectionTol + (uncertain ? 6 : 2), m.neighbourAngleTol};
    const Neighbourhood n = CompareNeighbourhoods(*found, r, test, *scratch);
    int score = 0;
    if (n.j > 0) {
      score = PairScore(n.j, n.rms);
      if ((found->record.type & 0x80) == (r.record.type & 0x80)) score += m.sameTypeBonus;
    }
    p.proximity = 0;
    // Unlike in FindCandidatePairs, 8 or more matches give no exemption here: 8 matches with k = 4
    // still fall back to the added-pair score.
    if (n.j < m.minNeighbourMatches || !(n.j >= n.k && n.k < 4)) {
      score = kAddedPairScore;
      p.proximity = kProximityMarker;
    }
    p.directionDifference = std::int8_t(DirectionDiff(foundCode - g));
    p.score = p.scoreCopy = std::int16_t(FloorScore(score, m.scoreFloor));
    p.gx = found->record.x, p.gy = found->record.y;
    p.galleryDirection = std::int8_t(GalleryDirection(found->record));
    p.px = r.record.x, p.py = r.record.y;
    p.probeDirection = std::int8_t(g);
    p.matched = std::int16_t(n.j);
    p.label = 0;
    p.correspondences = n.list;
  }
}

}  // namespace finger7
