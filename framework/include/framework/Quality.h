// The quality result of one sample: the checks applied, passed and failed,
// each check's value and named raw measurements, the overall verdict and
// value, and the image quality was measured on. Plain record; one holder at
// a time.
#pragma once

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace wtimg {
class Image;
}

namespace kqegm {
class ImageQualityCheckLogData;
class IrisQcheckResult;
class VultanQcheckResult;
}

namespace wtcva {
class ImageQualityCheckResult;
}

namespace wtcva {

class FaceDescriptor;
struct FaceBitCheck;
class FingerprintDescriptor;

enum QualityProfile : int {
  qualityProfileNoChecks = 0,
  qualityProfileMinChecks = 1,
  qualityProfileBestPracticeChecks = 2,
  qualityProfileAllChecks = 3,
  qualityProfileNuvxA = 4,
  qualityProfileNuvxB = 5,
  qualityProfileTokenChecks = 20,
  qualityProfileTokenGeometryChecks = 21,
  qualityProfileTokenCandidateChecks = 22,
  qualityProfileTokenCandidateBasicChecks = 23,
  qualityProfileFullfrontalChecks = 30,
  qualityProfileFullfrontalGeometryChecks = 31,
  qualityProfileFullfrontalCandidateChecks = 32,
  qualityProfileFullfrontalCandidateBasicChecks = 33,
  qualityProfileFullFrontalWenzA = 34,
  qualityProfileIrisDefaultChecks = 100,
  qualityProfileFingerChecksA = 200,
  qualityProfileFingerSlapChecks = 201,
};

// Any 32-bit value may be held; the named members are listed in Quality.cpp.
enum QualityCheckType : int {
  qualityCheckTypeImageDimensions = 1,
  qualityCheckTypeImageGrayValues = 3,
  qualityCheckTypeFaceResolution = 4,
  qualityCheckTypeFaceClipping = 5,
  qualityCheckTypeFaceGrayValues = 6,
  qualityCheckTypeFaceness = 7,
  qualityCheckTypePoseYaw = 8,
  qualityCheckTypePoseRoll = 9,
  qualityCheckTypeIllumination = 10,
  qualityCheckTypeSharpness = 11,
  qualityCheckTypeFacialAreaShadow = 12,
  qualityCheckTypeResolution = 13,
  qualityCheckTypeInterlaced = 14,
  qualityCheckTypeAliasingArtifacts = 15,
  qualityCheckTypeExposure = 16,
  qualityCheckTypeOutofFocus = 17,
  qualityCheckTypeUnnaturalColor = 18,
  qualityCheckTypeMotionBlur = 19,
  qualityCheckTypeLightingUniform = 20,
  qualityCheckTypeLightingFacialShadows = 21,
  qualityCheckTypeLightingShadowsEyeSockets = 22,
  qualityCheckTypeLightingHotSpots = 23,
  qualityCheckTypeEyesOpen = 24,
  qualityCheckTypeGlasses = 25,
  qualityCheckTypeGlassesNoGlare = 26,
  qualityCheckTypeGlassesSunglasses = 27,
  qualityCheckTypeBackgoundUniformity = 28,
  qualityCheckTypeBackgoundShadows = 29,
  qualityCheckTypeBackgoundTexture = 30,
  qualityCheckTypePadding = 31,
  qualityCheckTypeScaling = 32,
  qualityCheckTypeEyeDistance = 33,
  qualityCheckTypeWidthToHeigthRatio = 34,
  qualityCheckTypeSensorNoise = 35,
  qualityCheckTypeHorizontallyCentered = 36,
  qualityCheckTypeVerticalEyePosition = 37,
  qualityCheckTypeWidthOfHead = 38,
  qualityCheckTypeLengthOfHead = 39,
  qualityCheckTypeCropping = 40,
  qualityCheckTypeNuvxFaceness = 41,
  qualityCheckTypeGreyscaleDensity = 42,
  qualityCheckTypeTexture = 43,
  qualityCheckTypeCompressionArtifacts = 44,
  qualityCheckTypeFaceDetectionConfidence = 45,
  qualityCheckTypeFingerQualityClass = 100,
  qualityCheckTypeFingerGoodArea = 101,
  qualityCheckTypeFingerContactArea = 102,
  qualityCheckTypeFingerMinutiaCount = 103,
  qualityCheckTypeFingerRqmQuality = 104,
  qualityCheckTypeIrisContrast = 200,
  qualityCheckTypePupilContrast = 201,
  qualityCheckTypeIrisImageExposure = 202,
  qualityCheckTypeIrisVisibility = 203,
  qualityCheckTypePupilConstriction = 204,
  qualityCheckTypeIrisValidBitCountDeprecatedC = 205,
  qualityCheckTypeIrisTexture = 206,
  qualityCheckTypeIrisImageFocus = 207,
  qualityCheckTypeIrisGazeAlignment = 208,
  qualityCheckTypeIrisScanCoherence = 209,
  qualityCheckTypeIrisResolution = 210,
  qualityCheckTypeIrisFlatness = 211,
  qualityCheckTypeIrisCircularity = 212,
  qualityCheckTypePupilCircularity = 213,
  qualityCheckTypeIsOverExposed = 214,
  qualityCheckTypePupilDeviationWidth = 215,
  qualityCheckTypePupilDeviationHeight = 216,
  qualityCheckTypeIrisImageFocus2006 = 217,
  qualityCheckTypeIrisConfidence = 218,
  qualityCheckTypeIrisness = 219,
  qualityCheckTypeIrisFidelity = 220,
  qualityCheckTypeIrisCharacter = 221,
  qualityCheckTypeIrisMatchability = 222,
  qualityCheckTypePalmQualityClassC = 300,
  qualityCheckTypeFingerSlapPlacementC = 400,
  qualityCheckTypeFingerSlapFingerCountC = 401,
  qualityCheckTypeFingerSlapPressHeavyC = 402,
  qualityCheckTypeFingerSlapPressLightC = 403,
  qualityCheckTypeFingerSlapCenteringC = 404,
  qualityCheckTypeFingerSlapWetnessC = 405,
  qualityCheckTypeFingerSlapDrynessC = 406,
};

struct QualityResultStruct {
  struct SingleQcheckResult {
    bool passedM = false;
    float valueM = 0.0f;
    std::vector<float> rawValuesM;
    std::vector<std::string> rawNamesM;
  };

