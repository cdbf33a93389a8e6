#include "ChannelCapture.h"
#include "RecordFixtures.h"
#include "framework/TemplateMetaDataFace.h"
#include "framework/TemplateMetaDataIris.h"

#include <gtest/gtest.h>

#include <functional>

using namespace wtidy;
using fixtures::Bytes;
using fixtures::makeBlock;
using fixtures::makeTemplate;
using fixtures::startsWith;
using fixtures::thrownText;

using fixtures::ChannelCapture;

TEST(IdRecordTreeTest, BioRecordKeysOrderByInstanceThenModality) {
  EXPECT_EQ(BioRecordImp::calculateHashKey(fingerprint, fingerRightThumb), 6619138u);
  EXPECT_EQ(BioRecordImp::calculateHashKey(face, faceFrontal), 720897u);
  Modality modality;
  Instance instance;
  BioRecordImp::decryptHashKey(6619138u, modality, instance);
  EXPECT_EQ(modality, fingerprint);
  EXPECT_EQ(instance, fingerRightThumb);

  IdRecordImp record = fixtures::makeSampleRecord();
  ASSERT_EQ(record.nBioRecords(), 2u);
  EXPECT_EQ(record.getBioRecord(0u)->modality(), face);
  EXPECT_EQ(record.getBioRecord(1u)->instance(), fingerRightThumb);
  EXPECT_TRUE(startsWith(thrownText([&] { record.getBioRecord(2u); }),
                         "BioRecord not found: given index is too large:2.\nin wtidy::IdRecordImp::getBioRecord["));
  EXPECT_EQ(record.getBioRecord(iris, irisLeft, false), nullptr);
  EXPECT_TRUE(startsWith(thrownText([&] { record.getBioRecord(iris, irisLeft, true); }),
                         "BioRecord not found: modality='iris', instance='irisLeft'."));
}

TEST(IdRecordTreeTest, AddTemplateChecksModalityAndInstance) {
  struct Case {
    std::initializer_list<Algorithm> algorithms;
    Modality modality;
    Instance instance;
    std::string message;  // empty: accepted
  };
  const Case cases[] = {
      {{hgm}, fingerprint, fingerRightThumb, "Algorithm hgm from incoming sample does not fit to modality fingerprint."},
      {{hgm}, face, irisLeft, "Instance irisLeft does not fit to modality face."},
      {{rqm, hgm}, fingerprint, fingerLeftIndex, "Algorithm hgm from incoming sample does not fit to modality fingerprint."},
      {{hgm, rqm}, face, faceFrontal, ""},  // only the lowest block is tested
      {{cldIrisHalvekSdk}, iris, irisRight, ""},
      {{rqm}, fingerprint, fingerPlainLeftSlap, ""},
      {{}, face, faceFrontal, "Template without template blocks."},
  };
  for (const Case& c : cases) {
    IdRecordImp record;
    TemplateImp sample = makeTemplate({0, 1}, c.algorithms);
    std::string text = thrownText([&] { record.addTemplate(&sample, c.modality, c.instance); });
    if (c.message.empty()) {
      EXPECT_EQ(text, "");
      EXPECT_EQ(record.nBioRecords(), 1u);
      EXPECT_EQ(sample.numberOfTemplateBlocks(), c.algorithms.size());  // the caller keeps its own
    } else {
      EXPECT_TRUE(startsWith(text, c.message + "\nin wtidy::IdRecordImp::addTemplate[")) << text;
      EXPECT_EQ(record.nBioRecords(), 0u);
    }
  }
}

TEST(IdRecordTreeTest, TemplatesOfOneSampleIdMerge) {
  IdRecordImp record;
  TemplateImp first = makeTemplate({0, 5}, {hgm});
  TemplateImp second = makeTemplate({0, 5}, {lfa});
  record.addTemplate(&first, face, faceFrontal);
  record.addTemplate(&second, face, faceFrontal);
  const BioRecordImp* bio = record.getBioRecord(face, faceFrontal, true);
  ASSERT_EQ(bio->nTemplates(), 1u);
  EXPECT_EQ(bio->getTemplateByIndex(0, true)->numberOfTemplateBlocks(), 2u);

  TemplateImp again = makeTemplate({0, 5}, {hgm});
  std::string text = thrownText([&] { record.addTemplate(&again, face, faceFrontal); });
  EXPECT_TRUE(startsWith(text, "The Template with the given id and templateBlocks of the same algorithm, exist in "
                               "this BioRecord."))
      << text;
  EXPECT_EQ(bio->getTemplateByIndex(0, true)->numberOfTemplateBlocks(), 2u);

  TemplateImp other = makeTemplate({0, 6}, {hgm});
  record.addTemplate(&other, face, faceFrontal);
  EXPECT_EQ(bio->nTemplates(), 2u);
  EXPECT_FALSE(record.containsOnlyOneSamplePerInstance());
  EXPECT_TRUE(IdRecordImp().containsOnlyOneSamplePerInstance());
}

