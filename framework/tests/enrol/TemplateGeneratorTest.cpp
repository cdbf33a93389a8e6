/*
 * Runs TemplateGenerator end to end on a configuration and an XML script written per test, in
 * which a recording command takes the place of the real section steps. init reads the
 * configuration and runs start-up sections; createFaceTemplate passes the descriptor's data to the
 * command registry, runs the creation sections and puts the finished blocks into an IdRecordImp.
 * The recording command collects section ids in a trace buffer, from which the tests read what ran
 * and in which order. Expected engine blocks come from calling the engines directly with the same
 * image and eyes. A GeneratorSetup has to exist before init is called.
 */
#include "ChannelCapture.h"
// The face template generator: set-up from the configuration (algorithm
// map, which script sections run, engines, external parameters), template
// creation through a recording face script and the LFA engine, the all or
// none rule, and the export to the older record layout.
#include "framework/TemplateGenerator.h"

#include "Command/Command.h"
#include "Command/CommandData.h"
#include "Command/CommandFactory.h"
#include "Command/CommandParser.h"
#include "Command/SmallCreators.h"
#include "ConfigFixture.h"
#include "StationScripts.h"
#include "CvaImage/ByteImage.h"
#include "CvaImage/Geometry.h"
#include "CvaImage/IOImage.h"
#include "EGM/DepthImage.h"
#include "EGM/DisplayGraph.h"
#include "EGM/FloatGraph.h"
#include "EGM/GraphFactory.h"
#include "EGM/VultanQcheckResult.h"
#include "core/CorvanaInformation.h"
#include "core/Exception.h"
#include "framework/FaceDescriptor.h"
#include "framework/IdRecordImp.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateImp.h"
#include "framework/TemplateKey.h"
#include "platform/testsupport.h"
#include "rd/BImage.h"
#include "recognition/FeatureDescription.h"
#include "recognition/FeatureSet.h"
#include "recognition/LFAEngine.h"
#include "facetest/VfaData.h"
#include "recognition/VFAEngine.h"
#include "sta/STAEngine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace wtidy;
using wtcva::TemplateGenerator;
using Bytes = std::vector<unsigned char>;
namespace fs = std::filesystem;

// Engine id that initGenerator passes to init. The tests using it run one after another and can
// share it; the two-thread test has ids of its own, and the parser in the station script test uses
// this id plus 50.
constexpr KQuint64 engineIdC = 8401;
// Texture images outlive the descriptors that borrow them (made on several threads).
std::vector<std::unique_ptr<wtimg::ByteImage>> texturesS;
std::mutex texturesLockS;
// What init puts in front of the cause when it fails. The tests append the cause and compare the
// whole as a prefix, because location lines follow it.
const char* const initLeadC = "Failed to initialize Template Generation.";

// The script command the tests put in every section: appends its id to the
// registry's "trace" buffer and leaves the objects its "make" attribute
// names, as the real sections would.
class FaceStepCommand : public kqcmd::Command {
public:
  explicit FaceStepCommand(kqcmd::CommandData* dataA) : Command(dataA) {}
  // attributesA is a flat list of name and value pairs ended by a null name, hence the step of
  // two. Unknown names are passed over. fail and keepEyes count by their presence, whatever value
  // they carry.
  void init(const char** attributesA) override {
    for (const char** a = attributesA; a[0] != nullptr; a += 2) {
      const std::string name = a[0];
      if (name == "id") idM = a[1];
      if (name == "make") makeM = a[1];
      if (name == "width") widthM = unsigned(std::atoi(a[1]));
      if (name == "fail") failM = true;
      if (name == "keepEyes") keepEyesM = true;
    }
  }
  float execute() override;
  kqcmd::CommandType type() const override { return kqcmd::commandTypeContainer; }

private:
  std::string idM, makeM;
  // Width of the image that the ilm step leaves; the height is fixed at 256. The LfaIlmSb test
  // sets 255 here to get a size that engine refuses.
  unsigned widthM = 256;
  bool failM = false;
  bool keepEyesM = false;  // an "ilm" without a model: it leaves the eyes it was given
};

// Gives the ids of the sections run so far, each ended by a semicolon. The registry throws for an
// id it does not hold, so before the first step the catch supplies an empty text and execute can
// append without a special first case.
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
  // The region is 512 wide and the working image 256, which gives the factor 2; the region's
  // corner gives the offsets. The eye pair goes into the display graph separately from the nodes,
  // so each caller passes its own.
  const kqegm::DisplayGraph display(wtimg::Roi(10, 20, 512, 512), {128, 128}, 100, 100, 256, 256, {1, 1}, 0.0,
                                    leftEyeA, rightEyeA, {128, 200});
  // Two nodes with one frequency and two orientations take 2 x 1 x 2 = 4 feature values, which is
  // why the callers pass four floats. featuresA goes in as a bare pointer, so its length has to
  // match the node count.
  return kqegm::GraphFactory::createFloatGraph(kqegm::notTransformedC, KQuint32(nodesA.size()), 1, 2,
                                               kqegm::absC, kqegm::FeatureNormType(0), 0, 0, 0, featuresA.data(), 0,
                                               nodesA, {}, display);
}

float FaceStepCommand::execute() {
  // Recorded before the step does anything else, so the trace also names a section whose step
  // throws. The new text replaces the buffer of the same id, so the trace stays one growing
  // string.
  dataM->addBuffer("trace", traceOf(*dataM) + idM + ";");
  if (failM) throw kqxcp::Exception(("section " + idM + " failed").c_str(), "FaceStep", 1, "FaceStep", nullptr, 7);
  if (makeM == "ilm") {
    // These eyes differ from the descriptor's (70, 100) and (130, 101), so a test can tell whose
    // eyes came out. Points 1 and 5 are the two eyes throughout these tests.
    auto points = new wtimg::FacialFeaturePoints;
    points->setPoint(1, {64, 90});
    points->setPoint(5, {132, 92});
    // With keepEyes the registry entry stays as it was, so what ffpInputImage holds afterwards is
    // whatever was there before the step.
    if (keepEyesM)
      delete points;
    else
      dataM->addFacialFeaturePoints("ffpInputImage", points);
    // Both graphs have the same nodes and features and differ in their eyes alone. The aligned
    // face test expects node (5, 6) of the landmark graph at (22, 34), that is 2 x (5 + 1) + 10
    // and 2 x (6 + 1) + 20: one working pixel is added before the scaling.
    dataM->addGraph("landMarkGraph", floatGraph({1, 2, 3, 4}, {{5, 6}, {50, 60}}, {1, 1}, {2, 2}));
    dataM->addGraph("outgraphForFeatureExtraction",
                    floatGraph({1, 2, 3, 4}, {{5, 6}, {50, 60}}, {88, 120}, {168, 120}));
    // The remainder modulo 120 is added to 60, so the values lie between 60 and 179 and the cast
    // to a byte loses nothing. The term with i / widthM shifts the pattern from row to row.
    std::vector<unsigned char> pixels(std::size_t(widthM) * 256);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = (unsigned char)(60 + (i * 7 + i / widthM * 3) % 120);
    dataM->addImage("outimageForFeatureExtraction",
                    new wtimg::ByteImage(widthM, 256, 0, 1, pixels.data(), wtimg::UnitResolution(0), 0, 0), nullptr,
                    nullptr, 0, 0);
  } else if (makeM == "hgmRaw" || makeM == "hgmFloat") {
    // The make value forms the id: hgmRawTemplate or hgmFloatTemplate. The block test expects
    // these four floats byte for byte in the gallery part of hgmRaw, so changing them means
    // changing that test too.
    dataM->addGraph(makeM + "Template", floatGraph({0.5f, 1.5f, 2.5f, 3.5f}, {{5, 6}, {50, 60}}, {1, 1}, {2, 2}));
  } else if (makeM == "background") {
    // A 2 x 2 image, recognisable by its width: the aligned face test checks for 2, while the ilm
    // step's image is 256 wide by default.
    const unsigned char pixels[4] = {1, 2, 3, 4};
    dataM->addImage("backgroundSupressedImage",
                    new wtimg::ByteImage(2, 2, 0, 2, pixels, wtimg::UnitResolution(0), 0, 0), nullptr, nullptr, 0,
                    0);
  }
  return 1.0f;
}

