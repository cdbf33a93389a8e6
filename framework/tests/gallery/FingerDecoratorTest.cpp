#include "ConfigFixture.h"
#include "Failures.h"
#include "framework/BioRecordImp.h"
#include "framework/IdRecordFingerDecorator.h"
#include "framework/IdRecordImp.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateImp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using namespace wtidy;
using gallerytest::failureOf;

// One configuration for the whole process: the decorator caches it.
const char* const decoratorBlocksC =
    "[MATCHING_DECORATOR_DEFINITION]\nrpb=fingerRightIndex\nrpv=fingerRightIndex,fingerRightMiddle\n"
    "rqv=fingerRightIndex,fingerRightMiddle\nfva=fingerRightIndex\nuseRpbClassifierAsMissingMask=true\n"
    "RpbClassifierAsMissingMaskConfidence=0.5\n[BAD_DEFINITION]\nrpv=fingerRightIndex,irisRight\n"
    "[MATCHING_DECORATOR_SIZE]\nrpb=8\nrpv=100,112\nrqv=16\nfva=16\n";

std::string bytesOf(const std::vector<unsigned char>& layoutA, std::size_t fromA, std::size_t lengthA) {
  return std::string(reinterpret_cast<const char*>(layoutA.data()) + fromA, lengthA);
}

class FingerDecoratorTest : public testing::Test {
protected:
  // Adds a finger's first sample with the given blocks (gallery data).
  void addFinger(Instance instanceA, const std::vector<std::pair<Algorithm, std::string>>& blocksA) {
    auto* bio = new BioRecordImp(fingerprint, instanceA);
    auto* sample = new TemplateImp();
    sample->setSampleId(KQuint128(0, static_cast<KQuint64>(instanceA)));
    for (const auto& [algorithm, data] : blocksA) {
      TemplateBlockImp* block = TemplateBlockImp::createTemplateBlock(algorithm);
      block->setData(nullptr, 0, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned>(data.size()),
                     false);
      sample->addTemplateBlock(block);
    }
    bio->addTemplate(sample, fingerprint, instanceA);
    record.addBioRecord(bio);
  }
  std::vector<unsigned char> layout(Algorithm algorithmA) {
    std::unique_ptr<TemplateBlockImp> block(IdRecordFingerDecorator(&record).createDecoratedTemplateBlock(algorithmA));
    if (!block) return {};
    EXPECT_TRUE(block->isSymmetric());
    return std::vector<unsigned char>(block->galleryDataPtr(), block->galleryDataPtr() + block->gallerySize());
  }
  static std::string rpbWithConfidence(float confidenceA) {
    std::string data(8, 'c');
    std::memcpy(data.data() + 1, &confidenceA, 4);
    return data;
  }

  gallerytest::ScopedConfiguration config{decoratorBlocksC};
  IdRecordImp record;
};

TEST_F(FingerDecoratorTest, DefinitionsAndSizes) {
  EXPECT_EQ(getMatchingDecoratorDefinition(rpv), (std::vector<Instance>{fingerRightIndex, fingerRightMiddle}));
  EXPECT_EQ(getMatchingDecoratorSize(rpv), 224u);
  EXPECT_EQ(getMatchingDecoratorSize(rpb), 8u);
  EXPECT_TRUE(getMatchingDecoratorDefinition(hgm).empty());
  std::vector<Instance> out;
  EXPECT_EQ(failureOf([&] { readMatchingDecoratorDefinition("BAD_DEFINITION", rpv, out); }),
            "unsupported instance (irisRight) in block [BAD_DEFINITION] at key rpv.");
}

TEST_F(FingerDecoratorTest, RqvWithOnlyTheSecondFinger) {
  EXPECT_TRUE(layout(rqv).empty());  // no source block: no decorated block
  addFinger(fingerRightMiddle, {{rqv, std::string(16, 'm')}});
  const auto bytes = layout(rqv);
  ASSERT_EQ(bytes.size(), 48u);
  EXPECT_EQ(bytesOf(bytes, 0, 16), std::string("\x02", 1) + std::string(15, '\0'));
  EXPECT_EQ(bytesOf(bytes, 16, 16), std::string(16, '\0'));
  EXPECT_EQ(bytesOf(bytes, 32, 16), std::string(16, 'm'));
}