TEST(IdRecordTreeTest, MergingMetadataKeepsTheFirstAndWarns) {
  ChannelCapture capture;
  const unsigned char firstMeta[] = {1}, secondMeta[] = {2, 2};
  IdRecordImp record;
  TemplateImp first = makeTemplate({0, 5}, {hgm});
  first.setMetaData(firstMeta, 1);
  TemplateImp second = makeTemplate({0, 5}, {lfa});
  second.setMetaData(secondMeta, 2);
  record.addTemplate(&first, face, faceFrontal);
  record.addTemplate(&second, face, faceFrontal);
  const TemplateImp* held = record.getTemplateByKey(TemplateKey(face, faceFrontal, {0, 5}));
  ASSERT_EQ(held->metaDataSize(), 1u);
  EXPECT_EQ(held->metaDataPtr()[0], 1);
  ASSERT_EQ(capture.lines.size(), 1u);
  EXPECT_EQ(capture.lines[0].first, kqntc::Notification::warning);
  EXPECT_EQ(capture.lines[0].second,
            "Merging of template meta data not possible. Meta data information of second template will be lost.");

  // Metadata only on the incoming template is taken over.
  IdRecordImp other;
  TemplateImp plain = makeTemplate({0, 5}, {hgm});
  other.addTemplate(&plain, face, faceFrontal);
  other.addTemplate(&second, face, faceFrontal);
  EXPECT_EQ(other.getTemplateByKey(TemplateKey(face, faceFrontal, {0, 5}))->metaDataSize(), 2u);
}

TEST(IdRecordTreeTest, BioRecordAddTemplateTests) {
  BioRecordImp bio(face, faceFrontal);
  struct Case {
    bool null;
    Modality modality;
    Instance instance;
    const char* message;
  };
  const Case cases[] = {
      {true, face, faceFrontal, "Invalid Template (Null Pointer)"},
      {false, fingerprint, faceFrontal, "Invalid Template (modality invalid)"},
      {false, face, irisLeft, "Invalid Template (instance invalid)"},
  };
  for (const Case& c : cases) {
    auto sample = std::make_unique<TemplateImp>(makeTemplate({0, 1}, {hgm}));
    TemplateImp* raw = c.null ? nullptr : sample.get();
    EXPECT_TRUE(startsWith(thrownText([&] { bio.addTemplate(raw, c.modality, c.instance); }), c.message));
  }
  BioRecordImp empty;
  auto sample = std::make_unique<TemplateImp>(makeTemplate({0, 1}, {hgm}));
  TemplateImp* raw = sample.get();
  EXPECT_TRUE(startsWith(thrownText([&] { empty.addTemplate(raw, unknownModality, faceFrontal); }),
                         "Invalid Template (modality unknown)"));
  empty.addTemplate(raw, face, faceFrontal);
  sample.release();
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(empty.modality(), face);
  EXPECT_EQ(empty.instance(), faceFrontal);
  const BioRecordImp& constEmpty = empty;
  EXPECT_EQ(constEmpty.getTemplateByIndex(1, false), nullptr);
  EXPECT_TRUE(startsWith(thrownText([&] { constEmpty.getTemplateByIndex(1, true); }), "Index invalid"));
}

