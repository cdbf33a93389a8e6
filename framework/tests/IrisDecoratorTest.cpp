#include "ChannelCapture.h"
#include "RecordFixtures.h"
#include "framework/TemplateBlockIrisDecorator.h"
#include "gallery/ConfigFixture.h"

#include "iris/IrisMatchEngine.h"

#include <gtest/gtest.h>

using namespace wtidy;
using fixtures::Bytes;
using fixtures::makeBlock;
using fixtures::startsWith;
using fixtures::thrownText;

namespace {

Bytes partOf(const unsigned char* dataA, unsigned sizeA) { return Bytes(dataA, dataA + sizeA); }

Bytes code(std::size_t sizeA, int seedA) {
  Bytes bytes(sizeA);
  for (std::size_t i = 0; i < sizeA; ++i) bytes[i] = static_cast<unsigned char>(i * seedA + 3);
  return bytes;
}

// The decorator's match engine reads block IRIS and checks its quality file.
class IrisDecoratorTest : public ::testing::Test {
protected:
  IrisDecoratorTest() : configurationM("") {
    const std::string quality = configurationM.file("quality.ini", "[Thresholds]\n");
    platform::testsupport::writeFile(configurationM.dir.path("common/config/6_0/Corvana.dat"),
                                     "#ini\n[LOGGING]\nlogPath=" + configurationM.dir.path("logs") +
                                         "\ndebugLevel=0\nwriteInitialError=false\n[IRIS]\nsearchboxWidth=24\n"
                                         "searchboxHeight=16\nirisBestShotAnalysisSimCheckThreshold=0.3\n"
                                         "QualityIniFile=" + quality + "\n");
    kqutl::CorvanaInformationInspector::reset();
  }

private:
  gallerytest::ScopedConfiguration configurationM;
};

TEST_F(IrisDecoratorTest, RefusedBlocks) {
  auto faceBlock = makeBlock(hgm, {1});
  EXPECT_TRUE(startsWith(thrownText([&] { TemplateBlockIrisDecorator(faceBlock.get(), false); }),
                         "TemplateBlockIrisDecorator - Invalid template block to decorate\nin "
                         "wtidy::TemplateBlockIrisDecorator::TemplateBlockIrisDecorator["));
  auto current = makeBlock(cldIrisHalvekSdk, code(8, 5));
  std::ostringstream older(std::ios::binary);
  current->write_8_5_3(older);
  TemplateBlock_Common version3(unknownAlgorithm);
  fixtures::readFrom(version3, older.str());
  TemplateBlockIrisDecorator olderDecorator(&version3, true);
  EXPECT_TRUE(startsWith(thrownText([&] { delete olderDecorator.transformIrisCode(); }),
                         "Iris template blocks with version <= 3 cannot be transformed"));
  TemplateBlockIrisDecorator transformed(current.get(), true);
  EXPECT_TRUE(startsWith(thrownText([&] { delete transformed.transformIrisCode(); }),
                         "transformIrisCode called for transformed data"));
  static_assert(!std::is_copy_constructible_v<TemplateBlockIrisDecorator>);
}

TEST_F(IrisDecoratorTest, TransformAndUndo) {
  Bytes gallery = code(512, 7);
  auto block = makeBlock(cldIrisHalvekSdk, gallery);
  TemplateBlockIrisDecorator decorator(block.get(), false);
  std::unique_ptr<TemplateBlockImp> forward(decorator.transformIrisCode());
  EXPECT_EQ(forward->algorithm(), cldIrisHalvekSdk);
  EXPECT_EQ(forward->algorithmVersion(), 2);
  EXPECT_EQ(forward->probeSize(), 0u);
  Bytes expected = gallery;
  kqegm::IrisMatchEngine::transformIrisCode(expected.data(), 512);
  EXPECT_NE(expected, gallery);
  EXPECT_EQ(partOf(forward->galleryDataPtr(), forward->gallerySize()), expected);
  std::unique_ptr<TemplateBlockImp> back(TemplateBlockIrisDecorator::untransformIrisCode(forward.get()));
  EXPECT_EQ(partOf(back->galleryDataPtr(), back->gallerySize()), gallery);
  EXPECT_EQ(back->metaDataPtr(), nullptr);

  std::unique_ptr<TemplateBlockImp> empty(
      TemplateBlockIrisDecorator::untransformIrisCode(makeBlock(cldIrisHalvekSdk, {}).get()));
  EXPECT_EQ(empty->gallerySize(), 0u);
  EXPECT_EQ(empty->probeSize(), 0u);
}

TEST_F(IrisDecoratorTest, OldLayoutIsConvertedBeforeUndoing) {
  Bytes original = code(512, 3);
  Bytes stored = original;
  kqegm::IrisMatchEngine::transformIrisCode(stored.data(), 512);
  kqegm::IrisMatchEngine::convertNewToOld(stored.data(), 512);
  Bytes originalProbe = code(1024, 5);
  Bytes storedProbe = originalProbe;
  kqegm::IrisMatchEngine::convertNewToOld(storedProbe.data(), 1024);
  // A block of the old layout: algorithm version 1, as read from an older stream.
  auto newer = makeBlock(cldIrisHalvekSdk, stored, storedProbe);
  std::ostringstream older(std::ios::binary);
  newer->write_8_5_3(older);
  TemplateBlock_Common oldBlock(unknownAlgorithm);
  fixtures::readFrom(oldBlock, older.str());
  ASSERT_EQ(oldBlock.algorithmVersion(), 1);

  std::vector<fixtures::ChannelCapture::Line> debugLines;
  std::unique_ptr<TemplateBlockImp> back;
  {
    fixtures::DebugLevelScope level(5);
    fixtures::ChannelCapture capture;
    back.reset(TemplateBlockIrisDecorator::untransformIrisCode(&oldBlock));
    debugLines = capture.lines;
  }
  EXPECT_EQ(partOf(back->galleryDataPtr(), back->gallerySize()), original);
  // A code of two halves is reordered half by half.
  Bytes expectedProbe = originalProbe;
  kqegm::IrisMatchEngine::untransformIrisCode(expectedProbe.data(), 512);
  kqegm::IrisMatchEngine::untransformIrisCode(expectedProbe.data() + 512, 512);
  EXPECT_EQ(partOf(back->probeDataPtr(), back->probeSize()), expectedProbe);
  std::unique_ptr<TemplateBlockImp> plain(TemplateBlockIrisDecorator::plainIrisCode(&oldBlock));
  EXPECT_EQ(partOf(plain->probeDataPtr(), plain->probeSize()), originalProbe);
  std::unique_ptr<TemplateBlockImp> again(TemplateBlockIrisDecorator(back.get(), false).transformIrisCode());
  EXPECT_EQ(partOf(again->probeDataPtr(), again->probeSize()), originalProbe);
  EXPECT_EQ(debugLines, (std::vector<fixtures::ChannelCapture::Line>{
                            {kqntc::Notification::debug, "IRISDEC: algorithmVersion 1 GALLERY TEMPLATE"},
                            {kqntc::Notification::debug, "IRISDEC: algorithmVersion 1 PROBE TEMPLATE"}}));
  {
    fixtures::DebugLevelScope level(4);
    fixtures::ChannelCapture capture;
    std::unique_ptr<TemplateBlockImp> quiet(TemplateBlockIrisDecorator::untransformIrisCode(&oldBlock));
    EXPECT_TRUE(capture.lines.empty());
  }

  TemplateBlockIrisDecorator decorator(&oldBlock, true);
  Bytes blob = original;
  decorator.convertNewBlobToOld(blob.data(), 512);
  EXPECT_NE(blob, original);
  decorator.convertOldBlobToNew(blob.data(), 512);
  EXPECT_EQ(blob, original);
}

}  // namespace
