// Pairing of the two prints' cores and deltas and the checks of candidate
// superpositions, which write the accepted ones as hypotheses.
#include <algorithm>
#include <cstdlib>

#include "IntegralGeometry.h"
#include "finger6/match/IntegralMatcher.h"

namespace finger6 {

using integral::angularTolerance;
using integral::mod360;
using integral::pointWord;
using integral::signedAngle;

namespace {

// A core pair agrees in distance (strict only), in polar angle and in
// direction once the polar-angle turn is applied.
bool coreTest(const PolarEntry& a, const PolarEntry& b, std::int32_t T, std::int32_t radialSlack, bool strict) {
  // The strict test also limits the distance gap: with b at 80 and radialSlack 10, up to 20 + 10 +
  // 15 = 45 passes. Its angle bounds are wider than the loose ones, 3/2 of the tolerance against 1
  // for the polar angle and 3/2 of T against 9/8 for the direction.
  if (strict && std::abs(a.distance - b.distance) > b.distance / 4 + radialSlack + 15) return false;
  const std::int32_t tolerance = angularTolerance(a.distance, b.distance, T);
  if (foldedDifference(b.polarAngle, a.polarAngle) > (strict ? 3 * tolerance / 2 : tolerance)) return false;
  // Two cores that both lie on the reference point have no meaningful polar angle, so the turn
  // counts as 0 and their directions are still compared. In other cases a tolerance of 100 or more
  // makes the turn too vague, and the pair passes without the direction test.
  const bool bothAtReference = a.distance == 0 && b.distance == 0;
  if (tolerance >= 100 && !bothAtReference) return true;
  const std::int32_t turn = bothAtReference ? 0 : b.polarAngle - a.polarAngle;
  return foldedDifference(mod360(a.relDirection + turn), b.relDirection) <= (strict ? 3 * T / 2 : T / 8 + T);
}

std::int32_t directionWord(const SingularPointRecord& r, int first, int k) {
  return pointWord(r, first, k, sr::kPointDirection);
}

PlanePoint placed(const PolarEntry& e) { return {scaledCos(e.distance, e.polarAngle), scaledSin(e.distance, e.polarAngle)}; }

}  // namespace

bool IntegralMatcher::strictCoreTest(int i, int j) const {
  return coreTest(a_.coreEntries[static_cast<std::size_t>(i)], b_.coreEntries[static_cast<std::size_t>(j)], T_,
                  radialSlack_, true);
}

bool IntegralMatcher::looseCoreTest(int i, int j) const {
  return coreTest(a_.coreEntries[static_cast<std::size_t>(i)], b_.coreEntries[static_cast<std::size_t>(j)], T_,
                  radialSlack_, false);
}

bool IntegralMatcher::pairOfPairs(int a1, int b1, int a2, int b2) const {
  // Pairs that keep their index on both prints must pass the strict test; once an index shifts,
  // both pairs get the loose one.
  if (a1 == b1 && a2 == b2) return strictCoreTest(a1, b1) && strictCoreTest(a2, b2);
  return looseCoreTest(a1, b1) && looseCoreTest(a2, b2);
}

void IntegralMatcher::addPairing(std::initializer_list<std::array<std::int32_t, 2>> pairs) {
  if (pairingCount_ >= kMaxPairings) return;
  Pairing& p = pairings_[static_cast<std::size_t>(pairingCount_++)];
  p.clear();
  std::copy(pairs.begin(), pairs.end(), p.pairs.begin());
}

// Returns 0 when B has no core to compare, -1 when no combination fits, and otherwise the pairing
// count. With two cores in B, core 0 of A stays fixed on core 0 of B; with three, only the
// identity and the swap of 1 and 2 are tried.
int IntegralMatcher::enumerateThreeCoresA() {
  if (b_.cores == 0) return 0;
  if (b_.cores == 1) {
    for (int i = 0; i < 3; ++i)
      if (looseCoreTest(i, 0)) addPairing({{i, 0}});
  } else if (b_.cores == 2) {
    if (pairOfPairs(0, 0, 1, 1)) addPairing({{0, 0}, {1, 1}});
    if (pairOfPairs(0, 0, 2, 1)) addPairing({{0, 0}, {2, 1}});
  } else {
    if (strictCoreTest(0, 0) && strictCoreTest(1, 1) && strictCoreTest(2, 2)) addPairing({{0, 0}, {1, 1}, {2, 2}});
    if (strictCoreTest(0, 0) && strictCoreTest(1, 2) && strictCoreTest(2, 1)) addPairing({{0, 0}, {1, 2}, {2, 1}});
  }
  return pairingCount_ > 0 ? pairingCount_ : -1;
}

int IntegralMatcher::enumerateThreeCoresB() {
  if (a_.cores == 0) return 0;
  if (a_.cores == 1) {
    for (int j = 0; j < 3; ++j)
      if (looseCoreTest(0, j)) addPairing({{0, j}});
  } else {
    // Each row reads A index, B index, A index, B index. The first three rows lay A's cores in
    // order over B's pairs 0-1, 0-2 and 1-2; the last three swap A's cores over the same pairs.
    static constexpr int kPairsOfPairs[6][4] = {{0, 0, 1, 1}, {0, 0, 1, 2}, {0, 1, 1, 2},
                                                {1, 0, 0, 1}, {1, 0, 0, 2}, {1, 1, 0, 2}};
    for (const auto& q : kPairsOfPairs)
      if (pairOfPairs(q[0], q[1], q[2], q[3])) addPairing({{q[0], q[1]}, {q[2], q[3]}});
  }
  return pairingCount_ > 0 ? pairingCount_ : -1;
}

int IntegralMatcher::twoCorePairing() {
  if (strictCoreTest(0, 0) && strictCoreTest(1, 1)) addPairing({{0, 0}, {1, 1}});
  if (looseCoreTest(0, 1) && looseCoreTest(1, 0)) addPairing({{0, 1}, {1, 0}});
  return pairingCount_ == 0 ? -1 : verify(1);
}

int IntegralMatcher::oneCorePairing() {
  if (a_.cores < b_.cores) {
    if (strictCoreTest(0, 0))
      addPairing({{0, 0}});
    else if (looseCoreTest(0, 1))
      addPairing({{0, 1}});
  } else if (a_.cores == b_.cores) {
    if (strictCoreTest(0, 0)) addPairing({{0, 0}});
    // With equal core counts and both prints complete, a failed core pair is final. Otherwise
    // verify gets mode 0 and works from the deltas.
    if (a_.complete && b_.complete && pairingCount_ == 0) return -1;
  } else {
    if (strictCoreTest(0, 0))
      addPairing({{0, 0}});
    else if (looseCoreTest(1, 0))
      addPairing({{1, 0}});
  }
  return verify(pairingCount_ > 0 ? 1 : 0);
}

// Chooses the anchor for the delta checks. Mode 0, or a refDelta set on either side, anchors on
// the deltas themselves; without any pairing the reference points serve; otherwise the first core
// pair of each pairing does.
int IntegralMatcher::verify(int mode) {
  if (a_.refDelta >= 0 || b_.refDelta >= 0 || mode == 0) return deltaAnchoredCheck();
  if (pairingCount_ == 0) return deltaCheck(reference(a_.slot), reference(b_.slot), 0, 1.0f, D_, T_);
  bool answered = false;
  for (int k = 0; k < pairingCount_; ++k) {
    const auto [i, j] = pairings_[static_cast<std::size_t>(k)].pairs[0];
    if (i < 0 || j < 0) continue;
    const std::int32_t rotation =
        mod360(directionWord(b_.slot, sr::kCores, j) - directionWord(a_.slot, sr::kCores, i));
    // An R_ of 0 limits the rotation to 3 * T_ / 2: with T_ 20, a turn of 330 folds to 30 and
    // still passes.
    if (R_ == 0 && foldedDifference(rotation, 0) > 3 * T_ / 2) continue;
    const PlanePoint a = point(a_.slot, sr::kCores, i), b = point(b_.slot, sr::kCores, j);
    const int r = deltaCheck(a, b, rotation, 1.0f, D_, directionSlack_);
    answered |= r >= 0;
    // Zero means the deltas gave no verdict, so the core pair alone makes the hypothesis. For a
    // positive result deltaCheck has already added its own, and adding here would repeat it.
    if (r == 0) addHypothesis(a, b, rotation, 1.0f, radialSlack_, pairDirectionSlack_);
  }
  if (hypothesisCount_ > 0) return 1;
  return answered ? 0 : -1;
}

bool IntegralMatcher::framePairTest(int i, int j, std::int32_t distanceSlack, std::int32_t rotationSlack) const {
  const PolarEntry &a = frameA_[static_cast<std::size_t>(i)], &b = frameB_[static_cast<std::size_t>(j)];
  if (std::abs(a.distance - b.distance) > std::max(distanceSlack, 65)) return false;
  const std::int32_t bound = angularTolerance(a.distance, b.distance, rotationSlack);
  if (foldedDifference(b.polarAngle, a.polarAngle) > bound) return false;
  if (a.relDirection > 0 && b.relDirection > 0 && bound < 240)
    return foldedDifference(mod360(b.polarAngle - a.polarAngle + a.relDirection), b.relDirection) <=
           pairDirectionSlack_ + pairDirectionSlack_ / 4;
  return true;
}

// Compares the angle between two deltas, as seen from the anchor, on both prints. A's at 100 and
// 220 give -120, B's at 110 and 240 give -130; the gap of 10 passes with a slack of 20 + 5.
bool IntegralMatcher::frameTurnAgrees(int i1, int j1, int i2, int j2) const {
  const auto at = [](const PolarTable& t, int k) -> const PolarEntry& { return t[static_cast<std::size_t>(k)]; };
  const std::int32_t turnA = signedAngle(at(frameA_, i1).polarAngle - at(frameA_, i2).polarAngle);
  const std::int32_t turnB = signedAngle(at(frameB_, j1).polarAngle - at(frameB_, j2).polarAngle);
  return std::abs(turnB - turnA) <= pairDirectionSlack_ + pairDirectionSlack_ / 4;
}

// Measures the two deltas against each other: the difference of their directions, their distance,
// and the line between them relative to each direction. A common rotation leaves these values
// unchanged, so the turn between the prints need not be known here. Unless all four directions are
// above 0, only the distance counts.
bool IntegralMatcher::frameGeometry(int i1, int j1, int i2, int j2) const {
  const PolarEntry &a1 = frameA_[static_cast<std::size_t>(i1)], &a2 = frameA_[static_cast<std::size_t>(i2)];
  const PolarEntry &b1 = frameB_[static_cast<std::size_t>(j1)], &b2 = frameB_[static_cast<std::size_t>(j2)];
  const std::int32_t slack = pairDirectionSlack_ + pairDirectionSlack_ / 4;
  const bool directed = a1.relDirection > 0 && a2.relDirection > 0 && b1.relDirection > 0 && b2.relDirection > 0;
  if (directed && foldedDifference(mod360(a1.relDirection - a2.relDirection),
                                   mod360(b1.relDirection - b2.relDirection)) > slack)
    return false;
  const PlanePoint pa1 = placed(a1), pa2 = placed(a2), pb1 = placed(b1), pb2 = placed(b2);
  const std::int32_t dA = tableDistance(pa2.x - pa1.x, pa2.y - pa1.y), dB = tableDistance(pb2.x - pb1.x, pb2.y - pb1.y);
  if (std::abs(dA - dB) > dB / 8 + radialSlack_) return false;
  if (!directed) return true;
  const std::int32_t phiA = directionOf(pa2.x - pa1.x, pa2.y - pa1.y), phiB = directionOf(pb2.x - pb1.x, pb2.y - pb1.y);
  return foldedDifference(mod360(phiA - a1.relDirection), mod360(phiB - b1.relDirection)) <= slack &&
         foldedDifference(mod360(phiA - a2.relDirection), mod360(phiB - b2.relDirection)) <= slack;
}

bool IntegralMatcher::jointCheck(std::span<const std::array<int, 2>> pairs, std::int32_t distanceSlack,
                                 std::int32_t rotationSlack, std::int32_t& rotation, float& scale) const {
  for (const auto& [i, j] : pairs)
    if (!framePairTest(i, j, distanceSlack, rotationSlack)) return false;
  // Close to the anchor a small shift swings the polar angle widely, so the turn test wants
  // distances above 20.
  const auto far = [](const PolarTable& t, int k) { return t[static_cast<std::size_t>(k)].distance > 20; };
  for (std::size_t p = 0; p < pairs.size(); ++p)
    for (std::size_t q = p + 1; q < pairs.size(); ++q) {
      const auto [i1, j1] = pairs[p];
      const auto [i2, j2] = pairs[q];
      // Two pairs look at B's deltas; three at all four deltas of each two.
      const bool measured = far(frameB_, j1) && far(frameB_, j2) &&
                            (pairs.size() == 2 || (far(frameA_, i1) && far(frameA_, i2)));
      if (measured && !frameTurnAgrees(i1, j1, i2, j2)) return false;
    }
  // Only the first pair is measured against the others; with three pairs, the second and third are
  // tied together just by the turn test above.
  for (std::size_t q = 1; q < pairs.size(); ++q)
    if (!frameGeometry(pairs[0][0], pairs[0][1], pairs[q][0], pairs[q][1])) return false;
  std::int32_t turnSum = 0, sumA = 0, sumB = 0;
  for (const auto& [i, j] : pairs) {
    const PolarEntry &a = frameA_[static_cast<std::size_t>(i)], &b = frameB_[static_cast<std::size_t>(j)];
    // Signed turns average correctly across zero: -10 and 20 give 5, where 350 and 20 would give
    // 185.
    turnSum += signedAngle(b.polarAngle - a.polarAngle);
    sumA += a.distance;
    sumB += b.distance;
  }
  rotation = turnSum / static_cast<std::int32_t>(pairs.size());
  if (rotation < 0) rotation += 360;
  // The scale is B over A, for example 240 / 200 = 1.2. Deltas that lie almost on the anchor give
  // no usable ratio and leave it at 1.
  scale = sumA < 20 ? 1.0f : static_cast<float>(sumB) / static_cast<float>(sumA);
  return true;
}

// Checks a proposed superposition, a onto b with turn rho and scale s, against up to three deltas
// a side. Each fit is added as a hypothesis and their number is returned; 0 means the deltas
// cannot decide, -1 that they contradict.
int IntegralMatcher::deltaCheck(PlanePoint a, PlanePoint b, std::int32_t rho, float s, std::int32_t distanceSlack,
                                std::int32_t rotationSlack) {
  const int nA = std::min(a_.deltas, 3), nB = std::min(b_.deltas, 3);
  if (nA == 0 || nB == 0) return 0;
  // A's deltas are measured in a frame turned by rho, 330 for a rho of 30, so the tests see only
  // the remaining turn. That is why rho is added back when a hypothesis is written.
  const std::int32_t frameDirection = rho == 0 ? 0 : 360 - rho;
  for (int i = 0; i < nA; ++i)
    frameA_[static_cast<std::size_t>(i)] = integral::polarEntry(
        point(a_.slot, sr::kDeltas, i), directionWord(a_.slot, sr::kDeltas, i), a, frameDirection, s * scale_);
  for (int j = 0; j < nB; ++j)
    frameB_[static_cast<std::size_t>(j)] =
        integral::polarEntry(point(b_.slot, sr::kDeltas, j), directionWord(b_.slot, sr::kDeltas, j), b, 0, 1.0f);

  // One delta on a side: each delta of the other side that pairs with it.
  if (nA == 1 || nB == 1) {
    int added = 0;
    for (int k = 0; k < (nA == 1 ? nB : nA); ++k) {
      const int i = nA == 1 ? 0 : k, j = nA == 1 ? k : 0;
      if (!framePairTest(i, j, distanceSlack, rotationSlack)) continue;
      const PolarEntry &ea = frameA_[static_cast<std::size_t>(i)], &eb = frameB_[static_cast<std::size_t>(j)];
      const float ratio = ea.distance > 9 ? s * (static_cast<float>(eb.distance) / static_cast<float>(ea.distance)) : s;
      addHypothesis(a, b, mod360(mod360(eb.polarAngle - ea.polarAngle) + rho), ratio, radialSlack_,
                    pairDirectionSlack_);
      ++added;
    }
    if (added > 0) return added;
    // Nothing paired. The question stays open only with one delta on each side and at least one
    // incomplete print; the other cases count as contradiction.
    if (nA > 1) return -1;
    if (a_.complete && b_.complete) return -1;
    return nB < 2 ? 0 : -1;
  }

  std::int32_t rotation = 0;
  float jointScale = 1.0f;
  // Reads rotation and jointScale as the last jointCheck left them, so it must run right after a
  // successful one.
  auto accept = [&] {
    addHypothesis(a, b, mod360(rotation + rho), jointScale * s, radialSlack_, pairDirectionSlack_);
  };
  using Pairs = std::array<std::array<int, 2>, 2>;
  if (nA == 3 && nB == 3) {
    static constexpr std::array<std::array<int, 2>, 3> kDiagonal{{{0, 0}, {1, 1}, {2, 2}}};
    if (!jointCheck(kDiagonal, distanceSlack, rotationSlack, rotation, jointScale)) return -1;
    accept();
    return 1;
  }
  if (nA == 2 && nB == 2) {
    static constexpr Pairs kDiagonal{{{0, 0}, {1, 1}}};
    if (!jointCheck(kDiagonal, distanceSlack, rotationSlack, rotation, jointScale)) return -1;
    accept();
    return 1;
  }
  // The side with two deltas is laid in order over the pairs 0-1, 0-2 and 1-2 of the other side.
  // Each combination that passes adds its own hypothesis, so up to three can result.
  static constexpr std::array<Pairs, 3> kTwoThree{{{{{0, 0}, {1, 1}}}, {{{0, 0}, {1, 2}}}, {{{0, 1}, {1, 2}}}}};
  static constexpr std::array<Pairs, 3> kThreeTwo{{{{{0, 0}, {1, 1}}}, {{{0, 0}, {2, 1}}}, {{{1, 0}, {2, 1}}}}};
  int added = 0;
  for (const Pairs& pairs : nA == 2 ? kTwoThree : kThreeTwo)
    if (jointCheck(pairs, distanceSlack, rotationSlack, rotation, jointScale)) {
      accept();
      ++added;
    }
  return added > 0 ? added : -1;
}

// Carries A's offset from delta to reference over to B, turned by rho and scaled by s, and asks
// whether it lands near B's reference. With an offset of 160 and D_ 30 the miss may be 50. Returns
// 0 for agreement and -1 otherwise, also when the orientations disagree.
int IntegralMatcher::referenceDeltaGeometry(PlanePoint aDelta, PlanePoint bDelta, std::int32_t rho, float s) const {
  if (foldedDifference(mod360(a_.slot[sr::kOrientation] + rho), b_.slot[sr::kOrientation]) > T_ + T_ / 8) return -1;
  const PlanePoint aRef = reference(a_.slot), bRef = reference(b_.slot);
  const std::int32_t dx = aRef.x - aDelta.x, dy = aRef.y - aDelta.y;
  const auto r = static_cast<std::int32_t>(s * static_cast<float>(tableDistance(dx, dy)));
  const std::int32_t angle = mod360(directionOf(dx, dy) + rho);
  const std::int32_t ex = bDelta.x + scaledCos(r, angle), ey = bDelta.y + scaledSin(r, angle);
  return tableDistance(ex - bRef.x, ey - bRef.y) > r / 8 + D_ ? -1 : 0;
}

// The reference check comes last, so out may already be written when the answer is -1; its content
// counts only after a 0.
int IntegralMatcher::twoDeltaCheck(int i1, int j1, int i2, int j2, TwoDeltaOutcome& out) const {
  const SingularPointRecord &A = a_.slot, &B = b_.slot;
  const PlanePoint a1 = point(A, sr::kDeltas, i1), a2 = point(A, sr::kDeltas, i2);
  const PlanePoint b1 = point(B, sr::kDeltas, j1), b2 = point(B, sr::kDeltas, j2);
  const auto dA = static_cast<std::int32_t>(scale_ * static_cast<float>(tableDistance(a2.x - a1.x, a2.y - a1.y)));
  const std::int32_t dB = tableDistance(b2.x - b1.x, b2.y - b1.y);
  if (std::abs(dA - dB) > dB / 8 + radialSlack_) return -1;
  const std::int32_t phiA = directionOf(a2.x - a1.x, a2.y - a1.y), phiB = directionOf(b2.x - b1.x, b2.y - b1.y);
  const std::int32_t da1 = directionWord(A, sr::kDeltas, i1), da2 = directionWord(A, sr::kDeltas, i2);
  const std::int32_t db1 = directionWord(B, sr::kDeltas, j1), db2 = directionWord(B, sr::kDeltas, j2);
  if (da1 >= 1 && da2 >= 1 && db1 >= 1 && db2 >= 1) {
    const std::int32_t slack = pairDirectionSlack_ + pairDirectionSlack_ / 8;
    if (foldedDifference(mod360(da1 - da2), mod360(db1 - db2)) > slack ||
        foldedDifference(mod360(phiA - da1), mod360(phiB - db1)) > slack ||
        foldedDifference(mod360(phiA - da2), mod360(phiB - db2)) > slack)
      return -1;
  }
  out.a = {(a1.x + a2.x) / 2, (a1.y + a2.y) / 2};
  out.b = {(b1.x + b2.x) / 2, (b1.y + b2.y) / 2};
  out.rotation = mod360(phiB - phiA);
  out.scale = dA >= 10 ? static_cast<float>(dB) / static_cast<float>(dA) : 1.0f;
  if (a_.refDelta < 0 && b_.refDelta < 0) return referenceDeltaGeometry(out.a, out.b, out.rotation, scale_ * out.scale);
  return 0;
}

// Returns 1 or 2 for the two sides and 0 for unknown. A side stored in the record wins, then the
// classes or the delta's index, and last its position relative to the reference. With three deltas
// the middle one gets no side by index and goes on to the geometry.
int IntegralMatcher::deltaSide(const IntegralSide& s, int k) const {
  const std::int32_t given = s.slot[ir::kDeltaSide];
  if (given == 1 || given == 2) return given;
  int side = 0;
  if (s.deltas == 1) {
    if (s.classes != 0 && (s.classes & ~kLoopAwayField) == 0) side = 1;
    if (s.classes != 0 && (s.classes & ~kLoopBackField) == 0) side = 2;
  } else if (k == 0) {
    side = 1;
  } else if (k == s.deltas - 1) {
    side = 2;
  }
  const PlanePoint ref = reference(s.slot);
  if (side == 0 && (ref.x >= 20 || ref.y >= 20)) {
    const PlanePoint delta = point(s.slot, sr::kDeltas, k);
    const std::int64_t dx = delta.x - ref.x, dy = delta.y - ref.y;
    if (dx * dx + dy * dy > 2500) {
      const std::int32_t a = mod360(directionOf(static_cast<std::int32_t>(dx), static_cast<std::int32_t>(dy)) -
                                    s.slot[sr::kOrientation]);
      // Angles from 80 to 100 and from 260 to 280 lie near the dividing line and leave the side
      // open. A direction of 200 with orientation 20 gives 180, hence side 1.
      if (a >= 101 && a <= 259) side = 1;
      if (a < 80 || a > 280) side = 2;
    }
  }
  return side;
}

int IntegralMatcher::deltaSideTest(int i, int j) const {
  const int sideA = deltaSide(a_, i), sideB = deltaSide(b_, j);
  if (sideA == 0 || sideB == 0) return 0;
  return sideA == sideB ? 1 : -1;
}

int IntegralMatcher::deltaAnchoredCheck() {
  const int nA = std::min(a_.deltas, 3), nB = std::min(b_.deltas, 3);
  const bool referenceOnDelta = a_.refDelta >= 0 || b_.refDelta >= 0;
  if (nA == 0 || nB == 0) {
    // D_ is a member, so the tolerance of 300 stays in force after this return.
    if (referenceOnDelta) D_ = 300;
    return 0;
  }
  if ((a_.complete && a_.refDelta >= 0) || (b_.complete && b_.refDelta >= 0)) {
    D_ = 300;
    return 0;
  }
  // One delta on a side: each delta of the other side that lies on the same
  // side of its print, anchored on the delta pair.
  if (nA == 1 || nB == 1) {
    int added = 0;
    for (int k = 0; k < (nA == 1 ? nB : nA); ++k) {
      const int i = nA == 1 ? 0 : k, j = nA == 1 ? k : 0;
      if (deltaSideTest(i, j) < 0) continue;
      const std::int32_t rotation = mod360(directionWord(b_.slot, sr::kDeltas, j) - directionWord(a_.slot, sr::kDeltas, i));
      const PlanePoint a = point(a_.slot, sr::kDeltas, i), b = point(b_.slot, sr::kDeltas, j);
      if (!referenceOnDelta && referenceDeltaGeometry(a, b, rotation, scale_) < 0) return -1;
      addHypothesis(a, b, rotation, 1.0f, D_, std::max(pairDirectionSlack_, T_));
      ++added;
    }
    // With one delta in B and nothing added the answer stays 0.
    return nA == 1 && nB >= 2 && added == 0 ? -1 : added;
  }

  TwoDeltaOutcome out;
  auto accept = [&] { addHypothesis(out.a, out.b, out.rotation, out.scale, radialSlack_, pairDirectionSlack_); };
  if (nA == 2 && nB == 2) {
    if (twoDeltaCheck(0, 0, 1, 1, out) < 0) return -1;
    accept();
    return 1;
  }
  if (nA == 3 && nB == 3) {
    // The first two deltas must fit or the answer is -1, while a later misfit gives 0. Each call
    // overwrites out, so the accepted hypothesis is built from deltas 0 and 2, which are checked
    // last.
    if (twoDeltaCheck(0, 0, 1, 1, out) < 0) return -1;
    if (twoDeltaCheck(1, 1, 2, 2, out) < 0 || twoDeltaCheck(0, 0, 2, 2, out) < 0) return 0;
    accept();
    return 1;
  }
  // When none of the three layouts fits, the answer is 0, unlike deltaCheck, which returns -1 in
  // that case.
  static constexpr int kTwoThree[3][4] = {{0, 0, 1, 1}, {0, 1, 1, 2}, {0, 0, 1, 2}};
  static constexpr int kThreeTwo[3][4] = {{0, 0, 1, 1}, {1, 0, 2, 1}, {0, 0, 2, 1}};
  int added = 0;
  for (const auto& q : nA == 2 ? kTwoThree : kThreeTwo)
    if (twoDeltaCheck(q[0], q[1], q[2], q[3], out) == 0) {
      accept();
      ++added;
    }
  return added;
}

}  // namespace finger6
