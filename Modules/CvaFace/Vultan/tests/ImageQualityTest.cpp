#include "EGM/AlgorithmName.h"
#include "Vultan/ImageQuality.h"

#include "Command/Command.h"
#include "Command/CommandData.h"
#include "Command/CommandFactory.h"
#include "Command/CommandParser.h"
#include "CvaImage/ByteImage.h"
#include "CvaImage/Geometry.h"
#include "EGM/ImageQualityCheckBitString.h"
#include "EGM/ImageQualityCheckLogData.h"
#include "EGM/VultanQcheckResult.h"

#include "../../EGM/tests/FaceTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

using facetest::startsWith;
using facetest::thrownText;
namespace fs = std::filesystem;

namespace {

// Appends to the registry buffer "trace" its id and what a portrait check
// sees: "+img" with "inputImage" registered, "+ff"/"+tok" with lent
// references, the mouth point with "mouth"; sets bit 8 of the lent applied
// string with "bit"; throws with "fail".
class ProbeCommand : public kqcmd::Command {
public:
  explicit ProbeCommand(kqcmd::CommandData* dataA) : Command(dataA) {}
  void init(const char** attributesA) override {
    for (const char** a = attributesA; a[0] != nullptr; a += 2) {
      if (std::string(a[0]) == "id") idM = a[1];
      if (std::string(a[0]) == "show") showM = a[1];
    }
  }
  float execute() override {
    std::string entry = idM;
    try {
      dataM->getConstImageById("inputImage");
      entry += "+img";
    } catch (const kqxcp::Exception&) {
    }
    if (dataM->getFullFrontalImageQualityChecksAppliedBitString() != nullptr) entry += "+ff";
    if (dataM->getTokenImageQualityChecksAppliedBitString() != nullptr) entry += "+tok";
    if (showM == "mouth") {
      const wtimg::FacialFeaturePoints* points = dataM->getFacialFeaturePointsById("ffpInputImage");
      const wtimg::Point2DT<int> mouth = points->point(wtimg::FacialFeaturePoints::mouthCenterC);
      entry += "(" + std::to_string(mouth.x) + "," + std::to_string(mouth.y) + ")";
    }
    if (showM == "bit") dataM->getTokenImageQualityChecksAppliedBitString()->setBit(kqegm::tFnBlurC);
    std::string trace;
    try {
      trace = dataM->getBufferById("trace");
    } catch (const kqxcp::Exception&) {
    }
    dataM->addBuffer("trace", trace + entry + ";");
    if (showM == "fail") throw kqxcp::Exception("probe failed", "Probe", 1, "Probe", nullptr, 1);
    return 1.0f;
  }
  kqcmd::CommandType type() const override { return kqcmd::commandTypeContainer; }

private:
  std::string idM, showM;
};

std::string sectionsScript(const std::string& tokenBodyA) {
  std::string script = "<?xml version=\"1.0\"?>\n<script>\n";
  for (const char* section : {"isPotentialTokenImage", "isFullFrontalImage", "isPotentialFullFrontalImage",
                              "findEyesFast", "findEyesAdvanced", "qCheckWithGivenEyePositions"})
    script += std::string("<") + section + "><createValue id=\"" + section + "\" show=\"mouth\"/></" + section + ">\n";
  script += "<isTokenImage>" + tokenBodyA + "</isTokenImage>\n</script>\n";
  return script;
}

}  // namespace

