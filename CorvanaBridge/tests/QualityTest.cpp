// Quality handles read a quality result; misuse leaves no crash.
#include "BlobStruct.h"
#include "CallFrame.h"
#include "CorvanaBridge.h"
#include "QualityStruct.h"

#include "CvaImage/ByteImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

int lastCode(const void* handleA) {
  int code = -1;
  const char* text = nullptr;
  cvbGetLastError(handleA, &code, &text);
  return code;
}

std::string lastText(const void* handleA) {
  const char* text = cvbGetLastErrorDetailedMessage(handleA);
  return text != nullptr ? text : "<null>";
}

class QualityHandleTest : public ::testing::Test {
protected:
  QualityHandleTest() {
    auto* handle = cvb::newHandle<cvb::QualityStruct>();
    handle->modalityM = 1;
    handle->qualityResultPtrM = std::make_unique<wtcva::QualityResultStruct>();
    auto& result = *handle->qualityResultPtrM;
    result.addQualityResult(wtcva::QualityCheckType(8), true, 6.5f);
    result.addRawQualityData(wtcva::QualityCheckType(8), "yaw", 4.25f);
    result.addQualityResult(wtcva::QualityCheckType(11), false, 1.5f);
    result.overallQualityM = 0.75f;
    result.overallPassedM = true;
    const std::uint8_t pixels[6] = {9, 8, 7, 6, 5, 4};
    result.qualityImageM = new wtimg::ByteImage(3, 2, 0, 0, pixels, wtimg::unitNone, 0, 0);
    qualityM = cvb::toC<CvbQuality>(handle);
  }
  ~QualityHandleTest() override { cvbDestroyQuality(&qualityM); }
  CvbQualityHandle qualityM;
};

TEST_F(QualityHandleTest, CountsAndIndexedChecks) {
  int applied = 0, passed = 0, failed = 0;
  ASSERT_TRUE(cvbQualityGetNumberOfAppliedQualityChecks(qualityM, &applied));
  ASSERT_TRUE(cvbQualityGetNumberOfPassedQualityChecks(qualityM, &passed));
  ASSERT_TRUE(cvbQualityGetNumberOfFailedQualityChecks(qualityM, &failed));
  EXPECT_EQ(std::make_tuple(applied, passed, failed), std::make_tuple(2, 1, 1));

  int type = 0;
  float value = 0;
  bool ok = true;
  ASSERT_TRUE(cvbQualityGetAppliedQualityResult(qualityM, 1, &type, &value, &ok));
  EXPECT_EQ(std::make_tuple(type, value, ok), std::make_tuple(11, 1.5f, false));
  ASSERT_TRUE(cvbQualityGetPassedQualityResult(qualityM, 0, &type, &value));
  EXPECT_EQ(type, 8);
  ASSERT_TRUE(cvbQualityGetFailedQualityResult(qualityM, 0, &type, &value));
  EXPECT_EQ(type, 11);

  for (int index : {-1, 2}) {
    EXPECT_FALSE(cvbQualityGetAppliedQualityResult(qualityM, index, &type, &value, &ok));
    EXPECT_EQ(lastCode(qualityM), 3);
    EXPECT_EQ(lastText(qualityM), "Index is out of range");
  }
  EXPECT_FALSE(cvbQualityGetFailedQualityResult(qualityM, 1, &type, &value));
  EXPECT_EQ(lastCode(qualityM), 3);

  std::vector<float> rawValues;
  std::vector<std::string> rawNames;
  ASSERT_TRUE(cvbQualityGetQualityResultDetails(qualityM, 0, &type, &value, &ok, &rawValues, &rawNames));
  EXPECT_EQ(rawValues, std::vector<float>{4.25f});
  EXPECT_EQ(rawNames, std::vector<std::string>{"yaw"});
}

TEST_F(QualityHandleTest, ResultByTypeAndOverall) {
  bool applied = false, passed = false;
  float value = -1, raw = -1;
  ASSERT_TRUE(cvbQualityGetRawQualityResult(qualityM, 8, &applied, &value, &raw, &passed));
  EXPECT_EQ(std::make_tuple(applied, value, raw, passed), std::make_tuple(true, 6.5f, 4.25f, true));
  ASSERT_TRUE(cvbQualityGetQualityResult(qualityM, 24, &applied, &value, &passed));
  EXPECT_EQ(std::make_tuple(applied, value, passed), std::make_tuple(false, 0.0f, false));
  ASSERT_TRUE(cvbQualityGetOverallQualityResult(qualityM, &value, &passed));
  EXPECT_EQ(std::make_tuple(value, passed), std::make_tuple(0.75f, true));
}

