// Process-wide count of timing reports per biometric triple, for the stage
// identifiers' debug output.
#pragma once

#include "framework/IdentityMetadata.h"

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

}  // namespace wtcva
