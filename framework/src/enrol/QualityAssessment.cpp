// The iris and fingerprint quality assessments of the quality result, and
// the scoring rules they share.
#include "framework/Quality.h"

#include "CvaImage/ByteImage.h"
#include "framework/FingerprintDescriptor.h"
#include "iris/IrisQcheckResult.h"

#include <algorithm>
#include <limits>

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
