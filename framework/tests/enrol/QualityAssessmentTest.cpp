// Iris and fingerprint quality assessment: which checks are recorded from
// the iris module's result and the fingerprint descriptor, their verdicts,
// scores and raw measurements, the quality image and the overall members.
#include "framework/Quality.h"

#include "CvaImage/ByteImage.h"
#include "core/Exception.h"
#include "framework/FingerprintDescriptor.h"
#include "iris/IrisQcheckResult.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using kqegm::IrisQcheckResult;
using wtcva::FingerprintDescriptor;
using wtcva::QualityCheckType;
using wtcva::QualityResultStruct;

// Lets the tests list checks by number. The order of the numbers is kept, because the results are
// compared with the applied and failed lists element by element.
std::vector<QualityCheckType> typesOf(const std::vector<int>& numbersA) {
  std::vector<QualityCheckType> types;
  for (int number : numbersA) types.push_back(QualityCheckType(number));
  return types;
}

// Runs the call and turns a kqxcp::Exception into its message text. Without one the fixed text
// below comes back, so a search for an expected message fails instead of passing by accident.
// Exceptions of other types aren't caught and end the calling test.
std::string failureOf(const std::function<void()>& callA) {
  try {
    callA();
  } catch (const kqxcp::Exception& e) {
    return e.getMessage();
  }
  return "<no exception>";
}

// Every measure taken and passing its threshold; raw values differ from the
// measures so that the test can tell which of the two was recorded.
IrisQcheckResult measuredIris() {
  // Width 4 and height 3 fix the size of the output image, so the image test has to supply exactly
  // 12 bytes.
  IrisQcheckResult iris;
  iris.setImageWidth(4);
  iris.setImageHeight(3);
  // The overall score is expected to be this 8 against the minimum of 5. It is a value of its own
  // and isn't worked out from the single measures below.
  iris.setQuality(8.0f);
  iris.setMinQuality(5.0f);
  iris.setIrisContrast(6.0f), iris.setMinIrisContrast(5.0f), iris.setRawIrisContrast(60.0f);
  iris.setPupilContrast(6.5f), iris.setMinPupilContrast(5.0f), iris.setRawPupilContrast(65.0f);
  iris.setImageExposure(7.0f), iris.setMinImageExposure(5.0f), iris.setRawImageExposure(70.0f);
  iris.setIrisVisibility(7.5f), iris.setMinIrisVisibility(5.0f), iris.setRawIrisVisibility(75.0f);
  // These three get neither a minimum nor a raw value. They are expected to pass at any measured
  // value and to record the measure itself as raw.
  iris.setIrisness(1.5f), iris.setCharacter(2.5f), iris.setFidelity(3.5f);
  iris.setPupilConstriction(8.0f), iris.setMinPupilConstriction(5.0f), iris.setRawPupilConstriction(80.0f);
  iris.setTexture(8.5f), iris.setMinTexture(5.0f), iris.setRawTexture(85.0f);
  iris.setImageFocus(9.0f), iris.setMinImageFocus(5.0f), iris.setRawImageFocus(90.0f);
  // Focus 2006 has no minimum or raw setter call here. It is held to a fixed limit of 70 and
  // scored at a tenth, so 80 gives 8 while the raw value stays 80.
  iris.setImageFocus2006(80.0f);
  iris.setGazeAlignment(9.5f), iris.setMinGazeAlignment(5.0f), iris.setRawGazeAlignment(95.0f);
  iris.setScanCoherence(6.25f), iris.setMinScanCoherence(5.0f), iris.setRawScanCoherence(62.5f);
  iris.setIrisResolution(6.75f), iris.setMinIrisResolution(5.0f), iris.setRawIrisResolution(67.5f);
  iris.setIrisFlatness(7.25f), iris.setMinIrisFlatness(5.0f), iris.setRawIrisFlatness(72.5f);
  iris.setIrisCircularity(7.75f), iris.setMinIrisCircularity(5.0f), iris.setRawIrisCircularity(77.5f);
  // No raw value is set for confidence, nor for matchability further down. The raw value expected
  // for both is the measure itself, 8.25 and 9.25.
  iris.setIrisConfidence(8.25f), iris.setMinIrisConfidence(5.0f);
  iris.setPupilCircularity(8.75f), iris.setMinPupilCircularity(5.0f), iris.setRawPupilCircularity(87.5f);
  // Deviations work the other way round from the other measures: 0 is the best value and the limit
  // is a maximum, so 0 against 5 passes with the full score of 10.
  iris.setPupilDeviationWidth(0), iris.setMaxPupilDeviationWidth(5);
  iris.setPupilDeviationHeight(0), iris.setMaxPupilDeviationHeight(5);
  // The measure 1 meets its minimum of 1 and so passes. The raw value 11 differs from it to show
  // which of the two was recorded.
  iris.setIsOverExposed(1), iris.setMinIsOverExposed(1), iris.setRawIsOverExposed(11);
  iris.setIrisMatchability(9.25f), iris.setMinIrisMatchability(5.0f);
  return iris;
}

