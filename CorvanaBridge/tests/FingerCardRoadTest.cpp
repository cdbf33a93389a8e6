// The finger road through the C interface on the sample card with no finger
// module registered: the template creator makes rpb, rqf and rqm blocks of
// the rolled prints and the plain impressions, the rolled prints go into a
// matcher, and each plain impression identifies among the rolled prints
// through each RqF stage alone (rqf, rqf360, rqfi) and through a pipeline of
// the three; the verifier scores every plain and rolled pair as
// identification does. Images without a fingerprint and unusable
// resolutions make no templates.
#include "BridgeTestSupport.h"
#include "CorvanaBridge.h"
#include "CvaFinger/CldFinger.h"
#include "FingerCardPrints.h"
#include "GalleryFixture.h"
#include "platform/common/CrtRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using bridgetest::Candidate;
using bridgetest::candidatesOf;
using bridgetest::lastError;

constexpr int fingerprintC = 2;
constexpr int nonlivePlainC = 2;
constexpr int nonliveRolledC = 3;
constexpr int rpbC = 150, rqfC = 151, rqmC = 152;
constexpr int galleryAndProbeC = 3;
// Every print goes under one finger position, so that one stage compares a
// plain impression with all the rolled prints.
constexpr int instanceC = 102;
constexpr const char* instanceTextC = "fingerRightIndex";
constexpr uint64_t rolledPersonC = 1, plainPersonC = 1000;

// A pipeline per RqF stage, one running the three in turn, and the rqm stage
// on eight threads over the same prepared gallery entries.
struct Pipeline {
  const char* name;
  std::vector<const char*> stages;
  int missedOfTen;  // fingers whose mate is not first on the whole card, measured
  int threads = 1;
};
const Pipeline pipelinesC[] = {{"rqm", {"rqm"}, 0},
                               {"rqmThreads", {"rqm"}, 0, 8},
                               {"rqf", {"rqf"}, 2},
                               {"rqf360", {"rqf360"}, 0},
                               {"rqfi", {"rqfi"}, 0},
                               {"rqfStages", {"rqf", "rqf360", "rqfi"}, 0}};

std::string pipelineXml() {
  std::string xml = "<config>";
  for (const Pipeline& pipeline : pipelinesC) {
    xml.append("<multipass id=\"").append(pipeline.name).append("\"><common processing=\"sequential\"/>");
    for (const char* stage : pipeline.stages) {
      xml.append("<stage modality=\"fingerprint\" instance=\"").append(instanceTextC);
      xml.append("\" algorithm=\"").append(stage);
      xml.append("\" filterScore=\"false\" globalWeight=\"1\" resultLengthMax=\"10\" resultLengthMin=\"10\" ");
      xml.append("nThreads=\"");
      xml.append(std::to_string(pipeline.threads));
      xml.append("\" resultLengthLocalPercent=\"0\" resultLengthGlobalPercent=\"0\" useNormalization=\"false\" "
                 "isRequired=\"true\"/>");
    }
    xml.append("</multipass>");
  }
  return xml.append("</config>");
}

