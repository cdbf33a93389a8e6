// The HGM engine: sizes, blob layout, jet layout, quantisation, single-part
// blobs and matching.
#include "FaceHGM/FaceHGM.h"
#include "HgmTestSupport.h"
#include "recognition/SubspaceProjection.h"

#include "CvaImage/ByteImage.h"
#include "CvaImage/ColorImage.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

using namespace RD;
using namespace hgmtest;

namespace {

// A face-sized grey pattern with seeded noise.
BImage<unsigned char> testFace(uint32_t seed) {
  // The seed drives both the noise and the phase of the sine below, so equal seeds give equal
  // pictures within a run and different seeds give different ones. JetsOfAnImage relies on the
  // first, the matching tests on the second.
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-20, 20);
  BImage<unsigned char> image(256, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      // The sum stays within 128 - 60 - 20 = 48 and 128 + 60 + 20 = 208, so the clamp does not cut
      // the pattern; it keeps the cast in range if the amplitudes are changed.
      const double v = 128 + 60 * std::sin(x * 0.11 + seed) * std::cos(y * 0.07) + noise(rng);
      image.data()[y * 256 + x] = static_cast<unsigned char>(std::clamp(v, 0.0, 255.0));
    }
  return image;
}


// Parts of a template by the formulas the blob tool uses.
FaceHGMTemplate formulaTemplate(bool lda) {
  FaceHGMTemplate t;
  t.floatTemplate = BVector<float>(11200);
  // Runs from -0.48 to 0.48 in steps of 0.01 and hits exactly 0 at i = 48, so positive, negative
  // and zero values all reach the sign bits. The bit part is not filled by hand here:
  // setBitTemplates supplies it, 11200 / 8 = 1400 bytes.
  for (int i = 0; i < 11200; ++i) t.floatTemplate.at(i) = float((i % 97) - 48) / 100.0f;
  t.setBitTemplates();
  if (lda) {
    t.ldaTemplate = BVector<signed char>(1500);
    for (int i = 0; i < 1500; ++i) t.ldaTemplate.at(i) = static_cast<signed char>((i % 251) - 125);
  }
  t.byteTemplate = BVector<signed char>(11200);
  // The period of 255 differs from the 251 of the LDA part and the 97 of the float part, so a part
  // written at a wrong offset does not repeat the expected bytes by chance.
  for (int i = 0; i < 11200; ++i) t.byteTemplate.at(i) = static_cast<signed char>((i % 255) - 127);
  // The byte part carries the LDA bytes at its own end, 11200 + 1500 = 12700, in addition to the
  // separate ldaTemplate. Byte-mode blobs depend on this order of steps: the LDA part has to be
  // filled first.
  if (lda) t.byteTemplate = t.byteTemplate.append(t.ldaTemplate);
  return t;
}

}  // namespace

// Engines of every mode share one data folder with identity score maps and
// an LDA file of 300 directions per block (1500 LDA bytes).
class EngineFixture : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. The folder is shared, so a test that damages
  // maps must use a folder of its own, as ConstructionFailures does.
  static void SetUpTestSuite() {
    dir = std::make_unique<ScratchDir>("engine");
    writeIdentityMaps(dir->path());
    writeLdaFile(dir->path() / "lda.dat", 300, 5);
  }
  // Releases the folder when the suite ends instead of leaving it to the destruction of static
  // objects at program exit.
  static void TearDownTestSuite() { dir.reset(); }

  static std::unique_ptr<FaceHGM> engine(const std::string& type, bool lda) {
    auto e = std::make_unique<FaceHGM>(dir->str(), "none", "lda.dat", "", lda, type);
    // Constructing with "none" as selector folder loads no adaptation set, so the identity set is
    // added by hand; the tests that call adapt build on it.
    loadIdentitySet(e->adaptation);
    return e;
  }

  static std::unique_ptr<ScratchDir> dir;
};
std::unique_ptr<ScratchDir> EngineFixture::dir;

