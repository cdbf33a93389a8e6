#include "RecordFixtures.h"
#include "framework/TemplateMetaDataFace.h"
#include "framework/TemplateMetaDataIris.h"

#include <gtest/gtest.h>

using namespace wtidy;
using fixtures::Bytes;
using fixtures::startsWith;
using fixtures::thrownText;

using fixtures::encode;

TEST(MetaDataTest, FaceLayoutGoldenBytes) {
  TemplateMetaDataFace meta;
  EXPECT_EQ(encode(meta), (Bytes{0x4D, 0x44, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  meta.setImageWidth(640);
  meta.setImageHeight(480);
  meta.setQuality(7.5f);
  Bytes bytes = encode(meta);
  EXPECT_EQ(bytes, (Bytes{0x4D, 0x44, 0x01, 0x00, 0x01, 0x00, 0x80, 0x02, 0xE0, 0x01, 0x00, 0x00, 0xF0, 0x40}));
  TemplateMetaDataFace decoded;
  decoded.setData(bytes.data(), static_cast<unsigned>(bytes.size()));
  EXPECT_EQ(decoded.imageWidth(), 640);
  EXPECT_EQ(decoded.imageHeight(), 480);
  EXPECT_EQ(decoded.quality(), 7.5f);
}

TEST(MetaDataTest, FingerLayoutsGoldenBytes) {
  TemplateMetaDataFinger meta;
  EXPECT_EQ(encode(meta), (Bytes{'M', 'D', 2, 0, 3, 0, 4, 0, 0, 0, 0, 181, 250, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  Bytes older = encode(meta, &TemplateMetaDataFinger::createData_8_5_3);
  EXPECT_EQ(older, (Bytes{'M', 'D', 2, 0, 2, 0, 4, 0, 0, 0, 0, 181, 250, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(MetaDataTest, FingerAndIrisFieldsGoldenBytes) {
  TemplateMetaDataFinger finger;
  finger.setImpressionType(liveRolled);
  finger.setRotationAngle(-45);
  finger.setRotationAngleConfidence(7);
  finger.setRotationTolerance(30);
  finger.setMaxMinutiaCount(300);
  finger.setDataSource(5);
  finger.setImageWidth(500);
  finger.setImageHeight(600);
  finger.setQuality(0.25f);
  // Magic, modality, version, impression, angle, confidence, tolerance,
  // max minutiae, data source (current layout only), width, height, quality.
  const Bytes current{'M', 'D', 2, 0, 3, 0, 1, 0, 0xD3, 0xFF, 7, 30, 0x2C, 0x01,
                      5, 0, 0xF4, 0x01, 0x58, 0x02, 0x00, 0x00, 0x80, 0x3E};
  const Bytes older{'M', 'D', 2, 0, 2, 0, 1, 0, 0xD3, 0xFF, 7, 30, 0x2C, 0x01,
                    0xF4, 0x01, 0x58, 0x02, 0x00, 0x00, 0x80, 0x3E};
  EXPECT_EQ(encode(finger), current);
  EXPECT_EQ(encode(finger, &TemplateMetaDataFinger::createData_8_5_3), older);
  for (const Bytes& bytes : {current, older}) {
    TemplateMetaDataFinger decoded;
    decoded.setData(bytes.data(), static_cast<unsigned>(bytes.size()));
    EXPECT_EQ(decoded.impressionType(), liveRolled);
    EXPECT_EQ(decoded.rotationAngle(), -45);
    EXPECT_EQ(decoded.rotationAngleConfidence(), 7);
    EXPECT_EQ(decoded.rotationTolerance(), 30);
    EXPECT_EQ(decoded.maxMinutiaCount(), 300);
    EXPECT_EQ(decoded.dataSource(), bytes.size() == current.size() ? 5 : 0);
    EXPECT_EQ(decoded.imageWidth(), 500);
    EXPECT_EQ(decoded.imageHeight(), 600);
    EXPECT_EQ(decoded.quality(), 0.25f);
  }
  // 32-bit members are stored as their low 16 bits.
  finger.setImpressionType(static_cast<FingerImpressionType>(0x10002));
  finger.setDataSource(0x30009);
  Bytes wide = encode(finger);
  EXPECT_EQ(Bytes(wide.begin() + 6, wide.begin() + 8), (Bytes{2, 0}));
  EXPECT_EQ(Bytes(wide.begin() + 14, wide.begin() + 16), (Bytes{9, 0}));

  TemplateMetaDataIris iris;
  iris.setImageWidth(640);
  iris.setImageHeight(480);
  iris.setQuality(0.75f);
  const Bytes irisBytes{'M', 'D', 3, 0, 1, 0, 0x80, 0x02, 0xE0, 0x01, 0x00, 0x00, 0x40, 0x3F};
  EXPECT_EQ(encode(iris), irisBytes);
  TemplateMetaDataIris irisDecoded;
  irisDecoded.setData(irisBytes.data(), static_cast<unsigned>(irisBytes.size()));
  EXPECT_EQ(irisDecoded.imageWidth(), 640);
  EXPECT_EQ(irisDecoded.imageHeight(), 480);
  EXPECT_EQ(irisDecoded.quality(), 0.75f);
}

TEST(MetaDataTest, FingerRoundTripAndOlderLayoutKeepsDataSource) {
  TemplateMetaDataFinger meta;
  meta.setImpressionType(liveRolled);
  meta.setRotationAngle(-45);
  meta.setRotationAngleConfidence(7);
  meta.setRotationTolerance(30);
  meta.setMaxMinutiaCount(120);
  meta.setDataSource(5);
  meta.setImageWidth(500);
  meta.setImageHeight(600);
  meta.setQuality(0.25f);
  Bytes current = encode(meta);
  TemplateMetaDataFinger decoded;
  decoded.setData(current.data(), static_cast<unsigned>(current.size()));
  EXPECT_EQ(encode(decoded), current);
  EXPECT_EQ(decoded.rotationAngle(), -45);

  Bytes older = encode(meta, &TemplateMetaDataFinger::createData_8_5_3);
  TemplateMetaDataFinger keeper;
  keeper.setDataSource(9);
  keeper.setData(older.data(), static_cast<unsigned>(older.size()));
  EXPECT_EQ(keeper.dataSource(), 9);
  EXPECT_EQ(keeper.quality(), 0.25f);

  // A later version reads like the current one.
  Bytes later = current;
  later[4] = 4;
  keeper.setData(later.data(), static_cast<unsigned>(later.size()));
  EXPECT_EQ(keeper.dataSource(), 5);
}

TEST(MetaDataTest, IrisRoundTrip) {
  TemplateMetaDataIris meta;
  meta.setImageWidth(640);
  meta.setImageHeight(480);
  meta.setQuality(0.75f);
  Bytes bytes = encode(meta);
  ASSERT_EQ(bytes.size(), 14u);
  EXPECT_EQ(bytes[2], 3);
  TemplateMetaDataIris decoded;
  decoded.setData(bytes.data(), 14);
  EXPECT_EQ(encode(decoded), bytes);
}

TEST(MetaDataTest, DecodingErrors) {
  TemplateMetaDataFinger finger;
  TemplateMetaDataIris iris;
  TemplateMetaDataFace face;
  Bytes fingerBytes = encode(finger);
  Bytes irisBytes = encode(iris);
  Bytes badMagic = fingerBytes;
  badMagic[1] = 'X';
  Bytes irisVersion2 = irisBytes;
  irisVersion2[4] = 2;
  Bytes fingerVersion1 = fingerBytes;
  fingerVersion1[4] = 1;
  struct Case {
    TemplateMetaDataBase* target;
    Bytes bytes;
    std::string message;
  };
  const Case cases[] = {
      {&finger, badMagic, "Invalid meta data magic number: 'MX'."},
      {&iris, fingerBytes, "Invalid modality: 'fingerprint'.Modality: 'iris' expected."},
      {&face, fingerBytes, "Invalid modality: 'fingerprint'.Modality: 'face' expected."},
      {&iris, irisVersion2, "Invalid Iris meta data version: '2'."},
      {&finger, fingerVersion1, "Invalid finger meta data version: '1'."},
  };
  for (const Case& c : cases) {
    std::string text = thrownText([&] { c.target->setData(c.bytes.data(), static_cast<unsigned>(c.bytes.size())); });
    EXPECT_TRUE(startsWith(text, "kqxcp caught: " + c.message)) << text;
  }
}

TEST(MetaDataTest, ShortBuffersAreRefusedAndChangeNothing) {
  TemplateMetaDataFinger finger;
  finger.setQuality(0.5f);
  TemplateMetaDataFace face;
  TemplateMetaDataIris iris;
  for (TemplateMetaDataBase* meta : std::initializer_list<TemplateMetaDataBase*>{&finger, &face, &iris}) {
    Bytes full = encode<TemplateMetaDataBase>(*meta);
    for (std::size_t length = 0; length < full.size(); ++length) {
      std::string text = thrownText([&] { meta->setData(full.data(), static_cast<unsigned>(length)); });
      EXPECT_TRUE(startsWith(text, "kqxcp caught: ")) << length << ": " << text;
    }
    EXPECT_EQ(encode<TemplateMetaDataBase>(*meta), full);
  }
  EXPECT_EQ(finger.quality(), 0.5f);
}

TEST(MetaDataTest, FactoryMakesFingerMetadataOnly) {
  Bytes fingerBytes = fixtures::fingerMetaData(0.5f, swipe);
  std::unique_ptr<TemplateMetaDataBase> made(
      TemplateMetaDataBase::createMetaData(fingerBytes.data(), static_cast<unsigned>(fingerBytes.size())));
  ASSERT_EQ(made->modality(), fingerprint);
  EXPECT_EQ(static_cast<TemplateMetaDataFinger&>(*made).impressionType(), swipe);
  std::unique_ptr<TemplateMetaDataBase> empty(TemplateMetaDataBase::createMetaData(fingerprint));
  EXPECT_EQ(empty->modality(), fingerprint);

  TemplateMetaDataFace face;
  Bytes faceBytes = encode(face);
  EXPECT_TRUE(startsWith(thrownText([&] { TemplateMetaDataBase::createMetaData(faceBytes.data(), 14); }),
                         "Unsupported modality 'face'."));
  EXPECT_TRUE(startsWith(thrownText([] { TemplateMetaDataBase::createMetaData(iris); }),
                         "Unsupported modality 'iris'."));
  EXPECT_TRUE(startsWith(thrownText([&] { TemplateMetaDataBase::createMetaData(faceBytes.data(), 2); }),
                         "Invalid metadata size '2'."));
}