class ImageQualityTest : public ::testing::Test {
protected:
  void SetUp() override {
    kqcmd::registerCommandFactory("createValue", &kqcmd::makeCommand<ProbeCommand>);
    fs::create_directories(dirM);
  }
  void TearDown() override {
    kqcmd::registerCommandFactory("createValue", nullptr);
    fs::remove_all(dirM);
  }
  std::string write(const std::string& textA) {
    const fs::path file = dirM / "checks.xml";
    std::ofstream(file) << textA;
    return file.string();
  }
  std::string traceOf(kqfrc::ImageQuality& facadeA) {
    std::string trace = facadeA.registry()->getBufferById("trace");
    facadeA.registry()->addBuffer("trace", "");
    return trace;
  }
  void expectNothingLent(kqfrc::ImageQuality& facadeA) {
    kqcmd::CommandData* data = facadeA.registry();
    EXPECT_THROW(data->getConstImageById("inputImage"), kqxcp::Exception);
    EXPECT_EQ(data->getFullFrontalImageQualityChecksAppliedBitString(), nullptr);
    EXPECT_EQ(data->getFullFrontalImageQualityChecksPassedBitString(), nullptr);
    EXPECT_EQ(data->getFullFrontalImageQualityCheckLogData(), nullptr);
    EXPECT_EQ(data->getTokenImageQualityChecksAppliedBitString(), nullptr);
    EXPECT_EQ(data->getTokenImageQualityChecksPassedBitString(), nullptr);
    EXPECT_EQ(data->getTokenImageQualityCheckLogData(), nullptr);
  }

  fs::path dirM = fs::temp_directory_path() / ("image-quality-" + std::to_string(getpid()));
  wtimg::ByteImage imageM{8, 8, 0, 0, nullptr, wtimg::unitNone, 0, 0};
  kqegm::ImageQualityCheckBitString tokenAppliedM{kqegm::tokenC}, tokenPassedM{kqegm::tokenC};
  kqegm::ImageQualityCheckLogData tokenLogM{kqegm::tokenC};
  kqegm::ImageQualityCheckBitString ffAppliedM{kqegm::fullFrontalC}, ffPassedM{kqegm::fullFrontalC};
  kqegm::ImageQualityCheckLogData ffLogM{kqegm::fullFrontalC};
  kqegm::VultanQcheckResult resultM;
};


TEST_F(ImageQualityTest, SectionsRunInOrderWithTheirReferencesAndNothingStaysLent) {
  kqfrc::ImageQuality facade(3901);
  facade.init(write(sectionsScript("<createValue id=\"isTokenImage\" show=\"bit\"/>")));
  facade.registry()->addFacialFeaturePoints("ffpInputImage", new wtimg::FacialFeaturePoints);
  facade.registry()->addBuffer("trace", "");
  wtimg::FacialFeaturePoints eyes;
  eyes.setPoint(wtimg::FacialFeaturePoints::leftEyeCenterC, {100, 200});
  eyes.setPoint(wtimg::FacialFeaturePoints::rightEyeCenterC, {160, 200});

  resultM.setRollAngle(4.0f);
  facade.isTokenImage(&imageM, eyes, tokenAppliedM, tokenPassedM, tokenLogM, resultM);
  EXPECT_EQ(traceOf(facade), "isTokenImage+img+tok;qCheckWithGivenEyePositions+img+tok(0,0);");
  EXPECT_TRUE(tokenAppliedM.getBit(kqegm::tFnBlurC));
  EXPECT_EQ(resultM.rollAngle(), 4.0f);  // no current result in the registry: left alone
  expectNothingLent(facade);

  facade.isFullFrontalImage(&imageM, ffAppliedM, ffPassedM, ffLogM, resultM);
  EXPECT_EQ(traceOf(facade), "findEyesFast+img+ff(0,0);findEyesAdvanced+img+ff(0,0);isFullFrontalImage+img+ff(0,0);");
  expectNothingLent(facade);

  // The mouth is completed below the eyes, in either order, on a copy.
  facade.isPotentialFullFrontalImage(&imageM, eyes, ffAppliedM, ffPassedM, ffLogM, resultM);
  EXPECT_EQ(traceOf(facade), "qCheckWithGivenEyePositions+img+ff(130,260);isPotentialFullFrontalImage+img+ff(130,260);");
  wtimg::FacialFeaturePoints swapped;
  swapped.setPoint(wtimg::FacialFeaturePoints::leftEyeCenterC, {160, 200});
  swapped.setPoint(wtimg::FacialFeaturePoints::rightEyeCenterC, {100, 200});
  facade.isPotentialFullFrontalImage(&imageM, swapped, ffAppliedM, ffPassedM, ffLogM, resultM);
  EXPECT_EQ(traceOf(facade), "qCheckWithGivenEyePositions+img+ff(130,260);isPotentialFullFrontalImage+img+ff(130,260);");
  EXPECT_FALSE(eyes.isValid(wtimg::FacialFeaturePoints::mouthCenterC));

  kqegm::VultanQcheckResult current;
  current.setErrorCode(0x800);
  facade.registry()->setVultanQcheckResult(&current);
  facade.isPotentialTokenImage(&imageM, eyes, tokenAppliedM, tokenPassedM, tokenLogM, resultM);
  EXPECT_EQ(traceOf(facade), "qCheckWithGivenEyePositions+img+tok(0,0);isPotentialTokenImage+img+tok(0,0);");
  EXPECT_EQ(resultM.errorCode(), 0x800u);
  facade.registry()->setVultanQcheckResult(nullptr);

  facade.performChecks("findEyesFast", &imageM, eyes, kqiso::fullFrontalC, ffAppliedM, ffPassedM, ffLogM, resultM);
  EXPECT_EQ(traceOf(facade), "findEyesFast+img+ff(0,0);");
  facade.performChecks("findEyesFast", &imageM, eyes, kqiso::tokenFrontalC, tokenAppliedM, tokenPassedM, tokenLogM, resultM);
  EXPECT_EQ(traceOf(facade), "findEyesFast+img+tok(0,0);");
  expectNothingLent(facade);
}