TEST_F(EngineFixture, SizesPerMode) {
  // A slot holds 15360 values although a template fills 11200. That gives 15360 x 4 = 61440 float
  // bytes, 15360 byte bytes and 15360 / 8 = 1920 bit bytes. LDA adds 1500 to the blob in each
  // mode, but in byte mode it is counted inside the byte size (16860) and the LDA size stays 0.
  struct Case {
    const char* type;
    bool lda;
    int floatSize, byteSize, bitSize, ldaSize, blob;
  } cases[] = {
      {"float", false, 61440, 0, 0, 0, 61440},  {"float", true, 61440, 0, 0, 1500, 62940},
      {"byte", false, 0, 15360, 0, 0, 15360},   {"byte", true, 0, 16860, 0, 0, 16860},
      {"bit", false, 0, 0, 1920, 0, 1920},      {"bit", true, 0, 0, 1920, 1500, 3420},
  };
  for (const Case& c : cases) {
    const auto e = engine(c.type, c.lda);
    SCOPED_TRACE(std::string(c.type) + (c.lda ? " with LDA" : ""));
    EXPECT_EQ(e->getFloatTemplateSize(), c.floatSize);
    EXPECT_EQ(e->getByteTemplateSize(), c.byteSize);
    EXPECT_EQ(e->getBitTemplateSize(), c.bitSize);
    EXPECT_EQ(e->getLDATemplateSize(), c.ldaSize);
    // An empty template is enough here: the blob size follows from the engine's mode, not from the
    // parts a template holds.
    EXPECT_EQ(FaceHGMTemplate().getSize(e.get()), c.blob);
  }
  const auto e = engine("float", false);
  // 56 nodes x 100 jet values give the 5600 raw features seen in the other tests. The 100 are 10
  // directions x (1 + 2 + 3 + 4) values over the four scales.
  EXPECT_EQ(e->getNofJets(), 56);
  EXPECT_EQ(e->getJetSize(), 100);
  EXPECT_EQ(e->getNofGaborDirections(), 10);
  EXPECT_EQ(e->getNofGaborScales(), 4);
}

TEST_F(EngineFixture, BlobsMatchThePythonLayout) {
  for (const char* type : {"float", "byte", "bit"})
    for (bool lda : {false, true}) {
      SCOPED_TRACE(std::string(type) + (lda ? " with LDA" : ""));
      const auto e = engine(type, lda);
      const FaceHGMTemplate t = formulaTemplate(lda);
      // Filled with 0xAB so that a byte getData leaves unwritten stands out and cannot pass for
      // zero padding.
      std::vector<unsigned char> blob(size_t(t.getSize(e.get())), 0xAB);
      t.getData(e.get(), blob.data());
      writeBytes(dir->path() / "ours.blob", blob);
      const std::string args = std::string(type) + (lda ? " 1 " : " 0 ");
      EXPECT_EQ(runTool("check-blob " + args + (dir->path() / "ours.blob").string()), 0);

      // An ASSERT, because the file name is reused for each mode: after a failed run the next line
      // could read the blob of the previous round.
      ASSERT_EQ(runTool("make-blob " + args + (dir->path() / "theirs.blob").string()), 0);
      const std::vector<unsigned char> theirs = fileBytes(dir->path() / "theirs.blob");
      const FaceHGMTemplate back(theirs.data(), unsigned(theirs.size()), e.get());
      // Parts of the present slots come back at the full slot length.
      if (std::string(type) == "float") {
        ASSERT_EQ(back.floatTemplate.length(), 15360);
        // 44800 bytes are the 11200 floats in use; the slot is padded with zeros from index 11200
        // on.
        EXPECT_EQ(std::memcmp(back.floatTemplate.data(), t.floatTemplate.data(), 44800), 0);
        EXPECT_EQ(back.floatTemplate[11200], 0.0f);
      }
      if (std::string(type) == "bit") {
        ASSERT_EQ(back.bitTemplate.length(), 1920);
        EXPECT_EQ(std::memcmp(back.bitTemplate.data(), t.bitTemplate.data(), 1400), 0);
        EXPECT_EQ(back.floatTemplate.length(), 0);  // absent slots keep their parts
        EXPECT_EQ(back.byteTemplate.length(), 0);
      }
      if (std::string(type) == "byte") {
        ASSERT_EQ(back.byteTemplate.length(), lda ? 16860 : 15360);
        // Compares the template's whole byte part, 12700 bytes with LDA. The LDA bytes therefore
        // follow directly after the 11200 values, and the padding up to 16860 comes after them,
        // not between the two.
        EXPECT_EQ(std::memcmp(back.byteTemplate.data(), t.byteTemplate.data(), size_t(t.byteTemplate.length())), 0);
      }
      if (lda && std::string(type) != "byte") {
        EXPECT_EQ(back.ldaTemplate.length(), 1500);
      }
    }
}