TEST(IdRecordTreeTest, LookupRules) {
  IdRecordImp record = fixtures::makeSampleRecord();
  struct Case {
    TemplateKey key;
    std::string message;
  };
  const Case cases[] = {
      {{anyModality, faceFrontal, {0, 7}}, "modality=any or instance=any is not allowed here."},
      {{face, anyInstance, {0, 7}}, "modality=any or instance=any is not allowed here."},
      {{iris, irisLeft, {0, 7}}, "A BioRecord with modality='iris' and instance='irisLeft' does not exist in this IdRecord."},
      {{face, faceFrontal, {0, 8}}, "Id invalid (face/faceFrontal/8,0)"},
      {{face, faceFrontal, {0, 7}}, ""},
  };
  const IdRecordImp& constRecord = record;
  for (const Case& c : cases) {
    std::string text = thrownText([&] { constRecord.getTemplateByKey(c.key); });
    EXPECT_TRUE(c.message.empty() ? text.empty() : startsWith(text, c.message + "\nin ")) << text;
  }
  EXPECT_TRUE(startsWith(thrownText([&] { record.getTemplateByKey(TemplateKey(face, faceFrontal, {0, 8})); }),
                         "Id invalid\nin "));
  TemplateKey faceKey(face, faceFrontal, {0, 7});
  EXPECT_EQ(record.getTemplateBlock(faceKey, lfa, true)->algorithm(), lfa);
  EXPECT_EQ(record.getTemplateBlock(faceKey, sta, false), nullptr);
  EXPECT_TRUE(startsWith(thrownText([&] { record.getTemplateBlock(faceKey, sta, true); }),
                         "The requested template block does not exist in this IdRecord."));
  EXPECT_TRUE(record.hasTemplateBlock({face, faceFrontal, lfa}));
  EXPECT_FALSE(record.hasTemplateBlock({face, faceFrontal, sta}));
  EXPECT_TRUE(record.hasTemplateBlock({fingerprint, fingerRightThumb, rqm}));
  KQuint128 id;
  EXPECT_TRUE(record.getSampleIdByIndex(fingerprint, fingerRightThumb, 1, id));
  EXPECT_EQ(id, KQuint128(0, 3));
  EXPECT_FALSE(record.getSampleIdByIndex(fingerprint, fingerRightThumb, 2, id));
  EXPECT_FALSE(record.getSampleIdByIndex(iris, irisLeft, 0, id));
  record.setSampleIdByIndex(fingerprint, fingerRightThumb, 1, {9, 9});
  EXPECT_TRUE(record.getSampleIdByIndex(fingerprint, fingerRightThumb, 1, id));
  EXPECT_EQ(id, KQuint128(9, 9));
  EXPECT_TRUE(startsWith(thrownText([&] { record.setSampleIdByIndex(face, faceFrontal, 4, {}); }), "Index invalid"));
}

TEST(IdRecordTreeTest, TemplateKeyListing) {
  IdRecordImp record = fixtures::makeSampleRecord();
  auto all = record.getTemplateKeys(anyModality, anyInstance);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], TemplateKey(face, faceFrontal, {0, 7}));
  EXPECT_EQ(all[1], TemplateKey(fingerprint, fingerRightThumb, {1, 2}));
  EXPECT_EQ(all[2], TemplateKey(fingerprint, fingerRightThumb, {0, 3}));
  EXPECT_EQ(record.getTemplateKeys(fingerprint, anyInstance).size(), 2u);
  EXPECT_EQ(record.getTemplateKeys(fingerprint, fingerRightThumb).size(), 2u);
  EXPECT_TRUE(record.getTemplateKeys(iris, anyInstance).empty());
  EXPECT_TRUE(record.getTemplateKeys(fingerprint, fingerLeftThumb).empty());
  EXPECT_TRUE(startsWith(thrownText([&] { record.getTemplateKeys(anyModality, fingerRightThumb); }),
                         "(modality: any) and (instance:  specified) is an invalid call."));
}

TEST(IdRecordTreeTest, DeleteRules) {
  struct Case {
    Modality modality;
    Instance instance;
    bool result;
    unsigned bioRecordsLeft;
    bool keyCleared;
  };
  const Case cases[] = {
      {anyModality, anyInstance, true, 0, true},   {fingerprint, anyInstance, true, 1, false},
      {iris, anyInstance, false, 2, false},        {face, faceFrontal, true, 1, false},
      {face, irisLeft, false, 2, false},           {unknownModality, faceFrontal, false, 2, false},
  };
  for (const Case& c : cases) {
    IdRecordImp record = fixtures::makeSampleRecord();
    EXPECT_EQ(record.deleteTemplates(c.modality, c.instance), c.result) << c.modality << "/" << c.instance;
    EXPECT_EQ(record.nBioRecords(), c.bioRecordsLeft);
    EXPECT_EQ(record.personId() == 0 && record.sIdSize() == 0, c.keyCleared);
  }
  IdRecordImp record = fixtures::makeSampleRecord();
  EXPECT_TRUE(record.deleteTemplate(TemplateKey(iris, irisLeft, {0, 1})));
  EXPECT_FALSE(record.deleteTemplate(TemplateKey(face, faceFrontal, {0, 1})));
  EXPECT_TRUE(record.deleteTemplate(TemplateKey(fingerprint, fingerRightThumb, {1, 2})));
  auto left = record.getTemplateKeys(fingerprint, fingerRightThumb);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].sampleId, KQuint128(0, 3));
  record.deleteBioRecord(face, faceFrontal);
  EXPECT_EQ(record.nBioRecords(), 1u);
}

