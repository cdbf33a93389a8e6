// The whole enrolment road through the C interface: rendered eyes of several
// persons become records with the template creator, the records go into a
// matcher over a disk gallery, the matcher restarts with recovery, and a
// probe made by the template creator finds its person.
#include "BridgeTestSupport.h"
#include "CorvanaBridge.h"
#include "DiskGalleryConfig.h"
#include "EyeRenders.h"
#include "GalleryFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace enrolroad {

constexpr int irisC = 3;
constexpr int irisLeftC = 200;
constexpr int creationGalleryC = 1;
constexpr int creationProbeC = 2;
constexpr unsigned personsC = 5;
// Mates score above 0.9; the synthetic eyes' textures are alike enough that
// a stranger may reach about 0.55.
constexpr float marginC = 0.3f;

using bridgetest::Candidate;
using bridgetest::candidatesOf;
using bridgetest::lastError;

// One configuration for template creation and for the matcher: left-eye
// templates in memory and in storage "irisStore" on disk, pipeline "iris".
// The other tests' configuration comes back afterwards.
class EnrolmentRoadSetup {
 public:
  EnrolmentRoadSetup() {
    const std::string xml = files.path("multipass.xml");
    const std::string storage = files.path("storage.xml");
    const std::string generation = files.path("generation.xml");
    platform::testsupport::writeFile(xml, gallerytest::leftEyePipelineXml());
    platform::testsupport::writeFile(storage, gallerytest::leftEyeMemoryAndDiskStorage(200, "unused"));
    platform::testsupport::writeFile(generation,
                                     "<config><templateCreation id=\"irisSection\" mode=\"accurate\" modality=\"iris\">"
                                     "<init algorithm=\"cldIrisHalvekSdk\"/></templateCreation></config>\n");
    gallery = std::make_unique<gallerytest::GalleryConfiguration>(
        60, 16, 8,
        "XmlFile=" + xml + "\nTemplateStorageXml=" + storage + "\nmaxAlgorithmMatchCount=10\n" +
            gallerytest::diskGalleryLines() + "[FACE_FINDING_FRONTAL]\nminImageSize=32\n[TEMPLATE_GENERATION]\n" +
            "TemplateGenerationXml=" + generation + "\n");
  }
  ~EnrolmentRoadSetup() {
    gallery.reset();
    bridgetest::useImageConfiguration();
  }
  std::string folder() const { return files.path("gallery"); }

  platform::testsupport::TempDir files;
  std::unique_ptr<gallerytest::GalleryConfiguration> gallery;
};

// One rendering of a person's left eye as an image collection entry.
struct EyeShot {
  uint32_t seed;
  double turn;
  double shiftX;
  double shiftY;
};

class EnrolmentRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    handlesBefore = cvbGetObjectInformation(0);
    setup = std::make_unique<EnrolmentRoadSetup>();
    creator = cvbCreateTemplateCreator();
    ASSERT_TRUE(cvbTemplateCreatorInit(creator, irisC, 1, nullptr, 0, 1)) << lastError(creator).second;
  }
  void TearDown() override {
    cvbDestroyVerifier(&verifier);
    cvbDestroyResultList(&results);
    cvbDestroyTemplateMatcher(&matcher);
    for (CvbIdRecordHandle& record : enrolled) cvbDestroyIdRecord(&record);
    for (CvbIdRecordHandle& record : probes) cvbDestroyIdRecord(&record);
    cvbDestroyTemplateCreator(&creator);
    setup.reset();
    EXPECT_EQ(std::string(cvbGetObjectInformation(0)), handlesBefore) << "handles left behind";
  }

  // A record of identityA's eye made by the template creator from the given
  // shots; several go through best-shot analysis, as the matcher takes one
  // template per eye.
  CvbIdRecordHandle create(uint32_t identityA, const std::vector<EyeShot>& shotsA, int creationTypeA,
                           uint64_t personA, uint64_t transactionA) {
    CvbImageCollectionHandle collection = cvbCreateImageCollection();
    for (std::size_t i = 0; i < shotsA.size(); ++i) {
      const EyeShot& shot = shotsA[i];
      const std::vector<uint8_t> pixels =
          enroltest::renderEyePixels(identityA, shot.seed, shot.turn, 40.0, shot.shiftX, shot.shiftY);
      CvbImageHandle image = cvbCreateImage();
      EXPECT_TRUE(cvbImageLoadRaw(image, pixels.data(), int(enroltest::eyeWidthC), int(enroltest::eyeHeightC), 0, 0))
          << lastError(image).second;
      CvbImageDescriptorHandle descriptor = cvbCreateImageDescriptor();
      cvbImageDescriptorSetModality(descriptor, irisC);
      cvbImageDescriptorSetInstance(descriptor, irisLeftC);
      EXPECT_TRUE(cvbImageCollectionAddImage(collection, transactionA * 10 + i, &image, &descriptor))
          << lastError(collection).second;
    }
    CvbIdRecordHandle record = cvbCreateIdRecord();
    const auto createTemplates =
        shotsA.size() > 1 ? cvbTemplateCreatorCreateTemplatesBestShot : cvbTemplateCreatorCreateTemplates;
    EXPECT_TRUE(createTemplates(creator, collection, creationTypeA, record, personA, transactionA))
        << lastError(creator).second;
    int samples = 0;
    EXPECT_TRUE(cvbIdRecordGetNumberOfSamples(record, irisC, irisLeftC, &samples));
    EXPECT_EQ(samples, 1);
    cvbDestroyImageCollection(&collection);
    return record;
  }

  CvbTemplateMatcherHandle openMatcher(uint8_t recoverA) {
    CvbTemplateMatcherHandle made = cvbCreateTemplateMatcher();
    EXPECT_TRUE(cvbTemplateMatcherInit(made, "irisGallery", setup->folder().c_str(), recoverA))
        << lastError(made).second;
    EXPECT_TRUE(cvbTemplateMatcherAddMatchingPipeline(made, "iris")) << lastError(made).second;
    return made;
  }

  std::string handlesBefore;
  std::unique_ptr<EnrolmentRoadSetup> setup;
  CvbTemplateCreatorHandle creator = nullptr;
  CvbTemplateMatcherHandle matcher = nullptr;
  CvbResultListHandle results = nullptr;
  CvbVerifierHandle verifier = nullptr;
  std::vector<CvbIdRecordHandle> enrolled;
  std::vector<CvbIdRecordHandle> probes;
};


