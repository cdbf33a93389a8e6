// The face template generator: set-up from the configuration (algorithm
// map, which script sections run, engines, external parameters), template
// creation through a recording face script and the LFA engine, the all or
// none rule, and the export to the older record layout.
#include "framework/TemplateGenerator.h"

#include "Command/Command.h"
#include "Command/CommandData.h"
#include "Command/CommandFactory.h"
#include "ConfigFixture.h"
#include "CvaImage/ByteImage.h"
#include "CvaImage/Geometry.h"
#include "EGM/DepthImage.h"
#include "EGM/DisplayGraph.h"
#include "EGM/FloatGraph.h"
#include "EGM/GraphFactory.h"
#include "EGM/VultanQcheckResult.h"
#include "core/Exception.h"
#include "framework/FaceDescriptor.h"
#include "framework/IdRecordImp.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateImp.h"
#include "framework/TemplateKey.h"
#include "platform/testsupport.h"
#include "rd/BImage.h"
#include "recognition/LFAEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace wtidy;
using wtcva::TemplateGenerator;
using Bytes = std::vector<unsigned char>;

constexpr KQuint64 engineIdC = 8401;
const char* const initLeadC = "Failed to initialize Template Generation.";

// The script command the tests put in every section: appends its id to the
// registry's "trace" buffer and leaves the objects its "make" attribute
// names, as the real sections would.
class FaceStepCommand : public kqcmd::Command {
public:
  explicit FaceStepCommand(kqcmd::CommandData* dataA) : Command(dataA) {}
  void init(const char** attributesA) override {
    for (const char** a = attributesA; a[0] != nullptr; a += 2) {
      const std::string name = a[0];
      if (name == "id") idM = a[1];
      if (name == "make") makeM = a[1];
      if (name == "width") widthM = unsigned(std::atoi(a[1]));
      if (name == "fail") failM = true;
    }
  }
  float execute() override;
  kqcmd::CommandType type() const override { return kqcmd::commandTypeContainer; }

private:
  std::string idM, makeM;
  unsigned widthM = 256;
  bool failM = false;
};

std::string traceOf(const kqcmd::CommandData& dataA) {
  try {
    return dataA.getBufferById("trace");
  } catch (const kqxcp::Exception&) {
    return "";
  }
}

// A float graph of nodesA nodes (one frequency, two orientations) whose
// display graph maps working points p to (2 p.x + 10, 2 p.y + 20).
kqegm::MinimalGraph* floatGraph(std::vector<float> featuresA, std::vector<wtimg::Point2DT<int>> nodesA,
                                wtimg::Point2DT<int> leftEyeA, wtimg::Point2DT<int> rightEyeA) {
  const kqegm::DisplayGraph display(wtimg::Roi(10, 20, 512, 512), {128, 128}, 100, 100, 256, 256, {1, 1}, 0.0,
                                    leftEyeA, rightEyeA, {128, 200});
  return kqegm::GraphFactory::createFloatGraph(kqegm::notTransformedC, KQuint32(nodesA.size()), 1, 2,
                                               kqegm::absC, kqegm::FeatureNormType(0), 0, 0, 0, featuresA.data(), 0,
                                               nodesA, {}, display);
}

float FaceStepCommand::execute() {
  dataM->addBuffer("trace", traceOf(*dataM) + idM + ";");
  if (failM) throw kqxcp::Exception(("section " + idM + " failed").c_str(), "FaceStep", 1, "FaceStep", nullptr, 7);
  if (makeM == "ilm") {
    auto points = new wtimg::FacialFeaturePoints;
    points->setPoint(1, {64, 90});
    points->setPoint(5, {132, 92});
    dataM->addFacialFeaturePoints("ffpInputImage", points);
    dataM->addGraph("landMarkGraph", floatGraph({1, 2, 3, 4}, {{5, 6}, {50, 60}}, {1, 1}, {2, 2}));
    dataM->addGraph("outgraphForFeatureExtraction",
                    floatGraph({1, 2, 3, 4}, {{5, 6}, {50, 60}}, {88, 120}, {168, 120}));
    std::vector<unsigned char> pixels(std::size_t(widthM) * 256);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = (unsigned char)(60 + (i * 7 + i / widthM * 3) % 120);
    dataM->addImage("outimageForFeatureExtraction",
                    new wtimg::ByteImage(widthM, 256, 0, 1, pixels.data(), wtimg::UnitResolution(0), 0, 0), nullptr,
                    nullptr, 0, 0);
  } else if (makeM == "hgmRaw" || makeM == "hgmFloat") {
    dataM->addGraph(makeM + "Template", floatGraph({0.5f, 1.5f, 2.5f, 3.5f}, {{5, 6}, {50, 60}}, {1, 1}, {2, 2}));
  } else if (makeM == "background") {
    const unsigned char pixels[4] = {1, 2, 3, 4};
    dataM->addImage("backgroundSupressedImage",
                    new wtimg::ByteImage(2, 2, 0, 2, pixels, wtimg::UnitResolution(0), 0, 0), nullptr, nullptr, 0,
                    0);
  }
  return 1.0f;
}