// Sets the measures to -1, the value that stands for not measured. Quality, thresholds and raw
// values stay as they were, so the overall score can still be checked afterwards.
void unmeasureAll(IrisQcheckResult& irisA) {
  // The braced list compiles only while the listed setters share one signature, since a single
  // pointer type is deduced for the loop variable. A new measure has to be added here or below, or
  // the test for unmeasured results will find it recorded.
  for (auto setter : {&IrisQcheckResult::setIrisContrast, &IrisQcheckResult::setPupilContrast,
                      &IrisQcheckResult::setImageExposure, &IrisQcheckResult::setIrisVisibility,
                      &IrisQcheckResult::setIrisness, &IrisQcheckResult::setCharacter, &IrisQcheckResult::setFidelity,
                      &IrisQcheckResult::setPupilConstriction, &IrisQcheckResult::setTexture,
                      &IrisQcheckResult::setImageFocus, &IrisQcheckResult::setImageFocus2006,
                      &IrisQcheckResult::setGazeAlignment, &IrisQcheckResult::setScanCoherence,
                      &IrisQcheckResult::setIrisResolution, &IrisQcheckResult::setIrisFlatness,
                      &IrisQcheckResult::setIrisCircularity, &IrisQcheckResult::setIrisConfidence,
                      &IrisQcheckResult::setPupilCircularity, &IrisQcheckResult::setIrisMatchability}) {
    (irisA.*setter)(-1.0f);
  }
  // These three are set by direct calls with an integer -1, outside the list of setters that take
  // a float.
  irisA.setPupilDeviationWidth(-1);
  irisA.setPupilDeviationHeight(-1);
  irisA.setIsOverExposed(-1);
}

TEST(IrisQualityAssessment, RecordsEveryMeasuredCheckInItsFixedOrderWithItsRawValue) {
  const IrisQcheckResult iris = measuredIris();
  QualityResultStruct result;
  result.addIrisQualityResults(&iris);

  // The order of recording isn't numeric: 219, 221 and 220 follow 203, 217 follows 207, 218
  // follows 212, and 214 comes after 216. The passed list must have the same order, as no check
  // fails with these values.
  const auto order = typesOf({200, 201, 202, 203, 219, 221, 220, 204, 206, 207, 217, 208, 209, 210, 211, 212, 218,
                              213, 215, 216, 214, 222});
  EXPECT_EQ(result.appliedChecksM, order);
  EXPECT_EQ(result.passedChecksM, order);
  EXPECT_TRUE(result.failedChecksM.empty());
  EXPECT_FALSE(result.isApplied(wtcva::qualityCheckTypeIrisValidBitCountDeprecatedC));

  struct Expected {
    int type;
    float quality;
    const char* name;
    float raw;
  };
  // Holds 20 of the 22 checks. The pupil deviations 215 and 216 are left out because they record
  // three raw values each, which doesn't fit one name and one number; they have a test of their
  // own.
  const Expected expected[] = {
      {200, 6.0f, "irisContrast", 60.0f},     {201, 6.5f, "pupilContrast", 65.0f},
      {202, 7.0f, "imageExposure", 70.0f},    {203, 7.5f, "irisVisibility", 75.0f},
      {219, 1.5f, "irisness", 1.5f},          {221, 2.5f, "irisCharacter", 2.5f},
      {220, 3.5f, "irisFidelity", 3.5f},      {204, 8.0f, "pupilConstriction", 80.0f},
      {206, 8.5f, "texture", 85.0f},          {207, 9.0f, "imageFocus", 90.0f},
      {217, 8.0f, "imageFocus2006", 80.0f},   {208, 9.5f, "gazeAlignment", 95.0f},
      {209, 6.25f, "scanCoherence", 62.5f},   {210, 6.75f, "irisResolution", 67.5f},
      {211, 7.25f, "irisFlatness", 72.5f},    {212, 7.75f, "irisCircularity", 77.5f},
      {218, 8.25f, "irisConfidence", 8.25f},  {213, 8.75f, "pupilCircularity", 87.5f},
      {214, 1.0f, "isOverExposed", 11.0f},    {222, 9.25f, "irisMatchability", 9.25f},
  };
  for (const Expected& check : expected) {
    SCOPED_TRACE(check.type);
    const auto& single = result.getQualityResult(QualityCheckType(check.type));
    EXPECT_FLOAT_EQ(single.valueM, check.quality);
    EXPECT_EQ(single.rawNamesM, std::vector<std::string>{check.name});
    EXPECT_EQ(single.rawValuesM, std::vector<float>{check.raw});
  }
  // Taken from the quality of 8 set in the fixture, which passes against its minimum of 5.
  EXPECT_FLOAT_EQ(result.overallQualityM, 8.0f);
  EXPECT_TRUE(result.overallPassedM);
}

