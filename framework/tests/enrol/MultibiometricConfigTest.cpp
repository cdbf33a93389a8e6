// Setting up the multibiometric template generator: sections of the
// template-generation XML file, per-modality initialisation and its failures.
#include "EnrolConfig.h"
#include "EnrolmentFakes.h"
#include "StationScripts.h"

#include "framework/MultibiometricTemplateGenerator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using enroltest::EnrolConfiguration;
using enroltest::Script;
using testing::HasSubstr;
using testing::StartsWith;
using wtcva::MultibiometricTemplateGenerator;

// Returns the message of the kqxcp::Exception that callA throws, so one call lets a test check
// both the text and, through codeA, the error code. codeA is written only after a catch, so
// callers preset their variable. An exception of another type is not caught here and fails the
// test by itself.
std::string thrownBy(const std::function<void()>& callA, unsigned* codeA = nullptr) {
  try {
    callA();
  } catch (const kqxcp::Exception& caught) {
    if (codeA != nullptr) *codeA = caught.errorCode();
    return caught.getMessage();
  }
  return "(nothing thrown)";
}

// The member order matters: the generator's constructor reads the smallest image size from the
// framework configuration, so config has to exist first, and fakeBackends() is given script, so
// that must be built before the generator too.
class MultibiometricConfigTest : public testing::Test {
protected:
  EnrolConfiguration config;
  Script script;
  MultibiometricTemplateGenerator generator{0x1234, enroltest::fakeBackends(script)};
};

// Checked on a generator that has been constructed but not initialised: the size and the id are
// there at once, while locators appear only after an init().
TEST_F(MultibiometricConfigTest, ReadsTheSmallestImageSizeAndKeepsTheEngineId) {
  EXPECT_EQ(32, generator.minImageSize());
  EXPECT_EQ(0x1234u, generator.engineId());
  EXPECT_FALSE(generator.hasIrisLocator());
  EXPECT_EQ(0u, generator.fingerprintLocatorCount());
}

TEST(MultibiometricConfigMissingTest, AMissingSmallestImageSizeFailsConstructionWithTheFacadesCode) {
  gallerytest::ScopedConfiguration config("[TEMPLATE_GENERATION]\nTemplateGenerationXml=x.xml\n");
  Script script;
  // Preset to a value other than the expected 11002, so the check below passes only if the
  // constructor's exception really delivered its code.
  unsigned code = 0;
  const std::string text = thrownBy([&] { MultibiometricTemplateGenerator g(1, enroltest::fakeBackends(script)); }, &code);
  EXPECT_THAT(text, HasSubstr("Key not found: [FACE_FINDING_FRONTAL, minImageSize]"));
  EXPECT_EQ(11002u, code);
}

// A missing or unparsable template generation file is named with the
// setting that points at it, not as a multipass configuration.
TEST(MultibiometricConfigMissingTest, AMissingOrBrokenGenerationFileIsNamed) {
  platform::testsupport::TempDir dir;
  // Only the path is made here; the file is not written yet. The constructor below still succeeds,
  // because the XML file is not needed until init() is called with a section id.
  const std::string file = dir.path("generation.xml");
  gallerytest::ScopedConfiguration config("[FACE_FINDING_FRONTAL]\nminImageSize=32\n[TEMPLATE_GENERATION]\n"
                                          "TemplateGenerationXml=" + file + "\n");
  Script script;
  MultibiometricTemplateGenerator generator(1, enroltest::fakeBackends(script));
  EXPECT_THAT(thrownBy([&] { generator.init("face"); }),
              StartsWith("The template generation file " + file +
                         " does not exist (TEMPLATE_GENERATION/TemplateGenerationXml of the framework configuration)."));
  // The inner element is still open when the outer one closes, so the file exists but is not
  // well-formed. The same generator then reports a different failure, which shows that init()
  // looks at the file again on a later call.
  platform::testsupport::writeFile(file, "<templateGeneration><unclosed></templateGeneration>");
  const std::string broken = thrownBy([&] { generator.init("face"); });
  EXPECT_THAT(broken, StartsWith("The template generation file " + file + " cannot be read as XML"));
  EXPECT_THAT(broken, testing::Not(HasSubstr("multipass")));
}

// The section id alone decides modality and mode: no modality is passed here, yet the iris locator
// and the iris template generator both appear. The creation mode reported afterwards is that of
// the section, and the thread count is 1.
TEST_F(MultibiometricConfigTest, AnIrisSectionSetsUpTheIrisObjectsWhateverItsAlgorithms) {
  generator.init("irisFast");
  EXPECT_TRUE(generator.hasIrisLocator());
  EXPECT_TRUE(generator.hasIrisTemplateGenerator());
  EXPECT_EQ(wtcva::TemplateCreationModeFastC, generator.templateCreationMode());
  EXPECT_EQ(1u, generator.numberOfThreads());
}