TEST_F(ImageQualityTest, FailuresAreWrappedAndClearTheRegistry) {
  kqfrc::ImageQuality facade(3902);
  facade.init(write(sectionsScript("<createValue id=\"isTokenImage\" show=\"bit\"/><createValue id=\"x\" show=\"fail\"/>")));
  facade.registry()->addFacialFeaturePoints("ffpInputImage", new wtimg::FacialFeaturePoints);
  wtimg::FacialFeaturePoints eyes;

  std::string text = thrownText([&] { facade.isTokenImage(&imageM, tokenAppliedM, tokenPassedM, tokenLogM, resultM); });
  EXPECT_TRUE(startsWith(text, "\n ImageQuality::isTokenImage(...) : \nkqxcp::Exception caught in CommandTree")) << text;
  EXPECT_NE(text.find("probe failed"), std::string::npos) << text;
  EXPECT_TRUE(tokenAppliedM.getBit(kqegm::tFnBlurC));  // written before the failure
  expectNothingLent(facade);
  text = thrownText([&] { facade.performChecks("isTokenImage", &imageM, eyes, kqiso::tokenFrontalC, tokenAppliedM, tokenPassedM, tokenLogM, resultM); });
  EXPECT_TRUE(startsWith(text, "Kqxcp caught:\nkqxcp::Exception caught in CommandTree")) << text;
  EXPECT_NE(text.find("probe failed"), std::string::npos) << text;
  expectNothingLent(facade);
  text = thrownText([&] { facade.performChecks("noSuchSection", &imageM, eyes, kqiso::tokenFrontalC, tokenAppliedM, tokenPassedM, tokenLogM, resultM); });
  EXPECT_TRUE(startsWith(text, "Kqxcp caught:")) << text;
  EXPECT_NE(text.find("noSuchSection"), std::string::npos) << text;
  expectNothingLent(facade);

  struct Row {
    std::function<void()> call;
    const char* text;
  };
  const Row rows[] = {
      {[&] { facade.performChecks("x", nullptr, eyes, kqiso::tokenFrontalC, tokenAppliedM, tokenPassedM, tokenLogM, resultM); },
       "Input image pointer is null."},
      {[&] { facade.isTokenImage(nullptr, eyes, tokenAppliedM, tokenPassedM, tokenLogM, resultM); },
       "ImageQuality::isTokenImage( image, ..  ): null pointer passed"},
      {[&] { facade.isPotentialTokenImage(nullptr, tokenAppliedM, tokenPassedM, tokenLogM, resultM); },
       "ImageQuality::isPotentialTokenImage( image, ..  ): null pointer passed"},
      {[&] { facade.isFullFrontalImage(nullptr, eyes, ffAppliedM, ffPassedM, ffLogM, resultM); },
       "ImageQuality::isFullFrontalImage( image, ffp, ..  ): null pointer passed"},
      {[&] { facade.isPotentialFullFrontalImage(nullptr, eyes, ffAppliedM, ffPassedM, ffLogM, resultM); },
       "ImageQuality::isPotentialFullFrontalImage( image, ffp, ..  ): null pointer passed"},
  };
  for (const Row& row : rows) EXPECT_TRUE(startsWith(thrownText(row.call), row.text)) << row.text;
  expectNothingLent(facade);
}

