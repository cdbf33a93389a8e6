// Face quality assessment: the portrait checks of the face module's report
// become recorded checks with scores and raw measurements; the face values
// add image, face, grey, pose and confidence checks; the overall members
// follow. Expected scores were computed in single precision (Python,
// rounding every operation to float32).
#include "framework/Quality.h"

#include "EGM/ImageQualityCheckResult.h"
#include "core/Exception.h"
#include "framework/FaceDescriptor.h"

#include <gtest/gtest.h>

#include "platform/testsupport.h"

#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using kqegm::ImageQualityCheckBitString;
using kqegm::ImageQualityCheckLogData;
using kqegm::VultanQcheckResult;
using wtcva::ImageQualityCheckResult;
using wtcva::QualityCheckType;
using wtcva::QualityResultStruct;

// A report of the given portrait type (0 full frontal, 1 token) with every
// face value unmeasured and no bit applied.
struct Report {
  // The two bit strings and the log must share one portrait type, because the same bit number or
  // byte position can stand for different checks in the two types.
  explicit Report(kqegm::IsoImageDataType typeA = kqegm::fullFrontalC) {
    result.appliedM = std::make_unique<ImageQualityCheckBitString>(typeA);
    result.passedM = std::make_unique<ImageQualityCheckBitString>(typeA);
    result.logDataM = std::make_unique<ImageQualityCheckLogData>(typeA);
    result.qualityResultM = std::make_unique<VultanQcheckResult>();
  }
  // Applies a check; failedA sets its bit in the result bit string.
  void apply(unsigned bitA, bool failedA = false) {
    const KQuint32 words = result.appliedM->lengthOfBitStringPtr();
    setBitIn(*result.appliedM, bitA, words);
    // Despite its name, a set bit in passedM means that the check failed. A check that is applied
    // and left unset here counts as passed.
    if (failedA) setBitIn(*result.passedM, bitA, words);
  }
  // Writes one log byte. Measurements of two bytes need two calls, with the high byte at the lower
  // position.
  void byte(unsigned posA, KQuint8 valueA) { (*result.logDataM)(posA) = valueA; }
  VultanQcheckResult& face() { return *result.qualityResultM; }

  ImageQualityCheckResult result;

private:
  // Each portrait type has its own enumeration of bit positions, so the number is cast to the one
  // that matches the string's type.
  static void setBitIn(ImageQualityCheckBitString& bitsA, unsigned bitA, KQuint32) {
    if (bitsA.type() == kqegm::tokenC)
      bitsA.setBit(kqegm::TokenIqcBitPos(bitA));
    else
      bitsA.setBit(kqegm::FfIqcBitPos(bitA));
  }
};

// Each call starts from a new result, so checks from an earlier report cannot mix in.
QualityResultStruct assess(const Report& reportA) {
  QualityResultStruct quality;
  quality.addFaceQualityResults(reportA.result);
  return quality;
}

float valueOf(const QualityResultStruct& qA, int typeA) { return qA.getQualityResult(QualityCheckType(typeA)).valueM; }

TEST(FaceQualityAssessment, EmptyReportRecordsNothingAndPasses) {
  const QualityResultStruct quality = assess(Report());
  EXPECT_TRUE(quality.appliedChecksM.empty());
  EXPECT_TRUE(quality.overallPassedM);
  // With no check recorded there is nothing to average, so the quality stays 0 although the report
  // passes. Callers cannot read a quality of 0 as a failure.
  EXPECT_EQ(quality.overallQualityM, 0.0f);
}

