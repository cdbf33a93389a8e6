// The iris template generator: iris descriptors become iris template blocks
// with the iris metadata in an identity record; stored iris templates are
// written in the older layout, with the codes converted by the iris module.
#include "framework/IrisTemplateGenerator.h"

#include "EyeRenders.h"
#include "IrisConfiguration.h"
#include "RecordFixtures.h"
#include "core/Exception.h"
#include "framework/BioDescriptorList.h"
#include "framework/BioRecordImp.h"
#include "framework/IdRecordImp.h"
#include "framework/IrisDescriptor.h"
#include "framework/IrisLocator.h"
#include "framework/TemplateBlock_Common.h"
#include "framework/TemplateImp.h"
#include "framework/TemplateKey.h"
#include "framework/TemplateMetaDataIris.h"
#include "iris/IrisIsoImageType.h"
#include "iris/IrisMatchEngine.h"
#include "iris/IrisQcheckResult.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using fixtures::Bytes;
using fixtures::startsWith;
using wtcva::IrisDescriptor;
using wtcva::IrisTemplateGenerator;

// One id for both the descriptors and the lookup key. It differs from a default KQuint128, which
// the export test relies on to see that the id is not written.
const KQuint128 sampleIdC(0, 42);

// Returns an array made with new[] that this function does not free; the descriptor setters take
// it as a raw pointer.
KQuint8* newBytes(const Bytes& bytesA) {
  auto* bytes = new KQuint8[bytesA.size()];
  std::memcpy(bytes, bytesA.data(), bytesA.size());
  return bytes;
}

// Byte i is i * seedA + 1, cut to eight bits: seed 3 gives 1, 4, 7 and reaches 0 at index 85,
// where the sum is 256. Different seeds give different contents, so mixed-up buffers show in a
// comparison.
Bytes pattern(std::size_t sizeA, int seedA) {
  Bytes bytes(sizeA);
  for (std::size_t i = 0; i < sizeA; ++i) bytes[i] = static_cast<unsigned char>(i * seedA + 1);
  return bytes;
}

// Null data gives an empty value whatever the size says, so a missing part shows up as a failed
// comparison and not as a crash.
Bytes partOf(const unsigned char* dataA, unsigned sizeA) {
  return dataA == nullptr ? Bytes() : Bytes(dataA, dataA + sizeA);
}

// A located iris as the locator leaves it.
std::unique_ptr<IrisDescriptor> irisDescriptor(const Bytes& probeA, const Bytes& galleryA, bool validA = true) {
  auto descriptor = std::make_unique<IrisDescriptor>();
  // An empty argument skips the setters, which leaves that code as a new descriptor has it. That
  // is how the tests build probe-only and gallery-only descriptors.
  if (!probeA.empty()) {
    descriptor->setProbeData(newBytes(probeA));
    descriptor->setProbeDataSize(unsigned(probeA.size()));
  }
  if (!galleryA.empty()) {
    descriptor->setGalleryData(newBytes(galleryA));
    descriptor->setGalleryDataSize(unsigned(galleryA.size()));
  }
  auto* quality = new kqegm::IrisQcheckResult;
  quality->setImageWidth(640);
  quality->setImageHeight(480);
  // Matchability and quality get different values on purpose: the metadata check expects 7.5 and
  // so tells which of the two ends up in the block.
  quality->setIrisMatchability(7.5f);
  quality->setQuality(8.0f);
  descriptor->setIrisQcheckResult(quality);
  descriptor->setValid(validA);
  descriptor->setInstance(wtidy::irisLeft);
  descriptor->setSampleId(sampleIdC);
  return descriptor;
}

// Finds the block by modality, instance, sample id and algorithm. The key must agree with the
// instance and sample id set in irisDescriptor, or the lookup misses.
const wtidy::TemplateBlockImp* irisBlockOf(const wtidy::IdRecordImp& recordA) {
  return recordA.getTemplateBlock(wtidy::TemplateKey(wtidy::iris, wtidy::irisLeft, sampleIdC), wtidy::cldIrisHalvekSdk,
                                  true);
}

// Decodes the block's raw metadata bytes and compares them with the values set in irisDescriptor.
// The ASSERT leaves only this helper; the calling test carries on.
void expectIrisMetaData(const wtidy::TemplateBlockImp& blockA) {
  ASSERT_NE(blockA.metaDataPtr(), nullptr);
  wtidy::TemplateMetaDataIris metaData;
  metaData.setData(blockA.metaDataPtr(), blockA.metaDataSize());
  EXPECT_EQ(metaData.imageWidth(), 640);
  EXPECT_EQ(metaData.imageHeight(), 480);
  // The metadata's quality is the matchability of 7.5, not the quality of 8.0.
  EXPECT_FLOAT_EQ(metaData.quality(), 7.5f);
}