// Absence is marked by -1 and not by negative values in general. A measure of -0.5 is therefore a
// real one that is recorded and judged.
TEST(IrisQualityAssessment, AMeasureOfMinusOneIsNotRecordedButMinusAHalfIs) {
  IrisQcheckResult iris = measuredIris();
  unmeasureAll(iris);
  QualityResultStruct none;
  none.addIrisQualityResults(&iris);
  EXPECT_TRUE(none.appliedChecksM.empty());
  // With no check recorded the overall score is still filled in, which shows that it doesn't
  // depend on the list of checks.
  EXPECT_FLOAT_EQ(none.overallQualityM, 8.0f);

  // -0.5 is below the minimum of 5, so contrast is recorded as failed. Irisness with the same
  // value has no limit and passes, and a deviation of 0 passes against its maximum of 5, which
  // leaves 200 as the one failure.
  iris.setIrisContrast(-0.5f);
  iris.setIrisness(-0.5f);
  iris.setPupilDeviationWidth(0);
  QualityResultStruct some;
  some.addIrisQualityResults(&iris);
  EXPECT_EQ(some.appliedChecksM, typesOf({200, 219, 215}));
  EXPECT_EQ(some.failedChecksM, typesOf({200}));
  EXPECT_FLOAT_EQ(some.getQualityResult(QualityCheckType(200)).valueM, -0.5f);
}

// The limit itself passes: 5.0 against 5.0 is accepted, 4.99 is not, and 0 against 0 passes too,
// so a measure of zero isn't taken as missing.
TEST(IrisQualityAssessment, ThresholdsDecideTheVerdictAtOrAboveTheMinimum) {
  struct Case {
    float measure;
    float minimum;
    bool passed;
  };
  for (const Case& c : {Case{5.0f, 5.0f, true}, Case{4.99f, 5.0f, false}, Case{0.0f, 0.0f, true}}) {
    IrisQcheckResult iris = measuredIris();
    // The raw texture stays at 85 in these cases, so a verdict that changes with the measure can't
    // have come from the raw value.
    iris.setTexture(c.measure);
    iris.setMinTexture(c.minimum);
    iris.setIrisMatchability(c.measure);
    iris.setMinIrisMatchability(c.minimum);
    QualityResultStruct result;
    result.addIrisQualityResults(&iris);
    EXPECT_EQ(result.getQualityResult(wtcva::qualityCheckTypeIrisTexture).passedM, c.passed) << c.measure;
    EXPECT_EQ(result.getQualityResult(wtcva::qualityCheckTypeIrisMatchability).passedM, c.passed) << c.measure;
  }
}

TEST(IrisQualityAssessment, UnlimitedChecksPassWhateverTheirValue) {
  IrisQcheckResult iris = measuredIris();
  iris.setIrisness(0.0f);
  iris.setCharacter(-0.9f);
  iris.setFidelity(1e6f);
  QualityResultStruct result;
  result.addIrisQualityResults(&iris);
  for (int type : {219, 220, 221}) EXPECT_TRUE(result.getQualityResult(QualityCheckType(type)).passedM) << type;
}

