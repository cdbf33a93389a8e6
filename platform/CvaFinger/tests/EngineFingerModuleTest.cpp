// The default finger module over Fylgor7: each operation against the engine
// export it stands for, on prints of the sample ten-print card.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CvaFinger/CldFinger.h"
#include "FingerCardPrints.h"
#include "FylRqF7.h"
#include "RecentClassifications.h"
#include "RqM.h"

namespace {

using namespace fingercard;
using Bytes = std::vector<std::uint8_t>;

// Runs the call and gives the text of its exception, or an empty string when it returns. An empty
// string therefore means success in the tests below, and an exception not derived from
// std::exception passes through.
std::string messageOf(const std::function<void()>& callA) {
  try {
    callA();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// One context of the test's own for the direct export calls.
struct Engine {
  Engine() { RqMinitSDK(&context); }
  // The destructor closes the context even when a failed ASSERT returns early from a test.
  ~Engine() { RqMcloseSDK(&context); }
  RqMContext* context = nullptr;
};

// Builds by direct export calls the template extractFeatures should give: one call makes the
// template, a second stores the angle, its confidence and the tolerance in it.
Bytes directRqm(const Grey& greyA, int positionA, int impressionA, unsigned angleA, int confidenceA, int toleranceA,
                std::uint8_t& qualityA) {
  Engine engine;
  Bytes out(std::size_t(RqMallocateTemplateFmt(nullptr, nullptr, 0)));
  int length = 0;
  EXPECT_EQ(RqMprocess(engine.context, greyA.pixels.data(), int(greyA.width), int(greyA.height), 500, positionA,
                       impressionA, 0, out.data(), &length, &qualityA),
            0);
  EXPECT_EQ(RqMStoreAngleOfstAndTol(nullptr, angleA, std::uint8_t(toleranceA), confidenceA, out.data()), 0);
  // Cut to its length only at the end, so that both exports work on a buffer of the full type-0
  // size.
  out.resize(std::size_t(length));
  return out;
}

// Extracts at 500 ppi with angle, confidence, tolerance and impression all 0. The instance is the
// only setting a caller varies, and the quality is handed out only when a pointer is given.
wtfpt::FingerprintTemplate extracted(wtfpt::CldFinger& fingerA, const Grey& greyA, int instanceA = 101,
                                     unsigned char* qualityA = nullptr) {
  wtfpt::FingerprintTemplate out;
  unsigned char quality = 0;
  fingerA.extractFeatures(imageOf(greyA), out, quality, 0, 0, 0, 500, 500, 1, instanceA, 0);
  if (qualityA != nullptr) *qualityA = quality;
  return out;
}

// The card's templates through the default module, extracted once.
struct CardTemplates {
  std::vector<wtfpt::FingerprintTemplate> rolled, plain;  // by position in Card::fingers
};

// Filled on first use and kept for the rest of the run, so tests must treat it as read-only. The
// first call uses whatever module is registered at that moment, so it has to come while the
// default one is in place.
const CardTemplates& cardTemplates() {
  static const CardTemplates templates = [] {
    CardTemplates out;
    wtfpt::CldFinger finger;
    for (int f : theCard().fingers) {
      // Fingers of the card count from 0, so finger f is instance 101 + f. Entry i of both lists
      // belongs to card finger fingers[i], which need not be finger i.
      out.rolled.push_back(extracted(finger, theCard().rolled[f], 101 + f));
      out.plain.push_back(extracted(finger, theCard().plain[f], 101 + f));
    }
    return out;
  }();
  return templates;
}

class EngineFingerModule : public ::testing::Test {
protected:
  // Puts the default module back before each test, whatever an earlier one registered or left
  // behind when an ASSERT ended it.
  void SetUp() override { wtfpt::registerFingerModule(nullptr); }
};

TEST_F(EngineFingerModule, ExtractionAndTemplateInformationAreTheExports) {
  REQUIRE_CARD();
  wtfpt::CldFinger finger;
  const Grey& thumb = card.rolled[0];

  wtfpt::FingerprintTemplate rqm;
  unsigned char quality = 0;
  finger.extractFeatures(imageOf(thumb), rqm, quality, -30, 2, 40, 500, 500, 1, 101, 1);
  std::uint8_t directQuality = 0;
  // The module was given -30 degrees and instance 101 and the export 330 degrees and position 1,
  // so equal bytes also show that both values are translated.
  EXPECT_EQ(rqm.bytes(), directRqm(thumb, 1, 1, 330, 2, 40, directQuality));
  EXPECT_EQ(quality, directQuality);

  // Pixels per metre give the same template as the pixels per inch they round to.
  wtfpt::FingerprintTemplate metric;
  // 19685 * 0.0254 = 499.999, which rounds to the 500 of the first extraction; unit 2 marks the
  // values as per metre.
  finger.extractFeatures(imageOf(thumb), metric, quality, -30, 2, 40, 19685, 19685, 2, 101, 1);
  EXPECT_EQ(metric.bytes(), rqm.bytes());

  wtfpt::RqMQuality info;
  ASSERT_TRUE(finger.getQualityFromRqMTemplate(rqm.featurePtr(), rqm.featureSize(), info));
  int mask = 0, position = 0, impression = 0, width = 0, height = 0, resolution = 0, q = 0, count = 0;
  char patternClass = 0;
  ASSERT_EQ(RqMgetTemplateInfo(rqm.featurePtr(), 0, &mask, &position, &impression, &width, &height, &resolution, &q,
                               &count, &patternClass),
            0);
  EXPECT_EQ(info.quality, q);
  EXPECT_EQ(info.minutiaCount, count);
  EXPECT_EQ(info.impressionType, impression);
  EXPECT_GT(count, 10);

  wtfpt::RqMAngleInfo angle;
  ASSERT_TRUE(finger.getAngleAndToleranceInfoFromRqMTemplate(rqm.featurePtr(), rqm.featureSize(), angle));
  EXPECT_EQ(angle.angle, 330);
  EXPECT_EQ(angle.angleConfidence, 2);
  // 40 holds six whole steps, so 6 * 6 = 36 comes back.
  EXPECT_EQ(angle.rotationTolerance, 36);  // stored in steps of 6 degrees

  finger.storeAngleInfoToRqM(rqm, 90, 1, 200);
  ASSERT_TRUE(finger.getAngleAndToleranceInfoFromRqMTemplate(rqm.featurePtr(), rqm.featureSize(), angle));
  EXPECT_EQ(angle.angle, 90);
  EXPECT_EQ(angle.angleConfidence, 1);
  // 200 degrees would need 33 steps, but the stored value stops at 31, which reads back as 186.
  EXPECT_EQ(angle.rotationTolerance, 31 * 6);

  // Classification: set through the module, read back as the export reads it.
  finger.setRpbInfoInRqMTemplate(rqm, 1, 1, 'R', 0.2f);
  int classes = 0;
  unsigned char letter = 0;
  float confidence = 0;
  finger.getRpbInfoFromRqMTemplate(rqm.featurePtr(), rqm.featureSize(), classes, letter, confidence);
  char letters[8] = {};
  float directConfidence = 0;
  ASSERT_EQ(RqMgetRpBClass(1, rqm.featurePtr(), &classes, letters, &directConfidence), 0);
  EXPECT_EQ(letter, 'R');
  // Compared with what the export reads from the same bytes and not with 0.2 itself, so the
  // precision of the stored form does not matter.
  EXPECT_FLOAT_EQ(confidence, directConfidence);
  // A single letter can describe only one class, so a count of 2 is refused with an exception and
  // not stored in part.
  EXPECT_EQ(messageOf([&] { finger.setRpbInfoInRqMTemplate(rqm, 3, 2, 'R', 1.0f); }),
            "setRpbInfoInRqM: one letter given for a count of 2");

  // Templates shorter than their type are read as if zero-padded, not past their end.
  wtfpt::RqMQuality truncated;
  EXPECT_FALSE(finger.getQualityFromRqMTemplate(rqm.featurePtr(), 5, truncated));
  // A null pointer is refused even when the size claims 100 bytes.
  EXPECT_FALSE(finger.getQualityFromRqMTemplate(nullptr, 100, truncated));
}

// The engine's class of the print extracted at position 0, impression 0,
// as the two-byte rpb.
Bytes directRpb(const Grey& printA, int resolutionA) {
  Engine engine;
  Bytes rqm(std::size_t(RqMallocateTemplateFmt(nullptr, nullptr, 0)));
  int length = 0, count = 0;
  std::uint8_t quality = 0;
  char letters[8] = {};
  float confidence = 0;
  EXPECT_EQ(RqMprocess(engine.context, printA.pixels.data(), int(printA.width), int(printA.height), resolutionA, 0, 0,
                       0, rqm.data(), &length, &quality),
            0);
  EXPECT_EQ(RqMgetRpBClass(1, rqm.data(), &count, letters, &confidence), 0);
  // The second byte is the confidence in whole percent: 0.87 becomes 87. A template without a
  // class gives the letter U with confidence 0.
  return count > 0 ? Bytes{std::uint8_t(letters[0]), std::uint8_t(std::lround(confidence * 100))} : Bytes{'U', 0};
}

// The rpb is the engine's class of the print whichever extraction came
// before it: none, the same print's at another finger position and
// impression (whose classification the module may reuse), another print of
// the same size, or the same print at another resolution.
TEST_F(EngineFingerModule, RpbIsTheClassOfTheExtractedTemplate) {
  REQUIRE_CARD();
  const Grey& print = card.rolled[card.fingers[0]];
  const Grey& other = card.rolled[card.fingers[1]];
  // Equal sizes are needed for the case of another print: with different ones the size alone would
  // tell the two apart, and the comparison of pixels would go untested.
  ASSERT_EQ(print.width, other.width);
  ASSERT_EQ(print.height, other.height);
  // The expected class comes from the engine directly, so it cannot be affected by anything the
  // module remembers.
  const Bytes expected = directRpb(print, 500);
  struct Case {
    const char* before;
    const Grey* extracted;  // null: nothing extracted before
    unsigned resolution;
  };
  // The last case has the same pixels and size as the print asked for and differs only in
  // resolution, so a lookup that ignored the resolution could return the wrong entry.
  const Case cases[] = {{"nothing", nullptr, 500},
                        {"the same print", &print, 500},
                        {"another print", &other, 500},
                        {"the same print at 400 ppi", &print, 400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("extracted before: ") + c.before);
    wtfpt::CldFinger finger;
    finger.initRpb();
    if (c.extracted != nullptr) {
      wtfpt::FingerprintTemplate rqm;
      unsigned char quality = 0;
      // Angle, instance 107 and impression 3 all differ from the zeros directRpb uses, so the
      // equal result below shows that none of them affects the class.
      finger.extractFeatures(imageOf(*c.extracted), rqm, quality, 20, 1, 30, c.resolution, c.resolution, 1, 107, 3);
    }
    wtfpt::FingerprintTemplate rpb;
    finger.createRpbTemplate(imageOf(print), print.width, print.height, 500, 500, 1, rpb);
    EXPECT_EQ(rpb.bytes(), expected);
    // Asked again, with nothing extracted in between.
    finger.createRpbTemplate(imageOf(print), print.width, print.height, 500, 500, 1, rpb);
    // A remembered classification is given out once, so the first request may have used it up. The
    // second must reach the same answer by extracting again.
    EXPECT_EQ(rpb.bytes(), expected);
  }
}

// An entry is found only under its exact pixels, size and resolution, once;
// the ninth pushes out the first.
TEST(RecentClassifications, AnEntryIsTakenOnceUnderItsExactImage) {
  wtfpt::detail::RecentClassifications recent;
  const Bytes image(12, 7);
  Bytes onePixelOff = image;
  // The last byte is changed, so a comparison that stopped early would miss it.
  onePixelOff[11] = 8;
  recent.remember(image, 4, 3, 500, {1, 1, 'W', 0.5f});
  // Each of the three misses differs in one respect: a pixel, the shape (3 x 4 also has 12 pixels)
  // or the resolution. A miss must leave the entry in place, since the take after them has to find
  // it.
  EXPECT_FALSE(recent.take(onePixelOff, 4, 3, 500));
  EXPECT_FALSE(recent.take(image, 3, 4, 500));
  EXPECT_FALSE(recent.take(image, 4, 3, 1000));
  const auto found = recent.take(image, 4, 3, 500);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->letter, 'W');
  EXPECT_FLOAT_EQ(found->confidence, 0.5f);
  // The successful take removed the entry, so the same key now finds nothing.
  EXPECT_FALSE(recent.take(image, 4, 3, 500));

  // The store is empty here, so k = 0 to 7 fill its eight places and k = 8 pushes out k = 0. The
  // entries left carry the letters B to I.
  for (int k = 0; k < 9; ++k) recent.remember(Bytes(12, std::uint8_t(k)), 4, 3, 500, {1, 1, std::uint8_t('A' + k), 1});
  EXPECT_FALSE(recent.take(Bytes(12, 0), 4, 3, 500));
  for (int k = 1; k < 9; ++k) {
    const auto kept = recent.take(Bytes(12, std::uint8_t(k)), 4, 3, 500);
    ASSERT_TRUE(kept) << k;
    EXPECT_EQ(kept->letter, 'A' + k);
  }
}

// Compares verification, one-to-many matching and each conversion with the export behind it.
// Scores are compared for exact equality, since both sides should run the same computation on the
// same templates.
TEST_F(EngineFingerModule, MatchesAndConversionsAreTheExports) {
  REQUIRE_CARD();
  wtfpt::CldFinger finger;
  const auto& rolled = cardTemplates().rolled[0];
  const auto& plain = cardTemplates().plain[0];
  const auto& other = cardTemplates().rolled[1];

  Engine engine;
  for (const auto* gallery : {&rolled, &other}) {
    float s1 = 0, s2 = 0, fused = 0;
    // The export takes the gallery template first and the probe second, while verify takes the
    // probe first.
    ASSERT_EQ(RqMmatch(engine.context, gallery->featurePtr(), 0, plain.featurePtr(), 0, &s1, &s2, &fused), 0);
    EXPECT_EQ(finger.verify(plain.featurePtr(), plain.featureSize(), gallery->featurePtr(), gallery->featureSize()),
              fused);
    // identifyStart sets the probe and identifyNext scores one gallery against it; the pair must
    // agree with the single verify call.
    finger.identifyStart(plain.featurePtr(), plain.featureSize());
    EXPECT_EQ(finger.identifyNext(gallery->featurePtr(), gallery->featureSize()), fused);
  }
  // Agreement with the engine alone would not show a swapped or ignored argument that gives equal
  // scores, so the mate must also score above the other finger.
  EXPECT_GT(finger.verify(plain.featurePtr(), plain.featureSize(), rolled.featurePtr(), rolled.featureSize()),
            finger.verify(plain.featurePtr(), plain.featureSize(), other.featurePtr(), other.featureSize()));
  // A missing probe scores 0 and does not throw.
  EXPECT_EQ(finger.verify(nullptr, 0, rolled.featurePtr(), rolled.featureSize()), 0.0f);

  // Standard templates 0..3 are engine types 2, 3, 16 and 10.
  const int engineTypes[] = {2, 3, 16, 10};
  for (int type = 0; type < 4; ++type) {
    std::ostringstream written;
    finger.convertTemplate(rolled.featurePtr(), rolled.featureSize(), 101, 0, type, written);
    Bytes direct(std::size_t(RqMallocateTemplateFmt(nullptr, nullptr, unsigned(engineTypes[type]))));
    // Position 1 is the engine's form of the instance 101 given to the module. The width and
    // height returned here are what the conversion back to FG5 must report below.
    int position = 1, impression = 0, w = 0, h = 0, length = 0;
    ASSERT_EQ(RqMconvertTemplate(rolled.featurePtr(), 0, &position, &impression, nullptr, nullptr, nullptr, nullptr,
                                 engineTypes[type], nullptr, nullptr, &w, &h, nullptr, nullptr, direct.data(), &length),
              0);
    direct.resize(std::size_t(length));
    const std::string text = written.str();
    EXPECT_EQ(Bytes(text.begin(), text.end()), direct) << "type " << type;

    // Back to FG5 (engine type 7), with the image size the standard template states.
    wtfpt::FingerprintTemplate fg5;
    int width = 0, height = 0;
    ASSERT_TRUE(finger.convertStandardTemplateToFG5(direct.data(), unsigned(direct.size()), type, fg5, width, height))
        << "type " << type;
    EXPECT_EQ(width, w) << "type " << type;
    EXPECT_EQ(height, h) << "type " << type;
    EXPECT_FALSE(fg5.empty());
  }
  // Type 4 is the first value past the table of four, so it checks the upper bound.
  EXPECT_EQ(messageOf([&] {
              std::ostringstream out;
              finger.convertTemplate(rolled.featurePtr(), rolled.featureSize(), 101, 0, 4, out);
            }),
            "Standard template type 4 is not 0 to 3");

  // FG5 matching: load type 7, RqMmatchExFg5.
  std::ostringstream ansiRolled, ansiPlain;
  // FG5 templates are reached here by way of the ANSI form, standard type 0, as a caller holding
  // only standard records would do it.
  finger.convertTemplate(rolled.featurePtr(), rolled.featureSize(), 101, 0, 0, ansiRolled);
  finger.convertTemplate(plain.featurePtr(), plain.featureSize(), 101, 0, 0, ansiPlain);
  wtfpt::FingerprintTemplate fg5Rolled, fg5Plain;
  int width = 0, height = 0;
  const std::string a = ansiRolled.str(), b = ansiPlain.str();
  ASSERT_TRUE(finger.convertStandardTemplateToFG5(reinterpret_cast<const unsigned char*>(a.data()),
                                                  unsigned(a.size()), 0, fg5Rolled, width, height));
  ASSERT_TRUE(finger.convertStandardTemplateToFG5(reinterpret_cast<const unsigned char*>(b.data()),
                                                  unsigned(b.size()), 0, fg5Plain, width, height));
  Bytes galleryFull = fg5Rolled.bytes(), probeFull = fg5Plain.bytes();
  // The direct calls get both templates padded with zeros to the full type-7 size. The module is
  // given the short ones and must arrive at the same score.
  galleryFull.resize(std::size_t(RqMallocateTemplateFmt(nullptr, nullptr, 7)));
  probeFull.resize(galleryFull.size());
  float fg5Score = 0;
  // The gallery is loaded into the context first and the probe is then matched against it. The
  // module's calls run the other way round, with the probe set first and the gallery second.
  ASSERT_EQ(RqMloadTemplate(engine.context, 7, galleryFull.data()), 0);
  ASSERT_EQ(RqMmatchExFg5(engine.context, probeFull.data(), 7, &fg5Score), 0);
  wtfpt::FingerRqFi rqfi;
  rqfi.identifyStart(fg5Plain);
  EXPECT_EQ(rqfi.identifyNext(fg5Rolled), fg5Score);
  EXPECT_GT(fg5Score, 0.0f);

  // The older envelope.
  wtfpt::FingerprintTemplate older;
  finger.convertRqMTemplate_FG63toFG62(rolled, older);
  Bytes direct(rolled.featureSize());
  int length = 0;
  ASSERT_EQ(RqMconvertFG63toFG62(nullptr, rolled.featurePtr(), rolled.featureSize(), direct.data(), &length), 0);
  direct.resize(std::size_t(length));
  EXPECT_EQ(older.bytes(), direct);
  // The older form is exactly 32 bytes shorter than the template it was made from.
  EXPECT_EQ(older.featureSize(), rolled.featureSize() - 32);
}

// A record of a later version (the NIST library's version-030 sample), as
// ANSI and as ISO, is refused by its version.
TEST_F(EngineFingerModule, LaterRecordVersionsAreRefusedByName) {
  const auto file = platform::testsupport::sampleData("fingerprint/libbiomeval_records/fmr.ansi2007");
  SKIP_WITHOUT_SAMPLE_DATA(file);
  const std::string later = platform::testsupport::readFile(file);
  wtfpt::CldFinger finger;
  // The same bytes are offered as both types, and the whole message is compared so that the
  // version found stays part of it.
  for (int type : {0, 3}) {
    wtfpt::FingerprintTemplate fg5;
    int width = 0, height = 0;
    EXPECT_EQ(messageOf([&] {
                std::ignore = finger.convertStandardTemplateToFG5(reinterpret_cast<const unsigned char*>(later.data()),
                                                                  unsigned(later.size()), type, fg5, width, height);
              }),
              "Standard template: finger minutiae record version '030' is not read; records of version 20 (ANSI "
              "INCITS 378-2004, ISO/IEC 19794-2:2005) are")
        << "type " << type;
  }
}

TEST_F(EngineFingerModule, OperationsWithoutAnEngineCounterpartSayWhy) {
  wtfpt::CldFinger finger;
  const wtimg::ByteImage image(8, 8, 0, 0, nullptr, wtimg::UnitResolution(1), 500, 500);
  wtfpt::FingerprintTemplate out;
  int angle = 0, letters[4] = {};
  float confidences[4] = {};
  const std::string rpv = "RpV template creation is not offered: no fingerprint engine provides it";
  const std::string rqv = "RqV template creation is not offered: no fingerprint engine provides it";
  EXPECT_EQ(messageOf([&] { finger.initRpv(); }), "");  // prepared along with rqm, refused at creation
  EXPECT_EQ(messageOf([&] { finger.createRpvTemplate(image, 8, 8, 500, 500, 1, 101, out, angle, letters, confidences); }),
            rpv);
  // initRqv refuses at once, unlike initRpv, whose refusal waits until a template is asked for.
  EXPECT_EQ(messageOf([&] { finger.initRqv(); }), rqv);
  EXPECT_EQ(messageOf([&] { finger.createRqvTemplate(out, 8, 8, 0, out); }), rqv);
  // An image without a finger fails with the engine's result.
  EXPECT_EQ(messageOf([&] { extracted(finger, Grey{8, 8, Bytes(64, 255)}); }).rfind("Finger engine: RqMprocess failed", 0),
            0u);
}

// A module of the test's own that scores every pair 7.
struct SevenModule : wtfpt::FingerModule {
  // This is the only operation overridden. The base class answers the others, for example
  // prepareRqMGallery with null.
  float matchRqM(const unsigned char*, unsigned, const unsigned char*, unsigned,
                 const wtfpt::FingerMatchParameters&) override {
    return 7.0f;
  }
};

// Follows the registration through its three states: the default module, a registered one in its
// place, and the default again after null.
TEST_F(EngineFingerModule, ARegisteredModuleOverridesTheDefaultUntilNull) {
  const auto defaultModule = wtfpt::registeredFingerModule();
  ASSERT_NE(defaultModule, nullptr);
  EXPECT_EQ(wtfpt::registeredFingerModule(), defaultModule);  // made once

  const auto seven = std::make_shared<SevenModule>();
  wtfpt::registerFingerModule(seven);
  EXPECT_EQ(wtfpt::registeredFingerModule(), seven);
  const unsigned char bytes[] = {1};
  // One byte is no template the engine could score, so the 7 shows that the registered module was
  // asked and the default was not.
  EXPECT_EQ(wtfpt::CldFinger().verify(bytes, 1, bytes, 1), 7.0f);
  wtfpt::registerFingerModule(nullptr);
  // The same object as at the start, so the default is kept while another module stands in for it
  // and is not made anew.
  EXPECT_EQ(wtfpt::registeredFingerModule(), defaultModule);
}

// A copy of this library in a folder without the engine: creation fails
// naming the engine library, each time; a registered module serves; null
// brings the failure back.
TEST_F(EngineFingerModule, WithoutTheEngineLibraryCreationFailsUntilAModuleIsRegistered) {
  // The process id keeps two runs on one machine out of each other's folder.
  const fs::path folder = fs::temp_directory_path() / ("cvafinger-copy-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path copy = folder / "libCvaFinger.so";
  fs::copy_file(CVAFINGER_LIBRARY_PATH, copy, fs::copy_options::overwrite_existing);
  // The copy has a path of its own, so the loader maps it as a separate library. RTLD_LOCAL keeps
  // its names out of other lookups, which is why the functions are fetched with dlsym.
  void* library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  using Constructor = void (*)(void*);
  using Destructor = void (*)(void*);
  using Register = void (*)(std::shared_ptr<wtfpt::FingerModule>);
  // The names are the Itanium C++ ABI's mangled forms of CldFinger's constructor and destructor
  // and of registerFingerModule. A changed signature changes the name; dlsym then gives null and
  // the assertion below fails.
  const auto construct = reinterpret_cast<Constructor>(dlsym(library, "_ZN5wtfpt9CldFingerC1Ev"));
  const auto destroy = reinterpret_cast<Destructor>(dlsym(library, "_ZN5wtfpt9CldFingerD1Ev"));
  const auto registerModule =
      reinterpret_cast<Register>(dlsym(library, "_ZN5wtfpt20registerFingerModuleESt10shared_ptrINS_12FingerModuleEE"));
  ASSERT_TRUE(construct != nullptr && destroy != nullptr && registerModule != nullptr);

  // Raw storage with the right size and alignment, because the constructor is called by hand. When
  // it throws there is no object to destroy, so destroy is called only after the one construction
  // that succeeds.
  alignas(wtfpt::CldFinger) unsigned char object[sizeof(wtfpt::CldFinger)];
  // The engine is expected beside the copied library, so the message must name the path in this
  // folder.
  const std::string expected = "Finger engine not available: libFylgor7.so: " + (folder / "libFylgor7.so").string();
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::string message = messageOf([&] { construct(object); });
    // rfind from position 0 finds the text only at the very start, so this tests a prefix and
    // leaves the loader's own wording after it open.
    EXPECT_EQ(message.rfind(expected, 0), 0u) << message << " / " << expected;
  }
  registerModule(std::make_shared<SevenModule>());
  EXPECT_EQ(messageOf([&] { construct(object); }), "");
  // The object must go while its library is still loaded, since the destructor's code lies in the
  // library that dlclose releases.
  destroy(object);
  registerModule(nullptr);
  EXPECT_EQ(messageOf([&] { construct(object); }).rfind(expected, 0), 0u);
  dlclose(library);
  fs::remove_all(folder);
}

// Eight objects in eight threads on the one default module extract and
// match as one thread does.
TEST_F(EngineFingerModule, ThreadsShareTheDefaultModule) {
  REQUIRE_CARD();
  // Fetched before the threads start, so that they only read it.
  const CardTemplates& cached = cardTemplates();
  const int first = card.fingers[0];
  const Grey& plain = card.plain[first];
  // One complete pass with an object of its own: extract, create the rpb, then score the probe
  // against each rolled print. Template and rpb go into one byte string, so a single comparison
  // covers both.
  const auto run = [&](std::vector<float>& scoresA, Bytes& templateA) {
    wtfpt::CldFinger finger;
    const auto probe = extracted(finger, plain, 101 + first);
    wtfpt::FingerprintTemplate rpb;
    finger.createRpbTemplate(imageOf(plain), plain.width, plain.height, 500, 500, 1, rpb);
    templateA = probe.bytes();
    templateA.insert(templateA.end(), rpb.featurePtr(), rpb.featurePtr() + rpb.featureSize());
    finger.identifyStart(probe.featurePtr(), probe.featureSize());
    for (const auto& gallery : cached.rolled)
      scoresA.push_back(finger.identifyNext(gallery.featurePtr(), gallery.featureSize()));
  };
  std::vector<float> single;
  Bytes singleTemplate;
  run(single, singleTemplate);
  Bytes expected = cached.plain[0].bytes();
  const Bytes rpb = directRpb(plain, 500);
  expected.insert(expected.end(), rpb.begin(), rpb.end());
  // The single-threaded result is checked against the cached template and the engine's own class
  // first. Otherwise the threads could all agree on a wrong result.
  EXPECT_EQ(singleTemplate, expected);

  constexpr int threadCount = 8;
  // Sized before any thread starts, so each thread writes to its own slot, nothing is moved and no
  // lock is needed.
  std::vector<std::vector<float>> scores(threadCount);
  std::vector<Bytes> templates(threadCount);
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t) threads.emplace_back([&, t] { run(scores[t], templates[t]); });
  // The results may be read only after all threads have ended; the joins guarantee that.
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < threadCount; ++t) {
    EXPECT_EQ(scores[t], single) << "thread " << t;
    EXPECT_EQ(templates[t], singleTemplate) << "thread " << t;
  }
}

