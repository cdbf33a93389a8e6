/*
 * Pins the scores of the face matching engines to values worked out by hand, so a change in
 * scaling, sign handling or size checks shows up as a wrong number. A table pairs engine factories
 * with probe and gallery bytes, and two tests walk it: one for scores, one for calls lacking a
 * probe or gallery. The engines that take settings have their own tests, which put a scoped
 * configuration in place before the engine is built. The expected result for unusable input is
 * -10000, except where a configuration or template header is expected to raise an exception.
 */
#include "ConfigFixture.h"
#include "EngineTestHelpers.h"
#include "StageMatchEngine_Face.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <cmath>
#include <random>
#include <vector>

namespace {

using namespace wtidy;
using enginetest::Bytes;
using enginetest::messageOf;
using enginetest::randomBytes;

// Copies the object representation, so T must be trivially copyable and the bytes are in host
// order. Four floats give 16 bytes.
template <class T>
Bytes bytesOf(const std::vector<T>& valuesA) {
  Bytes bytes(valuesA.size() * sizeof(T));
  std::memcpy(bytes.data(), valuesA.data(), bytes.size());
  return bytes;
}

float score(StageMatchEngine_Base& engineA, const Bytes& probeA, const Bytes& galleryA) {
  return engineA.verify(probeA.data(), static_cast<unsigned>(probeA.size()), galleryA.data(),
                        static_cast<unsigned>(galleryA.size()));
}

// Takes its argument by value, so the caller's template stays as it was. With every bit inverted,
// the result differs from the source in all positions, 256 of 256 for a 32-byte template.
Bytes complement(Bytes bytesA) {
  for (auto& b : bytesA) b = static_cast<unsigned char>(~b);
  return bytesA;
}

// One nibble word per 16-bit value: values 0..3 from the high nibble down.
Bytes nibbleWords(const std::vector<int>& valuesA) {
  // The length of the list must be a multiple of 4, since the inner loop reads four entries per
  // word without a bounds check.
  Bytes bytes;
  for (size_t i = 0; i < valuesA.size(); i += 4) {
    unsigned word = 0;
    // The mask keeps the low four bits of the two's complement, so -1 becomes 0xF and -8 becomes
    // 0x8. {-1, 7, -8, 1} packs to 0xF781.
    for (int v = 0; v < 4; ++v) word |= (static_cast<unsigned>(valuesA[i + v]) & 0xFu) << (12 - 4 * v);
    // Low byte first: 0xF781 is stored as 0x81, 0xF7.
    bytes.push_back(static_cast<unsigned char>(word & 0xFF));
    bytes.push_back(static_cast<unsigned char>(word >> 8));
  }
  return bytes;
}

// One row of the table. The engine is held as a factory, so each use builds a fresh one with no
// probe left over from another row, and nothing is constructed during static initialisation.
struct ScoreCase {
  const char* what;
  std::function<std::unique_ptr<StageMatchEngine_Base>()> engine;
  Bytes probe;
  Bytes gallery;
  float expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name on failure instead
// of a dump of the struct.
void PrintTo(const ScoreCase& c, std::ostream* os) { *os << c.what; }

template <class E>
std::function<std::unique_ptr<StageMatchEngine_Base>()> make() {
  return [] { return std::make_unique<E>(); };
}

// The table below copies these constants while it is initialised, so they must stay above it:
// within one source file, namespace-scope objects are initialised in order of definition.
const Bytes random32 = randomBytes(32, 7);
// The dot product of this template with itself is 16 * 127 * 127 = 258064, the figure that recurs
// in the expected scores.
const Bytes ones16(16, 127);
Bytes withByte(Bytes bytesA, size_t indexA, unsigned char valueA) {
  bytesA[indexA] = valueA;
  return bytesA;
}

// Expected values are written as formulas to show the scaling. In "vfa signed bytes", 0xFE and
// 0xFD count as -2 and -3, giving 6; read unsigned they would give 64262. The nibble rows sum -1 *
// -8 + 7 * 7 + -8 * -8 + 1 * 3 = 124, and the l1Zud row adds 2 * -3 in the very last nibble, so a
// loop that stops early is caught. "hgmPyrFloat dot" is 1 plus a dot product of 6.
const ScoreCase scoreCases[] = {
    {"hgm identical", make<StageMatchEngine_Face_HGM>(), random32, random32, 1.0f},
    {"hgm complement", make<StageMatchEngine_Face_HGM>(), random32, complement(random32), 0.0f},
    {"hgm one differing bit of 256", make<StageMatchEngine_Face_HGM>(), random32,
     withByte(random32, 3, random32[3] ^ 1), 255.0f / 256.0f},
    {"vfa dot 258064 scores 1", make<StageMatchEngine_Face_VFA>(), ones16, ones16, 1.0f},
    {"vfa negative dot scores 0", make<StageMatchEngine_Face_VFA>(), ones16, Bytes(16, 0x81), 0.0f},
    {"vfa signed bytes", make<StageMatchEngine_Face_VFA>(), withByte(Bytes(16, 0), 0, 0xFE),
     withByte(Bytes(16, 0), 0, 0xFD), 6.0f / 258064.0f},
    {"l3Zud dot 0 scores 0.5", make<StageMatchEngine_Face_L3Zud>(), ones16, Bytes(16, 0), 0.5f},
    {"l3Zud", make<StageMatchEngine_Face_L3Zud>(), ones16, ones16, 258064.0f / 1971055.875f * 0.5f + 0.5f},
    {"hgmPyrByte", make<StageMatchEngine_Face_HgmPyrByte>(), ones16, ones16, 258064.0f / 1651524.0f * 0.5f + 0.5f},
    {"l2Zud signed nibbles", make<StageMatchEngine_Face_L2Zud>(),
     nibbleWords({-1, 7, -8, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
     nibbleWords({-8, 7, -8, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
     (8 + 49 + 64 + 3) / 7930.78515625f * 0.5f + 0.5f},
    {"l1Zud signed nibbles", make<StageMatchEngine_Face_L1Zud>(),
     nibbleWords({-1, 7, -8, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}),
     nibbleWords({-8, 7, -8, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -3}),
     (8 + 49 + 64 + 3 - 6) / 7930.78515625f * 0.5f + 0.5f},
    {"hgmPyrFloat orthogonal scores 1", make<StageMatchEngine_Face_HgmPyrFloat>(), bytesOf<float>({1, 0, 0, 0}),
     bytesOf<float>({0, 1, 0, 0}), 1.0f},
    {"hgmPyrFloat dot", make<StageMatchEngine_Face_HgmPyrFloat>(), bytesOf<float>({1, 2, 3, 4}),
     bytesOf<float>({0.5f, 0.25f, -1, 2}), 1.0f + 0.5f + 0.5f - 3 + 8},
    // Invalid sizes and missing probes.
    {"hgm gallery below one block", make<StageMatchEngine_Face_HGM>(), random32, Bytes(8, 0), -10000.0f},
    {"hgm gallery beyond the probe", make<StageMatchEngine_Face_HGM>(), Bytes(16, 0), random32, -10000.0f},
    {"vfa empty gallery", make<StageMatchEngine_Face_VFA>(), ones16, Bytes(), -10000.0f},
    {"l1Zud gallery beyond the probe", make<StageMatchEngine_Face_L1Zud>(), Bytes(16, 0), random32, -10000.0f},
    {"hgmPyrFloat gallery beyond the probe", make<StageMatchEngine_Face_HgmPyrFloat>(), bytesOf<float>({1}),
     bytesOf<float>({1, 2, 3, 4, 5}), -10000.0f},
    {"smwSb float probe too short for the bits", make<StageMatchEngine_Face_HgmPyrBit_SmwSb>(),
     bytesOf<float>(std::vector<float>(64, 1.0f)), Bytes(16, 0xFF), -10000.0f},
};

class FaceScoreTest : public testing::TestWithParam<ScoreCase> {};

TEST_P(FaceScoreTest, ScoresAsDefined) {
  const ScoreCase& c = GetParam();
  auto engine = c.engine();
  EXPECT_FLOAT_EQ(score(*engine, c.probe, c.gallery), c.expected);
}

// Without a name generator the cases are numbered by their place in the table, so inserting a row
// in the middle renames the tests after it.
INSTANTIATE_TEST_SUITE_P(Kernels, FaceScoreTest, testing::ValuesIn(scoreCases));

// Reuses the table only for its engines and buffers; the expected scores play no part. The null
// gallery is passed with its real size, so a check on size alone would not be enough to pass.
TEST(FaceEngines, MatchWithoutProbeOrGalleryIsInvalid) {
  for (const ScoreCase& c : scoreCases) {
    auto engine = c.engine();
    EXPECT_EQ(engine->match(c.gallery.data(), static_cast<unsigned>(c.gallery.size())), -10000.0f) << c.what;
    engine->setProbeForIdentification(c.probe.data(), static_cast<unsigned>(c.probe.size()));
    EXPECT_EQ(engine->match(nullptr, static_cast<unsigned>(c.gallery.size())), -10000.0f) << c.what;
  }
}

// Both engines read the same nibble format, so 160 bytes (320 nibbles) must give the same float
// exactly, hence EXPECT_EQ. The offset of 100 keeps gallery seeds apart from the probe seeds 0 to
// 19.
TEST(FaceEngines, L1AndL2ZudAgreeOnRandomTemplates) {
  for (unsigned seed = 0; seed < 20; ++seed) {
    const Bytes probe = randomBytes(160, seed);
    const Bytes gallery = randomBytes(160, seed + 100);
    StageMatchEngine_Face_L1Zud l1;
    StageMatchEngine_Face_L2Zud l2;
    EXPECT_EQ(score(l1, probe, gallery), score(l2, probe, gallery)) << seed;
  }
}

TEST(FaceEngines, SmwSbScoresAFloatProbeAgainstBits) {
  // 16 gallery bytes = 128 features; +1 for set bits (msb first), -1 for clear.
  std::vector<float> probe(128, 0.0f);
  probe[0] = 0.5f;    // bit 7 of byte 0, set
  probe[7] = 0.25f;   // bit 0 of byte 0, clear
  probe[127] = 1.0f;  // bit 0 of byte 15, set
  Bytes gallery(16, 0);
  // Only features 0 and 127 are set. The probe is zero outside the three chosen features, so all
  // other clear bits add nothing to the sum.
  gallery[0] = 0x80;
  gallery[15] = 0x01;
  StageMatchEngine_Face_HgmPyrBit_SmwSb engine;
  // 1.25 / 128 * 0.5 + 0.5 is about 0.50488. Reading the bits from the other end of each byte
  // would change the signs and the result.
  EXPECT_FLOAT_EQ(score(engine, bytesOf(probe), gallery), (0.5f - 0.25f + 1.0f) / 128.0f * 0.5f + 0.5f);
}

TEST(FaceEngines, HgmPyrBitWeighsScales) {
  // The configuration must be in place when the engine is constructed. The hgmPyrBit tests give
  // different lists within one process, so they depend on each new engine reading the keys afresh.
  gallerytest::ScopedConfiguration config(
      "[TEMPLATE_MATCHING_MULTIPASS]\nhgmPyrBit_nScales=2\nhgmPyrBit_scaleSizesBit=128,256\nhgmPyrBit_weights=2,1\n");
  StageMatchEngine_Face_HgmPyrBit engine;
  // 128 + 256 bits are 16 + 32 = 48 bytes, so scale 1 starts at byte 16.
  const Bytes probe = randomBytes(48, 5);
  Bytes gallery = probe;
  for (int i = 0; i < 4; ++i) gallery[i] ^= 0xFF;    // 32 bits of scale 0
  for (int i = 16; i < 18; ++i) gallery[i] ^= 0xFF;  // 16 bits of scale 1
  // Matching bits count by the weight of their scale: (2 * 96 + 240) / 512 = 0.84375. The gallery
  // cut to 32 bytes no longer covers both scales and is refused.
  EXPECT_FLOAT_EQ(score(engine, probe, gallery), (2.0f * (128 - 32) + (256 - 16)) / (2.0f * 128 + 256));
  EXPECT_EQ(score(engine, probe, Bytes(gallery.begin(), gallery.begin() + 32)), -10000.0f);
}

TEST(FaceEngines, HgmPyrBitOneScaleOf128BitsWithWeight2) {
  gallerytest::ScopedConfiguration config(
      "[TEMPLATE_MATCHING_MULTIPASS]\nhgmPyrBit_nScales=1\nhgmPyrBit_scaleSizesBit=128\nhgmPyrBit_weights=2\n");
  StageMatchEngine_Face_HgmPyrBit engine;
  const Bytes probe(16, 0);
  Bytes gallery(16, 0);
  for (int i = 0; i < 4; ++i) gallery[i] = 0xFF;
  // 32 of 128 bits differ. The weight stands in both numerator and denominator, 2 * 96 / (2 *
  // 128), so it cancels out.
  EXPECT_FLOAT_EQ(score(engine, probe, gallery), 0.75f);
}

TEST(FaceEngines, HgmPyrBitRefusesListsOfAnotherLength) {
  const std::pair<const char*, const char*> cases[] = {
      {"hgmPyrBit_nScales=2\nhgmPyrBit_scaleSizesBit=128\nhgmPyrBit_weights=1,1\n",
       "Invalid parameter [TEMPLATE_MATCHING_MULTIPASS]-->hgmPyrBit_scaleSizesBit\n"},
      {"hgmPyrBit_nScales=2\nhgmPyrBit_scaleSizesBit=128,128\nhgmPyrBit_weights=1\n",
       "Invalid parameter [TEMPLATE_MATCHING_MULTIPASS]-->hgmPyrBit_weights\n"},
  };
  // Each case gives one list a single entry where two scales are announced. The constructor must
  // throw and name the offending key; the scoped configuration ends with the iteration, before the
  // next case sets its own.
  for (const auto& [keys, text] : cases) {
    gallerytest::ScopedConfiguration config(std::string("[TEMPLATE_MATCHING_MULTIPASS]\n") + keys);
    EXPECT_NE(messageOf([] { StageMatchEngine_Face_HgmPyrBit engine; }).find(text), std::string::npos) << keys;
  }
}

// hgmFloat's section settings are read by the first engine of the process:
// every test gives the same ones.
TEST(FaceEngines, HgmFloatSectionsHeadersAndNormalisation) {
  {
    gallerytest::ScopedConfiguration config(enginetest::hgmFloatKeys(false));
    const auto created = StageMatchEngine_Base::createStageEngine(face, faceFrontal, hgmFloat);
    // Checked as a pointer first, so a factory returning another class fails here with a clear
    // message; the reference cast below would throw instead.
    ASSERT_NE(dynamic_cast<StageMatchEngine_Face_HgmFloat*>(created.get()), nullptr);
    const auto& engine = dynamic_cast<StageMatchEngine_Face_HgmFloat&>(*created);
    const std::vector<float> probe = {1, 2, 3, 4, 1, 1, 1, 1};
    const std::vector<float> gallery = {1, 1, 1, -1, 0.5f, 0.5f, 0.5f, 0.5f};
    // Section 0: (1 * 3 + 3 * -1) / 4 / 2 = 0; section 1: (2 * 2) / 2 / 0.5 = 4.
    const float sim = (1 * 0.0f + 3 * 4.0f) / 4.0f;
    // sim is 12 / 4 = 3, so the expected score is 3 * 0.5 + 0.5 = 2.
    EXPECT_FLOAT_EQ(engine.calculateSim(probe.data(), gallery.data(), 8), sim * 0.5f + 0.5f);
    EXPECT_EQ(engine.calculateSim(probe.data(), gallery.data(), 7), -10000.0f);  // sections need 8 floats
  }
  // The section keys are not read again; the normalisation keys are.
  gallerytest::ScopedConfiguration config(
      "[TEMPLATE_MATCHING_MULTIPASS]\nhgmFloat_useProMatNorm=true\nhgmFloat_proMatNormStdDev=2\n"
      "hgmFloat_proMatNormMu=0.25\n");
  StageMatchEngine_Face_HgmFloat engine;
  // Builds a template with a header: the matrix count, the template's own matrix index, then the
  // tail of one mean per matrix, one mean square per matrix and the features.
  const auto header = [](float countA, float ownA, std::vector<float> tailA) {
    std::vector<float> values = {countA, ownA};
    values.insert(values.end(), tailA.begin(), tailA.end());
    return values;
  };
  {
    // Three matrices need 6 statistics and four need 8, so the two headers disagree on where the
    // features begin. The engine must throw rather than score.
    const auto probe = header(3, 0, std::vector<float>(6 + 8, 0.0f));
    const auto gallery = header(4, 0, std::vector<float>(8 + 8, 0.0f));
    EXPECT_NE(messageOf([&] {
                engine.calculateSim(probe.data(), gallery.data(), 16);
              }).find("Unexpected number of projection matrices inconsistent probe != gallery : 3/4"),
              std::string::npos);
  }
  {
    // The same template serves as probe and gallery, so the counts agree and only the limit of 100
    // can be what is reported.
    const auto many = header(101, 0, std::vector<float>(300, 0.0f));
    EXPECT_NE(messageOf([&] {
                engine.calculateSim(many.data(), many.data(), 302);
              }).find("Number of projection matrices (>100) : 101"),
              std::string::npos);
  }
  // Two matrices: means (m0, m1), mean squares (q0, q1), then 8 features (sections cover 8).
  const auto probe = header(2, 1, {0.4f, 0.5f, 0.3f, 0.6f, 1, 2, 3, 4, 1, 1, 1, 1});
  const auto gallery = header(2, 0, {0.2f, 0.1f, 0.1f, 0.5f, 1, 1, 1, -1, 0.5f, 0.5f, 0.5f, 0.5f});
  const float raw = ((1 * 0.0f + 3 * 4.0f) / 4.0f) * 0.5f + 0.5f;
  // The statistics are taken crosswise: the probe's mean at the gallery's index 0 and the
  // gallery's mean at the probe's index 1, (0.4 + 0.1) / 2 = 0.25. The mean squares follow the
  // same way: (0.3 + 0.5) / 2 = 0.4.
  const float mean = (probe[2 + 0] + gallery[2 + 1]) * 0.5f;
  const float second = (probe[2 + 2 + 0] + gallery[2 + 2 + 1]) * 0.5f;
  // The length 14 counts 2 header floats, 4 statistics and 8 features. The variance is 0.4 -
  // 0.0625 = 0.3375, and the raw score 2 maps to about 6.27 with the configured deviation 2 and
  // mean 0.25.
  EXPECT_FLOAT_EQ(engine.calculateSim(probe.data(), gallery.data(), 14),
                  (raw - mean) / std::sqrt(second - mean * mean) * 2.0f + 0.25f);
  auto badIndex = gallery;
  badIndex[1] = 2;  // own matrix index beyond the count
  EXPECT_EQ(engine.calculateSim(probe.data(), badIndex.data(), 14), -10000.0f);
  // Comparisons with NaN are false, so a check of the form "index >= count" would let this one
  // through.
  badIndex[1] = std::nanf("");
  EXPECT_EQ(engine.calculateSim(probe.data(), badIndex.data(), 14), -10000.0f);
  EXPECT_EQ(engine.calculateSim(probe.data(), gallery.data(), 5), -10000.0f);  // header beyond the data
  // A whitened probe carries no header; the gallery's is skipped.
  // The probe's length counts the header too.
  const std::vector<float> whitened = {1, 2, 3, 4, 7, 7, 7, 7};
  // One matrix makes a header of 4 floats, leaving 4 features. Their dot product with 1, 2, 3, 4
  // is 5; the sevens that pad the probe to 32 bytes must not enter it.
  const auto galleryWithHeader = header(1, 0, {9, 9, 0.5f, 0.5f, 0.5f, 0.5f});
  engine.setProbeForIdentification(bytesOf(whitened).data(), 32);
  EXPECT_FLOAT_EQ(engine.identifyFloatProbeWoPMN(galleryWithHeader.data(), 32), 5.0f * 0.5f + 0.5f);
  // 16 bytes hold just the four header floats, with no feature left to compare.
  EXPECT_EQ(engine.identifyFloatProbeWoPMN(galleryWithHeader.data(), 16), -10000.0f);
  engine.releaseProbe();
}

}  // namespace
