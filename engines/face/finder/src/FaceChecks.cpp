// Single face checks and the diagnostics of the last search.
#include <algorithm>
#include <new>

#include "Calder/FaceFinder.h"
#include "CldGrayImage.h"
#include "FaceFinderState.h"
#include "FindingFlow.h"
#include "PositionConversion.h"

namespace Calder {
namespace {

constexpr int32_t kEyeRegionsImage = 7;
constexpr int32_t kEyeMapsImage = 8;

// Goes by the mode last applied, not by the progressiveLevels parameter.
bool Progressive(const FaceFinderState& s) { return s.mode == CldFaceFinderMode::Progressive; }

}  // namespace

// Converts the face to a detector record, lets the detector align it, and writes the result back
// into the same face. An unusable face or image returns 0 and leaves the face as it was.
int32_t RefineFace(FaceFinderState& state, const VoltraImage& image, Face2D& face, bool withPose) {
  if (face.GetStatus() != kVoltraOk || CheckImage(image, 1) != kVoltraOk) return 0;
  const GreyPixels grey = GreyOf(image);
  if (grey.pixels == nullptr) return 0;
  Face2DRecord& f = *face.Record();
  PositionDorn record;
  // Assigns only the base part of the record; the three scores that order candidates are set
  // separately below.
  static_cast<SPositionVOLTRA&>(record) = PositionFromFace2D(f);
  record.scoreSum = f.scoreSum;
  record.eyesScore = f.eyesScore;
  record.checkFaceScore = f.checkFaceScore;
  const int32_t s = state.detector->AlignCandidate(state.params, grey.pixels, grey.width, grey.height, record, withPose);
  // Replaces the whole face record, so the finding score and the three candidate scores have to be
  // written after it.
  f = Face2DFromPosition(record);
  // A negative score is returned to the caller but not stored.
  if (s >= 0) f.faceFindingScore = s;
  f.scoreSum = record.scoreSum;
  f.eyesScore = record.eyesScore;
  f.checkFaceScore = record.checkFaceScore;
  return s;
}

// The window is 24 x 24 grey bytes; its size can't be checked here. Null and a detector exception
// both give 0, the same as the lowest score.
int FaceFinder::WindowTestCAN(unsigned char* window) {
  if (window == nullptr) return 0;
  try {
    return state_->detector->ScoreWindow(window);
  } catch (...) {
    return 0;
  }
}

// Only the rectangle of the record is filled; its other members keep their initial values. A
// refused image size returns 0 before the detector runs.
int FaceFinder::CheckProposedFace(unsigned char* pixels, int width, int height, CldVoltraRectangle* box) {
  if (pixels == nullptr || box == nullptr || !ImageSizeAccepted(width, height)) return 0;
  try {
    PositionDorn record;
    record.rect = ToFinderRect(*box);
    return state_->detector->CheckCandidate(pixels, width, height, record);
  } catch (...) {
    return 0;
  }
}

int FaceFinder::CheckProposedFace2(const VoltraImage& image, Face2D& face, bool withPose) {
  try {
    return RefineFace(*state_, image, face, withPose);
  } catch (...) {
    return 0;
  }
}

// Works only while keepDiagnostics is on. Ids 0 to 2 are images the detector holds, 7 and 8 are
// built on request, and 3 to 6 are refused because they name box lists.
CldVoltraCode FaceFinder::GetImageDiagnostic(CldFaceFinderDiagnostic::Enum id, CldVoltraGrayImage& out) {
  FaceFinderState& s = *state_;
  if (s.params.keepDiagnostics == 0) return kVoltraNotAvailable;
  try {
    platform::GreyView image;
    if (id == kEyeRegionsImage || id == kEyeMapsImage) {
      // Frees the previous eye image before the next is built, so two are never held at once. The
      // new one stays in the state after the call, until image 7 or 8 is asked for again.
      s.diagnosticImage.reset();
      int32_t width = 0;
      int32_t height = 0;
      s.diagnosticImage = s.detector->MakeEyeImage(id, width, height);
      if (s.diagnosticImage != nullptr) image = platform::GreyView(s.diagnosticImage.get(), width, height);
    } else if (id < 0 || id > 2) {
      return kVoltraInvalidArgument;
    } else {
      image = s.detector->DiagnosticImage(id, Progressive(s));
    }
    out = ToCldGrayImage(image);
    return kVoltraOk;
  } catch (const std::bad_alloc&) {
    return kVoltraOutOfMemory;
  } catch (...) {
    return kVoltraInvalidArgument;
  }
}

// Hands out the finder's own array, not a copy: the caller must not free it, and the next
// successful call overwrites its entries.
CldVoltraCode FaceFinder::GetFacePositionsDiagnostic(CldFaceFinderDiagnostic::Enum id, int& count, Face2D*& faces) {
  FaceFinderState& s = *state_;
  if (s.params.keepDiagnostics == 0) return kVoltraNotAvailable;
  if (id < 3 || id > 6) return kVoltraInvalidArgument;
  try {
    const std::span<const DiagnosticBox> boxes = s.detector->DiagnosticBoxes(id, Progressive(s));
    // The array has 700 fixed slots, so a list of 900 boxes is cut to its first 700.
    const int32_t n = static_cast<int32_t>(std::min<size_t>(boxes.size(), kDiagnosticFaces));
    const bool scored = id == 3 || id == 6;
    for (int32_t i = 0; i < n; ++i) {
      Face2DRecord& slot = *s.diagnosticFaces[static_cast<size_t>(i)].Record();
      slot.rectangle = ToVoltraRect(boxes[static_cast<size_t>(i)].rect);
      if (scored && boxes[static_cast<size_t>(i)].score >= 0) slot.faceFindingScore = boxes[static_cast<size_t>(i)].score;
    }
    s.diagnosticCount = n;
    count = n;
    faces = s.diagnosticFaces.data();
    return kVoltraOk;
  } catch (...) {
    return kVoltraInvalidArgument;
  }
}

}  // namespace Calder
