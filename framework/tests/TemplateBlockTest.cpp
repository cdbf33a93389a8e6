#include "RecordFixtures.h"
#include "CrtRandom.h"
#include "framework/TemplateMetaDataFace.h"
#include "framework/TemplateMetaDataIris.h"

#include <gtest/gtest.h>

#include <set>

using namespace wtidy;
using fixtures::Bytes;
using fixtures::bytesOf;
using fixtures::makeBlock;
using fixtures::startsWith;
using fixtures::thrownText;

TEST(TemplateBlockTest, VersionsAndAlgorithmVersion) {
  TemplateBlock_Common block(rqm);
  EXPECT_EQ(block.version(), 4);
  EXPECT_EQ(block.algorithmVersion(), 1);
  const unsigned char gallery[] = {1, 2};
  block.setData(nullptr, 0, gallery, 2, false);
  EXPECT_EQ(block.algorithmVersion(), 2);
  block.reset();
  EXPECT_EQ(block.algorithmVersion(), 2);
  EXPECT_EQ(block.algorithm(), rqm);
  auto face = makeBlock(hgm, {1});
  EXPECT_EQ(face->algorithmVersion(), 1);
}

TEST(TemplateBlockTest, SetDataPartsAndSymmetricView) {
  Bytes gallery(10, 7);
  Bytes probe(5, 1);
  TemplateBlock_Common block(hgm);
  block.setData(probe.data(), 0, gallery.data(), 10, false);
  EXPECT_EQ(block.probeDataPtr(), nullptr);
  EXPECT_EQ(block.probeSize(), 0u);
  EXPECT_EQ(block.gallerySize(), 10u);
  EXPECT_EQ(block.checkSum(), 70u);

  block.setData(nullptr, 0, gallery.data(), 8, true);
  EXPECT_EQ(block.probeSize(), 8u);
  EXPECT_EQ(block.probeDataPtr(), block.galleryDataPtr());
  std::string dump;
  block.validate(dump);
  EXPECT_NE(dump.find("      probeSize                   = \"0\"\n"), std::string::npos) << dump;

  Bytes full(300, 255);
  const unsigned char meta[] = {1, 2, 3};
  block.setData(probe.data(), 5, full.data(), 300, false);
  block.setMetaData(meta, 3);
  EXPECT_EQ(block.checkSum(), 76500u + 5u + 6u);
  block.removeProbeTemplatePart();
  EXPECT_EQ(block.checkSum(), 76506u);
  block.removeMetaDataTemplatePart();
  EXPECT_EQ(block.metaDataPtr(), nullptr);
  EXPECT_EQ(block.metaDataSize(), 0u);
}

TEST(TemplateBlockTest, TamperedBytesFailValidationAndCopies) {
  auto block = makeBlock(lfa, {1, 2, 3}, {4, 5}, {6});
  const_cast<unsigned char*>(block->galleryDataPtr())[0] = 9;
  std::string dump;
  EXPECT_FALSE(block->validate(dump));
  EXPECT_NE(dump.find("galleryChecksumCheck        = \"false\""), std::string::npos);
  EXPECT_TRUE(startsWith(thrownText([&] { delete block->copy(); }), "gallery checksum mismatch.\nin "
                                                                    "wtidy::TemplateBlock_Common::TemplateBlock_Common"));
  const_cast<unsigned char*>(block->probeDataPtr())[0] = 9;
  EXPECT_TRUE(startsWith(thrownText([&] { delete block->copy(); }), "probe checksum mismatch."));

  TemplateBlock_Common target(lfa);
  target.setData(nullptr, 0, Bytes{1}.data(), 1, false);
  std::string text = thrownText([&] { target = dynamic_cast<TemplateBlock_Common&>(*block); });
  EXPECT_TRUE(startsWith(text, "kqxcp caught: probe checksum mismatch.")) << text;
  EXPECT_EQ(target.gallerySize(), 0u);

  auto meta = makeBlock(lfa, {1}, {}, {2});
  const_cast<unsigned char*>(meta->metaDataPtr())[0] = 3;
  EXPECT_TRUE(startsWith(thrownText([&] { delete meta->copy(); }), "meta data checksum mismatch."));
}

TEST(TemplateBlockTest, CopiesAreDeep) {
  auto block = makeBlock(rqm, {1, 2, 3}, {4}, {5});
  std::unique_ptr<TemplateBlockImp> copy(block->copy());
  EXPECT_NE(copy->galleryDataPtr(), block->galleryDataPtr());
  EXPECT_EQ(bytesOf(*copy), bytesOf(*block));
  TemplateBlock_Common assigned(hgm);
  assigned = dynamic_cast<TemplateBlock_Common&>(*block);
  EXPECT_EQ(bytesOf(assigned), bytesOf(*block));
}

