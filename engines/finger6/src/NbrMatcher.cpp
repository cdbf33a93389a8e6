/*
 * Scores how well two minutia records agree, using the neighbour words stored with each minutia.
 * Prepare indexes the probe by direction, and Matching then makes two passes over the gallery: a
 * loose one that finds a common rotation and shift, and a tight one on the realigned gallery whose
 * surviving pairs give the score. Within a pass, minutiae are paired by their neighbourhoods, the
 * pairs support one another by geometry, and a consistent group is grown from the strongest. The
 * steps share the pair list, group marks and transform held in Matching, so their order in run
 * matters. Directions are in steps of 4.5 degrees, 80 to the circle.
 */
#include "finger6/NbrMatcher.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include "finger6/Directions.h"
#include "finger6/NbrAssignment.h"
#include "finger6/Neighbours.h"

namespace finger6 {
namespace nbr {

constexpr int kMaxPairs = 300;
constexpr int kMaxPairsExpanded = 299;
constexpr int kBuckets = 162;  // directions -80..81
constexpr int kSupportList = 10;
constexpr int kMaxGroupRounds = 8;
constexpr int kLowestPairScore = 3;

// Search limits for one pass. window is in direction steps, the distances are in coordinate units
// after the current shift, and fewest is the least number of agreeing neighbours a pair needs.
struct PassParams {
  int window;
  int maxDx;
  int maxDy;
  int maxSum;
  int fewest;
  bool keepAll;  // all candidates of the best count, else the best one
  int groupThreshold;
};
// maxSum is about 1.41 times the axis limit, which cuts the corners off the square: here 271
// rather than the 384 that two full axes would reach.
constexpr PassParams kFirstPass{8, 192, 192, (141 * 192 + 50) / 100, 3, false, 3};
constexpr PassParams kSecondPass{4, 46, 46, (141 * 46 + 50) / 100, 1, true, 4};

// Indexed by direction difference, then by segment disagreement. pairSupports admits differences
// up to 7 and disagreements up to 5, so a pair in the last two rows is accepted but adds nothing
// to the sum.
constexpr int kWeights[8][8] = {
    {10, 10, 10, 6, 3, 1, 1, 0}, {10, 10, 6, 4, 2, 1, 1, 0}, {6, 6, 4, 3, 2, 1, 1, 0}, {4, 4, 3, 2, 1, 1, 1, 0},
    {3, 2, 2, 1, 1, 1, 1, 0},    {1, 1, 1, 1, 1, 1, 1, 0},  {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}};

struct Tables {
  std::array<int, kToleranceTableSize> dist{}, pairDist{};
  std::array<int, 41> cos{}, sin{};
  Tables() {
    const auto round = [](double v) { return int(std::floor(v + 0.5)); };
    const double inverse = 1.2820512820512822;
    for (int k = 0; k < kToleranceTableSize; ++k) {
      // For k = 20, 1.56 rounds to 2, plus 5 is 7, times 1.282 is 8.97, so the tolerance is 9. The
      // rounding at each stage affects the result, so the steps cannot be merged.
      dist[std::size_t(k)] = std::min(round((round(0.078 * k) + 5) * inverse), 21);
      pairDist[std::size_t(k)] = std::min(round((round(0.156 * k) + 5) * inverse), 40);
    }
    const double pi = std::acos(-1.0);
    for (int a = 0; a <= 40; ++a) {
      // Sines and cosines are scaled by 100 so that the rotation in globalTransform can stay in
      // integers. The 41 entries cover 0 to 180 degrees; callers apply the sign of the angle
      // themselves.
      cos[std::size_t(a)] = int(std::lround(100 * std::cos(4.5 * a * pi / 180)));
      sin[std::size_t(a)] = int(std::lround(100 * std::sin(4.5 * a * pi / 180)));
    }
  }
};
// Built on the first call and shared afterwards; initialisation of a local static is thread-safe.
const Tables& T() {
  static const Tables tables;
  return tables;
}

// Wrap80 of a difference that must lie in -80..80; nothing outside.
std::optional<int> CheckedWrap(int d) {
  if (d < -80 || d > 80) return std::nullopt;
  return Wrap80(d);
}

int RoundedDistance(int x0, int y0, int x1, int y1) {
  const double dx = double(x1) - x0, dy = double(y1) - y0;
  return int(std::floor(std::sqrt(dx * dx + dy * dy) + 0.5));
}

// The direction offset as the matcher reads it: the header's low byte.
int OffsetByte(const MinutiaRecord& r) { return std::int8_t(std::uint8_t(r.offset & 0xFF)); }

struct NbrEntry {
  std::uint8_t index = kNoNeighbour;
  std::uint8_t distance = 0;
  std::uint8_t orientation = 0;
  std::uint8_t fine = 0;
  std::uint8_t ridges = 0;  // 0: empty
  bool exists() const { return ridges != 0; }
};
using Entries = std::array<NbrEntry, kSectors>;

Entries EntriesOf(const RecordMinutia& m) {
  Entries e;
  for (std::size_t s = 0; s < kSectors; ++s) {
    const std::uint32_t w = m.words[s];
    // A ridge byte of zero marks an empty sector, and its entry keeps the defaults that exists()
    // reports as missing.
    if (WordByte(w, 1) == 0) continue;
    e[s] = NbrEntry{m.neighbours[s], std::uint8_t(WordByte(w, 0)), std::uint8_t(WordByte(w, 2)),
                    std::uint8_t(WordByte(w, 3)), std::uint8_t(WordByte(w, 1))};
  }
  return e;
}

// One probe minutia matched with one gallery minutia. Indices here start at 1, while those in the
// triples start at 0. localScore stays as first computed and weights the support of others;
// pairScore begins equal to it and is replaced by the support in pairSupport.
struct Pair {
  int probeIndex = 0;    // 1-based
  int galleryIndex = 0;  // 1-based
  int dirDiff = 0;
  int probeX = 0, probeY = 0, galleryX = 0, galleryY = 0;
  int probeDir = 0, galleryDir = 0;
  int groupMark = 0;
  int localScore = 0;
  int nbrCount = 0;
  int pairScore = 0;
  Triples triples{};
};

}  // namespace nbr

using namespace nbr;

// A probe minutia with its derived data. masks holds, for each occupied sector, the bits of the
// gallery sectors its neighbour may match.
struct ProbeNode {
  RecordMinutia minutia;
  int direction = 0;  // absolute, -39..40
  int index = 0;      // 1-based
  std::array<std::uint8_t, kSectors> masks{};
  Entries entries{};
};

struct PreparedProbe {
  std::vector<ProbeNode> nodes;  // in index order
  std::array<std::vector<int>, kBuckets> buckets;  // node positions, descending index
  int centreX = 0, centreY = 0;
  bool neighbourData = false;
};

namespace nbr {

// Builds everything about the probe that does not depend on a gallery, so that one prepared probe
// can serve many comparisons. The minutiae are copied, and the record need not outlive the call.
std::unique_ptr<PreparedProbe> Prepare(const MinutiaRecord& r) {
  auto p = std::make_unique<PreparedProbe>();
  const int offset = OffsetByte(r);
  p->neighbourData = r.neighbourFlag != 0;
  const auto [cx, cy] = MinutiaeCentre(r.minutiae);
  p->centreX = cx, p->centreY = cy;
  for (std::size_t k = 0; k < r.minutiae.size(); ++k) {
    ProbeNode node;
    node.minutia = r.minutiae[k];
    node.direction = Wrap80(int(node.minutia.angle) + node.minutia.direction - offset);
    node.index = int(k) + 1;
    node.entries = EntriesOf(node.minutia);
    for (int s = 0; s < kSectors; ++s) {
      const NbrEntry& e = node.entries[std::size_t(s)];
      if (!e.exists()) continue;
      int mask = 1 << s;
      // A sector spans ten fine steps. A neighbour at 6 or above may also lie in the next sector,
      // one below 4 in the previous one, and 4 or 5 stays in its own.
      if (e.fine >= 6) mask |= 1 << ((s + 1) % kSectors);
      else if (e.fine < 4) mask |= 1 << ((s + 7) % kSectors);
      node.masks[std::size_t(s)] = std::uint8_t(mask);
    }
    p->nodes.push_back(node);
  }
  // Walking backwards puts the higher index first in each bucket. That order decides which probe
  // wins a full tie in the first pass.
  for (std::size_t k = p->nodes.size(); k-- > 0;) p->buckets[std::size_t(p->nodes[k].direction + 80)].push_back(int(k));
  // Directions lie in -39..40. Copying each bucket one full turn away lets a search window run
  // past the ends without wrapping: for theta 38, the step d = 44 finds the probes at -36.
  for (int d = 1; d <= 40; ++d) p->buckets[std::size_t(d - 80 + 80)] = p->buckets[std::size_t(d + 80)];
  for (int d = -39; d <= 0; ++d) p->buckets[std::size_t(d + 80 + 80)] = p->buckets[std::size_t(d + 80)];
  return p;
}

struct Gallery {
  MinutiaRecord record;  // positions rotated in the second pass
  std::vector<Entries> entries;
  int offset = 0;
};

// One comparison of a prepared probe with one gallery. It refers to the probe, which must outlive
// it, and copies the gallery because globalTransform moves its positions. That change also makes
// an instance good for a single run.
class Matching {
 public:
  Matching(const PreparedProbe& probe, const MinutiaRecord& gallery) : probe_(probe) {
    g_.record = gallery;
    g_.offset = OffsetByte(gallery);
    for (const RecordMinutia& m : gallery.minutiae) g_.entries.push_back(EntriesOf(m));
  }

