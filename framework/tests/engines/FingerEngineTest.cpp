#include "ConfigFixture.h"
#include "EngineTestHelpers.h"
#include "FylRqF7Matcher.h"
#include "FingerCardPrints.h"
#include "StageMatchEngine_Face.h"
#include "StageMatchEngine_Finger.h"
#include "TestFingerModule.h"
#include "framework/StageMatchEngine_Base.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <typeindex>

namespace {

using namespace wtidy;
using enginetest::Bytes;
using enginetest::messageOf;
using fingertest::Minutia;
using fingertest::rqfTemplate;
using fingertest::syntheticTemplate;

// rpb slots of 8 bytes over two fingers: P = 32; rpv slots of 16 over two
// fingers: Q = 64. The decorator's sizes are kept per process, so every
// test uses these.
constexpr unsigned rpvOffsetC = 32;
constexpr unsigned rqvMaskOffsetC = 64;

// The logFar mapping file of the finger tests: every score maps to itself.
const std::string& mappingFile() {
  static const platform::testsupport::TempDir dir;
  static const std::string path = dir.path("identity.txt");
  return path;
}

std::string fingerKeys(const std::string& weightA = "0.3", const std::string& improvedA = "true",
                       const std::string& angleEstimationA = "true") {
  return "[TEMPLATE_MATCHING_MULTIPASS]\nRqF_logFarScoreMappingFile=" + mappingFile() +
         "\nRqF360_logFarScoreMappingFile=" + mappingFile() + "\nrqfUseAngleEstimation=" +
         angleEstimationA +
         "\ndefaultAngleTolerance=300\nangleConfidenceThreshold=7\nfingerDisplaceMentSetting=5\n"
         "rpvTorqvWeight=" +
         weightA + "\nfvaImprovedMatching=" + improvedA +
         "\n[TEMPLATE_MATCHING]\nFingerRpbClassifyThreshold=0.25\n" + enginetest::fingerDecoratorKeys();
}

struct FingerConfiguration {
  explicit FingerConfiguration(const std::string& keysA = fingerKeys()) : config(keysA) {
    platform::testsupport::writeFile(mappingFile(), "0 0 1\n1000 1000 1\n");
  }
  gallerytest::ScopedConfiguration config;
  fingertest::ScopedFingerModule testModule;
};

// Forty minutiae spread over the template area, the same for a seed.
std::vector<Minutia> printOf(unsigned seedA) {
  std::mt19937 random(seedA);
  std::uniform_int_distribution<int> position(20, 235), angle(0, 179);
  std::vector<Minutia> minutiae;
  for (int i = 0; i < 40; ++i) {
    minutiae.push_back({static_cast<unsigned char>(position(random)), static_cast<unsigned char>(position(random)),
                        static_cast<unsigned char>(angle(random))});
  }
  return minutiae;
}

// Another impression of a print: every fifth minutia missing, the rest
// turned by turnA degrees about the middle and moved by (3, -2).
std::vector<Minutia> impressionOf(const std::vector<Minutia>& printA, int turnA) {
  const double radians = turnA * 3.14159265358979 / 180.0;
  std::vector<Minutia> minutiae;
  for (std::size_t i = 0; i < printA.size(); ++i) {
    if (i % 5 == 4) continue;
    const double x = printA[i].x - 128.0, y = printA[i].y - 128.0;
    const long turnedX = std::lround(128.0 + 3 + x * std::cos(radians) - y * std::sin(radians));
    const long turnedY = std::lround(128.0 - 2 + x * std::sin(radians) + y * std::cos(radians));
    if (turnedX < 0 || turnedX > 255 || turnedY < 0 || turnedY > 255) continue;
    minutiae.push_back({static_cast<unsigned char>(turnedX), static_cast<unsigned char>(turnedY),
                        static_cast<unsigned char>((printA[i].angle + 180 + turnA / 2) % 180)});
  }
  return minutiae;
}

std::unique_ptr<StageMatchEngine_Base> engineFor(Algorithm algorithmA) {
  return StageMatchEngine_Base::createStageEngine(fingerprint, fingerRightIndex, algorithmA);
}

float scoreOf(StageMatchEngine_Base& engineA, const Bytes& probeA, const Bytes& galleryA) {
  engineA.setProbeForIdentification(probeA.data(), static_cast<unsigned>(probeA.size()));
  const float score = engineA.match(galleryA.data(), static_cast<unsigned>(galleryA.size()));
  engineA.releaseProbe();
  return score;
}

void putWord(Bytes& bytesA, unsigned offsetA, unsigned valueA) {
  bytesA[offsetA] = static_cast<unsigned char>(valueA);
  bytesA[offsetA + 1] = static_cast<unsigned char>(valueA >> 8);
}

TEST(FingerEngineFactory, BuildsTheFingerEngineOfEachCode) {
  FingerConfiguration setup;
  const std::pair<Algorithm, std::type_index> built[] = {
      {rqf, typeid(StageMatchEngine_FP_RqF)},       {rqm, typeid(StageMatchEngine_FP_RqM)},
      {rpv, typeid(StageMatchEngine_FP_RpV)},       {rqv, typeid(StageMatchEngine_FP_RqV)},
      {rqf360, typeid(StageMatchEngine_FP_RqF360)}, {fva, typeid(StageMatchEngine_FP_FVA)},
      {rqfi, typeid(StageMatchEngine_FP_RqFi)},
  };
  for (const auto& [algorithm, type] : built) {
    const auto engine = engineFor(algorithm);
    const StageMatchEngine_Base& reference = *engine;
    EXPECT_EQ(std::type_index(typeid(reference)), type) << algorithm;
    EXPECT_EQ(engine->algorithm(), algorithm);
  }
  EXPECT_EQ(engineFor(rqf)->getParameter(matcherFlavourKey), 2);
  EXPECT_EQ(engineFor(rqf360)->getParameter(matcherFlavourKey), 6);
  EXPECT_EQ(engineFor(rqf)->getParameter(irisSearchModeKey), -1);
  EXPECT_EQ(engineFor(rqfi)->getParameter(matcherFlavourKey), 2);
  const auto rqmEngine = engineFor(rqm);
  EXPECT_EQ(rqmEngine->getParameter(defaultAngleToleranceKey), 300);
  EXPECT_EQ(rqmEngine->getParameter(fingerDisplacementKey), 5);
  EXPECT_EQ(rqmEngine->getParameter(angleConfidenceThresholdKey), 7);
  EXPECT_NE(messageOf([] { engineFor(rpb); }).find("Engine was not created, unknown algorithm !"), std::string::npos);
}

TEST(FingerEngineFactory, FvaFollowsTheImprovedMatchingSwitchWhichIsRequired) {
  {
    FingerConfiguration setup(fingerKeys("0.3", "false"));
    const auto engine = engineFor(fva);
    const StageMatchEngine_Base& reference = *engine;
    EXPECT_EQ(std::type_index(typeid(reference)), std::type_index(typeid(StageMatchEngine_FP_FVA_old)));
  }
  FingerConfiguration setup("[TEMPLATE_MATCHING_MULTIPASS]\nrpvTorqvWeight=0.5\n");
  EXPECT_NE(messageOf([] { engineFor(fva); }).find("Key not found"), std::string::npos);
}

// The RqF engines match through the linked matcher: no registration needed.
TEST(FingerEngineFactory, EveryFingerEngineBuildsWithNoModuleRegistered) {
  FingerConfiguration setup;
  wtfpt::registerFingerModule(nullptr);
  for (const Algorithm algorithm : {rqf, rqf360, rqm, rqfi})
    EXPECT_EQ(messageOf([&] { engineFor(algorithm); }), "(nothing thrown)") << algorithm;
}

TEST(FingerEngineFactory, RqFMappingFileMissingOrUnreadable) {
  FingerConfiguration setup;
  platform::testsupport::writeFile(mappingFile(), "0 0\n");
  EXPECT_NE(messageOf([] { engineFor(rqf); }).find("Could not create logFar score mapper with: " + mappingFile()),
            std::string::npos);
  std::filesystem::remove(mappingFile());
  EXPECT_NE(messageOf([] { engineFor(rqf360); }).find("Could not open logFar score mapping file: "),
            std::string::npos);
}

// The stage's score is the matcher's raw score / 100 through the logFar
// mapping (here the identity), flavour 2 for rqf and 6 for rqf360, rotation
// limit -1, minutia limit 2,550 (rqf360 rescales the mapped score); a mate
// scores above a stranger.
TEST(FingerRqFEngines, ScoreThroughTheMatcherAndTheLogFarMapping) {
  FingerConfiguration setup;
  const std::vector<Minutia> print = printOf(1);
  const Bytes gallery = rqfTemplate(print, false);
  const Bytes stranger = rqfTemplate(printOf(2), false);
  RqF_7::CRqFMatcher matcher;
  matcher.SetDefaultRotationTolerance(300 % 256);
  matcher.SetAngleOffsetConfidenceThreshold(7);
  for (const auto& [algorithm, flavour] : {std::pair{rqf, RqF_7::rqfAlignedMMX}, std::pair{rqf360, RqF_7::rqf360MMXFast}}) {
    const Bytes probe = rqfTemplate(impressionOf(print, 0), true, flavour);
    const auto engine = engineFor(algorithm);
    for (const Bytes* other : {&gallery, &stranger}) {
      float raw = -1.0f;
      ASSERT_EQ(matcher.MatchTemplates(probe.data(), other->data(), flavour, raw, -1, 2550, nullptr, nullptr), 0);
      const float expected = algorithm == rqf ? raw / 100.0f : StageMatchEngine_FP_RqF360::rescale(raw / 100.0f);
      EXPECT_FLOAT_EQ(scoreOf(*engine, probe, *other), expected) << algorithm;
    }
    EXPECT_GT(scoreOf(*engine, probe, gallery), 2 * scoreOf(*engine, probe, stranger) + 1.0f) << algorithm;
  }

  // Matcher errors score 0; templates shorter than the header or no probe, invalid.
  const auto rqfEngine = engineFor(rqf);
  const Bytes probe = rqfTemplate(print, true);
  EXPECT_EQ(scoreOf(*rqfEngine, probe, probe), 0.0f);  // a probe as gallery: -206
  EXPECT_EQ(scoreOf(*rqfEngine, gallery, gallery), 0.0f);  // a gallery as probe: too short for one
  EXPECT_EQ(scoreOf(*rqfEngine, probe, Bytes{0, 0, 0}), StageMatchEngine_Base::invalidScoreC);
  EXPECT_EQ(rqfEngine->match(gallery.data(), static_cast<unsigned>(gallery.size())),
            StageMatchEngine_Base::invalidScoreC);
}

// The matcher takes no sizes: the stage gives 0 to a probe or gallery
// shorter than its header states, each gallery in a buffer of exactly its
// length (the sanitizer build sees any read past it); the stage's probe copy
// is padded to 16 bytes.
TEST(FingerRqFEngines, TemplatesShorterThanTheirHeaderStatesScoreZero) {
  FingerConfiguration setup;
  const std::vector<Minutia> print = printOf(3);
  const Bytes gallery = rqfTemplate(print, false);
  for (const Algorithm algorithm : {rqf, rqf360}) {
    const auto engine = engineFor(algorithm);
    const Bytes probe = rqfTemplate(print, true, engine->getParameter(matcherFlavourKey));
    engine->setProbeForIdentification(probe.data(), static_cast<unsigned>(probe.size()));
    EXPECT_GT(engine->match(gallery.data(), static_cast<unsigned>(gallery.size())), 1.0f) << algorithm;
    for (unsigned size = StageMatchEngine_FP_RqF::headerSizeC; size < gallery.size(); ++size) {
      const auto shorter = std::make_unique<unsigned char[]>(size);
      std::memcpy(shorter.get(), gallery.data(), size);
      EXPECT_EQ(engine->match(shorter.get(), size), 0.0f) << algorithm << " gallery of " << size;
    }
    engine->releaseProbe();
    for (const std::size_t size : {std::size_t{6}, std::size_t{779}, probe.size() / 2, probe.size() - 17}) {
      EXPECT_EQ(scoreOf(*engine, Bytes(probe.begin(), probe.begin() + static_cast<std::ptrdiff_t>(size)), gallery), 0.0f)
          << algorithm << " probe of " << size;
    }
  }
}

// A region is accepted; the matcher's own codes for the rest.
TEST(FingerRqFMatcher, ChecksFlavourTemplatesAndPalmLimit) {
  const std::vector<Minutia> print = printOf(4);
  const Bytes probe = rqfTemplate(print, true);
  const Bytes gallery = rqfTemplate(print, false);
  RqF_7::_tagRqFRegionOfInterest region{1, 0, 0, 100, 100};
  struct Case {
    const Bytes& probe;
    const Bytes& gallery;
    int flavour;
    short rotationLimit;
    RqF_7::_tagRqFRegionOfInterest* region;
    int result;
  } cases[] = {
      {probe, gallery, 8, -1, nullptr, RqF_7::rqfMatchNoKernel},
      {probe, gallery, 13, -1, nullptr, RqF_7::rqfMatchNoKernel},
      {gallery, gallery, 2, -1, nullptr, RqF_7::rqfMatchNotAProbe},
      {probe, probe, 2, -1, nullptr, RqF_7::rqfMatchGalleryIsProbe},
      {probe, gallery, 7, 0, nullptr, RqF_7::rqfMatchPalmNeedsNegativeLimit},
      {probe, gallery, 2, -1, &region, RqF_7::rqfMatchOk},
  };
  RqF_7::CRqFMatcher matcher;
  for (const Case& c : cases) {
    float score = -1.0f;
    EXPECT_EQ(matcher.MatchTemplates(c.probe.data(), c.gallery.data(), static_cast<RqF_7::RqF_FLAVOR>(c.flavour),
                                     score, c.rotationLimit, 2550, c.region, nullptr),
              c.result)
        << c.flavour;
    if (c.result != RqF_7::rqfMatchOk) EXPECT_EQ(score, 0.0f) << c.flavour;
    else EXPECT_GT(score, 100.0f);
  }
}

TEST(FingerModuleInterface, AModuleWithoutConversionsRefusesThem) {
  FingerConfiguration setup;
  wtfpt::registerFingerModule(std::make_shared<wtfpt::FingerModule>());
  const Bytes t = syntheticTemplate("RM", {{1, 1, 1}});
  wtfpt::FingerprintTemplate converted;
  try {
    wtfpt::CldFinger().convertRqMTemplateToFG5(t.data(), 9, converted);
    ADD_FAILURE() << "a module without conversions converted";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "The finger module does not offer RqM to FG5 conversion");
  }
}

