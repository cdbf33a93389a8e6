/*
 * Exercises score whitening in its two modes: against a cohort read from a reference list file,
 * and against the best candidates of the gallery itself. Helpers build the configuration text, the
 * reference file and a set of stage engines, which each test passes both to the constructor and to
 * the later calls. Results are checked against a numpy script, against the engine's own scores, or
 * against values worked out by hand. The configuration object has to exist before the engines and
 * the whitening object are made, and its directory also holds the files.
 */
#include "ConfigFixture.h"
#include "EngineTestHelpers.h"
#include "RecordFixtures.h"
#include "ReferenceIdSkipper.h"
#include "StageMatchEngine_Face.h"
#include "framework/IdRecordImp.h"
#include "framework/Simmatwhitening.h"
#include "framework/StageMatchEngine_Base.h"
#include "framework/TemplateImp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

using namespace wtidy;
using enginetest::Bytes;
using enginetest::messageOf;
using enginetest::randomBytes;

// Builds a complete configuration section as text; the parameters set how many reference persons
// are skipped, whether double mode is on and whether identical matches are ignored.
std::string smwKeys(int skipA = 0, bool doubleA = false, bool ignoreIdenticalA = false) {
  std::ostringstream keys;
  keys << "[TEMPLATE_MATCHING_MULTIPASS]\nsmwSumScoresOfEqualPersonIds=false\n"
       << "smwOnGalUseOnlyBestTemplateOfEachPersonId=false\nsmwNumberOfReferenceIdsToSkip=" << skipA
       << "\nsmwOnRefDoubleMode=" << (doubleA ? "true" : "false")
       << "\nsmwRefIdSkipperIgnoreIdenticalMatches=" << (ignoreIdenticalA ? "true" : "false")
       << "\nsmwOnRefVerifyModifyBoth=false\n";
  return keys.str();
}

// A reference list of records with one frontal face hgm template each.
std::string writeReferenceList(const std::string& pathA, const std::vector<Bytes>& templatesA,
                               const std::vector<KQuint64>& personsA, Algorithm algorithmA = hgm) {
  // The records are written one after another to a single binary stream, with no count in front of
  // them. The caller must pass at least as many persons as templates, because both are read with
  // the same index.
  std::ofstream out(pathA, std::ios::binary);
  for (size_t i = 0; i < templatesA.size(); ++i) {
    IdRecordImp record;
    record.setPersonId(personsA[i]);
    record.setTransactionId(1000 + i);
    TemplateImp faceTemplate;
    faceTemplate.setSampleId({0, i + 1});
    // The release call gives up the smart pointer's ownership, so the block is handed over to the
    // template.
    faceTemplate.addTemplateBlock(fixtures::makeBlock(algorithmA, templatesA[i], templatesA[i]).release());
    record.addTemplate(&faceTemplate, face, faceFrontal);
    record.write(out);
  }
  return pathA;
}

// Owns the stage engines and offers them as a list of plain pointers in the same order. The list
// is valid only while this object lives, so it must outlast each call that is given the list.
struct Engines {
  explicit Engines(int countA, Algorithm algorithmA = hgm) {
    for (int i = 0; i < countA; ++i)
      owned.push_back(StageMatchEngine_Base::createStageEngine(face, faceFrontal, algorithmA));
    for (auto& engine : owned) list.push_back(engine.get());
  }
  std::vector<std::unique_ptr<StageMatchEngine_Base>> owned;
  SmwEngineList list;
};

// Returns a changed copy and leaves the caller's template alone. Positions are drawn with
// repetition, so a bit may flip back and countA is only the upper bound of differing bits. The
// template must not be empty, as its size is used as a modulus.
Bytes whiteningFlipBits(Bytes templateA, unsigned countA, unsigned seedA) {
  std::mt19937 random(seedA);
  for (unsigned i = 0; i < countA; ++i) templateA[random() % templateA.size()] ^= 1u << (random() % 8);
  return templateA;
}

// Appends the value's bytes in the machine's own order, so it suits only plain data without
// pointers.
template <class T>
void put(std::string& outA, T valueA) {
  outA.append(reinterpret_cast<const char*>(&valueA), sizeof valueA);
}

