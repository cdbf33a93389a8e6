// Steps the common and the finger pipeline share: the probe's search
// restriction, the performance log of a probe slot, the miss-analysis text
// and the rethrow of what leaves an identification.
// Not locked: a slot belongs to the identification that names it.
#pragma once

#include "framework/MatcherRecords.h"
#include "framework/MultipassConfig.h"

#include <functional>
#include <string>
#include <vector>

namespace wtidy {
class ProbeDescriptor;
class UniqueMetadataContainer;
}  // namespace wtidy

namespace wtcva::detail {

// Clears every record's mark, applies the descriptor's query, person list or
// transaction list to the slot's selection (mask 1, else -1 for no
// restriction) and copies its sample descriptors and miss-analysis settings
// into configA.
void applySearchRestriction(const wtidy::ProbeDescriptor* descriptorA, unsigned threadsA, unsigned slotA,
                            wtidy::UniqueMetadataContainer& metadataA, MultipassConfig& configA);
// Performance record 0: the query filtering of one identification.
void recordQueryFiltering(PerfLogEntry& entryA, double secondsA, std::size_t recordsA, unsigned threadsA);
// The descriptor of the stage's first probe sample, or none.
const wtidy::ProbeSampleDescriptor* sampleDescriptor(const MultipassConfig& configA, wtidy::Instance instanceA,
                                                     KQuint128 sampleIdA);
std::string missAnalysisText(KQuint64 personIdA, const std::vector<std::string>& stageTextsA);

void setStageTexts(PerfLogEntry& entryA, const MultipassConfig::Matchmode& stageA);
struct StageTimes {
  unsigned compared = 0;
  double identify = 0.0;
  double reload = 0.0;
  double normalisation = 0.0;
  double stage = 0.0;
  unsigned threads = 0;
};
void recordStage(PerfLogEntry& entryA, const MultipassConfig::Matchmode& stageA, const StageTimes& timesA);
// The "Overall" record of an identification.
void recordOverall(ThreadStruct& slotA, const MultipassConfig::Matchmode& firstStageA, double totalA, double fusionA);
// Replaces the slot's performance log file under WTRN_COMMON_DIR; nothing
// when the variable is unset or the file cannot be opened.
void writePerformanceLog(const ThreadStruct& slotA, const MultipassConfig::Matchmode& firstStageA,
                         const std::string& pipelineIdA, const std::string& settingsA);

// Runs a stage identifier's identification; a failure is written to the
// error channel with the stage's text, and the stage counts as performed.
void identifyReportingFailure(const std::string& tripleTextA, const std::function<void()>& identifyA);

}  // namespace wtcva::detail
