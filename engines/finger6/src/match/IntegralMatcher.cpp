/*
 * Keeps a table of built template records and compares a probe with them one by one, stopping at
 * the first that yields an alignment hypothesis. Each comparison works on two sides, A for the
 * template and B for the probe, whose slots, counts, classes and polar entries are shared by the
 * steps through members. Tolerances and scale come first, then the polar tables, then rewrites
 * that bring both sides into comparable shapes, and last a choice of pairing by the whorls and
 * cores left. The order matters because each step reads what the ones before it wrote. Edited
 * slots are restored before a comparison returns, while the hypotheses stay in the object.
 */
#include "finger6/match/IntegralMatcher.h"

#include <algorithm>

#include "IntegralGeometry.h"

namespace finger6 {

using integral::mod360;
using integral::pointWord;

IntegralMatcher::IntegralMatcher() : table_(std::make_unique<std::array<SingularPointRecord, kTableSize>>()) {}

// Builds straight into the next free table entry. The count grows only on success, so after a
// failure the cleared entry is used again by the next call.
int IntegralMatcher::addIntegralTemplate(std::span<const std::uint8_t> payload) {
  if (loadedCount_ >= kMaxLoaded) return kTableFull;
  SingularPointRecord& record = (*table_)[static_cast<std::size_t>(loadedCount_)];
  if (const int code = buildSingularRecord(payload, record); code != 0) {
    record = SingularPointRecord{};
    return code;
  }
  record[ir::kLoadedMark] = 1;
  ++loadedCount_;
  return 0;
}

// Returns 1 on the first template with a hypothesis, 0 when none has one or the table is empty,
// and the build code when the payload cannot be turned into a record. The payload is built before
// the empty check, so a bad one is reported even with no templates.
int IntegralMatcher::matchIntegral(std::span<const std::uint8_t> payload) {
  if (const int code = buildSingularRecord(payload, b_.slot); code != 0) return code;
  if (loadedCount_ == 0) return 0;
  probe_ = b_.slot;
  for (int k = 0; k < loadedCount_; ++k) {
    a_.slot = (*table_)[static_cast<std::size_t>(k)];
    // Both slots are filled again for each template, because a comparison edits them in place.
    b_.slot = probe_;
    if (findIntegralHypotheses() >= 1) return 1;
  }
  return 0;
}

PlanePoint IntegralMatcher::point(const SingularPointRecord& r, int first, int k) {
  return {pointWord(r, first, k, 0), pointWord(r, first, k, 1)};
}

PlanePoint IntegralMatcher::reference(const SingularPointRecord& r) { return {r[sr::kReferenceX], r[sr::kReferenceY]}; }

PolarEntry IntegralMatcher::entryOf(const SingularPointRecord& r, int first, int k) const {
  return integral::polarEntry(point(r, first, k), pointWord(r, first, k, sr::kPointDirection), reference(r),
                              r[sr::kOrientation], scale_);
}

void IntegralMatcher::addHypothesis(PlanePoint a, PlanePoint b, std::int32_t rotation, float scale,
                                    std::int32_t distanceTolerance, std::int32_t directionTolerance) {
  // Once the list is full, further hypotheses are dropped without a signal to the caller.
  if (hypothesisCount_ >= kMaxHypotheses) return;
  hypotheses_[static_cast<std::size_t>(hypothesisCount_++)] =
      AlignmentHypothesis{a.x, a.y, b.x, b.y, rotation, scale, distanceTolerance, directionTolerance};
}

namespace {

bool noSingularPoint(const IntegralSide& s) { return s.whorls == 0 && s.cores == 0 && s.deltas == 0; }
bool nearOrigin(const SingularPointRecord& r) { return r[sr::kReferenceX] < 20 && r[sr::kReferenceY] < 20; }

// The period of the print's first singular point blended with its ridge
// period, in 50..136.
std::int32_t scalePeriod(const IntegralSide& s) {
  const SingularPointRecord& r = s.slot;
  const std::int32_t ridge = r[sr::kRidgePeriod];
  const std::int32_t local = s.whorls != 0 ? r[ir::kWhorlPeriod]
                             : s.cores != 0 ? pointWord(r, sr::kCores, 0, sr::kPointRidge)
                                            : ridge;
  // A local period outside 50..136 is ignored in favour of the ridge period. With local 80 and
  // ridge 90 the blend is 27.2 + 60.3 = 87.5, truncated to 87.
  std::int32_t v = local >= 50 && local <= 136 ? static_cast<std::int32_t>(0.34 * local + 0.67 * ridge) : ridge;
  if (v < 50 || v > 136) v = ridge;
  // The clamp also keeps the divisor in computeScale() away from zero.
  return std::clamp(v, 50, 136);
}

}  // namespace

// Must run before fillPolarTables(), since entryOf() multiplies distances by scale_.
void IntegralMatcher::computeScale() { scale_ = static_cast<float>(scalePeriod(b_)) / static_cast<float>(scalePeriod(a_)); }

void IntegralMatcher::fillPolarTables() {
  for (IntegralSide* s : {&a_, &b_}) {
    // Entries beyond the current counts are reset, so nothing from the previous template's
    // comparison stays behind.
    s->coreEntries = {};
    s->deltaEntries = {};
    for (int k = 0; k < std::min(s->cores, 3); ++k) s->coreEntries[static_cast<std::size_t>(k)] = entryOf(s->slot, sr::kCores, k);
    for (int k = 0; k < std::min(s->deltas, 3); ++k)
      s->deltaEntries[static_cast<std::size_t>(k)] = entryOf(s->slot, sr::kDeltas, k);
  }
}

// Runs the rewrites on whichever side needs them to resemble the other. The conditions read the
// counts again after each step, because a rewrite may already have changed them.
void IntegralMatcher::normalise() {
  IntegralSide &A = a_, &B = b_;
  // A whorl against several cores: B's cores may be one whorl; a whorl
  // against a single core may be a loop core next to its delta.
  if (A.whorls != 0) {
    if (B.cores >= 2) foldCoresIntoWhorl(B);
    // B.whorls is tested here because the fold just above may have given B a whorl, and then A
    // keeps its own.
    if (A.whorls != 0 && A.deltas > 0 && B.whorls == 0 && B.cores == 1) whorlToCoreTowardsDelta(A);
  }
  if (A.whorls == 0 && A.cores == 1 && A.deltas == 1 && B.whorls == 0 && B.cores == 0 && B.deltas == 0 &&
      (B.classes & kArchField) != 0)
    archTest(A);

  // A's cores against B's whorl; B's whorl may be a loop core next to its
  // delta. Several cores of A against no whorl go straight on.
  bool archAndDeltaTests = true;
  if (A.cores >= 2 && B.whorls != 0) foldCoresIntoWhorl(A);
  if (B.whorls != 0 && B.deltas >= 1) {
    if (A.whorls == 0) {
      if (A.cores == 1) whorlToCoreTowardsDelta(B);
    } else {
      archAndDeltaTests = false;
    }
  }
  if (archAndDeltaTests && A.whorls == 0) {
    if (A.cores == 0 && A.deltas == 0 && B.whorls == 0 && B.cores == 1 && B.deltas == 1 && (A.classes & kArchField) != 0)
      archTest(B);
    if (A.whorls == 0 && A.cores == 1 && A.deltas == 1) coreTowardsDeltaTest(A);
  }

  const bool whorlA = A.whorls != 0;
  // At most one of these last two conversions happens: this one needs a whorl in A, the next one
  // needs A to have none.
  if (A.whorls != 0 && A.cores == 0 && B.whorls == 0 && B.cores == 1 && (B.slot[ir::kClassSet] & kWhorlField) != 0)
    coreToWhorlCentre(B);
  if (B.whorls != 0 && B.cores == 0 && !whorlA && A.cores == 1 && (A.slot[ir::kClassSet] & kWhorlField) != 0)
    coreToWhorlCentre(A);
}

// Returns the number of hypotheses, or -1 when there are none, so 0 is never returned.
int IntegralMatcher::findIntegralHypotheses() {
  IntegralSide &A = a_, &B = b_;
  startComparison();
  widenTolerances();
  computeScale();
  fillPolarTables();
  normalise();

  for (std::int32_t field : {kArchField, kLoopAwayField, kLoopBackField, kWhorlField})
    if ((A.classes & field) != 0) A.classes |= field;
  // Tested after normalise(), which may add or replace class bits. Sides with no class in common
  // are given up before any pairing is tried.
  if ((A.classes & B.classes) == 0) {
    A.restore();
    B.restore();
    return -1;
  }
  if (((A.classes | B.classes) & kArchField) != 0) {
    T_ = std::max(T_, 38);
    D_ = std::max(D_, 40);
  }
  // Has to follow the rewrites, as they change the counts and can move the reference point.
  completeSides();
  for (Pairing& p : pairings_) p.clear();
  pairingCount_ = 0;

  decide();

  if (hypothesisCount_ > 0)
    for (int k = 0; k < hypothesisCount_; ++k) {
      float& s = hypotheses_[static_cast<std::size_t>(k)].scale;
      // Averages the hypothesis scale with 1 and applies the period ratio. A scale of 1.1 with
      // scale_ 0.9 gives (0.99 + 0.9) / 2 = 0.945, and a scale of 1 gives scale_ itself.
      s = (s * scale_ + scale_) * 0.5f;
    }
  A.restore();
  B.restore();
  return hypothesisCount_ > 0 ? hypothesisCount_ : -1;
}

// Slacks, the rotation between the records, the records' tolerances and
// the sides' singular-point counts.
void IntegralMatcher::startComparison() {
  IntegralSide &A = a_, &B = b_;
  radialSlack_ = 5 * B.slot[sr::kRidgePeriod] / 8;
  directionSlack_ = pairDirectionSlack_ = 38;
  A.savedFlag = B.savedFlag = false;
  hypothesisCount_ = 0;
  // Turn from A to B: orientations 350 in A and 10 in B give -340, which mod360 makes 20.
  R_ = mod360(B.slot[sr::kOrientation] - A.slot[sr::kOrientation]);
  // Both starting tolerances are taken from the probe's record alone; later steps adjust them.
  D_ = B.slot[ir::kDisplacementTolerance];
  T_ = B.slot[ir::kRotationTolerance];
  for (IntegralSide* s : {&A, &B}) {
    // Working copies of the slot's counts and classes. A rewrite has to change both, since later
    // steps read from either.
    s->whorls = s->slot[sr::kWhorlCount];
    s->cores = s->slot[sr::kCoreCount];
    s->deltas = s->slot[sr::kDeltaCount];
    s->classes = s->slot[ir::kClassSet];
  }
}

// Wider tolerances where the reference points say little.
void IntegralMatcher::widenTolerances() {
  IntegralSide &A = a_, &B = b_;
  // Sparse prints: without singular points the reference point means little.
  const bool emptyA = noSingularPoint(A) && nearOrigin(A.slot), emptyB = noSingularPoint(B) && nearOrigin(B.slot);
  auto archOnlyNearEdge = [](const IntegralSide& s) {
    // An empty class set passes too, as only bits other than the arch bit are ruled out.
    return (s.classes & ~kArchField) == 0 && s.slot[sr::kReferenceX] < 20;
  };
  if ((emptyA || emptyB) && (archOnlyNearEdge(A) || archOnlyNearEdge(B))) {
    D_ = std::max(D_, 260);
    T_ = std::max(T_, 40);
    for (IntegralSide* s : {&A, &B})
      if (nearOrigin(s->slot)) {
        // Saved before the edit so that restore() can bring back the real reference point. The
        // polar tables are filled later and so measure from the middle of the print.
        s->save();
        s->slot[sr::kReferenceX] = s->slot[sr::kWidth] / 2;
        s->slot[sr::kReferenceY] = s->slot[sr::kHeight] / 2;
      }
  } else if (nearOrigin(A.slot) || nearOrigin(B.slot)) {
    if (noSingularPoint(A)) {
      T_ = 180;
      D_ = 300;
    } else {
      D_ = std::max(D_, 250);
      // Rotation tolerances below 60 jump to 80, while those from 60 up stay as they are.
      if (T_ < 60) T_ = 80;
    }
  }
  D_ = std::max(D_, radialSlack_);
  // When a side has neither whorl nor core the floor is half as wide again: a ridge period of 72
  // gives a slack of 45 and a floor of 67.
  if ((A.whorls == 0 && A.cores == 0) || (B.whorls == 0 && B.cores == 0)) D_ = std::max(D_, 3 * radialSlack_ / 2);
  T_ = std::max(T_, 33);
}

// Whether each side has the singular points of its class, and which of its
// deltas is the reference point.
void IntegralMatcher::completeSides() {
  IntegralSide &A = a_, &B = b_;
  const bool bothWhorlClass = (A.classes & kWhorlField) != 0 && (B.classes & kWhorlField) != 0;
  for (IntegralSide* s : {&A, &B}) {
    // Two whorl-class prints need a whorl or two cores, plus two deltas. Otherwise one whorl or
    // core and one delta are enough.
    s->complete = bothWhorlClass ? (s->whorls != 0 || s->cores >= 2) && s->deltas >= 2
                                 : (s->whorls != 0 || s->cores >= 1) && s->deltas >= 1;
    // Stays -1 unless a delta has exactly the reference coordinates; the first such delta wins.
    s->refDelta = -1;
    for (int k = 0; k < std::min(s->deltas, 3); ++k)
      if (pointWord(s->slot, sr::kDeltas, k, 0) == s->slot[sr::kReferenceX] &&
          pointWord(s->slot, sr::kDeltas, k, 1) == s->slot[sr::kReferenceY]) {
        s->refDelta = k;
        break;
      }
  }
}

// Chooses the pairing by whorls first, then by cores. A result of 0 without a hypothesis leads to
// the default at the end, while kNone rules it out.
void IntegralMatcher::decide() {
  const IntegralSide &A = a_, &B = b_;
  constexpr int kNone = -2;  // no hypothesis, no default
  int result = kNone;
  if (A.whorls != 0) {
    const bool whorlClassB = (B.classes & kWhorlField) != 0 && B.cores == 0;
    if (A.cores == 1) {
      if (B.whorls != 0)
        result = B.cores == 1 && !strictCoreTest(0, 0) ? kNone : verify(1);
      else if (whorlClassB)
        result = verify(1);
    } else if (B.whorls != 0) {
      result = verify(1);
    } else if (whorlClassB) {
      result = verify(0);
    }
  } else if (B.whorls != 0) {
    if ((A.classes & kWhorlField) != 0 && A.cores == 0) result = verify(0);
  } else if (A.cores == 3 || B.cores == 3) {
    const int found = A.cores == 3 ? enumerateThreeCoresA() : enumerateThreeCoresB();
    // Finding no pairing still leads to verification unless both sides are complete. A negative
    // count leaves the result at kNone.
    if (found > 0 || (found == 0 && !(A.complete && B.complete))) result = verify(1);
  } else if (A.cores == 2 && B.cores == 2) {
    result = twoCorePairing();
  } else if (A.cores == 0 || B.cores == 0) {
    result = verify(0);
  } else {
    // Reached with no whorls, at least one core on each side, no side with three and not two on
    // both, such as one core against two.
    result = oneCorePairing();
  }
  // The default lays one reference point on the other, turned by R_, with both tolerances at least
  // 60. Its scale of 1 becomes scale_ in findIntegralHypotheses().
  if (result == 0 && hypothesisCount_ == 0)
    addHypothesis(reference(A.slot), reference(B.slot), R_, 1.0f, std::max(D_, 60), std::max(T_, 60));
}

}  // namespace finger6
