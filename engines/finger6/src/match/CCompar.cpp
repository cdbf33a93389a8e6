/*
 * Sets up the matcher's working memory and turns a fingerprint payload into the prepared tables of
 * side A or side B. Both sides share one decoding path and buffer, then get their own preparation;
 * side B also gets the occupied-slot lists that the neighbour comparison walks.
 */
#include "finger6/match/CCompar.h"

#include <tuple>

namespace finger6 {

CCompar::CCompar()
    : extension_(std::make_unique<std::array<std::uint32_t, kMaxSideMinutiae * kMaxSideMinutiae>>()),
      expanded_(std::make_unique<std::array<std::uint8_t, kMaxSideMinutiae * kMaxSideMinutiae>>()),
      fingers_(std::make_unique<std::array<FingerEntry, kMaxFingers>>()),
      decoding_(kMatcherMinutiae) {
  std::ignore = matcherTables();  // built here rather than inside the first match
  assignment.clear();
  pairingLabels.fill(-1);
}

CCompar::~CCompar() { releaseFingerBlocks(); }

void CCompar::releaseFingerBlocks() {
  // Every block goes, also one whose record has no width: nothing else would free it.
  for (int k = kMaxFingers - 1; k >= 0; --k) {
    FingerEntry& entry = (*fingers_)[static_cast<std::size_t>(k)];
    if (!entry.block) continue;
    entry.block.reset();
    entry.record = SingularPointRecord{};
  }
  fingerCount_ = 0;
}

int CCompar::prepare(std::span<const std::uint8_t> payload, ComparisonSide& side) {
  // The minutia table is built with the help of the singular record, so a failed record ends here
  // and its code is passed on.
  if (int code = buildSingularRecord(payload, side.record); code != 0) return code;
  return buildMinutiaTable(payload, side.record, side.table, decoding_);
}

int CCompar::prepareSideA(std::span<const std::uint8_t> payload) {
  const int code = prepare(payload, sideA);
  // The qualifier picks the free function; unqualified, the name would find this member.
  if (code == 0) finger6::prepareSideA(sideA.record, sideA.table);
  return code;
}

int CCompar::prepareSideB(std::span<const std::uint8_t> payload) {
  const int code = prepare(payload, sideB);
  if (code != 0) return code;
  finger6::prepareSideB(sideB.record, sideB.table);
  buildOccupiedLists(sideB.table);
  return 0;
}

}  // namespace finger6