  std::int32_t run();

 private:
  // rotation_ is 0 in the first pass and the estimated probe-minus-gallery direction in the
  // second, so the stored angles need no change.
  int galleryDirection(const RecordMinutia& m) const {
    return Wrap80(int(m.angle) + m.direction + (rotation_ - g_.offset));
  }
  // The tolerance comes from the longer of the two segments, which makes the test symmetric in
  // probe and gallery.
  bool distancesAgree(const Pair& a, const Pair& b) const {
    const int ep = RoundedDistance(a.probeX, a.probeY, b.probeX, b.probeY);
    const int eg = RoundedDistance(a.galleryX, a.galleryY, b.galleryX, b.galleryY);
    return std::abs(ep - eg) <= PairDistTol(std::max(ep, eg));
  }
  // Rotation disagreement of the segment a -> b against `rotation`; 81 when
  // a direction is undefined.
  static int SegmentDisagreement(const Pair& a, const Pair& b, int rotation) {
    const int ap = SignedDirection80(a.probeX, a.probeY, b.probeX, b.probeY);
    const int ag = SignedDirection80(a.galleryX, a.galleryY, b.galleryX, b.galleryY);
    const auto w = CheckedWrap(ap - ag);
    // 81 lies above every limit the callers test against, so an undefined direction counts as
    // disagreement.
    return w ? CircDiff80(*w - rotation) : 81;
  }