// Template creation and matching in one configuration: RqF galleries in
// memory, scores mapped as they are. The bridge tests' configuration comes
// back afterwards.
class FingerCardSetup {
 public:
  FingerCardSetup() {
    const std::string mapping = files.path("identity.txt");
    platform::testsupport::writeFile(mapping, "0 0 1\n1000 1000 1\n");
    const std::string xml = files.path("multipass.xml");
    platform::testsupport::writeFile(xml, pipelineXml());
    const std::string storage = files.path("storage.xml");
    platform::testsupport::writeFile(storage, std::string("<storages><storage id=\"fingerGallery\" "
                                                          "reserveNumberOfTemplates=\"20\" folder=\"g\">"
                                                          "<memory modality=\"fingerprint\" instance=\"") +
                                                  instanceTextC + "\" algorithm=\"rqf\"/><memory modality=\"fingerprint\" instance=\"" +
                                                  instanceTextC + "\" algorithm=\"rqm\"/></storage></storages>");
    const std::string quality = files.path("finger-quality.ini");
    platform::testsupport::writeFile(quality, "[Thresholds]\n");
    gallery = std::make_unique<gallerytest::GalleryConfiguration>(
        60, 16, 8,
        "XmlFile=" + xml + "\nTemplateStorageXml=" + storage +
            "\nuseThreadAffinity=false\nmaxAlgorithmMatchCount=10\nmaxRqfMatchCount=10\nmaxRqf360MatchCount=10\n"
            "maxRqfiMatchCount=10\nmaxRqmMatchCount=10\nmaxMemoryChunkSize=1048576\nRqF_logFarScoreMappingFile=" +
            mapping + "\nRqF360_logFarScoreMappingFile=" + mapping +
            "\nrqfUseAngleEstimation=true\ndefaultAngleTolerance=300\nangleConfidenceThreshold=7\n"
            "fingerDisplaceMentSetting=5\nrpvTorqvWeight=0.3\nfvaImprovedMatching=true\n"
            "[MATCHING_DECORATOR_DEFINITION]\nrpb=fingerRightIndex\nrpv=fingerRightIndex\nrqv=fingerRightIndex\n"
            "fva=fingerRightIndex\nuseRpbClassifierAsMissingMask=false\nRpbClassifierAsMissingMaskConfidence=0.5\n"
            "[MATCHING_DECORATOR_SIZE]\nrqm=4096\nrqf=4096\nrpb=8\nrpv=16\nrqv=16\nfva=16\n"
            "[TEMPLATE_MATCHING]\nFingerRpbClassifyThreshold=0.25\n[FACE_FINDING_FRONTAL]\nminImageSize=32\n"
            "[FINGERPRINT_TEMPLATE_GENERATION]\nQualityIniFile=" +
            quality + "\n" + bridgetest::fingerGenerationKeys());
  }
  ~FingerCardSetup() {
    gallery.reset();
    bridgetest::useImageConfiguration();
  }
  std::string folder() const { return files.path("gallery"); }

  platform::testsupport::TempDir files;
  std::unique_ptr<gallerytest::GalleryConfiguration> gallery;
};

class FingerCardRoadTest : public testing::Test {
 protected:
  void TearDown() override {
    cvbDestroyResultList(&results);
    cvbDestroyTemplateMatcher(&matcher);
    for (CvbIdRecordHandle& record : rolled) cvbDestroyIdRecord(&record);
    for (CvbIdRecordHandle& record : plain) cvbDestroyIdRecord(&record);
    cvbDestroyTemplateCreator(&creator);
  }

  // The card's configuration, no finger module registered, and the creator
  // ready for rpb, rqf and rqm blocks.
  std::unique_ptr<FingerCardSetup> readyCreator() {
    auto setup = std::make_unique<FingerCardSetup>();
    wtfpt::registerFingerModule(nullptr);
    const int algorithms[] = {rpbC, rqfC, rqmC};
    EXPECT_TRUE(cvbTemplateCreatorInit(creator, fingerprintC, 1, algorithms, 3, 1)) << lastError(creator).second;
    return setup;
  }

