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

 private:
  int prepare(std::span<const std::uint8_t> payload, ComparisonSide& side);

  std::int32_t mode_ = 0, speed_ = 1;
  int fingerCount_ = 0;
  std::unique_ptr<std::array<FingerEntry, kMaxFingers>> fingers_;
  DecodedTemplate decoding_;
};

}  // namespace finger6