// The limit of 70 applies to the unscaled focus and is inclusive. The score is the focus divided
// by ten, so 69.9 fails with 6.99 and 100 passes with 10.
TEST(IrisQualityAssessment, Focus2006PassesFromSeventyAndScoresATenth) {
  struct Case {
    float focus;
    bool passed;
    float quality;
  };
  for (const Case& c : {Case{70.0f, true, 7.0f}, Case{69.9f, false, 6.99f}, Case{100.0f, true, 10.0f}}) {
    IrisQcheckResult iris = measuredIris();
    iris.setImageFocus2006(c.focus);
    QualityResultStruct result;
    result.addIrisQualityResults(&iris);
    const auto& focus = result.getQualityResult(wtcva::qualityCheckTypeIrisImageFocus2006);
    EXPECT_EQ(focus.passedM, c.passed) << c.focus;
    EXPECT_FLOAT_EQ(focus.valueM, c.quality) << c.focus;
    EXPECT_EQ(focus.rawValuesM, std::vector<float>{c.focus});
  }
}

// Up to the maximum the expected score falls in a straight line from 10 to 4: deviation 3 of 5
// gives (5 - 3) / 5 * 6 + 4 = 6.4. At the maximum the score is 4 but the verdict is already a
// failure, because the deviation has to be strictly below it.
TEST(IrisQualityAssessment, PupilDeviationsPassBelowTheMaximumAndScoreByTheMaximumRule) {
  struct Case {
    int deviation;
    int maximum;
    bool passed;
    float quality;
  };
  // The last two cases lie beyond the maximum and score 0. With a maximum of 0 the straight-line
  // formula would divide by zero, so 1 against 0 also covers that edge.
  for (const Case& c : {Case{3, 5, true, 6.4f}, Case{5, 5, false, 4.0f}, Case{0, 5, true, 10.0f},
                        Case{9, 5, false, 0.0f}, Case{1, 0, false, 0.0f}}) {
    IrisQcheckResult iris = measuredIris();
    iris.setPupilDeviationWidth(c.deviation);
    iris.setMaxPupilDeviationWidth(c.maximum);
    iris.setPupilDeviationHeight(c.deviation);
    iris.setMaxPupilDeviationHeight(c.maximum);
    QualityResultStruct result;
    result.addIrisQualityResults(&iris);
    // Both pairs deduce the same type because the string literals decay to const char*. The braced
    // list needs that, as the two names differ in length.
    for (auto [type, name] : {std::pair{wtcva::qualityCheckTypePupilDeviationWidth, "PupilDeviationWidth"},
                              std::pair{wtcva::qualityCheckTypePupilDeviationHeight, "PupilDeviationHeight"}}) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(c.deviation) + "/" + std::to_string(c.maximum));
      const auto& check = result.getQualityResult(type);
      EXPECT_EQ(check.passedM, c.passed);
      EXPECT_NEAR(check.valueM, c.quality, 1e-5f);
      EXPECT_EQ(check.rawNamesM,
                (std::vector<std::string>{name, std::string("max") + name, std::string("best") + name}));
      // The three raw values stand in the order of the names: the deviation, its maximum and the
      // best value, which is 0 for a deviation.
      EXPECT_EQ(check.rawValuesM, (std::vector<float>{float(c.deviation), float(c.maximum), 0.0f}));
    }
  }
}

// An error code of 3 turns the module's quality of 80 into 0 before the comparison with the
// minimum. A rejected image can thus still pass overall when the minimum is 0 or negative, since 0
// >= 0 and 0 >= -1 hold.
TEST(IrisQualityAssessment, OverallValueIsTheModulesQualityWhichARejectedImageZeroes) {
  struct Case {
    unsigned errorCode;
    float minQuality;
    float overall;
    bool passed;
  };
  // The cases with error code 0 show the inclusive limit: 80 passes against 80 and fails against
  // 80.5, and the score stays 80 in both.
  for (const Case& c : {Case{3, 0.0f, 0.0f, true}, Case{3, -1.0f, 0.0f, true}, Case{3, 1.0f, 0.0f, false},
                        Case{0, 80.0f, 80.0f, true}, Case{0, 80.5f, 80.0f, false}}) {
    IrisQcheckResult iris = measuredIris();
    iris.setQuality(80.0f);
    iris.setErrorCode(c.errorCode);
    iris.setMinQuality(c.minQuality);
    QualityResultStruct result;
    result.addIrisQualityResults(&iris);
    EXPECT_FLOAT_EQ(result.overallQualityM, c.overall) << c.errorCode << " " << c.minQuality;
    EXPECT_EQ(result.overallPassedM, c.passed) << c.errorCode << " " << c.minQuality;
  }
}

