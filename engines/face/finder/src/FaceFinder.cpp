/*
 * Creates the public finder and passes its calls on to the settings, the mode presets and the
 * search flow. One FaceFinderState, owned by the finder, holds the detector, the parameters and
 * the diagnostic buffers that these parts share. Exceptions from creation and search are turned
 * into result codes here. Applying a mode can overwrite stored settings, so callers choose the
 * mode first and adjust single settings afterwards.
 */
#include "Calder/FaceFinder.h"

#include <new>

#include "FaceFinderState.h"
#include "FinderPresets.h"
#include "FinderSettings.h"
#include "FindingFlow.h"
#include "face/finding/KernelLevel.h"

namespace Calder {

// The table modes rewrite nearly all parameters. Progressive changes five and keeps the rest from
// the mode before it, and Challenge changes only the stored mode. An unknown value changes
// nothing.
void ApplyMode(FaceFinderState& state, int32_t mode) {
  if (mode >= CldFaceFinderMode::MugShot && mode <= CldFaceFinderMode::PoseTolerantGeneralFaceSmall)
    ApplyModePreset(state.params, mode);
  else if (mode == CldFaceFinderMode::Progressive)
    ApplyProgressivePreset(state.params);
  else if (mode != CldFaceFinderMode::Challenge)
    return;
  state.mode = mode;
}

FaceFinder* FaceFinderAccess::NewWithDetector(std::unique_ptr<FaceDetector> detector, CldVoltraCode& code) {
  try {
    auto state = std::make_unique<FaceFinderState>();
    state->diagnosticFaces.resize(kDiagnosticFaces);
    // Face2D reports a failed allocation only through its status, so each slot is checked here and
    // a failure joins the bad_alloc path.
    for (const Face2D& face : state->diagnosticFaces)
      if (face.GetStatus() != kVoltraOk) throw std::bad_alloc();
    state->detector = std::move(detector);
    FaceFinder* finder = new FaceFinder(state.get());
    // Released only once the finder exists: if its allocation throws, the unique_ptr still frees
    // the state.
    state.release();
    finder->ApplyDefaultSettings();
    code = kVoltraOk;
    return finder;
  } catch (const std::bad_alloc&) {
    code = kVoltraOutOfMemory;
    return nullptr;
  }
}

FaceFinder* FaceFinder::New(CldVoltraCode& code) {
  try {
    AdjustSSE();
    CldVoltraCode made = kVoltraOk;
    std::unique_ptr<FaceDetector> detector = MakeFaceDetector(made);
    if (detector == nullptr) {
      // Makes sure a null finder never comes with kVoltraOk.
      code = made != kVoltraOk ? made : kVoltraNotAvailable;
      return nullptr;
    }
    return FaceFinderAccess::NewWithDetector(std::move(detector), code);
  } catch (const std::bad_alloc&) {
    code = kVoltraOutOfMemory;
  } catch (...) {
    code = kVoltraNotAvailable;
  }
  return nullptr;
}

// Deleting the state also ends the diagnostic face array handed out earlier.
FaceFinder::~FaceFinder() {
  delete state_;
  state_ = nullptr;
}

void FaceFinder::operator delete(void* finder) { ::operator delete(finder); }

void FaceFinder::AdjustSSE() { AdjustSimdLevel(); }

CldVoltraCode FaceFinder::SetMode(CldFaceFinderMode::Enum mode) {
  // Checked here because ApplyMode ignores an unknown mode without reporting it.
  if (mode < CldFaceFinderMode::MugShot || mode > CldFaceFinderMode::Challenge) return kVoltraInvalidArgument;
  ApplyMode(*state_, mode);
  return kVoltraOk;
}

CldFaceFinderMode::Enum FaceFinder::GetMode() const { return static_cast<CldFaceFinderMode::Enum>(state_->mode); }

CldVoltraCode FaceFinder::SetSetting(CldFaceFinderSetting::Enum id, int value) {
  return StoreSetting(state_->params, id, value);
}

CldVoltraCode FaceFinder::GetSetting(CldFaceFinderSetting::Enum id, int& value) const {
  return ReadSetting(state_->params, id, value);
}

void FaceFinder::ApplyDefaultSettings() {
  ResetDetectorParameters(state_->params);
  ApplyMode(*state_, CldFaceFinderMode::GeneralFace);
  // The roll limits have no row in the preset table, so they are set here, after the mode.
  state_->params.allowRoll = 0;
  state_->params.minRoll = -15;
  state_->params.maxRoll = 15;
}

CldVoltraCode FaceFinder::FindFaces(const VoltraImage& image, int& count, Face2D* faces,
                                    const unsigned char* mask) {
  try {
    return FindingFlow(*state_).FindFaces(image, count, faces, mask);
  } catch (const std::bad_alloc&) {
    return kVoltraOutOfMemory;
  } catch (...) {
    return kVoltraInvalidArgument;
  }
}

}  // namespace Calder