// Every section the generator may run, each with one recording command.
std::string recordingScript(const std::string& ilmAttributesA = "", const std::string& omitA = "") {
  // The first entry is the section's tag, the second its make attribute, which decides what the
  // step leaves in the registry. Steps without a make value record their id and leave nothing
  // else.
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
    // Leaving a section out is how the missing section case brings init to fail with "tag with
    // name ... not specified".
    if (section == omitA) continue;
    // The extra text is put directly behind the closing quote of the make attribute, so it has to
    // begin with a space, as in the callers' width and keepEyes arguments.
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
    // The same script serves all three file keys, so the sections and the trace do not depend on
    // which file a mode selects.
    const std::string script = dirM.path("face.xml");
    platform::testsupport::writeFile(script, recordingScript(ilmAttributesA, omitA));
    std::string blocks = "[TEMPLATE_GENERATION]\nXmlFile=" + script + "\nXmlFile_fast=" + script +
                         "\nXmlFile_3dIlm=" + script + "\nlfaUsesIlmEyepos=" +
                         lfaUsesIlmEyeposA + "\n";
    // Keeps the key from being written twice: a test that names its own basis file in moreA
    // suppresses this default line.
    if (moreA.find("LfaIlmStoredBasisFile") == std::string::npos) blocks += "LfaIlmStoredBasisFile=\n";
    // Without defaults the whole line is dropped, so the key is absent rather than blank. The bad
    // configuration test relies on that to make init fail, and the aligned face tests on init
    // getting by without it.
    if (!defaultsA.empty()) blocks += "defaultFaceAlgorithms=" + defaultsA + "\n";
    // moreA is inserted while TEMPLATE_GENERATION is still the open section, so plain key lines in
    // it belong there. The two lfa keys follow under their own header and are thus present in each
    // setup.
    blocks += moreA + "[TEMPLATE_MATCHING_MULTIPASS]\nlfaNofBits=8\nlfaBlurNorm=0\n";
    config = std::make_unique<gallerytest::ScopedConfiguration>(blocks);
  }
  std::unique_ptr<gallerytest::ScopedConfiguration> config;

private:
  platform::testsupport::TempDir dirM;
};

class TemplateGeneratorTest : public ::testing::Test {
protected:
  // Factories are looked up by command name, so registering createValue again changes what the
  // scripts run. It has to be in place before init parses a script.
  void SetUp() override { kqcmd::registerCommandFactory("createValue", &kqcmd::makeCommand<FaceStepCommand>); }
  // The engine's own command again, for the suites that run later.
  void TearDown() override { kqcmd::registerCommandFactory("createValue", &kqcmd::makeCommand<kqcmd::CreateValue>); }
};

// Opens the protected parameter access.
class ParameterGenerator : public TemplateGenerator {
public:
  using TemplateGenerator::getParameter;
  using TemplateGenerator::setParameter;
};

// Turns a framework exception into its message, or gives a fixed marker if callA returns normally.
// codeA is written in the failing case alone, so callers preset it. Exceptions of other types pass
// through and fail the test.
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

// An empty list goes in as a null pointer with count 0, which makes init take
// defaultFaceAlgorithms in the modes that read it. The pointer refers to this function's own copy
// of the list and is good for the duration of the call.
void initGenerator(TemplateGenerator& generatorA, std::vector<Algorithm> algorithmsA,
                   wtcva::TemplateCreationMode modeA = wtcva::TemplateCreationModeAccurateC, float faceA = 0.0f) {
  generatorA.init(nullptr, engineIdC, modeA, algorithmsA.empty() ? nullptr : algorithmsA.data(),
                  unsigned(algorithmsA.size()), faceA);
}

// The map init makes of a plain list, with gallery and probe for each algorithm.
// createFaceTemplate takes the same type, so the tests also use this to build requests.
AlgorithmMap both(std::vector<Algorithm> algorithmsA) {
  AlgorithmMap map;
  for (Algorithm algorithm : algorithmsA) map[algorithm] = wtcva::TemplateCreationTypeGalleryAndProbe;
  return map;
}

TEST_F(TemplateGeneratorTest, InitChoosesAlgorithmsAndRunsTheirSections) {
  // trace is compared as a whole, so a section that ran twice, out of order or for an algorithm
  // not chosen fails its case.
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
  // Compare the rows: hgm adds the promat selector to the feature extraction start-up, hgmRaw does
  // not. lfa adds nothing beyond the model step, and even that depends on lfaUsesIlmEyepos.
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
    // Setup and generator are new for each case although the engine id is the same. The exact
    // trace comparison therefore also shows that nothing of the previous case is left in the
    // registry.
    GeneratorSetup setup(c.defaults, c.lfaUsesIlmEyepos ? "true" : "false");
    TemplateGenerator generator;
    ASSERT_EQ(failureOf([&] { initGenerator(generator, c.given, c.mode); }), "<no exception>") << c.name;
    EXPECT_EQ(generator.algorithmMap(), c.map) << c.name;
    EXPECT_EQ(generator.sireIlmImageCreation(), c.mode == wtcva::TemplateCreationModeAlignedFaceImageC) << c.name;
    ASSERT_EQ(generator.commandData() != nullptr, c.commandEngine) << c.name;
    if (c.commandEngine) {
      // Guarded because commandData is null when no chosen algorithm needs the command engine.
      EXPECT_EQ(traceOf(*generator.commandData()), c.trace) << c.name;
    }
  }
}

TEST_F(TemplateGeneratorTest, FaceParameterSetsTheShapeScaleFactor) {
  GeneratorSetup setup;
  // Python: '%g' % f32(f32(f) * f32(6.352375)), f32 rounding through struct 'f'.
  const std::pair<float, const char*> cases[] = {{1.0f, "6.35238"}, {2.0f, "12.7048"}, {0.5f, "3.17619"}};
  // The text has six significant digits: 0.5 x 6.352375 = 3.1761875, which prints as 3.17619, and
  // twice the factor is 12.70475, which prints as 12.7048.
  for (const auto& [face, text] : cases) {
    ParameterGenerator generator;
    initGenerator(generator, {hgmRaw}, wtcva::TemplateCreationModeAccurateC, face);
    EXPECT_EQ(generator.getParameter(TemplateGenerator::shapeScaleFactorC), text) << face;
  }
  // For zero and below the parameter is not stored at all, so reading it fails as unknown instead
  // of giving a scale of 0.
  for (float face : {0.0f, -1.0f}) {
    ParameterGenerator generator;
    initGenerator(generator, {hgmRaw}, wtcva::TemplateCreationModeAccurateC, face);
    // rfind with start position 0 can match at the front alone, so a result of 0 means that the
    // text begins with the given words. The other tests use the same form as their prefix check.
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
  // Parameters are kept by the command engine, which does not exist before init, so even setting
  // one is refused.
  EXPECT_EQ(headOf(failureOf([&] { generator.setParameter(TemplateGenerator::dstImageWidthC, "1"); }, &code)),
            "Object is not Initialized");
  EXPECT_EQ(code, 11001u);
  // lfa without the model's eyes needs no command engine. Parameters therefore stay refused with
  // the same message although this init succeeds.
  initGenerator(generator, {lfa});
  EXPECT_EQ(headOf(failureOf([&] { generator.getParameter(TemplateGenerator::dstImageWidthC); })),
            "Object is not Initialized");

  // hgmRaw brings the command engine and with it a place for parameters. The second value replaces
  // the first instead of failing as a duplicate.
  initGenerator(generator, {hgmRaw});
  generator.setParameter(TemplateGenerator::dstImageWidthC, "256");
  generator.setParameter(TemplateGenerator::dstImageWidthC, "300");
  EXPECT_EQ(generator.getParameter(TemplateGenerator::dstImageWidthC), "300");
  EXPECT_EQ(TemplateGenerator::parameterName(TemplateGenerator::inpaintingMethodC), "AFIG_inpaintingMethod");
  // A number outside the named parameters gives an empty name, not an exception.
  EXPECT_EQ(TemplateGenerator::parameterName(TemplateGenerator::FaceTemplateCreationParameter(13)), "");
}

TEST_F(TemplateGeneratorTest, SecondInitReleasesTheEarlierEngines) {
  GeneratorSetup setup("lfa", "false");
  TemplateGenerator generator;
  // The first init creates a command engine, the second needs none. If init merely added what it
  // lacks, commandData would still return the earlier registry and the map would still hold
  // hgmRaw.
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
    // An int, so the table can hold values that init must refuse, such as 0 and 5; they are cast
    // at the call.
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
  };
  for (const Case& c : cases) {
    // For the last case omit takes a start-up section out of the script, and hgmPyrRaw is the
    // algorithm that asks for it. The other cases fail on the mode with a complete script.
    GeneratorSetup setup("hgmRaw", "true", "", "", c.omit);
    TemplateGenerator generator;
    unsigned code = 0;
    const std::string text =
        failureOf([&] { initGenerator(generator, c.given, wtcva::TemplateCreationMode(c.mode)); }, &code);
    // The cause follows the lead on a line of its own. Behind it come the location lines, one of
    // which has to name init.
    EXPECT_EQ(text.rfind(std::string(initLeadC) + c.cause, 0), 0u) << c.name << ": " << text;
    EXPECT_NE(text.find("wtcva::TemplateGenerator::init"), std::string::npos) << c.name;
    EXPECT_EQ(code, c.code) << c.name;
  }
}