TEST(IrisQualityAssessment, QualityImageIsReplacedByTheModulesOutputImage) {
  IrisQcheckResult iris = measuredIris();
  // One byte per pixel for the 4 by 3 image of the fixture. The buffer is read again in the final
  // comparison, so it must still be valid after the assessment.
  auto* bytes = new unsigned char[12];
  // Distinct values from 0 to 110 make a shifted or reordered copy of the pixels show up.
  for (int i = 0; i < 12; ++i) bytes[i] = static_cast<unsigned char>(10 * i);
  iris.setOutputImage(bytes);

  QualityResultStruct result;
  // A 2 by 2 RGB image is put in place first. It differs from the expected 4 by 3 gray image in
  // size and channels, so a member left untouched would be noticed.
  result.qualityImageM = new wtimg::ByteImage(2, 2, wtimg::channelSequenceRgb, 7, nullptr, wtimg::unitNone, 0, 0);
  result.addIrisQualityResults(&iris);
  ASSERT_NE(result.qualityImageM, nullptr);
  EXPECT_EQ(result.qualityImageM->type(), wtimg::byteImage);
  EXPECT_EQ(result.qualityImageM->width(), 4u);
  EXPECT_EQ(result.qualityImageM->height(), 3u);
  EXPECT_EQ(result.qualityImageM->channelSequence(), wtimg::channelSequenceGray);
  EXPECT_EQ(result.qualityImageM->id(), 0u);
  // Has to be an ASSERT, because the comparison after it reads 12 bytes from the pixel pointer.
  ASSERT_EQ(result.qualityImageM->byteCount(), 12u);
  EXPECT_EQ(std::memcmp(result.qualityImageM->pixelPtr(), bytes, 12), 0);
}

// A result holds each check type once. Recording starts with type 200, so the second call throws
// there and the list keeps the 22 entries of the first call.
TEST(IrisQualityAssessment, ASecondAssessmentIntoOneResultFailsOnItsFirstCheck) {
  const IrisQcheckResult iris = measuredIris();
  QualityResultStruct result;
  result.addIrisQualityResults(&iris);
  EXPECT_NE(failureOf([&] { result.addIrisQualityResults(&iris); })
                .find("Quality check result type: 200 already exists."),
            std::string::npos);
  EXPECT_EQ(result.appliedChecksM.size(), 22u);
}

// A fingerprint descriptor with every measure taken and above its minimum.
FingerprintDescriptor measuredFinger() {
  // The minimum quality of -3 is negative and so acts as a maximum of 3 for the quality class,
  // which a value of 2 meets. The other four measures are judged against ordinary minimums.
  FingerprintDescriptor finger;
  finger.setQualityValue(2.0f);
  finger.setMinQuality(-3);
  finger.setContactArea(100);
  finger.setMinContactArea(4);
  finger.setGoodArea(85);
  finger.setMinGoodArea(55);
  finger.setMinutiaCount(40);
  finger.setMinMinutiaCount(25);
  finger.setRqmQuality(60);
  finger.setMinRqmQuality(20);
  return finger;
}

