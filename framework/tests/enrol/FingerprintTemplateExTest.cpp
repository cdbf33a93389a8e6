#include "FingerGeneratorFixture.h"

#include "ChannelCapture.h"
#include "RecordFixtures.h"
#include "framework/TemplateImp.h"

#include <iostream>
#include <sstream>
#include <thread>

namespace {

using enroltest::Bytes;
using enroltest::FingerGeneratorTest;
using wtcva::FingerprintDescriptor;
using wtcva::FingerprintTemplateGenerator;
using wtcva::TemplateCreationTypeGallery;
using wtcva::TemplateCreationTypeGalleryAndProbe;
using wtcva::TemplateCreationTypeProbe;
using namespace wtidy;

const char* const exLeadC = "TemplateGenerator::createFingerTemplate: \nkqxcp caught: ";

using Records = std::vector<IdRecordImp*>;

// The rqm template the test module makes from the standard image.
Bytes imageRqM() { return fingertest::syntheticTemplate("RM", enroltest::imageMinutiae(), 57, liveRolled); }

// A record holding, for the sample, one block of the algorithm.
IdRecordImp recordWith(const FingerprintDescriptor& descriptorA, Algorithm algorithmA, const Bytes& galleryA) {
  IdRecordImp record;
  record.addTemplateBlock(fixtures::makeBlock(algorithmA, galleryA, {}, {}, true).release(), fingerprint,
                          descriptorA.instance(), descriptorA.sampleId());
  return record;
}

TEST_F(FingerGeneratorTest, SingleRqfFormFollowsTheCreationType) {
  FingerprintTemplateGenerator generator = generatorFor({rqm, rqf});
  struct Case {
    wtcva::TemplateCreationType type;
    bool probe, gallery;
  };
  const Case cases[] = {
      {TemplateCreationTypeProbe, true, false},
      {TemplateCreationTypeGalleryAndProbe, true, true},
      {TemplateCreationTypeGallery, false, true},
  };
  for (const auto& [type, probe, gallery] : cases) {
    FingerprintDescriptor descriptor = enroltest::imageDescriptor();
    IdRecordImp dependency = recordWith(descriptor, rqm, imageRqM());
    IdRecordImp record;
    generator.createTemplateEx(descriptor, record, rqf, type, Records{&dependency});
    const TemplateBlockImp& block = *enroltest::blockOf(record, descriptor, rqf);
    const std::vector<fingertest::Minutia> none;
    const Bytes probeForm = enroltest::probeOf(block), galleryForm = enroltest::galleryOf(block);
    EXPECT_EQ(enroltest::rqfMinutiaeOf(probeForm), probe ? enroltest::imageRqFMinutiae() : none) << type;
    EXPECT_EQ(enroltest::rqfMinutiaeOf(galleryForm), gallery ? enroltest::imageRqFMinutiae() : none) << type;
    EXPECT_EQ(enroltest::isRqFProbe(probeForm), probe) << type;
    EXPECT_FALSE(enroltest::isRqFProbe(galleryForm)) << type;
    EXPECT_FALSE(block.isSymmetric());
    EXPECT_NE(block.metaDataPtr(), nullptr);
  }
}

TEST_F(FingerGeneratorTest, SingleTemplatesAgreeWithOneCallForAllOfThem) {
  FingerprintTemplateGenerator generator = generatorFor({rqm, rqf}, 0, 0);
  FingerprintDescriptor whole = enroltest::imageDescriptor();
  IdRecordImp together;
  generator.createTemplate(whole, together, {{rqm, TemplateCreationTypeGallery}, {rqf, TemplateCreationTypeProbe}});

  FingerprintDescriptor single = enroltest::imageDescriptor();
  IdRecordImp rqmRecord, rqfRecord;
  generator.createTemplateEx(single, rqmRecord, rqm, TemplateCreationTypeGalleryAndProbe, {});
  generator.createTemplateEx(single, rqfRecord, rqf, TemplateCreationTypeProbe, Records{&rqmRecord});

  for (const auto& [algorithm, record] : {std::pair<Algorithm, IdRecordImp*>{rqm, &rqmRecord}, {rqf, &rqfRecord}}) {
    const TemplateBlockImp& expected = *enroltest::blockOf(together, whole, algorithm);
    const TemplateBlockImp& actual = *enroltest::blockOf(*record, single, algorithm);
    EXPECT_EQ(enroltest::galleryOf(actual), enroltest::galleryOf(expected)) << algorithm;
    EXPECT_EQ(enroltest::probeOf(actual), enroltest::probeOf(expected)) << algorithm;
    EXPECT_EQ(Bytes(actual.metaDataPtr(), actual.metaDataPtr() + actual.metaDataSize()),
              Bytes(expected.metaDataPtr(), expected.metaDataPtr() + expected.metaDataSize()))
        << algorithm;
  }
  EXPECT_EQ(single.rqmQuality(), whole.rqmQuality());
  EXPECT_EQ(single.minutiaCount(), whole.minutiaCount());
}

TEST_F(FingerGeneratorTest, SingleRqfTakesTheRqmBlockOfTheFirstRecordThatHasOne) {
  FingerprintTemplateGenerator generator = generatorFor({rqf});
  FingerprintDescriptor descriptor = enroltest::imageDescriptor();
  IdRecordImp withoutRqm = recordWith(descriptor, rpv, {'V', 0, 0, 'L', 83});
  IdRecordImp withRqm = recordWith(descriptor, rqm, fingertest::syntheticTemplate("RM", {{9, 9, 9}}, 11, livePlain));
  IdRecordImp record;
  generator.createTemplateEx(descriptor, record, rqf, TemplateCreationTypeProbe,
                             Records{nullptr, &withoutRqm, &withRqm});
  EXPECT_EQ(enroltest::rqfMinutiaeOf(enroltest::probeOf(*enroltest::blockOf(record, descriptor, rqf))),
            (std::vector<fingertest::Minutia>{{9, 9, 8}}));
  // maximum minutia count and the working image's size
  EXPECT_EQ(registered.module->lastMaxMinutiae, 250);
  EXPECT_EQ(registered.module->lastImageSize, (std::pair<int, int>(12, 10)));
}

TEST_F(FingerGeneratorTest, SingleTemplateFailuresAreWrapped) {
  FingerprintTemplateGenerator generator = generatorFor({rqm, rqf, rpv, rqv, rpb});
  FingerprintDescriptor descriptor = enroltest::imageDescriptor();
  FingerprintDescriptor imageless = enroltest::imageDescriptor(false);
  IdRecordImp otherSample = recordWith(descriptor, rqm, imageRqM());
  otherSample.deleteTemplate(enroltest::keyOf(descriptor));
  IdRecordImp rpvOnly = recordWith(descriptor, rpv, {1});
  struct Case {
    FingerprintDescriptor* descriptor;
    Algorithm algorithm;
    Records dependencies;
    std::string text;
  };
  const Case cases[] = {
      {&descriptor, rqv, {}, "Dependency data not available for RqV template creation"},
      {&descriptor, rqv, {&rpvOnly}, "Dependency data not available for RqV template creation"},
      {&descriptor, rqf, {&rpvOnly}, "Dependency data not available for RqF template creation"},
      {&imageless, rqf, {},
       "RqF template cannot be created, because rqm, fg5 or any standard template is not present."},
      {&imageless, rpv, {}, "RpV template cannot be created because image is not present."},
      {&imageless, rqm, {}, "RqM template cannot be created because image is not present."},
      {&descriptor, rqf360, {}, "Failed to add 'TemplateBlock' to IDRecord. \n Details:All template blocks are null."},
  };
  for (const Case& c : cases) {
    IdRecordImp record;
    const kqxcp::Exception caught = enroltest::caughtFrom([&] {
      generator.createTemplateEx(*c.descriptor, record, c.algorithm, TemplateCreationTypeGallery, c.dependencies);
    });
    EXPECT_EQ(enroltest::textOf(caught).rfind(exLeadC + c.text, 0), 0u) << enroltest::textOf(caught);
    EXPECT_NE(enroltest::textOf(caught).find("createTemplateEx[] @ "), std::string::npos);
    EXPECT_EQ(caught.errorCode(), 0xFFFFFFFFu) << c.text;
    EXPECT_EQ(record.nBioRecords(), 0u);
  }

  // A dependency record without the sample's template fails through the record.
  IdRecordImp record;
  const kqxcp::Exception missing = enroltest::caughtFrom([&] {
    generator.createTemplateEx(descriptor, record, rqf, TemplateCreationTypeProbe, Records{&otherSample});
  });
  EXPECT_EQ(enroltest::textOf(missing).rfind(exLeadC, 0), 0u);

  // An engine failure: the module refuses an rqm block that is none.
  IdRecordImp broken = recordWith(descriptor, rqm, {'X', 'Y'});
  const kqxcp::Exception engine = enroltest::caughtFrom([&] {
    generator.createTemplateEx(descriptor, record, rqv, TemplateCreationTypeGallery, Records{&broken});
  });
  EXPECT_EQ(enroltest::textOf(engine).rfind(
                "TemplateGenerator::createFingerTemplate: \nstd::exc caught: rqv needs an rqm template\nin ", 0),
            0u)
      << enroltest::textOf(engine);
  EXPECT_EQ(engine.errorCode(), 0u);
  EXPECT_EQ(record.nBioRecords(), 0u);
}

TEST_F(FingerGeneratorTest, SingleInvalidDescriptorIsRefusedUnwrapped) {
  FingerprintTemplateGenerator generator = generatorFor({rqm});
  FingerprintDescriptor descriptor = enroltest::imageDescriptor();
  descriptor.setValid(false);
  IdRecordImp record;
  const kqxcp::Exception caught = enroltest::caughtFrom(
      [&] { generator.createTemplateEx(descriptor, record, rqm, TemplateCreationTypeGallery, {}); });
  EXPECT_EQ(enroltest::textOf(caught).rfind(
                "Invalid fingerprint descriptor\nin wtcva::FingerprintTemplateGenerator::createTemplateEx[6_0]", 0),
            0u);
  EXPECT_EQ(caught.errorCode(), 1u);
}

TEST_F(FingerGeneratorTest, SingleRqvUsesTheDependencysRqmAndTheSamplesAngle) {
  FingerprintTemplateGenerator generator = generatorFor({rqv});
  const std::pair<int, Bytes> cases[] = {{0, {0, 0}}, {2, {30, 0}}};
  for (const auto& [confidence, angle] : cases) {
    FingerprintDescriptor descriptor = enroltest::imageDescriptor();
    descriptor.setRotationAngle(30, static_cast<wtcva::FingerPalmAngleConfidence>(confidence));
    IdRecordImp dependency = recordWith(descriptor, rqm, imageRqM());
    IdRecordImp record;
    generator.createTemplateEx(descriptor, record, rqv, TemplateCreationTypeGallery, Records{&dependency});
    const TemplateBlockImp& block = *enroltest::blockOf(record, descriptor, rqv);
    EXPECT_EQ(enroltest::galleryOf(block),
              (Bytes{'Q', 'V', angle[0], angle[1], 12, 0, 10, 0, static_cast<unsigned char>(imageRqM().size()), 0}));
    EXPECT_TRUE(block.isSymmetric());
    EXPECT_EQ(block.metaDataPtr(), nullptr);
  }
}

TEST_F(FingerGeneratorTest, SingleRpbTakesTheClassificationAtHand) {
  const std::pair<int, Bytes> cases[] = {{0, {'A', 50}}, {2, {'A', 50}}, {1, {'L', 83, 'R', 'B'}}};
  for (const auto& [source, expected] : cases) {
    FingerprintTemplateGenerator generator = generatorFor({rpb}, source);
    registered.module->calls.clear();
    FingerprintDescriptor descriptor = enroltest::imageDescriptor();
    descriptor.setClassification('A');
    descriptor.setClassificationConfidence(0.5f);
    IdRecordImp record;
    generator.createTemplateEx(descriptor, record, rpb, TemplateCreationTypeGallery, {});
    EXPECT_EQ(enroltest::galleryOf(*enroltest::blockOf(record, descriptor, rpb)), expected) << source;
    EXPECT_EQ(registered.module->count("read classification") + registered.module->count("extract"), 0);
  }
}

TEST_F(FingerGeneratorTest, SingleRpvReplacesTheAngleAndCarriesItInItsMetadata) {
  FingerprintTemplateGenerator generator = generatorFor({rpv}, 2, 2);
  FingerprintDescriptor descriptor = enroltest::imageDescriptor();
  descriptor.setRotationAngle(30, static_cast<wtcva::FingerPalmAngleConfidence>(2));
  IdRecordImp record;
  generator.createTemplateEx(descriptor, record, rpv, TemplateCreationTypeGallery, {});
  const TemplateBlockImp& block = *enroltest::blockOf(record, descriptor, rpv);
  EXPECT_EQ(enroltest::galleryOf(block), (Bytes{'V', 0xF4, 0xFF, 'L', 83}));
  EXPECT_EQ(descriptor.rotationAngle(), -12);
  EXPECT_EQ(descriptor.rotationAngleConfidence(), 1);
  EXPECT_EQ(descriptor.classification(), 'L');
  EXPECT_EQ(enroltest::metaDataOf(block).rotationAngle(), -12);
  EXPECT_EQ(enroltest::metaDataOf(block).rotationAngleConfidence(), 1);
}

TEST_F(FingerGeneratorTest, SingleRqfWithoutDependenciesConvertsTheSamplesFG5Template) {
  FingerprintTemplateGenerator generator = generatorFor({rqf});
  FingerprintDescriptor descriptor = enroltest::imageDescriptor(false);
  descriptor.setRotationAngle(-7, static_cast<wtcva::FingerPalmAngleConfidence>(2));
  const wtfpt::FingerprintTemplate fg5(Bytes{'F', '5', 1, 4, 5});
  descriptor.setFG5Template(&fg5);
  IdRecordImp record;
  generator.createTemplateEx(descriptor, record, rqf, TemplateCreationTypeProbe, {});
  const Bytes probe = enroltest::probeOf(*enroltest::blockOf(record, descriptor, rqf));
  EXPECT_EQ(enroltest::rqfMinutiaeOf(probe), (std::vector<fingertest::Minutia>{{4, 5, 0}}));
  EXPECT_TRUE(enroltest::isRqFProbe(probe));
  EXPECT_EQ(registered.module->fg5Arguments, (std::vector<int>{1, 0, 0, -7, 181}));
}

TEST_F(FingerGeneratorTest, TimingLinesNameEachStepWhileTheDebugLevelAsksForThem) {
  FingerprintTemplateGenerator generator = generatorFor({rpb, rqf, rqm, rpv, rqv}, 2, 0);
  const std::string out = fixtures::reportOf([&] {
    fixtures::DebugLevelScope level(5);
    FingerprintDescriptor descriptor = enroltest::imageDescriptor();
    IdRecordImp record;
    generator.createTemplate(descriptor, record, {});
  });
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const char* steps[] = {"RpV", "RpB", "RqM", "RqF", "RqV"};
  ASSERT_EQ(lines.size(), 6u) << out;
  EXPECT_EQ(lines[0], std::string(75, '-'));
  for (int i = 0; i < 5; ++i) {
    const std::string lead = std::string(steps[i]) + " template creation took: ";
    EXPECT_EQ(lines[i + 1].rfind(lead, 0), 0u) << lines[i + 1];
    EXPECT_EQ(lines[i + 1].substr(lines[i + 1].size() - 3), " s.") << lines[i + 1];
  }
}

// The parallel fingerprint path gives each worker a generator of its own.
TEST_F(FingerGeneratorTest, GeneratorsOnSeparateThreadsMakeWhatOneMakes) {
  const std::vector<Algorithm> algorithms{rpb, rqf, rqm, rpv, rqv};
  FingerprintTemplateGenerator first = generatorFor(algorithms, 2, 1);
  const auto makeAll = [&algorithms](FingerprintTemplateGenerator& generatorA, KQuint64 sampleA) {
    FingerprintDescriptor descriptor = enroltest::imageDescriptor();
    descriptor.setSampleId(KQuint128(0, sampleA));
    IdRecordImp record, rqmRecord;
    generatorA.createTemplateEx(descriptor, rqmRecord, rqm, TemplateCreationTypeGalleryAndProbe, {});
    for (Algorithm algorithm : algorithms) {
      if (algorithm == rqm) continue;
      generatorA.createTemplateEx(descriptor, record, algorithm, TemplateCreationTypeProbe, Records{&rqmRecord});
    }
    IdRecordImp* rqmCopy = new IdRecordImp(rqmRecord);
    record.merge(rqmCopy);
    std::ostringstream bytes;
    record.write(bytes);
    return bytes.str();
  };
  FingerprintTemplateGenerator alone(first);
  const std::string expected = makeAll(alone, 7);

  constexpr int threadCount = 4;
  std::vector<FingerprintTemplateGenerator> generators(threadCount, first);
  std::vector<std::string> results(threadCount);
  std::vector<std::thread> threads;
  for (int i = 0; i < threadCount; ++i) {
    threads.emplace_back([&, i] {
      for (int round = 0; round < 5; ++round) results[i] = makeAll(generators[i], 7);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::string& result : results) EXPECT_EQ(result, expected);
}

// Stored sample 42 of the right index has an rqm block; sample 43 only rqf.
class FingerConversionTest : public FingerGeneratorTest {
protected:
  FingerConversionTest() {
    record.addTemplateBlock(
        fixtures::makeBlock(rqm, imageRqM(), {}, fixtures::fingerMetaData(5.7f, nonliveRolled), true).release(),
        fingerprint, fingerRightIndex, KQuint128(0, 42));
    record.addTemplateBlock(fixtures::makeBlock(rqf, {1, 2, 3}).release(), fingerprint, fingerRightIndex,
                            KQuint128(0, 43));
  }
  IdRecordImp record;
};

TEST_F(FingerConversionTest, WritesTheStoredRqmTemplateInTheStandardType) {
  FingerprintTemplateGenerator generator = generatorFor({rqm});
  std::ostringstream stream;
  generator.convertTemplate(&record, fingerRightIndex, KQuint128(0, 42), static_cast<FingerTemplateType>(2), stream);
  std::string expected = {'C', 'T', 2, static_cast<char>(fingerRightIndex), static_cast<char>(nonliveRolled)};
  const Bytes rqmBytes = imageRqM();
  expected.append(rqmBytes.begin(), rqmBytes.end());
  EXPECT_EQ(stream.str(), expected);
}

TEST_F(FingerConversionTest, MissingRqmTemplateNamesWhatIsMissing) {
  FingerprintTemplateGenerator generator = generatorFor({rqm});
  struct Case {
    Instance instance;
    KQuint64 sample;
    std::string reason;
  };
  const Case cases[] = {
      {fingerRightMiddle, 42, " as this instance is missing from the idRecord"},
      {fingerRightIndex, 44, " as this sample is missing for this instance in the idRecord"},
      {fingerRightIndex, 43, " for this sample and instance in the idRecord"},
  };
  for (const Case& c : cases) {
    std::ostringstream stream;
    const kqxcp::Exception caught = enroltest::caughtFrom([&] {
      generator.convertTemplate(&record, c.instance, KQuint128(0, c.sample), fingerTemplateTypeFirst, stream);
    });
    EXPECT_EQ(enroltest::textOf(caught).rfind("RqM template block not found" + c.reason +
                                                  "\nin wtcva::FingerprintTemplateGenerator::convertTemplate[6_0]",
                                              0),
              0u)
        << enroltest::textOf(caught);
    EXPECT_EQ(caught.errorCode(), 1u);
    EXPECT_TRUE(stream.str().empty());
  }
  // The high half of the sample id counts too.
  std::ostringstream stream;
  EXPECT_THROW(generator.convertTemplate(&record, fingerRightIndex, KQuint128(1, 42), fingerTemplateTypeFirst, stream),
               kqxcp::Exception);
}

TEST_F(FingerConversionTest, ExportWritesTheOlderLayout) {
  FingerprintTemplateGenerator generator = generatorFor({rqm});
  TemplateImp stored = *record.getTemplateByKey(TemplateKey(fingerprint, fingerRightIndex, KQuint128(0, 42)));
  const Bytes rqfMeta = fixtures::fingerMetaData(3.5f, livePlain);
  stored.addTemplateBlock(fixtures::makeBlock(rqf, {5, 6}, {7, 8, 9}, rqfMeta).release());
  const Bytes sampleMeta = fixtures::fingerMetaData(1.0f, liveRolled);
  stored.setMetaData(sampleMeta.data(), static_cast<unsigned>(sampleMeta.size()));

  unsigned char* buffer = nullptr;
  int size = 0;
  generator.exportToVersion(stored, wtcva::CvaVersion_8_5_3, buffer, size);
  const std::unique_ptr<unsigned char[]> owned(buffer);

  const auto older = [](const Bytes& metaA) {
    TemplateMetaDataFinger meta;
    meta.setData(metaA.data(), static_cast<unsigned>(metaA.size()));
    return fixtures::encode(meta, &TemplateMetaDataFinger::createData_8_5_3);
  };
  Bytes envelope{'O', '2'};
  const Bytes rqmBytes = imageRqM();
  envelope.insert(envelope.end(), rqmBytes.begin(), rqmBytes.end());
  TemplateImp expected;
  expected.addTemplateBlock(
      fixtures::makeBlock(rqm, envelope, {}, older(fixtures::fingerMetaData(5.7f, nonliveRolled)), true).release());
  expected.addTemplateBlock(fixtures::makeBlock(rqf, {5, 6}, {7, 8, 9}, older(rqfMeta), false).release());
  const Bytes expectedMeta = older(sampleMeta);
  expected.setMetaData(expectedMeta.data(), static_cast<unsigned>(expectedMeta.size()));
  std::ostringstream out;
  expected.write_8_5_3(out);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(size)), out.str());
  EXPECT_EQ(older(rqfMeta).size(), 22u);
}

TEST_F(FingerConversionTest, ExportRefusalsLeaveTheBufferAlone) {
  FingerprintTemplateGenerator generator = generatorFor({rqm});
  const TemplateImp stored = *record.getTemplateByKey(TemplateKey(fingerprint, fingerRightIndex, KQuint128(0, 42)));
  TemplateImp withIris = stored;
  withIris.addTemplateBlock(fixtures::makeBlock(cldIrisHalvekSdk, {1}).release());
  const TemplateImp empty;
  struct Case {
    const TemplateImp* sample;
    int version;
    std::string text;
  };
  const Case cases[] = {
      {&stored, 2, "Unsupported CvaVersion 2."},
      {&stored, 0, "Unsupported CvaVersion 0."},
      {&withIris, 1, "Unsupported algorithm 200."},
      {&empty, 2, "Incoming sample is empty."},
  };
  for (const Case& c : cases) {
    unsigned char* buffer = nullptr;
    int size = -5;
    const kqxcp::Exception caught = enroltest::caughtFrom([&] {
      generator.exportToVersion(*c.sample, static_cast<wtcva::CvaVersion>(c.version), buffer, size);
    });
    EXPECT_EQ(enroltest::textOf(caught).rfind(c.text + "\nin wtcva::FingerprintTemplateGenerator::exportToVersion[]",
                                              0),
              0u)
        << enroltest::textOf(caught);
    EXPECT_EQ(caught.errorCode(), 0xFFFFFFFFu);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, -5);
  }
}

}  // namespace