TEST_F(TemplateGeneratorTest, MissingOrBadConfigurationFailsInit) {
  // Each pair breaks one key. The first leaves defaultFaceAlgorithms out, the second sets
  // lfaUsesIlmEyepos to "yes", which is not accepted as a truth value. In both cases the message
  // has to contain the name of the broken key.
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
// is held; no trained data is shipped, so both set-ups fail saying so, and
// only the LDA one on its LDA file.
TEST_F(TemplateGeneratorTest, PyramidAdaptationUsesLdaOnlyForTheLdaAlgorithms) {
  const platform::testsupport::TempDir folder;
  // Nothing creates the folder "missing", so opening this file fails and the LDA set-up has a
  // definite error to report.
  const std::string ldaFile = folder.path("missing/lda.dat");
  // The extra text opens its own section, because the hgmPyr keys are looked up in
  // TEMPLATE_MATCHING_MULTIPASS while GeneratorSetup inserts the text under TEMPLATE_GENERATION.
  GeneratorSetup setup("hgmRaw", "true", "",
                       "[TEMPLATE_MATCHING_MULTIPASS]\nhgmPyr_selectorDir=none\nhgmPyr_selectorReject=none\n"
                       "hgmPyr_ldaMatrixFile=" + ldaFile + "\n");
  for (const bool withLda : {false, true}) {
    TemplateGenerator generator;
    std::string text;
    // Two outputs are kept apart: the exception text, which carries the cause, and the printed
    // report, in which the path of the LDA file is expected.
    const std::string printed = fixtures::reportOf([&] {
      text = failureOf([&] {
        initGenerator(generator,
                      withLda ? std::vector<Algorithm>{hgmPyrBit, l1Zud} : std::vector<Algorithm>{hgmPyrBit});
      });
    });
    EXPECT_EQ(text.rfind(std::string(initLeadC) + "\nkqxcp caught: hgm pyramid data not available in ", 0), 0u)
        << text;
    EXPECT_EQ(text.find("Can't open data file in Nemb Factory!!") != std::string::npos, withLda) << text;
    EXPECT_EQ(printed.find(ldaFile) != std::string::npos, withLda) << printed;
  }
}

// A configuration that names no hgm pyramid data: not available, naming the key.
TEST_F(TemplateGeneratorTest, PyramidWithoutItsKeysIsNotAvailable) {
  GeneratorSetup setup("hgmRaw", "true", "", "");
  for (const Algorithm algorithm : {hgmPyr, hgmPyrBit}) {
    TemplateGenerator generator;
    const std::string text = failureOf([&] { initGenerator(generator, {algorithm}); });
    EXPECT_EQ(text.rfind(std::string(initLeadC) + "\nkqxcp caught: hgm pyramid data not available in ", 0), 0u)
        << text;
    // The key is compared up to "hgmPyr_" and no further, so the test does not depend on which of
    // the pyramid keys is read first.
    EXPECT_NE(text.find(": the configuration does not name it: Initialization Exception Key not found: "
                        "[TEMPLATE_MATCHING_MULTIPASS, hgmPyr_"),
              std::string::npos)
        << text;
  }
}

// A valid frontal face: texture image 200 x 240 with eyes at (70, 100) and
// (130, 101), a derotated copy, a region, and a portrait check result of a
// 640 x 480 photo.
std::unique_ptr<wtcva::FaceDescriptor> faceDescriptor(KQuint64 sampleA = 42) {
  auto descriptor = std::make_unique<wtcva::FaceDescriptor>();
  descriptor->setValid(true);
  descriptor->setInstance(faceFrontal);
  // Must be built in the same way as in faceTemplate's key, or the lookup there finds no template.
  descriptor->setSampleId(KQuint128(0, sampleA));
  std::vector<unsigned char> pixels(200 * 240);
  // 80 plus or minus 50 from the sine, plus 0 to 36 from the remainder, keeps the values between
  // 30 and 166, within a byte.
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = (unsigned char)(80 + 50 * std::sin(double(i % 200) * 0.1) + (i * 13 % 37));
  auto texture = std::make_unique<wtimg::ByteImage>(200, 240, 0, 3, pixels.data(), wtimg::UnitResolution(0), 0, 0);
  // The texture is borrowed, so it is kept in texturesS. The derotated copy, the points, the
  // region and the check result are handed over instead, which is why they are made with new and
  // not deleted here.
  descriptor->setTextureImage(texture.get());
  descriptor->setDerotatedImage(new wtimg::ByteImage(*texture));
  {
    // The two-thread test calls this function from both threads, so growing the vector needs the
    // lock. Moving the unique_ptr leaves the image where it is, and the pointer already given to
    // the descriptor stays valid.
    const std::lock_guard<std::mutex> lock(texturesLockS);
    texturesS.push_back(std::move(texture));
  }
  auto points = new wtimg::FacialFeaturePoints;
  points->setPoint(1, {70, 100});
  points->setPoint(5, {130, 101});
  descriptor->setFfp(points);
  descriptor->setDerotatedFfp(new wtimg::FacialFeaturePoints(*points));
  descriptor->setRoi(new wtimg::Roi(20, 30, 160, 200));
  // 640 x 480 differs from the texture's 200 x 240. Metadata that shows 640 and 480 therefore took
  // its size from this result and not from the image.
  auto check = new kqegm::VultanQcheckResult;
  check->setImageWidth(640);
  check->setImageHeight(480);
  check->setFaceClassifierResidual(5.0f);
  check->setPoseClassifierScore(0.25f);
  descriptor->setVultanQcheckResult(check);
  return descriptor;
}

// Copies the bytes, so the result can be compared independently of the block. A part of size 0
// gives an empty vector.
Bytes galleryOf(const TemplateBlockImp& blockA) {
  return Bytes(blockA.galleryDataPtr(), blockA.galleryDataPtr() + blockA.gallerySize());
}
Bytes probeOf(const TemplateBlockImp& blockA) {
  return Bytes(blockA.probeDataPtr(), blockA.probeDataPtr() + blockA.probeSize());
}

// The record in written form. Taken before and after a call, it shows that nothing at all changed,
// including parts the test does not name.
std::string recordBytes(const IdRecordImp& recordA) {
  std::ostringstream out;
  recordA.write(out);
  return out.str();
}

// Looks the template up by modality, instance and sample id. The pointer refers into the record,
// so it must not outlive it or be deleted.
const TemplateImp* faceTemplate(const IdRecordImp& recordA, KQuint64 sampleA = 42) {
  return recordA.getTemplateByKey(TemplateKey(face, faceFrontal, KQuint128(0, sampleA)));
}

// The order is that of the block map, not of the request: a generator set up with "hgmRaw, lfa"
// lists lfa before hgmRaw. The expected lists in the tests follow the map order.
std::vector<Algorithm> algorithmsOf(const TemplateImp& templateA) {
  std::vector<Algorithm> algorithms;
  for (const auto& [algorithm, block] : templateA.templateBlockMap()) algorithms.push_back(algorithm);
  return algorithms;
}

// "MD", modality 1, version 1, width, height, quality: little-endian.
Bytes faceMetaData(KQuint16 widthA, KQuint16 heightA, float qualityA) {
  // For example, 640 is 0x0280 and becomes 0x80, 0x02; 480 is 0x01E0 and becomes 0xE0, 0x01. Two
  // letters, four 16-bit numbers and a 4-byte float make 14 bytes.
  Bytes bytes = {'M', 'D', 1, 0, 1, 0, KQuint8(widthA & 0xFF), KQuint8(widthA >> 8), KQuint8(heightA & 0xFF),
                 KQuint8(heightA >> 8)};
  unsigned char quality[4];
  // Copies the float as it lies in memory, which matches the little-endian layout on a
  // little-endian host.
  std::memcpy(quality, &qualityA, 4);
  for (unsigned char byte : quality) bytes.push_back(byte);
  return bytes;
}

TEST_F(TemplateGeneratorTest, CreatesTheBlocksWithMetadataAndModelResults) {
  GeneratorSetup setup("hgmRaw, lfa");
  TemplateGenerator generator;
  initGenerator(generator, {});
  auto descriptor = faceDescriptor();
  // A copy from before the call. The model step replaces the descriptor's points, while the
  // expected lfa template below has to be made from these.
  const wtimg::FacialFeaturePoints entry = *descriptor->facialFeaturePoints();
  IdRecordImp record;
  generator.createFaceTemplate(*descriptor, record, {});

  const std::string trace = traceOf(*generator.commandData());
  // The start-up ids stand first in the same trace. Searching for "ilm;" in lower case passes over
  // "startUpIlm;", which has a capital I, and so finds where the creation sections begin.
  EXPECT_EQ(trace.substr(trace.find("ilm;")),
            "ilm;prepareHgmFeatureExtraction;performHgmFeatureExtraction;createHgmRaw;");
  const TemplateImp* made = faceTemplate(record);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(algorithmsOf(*made), (std::vector<Algorithm>{lfa, hgmRaw}));

  // The metadata carries the check result's quality divided by 10, so the expected value is
  // computed from the same object.
  const Bytes metaData = faceMetaData(640, 480, descriptor->vultanQcheckResult()->quality() / 10.0f);
  const float features[] = {0.5f, 1.5f, 2.5f, 3.5f};
  const TemplateBlockImp* hgmBlock = made->getTemplateBlock(hgmRaw);
  // The gallery part is the script step's four floats as they lie in memory, 16 bytes without any
  // header.
  EXPECT_EQ(galleryOf(*hgmBlock), Bytes(reinterpret_cast<const unsigned char*>(features),
                                        reinterpret_cast<const unsigned char*>(features) + 16));
  EXPECT_TRUE(hgmBlock->isSymmetric());
  EXPECT_EQ(Bytes(hgmBlock->metaDataPtr(), hgmBlock->metaDataPtr() + hgmBlock->metaDataSize()), metaData);

  // The lfa block comes from the eyes the descriptor had on entry.
  const kqegm::LFAEngine engine(lfa);
  unsigned char *probe = nullptr, *gallery = nullptr;
  unsigned probeSize = 0, gallerySize = 0;
  // The engine allocates both outputs with new[] and leaves them to the caller, hence the array
  // unique_ptrs on the next line.
  engine.createTemplates(descriptor->textureImage(), &entry, probe, probeSize, gallery, gallerySize, true, true);
  const std::unique_ptr<unsigned char[]> ownedProbe(probe), ownedGallery(gallery);
  const TemplateBlockImp* lfaBlock = made->getTemplateBlock(lfa);
  EXPECT_EQ(probeOf(*lfaBlock), Bytes(probe, probe + probeSize));
  EXPECT_EQ(galleryOf(*lfaBlock), Bytes(gallery, gallery + gallerySize));
  EXPECT_EQ(Bytes(lfaBlock->metaDataPtr(), lfaBlock->metaDataPtr() + lfaBlock->metaDataSize()), metaData);

  // The descriptor leaves with the model's eyes and feature-extraction data.
  EXPECT_EQ(descriptor->facialFeaturePoints()->point(1), (wtimg::Point2DT<int>{64, 90}));
  EXPECT_EQ(descriptor->facialFeaturePoints()->point(5), (wtimg::Point2DT<int>{132, 92}));
  ASSERT_NE(descriptor->landMarkGraph(), nullptr);
  ASSERT_NE(descriptor->imageForFeatureExtraction(), nullptr);
  EXPECT_EQ(descriptor->imageForFeatureExtraction()->width(), 256u);
  // The landmark list and the background image belong to the aligned face creation, which is off
  // in the accurate mode, although the landmark graph itself is set.
  EXPECT_TRUE(descriptor->ilmLandmarkVec().empty());
  EXPECT_EQ(descriptor->sireIlmImage(), nullptr);
  // The inputs were handed over and the temporary images removed again.
  kqcmd::CommandData& data = *generator.commandData();
  // faceDescriptor sets points 1 and 5 and no point 9. The expected value fits the eye midpoint
  // (100, 100.5) plus the eye vector (60, 1) turned by ninety degrees, (-1, 60): this gives (99,
  // 160.5), with the half rounded up to 161.
  EXPECT_EQ(data.getFacialFeaturePointsById("ffpDerotatedImage")->point(9), (wtimg::Point2DT<int>{99, 161}));
  EXPECT_EQ(*data.getRoiById("inputRoi"), wtimg::Roi(20, 30, 160, 200));
  EXPECT_FLOAT_EQ(data.getFloatById("poseClassifierScore"), 0.25f);
  // The registry lives on between calls, so an image left in it could be taken for input of the
  // next call. Looking up a removed id throws.
  EXPECT_THROW(data.getImageById("derotatedInputImage"), kqxcp::Exception);
  EXPECT_THROW(data.getImageById("imageForFeatureExtraction"), kqxcp::Exception);
}

// A step that moves no eye hands on the descriptor's own, whatever an
// earlier call left in the shared registry: sta then reads the same eyes
// with or without the graph algorithms beside it.
TEST_F(TemplateGeneratorTest, AnIlmStepThatMovesNoEyeHandsOnTheDescriptorsEyes) {
  GeneratorSetup setup("hgmRaw, sta", "false", " keepEyes=\"true\"");
  TemplateGenerator generator;
  initGenerator(generator, {});
  kqcmd::CommandData& data = *generator.commandData();
  // Plays the leftover of an earlier call, with eyes that neither the ilm step nor the descriptor
  // uses. If the generator did not put the descriptor's points in before the ilm step, (10, 10)
  // and (50, 12) would come back. The registry takes over the object.
  auto stale = new wtimg::FacialFeaturePoints;
  stale->setPoint(1, {10, 10});
  stale->setPoint(5, {50, 12});
  data.addFacialFeaturePoints("ffpInputImage", stale);
  auto descriptor = faceDescriptor();
  const wtimg::FacialFeaturePoints entry = *descriptor->facialFeaturePoints();
  IdRecordImp beside, alone;
  generator.createFaceTemplate(*descriptor, beside, both({hgmRaw, sta}));
  EXPECT_EQ(descriptor->facialFeaturePoints()->point(1), entry.point(1));
  EXPECT_EQ(descriptor->facialFeaturePoints()->point(5), entry.point(5));
  // A fresh descriptor with the same content, since the first has already been through the model
  // step. The same generator serves both calls, so the request is the one thing that differs.
  auto second = faceDescriptor();
  generator.createFaceTemplate(*second, alone, both({sta}));
  const TemplateBlockImp* staBeside = faceTemplate(beside)->getTemplateBlock(sta);
  const TemplateBlockImp* staAlone = faceTemplate(alone)->getTemplateBlock(sta);
  ASSERT_NE(staBeside, nullptr);
  ASSERT_NE(staAlone, nullptr);
  EXPECT_EQ(probeOf(*staBeside), probeOf(*staAlone));
  EXPECT_EQ(galleryOf(*staBeside), galleryOf(*staAlone));
}

TEST_F(TemplateGeneratorTest, AlignedFaceModeFillsTheDescriptorOnly) {
  // This mode needs no algorithms, so the configuration names none. The results go into the
  // descriptor, and the record has to stay empty.
  GeneratorSetup setup("");
  TemplateGenerator generator;
  initGenerator(generator, {}, wtcva::TemplateCreationModeAlignedFaceImageC);
  auto descriptor = faceDescriptor();
  IdRecordImp record;
  generator.createFaceTemplate(*descriptor, record, {});
  EXPECT_EQ(record.nBioRecords(), 0u);
  const std::string trace = traceOf(*generator.commandData());
  EXPECT_EQ(trace.substr(trace.find("ilm;")), "ilm;doBackgroundsupression;");
  // Landmark nodes (5, 6) and (50, 60) in image coordinates (region at (10, 20), twice the working size).
  EXPECT_EQ(descriptor->ilmLandmarkVec(), (std::vector<wtimg::Point2DT<int>>{{22, 34}, {112, 142}}));
  ASSERT_NE(descriptor->sireIlmImage(), nullptr);
  EXPECT_EQ(descriptor->sireIlmImage()->width(), 2u);

  // Switched off: no background suppression, no landmarks.
  generator.enableSireIlmImageCreation(false);
  // The first descriptor still holds the landmarks and the image of the earlier call, so the
  // switched-off state can be seen on a new one alone.
  auto second = faceDescriptor();
  generator.createFaceTemplate(*second, record, {});
  EXPECT_TRUE(second->ilmLandmarkVec().empty());
  EXPECT_EQ(second->sireIlmImage(), nullptr);
}

TEST_F(TemplateGeneratorTest, RefusesMissingAlgorithmsAndInvalidDescriptorsFirst) {
  GeneratorSetup setup("lfa", "false");
  TemplateGenerator generator;
  initGenerator(generator, {lfa});
  auto descriptor = faceDescriptor();
  IdRecordImp record;
  // lfa is held, vfa and hgm are not. The message lists just the missing ones, in map order: hgm
  // comes before vfa although the request names vfa first.
  const std::string missing = failureOf([&] { generator.createFaceTemplate(*descriptor, record, both({vfa, hgm, lfa})); });
  EXPECT_EQ(headOf(missing), "Error face template creation. Algorithms hgm,vfa not initialized.");
  EXPECT_NE(missing.find("wtcva::TemplateGenerator::createFaceTemplate"), std::string::npos);

  // An invalid descriptor is refused before any step touches it: the eyes are still at (70, 100)
  // afterwards and the record has gained nothing.
  descriptor->setValid(false);
  unsigned code = 0;
  EXPECT_EQ(headOf(failureOf([&] { generator.createFaceTemplate(*descriptor, record, {}); }, &code)),
            "TG::createFaceTemplate: invalid face descriptor");
  EXPECT_EQ(code, 0xFFFFFFFFu);
  EXPECT_EQ(descriptor->facialFeaturePoints()->point(1), (wtimg::Point2DT<int>{70, 100}));
  EXPECT_EQ(record.nBioRecords(), 0u);
}

TEST_F(TemplateGeneratorTest, RequestedPartsAndBlocklessAlgorithms) {
  GeneratorSetup setup("lfa", "false");
  TemplateGenerator generator;
  initGenerator(generator, {lfa, fmf, dicar});
  IdRecordImp record;
  auto descriptor = faceDescriptor();
  // The request narrows what init allowed: lfa was set up for both parts, but only the probe is
  // asked for, so the gallery part has to be empty.
  generator.createFaceTemplate(*descriptor, record, {{lfa, wtcva::TemplateCreationTypeProbe}});
  const TemplateBlockImp* block = faceTemplate(record)->getTemplateBlock(lfa);
  EXPECT_GT(block->probeSize(), 0u);
  EXPECT_EQ(block->gallerySize(), 0u);

  // fmf and dicar make no block; fmf without a command engine hands nothing over.
  const_cast<kqegm::VultanQcheckResult*>(descriptor->vultanQcheckResult())->setFmfPossible(true);
  const std::string before = recordBytes(record);
  for (Algorithm alone : {fmf, dicar}) {
    // Sample 43 is not yet in the record. Unchanged bytes therefore also show that no empty
    // template was added for it.
    auto other = faceDescriptor(43);
    // The descriptor hands its check result out as const. The object was created non-const in
    // faceDescriptor, so writing through the cast is permitted.
    const_cast<kqegm::VultanQcheckResult*>(other->vultanQcheckResult())->setFmfPossible(true);
    EXPECT_EQ(failureOf([&] { generator.createFaceTemplate(*other, record, both({alone})); }), "<no exception>");
    EXPECT_EQ(recordBytes(record), before) << alone;
  }
}

// A failing engine after a script block: nothing reaches the record, and the
// registry's input images are gone.
TEST_F(TemplateGeneratorTest, OneFailingAlgorithmFailsTheWholeCall) {
  GeneratorSetup setup("hgmRaw, lfa");
  TemplateGenerator generator;
  initGenerator(generator, {});
  IdRecordImp record;
  // One successful call first, so the record has content which a half-applied second call could
  // change.
  auto earlier = faceDescriptor(41);
  generator.createFaceTemplate(*earlier, record, {});
  const std::string before = recordBytes(record);

  kqcmd::CommandData& data = *generator.commandData();
  const unsigned char pixel[1] = {9};
  // Planted under the ids the generator uses for its inputs, so the clean-up after the failure has
  // something to remove for each of them, whichever the failing call would have filled itself.
  for (const char* id : {"inputTextureImage", "derotatedInputImage", "imageForFeatureExtraction"})
    data.addImage(id, new wtimg::ByteImage(1, 1, 0, 5, pixel, wtimg::UnitResolution(0), 0, 0), nullptr, nullptr, 0,
                  0);
  data.addDepthImage("inputShapeImage", new kqegm::DepthImage);
  auto descriptor = faceDescriptor();
  // The recording steps do not read the texture, the lfa engine does. So the script part still
  // succeeds, and the call fails afterwards in the engine.
  descriptor->setTextureImage(nullptr);
  const std::string text = failureOf([&] { generator.createFaceTemplate(*descriptor, record, {}); });
  EXPECT_EQ(text.rfind("\nkqxcp caught: ", 0), 0u) << text;
  // The messages are nested: createFaceTemplate's own prefix comes first, and the engine step's
  // "Failed to create LFA Template" stands inside it with the cause behind.
  EXPECT_NE(text.find("Failed to create LFA Template: kqxcp caught: "), std::string::npos) << text;
  EXPECT_EQ(recordBytes(record), before);
  for (const char* id : {"inputTextureImage", "derotatedInputImage", "imageForFeatureExtraction"})
    EXPECT_THROW(data.getImageById(id), kqxcp::Exception) << id;
  EXPECT_THROW(data.getDepthImageById("inputShapeImage"), kqxcp::Exception);
}

TEST_F(TemplateGeneratorTest, LfaIlmNeedsA256PixelWideImage) {
  // A stored basis of three gallery sets, as the LFA Ilm engine reads it.
  platform::testsupport::TempDir dir;
  const std::string basis = dir.path("basis.dat");
  {
    RD::CFeatureDescription description;
    description.initLfaParametric(2, true, 4, 1, 2, 1.05f, 0.0f);
    RD::BFaceLocation eyes;
    eyes.left = RD::BPoint(70, 100);
    eyes.right = RD::BPoint(98, 100);
    // The file is a 32-bit count in host byte order followed by that many feature sets. The stream
    // is closed at the end of this block, before init opens the file.
    std::ofstream out(basis, std::ios::binary);
    const std::int32_t count = 3;
    out.write(reinterpret_cast<const char*>(&count), 4);
    std::vector<unsigned char> pixels(200 * 240);
    for (int set = 0; set < 3; ++set) {
      // The factor 7 + set gives each of the three sets a pattern of its own. The values lie
      // between 60 and 190.
      for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = (unsigned char)(60 + (i * (7 + set)) % 131);
      RD::CFeatureSet(RD::BImage<unsigned char>(pixels.data(), 200, 240), eyes, &description, false, true).write(out);
    }
  }
  // The width attribute makes the ilm step leave an image one column too narrow. Init itself
  // succeeds; the size is noticed when the template is created.
  GeneratorSetup setup("lfaIlmSb", "true", " width=\"255\"", "LfaIlmStoredBasisFile=" + basis + "\n");
  TemplateGenerator generator;
  ASSERT_EQ(failureOf([&] { initGenerator(generator, {}); }), "<no exception>");
  IdRecordImp record;
  auto descriptor = faceDescriptor();
  std::string text;
  // Written out instead of using failureOf, so exceptions of other types also end up in text. They
  // then fail the prefix check below with their message shown.
  try {
    generator.createFaceTemplate(*descriptor, record, {});
  } catch (const kqxcp::Exception& e) {
    text = e.getMessage();
  } catch (const std::exception& e) {
    text = std::string("std ") + e.what();
  } catch (const char* e) {
    text = std::string("text ") + e;
  }
  EXPECT_EQ(text.rfind("\nkqxcp caught: ", 0), 0u) << text;
  EXPECT_NE(text.find("Failed to create LFA Ilm Template: kqxcp caught: Wrong image width for LfaIlmSb template "
                      "creation: 255. 256x256 images expected."),
            std::string::npos)
      << text;
  EXPECT_EQ(record.nBioRecords(), 0u);
}

TEST_F(TemplateGeneratorTest, ExportWritesTheOlderLayout) {
  GeneratorSetup setup("lfa", "false");
  TemplateGenerator generator;
  initGenerator(generator, {});
  TemplateImp source;
  // hgm is not among this generator's algorithms, which shows that the export works on the
  // template it is given and not on the algorithms chosen at init.
  std::unique_ptr<TemplateBlockImp> block(TemplateBlockImp::createTemplateBlock(hgm));
  const unsigned char data[3] = {1, 2, 3};
  // No probe part, three gallery bytes and the symmetric flag. The template read back has to show
  // the same: the gallery bytes and a probe size of 0.
  block->setData(nullptr, 0, data, 3, true);
  const Bytes metaData = faceMetaData(640, 480, 0.5f);
  block->setMetaData(metaData.data(), unsigned(metaData.size()));
  // The template takes over the block, so the unique_ptr has to let go of it here or the block
  // would be deleted twice.
  source.addTemplateBlock(block.release());

  KQuint8* buffer = nullptr;
  int size = 0;
  // The export allocates the buffer with new[] and leaves it to the caller. owned keeps this first
  // one, so the refused calls further down can be given the same variables.
  generator.exportToVersion(source, 1, buffer, size);
  const std::unique_ptr<KQuint8[]> owned(buffer);
  std::istringstream in(std::string(reinterpret_cast<const char*>(buffer), std::size_t(size)));
  TemplateImp back;
  back.read(in);
  ASSERT_EQ(algorithmsOf(back), (std::vector<Algorithm>{hgm}));
  const TemplateBlockImp* read = back.getTemplateBlock(hgm);
  EXPECT_EQ(galleryOf(*read), (Bytes{1, 2, 3}));
  EXPECT_EQ(read->probeSize(), 0u);
  EXPECT_EQ(Bytes(read->metaDataPtr(), read->metaDataPtr() + read->metaDataSize()), metaData);

  // The source is the one that has just been exported as version 1, so the version number alone is
  // the reason for the refusal.
  for (int version : {0, 2})
    EXPECT_EQ(headOf(failureOf([&] { generator.exportToVersion(source, version, buffer, size); })),
              "Unsupported CvaVersion " + std::to_string(version) + ".");
  const TemplateImp empty;
  // With an empty template the answer is the same for 1 and 3: the missing content is reported,
  // not the version.
  for (int version : {1, 3})
    EXPECT_EQ(headOf(failureOf([&] { generator.exportToVersion(empty, version, buffer, size); })),
              "Incoming sample is empty.");
}

// Two generators with their own engine ids, each on its own thread, give the
// records a serial run gives.
TEST_F(TemplateGeneratorTest, TwoGeneratorsOnTwoThreadsEqualASerialRun) {
  GeneratorSetup setup("hgmRaw, lfa");
  constexpr int samplesC = 3;
  // Each run builds its own generator and writes to its own record. Three descriptors with the ids
  // 100 to 102 go through one generator in turn, so state carried from call to call takes part in
  // the comparison.
  const auto run = [](KQuint64 engineIdA, IdRecordImp& recordA) {
    TemplateGenerator generator;
    generator.init(nullptr, engineIdA, wtcva::TemplateCreationModeAccurateC, nullptr, 0, 0.0f);
    for (int i = 0; i < samplesC; ++i) {
      auto descriptor = faceDescriptor(100 + KQuint64(i));
      generator.createFaceTemplate(*descriptor, recordA, {});
    }
  };
  IdRecordImp serialFirst, serialSecond, parallelFirst, parallelSecond;
  run(8411, serialFirst);
  run(8412, serialSecond);
  // An exception that leaves a thread function ends the whole process, so a failure inside run
  // shows up as a crash and not as a failed expectation. Both threads are joined before their
  // records are read.
  std::thread first([&] { run(8413, parallelFirst); });
  std::thread second([&] { run(8414, parallelSecond); });
  first.join();
  second.join();
  EXPECT_EQ(recordBytes(parallelFirst), recordBytes(serialFirst));
  EXPECT_EQ(recordBytes(parallelSecond), recordBytes(serialSecond));
  // The two serial runs differ in their engine id alone, so equal bytes show that the id does not
  // enter the templates.
  EXPECT_EQ(recordBytes(serialFirst), recordBytes(serialSecond));
  // 102 is the last sample of a run, 100 + 2, so finding it with both blocks shows that the
  // threaded run got to its end.
  EXPECT_EQ(algorithmsOf(*faceTemplate(parallelFirst, 102)), (std::vector<Algorithm>{lfa, hgmRaw}));
}

// Seeded hostile descriptors and requests: each call succeeds or fails with
// a framework exception, and a failed call leaves the record as it was.
TEST_F(TemplateGeneratorTest, RandomDescriptorsFailCleanly) {
  GeneratorSetup setup("hgmRaw, lfa");
  TemplateGenerator generator;
  initGenerator(generator, {});
  // The seed is fixed and the C++ standard defines this generator's output, so the round number
  // shown on a failure leads back to the same input.
  std::mt19937 random(8484);
  IdRecordImp record;
  const Algorithm pool[] = {hgmRaw, lfa, fmf, dicar, vfa, hgm, lfaLowRes};
  int failures = 0;
  for (int round = 0; round < 40; ++round) {
    auto descriptor = faceDescriptor(1000 + KQuint64(round));
    descriptor->setValid(random() % 5 != 0);
    if (random() % 4 == 0) descriptor->setTextureImage(nullptr);
    if (random() % 4 == 0) descriptor->setDerotatedImage(nullptr);
    if (random() % 4 == 0) descriptor->setDerotatedFfp(nullptr);
    if (random() % 4 == 0) descriptor->setVultanQcheckResult(nullptr);
    if (random() % 3 == 0) {
      auto points = new wtimg::FacialFeaturePoints;
      // The coordinates run from -100 to 299 while the texture is 200 x 240, so a point can lie
      // outside on each side. In about half of these cases the second eye stays unset.
      points->setPoint(1, {int(random() % 400) - 100, int(random() % 400) - 100});
      if (random() % 2 == 0) points->setPoint(5, {int(random() % 400) - 100, int(random() % 400) - 100});
      descriptor->setFfp(points);
    }
    AlgorithmMap requested;
    // Zero to two picks. None means a request for all held algorithms, and two equal picks leave
    // one entry. vfa, hgm and lfaLowRes are in the pool but not held by this generator, so
    // requests with them have to be refused.
    for (int i = int(random() % 3); i > 0; --i)
      requested[pool[random() % 7]] = wtcva::TemplateCreationType(1 + random() % 3);
    const std::string before = recordBytes(record);
    try {
      generator.createFaceTemplate(*descriptor, record, requested);
    } catch (const kqxcp::Exception&) {
      // Just the framework's exception type is caught. Another type would leave the test body and
      // fail the test.
      ++failures;
      EXPECT_EQ(recordBytes(record), before) << round;
    }
  }
  // Both outcomes have to occur, otherwise the loop would have exercised one side alone.
  EXPECT_GT(failures, 0);
  EXPECT_GT(record.nBioRecords(), 0u);
}

// The station's three face template scripts hold every section the
// generator runs; set-up runs all six start-up sections. On an empty
// registry a section may lack its inputs, but none is missing.
TEST_F(TemplateGeneratorTest, StationScriptsHoldEverySection) {
  const std::string dir = enroltest::stationScriptsDir();
  const char* const creationSections[] = {
      "ilm", "doBackgroundsupression", "prepareHgmFeatureExtraction", "performHgmFeatureExtraction",
      "performHgmPyrFeatureExtraction", "createHgmRaw", "createHgm", "createHgmByte", "createHgmFloat", "createCca",
      "createFastHgmRaw", "createFastHgm"};
  for (const char* file : {"faceTemplate.xml", "faceTemplate_fast.xml", "faceTemplate_3dIlm.xml"}) {
    // All three mode keys name the file under test, so the accurate mode used here reads it
    // whichever of the three it is. The default algorithm key can be left out because init gets an
    // explicit list.
    gallerytest::ScopedConfiguration config("[TEMPLATE_GENERATION]\nXmlFile=" + dir + "/" + file +
                                            "\nXmlFile_fast=" + dir + "/" + file + "\nXmlFile_3dIlm=" + dir + "/" +
                                            file + "\nlfaUsesIlmEyepos=true\n");
    TemplateGenerator generator;
    EXPECT_EQ(failureOf([&] { initGenerator(generator, {hgm, fHgm, cca, hgmPyrRaw}); }), "<no exception>") << file;
    // The parser gets an engine id of its own, so its sections start from a registry without the
    // generator's data.
    kqcmd::CommandParser parser(engineIdC + 50);
    parser.parseXmlFile(dir + "/" + file);
    // A section that fails for want of inputs passes here. What counts is the phrase "not
    // specified", the wording a missing tag produces.
    for (const char* section : creationSections)
      EXPECT_THAT(failureOf([&] { parser.executeTag(section, true); }), testing::Not(testing::HasSubstr("not specified")))
          << file << " " << section;
  }
}

// VFA blocks from the model files the configuration names (seeded, not
// trained): vfa from LFA-VFA data is the engine's own template of the
// descriptor's image and eyes, a symmetric block beside sta; vfa2 naming
// absent files is refused at set-up with the file's name.
TEST_F(TemplateGeneratorTest, VfaBlocksFromTheConfiguredModelFiles) {
  const facetest::VfaData data;
  // vfa and vfa2 name the same basis file. The difference is the subspace file of vfa2, which does
  // not exist and is therefore the one the message has to name.
  const std::string more = "vfaSubSpaceDataFilenameLfa=" + data.file("lfaSubspace.bin") +
                           "\nvfaBasisDataFilenameLfa=" + data.file("lfaBasis.bin") +
                           "\nvfaSubSpaceDataFilenameHgm=\nvfaBasisDataFilenameHgm=\nvfaNumberOfBlocks=1\n"
                           "vfaNumberOfThreads=2\nvfa2SubSpaceDataFilenameLfa=" + data.missing() +
                           "\nvfa2BasisDataFilenameLfa=" + data.file("lfaBasis.bin") +
                           "\nvfa2SubSpaceDataFilenameHgm=\nvfa2BasisDataFilenameHgm=\nvfa2NumberOfBlocks=1\n"
                           "vfa2NumberOfThreads=1\n";
  GeneratorSetup setup("", "false", "", more);
  TemplateGenerator refused;
  EXPECT_EQ(failureOf([&] { initGenerator(refused, {vfa2}); })
                .rfind(std::string(initLeadC) + "\nkqxcp caught: VFA data not available: Can't open LFA-VFA Subspace "
                                                "data file for reading : " + data.missing(), 0),
            0u);

  // The configuration still contains the bad vfa2 entry. Setting up vfa and sta succeeds all the
  // same, so the entry matters when vfa2 is asked for and not here.
  TemplateGenerator generator;
  initGenerator(generator, {vfa, sta});
  auto descriptor = faceDescriptor(4343);
  IdRecordImp record;
  generator.createFaceTemplate(*descriptor, record, {});
  const TemplateImp* made = faceTemplate(record, 4343);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(algorithmsOf(*made), (std::vector<Algorithm>{sta, vfa}));
  const TemplateBlockImp* block = made->getTemplateBlock(vfa);
  EXPECT_TRUE(block->isSymmetric());
  const kqegm::VFAEngine engine(vfa);
  unsigned char* bytes = nullptr;
  unsigned size = 0;
  // The descriptor's eyes can be read after the call in this test, because nothing in this set-up
  // replaces them. In the test with a model step they had to be copied beforehand.
  engine.createTemplate(descriptor->textureImage(), descriptor->facialFeaturePoints(), nullptr, 0, bytes, size);
  const std::unique_ptr<unsigned char[]> owned(bytes);
  ASSERT_EQ(size, 24u);
  EXPECT_EQ(galleryOf(*block), Bytes(bytes, bytes + size));
  EXPECT_EQ(block->metaDataSize(), 14u);
}

// A MEDS portrait with its marked eyes through the generator (lfa and sta at
// the given eyes, no model step): one face template of the sample with the
// sta and lfa blocks (sta's the engine's own blobs of the photo), whose 14
// metadata bytes Python's struct module reads back, and a version-1 export
// that reads back with the record code.
TEST_F(TemplateGeneratorTest, RealPortraitMakesLfaAndStaTemplates) {
  const fs::path faces = platform::testsupport::sampleData("face");
  const fs::path photo = faces / "meds_ii" / "S001-01-t10_01.jpg";
  SKIP_WITHOUT_SAMPLE_DATA(photo);
  GeneratorSetup setup("lfa, sta", "false");
  TemplateGenerator generator;
  initGenerator(generator, {});
  const std::unique_ptr<wtimg::Image> colour(kqioi::IOImageFactory::createFromFile(photo.string()));
  // The descriptor borrows this image. It is declared before the descriptor and so destroyed after
  // it.
  const std::unique_ptr<wtimg::Image> grey(colour->convertToGray(0.212671f, 0.71516f, 0.072169f));
  auto descriptor = faceDescriptor(4242);
  descriptor->setTextureImage(grey.get());
  // setFfp takes over the object, yet the direct sta call below uses the pointer again. That works
  // because no model step runs here and the descriptor keeps these very points.
  auto points = new wtimg::FacialFeaturePoints;
  points->setPoint(1, {170, 295});  // marked (169.5, 295.4) and (273.7, 294.9)
  points->setPoint(5, {274, 295});
  descriptor->setFfp(points);
  // The metadata takes its size from the check result and not from the image, so the photo's size
  // has to be entered here for Python to read it back.
  const_cast<kqegm::VultanQcheckResult*>(descriptor->vultanQcheckResult())->setImageWidth(int(colour->width()));
  const_cast<kqegm::VultanQcheckResult*>(descriptor->vultanQcheckResult())->setImageHeight(int(colour->height()));
  IdRecordImp record;
  generator.createFaceTemplate(*descriptor, record, {});
  const TemplateImp* made = faceTemplate(record, 4242);
  ASSERT_NE(made, nullptr);
  ASSERT_EQ(algorithmsOf(*made), (std::vector<Algorithm>{sta, lfa}));
  const TemplateBlockImp* block = made->getTemplateBlock(lfa);
  EXPECT_GT(block->probeSize(), 0u);
  EXPECT_GT(block->gallerySize(), 0u);
  const TemplateBlockImp* staBlock = made->getTemplateBlock(sta);
  const kqegm::STAEngine staEngine;
  unsigned char *probe = nullptr, *gallery = nullptr;
  unsigned probeSize = 0, gallerySize = 0;
  staEngine.createTemplates(grey.get(), points, probe, probeSize, gallery, gallerySize, true, true);
  const std::unique_ptr<unsigned char[]> ownedProbe(probe), ownedGallery(gallery);
  ASSERT_GT(probeSize, 0u);
  ASSERT_GT(gallerySize, 0u);
  EXPECT_FALSE(staBlock->isSymmetric());
  EXPECT_EQ(probeOf(*staBlock), Bytes(probe, probe + probeSize));
  EXPECT_EQ(galleryOf(*staBlock), Bytes(gallery, gallery + gallerySize));
  EXPECT_EQ(Bytes(staBlock->metaDataPtr(), staBlock->metaDataPtr() + staBlock->metaDataSize()),
            Bytes(block->metaDataPtr(), block->metaDataPtr() + block->metaDataSize()));

  platform::testsupport::TempDir dir;
  const std::string metaFile = dir.path("meta.bin");
  {
    // The inner block closes the stream, so the bytes are on disk before Python opens the file.
    std::ofstream out(metaFile, std::ios::binary);
    out.write(reinterpret_cast<const char*>(block->metaDataPtr()), block->metaDataSize());
  }
  // The first character of the format selects little-endian without padding: 2 + 4 x 2 + 4 = 14
  // bytes, in line with faceMetaData.
  const std::string command = "python3 -c \"import struct,sys; m=open(sys.argv[1],'rb').read(); "
                              "print(len(m), *struct.unpack('<2sHHHHf', m))\" " + metaFile;
  std::string printed;
  // popen collects the command's standard output. If the shell finds no python3, its complaint
  // goes to the error stream, printed stays empty, and the test ends as skipped before the export
  // part.
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, pipe) != nullptr) printed += line;
    ::pclose(pipe);
  }
  if (printed.empty()) GTEST_SKIP() << "python3 not available";
  std::ostringstream expected;
  // b'MD' is how Python prints the two leading bytes. The text stops in front of the quality, so
  // the decimal form of that value is not compared.
  expected << "14 b'MD' 1 1 " << colour->width() << " " << colour->height() << " ";
  EXPECT_EQ(printed.rfind(expected.str(), 0), 0u) << printed;

  KQuint8* buffer = nullptr;
  int size = 0;
  generator.exportToVersion(*made, 1, buffer, size);
  const std::unique_ptr<KQuint8[]> owned(buffer);
  std::istringstream in(std::string(reinterpret_cast<const char*>(buffer), std::size_t(size)));
  TemplateImp back;
  back.read(in);
  ASSERT_EQ(algorithmsOf(back), (std::vector<Algorithm>{sta, lfa}));
  // Reading the older layout back has to give the same bytes for both parts of each block, so the
  // export may rearrange the record but not the template data.
  for (const Algorithm algorithm : {sta, lfa}) {
    EXPECT_EQ(probeOf(*back.getTemplateBlock(algorithm)), probeOf(*made->getTemplateBlock(algorithm))) << algorithm;
    EXPECT_EQ(galleryOf(*back.getTemplateBlock(algorithm)), galleryOf(*made->getTemplateBlock(algorithm)))
        << algorithm;
  }
}

