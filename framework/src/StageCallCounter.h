// Process-wide tallies of the stage identifiers' calls per biometric triple,
// for their timing reports on the debug outputs.
#pragma once

#include "framework/IdentityMetadata.h"
#include "framework/Types.h"

#include <map>
#include <mutex>

namespace wtcva {

// Adds one call for the triple and returns its count so far.
inline unsigned countStageCall(wtidy::Modality modalityA, wtidy::Instance instanceA, wtidy::Algorithm algorithmA) {
  static std::mutex callsMutex;
  static std::map<KQuint64, unsigned> calls;
  const std::lock_guard<std::mutex> lock(callsMutex);
  return ++calls[wtidy::IdentityResult::calculateHashKey(modalityA, instanceA, algorithmA)];
}

struct StagePhaseTimes {
  unsigned calls = 0;
  double phases[4] = {0.0, 0.0, 0.0, 0.0};
};

// Adds one call with its four phase times; from the third call of the triple
// on, the times returned are the mean over its third and later calls,
// before that the given ones.
inline StagePhaseTimes tallyStagePhases(wtidy::Modality modalityA, wtidy::Instance instanceA,
                                        wtidy::Algorithm algorithmA, const double (&phasesA)[4]) {
  static std::mutex tallyMutex;
  static std::map<KQuint64, StagePhaseTimes> tally;
  const std::lock_guard<std::mutex> lock(tallyMutex);
  StagePhaseTimes& sums = tally[wtidy::IdentityResult::calculateHashKey(modalityA, instanceA, algorithmA)];
  StagePhaseTimes result;
  result.calls = ++sums.calls;
  for (int i = 0; i < 4; ++i) {
    if (sums.calls >= 3) {
      sums.phases[i] += phasesA[i];
      result.phases[i] = sums.phases[i] / (sums.calls - 2);
    } else {
      result.phases[i] = phasesA[i];
    }
  }
  return result;
}

// Adds the call to the tally and writes the count, the four phase times and
// the triple to the standard error stream.
void reportNormalisedStagePhases(wtidy::Modality modalityA, wtidy::Instance instanceA, wtidy::Algorithm algorithmA,
                                 const double (&phasesA)[4]);

}  // namespace wtcva