// A refusal names the facade operation that was called and the source that
// threw, as the compiler gives them.
TEST_F(ImageQualityTest, RefusalsNameTheirOperationAndSource) {
  kqfrc::ImageQuality facade(3903);
  facade.init(write(sectionsScript("<createValue id=\"isTokenImage\" show=\"bit\"/>")));
  wtimg::FacialFeaturePoints eyes;
  struct Row {
    std::function<void()> call;
    const char* function;
  };
  const Row rows[] = {
      {[&] {
         facade.performChecks("x", nullptr, eyes, kqiso::tokenFrontalC, tokenAppliedM, tokenPassedM, tokenLogM,
                              resultM);
       },
       "kqfrc::ImageQuality::performChecks"},
      {[&] { facade.isTokenImage(nullptr, eyes, tokenAppliedM, tokenPassedM, tokenLogM, resultM); },
       "kqfrc::ImageQuality::isTokenImage"},
      {[&] { facade.isPotentialFullFrontalImage(nullptr, eyes, ffAppliedM, ffPassedM, ffLogM, resultM); },
       "kqfrc::ImageQuality::isPotentialFullFrontalImage"},
  };
  for (const Row& row : rows) {
    const std::string text = thrownText(row.call);
    EXPECT_NE(text.find(std::string("\nin ") + row.function + "["), std::string::npos) << text;
    EXPECT_NE(text.find("] @ Vultan/src/ImageQuality.cpp("), std::string::npos) << text;
  }
  expectNothingLent(facade);
}

TEST_F(ImageQualityTest, BorrowedEngineIsNotShutDown) {
  std::string script = sectionsScript("");
  script.insert(script.find("</script>"), "<shutdownEngine><createValue id=\"down\"/></shutdownEngine>\n");
  kqcmd::CommandParser engine(3903);
  engine.parseXmlFile(write(script));
  engine.getData()->addBuffer("trace", "");
  { kqfrc::ImageQuality facade(&engine); }
  EXPECT_EQ(engine.getData()->getBufferById("trace"), "");
  {
    kqcmd::CommandParser* own = nullptr;
    kqfrc::ImageQuality facade(3903);  // the same engine id shares the registry
    own = facade.engine();
    EXPECT_NE(own, &engine);
    facade.init(write(script));
  }
  EXPECT_EQ(engine.getData()->getBufferById("trace"), "down;");
}

TEST(AlgorithmNameTest, NamesOfTheCodes) {
  struct Row {
    unsigned code;
    const char* name;
  };
  for (Row row : {Row{1, "hgm"}, Row{25, "hgmPyrBitSmwSb"}, Row{0, "unknown"}, Row{26, "unknown"}, Row{101, "fylgorSdk"},
                  Row{157, "rqfi"}, Row{201, "orlec2010"}, Row{202, "unknown"}})
    EXPECT_EQ(kqfrc::algorithmName(row.code), row.name) << row.code;
}
