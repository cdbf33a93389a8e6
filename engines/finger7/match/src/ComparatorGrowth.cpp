// Growing correspondences from seeds and votes: the normal growth and the
// high-quality growth, the alignment of a correspondence and the pair checks.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ComparatorWork.h"

namespace finger7 {

namespace {

// Marks an extension as taken while it stays in the list. Sorting by descending weight moves such
// entries behind those of ordinary weight.
constexpr int kTakenExtension = -1000;

// With two or more values outside (-90, 90) the negative ones are raised by 360 first: 179 and
// -179 average to 180 instead of 0. The list must not be empty, and the result can exceed 180, so
// the caller wraps it.
double CircularMeanDegrees(const std::vector<double>& diffs) {
  const auto outside = std::count_if(diffs.begin(), diffs.end(), [](double d) { return !(d > -90 && d < 90); });
  double sum = 0;
  for (double d : diffs) sum += outside <= 1 ? d : (d < 0 ? d + 360 : d);
  return sum / double(diffs.size());
}

// Brings an angle into -180 to 180, both ends included: 190 becomes -170.
double SignedDegrees(double d) {
  while (d > 180) d -= 360;
  while (d < -180) d += 360;
  return d;
}

}  // namespace

// Frees just the minutiae named in the correspondence, so the use tables need no full reset. This
// holds as long as pairs enter through AddPair, and the marks must be undone before the list is
// emptied.
void ComparatorWork::ClearCorrespondence() {
  for (const WeightedPair& p : correspondence) {
    movingUsed_[std::size_t(p.moving)] = -1;
    referenceUsed_[std::size_t(p.reference)] = -1;
  }
  correspondence.clear();
  align_ = CorrespondenceAlignment{};
}

// The use tables store the partner's index, negative meaning free. The caller checks that both
// minutiae are free.
void ComparatorWork::AddPair(int weight, int i, int k) {
  correspondence.push_back({weight, i, k});
  movingUsed_[std::size_t(i)] = k;
  referenceUsed_[std::size_t(k)] = i;
  if (correspondence.size() >= 3) {
    EstimateAlignment(30, correspondence);
    return;
  }
  // One or two pairs only move the centroids. Rotation and scale keep the defaults set by
  // ClearCorrespondence, which is why the growth skips the alignment checks below three pairs.
  double mx = 0, my = 0, rx = 0, ry = 0;
  for (const WeightedPair& p : correspondence) {
    mx += placedX[std::size_t(p.moving)], my += placedY[std::size_t(p.moving)];
    rx += ref_->minutiae[std::size_t(p.reference)].x, ry += ref_->minutiae[std::size_t(p.reference)].y;
  }
  const double n = double(correspondence.size());
  align_.movingX = mx / n, align_.movingY = my / n, align_.referenceX = rx / n, align_.referenceY = ry / n;
}

// Fits rotation and scale about the two centroids. Rotation comes from how each pair's direction
// from its centroid turns, scale from the summed distances to the centroids.
void ComparatorWork::EstimateAlignment(int threshold, const std::vector<WeightedPair>& pairs) {
  CorrespondenceAlignment a;
  if (pairs.empty()) {
    align_ = a;
    return;
  }
  for (const WeightedPair& p : pairs) {
    a.movingX += placedX[std::size_t(p.moving)], a.movingY += placedY[std::size_t(p.moving)];
    a.referenceX += ref_->minutiae[std::size_t(p.reference)].x, a.referenceY += ref_->minutiae[std::size_t(p.reference)].y;
  }
  const double n = double(pairs.size());
  a.movingX /= n, a.movingY /= n, a.referenceX /= n, a.referenceY /= n;
  const double degree = 180 / std::acos(-1.0);
  std::vector<double>& diffs = alignmentDiffs_;
  diffs.clear();
  double movingSum = 0, referenceSum = 0;
  for (const WeightedPair& p : pairs) {
    const double mdx = placedX[std::size_t(p.moving)] - a.movingX, mdy = placedY[std::size_t(p.moving)] - a.movingY;
    const SideMinutia& r = ref_->minutiae[std::size_t(p.reference)];
    const double rdx = r.x - a.referenceX, rdy = r.y - a.referenceY;
    const double dm = Hypot(mdx, mdy), dr = Hypot(rdx, rdy);
    movingSum += dm, referenceSum += dr;
    // Close to the centroid a small position error turns the angle strongly, so a pair counts only
    // when both its distances exceed the threshold. The distance sums above still include every
    // pair.
    if (dm > threshold && dr > threshold) diffs.push_back(SignedDegrees((std::atan2(rdy, rdx) - std::atan2(mdy, mdx)) * degree));
  }
  // When every pair lies too close, the differences of the minutia directions serve instead, so
  // the mean has at least one value.
  if (diffs.empty())
    for (const WeightedPair& p : pairs)
      diffs.push_back(SignedDegrees(double(ref_->minutiae[std::size_t(p.reference)].direction) -
                                    double(placedDir[std::size_t(p.moving)])));
  // The conversion to int drops the fraction, so a mean of 12.9 gives a rotation of 12 degrees.
  // Radians, cosine and sine are derived from that whole number.
  a.rotation = Wrap360(int(CircularMeanDegrees(diffs)));
  a.radians = double(a.rotation) / degree;
  a.cosine = std::cos(a.radians), a.sine = std::sin(a.radians);
  // Reference distances summing to 220 against 200 give a scale of 1.1. When all moving points
  // coincide the sum is 0 and the scale stays undefined.
  if (movingSum > 0) a.scale = referenceSum / movingSum, a.scaleDefined = true;
  align_ = a;
}

// Maps a moving minutia into the reference frame: take it relative to the moving centroid, rotate,
// scale, then add the reference centroid. An undefined scale counts as 1.
void ComparatorWork::PlaceAligned(int i, double& x, double& y) const {
  const double dx = placedX[std::size_t(i)] - align_.movingX, dy = placedY[std::size_t(i)] - align_.movingY;
  const double s = align_.scaleDefined ? align_.scale : 1.0;
  const double c = align_.cosine, sn = align_.sine;
  x = align_.referenceX + s * (c * dx - sn * dy);
  y = align_.referenceY + s * (sn * dx + c * dy);
}

int ComparatorWork::AlignedDirection(int i) const { return Wrap360(placedDir[std::size_t(i)] + align_.rotation); }

int ComparatorWork::MovingDistance(int i, int i2) const {
  return EstimateDistance(placedX[std::size_t(i)] - placedX[std::size_t(i2)], placedY[std::size_t(i)] - placedY[std::size_t(i2)]);
}

int ComparatorWork::ReferenceDistance(int k, int k2) const {
  const SideMinutia& a = ref_->minutiae[std::size_t(k)];
  const SideMinutia& b = ref_->minutiae[std::size_t(k2)];
  return EstimateDistance(a.x - b.x, a.y - b.y);
}

// The pair checks add an eighth of this distance to the position tolerance, since an error in
// rotation or scale displaces a point more the farther it lies from the centroid.
int ComparatorWork::ReferenceCentroidDistance(int k) const {
  return EstimateDistance(RoundHalfAway(referencePoints_.x[std::size_t(k)] - align_.referenceX),
                          RoundHalfAway(referencePoints_.y[std::size_t(k)] - align_.referenceY));
}

// Tests direction, then position, then the bearing from the first pair. It needs a non-empty
// correspondence and an estimated alignment, so callers use it from three pairs on.
bool ComparatorWork::CheckNewPair(int i, int k) const {
  const SideMinutia& r = ref_->minutiae[std::size_t(k)];
  if (AngleDistance(AlignedDirection(i), r.direction) >= 36) return false;
  double x, y;
  PlaceAligned(i, x, y);
  const int error = EstimateDistance(RoundHalfAway(x - r.x), RoundHalfAway(y - r.y));
  // The centroid distance is worked out only once the plain tolerance is exceeded. With a
  // tolerance of 24 and a distance of 160, errors up to 24 + 20 = 44 pass.
  if (error > positionTolerance_ && error > positionTolerance_ + ReferenceCentroidDistance(k) / 8) return false;
  const WeightedPair& first = correspondence.front();
  const SideMinutia& fr = ref_->minutiae[std::size_t(first.reference)];
  // The bearing from the first pair must agree as well, within 30 degrees after the rotation. This
  // ties the new pair to the pair the correspondence started from.
  const int movingAngle = VectorAngle(placedX[std::size_t(i)] - placedX[std::size_t(first.moving)],
                                      placedY[std::size_t(i)] - placedY[std::size_t(first.moving)]);
  const int referenceAngle = VectorAngle(r.x - fr.x, r.y - fr.y);
  return AngleDistance(movingAngle + align_.rotation, referenceAngle) <= 30;
}

// Turns the votes of (i, k) into weighted extensions, then adds at most one of all pending
// extensions to the correspondence. A pair that is no candidate leaves everything unchanged.
void ComparatorWork::ExpandNormal(int i, int k) {
  const Candidate* c = FindCandidate(i, k);
  if (!c) return;
  const SideMinutia& mi = mov_->minutiae[std::size_t(i)];
  const SideMinutia& rk = ref_->minutiae[std::size_t(k)];
  for (int v = c->voteBegin; v < c->voteEnd && int(extensions_.size()) < kMaxExtensions; ++v) {
    const Vote& vote = votes_[std::size_t(v)];
    const int i2 = vote.moving, k2 = vote.reference;
    if (!Admissible(i2, k2)) continue;
    const SideMinutia& m2 = mov_->minutiae[std::size_t(i2)];
    const SideMinutia& r2 = ref_->minutiae[std::size_t(k2)];
    const int tol = (mi.uncertain || rk.uncertain || m2.uncertain || r2.uncertain) ? 70 : 35;
    // Compares how the direction changes from one minutia to the next on each side. A common
    // rotation cancels out, so this works before any alignment exists.
    const int g = AngleDistance(placedDir[std::size_t(i)] - placedDir[std::size_t(i2)], rk.direction - r2.direction);
    if (g > tol) continue;
    const int u = MovingDistance(i, i2), w = ReferenceDistance(k, k2);
    const int gap = std::abs(u - w);
    if (gap > allowance + w / 256) continue;
    // With g = 10, allowance 50, gap 20 and a vote weight of 1000 this gives 12 + 120 + 3 = 135.
    // Above 35 degrees, reachable only with an uncertain minutia, the first term turns negative.
    const int weight = int(std::floor((35.0 - g) / 2)) + 4 * (allowance - gap) + int(std::floor(double(vote.weight) / 256));
    extensions_.push_back({weight, i2, k2});
  }
  // Extensions left from earlier expansions are sorted together with the new ones, so an older,
  // heavier one can still be chosen first.
  SelectionSortDescending(extensions_);
  std::size_t walked = 0;
  for (; walked < extensions_.size(); ++walked) {
    WeightedPair& e = extensions_[walked];
    if (e.weight == kTakenExtension) continue;
    // A free pair that fails CheckNewPair is passed over and, lying before the walk's end, is
    // dropped below.
    if (movingUsed_[std::size_t(e.moving)] < 0 && referenceUsed_[std::size_t(e.reference)] < 0) {
      if (correspondence.size() < 3 || CheckNewPair(e.moving, e.reference)) {
        AddPair(e.weight, e.moving, e.reference);
        ++walked;
        break;
      }
      continue;
    }
    // An extension naming a pair already in the correspondence adds its weight to that pair. If
    // only one of its minutiae is used, nothing changes.
    for (WeightedPair& p : correspondence)
      if (p.moving == e.moving && p.reference == e.reference) p.weight += e.weight;
  }
  // The rest still open, in their order, in place.
  std::size_t kept = 0;
  // Entries before the walk's end are gone, and so are negative weights, the taken mark included.
  // When nothing was added the walk reached the end and the list becomes empty.
  for (std::size_t q = walked; q < extensions_.size(); ++q) {
    const WeightedPair e = extensions_[q];
    if (e.weight >= 0 && movingUsed_[std::size_t(e.moving)] < 0 && referenceUsed_[std::size_t(e.reference)] < 0)
      extensions_[kept++] = e;
  }
  extensions_.resize(kept);
}

// The next pair to grow from: the correspondence in order, then the first
// extension not yet taken (the caller knows one is pending).
WeightedPair ComparatorWork::TakeNextToExpand(std::size_t& expandedA) {
  // The counter advances past each pair handed out, so a pair added later is still expanded before
  // any pending extension.
  if (expandedA < correspondence.size()) return correspondence[expandedA++];
  auto first = std::find_if(extensions_.begin(), extensions_.end(),
                            [](const WeightedPair& e) { return e.weight != kTakenExtension; });
  const WeightedPair e = *first;
  // The copy returned keeps its own weight. The extension is grown from without joining the
  // correspondence itself, which lets the growth reach past a minutia that did not fit.
  first->weight = kTakenExtension;
  return e;
}

// Fills or undoes a table from (moving, reference) to the seed's position, with one row of nr
// cells for each moving minutia. Undoing needs the same seeds and the same reference count, or
// stale positions would remain.
void ComparatorWork::IndexSeeds(bool index) {
  const std::size_t nr = std::size_t(ref_->count());
  if (index && seedAt_.size() < std::size_t(mov_->count()) * nr) seedAt_.resize(std::size_t(mov_->count()) * nr, -1);
  for (std::size_t s = 0; s < seeds_.size(); ++s)
    seedAt_[std::size_t(seeds_[s].moving) * nr + std::size_t(seeds_[s].reference)] = index ? int(s) : -1;
}

// Keeps later starts from growing the same set again. The first two thirds of the correspondence
// are struck out, so 10 pairs strike out up to 6 seeds.
void ComparatorWork::ConsumeSeeds(std::size_t from) {
  // Each (moving, reference) pair is one seed at most: a candidate's. An
  // index is used only when it still names the pair.
  const std::size_t f = correspondence.size() * 2 / 3, nr = std::size_t(ref_->count());
  for (std::size_t p = 0; p < f; ++p) {
    const WeightedPair& pair = correspondence[p];
    const int s = seedAt_[std::size_t(pair.moving) * nr + std::size_t(pair.reference)];
    // Positions before `from` have had their turn already. The range test also guards against a
    // position that does not belong to the present seeds.
    if (s < 0 || std::size_t(s) < from || std::size_t(s) >= seeds_.size()) continue;
    WeightedPair& seed = seeds_[std::size_t(s)];
    // Only the weight changes. The seed keeps its place, so the positions in seedAt_ stay right
    // and AddBestSeedExtension can still use the pair.
    if (seed.moving == pair.moving && seed.reference == pair.reference) seed.weight = -1;
  }
}

// Scores a correspondence only if it has at least two thirds as many pairs as the largest one
// scored so far: after 30 pairs, 20 are enough and 19 are not.
void ComparatorWork::ScoreIfWorthIt(bool highQuality) {
  const int f = int(correspondence.size());
  if (f < kMinCorrespondence || 3 * f < 2 * largestScored_) return;
  ++scoredCount;
  const int score = ScoreCorrespondence(highQuality);
  // On equal scores the earlier result stays. The growths do not reset bestScore_, so a later
  // growth has to beat what came before it.
  if (score > bestScore_) {
    bestScore_ = score;
    bestPairs_ = currentPairs_;
    bestAlignment_ = align_;
  }
  largestScored_ = std::max(largestScored_, f);
}

bool ComparatorWork::ExtensionPending() const {
  return std::any_of(extensions_.begin(), extensions_.end(),
                     [](const WeightedPair& e) { return e.weight != kTakenExtension; });
}

// Each strong seed grows a correspondence of its own, which is then scored. Seeds sorted by weight
// serve twice: the heaviest as starting points, a longer prefix as extensions for stalled growth.
void ComparatorWork::GrowNormal() {
  CollectNormalSeeds();
  if (seeds_.empty()) return;
  StableSortByWeight(seeds_, sortScratch_);
  // The heaviest seed decides whether growing is worthwhile: match kind 0 needs at least 800 and
  // kind 2 at least 1000. Other kinds have no threshold here.
  const int top = seeds_.front().weight;
  if ((sw_.matchKind == 0 && top <= 799) || (sw_.matchKind == 2 && top <= 999)) return;
  // Must follow the sort, because the index stores positions in seeds_.
  IndexSeeds(true);
  // With a top weight of 1000, seeds from 500 up start a growth and those from 250 up may extend
  // one. Both bounds are fixed before ConsumeSeeds lowers any weight.
  std::size_t starting = 0, extension = seeds_.size();
  while (starting < seeds_.size() && seeds_[starting].weight >= top / 2) ++starting;
  for (std::size_t s = 0; s < seeds_.size(); ++s)
    if (seeds_[s].weight < top / 4) {
      extension = s;
      break;
    }
  // A period of 80 gives a tolerance of 24.
  positionTolerance_ = ref_->period() * 24 / 80;
  scoredCount = 0;
  largestScored_ = 0;
  for (std::size_t s = 0; s < starting; ++s) {
    // An earlier correspondence has already covered this pair.
    if (seeds_[s].weight == -1) continue;
    GrowNormalFrom(seeds_[s], extension);
    // Seeds are consumed even when the correspondence then turns out too small to be scored.
    ConsumeSeeds(s + 1);
    ScoreIfWorthIt(false);
    // Counts scored correspondences, not seeds tried, so growths that are too small do not use up
    // the limit.
    if (scoredCount > seedLimit) break;
  }
  // Empties the index while the seeds are still at hand, so the next call finds -1 in every cell.
  // The loop's early exit leads here too.
  IndexSeeds(false);
  ClearCorrespondence();
}

// Seeds: per moving minutia, the candidates above half its heaviest one.
void ComparatorWork::CollectNormalSeeds() {
  const int nm = mov_->count();
  seeds_.clear();
  for (int i = 0; i < nm && int(seeds_.size()) < kMaxSeeds; ++i) {
    const int begin = candidateOffset_[std::size_t(i)], end = begin + candidateCount_[std::size_t(i)];
    int top = 0;
    bool any = false;
    // The flag makes the first candidate set the maximum whatever its sign.
    for (int c = begin; c < end; ++c) top = any ? std::max<int>(top, candidates_[std::size_t(c)].weight) : candidates_[std::size_t(c)].weight, any = true;
    // The limit is strict and uses integer division: with a top weight of 801, candidates from 401
    // up become seeds.
    for (int c = begin; c < end && int(seeds_.size()) < kMaxSeeds; ++c)
      if (candidates_[std::size_t(c)].weight > top / 2)
        seeds_.push_back({candidates_[std::size_t(c)].weight, i, candidates_[std::size_t(c)].reference});
  }
}

// A correspondence of the seed pair alone, no extension pending.
void ComparatorWork::StartCorrespondence(const WeightedPair& seed) {
  // The old correspondence must be cleared before the new pair is added, because its pairs tell
  // which use marks to undo.
  ClearCorrespondence();
  extensions_.clear();
  AddPair(seed.weight, seed.moving, seed.reference);
}

// Expands pair after pair until neither an unexpanded pair nor a pending extension is left. Then a
// seed may restart the growth, and the loop ends when none fits or the size limit is reached.
void ComparatorWork::GrowNormalFrom(WeightedPair seed, std::size_t extensionSeeds) {
  StartCorrespondence(seed);
  std::size_t expanded = 0;
  while (correspondence.size() < std::size_t(kMaxCorrespondence)) {
    if (expanded == correspondence.size() && !ExtensionPending()) {
      // Below three pairs there is no full alignment to judge a seed by, and above 35 the
      // correspondence is taken as it is.
      if (correspondence.size() < 3 || correspondence.size() > 35) break;
      if (!AddBestSeedExtension(extensionSeeds)) break;
      // Everything left in the list is marked as taken. The pair just added is not expanded yet,
      // so the next round continues from it.
      extensions_.clear();
      continue;
    }
    const WeightedPair next = TakeNextToExpand(expanded);
    ExpandNormal(next.moving, next.reference);
  }
}

// Of the first extension seeds with both minutiae free, the one placed best
// under the alignment (the first on ties) is added; false when none fits.
bool ComparatorWork::AddBestSeedExtension(std::size_t extensionSeeds) {
  // Of the first kMaxExtensions that fit, the heaviest (the first on ties).
  WeightedPair best{0, -1, -1};
  int fitting = 0;
  for (std::size_t e = 0; e < extensionSeeds && fitting < kMaxExtensions; ++e) {
    const WeightedPair& seed = seeds_[e];
    const int i = seed.moving, j = seed.reference;
    if (movingUsed_[std::size_t(i)] >= 0 || referenceUsed_[std::size_t(j)] >= 0) continue;
    const SideMinutia& r = ref_->minutiae[std::size_t(j)];
    const int diff = AngleDistance(AlignedDirection(i), r.direction);
    if (diff > 35) continue;
    double x, y;
    PlaceAligned(i, x, y);
    // The weight is positive only for an error below `limit`; the error is
    // never below a rounded component, nor that below its size less 0.5.
    const int limit = positionTolerance_ - diff / 4 + 25;
    if (std::abs(x - r.x) >= limit + 0.5 || std::abs(y - r.y) >= limit + 0.5) continue;
    const int error = EstimateDistance(RoundHalfAway(x - r.x), RoundHalfAway(y - r.y));
    const int weight = limit - error;
    if (weight <= 0) continue;
    // The centroid term is never negative: only an error above the tolerance needs it.
    if (error > positionTolerance_ && error > positionTolerance_ + ReferenceCentroidDistance(j) / 8) continue;
    ++fitting;
    if (best.moving < 0 || weight > best.weight) best = {weight, i, j};
  }
  if (best.moving < 0) return false;
  AddPair(best.weight, best.moving, best.reference);
  return true;
}

// High-quality mode: candidates by slot-mask agreement alone.
void ComparatorWork::GrowHighQuality() {
  const int p = ref_->period();
  positionTolerance_ = p * 24 / 80;
  allowance = p * 5 / 8;
  if (!FindMaskCandidates()) return;
  CollectHighQualitySeeds(p / 2);
  if (seeds_.empty()) return;
  StableSortByWeight(seeds_, sortScratch_);
  const int s0 = seeds_.front().weight;
  std::size_t starting = 0, extension = 0;
  while (starting < seeds_.size() && starting < 4 && 2 * seeds_[starting].weight >= s0) ++starting;
  while (extension < seeds_.size() && 4 * seeds_[extension].weight >= s0) ++extension;
  scoredCount = 0;
  largestScored_ = 0;
  for (std::size_t s = 0; s < starting; ++s) {
    // Seeds of weight 11 or less are too weak to start from, even when they reach half the top
    // weight.
    if (seeds_[s].weight <= 11) continue;
    GrowHighQualityFrom(seeds_[s], extension);
    ScoreIfWorthIt(true);
  }
  ClearCorrespondence();
}

// Step 1: the agreement matrix and the moving minutiae by their best
// agreement into maskList_; false when the best is too weak to grow from.
bool ComparatorWork::FindMaskCandidates() {
  const int nm = mov_->count(), nr = ref_->count();
  const int t = hypothesis.translationLimit, r = hypothesis.rotationLimit;
  // No position candidates in this mode: the scoring's neighbourhood
  // comparison sees an empty candidate matrix, never an earlier match's.
  StartCandidateMatrix(nm, nr);
  // The compared marks, the vote ranges and the votes are reset together. A mark surviving without
  // its range would make ExpandPairHQ take the pair for one without votes.
  ClearCorner(agreement_, capacity_, agreementUsed_, nm, nr);
  ClearCorner(compared_, capacity_, comparedUsed_, nm, nr);
  pairVotes_.clear();
  votes_.clear();
  // No position candidates in this mode: none left from an earlier match
  // (their vote ranges would point into the votes cleared above).
  candidates_.clear();
  std::fill_n(candidateCount_.begin(), nm, 0);
  std::vector<WeightedPair>& list = maskList_;  // (g, i)
  list.clear();
  for (int i = 0; i < nm; ++i) {
    // Starting at 3 means that a moving minutia is listed only if some agreement exceeds 3.
    int g = 3;
    for (int k = 0; k < nr; ++k) {
      const SideMinutia& rk = ref_->minutiae[std::size_t(k)];
      // The region of interest restricts the reference minutiae only.
      if (sw_.roiOn && (rk.x < roiLeft_ || rk.x > roiRight_ || rk.y < roiTop_ || rk.y > roiBottom_)) continue;
      if (std::abs(rk.x - placedX[std::size_t(i)]) > t || std::abs(rk.y - placedY[std::size_t(i)]) > t ||
          AngleDistance(placedDir[std::size_t(i)], rk.direction) > r)
        continue;
      const int w = SlotAgreement(i, k);
      // The matrix holds bytes, so larger agreements are stored as 255. The list entry uses the
      // uncapped value.
      if (w > 0) agreement_[std::size_t(i) * std::size_t(capacity_) + std::size_t(k)] = std::uint8_t(std::min(w, 255));
      g = std::max(g, w);
    }
    if (g > 3) list.push_back({g, i, 0});
  }
  SelectionSortDescending(list);
  // At least one agreement of 8 or more is required, the same bound a pair must reach to become a
  // seed.
  return !list.empty() && list.front().weight > 7;
}

int ComparatorWork::StoredAgreement(int i, int k) const {
  return int(agreement_[std::size_t(i) * std::size_t(capacity_) + std::size_t(k)]);
}

// The compatible neighbour pairs of (i, k) in slot order `order`, each once.
std::vector<std::pair<int, int>> ComparatorWork::CompatibleNeighbourPairs(int order, int i, int k, int b) const {
  const SideMinutia& mi = mov_->minutiae[std::size_t(i)];
  const SideMinutia& rk = ref_->minutiae[std::size_t(k)];
  const int nm = mov_->count(), nr = ref_->count();
  std::vector<std::pair<int, int>> pairs;
  // Walks the filled slots of the reference minutia. Slot f is compared with the same slot of the
  // moving one in stored order, otherwise with the slot SlotOrder gives, where a negative value
  // means none.
  for (int q = 0; q < rk.nonEmptyCount; ++q) {
    const int f = rk.nonEmpty[std::size_t(q)];
    const int h = order == kStoredOrder ? f : SlotOrder(order, f);
    if (h < 0) continue;
    const ComparatorSlot& ms = mi.slots[std::size_t(h)];
    const ComparatorSlot& rs = rk.slots[std::size_t(f)];
    if (!ms.code || !CodeCompatible(ms.code, rs.code) || std::abs(int(ms.distance) - int(rs.distance)) > b) continue;
    // A slot's index may reach past the minutiae of its side. Such a slot is skipped, because the
    // index would address the agreement matrix.
    if (ms.index >= nm || rs.index >= nr) continue;
    const std::pair<int, int> pr{ms.index, rs.index};
    // Two minutiae may share more than one slot. Keeping the pair once stops its agreement from
    // being added twice to the seed weight.
    if (std::find(pairs.begin(), pairs.end(), pr) == pairs.end()) pairs.push_back(pr);
  }
  return pairs;
}

// Step 2: seeds from the moving minutiae of the strongest agreement, each
// weighed by its own and its compatible neighbour pairs' agreements.
void ComparatorWork::CollectHighQualitySeeds(int b) {
  const int nm = mov_->count(), nr = ref_->count();
  const std::vector<WeightedPair>& list = maskList_;
  seeds_.clear();
  const int topG = list.front().weight;
  // At most 6 moving minutiae, and no more than a quarter of them all: 20 allow 5, while fewer
  // than 4 allow none and so give no seeds.
  const int entries = std::min<int>({6, nm / 4, int(list.size())});
  for (int e = 0; e < entries; ++e) {
    // The list is sorted by descending agreement, so all later entries are below half the top as
    // well.
    if (2 * list[std::size_t(e)].weight < topG) break;
    const int i = list[std::size_t(e)].moving;
    const SideMinutia& mi = mov_->minutiae[std::size_t(i)];
    for (int k = 0; k < nr && int(seeds_.size()) < kMaxSeeds; ++k) {
      const int tik = StoredAgreement(i, k);
      if (tik <= 7) continue;
      const SideMinutia& rk = ref_->minutiae[std::size_t(k)];
      std::vector<std::pair<int, int>> pairs;
      if (mi.kind == rk.kind) {
        pairs = CompatibleNeighbourPairs(kStoredOrder, i, k, b);
      } else {
        // Minutiae of different kinds are compared in two slot orders, 0 and 1 or 2 and 3
        // depending on the moving kind. The order with more compatible pairs counts, the first on
        // a tie.
        const int o = mi.kind != 0 ? 0 : 2;
        pairs = CompatibleNeighbourPairs(o, i, k, b);
        auto second = CompatibleNeighbourPairs(o + 1, i, k, b);
        if (second.size() > pairs.size()) pairs = std::move(second);
      }
      int w = tik;
      // An agreement of 10 with two neighbour pairs of 5 and 4 gives a seed weight of 19.
      for (const auto& pr : pairs) w += StoredAgreement(pr.first, pr.second);
      if (w > 4) seeds_.push_back({w, i, k});
    }
  }
}

// Expansion and addition are separate steps here: ExpandPairHQ only collects extensions, and
// AddFirstFittingExtension then picks one. A stalled growth may take a seed while it has 3 to 50
// pairs.
void ComparatorWork::GrowHighQualityFrom(WeightedPair seed, std::size_t extensionSeeds) {
  StartCorrespondence(seed);
  std::size_t expanded = 0;
  while (correspondence.size() < std::size_t(kMaxCorrespondence)) {
    if (expanded == correspondence.size() && !ExtensionPending()) {
      if (correspondence.size() < 3 || correspondence.size() > 50 || extensionSeeds == 0) break;
      if (!AddBestSeedExtensionHQ(extensionSeeds)) break;
      continue;
    }
    const WeightedPair next = TakeNextToExpand(expanded);
    ExpandPairHQ(next.moving, next.reference);
    AddFirstFittingExtension();
  }
}

// Of the extension seeds with both minutiae free, the one with the largest
// positive CheckNewPairHQ weight (the first on ties) is added.
bool ComparatorWork::AddBestSeedExtensionHQ(std::size_t extensionSeeds) {
  WeightedPair best{0, -1, -1};
  for (std::size_t e = 0; e < extensionSeeds; ++e) {
    const WeightedPair& seed = seeds_[e];
    if (movingUsed_[std::size_t(seed.moving)] >= 0 || referenceUsed_[std::size_t(seed.reference)] >= 0) continue;
    const int w = CheckNewPairHQ(seed.moving, seed.reference);
    if (w > 0 && (best.moving < 0 || w > best.weight)) best = {w, seed.moving, seed.reference};
  }
  if (best.moving < 0) return false;
  // The pair enters with its weight of fit, not with the weight it had as a seed.
  AddPair(best.weight, best.moving, best.reference);
  return true;
}

// The pending extensions heaviest first, each walked one taken: the first
// that fits is added; the untaken ones with free minutiae stay pending.
void ComparatorWork::AddFirstFittingExtension() {
  SelectionSortDescending(extensions_);
  for (WeightedPair& e : extensions_) {
    if (e.weight == kTakenExtension) continue;
    const WeightedPair cand = e;
    // Marked before the test, so an extension that does not fit is not tried again in a later
    // round.
    e.weight = kTakenExtension;
    if (movingUsed_[std::size_t(cand.moving)] < 0 && referenceUsed_[std::size_t(cand.reference)] < 0 &&
        CheckNewPairHQ(cand.moving, cand.reference) > 0) {
      AddPair(cand.weight, cand.moving, cand.reference);
      break;
    }
  }
  std::vector<WeightedPair> kept;
  for (const WeightedPair& e : extensions_)
    if (e.weight != kTakenExtension && movingUsed_[std::size_t(e.moving)] < 0 && referenceUsed_[std::size_t(e.reference)] < 0)
      kept.push_back(e);
  extensions_ = std::move(kept);
}

// The votes of a pair are worked out at its first expansion and reused by every later growth of
// the same match. Only the second half, which turns votes into extensions, runs each time.
void ComparatorWork::ExpandPairHQ(int i, int k) {
  const std::size_t at = std::size_t(i) * std::size_t(capacity_) + std::size_t(k);
  const SideMinutia& mi = mov_->minutiae[std::size_t(i)];
  const SideMinutia& rk = ref_->minutiae[std::size_t(k)];
  int voteBegin = -1, voteEnd = -1;
  if (!compared_[at]) {
    // Set before the early returns, so a pair found too weak is not compared again. It gets no
    // vote range and yields no extensions from then on.
    compared_[at] = 1;
    NeighbourComparison& cmp = slotsBest_;
    BetterOrder(i, k, Admission::kMaskAgreement);
    int u = cmp.unmatched;
    const int m = cmp.matched;
    // Refuses a pair with no matched slot or with more than four unmatched for each matched one: 3
    // matched allow 12 unmatched, but not 13.
    if (m == 0 || 4 * m < u) return;
    StableSortByWeight(cmp.list, sortScratch_);
    std::vector<WeightedPair> taken;
    taken.reserve(cmp.list.size());
    // Makes the list one to one, heaviest first. An entry with just one minutia taken counts as
    // unmatched, while one with both taken adds its weight to the entry of its moving minutia.
    for (const WeightedPair& p : cmp.list) {
      auto byMoving = std::find_if(taken.begin(), taken.end(), [&](const WeightedPair& t) { return t.moving == p.moving; });
      const bool referenceTaken =
          std::any_of(taken.begin(), taken.end(), [&](const WeightedPair& t) { return t.reference == p.reference; });
      if (byMoving != taken.end()) {
        if (referenceTaken) byMoving->weight += p.weight;
        else ++u;
      } else if (referenceTaken) {
        ++u;
      } else {
        taken.push_back(p);
      }
    }
    // What remains of the slots after those without counterpart and the unmatched ones. With 20
    // slots, 5 without counterpart and 4 unmatched it is 11. With 8 unmatched it is 7, fewer than
    // the unmatched, and the pair is refused.
    const int e = cmp.slotCount - cmp.withoutCounterpart - u;
    if (3 * e < u || e < u) return;
    voteBegin = int(votes_.size());
    for (const WeightedPair& p : taken) {
      if (int(votes_.size()) >= kMaxVotes) break;
      const SideMinutia& m2 = mov_->minutiae[std::size_t(p.moving)];
      const SideMinutia& r2 = ref_->minutiae[std::size_t(p.reference)];
      const int tol = (mi.uncertain || rk.uncertain || m2.uncertain || r2.uncertain) ? 70 : 35;
      if (AngleDistance(placedDir[std::size_t(i)] - placedDir[std::size_t(p.moving)], rk.direction - r2.direction) > tol)
        continue;
      // Scaling by e makes the votes of a well-supported pair outweigh those of a poorly supported
      // one.
      votes_.push_back({std::int32_t(i * capacity_ + k), p.moving, p.reference, p.weight * e});
    }
    voteEnd = int(votes_.size());
    pairVotes_[at] = {voteBegin, voteEnd};
  } else if (auto known = pairVotes_.find(at); known != pairVotes_.end()) {
    voteBegin = known->second.first, voteEnd = known->second.second;
  }
  if (voteBegin < 0) return;
  for (int v = voteBegin; v < voteEnd && int(extensions_.size()) < kMaxExtensions; ++v) {
    const Vote& vote = votes_[std::size_t(v)];
    if (movingUsed_[std::size_t(vote.moving)] >= 0 || referenceUsed_[std::size_t(vote.reference)] >= 0) continue;
    // A vote sharing either minutia with a pending extension strengthens that one instead of
    // adding a rival, even if the other minutia differs.
    auto same = std::find_if(extensions_.begin(), extensions_.end(), [&](const WeightedPair& e) {
      return e.weight != kTakenExtension && (e.moving == vote.moving || e.reference == vote.reference);
    });
    if (same != extensions_.end()) same->weight += vote.weight;
    else extensions_.push_back({vote.weight, vote.moving, vote.reference});
  }
}

int ComparatorWork::CheckNewPairHQ(int i, int k) const {
  // With fewer than three pairs there is no estimated rotation or scale to test against, so the
  // pair is accepted with the smallest positive weight.
  if (correspondence.size() < 3) return 1;
  const SideMinutia& r = ref_->minutiae[std::size_t(k)];
  const int diff = AngleDistance(AlignedDirection(i), r.direction);
  if (diff >= 37) return -100;
  const WeightedPair& first = correspondence.front();
  const SideMinutia& fr = ref_->minutiae[std::size_t(first.reference)];
  const int movingAngle = VectorAngle(placedX[std::size_t(i)] - placedX[std::size_t(first.moving)],
                                      placedY[std::size_t(i)] - placedY[std::size_t(first.moving)]);
  const int referenceAngle = VectorAngle(r.x - fr.x, r.y - fr.y);
  if (AngleDistance(movingAngle + align_.rotation, referenceAngle) > 30) return -1;
  double x, y;
  PlaceAligned(i, x, y);
  const int error = EstimateDistance(RoundHalfAway(x - r.x), RoundHalfAway(y - r.y));
  // Passing here is not enough for a distant pair: with tolerance 24 and centroid distance 240 an
  // error of 50 passes, yet the weight below is 24 - 50 + 25 = -1 and the callers refuse it.
  if (error > positionTolerance_ + ReferenceCentroidDistance(k) / 8) return -100;
  // Tolerance 24, direction difference 8 and error 30 give 24 - 2 - 30 + 25 = 17. Callers accept
  // only positive values.
  return positionTolerance_ - diff / 4 - error + 25;
}

}  // namespace finger7