// Every section the generator may run, each with one recording command.
std::string recordingScript(const std::string& ilmAttributesA = "", const std::string& omitA = "") {
  const std::pair<const char*, const char*> sections[] = {
      {"startUpIlm", ""},
      {"startUpHgmFeatureExtraction", ""},
      {"startUpHgmPromatSelector", ""},
      {"startUpFastHgmPromatSelector", ""},
      {"startUpHgmPyrFeatureExtraction", ""},
      {"startUpCcaPromatSelector", ""},
      {"ilm", "ilm"},
      {"doBackgroundsupression", "background"},
      {"prepareHgmFeatureExtraction", ""},
      {"performHgmFeatureExtraction", ""},
      {"performHgmPyrFeatureExtraction", ""},
      {"createHgmRaw", "hgmRaw"},
      {"createHgmFloat", "hgmFloat"},
  };
  std::string script = "<?xml version=\"1.0\"?>\n<script>\n";
  for (const auto& [section, make] : sections) {
    if (section == omitA) continue;
    const std::string extra = std::string(section) == "ilm" ? ilmAttributesA : "";
    script += std::string("<") + section + "><createValue id=\"" + section + "\" make=\"" + make + "\"" + extra +
              "/></" + section + ">\n";
  }
  return script + "</script>\n";
}

// The generator's configuration, with a recording script for every mode.
class GeneratorSetup {
public:
  explicit GeneratorSetup(const std::string& defaultsA = "hgmRaw, lfa", const std::string& lfaUsesIlmEyeposA = "true",
                          const std::string& ilmAttributesA = "", const std::string& moreA = "",
                          const std::string& omitA = "") {
    const std::string script = dirM.path("face.xml");
    platform::testsupport::writeFile(script, recordingScript(ilmAttributesA, omitA));
    std::string blocks = "[TEMPLATE_GENERATION]\nXmlFile=" + script + "\nXmlFile_fast=" + script +
                         "\nXmlFile_3dIlm=" + script + "\nlfaUsesIlmEyepos=" +
                         lfaUsesIlmEyeposA + "\nLfaIlmStoredBasisFile=\n";
    if (!defaultsA.empty()) blocks += "defaultFaceAlgorithms=" + defaultsA + "\n";
    blocks += moreA + "[TEMPLATE_MATCHING_MULTIPASS]\nlfaNofBits=8\nlfaBlurNorm=0\n";
    config = std::make_unique<gallerytest::ScopedConfiguration>(blocks);
  }
  std::unique_ptr<gallerytest::ScopedConfiguration> config;

private:
  platform::testsupport::TempDir dirM;
};

class TemplateGeneratorTest : public ::testing::Test {
protected:
  void SetUp() override { kqcmd::registerCommandFactory("createValue", &kqcmd::makeCommand<FaceStepCommand>); }
  void TearDown() override { kqcmd::registerCommandFactory("createValue", nullptr); }
};

// Opens the protected parameter access.
class ParameterGenerator : public TemplateGenerator {
public:
  using TemplateGenerator::getParameter;
  using TemplateGenerator::setParameter;
};

std::string failureOf(const std::function<void()>& callA, unsigned* codeA = nullptr) {
  try {
    callA();
  } catch (const kqxcp::Exception& e) {
    if (codeA != nullptr) *codeA = e.errorCode();
    return e.getMessage() != nullptr ? e.getMessage() : "";
  }
  return "<no exception>";
}

// The text up to the first location line.
std::string headOf(const std::string& textA) { return textA.substr(0, textA.find("\nin ")); }

void initGenerator(TemplateGenerator& generatorA, std::vector<Algorithm> algorithmsA,
                   wtcva::TemplateCreationMode modeA = wtcva::TemplateCreationModeAccurateC, float faceA = 0.0f) {
  generatorA.init(nullptr, engineIdC, modeA, algorithmsA.empty() ? nullptr : algorithmsA.data(),
                  unsigned(algorithmsA.size()), faceA);
}

AlgorithmMap both(std::vector<Algorithm> algorithmsA) {
  AlgorithmMap map;
  for (Algorithm algorithm : algorithmsA) map[algorithm] = wtcva::TemplateCreationTypeGalleryAndProbe;
  return map;
}