  std::optional<Candidate> compare(const ProbeNode& p, const Entries& ge) const;
  void pairByNeighbourhood();
  void expandPairs();
  void pairSupport(int mode);
  std::vector<int> pairRotations() const;
  std::vector<int> pairSupports(const std::vector<int>& rotation) const;
  int groupRounds(int mode, std::size_t seed, const std::vector<int>& rotation, const std::vector<int>& support);
  bool globalTransform();
  std::int32_t prune();

  const PreparedProbe& probe_;
  Gallery g_;
  const PassParams* params_ = &kFirstPass;
  std::vector<Pair> pairs_;
  int rotation_ = 0;  // direction rotation
  int dx_ = 0, dy_ = 0;
  int groupThreshold_ = 0;
};

namespace {

// The candidate of a cell table whose rows and columns match once each:
// its triples and the spread of the sector differences.
Candidate UnconflictedCandidate(const CellTable& t, int count, int ridgeSum) {
  Candidate c;
  c.count = count;
  c.ridgeSum = ridgeSum;
  if (count > 0) {
    double sum = 0;
    for (int i = 0; i < kSectors; ++i)
      for (int j = 0; j < kSectors; ++j)
        if (t.match[i][j]) {
          sum += t.diff[i][j];
          c.triples[std::size_t(i)] = t.triple[i][j];
          break;
        }
    const double mean = sum / count;
    double squares = 0;
    for (int i = 0; i < kSectors; ++i)
      for (int j = 0; j < kSectors; ++j)
        if (t.match[i][j]) squares += (t.diff[i][j] - mean) * (t.diff[i][j] - mean);
    c.spread = float(std::sqrt(squares / count));
  }
  return c;
}

}  // namespace

// Matches the neighbours of two minutiae sector by sector and returns the agreeing set, or nothing
// when it has fewer members than the pass requires. A neighbour may match in its own sector and in
// an adjacent one, and such conflicts go to ResolveNeighbourConflicts.
std::optional<Candidate> Matching::compare(const ProbeNode& p, const Entries& ge) const {
  CellTable t;
  int rowN[8]{}, colN[8]{};
  bool rowConflict = false, colConflict = false;
  int count = 0, ridgeSum = 0;
  const auto close = [](const NbrEntry& pn, const NbrEntry& gn, int& r) {
    // A ridge count of 15 on either side acts as a wildcard with difference 0. Otherwise counts
    // may differ by at most 1. The result is left in r for the accept call that follows.
    r = (pn.ridges == 15 || gn.ridges == 15) ? 0 : std::abs(pn.ridges - gn.ridges);
    return r <= 1 && std::abs(pn.distance - gn.distance) <= DistTol(gn.distance) &&
           CircDiff80(pn.orientation - gn.orientation) <= 6;
  };
  const auto accept = [&](int i, int j, int diff, const NbrEntry& pn, const NbrEntry& gn, int r) {
    t.match[i][j] = true;
    t.diff[i][j] = diff;
    t.triple[i][j] = Triple{pn.index, gn.index, std::uint8_t(r)};
    ++count, ridgeSum += r;
    if (++rowN[i] > 1) rowConflict = true;
    if (++colN[j] > 1) colConflict = true;
  };
  for (int i = 0; i < kSectors; ++i) {
    const int mask = p.masks[std::size_t(i)];
    if (!mask) continue;
    const NbrEntry& pn = p.entries[std::size_t(i)];
    const int prev = (i + 7) % kSectors, next = (i + 1) % kSectors;
    int r = 0;
    if (const NbrEntry& gn = ge[std::size_t(i)]; gn.exists() && close(pn, gn, r) && std::abs(pn.fine - gn.fine) <= 4)
      accept(i, i, pn.fine - gn.fine, pn, gn, r);
    if (mask == ((1 << i) | (1 << prev))) {
      const NbrEntry& gn = ge[std::size_t(prev)];
      // Adding 10 carries the difference across the sector border. Probe step 1 against step 9 in
      // the previous sector gives 1 - 9 + 10 = 2.
      const int v = pn.fine - gn.fine + 10;
      if (gn.exists() && close(pn, gn, r) && v <= 4) accept(i, prev, v, pn, gn, r);
    }
    if (mask == ((1 << i) | (1 << next))) {
      const NbrEntry& gn = ge[std::size_t(next)];
      const int v = gn.fine - pn.fine + 10;
      // The value is negated to keep the sign as probe minus gallery, as in the other two cases.
      // Probe step 8 against step 1 in the next sector gives 3, stored as -3.
      if (gn.exists() && close(pn, gn, r) && v <= 4) accept(i, next, -v, pn, gn, r);
    }
  }
  const Candidate c = rowConflict || colConflict ? ResolveNeighbourConflicts(t, rowConflict, colConflict)
                                                 : UnconflictedCandidate(t, count, ridgeSum);
  if (c.count < params_->fewest || c.count == 0) return std::nullopt;
  return c;
}

// Rebuilds the pair list for the current pass, shift and rotation. The first pass keeps the one
// best probe for a gallery minutia; the second keeps all probes that share the highest neighbour
// count.
void Matching::pairByNeighbourhood() {
  pairs_.clear();
  const auto& gm = g_.record.minutiae;
  for (std::size_t gi = 0; gi < gm.size(); ++gi) {
    const RecordMinutia& g = gm[gi];
    // Only the position test uses shifted coordinates. Pairs store the unshifted ones, since later
    // steps compare segments within each record.
    const int X = g.x + dx_, Y = g.y + dy_;
    const int theta = galleryDirection(g);
    const std::size_t slotStart = pairs_.size();
    int bestCount = -1, bestScore = -1;
    std::optional<std::size_t> slot;
    for (int d = theta - params_->window; d <= theta + params_->window; ++d) {
      for (int k : probe_.buckets[std::size_t(d + 80)]) {
        const ProbeNode& p = probe_.nodes[std::size_t(k)];
        const int ax = std::abs(p.minutia.x - X), ay = std::abs(p.minutia.y - Y);
        if (ax > params_->maxDx || ay > params_->maxDy || ax + ay > params_->maxSum) continue;
        const auto c = compare(p, g_.entries[gi]);
        if (!c) continue;
        // Each of the 8 sectors without an agreeing neighbour adds 2 to the ridge sum and 1 to the
        // spread. With 5 agreeing, ridge sum 1 and spread 1.0, the call gets 7 and 4.0 and returns
        // 18 + 8 + 40 = 66.
        int s = LocalScore(c->ridgeSum + 2 * (8 - c->count), c->spread + float(8 - c->count), c->count);
        if ((g.kind & 0x80) == (p.minutia.kind & 0x80)) s += 2;
        if (g_.record.neighbourFlag != 0 && probe_.neighbourData) {
          // Angles are compared around the circle: 79 and 1 differ by 78, which becomes 2. The
          // bonus needs neighbour data in both records, and a low kind value of 15 matches any
          // other.
          const int pa = std::abs(int(g.angle) - int(p.minutia.angle));
          const int gc = g.kind & 127, pc = p.minutia.kind & 127;
          if (std::abs(int(g.radius) - int(p.minutia.radius)) < DistTol(g.radius) && std::min(pa, 80 - pa) < 3 &&
              (gc == 15 || pc == 15 || std::abs(gc - pc) < 3))
            s += 4;
        }
        Pair pair;
        pair.probeIndex = p.index;
        pair.galleryIndex = int(gi) + 1;
        const auto diff = CheckedWrap(d - theta);
        pair.dirDiff = diff ? *diff : 81;
        pair.probeX = p.minutia.x, pair.probeY = p.minutia.y;
        pair.galleryX = g.x, pair.galleryY = g.y;
        pair.probeDir = p.direction;
        pair.galleryDir = theta;
        pair.pairScore = std::max(s, kLowestPairScore);
        pair.localScore = pair.pairScore & 0xFF;
        pair.nbrCount = c->count;
        pair.triples = c->triples;
        if (!params_->keepAll) {
          // Neighbour count outranks score. A better probe overwrites the slot of this gallery
          // minutia in place, so a replacement works even when the list is full.
          if (c->count > bestCount || (c->count == bestCount && s > bestScore)) {
            bestCount = c->count, bestScore = s;
            if (slot) {
              pairs_[*slot] = pair;
            } else if (pairs_.size() < kMaxPairs) {
              slot = pairs_.size();
              pairs_.push_back(pair);
            }
          }
        } else if (c->count > bestCount) {
          bestCount = c->count;
          // A higher count discards the pairs gathered so far for this gallery minutia; those of
          // earlier ones lie below slotStart and stay.
          pairs_.resize(slotStart);
          if (pairs_.size() < kMaxPairs) pairs_.push_back(pair);
        } else if (c->count == bestCount && pairs_.size() < kMaxPairs) {
          pairs_.push_back(pair);
        }
      }
    }
  }
}

// Adds the matched neighbours of existing pairs as pairs of their own, provided neither minutia is
// in use yet. This recovers minutiae whose own neighbourhoods did not match.
void Matching::expandPairs() {
  const std::size_t probeCount = probe_.nodes.size(), galleryCount = g_.record.minutiae.size();
  std::vector<bool> usedP(probeCount, false), usedG(galleryCount, false);
  for (const Pair& p : pairs_) usedP[std::size_t(p.probeIndex - 1)] = true, usedG[std::size_t(p.galleryIndex - 1)] = true;
  // The bound is fixed beforehand, so added pairs are not expanded in turn.
  const std::size_t existing = pairs_.size();
  for (std::size_t k = 0; k < existing; ++k) {
    // A copy is needed because push_back below may reallocate the list.
    const Pair parent = pairs_[k];
    for (const Triple& t : parent.triples) {
      // Indices past either record name no minutia.
      if (t.probe >= probeCount || t.gallery >= galleryCount) continue;
      if (usedP[t.probe] || usedG[t.gallery]) continue;
      if (pairs_.size() >= kMaxPairsExpanded) return;
      usedP[t.probe] = usedG[t.gallery] = true;
      const ProbeNode& p = probe_.nodes[t.probe];
      const RecordMinutia& g = g_.record.minutiae[t.gallery];
      Pair pair;
      pair.probeIndex = t.probe + 1;
      pair.galleryIndex = t.gallery + 1;
      pair.probeX = p.minutia.x, pair.probeY = p.minutia.y;
      pair.galleryX = g.x, pair.galleryY = g.y;
      pair.probeDir = p.direction;
      pair.galleryDir = galleryDirection(g);
      pair.dirDiff = Wrap80(pair.probeDir - pair.galleryDir);
      pair.nbrCount = 1;
      // The same penalties as for a pair with one agreeing neighbour: 7 missing sectors add 14 and
      // 7. The score is 14 for equal ridge counts and 12 for a difference of 1.
      pair.localScore = pair.pairScore = LocalScore(t.ridges + 14, 7.0f, 1);
      // Linking back to the parent lets prune see the two pairs as connected.
      pair.triples[0] = Triple{std::uint8_t(parent.probeIndex - 1), std::uint8_t(parent.galleryIndex - 1), t.ridges};
      pairs_.push_back(pair);
    }
  }
}

// Scores each pair by its agreement with the others, then marks the consistent group. It leaves
// groupThreshold_ at 0 when there are no pairs or no group forms, and run and prune both take that
// as no match.
void Matching::pairSupport(int mode) {
  groupThreshold_ = 0;
  const std::size_t n = pairs_.size();
  if (n == 0) return;
  // A lone pair has no others to be judged by, and pairSupports would divide by K = 0, so it forms
  // the group alone and keeps its score.
  if (n == 1) {
    pairs_[0].groupMark = 1;
    groupThreshold_ = 1;
    return;
  }
  for (Pair& a : pairs_) a.groupMark = 0;
  const std::vector<int> rotation = pairRotations();
  const std::vector<int> support = pairSupports(rotation);
  std::size_t seed = 0;
  for (std::size_t i = 1; i < n; ++i)
    if (support[i] > support[seed]) seed = i;
  // Scores are overwritten only now because pairSupports falls back on the old pairScore for a
  // pair without agreement.
  for (std::size_t i = 0; i < n; ++i) pairs_[i].pairScore = support[i];
  groupThreshold_ = groupRounds(mode, seed, rotation, support);
}

// Each pair's rotation: the peak of the votes of the pairs whose segment
// to it agrees in length and in direction against both minutiae.
std::vector<int> Matching::pairRotations() const {
  const std::size_t n = pairs_.size();
  std::vector<int> rotation(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const Pair& a = pairs_[i];
    std::array<int, 80> bins{};
    int bestBin = -1, bestTotal = 0;
    const auto vote = [&](int bin, int v) {
      bin = Mod80(bin);
      bins[std::size_t(bin)] += v;
      if (bins[std::size_t(bin)] > bestTotal) bestTotal = bins[std::size_t(bin)], bestBin = bin;
    };
    for (std::size_t j = 0; j < n; ++j) {
      if (j == i) continue;
      const Pair& b = pairs_[j];
      if (!distancesAgree(a, b)) continue;
      const int ap = SignedDirection80(a.probeX, a.probeY, b.probeX, b.probeY);
      const int ag = SignedDirection80(a.galleryX, a.galleryY, b.galleryX, b.galleryY);
      const auto wp = CheckedWrap(a.probeDir - ap), wg = CheckedWrap(a.galleryDir - ag);
      // Each segment is measured relative to its own minutia's direction, so a rotation common to
      // the whole print cancels out of this test.
      if ((wp && wg ? CircDiff80(*wp - *wg) : 81) > 7) continue;
      if (const auto w = CheckedWrap(ap - ag)) {
        const int v = *w + 39;
        // Each vote spreads 5, 7, 5 over adjacent bins, so near-equal rotations reinforce each
        // other. A rotation of 3 votes for bins 41 to 43, and the peak at 42 reads back as 3.
        vote(v - 1, 5), vote(v, 7), vote(v + 1, 5);
      } else {
        vote(0, 17);
      }
    }
    rotation[i] = bestBin < 0 ? 0 : bestBin - 39;  // a voteless pair is not rotated
  }
  return rotation;
}

// Each pair's support: the weights of the pairs that agree with it under
// its rotation, the strongest K of them when there are more.
std::vector<int> Matching::pairSupports(const std::vector<int>& rotation) const {
  const std::size_t n = pairs_.size();
  // At most n - 1 pairs can agree with one, so small lists use a smaller K. The divisor below then
  // matches what is attainable.
  const std::size_t K = std::min<std::size_t>(kSupportList, n - 1);
  std::vector<int> support(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const Pair& a = pairs_[i];
    std::vector<int> weights;
    long sum = 0;
    std::optional<std::size_t> last;
    for (std::size_t j = 0; j < n; ++j) {
      if (j == i) continue;
      const Pair& b = pairs_[j];
      const int r = CircDiff80(a.dirDiff - b.dirDiff);
      if (r > 7) continue;
      const int c = SegmentDisagreement(a, b, rotation[i]);
      // An agreeing pair must also fit the last one accepted, so the result depends on the order
      // of the list.
      if (c > 5 || !distancesAgree(a, b) || (last && !distancesAgree(b, pairs_[*last]))) continue;
      const int w = kWeights[r][c] * b.localScore;
      weights.push_back(w);
      sum = std::min<long>(sum + w, 65535);
      last = j;
    }
    if (weights.empty()) {
      support[i] = a.pairScore;
      continue;
    }
    if (weights.size() > K) {
      std::sort(weights.begin(), weights.end(), std::greater<>());
      // With more than 2K weights, adding up the top K is less work than subtracting the rest.
      // This branch also limits the sum to 15000, so the two are not interchangeable.
      if (weights.size() > 2 * K) {
        sum = 0;
        for (std::size_t k = 0; k < K; ++k) sum = std::min<long>(sum + weights[k], 15000);
      } else {
        for (std::size_t k = K; k < weights.size(); ++k) sum -= weights[k];
      }
    }
    // The divisor uses K even when fewer pairs agree, which favours broad support. With local
    // scores of 60 and K = 10, ten perfect agreements of weight 600 give 720, and a single one
    // gives 72.
    support[i] = int(std::floor(double(a.localScore) * double(sum) / (50.0 * double(K)) + 0.5));
  }
  return support;
}

// The group grown from the best-supported pair: each round marks the seed
// and moves to the best pair that agreed with every seed so far. Returns
// the number of rounds.
int Matching::groupRounds(int mode, std::size_t seed, const std::vector<int>& rotation, const std::vector<int>& support) {
  const std::size_t n = pairs_.size();
  const int threshold = mode == 1 ? 3 : 4;
  std::optional<std::size_t> previous;
  int rounds = 0;
  for (int round = 1; round <= kMaxGroupRounds; ++round) {
    // Growth stops when the last round found no successor, since the seed is then unchanged, or
    // when the seed is too weakly supported.
    if ((previous && *previous == seed) || support[seed] < threshold) break;
    const Pair& s = pairs_[seed];
    // Seeds carry marks above 100, which sets them apart from the agreement counts of the rest and
    // always passes the threshold in prune.
    pairs_[seed].groupMark = 100 + round;
    rounds = round;
    std::optional<std::size_t> candidate;
    int best = 0;
    for (std::size_t j = 0; j < n; ++j) {
      Pair& b = pairs_[j];
      if (b.groupMark >= 100 || support[j] <= 1) continue;
      if (b.probeX == s.probeX && b.probeY == s.probeY && b.galleryX == s.galleryX && b.galleryY == s.galleryY) continue;
      if (CircDiff80(s.dirDiff - b.dirDiff) > 7 || SegmentDisagreement(s, b, rotation[seed]) > 5) continue;
      if (!distancesAgree(s, b) || (candidate && !distancesAgree(b, pairs_[*candidate]))) continue;
      // The mark counts the rounds in which a pair agreed, so it equals the round number only if
      // none was missed. A pair that fails once can no longer become a seed.
      if (++b.groupMark == round && support[j] > best) candidate = j, best = support[j];
    }
    previous = seed;
    if (candidate) seed = *candidate;
  }
  return rounds;
}

// Estimates the motion from gallery to probe out of the marked pairs, rotates the gallery
// positions and sets the shift and rotation for the second pass. Any pair that agreed with at
// least one seed takes part, a looser rule than in prune. Returns false when the total weight is
// zero.
bool Matching::globalTransform() {
  std::int64_t sw = 0, px = 0, py = 0, gx = 0, gy = 0, dirSum = 0, valid = 0;
  const auto means = [&] {
    sw = px = py = gx = gy = 0;
    for (const Pair& p : pairs_) {
      if (p.groupMark < 1) continue;
      sw += p.pairScore;
      px += std::int64_t(p.pairScore) * p.probeX, py += std::int64_t(p.pairScore) * p.probeY;
      gx += std::int64_t(p.pairScore) * p.galleryX, gy += std::int64_t(p.pairScore) * p.galleryY;
    }
    return sw != 0;
  };
  if (!means()) return false;
  int Px = int(px / sw), Py = int(py / sw), Gx = int(gx / sw), Gy = int(gy / sw);
  for (const Pair& p : pairs_)
    if (p.groupMark >= 1) dirSum += p.dirDiff, ++valid;
  // A plain mean works here because first-pass differences lie within -8..8, far from the wrap. A
  // nonzero weight also ensures at least one marked pair, so valid is not 0.
  const int rd = int(std::round(double(dirSum) / double(valid)));
  double e2a = 0, e2 = 0;
  for (const Pair& p : pairs_) {
    if (p.groupMark < 1 || (p.probeX == Px && p.probeY == Py) || (p.galleryX == Gx && p.galleryY == Gy)) continue;
    const int a = Wrap80(SignedDirection80(Gx, Gy, p.galleryX, p.galleryY) - SignedDirection80(Px, Py, p.probeX, p.probeY));
    const double e = RoundedDistance(Gx, Gy, p.galleryX, p.galleryY);
    // Squared length is the weight, because the direction of a short segment is more affected by
    // rounding of its end points.
    e2a += e * e * a, e2 += e * e;
  }
  const int rs = e2 == 0 ? 0 : int(std::round(e2a / e2));
  // The angle a is gallery minus probe, opposite in sign to rd. The estimate from segments is used
  // when it is within 1 step of -rd: rd = 3 with rs = -2 gives -2, while rs = 0 gives -3.
  const int coordinateRotation = std::clamp(std::abs(-rd - rs) > 1 ? -rd : rs, -40, 40);
  if (coordinateRotation != 0) {
    const int c = T().cos[std::size_t(std::abs(coordinateRotation))];
    const int s = (coordinateRotation < 0 ? -1 : 1) * T().sin[std::size_t(std::abs(coordinateRotation))];
    for (RecordMinutia& m : g_.record.minutiae) {
      const int ddx = m.x - Gx, ddy = m.y - Gy;
      // Rotates about the gallery centroid. For 20 steps, or 90 degrees, c is 0 and s is 100, so
      // an offset of (10, 0) becomes (0, -10).
      const int x = Gx + (ddx * c + ddy * s) / 100, y = Gy + (ddy * c - ddx * s) / 100;
      if (x < 0 || x > 32766 || y < 0 || y > 32766) {
        m.x = m.y = 0;
        m.words.fill(0);
      } else {
        m.x = std::int16_t(x), m.y = std::int16_t(y);
      }
    }
    // Pairs hold copies of the positions, and means reads those. They must be refreshed before the
    // centroids are taken again for the shift.
    for (Pair& p : pairs_) {
      const RecordMinutia& m = g_.record.minutiae[std::size_t(p.galleryIndex - 1)];
      p.galleryX = m.x, p.galleryY = m.y;
    }
    if (!means()) return false;
    Px = int(px / sw), Py = int(py / sw), Gx = int(gx / sw), Gy = int(gy / sw);
  }
  dx_ = Px - Gx, dy_ = Py - Gy;
  rotation_ = rd;
  return true;
}

// Reduces the group to one-to-one pairs with a neighbour link to another member, and turns their
// support into the final score.
std::int32_t Matching::prune() {
  if (groupThreshold_ < 1) return 0;  // no group formed
  const std::size_t n = pairs_.size();
  std::vector<bool> valid(n);
  // The threshold is the number of rounds, so after three rounds this admits the seeds and the
  // pairs that agreed with all three.
  for (std::size_t i = 0; i < n; ++i) valid[i] = pairs_[i].groupMark >= groupThreshold_;
  const auto oneToOne = [&](auto index) {
    for (std::size_t i = 0; i < n; ++i) {
      if (!valid[i]) continue;
      std::size_t keep = i;
      // The highest score wins, and on a tie the earliest pair stays.
      for (std::size_t j = i + 1; j < n; ++j)
        if (valid[j] && index(pairs_[j]) == index(pairs_[i]) && pairs_[j].pairScore > pairs_[keep].pairScore) keep = j;
      for (std::size_t j = i; j < n; ++j)
        if (valid[j] && j != keep && index(pairs_[j]) == index(pairs_[i])) valid[j] = false, pairs_[j].groupMark = 0;
    }
  };
  oneToOne([](const Pair& p) { return p.probeIndex; });
  oneToOne([](const Pair& p) { return p.galleryIndex; });
  std::vector<bool> hasValid(256, false);
  for (std::size_t i = 0; i < n; ++i)
    if (valid[i]) hasValid[std::size_t(pairs_[i].probeIndex - 1)] = true;
  std::vector<bool> keep(n, false);
  for (std::size_t i = 0; i < n; ++i) {
    if (!valid[i]) continue;
    // A pair is kept if one of its matched neighbours belongs to a valid pair, or, in the loop
    // below, if another valid pair names it as a neighbour. Only the probe side is checked. 255
    // marks an empty triple.
    for (const Triple& t : pairs_[i].triples) keep[i] = keep[i] || (t.probe != 255 && hasValid[t.probe]);
    for (std::size_t k = 0; k < n && !keep[i]; ++k) {
      if (k == i || !valid[k]) continue;
      for (const Triple& t : pairs_[k].triples) keep[i] = keep[i] || t.probe == pairs_[i].probeIndex - 1;
    }
  }
  std::int64_t S = 0, M = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (keep[i]) S += pairs_[i].pairScore, ++M;
  if (S == 0) return 0;
  // The divisor is the number of minutiae left unpaired, a kept pair counting once. With records
  // of 40 and 30, 10 kept pairs and a support sum of 500, the score is 50000 / 60, rounded to 833.
  int D = std::uint16_t(std::int64_t(g_.record.minutiae.size() + probe_.nodes.size()) - M);
  if (D == 0) D = 1;
  return std::int32_t(std::floor(100.0 * double(S) / D + 0.5));
}

std::int32_t Matching::run() {
  if (probe_.nodes.size() < 2 || g_.record.minutiae.size() < 2) return 0;
  const auto [gcx, gcy] = MinutiaeCentre(g_.record.minutiae);
  rotation_ = 0;
  // No rotation is known yet, so the first pass just lays the two centres over each other.
  dx_ = probe_.centreX - gcx, dy_ = probe_.centreY - gcy;
  params_ = &kFirstPass;
  pairByNeighbourhood();
  if (pairs_.empty()) return 0;
  pairSupport(1);
  if (groupThreshold_ < 1 || !globalTransform()) return 0;
  params_ = &kSecondPass;
  pairByNeighbourhood();
  expandPairs();
  // If the second pass finds no pairs, this resets the threshold to 0 and prune returns 0; nothing
  // is carried over from the first pass.
  pairSupport(2);
  const std::int32_t score = prune();
  params_ = &kFirstPass;
  return score;
}

}  // namespace nbr

// Distances outside the table use its first or last entry.
int DistTol(int distance) { return T().dist[std::size_t(std::clamp(distance, 0, kToleranceTableSize - 1))]; }
int PairDistTol(int distance) { return T().pairDist[std::size_t(std::clamp(distance, 0, kToleranceTableSize - 1))]; }

// Adds up to 32 for ridge agreement, 16 for an even spread and 64 for the neighbour count. The
// inputs are capped, so large penalties cannot push a term below zero.
int LocalScore(int ridgeSum, float spread, int count) {
  const int c = std::min(count, 8);
  return 2 * (16 - std::min(ridgeSum, 16)) + int(std::floor(2.0f * (8.0f - std::min(spread, 8.0f)))) + 8 * c;
}

// Builds the shared tables now, so that the first comparison does not bear the cost.
NbrMatcher::NbrMatcher() { std::ignore = T(); }
NbrMatcher::~NbrMatcher() = default;

std::int32_t NbrMatcher::Score(const MinutiaRecord& probe, const MinutiaRecord& gallery) {
  const auto prepared = Prepare(probe);
  return Matching(*prepared, gallery).run();
}

// score is written only when both records can be read.
int NbrMatcher::match(std::span<const std::uint8_t> probe, std::span<const std::uint8_t> gallery, std::int32_t& score) {
  MinutiaRecord p, g;
  if (!ReadMinutiaRecord(probe, p) || !ReadMinutiaRecord(gallery, g)) return kNbrViewRefused;
  score = Score(p, g);
  return 0;
}

int NbrMatcher::load(std::span<const std::uint8_t> probe) {
  MinutiaRecord p;
  // The old probe is dropped before the new one is read, so a refused load leaves none behind for
  // matchLoaded to use.
  loaded_.reset();
  if (!ReadMinutiaRecord(probe, p)) return kNbrViewRefused;
  loaded_ = Prepare(p);
  return 0;
}

int NbrMatcher::matchLoaded(std::span<const std::uint8_t> gallery, std::int32_t& score) {
  score = 0;
  MinutiaRecord g;
  if (!ReadMinutiaRecord(gallery, g)) return kNbrViewRefused;
  // Without a loaded probe the call still succeeds, with a score of 0.
  if (loaded_) score = Matching(*loaded_, g).run();
  return 0;
}

void NbrMatcher::clearProbe() { loaded_.reset(); }

}  // namespace finger6