TEST(IdRecordTreeTest, MergeCopiesNewBioRecordsAndMergesTemplates) {
  IdRecordImp record = fixtures::makeSampleRecord();
  auto* other = new IdRecordImp;
  other->setPersonId(77);
  TemplateImp moreFace = makeTemplate({0, 7}, {sta});
  TemplateImp irisSample = makeTemplate({0, 9}, {cldIrisHalvekSdk});
  other->addTemplate(&moreFace, face, faceFrontal);
  other->addTemplate(&irisSample, iris, irisLeft);
  record.merge(other);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(record.personId(), 1u);
  EXPECT_EQ(record.nBioRecords(), 3u);
  EXPECT_EQ(record.getTemplateByKey(TemplateKey(face, faceFrontal, {0, 7}))->numberOfTemplateBlocks(), 3u);
}

TEST(IdRecordTreeTest, AddTemplateBlockFilesIntoTemplatesBySampleId) {
  IdRecordImp record;
  record.addTemplateBlock(makeBlock(rqm, {1}).release(), fingerprint, fingerLeftThumb, {0, 1});
  record.addTemplateBlock(makeBlock(rqf, {1}).release(), fingerprint, fingerLeftThumb, {0, 1});
  record.addTemplateBlock(makeBlock(rqf, {1}).release(), fingerprint, fingerLeftThumb, {0, 2});
  EXPECT_EQ(record.getBioRecord(fingerprint, fingerLeftThumb, true)->nTemplates(), 2u);
  EXPECT_TRUE(startsWith(thrownText([&] {
                           record.addTemplateBlock(makeBlock(rqf, {1}).release(), fingerprint, fingerLeftThumb, {0, 2});
                         }),
                         "Algorithm already in map"));
  TemplateImp sample;
  EXPECT_TRUE(startsWith(thrownText([&] { sample.addTemplateBlock(nullptr); }), "Null pointer"));
  auto unknown = makeBlock(unknownAlgorithm, {1});
  EXPECT_TRUE(startsWith(thrownText([&] { sample.addTemplateBlock(unknown.get()); }), "unknownAlgorithm"));
}

TEST(IdRecordTreeTest, FailedAddsLeaveNoEmptyBioRecord) {
  struct Case {
    const char* name;
    std::function<void(IdRecordImp&)> add;
    std::string message;
  };
  const Case cases[] = {
      {"template of modality unknown",
       [](IdRecordImp& recordA) {
         TemplateImp sample = makeTemplate({0, 1}, {static_cast<Algorithm>(26)});
         recordA.addTemplate(&sample, unknownModality, unknownInstance);
       },
       "Invalid Template (modality unknown)"},
      {"block of algorithm 255",
       [](IdRecordImp& recordA) {
         recordA.addTemplateBlock(makeBlock(unknownAlgorithm, {1}).release(), fingerprint, fingerLeftThumb, {0, 1});
       },
       "unknownAlgorithm"},
      {"null block", [](IdRecordImp& recordA) { recordA.addTemplateBlock(nullptr, iris, irisLeft, {0, 1}); },
       "Null pointer"},
  };
  for (const Case& c : cases) {
    IdRecordImp record;
    EXPECT_TRUE(startsWith(thrownText([&] { c.add(record); }), c.message)) << c.name;
    EXPECT_EQ(record.nBioRecords(), 0u) << c.name;
  }
  // A BioRecord that was there before stays as it was.
  IdRecordImp record;
  record.addTemplateBlock(makeBlock(rqm, {1}).release(), fingerprint, fingerLeftThumb, {0, 1});
  EXPECT_FALSE(thrownText([&] {
                 record.addTemplateBlock(makeBlock(unknownAlgorithm, {1}).release(), fingerprint, fingerLeftThumb,
                                         {0, 2});
               }).empty());
  ASSERT_EQ(record.nBioRecords(), 1u);
  EXPECT_EQ(record.getBioRecord(fingerprint, fingerLeftThumb, true)->nTemplates(), 1u);
}

