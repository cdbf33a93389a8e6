// The minutia matcher object: one per engine, reused for every load and
// match. All of its working storage is fixed-size and made at construction
// (about a megabyte: create it on the heap), so a comparison allocates
// nothing; only a load allocates the per-finger blocks. Not for concurrent
// use.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "finger6/match/AssignedComparison.h"
#include "finger6/match/MatcherSorts.h"
#include "finger6/match/NeighbourCandidates.h"

namespace finger6 {

// Side A's data of a loaded finger: minutiae, slots, masks, block mask and
// the side statistics.
struct FingerBlock {
  MinutiaTable side;
};

struct FingerEntry {
  SingularPointRecord record;
  std::unique_ptr<FingerBlock> block;  // null when the finger was not given
};

// What a minutia match hands back: the score and up to 100 pairs, each as
// (stored finger's minutia, gallery template's minutia).
struct MatchOutcome {
  static constexpr int kMaxPairs = 100;
  std::int32_t score = 0;
  std::int32_t pairCount = 0;
  std::array<std::array<std::uint8_t, 2>, kMaxPairs> pairs{};
};

// A scored pairing: its pairs with side A's minutia carried through the
// refined alignment.
struct ScoredPair {
  std::uint8_t a = 0, b = 0;
  std::int32_t x = 0, y = 0, direction = 0;
};
struct PairingResult {
  int extended = 0, accepted = 0;
  std::array<ScoredPair, kMaxSideMinutiae> pairs{};
};

// The settings and running values of one minutia match.
struct StageState {
  std::int32_t stageMode = 0;  // 5 during a minutia match
  std::int32_t speedWord = 1;  // 2 selects fast pairing
  bool keep = false, relax = false, maskFlag = false;
  int seedLimit = 6;
  int minPairs = 6;
  std::int32_t radialSlack = 0, directionSlack = 35, pairDirectionSlack = 38;
  std::int32_t D = 0, T = 0, R = 0;
  float scale = 1.0f;
  int stageKind = 73;
  std::int32_t matchScore = 0;
};

// Rules of the pairing score. A marginal pair of rank `rank` (0 = worst) of
// `count` stays in the better half; the middle one of an odd count only
// with a badness of 10 or less.
bool marginalPairStays(int rank, int count, std::int32_t badness);
// The refitted scale ratio lies in 0.81..1.19.
bool scaleRatioAccepted(float ratio);
inline constexpr std::int16_t kEdgeMinutia = -2, kLightMinutia = -3;
inline constexpr std::int32_t kLightWeight = 18;
// The partner-map value of a side-A minutia left without partner.
std::int16_t unpairedMapValue(std::int32_t weight, bool nearEdge);

// A side of the current comparison: its record and minutia table.
struct ComparisonSide {
  SingularPointRecord record;
  MinutiaTable table;
};

class CCompar {
 public:
  static constexpr int kMaxFingers = 500;
  static constexpr int kMaxHypotheses = 20;
  static constexpr int kMaxAgreementEntries = 8960;
  static constexpr int kMaxSeeds = 5000;
  static constexpr int kProbeFingers = 10;
  static constexpr int kNotLoaded = -17, kNoMemory = -19;

  CCompar();
  // Releases the finger blocks.
  virtual ~CCompar();
  CCompar(const CCompar&) = delete;
  CCompar& operator=(const CCompar&) = delete;

  void setMatchMode(std::int32_t mode, std::int32_t speed) { mode_ = mode, speed_ = speed; }
  std::int32_t matchMode() const { return mode_; }
  std::int32_t speed() const { return speed_; }

  int fingerCount() const { return fingerCount_; }
  // REQUIRES: 0 <= count <= kMaxFingers.
  void setFingerCount(int count) { fingerCount_ = count; }
  FingerEntry& finger(int k) { return (*fingers_)[static_cast<std::size_t>(k)]; }
  // Frees every finger's block, last to first, clears the records of those
  // that had one and sets the count to 0.
  void releaseFingerBlocks();

  // Decodes a format-0 payload (21-byte header, then the body) into side A
  // or B on the matcher's decoding area and prepares it: record, minutia
  // table, statistics and masks, and for side B the occupied lists. 0 or
  // the first negative code of the builders.
  int prepareSideA(std::span<const std::uint8_t> payload);
  int prepareSideB(std::span<const std::uint8_t> payload);