TEST_F(EngineFixture, BlobReadersTakeLengths) {
  const auto e = engine("bit", false);
  FaceHGMTemplate t = formulaTemplate(false);
  // Kept to compare storage addresses further down, which works because the copy shares its buffer
  // with the template's part.
  const BVector<float> floats = t.floatTemplate;
  std::vector<unsigned char> blob(1920, 0x5A);
  // Nothing, one byte short and one byte too long: the length has to be exactly the engine's blob
  // size, so a longer buffer is refused as well.
  for (unsigned length : {0u, 1919u, 1921u}) {
    EXPECT_NE(thrownText([&] { t.setData(blob.data(), length, e.get()); }), "");
    // The length check comes before any part is replaced, so a refused blob leaves the old
    // 1400-byte bit part in place.
    EXPECT_EQ(t.bitTemplate.length(), 1400);  // unchanged
  }
  EXPECT_NE(thrownText([&] { t.setData(nullptr, 1920, e.get()); }), "");
  t.setData(blob.data(), 1920, e.get());
  EXPECT_EQ(t.bitTemplate.length(), 1920);
  // Comparing addresses is stricter than comparing values: the part must not even have been
  // reallocated. The const view calls data() the same way as on the const copy.
  EXPECT_EQ(std::as_const(t.floatTemplate).data(), floats.data());  // a bit blob leaves the float part
  t.rawFeatures = BVector<float>(5600);
  // Drops the raw features together with the float part, while the bit and byte parts stay.
  t.clearFloatTemplates();
  EXPECT_EQ(t.floatTemplate.length(), 0);
  EXPECT_EQ(t.rawFeatures.length(), 0);
  EXPECT_EQ(t.bitTemplate.length(), 1920);
  EXPECT_EQ(t.byteTemplate.length(), 11200);
}

TEST(SignBitsTest, PackingTable) {
  // A bit is set only for values strictly above 0, lowest bit first: 0.5 and 2.0 at places 0 and 3
  // give 0x09. Zero, -0.0 and NaN leave it clear, while 1e-30 sets it. The output is filled up to
  // whole 16-bit words, so 4 values take 2 bytes and 17 values take 4.
  struct Case {
    std::vector<float> values;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {{0.5f, -1.0f, 0.0f, 2.0f}, {0x09, 0x00}},
      {{}, {}},
      {{1, 1, 1, 1, 1, 1, 1, 1, 1}, {0xFF, 0x01}},
      {{-1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, 1}, {0xAA, 0xAA, 0x01, 0x00}},
      {{std::nanf(""), -0.0f, 1e-30f}, {0x04, 0x00}},
  };
  for (const Case& c : cases) {
    const BVector<unsigned char> packed = packSignBits(c.values.data(), int(c.values.size()));
    EXPECT_EQ(std::vector<unsigned char>(packed.data(), packed.data() + packed.length()), c.bytes);
  }
  std::vector<float> many(11200, 1.0f);
  // 11200 values are exactly 700 words of 16 bits, so a full template packs without padding.
  EXPECT_EQ(packSignBits(many.data(), 11200).length(), 1400);
}

TEST(QuantisationTest, SaturatingBytesAndClamping) {
  // About 529.17. 0.001 becomes 0.529 and rounds to 1, 0.0009 becomes 0.476 and rounds to 0. 0.25
  // becomes 132.3 and stops at 127, -0.3 becomes -158.75 and stops at -128, a value that -0.24
  // does not reach. NaN is mapped to 0.
  const float q = 127.0f / 0.24f;
  struct Case {
    float x;
    int expected;
  } cases[] = {{0.0f, 0}, {0.001f, 1}, {0.24f, 127}, {0.25f, 127}, {-0.24f, -127}, {-0.3f, -128},
               {1.0f, 127}, {-1.0f, -128}, {std::nanf(""), 0}, {0.0009f, 0}};
  for (const Case& c : cases) {
    const BVector<signed char> b = quantizeBytes(BVector<float>(&c.x, 1), q);
    EXPECT_EQ(int(b[0]), c.expected) << c.x;
  }
  // 1270: 0.1 -> 127, 0.101 -> 128 saturates to 127 (its low 8 bits were -128).
  const float big[2] = {0.1f, 0.101f};
  const BVector<signed char> b = quantizeBytes(BVector<float>(big, 2), 1270.0f);
  EXPECT_EQ(int(b[0]), 127);
  EXPECT_EQ(int(b[1]), 127);

  const float raw[4] = {0.3f, -0.05f, 0.0f, 0.02f};
  const BVector<float> n = clampAndNormalize(BVector<float>(raw, 4));
  // 0.3 is cut to 0.1 before the length is taken, so the length is sqrt(0.0129), about 0.1136, and
  // the first two results are about 0.880 and -0.440. Normalising first would give other values.
  const float length = std::sqrt(0.1f * 0.1f + 0.05f * 0.05f + 0.02f * 0.02f);
  EXPECT_NEAR(n[0], 0.1f / length, 1e-6f);
  EXPECT_NEAR(n[1], -0.05f / length, 1e-6f);
  BVector<float> zero(5);
  zero.fill(0.0f);
  // A vector of length 0 has to come back as zeros; dividing by its length would give NaN.
  const BVector<float> z = clampAndNormalize(zero);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(z[i], 0.0f);
  EXPECT_EQ(popcount16(0xFFFF), 16);
  EXPECT_EQ(popcount16(0x8001), 2);
}