// Each case applies one bit, fills the log bytes it needs as position and value, and names the
// check type that must come out.
TEST(FaceQualityAssessment, CommonChecksScoreByTheirRules) {
  struct Case {
    const char* what;
    unsigned bit;
    int type;
    std::vector<std::pair<unsigned, KQuint8>> bytes;
    bool failed;
    float quality;
  };
  // A byte score is a tenth of a hundred-percent scale at 250: 125 gives 5, and 255 is capped at
  // 10. Rule M gives 4 at the limit and 10 at the best value. With limit 8 and best 0, each unit
  // is worth 0.75, so 12 gives 4 - 3 = 1, and 20 would give -5 and is held at 0. Illumination 70
  // with minimum 40 gives 30 / 60 * 6 + 4 = 7.
  const Case cases[] = {
      {"byte score 125", 11, 13, {{19, 125}}, false, 5.0f},
      {"byte score 250", 12, 14, {{21, 250}}, false, 10.0f},
      {"byte score 255", 13, 15, {{23, 255}}, false, 10.0f},
      {"rule M 12/8/0", 0, 8, {{0, 12}, {4, 8}}, true, 1.0f},
      {"rule M 20/8/0 below zero", 2, 9, {{2, 20}, {6, 8}}, true, 0.0f},
      {"rule M at best", 8, 11, {{15, 0}, {16, 8}}, false, 10.0f},
      {"illumination minimum-limited", 7, 10, {{13, 70}, {14, 40}}, false, (70.0f - 40.0f) / 60.0f * 6.0f + 4.0f},
      {"padding failed", 33, 31, {}, true, 0.0f},
      {"padding passed", 33, 31, {}, false, 10.0f},
      {"scaling at best 100", 34, 32, {{66, 100}, {67, 120}}, false, 10.0f},
  };
  for (const Case& c : cases) {
    Report report;
    report.apply(c.bit, c.failed);
    for (auto [pos, value] : c.bytes) report.byte(pos, value);
    const QualityResultStruct quality = assess(report);
    // One applied bit must give exactly one check; the unmeasured face values add none.
    ASSERT_EQ(quality.appliedChecksM.size(), 1u) << c.what;
    const auto& single = quality.getQualityResult(QualityCheckType(c.type));
    EXPECT_EQ(single.valueM, c.quality) << c.what;
    EXPECT_EQ(single.passedM, !c.failed) << c.what;
  }
}

TEST(FaceQualityAssessment, PaddingRawValueAndByteScoreRawNames) {
  // The bits are applied with padding first, the reverse of the expected recording order, so the
  // order check at the end cannot pass by accident.
  Report report;
  report.apply(33, true);
  report.apply(11);
  report.byte(19, 125);
  const QualityResultStruct quality = assess(report);
  const auto& padding = quality.getQualityResult(QualityCheckType(31));
  // The raw lists begin with the measurement, its limit and its best value. Padding is a yes or no
  // turned into 1 or 0, with the limit halfway: a value of 1 lies past 0.5 and scores 0, a value
  // of 0 is the best.
  EXPECT_EQ(padding.rawNamesM, (std::vector<std::string>{"Padding", "maxPadding", "bestPadding"}));
  EXPECT_EQ(padding.rawValuesM, (std::vector<float>{1.0f, 0.5f, 0.0f}));
  const auto& resolution = quality.getQualityResult(QualityCheckType(13));
  EXPECT_EQ(resolution.rawNamesM,
            (std::vector<std::string>{"ResolutionQuality", "minResolutionQuality", "bestResolutionQuality"}));
  // The byte score uses 0 as its minimum and 250 as its best value.
  EXPECT_EQ(resolution.rawValuesM, (std::vector<float>{125.0f, 0.0f, 250.0f}));
  // Recording order follows the table (resolution before padding), not the bits.
  EXPECT_EQ(quality.appliedChecksM, (std::vector<QualityCheckType>{QualityCheckType(13), QualityCheckType(31)}));
}

TEST(FaceQualityAssessment, TokenEyeDistanceAndRatio) {
  struct Case {
    unsigned distance;
    float quality;
  };
  // The reference is 62 and each pixel away from it costs 1.5: 60 gives 7, 63 gives 8.5, and 70
  // would give -2 and is held at 0.
  for (const Case& c : {Case{60, 7.0f}, Case{62, 10.0f}, Case{63, 8.5f}, Case{70, 0.0f}}) {
    Report report(kqegm::tokenC);
    report.apply(65);
    // The distance is stored with its high byte first, here in positions 130 and 131, and the
    // reference likewise in 132 and 133.
    report.byte(130, KQuint8(c.distance >> 8));
    report.byte(131, KQuint8(c.distance & 0xFF));
    report.byte(132, 0);
    report.byte(133, 62);
    EXPECT_EQ(valueOf(assess(report), 33), c.quality) << c.distance;
  }
  // The reference serves as limit and best value at once, so the range has no width: only an equal
  // ratio scores 10, and one step to either side scores 0.
  for (auto [ratio, quality] : {std::pair{KQuint8(7), 10.0f}, std::pair{KQuint8(6), 0.0f}, std::pair{KQuint8(8), 0.0f}}) {
    Report report(kqegm::tokenC);
    report.apply(66);
    report.byte(134, ratio);
    report.byte(135, 7);
    EXPECT_EQ(valueOf(assess(report), 34), quality) << int(ratio);
  }
}

