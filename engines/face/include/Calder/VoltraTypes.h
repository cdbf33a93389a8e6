// The face engine's result codes, enumerations and plain records, as they
// cross the library boundary. All fields 32-bit signed.
#pragma once

#include <cstdint>

namespace Calder {

// Result of the exported calls.
using CldVoltraCode = int32_t;
// The tracker header continues this numbering with 9 and 10, so a new code needs a number free in
// both places.
inline constexpr CldVoltraCode kVoltraOk = 0;
inline constexpr CldVoltraCode kVoltraNotSupported = 2;
inline constexpr CldVoltraCode kVoltraInvalidArgument = 3;
inline constexpr CldVoltraCode kVoltraOutOfRange = 4;
inline constexpr CldVoltraCode kVoltraNotAvailable = 5;
// Reported while model data or detector tables are not installed, and by finder diagnostics while
// they are switched off.
inline constexpr CldVoltraCode kVoltraOutOfMemory = 6;

// Only the eyes have names. Indices 2 to 7 are reached by a cast, which is well defined because
// the underlying type is fixed.
struct CldVoltraLandmark {
  // 0, 1 eye centres; 2, 4 nose sides; 3 nose tip; 5, 7 mouth corners;
  // 6 mouth centre.
  enum Enum : int32_t { LeftEye = 0, RightEye = 1 };
};
inline constexpr int32_t kFaceLandmarks = 8;

struct CldVoltraPoint {
  int32_t x = 0;
  int32_t y = 0;
};

struct CldVoltraRectangle {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// Pitch comes first, so the brace order matters: {-30, -90, -30} sets yaw, not pitch, to -90.
struct CldFacePose {
  int32_t pitch = 0;
  int32_t yaw = 0;
  int32_t roll = 0;
};

// A plain view that frees nothing. When Face3D fills it, the buffer points into that face's own
// images and must not be used after the face is gone.
struct CldVoltraGrayImage {
  unsigned char* buffer = nullptr;
  int32_t width = 0;
  int32_t height = 0;
};

struct CldFaceFinderMode {
  enum Enum : int32_t {
    MugShot = 0,
    SmallFace = 1,
    Video = 2,
    GeneralFace = 3,
    PoseTolerantGeneralFaceSmall = 4,
    Progressive = 5,
    Challenge = 6
  };
};

// These numbers belong to the finder alone. The tracker numbers its settings separately: the
// minimum eye spacing ratio is 1 here and 19 there.
struct CldFaceFinderSetting {
  enum Enum : int32_t {
    // Also sets how many entries the caller's array must hold for FindFaces.
    voltraMaxFacesToFind = 0,
    voltraMinEyeSpacingRatio = 1,
    voltraMaxEyeSpacingRatio = 2,
    voltraFaceFindingConfidenceThreshold = 3,
    voltraUseInterFrameRelationship = 4,
    voltraLandmarksFindingMode = 5,
    voltraAllowFaceFindingAtRoll = 6,
    voltraMinAllowedFaceFindingRoll = 7,
    voltraMaxAllowedFaceFindingRoll = 8,
    voltraAllowFaceFindingAtYaw = 9,
    voltraMinAllowedFaceFindingYaw = 10,
    voltraMaxAllowedFaceFindingYaw = 11,
    voltraYawEstimationConfidenceThreshold = 12,
    voltraAllowImageROI = 13,
    voltraImageROILeftRatio = 14,
    voltraImageROITopRatio = 15,
    voltraImageROIRightRatio = 16,
    voltraImageROIBottomRatio = 17,
    voltraAllowMultipleSearchTrials = 18,
    voltraScanStepX = 19,
    voltraScanStepY = 20,
    voltraScaleStepFactor = 21,
    voltraFullImageScan = 22,
    voltraFullScanOption = 23,
    voltraHeadCandidateLimit = 24,
    voltraPresetFlag = 25,
    voltraAutoHeadSizeLevels = 26,
    voltraHeadSizeLevels = 27,
    voltraAutoHeadSizeStep = 28,
    voltraHeadSizeStep = 29,
    voltraHeadMarginX = 30,
    voltraHeadMarginY = 31,
    voltraScaleStepCount = 32,
    voltraKeepDiagnostics = 33
  };
};

struct CldFaceFinderDiagnostic {
  enum Enum : int32_t {};
};

struct CldFace3DModelType {
  enum Enum : int32_t { Small = 0, Large = 1 };
};

struct CldFaceFitterQuality {
  enum Enum : int32_t {};
};

struct CldFaceFitterDiagnostic {
  enum Enum : int32_t {};
};

}  // namespace Calder
