// The integral matcher: decides from the singular points (whorl centre,
// cores, deltas) and the pattern-class sets of two format-0 templates
// whether they can be the same finger, and gives the alignment hypotheses
// under which they would superimpose. Keeps its own table of loaded
// records, separate from the minutia matcher's per-finger table. All storage
// is fixed and made at construction; a comparison allocates nothing and
// leaves both comparison slots as it found them. Not for concurrent use.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>

#include "finger6/match/MatcherAlignment.h"
#include "finger6/match/MatcherSides.h"

namespace finger6 {

// Record words as the integral matcher names them.
namespace ir {
inline constexpr int kLoadedMark = 0, kClassSet = 12, kDisplacementTolerance = 16, kRotationTolerance = 17,
                     kWhorlPeriod = 24, kDeltaSide = 74;
}  // namespace ir

// Pattern-class fields of a class set: two bits each.
inline constexpr std::int32_t kArchField = 0x03, kLoopAwayField = 0x0C, kLoopBackField = 0x30, kWhorlField = 0xC0;

// A core or delta seen from a reference point: its direction relative to the
// reference direction (-1 without one), its distance and the direction of
// the vector to it relative to the reference direction.
struct PolarEntry {
  std::int32_t relDirection = 0, distance = 0, polarAngle = 0;
};
using PolarTable = std::array<PolarEntry, 3>;

// Up to ten (A core, B core) index pairs, -1 when unused.
struct Pairing {
  std::array<std::array<std::int32_t, 2>, 10> pairs;
  Pairing() { clear(); }
  void clear() {
    for (auto& p : pairs) p = {-1, -1};
  }
};

// One print of a comparison: its slot, the saved copy and the work copies.
struct IntegralSide {
  SingularPointRecord slot, saved;
  bool savedFlag = false;
  std::int32_t whorls = 0, cores = 0, deltas = 0, classes = 0;
  PolarTable coreEntries{}, deltaEntries{};
  bool complete = false;
  std::int32_t refDelta = -1;

  // Saves the untouched slot once per comparison.
  void save() {
    if (!savedFlag) saved = slot, savedFlag = true;
  }
  void restore() {
    if (savedFlag) slot = saved, savedFlag = false;
  }
};

class IntegralMatcher {
 public:
  static constexpr int kTableSize = 100, kMaxLoaded = 99, kMaxPairings = 10, kMaxHypotheses = 20;
  static constexpr int kTableFull = -200;

  IntegralMatcher();

  // Builds the payload's record into the table. 0, kTableFull after 99
  // records, or the builder's code (nothing added).
  int addIntegralTemplate(std::span<const std::uint8_t> payload);
  // 1 when a loaded record is compatible with the payload's, 0 when none is
  // (or none is loaded), or the builder's code.
  int matchIntegral(std::span<const std::uint8_t> payload);
  // Compares slot A (loaded print) with slot B (probe): the number of
  // hypotheses 1..20, or -1 when the prints are incompatible.
  int findIntegralHypotheses();

  int loadedCount() const { return loadedCount_; }
  const SingularPointRecord& loaded(int k) const { return (*table_)[static_cast<std::size_t>(k)]; }

  // The comparison slots: A the loaded print, B the probe.
  SingularPointRecord& slotA() { return a_.slot; }
  SingularPointRecord& slotB() { return b_.slot; }

  int hypothesisCount() const { return hypothesisCount_; }
  const AlignmentHypothesis& hypothesis(int k) const { return hypotheses_[static_cast<std::size_t>(k)]; }

  // Working values of the last comparison, for inspection.
  std::int32_t maxDisplacement() const { return D_; }
  std::int32_t maxRotation() const { return T_; }
  float scale() const { return scale_; }
  std::int32_t radialSlack() const { return radialSlack_; }

  // The pairing tests of A core i against B core j on the polar tables.
  bool strictCoreTest(int i, int j) const;
  bool looseCoreTest(int i, int j) const;

 private:
  // The steps of findIntegralHypotheses before the decision.
  void startComparison();
  void widenTolerances();
  void completeSides();
  // Normalisation and its rewrites.
  void computeScale();
  void fillPolarTables();
  void normalise();
  void foldCoresIntoWhorl(IntegralSide& s);
  void whorlToCoreTowardsDelta(IntegralSide& s);
  void archTest(IntegralSide& s);
  void coreTowardsDeltaTest(IntegralSide& s);
  void coreToWhorlCentre(IntegralSide& s);
  void decide();

  // Pairing enumerations and checks.
  bool pairOfPairs(int a1, int b1, int a2, int b2) const;
  void addPairing(std::initializer_list<std::array<std::int32_t, 2>> pairs);
  int enumerateThreeCoresA();
  int enumerateThreeCoresB();
  int twoCorePairing();
  int oneCorePairing();
  int verify(int mode);
  int deltaCheck(PlanePoint a, PlanePoint b, std::int32_t rho, float s, std::int32_t distanceSlack,
                 std::int32_t rotationSlack);
  // The delta pair tests in the frame of the superposition under test.
  bool framePairTest(int i, int j, std::int32_t distanceSlack, std::int32_t rotationSlack) const;
  bool frameTurnAgrees(int i1, int j1, int i2, int j2) const;
  bool frameGeometry(int i1, int j1, int i2, int j2) const;
  // Several delta pairs together; their mean rotation and distance ratio.
  bool jointCheck(std::span<const std::array<int, 2>> pairs, std::int32_t distanceSlack, std::int32_t rotationSlack,
                  std::int32_t& rotation, float& scale) const;
  int deltaAnchoredCheck();
  struct TwoDeltaOutcome {
    PlanePoint a, b;
    std::int32_t rotation = 0;
    float scale = 1.0f;
  };
  int twoDeltaCheck(int i1, int j1, int i2, int j2, TwoDeltaOutcome& out) const;
  int referenceDeltaGeometry(PlanePoint aDelta, PlanePoint bDelta, std::int32_t rho, float s) const;
  int deltaSideTest(int i, int j) const;
  int deltaSide(const IntegralSide& s, int k) const;
  void addHypothesis(PlanePoint a, PlanePoint b, std::int32_t rotation, float scale, std::int32_t distanceTolerance,
                     std::int32_t directionTolerance);

  PolarEntry entryOf(const SingularPointRecord& r, int first, int k) const;
  static PlanePoint point(const SingularPointRecord& r, int first, int k);
  static PlanePoint reference(const SingularPointRecord& r);

  std::unique_ptr<std::array<SingularPointRecord, kTableSize>> table_;
  int loadedCount_ = 0;
  SingularPointRecord probe_;

  IntegralSide a_, b_;
  // Deltas of A and B in the frame of the superposition under test.
  PolarTable frameA_{}, frameB_{};
  std::int32_t radialSlack_ = 0, directionSlack_ = 38, pairDirectionSlack_ = 38;
  float scale_ = 1.0f;
  std::int32_t R_ = 0, D_ = 0, T_ = 0;

  std::array<Pairing, kMaxPairings> pairings_{};
  int pairingCount_ = 0;
  std::array<AlignmentHypothesis, kMaxHypotheses> hypotheses_{};
  int hypothesisCount_ = 0;
};

}  // namespace finger6