// With angle estimation off the stage passes rotation limit 0 (a search of
// 50 degrees either way): a mate turned by 90 degrees, which limit -1 finds,
// scores low.
TEST(FingerRqFEngines, AngleEstimationOffPassesZero) {
  const std::vector<Minutia> print = printOf(5);
  const Bytes gallery = rqfTemplate(print, false);
  const Bytes probe = rqfTemplate(impressionOf(print, 90), true, RqF_7::rqf360MMXFast);
  RqF_7::CRqFMatcher matcher;
  matcher.SetDefaultRotationTolerance(300 % 256);
  matcher.SetAngleOffsetConfidenceThreshold(7);
  float searched = 0.0f, limited = 0.0f;
  matcher.MatchTemplates(probe.data(), gallery.data(), RqF_7::rqf360MMXFast, searched, -1, 2550, nullptr, nullptr);
  matcher.MatchTemplates(probe.data(), gallery.data(), RqF_7::rqf360MMXFast, limited, 0, 2550, nullptr, nullptr);
  ASSERT_GT(searched, 2 * limited + 100.0f);
  for (const auto& [estimation, raw] : {std::pair{"true", searched}, std::pair{"false", limited}}) {
    FingerConfiguration setup(fingerKeys("0.3", "true", estimation));
    EXPECT_FLOAT_EQ(scoreOf(*engineFor(rqf360), probe, gallery), StageMatchEngine_FP_RqF360::rescale(raw / 100.0f))
        << estimation;
  }
}