TEST_F(EngineFixture, JetAndGridLayout) {
  const auto e = engine("float", false);
  BVector<float> t(11200);
  // Each value equals its own index, so whatever an extractor returns shows directly where it was
  // read.
  for (int i = 0; i < 11200; ++i) t.at(i) = float(i);
  const BVector<float> jet = e->extractJet(0, t);
  std::vector<float> expected;
  // The four levels start at 0, 1120, 3360 and 6720. Node 0 takes the first 10, 20, 30 and 40
  // values of them, 100 in all.
  for (auto [from, count] : {std::pair{0, 10}, {1120, 20}, {3360, 30}, {6720, 40}})
    for (int i = 0; i < count; ++i) expected.push_back(float(from + i));
  EXPECT_EQ(std::vector<float>(jet.data(), jet.data() + jet.length()), expected);
  const BVector<float> grid = e->extractGrid(0, 0, t);
  ASSERT_EQ(grid.length(), 56);
  // The second half of level 0 starts at 560 and is ordered by direction, 56 nodes each, whereas
  // the first half is ordered by node.
  for (int i = 0; i < 56; ++i) EXPECT_EQ(grid[i], float(560 + i));
  // Level 3 has four values per node, so one direction covers 56 x 4 = 224.
  EXPECT_EQ(e->extractGrid(3, 9, t).length(), 224);
  // Valid nodes are 0 to 55, so 56 is the first one out of range.
  EXPECT_NE(thrownText([&] { e->extractJet(56, t); }), "");
  EXPECT_NE(thrownText([&] { e->extractStandardPart(BVector<float>(100)); }), "");

  // The node information follows the same layout.
  const std::vector<FaceHGHNodeInformation> info = e->getNodeInformation();
  ASSERT_EQ(info.size(), 11200u);
  for (int node : {0, 17, 55}) {
    const BVector<float> j = e->extractJet(node, t);
    for (int k = 0; k < j.length(); ++k) {
      // The extracted value is an index into the template, so it also selects the entry that
      // describes it. Floats hold whole numbers of this size exactly, so the cast loses nothing.
      const FaceHGHNodeInformation& n = info[size_t(j[k])];
      EXPECT_EQ(n.node, node);
      EXPECT_EQ(n.part, 0);
      // Direction runs fastest within a jet. The levels begin at places 0, 10, 30 and 60, all
      // multiples of 10, so one modulo serves them all.
      EXPECT_EQ(n.direction, k % 10);
    }
  }
  for (int level = 0; level < 4; ++level)
    for (int d : {0, 4, 9}) {
      const BVector<float> g = e->extractGrid(level, d, t);
      for (int k = 0; k < g.length(); ++k) {
        const FaceHGHNodeInformation& n = info[size_t(g[k])];
        EXPECT_EQ(n.level, level);
        EXPECT_EQ(n.direction, d);
        EXPECT_EQ(n.part, 1);
        // In the grid half a node owns level + 1 neighbouring places: on level 3, k = 7 belongs to
        // node 1.
        EXPECT_EQ(n.node, k / (level + 1));
      }
    }
  // Piece-wise norm: whole pieces to unit length, the tail unchanged.
  BVector<float> v(7);
  v.fill(2.0f);
  // Seven values in pieces of 3 make two whole pieces and one value left over. Each piece of 2, 2,
  // 2 has length sqrt(12), so its values become 1 / sqrt(3); index 6 keeps its 2.
  e->pieceWiseNorm(v, 3, 0);
  EXPECT_NEAR(v[0], 1.0f / std::sqrt(3.0f), 1e-6f);
  EXPECT_NEAR(v[5], 1.0f / std::sqrt(3.0f), 1e-6f);
  EXPECT_EQ(v[6], 2.0f);
}

TEST_F(EngineFixture, JetsOfAnImage) {
  const auto e = engine("float", false);
  const FaceHGMTemplate t = e->getTemplate(testFace(1));
  ASSERT_EQ(t.rawFeatures.length(), 5600);
  // getTemplate fills only the raw features; the float part appears after a separate call of
  // adapt.
  EXPECT_EQ(t.floatTemplate.length(), 0);
  // Each jet value is a share of the point's whole response: 0 .. 1.
  for (int i = 0; i < 5600; ++i) {
    EXPECT_GE(t.rawFeatures[i], 0.0f);
    EXPECT_LE(t.rawFeatures[i], 1.0f);
  }
  // The same image gives the same bytes.
  const FaceHGMTemplate again = e->getTemplate(testFace(1));
  EXPECT_EQ(std::memcmp(t.rawFeatures.data(), again.rawFeatures.data(), 5600 * 4), 0);
  // A flat black image: no NaN where a point has no response.
  BImage<unsigned char> black(256, 256);
  black.fill(0);
  const FaceHGMTemplate dark = e->getTemplate(black);
  for (int i = 0; i < 5600; ++i) EXPECT_FALSE(std::isnan(dark.rawFeatures[i]));
  EXPECT_NE(thrownText([&] { e->getTemplate(BImage<unsigned char>(128, 128)); }), "");
  // One row less than 256 is refused too, so the size has to match exactly.
  EXPECT_NE(thrownText([&] { e->getTemplate(BImage<unsigned char>(256, 255)); }), "");
}