TEST(TemplateBlockTest, IrisGalleryAndProbeDerivation) {
  Bytes probe(1024);
  for (std::size_t i = 0; i < probe.size(); ++i) probe[i] = static_cast<unsigned char>(i * 7);
  auto fromProbe = makeBlock(cldIrisHalvekSdk, {}, probe);
  fromProbe->convertToGalleryAndProbe();
  ASSERT_EQ(fromProbe->gallerySize(), 512u);
  EXPECT_TRUE(std::equal(probe.begin(), probe.begin() + 512, fromProbe->galleryDataPtr()));
  std::string dump;
  EXPECT_TRUE(fromProbe->validate(dump));

  auto fromGallery = makeBlock(cldIrisHalvekSdk, Bytes(probe.begin(), probe.begin() + 512));
  fromGallery->convertToGalleryAndProbe();
  ASSERT_EQ(fromGallery->probeSize(), 1024u);
  EXPECT_TRUE(std::equal(fromGallery->galleryDataPtr(), fromGallery->galleryDataPtr() + 512,
                         fromGallery->probeDataPtr() + 512));

  auto faceBlock = makeBlock(hgm, {}, probe);
  faceBlock->convertToGalleryAndProbe();
  EXPECT_EQ(faceBlock->gallerySize(), 0u);
}

TEST(TemplateBlockTest, QualityAndImpressionFromMetadata) {
  Bytes finger = fixtures::fingerMetaData(0.75f, liveRolled);
  EXPECT_EQ(makeBlock(rqm, {1}, {}, finger)->getQuality(), 0.75f);
  EXPECT_EQ(makeBlock(rpv, {1}, {}, finger)->getQuality(), 0.0f);
  EXPECT_EQ(makeBlock(rpv, {1}, {}, finger)->getImpressionType(), liveRolled);
  EXPECT_EQ(makeBlock(rqv, {1}, {}, finger)->getImpressionType(), latentImpression);
  EXPECT_EQ(makeBlock(rqm, {1})->getImpressionType(), latentImpression);
  EXPECT_EQ(makeBlock(rqm, {1})->getQuality(), 0.0f);
  TemplateMetaDataFace faceMeta;
  faceMeta.setQuality(0.5f);
  Bytes faceBytes = fixtures::encode(faceMeta);
  EXPECT_EQ(makeBlock(hgmPyrBit, {1}, {}, faceBytes)->getQuality(), 0.5f);
  EXPECT_EQ(makeBlock(lfa, {1}, {}, faceBytes)->getQuality(), 0.0f);
  // Face metadata in a finger block is refused by the finger decoder.
  EXPECT_TRUE(startsWith(thrownText([&] { makeBlock(rqm, {1}, {}, faceBytes)->getQuality(); }),
                         "kqxcp caught: Invalid modality: 'face'."));
}

TEST(TemplateBlockTest, QualityAndImpressionRulesOverEveryAlgorithm) {
  TemplateMetaDataFace faceMeta;
  faceMeta.setQuality(0.5f);
  TemplateMetaDataIris irisMeta;
  irisMeta.setQuality(0.5f);
  const Bytes faceBytes = fixtures::encode(faceMeta), irisBytes = fixtures::encode(irisMeta);
  const Bytes fingerBytes = fixtures::fingerMetaData(0.5f, liveRolled);
  const std::set<int> qualityFromMetadata{1, 21, 23, 151, 152, 155, 157, 200};
  const std::set<int> impressionFromMetadata{151, 152, 153, 155, 157};
  for (int code = 0; code <= 256; ++code) {
    auto algorithm = static_cast<Algorithm>(code);
    Modality modality = Types::modalityFromAlgorithm(algorithm);
    // Each block carries the metadata of its modality, so that decoding
    // with the wrong class or for the wrong code shows.
    const Bytes& own = modality == face ? faceBytes : modality == iris ? irisBytes : fingerBytes;
    EXPECT_EQ(makeBlock(algorithm, {1}, {}, own)->getQuality(), qualityFromMetadata.count(code) ? 0.5f : 0.0f)
        << code;
    EXPECT_EQ(makeBlock(algorithm, {1}, {}, fingerBytes)->getImpressionType(),
              impressionFromMetadata.count(code) ? liveRolled : latentImpression)
        << code;
    EXPECT_EQ(makeBlock(algorithm, {1})->getQuality(), 0.0f) << code;
    EXPECT_EQ(makeBlock(algorithm, {1})->getImpressionType(), latentImpression) << code;
  }
}

