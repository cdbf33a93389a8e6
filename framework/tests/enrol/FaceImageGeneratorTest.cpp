#include "framework/FaceImageGenerator.h"

#include "CvaImage/Geometry.h"
#include "framework/EnrolmentAvailability.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using wtcva::FaceImageGenerator;

TEST(FaceImageGeneratorTest, InitFailsWithTheFaceModuleText) {
  FaceImageGenerator generator;
  try {
    generator.init();
    FAIL() << "init succeeded without the face module";
  } catch (const kqxcp::Exception& e) {
    const std::string text = e.getMessage();
    EXPECT_EQ(text.rfind("kqxcp caught: ", 0), 0u) << text;
    EXPECT_NE(text.find(wtcva::faceNotAvailableTextC), std::string::npos) << text;
    EXPECT_NE(text.find("wtcva::FaceImageGenerator::init"), std::string::npos) << text;
    EXPECT_EQ(e.errorCode(), kqxcp::Exception::noCodeC);
  }
}

// Without an ISO image generator every operation refuses, also after a failed init.
TEST(FaceImageGeneratorTest, OperationsRefuseUninitialised) {
  FaceImageGenerator generator;
  EXPECT_THROW(generator.init(), kqxcp::Exception);
  wtcva::SIC_InputStruct record;
  wtimg::Roi region;
  const auto token = kqiso::ImageType(2);
  const std::vector<std::function<void()>> operations = {
      [&] { generator.performImageChecks(record); },
      [&] { generator.createStandardImage(record, token); },
      [&] { generator.calculateCropCoordinates(record, token, region); },
      [&] { generator.setImageTypeAndStandard(token, kqiso::Standard(0)); },
      [&] { generator.standard(); },
      [&] { generator.setImageDataType(kqiso::ImageDataType(0)); },
      [&] { generator.setFullFrontalAspectratio(0.8f); },
      [&] { generator.fullFrontalAspectratio(); },
      [&] { generator.setFullFrontalMaxDestWidthToEyeDistRatio(4.0f); },
      [&] { generator.fullFrontalMaxDestWidthToEyeDistRatio(); },
      [&] { generator.setFullFrontalImageTargetWidth(300); },
      [&] { generator.fullFrontalImageTargetWidth(); },
      [&] { generator.setTokenImageEyeDistance(60); },
      [&] { generator.setMaxImageSize(0); },
  };
  for (std::size_t i = 0; i < operations.size(); ++i) {
    try {
      operations[i]();
      ADD_FAILURE() << "operation " << i << " ran uninitialised";
    } catch (const kqxcp::Exception& e) {
      EXPECT_EQ(e.errorCode(), 11001u) << i;
      EXPECT_NE(std::string(e.getMessage()).find("Object is not Initialized"), std::string::npos) << i;
    }
  }
  EXPECT_EQ(record.inputQualityResultPtrM, nullptr);
  EXPECT_EQ(record.outputImagePtrM, nullptr);
}

}  // namespace