// Counts of 1 rule out that the fingerprint set-ups of two sections with the same id are added
// together.
TEST_F(MultibiometricConfigTest, ASectionIdGivenTwiceUsesTheFirst) {
  generator.init("twice");
  EXPECT_EQ(1u, generator.fingerprintLocatorCount());
  EXPECT_EQ(1u, generator.fingerprintGeneratorCount());
  EXPECT_FALSE(generator.hasIrisLocator());
}

// The texts are compared by their beginning, since more can follow the lead. The final check makes
// sure that a run of failed calls has not left an iris locator behind.
TEST_F(MultibiometricConfigTest, SectionFailuresNameWhatIsWrong) {
  struct Case {
    const char* id;
    const char* lead;
  };
  for (const Case& c : {Case{"capital", "Unknown mode for templateCreation: Accurate\n"},
                        Case{"absent", "Unknown template creation section 'absent': "},
                        Case{"empty", "No algorithms specified in section id : empty\n"}}) {
    EXPECT_THAT(thrownBy([&] { generator.init(c.id); }), StartsWith(c.lead)) << c.id;
  }
  // The cast gives the null its pointer type, so it reaches init() as a section id. A null id is
  // refused with a text of its own and is not looked up in the file.
  EXPECT_THAT(thrownBy([&] { generator.init(static_cast<const char*>(nullptr)); }), StartsWith("Empty id given\n"));
  EXPECT_FALSE(generator.hasIrisLocator());
}

TEST_F(MultibiometricConfigTest, SeveralFingerprintThreadsGetOneLocatorAndGeneratorEachWithTheirOwnIds) {
  const wtidy::Algorithm algorithms[] = {wtidy::rqm};
  generator.init(wtidy::fingerprint, wtcva::TemplateCreationModeAccurateC, algorithms, 1, 4, 0.0f);
  EXPECT_EQ(4u, generator.fingerprintLocatorCount());
  EXPECT_EQ(4u, generator.fingerprintGeneratorCount());
  // The set drops repeated ids. If two of the four generators shared an id, it would hold 3 values
  // and the check would fail.
  EXPECT_EQ(4u, std::set<KQuint64>(script.generatorIds.begin(), script.generatorIds.end()).size());
  EXPECT_EQ(4u, generator.numberOfThreads());
}

// init() puts its own lead before the text of the exception it caught but passes the inner error
// code on. The inner exceptions here were thrown without a code, so noCodeC is what arrives.
TEST_F(MultibiometricConfigTest, ModalityInitialisationFailuresAreWrappedAndKeepTheCaughtCode) {
  struct Case {
    wtidy::Modality modality;
    unsigned threads;
    std::string inner;
  };
  const std::vector<Case> cases = {
      {wtidy::face, 2, "unsupported numberOfThreads: 2. Multiple threads supported for only fingerprint."},
      {wtidy::iris, 3, "unsupported numberOfThreads: 3. Multiple threads supported for only fingerprint."},
      {static_cast<wtidy::Modality>(7), 1, "unsupported modality: "},
  };
  for (const Case& c : cases) {
    unsigned code = 0;
    const std::string text = thrownBy(
        [&] { generator.init(c.modality, wtcva::TemplateCreationModeAccurateC, nullptr, 0, c.threads, 0.0f); }, &code);
    EXPECT_THAT(text, StartsWith("exception caught\nkqxcp caught: " + c.inner)) << c.inner;
    EXPECT_EQ(kqxcp::Exception::noCodeC, code);
  }
  // A refused thread count changes nothing.
  generator.init(wtidy::fingerprint, wtcva::TemplateCreationModeAccurateC, nullptr, 0, 3, 0.0f);
  // The fingerprint set-up above left 3 threads. The refused face call asks for 2, so a count
  // stored before the check would show up as 2 in the next line.
  EXPECT_ANY_THROW(generator.init(wtidy::face, wtcva::TemplateCreationModeAccurateC, nullptr, 0, 2, 0.0f));
  EXPECT_EQ(3u, generator.numberOfThreads());
}

// Counterpart to the failures without a code: here the caught exception carries code 7, and the
// wrapping keeps that number as well as the inner text.
TEST_F(MultibiometricConfigTest, AFailingLocatorInitialisationIsWrappedWithItsCode) {
  unsigned code = 0;
  const std::string text = thrownBy(
      [&] { generator.init(wtidy::fingerprint, wtcva::TemplateCreationModeFastC, nullptr, 0, 1, 0.0f); }, &code);
  EXPECT_THAT(text, StartsWith("exception caught\nkqxcp caught: TemplateCreationModeFastC not supported."));
  EXPECT_EQ(7u, code);
}