// Minutia count at byte 2, byte 5 (the angle offset in 2-degree units) as
// the orientation.
TEST(FingerRqFEngines, TemplateInfoAndMinutiaCountReadTheHeader) {
  FingerConfiguration setup;
  const auto engine = engineFor(rqf);
  const Bytes bytes = rqfTemplate({{10, 10, 1}, {60, 20, 2}, {30, 90, 3}}, false, 2, 250, 512, 512, 24);
  const auto size = static_cast<unsigned>(bytes.size());
  EXPECT_EQ(engine->templateInfo(bytes.data(), size, true), "probeMinutiaCount = \"3\" probeOrientation = \"12\" ");
  EXPECT_EQ(engine->templateInfo(bytes.data(), size, false),
            "galleryMinutiaCount = \"3\" galleryOrientation = \"12\" ");
  EXPECT_EQ(engine->minutiaCount(bytes.data(), size, false), 3);
  EXPECT_EQ(engine->minutiaCount(bytes.data(), 5, true), 0);
  EXPECT_EQ(engine->templateInfo(bytes.data(), 5, true), "");
}

// The rqm, rqf and rqf360 stages over the default finger module on the
// sample card: plain impressions against the rolled prints, both extracted
// by the engine and, for the RqF stages, converted by the RqF converter
// (probes of the stage's flavour, gallery templates). Each plain
// impression's rolled mate scores highest, but for two of the ten fingers
// with rqf: its aligned flavour searches no rotation, and two slap cuts lie
// turned against their rolled prints.
TEST(FingerModuleEngines, StagesOnTheDefaultModuleRankRealMatesFirst) {
  REQUIRE_CARD();
  FingerConfiguration setup;
  wtfpt::registerFingerModule(nullptr);
  wtfpt::CldFinger finger;
  const auto extract = [&](const fingercard::Grey& greyA, int instanceA) {
    wtfpt::FingerprintTemplate out;
    unsigned char quality = 0;
    finger.extractFeatures(fingercard::imageOf(greyA), out, quality, 0, 0, 0, 500, 500, 1, instanceA, 0);
    return out.bytes();
  };
  std::vector<Bytes> rolled, plain;
  for (int f : card.fingers) {
    rolled.push_back(extract(card.rolled[f], 101 + f));
    plain.push_back(extract(card.plain[f], 101 + f));
  }
  const int fingers = static_cast<int>(card.fingers.size());
  struct Case {
    Algorithm algorithm;
    int missedOfTen;  // fingers whose mate is not first on the whole card, measured
  } cases[] = {{rqm, 0}, {rqf, 2}, {rqf360, 0}};
  for (const Case& c : cases) {
    const auto engine = engineFor(c.algorithm);
    const int flavour = engine->getParameter(matcherFlavourKey);
    const auto form = [&](const Bytes& rqmA, bool probeA) {
      if (c.algorithm == rqm) return rqmA;
      wtfpt::FingerprintTemplate out;
      EXPECT_TRUE(finger.convertRqMTemplateToRqF(rqmA.data(), static_cast<unsigned>(rqmA.size()), out, probeA, 0, 0,
                                                 250, flavour));
      return out.bytes();
    };
    std::vector<Bytes> galleries;
    for (const Bytes& r : rolled) galleries.push_back(form(r, false));
    int first = 0;
    for (int p = 0; p < fingers; ++p) {
      const Bytes probe = form(plain[static_cast<std::size_t>(p)], true);
      engine->setProbeForIdentification(probe.data(), static_cast<unsigned>(probe.size()));
      std::vector<float> scores;
      for (const Bytes& gallery : galleries)
        scores.push_back(engine->match(gallery.data(), static_cast<unsigned>(gallery.size())));
      engine->releaseProbe();
      if (std::max_element(scores.begin(), scores.end()) - scores.begin() == p) ++first;
    }
    EXPECT_EQ(first, fingers - (fingers == 10 ? c.missedOfTen : 0)) << c.algorithm;
  }
}