  // Replaces the per-finger table with the given fingers (payloads indexed
  // by finger position - 1, a null data pointer for none). 0, a builder's code, or
  // kNoMemory (the blocks made before it are kept).
  int loadProbeFingers(const std::array<std::span<const std::uint8_t>, kProbeFingers>& fingers);
  // Matches a gallery payload against stored finger `finger` (0..9) with
  // tolerances D (pixels) and T (degrees). The score (>= 0), kNotLoaded,
  // or a builder's code.
  int matchGalleryAgainstProbe(std::span<const std::uint8_t> gallery, std::int32_t D, std::int32_t T,
                               std::int32_t target, int finger, MatchOutcome& outcome);
  void restoreFingerToSideA(int finger);
  void restoreFingerToSideB(int finger);
  // The stages on the current hypothesis; a negative stage result ends them.
  int runStages();
  void refineMatch();
  int collectWindowCandidates();
  // Grows pairings from the strongest candidates; matchScore, or 0 when no
  // usable seed exists.
  int growPairings();
  // The same from anchors of high mask agreement.
  int fastPairings();
  // Fills correspondence list `slot` for the anchor pair (i, j) under slot
  // order `order` (kIdentityOrder or a row); returns its count.
  int collectNeighbourCorrespondences(int i, int j, int order, int slot);
  // Scores the scoring input; the score, 0 when it does not beat matchScore
  // (mode 1: also below 50), -1 when rejected.
  int scorePairing(int mode);
  float unmatchedInsideWeight() const;

  // The two sides, side A's aligned copy and the admissible-pair matrix as
  // the comparisons read them.
  ComparisonSides sides() const { return ComparisonSides{sideA.table, sideB.table, alignedA, matrix}; }

  ComparisonSide sideA, sideB;
  AlignedCopy alignedA;
  RefinedCopy refinedA;
  AdmissibleMatrix matrix{};
  CandidateLists candidates;
  EvidenceList evidence;
  std::array<AlignmentHypothesis, kMaxHypotheses> hypotheses{};
  int hypothesisCount = 0, currentHypothesis = 0;
  RunningAlignment running;
  SupportList support;
  Assignment assignment;
  std::array<AgreementEntry, kMaxAgreementEntries> agreements{};
  int agreementCount = 0;
  std::array<std::int8_t, kMaxSideMinutiae> pairingLabels{};

  StageState stage;
  PairingResult bestPairs, scored;
  // Seeds packed as (i x 256 + j) x 65536 + strength (signed 16 bits).
  std::array<std::uint32_t, kMaxSeeds> seeds{};
  int seedCount = 0;
  std::array<MinutiaPair, kMaxAcceptedPairs> scoringInput{};
  int scoringCount = 0;
  std::array<std::array<std::uint16_t, kNeighbourSlots>, 3> correspondences{};
  std::array<int, 3> correspondenceCount{};

 private:
  int prepare(std::span<const std::uint8_t> payload, ComparisonSide& side);
  void restore(int finger, ComparisonSide& side);
  void setUpHypothesis();
  PairContext stageContext() const;
  // Seeds whose strength is at least top / 4 (all when none is below).
  int fallbackPool(int seedsSorted) const;
  // Grows one seed; `fast` selects the fast path's expansion and limits.
  void growSeed(std::uint32_t seed, int poolSize, bool fast);
  void copyScoringInput();

  // Extension candidates of the pairing score, packed as the seeds.
  std::unique_ptr<std::array<std::uint32_t, kMaxSideMinutiae * kMaxSideMinutiae>> extension_;
  // Pairs expanded during the current growth (a x 256 + b).
  std::unique_ptr<std::array<std::uint8_t, kMaxSideMinutiae * kMaxSideMinutiae>> expanded_;
  int largestAccepted_ = 0;

  std::int32_t mode_ = 0, speed_ = 1;
  int fingerCount_ = 0;
  std::unique_ptr<std::array<FingerEntry, kMaxFingers>> fingers_;
  DecodedTemplate decoding_;
};

}  // namespace finger6