// RqM to RqF through the default module: the bytes of FylRqF7's converter
// called directly, for galleries, one- and 45-sample probes and the palm
// flavour; a value that is no flavour or a cut template gives false.
TEST_F(EngineFingerModule, RqMToRqFGivesTheConvertersBytes) {
  REQUIRE_CARD();
  const wtfpt::FingerprintTemplate& rolled = cardTemplates().rolled[0];
  wtfpt::CldFinger finger;
  RqF_7::CRqFConverter converter;
  struct Case {
    bool probe;
    int width, height, maxMinutiae, flavour;
  } cases[] = {{false, 0, 0, 250, 0}, {true, 0, 0, 250, 0}, {true, 0, 0, 250, 2}, {true, 640, 480, 60, 6},
               {false, 0, 0, 2550, 7}, {true, 0, 0, 0, 3},  {true, 0, 0, 1, 10}, {false, 0, 0, 250, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flavour " << c.flavour << " probe " << c.probe << " max " << c.maxMinutiae);
    wtfpt::FingerprintTemplate out;
    // Sizes and limits of 0 are passed on as they stand to both sides, so the converter decides
    // what they mean and the module must not replace them.
    ASSERT_TRUE(finger.convertRqMTemplateToRqF(rolled.featurePtr(), rolled.featureSize(), out, c.probe, c.width,
                                               c.height, c.maxMinutiae, c.flavour));
    // One buffer size serves all cases; the converter reports the length it used and the buffer is
    // cut to that.
    Bytes direct(std::size_t(RqF_7::GetProbeTemplateSize(7, 0)));
    int size = 0;
    ASSERT_EQ(converter.TemplateFromFG7(rolled.featurePtr(), direct.data(), &size, c.flavour, c.probe,
                                        static_cast<unsigned short>(c.maxMinutiae), c.width, c.height),
              0);
    direct.resize(std::size_t(size));
    EXPECT_EQ(out.bytes(), direct);
  }
  wtfpt::FingerprintTemplate out;
  EXPECT_FALSE(finger.convertRqMTemplateToRqF(rolled.featurePtr(), rolled.featureSize(), out, true, 0, 0, 250, 13));
  // Only the stated size is short here; the pointer still leads to the whole template. The refusal
  // therefore has to come from the size.
  EXPECT_FALSE(finger.convertRqMTemplateToRqF(rolled.featurePtr(), 40, out, true, 0, 0, 250, 0));
  EXPECT_FALSE(finger.convertRqMTemplateToRqF(rolled.featurePtr(), 0, out, true, 0, 0, 250, 0));
}

// The RqF and FG5 conversions through the default module: the bytes of
// FylRqF7's converters called directly; inputs whose bytes do not hold what
// their headers state, probes given as galleries and palm galleries give
// false.
TEST_F(EngineFingerModule, RqFAndFG5ConversionsGiveTheConvertersBytes) {
  REQUIRE_CARD();
  const wtfpt::FingerprintTemplate& rolled = cardTemplates().rolled[0];
  wtfpt::CldFinger finger;
  RqF_7::CRqFConverter converter;
  RqF_7::CRqFReverseConverter reverse;
  wtfpt::FingerprintTemplate gallery, probe45, palm;
  // The gallery and the 45-sample probe share flavour 2, so later checks can convert either to FG5
  // with the same argument. The palm gallery of flavour 7 serves only for refusals.
  ASSERT_TRUE(finger.convertRqMTemplateToRqF(rolled.featurePtr(), rolled.featureSize(), gallery, false, 0, 0, 250, 2));
  ASSERT_TRUE(finger.convertRqMTemplateToRqF(rolled.featurePtr(), rolled.featureSize(), probe45, true, 0, 0, 250, 2));
  ASSERT_TRUE(finger.convertRqMTemplateToRqF(rolled.featurePtr(), rolled.featureSize(), palm, false, 0, 0, 250, 7));
  // The minutia count is little-endian in bytes 2 and 3: 0x50, 0x00 gives 80. The sizes and
  // offsets below are worked out from it.
  const int n = gallery.bytes()[2] | gallery.bytes()[3] << 8;
  Bytes direct(std::size_t(RqF_7::GetProbeTemplateSize(7, 0)));
  int size = 0;

  // Gallery to probe, one and 45 samples.
  for (int flavour : {0, 2, 12}) {
    wtfpt::FingerprintTemplate out;
    ASSERT_TRUE(finger.convertRqFGalleryToRqFProbe(gallery.featurePtr(), gallery.featureSize(), out, flavour));
    ASSERT_EQ(converter.ConvertGalleryToProbe(gallery.featurePtr(), flavour, direct.data(), &size), 0);
    // The direct buffer is reused from case to case and may hold an earlier, longer result, so
    // only the first size bytes are compared.
    EXPECT_EQ(out.bytes(), Bytes(direct.begin(), direct.begin() + size)) << flavour;
  }
  // Trimming.
  for (int max : {0, 10, 250}) {
    wtfpt::FingerprintTemplate out;
    ASSERT_TRUE(finger.trimRqFTemplate(gallery.featurePtr(), gallery.featureSize(), out, max, 2, false));
    ASSERT_EQ(converter.TrimRqFTemplate(gallery.featurePtr(), max, direct.data(), &size), 0);
    EXPECT_EQ(out.bytes(), Bytes(direct.begin(), direct.begin() + size)) << max;
  }
  // RqF to FG5 from the gallery and from the 45-sample probe's sample 22.
  Bytes fg5(std::size_t(20 + 108 * 250));
  unsigned fg5Size = 0;
  wtfpt::FingerprintTemplate fromGallery, fromProbe;
  ASSERT_TRUE(finger.convertRqFTemplateToFG5(gallery.featurePtr(), gallery.featureSize(), fromGallery, false, 2));
  ASSERT_EQ(reverse.FG5_from_RqF_16Nbrs_16BitNbrIndices(gallery.featurePtr(), 2, false, fg5.data(), &fg5Size), 0);
  EXPECT_EQ(fromGallery.bytes(), Bytes(fg5.begin(), fg5.begin() + fg5Size));
  // An FG5 template is a header of 20 bytes and 108 bytes for each minutia: 80 minutiae give 20 +
  // 8,640 = 8,660 bytes.
  EXPECT_EQ(fg5Size, 20u + 108u * unsigned(n));
  ASSERT_TRUE(finger.convertRqFTemplateToFG5(probe45.featurePtr(), probe45.featureSize(), fromProbe, true, 2));
  ASSERT_EQ(reverse.FG5_from_RqF_16Nbrs_16BitNbrIndices(probe45.featurePtr(), 2, true, fg5.data(), &fg5Size), 0);
  EXPECT_EQ(fromProbe.bytes(), Bytes(fg5.begin(), fg5.begin() + fg5Size));
  // Sample 22 is the unrotated one: a one-sample probe gives the same FG5.
  wtfpt::FingerprintTemplate probe1, fromProbe1;
  ASSERT_TRUE(finger.convertRqMTemplateToRqF(rolled.featurePtr(), rolled.featureSize(), probe1, true, 0, 0, 250, 0));
  ASSERT_TRUE(finger.convertRqFTemplateToFG5(probe1.featurePtr(), probe1.featureSize(), fromProbe1, true, 0));
  // The two probes were made with different flavours, yet their FG5 forms must match byte for
  // byte, which ties the choice of sample to the rotation and not just to an index.
  EXPECT_EQ(fromProbe.bytes(), fromProbe1.bytes());

  // RqM to FG5 is the engine's type-7 conversion; FG5 to RqF the converter's.
  wtfpt::FingerprintTemplate engineFg5;
  ASSERT_TRUE(finger.convertRqMTemplateToFG5(rolled.featurePtr(), rolled.featureSize(), engineFg5));
  Bytes type7(std::size_t(RqMallocateTemplateFmt(nullptr, nullptr, 7)));
  int length = 0;
  ASSERT_EQ(RqMconvertTemplate(rolled.featurePtr(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 7, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, type7.data(), &length),
            0);
  EXPECT_EQ(engineFg5.bytes(), Bytes(type7.begin(), type7.begin() + length));
  // FG5 keeps its count in bytes 18 and 19, low byte first, and the size must follow from it
  // exactly.
  EXPECT_EQ(engineFg5.featureSize(), 20u + 108u * unsigned(engineFg5.bytes()[18] | engineFg5.bytes()[19] << 8));
  struct Case {
    bool probe;
    int angle, tolerance, reserved, flavour;
  } cases[] = {{false, 0, 0, 0, 0}, {true, 30, 12, 0, 6}, {true, 255, 255, 60, 2}, {false, -10, 0, 0, 7}};
  for (const Case& c : cases) {
    wtfpt::FingerprintTemplate out;
    ASSERT_TRUE(finger.convertFG5TemplateToRqF(engineFg5, out, c.probe, 500, 600, c.angle, c.tolerance, c.reserved,
                                               c.flavour));
    // The casts bring the values to the converter's narrower parameter types without changing
    // them: -10 fits a short and 255 an unsigned char.
    ASSERT_EQ(converter.TemplateFromFG5(engineFg5.featurePtr(), direct.data(), &size, c.flavour, c.probe,
                                        static_cast<unsigned short>(c.reserved), static_cast<short>(c.angle),
                                        static_cast<unsigned char>(c.tolerance), 500, 600),
              0);
    EXPECT_EQ(out.bytes(), Bytes(direct.begin(), direct.begin() + size)) << c.flavour;
  }

  // Refusals: cut inputs, probes and palms where galleries belong, counts
  // past the bounds.
  // A cut input is a buffer of exactly the cut length, so that a read past
  // the cut reaches outside the allocation (and AddressSanitizer sees it).
  wtfpt::FingerprintTemplate out;
  // One byte short is the smallest cut, so a length check that is off by one shows up.
  const Bytes cutGallery(gallery.bytes().begin(), gallery.bytes().end() - 1);
  const unsigned cut = unsigned(cutGallery.size());
  EXPECT_FALSE(finger.convertRqFGalleryToRqFProbe(cutGallery.data(), cut, out, 0));
  EXPECT_FALSE(finger.convertRqFGalleryToRqFProbe(nullptr, 0, out, 0));
  EXPECT_FALSE(finger.convertRqFGalleryToRqFProbe(palm.featurePtr(), palm.featureSize(), out, 0));
  EXPECT_FALSE(finger.trimRqFTemplate(cutGallery.data(), cut, out, 10, 2, false));
  EXPECT_FALSE(finger.trimRqFTemplate(palm.featurePtr(), palm.featureSize(), out, 10, 7, false));
  // The bytes are the good gallery from above and only the last argument calls them a probe, which
  // trimming does not take.
  EXPECT_FALSE(finger.trimRqFTemplate(gallery.featurePtr(), gallery.featureSize(), out, 10, 2, true));
  EXPECT_FALSE(finger.convertRqFTemplateToFG5(cutGallery.data(), cut, out, false, 2));
  // Each sample takes 12 * n + 796 bytes: with n = 80 that is 1,756, so sample 22 starts at
  // 38,632. Samples 0 to 21 are whole and only 700 bytes of sample 22 remain, so checking the
  // first sample alone would not catch the cut.
  const Bytes cutProbe(probe45.bytes().begin(), probe45.bytes().begin() + 22 * (12 * long(n) + 796) + 700);
  EXPECT_FALSE(finger.convertRqFTemplateToFG5(cutProbe.data(), unsigned(cutProbe.size()), out, true, 2));
  // Counts above the adaptor's bound are refused here too, with the bytes
  // present: a gallery of 2,551 and a sample 22 above sample 0's count.
  Bytes tooLarge(std::size_t(44 + 12 * 2551 + 16), 0);
  // Low byte first: 0x09 * 256 + 0xF7 = 2,304 + 247. The buffer has room for that many entries, so
  // the count itself must be what is refused.
  tooLarge[2] = 0xF7, tooLarge[3] = 0x09;  // 2,551
  EXPECT_FALSE(finger.convertRqFTemplateToFG5(tooLarge.data(), unsigned(tooLarge.size()), out, false, 2));
  EXPECT_FALSE(finger.convertRqFGalleryToRqFProbe(tooLarge.data(), unsigned(tooLarge.size()), out, 0));
  Bytes raised = probe45.bytes();
  const std::size_t sample22 = 22 * (12 * std::size_t(n) + 796);
  // The new count is split over two bytes so that a carry is kept: n = 255 becomes 0x00, 0x01.
  raised[sample22 + 2] = std::uint8_t(n + 1), raised[sample22 + 3] = std::uint8_t((n + 1) >> 8);
  EXPECT_FALSE(finger.convertRqFTemplateToFG5(raised.data(), unsigned(raised.size()), out, true, 2));
  EXPECT_FALSE(finger.convertRqMTemplateToFG5(rolled.featurePtr(), 40, out));
  // One byte less than the count in the header calls for.
  wtfpt::FingerprintTemplate shortFg5(Bytes(engineFg5.bytes().begin(), engineFg5.bytes().end() - 1));
  EXPECT_FALSE(finger.convertFG5TemplateToRqF(shortFg5, out, false, 0, 0, 0, 0, 0, 0));
  Bytes tooMany(20, 0);
  tooMany[18] = 0x00, tooMany[19] = 0x14;  // 5,120 minutiae
  // The buffer grows to 20 + 552,960 bytes, enough for the stated count, so it is not refused for
  // being short.
  tooMany.resize(20 + 108 * 5120);
  EXPECT_FALSE(finger.convertFG5TemplateToRqF(wtfpt::FingerprintTemplate(tooMany), out, false, 0, 0, 0, 0, 0, 0));
  // The template is good here, and the flavour 16 is what is refused.
  EXPECT_FALSE(finger.convertFG5TemplateToRqF(engineFg5, out, false, 0, 0, 0, 0, 0, 16));
}

// Damaged and cut templates through every reading operation: results or
// std::exception, never a crash (bounded: 300 seeded variants).
TEST_F(EngineFingerModule, DamagedTemplatesAreReadWithinTheirBytes) {
  REQUIRE_CARD();
  const Bytes original = cardTemplates().rolled[0].bytes();
  const Bytes probe = cardTemplates().plain[0].bytes();
  wtfpt::CldFinger finger;
  // With a fixed seed the sequence is the same on each run, so the variant number in a failure
  // message leads back to the same damaged bytes.
  std::mt19937 random(78);
  for (int variant = 0; variant < 300; ++variant) {
    Bytes damaged = original;
    // Every third variant is also cut, to a length from 0 to one less than the whole.
    if (variant % 3 == 0) damaged.resize(random() % damaged.size());
    const int flips = 1 + int(random() % 16);
    // The XOR value is 1 to 255 and never 0, so each flip changes its byte. An empty template is
    // skipped, since the remainder by its size would divide by zero.
    for (int i = 0; i < flips && !damaged.empty(); ++i) damaged[random() % damaged.size()] ^= std::uint8_t(1 + random() % 255);
    const unsigned size = unsigned(damaged.size());
    const unsigned char* bytes = damaged.empty() ? nullptr : damaged.data();
    // The operations in this block report damage through a score or a false result, so an
    // exception from any of them is a failure.
    try {
      finger.verify(probe.data(), unsigned(probe.size()), bytes, size);
      finger.verify(bytes, size, probe.data(), unsigned(probe.size()));
      wtfpt::RqMQuality quality;
      finger.getQualityFromRqMTemplate(bytes, size, quality);
      wtfpt::RqMAngleInfo angle;
      finger.getAngleAndToleranceInfoFromRqMTemplate(bytes, size, angle);
      wtfpt::FingerprintTemplate rqf;
      // The flavours run from 0 to 13, so the value the converter does not know is tried on
      // damaged input too.
      finger.convertRqMTemplateToRqF(bytes, size, rqf, variant % 2 == 0, 0, 0, 250, variant % 14);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "variant " << variant << ": " << e.what();
    }
    const wtfpt::FingerprintTemplate held(damaged);
    // These operations may refuse a damaged template by throwing. The text does not matter; they
    // only have to return or throw a std::exception.
    const std::function<void()> raising[] = {
        [&] {
          int count = 0;
          unsigned char letter = 0;
          float confidence = 0;
          finger.getRpbInfoFromRqMTemplate(bytes, size, count, letter, confidence);
        },
        [&] {
          std::ostringstream out;
          finger.convertTemplate(bytes, size, 101, 0, variant % 4, out);
        },
        [&] {
          wtfpt::FingerprintTemplate out;
          finger.convertRqMTemplate_FG63toFG62(held, out);
        },
        [&] {
          wtfpt::FingerprintTemplate copy = held;
          finger.storeAngleInfoToRqM(copy, 10, 1, 30);
          // When the angle is stored, the template must keep its length, even if it was cut.
          EXPECT_EQ(copy.featureSize(), size);
        },
    };
    for (const auto& call : raising) messageOf(call);
  }
}

// The bytes followed by zeros up to the type's full size, as RqMmatch reads.
Bytes paddedRqm(const wtfpt::FingerprintTemplate& templateA) {
  // The larger of the two sizes is taken, so a template longer than the full size would be kept
  // whole and the copy below stays inside the buffer.
  Bytes out(std::max<std::size_t>(std::size_t(RqMallocateTemplateFmt(nullptr, nullptr, 0)), templateA.featureSize()));
  std::copy_n(templateA.featurePtr(), templateA.featureSize(), out.begin());
  return out;
}

// The galleries are prepared by the module registered at the time of the call, so it must be the
// default one wherever engine scores are expected. The order is that of cardTemplates().rolled.
std::vector<std::shared_ptr<const wtfpt::PreparedRqMGallery>> preparedRolled() {
  std::vector<std::shared_ptr<const wtfpt::PreparedRqMGallery>> out;
  for (const auto& rolled : cardTemplates().rolled)
    out.push_back(wtfpt::registeredFingerModule()->prepareRqMGallery(rolled.featurePtr(), rolled.featureSize()));
  return out;
}

// Every plain impression against every prepared rolled print scores as the
// engine's RqMmatch of the two templates; a template the engine refuses is
// refused at preparation with the engine's answer; another module's object
// does not take the engine's prepared form, and a module without one
// prepares none.
TEST_F(EngineFingerModule, PreparedGalleriesScoreAsTheEnginesMatch) {
  REQUIRE_CARD();
  const auto prepared = preparedRolled();
  Engine engine;
  wtfpt::CldFinger finger;
  for (std::size_t p = 0; p < card.fingers.size(); ++p) {
    const auto& plain = cardTemplates().plain[p];
    const Bytes probe = paddedRqm(plain);
    // The probe is set once and then scored against all prepared galleries, so no gallery may
    // disturb it for the next.
    finger.identifyStart(plain.featurePtr(), plain.featureSize());
    for (std::size_t r = 0; r < prepared.size(); ++r) {
      ASSERT_NE(prepared[r], nullptr);
      // canMatch comes before identifyNext, because a prepared gallery is usable only with the
      // module whose form it has.
      ASSERT_TRUE(finger.canMatch(*prepared[r]));
      const Bytes gallery = paddedRqm(cardTemplates().rolled[r]);
      float s1 = 0, s2 = 0, fused = 0;
      ASSERT_EQ(RqMmatch(engine.context, gallery.data(), 0, probe.data(), 0, &s1, &s2, &fused), 0);
      EXPECT_EQ(finger.identifyNext(*prepared[r]), fused) << "plain " << p << " rolled " << r;
    }
  }
  const auto& rolled = cardTemplates().rolled[0];
  const auto module = wtfpt::registeredFingerModule();
  // Half a template is refused when it is prepared, not at the first match, and the message names
  // the size given and the engine's code.
  const std::string cut = messageOf([&] { module->prepareRqMGallery(rolled.featurePtr(), rolled.featureSize() / 2); });
  EXPECT_EQ(cut, "Finger engine: RqMprepareTemplate of " + std::to_string(rolled.featureSize() / 2) +
                     " bytes failed with -4");
  EXPECT_EQ(messageOf([&] { module->prepareRqMGallery(rolled.featurePtr(), 0); }),
            "Finger engine: RqMprepareTemplate of 0 bytes failed with -4");

  wtfpt::registerFingerModule(std::make_shared<SevenModule>());
  wtfpt::CldFinger seven;
  // The gallery was prepared by the engine's module, so an object on another module has to say no
  // and not try to read it.
  EXPECT_FALSE(seven.canMatch(*prepared[0]));
  // Null is the answer of a module without a prepared form; callers have to tell it apart from a
  // refused template, which throws.
  EXPECT_EQ(wtfpt::registeredFingerModule()->prepareRqMGallery(rolled.featurePtr(), rolled.featureSize()), nullptr);
  wtfpt::registerFingerModule(nullptr);
}

// Eight objects in eight threads identify every plain impression against the
// same prepared rolled prints: the scores of one thread.
TEST_F(EngineFingerModule, ThreadsShareThePreparedGalleries) {
  REQUIRE_CARD();
  const auto prepared = preparedRolled();
  // Each run has its own object and so its own probe; only the prepared galleries are shared, and
  // they are read through pointers to const.
  const auto run = [&](std::vector<float>& scoresA) {
    wtfpt::CldFinger finger;
    for (const auto& plain : cardTemplates().plain) {
      finger.identifyStart(plain.featurePtr(), plain.featureSize());
      for (const auto& gallery : prepared) scoresA.push_back(finger.identifyNext(*gallery));
    }
  };
  std::vector<float> single;
  run(single);
  constexpr int threadCount = 8;
  std::vector<std::vector<float>> scores(threadCount);
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t) threads.emplace_back([&, t] { run(scores[t]); });
  for (auto& thread : threads) thread.join();
  // The scores must be equal bit for bit and in the same order: plain prints outside, galleries
  // inside.
  for (int t = 0; t < threadCount; ++t) EXPECT_EQ(scores[t], single) << "thread " << t;
}

// Each plain impression's mate ranks first among the rolled prints.
TEST_F(EngineFingerModule, PlainImpressionsFindTheirRolledMate) {
  REQUIRE_CARD();
  wtfpt::CldFinger finger;
  const auto& rolled = cardTemplates().rolled;
  int first = 0;
  // The starting values lie far outside any expected score, so the first genuine and the first
  // impostor score replace them.
  float lowestGenuine = 1e30f, highestImpostor = -1e30f;
  for (std::size_t p = 0; p < card.fingers.size(); ++p) {
    const auto& plain = cardTemplates().plain[p];
    finger.identifyStart(plain.featurePtr(), plain.featureSize());
    std::vector<float> scores;
    for (const auto& gallery : rolled) scores.push_back(finger.identifyNext(gallery.featurePtr(), gallery.featureSize()));
    // Fingers count from 0 in the card and are printed from 1.
    std::printf("plain %d:", card.fingers[p] + 1);
    for (float s : scores) std::printf(" %.3f", s);
    std::printf("\n");
    // Both lists follow the order of card.fingers, so the mate of plain print p is gallery p. On a
    // tie max_element gives the earliest gallery.
    if (std::max_element(scores.begin(), scores.end()) - scores.begin() == std::ptrdiff_t(p)) ++first;
    // The condition is used twice: it picks the variable to update and the value for it. The
    // mate's score can only lower lowestGenuine, and the others can only raise highestImpostor.
    for (std::size_t g = 0; g < scores.size(); ++g)
      (g == p ? lowestGenuine : highestImpostor) =
          g == p ? std::min(lowestGenuine, scores[g]) : std::max(highestImpostor, scores[g]);
  }
  std::printf("mate first: %d/%zu, lowest genuine %.3f, highest impostor %.3f\n", first, card.fingers.size(),
              lowestGenuine, highestImpostor);
  // Only the ranking is required. The printed gap between genuine and impostor scores is for the
  // reader, and no threshold is tested.
  EXPECT_EQ(first, int(card.fingers.size()));
}

}  // namespace