// The thread count follows the latest init(), not the number of locators held: after two
// fingerprint threads and then one iris thread it is 1, while both fingerprint locators are still
// there.
TEST_F(MultibiometricConfigTest, IrisAfterFingerprintKeepsTheFingerprintObjects) {
  generator.init(wtidy::fingerprint, wtcva::TemplateCreationModeAccurateC, nullptr, 0, 2, 0.0f);
  generator.init(wtidy::iris, wtcva::TemplateCreationModeAccurateC, nullptr, 0, 1, 0.0f);
  EXPECT_EQ(2u, generator.fingerprintLocatorCount());
  EXPECT_TRUE(generator.hasIrisLocator());
  EXPECT_EQ(1u, generator.numberOfThreads());
}

// getEyeLocatorPtr() throws when there is no eye locator instead of returning null. Asking again
// after the failed init() shows that a half-finished face set-up leaves no locator behind.
TEST_F(MultibiometricConfigTest, FaceSetUpNeedsTheEyeLocatorsConfiguration) {
  EXPECT_THAT(thrownBy([&] { generator.getEyeLocatorPtr(); }), StartsWith("inner eyeLocatorPtrM is NULL"));
  // The eye locator's block has no script here.
  EXPECT_THAT(thrownBy([&] { generator.init("faceSection"); }),
              StartsWith("exception caught\nkqxcp caught: Failed to initialize Template Generation."));
  EXPECT_THAT(thrownBy([&] { generator.getEyeLocatorPtr(); }), StartsWith("inner eyeLocatorPtrM is NULL"));
}

}  // namespace

namespace {

// The station's eye-locator and face template scripts with the framework's
// own locator and generator: face set-up from an XML section and from
// arguments in the three modes. The "dorn" detector leaves the process's
// shared tevlib detector to the eye locator tests.
TEST(MultibiometricFaceSetUp, StationScriptsSetUpByXmlAndByArguments) {
  platform::testsupport::TempDir dir;
  const std::string scripts = enroltest::stationScriptsDir();
  platform::testsupport::writeFile(dir.path("generation.xml"),
                                   "<config><templateCreation id=\"faceLfa\" mode=\"accurate\" modality=\"face\">"
                                   "<init algorithm=\"lfa\"/><init algorithm=\"hgmRaw\"/></templateCreation></config>\n");
  gallerytest::ScopedConfiguration config(
      "[FACE_FINDING_FRONTAL]\nminImageSize=32\nXmlFile=" + scripts + "/eyeLocator.xml\nXmlFile_fast=" + scripts +
      "/eyeLocator.xml\nFaceDetector=dorn\n"
      "useObjectGrabber=false\nuseDetectionConfidence=false\ntryOgDetectionConfidenceThreshold=4\n"
      "minDetectionConfidenceThreshold=1\n"
      "[TEMPLATE_GENERATION]\nTemplateGenerationXml=" + dir.path("generation.xml") + "\nXmlFile=" + scripts +
      "/faceTemplate.xml\nXmlFile_fast=" + scripts + "/faceTemplate_fast.xml\nXmlFile_3dIlm=" + scripts +
      "/faceTemplate_3dIlm.xml\nlfaUsesIlmEyepos=true\ndefaultFaceAlgorithms=lfa\nLfaIlmStoredBasisFile=\n"
      "[TEMPLATE_MATCHING_MULTIPASS]\nlfaNofBits=8\nlfaBlurNorm=0\n");
  // Built without a backends argument, unlike the fixture's generator, so no fakes take part in
  // this test.
  MultibiometricTemplateGenerator generator(0x8400);
  // Comparing with the placeholder text instead of using a plain no-throw check puts the
  // exception's message into the failure output.
  EXPECT_EQ(thrownBy([&] { generator.init("faceLfa"); }), "(nothing thrown)");
  EXPECT_NE(generator.getEyeLocatorPtr(), nullptr);
  const wtidy::Algorithm algorithms[] = {wtidy::hgmRaw, wtidy::lfa};
  // The same generator is set up again for each mode, so this also covers replacing an existing
  // face set-up.
  for (const auto mode : {wtcva::TemplateCreationModeAccurateC, wtcva::TemplateCreationModeFastC,
                          wtcva::TemplateCreationModeAlignedFaceImageC})
    EXPECT_EQ(thrownBy([&] { generator.init(wtidy::face, mode, algorithms, 2, 1, 1.0f); }), "(nothing thrown)")
        << mode;
  // VFA without its model files in the configuration is refused at set-up, wrapped.
  const wtidy::Algorithm withVfa[] = {wtidy::hgmRaw, wtidy::vfa};
  EXPECT_THAT(thrownBy([&] { generator.init(wtidy::face, wtcva::TemplateCreationModeAccurateC, withVfa, 2, 1, 0.0f); }),
              HasSubstr("vfaSubSpaceDataFilenameLfa"));
  const wtidy::Algorithm withSta[] = {wtidy::hgmRaw, wtidy::sta};
  // Runs after the refused set-up, so it also shows that a failed init() does not stop the
  // generator from being initialised again.
  EXPECT_EQ(thrownBy([&] { generator.init(wtidy::face, wtcva::TemplateCreationModeAccurateC, withSta, 2, 1, 0.0f); }),
            "(nothing thrown)");
}

}  // namespace
