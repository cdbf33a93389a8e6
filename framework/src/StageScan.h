// Pieces shared by the stage identifiers and their matching workers: the
// identify step's failure frame, the slicing of a gallery over the workers,
// the 1 ms yield every 20 scored entries, and the running threshold that
// bounds the candidates a worker writes.
#pragma once

#include "core/CorvanaInformation.h"
#include "core/Throw.h"
#include "framework/IdentityMetadata.h"
#include "framework/MultipassConfig.h"
#include "framework/StageMatchEngine_Base.h"
#include "framework/TemplateMatcherMultipass_Stage.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <source_location>
#include <string>
#include <vector>

namespace wtcva::detail {

constexpr float lowestScoreC = -std::numeric_limits<float>::max();
// Each worker yields 1 ms after this many scored entries.
constexpr unsigned yieldEveryC = 20;

inline void yieldAfter(unsigned matchedA) {
  if (matchedA % yieldEveryC == 0) kqutl::CorvanaInformation::sleep(1);
}

// Keeps the running threshold at the middle of the best 2 x result length
// scores seen so far, so a worker writes few candidates without sorting them all.
class RunningThreshold {
 public:
  RunningThreshold(unsigned resultLengthA, unsigned countA)
      : buffer_(std::max(1u, std::min(2 * resultLengthA, countA))) {}
  float threshold() const { return threshold_; }
  // Call for each written score; lastA tells the slice's final entry.
  void push(float scoreA, bool lastA) {
    buffer_[position_++] = scoreA;
    if (position_ < buffer_.size() || lastA) return;
    std::sort(buffer_.begin(), buffer_.end(), std::greater<float>());
    position_ = buffer_.size() / 2;
    threshold_ = buffer_[position_];
  }

