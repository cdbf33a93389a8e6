// The key functions that the Java applications and the update service's library
// build reach through the launcher: the key provider and the built-in cipher.
//
// The start-up code hands them to `entry`, which records them once with
// setKeyFunctions before any Java code runs; afterwards they are only read, so
// reading is safe from any thread.
#pragma once

#include "launcher/startup.h"

namespace launcher {

struct KeyFunctions {
  DistributionKeyFn distributionKey = nullptr;
  CipherFn encrypt = nullptr;
  CipherFn decrypt = nullptr;
};

// REQUIRES: called before any Java application or the library mode starts.
void setKeyFunctions(const KeyFunctions& functions);
const KeyFunctions& keyFunctions();

}  // namespace launcher
