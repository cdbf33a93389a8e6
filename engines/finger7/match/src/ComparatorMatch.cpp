// Placing the moving minutiae, candidate pairs, neighbourhood comparison and
// the flow of one direction.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "ComparatorWork.h"

namespace finger7 {

namespace {

int PointDistance(int dx, int dy) {
  const long long sq = 1LL * dx * dx + 1LL * dy * dy;
  return sq < kIsqrtSize ? TableSqrt(int(sq)) : int(std::sqrt(double(sq)));
}

// What the slot comparison of one pair (moving i, reference k) reads.
struct SlotPairView {
  const SideMinutia& mi;
  const SideMinutia& rk;
  int nm, nr;
  int a;  // the neighbour-distance allowance
  const std::uint8_t* cells;  // admissible neighbour pairs, rows of `stride`
  std::size_t stride;
  const std::uint8_t* movingQuality;
  const std::uint8_t* referenceQuality;
  int qik;      // quality of i + quality of k
  int linkRow;  // slotNext row of the moving side's linked slots

  bool Admitted(int mn, int rn) const {
    if (mn < 0 || rn < 0 || mn >= nm || rn >= nr) return false;
    return cells[std::size_t(mn) * stride + std::size_t(rn)] != 0;
  }
};

// Weight of the direct neighbour pair of slots h (moving) and f (reference),
// 0 or less for none; without branches, as its test rarely predicts well.
[[gnu::always_inline]] inline int DirectWeight(const SlotPairView& v, const ComparatorSlot& ms, const ComparatorSlot& rs) {
  const int diff = std::abs(int(ms.distance) - int(rs.distance));
  const bool inside = ms.index < v.nm && rs.index < v.nr;
  const std::size_t mn = inside ? ms.index : 0, rn = inside ? rs.index : 0;
  const bool direct = inside & (diff <= v.a + rs.distance / 8) & CodeMatchesDirectly(ms.code, rs.code) &
                      (v.cells[mn * v.stride + rn] != 0);
  return direct ? (v.movingQuality[mn] + v.referenceQuality[rn] + v.qik) * (v.a - diff) : 0;
}

// Weight of the linked match by the two slots' link flags (0 for none); the
// neighbour the alternative slot replaces is written back.
[[gnu::always_inline]] inline int LinkedWeight(const SlotPairView& v, const ComparatorSlot& ms, const ComparatorSlot& rs,
                                               int f, int& movingNeighbour, int& referenceNeighbour) {
  if (ms.flag == 1 && rs.flag == 0) {
    const int f2 = SlotNext(6 + v.rk.kind, f);
    if (f2 < 0) return 0;
    const ComparatorSlot& r2 = v.rk.slots[std::size_t(f2)];
    const int d2 = std::abs(int(ms.distance) - int(r2.distance));
    if (!(r2.code && r2.index < v.nr && r2.flag == 1 && d2 < v.a && CodeAlternative(ms.code, r2.code) &&
          v.Admitted(ms.index, r2.index)))
      return 0;
    referenceNeighbour = r2.index;
    return (v.movingQuality[ms.index] + v.referenceQuality[r2.index] + v.qik) * (v.a - d2);
  }
  if (ms.flag == 0 && rs.flag == 1) {
    const int h2 = SlotNext(v.linkRow, f);
    if (h2 < 0) return 0;
    const ComparatorSlot& m2 = v.mi.slots[std::size_t(h2)];
    const int d2 = std::abs(int(rs.distance) - int(m2.distance));
    if (!(m2.code && m2.index < v.nm && m2.flag == 1 && d2 < v.a && CodeAlternative(m2.code, rs.code) &&
          v.Admitted(m2.index, rs.index)))
      return 0;
    movingNeighbour = m2.index;
    return (v.movingQuality[m2.index] + v.referenceQuality[rs.index] + v.qik) * (v.a - d2);
  }
  return 0;
}

}  // namespace

void ClearCorner(std::vector<std::uint8_t>& cells, int stride, MarkedCorner& used, int rows, int columns) {
  for (int r = 0; r < used.rows; ++r)
    std::fill_n(cells.begin() + std::ptrdiff_t(r) * stride, used.columns, std::uint8_t(0));
  used = {rows, columns};
}

int KnownBlocks(const ComparisonSide& side, int colBegin, int colEnd, int rowBegin, int rowEnd) {
  colBegin = std::max(colBegin, 0), rowBegin = std::max(rowBegin, 0);
  colEnd = std::min(colEnd, side.mapColumns), rowEnd = std::min(rowEnd, side.mapRows);
  int known = 0;
  for (int row = rowBegin; row < rowEnd; ++row) {
    const std::uint8_t* cells = side.map.data() + std::size_t(row) * std::size_t(side.mapColumns);
    for (int col = colBegin; col < colEnd; ++col) known += cells[col] != 64;
  }
  return known;
}

void SidePoints::Fill(const ComparisonSide& side) {
  const SideColumns& c = side.columns;
  x = c.x, y = c.y, direction = c.direction, quality = c.quality, uncertain = c.uncertain;
}

void ComparatorWork::Grow(int n) {
  if (n <= capacity_) return;
  capacity_ = n;
  const std::size_t nn = std::size_t(n) * std::size_t(n);
  admissible_.assign(nn, 0);
  agreement_.assign(nn, 0);
  compared_.assign(nn, 0);
  admissibleUsed_ = agreementUsed_ = comparedUsed_ = {};
  placedX.assign(std::size_t(n), 0), placedY.assign(std::size_t(n), 0), placedDir.assign(std::size_t(n), 0);
  candidateOffset_.assign(std::size_t(n), 0), candidateCount_.assign(std::size_t(n), 0);
  movingUsed_.assign(std::size_t(n), -1), referenceUsed_.assign(std::size_t(n), -1);
  status_.assign(std::size_t(n), -1), referencePartner_.assign(std::size_t(n), -1);
  dominantOrder_.assign(std::size_t(n), -1);
  takenByMoving_.assign(std::size_t(n), -1), takenByReference_.assign(std::size_t(n), -1);
}

AlignmentHypothesis ComparatorWork::PlainHypothesis(const ComparisonSide& moving, const ComparisonSide& reference,
                                                    int translationLimit, int rotationLimit, bool useAngleOffset) {
  AlignmentHypothesis h;
  h.referenceX = reference.centroidX, h.referenceY = reference.centroidY;
  h.movingX = moving.centroidX, h.movingY = moving.centroidY;
  h.rotation = useAngleOffset ? Wrap360(reference.descriptor[descriptor::kOrientation] -
                                        moving.descriptor[descriptor::kOrientation])
                              : 0;
  h.scale = 1.0f;
  h.translationLimit = translationLimit, h.rotationLimit = rotationLimit;
  return h;
}

void ComparatorWork::Bind(const ComparisonSide& moving, const ComparisonSide& reference, const ComparatorSwitches& sw) {
  Grow(std::max({moving.count(), reference.count(), 1}));
  mov_ = &moving, ref_ = &reference, sw_ = sw;
  movingPoints_.Fill(moving);
  referencePoints_.Fill(reference);
  referenceByX_ = reference.columns.byX;
  referenceInTurn_ = reference.columns.directionsInTurn;
  movingSlots_ = moving.columns.movingSlots;
  referenceSlots_ = reference.columns.referenceSlots;
}

void ComparatorWork::Place(const AlignmentHypothesis& h) {
  hypothesis = h;
  const ComparisonSide& m = *mov_;
  const int n = m.count();
  if (sw_.roiOn) {
    const int w = ref_->width, ht = ref_->height;
    const int cx = w * (sw_.roi[0] + sw_.roi[2]) / 2 / 100, cy = ht * (sw_.roi[1] + sw_.roi[3]) / 2 / 100;
    roiLeft_ = w * sw_.roi[0] / 100, roiTop_ = ht * sw_.roi[1] / 100;
    roiRight_ = std::min(w * sw_.roi[2] / 100, w - 1), roiBottom_ = std::min(ht * sw_.roi[3] / 100, ht - 1);
    for (int i = 0; i < n; ++i) {
      const SideMinutia& mi = m.minutiae[std::size_t(i)];
      placedX[std::size_t(i)] = mi.x - m.centroidX + cx;
      placedY[std::size_t(i)] = mi.y - m.centroidY + cy;
      placedDir[std::size_t(i)] = mi.direction;
    }
    return;
  }
  if (h.rotation == 0 && h.scale > 0.9f && h.scale < 1.1f) {
    for (int i = 0; i < n; ++i) {
      const SideMinutia& mi = m.minutiae[std::size_t(i)];
      placedX[std::size_t(i)] = mi.x + h.referenceX - h.movingX;
      placedY[std::size_t(i)] = mi.y + h.referenceY - h.movingY;
      placedDir[std::size_t(i)] = mi.direction;
    }
    return;
  }
  for (int i = 0; i < n; ++i) {
    const SideMinutia& mi = m.minutiae[std::size_t(i)];
    const int dx = mi.x - h.movingX, dy = mi.y - h.movingY;
    const int length = int(float(PointDistance(dx, dy)) * h.scale);
    const int angle = VectorAngle(dx, dy) + h.rotation;
    placedX[std::size_t(i)] = h.referenceX + CosTimes(length, angle);
    placedY[std::size_t(i)] = h.referenceY + SinTimes(length, angle);
    placedDir[std::size_t(i)] = Wrap360(mi.direction + h.rotation);
  }
}

std::uint64_t ComparatorWork::MovingSlotsInOrder(int i, int order) const {
  const std::size_t at = std::size_t(i) * kSlotSetRows;
  const int kind = mov_->minutiae[std::size_t(i)].kind;
  if (order == kStoredOrder) return movingSlots_[at];
  if (order == (kind != 0 ? 0 : 2)) return movingSlots_[at + 1];
  if (order == (kind != 0 ? 1 : 3)) return movingSlots_[at + 2];
  return SlotsAnswering(OccupiedSlots(mov_->minutiae[std::size_t(i)]), order);
}

std::uint64_t OccupiedSlots(const SideMinutia& m) {
  std::uint64_t bits = 0;
  for (int s = 0; s < kSlots; ++s) bits |= std::uint64_t(m.slots[std::size_t(s)].code != 0) << s;
  return bits;
}

std::uint64_t SlotsAnswering(std::uint64_t occupied, int order) {
  if (order == kStoredOrder) return occupied;
  std::uint64_t bits = SlotOrderBits(order, occupied);
  for (int f = 32; f < kSlots; ++f) {
    const int h = SlotOrder(order, f);
    if (h >= 0 && (occupied >> h & 1)) bits |= std::uint64_t(1) << f;
  }
  return bits;
}

void ComparatorWork::StartCandidateMatrix(int rows, int columns) {
  // Rows of `columns` cells: the marked corner of the last use is one block.
  ClearCorner(admissible_, admissibleUsed_.columns, admissibleUsed_, rows, columns);
  admissibleStride_ = std::size_t(columns);
}

bool ComparatorWork::Admissible(int i, int k) const {
  if (i < 0 || k < 0 || i >= mov_->count() || k >= ref_->count()) return false;
  return admissible_[std::size_t(i) * admissibleStride_ + std::size_t(k)] != 0;
}

const Candidate* ComparatorWork::FindCandidate(int i, int k) const {
  if (i < 0 || i >= mov_->count()) return nullptr;
  const int begin = candidateOffset_[std::size_t(i)], end = begin + candidateCount_[std::size_t(i)];
  for (int c = begin; c < end; ++c)
    if (candidates_[std::size_t(c)].reference == k) return &candidates_[std::size_t(c)];
  return nullptr;
}

int ComparatorWork::ListNear(int x, int y, int direction, int turn, int box, const int* boxes) {
  const SidePoints& rp = referencePoints_;
  const std::size_t nr = rp.x.size();
  near_.resize(nr);
  const int* rx = rp.x.data();
  const int* ry = rp.y.data();
  const int* rd = rp.direction.data();
  int* out = near_.data();
  int n = 0;
  // Directions within a turn differ by less than 360: the circular distance
  // needs no division, and the loop no branch.
  if (direction >= 0 && direction < 360 && referenceInTurn_) {
    for (std::size_t k = 0; k < nr; ++k) {
      const int b = boxes ? boxes[k] : box, ad = std::abs(rd[k] - direction);
      out[n] = int(k);
      n += (std::abs(rx[k] - x) <= b) & (std::abs(ry[k] - y) <= b) & (std::min(ad, 360 - ad) <= turn);
    }
    return n;
  }
  for (std::size_t k = 0; k < nr; ++k) {
    const int b = boxes ? boxes[k] : box;
    if (std::abs(rx[k] - x) <= b && std::abs(ry[k] - y) <= b && AngleDistance(direction, rd[k]) <= turn) out[n++] = int(k);
  }
  return n;
}

int ComparatorWork::FindPositionCandidates() {
  const int nm = mov_->count(), nr = ref_->count();
  const int t = std::max(40, hypothesis.translationLimit), r = hypothesis.rotationLimit;
  StartCandidateMatrix(nm, nr);
  candidates_.clear();
  votes_.clear();
  const SidePoints& rp = referencePoints_;
  for (int i = 0; i < nm; ++i) {
    candidateOffset_[std::size_t(i)] = int(candidates_.size());
    const int x = placedX[std::size_t(i)], y = placedY[std::size_t(i)], d = placedDir[std::size_t(i)];
    const int listed = ListNear(x, y, d, r, t, nullptr);
    for (int l = 0; l < listed; ++l) {
      const int k = near_[std::size_t(l)];
      const int rx = rp.x[std::size_t(k)], ry = rp.y[std::size_t(k)];
      if (sw_.roiOn && (rx < roiLeft_ || rx > roiRight_ || ry < roiTop_ || ry > roiBottom_)) continue;
      Candidate c;
      c.reference = k;
      c.weight = std::int16_t(2 * t > 198 ? 100 : 2 * t - EstimateDistance(rx - x, ry - y));
      admissible_[std::size_t(i) * admissibleStride_ + std::size_t(k)] = 1;
      candidates_.push_back(c);
    }
    candidateCount_[std::size_t(i)] = int(candidates_.size()) - candidateOffset_[std::size_t(i)];
  }
  return CoverageCheck();
}

int ComparatorWork::CoverageCheck() const {
  const int nm = mov_->count();
  const int t = std::max(40, hypothesis.translationLimit);
  const int a = std::max(2, t / 12), side = 2 * a + 1;
  const int needKnown = side * side / 2;
  const int lastColumn = ref_->width / 8 - 1, lastRow = ref_->height / 8 - 1;
  int covered = 0, excusable = 0;
  for (int i = 0; i < nm; ++i) {
    if (candidateCount_[std::size_t(i)] > 0) {
      ++covered;
      continue;
    }
    if (mov_->minutiae[std::size_t(i)].quality < 22) {
      ++excusable;
      continue;
    }
    // The window's blocks inside the frame of the image.
    const int bx = placedX[std::size_t(i)] / 8, by = placedY[std::size_t(i)] / 8;
    const int known = KnownBlocks(*ref_, std::max(bx - a, 1), std::min(bx + a + 1, lastColumn), std::max(by - a, 1),
                                  std::min(by + a + 1, lastRow));
    if (known < needKnown) ++excusable;
  }
  if (covered <= 3) return -2;
  if (covered < (nm - excusable) / 2) return -3;
  return 0;
}

int ComparatorWork::SlotAgreement(int i, int k) const {
  const SideMinutia& mi = mov_->minutiae[std::size_t(i)];
  const SideMinutia& rk = ref_->minutiae[std::size_t(k)];
  const std::uint32_t pk = rk.masks.presence[0], uk = rk.masks.upper[0];
  auto d = [&](int w) {
    const std::uint32_t both = pk & mi.masks.presence[std::size_t(w)];
    const std::uint32_t differ = uk ^ mi.masks.upper[std::size_t(w)];
    return std::popcount(both & ~differ) - std::popcount(both & differ);
  };
  if (mi.kind == rk.kind) return mi.kind == 0 ? std::max({d(0), d(3), d(4)}) : d(0);
  return std::max(d(1), d(2));
}

void ComparatorWork::CompareSlots(int order, int i, int k, Admission admission, NeighbourComparison& out) const {
  const SideMinutia& mi = mov_->minutiae[std::size_t(i)];
  const SideMinutia& rk = ref_->minutiae[std::size_t(k)];
  const bool byMask = admission == Admission::kMaskAgreement;
  const SlotPairView v{mi,
                       rk,
                       mov_->count(),
                       ref_->count(),
                       allowance,
                       byMask ? agreement_.data() : admissible_.data(),
                       byMask ? std::size_t(capacity_) : admissibleStride_,
                       movingPoints_.quality.data(),
                       referencePoints_.quality.data(),
                       mi.quality + rk.quality,
                       order == kStoredOrder ? 6 + mi.kind : order};
  // The reference's non-empty slots in slot order; those the moving minutia
  // has no slot for count as without counterpart, the rest are compared.
  const std::uint64_t referenceSlots = referenceSlots_[std::size_t(k)];
  const std::uint64_t movingSlots = MovingSlotsInOrder(i, order);
  // Counters in locals: the list's stores cannot alias them.
  int matched = 0, unmatched = 0;
  const int withoutCounterpart = rk.slotCount - rk.nonEmptyCount + std::popcount(referenceSlots & ~movingSlots);
  std::vector<WeightedPair>& list = out.list;
  list.clear();
  out.slotCount = rk.slotCount;
  long long sum = 0;
  for (std::uint64_t left = referenceSlots & movingSlots; left; left &= left - 1) {
    const int f = std::countr_zero(left);
    const int h = order == kStoredOrder ? f : SlotOrder(order, f);
    const ComparatorSlot& ms = mi.slots[std::size_t(h)];
    const ComparatorSlot& rs = rk.slots[std::size_t(f)];
    int movingNeighbour = ms.index, referenceNeighbour = rs.index;
    int weight = DirectWeight(v, ms, rs);
    if (weight <= 0) weight = LinkedWeight(v, ms, rs, f, movingNeighbour, referenceNeighbour);
    if (byMask) weight /= 8;  // weight >= 0 here
    if (weight > 0) {
      list.push_back({weight, movingNeighbour, referenceNeighbour});
      sum += weight;
      ++matched;
    } else if (++unmatched > 6 && matched < 2) {
      // Clearly unmatched: the comparison stops here.
      out.matched = 0, out.withoutCounterpart = 0, out.average = 0;
      list.clear();
      out.unmatched = 16;
      return;
    }
  }
  out.matched = matched, out.unmatched = unmatched, out.withoutCounterpart = withoutCounterpart;
  const int both = matched + unmatched;
  out.average = both ? sum * matched / both : 0;
}

std::array<int, 2> SlotOrdersFor(const SideMinutia& mi, const SideMinutia& rk, int& count) {
  if (mi.kind == rk.kind) {
    count = 1;
    return {kStoredOrder, kStoredOrder};
  }
  count = 2;
  return mi.kind != 0 ? std::array<int, 2>{0, 1} : std::array<int, 2>{2, 3};
}

const NeighbourComparison& ComparatorWork::BetterOrder(int i, int k, Admission admission) {
  int count = 0;
  const auto orders = SlotOrdersFor(mov_->minutiae[std::size_t(i)], ref_->minutiae[std::size_t(k)], count);
  CompareSlots(orders[0], i, k, admission, slotsBest_);
  if (count == 2) {
    CompareSlots(orders[1], i, k, admission, slotsSecond_);
    if (slotsSecond_.average > slotsBest_.average) std::swap(slotsBest_, slotsSecond_);
  }
  return slotsBest_;
}

int ComparatorWork::CompareNeighbourhoods() {
  const int nm = mov_->count();
  const int q = nm < 11 ? 2 : 1;
  for (int i = 0; i < nm; ++i) {
    const int begin = candidateOffset_[std::size_t(i)], end = begin + candidateCount_[std::size_t(i)];
    for (int c = begin; c < end; ++c) VoteForCandidate(i, candidates_[std::size_t(c)], q);
    MoveRemovedBehind(i, begin, end);
  }
  return CoverageCheck();
}

void ComparatorWork::VoteForCandidate(int i, Candidate& cand, int q) {
  const int k = cand.reference;
  cand.remove = false;
  cand.voteBegin = cand.voteEnd = int(votes_.size());
  if (prefilter && SlotAgreement(i, k) <= 2) return;
  const SideMinutia& mi = mov_->minutiae[std::size_t(i)];
  const SideMinutia& rk = ref_->minutiae[std::size_t(k)];
  NeighbourComparison& cmp = slotsBest_;
  BetterOrder(i, k, Admission::kCandidateMatrix);
  int u = cmp.unmatched;
  const int m = cmp.matched;
  cand.slotsMatched = std::int16_t(m), cand.slotsUnmatched = std::int16_t(u);
  if (m < 1 || 3 * m < u) {
    cand.remove = true;
    return;
  }
  StableSortByWeight(cmp.list, sortScratch_);
  TakeNeighbourPairs(cmp.list, u);
  const int e = cmp.slotCount - cmp.withoutCounterpart - u;
  const int grow = int(std::floor(double((16 * e + cmp.withoutCounterpart) * (mi.quality + rk.quality)) / 8));
  cand.weight = std::int16_t(cand.weight + grow);
  if (3 * e < u) {
    cand.remove = true;
  } else if (e >= u - q) {
    for (const WeightedPair& p : taken_) {
      if (int(votes_.size()) >= kMaxVotes) break;
      votes_.push_back({std::int32_t(i * capacity_ + k), p.moving, p.reference, p.weight * e});
    }
    cand.voteEnd = int(votes_.size());
  }
}

// The matched neighbour pairs, heaviest first, into taken_: a pair equal to
// a taken one adds its weight to it, one sharing a neighbour with a taken
// one counts as unmatched.
void ComparatorWork::TakeNeighbourPairs(const std::vector<WeightedPair>& matched, int& unmatched) {
  // Taken pairs share no minutia, so each neighbour names one taken pair at
  // most: its index in the marks (-1 for none), cleared again at the end.
  std::vector<WeightedPair>& taken = taken_;
  taken.clear();
  for (const WeightedPair& p : matched) {
    const int byMoving = takenByMoving_[std::size_t(p.moving)];
    if (byMoving >= 0 && taken[std::size_t(byMoving)].reference == p.reference) {
      taken[std::size_t(byMoving)].weight += p.weight;
      continue;
    }
    if (byMoving >= 0 || takenByReference_[std::size_t(p.reference)] >= 0) {
      ++unmatched;
      continue;
    }
    takenByMoving_[std::size_t(p.moving)] = takenByReference_[std::size_t(p.reference)] = int(taken.size());
    taken.push_back(p);
  }
  for (const WeightedPair& t : taken) takenByMoving_[std::size_t(t.moving)] = takenByReference_[std::size_t(t.reference)] = -1;
}

// Kept candidates first, in their order; the removed ones keep their data
// and follow in theirs (a stable partition without its buffer).
void ComparatorWork::MoveRemovedBehind(int i, int begin, int end) {
  removed_.clear();
  // Kept ones before the first removed and removed ones after the last kept
  // are in place already; only the span between moves.
  int kept = begin, last = end;
  while (kept < end && !candidates_[std::size_t(kept)].remove) ++kept;
  while (last > kept && candidates_[std::size_t(last - 1)].remove) --last;
  for (int c = kept; c < last; ++c) {
    if (candidates_[std::size_t(c)].remove) removed_.push_back(candidates_[std::size_t(c)]);
    else candidates_[std::size_t(kept++)] = candidates_[std::size_t(c)];
  }
  std::copy(removed_.begin(), removed_.end(), candidates_.begin() + kept);
  candidateCount_[std::size_t(i)] = kept - begin;
}

void ComparatorWork::RunDirection(const ComparisonSide& moving, const ComparisonSide& reference,
                                  const ComparatorSwitches& sw, const AlignmentHypothesis& plain, bool firstDirection) {
  Bind(moving, reference, sw);
  firstDirection_ = firstDirection;
  Place(plain);
  prefilter = true;
  allowance = ref_->period() * 5 / 8;
  const bool highQuality = sw_.matchKind == 1 && mov_->descriptor[descriptor::kQuality] > 70 &&
                           ref_->descriptor[descriptor::kQuality] > 70 && firstDirection && !sw_.latentSwitch;
  if (highQuality) {
    seedLimit = 4;
    GrowHighQuality();
  } else {
    seedLimit = 6;
    if (FindPositionCandidates() >= 0 && CompareNeighbourhoods() >= 0) GrowNormal();
  }
  Refine();
}

void ComparatorWork::Refine() {
  if (bestScore_ < 30 || bestPairs_.empty()) return;
  for (const BestPair& p : bestPairs_)
    if (p.moving < 0 || p.moving >= mov_->count() || p.reference < 0 || p.reference >= ref_->count()) return;
  double mx = 0, my = 0, rx = 0, ry = 0;
  for (const BestPair& p : bestPairs_) {
    const SideMinutia& m = mov_->minutiae[std::size_t(p.moving)];
    const SideMinutia& r = ref_->minutiae[std::size_t(p.reference)];
    mx += m.x, my += m.y, rx += r.x, ry += r.y;
  }
  const double n = double(bestPairs_.size());
  mx /= n, my /= n, rx /= n, ry /= n;
  const double pi = std::acos(-1.0);
  std::vector<double> diffs;
  double movingSum = 0, referenceSum = 0;
  for (const BestPair& p : bestPairs_) {
    const SideMinutia& m = mov_->minutiae[std::size_t(p.moving)];
    const SideMinutia& r = ref_->minutiae[std::size_t(p.reference)];
    const double dm = Hypot(m.x - mx, m.y - my), dr = Hypot(r.x - rx, r.y - ry);
    movingSum += dm, referenceSum += dr;
    if (dm <= 25 || dr <= 25) continue;
    double d = std::atan2(r.y - ry, r.x - rx) - std::atan2(m.y - my, m.x - mx);
    while (d > pi) d -= 2 * pi;
    while (d < -pi) d += 2 * pi;
    diffs.push_back(d);
  }
  int rotation = 0;
  if (!diffs.empty()) {
    const auto outside = std::count_if(diffs.begin(), diffs.end(), [&](double d) { return std::abs(d) >= pi / 2; });
    double sum = 0;
    for (double d : diffs) sum += outside <= 1 ? d : (d < 0 ? d + 2 * pi : d);
    rotation = Wrap360(int(sum / double(diffs.size()) * 180 / pi));
  }
  const double ratio = movingSum > 0 ? referenceSum / movingSum : 1.0;
  AlignmentHypothesis h;
  h.referenceX = int(rx), h.referenceY = int(ry), h.movingX = int(mx), h.movingY = int(my);
  h.rotation = rotation;
  h.scale = float((ratio + double(ref_->period()) / double(mov_->period())) / 2);
  h.translationLimit = 50, h.rotationLimit = 42;
  Place(h);
  prefilter = false;
  seedLimit = 6;
  RefineCandidates();
  if (CoverageCheck() >= 0 && CompareNeighbourhoods() >= 0) GrowNormal();
}

void ComparatorWork::RefineCandidates() {
  const int nm = mov_->count(), nr = ref_->count();
  const int f = hypothesis.translationLimit + 10, unit = std::max(1, ref_->period() / 8);
  StartCandidateMatrix(nm, nr);
  candidates_.clear();
  votes_.clear();
  const SidePoints& rp = referencePoints_;
  std::vector<int>& reach = reach_;
  reach.resize(std::size_t(nr));
  for (int k = 0; k < nr; ++k)
    reach[std::size_t(k)] = f + EstimateDistance(rp.x[std::size_t(k)] - hypothesis.referenceX,
                                                 rp.y[std::size_t(k)] - hypothesis.referenceY);
  for (int i = 0; i < nm; ++i) {
    candidateOffset_[std::size_t(i)] = int(candidates_.size());
    const int x = placedX[std::size_t(i)], y = placedY[std::size_t(i)], direction = placedDir[std::size_t(i)];
    // The distance estimate is never below the larger component: the box of
    // each reach goes first.
    const int listed = ListNear(x, y, direction, hypothesis.rotationLimit, 0, reach.data());
    for (int l = 0; l < listed; ++l) {
      const int k = near_[std::size_t(l)];
      const int d = EstimateDistance(rp.x[std::size_t(k)] - x, rp.y[std::size_t(k)] - y);
      if (d > reach[std::size_t(k)]) continue;
      Candidate c;
      c.reference = k;
      c.weight = std::int16_t((2 * f / unit - d / unit) * 16);
      admissible_[std::size_t(i) * admissibleStride_ + std::size_t(k)] = 1;
      candidates_.push_back(c);
    }
    candidateCount_[std::size_t(i)] = int(candidates_.size()) - candidateOffset_[std::size_t(i)];
  }
}

}  // namespace finger7