TEST_F(FingerDecoratorTest, RpvAndFvaLayouts) {
  addFinger(fingerRightIndex, {{rpv, std::string(112, 'i')}, {rpb, rpbWithConfidence(0.9f)}, {rqv, std::string(16, 'q')}});
  addFinger(fingerRightMiddle, {{rpv, std::string(112, 'j')}, {rpb, rpbWithConfidence(0.8f)}});
  // rpv: the rpb slots follow the rpv list (two) although rpb lists one.
  auto bytes = layout(rpv);
  ASSERT_EQ(bytes.size(), 256u);  // P = 32, + 224
  EXPECT_EQ(bytes[0], 3);
  EXPECT_EQ(bytesOf(bytes, 2, 16), rpbWithConfidence(0.9f) + rpbWithConfidence(0.8f));
  EXPECT_EQ(bytesOf(bytes, 18, 14), std::string(14, '\0'));
  EXPECT_EQ(bytesOf(bytes, 32, 224), std::string(112, 'i') + std::string(112, 'j'));
  // fva: rpb slots by the rpb list, P = 16, Q = 240, rqv slots from 256.
  bytes = layout(fva);
  ASSERT_EQ(bytes.size(), 288u);
  EXPECT_EQ(bytes[0], 3);
  EXPECT_EQ(bytesOf(bytes, 2, 8), rpbWithConfidence(0.9f));
  EXPECT_EQ(bytesOf(bytes, 16, 224), std::string(112, 'i') + std::string(112, 'j'));
  EXPECT_EQ(bytesOf(bytes, 240, 16), std::string("\x01", 1) + std::string(15, '\0'));
  EXPECT_EQ(bytesOf(bytes, 256, 32), std::string(16, 'q') + std::string(16, '\0'));
}

TEST_F(FingerDecoratorTest, TheClassifierDropsFingersBelowItsConfidence) {
  const struct {
    float confidence;
    int mask;
  } cases[] = {{0.3f, 2}, {0.5f, 3}, {-1.0f, 3}, {0.0f, 2}};
  for (const auto& c : cases) {
    IdRecordImp fresh;
    record = fresh;
    addFinger(fingerRightIndex, {{rpv, std::string(112, 'i')}, {rpb, rpbWithConfidence(c.confidence)}});
    addFinger(fingerRightMiddle, {{rpv, std::string(112, 'j')}});
    const auto bytes = layout(rpv);
    ASSERT_EQ(bytes.size(), 256u);
    EXPECT_EQ(bytes[0], c.mask) << c.confidence;
    EXPECT_EQ(bytesOf(bytes, 32, 112), c.mask == 3 ? std::string(112, 'i') : std::string(112, '\0')) << c.confidence;
  }
}

TEST_F(FingerDecoratorTest, AWrongSizedFingerBlockIsRefused) {
  addFinger(fingerRightIndex, {{rqv, std::string(15, 'q')}});
  EXPECT_EQ(failureOf([&] { layout(rqv); }), "The data size of the given template (rqv) is invalid. (exp, current) = (16, 15)");
}

TEST_F(FingerDecoratorTest, BlocksPerTriple) {
  addFinger(fingerRightIndex, {{rpv, std::string(112, 'i')}});
  addFinger(fingerRightMiddle, {{rqv, std::string(16, 'q')}});
  const std::vector<BioMetricTriple> triples{{fingerprint, fingerRightIndex, rpv},
                                             {fingerprint, fingerRightMiddle, rpv},
                                             {fingerprint, fingerRightMiddle, rqv}};
  std::vector<BioMetricTriple> found;
  std::vector<const TemplateBlockImp*> blocks;
  std::vector<KQuint128> samples;
  IdRecordFingerDecorator decorator(&record);
  decorator.getFirstTemplateBlocks(triples, found, blocks, samples);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[1].instance, fingerRightMiddle);
  EXPECT_EQ(samples[1], KQuint128(0, fingerRightMiddle));
  std::map<BioMetricTriple, std::vector<std::pair<const TemplateBlockImp*, KQuint128>>, TripleLess> all;
  decorator.getAllTemplateBlocks(triples, all, true);
  EXPECT_EQ(all.size(), 2u);
  EXPECT_EQ(all[triples[0]].size(), 1u);
}

}  // namespace