  // A record of one print (gallery and probe blocks) made by the template
  // creator; the print's three blocks are checked.
  CvbIdRecordHandle create(const fingercard::Grey& printA, int impressionA, uint64_t personA) {
    CvbImageHandle image = cvbCreateImage();
    EXPECT_TRUE(cvbImageLoadRaw(image, printA.pixels.data(), int(printA.width), int(printA.height), 0, 0))
        << lastError(image).second;
    CvbImageDescriptorHandle descriptor = cvbCreateImageDescriptor();
    cvbImageDescriptorSetModality(descriptor, fingerprintC);
    cvbImageDescriptorSetInstance(descriptor, instanceC);
    cvbImageDescriptorSetImpressionType(descriptor, impressionA);
    cvbImageDescriptorSetDPI(descriptor, 500);
    CvbImageCollectionHandle collection = cvbCreateImageCollection();
    EXPECT_TRUE(cvbImageCollectionAddImage(collection, personA, &image, &descriptor)) << lastError(collection).second;
    CvbIdRecordHandle record = cvbCreateIdRecord();
    EXPECT_TRUE(cvbTemplateCreatorCreateTemplates(creator, collection, galleryAndProbeC, record, personA, personA))
        << lastError(creator).second;
    cvbDestroyImageCollection(&collection);
    for (int algorithm : {rpbC, rqfC, rqmC}) {
      for (int type : {1, 2}) {  // gallery, probe
        CvbBlobHandle blob = cvbCreateBlob();
        EXPECT_TRUE(cvbIdRecordGetRawTemplateBlock(record, fingerprintC, instanceC, personA, algorithm, type, &blob))
            << "algorithm " << algorithm << " type " << type << ": " << lastError(record).second;
        const std::string bytes = bridgetest::blobBytes(blob);
        if (algorithm == rpbC) {
          EXPECT_EQ(bytes.size(), 2u) << "rpb type " << type;
        } else {
          EXPECT_GT(bytes.size(), 100u) << "algorithm " << algorithm << " type " << type;
        }
        if (algorithm == rqfC && bytes.size() > 2) {
          EXPECT_EQ((std::uint8_t(bytes[0]) & 0x08) != 0, type == 2) << "the probe bit of the RqF header";
        }
        cvbDestroyBlob(&blob);
      }
    }
    return record;
  }

  CvbTemplateCreatorHandle creator = cvbCreateTemplateCreator();
  CvbTemplateMatcherHandle matcher = nullptr;
  CvbResultListHandle results = cvbCreateResultList();
  std::vector<CvbIdRecordHandle> rolled, plain;
};

