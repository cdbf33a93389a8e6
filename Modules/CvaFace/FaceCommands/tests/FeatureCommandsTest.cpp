// "createFeatureImage" and "createTransform": init texts, registered objects,
// refused sizes.
#include "FaceCommands/FeatureCommands.h"

#include "CmdTestSupport.h"
#include "../../EGM/tests/FaceTestSupport.h"

#include "Command/CommandData.h"
#include "Feature/FeatureImage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {

TEST(CreateFeatureImage, InitTexts) {
  const std::string head = "CreateFeatureImage()   : init(...) \n\t featureImageId   : ";
  const struct {
    cmdtest::Pairs pairs;
    std::string text;
  } cases[] = {
      {{{"featureImageId", "f"}, {"featureType", "absPhase"}, {"width", "64"}, {"height", "64"}, {"nFrequencies", "5"},
        {"nOrientations", "8"}},
       ""},
      {{{"width", "4"}, {"height", "4x"}},
       head + "\n\t error message    :\n\t unknown feature type !!\n\t Specify a valid featureImageId !!\n"
              "\t nFrequencies is equal 0 !!\n\t nOrientations is equal 0 !!\n"},
      {{{"featureImageId", "f"}, {"featureType", "abs"}, {"width", "-4"}, {"height", "4"}, {"nFrequencies", "1"},
        {"nOrientations", "-1"}},
       head + "f\n\t error message    :\n\t width -4 is negative !!\n\t nOrientations -1 is negative !!\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(cmdtest::initErrors<kqcmd::CreateFeatureImage>(c.pairs), c.text);
}

TEST(CreateFeatureImage, RegistersAndRefusesBadSizes) {
  kqcmd::CommandData data;
  kqcmd::CreateFeatureImage make(&data);
  cmdtest::Attributes good({{"featureImageId", "f"}, {"featureType", "absPhase"}, {"width", "64"}, {"height", "64"},
                            {"nFrequencies", "5"}, {"nOrientations", "8"}});
  make.init(good.get());
  EXPECT_EQ(make.execute(), 1.0f);
  EXPECT_EQ(data.getFeatureImageById("f")->featureLength(), 80u);
  kqcmd::CreateFeatureImage bad(&data);
  cmdtest::Attributes negative({{"featureImageId", "f"}, {"featureType", "abs"}, {"width", "-64"}, {"height", "64"},
                                {"nFrequencies", "5"}, {"nOrientations", "8"}});
  bad.init(negative.get());
  EXPECT_NE(facetest::thrownText([&] { bad.execute(); }).find("-64 x 64, 5 frequencies and 8 orientations refused"),
            std::string::npos);
  EXPECT_EQ(data.getFeatureImageById("f")->featureLength(), 80u) << "the registered image stays";
}

TEST(CreateTransform, InitTextsAndFactory) {
  kqcmd::CommandData data;
  ::setenv("CVAFACE_TEST_FREQUENCIES", "4", 1);
  kqcmd::CreateTransform gabor(&data);
  cmdtest::Attributes attributes({{"transformId", "t"}, {"trafoType", "gabor"}, {"width", "64"}, {"height", "64"},
                                  {"nFrequencies", "$CVAFACE_TEST_FREQUENCIES"}, {"nOrientations", "8"},
                                  {"maximum", "1.5708"}, {"factor", "1.4142"}, {"sigma", "6.2832"},
                                  {"sigmas", "1, 2, 3, 4,"}, {"colour", "1"}});
  gabor.init(attributes.get());
  ::unsetenv("CVAFACE_TEST_FREQUENCIES");
  EXPECT_EQ(data.getErrorString(), "");
  EXPECT_EQ(gabor.execute(), 1.0f);
  EXPECT_NE(data.getTransformById("t"), nullptr);

  kqcmd::CreateTransform untyped(&data);
  cmdtest::Attributes none({{"transformId", "u"}});
  untyped.init(none.get());
  EXPECT_EQ(data.getErrorString(), "");
  EXPECT_NE(facetest::thrownText([&] { untyped.execute(); }).find("unknown Transformtype"), std::string::npos);
  kqcmd::CreateTransform fromFile(&data);
  cmdtest::Attributes file({{"transformId", "k"}, {"trafoType", "gabor"}, {"kernelFile", "kernels.bin"}});
  fromFile.init(file.get());
  EXPECT_THROW(fromFile.execute(), std::bad_alloc);
}

}  // namespace