TEST(FaceQualityAssessment, FullFrontalEyeDistanceAndCropping) {
  // Writes two measurements of two bytes each, high byte first; the casts keep only the low eight
  // bits of each part.
  auto eyeDistance = [](unsigned eA, unsigned fA) {
    Report report;
    report.apply(68);
    report.byte(137, KQuint8(eA >> 8)), report.byte(138, KQuint8(eA));
    report.byte(139, KQuint8(fA >> 8)), report.byte(140, KQuint8(fA));
    return assess(report);
  };
  EXPECT_EQ(valueOf(eyeDistance(100, 90), 33), 10.0f);
  const QualityResultStruct low = eyeDistance(80, 90);
  // With the raw values 83, 90 and 135 checked below, the score is (83 - 90) / (135 - 90) * 6 + 4,
  // about 3.067. A value below the minimum thus falls under 4 without dropping straight to 0. The
  // comparison is exact, so the order of the single-precision steps matters.
  EXPECT_EQ(valueOf(low, 33), 3.066666603088379f);
  // The best value is one and a half times the minimum of 90.
  EXPECT_EQ(low.getQualityResult(QualityCheckType(33)).rawValuesM, (std::vector<float>{83.0f, 90.0f, 135.0f}));

  // A cropped portrait is at the cropping limit: quality 4, still passed;
  // a padded one is past the padding limit.
  for (bool set : {false, true}) {
    // Both bits are set in one report to show that they are treated differently: a set cropping
    // bit lowers the score but does not fail the check, while a set padding bit does both.
    Report report;
    report.apply(97, set);
    report.apply(33, set);
    const QualityResultStruct result = assess(report);
    EXPECT_EQ(valueOf(result, 40), set ? 4.0f : 10.0f);
    EXPECT_TRUE(result.getQualityResult(QualityCheckType(40)).passedM);
    EXPECT_EQ(valueOf(result, 31), set ? 0.0f : 10.0f);
    EXPECT_EQ(result.getQualityResult(QualityCheckType(31)).passedM, !set);
    // Padding alone decides this, since cropping passes either way.
    EXPECT_EQ(result.overallPassedM, !set);
  }
}

// The rows of one portrait type read the log bytes of their check: every
// byte holds its own position, so the raw values name the bytes read.
TEST(FaceQualityAssessment, TypeSpecificRowsReadTheirLogBytes) {
  struct Row {
    kqegm::IsoImageDataType type;
    unsigned bit;
    int check;
    std::vector<float> raw;
  };
  const Row rows[] = {
      {kqegm::tokenC, 64, 7, {128, 129, 0}},                   // residual, its maximum, best
      {kqegm::tokenC, 66, 34, {134, 135, 135, 135}},           // ratio; the reference is range and best
      {kqegm::fullFrontalC, 98, 35, {72, 0, 250}},             // sensor noise score
      {kqegm::fullFrontalC, 64, 36, {128, 129, 0}},            // head centre, its tolerance
      {kqegm::fullFrontalC, 65, 37, {130, 131, 132, 131.5f}},  // eye line in its band, best the middle
      {kqegm::fullFrontalC, 66, 38, {133, 134, 141, 137.5f}},  // head width in its band
      {kqegm::fullFrontalC, 67, 39, {135, 136, 0}},            // head height, its maximum
      {kqegm::fullFrontalC, 96, 34, {192, 193, 194, 193}},     // width to height in its band, best the lower end
  };
  // A row that read a neighbouring byte would give another number here. Values that are no byte
  // position are fixed or derived: 131.5 is the middle of 131 and 132, and 137.5 the middle of 134
  // and 141.
  for (const Row& row : rows) {
    Report report(row.type);
    report.apply(row.bit);
    // All bytes are filled, not only the expected ones, so a read from a wrong position shows its
    // own number instead of a 0.
    for (unsigned pos = 0; pos < unsigned(report.result.logDataM->length()); ++pos) report.byte(pos, KQuint8(pos));
    EXPECT_EQ(assess(report).getQualityResult(QualityCheckType(row.check)).rawValuesM, row.raw) << row.bit;
  }
}

TEST(FaceQualityAssessment, TypeSpecificBitsOfTheOtherTypeAreRefused) {
  Report report(kqegm::tokenC);
  report.apply(65);
  // The applied string stays a token one while the result string becomes full frontal, so the
  // token bit 65 is looked up in a string of the other type. This must throw rather than read a
  // bit with another meaning.
  report.result.passedM = std::make_unique<ImageQualityCheckBitString>(kqegm::fullFrontalC);
  QualityResultStruct quality;
  EXPECT_THROW(quality.addFaceQualityResults(report.result), kqxcp::Exception);
}

