/*
 * Checks the common base of the stage engines and the factory that builds them. A spy engine keeps
 * its own copies of the bytes that reach match, so padding, alignment and sizes can still be
 * compared once the probe is gone. Control runs either through setProbeForIdentification, match
 * and releaseProbe, or through verify, which does the whole round in one call. The factory tests
 * ask for an engine by algorithm code under a scoped configuration, then compare its exact class
 * or search the error text.
 */
#include "ConfigFixture.h"
#include "EngineTestHelpers.h"
#include "StageMatchEngine_Face.h"
#include "StageMatchEngine_Iris.h"
#include "core/Exception.h"
#include "framework/StageMatchEngine_Base.h"
#include "framework/TemplateBlockImp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <typeindex>
#include <vector>

namespace {

using namespace wtidy;
using enginetest::Bytes;
using enginetest::messageOf;
using enginetest::randomBytes;

// Records what match sees.
class SpyEngine : public StageMatchEngine_Base {
public:
  // Reads paddedSize(sizeA) bytes, not sizeA, so the caller must own the gallery up to the next
  // multiple of 16: a size of 5 reads 16 bytes.
  float match(const unsigned char* galleryA, unsigned sizeA) override {
    seenProbe.assign(probeData(), probeData() + probeDataSize());
    seenGallery.assign(galleryA, galleryA + paddedSize(sizeA));
    galleryAligned = reinterpret_cast<std::uintptr_t>(galleryA) % 16 == 0;
    seenSize = sizeA;
    return 0.25f;
  }
  Bytes seenProbe, seenGallery;
  bool galleryAligned = false;
  unsigned seenSize = 0;
};

TEST(StageEngineBase, ProbeIsAnAlignedZeroPaddedCopyAndMatchGetsTheUnpaddedGallerySize) {
  SpyEngine engine;
  // 17 is one byte past a 16-byte block, so the copy grows to 32 bytes with 15 zeros behind the
  // data.
  const Bytes probe = randomBytes(17, 1);
  engine.setProbeForIdentification(probe.data(), 17);
  ASSERT_EQ(engine.probeDataSize(), 32u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(engine.probeData()) % 16, 0u);
  EXPECT_EQ(0, std::memcmp(engine.probeData(), probe.data(), 17));
  EXPECT_EQ(Bytes(engine.probeData() + 17, engine.probeData() + 32), Bytes(15, 0));
  // 48 bytes back the stated 40 because the spy reads the padded size; match itself adds no
  // padding.
  const Bytes gallery = randomBytes(48, 2);
  engine.match(gallery.data(), 40);
  EXPECT_EQ(engine.seenSize, 40u);
  engine.releaseProbe();
  EXPECT_EQ(engine.probeData(), nullptr);
  EXPECT_EQ(engine.probeDataSize(), 0u);
}

TEST(StageEngineBase, VerifyPadsTheGalleryAndLeavesNoProbe) {
  SpyEngine engine;
  const Bytes probe = randomBytes(20, 3);
  // Exactly five bytes exist here, so verify has to hand match a padded copy for the spy's 16-byte
  // read to stay in bounds.
  const Bytes gallery = {1, 2, 3, 4, 5};
  EXPECT_EQ(engine.verify(probe.data(), 20, gallery.data(), 5), 0.25f);
  EXPECT_EQ(engine.seenSize, 5u);
  EXPECT_TRUE(engine.galleryAligned);
  EXPECT_EQ(engine.seenGallery, (Bytes{1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(engine.seenProbe.size(), 32u);
  EXPECT_EQ(engine.probeData(), nullptr);
  EXPECT_FALSE(engine.isProbeSet());
}

TEST(StageEngineBase, ParametersAndProbeFlag) {
  SpyEngine engine;
  // A key that was not set reads as -1.
  EXPECT_EQ(engine.getParameter(irisSearchModeKey), -1);
  engine.setParameter(irisSearchModeKey, 1);
  engine.setParameter(irisSearchModeKey, 8);
  EXPECT_EQ(engine.getParameter(irisSearchModeKey), 8);
  engine.setProbeSet(true);
  engine.releaseProbe();  // no probe held: only the flag changes
  EXPECT_FALSE(engine.isProbeSet());
  EXPECT_EQ(engine.getParameter(irisSearchModeKey), 8);
  EXPECT_EQ(engine.invalidScore(), -10000.0f);
}

TEST(StageEngineBase, ExtractRawDataReadsTheRequestedPartOfACommonBlock) {
  std::unique_ptr<TemplateBlockImp> block(TemplateBlockImp::createTemplateBlock(hgm));
  const Bytes probe = {1, 2, 3};
  const Bytes gallery = {4, 5, 6, 7};
  block->setData(probe.data(), 3, gallery.data(), 4, false);
  SpyEngine engine;
  unsigned size = 0;
  const unsigned char* data = engine.extractRawData(block.get(), size, true);
  EXPECT_EQ(Bytes(data, data + size), probe);
  data = engine.extractRawData(block.get(), size, false);
  EXPECT_EQ(Bytes(data, data + size), gallery);
  // A nonzero start value shows that the failing call resets the size before it throws.
  size = 9;
  EXPECT_NE(messageOf([&] { engine.extractRawData(nullptr, size, true); })
                .find("Bad dynamic cast could not extract template data Incoming Template is : (none))"),
            std::string::npos);
  EXPECT_EQ(size, 0u);
}

TEST(StageEngineFactory, BuildsTheEngineClassOfEachCodeAndRefusesCodesWithoutEngine) {
  gallerytest::ScopedConfiguration config(
      "[TEMPLATE_MATCHING_MULTIPASS]\nhgmPyrBit_nScales=1\nhgmPyrBit_scaleSizesBit=128\nhgmPyrBit_weights=1\n"
      "");  // hgmFloat reads its process-wide settings once: see the face engine tests
  // The three vfa codes share one class, so only the algorithm() check below tells their engines
  // apart.
  const std::pair<Algorithm, std::type_index> built[] = {
      {hgm, typeid(StageMatchEngine_Face_HGM)},
      {vfa, typeid(StageMatchEngine_Face_VFA)},
      {vfa2, typeid(StageMatchEngine_Face_VFA)},
      {vfa3, typeid(StageMatchEngine_Face_VFA)},
      {hgmPyrByte, typeid(StageMatchEngine_Face_HgmPyrByte)},
      {hgmPyrFloat, typeid(StageMatchEngine_Face_HgmPyrFloat)},
      {hgmPyrBit, typeid(StageMatchEngine_Face_HgmPyrBit)},
      {l3Zud, typeid(StageMatchEngine_Face_L3Zud)},
      {l1Zud, typeid(StageMatchEngine_Face_L1Zud)},
      {l2Zud, typeid(StageMatchEngine_Face_L2Zud)},
      {hgmPyrBitSmwSb, typeid(StageMatchEngine_Face_HgmPyrBit_SmwSb)},
      {cldIrisHalvekSdk, typeid(StageMatchEngine_Iris_Orlec)},
      {orlec2010, typeid(StageMatchEngine_Iris_Orlec_2010)},
  };
  for (const auto& [algorithm, type] : built) {
    // The iris codes are also requested with face and faceFrontal: here the algorithm code alone
    // selects the class.
    const auto engine = StageMatchEngine_Base::createStageEngine(face, faceFrontal, algorithm);
    ASSERT_NE(engine, nullptr);
    const StageMatchEngine_Base& reference = *engine;
    // typeid of a reference to a polymorphic base gives the dynamic class, and the comparison is
    // exact: a class derived from the expected one would fail.
    EXPECT_EQ(std::type_index(typeid(reference)), type) << algorithm;
    EXPECT_EQ(engine->algorithm(), algorithm);
  }
  for (const Algorithm algorithm : {fmf, dicar, fHgm, hgmRaw, cca, fHgmRaw, hgmPyrRaw, fylgorSdk, rpb,
                                    unknownAlgorithm, static_cast<Algorithm>(999)}) {
    EXPECT_NE(messageOf([&] { StageMatchEngine_Base::createStageEngine(face, faceFrontal, algorithm); })
                  .find("Engine was not created, unknown algorithm !"),
              std::string::npos)
        << algorithm;
  }
}

TEST(StageEngineFactory, MissingConfigurationKeysPassThrough) {
  // Only the scale count is given, without sizes and weights, so building the engine fails on the
  // lookup and that error reaches the caller.
  gallerytest::ScopedConfiguration config("[TEMPLATE_MATCHING_MULTIPASS]\nhgmPyrBit_nScales=1\n");
  EXPECT_NE(messageOf([] { StageMatchEngine_Base::createStageEngine(face, faceFrontal, hgmPyrBit); })
                .find("Key not found"),
            std::string::npos);
}

}  // namespace