  std::vector<QualityCheckType> appliedChecksM;
  std::vector<QualityCheckType> passedChecksM;
  std::vector<QualityCheckType> failedChecksM;
  std::map<QualityCheckType, SingleQcheckResult> qualityResultsM;
  wtimg::Image* qualityImageM = nullptr;  // owned; a copy clones it
  float overallQualityM = 0.0f;
  bool overallPassedM = false;

  QualityResultStruct() = default;
  // The quality result of a located face: the descriptor's applied and
  // passed check bits, log bytes and face values, through
  // addFaceQualityResults. Throws kqxcp::Exception when the descriptor is
  // null or lacks one of the four parts.
  explicit QualityResultStruct(const FaceDescriptor* descriptorA);
  QualityResultStruct(const QualityResultStruct& otherA);
  QualityResultStruct& operator=(const QualityResultStruct& otherA);
  ~QualityResultStruct();

  // Throws kqxcp::Exception when typeA is recorded already.
  void addQualityResult(QualityCheckType typeA, bool passedA, float valueA);
  // Throws kqxcp::Exception when typeA is not recorded.
  void addRawQualityData(QualityCheckType typeA, const std::string& nameA, float valueA);
  bool isApplied(QualityCheckType typeA) const { return qualityResultsM.count(typeA) != 0; }
  // Throws kqxcp::Exception when typeA is not recorded.
  const SingleQcheckResult& getQualityResult(QualityCheckType typeA) const;

  // The result as one XML element.
  void info(std::ostream& outA) const;
  // One comma-separated line per applied check, raw measurements on request.
  void infoCsv(std::ostream& outA, bool withRawDataA) const;

  // Records the measured iris checks, replaces the quality image by the
  // module's output image and sets the overall members from the module's
  // quality. Throws kqxcp::Exception when an iris check is recorded already.
  // REQUIRES: irisResultA is not null.
  void addIrisQualityResults(const kqegm::IrisQcheckResult* irisResultA);
  // Records the measured fingerprint checks and, for the profiles 1 to 3 and
  // 200, sets the overall members from them; throws kqxcp::Exception when a
  // check the profile needs was not measured (the checks recorded stay).
  // REQUIRES: descriptorA is not null.
  void addFingerQualityResults(const FingerprintDescriptor* descriptorA, QualityProfile profileA);
  // Records the portrait checks the face module applied and its measured
  // face values, then sets the overall members from every recorded check
  // (no check at all: passed, value 0). Throws kqxcp::Exception when a
  // check is recorded already (types 7 to 9 of the face values are then
  // skipped) or a bit or byte does not exist for the report's type.
  void addFaceQualityResults(const ImageQualityCheckResult& checkResultA);

private:
  // Scoring rules: 10 at or beyond the best value, falling linearly to 4 at
  // the limit and on towards 0 (never below). Each records the check and
  // its raw measurements name, "max"/"min" + name and "best" + name.
  void addMaxLimitedResult(QualityCheckType typeA, float valueA, float maxA, float bestA, bool passedA,
                           const std::string& nameA);
  void addMinLimitedResult(QualityCheckType typeA, float valueA, float minA, float bestA, bool passedA,
                           const std::string& nameA);
  void addRangeResult(QualityCheckType typeA, float valueA, float minA, float maxA, float bestA, bool passedA,
                      const std::string& nameA);
  // A byte score: value / 25 below 250, else 10.
  void addByteScoreResult(QualityCheckType typeA, float valueA, bool passedA, const std::string& nameA);
  void addFingerQualityClassResult(float valueA, float maxClassA, bool passedA);
  // The parts of addFaceQualityResults: the applied portrait checks, the
  // measured face values, and the overall members from every recorded check.
  void addPortraitCheckResults(const ImageQualityCheckResult& checkResultA);
  void addFaceValueResults(const kqegm::VultanQcheckResult& faceA);
  // The part of addPortraitCheckResults: one applied check, scored by its
  // rule from the log bytes.
  void addFaceCheckResult(const FaceBitCheck& checkA, bool passedA, const kqegm::ImageQualityCheckLogData& logA);
  // The parts of addFaceValueResults: image and face size, one grey-value
  // check (image, or face with prefixA "face"), and the classifier and pose
  // checks not already recorded from the portrait bits.
  void addFaceSizeResults(const kqegm::VultanQcheckResult& faceA);
  void addGreyValueResult(QualityCheckType typeA, const std::string& prefixA, const char* nameA, float meanA,
                          float devA, float minMeanA, float maxMeanA, float minDevA, float maxDevA);
  void addPoseResults(const kqegm::VultanQcheckResult& faceA);
  void setOverallFromChecks();
};

struct QualityTypes {
  static std::string qualityProfile2Text(QualityProfile profileA);
  static std::string qualityCheckType2Text(QualityCheckType typeA);
  // qualityProfileNoChecks for a text that names no profile.
  static QualityProfile text2QualityProfile(const char* textA);
};

}  // namespace wtcva