TEST(TemplateBlockTest, RandomizeKeepsSizesMetadataAndValidity) {
  detail::crtSrand(1);
  auto block = makeBlock(rqv, Bytes(64, 0), Bytes(32, 0), {1, 2});
  block->randomizeFeatures();
  EXPECT_EQ(block->gallerySize(), 64u);
  EXPECT_EQ(block->probeSize(), 32u);
  EXPECT_EQ(Bytes(block->metaDataPtr(), block->metaDataPtr() + 2), (Bytes{1, 2}));
  std::string dump;
  EXPECT_TRUE(block->validate(dump));
  // The first values of the Windows runtime's generator seeded with 1 are
  // 41, 18467, 6334: bytes 0, 143, 49.
  EXPECT_EQ(block->galleryDataPtr()[0], 0);
  EXPECT_EQ(block->galleryDataPtr()[1], 143);
  EXPECT_EQ(block->galleryDataPtr()[2], 49);
}

TEST(TemplateBlockTest, LayoutsGoldenBytes) {
  auto block = makeBlock(hgm, {1, 2, 3});
  const std::string expected("TB\x04\x00\x01\x00\x01\x00\x00\x06\x00\x00\x00\x03\x00\x00\x00\x01\x02\x03"
                             "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0",
                             36);
  EXPECT_EQ(bytesOf(*block), expected);

  std::ostringstream older(std::ios::binary);
  block->write_8_5_3(older);
  const std::string expectedOlder("TB\x03\x00\x01\x00\x00\x06\x00\x00\x00\x03\x00\x00\x00\x01\x02\x03"
                                  "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0",
                                  34);
  EXPECT_EQ(older.str(), expectedOlder);

  TemplateBlock_Common reread(rqm);
  fixtures::readFrom(reread, older.str());
  EXPECT_EQ(reread.version(), 3);
  EXPECT_EQ(reread.algorithmVersion(), 1);
  EXPECT_EQ(reread.algorithm(), hgm);
  EXPECT_EQ(bytesOf(reread), expectedOlder);

  auto withProbe = makeBlock(rqm, {1}, {2, 2}, {3});
  std::ostringstream galleryOnly(std::ios::binary);
  withProbe->writeGalleryTB(galleryOnly);
  std::string bytes = galleryOnly.str();
  ASSERT_EQ(bytes.size(), 2u + 2 + 2 + 2 + 1 + 9 + 9 + 8);
  EXPECT_EQ(bytes.substr(bytes.size() - 8), std::string(8, '\0'));
}

TEST(TemplateBlockTest, SymmetricByteIsSigned) {
  auto block = makeBlock(hgm, {1});
  std::string bytes = bytesOf(*block);
  for (auto [flag, expected] : {std::pair{0x80, false}, {0x01, true}, {0x7F, true}, {0x00, false}}) {
    bytes[8] = static_cast<char>(flag);
    TemplateBlock_Common reread(hgm);
    fixtures::readFrom(reread, bytes);
    EXPECT_EQ(reread.isSymmetric(), expected) << flag;
  }
}

TEST(TemplateBlockTest, DumpText) {
  auto block = makeBlock(hgm, {1, 2, 3}, {4}, {});
  std::string dump = "kept|";
  EXPECT_TRUE(block->validate(dump));
  EXPECT_EQ(dump,
            "kept|<TemplateBlock\n"
            "      algorithm                   = \"hgm (1)\"\n"
            "      algorithmVersionM           = \"1\"\n"
            "      version                     = \"4\"\n"
            "      quality                     = \"0\"\n"
            "      isSymmetric                 = \"false\"\n"
            "      gallerySize                 = \"3\"\n"
            "      probeSize                   = \"1\"\n"
            "      metaDataSize                = \"0\"\n"
            "      storedGalleryChecksum       = \"6\"\n"
            "      storedProbeChecksum         = \"4\"\n"
            "      storedMetaDataChecksum      = \"0\"\n"
            "      calculatedGalleryChecksum   = \"6\"\n"
            "      galleryChecksumCheck        = \"true\"\n"
            "      calculatedProbeChecksum     = \"4\"\n"
            "      probeChecksumCheck          = \"true\"\n"
            "      calculatedMetaDataChecksum  = \"0\"\n"
            "      metaDataChecksumCheck       = \"true\"\n"
            "      validationSuccessful        = \"true\"    >\n"
            "</TemplateBlock>\n");
}