// The minimum rule maps the range from the minimum to the best value onto scores from 4 to 10.
// Contact area 100 is already the best value and scores 10.
TEST(FingerQualityAssessment, RecordsClassThenAreasThenMinutiaeThenRqmWithTheMinimumRule) {
  const FingerprintDescriptor finger = measuredFinger();
  QualityResultStruct result;
  result.addFingerQualityResults(&finger, wtcva::qualityProfileNoChecks);
  EXPECT_EQ(result.appliedChecksM, typesOf({100, 102, 101, 103, 104}));
  EXPECT_TRUE(result.failedChecksM.empty());

  const auto& contact = result.getQualityResult(wtcva::qualityCheckTypeFingerContactArea);
  EXPECT_FLOAT_EQ(contact.valueM, 10.0f);
  EXPECT_EQ(contact.rawNamesM, (std::vector<std::string>{"ContactArea", "minContactArea", "bestContactArea"}));
  EXPECT_EQ(contact.rawValuesM, (std::vector<float>{100.0f, 4.0f, 100.0f}));
  // (85 - 55) / (100 - 55) * 6 + 4 = 8, with 100 as the best value.
  EXPECT_FLOAT_EQ(result.getQualityResult(wtcva::qualityCheckTypeFingerGoodArea).valueM, 8.0f);
  const auto& minutiae = result.getQualityResult(wtcva::qualityCheckTypeFingerMinutiaCount);
  // The best minutia count is 255 and not 100, so 40 against 25 gives only about 4.39.
  EXPECT_FLOAT_EQ(minutiae.valueM, (40.0f - 25.0f) / (255.0f - 25.0f) * 6.0f + 4.0f);
  EXPECT_EQ(minutiae.rawValuesM, (std::vector<float>{40.0f, 25.0f, 255.0f}));
  // (60 - 20) / (100 - 20) * 6 + 4 = 7, again with 100 as the best value.
  EXPECT_FLOAT_EQ(result.getQualityResult(wtcva::qualityCheckTypeFingerRqmQuality).valueM, 7.0f);
  // Profile 0 leaves the overall members alone.
  EXPECT_FLOAT_EQ(result.overallQualityM, 0.0f);
  EXPECT_FALSE(result.overallPassedM);
}

