#include "ChannelCapture.h"
#include "ConfigFixture.h"
#include "Failures.h"
#include "framework/BioRecordImp.h"
#include "framework/IdRecordFingerDecorator.h"
#include "framework/IdRecordImp.h"
#include "framework/TemplateBlockImp.h"
#include "engines/TestFingerModule.h"
#include "framework/TemplateImp.h"
#include "framework/TemplateKey.h"
#include "framework/TemplateMetaDataFinger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <latch>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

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

// The layout caches fill on first use, which may come from several threads
// at once (run under ThreadSanitizer; each test runs in a process of its own).
TEST_F(FingerDecoratorTest, DefinitionsAndSizesAskedFromManyThreadsAtOnceAgree) {
  constexpr int threadCount = 8;
  std::latch start(threadCount);
  std::vector<std::vector<unsigned>> seen(threadCount);
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (Algorithm algorithm : {rpv, rpb, rqv, fva}) {
        seen[t].push_back(getMatchingDecoratorSize(algorithm));
        seen[t].push_back(static_cast<unsigned>(getMatchingDecoratorDefinition(algorithm).size()));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(seen[0].at(0), 224u);
  EXPECT_EQ(seen[0].at(1), 2u);
  for (int t = 1; t < threadCount; ++t) EXPECT_EQ(seen[t], seen[0]) << t;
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

// Records with RqM and RqF finger templates for the conversions of the
// finger module (synthetic RqM, real RqF templates).
class FingerConversionTest : public FingerDecoratorTest {
protected:
  using Minutiae = std::vector<fingertest::Minutia>;

  static std::string text(const fingertest::Bytes& bytesA) { return std::string(bytesA.begin(), bytesA.end()); }
  static Minutiae three() { return {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}; }
  static Minutiae five() { return {{10, 10, 2}, {60, 20, 40}, {30, 90, 90}, {120, 70, 130}, {80, 150, 178}}; }
  static Minutiae minutiaeOf(const std::string& rqfA) {
    Minutiae minutiae;
    EXPECT_TRUE(fingertest::rqfMinutiae(reinterpret_cast<const unsigned char*>(rqfA.data()),
                                        static_cast<unsigned>(rqfA.size()), minutiae));
    return minutiae;
  }

  // Finger metadata with the given maximum minutia count and image size.
  static TemplateMetaDataFinger metadata(KQuint16 maxMinutiaeA) {
    TemplateMetaDataFinger meta;
    meta.setMaxMinutiaCount(maxMinutiaeA);
    meta.setImageWidth(500);
    meta.setImageHeight(400);
    meta.setRotationAngle(77);
    meta.setDataSource(3);
    return meta;
  }
  void setMetaData(Instance instanceA, Algorithm algorithmA, TemplateMetaDataFinger metaA) {
    unsigned char* bytes = nullptr;
    unsigned size = 0;
    metaA.createData(bytes, size);
    const std::unique_ptr<unsigned char[]> owned(bytes);
    const TemplateBlockImp* block = record.getTemplateBlock(key(instanceA), algorithmA, true);
    const_cast<TemplateBlockImp*>(block)->setMetaData(bytes, size);
  }
  static TemplateMetaDataFinger metadataOf(const TemplateBlockImp& blockA) {
    TemplateMetaDataFinger meta;
    meta.setData(blockA.metaDataPtr(), blockA.metaDataSize());
    return meta;
  }
  static TemplateKey key(Instance instanceA) {
    return TemplateKey(fingerprint, instanceA, KQuint128(0, static_cast<KQuint64>(instanceA)));
  }
  static std::string probePart(const TemplateBlockImp& blockA) {
    EXPECT_EQ(blockA.gallerySize(), 0u);
    return std::string(reinterpret_cast<const char*>(blockA.probeDataPtr()), blockA.probeSize());
  }

  fingertest::ScopedFingerModule testModule;
  wtfpt::FingerRqFi finger;
};

// The probe of flavour 2 (45 samples) keeps the metadata's or the requested
// number of minutiae, at least the converter's three.
TEST_F(FingerConversionTest, RqFProbeFromRqMTakesAngleInfoAndTheMinutiaLimit) {
  addFinger(fingerRightIndex, {{rqm, text(fingertest::syntheticTemplate("RM", five(), 40, 2))}});
  setMetaData(fingerRightIndex, rqm, metadata(4));
  IdRecordFingerDecorator decorator(&record);
  for (const auto& [requested, used, kept] : {std::tuple{0, 4, 4}, std::tuple{1, 1, 3}}) {
    std::unique_ptr<TemplateBlockImp> block(decorator.createRqFTemplateBlock(key(fingerRightIndex), &finger, 2, requested));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->algorithm(), rqf);
    EXPECT_FALSE(block->isSymmetric());
    EXPECT_EQ(testModule.module->lastMaxMinutiae, used);
    EXPECT_EQ(testModule.module->lastImageSize, std::make_pair(500, 400));
    const std::string probe = probePart(*block);
    EXPECT_EQ(probe, text(fingertest::rqfTemplate(five(), true, 2, used, 500, 400)));
    EXPECT_EQ(probe.size(), 45u * (796 + 12 * kept));
    EXPECT_EQ(probe[2], kept);
    const TemplateMetaDataFinger meta = metadataOf(*block);
    EXPECT_EQ(meta.rotationAngle(), 20);
    EXPECT_EQ(meta.rotationAngleConfidence(), 40);
    EXPECT_EQ(meta.rotationTolerance(), 25);
    EXPECT_EQ(meta.maxMinutiaCount(), 4);  // the rest is the RqM block's
    EXPECT_EQ(meta.dataSource(), 3);
  }
}

TEST_F(FingerConversionTest, RqFProbeFromAGalleryRqFResetsTheAngleInfo) {
  const fingertest::Bytes gallery = fingertest::rqfTemplate(five(), false);
  addFinger(fingerRightIndex, {{rqf, text(gallery)}});
  setMetaData(fingerRightIndex, rqf, metadata(9));
  addFinger(fingerRightMiddle, {{rpv, std::string(112, 'v')}});
  IdRecordFingerDecorator decorator(&record);
  std::unique_ptr<TemplateBlockImp> block(decorator.createRqFTemplateBlock(key(fingerRightIndex), &finger, 2, 0));
  ASSERT_NE(block, nullptr);
  // A probe of flavour 2 whose unrotated sample holds the gallery's minutiae.
  const std::string probe = probePart(*block);
  EXPECT_EQ(static_cast<unsigned char>(probe[0]), 0x28);
  EXPECT_EQ(probe.size(), 45u * (796 + 12 * 5));
  EXPECT_EQ(minutiaeOf(probe), minutiaeOf(text(gallery)));
  const TemplateMetaDataFinger meta = metadataOf(*block);
  EXPECT_EQ(meta.rotationAngle(), 0);
  EXPECT_EQ(meta.rotationAngleConfidence(), 0);
  EXPECT_EQ(meta.rotationTolerance(), 181);
  EXPECT_EQ(meta.maxMinutiaCount(), 9);
  EXPECT_EQ(decorator.createRqFTemplateBlock(key(fingerRightMiddle), &finger, 2, 0), nullptr);
  EXPECT_EQ(decorator.createRqFiTemplateBlock(key(fingerRightMiddle), &finger, true, 2), nullptr);
  EXPECT_EQ(failureOf([&] { decorator.createRqFTemplateBlock(key(fingerRightIndex), nullptr, 2, 0); }),
            "std exc caught: No finger object given");
}

TEST_F(FingerConversionTest, RqFWithoutGalleryDataOrUnconvertibleDataIsRefused) {
  addFinger(fingerRightIndex, {{rqf, ""}});
  addFinger(fingerRightMiddle, {{rqm, "RM\x09"}});
  IdRecordFingerDecorator decorator(&record);
  EXPECT_EQ(failureOf([&] { decorator.createRqFTemplateBlock(key(fingerRightIndex), &finger, 2, 0); }),
            "kqxcp caught: Cannot extract rqf data from this template. Gallery pointer is null.");
  EXPECT_EQ(failureOf([&] { decorator.createRqFTemplateBlock(key(fingerRightMiddle), &finger, 2, 0); }),
            "std exc caught: The finger module could not convert the template from RqM to RqF");
}

TEST_F(FingerConversionTest, RqFiBlocksFromRqMKeepItsMetadataFromRqFTakeNone) {
  const Minutiae two = {{1, 1, 1}, {2, 2, 2}};
  addFinger(fingerRightIndex, {{rqm, text(fingertest::syntheticTemplate("RM", two))}});
  setMetaData(fingerRightIndex, rqm, metadata(5));
  addFinger(fingerRightMiddle, {{rqf, text(fingertest::rqfTemplate(two, false))}});
  IdRecordFingerDecorator decorator(&record);
  const std::string fg5 = {'F', '5', 1, 1, 1, 2, 2};
  std::unique_ptr<TemplateBlockImp> fromRqM(decorator.createRqFiTemplateBlock(key(fingerRightIndex), &finger, false, 2));
  ASSERT_NE(fromRqM, nullptr);
  EXPECT_EQ(fromRqM->algorithm(), rqfi);
  EXPECT_EQ(probePart(*fromRqM), fg5);
  EXPECT_EQ(metadataOf(*fromRqM).maxMinutiaCount(), 5);
  std::unique_ptr<TemplateBlockImp> fromRqF(decorator.createRqFiTemplateBlock(key(fingerRightMiddle), &finger, false, 2));
  ASSERT_NE(fromRqF, nullptr);
  EXPECT_EQ(probePart(*fromRqF), std::string({'F', '5', 0, 1, 1, 2, 2}));  // the form flag is passed through
  EXPECT_EQ(fromRqF->metaDataSize(), 0u);
}

TEST_F(FingerConversionTest, TrimCopiesTheRecordAndLeavesTheOriginal) {
  addFinger(fingerRightMiddle, {{rqv, std::string(16, 'q')}});
  IdRecordFingerDecorator withoutRqF(&record);
  EXPECT_EQ(withoutRqF.trimRqFTemplates(&finger, 2, 2), &record);
  EXPECT_EQ(IdRecordFingerDecorator(nullptr).trimRqFTemplates(&finger, 2, 2), nullptr);
  EXPECT_EQ(withoutRqF.trimRqFTemplates(nullptr, 2, 2), nullptr);

  const fingertest::Bytes gallery = fingertest::rqfTemplate(five(), false);
  addFinger(fingerRightIndex, {{rqf, text(gallery)}});
  setMetaData(fingerRightIndex, rqf, metadata(9));
  IdRecordFingerDecorator decorator(&record);
  std::unique_ptr<const IdRecordImp> trimmed(decorator.trimRqFTemplates(&finger, 2, 3));
  ASSERT_NE(trimmed.get(), &record);
  // A gallery template of three of the five minutiae.
  const TemplateBlockImp* block = trimmed->getTemplateBlock(key(fingerRightIndex), rqf, true);
  const std::string kept(reinterpret_cast<const char*>(block->galleryDataPtr()), block->gallerySize());
  EXPECT_EQ(kept.size(), 44u + 12 * 3);
  const Minutiae all = minutiaeOf(text(gallery));
  const Minutiae three = minutiaeOf(kept);
  EXPECT_EQ(three.size(), 3u);
  EXPECT_TRUE(std::includes(all.begin(), all.end(), three.begin(), three.end()));
  EXPECT_EQ(block->probeSize(), 0u);
  EXPECT_EQ(metadataOf(*block).maxMinutiaCount(), 3);
  EXPECT_EQ(metadataOf(*block).imageWidth(), 500);
  EXPECT_NE(trimmed->getTemplateBlock(key(fingerRightMiddle), rqv, false), nullptr);
  const TemplateBlockImp* original = record.getTemplateBlock(key(fingerRightIndex), rqf, true);
  EXPECT_EQ(original->gallerySize(), gallery.size());
  EXPECT_EQ(failureOf([&] { decorator.trimRqFTemplates(&finger, 2, 0); }),
            "kqxcp caught: Failed to trim an RqF tempalte in the IdRecord");
}

TEST_F(FingerConversionTest, MetadataCopyIsTracedAtDebugLevelSix) {
  addFinger(fingerRightIndex, {{rqf, text(fingertest::rqfTemplate(three(), false))}});
  setMetaData(fingerRightIndex, rqf, metadata(9));
  IdRecordFingerDecorator decorator(&record);
  fixtures::ChannelCapture capture;
  {
    fixtures::DebugLevelScope level(5);
    std::unique_ptr<TemplateBlockImp>(decorator.createRqFTemplateBlock(key(fingerRightIndex), &finger, 2, 0));
  }
  EXPECT_TRUE(capture.lines.empty());
  fixtures::DebugLevelScope level(6);
  std::unique_ptr<TemplateBlockImp>(decorator.createRqFTemplateBlock(key(fingerRightIndex), &finger, 2, 0));
  ASSERT_EQ(capture.lines.size(), 1u);
  const std::string impression = Types::fingerImpressionType2Text(latentImpression);
  const auto fields = [&](int angleA, int toleranceA) {
    return "impression type           " + impression + "\nmax minutia count         9\nrotation angle            " +
           std::to_string(angleA) + "\nrotation aggle confidence 0\nrotation tolerance        " +
           std::to_string(toleranceA) +
           "\ndata source               3\nimage width               500\nimage height              400\n"
           "quality                   0";
  };
  EXPECT_EQ(capture.lines[0].second, "createRqFTemplateBlock copying metadata : \nfrom gallery RqF : \n" +
                                         fields(77, 181) + "\nto probe RqF : \n" + fields(0, 181));
}

}  // namespace