TEST(FaceQualityAssessment, FaceValues) {
  // No bit is applied, so every check recorded here comes from the face values alone.
  Report report;
  VultanQcheckResult& face = report.face();
  face.setImageWidth(640), face.setImageHeight(480), face.setMinImageWidth(300), face.setMinImageHeight(300);
  face.setMeanGrayValue(200.0f), face.setStdDevGrayValues(30.0f);
  face.setMinMeanGrayValue(50.0f), face.setMaxMeanGrayValue(228.0f);
  face.setMinStdDevGrayValues(30.0f), face.setMaxStdDevGrayValues(30.0f);  // limits at the best value
  face.setPoseClassifierScore(-3.0f), face.setMaxPoseClassifierScore(12.0f);
  face.setDetectionConfidence(5.0f), face.setMinDetectionConfidence(6.0f);
  const QualityResultStruct quality = assess(report);

  // Four checks come from the values set above, in the order image size, grey values, pose and
  // confidence. Face values that were not set add no check.
  EXPECT_EQ(quality.appliedChecksM,
            (std::vector<QualityCheckType>{QualityCheckType(1), QualityCheckType(3), QualityCheckType(8),
                                           QualityCheckType(45)}));
  const auto& dimension = quality.getQualityResult(QualityCheckType(1));
  EXPECT_EQ(dimension.valueM, 5.5428571701049805f);
  EXPECT_TRUE(dimension.passedM);
  EXPECT_EQ(dimension.rawNamesM, (std::vector<std::string>{"ImageDimension", "minImageDimension", "bestImageDimension",
                                                           "imageWidth", "imageHeight", "minImageWidth",
                                                           "minImageHeight"}));
  // Deviation at its best value scores 10 even with both limits there; the
  // mean score decides.
  const auto& grey = quality.getQualityResult(QualityCheckType(3));
  // The mean of 200 lies between the best value 128 and the maximum 228: (228 - 200) / (228 - 128)
  // * 6 + 4 = 5.68. The deviation scores 10, so the lower of the two is taken.
  EXPECT_EQ(grey.valueM, 5.680000305175781f);
  // The check is marked as failed although its score is above 4, so the score alone does not tell
  // whether a grey check passed.
  EXPECT_FALSE(grey.passedM);
  // The names of the separate measurements start at index 3, after the value, limit and best value
  // that come first in each raw list.
  EXPECT_EQ(grey.rawNamesM[3], "meanGrayValue");
  EXPECT_EQ(grey.rawNamesM.back(), "bestStdDevGrayValues");
  const auto& pose = quality.getQualityResult(QualityCheckType(8));
  // The score of -3 is judged by its size, 3, against the maximum 12 and the best value 0. The
  // signed number is kept as the last entry, so the direction is not lost.
  EXPECT_EQ(pose.rawValuesM, (std::vector<float>{3.0f, 12.0f, 0.0f, -3.0f}));
  // The confidence of 5 is below its minimum of 6.
  EXPECT_FALSE(quality.getQualityResult(QualityCheckType(45)).passedM);
}

TEST(FaceQualityAssessment, GreyScoreAtBestMeanWithEqualLimitIsTen) {
  Report report;
  // Value, limits and best value coincide for both mean and deviation, so the distance from limit
  // to best is 0. The rule must give 10 here and not the result of dividing 0 by 0.
  report.face().setMeanGrayValue(128.0f), report.face().setStdDevGrayValues(30.0f);
  report.face().setMinMeanGrayValue(128.0f), report.face().setMaxMeanGrayValue(128.0f);
  report.face().setMinStdDevGrayValues(30.0f), report.face().setMaxStdDevGrayValues(30.0f);
  EXPECT_EQ(valueOf(assess(report), 3), 10.0f);
}

TEST(FaceQualityAssessment, ReportChecksWinOverFaceValuesOfTheSameType) {
  Report report(kqegm::tokenC);
  report.apply(64);  // FacenessError, type 7
  report.apply(0);   // yaw, type 8
  report.face().setFaceClassifierResidual(1.0f);
  report.face().setPoseClassifierScore(1.0f);
  // The report has no roll check applied, so this face value is still recorded, as type 9. The
  // residual and the pose score above are of types 7 and 8, which the report already holds.
  report.face().setRollAngle(2.0f), report.face().setMaxRollAngle(10.0f);
  const QualityResultStruct quality = assess(report);
  // The report's checks come first in table order, yaw before residual although the bits were
  // applied the other way round, and the added face value follows them.
  EXPECT_EQ(quality.appliedChecksM, (std::vector<QualityCheckType>{QualityCheckType(8), QualityCheckType(7),
                                                                   QualityCheckType(9)}));
  // The name shows that type 8 holds the report's yaw angle and was not overwritten by the pose
  // score.
  EXPECT_EQ(quality.getQualityResult(QualityCheckType(8)).rawNamesM[0], "PoseYawAngle");
}