TEST_F(EngineFixture, CreateTemplateBlobsByCode) {
  const auto e = engine("float", false);
  const BImage<unsigned char> face = testFace(2);
  wtimg::ByteImage image(256, 256, 0, 0, face.data(), wtimg::unitNone, 0, 0);
  // Returns the pointer state beside the bytes, because an empty blob and no blob are different
  // results: code 22 yields a non-null pointer of size 0 in this engine without LDA, while 17, 23
  // and 0 yield none. The size is used only when a blob was made, and the caller has to free the
  // blob with delete[].
  const auto blobOf = [&](int code) {
    unsigned char* blob = nullptr;
    unsigned size = 12345;
    e->createTemplate(&image, nullptr, code, blob, size);
    std::vector<unsigned char> out;
    if (blob) out.assign(blob, blob + size);
    delete[] blob;
    return std::pair{blob != nullptr, out};
  };
  struct Case {
    int code;
    bool made;
    size_t size;
  } cases[] = {{16, true, 61440}, {17, false, 0}, {18, true, 22400}, {19, true, 11200}, {20, true, 44800},
               {21, true, 1400},  {22, true, 0},  {23, false, 0},    {0, false, 0}};
  for (const Case& c : cases) {
    const auto [made, bytes] = blobOf(c.code);
    EXPECT_EQ(made, c.made) << c.code;
    EXPECT_EQ(bytes.size(), c.size) << c.code;
  }
  // The template's byte part (q = 127 / 0.24) differs from the single-part
  // byte blob of the same raw vector (q = 1270); the float blob is in
  // adapted order, the template's float part in level order.
  const FaceHGMTemplate t = e->getTemplate(face);
  unsigned char* single = nullptr;
  unsigned size = 0;
  // This overload of adapt allocates the result, so each call must be paired with a delete[]
  // before the pointer is used again.
  e->adapt(t.rawFeatures.data(), 5600, FaceHGM::hgmPyrByteC, single, size);
  ASSERT_EQ(size, 11200u);
  const BVector<float> a = clampAndNormalize(e->adaptation.adapt(t.rawFeatures));
  // Repeats the single-part path step by step: adapt the raw vector, clamp and normalise, then
  // quantise. 1270 is 127 / 0.1, which maps the clamp limit of 0.1 to 127.
  const BVector<signed char> expected = quantizeBytes(a, 1270.0f);
  EXPECT_EQ(std::memcmp(single, expected.data(), 11200), 0);
  EXPECT_NE(std::memcmp(single, blobOf(19).second.data(), 11200), 0);
  delete[] single;
  e->adapt(t.rawFeatures.data(), 5600, FaceHGM::hgmPyrFloatC, single, size);
  ASSERT_EQ(size, 44800u);
  EXPECT_EQ(std::memcmp(single, a.data(), 44800), 0);
  EXPECT_NE(std::memcmp(single, blobOf(20).second.data(), 44800), 0);
  delete[] single;
  // The bit blob: 1400 packed bytes in a buffer of 1408.
  e->adapt(t.rawFeatures.data(), 5600, FaceHGM::hgmPyrBitC, single, size);
  ASSERT_EQ(size, 1408u);
  EXPECT_EQ(std::memcmp(single, blobOf(21).second.data(), 1400), 0);
  for (int i = 1400; i < 1408; ++i) EXPECT_EQ(single[i], 0);
  std::vector<unsigned char> buffer(1408, 0xEE);
  unsigned capacity = 1408;
  // Same result as the allocating call, but into the caller's memory. The 0xEE filling shows that
  // the 8 zero bytes at the end are really written.
  e->adaptPreAllocated(t.rawFeatures.data(), 5600, FaceHGM::hgmPyrBitC, buffer.data(), capacity);
  EXPECT_EQ(capacity, 1408u);
  EXPECT_EQ(std::memcmp(single, buffer.data(), 1408), 0);
  delete[] single;
  std::vector<unsigned char> small(1407, 0xEE);
  capacity = 1407;
  // One byte too few is refused before anything is written; the comparison below shows the buffer
  // untouched.
  EXPECT_EQ(thrownText([&] { e->adaptPreAllocated(t.rawFeatures.data(), 5600, 21, small.data(), capacity); }),
            "Not Enough Memory\n");
  EXPECT_EQ(small, std::vector<unsigned char>(1407, 0xEE));
  // The capacity is still 1407 here, yet the message is not the one about memory: these codes are
  // refused whatever the size of the buffer.
  for (int code : {19, 20, 22, 23, 24})
    EXPECT_EQ(thrownText([&] { e->adaptPreAllocated(t.rawFeatures.data(), 5600, code, buffer.data(), capacity); }),
              "Not Implemented\n");
  unsigned char* untouched = nullptr;
  unsigned untouchedSize = 7;
  // The allocating overload does not throw for code 17 but leaves pointer and size as they were,
  // so callers must initialise the pointer and test it.
  e->adapt(t.rawFeatures.data(), 5600, 17, untouched, untouchedSize);
  EXPECT_EQ(untouched, nullptr);
  EXPECT_EQ(untouchedSize, 7u);

  // An image of another type is refused with the framework exception.
  struct OtherImage : wtimg::Image {
    OtherImage() : wtimg::Image(256, 256, 1, wtimg::channelSequenceGray, nullptr) {}
    // createTemplate has to go by the reported type, so a value it does not support sends an
    // otherwise ordinary 256 x 256 image to the error path.
    wtimg::ImageType type() const override { return static_cast<wtimg::ImageType>(7); }
    wtimg::Image* copy() const override { return new OtherImage(*this); }
    wtimg::Image* deepCopy() const override { return new OtherImage(*this); }
  } other;
  unsigned char* none = nullptr;
  unsigned noneSize = 3;
  try {
    e->createTemplate(&other, nullptr, 16, none, noneSize);
    // Reached only if nothing was thrown; without it a missing exception would pass unnoticed.
    ADD_FAILURE() << "no exception";
  } catch (const kqxcp::Exception& ex) {
    EXPECT_NE(std::string(ex.getMessage()).find("Cannot create HgmPyr template, image type not supported."),
              std::string::npos);
    // The location, number included, is matched as literal text, so changing it in the thrown
    // message breaks this test.
    EXPECT_NE(std::string(ex.getMessage()).find("\nin FaceHGM::createTemplate[] @ FaceHGM/src/FaceHGM(742)"),
              std::string::npos)
        << ex.getMessage();
  }
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(noneSize, 3u);

  // A colour image is turned grey first.
  std::vector<unsigned char> rgb(256 * 256 * 3);
  // All three channels of a pixel get the same grey value, since i / 3 is the pixel index. The
  // conversion must give that value back, and the raw features then match byte for byte.
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = face.data()[i / 3];
  wtimg::ColorImage colour(256, 256, rgb.data());
  unsigned char* fromColour = nullptr;
  e->createTemplate(&colour, nullptr, 18, fromColour, size);
  EXPECT_EQ(std::memcmp(fromColour, blobOf(18).second.data(), 22400), 0);
  delete[] fromColour;
}