TEST(IrisTemplateGenerator, ProbeDescriptorBecomesAnIrisBlockOfItsSampleWithIrisMetaData) {
  const Bytes probe = pattern(1024, 3);
  auto descriptor = irisDescriptor(probe, {});
  wtidy::IdRecordImp record;
  IrisTemplateGenerator generator;
  generator.init(0, wtcva::TemplateCreationModeFastC, nullptr, 0);
  generator.createTemplate(*descriptor, record);

  // The iris generator reports no algorithms here, even after init.
  EXPECT_TRUE(generator.algorithmMap().empty());
  // Asserted before the block lookup, so a record that stayed empty stops the test at this point.
  ASSERT_EQ(record.nBioRecords(), 1u);
  const wtidy::TemplateBlockImp* block = irisBlockOf(record);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->algorithmVersion(), 2);
  EXPECT_FALSE(block->isSymmetric());
  EXPECT_EQ(partOf(block->probeDataPtr(), block->probeSize()), probe);
  EXPECT_EQ(block->galleryDataPtr(), nullptr);
  expectIrisMetaData(*block);
  const wtidy::TemplateImp* templ =
      record.getTemplateByKey(wtidy::TemplateKey(wtidy::iris, wtidy::irisLeft, sampleIdC));
  EXPECT_EQ(templ->numberOfTemplateBlocks(), 1u);
  // The iris metadata belongs to the block; the template around it has none of its own.
  EXPECT_EQ(templ->metaDataPtr(), nullptr);
}

TEST(IrisTemplateGenerator, GalleryDescriptorGivesABlockWithGalleryDataOnly) {
  const Bytes gallery = pattern(512, 5);
  auto descriptor = irisDescriptor({}, gallery);
  wtidy::IdRecordImp record;
  // A temporary generator without init is enough: creating a template takes what it needs from the
  // descriptor.
  IrisTemplateGenerator().createTemplate(*descriptor, record);
  const wtidy::TemplateBlockImp* block = irisBlockOf(record);
  EXPECT_EQ(partOf(block->galleryDataPtr(), block->gallerySize()), gallery);
  EXPECT_EQ(block->probeSize(), 0u);
}

TEST(IrisTemplateGenerator, DummyTemplateIsABlockWithoutDataButWithIrisMetaData) {
  // The descriptor has both codes, so the sizes of 0 below show that the dummy leaves them out and
  // not that there was nothing to copy.
  auto descriptor = irisDescriptor(pattern(1024, 3), pattern(512, 5));
  wtidy::IdRecordImp record;
  IrisTemplateGenerator::createDummyTemplate(*descriptor, record);
  const wtidy::TemplateBlockImp* block = irisBlockOf(record);
  EXPECT_EQ(block->probeSize(), 0u);
  EXPECT_EQ(block->gallerySize(), 0u);
  EXPECT_EQ(block->algorithmVersion(), 2);
  expectIrisMetaData(*block);
}

TEST(IrisTemplateGenerator, InvalidDescriptorIsRefusedUnwrappedAndLeavesTheRecordAlone) {
  auto descriptor = irisDescriptor(pattern(1024, 3), {}, false);
  wtidy::IdRecordImp record;
  // Both ways of making a template have to refuse the descriptor alike, so they share one set of
  // checks and one record.
  for (bool dummy : {false, true}) {
    try {
      if (dummy) {
        IrisTemplateGenerator::createDummyTemplate(*descriptor, record);
      } else {
        IrisTemplateGenerator().createTemplate(*descriptor, record);
      }
      ADD_FAILURE() << "an invalid descriptor was accepted";
    } catch (const kqxcp::Exception& e) {
      // The message starts with the reason itself. Failures from later steps start with the caught
      // marker instead, as the next two tests show.
      EXPECT_TRUE(startsWith(e.getMessage(), "invalid iris descriptor\nin ")) << e.getMessage();
      EXPECT_EQ(e.errorCode(), kqxcp::Exception::noCodeC);
    }
  }
  // Checked after both rounds, so neither call may have created an entry before it refused.
  EXPECT_EQ(record.nBioRecords(), 0u);
}