// Mates first through every pipeline on the whole card but for the aligned
// rqf stage alone, which searches no rotation and misses fingers 2 and 10
// (slap cuts). The verifier under each pipeline gives every plain and rolled
// pair the score identification gave it, and under rqf360 every plain
// impression's genuine pair scores above all its impostor pairs (on the
// whole card the lowest genuine pair, 3.25 of the little finger, lies below
// the highest impostor pair, 4.89 against the middle finger's plain). Prints
// each probe's genuine and highest impostor score; FINGER7_CARD_FINGERS=10
// takes the whole card.
TEST_F(FingerCardRoadTest, PlainImpressionsFindTheirRolledMatesAndTheVerifierAgrees) {
  REQUIRE_CARD();
  const std::unique_ptr<FingerCardSetup> setup = readyCreator();
  if (HasFailure()) return;
  for (int f : card.fingers) {
    SCOPED_TRACE("finger " + std::to_string(f + 1));
    rolled.push_back(create(card.rolled[f], nonliveRolledC, rolledPersonC + f));
    plain.push_back(create(card.plain[f], nonlivePlainC, plainPersonC + f));
  }
  if (HasFailure()) return;

  const int fingers = int(card.fingers.size());
  for (const Pipeline& pipeline : pipelinesC) {
    const char* stage = pipeline.name;
    SCOPED_TRACE(stage);
    matcher = cvbCreateTemplateMatcher();
    ASSERT_TRUE(cvbTemplateMatcherInit(matcher, "fingerGallery", setup->folder().c_str(), 0))
        << lastError(matcher).second;
    ASSERT_TRUE(cvbTemplateMatcherAddMatchingPipeline(matcher, stage)) << lastError(matcher).second;
    for (CvbIdRecordHandle record : rolled) {
      ASSERT_TRUE(cvbTemplateMatcherAdd(matcher, record, nullptr)) << lastError(matcher).second;
    }
    CvbVerifierHandle verifier = cvbCreateVerifier();
    ASSERT_TRUE(cvbVerifierInit(verifier, stage)) << lastError(verifier).second;
    int first = 0;
    float lowestGenuine = 1e9f, highestImpostor = -1e9f;
    for (int p = 0; p < fingers; ++p) {
      const uint64_t mate = rolledPersonC + uint64_t(card.fingers[std::size_t(p)]);
      ASSERT_TRUE(cvbTemplateMatcherIdentify(matcher, plain[std::size_t(p)], nullptr, results, 0))
          << lastError(matcher).second;
      const std::vector<Candidate> found = candidatesOf(results);
      ASSERT_EQ(found.size(), std::size_t(fingers)) << "every rolled print is listed";
      if (found.front().person == mate) ++first;
      float genuine = -1.0f, impostor = -1.0f;
      for (const Candidate& candidate : found) {
        if (candidate.person == mate) genuine = candidate.score;
        else impostor = std::max(impostor, candidate.score);
      }
      lowestGenuine = std::min(lowestGenuine, genuine);
      highestImpostor = std::max(highestImpostor, impostor);
      std::printf("%-9s finger %2d: genuine %8.2f, highest impostor %8.2f, first %s\n", stage,
                  card.fingers[std::size_t(p)] + 1, double(genuine), double(impostor),
                  found.front().person == mate ? "mate" : "other");
      float verifiedGenuine = -1.0f, verifiedImpostor = -1e9f;
      for (int r = 0; r < fingers; ++r) {
        const uint64_t person = rolledPersonC + uint64_t(card.fingers[std::size_t(r)]);
        CvbResultListHandle verified = cvbCreateResultList();
        ASSERT_TRUE(cvbVerifierVerify(verifier, plain[std::size_t(p)], rolled[std::size_t(r)], verified))
            << lastError(verifier).second;
        const std::vector<Candidate> one = candidatesOf(verified);
        cvbDestroyResultList(&verified);
        ASSERT_EQ(one.size(), 1u);
        EXPECT_EQ(one.front().person, person);
        const auto listed = std::find_if(found.begin(), found.end(),
                                         [&](const Candidate& candidateA) { return candidateA.person == person; });
        ASSERT_NE(listed, found.end());
        EXPECT_NEAR(one.front().score, listed->score, 1e-4f * std::max(1.0f, std::abs(listed->score)))
            << "plain " << card.fingers[std::size_t(p)] + 1 << " against rolled " << card.fingers[std::size_t(r)] + 1;
        if (r == p) verifiedGenuine = one.front().score;
        else verifiedImpostor = std::max(verifiedImpostor, one.front().score);
      }
      if (std::string(stage) == "rqf360") {
        EXPECT_GT(verifiedGenuine, verifiedImpostor) << "rqf360 verifier, plain " << card.fingers[std::size_t(p)] + 1;
      }
    }
    std::printf("%-9s mates first %d/%d, lowest genuine %.2f, highest impostor %.2f\n", stage, first, fingers,
                double(lowestGenuine), double(highestImpostor));
    EXPECT_EQ(first, fingers - (fingers == 10 ? pipeline.missedOfTen : 0));
    ASSERT_TRUE(cvbDestroyVerifier(&verifier));
    ASSERT_TRUE(cvbDestroyTemplateMatcher(&matcher));
  }
}

// The print turned by degrees about its centre (bilinear, white fill) in a
// frame that holds all of it.
fingercard::Grey turned(const fingercard::Grey& printA, double degreesA) {
  const double r = degreesA * 3.14159265358979323846 / 180.0, c = std::cos(r), s = std::sin(r);
  const double w = printA.width, h = printA.height;
  fingercard::Grey out{unsigned(std::ceil(std::abs(w * c) + std::abs(h * s))),
                       unsigned(std::ceil(std::abs(w * s) + std::abs(h * c))), {}};
  out.pixels.assign(std::size_t(out.width) * out.height, 255);
  const double cx = (w - 1) / 2, cy = (h - 1) / 2, ox = (out.width - 1) / 2.0, oy = (out.height - 1) / 2.0;
  auto at = [&](int xA, int yA) -> double {
    if (xA < 0 || yA < 0 || xA >= int(printA.width) || yA >= int(printA.height)) return 255.0;
    return printA.pixels[std::size_t(yA) * printA.width + std::size_t(xA)];
  };
  for (unsigned y = 0; y < out.height; ++y)
    for (unsigned x = 0; x < out.width; ++x) {
      const double sx = c * (x - ox) + s * (y - oy) + cx, sy = -s * (x - ox) + c * (y - oy) + cy;
      const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
      const double ax = sx - x0, ay = sy - y0;
      out.pixels[std::size_t(y) * out.width + x] = std::uint8_t(std::lround(
          (1 - ay) * ((1 - ax) * at(x0, y0) + ax * at(x0 + 1, y0)) + ay * ((1 - ax) * at(x0, y0 + 1) + ax * at(x0 + 1, y0 + 1))));
    }
  return out;
}

