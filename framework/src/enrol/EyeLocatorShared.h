// The tevlib detectors of the process, one per configuration (working size,
// score threshold, confirmation), each with its lock, shared by every eye locator that uses that
// configuration; each is created by the first init that needs it and kept to
// the end.
#pragma once

#include "core/RWLock.h"

#include <compare>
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

// The configuration of one detector: its working size, score threshold and
// whether a second cascade confirms each face.
struct DetectorSettings {
  int workingWidth = 0, workingHeight = 0;
  float threshold = 0;
  bool confirmFaces = false;
  auto operator<=>(const DetectorSettings&) const = default;
};

// Makes a detector of the settings; throws std::exception when it cannot be
// set up.
using TevlibDetectorMaker = std::function<std::unique_ptr<TevlibDetector>(const DetectorSettings& settingsA)>;

struct SharedDetector {
  wtsys::RWLock guard;
  std::unique_ptr<TevlibDetector> detector;
  int workingWidth = 0;   // the size it was configured with
  int workingHeight = 0;
};

// The process's entry of one configuration, made empty on first use; entries
// live to the end of the process, so the reference stays valid. Its detector
// is created under its guard by the caller. Safe for concurrent use.
SharedDetector& sharedDetector(const DetectorSettings& settingsA);

// A detector from the current maker.
std::unique_ptr<TevlibDetector> newTevlibDetector(const DetectorSettings& settingsA);

// Replaces the maker (null restores tevlib's) and drops the process's
// detectors, so that the next init makes them with it. For tests.
void setTevlibDetectorMaker(TevlibDetectorMaker makerA);

}  // namespace wtcva::eyelocator