TEST_F(QualityHandleTest, TextFormsIntoTheCallersBlob) {
  CvbBlobHandle blob = cvbCreateBlob();
  ASSERT_TRUE(cvbQualityGetCsvFormatedString(qualityM, 0, &blob));
  EXPECT_STREQ(cvbBlobGetCStr(blob), "qualityCheckTypePoseYaw, true, 6.5, \nqualityCheckTypeSharpness, false, 1.5, \n");
  ASSERT_TRUE(cvbQualityGetCsvFormatedString(qualityM, 1, &blob));
  EXPECT_STREQ(cvbBlobGetCStr(blob),
               "qualityCheckTypePoseYaw, true, 6.5, yaw : 4.25, \nqualityCheckTypeSharpness, false, 1.5, \n");
  ASSERT_TRUE(cvbQualityGetXmlFormatedString(qualityM, &blob));
  EXPECT_EQ(std::string(cvbBlobGetCStr(blob)).rfind("<quality appliedChecks = \"2\"", 0), 0u);

  // A blob without bytes fails its check in both handles.
  static_cast<cvb::BlobStruct*>(cvb::findHandle(blob))->dataPtrM.reset();
  EXPECT_FALSE(cvbQualityGetXmlFormatedString(qualityM, &blob));
  EXPECT_EQ(lastCode(qualityM), 2);
  EXPECT_EQ(lastCode(blob), 2);
  EXPECT_EQ(lastText(blob), "Internal data pointer is null.");
  CvbBlobHandle none = nullptr;
  EXPECT_FALSE(cvbQualityGetCsvFormatedString(qualityM, 0, &none));
  EXPECT_EQ(lastCode(qualityM), 2);
  EXPECT_FALSE(cvbQualityGetCsvFormatedString(qualityM, 0, nullptr));
  EXPECT_EQ(lastCode(qualityM), 1);
  cvbDestroyBlob(&blob);
}

TEST_F(QualityHandleTest, ImageCopiesReplaceTheVariablesHandle) {
  CvbImageHandle image = nullptr;
  ASSERT_TRUE(cvbQualityGetImage(qualityM, &image));
  CvbImageHandle first = image;
  ASSERT_TRUE(cvbQualityGetImage(qualityM, &image));
  EXPECT_EQ(cvb::findHandle(first), first == image ? cvb::findHandle(image) : nullptr)
      << "the first handle was released";
  cvbDestroyImage(&image);

  auto* handle = static_cast<cvb::QualityStruct*>(cvb::findHandle(qualityM));
  delete handle->qualityResultPtrM->qualityImageM;
  handle->qualityResultPtrM->qualityImageM = nullptr;
  CvbImageHandle kept = nullptr;
  EXPECT_FALSE(cvbQualityGetImage(qualityM, &kept));
  EXPECT_EQ(lastText(qualityM), "No quality image available.");
  EXPECT_EQ(lastCode(qualityM), 1);
}

TEST(QualityHandle, WithoutResultReadsAsEmpty) {
  auto* handle = cvb::newHandle<cvb::QualityStruct>();
  CvbQualityHandle quality = cvb::toC<CvbQuality>(handle);
  int count = -1;
  EXPECT_TRUE(cvbQualityGetNumberOfAppliedQualityChecks(quality, &count));
  EXPECT_EQ(count, 0);
  float value = -1;
  bool passed = true;
  EXPECT_TRUE(cvbQualityGetOverallQualityResult(quality, &value, &passed));
  EXPECT_EQ(std::make_pair(value, passed), std::make_pair(0.0f, false));
  int type = 0;
  EXPECT_FALSE(cvbQualityGetPassedQualityResult(quality, 0, &type, &value));
  EXPECT_EQ(lastCode(quality), 3);
  CvbImageHandle image = nullptr;
  EXPECT_FALSE(cvbQualityGetImage(quality, &image));
  cvbDestroyQuality(&quality);
}

TEST(QualityHandle, MisuseTable) {
  CvbBlobHandle blob = cvbCreateBlob();
  CvbQualityHandle stale = cvb::toC<CvbQuality>(cvb::newHandle<cvb::QualityStruct>());
  CvbQualityHandle variable = stale;
  cvbDestroyQuality(&variable);
  int count = 0;
  EXPECT_FALSE(cvbQualityGetNumberOfAppliedQualityChecks(nullptr, &count));
  EXPECT_FALSE(cvbQualityGetNumberOfAppliedQualityChecks(stale, &count));
  EXPECT_FALSE(cvbQualityGetNumberOfAppliedQualityChecks(reinterpret_cast<CvbQualityHandle>(blob), &count));
  EXPECT_EQ(lastCode(blob), 2);
  cvbDestroyBlob(&blob);
}

TEST(QualityHandle, OverallCombination) {
  const float values[] = {3.5f, 7.25f, 6.0f};
  float overall = -1;
  EXPECT_TRUE(cvbQualityGetOverall(2, values, 3, &overall));
  EXPECT_EQ(overall, 7.25f);
  EXPECT_FALSE(cvbQualityGetOverall(1, values, 3, &overall));
  EXPECT_EQ(overall, 0.0f);
  overall = -1;
  EXPECT_FALSE(cvbQualityGetOverall(2, values, 0, &overall));
  EXPECT_FALSE(cvbQualityGetOverall(2, nullptr, 3, &overall));
  EXPECT_EQ(overall, -1.0f);
  const float negatives[] = {-3.0f, std::numeric_limits<float>::quiet_NaN(), -1.0f};
  EXPECT_TRUE(cvbQualityGetOverall(2, negatives, 3, &overall));
  EXPECT_EQ(overall, 0.0f);
  const float withNan[] = {std::numeric_limits<float>::quiet_NaN(), 2.0f};
  EXPECT_TRUE(cvbQualityGetOverall(2, withNan, 2, &overall));
  EXPECT_EQ(overall, 2.0f);
}

}  // namespace
