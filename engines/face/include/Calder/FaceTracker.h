// The exported face tracker: follows up to 10 faces through the frames of one
// video source. Every detectionInterval-th frame its own face finder looks for
// faces and reconciles them with those followed; in between each face moves
// by its particle filter. Identities stay the same while a face is followed.
// One thread at a time; tracking steps of all trackers are serialised.
#pragma once

#include "Calder/CldVoltraApi.h"
#include "Calder/Face2D.h"
#include "Calder/VoltraImage.h"
#include "Calder/VoltraTypes.h"

namespace Calder {

struct CldFaceTrackerSetting {
  enum Enum {
    voltraTrackerParticleCount = 0,
    voltraTrackerBatchSize = 1,
    voltraTrackerMaxBasis = 2,
    voltraTrackerWeightSpread = 3,
    voltraTrackerForgettingFactor = 4,
    voltraTrackerSpreadX = 5,
    voltraTrackerSpreadY = 6,
    voltraTrackerSpreadScale = 7,
    voltraTrackerSpreadAngle = 8,
    voltraTrackerSpreadAspect = 9,
    voltraTrackerResidual = 10,
    voltraTrackerUseColour = 11,
    voltraTrackerReSearch = 12,
    voltraTrackerLostFrameLimit = 13,
    voltraTrackerTemplateWidth = 14,
    voltraTrackerResidualLimit = 15,
    voltraTrackerDetectionInterval = 16,
    voltraTrackerUnverifiedResidualLimit = 17,
    voltraTrackerFinderMode = 18,
    voltraTrackerMinEyeSpacingRatio = 19,
    voltraTrackerMaxEyeSpacingRatio = 20,
    voltraTrackerFaceFindingConfidenceThreshold = 21,
    voltraTrackerAllowMultipleSearchTrials = 22,
    voltraTrackerAllowFaceFindingAtRoll = 23,
    voltraTrackerMinAllowedFaceFindingRoll = 24,
    voltraTrackerMaxAllowedFaceFindingRoll = 25,
    voltraTrackerAllowFaceFindingAtYaw = 26,
    voltraTrackerMinAllowedFaceFindingYaw = 27,
    voltraTrackerMaxAllowedFaceFindingYaw = 28,
  };
};

// Result of TrackFaces and SetTrackedFaces when no face is reported.
inline constexpr CldVoltraCode kVoltraNoFace = 9;
// Status of a reported face whose patch was not learned in this frame.
inline constexpr CldVoltraCode kVoltraFaceNotLearned = 10;

class FaceFinder;
struct TrackerState;

class CLDVOLTRA_API FaceTracker {
 public:
  // Code 0 or 6; throws "Fail: FaceFinder (VOLTRA)" when its finder cannot be made.
  static FaceTracker* New(CldVoltraCode& code);
  // A tracker without a finder (TrackFaces then returns 3).
  FaceTracker();
  ~FaceTracker();
  FaceTracker(const FaceTracker&) = delete;
  FaceTracker& operator=(const FaceTracker&) = delete;
  static void operator delete(void* tracker);

  void ApplyDefaultSettings();
  CldVoltraCode SetSetting(CldFaceTrackerSetting::Enum id, int value);
  CldVoltraCode GetSetting(CldFaceTrackerSetting::Enum id, int& value) const;
  // Seeds slots 0..count-1 with the faces' boxes and identities; 9 for no
  // faces, 3 for a count outside 0..10.
  CldVoltraCode SetTrackedFaces(int count, Face2D* faces);
  // One frame; count: on entry the faces the array holds, on return those
  // reported. 0 when a face is reported, 9 when none, 3 without a finder.
  CldVoltraCode TrackFaces(const VoltraImage& frame, int& count, Face2D* faces);

 private:
  friend struct FaceTrackerAccess;
  TrackerState* state_ = nullptr;
};

}  // namespace Calder