// A positive minimum means higher is better: the value passes from the minimum upwards and scores
// a tenth, so 35 against 40 fails with 3.5. Zero or a negative minimum is turned into a maximum by
// dropping the sign: the value passes up to it, is its own score, and the best class is 1.
TEST(FingerQualityAssessment, QualityClassFollowsTheSignOfTheMinimum) {
  struct Case {
    float value;
    int minimum;
    bool passed;
    float quality;
    std::vector<std::string> names;
    std::vector<float> raw;
  };
  const Case cases[] = {
      {35.0f, 40, false, 3.5f, {"FingerQualityClass", "minFingerQualityClass", "bestFingerQualityClass"},
       {35.0f, 40.0f, 100.0f}},
      {40.0f, 40, true, 4.0f, {"FingerQualityClass", "minFingerQualityClass", "bestFingerQualityClass"},
       {40.0f, 40.0f, 100.0f}},
      {2.0f, -3, true, 2.0f, {"FingerQualityClass", "maxFingerQualityClass", "bestFingerQualityClass"},
       {2.0f, 3.0f, 1.0f}},
      {4.0f, -3, false, 4.0f, {"FingerQualityClass", "maxFingerQualityClass", "bestFingerQualityClass"},
       {4.0f, 3.0f, 1.0f}},
      {0.0f, 0, true, 0.0f, {"FingerQualityClass", "maxFingerQualityClass", "bestFingerQualityClass"},
       {0.0f, 0.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " against " + std::to_string(c.minimum));
    FingerprintDescriptor finger = measuredFinger();
    finger.setQualityValue(c.value);
    finger.setMinQuality(c.minimum);
    QualityResultStruct result;
    result.addFingerQualityResults(&finger, wtcva::qualityProfileMinChecks);
    const auto& check = result.getQualityResult(wtcva::qualityCheckTypeFingerQualityClass);
    EXPECT_EQ(check.passedM, c.passed);
    EXPECT_FLOAT_EQ(check.valueM, c.quality);
    EXPECT_EQ(check.rawNamesM, c.names);
    EXPECT_EQ(check.rawValuesM, c.raw);
    // Under the minimum checks profile the overall score and verdict are those of the quality
    // class check.
    EXPECT_FLOAT_EQ(result.overallQualityM, c.quality);
    EXPECT_EQ(result.overallPassedM, c.passed);
  }
}

// Two markers for a missing measure are in use: the largest float for the quality value and
// notMeasuredC for the integer measures. Good area and minutia count remain, in their usual order.
TEST(FingerQualityAssessment, UnmeasuredValuesRecordNoCheck) {
  FingerprintDescriptor finger = measuredFinger();
  finger.setQualityValue(std::numeric_limits<float>::max());
  finger.setContactArea(FingerprintDescriptor::notMeasuredC);
  finger.setRqmQuality(FingerprintDescriptor::notMeasuredC);
  QualityResultStruct result;
  result.addFingerQualityResults(&finger, wtcva::qualityProfileNoChecks);
  EXPECT_EQ(result.appliedChecksM, typesOf({101, 103}));
}

// The available checks are recorded first and the profile is evaluated afterwards. When the check
// it needs is missing the call throws, and the result keeps the checks recorded up to then.
TEST(FingerQualityAssessment, ProfilesThatNeedAnUnmeasuredCheckFailAfterRecording) {
  FingerprintDescriptor noContact = measuredFinger();
  noContact.setContactArea(FingerprintDescriptor::notMeasuredC);
  QualityResultStruct fingerChecks;
  EXPECT_NE(failureOf([&] { fingerChecks.addFingerQualityResults(&noContact, wtcva::qualityProfileFingerChecksA); })
                .find("Quality check result type: 102 does not exists."),
            std::string::npos);
  EXPECT_EQ(fingerChecks.appliedChecksM, typesOf({100, 101, 103, 104}));

  FingerprintDescriptor noQuality = measuredFinger();
  noQuality.setQualityValue(std::numeric_limits<float>::max());
  for (auto profile : {wtcva::qualityProfileMinChecks, wtcva::qualityProfileBestPracticeChecks,
                       wtcva::qualityProfileAllChecks}) {
    // Each profile gets a fresh result, because recording the same checks into one result twice
    // would throw a different error before the profile is reached.
    QualityResultStruct result;
    EXPECT_NE(failureOf([&] { result.addFingerQualityResults(&noQuality, profile); })
                  .find("Quality check result type: 100 does not exists."),
              std::string::npos)
        << profile;
    EXPECT_EQ(result.appliedChecksM.size(), 4u);
  }
}

// The overall score is the mean of the two area scores times ten, (10 + 8) / 2 * 10 = 90. If
// either area is below its minimum the overall score is 0, even though the other one passes:
// contact 3 misses its minimum of 4, good area 54 its minimum of 55.
TEST(FingerQualityAssessment, FingerChecksProfileAveragesContactAndGoodAreaOnAHundredScale) {
  struct Case {
    KQuint32 contact;
    KQuint32 good;
    bool passed;
    float overall;
  };
  // Contact 100 scores 10, good area 85 against 55 scores 8.
  for (const Case& c : {Case{100, 85, true, 90.0f}, Case{3, 85, false, 0.0f}, Case{100, 54, false, 0.0f}}) {
    FingerprintDescriptor finger = measuredFinger();
    finger.setContactArea(c.contact);
    finger.setGoodArea(c.good);
    QualityResultStruct result;
    // Starting from 55 proves that the zero in the failing cases was written by the call and isn't
    // just the initial value.
    result.overallQualityM = 55.0f;
    result.addFingerQualityResults(&finger, wtcva::qualityProfileFingerChecksA);
    EXPECT_EQ(result.overallPassedM, c.passed) << c.contact << " " << c.good;
    EXPECT_FLOAT_EQ(result.overallQualityM, c.overall) << c.contact << " " << c.good;
  }
}

// These three profiles record the checks but don't touch the overall members.
TEST(FingerQualityAssessment, OtherProfilesKeepTheOverallMembers) {
  const FingerprintDescriptor finger = measuredFinger();
  for (auto profile : {wtcva::qualityProfileNoChecks, wtcva::qualityProfileIrisDefaultChecks,
                       wtcva::qualityProfileFingerSlapChecks}) {
    QualityResultStruct result;
    // Both presets differ from the initial 0 and false, so a reset by the call would be seen as
    // well as a newly computed value.
    result.overallQualityM = 3.25f;
    result.overallPassedM = true;
    result.addFingerQualityResults(&finger, profile);
    EXPECT_FLOAT_EQ(result.overallQualityM, 3.25f) << profile;
    EXPECT_TRUE(result.overallPassedM) << profile;
  }
}

}  // namespace