TEST(IdRecordTreeTest, TemplateQualityImpressionAndKinds) {
  TemplateImp sample;
  EXPECT_EQ(sample.metaDataPtr(), nullptr);
  sample.setMetaData(nullptr, 0);
  EXPECT_NE(sample.metaDataPtr(), nullptr);  // empty metadata still counts as present
  EXPECT_EQ(sample.metaDataSize(), 0u);
  EXPECT_EQ(sample.getQuality(), 0.0f);
  EXPECT_FALSE(sample.isGalleryTemplate());
  EXPECT_EQ(sample.getImpressionType(), latentImpression);
  sample.addTemplateBlock(makeBlock(hgm, {1}, {}, {}).release());
  sample.addTemplateBlock(
      makeBlock(rqm, {1}, {}, fixtures::fingerMetaData(0.25f, nonliveRolled), true).release());
  EXPECT_EQ(sample.getQuality(), 0.25f);
  EXPECT_EQ(sample.getImpressionType(), nonliveRolled);
  EXPECT_TRUE(sample.isGalleryTemplate());
  EXPECT_FALSE(sample.isProbeTemplate());  // the hgm block has no probe part
  sample.deleteTemplateBlock(hgm);
  EXPECT_TRUE(sample.isProbeTemplate());  // symmetric: the gallery part counts
  EXPECT_TRUE(startsWith(thrownText([&] { sample.getTemplateBlock(lfa); }),
                         "TemplateBlock of algorithm lfa not found."));
}

TEST(IdRecordTreeTest, TemplateQualityAndImpressionFollowTheirAlgorithmOrder) {
  // Blocks in the order the template asks them, each with its own values.
  struct Entry {
    Algorithm algorithm;
    float quality;
    FingerImpressionType impression;
  };
  auto faceMeta = [](float qualityA) {
    TemplateMetaDataFace meta;
    meta.setQuality(qualityA);
    return fixtures::encode(meta);
  };
  auto irisMeta = [](float qualityA) {
    TemplateMetaDataIris meta;
    meta.setQuality(qualityA);
    return fixtures::encode(meta);
  };
  const Entry qualityOrder[] = {{cldIrisHalvekSdk, 0.9f, latentImpression}, {rqm, 0.8f, liveRolled},
                                {rqf, 0.7f, nonlivePlain},                  {l1Zud, 0.6f, latentImpression},
                                {hgmPyrBit, 0.5f, latentImpression},         {hgm, 0.4f, latentImpression}};
  TemplateImp sample;
  sample.addTemplateBlock(makeBlock(rqf360, {1}, {}, fixtures::fingerMetaData(0.3f, swipe)).release());
  for (const Entry& e : qualityOrder) {
    Modality modality = Types::modalityFromAlgorithm(e.algorithm);
    Bytes meta = modality == face   ? faceMeta(e.quality)
                 : modality == iris ? irisMeta(e.quality)
                                    : fixtures::fingerMetaData(e.quality, e.impression);
    sample.addTemplateBlock(makeBlock(e.algorithm, {1}, {}, meta).release());
  }
  for (const Entry& e : qualityOrder) {
    EXPECT_EQ(sample.getQuality(), e.quality) << e.algorithm;
    sample.deleteTemplateBlock(e.algorithm);
  }
  EXPECT_EQ(sample.getQuality(), 0.3f);  // none of them: the lowest algorithm code
  EXPECT_EQ(sample.getImpressionType(), latentImpression);  // rqf360 is not asked

  const Entry impressionOrder[] = {{rqm, 0, liveRolled}, {rqf, 0, nonlivePlain}, {rpv, 0, swipe}};
  TemplateImp finger;
  for (const Entry& e : impressionOrder)
    finger.addTemplateBlock(makeBlock(e.algorithm, {1}, {}, fixtures::fingerMetaData(0, e.impression)).release());
  for (const Entry& e : impressionOrder) {
    EXPECT_EQ(finger.getImpressionType(), e.impression) << e.algorithm;
    finger.deleteTemplateBlock(e.algorithm);
  }
}

TEST(IdRecordTreeTest, RandomizeSkipsStructuredAlgorithms) {
  TemplateImp sample = makeTemplate({0, 1}, {sta, lfa, rqf, rqm, hgm});
  TemplateImp before(sample);
  sample.randomizeFeatures();
  for (Algorithm algorithm : {sta, lfa, rqf, rqm})
    EXPECT_EQ(fixtures::bytesOf(*sample.getTemplateBlock(algorithm)),
              fixtures::bytesOf(*before.getTemplateBlock(algorithm)));
  EXPECT_NE(fixtures::bytesOf(*sample.getTemplateBlock(hgm)), fixtures::bytesOf(*before.getTemplateBlock(hgm)));
}

TEST(IdRecordTreeTest, CopiesAreDeepAndIndependent) {
  IdRecordImp record = fixtures::makeSampleRecord();
  IdRecordImp copy(record);
  EXPECT_EQ(fixtures::bytesOf(copy), fixtures::bytesOf(record));
  copy.deleteTemplates(fingerprint, anyInstance);
  EXPECT_EQ(record.nBioRecords(), 2u);
  copy = record;
  EXPECT_EQ(fixtures::bytesOf(copy), fixtures::bytesOf(record));
  EXPECT_TRUE(copy == record);
}