TEST_F(EngineFixture, LdaBlobs) {
  const auto e = engine("float", true);
  const FaceHGMTemplate raw = e->getTemplate(testFace(3));
  // A copy is adapted so that the raw template stays as it was for the direct call of the
  // adaptation below.
  FaceHGMTemplate t = raw;
  e->adapt(t);
  EXPECT_EQ(t.ldaTemplate.length(), 1500);
  EXPECT_EQ(t.byteTemplate.length(), 11200 + 1500);
  EXPECT_EQ(std::memcmp(t.byteTemplate.data() + 11200, t.ldaTemplate.data(), 1500), 0);
  const BVector<float> a = e->adaptation.adapt(raw.rawFeatures);
  for (auto [code, length] : {std::pair{22, 1500}, {23, 400}, {24, 750}}) {
    unsigned char* blob = nullptr;
    unsigned size = 0;
    // Takes the adapted vector, not the raw features, and allocates a new blob for each code. Code
    // 22 has the full 1500 bytes, the other two shorter forms.
    e->createNembTemplate(a, code, blob, size);
    EXPECT_EQ(size, unsigned(length)) << code;
    delete[] blob;
  }
}

TEST_F(EngineFixture, BitMatchingOfBlobTemplates) {
  const auto e = engine("bit", false);
  FaceHGMTemplate t = e->getTemplate(testFace(4));
  e->adapt(t);
  std::vector<unsigned char> blob(size_t(t.getSize(e.get())));
  t.getData(e.get(), blob.data());
  // A template read from a bit blob holds only the bit part, which is what sends match to the bit
  // matcher below.
  const FaceHGMTemplate a(blob.data(), unsigned(blob.size()), e.get());
  const FaceHGMTemplate b(blob.data(), unsigned(blob.size()), e.get());
  // Identical: nothing differs, 18340 / (8.125 x 1920).
  EXPECT_NEAR(e->matchXORBit(a, b), 18340.0f / (8.125f * 1920.0f), 1e-5f);
  EXPECT_NEAR(e->matchXORBit(a, b), 1.1756f, 1e-4f);
  // Without float parts match takes the bit matcher, halved by the fusion.
  EXPECT_NEAR(e->match(a, b), 0.5f * e->matchXORBit(a, b), 1e-6f);
  // With float parts (56 nodes are no multiple of 16): the weighted sign
  // agreement count, not normalised: at most 18340 for a template with itself
  // (values of exactly 0 do not count).
  EXPECT_LE(e->matchXORFloat(t, t), 18340.0f);
  EXPECT_GT(e->matchXORFloat(t, t), 18000.0f);
  EXPECT_NEAR(e->match(t, t), 0.5f * e->matchXORFloat(t, t), 1e-2f);
  // One flipped bit on level 0 costs 3.375.
  FaceHGMTemplate c = b;
  c.bitTemplate.at(0) = static_cast<unsigned char>(c.bitTemplate[0] ^ 1);
  EXPECT_NEAR(e->matchXORBit(a, c), (18340.0f - 3.375f) / (8.125f * 1920.0f), 1e-5f);
  // Random bit parts: the same score as counting 16-bit words by table.
  std::mt19937 rng(9);
  for (int round = 0; round < 20; ++round) {
    FaceHGMTemplate x = a, y = b;
    // All 1920 bytes are made random, but the count below covers only the first 1400. The matcher
    // must therefore ignore the 520 padding bytes.
    for (int i = 0; i < 1920; ++i) {
      x.bitTemplate.at(i) = static_cast<unsigned char>(rng());
      y.bitTemplate.at(i) = static_cast<unsigned char>(rng());
    }
    float sum = 0.0f;
    const unsigned char* pa = x.bitTemplate.data();
    const unsigned char* pb = y.bitTemplate.data();
    for (auto [g, w] : {std::pair{1120, 3.375f}, {2240, 2.25f}, {3360, 1.5f}, {4480, 1.0f}}) {
      int differing = 0;
      for (int i = 0; i < g / 16; ++i)
        differing += popcount16((pa[2 * i] | pa[2 * i + 1] << 8) ^ (pb[2 * i] | pb[2 * i + 1] << 8));
      // The score counts agreeing bits, hence the total of the level minus the differing ones.
      sum += w * float(g - differing);
      pa += g / 8;
      pb += g / 8;
    }
    EXPECT_FLOAT_EQ(e->matchXORBit(x, y), sum / (8.125f * 1920.0f));
  }
  FaceHGMTemplate empty;
  EXPECT_NE(thrownText([&] { e->matchXORBit(a, empty); }), "");
  EXPECT_NE(thrownText([&] { e->matchXORFloat(t, empty); }), "");
}