TEST(FaceQualityAssessment, OverallIsMeanOrSmallestOnFailure) {
  // Three byte scores, each the byte divided by 25. Only the failure bit of the second differs
  // between the two calls; its score stays 6.
  auto overall = [](bool secondFailedA) {
    Report report;
    report.apply(11), report.byte(19, 250);                  // 10
    report.apply(12, secondFailedA), report.byte(21, 150);   // 6
    report.apply(13), report.byte(23, 200);                  // 8
    return assess(report);
  };
  const QualityResultStruct passed = overall(false);
  EXPECT_TRUE(passed.overallPassedM);
  // (10 + 6 + 8) / 3 = 8.
  EXPECT_EQ(passed.overallQualityM, 8.0f);
  const QualityResultStruct failed = overall(true);
  EXPECT_FALSE(failed.overallPassedM);
  // The same three scores now give 6 instead of the mean, so one failed check is not hidden by
  // good ones.
  EXPECT_EQ(failed.overallQualityM, 6.0f);
}

TEST(FaceQualityAssessment, ConstructorFromFaceDescriptor) {
  wtcva::FaceDescriptor descriptor;
  // A descriptor without any of the report's parts is refused, just as a null pointer is, instead
  // of giving an empty result that would count as passed.
  EXPECT_THROW(QualityResultStruct{&descriptor}, kqxcp::Exception);
  EXPECT_THROW(QualityResultStruct{static_cast<const wtcva::FaceDescriptor*>(nullptr)}, kqxcp::Exception);

  // The parts are created with new and handed to the descriptor through its setters; the test does
  // not delete them.
  auto* applied = new ImageQualityCheckBitString(kqegm::fullFrontalC);
  applied->setBit(kqegm::FfIqcBitPos(11));
  auto* log = new ImageQualityCheckLogData(kqegm::fullFrontalC);
  (*log)(19u) = 125;
  descriptor.setImageQualityCheckAppliedBitString(applied);
  // No bit is set in this string, so the applied check counts as passed.
  descriptor.setImageQualityCheckPassedBitString(new ImageQualityCheckBitString(kqegm::fullFrontalC));
  descriptor.setImageQualityCheckLogData(log);
  descriptor.setVultanQcheckResult(new VultanQcheckResult());
  // The constructor adds the report's checks and also fills the overall members: byte 125 scores
  // 5, which is the mean of a single check.
  const QualityResultStruct quality(&descriptor);
  EXPECT_EQ(quality.appliedChecksM, (std::vector<QualityCheckType>{QualityCheckType(13)}));
  EXPECT_EQ(quality.overallQualityM, 5.0f);
  EXPECT_TRUE(quality.overallPassedM);
}


// A refused descriptor names the constructor and the line of the refusal.
TEST(FaceQualityAssessment, RefusalNamesItsFunctionAndLine) {
  // The test opens the source file while it runs, so it needs the source tree in place and in step
  // with the built library.
  const std::filesystem::path source =
      std::filesystem::path(STATION_SOURCE_DIR) / "framework/src/enrol/QualityAssessment.cpp";
  // Runs the call and returns the function and line taken from the exception's message. A call
  // that does not throw gives a placeholder whose message says so, which the failure output then
  // prints.
  const auto origin = [](const std::function<void()>& callA) {
    try {
      callA();
    } catch (const kqxcp::Exception& e) {
      return platform::testsupport::thrownAt(e.getMessage() != nullptr ? e.getMessage() : "");
    }
    platform::testsupport::ThrownAt none;
    none.message = "no exception";
    return none;
  };
  const platform::testsupport::ThrownAt null = origin([] { QualityResultStruct quality(nullptr); });
  EXPECT_EQ(null.function, "wtcva::QualityResultStruct::QualityResultStruct") << null.message;
  // Looks up the reported line in the source and checks its text instead of a fixed number, so
  // moving code in that file does not break the test. Rewording the refusal does.
  EXPECT_NE(platform::testsupport::sourceLine(source, null.line).find("refuse(\"an object (null)\")"),
            std::string::npos)
      << null.line;
}

}  // namespace