// At debug level 5 every stage writes one timing line, in the fixed order;
// the graph lines only when the script's graph step runs.
TEST_F(TemplateGeneratorTest, TimingLinesAtDebugLevelFive) {
  GeneratorSetup setup("hgmRaw, lfa");
  TemplateGenerator generator;
  initGenerator(generator, {});
  auto descriptor = faceDescriptor();
  IdRecordImp record;
  // The level is a static shared by the whole process, so the old value is kept and put back for
  // the tests that follow.
  const KQuint32 level = kqutl::CorvanaInformation::debugLevelS;
  kqutl::CorvanaInformation::debugLevelS = 5;
  const std::string printed = fixtures::reportOf([&] { generator.createFaceTemplate(*descriptor, record, {}); });
  kqutl::CorvanaInformation::debugLevelS = level;
  std::vector<std::string> labels;
  std::istringstream lines(printed);
  for (std::string line; std::getline(lines, line);) {
    // A line counts if it contains ": " and ends in " s."; other output is passed over. "create
    // CCA block took: 0.01 s." gives "create CCA block took:", with the colon and without the
    // changing number.
    const std::size_t colon = line.find(": ");
    if (colon == std::string::npos || line.size() < 3 || line.substr(line.size() - 3) != " s.") continue;
    labels.push_back(line.substr(0, colon + 1));
  }
  // A stage writes its line even when its algorithm is not held: this generator has hgmRaw and
  // lfa, yet lines for STA, the VFA variants and FMF are expected as well.
  const std::vector<std::string> expected = {
      "HGM feature extraction took:", "create HGMraw block took:", "create HGM block took:",
      "create HGMbyte block took:", "create HGMfloat block took:", "create CCA block took:",
      "create FastHGMraw block took:", "create FastHGM block took:", "HGM based template creation took:",
      "HgmPyr template block creation took:", "STA template block creation took:",
      "VFA template block creation took:", "VFA2 template block creation took:",
      "VFA3 template block creation took:", "LFA template block creation took:",
      "LFA low res template block creation took:", "LFA Ilm template block creation took:",
      "FMF template block creation took:", "face template creation took overall:"};
  EXPECT_EQ(labels, expected) << printed;
}