TEST_F(EnrolmentRoadTest, IrisProbeFindsItsPersonAfterARestartAndVerificationAgrees) {
  // Persons 100.. with two renderings each of eye identity 21..; records of
  // gallery templates.
  for (unsigned k = 0; k < personsC; ++k) {
    enrolled.push_back(create(21 + k, {{1 + 2 * k, 0.0, 0, 0}, {2 + 2 * k, 0.03, 2, -1}}, creationGalleryC, 100 + k,
                              500 + k));
  }
  matcher = openMatcher(0);
  for (CvbIdRecordHandle record : enrolled) {
    ASSERT_TRUE(cvbTemplateMatcherAdd(matcher, record, nullptr)) << lastError(matcher).second;
  }
  ASSERT_TRUE(cvbDestroyTemplateMatcher(&matcher));
  matcher = openMatcher(1);
  unsigned count = 0;
  ASSERT_TRUE(cvbTemplateMatcherGetNumberOfIdRecords(matcher, &count));
  EXPECT_EQ(count, personsC);

  results = cvbCreateResultList();
  verifier = cvbCreateVerifier();
  ASSERT_TRUE(cvbVerifierInit(verifier, "iris")) << lastError(verifier).second;
  for (unsigned k = 0; k < personsC; ++k) {
    SCOPED_TRACE("person " + std::to_string(100 + k));
    // Another rendering: other noise, moved in the frame, turned by less than
    // the rotation search covers from either enrolment shot.
    probes.push_back(create(21 + k, {{90 + k, 0.015, 7, -5}}, creationProbeC, 9000 + k, 9500 + k));
    ASSERT_TRUE(cvbTemplateMatcherIdentify(matcher, probes.back(), nullptr, results, 0)) << lastError(matcher).second;
    const std::vector<Candidate> found = candidatesOf(results);
    const Candidate first = found.empty() ? Candidate{0, -1} : found[0];
    EXPECT_EQ(first.person, 100 + k);
    EXPECT_GT(first.score, 0.9f);
    for (std::size_t i = 1; i < found.size(); ++i) EXPECT_LT(found[i].score, first.score - marginC);

    // 1:1 against every enrolled record: the mate's score is the
    // identification's, every other person's clearly below.
    for (unsigned other = 0; other < personsC; ++other) {
      ASSERT_TRUE(cvbVerifierVerify(verifier, probes.back(), enrolled[other], results)) << lastError(verifier).second;
      const std::vector<Candidate> one = candidatesOf(results);
      ASSERT_EQ(one.size(), 1u);
      EXPECT_EQ(one[0].person, 100 + other);
      if (other == k) {
        EXPECT_FLOAT_EQ(one[0].score, first.score);
      } else {
        EXPECT_LT(one[0].score, first.score - marginC);
      }
    }
  }
}

}  // namespace enrolroad

namespace enrolroad {

// Probes rendered turned by 3, 5 and 8 degrees either way, inside the
// rotation search of 3 code units (8.4 degrees): each finds its person first.
TEST_F(EnrolmentRoadTest, TurnedProbesFindTheirPerson) {
  constexpr unsigned personsC = 3;
  constexpr double degreeC = 3.14159265358979323846 / 180.0;
  for (unsigned k = 0; k < personsC; ++k) {
    enrolled.push_back(create(31 + k, {{1 + 2 * k, 0.0, 0, 0}, {2 + 2 * k, 0.0, 2, -1}}, creationGalleryC, 200 + k,
                              600 + k));
  }
  matcher = openMatcher(0);
  for (CvbIdRecordHandle record : enrolled) {
    ASSERT_TRUE(cvbTemplateMatcherAdd(matcher, record, nullptr)) << lastError(matcher).second;
  }
  results = cvbCreateResultList();
  uint32_t seed = 300;
  for (unsigned k = 0; k < personsC; ++k) {
    for (const double degrees : {-8.0, -5.0, -3.0, 3.0, 5.0, 8.0}) {
      SCOPED_TRACE("person " + std::to_string(200 + k) + ", turned " + std::to_string(degrees) + " degrees");
      probes.push_back(create(31 + k, {{seed++, degrees * degreeC, 3, 2}}, creationProbeC, 9000 + seed, 9500 + seed));
      ASSERT_TRUE(cvbTemplateMatcherIdentify(matcher, probes.back(), nullptr, results, 0)) << lastError(matcher).second;
      const std::vector<Candidate> found = candidatesOf(results);
      ASSERT_FALSE(found.empty());
      EXPECT_EQ(found[0].person, 200 + k);
      EXPECT_GT(found[0].score, 0.9f);
    }
  }
}

}  // namespace enrolroad
