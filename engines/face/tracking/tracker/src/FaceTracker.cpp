/*
 * Creates and destroys the public face tracker, stores its settings and starts tracks from faces
 * found elsewhere. The handle owns one state object with the track slots and a face finder; New
 * builds the handle first, then the finder, and joins the two. Tracker settings are written to all
 * slots alike and read back from the first, while the remaining ones go to the finder. Settings
 * cross the interface as integers, and several are kept as floats in 1024ths or in radians.
 */
#include "Calder/FaceTracker.h"

#include <cmath>
#include <new>
#include <optional>
#include <string>

#include "FaceFinderState.h"
#include "TrackerState.h"

namespace Calder {

namespace {

constexpr float kDegreesToRadians = 0.01745329238474369f;

bool AtLeastOne(int value) { return value >= 1; }
bool ZeroOrOne(int value) { return value == 0 || value == 1; }

// Writes a finder parameter directly (the finder's lock does nothing).
FinderParameters& Params(FaceFinder& finder) { return FaceFinderAccess::State(finder).params; }

}  // namespace

// The mode is set first, so the two values written after it hold whatever the mode change does to
// the parameters. This runs on adoption, on a return to defaults and on a change of the finder
// mode, and each time puts back both values.
void ConfigureTrackerFinder(FaceFinder& finder, int mode) {
  finder.SetMode(static_cast<CldFaceFinderMode::Enum>(mode));
  FaceFinderAccess::State(finder).params.landmarksFindingMode = 0;
  FaceFinderAccess::State(finder).params.maxFaces = 10;
}

// Takes ownership of the finder, which must not be null. finderReady is set so that a later return
// to defaults also configures the finder.
void FaceTrackerAccess::AdoptFinder(FaceTracker& tracker, FaceFinder* finder) {
  TrackerState& s = *tracker.state_;
  s.faceFinder.reset(finder);
  s.finderReady = true;
  ConfigureTrackerFinder(*finder, CldFaceFinderMode::PoseTolerantGeneralFaceSmall);
}

FaceTracker::FaceTracker() {
  try {
    state_ = new TrackerState;
    // Each slot gets an aligner of its own, so memory can run out halfway through the slots.
    for (FaceTrack& track : state_->tracks) track.finder = MakeSlotAligner();
  } catch (const std::bad_alloc&) {
    // Frees the slots built so far. The exception stops here, and a null state_ is what tells New
    // about the failure.
    delete state_;
    state_ = nullptr;
    return;
  }
  // Comes after the early return because it dereferences state_. The finder is adopted later, by
  // New.
  ApplyDefaultSettings();
}

FaceTracker::~FaceTracker() {
  // Also right for a tracker whose construction ran out of memory, since deleting a null pointer
  // does nothing. The adopted finder goes with the state.
  delete state_;
  state_ = nullptr;
}

// Matches the raw allocation in New, so a plain delete of the handle returns the memory to where
// it came from.
void FaceTracker::operator delete(void* tracker) { ::operator delete(tracker); }

namespace {

// Releases a tracker that New made and will not hand out.
void Discard(FaceTracker* tracker) {
  // The destructor has to run before the memory is released, because it reads state_ from it.
  tracker->~FaceTracker();
  ::operator delete(tracker);
}

}  // namespace

// Returns null with kVoltraOutOfMemory when the handle or its state can't be allocated, and throws
// when the finder can't be made. On the throwing path code is not written, so a caller must not
// read it there.
FaceTracker* FaceTracker::New(CldVoltraCode& code) {
  // The handle is placed in raw memory, so that Discard and operator delete
  // release what was allocated here.
  FaceTracker* tracker = nullptr;
  // Starts as null so that the handler below can release it whichever step failed. Placement new
  // does not free the memory when a constructor throws.
  void* memory = nullptr;
  try {
    memory = ::operator new(sizeof(FaceTracker));
    tracker = new (memory) FaceTracker;
  } catch (const std::bad_alloc&) {
    ::operator delete(memory);
    code = kVoltraOutOfMemory;
    return nullptr;
  }
  if (tracker->state_ == nullptr) {
    Discard(tracker);
    code = kVoltraOutOfMemory;
    return nullptr;
  }
  CldVoltraCode made = kVoltraOk;
  FaceFinder* finder = FaceFinder::New(made);
  if (made != kVoltraOk || finder == nullptr) {
    // The finder does not belong to the tracker yet, so it is released separately. It may be null
    // here or come with an error code, and delete copes with both.
    delete finder;
    Discard(tracker);
    // Thrown as a plain text, not an error type: callers catch the std::string.
    throw std::string("Fail: FaceFinder (VOLTRA)");
  }
  FaceTrackerAccess::AdoptFinder(*tracker, finder);
  code = kVoltraOk;
  return tracker;
}

// Needs a valid state_. It overwrites the settings of all slots and the two values shared by the
// whole tracker, and touches the finder only once one has been adopted.
void FaceTracker::ApplyDefaultSettings() {
  for (FaceTrack& track : state_->tracks) track.applyDefaults();
  state_->detectionInterval = 10;
  state_->unverifiedResidualLimit = 20;
  if (state_->finderReady && state_->faceFinder)
    ConfigureTrackerFinder(*state_->faceFinder, CldFaceFinderMode::PoseTolerantGeneralFaceSmall);
}

namespace {

// The settings the tracker keeps itself; nullopt for the finder's settings.
std::optional<CldVoltraCode> SetTrackerOwnSetting(TrackerState& s, CldFaceTrackerSetting::Enum id, int value) {
  using S = CldFaceTrackerSetting;
  // Writes one value to every slot and reports success. Because the slots are kept alike this way,
  // GetSetting can answer from the first slot.
  auto all = [&s](auto write) {
    for (FaceTrack& track : s.tracks) write(track);
    return kVoltraOk;
  };
  const float f = static_cast<float>(value);
  switch (id) {
    case S::voltraTrackerParticleCount:
      // The check comes before the write, here and in the cases below, so a refused value leaves
      // the slots unchanged.
      if (!AtLeastOne(value)) return kVoltraInvalidArgument;
      return all([&](FaceTrack& t) { t.particleCount = value; });
    case S::voltraTrackerBatchSize:
      if (!AtLeastOne(value)) return kVoltraInvalidArgument;
      return all([&](FaceTrack& t) { t.batchSize = value; });
    case S::voltraTrackerMaxBasis:
      if (!AtLeastOne(value)) return kVoltraInvalidArgument;
      return all([&](FaceTrack& t) { t.maxBasis = value; });
    case S::voltraTrackerWeightSpread:
      if (!AtLeastOne(value)) return kVoltraInvalidArgument;
      // The caller passes 1024ths: 512 is stored as 0.5 and 1024 as 1.
      return all([&](FaceTrack& t) { t.weightSpread = f / 1024.0f; });
    case S::voltraTrackerForgettingFactor:
      if (!AtLeastOne(value)) return kVoltraInvalidArgument;
      return all([&](FaceTrack& t) { t.forgettingFactor = f / 1024.0f; });
    case S::voltraTrackerSpreadX:
      if (!AtLeastOne(value)) return kVoltraInvalidArgument;
      // The x and y spreads are stored unscaled, unlike the spreads of scale and aspect.
      return all([&](FaceTrack& t) { t.spreadX = f; });
    case S::voltraTrackerSpreadY:
      if (!AtLeastOne(value)) return kVoltraInvalidArgument;
      return all([&](FaceTrack& t) { t.spreadY = f; });
    case S::voltraTrackerSpreadScale:
      if (!AtLeastOne(value)) return kVoltraInvalidArgument;
      return all([&](FaceTrack& t) { t.spreadScale = f / 1024.0f; });
    case S::voltraTrackerSpreadAngle:
      if (!AtLeastOne(value)) return kVoltraInvalidArgument;
      // Passed in degrees and kept in radians, so 90 is stored as about 1.5708.
      return all([&](FaceTrack& t) { t.spreadAngle = f * kDegreesToRadians; });
    case S::voltraTrackerSpreadAspect:
      if (!AtLeastOne(value)) return kVoltraInvalidArgument;
      return all([&](FaceTrack& t) { t.spreadAspect = f / 1024.0f; });
    case S::voltraTrackerUseColour:
      if (!ZeroOrOne(value)) return kVoltraInvalidArgument;
      return all([&](FaceTrack& t) { t.useColour = static_cast<uint8_t>(value); });
    case S::voltraTrackerReSearch:
      if (!ZeroOrOne(value)) return kVoltraInvalidArgument;
      return all([&](FaceTrack& t) { t.reSearchEnabled = static_cast<uint8_t>(value); });
    case S::voltraTrackerLostFrameLimit:
      if (!AtLeastOne(value)) return kVoltraInvalidArgument;
      return all([&](FaceTrack& t) { t.lostFrameLimit = value; });
    case S::voltraTrackerResidualLimit:
      if (!AtLeastOne(value)) return kVoltraInvalidArgument;
      return all([&](FaceTrack& t) { t.residualLimit = value; });
    case S::voltraTrackerDetectionInterval:
      if (!AtLeastOne(value)) return kVoltraInvalidArgument;
      // One value for the whole tracker, so it is kept in the state and not in the slots.
      s.detectionInterval = value;
      return kVoltraOk;
    case S::voltraTrackerUnverifiedResidualLimit:
      if (!AtLeastOne(value)) return kVoltraInvalidArgument;
      s.unverifiedResidualLimit = value;
      return kVoltraOk;
    default:
      // Tells SetSetting to try the finder. The residual and the template width have no case in
      // either function, so they can be read but not set.
      return std::nullopt;
  }
}

// The settings passed on to the tracker's face finder.
CldVoltraCode SetTrackerFinderSetting(FaceFinder& finder, CldFaceTrackerSetting::Enum id, int value) {
  using S = CldFaceTrackerSetting;
  FinderParameters& p = Params(finder);
  switch (id) {
    case S::voltraTrackerFinderMode:
      if (!AtLeastOne(value)) return kVoltraInvalidArgument;
      ConfigureTrackerFinder(finder, value);
      return kVoltraOk;
    case S::voltraTrackerMinEyeSpacingRatio:
    case S::voltraTrackerMaxEyeSpacingRatio:
    case S::voltraTrackerFaceFindingConfidenceThreshold:
      if (!AtLeastOne(value)) return kVoltraInvalidArgument;
      // From 1 to 1024 the value is stored, and above that the old one stays although the answer
      // is still kVoltraOk: 2000 changes nothing, while 0 is refused with an error.
      if (id == S::voltraTrackerFaceFindingConfidenceThreshold) {
        if (value <= 1024) p.confidenceThreshold = value;
      } else if (value <= 1024) {
        (id == S::voltraTrackerMinEyeSpacingRatio ? p.minEyeSpacingRatio : p.maxEyeSpacingRatio) = value;
      }
      return kVoltraOk;
    case S::voltraTrackerAllowMultipleSearchTrials:
    case S::voltraTrackerAllowFaceFindingAtRoll:
    case S::voltraTrackerAllowFaceFindingAtYaw:
      if (!ZeroOrOne(value)) return kVoltraInvalidArgument;
      finder.SetSetting(id == S::voltraTrackerAllowMultipleSearchTrials
                            ? CldFaceFinderSetting::voltraAllowMultipleSearchTrials
                            : id == S::voltraTrackerAllowFaceFindingAtRoll ? CldFaceFinderSetting::voltraAllowFaceFindingAtRoll
                                                                         : CldFaceFinderSetting::voltraAllowFaceFindingAtYaw,
                        value);
      return kVoltraOk;
    case S::voltraTrackerMinAllowedFaceFindingRoll:
    case S::voltraTrackerMaxAllowedFaceFindingRoll:
      // Angles beyond 90 degrees either way are ignored in the same manner, with kVoltraOk as the
      // answer.
      if (value >= -90 && value <= 90)
        finder.SetSetting(id == S::voltraTrackerMinAllowedFaceFindingRoll ? CldFaceFinderSetting::voltraMinAllowedFaceFindingRoll
                                                                          : CldFaceFinderSetting::voltraMaxAllowedFaceFindingRoll,
                          value);
      return kVoltraOk;
    case S::voltraTrackerMinAllowedFaceFindingYaw:
      // Yaw limits are passed on with no range check here, and kVoltraOk does not tell whether the
      // finder took them.
      finder.SetSetting(CldFaceFinderSetting::voltraMinAllowedFaceFindingYaw, value);
      return kVoltraOk;
    case S::voltraTrackerMaxAllowedFaceFindingYaw:
      finder.SetSetting(CldFaceFinderSetting::voltraMaxAllowedFaceFindingYaw, value);
      return kVoltraOk;
    default:
      return kVoltraInvalidArgument;
  }
}

}  // namespace

CldVoltraCode FaceTracker::SetSetting(CldFaceTrackerSetting::Enum id, int value) {
  using S = CldFaceTrackerSetting;
  TrackerState& s = *state_;
  // The condition asks whether there is an answer, not whether it is a success. A refused tracker
  // setting therefore returns its error here and never reaches the finder.
  if (const std::optional<CldVoltraCode> code = SetTrackerOwnSetting(s, id, value)) return *code;
  // Relies on the finder's ids forming one unbroken range in the enum, from the finder mode to the
  // largest yaw.
  if (id < S::voltraTrackerFinderMode || id > S::voltraTrackerMaxAllowedFaceFindingYaw) return kVoltraInvalidArgument;
  if (!s.faceFinder) return kVoltraInvalidArgument;
  return SetTrackerFinderSetting(*s.faceFinder, id, value);
}

CldVoltraCode FaceTracker::GetSetting(CldFaceTrackerSetting::Enum id, int& value) const {
  using S = CldFaceTrackerSetting;
  const TrackerState& s = *state_;
  // Settings are the same in all slots, but the residual and the template width read below belong
  // to the first slot alone.
  const FaceTrack& t = s.tracks[0];
  // Undoes the division by 1024 and cuts toward zero. Dividing by a power of two is exact, so 512,
  // stored as 0.5, comes back as 512.
  auto scaled = [](float v, float by) { return static_cast<int>(v * by); };
  switch (id) {
    case S::voltraTrackerParticleCount: value = t.particleCount; return kVoltraOk;
    case S::voltraTrackerBatchSize: value = t.batchSize; return kVoltraOk;
    case S::voltraTrackerMaxBasis: value = t.maxBasis; return kVoltraOk;
    case S::voltraTrackerWeightSpread: value = scaled(t.weightSpread, 1024.0f); return kVoltraOk;
    case S::voltraTrackerForgettingFactor: value = scaled(t.forgettingFactor, 1024.0f); return kVoltraOk;
    case S::voltraTrackerSpreadX: value = static_cast<int>(t.spreadX); return kVoltraOk;
    case S::voltraTrackerSpreadY: value = static_cast<int>(t.spreadY); return kVoltraOk;
    case S::voltraTrackerSpreadScale: value = scaled(t.spreadScale, 1024.0f); return kVoltraOk;
    case S::voltraTrackerSpreadAngle: value = static_cast<int>(t.spreadAngle / kDegreesToRadians); return kVoltraOk;
    case S::voltraTrackerSpreadAspect: value = scaled(t.spreadAspect, 1024.0f); return kVoltraOk;
    case S::voltraTrackerResidual: value = t.residual; return kVoltraOk;
    case S::voltraTrackerUseColour: value = t.useColour; return kVoltraOk;
    case S::voltraTrackerReSearch: value = t.reSearchEnabled; return kVoltraOk;
    case S::voltraTrackerLostFrameLimit: value = t.lostFrameLimit; return kVoltraOk;
    case S::voltraTrackerTemplateWidth: value = t.templateWidth; return kVoltraOk;
    case S::voltraTrackerResidualLimit: value = t.residualLimit; return kVoltraOk;
    case S::voltraTrackerDetectionInterval: value = s.detectionInterval; return kVoltraOk;
    case S::voltraTrackerUnverifiedResidualLimit: value = s.unverifiedResidualLimit; return kVoltraOk;
    default: break;
  }
  if (id < S::voltraTrackerFinderMode || id > S::voltraTrackerMaxAllowedFaceFindingYaw || !s.faceFinder)
    return kVoltraInvalidArgument;
  const FaceFinder& finder = *s.faceFinder;
  // Indexed by the distance from voltraTrackerMinEyeSpacingRatio, so the entries must keep the
  // order of the tracker's own enum. An id added there without an entry here would shift the later
  // ones onto the wrong finder setting.
  static constexpr CldFaceFinderSetting::Enum kFinderIds[] = {
      CldFaceFinderSetting::voltraMinEyeSpacingRatio,       CldFaceFinderSetting::voltraMaxEyeSpacingRatio,
      CldFaceFinderSetting::voltraFaceFindingConfidenceThreshold, CldFaceFinderSetting::voltraAllowMultipleSearchTrials,
      CldFaceFinderSetting::voltraAllowFaceFindingAtRoll,   CldFaceFinderSetting::voltraMinAllowedFaceFindingRoll,
      CldFaceFinderSetting::voltraMaxAllowedFaceFindingRoll, CldFaceFinderSetting::voltraAllowFaceFindingAtYaw,
      CldFaceFinderSetting::voltraMinAllowedFaceFindingYaw, CldFaceFinderSetting::voltraMaxAllowedFaceFindingYaw};
  // Must come before the lookup, because the mode has no entry in the table.
  if (id == S::voltraTrackerFinderMode) {
    value = finder.GetMode();
    return kVoltraOk;
  }
  finder.GetSetting(kFinderIds[id - S::voltraTrackerMinEyeSpacingRatio], value);
  return kVoltraOk;
}

CldVoltraCode FaceTracker::SetTrackedFaces(int count, Face2D* faces) {
  // Refuses a bad count before anything changes, and so keeps the loop below within the slots.
  if (count < 0 || count > kTrackSlots) return kVoltraInvalidArgument;
  TrackerState& s = *state_;
  // Restarts the frame count for an empty list too.
  s.frameCounter = 0;
  if (count == 0) {
    s.lastFaceID = -1;
    return kVoltraNoFace;
  }
  int largest = 0;
  for (int i = 0; i < count; ++i) {
    FaceTrack& track = s.tracks[i];
    track.reset();
    const CldVoltraRectangle r = faces[i].GetRectangle();
    const int w = r.right - r.left;
    // Stays -1 if the face supplies no ID.
    int id = -1;
    faces[i].GetFaceID(id);
    track.faceID = id;
    // Half the width is used in both directions, which treats the face as a square hanging from
    // its top edge. With left 100, right 180 and top 50, the width is 80 and the track starts at
    // (140, 90).
    track.start(r.left + w / 2, r.top + w / 2, w, static_cast<float>(faces[i].GetEstimatedPose().roll));
    // The first face sets the maximum whatever its ID. Otherwise the initial 0 would win over a
    // list in which all IDs are -1.
    if (i == 0 || id > largest) largest = id;
  }
  s.lastFaceID = largest;
  return kVoltraOk;
}

}  // namespace Calder
