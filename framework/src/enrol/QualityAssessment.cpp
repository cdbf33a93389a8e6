// The iris and fingerprint quality assessments of the quality result, and
// the scoring rules they share.
#include "framework/Quality.h"

#include "CvaImage/ByteImage.h"
#include "EGM/ImageQualityCheckResult.h"
#include "core/Exception.h"
#include "framework/FaceDescriptor.h"
#include "framework/FingerprintDescriptor.h"
#include "iris/IrisQcheckResult.h"

#include <algorithm>
#include <cmath>
#include <limits>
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

// Face checks of every portrait type: applied bit, check type, name and how
// the value is scored.
enum class FaceRule { maxLimited, byteScore, padding };

struct FaceBitCheck {
  unsigned bit;
  int type;
  const char* name;
  FaceRule rule;
  unsigned valueByte;
  unsigned limitByte;  // maxLimited only
  float best;          // maxLimited only
};

const FaceBitCheck faceCommonChecksC[] = {
    {0, 8, "PoseYawAngle", FaceRule::maxLimited, 0, 4, 0.0f},
    {2, 9, "PoseRollAngle", FaceRule::maxLimited, 2, 6, 0.0f},
    {7, 10, "IlluminationQuality", FaceRule::maxLimited, 13, 14, 100.0f},  // minimum-limited, see below
    {8, 11, "BlurValue", FaceRule::maxLimited, 15, 16, 0.0f},
    {9, 12, "FacialAreaShadow", FaceRule::maxLimited, 17, 18, 0.0f},
    {11, 13, "ResolutionQuality", FaceRule::byteScore, 19, 0, 0.0f},
    {12, 14, "InterlacedQuality", FaceRule::byteScore, 21, 0, 0.0f},
    {13, 15, "AliasingArtifactsQuality", FaceRule::byteScore, 23, 0, 0.0f},
    {14, 16, "ExposureQuality", FaceRule::byteScore, 25, 0, 0.0f},
    {15, 17, "OutOfFocusQuality", FaceRule::byteScore, 27, 0, 0.0f},
    {16, 18, "UnnaturalColorQuality", FaceRule::byteScore, 29, 0, 0.0f},
    {17, 19, "MotionBlurQuality", FaceRule::byteScore, 31, 0, 0.0f},
    {18, 20, "LightingUniformQuality", FaceRule::byteScore, 33, 0, 0.0f},
    {19, 21, "LightingFacialShadowsQuality", FaceRule::byteScore, 35, 0, 0.0f},
    {20, 22, "LightingShadowsEyeSocketsQuality", FaceRule::byteScore, 37, 0, 0.0f},
    {21, 23, "LightingHotSpotsQuality", FaceRule::byteScore, 39, 0, 0.0f},
    {22, 24, "EyesOpenQuality", FaceRule::byteScore, 41, 0, 0.0f},
    {23, 25, "GlassesQuality", FaceRule::byteScore, 43, 0, 0.0f},
    {24, 26, "GlassesNoGlareQuality", FaceRule::byteScore, 45, 0, 0.0f},
    {25, 27, "GlassesSunGlassesQuality", FaceRule::byteScore, 47, 0, 0.0f},
    {26, 42, "GreyscaleDensityQuality", FaceRule::byteScore, 74, 0, 0.0f},
    {27, 43, "TextureQuality", FaceRule::byteScore, 76, 0, 0.0f},
    {28, 41, "NuvxFacenessQuality", FaceRule::byteScore, 78, 0, 0.0f},
    {37, 44, "CompressionArtifacts", FaceRule::byteScore, 80, 0, 0.0f},
    {35, 28, "BackgroundUniformityQuality", FaceRule::byteScore, 68, 0, 0.0f},
    {36, 29, "BackgroundShadowQuality", FaceRule::byteScore, 70, 0, 0.0f},
    {32, 30, "BackgroundTexture", FaceRule::maxLimited, 64, 65, 0.0f},
    {33, 31, "Padding", FaceRule::padding, 0, 0, 0.0f},
    {34, 32, "Scaling", FaceRule::maxLimited, 66, 67, 100.0f},
};
constexpr unsigned faceIlluminationBitC = 7;

constexpr int faceIntNotMeasuredC = 32767;
bool faceMeasured(int valueA) { return valueA != faceIntNotMeasuredC; }
bool faceMeasured(float valueA) { return valueA != kqegm::VultanQcheckResult::notSetC; }

// A bit that the string does not have counts as clear.
bool faceBit(const kqegm::ImageQualityCheckBitString& bitsA, unsigned bitA) {
  return bitA < bitsA.length() && bitsA.getBit(bitA);
}

