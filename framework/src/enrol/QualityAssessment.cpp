// The iris and fingerprint quality assessments of the quality result, and
// the scoring rules they share.
#include "framework/Quality.h"

#include "CvaImage/ByteImage.h"
#include "CvaImage/IsoImageFacialData.h"
#include "EGM/ImageQualityCheckResult.h"
#include "EGM/IsoImageDataType.h"
#include "core/Exception.h"
#include "core/Throw.h"
#include "framework/FaceDescriptor.h"
#include "framework/FingerprintDescriptor.h"
#include "iris/IrisQcheckResult.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <source_location>
#include <string>

namespace wtcva {
namespace {

float notBelowZero(float qualityA) { return qualityA < 0.0f ? 0.0f : qualityA; }

// An iris check with a threshold: passed at or above it, scored by the
// measure itself, with one raw measurement.
struct IrisThresholdCheck {
  QualityCheckType type;
  const char* name;
  float (kqegm::IrisQcheckResult::*measure)() const;
  float (kqegm::IrisQcheckResult::*threshold)() const;
  float (kqegm::IrisQcheckResult::*raw)() const;  // null: the measure itself
};

using IrisResult = kqegm::IrisQcheckResult;

// The checks up to irisFidelity, in recording order.
const IrisThresholdCheck irisLeadingChecksC[] = {
    {qualityCheckTypeIrisContrast, "irisContrast", &IrisResult::irisContrast,
     &IrisResult::minIrisContrast, &IrisResult::rawIrisContrast},
    {qualityCheckTypePupilContrast, "pupilContrast", &IrisResult::pupilContrast,
     &IrisResult::minPupilContrast, &IrisResult::rawPupilContrast},
    {qualityCheckTypeIrisImageExposure, "imageExposure", &IrisResult::imageExposure,
     &IrisResult::minImageExposure, &IrisResult::rawImageExposure},
    {qualityCheckTypeIrisVisibility, "irisVisibility", &IrisResult::irisVisibility,
     &IrisResult::minIrisVisibility, &IrisResult::rawIrisVisibility},
};

// Recorded as passed whatever their value, after the leading checks.
const IrisThresholdCheck irisUnlimitedChecksC[] = {
    {qualityCheckTypeIrisness, "irisness", &IrisResult::irisness,
     nullptr, nullptr},
    {qualityCheckTypeIrisCharacter, "irisCharacter", &IrisResult::irisCharacter,
     nullptr, nullptr},
    {qualityCheckTypeIrisFidelity, "irisFidelity", &IrisResult::irisFidelity,
     nullptr, nullptr},
};

const IrisThresholdCheck irisMiddleChecksC[] = {
    {qualityCheckTypePupilConstriction, "pupilConstriction", &IrisResult::pupilConstriction,
     &IrisResult::minPupilConstriction, &IrisResult::rawPupilConstriction},
    {qualityCheckTypeIrisTexture, "texture", &IrisResult::texture,
     &IrisResult::minTexture, &IrisResult::rawTexture},
    {qualityCheckTypeIrisImageFocus, "imageFocus", &IrisResult::imageFocus,
     &IrisResult::minImageFocus, &IrisResult::rawImageFocus},
};

// After imageFocus2006.
const IrisThresholdCheck irisTrailingChecksC[] = {
    {qualityCheckTypeIrisGazeAlignment, "gazeAlignment", &IrisResult::gazeAlignment,
     &IrisResult::minGazeAlignment, &IrisResult::rawGazeAlignment},
    {qualityCheckTypeIrisScanCoherence, "scanCoherence", &IrisResult::scanCoherence,
     &IrisResult::minScanCoherence, &IrisResult::rawScanCoherence},
    {qualityCheckTypeIrisResolution, "irisResolution", &IrisResult::irisResolution,
     &IrisResult::minIrisResolution, &IrisResult::rawIrisResolution},
    {qualityCheckTypeIrisFlatness, "irisFlatness", &IrisResult::irisFlatness,
     &IrisResult::minIrisFlatness, &IrisResult::rawIrisFlatness},
    {qualityCheckTypeIrisCircularity, "irisCircularity", &IrisResult::irisCircularity,
     &IrisResult::minIrisCircularity, &IrisResult::rawIrisCircularity},
    {qualityCheckTypeIrisConfidence, "irisConfidence", &IrisResult::irisConfidence,
     &IrisResult::minIrisConfidence, nullptr},
    {qualityCheckTypePupilCircularity, "pupilCircularity", &IrisResult::pupilCircularity,
     &IrisResult::minPupilCircularity, &IrisResult::rawPupilCircularity},
};
// The iris module writes -1 for a measure it did not take.
bool irisMeasured(float measureA) { return measureA > -1.0f; }

constexpr float irisFocus2006MinimumC = 70.0f;

// A fingerprint measure of the descriptor, unmeasured when all bits are set.
struct FingerAreaCheck {
  QualityCheckType type;
  const char* name;
  KQuint32 (FingerprintDescriptor::*value)() const;
  KQuint32 (FingerprintDescriptor::*minimum)() const;
  float best;
};

const FingerAreaCheck fingerAreaChecksC[] = {
    {qualityCheckTypeFingerContactArea, "ContactArea", &FingerprintDescriptor::contactArea,
     &FingerprintDescriptor::minContactArea, 100.0f},
    {qualityCheckTypeFingerGoodArea, "GoodArea", &FingerprintDescriptor::goodArea, &FingerprintDescriptor::minGoodArea,
     100.0f},
    {qualityCheckTypeFingerMinutiaCount, "MinutiaCount", &FingerprintDescriptor::minutiaCount,
     &FingerprintDescriptor::minMinutiaCount, 255.0f},
    {qualityCheckTypeFingerRqmQuality, "RqmQuality", &FingerprintDescriptor::rqmQuality,
     &FingerprintDescriptor::minRqmQuality, 100.0f},
};

const char* const fingerQualityClassNameC = "FingerQualityClass";

}  // namespace

// Face checks: applied bit, check type, name, how the value is scored and
// where the log data holds it.
enum class FaceRule {
  maxLimited,          // value byte against the limit byte
  minLimited,          // value byte against the limit byte as a minimum
  byteScore,           // the value byte is the score
  passFail,            // 1 when the bit is set, else 0, passed within the limit `best`
  range,               // value byte within [limit byte, upper byte]; best: the lower end
  rangeMiddle,         // as range; best: the middle of the range
  wordAroundTarget,    // value word within the target word (at limitByte) +-4
  eyeDistanceMinimum,  // value word + 3 against the minimum word (at limitByte)
};

struct FaceBitCheck {
  unsigned bit;
  QualityCheckType type;
  const char* name;
  FaceRule rule;
  unsigned valueByte;
  unsigned limitByte;  // limited rules: the limit; ranges: the lower end; words: the second word
  float best;          // limited rules: the best value; passFail: the limit
  unsigned upperByte;  // ranges only
};

namespace {

using kqegm::FfIqcBitPos;
using kqegm::FfIqcLogDataPos;
using kqegm::TokenIqcBitPos;
using kqegm::TokenIqcLogDataPos;

// Log bytes of the outside library's checks: a value / threshold pair per
// bit from ffFnOutsideQualityC on, and a second run of pairs in the
// background block.
constexpr unsigned outsideCheckByte(unsigned bitA) {
  return kqegm::ffOutsideChecksC + 2 * (bitA - kqegm::ffFnOutsideQualityC);
}
constexpr unsigned outsideBackgroundByte(unsigned pairA) { return kqegm::ffOutsideBackgroundChecksC + 2 * pairA; }

// Face checks of every portrait type, in recording order (the bits and log
// bytes of both portrait types have the full-frontal numbers).
const FaceBitCheck faceCommonChecksC[] = {
    {kqegm::ffFnPoseYawC, qualityCheckTypePoseYaw, "PoseYawAngle", FaceRule::maxLimited, kqegm::ffPoseScoreC,
     kqegm::ffPoseScoreMaxC, 0.0f, 0},
    {kqegm::ffFnPoseRollC, qualityCheckTypePoseRoll, "PoseRollAngle", FaceRule::maxLimited, kqegm::ffRollAngleC,
     kqegm::ffRollAngleMaxC, 0.0f, 0},
    {kqegm::ffFnIlluminationC, qualityCheckTypeIllumination, "IlluminationQuality", FaceRule::minLimited,
     kqegm::ffGreyValuesC, kqegm::ffGreyValuesMinC, 100.0f, 0},
    {kqegm::ffFnBlurC, qualityCheckTypeSharpness, "BlurValue", FaceRule::maxLimited, kqegm::ffBlurC, kqegm::ffBlurMaxC,
     0.0f, 0},
    {kqegm::ffFnFacialAreaShadowC, qualityCheckTypeFacialAreaShadow, "FacialAreaShadow", FaceRule::maxLimited,
     kqegm::ffShadowScoreC, kqegm::ffShadowScoreMaxC, 0.0f, 0},
    {kqegm::ffFnOutsideQualityC, qualityCheckTypeResolution, "ResolutionQuality", FaceRule::byteScore,
     outsideCheckByte(kqegm::ffFnOutsideQualityC), 0, 0.0f, 0},
    {kqegm::ffFnInterlaced, qualityCheckTypeInterlaced, "InterlacedQuality", FaceRule::byteScore,
     outsideCheckByte(kqegm::ffFnInterlaced), 0, 0.0f, 0},
    {kqegm::ffFnAliasingArtifacts, qualityCheckTypeAliasingArtifacts, "AliasingArtifactsQuality", FaceRule::byteScore,
     outsideCheckByte(kqegm::ffFnAliasingArtifacts), 0, 0.0f, 0},
    {kqegm::ffFnExposure, qualityCheckTypeExposure, "ExposureQuality", FaceRule::byteScore,
     outsideCheckByte(kqegm::ffFnExposure), 0, 0.0f, 0},
    {kqegm::ffFnOutoffocus, qualityCheckTypeOutofFocus, "OutOfFocusQuality", FaceRule::byteScore,
     outsideCheckByte(kqegm::ffFnOutoffocus), 0, 0.0f, 0},
    {kqegm::ffFnUnnaturalColor, qualityCheckTypeUnnaturalColor, "UnnaturalColorQuality", FaceRule::byteScore,
     outsideCheckByte(kqegm::ffFnUnnaturalColor), 0, 0.0f, 0},
    {kqegm::ffFnMotionblur, qualityCheckTypeMotionBlur, "MotionBlurQuality", FaceRule::byteScore,
     outsideCheckByte(kqegm::ffFnMotionblur), 0, 0.0f, 0},
    {kqegm::ffFnLightingUniform, qualityCheckTypeLightingUniform, "LightingUniformQuality", FaceRule::byteScore,
     outsideCheckByte(kqegm::ffFnLightingUniform), 0, 0.0f, 0},
    {kqegm::ffFnLightingFacialshadows, qualityCheckTypeLightingFacialShadows, "LightingFacialShadowsQuality",
     FaceRule::byteScore, outsideCheckByte(kqegm::ffFnLightingFacialshadows), 0, 0.0f, 0},
    {kqegm::ffFnLightingShadowseyesockets, qualityCheckTypeLightingShadowsEyeSockets,
     "LightingShadowsEyeSocketsQuality", FaceRule::byteScore, outsideCheckByte(kqegm::ffFnLightingShadowseyesockets), 0,
     0.0f, 0},
    {kqegm::ffFnLightingHotspots, qualityCheckTypeLightingHotSpots, "LightingHotSpotsQuality", FaceRule::byteScore,
     outsideCheckByte(kqegm::ffFnLightingHotspots), 0, 0.0f, 0},
    {kqegm::ffFnEyesopen, qualityCheckTypeEyesOpen, "EyesOpenQuality", FaceRule::byteScore,
     outsideCheckByte(kqegm::ffFnEyesopen), 0, 0.0f, 0},
    {kqegm::ffFnGlasses, qualityCheckTypeGlasses, "GlassesQuality", FaceRule::byteScore,
     outsideCheckByte(kqegm::ffFnGlasses), 0, 0.0f, 0},
    {kqegm::ffFnGlassesNoglare, qualityCheckTypeGlassesNoGlare, "GlassesNoGlareQuality", FaceRule::byteScore,
     outsideCheckByte(kqegm::ffFnGlassesNoglare), 0, 0.0f, 0},
    {kqegm::ffFnGlassesSunglasses, qualityCheckTypeGlassesSunglasses, "GlassesSunGlassesQuality", FaceRule::byteScore,
     outsideCheckByte(kqegm::ffFnGlassesSunglasses), 0, 0.0f, 0},
    {kqegm::ffFnGreyscaleDensity, qualityCheckTypeGreyscaleDensity, "GreyscaleDensityQuality", FaceRule::byteScore,
     outsideBackgroundByte(3), 0, 0.0f, 0},
    {kqegm::ffFnTexture, qualityCheckTypeTexture, "TextureQuality", FaceRule::byteScore, outsideBackgroundByte(4), 0,
     0.0f, 0},
    {kqegm::ffFnFacelikeness, qualityCheckTypeNuvxFaceness, "NuvxFacenessQuality", FaceRule::byteScore,
     outsideBackgroundByte(5), 0, 0.0f, 0},
    {kqegm::ffFnbpCompressionArtifacts, qualityCheckTypeCompressionArtifacts, "CompressionArtifacts",
     FaceRule::byteScore, outsideBackgroundByte(6), 0, 0.0f, 0},
    {kqegm::ffFnbpBackgroundUniformity, qualityCheckTypeBackgoundUniformity, "BackgroundUniformityQuality",
     FaceRule::byteScore, outsideBackgroundByte(0), 0, 0.0f, 0},
    {kqegm::ffFnbpBackgroundShadows, qualityCheckTypeBackgoundShadows, "BackgroundShadowQuality", FaceRule::byteScore,
     outsideBackgroundByte(1), 0, 0.0f, 0},
    {kqegm::ffFnbpBackgroundTextureC, qualityCheckTypeBackgoundTexture, "BackgroundTexture", FaceRule::maxLimited,
     kqegm::ffBackgroundScoreC, kqegm::ffBackgroundScoreMaxC, 0.0f, 0},
    {kqegm::ffFnbpPaddingC, qualityCheckTypePadding, "Padding", FaceRule::passFail, 0, 0, 0.5f, 0},
    {kqegm::ffFnbpScalingC, qualityCheckTypeScaling, "Scaling", FaceRule::maxLimited, kqegm::ffScalingC,
     kqegm::ffScalingBaseC, 100.0f, 0},
};

// Checks of token portraits only, in recording order.
const FaceBitCheck tokenChecksC[] = {
    {kqegm::tnEyePosFoundC, qualityCheckTypeFaceness, "FacenessError", FaceRule::maxLimited, kqegm::tResidualC,
     kqegm::tResidualMaxC, 0.0f, 0},
    {kqegm::tnEyeDistanceC, qualityCheckTypeEyeDistance, "TokenImageEyeDistance", FaceRule::wordAroundTarget,
     kqegm::tEyeDistanceC, kqegm::tEyeDistanceMinC, 0.0f, 0},
    {kqegm::tnGeometricFormatC, qualityCheckTypeWidthToHeigthRatio, "TokenImageWidthToHeightRatio", FaceRule::range,
     kqegm::tWidthToHeightC, kqegm::tWidthToHeightRefC, 0.0f, kqegm::tWidthToHeightRefC},
};

// Checks of full-frontal portraits only, in recording order.
const FaceBitCheck fullFrontalChecksC[] = {
    {kqegm::ffbpSensorNoise, qualityCheckTypeSensorNoise, "SensorNoiseQuality", FaceRule::byteScore,
     outsideBackgroundByte(2), 0, 0.0f, 0},
    {kqegm::ffnHeadCenteredHorC, qualityCheckTypeHorizontallyCentered, "HorizontalDeviationFromImageCenter",
     FaceRule::maxLimited, kqegm::ffHeadCentreC, kqegm::ffHeadCentreToleranceC, 0.0f, 0},
    {kqegm::ffnEyePosVerC, qualityCheckTypeVerticalEyePosition, "VerticalEyePosition", FaceRule::rangeMiddle,
     kqegm::ffEyeLineC, kqegm::ffEyeLineLowerC, 0.0f, kqegm::ffEyeLineUpperC},
    {kqegm::ffnWidthOfHeadC, qualityCheckTypeWidthOfHead, "WidthOfHead", FaceRule::rangeMiddle, kqegm::ffHeadWidthC,
     kqegm::ffHeadWidthMinC, 0.0f, kqegm::ffHeadWidthMaxC},
    {kqegm::ffnLengthOfHeadC, qualityCheckTypeLengthOfHead, "LengthOfHead", FaceRule::maxLimited, kqegm::ffHeadHeightC,
     kqegm::ffHeadHeightMaxC, 0.0f, 0},
    {kqegm::ffnEyeDistanceC, qualityCheckTypeEyeDistance, "FullFrontalImageEyeDistance", FaceRule::eyeDistanceMinimum,
     kqegm::ffEyeDistanceC, kqegm::ffEyeDistanceMinC, 0.0f, 0},
    {kqegm::ffbpImgWidthToHeightRatioC, qualityCheckTypeWidthToHeigthRatio, "WidthToHeightRatio", FaceRule::range,
     kqegm::ffWidthToHeightC, kqegm::ffWidthToHeightMinC, 0.0f, kqegm::ffWidthToHeightMaxC},
    {kqegm::ffbpCroppingC, qualityCheckTypeCropping, "Cropping", FaceRule::passFail, 0, 0, 1.0f, 0},
};

constexpr int faceIntNotMeasuredC = 32767;
bool faceMeasured(int valueA) { return valueA != faceIntNotMeasuredC; }
bool faceMeasured(float valueA) { return valueA != kqegm::VultanQcheckResult::notSetC; }

// A bit that the string does not have counts as clear.
bool faceBit(const kqegm::ImageQualityCheckBitString& bitsA, unsigned bitA) {
  return bitA < bitsA.length() && bitsA.getBit(bitA);
}

// Refusals name the function that asked for the byte.
float faceByte(const kqegm::ImageQualityCheckLogData& logA, unsigned posA,
               std::source_location whereA = std::source_location::current()) {
  if (posA >= unsigned(std::max(0, logA.length())))
    kqxcp::throwError("log byte " + std::to_string(posA) + " out of range (" + std::to_string(logA.length()) + " bytes)",
                      nullptr, whereA);
  return float(logA.getBitStringPtr()[posA]);
}

// One part of the grey score: 10 at the best value (also where a limit
// equals it), falling linearly to 4 at the limit on either side.
float greyPartScore(float valueA, float minA, float maxA, float bestA) {
  if (valueA == bestA) return 10.0f;
  const float score = valueA > bestA ? (maxA - valueA) / (maxA - bestA) * 6.0f + 4.0f
                                     : (valueA - minA) / (bestA - minA) * 6.0f + 4.0f;
  return notBelowZero(score);
}

constexpr float bestStdDevGrayC = 30.0f;
constexpr float bestMeanGrayC = 128.0f;

}  // namespace

void QualityResultStruct::addRangeResult(QualityCheckType typeA, float valueA, float minA, float maxA, float bestA,
                                         bool passedA, const std::string& nameA) {
  float quality = 10.0f;
  if (valueA < bestA)
    quality = notBelowZero((valueA - minA) / (bestA - minA) * 6.0f + 4.0f);
  else if (valueA > bestA)
    quality = notBelowZero((maxA - valueA) / (maxA - bestA) * 6.0f + 4.0f);
  addQualityResult(typeA, passedA, quality);
  addRawQualityData(typeA, nameA, valueA);
  addRawQualityData(typeA, "min" + nameA, minA);
  addRawQualityData(typeA, "max" + nameA, maxA);
  addRawQualityData(typeA, "best" + nameA, bestA);
}

void QualityResultStruct::addByteScoreResult(QualityCheckType typeA, float valueA, bool passedA,
                                             const std::string& nameA) {
  addQualityResult(typeA, passedA, valueA < 250.0f ? valueA / 25.0f : 10.0f);
  addRawQualityData(typeA, nameA, valueA);
  addRawQualityData(typeA, "min" + nameA, 0.0f);
  addRawQualityData(typeA, "best" + nameA, 250.0f);
}

void QualityResultStruct::addMaxLimitedResult(QualityCheckType typeA, float valueA, float maxA, float bestA,
                                              bool passedA, const std::string& nameA) {
  const float quality = valueA <= bestA ? 10.0f : notBelowZero((maxA - valueA) / (maxA - bestA) * 6.0f + 4.0f);
  addQualityResult(typeA, passedA, quality);
  addRawQualityData(typeA, nameA, valueA);
  addRawQualityData(typeA, "max" + nameA, maxA);
  addRawQualityData(typeA, "best" + nameA, bestA);
}

void QualityResultStruct::addMinLimitedResult(QualityCheckType typeA, float valueA, float minA, float bestA,
                                              bool passedA, const std::string& nameA) {
  const float quality = valueA >= bestA ? 10.0f : notBelowZero((valueA - minA) / (bestA - minA) * 6.0f + 4.0f);
  addQualityResult(typeA, passedA, quality);
  addRawQualityData(typeA, nameA, valueA);
  addRawQualityData(typeA, "min" + nameA, minA);
  addRawQualityData(typeA, "best" + nameA, bestA);
}

void QualityResultStruct::addFingerQualityClassResult(float valueA, float maxClassA, bool passedA) {
  addQualityResult(qualityCheckTypeFingerQualityClass, passedA, valueA);
  addRawQualityData(qualityCheckTypeFingerQualityClass, fingerQualityClassNameC, valueA);
  addRawQualityData(qualityCheckTypeFingerQualityClass, std::string("max") + fingerQualityClassNameC, maxClassA);
  addRawQualityData(qualityCheckTypeFingerQualityClass, std::string("best") + fingerQualityClassNameC, 1.0f);
}

void QualityResultStruct::addIrisQualityResults(const kqegm::IrisQcheckResult* irisResultA) {
  const kqegm::IrisQcheckResult& iris = *irisResultA;
  overallQualityM = iris.quality();
  overallPassedM = iris.quality() >= iris.minQuality();

  // The module's output image holds width x height grey bytes; it treats
  // negative sides as 0, and so do we.
  const unsigned width = unsigned(std::max(0, iris.imageWidth()));
  const unsigned height = unsigned(std::max(0, iris.imageHeight()));
  delete qualityImageM;
  qualityImageM = nullptr;
  qualityImageM = new wtimg::ByteImage(width, height, wtimg::channelSequenceGray, 0, iris.outputImage(),
                                       wtimg::unitNone, 0, 0);

  auto record = [this, &iris](const IrisThresholdCheck& checkA) {
    const float measure = (iris.*checkA.measure)();
    if (!irisMeasured(measure)) return;
    const bool passed = checkA.threshold == nullptr || measure >= (iris.*checkA.threshold)();
    addQualityResult(checkA.type, passed, measure);
    addRawQualityData(checkA.type, checkA.name, checkA.raw != nullptr ? (iris.*checkA.raw)() : measure);
  };
  for (const IrisThresholdCheck& check : irisLeadingChecksC) record(check);
  for (const IrisThresholdCheck& check : irisUnlimitedChecksC) record(check);
  for (const IrisThresholdCheck& check : irisMiddleChecksC) record(check);

  const float focus2006 = iris.imageFocus2006();
  if (irisMeasured(focus2006)) {
    addQualityResult(qualityCheckTypeIrisImageFocus2006, focus2006 >= irisFocus2006MinimumC, focus2006 / 10.0f);
    addRawQualityData(qualityCheckTypeIrisImageFocus2006, "imageFocus2006", focus2006);
  }

  for (const IrisThresholdCheck& check : irisTrailingChecksC) record(check);

  if (iris.pupilDeviationWidth() > -1) {
    addMaxLimitedResult(qualityCheckTypePupilDeviationWidth, float(iris.pupilDeviationWidth()),
                        float(iris.maxPupilDeviationWidth()), 0.0f,
                        iris.pupilDeviationWidth() < iris.maxPupilDeviationWidth(), "PupilDeviationWidth");
  }
  if (iris.pupilDeviationHeight() > -1) {
    addMaxLimitedResult(qualityCheckTypePupilDeviationHeight, float(iris.pupilDeviationHeight()),
                        float(iris.maxPupilDeviationHeight()), 0.0f,
                        iris.pupilDeviationHeight() < iris.maxPupilDeviationHeight(), "PupilDeviationHeight");
  }
  if (iris.isOverExposed() > -1) {
    addQualityResult(qualityCheckTypeIsOverExposed, iris.isOverExposed() >= iris.minIsOverExposed(),
                     float(iris.isOverExposed()));
    addRawQualityData(qualityCheckTypeIsOverExposed, "isOverExposed", float(iris.rawIsOverExposed()));
  }
  const float matchability = iris.irisMatchability();
  if (irisMeasured(matchability)) {
    addQualityResult(qualityCheckTypeIrisMatchability, matchability >= iris.minIrisMatchability(), matchability);
    addRawQualityData(qualityCheckTypeIrisMatchability, "irisMatchability", matchability);
  }
}

void QualityResultStruct::addFingerQualityResults(const FingerprintDescriptor* descriptorA, QualityProfile profileA) {
  const FingerprintDescriptor& finger = *descriptorA;
  const float value = finger.qualityValue();
  if (value != std::numeric_limits<float>::max()) {
    const int minimum = finger.minQuality();
    if (minimum > 0) {
      addMinLimitedResult(qualityCheckTypeFingerQualityClass, value, float(minimum), 100.0f, value >= float(minimum),
                          fingerQualityClassNameC);
    } else {
      // A minimum of 0 or below asks for a quality class of at most -minimum.
      const float maxClass = -float(minimum);
      addFingerQualityClassResult(value, maxClass, value <= maxClass);
    }
  }
  for (const FingerAreaCheck& check : fingerAreaChecksC) {
    const KQuint32 measured = (finger.*check.value)();
    if (measured == FingerprintDescriptor::notMeasuredC) continue;
    const KQuint32 minimum = (finger.*check.minimum)();
    addMinLimitedResult(check.type, float(measured), float(minimum), check.best, measured >= minimum, check.name);
  }

  if (profileA == qualityProfileMinChecks || profileA == qualityProfileBestPracticeChecks ||
      profileA == qualityProfileAllChecks) {
    const SingleQcheckResult& qualityClass = getQualityResult(qualityCheckTypeFingerQualityClass);
    overallQualityM = qualityClass.valueM;
    overallPassedM = qualityClass.passedM;
  } else if (profileA == qualityProfileFingerChecksA) {
    const SingleQcheckResult& contact = getQualityResult(qualityCheckTypeFingerContactArea);
    const SingleQcheckResult& good = getQualityResult(qualityCheckTypeFingerGoodArea);
    overallPassedM = contact.passedM && good.passedM;
    overallQualityM = overallPassedM ? (contact.valueM + good.valueM) * 0.5f * 10.0f : 0.0f;
  }
}

}  // namespace wtcva