TEST(IrisTemplateGenerator, AddingTheSameSampleTwiceFailsWrappedAndKeepsTheFirstBlock) {
  const Bytes probe = pattern(1024, 3);
  auto descriptor = irisDescriptor(probe, {});
  wtidy::IdRecordImp record;
  IrisTemplateGenerator generator;
  generator.createTemplate(*descriptor, record);
  // Same instance and sample id but another pattern: seed 9 against seed 3 differs from index 1
  // on, 10 against 4. The last check can therefore tell which block was kept.
  auto second = irisDescriptor(pattern(1024, 9), {});
  try {
    generator.createTemplate(*second, record);
    ADD_FAILURE() << "a second iris block of one sample was added";
  } catch (const kqxcp::Exception& e) {
    EXPECT_TRUE(startsWith(e.getMessage(), "\nkqxcp caught: Failed to add 'TemplateBlock' to IDRecord. \n Details:"))
        << e.getMessage();
    EXPECT_EQ(e.errorCode(), kqxcp::Exception::noCodeC);
  }
  EXPECT_EQ(partOf(irisBlockOf(record)->probeDataPtr(), irisBlockOf(record)->probeSize()), probe);
}

TEST(IrisTemplateGenerator, ValidDescriptorWithoutQualityResultFailsInsteadOfCrashing) {
  IrisDescriptor descriptor;
  // Marking it valid gets the descriptor past the check for invalid ones, so the failure comes
  // from the missing quality result.
  descriptor.setValid(true);
  wtidy::IdRecordImp record;
  EXPECT_TRUE(startsWith(fixtures::thrownText([&] { IrisTemplateGenerator().createTemplate(descriptor, record); }),
                         "\nkqxcp caught: "));
  EXPECT_EQ(record.nBioRecords(), 0u);
}

// Export needs the iris module's match engine, which reads the IRIS block.
class IrisExportTest : public ::testing::Test {
protected:
  // The keys have to be set while locators and exports run, so the fixture holds the configuration
  // for the whole test.
  IrisExportTest() : configurationM(iristest::standardIrisKeysC, "[Thresholds]\n") {}

  // A gallery and a probe code of one synthetic eye, made by the iris module.
  static std::pair<Bytes, Bytes> realCodes() {
    const auto image = enroltest::renderEye(3, 5);
    wtcva::IrisLocator locator;
    locator.init("", nullptr, 0);
    wtcva::BioDescriptorList list;
    locator.locateIris(*image, wtidy::irisLeft, list, wtcva::irisIsoNone, false);
    const IrisDescriptor& gallery = *list.getIrisDescriptor(0);
    // The gallery code is copied before the second locateIris, which replaces the descriptor in
    // the list that the reference points to.
    Bytes galleryCode = partOf(gallery.galleryData(), gallery.galleryDataSize());
    locator.locateIris(*image, wtidy::irisLeft, list, wtcva::irisIsoNone, true);
    const IrisDescriptor& probe = *list.getIrisDescriptor(0);
    // Gallery first, probe second; the caller unpacks the pair in this order.
    return {galleryCode, partOf(probe.probeData(), probe.probeDataSize())};
  }

  static std::string exported(const wtidy::TemplateImp& templateA, int versionA = 1) {
    KQuint8* buffer = nullptr;
    int length = -1;
    IrisTemplateGenerator().exportToVersion(templateA, versionA, buffer, length);
    // The exported buffer belongs to the caller and is released with delete[]. The string on the
    // next line copies the bytes before that happens.
    const std::unique_ptr<KQuint8[]> owned(buffer);
    return std::string(reinterpret_cast<const char*>(buffer), std::size_t(length));
  }

  static wtidy::TemplateImp templateOf(std::unique_ptr<wtidy::TemplateBlockImp> blockA) {
    wtidy::TemplateImp templ;
    templ.setSampleId(sampleIdC);
    // release gives the block away: the template is responsible for it from here on.
    templ.addTemplateBlock(blockA.release());
    return templ;
  }

private:
  iristest::IrisConfiguration configurationM;
};