TEST_F(TemplateGeneratorTest, InitChoosesAlgorithmsAndRunsTheirSections) {
  struct Case {
    const char* name;
    const char* defaults;
    bool lfaUsesIlmEyepos;
    std::vector<Algorithm> given;
    wtcva::TemplateCreationMode mode;
    AlgorithmMap map;
    bool commandEngine;
    const char* trace;
  };
  const Case cases[] = {
      {"given list replaces the defaults", "hgmRaw", true, {hgm, lfa}, wtcva::TemplateCreationModeAccurateC,
       both({hgm, lfa}), true, "startUpIlm;startUpHgmFeatureExtraction;startUpHgmPromatSelector;"},
      {"configured defaults, trimmed", "hgmRaw, lfa", true, {}, wtcva::TemplateCreationModeFastC, both({hgmRaw, lfa}),
       true, "startUpIlm;startUpHgmFeatureExtraction;"},
      {"mode 4 reads no defaults", "", true, {}, wtcva::TemplateCreationModeAlignedFaceImageC, {}, true,
       "startUpIlm;"},
      {"lfa without model eyes: no command engine", "lfa", false, {}, wtcva::TemplateCreationModeAccurateC,
       both({lfa}), false, ""},
      {"lfa with model eyes: the model step only", "lfa", true, {}, wtcva::TemplateCreationModeAccurateC,
       both({lfa}), true, "startUpIlm;"},
      {"fmf and dicar need nothing", "fmf,dicar", true, {}, wtcva::TemplateCreationModeAccurateC, both({fmf, dicar}),
       false, ""},
      {"fast and cca sections", "fhgm,cca", false, {}, wtcva::TemplateCreationModeAccurateC, both({fHgm, cca}), true,
       "startUpIlm;startUpHgmFeatureExtraction;startUpFastHgmPromatSelector;startUpCcaPromatSelector;"},
  };
  for (const Case& c : cases) {
    GeneratorSetup setup(c.defaults, c.lfaUsesIlmEyepos ? "true" : "false");
    TemplateGenerator generator;
    ASSERT_EQ(failureOf([&] { initGenerator(generator, c.given, c.mode); }), "<no exception>") << c.name;
    EXPECT_EQ(generator.algorithmMap(), c.map) << c.name;
    EXPECT_EQ(generator.sireIlmImageCreation(), c.mode == wtcva::TemplateCreationModeAlignedFaceImageC) << c.name;
    ASSERT_EQ(generator.commandData() != nullptr, c.commandEngine) << c.name;
    if (c.commandEngine) {
      EXPECT_EQ(traceOf(*generator.commandData()), c.trace) << c.name;
    }
  }
}

TEST_F(TemplateGeneratorTest, FaceParameterSetsTheShapeScaleFactor) {
  GeneratorSetup setup;
  // Python: '%g' % numpy.float32(numpy.float32(f) * numpy.float32(6.352375)).
  const std::pair<float, const char*> cases[] = {{1.0f, "6.35238"}, {2.0f, "12.7048"}, {0.5f, "3.17619"}};
  for (const auto& [face, text] : cases) {
    ParameterGenerator generator;
    initGenerator(generator, {hgmRaw}, wtcva::TemplateCreationModeAccurateC, face);
    EXPECT_EQ(generator.getParameter(TemplateGenerator::shapeScaleFactorC), text) << face;
  }
  for (float face : {0.0f, -1.0f}) {
    ParameterGenerator generator;
    initGenerator(generator, {hgmRaw}, wtcva::TemplateCreationModeAccurateC, face);
    EXPECT_EQ(headOf(failureOf([&] { generator.getParameter(TemplateGenerator::shapeScaleFactorC); }))
                  .rfind("External parameter not found : AFIG_shapeScaleFactor", 0),
              0u)
        << face;
  }
}

TEST_F(TemplateGeneratorTest, ParametersReplaceAndNeedTheCommandEngine) {
  GeneratorSetup setup("lfa", "false");
  ParameterGenerator generator;
  unsigned code = 0;
  EXPECT_EQ(headOf(failureOf([&] { generator.setParameter(TemplateGenerator::dstImageWidthC, "1"); }, &code)),
            "Object is not Initialized");
  EXPECT_EQ(code, 11001u);
  initGenerator(generator, {lfa});
  EXPECT_EQ(headOf(failureOf([&] { generator.getParameter(TemplateGenerator::dstImageWidthC); })),
            "Object is not Initialized");

  initGenerator(generator, {hgmRaw});
  generator.setParameter(TemplateGenerator::dstImageWidthC, "256");
  generator.setParameter(TemplateGenerator::dstImageWidthC, "300");
  EXPECT_EQ(generator.getParameter(TemplateGenerator::dstImageWidthC), "300");
  EXPECT_EQ(TemplateGenerator::parameterName(TemplateGenerator::inpaintingMethodC), "AFIG_inpaintingMethod");
  EXPECT_EQ(TemplateGenerator::parameterName(TemplateGenerator::FaceTemplateCreationParameter(13)), "");
}