namespace wtcva {

QualityResultStruct::QualityResultStruct(const FaceDescriptor* descriptorA) {
  auto refuse = [](const char* whatA, std::source_location whereA = std::source_location::current()) {
    kqxcp::throwError(std::string("face descriptor without ") + whatA, nullptr, whereA);
  };
  if (descriptorA == nullptr) refuse("an object (null)");
  if (descriptorA->imageQualityCheckAppliedBitString() == nullptr) refuse("applied check bits");
  if (descriptorA->imageQualityCheckPassedBitString() == nullptr) refuse("passed check bits");
  if (descriptorA->imageQualityCheckLogData() == nullptr) refuse("check log data");
  if (descriptorA->vultanQcheckResult() == nullptr) refuse("face quality values");
  ImageQualityCheckResult report;
  report.appliedM = std::make_unique<kqegm::ImageQualityCheckBitString>(*descriptorA->imageQualityCheckAppliedBitString());
  report.passedM = std::make_unique<kqegm::ImageQualityCheckBitString>(*descriptorA->imageQualityCheckPassedBitString());
  report.logDataM = std::make_unique<kqegm::ImageQualityCheckLogData>(*descriptorA->imageQualityCheckLogData());
  report.qualityResultM = std::make_unique<kqegm::VultanQcheckResult>(*descriptorA->vultanQcheckResult());
  addFaceQualityResults(report);
}

void QualityResultStruct::addFaceQualityResults(const ImageQualityCheckResult& checkResultA) {
  addPortraitCheckResults(checkResultA);
  addFaceValueResults(*checkResultA.qualityResultM);
  setOverallFromChecks();
}

void QualityResultStruct::addPortraitCheckResults(const ImageQualityCheckResult& checkResultA) {
  const kqegm::ImageQualityCheckBitString& applied = *checkResultA.appliedM;
  const kqegm::ImageQualityCheckBitString& failed = *checkResultA.passedM;
  const kqegm::ImageQualityCheckLogData& log = *checkResultA.logDataM;
  for (const FaceBitCheck& check : faceCommonChecksC) {
    if (!faceBit(applied, check.bit)) continue;
    addFaceCheckResult(check, !faceBit(failed, check.bit), log);
  }

  // The portrait type's own rows read their bits typed, which refuses a bit
  // string of the other type.
  const kqiso::ImageType imageType = checkResultA.type();
  if (imageType == kqiso::tokenFrontalC) {
    for (const FaceBitCheck& check : tokenChecksC) {
      if (!applied.getBit(TokenIqcBitPos(check.bit))) continue;
      addFaceCheckResult(check, !failed.getBit(TokenIqcBitPos(check.bit)), log);
    }
  } else if (imageType == kqiso::fullFrontalC) {
    for (const FaceBitCheck& check : fullFrontalChecksC) {
      if (!applied.getBit(FfIqcBitPos(check.bit))) continue;
      addFaceCheckResult(check, !failed.getBit(FfIqcBitPos(check.bit)), log);
    }
  }
}

void QualityResultStruct::addFaceCheckResult(const FaceBitCheck& checkA, bool passedA,
                                             const kqegm::ImageQualityCheckLogData& logA) {
  auto byteAt = [&logA](unsigned posA, std::source_location whereA = std::source_location::current()) {
    return faceByte(logA, posA, whereA);
  };
  auto word = [&byteAt](unsigned highA) { return 256.0f * byteAt(highA) + byteAt(highA + 1); };
  // Each rule reads its log bytes in the order the results have always been
  // built in (a short log fails naming the byte read first).
  const QualityCheckType type = checkA.type;
  const unsigned v = checkA.valueByte, l = checkA.limitByte, u = checkA.upperByte;
  switch (checkA.rule) {
    case FaceRule::maxLimited:
      addMaxLimitedResult(type, byteAt(v), byteAt(l), checkA.best, passedA, checkA.name);
      break;
    case FaceRule::minLimited:
      addMinLimitedResult(type, byteAt(v), byteAt(l), checkA.best, passedA, checkA.name);
      break;
    case FaceRule::byteScore:
      addByteScoreResult(type, byteAt(v), passedA, checkA.name);
      break;
    case FaceRule::passFail: {
      // A padded portrait (limit 0.5) fails; a cropped one (limit 1) passes
      // at quality 4: cropping is how a standard portrait is made.
      const float value = passedA ? 0.0f : 1.0f;
      addMaxLimitedResult(type, value, checkA.best, 0.0f, value <= checkA.best, checkA.name);
      break;
    }
    case FaceRule::range:
      addRangeResult(type, byteAt(v), byteAt(l), byteAt(u), byteAt(l), passedA, checkA.name);
      break;
    case FaceRule::rangeMiddle:
      addRangeResult(type, byteAt(v), byteAt(l), byteAt(u), (byteAt(l) + byteAt(u)) / 2.0f, passedA, checkA.name);
      break;
    case FaceRule::wordAroundTarget: {
      const float target = word(l);
      addRangeResult(type, word(v), target - 4.0f, target + 4.0f, target, passedA, checkA.name);
      break;
    }
    case FaceRule::eyeDistanceMinimum: {
      const float distance = word(v) + 3.0f;
      const float minimum = word(l);
      addMinLimitedResult(type, distance, minimum, distance > minimum ? distance : 1.5f * minimum, passedA,
                          checkA.name);
      break;
    }
  }
}

void QualityResultStruct::addFaceValueResults(const kqegm::VultanQcheckResult& faceA) {
  const kqegm::VultanQcheckResult& face = faceA;
  addFaceSizeResults(face);
  if (faceMeasured(face.stdDevGrayValues()) || faceMeasured(face.meanGrayValue()))
    addGreyValueResult(qualityCheckTypeImageGrayValues, "", "imageGrayValueQuality", face.meanGrayValue(),
                       face.stdDevGrayValues(), face.minMeanGrayValue(), face.maxMeanGrayValue(),
                       face.minStdDevGrayValues(), face.maxStdDevGrayValues());
  if (faceMeasured(face.faceStdDevGrayValues()) || faceMeasured(face.faceMeanGrayValue()))
    addGreyValueResult(qualityCheckTypeFaceGrayValues, "face", "faceGrayValueQuality", face.faceMeanGrayValue(),
                       face.faceStdDevGrayValues(), face.minFaceMeanGrayValue(), face.maxFaceMeanGrayValue(),
                       face.minFaceStdDevGrayValues(), face.maxFaceStdDevGrayValues());
  if (faceMeasured(face.faceAreaInsideRatio()))
    addMinLimitedResult(qualityCheckTypeFaceClipping, face.faceAreaInsideRatio(), face.minFaceAreaInsideRatio(), 1.0f,
                        face.faceAreaInsideRatio() > face.minFaceAreaInsideRatio(), "faceAreaInsideRatio");
  addPoseResults(face);
  if (faceMeasured(face.detectionConfidence()))
    addMinLimitedResult(qualityCheckTypeFaceDetectionConfidence, face.detectionConfidence(),
                        face.minDetectionConfidence(), 10.0f,
                        face.detectionConfidence() >= face.minDetectionConfidence(), "faceDetectionConfidence");
}

void QualityResultStruct::addFaceSizeResults(const kqegm::VultanQcheckResult& faceA) {
  if (faceMeasured(faceA.imageWidth()) || faceMeasured(faceA.imageHeight())) {
    const QualityCheckType type = qualityCheckTypeImageDimensions;
    addMinLimitedResult(type, float(std::min(faceA.imageWidth(), faceA.imageHeight())),
                        float(std::min(faceA.minImageWidth(), faceA.minImageHeight())), 1000.0f,
                        faceA.imageWidth() > faceA.minImageWidth() && faceA.imageHeight() > faceA.minImageHeight(),
                        "ImageDimension");
    addRawQualityData(type, "imageWidth", float(faceA.imageWidth()));
    addRawQualityData(type, "imageHeight", float(faceA.imageHeight()));
    addRawQualityData(type, "minImageWidth", float(faceA.minImageWidth()));
    addRawQualityData(type, "minImageHeight", float(faceA.minImageHeight()));
  }
  if (faceMeasured(faceA.faceWidth()) || faceMeasured(faceA.faceHeight())) {
    const QualityCheckType type = qualityCheckTypeFaceResolution;
    addMinLimitedResult(type, float(faceA.numberOfPixelsInFaceArea()), float(faceA.minNumberOfPixelsInFaceArea()),
                        250000.0f, faceA.numberOfPixelsInFaceArea() > faceA.minNumberOfPixelsInFaceArea(),
                        "numberOfPixelsInFaceArea");
    addRawQualityData(type, "faceWidth", float(faceA.faceWidth()));
    addRawQualityData(type, "faceHeight", float(faceA.faceHeight()));
  }
}

void QualityResultStruct::addGreyValueResult(QualityCheckType type, const std::string& prefixA, const char* nameA,
                                             float meanA, float devA, float minMeanA, float maxMeanA, float minDevA,
                                             float maxDevA) {
  const float score = std::min(greyPartScore(devA, minDevA, maxDevA, bestStdDevGrayC),
                               greyPartScore(meanA, minMeanA, maxMeanA, bestMeanGrayC));
  const bool passed = minDevA < devA && devA < maxDevA && minMeanA < meanA && meanA < maxMeanA;
  addMinLimitedResult(type, score, 4.0f, 10.0f, passed, nameA);
  const bool face = !prefixA.empty();
  auto name = [&](const char* lowerA, const char* upperA) {
    return face ? prefixA + upperA : std::string(lowerA);
  };
  addRawQualityData(type, name("meanGrayValue", "MeanGrayValue"), meanA);
  addRawQualityData(type, name("stdDevGrayValues", "StdDevGrayValues"), devA);
  addRawQualityData(type, "min" + std::string(face ? "Face" : "") + "MeanGrayValue", minMeanA);
  addRawQualityData(type, "max" + std::string(face ? "Face" : "") + "MeanGrayValue", maxMeanA);
  addRawQualityData(type, "best" + std::string(face ? "Face" : "") + "MeanGrayValue", bestMeanGrayC);
  addRawQualityData(type, "min" + std::string(face ? "Face" : "") + "StdDevGrayValues", minDevA);
  addRawQualityData(type, "max" + std::string(face ? "Face" : "") + "StdDevGrayValues", maxDevA);
  addRawQualityData(type, "best" + std::string(face ? "Face" : "") + "StdDevGrayValues", bestStdDevGrayC);
}

void QualityResultStruct::addPoseResults(const kqegm::VultanQcheckResult& faceA) {
  if (faceMeasured(faceA.faceClassifierResidual()) && !isApplied(qualityCheckTypeFaceness))
    addMaxLimitedResult(qualityCheckTypeFaceness, faceA.faceClassifierResidual(), faceA.maxFaceClassifierResidual(),
                        2.4f, faceA.faceClassifierResidual() < faceA.maxFaceClassifierResidual(),
                        "FaceClassifierResidual");
  if (faceMeasured(faceA.poseClassifierScore()) && !isApplied(qualityCheckTypePoseYaw)) {
    const float score = std::fabs(faceA.poseClassifierScore());
    addMaxLimitedResult(qualityCheckTypePoseYaw, score, faceA.maxPoseClassifierScore(), 0.0f,
                        score < faceA.maxPoseClassifierScore(), "PoseClassifierScore");
    addRawQualityData(qualityCheckTypePoseYaw, "poseYawAngle", faceA.poseClassifierScore());
  }
  if (faceMeasured(faceA.rollAngle()) && !isApplied(qualityCheckTypePoseRoll)) {
    const float roll = std::fabs(faceA.rollAngle());
    addMaxLimitedResult(qualityCheckTypePoseRoll, roll, faceA.maxRollAngle(), 0.0f, roll < faceA.maxRollAngle(),
                        "PoseRollAngleScore");
    addRawQualityData(qualityCheckTypePoseRoll, "poseRollAngle", faceA.rollAngle());
  }
}

void QualityResultStruct::setOverallFromChecks() {
  overallPassedM = failedChecksM.empty();
  if (qualityResultsM.empty()) {
    overallQualityM = 0.0f;
  } else if (overallPassedM) {
    float sum = 0.0f;
    for (QualityCheckType type : appliedChecksM) sum += qualityResultsM.at(type).valueM;
    overallQualityM = sum / float(appliedChecksM.size());
  } else {
    float smallest = std::numeric_limits<float>::infinity();
    for (QualityCheckType type : appliedChecksM) smallest = std::min(smallest, qualityResultsM.at(type).valueM);
    overallQualityM = smallest;
  }
}

}  // namespace wtcva