TEST(Whitening, ReferenceListModeAgreesWithTheNumpyReference) {
  // A missing interpreter or numpy skips the test rather than failing it.
  if (std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null") != 0) GTEST_SKIP() << "python3 with numpy missing";
  gallerytest::ScopedConfiguration config(smwKeys());
  constexpr unsigned length = 64;  // 512 features
  constexpr unsigned partition = 8;
  const Bytes probe = randomBytes(length, 1);
  std::vector<Bytes> references;
  std::vector<KQuint64> persons;
  for (unsigned i = 0; i < 24; ++i) {
    // Some resemble the probe, one nearly equals it, two persons come twice.
    references.push_back(i % 4 == 0 ? whiteningFlipBits(probe, 60 + 10 * i, i) : randomBytes(length, 100 + i));
    // Person 1 owns references 0 and 5, and person 2 owns references 1 and 9, so the selection has
    // to deal with repeated persons.
    persons.push_back(i == 5 ? 1 : (i == 9 ? 2 : 1 + i));
  }
  // At most 3 of the 512 bits differ from the probe, which makes this reference nearly identical
  // to it.
  references[3] = whiteningFlipBits(probe, 3, 99);
  const std::string list = writeReferenceList(config.dir.path("references.bin"), references, persons);
  Engines engines(3);
  Simmatwhitening whitening(partition, 100, list, 24, hgm, engines.list);
  ASSERT_TRUE(whitening.referenceListMode());

  std::vector<Bytes> gallery;
  std::vector<SmwCandidate> candidates;
  for (unsigned i = 0; i < 31; ++i)
    gallery.push_back(i % 3 == 0 ? whiteningFlipBits(probe, 40 + 5 * i, 500 + i) : randomBytes(length, 300 + i));
  // Each candidate points into a gallery buffer, so the gallery has to stay alive and unchanged
  // until identify has returned.
  for (const Bytes& t : gallery) candidates.push_back({0.0f, t.data(), 0, 0.0f});
  whitening.identify(probe.data(), length, candidates.data(), static_cast<unsigned>(candidates.size()), engines.list);
  const std::vector<float> modified = whitening.createSmwOnRefTransformedFeatureVec(probe.data(), length, engines.list);
  // Each template bit becomes one float feature: 64 bytes give 512 values.
  ASSERT_EQ(modified.size(), 8u * length);

  std::string exchange;
  // The input for the script starts with four unsigned numbers, here 64, 8, 24 and 31. The probe
  // follows, then each reference directly followed by its person id, and last the gallery
  // templates. The script depends on this order, so a change here needs the same change there.
  for (const unsigned value : {length, partition, 24u, static_cast<unsigned>(gallery.size())}) put(exchange, value);
  exchange.append(probe.begin(), probe.end());
  for (size_t i = 0; i < references.size(); ++i) {
    exchange.append(references[i].begin(), references[i].end());
    put(exchange, persons[i]);
  }
  for (const Bytes& t : gallery) exchange.append(t.begin(), t.end());
  platform::testsupport::writeFile(config.dir.path("in.bin"), exchange);
  // SMW_CHECK_DIR must be defined as a string literal, since it is joined to its neighbours when
  // the code is compiled.
  const std::string command = "/usr/bin/python3 " SMW_CHECK_DIR "/whitening_reference.py " + config.dir.path("in.bin") +
                              " " + config.dir.path("out.bin");
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(config.dir.path("out.bin"), std::ios::binary);
  std::uint32_t items = 0;
  in.read(reinterpret_cast<char*>(&items), 4);
  EXPECT_EQ(items, partition);  // the near-duplicate and the repeated persons were passed over
  std::vector<float> expectedProbe(8 * length), expectedScores(gallery.size());
  in.read(reinterpret_cast<char*>(expectedProbe.data()), std::streamsize(expectedProbe.size() * 4));
  in.read(reinterpret_cast<char*>(expectedScores.data()), std::streamsize(expectedScores.size() * 4));
  // One check after all the reads is enough: a file shorter than the count, the 512 features and
  // the 31 scores leaves the stream in a failed state.
  ASSERT_TRUE(in);
  // The whitened probe is compared before the scores, so an error in the transform is told apart
  // from one in the scoring.
  for (size_t f = 0; f < modified.size(); ++f) ASSERT_NEAR(modified[f], expectedProbe[f], 1e-6) << f;
  for (size_t i = 0; i < candidates.size(); ++i)
    EXPECT_NEAR(candidates[i].normalisedScore, expectedScores[i], 1e-6) << i;
}

TEST(Whitening, RefusesUnsupportedAlgorithmsShortListsAndReferenceOnlyCallsInGalleryMode) {
  gallerytest::ScopedConfiguration config(smwKeys());
  Engines engines(1);
  EXPECT_NE(
      messageOf([&] { Simmatwhitening(4, 2, "", 0, lfa, engines.list); }).find("Algorithm 'lfa' not supported by SMW."),
      std::string::npos);
  std::vector<Bytes> references = {randomBytes(32, 1), randomBytes(32, 2), randomBytes(32, 3)};
  const std::string list = writeReferenceList(config.dir.path("short.bin"), references, {1, 2, 3});
  // The message must name the file and both counts: five templates are asked for and three are in
  // the list.
  EXPECT_NE(messageOf([&] { Simmatwhitening(4, 2, list, 5, hgm, engines.list); })
                .find("Not enough smw reference templates found in: " + list +
                      ". 5 reference templates expected, but only 3 templates found."),
            std::string::npos);
  EXPECT_NE(messageOf([&] {
              Simmatwhitening(4, 2, config.dir.path("missing.bin"), 5, hgm, engines.list);
            }).find("Cannot open file '" + config.dir.path("missing.bin") + "'!"),
            std::string::npos);
  Simmatwhitening gallery(4, 2, "", 0, hgm, engines.list);
  const Bytes probe = randomBytes(32, 4);
  EXPECT_NE(messageOf([&] {
              gallery.verify(probe.data(), probe.data(), 32, engines.list);
            }).find("This function is only available in reference list mode."),
            std::string::npos);
  // Asking for three references makes the same list acceptable, so the error can only come from
  // the probe length: 16 bytes against 32. No candidates are needed for that.
  Simmatwhitening referenced(4, 2, list, 3, hgm, engines.list);
  EXPECT_NE(messageOf([&] {
              referenced.identify(probe.data(), 16, nullptr, 0, engines.list);
            }).find("Probe length 16 differs from the reference templates' 32"),
            std::string::npos);
}

TEST(Whitening, GalleryModeWhitensTheCohortAndShiftsTheRest) {
  gallerytest::ScopedConfiguration config(smwKeys());
  Engines engines(1);
  Simmatwhitening whitening(8, 3, "", 0, hgm, engines.list);
  const Bytes probe = randomBytes(64, 7);
  std::vector<Bytes> templates;
  for (unsigned i = 0; i < 5; ++i) templates.push_back(whiteningFlipBits(probe, 150 + 20 * i, 20 + i));
  const float raw[] = {0.6f, 0.7f, 0.9f, 0.7f, 0.8f};
  std::vector<SmwCandidate> results;
  for (unsigned i = 0; i < 5; ++i) results.push_back({raw[i], templates[i].data(), 10 + i, raw[i]});
  whitening.identify(probe.data(), 64, results.data(), 5, engines.list);
  // K = 3 with a tie at the third score: the cohort holds 0.9, 0.8, 0.7, 0.7.
  float lowestWhitened = 1e30f;
  SmwCandidate* outside = nullptr;
  for (SmwCandidate& r : results) {
    // The exact comparison works because this score was set from the same literal and identify is
    // expected to leave the raw score as it is, writing only the normalised one.
    if (r.score == 0.6f) {
      outside = &r;
    } else {
      lowestWhitened = std::min(lowestWhitened, r.normalisedScore);
      EXPECT_NE(r.normalisedScore, r.score);
    }
  }
  ASSERT_NE(outside, nullptr);
  // The candidate outside the cohort moves down by as much as the weakest whitened score fell
  // below the raw 0.7. If that score were 0.5, the shift would be 0.2 and 0.6 would become 0.4; if
  // it were 0.75, the shift would be negative and 0.6 would stay.
  const float shift = 0.7f - lowestWhitened;
  EXPECT_FLOAT_EQ(outside->normalisedScore, shift > 0.0f ? 0.6f - shift : 0.6f);
}

TEST(Whitening, DoubleModeJoinsTwoBatches) {
  gallerytest::ScopedConfiguration config(smwKeys(0, true));
  std::vector<Bytes> references;
  std::vector<KQuint64> persons;
  for (unsigned i = 0; i < 12; ++i) references.push_back(randomBytes(32, 40 + i)), persons.push_back(i + 1);
  const std::string list = writeReferenceList(config.dir.path("refs.bin"), references, persons);
  Engines engines(1);
  Simmatwhitening whitening(4, 4, list, 12, hgm, engines.list);
  const Bytes probe = randomBytes(32, 3);
  // A 32-byte template has 256 bit features, and the vectors of the two batches are placed end to
  // end, giving 512. Twelve references leave room for two batches of four.
  EXPECT_EQ(whitening.createSmwOnRefTransformedFeatureVec(probe.data(), 32, engines.list).size(), 2u * 256);
}

// Float templates are scored by the hgmFloat engine: the workers of identify
// give each candidate what the engine gives the whitened feature vector.
TEST(Whitening, FloatTemplatesAreScoredThroughTheHgmFloatEngine) {
  std::string keys = smwKeys() + enginetest::hgmFloatKeys(false);
  // Both key texts bring the same section header of 29 characters. The search starts at position
  // 10 to pass over the first one and removes the second, so all keys fall into one section.
  // Without a second header, replace would throw.
  keys.replace(keys.find("[TEMPLATE_MATCHING_MULTIPASS]", 10), 29, "");
  gallerytest::ScopedConfiguration config(keys);
  std::mt19937 random(5);
  std::normal_distribution<float> normal;
  const auto floatTemplate = [&] {
    std::vector<float> values(8);
    for (float& v : values) v = normal(random);
    Bytes bytes(32);
    // Eight floats fill the 32 bytes exactly; copying them avoids reading or writing floats
    // through a byte pointer.
    std::memcpy(bytes.data(), values.data(), 32);
    return bytes;
  };
  std::vector<Bytes> references;
  std::vector<KQuint64> persons;
  for (unsigned i = 0; i < 10; ++i) references.push_back(floatTemplate()), persons.push_back(i + 1);
  const std::string path = config.dir.path("floats.bin");
  writeReferenceList(path, references, persons, hgmFloat);
  Engines engines(3, hgmFloat);
  Simmatwhitening whitening(4, 10, path, 10, hgmFloat, engines.list);
  const Bytes probe = floatTemplate();
  std::vector<Bytes> gallery;
  std::vector<SmwCandidate> candidates;
  for (unsigned i = 0; i < 7; ++i) gallery.push_back(floatTemplate());
  for (const Bytes& t : gallery) candidates.push_back({0.0f, t.data(), 0, 0.0f});
  whitening.identify(probe.data(), 32, candidates.data(), 7, engines.list);
  const std::vector<float> modified = whitening.createSmwOnRefTransformedFeatureVec(probe.data(), 32, engines.list);
  // Here a feature is one float of the template, not one bit, so 32 bytes give 8 values.
  ASSERT_EQ(modified.size(), 8u);
  // The cast to a reference throws if the factory made another engine type, so the test cannot go
  // on with the wrong one.
  auto& engine = dynamic_cast<StageMatchEngine_Face_HgmFloat&>(*engines.owned[0]);
  engine.setProbeForIdentification(reinterpret_cast<const unsigned char*>(modified.data()), 32);
  for (unsigned i = 0; i < 7; ++i) {
    const float expected = engine.identifyFloatProbeWoPMN(reinterpret_cast<const float*>(gallery[i].data()), 32);
    // Exact equality is intended: whichever of the three engines scored the candidate, the result
    // has to match the first engine's to the last bit.
    EXPECT_EQ(candidates[i].normalisedScore, expected) << i;
  }
  engine.releaseProbe();
}

TEST(Whitening, ReferenceIdSkipperKeepsEachPersonsBestAndSkipsTheTop) {
  ReferenceIdSkipper skipper(2, true);
  skipper.add(7, 0.5f);
  skipper.add(8, 0.999f);  // identical: ignored
  skipper.add(9, 0.6f);
  skipper.add(7, 0.8f);
  skipper.add(10, 0.55f);
  // Person 7 counts with its better score 0.8, ahead of 9 with 0.6 and 10 with 0.55, so the top
  // two are 7 and 9.
  EXPECT_EQ(skipper.select(), (std::vector<KQuint64>{7, 9}));
  skipper.reset();
  skipper.add(1, 0.3f);
  // After the reset only one person is known while two are to be skipped, which is an error rather
  // than a shorter list.
  EXPECT_THROW(skipper.select(), std::out_of_range);
}

TEST(Whitening, SimilarityFunctionsOverBitsBytesAndNibbles) {
  const float vector[4] = {0.5f, -1.0f, 2.0f, 0.25f};
  const unsigned char bits[1] = {0xA0};  // 1 0 1 0
  // Bits are read from the highest down; a 1 adds the feature and a 0 subtracts it. The sum 3.25
  // over four features gives 0.8125.
  EXPECT_FLOAT_EQ(Simmatwhitening::calcSimFloatBit(vector, bits, 4), (0.5f + 1.0f + 2.0f - 0.25f) / 4);
  const unsigned char bytes[4] = {2, 0xFF, 0, 4};
  // Bytes are signed, so 0xFF is -1. The products 1, 1, 0 and 1 add up to 3, and dividing by the
  // given norm 2 yields 1.5.
  EXPECT_FLOAT_EQ(Simmatwhitening::calcSimFloatByte(vector, bytes, 4, 2.0f), (1.0f + 1.0f + 0.0f + 1.0f) / 2);
  const unsigned char nibbles[2] = {0x1F, 0x80};  // 1, -1, -8, 0
  // The high nibble comes first and each is a signed four-bit number. The products 0.5, 1, -16 and
  // 0 sum to -14.5, which is divided by 16 to give -0.90625.
  EXPECT_FLOAT_EQ(Simmatwhitening::calcSimFloat4Bit(vector, nibbles, 4, 1.0f), (8.0f + 16.0f - 256.0f) / 256.0f);
  float zero[3] = {0, 0, 0};
  // A zero vector has no direction to scale, so it is reported as an error instead of being
  // divided by 0.
  EXPECT_NE(messageOf([&] { Simmatwhitening::normalizeVector(zero, 3); }).find("l2Norm is ZERO "), std::string::npos);
}

}  // namespace