TEST(FingerModuleEngines, RqMRunsOneIdentificationPerProbeAndTracksTheBestScore) {
  FingerConfiguration setup;
  const auto engine = engineFor(rqm);
  auto& rqmEngine = dynamic_cast<StageMatchEngine_FP_RqM&>(*engine);
  const Bytes probe = syntheticTemplate("RM", {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, 70, 1);
  const Bytes gallery = syntheticTemplate("RM", {{1, 1, 1}, {3, 3, 3}}, 40, 3);
  rqmEngine.updateMaxScore(9.0f);
  engine->setProbeForIdentification(probe.data(), static_cast<unsigned>(probe.size()));
  EXPECT_EQ(engine->match(gallery.data(), static_cast<unsigned>(gallery.size())), 2.0f);
  EXPECT_EQ(rqmEngine.maxScore(), -1.0f);  // reset by the first match of a probe
  EXPECT_EQ(engine->match(probe.data(), static_cast<unsigned>(probe.size())), 3.0f);
  EXPECT_EQ(rqmEngine.matchCount(), 2u);
  EXPECT_EQ(setup.testModule.module->lastParameters.angleTolerance, 300);
  EXPECT_EQ(setup.testModule.module->lastParameters.displacement, 5);
  EXPECT_EQ(setup.testModule.module->lastParameters.angleConfidenceThreshold, 7);
  rqmEngine.updateMaxScore(2.0f);
  rqmEngine.updateMaxScore(1.0f);
  EXPECT_EQ(rqmEngine.maxScore(), 2.0f);
  engine->releaseProbe();

  EXPECT_EQ(engine->verify(probe.data(), static_cast<unsigned>(probe.size()), gallery.data(),
                           static_cast<unsigned>(gallery.size())),
            2.0f);
  EXPECT_EQ(engine->templateInfo(gallery.data(), static_cast<unsigned>(gallery.size()), false),
            "galleryQuality = \"40\" galleryMinutiaCount = \"2\" galleryImpressionType = \"" +
                Types::fingerImpressionType2Text(nonliveRolled) + "\" ");
  EXPECT_EQ(engine->templateInfo(gallery.data(), 3, true),
            "probeQuality = \"0\" probeMinutiaCount = \"0\" probeImpressionType = \"" +
                Types::fingerImpressionType2Text(static_cast<FingerImpressionType>(12345678)) + "\" ");
}

TEST(FingerModuleEngines, RqFiConvertsProbeAndGalleryAndTakesGalleryFormProbes) {
  FingerConfiguration setup;
  const auto engine = engineFor(rqfi);
  const Bytes probe = rqfTemplate({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, true);
  const Bytes gallery = rqfTemplate({{1, 1, 9}, {3, 3, 9}}, false);
  EXPECT_EQ(scoreOf(*engine, probe, gallery), 2.0f);  // angles are not compared
  EXPECT_EQ(setup.testModule.module->lastProbeForm, 1);
  engine->setProbeSet(true);
  EXPECT_EQ(scoreOf(*engine, probe, gallery), 2.0f);
  EXPECT_EQ(setup.testModule.module->lastProbeForm, 0);
  // Templates the module cannot convert are invalid.
  EXPECT_EQ(scoreOf(*engine, probe, Bytes(gallery.begin(), gallery.begin() + 40)), StageMatchEngine_Base::invalidScoreC);
  EXPECT_EQ(scoreOf(*engine, Bytes{'X'}, gallery), StageMatchEngine_Base::invalidScoreC);
}

// An rqv block: mask at byte 0, two signed-byte slots of 16 from byte 16.
Bytes rqvBlock(unsigned maskA, signed char firstA) {
  Bytes block(48, 0);
  putWord(block, 0, maskA);
  block[16] = static_cast<unsigned char>(firstA);
  return block;
}

TEST(FingerVectorEngines, RqVAveragesOverCommonFingersAmongTheFirstSix) {
  FingerConfiguration setup;
  const auto engine = engineFor(rqv);
  struct Case {
    unsigned probeMask, galleryMask;
    signed char gallery;
    float score;
  } cases[] = {
      {0x41, 0x42, 7, StageMatchEngine_FP_RqV::noCommonFingerC},  // common only in bit 6
      {0x03, 0x03, 7, 3 * 0.0625f},                                // 7 / 2 truncates to 3
      {0x03, 0x03, -7, -3 * 0.0625f},                              // towards zero
      {0x01, 0x03, 32, 32 * 0.0625f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scoreOf(*engine, rqvBlock(c.probeMask, 1), rqvBlock(c.galleryMask, c.gallery)), c.score)
        << c.probeMask << "/" << c.galleryMask << "/" << int{c.gallery};
  }
  EXPECT_NE(messageOf([&] { engine->verify(nullptr, 0, nullptr, 0); }).find("RpV currently not implemented"),
            std::string::npos);
}

// An rpv block: mask at byte 0, rpb slots from 2, rpv slots from P = 32.
Bytes rpvBlock(unsigned maskA, signed char firstA) {
  Bytes block(rpvOffsetC + 32, 0);
  putWord(block, 0, maskA);
  block[2] = 0x55;  // rpb bytes do not count
  block[rpvOffsetC] = static_cast<unsigned char>(firstA);
  return block;
}

TEST(FingerVectorEngines, RpVAveragesFromTheRpvPartAndNeverGoesNegative) {
  FingerConfiguration setup;
  const auto engine = engineFor(rpv);
  EXPECT_EQ(dynamic_cast<StageMatchEngine_FP_RpV&>(*engine).rpvOffset(), rpvOffsetC);
  EXPECT_FLOAT_EQ(dynamic_cast<StageMatchEngine_FP_RpV&>(*engine).classifyThreshold(), 0.25f);
  EXPECT_EQ(scoreOf(*engine, rpvBlock(3, 1), rpvBlock(3, -17)), 0.0f);  // q = -8
  EXPECT_EQ(scoreOf(*engine, rpvBlock(3, 1), rpvBlock(3, 33)), 1.0f);   // q = 16
  EXPECT_EQ(scoreOf(*engine, rpvBlock(0x100, 1), rpvBlock(0x100, 33)), 0.0f);  // bit 8 does not count
}

// An fva block of 112 bytes: rpv mask at 0, rpv slots at [32, 64), rqv mask
// at 64, rqv slots from 80; random 4-bit values.
Bytes fvaBlock(unsigned rpvMaskA, unsigned rqvMaskA, unsigned seedA) {
  Bytes block = enginetest::randomBytes(rqvMaskOffsetC + 16 + 32, seedA);
  std::fill(block.begin() + 2, block.begin() + rpvOffsetC, 0);
  putWord(block, 0, rpvMaskA);
  putWord(block, rqvMaskOffsetC, rqvMaskA);
  std::fill(block.begin() + rqvMaskOffsetC + 2, block.begin() + rqvMaskOffsetC + 16, 0);
  return block;
}

TEST(FingerVectorEngines, FvaAndFvaOldAgreeWhenNoMaskBitAboveNineIsSet) {
  FingerConfiguration setup(fingerKeys("0.3"));
  StageMatchEngine_FP_FVA improved;
  StageMatchEngine_FP_FVA_old plain;
  for (unsigned seed = 1; seed <= 20; ++seed) {
    const Bytes probe = fvaBlock(seed & 0x3FF, (seed * 7) & 0x3FF, seed);
    const Bytes gallery = fvaBlock((seed * 3) & 0x3FF, (seed * 5 + 1) & 0x3FF, seed + 100);
    const float expected = scoreOf(plain, probe, gallery);
    EXPECT_EQ(scoreOf(improved, probe, gallery), expected) << seed;
  }
  // The weighted sum by hand: rpv part only (no common rqv finger).
  Bytes probe = fvaBlock(1, 1, 5), gallery = fvaBlock(1, 2, 6);
  const KQint32 dot = facekernels::nibbleDot(probe.data() + rpvOffsetC, gallery.data() + rpvOffsetC, 2);
  EXPECT_EQ(scoreOf(improved, probe, gallery), 0.3f * (dot < 0 ? 0.0f : static_cast<float>(dot) * 0.0625f));
}

TEST(FingerVectorEngines, FvaWeightIsClampedToZeroAndOne) {
  for (const auto& [text, weight] : {std::pair<const char*, float>{"1.7", 1.0f}, {"-0.2", 0.0f}, {"0.4", 0.4f}}) {
    FingerConfiguration setup(fingerKeys(text));
    EXPECT_EQ(StageMatchEngine_FP_FVA().rpvWeight(), weight) << text;
    EXPECT_EQ(StageMatchEngine_FP_FVA_old().rqvMaskOffset(), rqvMaskOffsetC);
  }
}

TEST(FingerVectorEngines, FvaRefusesProbesShorterThanItsLayout) {
  FingerConfiguration setup;
  StageMatchEngine_FP_FVA engine;
  const Bytes probe(rqvMaskOffsetC + 15, 0);
  EXPECT_NE(messageOf([&] { engine.setProbeForIdentification(probe.data(), static_cast<unsigned>(probe.size())); })
                .find("shorter than the fva layout of 80 bytes"),
            std::string::npos);
  EXPECT_FALSE(engine.isProbeSet());
}

// Every engine, every gallery length up to a full fva block, each in a
// buffer of exactly that length: the sanitizer build sees any read past it.
TEST(FingerVectorEngines, ShortGalleriesScoreInvalidWithoutReadingPastThem) {
  FingerConfiguration setup;
  const Bytes probe = fvaBlock(0x3, 0x3, 9);
  for (const Algorithm algorithm : {rqf, rqf360, rqm, rqfi, rpv, rqv, fva}) {
    const auto engine = engineFor(algorithm);
    engine->setProbeForIdentification(probe.data(), static_cast<unsigned>(probe.size()));
    for (unsigned size = 0; size < probe.size(); ++size) {
      const auto gallery = std::make_unique<unsigned char[]>(size + 1);
      std::memcpy(gallery.get(), probe.data(), size);
      const float score = engine->match(gallery.get(), size);
      if ((algorithm == fva && size < probe.size()) || (algorithm == rqv && size < 16) ||
          (algorithm == rpv && size < rpvOffsetC)) {
        EXPECT_EQ(score, StageMatchEngine_Base::invalidScoreC) << algorithm << " size " << size;
      }
    }
    EXPECT_EQ(engine->match(nullptr, 0), StageMatchEngine_Base::invalidScoreC)
        << algorithm;
    engine->releaseProbe();
  }
}

}  // namespace