TEST_F(EngineFixture, ByteFloatAndLdaMatching) {
  const auto bytes = engine("byte", true);
  FaceHGMTemplate x = bytes->getTemplate(testFace(5)), y = bytes->getTemplate(testFace(6));
  bytes->adapt(x);
  bytes->adapt(y);
  std::vector<unsigned char> bx(16860), by(16860);
  x.getData(bytes.get(), bx.data());
  y.getData(bytes.get(), by.data());
  const FaceHGMTemplate fx(bx.data(), 16860, bytes.get()), fy(by.data(), 16860, bytes.get());
  int64_t sum = 0;
  // Runs over the whole blob, LDA bytes and padding included, because the byte matcher treats it
  // as one vector.
  for (int i = 0; i < 16860; ++i) sum += int64_t(static_cast<signed char>(bx[size_t(i)])) * static_cast<signed char>(by[size_t(i)]);
  // 16129 is 127 x 127, which brings the product of two quantised values back to the scale of 1.
  EXPECT_NEAR(bytes->match(fx, fy), float(sum) / 16129.0f / 37.2f, 1e-4f);
  const auto bytesNoLda = engine("byte", false);
  // The divisor follows the engine, not the template: x still carries its LDA bytes, but an engine
  // without LDA divides by 18.28 instead of 37.2.
  EXPECT_NEAR(bytesNoLda->match(x, x), dotSignedBytes(x.byteTemplate, x.byteTemplate) / 18.28f, 1e-4f);

  const auto floats = engine("float", true);
  FaceHGMTemplate p = floats->getTemplate(testFace(7)), q = floats->getTemplate(testFace(8));
  floats->adapt(p);
  floats->adapt(q);
  const float s = p.floatTemplate * q.floatTemplate;
  EXPECT_NEAR(floats->matchDotProductFloat(p, q), s + 1.0f, 1e-4f);
  const float lda = floats->matchLda(p, q);
  EXPECT_NEAR(lda, dotSignedBytes(p.ldaTemplate, q.ldaTemplate) / 256.0f + 0.8f, 1e-4f);
  EXPECT_GT(floats->match(p, q), 0.0f);
  // Left without float part: the raw vectors; right only: the length check.
  FaceHGMTemplate noFloat = p;
  noFloat.floatTemplate = BVector<float>();
  // The left template decides which vectors are used. If its float part is empty, the raw features
  // of both are multiplied, even though the right one has a float part.
  EXPECT_NEAR(floats->matchDotProductFloat(noFloat, q), p.rawFeatures * q.rawFeatures + 1.0f, 1e-3f);
  EXPECT_EQ(thrownText([&] { floats->matchDotProductFloat(q, noFloat); }),
            "Try combine vectors of dimensions 0 and 11200 in BVector<T>::operator*\n");
  // A shorter LDA part on the right is refused, not read past.
  FaceHGMTemplate shortLda = q;
  shortLda.ldaTemplate = BVector<signed char>(10);
  EXPECT_NE(thrownText([&] { floats->matchLda(p, shortLda); }), "");
}