// Before a successful init, creation and export refuse; a failed init leaves the generator so.
TEST_F(TemplateGeneratorTest, CallsBeforeInitAreRefused) {
  GeneratorSetup setup("lfa", "false");
  TemplateGenerator generator;
  auto descriptor = faceDescriptor();
  IdRecordImp record;
  // Left empty. On an initialised generator this gives "Incoming sample is empty.", so the message
  // expected below shows that the initialisation is checked first.
  TemplateImp source;
  KQuint8* buffer = nullptr;
  int size = 0;
  const auto refusals = [&] {
    unsigned createCode = 0, exportCode = 0;
    EXPECT_EQ(headOf(failureOf([&] { generator.createFaceTemplate(*descriptor, record, {}); }, &createCode)),
              "Object is not Initialized");
    EXPECT_EQ(headOf(failureOf([&] { generator.exportToVersion(source, 1, buffer, size); }, &exportCode)),
              "Object is not Initialized");
    EXPECT_EQ(createCode, 11001u);
    EXPECT_EQ(exportCode, 11001u);
  };
  refusals();
  initGenerator(generator, {lfa});
  // Mode 5 is unknown, so this init fails after the previous one had succeeded. The second round
  // of refusals then shows that a failed init also withdraws the earlier set-up.
  EXPECT_THROW(initGenerator(generator, {lfa}, wtcva::TemplateCreationMode(5)), kqxcp::Exception);
  refusals();
  EXPECT_EQ(record.nBioRecords(), 0u);
}

}  // namespace
