// The state behind a FaceTracker: the 10 face slots, the tracker's own face
// finder and the frame bookkeeping.
#pragma once

#include <cstdint>
#include <memory>

#include "Calder/FaceFinder.h"
#include "Calder/FaceTracker.h"
#include "face/tracking/FaceTrack.h"

namespace Calder {

inline constexpr int kTrackSlots = 10;

struct TrackerState {
  FaceTrack tracks[kTrackSlots];
  std::unique_ptr<FaceFinder> faceFinder;
  int32_t frameCounter = 0;
  int32_t lastFaceID = -1;
  int32_t detectionInterval = 10;
  int32_t unverifiedResidualLimit = 20;
  bool finderReady = false;
};

struct FaceTrackerAccess {
  static TrackerState& State(FaceTracker& tracker) { return *tracker.state_; }
  // Gives the tracker a finder and configures it as New does.
  static void AdoptFinder(FaceTracker& tracker, FaceFinder* finder);
};

// The finder's tracker configuration: the mode, then at most 10 faces and
// landmark mode 0.
void ConfigureTrackerFinder(FaceFinder& finder, int mode);

// The eye aligner of a slot: a detector of its own, or null when none can be made.
std::unique_ptr<EyeAligner> MakeSlotAligner();

}  // namespace Calder