TEST_F(TemplateGeneratorTest, SecondInitReleasesTheEarlierEngines) {
  GeneratorSetup setup("lfa", "false");
  TemplateGenerator generator;
  initGenerator(generator, {hgmRaw});
  ASSERT_NE(generator.commandData(), nullptr);
  initGenerator(generator, {lfa});
  EXPECT_EQ(generator.commandData(), nullptr);
  EXPECT_EQ(generator.algorithmMap(), both({lfa}));
}

TEST_F(TemplateGeneratorTest, InitFailuresAreWrapped) {
  struct Case {
    const char* name;
    std::vector<Algorithm> given;
    int mode;
    const char* omit;
    const char* cause;
    unsigned code;
  };
  const Case cases[] = {
      {"adaptation mode", {hgmRaw}, 3, "",
       "\nkqxcp caught: TemplateGeneratorMode \"Adaptation\" not supported any longer. Select the algorithms "
       "\"HgmRaw\" or \"FastHgmRaw\" instead.",
       0xFFFFFFFFu},
      {"mode 5", {hgmRaw}, 5, "", "\nkqxcp caught: unknown TemplateGeneratorMode: 5", 0xFFFFFFFFu},
      {"mode 0", {hgmRaw}, 0, "", "\nkqxcp caught: unknown TemplateGeneratorMode: 0", 0xFFFFFFFFu},
      {"missing section", {hgmPyrRaw}, 1, "startUpHgmPyrFeatureExtraction", "\nkqxcp caught: tag with name : startUpHgmPyrFeatureExtraction not specified.",
       0xFFFFFFFFu},
      {"vfa", {vfa}, 1, "",
       "\nkqxcp caught: VFA templates are not available: the VFA template engine is not built.", 0xFFFFFFFFu},
      {"sta", {sta}, 1, "",
       "\nkqxcp caught: STA templates are not available: the STA template engine is not built.", 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    GeneratorSetup setup("hgmRaw", "true", "", "", c.omit);
    TemplateGenerator generator;
    unsigned code = 0;
    const std::string text =
        failureOf([&] { initGenerator(generator, c.given, wtcva::TemplateCreationMode(c.mode)); }, &code);
    EXPECT_EQ(text.rfind(std::string(initLeadC) + c.cause, 0), 0u) << c.name << ": " << text;
    EXPECT_NE(text.find("wtcva::TemplateGenerator::init"), std::string::npos) << c.name;
    EXPECT_EQ(code, c.code) << c.name;
  }
}

TEST_F(TemplateGeneratorTest, MissingOrBadConfigurationFailsInit) {
  const std::pair<const char*, const char*> cases[] = {{"", "defaultFaceAlgorithms"}, {"hgmRaw", "lfaUsesIlmEyepos"}};
  for (const auto& [defaults, key] : cases) {
    GeneratorSetup setup(defaults, std::string(key) == "lfaUsesIlmEyepos" ? "yes" : "true");
    TemplateGenerator generator;
    const std::string text = failureOf([&] { initGenerator(generator, {}); });
    EXPECT_EQ(text.rfind(std::string(initLeadC) + "\nkqxcp caught: ", 0), 0u) << text;
    EXPECT_NE(text.find(key), std::string::npos) << text;
  }
}

// The pyramid adaptation engine reads LDA data only when an LDA algorithm
// is held; no trained data is shipped, so both set-ups fail, and only the
// LDA one on its LDA file.
TEST_F(TemplateGeneratorTest, PyramidAdaptationUsesLdaOnlyForTheLdaAlgorithms) {
  const std::string ldaFile = "/nonexistent/folder/for/the/test/lda.dat";
  GeneratorSetup setup("hgmRaw", "true", "",
                       "[TEMPLATE_MATCHING_MULTIPASS]\nhgmPyr_selectorDir=none\nhgmPyr_selectorReject=none\n"
                       "hgmPyr_ldaMatrixFile=" + ldaFile + "\n");
  for (const bool withLda : {false, true}) {
    TemplateGenerator generator;
    testing::internal::CaptureStdout();
    const std::string text = failureOf([&] {
      initGenerator(generator, withLda ? std::vector<Algorithm>{hgmPyrBit, l1Zud} : std::vector<Algorithm>{hgmPyrBit});
    });
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(text.rfind(std::string(initLeadC) + "\nunknown exc caught.", 0), 0u) << text;
    EXPECT_EQ(printed.find(ldaFile) != std::string::npos, withLda) << printed;
  }
}

}  // namespace