TEST_F(EngineFixture, ConstructionFailures) {
  // A folder of its own, since maps are broken and replaced here and the other tests need the
  // shared ones intact.
  ScratchDir other("construct");
  // Missing LDA data.
  std::string text;
  testing::internal::CaptureStderr();
  // The folder has no score maps yet either, so this message also shows that the LDA file is
  // opened before the maps.
  text = thrownText([&] { FaceHGM(other.str(), "none", "missing.dat", "", true, "float"); });
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(text, "Can't open data file in Nemb Factory!!\n");
  // Missing score map.
  EXPECT_EQ(thrownText([&] { FaceHGM(other.str(), "none", "", "", false, "float"); }),
            "Can't open file for reading: " + other.str() + "mapHGMFloat.dat\n");
  // An unparsable score map fails construction.
  writeIdentityMaps(other.path());
  {
    // The inner block closes the stream, so the text is on disk before the constructor reads it.
    std::ofstream bad(other.path() / "mapHGM.dat");
    bad << "0 0 1\n1 1 x\n";
  }
  testing::internal::CaptureStderr();
  text = thrownText([&] { FaceHGM(other.str(), "none", "", "", false, "float"); });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error reading score map in FaceHGM::init\n");
  EXPECT_EQ(text, "Error reading score map " + other.str() + "mapHGM.dat in FaceHGM::init\n");
  {
    std::ofstream bad(other.path() / "mapHGM.dat");
    // The second row lacks its third number, where the case above had one that is not a number;
    // both must fail construction.
    bad << "0 0 1\n1 1\n";
  }
  testing::internal::CaptureStderr();
  EXPECT_NE(thrownText([&] { FaceHGM(other.str(), "none", "", "", false, "float"); }), "");
  testing::internal::GetCapturedStderr();
  // Puts valid maps back; the constructions below that use this folder would fail otherwise.
  writeIdentityMaps(other.path());
  // Empty data folder: no maps read; a selector folder is read.
  const FaceHGM bare("", "none", "", "", false, "float");
  EXPECT_EQ(bare.adaptation.setCount(), 0);
  fs::create_directories(other.path() / "sel");
  {
    RD::BOfStream out((other.path() / "sel" / "Db.pmt").string());
    writeInt32(out, 1);
    writeInt32(out, 0);
  }
  const FaceHGM withSets(other.str(), "sel", "", "Other", false, "float");
  EXPECT_EQ(withSets.adaptation.setCount(), 1);
  // The fourth argument names a set to leave out: "Db" matches the file Db.pmt and the count drops
  // to 0, while "Other" above matches nothing.
  const FaceHGM rejecting(other.str(), "sel", "", "Db", false, "float");
  EXPECT_EQ(rejecting.adaptation.setCount(), 0);

  // An LDA name of 30 or more characters is used as given, a shorter one
  // inside the data folder.
  const fs::path longName = other.path() / "a-rather-long-name-of-lda-data.dat";
  fs::copy_file(dir->path() / "lda.dat", longName);
  // Guards the premise of the case: with a shorter path the name would be looked up inside the
  // data folder and the test would check the wrong branch.
  ASSERT_GE(longName.string().size(), 30u);
  FaceHGM named(other.str(), "none", longName.string(), "", true, "float");
  fs::copy_file(dir->path() / "lda.dat", other.path() / "l.dat");
  const FaceHGM relative(other.str(), "none", "l.dat", "", true, "float");
  // initLDAFactory: an unopenable file keeps the loaded data.
  loadIdentitySet(named.adaptation);
  // Unlike the constructor, this call does not throw for a missing file. The 1500 LDA bytes made
  // afterwards prove that the earlier data is still in use.
  named.initLDAFactory(other.str() + "missing.dat", 0);
  FaceHGMTemplate t = named.getTemplate(testFace(9));
  named.adapt(t);
  EXPECT_EQ(t.ldaTemplate.length(), 1500);
}