TEST_F(IrisExportTest, CurrentBlocksAreWrittenInTheOlderLayoutWithTheCodesConverted) {
  const auto [gallery, probe] = realCodes();
  ASSERT_EQ(gallery.size(), 512u);
  ASSERT_EQ(probe.size(), 1024u);
  // The two metadata parts differ in length and pattern, 14 bytes against 5, so swapping block and
  // template metadata would be noticed.
  const Bytes blockMeta = pattern(14, 7), templateMeta = pattern(5, 11);
  wtidy::TemplateImp current = templateOf(fixtures::makeBlock(wtidy::cldIrisHalvekSdk, gallery, probe, blockMeta));
  current.setMetaData(templateMeta.data(), unsigned(templateMeta.size()));
  // Makes sure that the input is of algorithm version 2, the one whose codes need converting.
  ASSERT_EQ(current.getTemplateBlock(wtidy::cldIrisHalvekSdk)->algorithmVersion(), 2);

  const std::string bytes = exported(current);
  wtidy::TemplateImp older;
  fixtures::readFrom(older, bytes);
  const wtidy::TemplateBlockImp* block = older.getTemplateBlock(wtidy::cldIrisHalvekSdk);
  EXPECT_EQ(block->version(), 3);
  EXPECT_EQ(block->algorithmVersion(), 1);
  EXPECT_FALSE(block->isSymmetric());
  EXPECT_EQ(partOf(block->metaDataPtr(), block->metaDataSize()), blockMeta);
  EXPECT_EQ(partOf(older.metaDataPtr(), older.metaDataSize()), templateMeta);
  // The template went in with id 42 and reads back with the default id: this layout does not carry
  // the sample id, so a reader has to get it elsewhere.
  EXPECT_EQ(older.sampleId(), KQuint128());

  // The conversion works in place, so it runs on copies; the originals are still needed for the
  // comparisons below.
  Bytes oldGallery = gallery, oldProbe = probe;
  kqegm::IrisMatchEngine::convertNewToOld(oldGallery.data(), int(oldGallery.size()));
  kqegm::IrisMatchEngine::convertNewToOld(oldProbe.data(), int(oldProbe.size()));
  // Without this check a conversion that did nothing would let the two comparisons below pass for
  // codes written unconverted.
  EXPECT_NE(oldGallery, gallery);
  EXPECT_EQ(partOf(block->galleryDataPtr(), block->gallerySize()), oldGallery);
  EXPECT_EQ(partOf(block->probeDataPtr(), block->probeSize()), oldProbe);
  // The iris module's import gives the current codes back.
  Bytes back = partOf(block->galleryDataPtr(), block->gallerySize());
  kqegm::IrisMatchEngine::convertOldToNew(back.data(), int(back.size()));
  EXPECT_EQ(back, gallery);

  // Blocks of algorithm version 1 already hold the old codes: written unchanged.
  EXPECT_EQ(exported(older), bytes);
}

TEST_F(IrisExportTest, RefusalsNameVersionAlgorithmAndEmptySamples) {
  EXPECT_TRUE(startsWith(fixtures::thrownText([] { exported(wtidy::TemplateImp(), 1); }),
                         "Incoming sample is empty.\nin wtcva::IrisTemplateGenerator::exportToVersion["));
  // Version 2 is refused as well, but the empty sample is reported first: the content is checked
  // before the version.
  EXPECT_TRUE(startsWith(fixtures::thrownText([] { exported(wtidy::TemplateImp(), 2); }), "Incoming sample is empty."));
  const wtidy::TemplateImp iris = templateOf(fixtures::makeBlock(wtidy::cldIrisHalvekSdk, pattern(512, 3)));
  // Values on both sides of the accepted version 1, including a negative one.
  for (int version : {0, 2, -1}) {
    EXPECT_TRUE(startsWith(fixtures::thrownText([&] { exported(iris, version); }),
                           "Unsupported CvaVersion " + std::to_string(version) + ".\nin "))
        << version;
  }
  // One foreign block next to a valid iris block is enough to refuse the whole export.
  wtidy::TemplateImp mixed = templateOf(fixtures::makeBlock(wtidy::rqm, pattern(40, 3)));
  mixed.addTemplateBlock(fixtures::makeBlock(wtidy::cldIrisHalvekSdk, pattern(512, 3)).release());
  EXPECT_TRUE(startsWith(fixtures::thrownText([&] { exported(mixed); }), "Unsupported algorithm 152.\nin "));

  // A stored block of an algorithm version this framework does not know.
  std::string stored = fixtures::bytesOf(*fixtures::makeBlock(wtidy::cldIrisHalvekSdk, pattern(512, 3)));
  // The version is changed in the stored bytes, as makeBlock produces iris blocks of version 2.
  stored[6] = 3;  // "TB", layout version, algorithm, then the algorithm version
  // Starts with an unknown algorithm and takes the real one from the bytes read; the error text
  // below names the iris algorithm.
  auto unknown = std::make_unique<wtidy::TemplateBlock_Common>(wtidy::unknownAlgorithm);
  fixtures::readFrom(*unknown, stored);
  // Confirms that the changed byte really was the algorithm version, so the refusal below is for
  // the intended reason.
  ASSERT_EQ(unknown->algorithmVersion(), 3);
  const wtidy::TemplateImp third = templateOf(std::move(unknown));
  EXPECT_TRUE(startsWith(fixtures::thrownText([&] { exported(third); }),
                         "Unsupported cldIrisHalvekSdkC algorithm version3.\nin "));
}

}  // namespace