// The plain impressions turned by 30 degrees either way, with no angle
// estimate, identify among the rolled prints. The stages that search the
// rotation (rqm, rqf360, rqfi) put the mates first, but for the misses
// measured on the whole card. The aligned rqf stage searches no rotation:
// it compares the probe sample that the templates' angle offsets choose,
// and with the shipped confidence threshold (7, above any offset's
// confidence) that is the unturned one, so it holds only the turns that
// the prints' own tilt brings within its direction window (on the whole
// card 7 mates first at +30 degrees, 2 at -30); its figure is printed.
// Prints each probe's genuine and highest impostor score;
// FINGER7_CARD_FINGERS=10 takes the whole card.
TEST_F(FingerCardRoadTest, PlainImpressionsTurnedBy30DegreesFindTheirMatesWhereTheStageSearchesRotation) {
  REQUIRE_CARD();
  const std::unique_ptr<FingerCardSetup> setup = readyCreator();
  if (HasFailure()) return;
  for (int f : card.fingers) rolled.push_back(create(card.rolled[f], nonliveRolledC, rolledPersonC + f));
  const int fingers = int(card.fingers.size());
  struct Stage {
    const char* name;
    bool searchesRotation;
    int missedOfTen[2];  // at +30 and at -30 degrees, measured
  };
  const Stage stages[] = {{"rqm", true, {1, 2}}, {"rqf360", true, {0, 1}}, {"rqfi", true, {0, 2}}, {"rqf", false, {}}};
  for (const int turn : {0, 1}) {
    const double degrees = turn == 0 ? 30.0 : -30.0;
    SCOPED_TRACE(degrees);
    for (CvbIdRecordHandle& record : plain) cvbDestroyIdRecord(&record);
    plain.clear();
    for (int f : card.fingers) plain.push_back(create(turned(card.plain[f], degrees), nonlivePlainC, plainPersonC + f));
    for (const Stage& stage : stages) {
      SCOPED_TRACE(stage.name);
      matcher = cvbCreateTemplateMatcher();
      ASSERT_TRUE(cvbTemplateMatcherInit(matcher, "fingerGallery", setup->folder().c_str(), 0))
          << lastError(matcher).second;
      ASSERT_TRUE(cvbTemplateMatcherAddMatchingPipeline(matcher, stage.name)) << lastError(matcher).second;
      for (CvbIdRecordHandle record : rolled) ASSERT_TRUE(cvbTemplateMatcherAdd(matcher, record, nullptr));
      int first = 0;
      for (int p = 0; p < fingers; ++p) {
        ASSERT_TRUE(cvbTemplateMatcherIdentify(matcher, plain[std::size_t(p)], nullptr, results, 0))
            << lastError(matcher).second;
        const std::vector<Candidate> found = candidatesOf(results);
        ASSERT_FALSE(found.empty());
        const uint64_t mate = rolledPersonC + uint64_t(card.fingers[std::size_t(p)]);
        first += found.front().person == mate;
        float genuine = -1.0f, impostor = -1.0f;
        for (const Candidate& candidate : found) {
          float& kept = candidate.person == mate ? genuine : impostor;
          kept = std::max(kept, candidate.score);
        }
        std::printf("turned %+3.0f degrees, %-7s finger %2d: genuine %8.2f, highest impostor %8.2f\n", degrees,
                    stage.name, card.fingers[std::size_t(p)] + 1, double(genuine), double(impostor));
      }
      std::printf("turned %+3.0f degrees, %-7s mates first %d/%d\n", degrees, stage.name, first, fingers);
      if (stage.searchesRotation) {
        EXPECT_GE(first, fingers == 10 ? fingers - stage.missedOfTen[turn] : fingers - 1);
      }
      ASSERT_TRUE(cvbDestroyTemplateMatcher(&matcher));
    }
  }
}

