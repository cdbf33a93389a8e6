// The state behind FaceFinder, and the engine's own access to it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Calder/FaceFinder.h"
#include "FaceDetector.h"
#include "FinderParameters.h"

namespace Calder {

inline constexpr int32_t kDiagnosticFaces = 700;

struct FaceFinderState {
  std::unique_ptr<FaceDetector> detector;
  FinderParameters params;
  int32_t landmarksPerFace = 2;
  int32_t mode = CldFaceFinderMode::GeneralFace;
  int32_t diagnosticCount = 0;
  std::vector<Face2D> diagnosticFaces;
  std::unique_ptr<uint8_t[]> diagnosticImage;
};

struct FaceFinderAccess {
  // A finder over `detector` with the default settings, or null with code
  // 6 when memory is short.
  static FaceFinder* NewWithDetector(std::unique_ptr<FaceDetector> detector, CldVoltraCode& code);
  static FaceFinderState& State(FaceFinder& finder) { return *finder.state_; }
};

// Mode presets as SetMode applies them (0..6; others ignored).
void ApplyMode(FaceFinderState& state, int32_t mode);

}  // namespace Calder
