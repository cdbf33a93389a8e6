// The finger pipeline's per-probe bookkeeping, kept in the probe slot: how
// many templates the probe holds per finger algorithm, which stages serve
// each algorithm, how many of them ran, and which element of the stages'
// comma-separated result-length lists applies. A probe with fewer fingers
// than the configuration has stages per algorithm selects a later element.
// Not locked: a slot belongs to the identification that names it.
#pragma once

#include "framework/MatcherRecords.h"
#include "framework/MultipassConfig.h"

namespace wtidy {
class IdRecordImp;
}

namespace wtcva {

// The algorithm whose blocks count as probe templates of algorithmA.
wtidy::Algorithm fingerCountingAlgorithm(wtidy::Algorithm algorithmA);

// Rebuilds the slot's stage indices, probe template counts and list index
// for a probe, and clears the performed-stage counts.
void analyzeFingerProbe(const MultipassConfig& configA, const wtidy::IdRecordImp& probeA, ThreadStruct& slotA);

// Counts stage stageIndexA as performed for its algorithm and returns its
// record with the result-length values of the list element that applies.
MultipassConfig::Matchmode beginFingerStage(const MultipassConfig& configA, unsigned stageIndexA,
                                            ThreadStruct& slotA);
// A skipped stage does not count as performed.
void undoFingerStage(wtidy::Algorithm algorithmA, ThreadStruct& slotA);

// The probe holds exactly one template of the algorithm.
bool isSingleAlgorithmStage(wtidy::Algorithm algorithmA, const ThreadStruct& slotA);
// No further stage of the algorithm follows for this probe.
bool isLastAlgorithmStage(wtidy::Algorithm algorithmA, const ThreadStruct& slotA);

}  // namespace wtcva
