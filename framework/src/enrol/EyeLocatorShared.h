// The one tevlib detector of the process and its lock, shared by every eye
// locator; created by the first init that selects it, kept to the end.
#pragma once

#include "core/RWLock.h"

#include <functional>
#include <memory>

namespace tevlib {
struct Detection;
}

namespace wtcva::eyelocator {

// What the eye locator uses of the detector (tevlib::CRTDex by default).
class TevlibDetector {
public:
  virtual ~TevlibDetector() = default;
  virtual int GetMaxFaces() const = 0;
  // Writes at most GetMaxFaces() records and their number into countA.
  virtual void Process(const unsigned char* pixelsA, tevlib::Detection* detectionsA, int& countA) = 0;
  // True when the locator is to centre the eyes of its detections on their
  // irises in the full-resolution input (tevlib::centreEyesOnIrises): the
  // detector finds them on the small working image.
  virtual bool centresEyesOnIrises() const { return false; }
};

// Makes a detector for a working size and score threshold; throws
// std::exception when it cannot be set up.
using TevlibDetectorMaker =
    std::function<std::unique_ptr<TevlibDetector>(int workingWidthA, int workingHeightA, float thresholdA)>;

struct SharedDetector {
  wtsys::RWLock guard;
  std::unique_ptr<TevlibDetector> detector;
  int workingWidth = 0;   // the size it was configured with
  int workingHeight = 0;
};

SharedDetector& sharedDetector();

// A detector from the current maker.
std::unique_ptr<TevlibDetector> newTevlibDetector(int workingWidthA, int workingHeightA, float thresholdA);

// Replaces the maker (null restores tevlib's) and drops the process's
// detector, so that the next init makes one with it. For tests.
void setTevlibDetectorMaker(TevlibDetectorMaker makerA);

}  // namespace wtcva::eyelocator
