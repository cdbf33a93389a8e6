// The one tevlib detector of the process and its lock, shared by every eye
// locator; created by the first init that selects it, kept to the end.
#pragma once

#include "core/RWLock.h"

#include <memory>

namespace tevlib {
class CRTDex;
}

namespace wtcva::eyelocator {

struct SharedDetector {
  wtsys::RWLock guard;
  std::unique_ptr<tevlib::CRTDex> detector;
  int workingWidth = 0;   // the size it was configured with
  int workingHeight = 0;
};

SharedDetector& sharedDetector();

}  // namespace wtcva::eyelocator