 private:
  std::vector<float> buffer_;
  std::size_t position_ = 0;
  float threshold_ = lowestScoreC;
};

// Splits the entries over the records' workers; the last takes the remainder.
template <class Record>
void partition(std::vector<GalleryEntry>& entriesA, std::vector<Record>& recordsA) {
  const std::size_t workers = recordsA.size();
  const std::size_t slice = entriesA.size() / workers;
  for (std::size_t i = 0; i < workers; ++i) {
    const std::size_t begin = i * slice;
    const std::size_t end = i + 1 == workers ? entriesA.size() : begin + slice;
    recordsA[i].first = entriesA.data() + begin;
    recordsA[i].last = entriesA.data() + end;
    recordsA[i].count = static_cast<unsigned>(end - begin);
  }
}

// The work record of a normalising stage's matching worker; EngineT is the
// engine type it scores with, CandidateT the candidate record it writes.
template <class EngineT, class CandidateT>
struct NormThreadRecord {
  EngineT* engine = nullptr;
  GalleryEntry* first = nullptr;
  GalleryEntry* last = nullptr;
  unsigned count = 0;
  unsigned dataSize = 0;
  unsigned resultLength = 0;
  unsigned probeSlot = 0;
  KQuint32 scoreIndex = 0;
  unsigned matched = 0;
  unsigned written = 0;
  CandidateT* output = nullptr;
};

// Scores one entry of a normalising worker's slice; false, unscored, when
// the person mask leaves it out. The working score is the raw one, fused
// with the record's earlier results when it has some.
template <bool UseMask, class Record>
bool scoreEntry(Record& recordA, GalleryEntry& entryA, float& rawA, float& scoreA) {
  wtidy::IdentityMetadata& metadata = *entryA.metadataPtr;
  wtidy::IdentityMetadata::ResultState state = wtidy::IdentityMetadata::labelledS;
  if constexpr (UseMask) {
    state = metadata.getResultStateResetLabel(recordA.probeSlot);
    if (state == wtidy::IdentityMetadata::notSelectedS) return false;
  }
  yieldAfter(++recordA.matched);
  rawA = recordA.engine->match(entryA.dataPtr, recordA.dataSize);
  scoreA = state == wtidy::IdentityMetadata::hasResultS
               ? metadata.identityResult(recordA.probeSlot)->calcFusedScore(recordA.scoreIndex, rawA, false)
               : rawA;
  return true;
}

// The candidates a normalising stage keeps: the global percent of the
// unique records, at least the minimum, at most the maximum.
inline unsigned normalisedLength(const MultipassConfig::Matchmode& stageA, std::size_t uniqueRecordsA) {
  const auto global = static_cast<unsigned>(
      std::floor(static_cast<double>(uniqueRecordsA) * stageA.resultLengthGlobalPercent / 100.0 + 0.5));
  return std::min(stageA.resultLengthMax, std::max(stageA.resultLengthMin, global));
}

// Slices the gallery over one record per engine, gives each engine the
// probe and each record its part of the candidate array.
template <class Record, class Engine, class Candidate>
void prepareRecords(std::vector<Record>& recordsA, const std::vector<Engine*>& enginesA, const unsigned char* probeA,
                    unsigned probeSizeA, GalleryEntryData galleryA, unsigned slotA, KQuint32 scoreIndexA,
                    unsigned lengthA, std::vector<Candidate>& candidatesA) {
  std::vector<GalleryEntry>& entries = *galleryA.entries;
  recordsA.resize(enginesA.size());
  partition(entries, recordsA);
  for (std::size_t i = 0; i < recordsA.size(); ++i) {
    Record& record = recordsA[i];
    record.engine = enginesA[i];
    record.engine->setProbeForIdentification(probeA, probeSizeA);
    record.dataSize = galleryA.dataSize;
    record.resultLength = lengthA;
    record.probeSlot = slotA;
    record.scoreIndex = scoreIndexA;
    record.output = candidatesA.data() + (record.first - entries.data());
  }
}

// Releases the probes still set when an identification fails.
inline void releaseSetProbes(const std::vector<wtidy::StageMatchEngine_Base*>& enginesA) {
  for (wtidy::StageMatchEngine_Base* engine : enginesA) {
    if (engine->isProbeSet()) engine->releaseProbe();
  }
}

// For the exception in flight: verbA + " kqxcp::Exception: ( " + step + ")"
// and its text, or verbA + " unknown exception ( " + step + ")". The common
// stages write "Catched", the finger stage "Caught", as callers and logs
// know them.
inline std::string caughtInStep(const char* verbA, const char* stepA) {
  try {
    throw;
  } catch (const kqxcp::Exception& exceptionA) {
    return std::string(verbA) + " kqxcp::Exception: ( " + stepA + ")" +
           (exceptionA.getMessage() != nullptr ? exceptionA.getMessage() : "");
  } catch (...) {
    return std::string(verbA) + " unknown exception ( " + stepA + ")";
  }
}

// A stage identifier's identify step: passA(step) runs the pass and keeps
// step at the name of the step it is in ("Init" first). Whatever leaves the
// pass releases the probes still set and is thrown again, from the caller,
// as one exception with the step's prefix (caughtInStep).
template <class Pass>
void identifyStep(const std::vector<wtidy::StageMatchEngine_Base*>& enginesA, const char* verbA, const char* revisionA,
                  Pass&& passA, std::source_location whereA = std::source_location::current()) {
  const char* step = "Init";
  try {
    passA(step);
  } catch (...) {
    releaseSetProbes(enginesA);
    kqxcp::throwError(caughtInStep(verbA, step), revisionA, {}, whereA);
  }
}

// The entries the records' workers scored and the candidates they wrote.
template <class Record>
void tallyRecords(const std::vector<Record>& recordsA, unsigned& matchedA, unsigned& writtenA) {
  matchedA = 0;
  writtenA = 0;
  for (const Record& record : recordsA) {
    matchedA += record.matched;
    writtenA += record.written;
  }
}

// The written candidates of every record, in record order.
template <class Candidate, class Record>
std::vector<Candidate> compactOutputs(const std::vector<Record>& recordsA, unsigned writtenA) {
  std::vector<Candidate> compacted;
  compacted.reserve(writtenA);
  for (const Record& record : recordsA) compacted.insert(compacted.end(), record.output, record.output + record.written);
  return compacted;
}

}  // namespace wtcva::detail