float faceByte(const kqegm::ImageQualityCheckLogData& logA, unsigned posA) {
  if (posA >= unsigned(std::max(0, logA.length())))
    throw kqxcp::Exception(("log byte " + std::to_string(posA) + " out of range (" + std::to_string(logA.length()) +
                            " bytes)").c_str(),
                           __FILE__, __LINE__, "wtcva::QualityResultStruct::addFaceQualityResults", nullptr,
                           kqxcp::Exception::noCodeC);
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
  const char* const functionC = "wtcva::QualityResultStruct::QualityResultStruct";
  auto refuse = [functionC](const char* whatA) {
    throw kqxcp::Exception((std::string("face descriptor without ") + whatA).c_str(), __FILE__, __LINE__, functionC,
                           nullptr, kqxcp::Exception::noCodeC);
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
  const kqegm::ImageQualityCheckBitString& applied = *checkResultA.appliedM;
  const kqegm::ImageQualityCheckBitString& failed = *checkResultA.passedM;
  const kqegm::ImageQualityCheckLogData& log = *checkResultA.logDataM;
  const kqegm::VultanQcheckResult& face = *checkResultA.qualityResultM;
  auto byteAt = [&log](unsigned posA) { return faceByte(log, posA); };
  auto word = [&byteAt](unsigned highA) { return 256.0f * byteAt(highA) + byteAt(highA + 1); };

  for (const FaceBitCheck& check : faceCommonChecksC) {
    if (!faceBit(applied, check.bit)) continue;
    const bool passed = !faceBit(failed, check.bit);
    const QualityCheckType type = QualityCheckType(check.type);
    if (check.bit == faceIlluminationBitC) {
      addMinLimitedResult(type, byteAt(check.valueByte), byteAt(check.limitByte), check.best, passed, check.name);
    } else if (check.rule == FaceRule::maxLimited) {
      addMaxLimitedResult(type, byteAt(check.valueByte), byteAt(check.limitByte), check.best, passed, check.name);
    } else if (check.rule == FaceRule::byteScore) {
      addByteScoreResult(type, byteAt(check.valueByte), passed, check.name);
    } else {
      addMaxLimitedResult(type, passed ? 0.0f : 1.0f, 0.5f, 0.0f, passed, check.name);
    }
  }

  const int imageType = int(checkResultA.type());
  if (imageType == 2) {
    using Bit = kqegm::TokenIqcBitPos;
    auto token = [&](unsigned bitA, bool& passedA) {
      if (!applied.getBit(Bit(bitA))) return false;
      passedA = !failed.getBit(Bit(bitA));
      return true;
    };
    bool passed = false;
    if (token(64, passed)) addMaxLimitedResult(QualityCheckType(7), byteAt(128), byteAt(129), 0.0f, passed, "FacenessError");
    if (token(65, passed)) {
      const float target = word(132);
      addRangeResult(QualityCheckType(33), word(130), target - 4.0f, target + 4.0f, target, passed,
                     "TokenImageEyeDistance");
    }
    if (token(66, passed))
      addRangeResult(QualityCheckType(34), byteAt(134), byteAt(135), byteAt(135), byteAt(135), passed,
                     "TokenImageWidthToHeightRatio");
  } else if (imageType == 1) {
    using Bit = kqegm::FfIqcBitPos;
    auto frontal = [&](unsigned bitA, bool& passedA) {
      if (!applied.getBit(Bit(bitA))) return false;
      passedA = !failed.getBit(Bit(bitA));
      return true;
    };
    bool passed = false;
    if (frontal(98, passed)) addByteScoreResult(QualityCheckType(35), byteAt(72), passed, "SensorNoiseQuality");
    if (frontal(64, passed))
      addMaxLimitedResult(QualityCheckType(36), byteAt(128), byteAt(129), 0.0f, passed,
                          "HorizontalDeviationFromImageCenter");
    if (frontal(65, passed))
      addRangeResult(QualityCheckType(37), byteAt(130), byteAt(131), byteAt(132), (byteAt(131) + byteAt(132)) / 2.0f,
                     passed, "VerticalEyePosition");
    if (frontal(66, passed))
      addRangeResult(QualityCheckType(38), byteAt(133), byteAt(134), byteAt(141), (byteAt(134) + byteAt(141)) / 2.0f,
                     passed, "WidthOfHead");
    if (frontal(67, passed)) addMaxLimitedResult(QualityCheckType(39), byteAt(135), byteAt(136), 0.0f, passed, "LengthOfHead");
    if (frontal(68, passed)) {
      const float value = word(137) + 3.0f;
      const float minimum = word(139);
      addMinLimitedResult(QualityCheckType(33), value, minimum, value > minimum ? value : 1.5f * minimum, passed,
                          "FullFrontalImageEyeDistance");
    }
    if (frontal(96, passed))
      addRangeResult(QualityCheckType(34), byteAt(192), byteAt(193), byteAt(194), byteAt(193), passed,
                     "WidthToHeightRatio");
    if (frontal(97, passed)) addMaxLimitedResult(QualityCheckType(40), passed ? 0.0f : 1.0f, 1.0f, 0.0f, passed, "Cropping");
  }

  if (faceMeasured(face.imageWidth()) || faceMeasured(face.imageHeight())) {
    const QualityCheckType type = QualityCheckType(1);
    addMinLimitedResult(type, float(std::min(face.imageWidth(), face.imageHeight())),
                        float(std::min(face.minImageWidth(), face.minImageHeight())), 1000.0f,
                        face.imageWidth() > face.minImageWidth() && face.imageHeight() > face.minImageHeight(),
                        "ImageDimension");
    addRawQualityData(type, "imageWidth", float(face.imageWidth()));
    addRawQualityData(type, "imageHeight", float(face.imageHeight()));
    addRawQualityData(type, "minImageWidth", float(face.minImageWidth()));
    addRawQualityData(type, "minImageHeight", float(face.minImageHeight()));
  }
  if (faceMeasured(face.faceWidth()) || faceMeasured(face.faceHeight())) {
    const QualityCheckType type = QualityCheckType(4);
    addMinLimitedResult(type, float(face.numberOfPixelsInFaceArea()), float(face.minNumberOfPixelsInFaceArea()),
                        250000.0f, face.numberOfPixelsInFaceArea() > face.minNumberOfPixelsInFaceArea(),
                        "numberOfPixelsInFaceArea");
    addRawQualityData(type, "faceWidth", float(face.faceWidth()));
    addRawQualityData(type, "faceHeight", float(face.faceHeight()));
  }
  auto greyCheck = [this](int typeA, const std::string& prefixA, const char* nameA, float meanA, float devA,
                          float minMeanA, float maxMeanA, float minDevA, float maxDevA) {
    const QualityCheckType type = QualityCheckType(typeA);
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
  };
  if (faceMeasured(face.stdDevGrayValues()) || faceMeasured(face.meanGrayValue()))
    greyCheck(3, "", "imageGrayValueQuality", face.meanGrayValue(), face.stdDevGrayValues(), face.minMeanGrayValue(),
              face.maxMeanGrayValue(), face.minStdDevGrayValues(), face.maxStdDevGrayValues());
  if (faceMeasured(face.faceStdDevGrayValues()) || faceMeasured(face.faceMeanGrayValue()))
    greyCheck(6, "face", "faceGrayValueQuality", face.faceMeanGrayValue(), face.faceStdDevGrayValues(),
              face.minFaceMeanGrayValue(), face.maxFaceMeanGrayValue(), face.minFaceStdDevGrayValues(),
              face.maxFaceStdDevGrayValues());
  if (faceMeasured(face.faceAreaInsideRatio()))
    addMinLimitedResult(QualityCheckType(5), face.faceAreaInsideRatio(), face.minFaceAreaInsideRatio(), 1.0f,
                        face.faceAreaInsideRatio() > face.minFaceAreaInsideRatio(), "faceAreaInsideRatio");
  if (faceMeasured(face.faceClassifierResidual()) && !isApplied(QualityCheckType(7)))
    addMaxLimitedResult(QualityCheckType(7), face.faceClassifierResidual(), face.maxFaceClassifierResidual(), 2.4f,
                        face.faceClassifierResidual() < face.maxFaceClassifierResidual(), "FaceClassifierResidual");
  if (faceMeasured(face.poseClassifierScore()) && !isApplied(QualityCheckType(8))) {
    const float score = std::fabs(face.poseClassifierScore());
    addMaxLimitedResult(QualityCheckType(8), score, face.maxPoseClassifierScore(), 0.0f,
                        score < face.maxPoseClassifierScore(), "PoseClassifierScore");
    addRawQualityData(QualityCheckType(8), "poseYawAngle", face.poseClassifierScore());
  }
  if (faceMeasured(face.rollAngle()) && !isApplied(QualityCheckType(9))) {
    const float roll = std::fabs(face.rollAngle());
    addMaxLimitedResult(QualityCheckType(9), roll, face.maxRollAngle(), 0.0f, roll < face.maxRollAngle(),
                        "PoseRollAngleScore");
    addRawQualityData(QualityCheckType(9), "poseRollAngle", face.rollAngle());
  }
  if (faceMeasured(face.detectionConfidence()))
    addMinLimitedResult(qualityCheckTypeFaceDetectionConfidence, face.detectionConfidence(),
                        face.minDetectionConfidence(), 10.0f,
                        face.detectionConfidence() >= face.minDetectionConfidence(), "faceDetectionConfidence");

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