// A print the creator must refuse: false, a text saying why, and nothing in
// the record. The card's rolled print of finger 1 stands in for a real one.
struct Refused {
  const char* name;
  fingercard::Grey image;
  int dpi;
  std::string text;  // part of the creator's error text
};

fingercard::Grey uniform(std::uint8_t greyA) { return {500, 500, fingercard::Bytes(500 * 500, greyA)}; }

fingercard::Grey noise() {
  fingercard::Grey grey = uniform(0);
  platform::CrtRandom random(1);
  for (std::uint8_t& pixel : grey.pixels) pixel = std::uint8_t(random.step() >> 16);
  return grey;
}

std::string resolutionText(int dpiA) {
  return "Unusable fingerprint image resolution " + std::to_string(dpiA) +
         " pixels per inch; accepted are 100 to 1000 pixels per inch.";
}

TEST_F(FingerCardRoadTest, ImagesWithoutAFingerprintAndUnusableResolutionsMakeNoTemplates) {
  REQUIRE_CARD();
  const std::unique_ptr<FingerCardSetup> setup = readyCreator();
  if (HasFailure()) return;
  const fingercard::Grey& print = card.rolled[0];
  constexpr const char* noPrintC = "no usable fingerprint";
  const Refused cases[] = {
      {"white", uniform(255), 500, noPrintC},
      {"black", uniform(0), 500, noPrintC},
      {"grey", uniform(128), 500, noPrintC},
      {"noise", noise(), 500, noPrintC},
      {"rolled print declared at 100 dpi", print, 100, noPrintC},
      {"dpi -1", print, -1, resolutionText(-1)},
      {"dpi 0", print, 0, resolutionText(0)},
      {"dpi 1", print, 1, resolutionText(1)},
      {"dpi 99", print, 99, resolutionText(99)},
      {"dpi 1001", print, 1001, resolutionText(1001)},
      {"dpi 100000", print, 100000, resolutionText(100000)},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    CvbImageHandle image = cvbCreateImage();
    ASSERT_TRUE(cvbImageLoadRaw(image, c.image.pixels.data(), int(c.image.width), int(c.image.height), 0, 0));
    CvbImageDescriptorHandle descriptor = cvbCreateImageDescriptor();
    cvbImageDescriptorSetModality(descriptor, fingerprintC);
    cvbImageDescriptorSetInstance(descriptor, instanceC);
    cvbImageDescriptorSetImpressionType(descriptor, nonliveRolledC);
    cvbImageDescriptorSetDPI(descriptor, c.dpi);
    CvbImageCollectionHandle collection = cvbCreateImageCollection();
    ASSERT_TRUE(cvbImageCollectionAddImage(collection, rolledPersonC, &image, &descriptor));
    CvbIdRecordHandle record = cvbCreateIdRecord();
    EXPECT_FALSE(cvbTemplateCreatorCreateTemplates(creator, collection, galleryAndProbeC, record, rolledPersonC,
                                                   rolledPersonC));
    std::string text = lastError(creator).second;
    std::printf("%-34s %s\n", c.name, text.c_str());
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char cA) { return char(std::tolower(cA)); });
    std::string wanted = c.text;
    std::transform(wanted.begin(), wanted.end(), wanted.begin(), [](unsigned char cA) { return char(std::tolower(cA)); });
    EXPECT_NE(text.find(wanted), std::string::npos) << lastError(creator).second;
    for (int algorithm : {rpbC, rqfC, rqmC}) {
      CvbBlobHandle blob = cvbCreateBlob();
      EXPECT_FALSE(cvbIdRecordGetRawTemplateBlock(record, fingerprintC, instanceC, rolledPersonC, algorithm, 1, &blob))
          << "algorithm " << algorithm << " stored";
      cvbDestroyBlob(&blob);
    }
    int samples = -1;
    if (cvbIdRecordGetNumberOfSamples(record, fingerprintC, instanceC, &samples)) {
      EXPECT_EQ(samples, 0);
    }
    cvbDestroyImageCollection(&collection);
    cvbDestroyIdRecord(&record);
  }
}

}  // namespace
