/*
 * Exercises the fingerprint template generator from configuration and `init` through
 * `createTemplate` to the blocks stored in an `IdRecordImp`. The fixture registers a recording
 * finger module, so a test can check which engine parts were prepared, which runs took place, in
 * what order and with which arguments. `configure` sets the default algorithm list, the
 * classification source and the angle source, while `generatorFor` returns a generator ready for
 * use. The module and the configuration belong to the fixture, so several tests empty the call
 * record between cases or put another module in place before `init`. Descriptors carry data both
 * ways: they supply the image or template data, and `createTemplate` writes angle, class, quality
 * and minutia count back to them.
 */
#include "FingerGeneratorFixture.h"

#include "ChannelCapture.h"
#include "framework/AuxData.h"

#include <cstdlib>

namespace {

using enroltest::Bytes;
using enroltest::FingerGeneratorTest;
using wtcva::FingerprintDescriptor;
using wtcva::FingerprintTemplateGenerator;
using wtcva::TemplateCreationModeAccurateC;
using namespace wtidy;

// Both leads are compared with `rfind(text, 0) == 0`, which can match only at index 0. They must
// therefore open the message, and a lead that turns up later in a nested text does not count.
const char* const initLeadC = "Failed to initialize Template Generation.";
const char* const createLeadC = "TemplateGenerator::createFingerTemplate: \nkqxcp caught: ";

// Mode values go in as plain integers through a cast, so 0 and 4 can stand for values the
// generator does not know. Known but unsupported modes get a message with their name, unknown ones
// a message with their number.
TEST_F(FingerGeneratorTest, InitAcceptsOnlyTheAccurateMode) {
  configure("rqm", 2, 0);
  const std::pair<int, std::string> cases[] = {
      {2, "TemplateCreationModeFastC not supported."},
      {3, "TemplateCreationModeAdaptationC not supported."},
      {4, "unknown TemplateGeneratorMode: 4"},
      {0, "unknown TemplateGeneratorMode: 0"},
  };
  for (const auto& [mode, text] : cases) {
    // A new generator for each case makes the empty map below the result of this refusal alone. A
    // refused mode leaves the map unset, unlike an engine failure, after which the new map stays
    // in place.
    FingerprintTemplateGenerator generator;
    const kqxcp::Exception caught = enroltest::caughtFrom(
        [&] { generator.init(1, static_cast<wtcva::TemplateCreationMode>(mode), nullptr, 0); });
    // The trailing "\nin " closes the compared text, so the inner message has to end exactly
    // there: a mode reported as 40 would not pass for 4.
    EXPECT_EQ(enroltest::textOf(caught).rfind(std::string(initLeadC) + "\nkqxcp caught: " + text + "\nin ", 0), 0u)
        << enroltest::textOf(caught);
    EXPECT_NE(enroltest::textOf(caught).find("wtcva::FingerprintTemplateGenerator::init[6_0]"), std::string::npos);
    EXPECT_EQ(caught.errorCode(), 1u);
    EXPECT_TRUE(generator.algorithmMap().empty());
  }
}

// The blanks around the names in the list must not become part of them. With no algorithms passed,
// each listed one gets the GalleryAndProbe type. Two names still prepare three parts, because rpv
// is needed for the sources configured here.
TEST_F(FingerGeneratorTest, InitWithoutAlgorithmsTakesTheConfiguredDefaultList) {
  configure(" rqm , rqf", 2, 1);
  FingerprintTemplateGenerator generator;
  generator.init(1, TemplateCreationModeAccurateC, nullptr, 0);
  const AlgorithmMap expected{{rqf, wtcva::TemplateCreationTypeGalleryAndProbe},
                              {rqm, wtcva::TemplateCreationTypeGalleryAndProbe}};
  EXPECT_EQ(generator.algorithmMap(), expected);
  EXPECT_EQ(generator.getRpbSourceTechnology(), 2u);
  EXPECT_EQ(generator.getRpvAngleSource(), 1u);
  EXPECT_EQ(registered.module->prepared(), (std::vector<std::string>{"rqm", "rqf", "rpv"}));
}

// An empty default list is not an error: `init` returns normally with an empty map and prepares
// nothing. The classification source reads 2 although the block has no key for it, so that is the
// value a generator has before any key is read.
TEST_F(FingerGeneratorTest, DefaultListThatYieldsNothingMakesNoEngineAndReadsNoFurtherKey) {
  // The list names an empty environment variable; the block has no other key.
  config = std::make_unique<gallerytest::ScopedConfiguration>(
      "[FINGERPRINT_TEMPLATE_GENERATION]\ndefaultFingerAlgorithms=$FTG_NO_ALGORITHMS\n");
  ::setenv("FTG_NO_ALGORITHMS", "", 1);
  // The variable has to be set before `init`, which resolves the list, and is removed right after
  // so that later tests in the same process do not see it.
  FingerprintTemplateGenerator generator;
  EXPECT_NO_THROW(generator.init(1, TemplateCreationModeAccurateC, nullptr, 0));
  ::unsetenv("FTG_NO_ALGORITHMS");
  EXPECT_TRUE(generator.algorithmMap().empty());
  EXPECT_TRUE(registered.module->prepared().empty());
  EXPECT_EQ(generator.getRpbSourceTechnology(), 2u);
}

// Which engine parts init prepares for an algorithm list and a
// classification source.
TEST_F(FingerGeneratorTest, InitPreparesTheEnginePartsTheAlgorithmsNeed) {
  // The parts come from the algorithms and the source together. For rpb alone, source 0 adds rqm,
  // source 1 adds nothing and source 2 adds rpv. The list {rqf} with source 2 prepares rqm as
  // well, since rqf is built on an rqm template. The order of preparation is fixed and does not
  // follow the list: rpb, rqf, rqm, rpv, rqv with source 0 is prepared as rqm, rpb, rqf, rpv, rqv.
  struct Case {
    std::vector<Algorithm> algorithms;
    int rpbSource;
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {{rpb}, 0, {"rqm", "rpb"}},
      {{rpb}, 1, {"rpb"}},
      {{rpb}, 2, {"rpb", "rpv"}},
      {{rqm}, 1, {"rqm", "rpb", "rpv"}},
      {{rqf}, 2, {"rqm", "rqf", "rpv"}},
      {{rpv}, 2, {"rpv"}},
      {{rqv}, 3, {"rqm", "rpv", "rqv"}},
      {{rpb, rqf, rqm, rpv, rqv}, 0, {"rqm", "rpb", "rqf", "rpv", "rqv"}},
  };
  for (const Case& c : cases) {
    // All cases share the fixture's module, so its record is emptied before `generatorFor` runs
    // `init`; otherwise parts prepared for earlier cases would be counted too.
    registered.module->calls.clear();
    generatorFor(c.algorithms, c.rpbSource);
    EXPECT_EQ(registered.module->prepared(), c.parts) << "rpb source " << c.rpbSource;
  }
}

// The last argument of `configure` leaves out the rqm keys. With source 0 the rpb algorithm takes
// its class from an rqm template, so `init` needs the keys and fails on the missing one. With
// source 1 no rqm extraction is prepared and the same gap does no harm.
TEST_F(FingerGeneratorTest, RqmKeysAreRequiredOnlyWhenTheEngineExtractsRqm) {
  configure("rqm", 0, 0, false);
  const Algorithm rpbOnly[] = {rpb};
  FingerprintTemplateGenerator generator;
  const kqxcp::Exception caught =
      enroltest::caughtFrom([&] { generator.init(1, TemplateCreationModeAccurateC, rpbOnly, 1); });
  EXPECT_NE(enroltest::textOf(caught).find("Key not found: [FINGERPRINT_TEMPLATE_GENERATION, "
                                           "RqmThumbRollTemplateSizeFactor]"),
            std::string::npos)
      << enroltest::textOf(caught);
  EXPECT_EQ(caught.errorCode(), 11002u);

  configure("rqm", 1, 0, false);
  // The generator is the one whose `init` has just failed, so this also shows that a failed `init`
  // can be followed by a successful one on the same object.
  EXPECT_NO_THROW(generator.init(1, TemplateCreationModeAccurateC, rpbOnly, 1));
}

// One configured value serves several map entries, as live and nonlive impressions and the right
// and left hand share it. The thumb roll values 10 and 30 are expected for a live right thumb and
// for a nonlive left thumb alike. Latent and swipe impressions are neither roll nor slap, and the
// two rows for them expect 17 and 0.
TEST_F(FingerGeneratorTest, RollAndSlapKeysSetTheirImpressionTypesForBothHands) {
  generatorFor({rqm});
  const wtfpt::RqMSettingMap& sizes = registered.module->sizeFactors;
  const wtfpt::RqMSettingMap& versions = registered.module->versions;
  EXPECT_EQ(sizes.size(), 90u);
  struct Case {
    FingerImpressionType impression;
    Instance instance;
    unsigned size, version;
  };
  const Case cases[] = {
      {liveRolled, fingerRightThumb, 10, 30},     {nonliveRolled, fingerLeftThumb, 10, 30},
      {livePlain, fingerRightIndex, 21, 41},      {nonlivePlain, fingerLeftIndex, 21, 41},
      {liveRolled, fingerLeftLittle, 14, 34},     {livePlain, fingerRightRing, 23, 43},
      {latentImpression, fingerRightThumb, 17, 0}, {swipe, fingerLeftLittle, 17, 0},
  };
  for (const Case& c : cases) {
    const std::pair<int, int> key(c.impression, c.instance);
    // `at` throws when the pair is missing, so a gap in the map fails the test instead of being
    // read as a zero.
    EXPECT_EQ(sizes.at(key), c.size) << c.impression << "/" << c.instance;
    EXPECT_EQ(versions.at(key), c.version) << c.impression << "/" << c.instance;
  }
}

// A plain `FingerModule` refuses extraction with a standard exception. `init` wraps it under
// "std::exc caught" with code 12000, whereas a refused mode is wrapped under "kqxcp caught" with
// code 1, so callers can tell the two apart.
TEST_F(FingerGeneratorTest, InitWithAModuleThatCannotExtractFailsAsAnOtherException) {
  wtfpt::registerFingerModule(std::make_shared<wtfpt::FingerModule>());
  const Algorithm algorithms[] = {rqm};
  configure("rqm", 2, 0);
  FingerprintTemplateGenerator generator;
  const kqxcp::Exception caught =
      enroltest::caughtFrom([&] { generator.init(1, TemplateCreationModeAccurateC, algorithms, 1); });
  EXPECT_EQ(enroltest::textOf(caught).rfind(std::string(initLeadC) +
                                                "\nstd::exc caught: The finger module does not offer RqM extraction\nin ",
                                            0),
            0u)
      << enroltest::textOf(caught);
  EXPECT_EQ(caught.errorCode(), 12000u);
}

TEST_F(FingerGeneratorTest, InitWithNothingRegisteredTakesTheFingerEngine) {
  // Registering null takes the fixture's module away. `init` must then still find an engine, and
  // an exception escaping from it would fail the test.
  wtfpt::registerFingerModule(nullptr);
  const Algorithm algorithms[] = {rqm};
  configure("rqm", 2, 0);
  FingerprintTemplateGenerator generator;
  generator.init(1, TemplateCreationModeAccurateC, algorithms, 1);
  EXPECT_EQ(generator.algorithmMap().size(), 1u);
}

// One image passes through all five steps, and each block shows what was known when it was made.
// Angle source 1 replaces the angle because the descriptor's confidence is 0, and source 2 takes
// the class from the same rpv run, so that run happens once although the angle, the class and the
// rpv block all depend on it.
TEST_F(FingerGeneratorTest, AllAlgorithmsOfOneImage) {
  FingerprintTemplateGenerator generator = generatorFor({rpb, rqf, rqm, rpv, rqv}, 2, 1);
  FingerprintDescriptor descriptor = enroltest::imageDescriptor();
  IdRecordImp record;
  // An empty request map means that all the generator's algorithms are made. A map with entries
  // narrows the call to those it shares with the generator.
  generator.createTemplate(descriptor, record, {});

  EXPECT_EQ(enroltest::algorithmsOf(record, descriptor), (std::vector<Algorithm>{rpb, rqf, rqm, rpv, rqv}));
  // The rpv run gave the angle (confidence 1) and, with source 2, the class.
  EXPECT_EQ(descriptor.rotationAngle(), -12);
  EXPECT_EQ(descriptor.rotationAngleConfidence(), 1);
  EXPECT_EQ(descriptor.classification(), 'L');
  EXPECT_FLOAT_EQ(descriptor.classificationConfidence(), 0.83f);
  EXPECT_EQ(descriptor.rqmQuality(), 57u);
  EXPECT_EQ(descriptor.minutiaCount(), 3u);

  const TemplateBlockImp& rpbBlock = *enroltest::blockOf(record, descriptor, rpb);
  // The rpb block is the class letter followed by the confidence in hundredths, so 0.83 is held as
  // 83.
  EXPECT_EQ(enroltest::galleryOf(rpbBlock), (Bytes{'L', 83}));
  EXPECT_TRUE(rpbBlock.isSymmetric());
  EXPECT_EQ(rpbBlock.metaDataPtr(), nullptr);

  // GalleryAndProbe makes both forms.
  const TemplateBlockImp& rqfBlock = *enroltest::blockOf(record, descriptor, rqf);
  EXPECT_FALSE(rqfBlock.isSymmetric());
  EXPECT_EQ(enroltest::rqfMinutiaeOf(enroltest::probeOf(rqfBlock)), enroltest::imageRqFMinutiae());
  EXPECT_EQ(enroltest::rqfMinutiaeOf(enroltest::galleryOf(rqfBlock)), enroltest::imageRqFMinutiae());
  EXPECT_TRUE(enroltest::isRqFProbe(enroltest::probeOf(rqfBlock)));
  EXPECT_FALSE(enroltest::isRqFProbe(enroltest::galleryOf(rqfBlock)));

  const TemplateBlockImp& rqmBlock = *enroltest::blockOf(record, descriptor, rqm);
  Bytes rqmBytes = fingertest::syntheticTemplate("RM", enroltest::imageMinutiae(), 57, liveRolled);
  // The class is appended to the extracted template as five bytes: the mark 'C', the
  // classification source, a 1, the letter and the confidence in hundredths. It is part of the
  // stored template, so the size that the rqv block records includes it.
  rqmBytes.insert(rqmBytes.end(), {'C', 2, 1, 'L', 83});
  EXPECT_EQ(enroltest::galleryOf(rqmBlock), rqmBytes);
  EXPECT_TRUE(rqmBlock.isSymmetric());
  const TemplateMetaDataFinger rqmMeta = enroltest::metaDataOf(rqmBlock);
  // Metadata quality is a tenth of the rqm quality: 57 becomes 5.7.
  EXPECT_FLOAT_EQ(rqmMeta.quality(), 5.7f);
  EXPECT_EQ(rqmMeta.rotationAngle(), -12);
  EXPECT_EQ(rqmMeta.rotationAngleConfidence(), 1);
  EXPECT_EQ(rqmMeta.impressionType(), liveRolled);
  EXPECT_EQ(rqmMeta.imageWidth(), 12);
  EXPECT_EQ(rqmMeta.imageHeight(), 10);
  EXPECT_EQ(rqmMeta.maxMinutiaCount(), 250);
  EXPECT_EQ(rqmMeta.dataSource(), 0);

  // The rpv block carries the metadata before the rqm step: no quality yet.
  const TemplateBlockImp& rpvBlock = *enroltest::blockOf(record, descriptor, rpv);
  EXPECT_FLOAT_EQ(enroltest::metaDataOf(rpvBlock).quality(), 0.0f);
  EXPECT_EQ(enroltest::metaDataOf(rpvBlock).rotationAngleConfidence(), 1);
  EXPECT_NE(rqfBlock.metaDataPtr(), nullptr);

  // rqv: angle -12 as 16 bits, the image size, the rqm size.
  const TemplateBlockImp& rqvBlock = *enroltest::blockOf(record, descriptor, rqv);
  // The rqv block holds 16-bit values, low byte first: -12 is 0xFFF4 and appears as F4 FF, width
  // 12 as 12, 0. The zero after the size holds only while the rqm template is shorter than 256
  // bytes, so larger test minutiae sets would need a real high byte here.
  const auto size = static_cast<unsigned char>(rqmBytes.size());
  EXPECT_EQ(enroltest::galleryOf(rqvBlock), (Bytes{'Q', 'V', 0xF4, 0xFF, 12, 0, 10, 0, size, 0}));
  EXPECT_EQ(rqvBlock.metaDataPtr(), nullptr);
  EXPECT_EQ(registered.module->count("rpv run"), 1);
}

// The type given with the request decides which forms the rqf block holds. A form that was not
// asked for has size 0.
TEST_F(FingerGeneratorTest, RqfFormFollowsTheRequestedCreationType) {
  FingerprintTemplateGenerator generator = generatorFor({rqf});
  struct Case {
    wtcva::TemplateCreationType type;
    bool probe, gallery;
  };
  const Case cases[] = {
      {wtcva::TemplateCreationTypeGallery, false, true},
      {wtcva::TemplateCreationTypeProbe, true, false},
      {wtcva::TemplateCreationTypeGalleryAndProbe, true, true},
  };
  for (const Case& c : cases) {
    FingerprintDescriptor descriptor = enroltest::imageDescriptor();
    IdRecordImp record;
    generator.createTemplate(descriptor, record, {{rqf, c.type}});
    const TemplateBlockImp& block = *enroltest::blockOf(record, descriptor, rqf);
    EXPECT_EQ(block.probeSize() != 0, c.probe) << c.type;
    EXPECT_EQ(block.gallerySize() != 0, c.gallery) << c.type;
  }
}

// The generator makes only rqm and the request names only rqf, so nothing is left to create. That
// is reported as an error; the caller does not get an unchanged record without notice.
TEST_F(FingerGeneratorTest, RequestSharingNothingWithTheGeneratorFailsWithoutBlocks) {
  FingerprintTemplateGenerator generator = generatorFor({rqm});
  FingerprintDescriptor descriptor = enroltest::imageDescriptor();
  IdRecordImp record;
  const kqxcp::Exception caught = enroltest::caughtFrom(
      [&] { generator.createTemplate(descriptor, record, {{rqf, wtcva::TemplateCreationTypeProbe}}); });
  EXPECT_EQ(enroltest::textOf(caught).rfind(std::string(createLeadC) +
                                                "Failed to add 'TemplateBlock' to IDRecord. \n Details:"
                                                "All template blocks are null.",
                                            0),
            0u)
      << enroltest::textOf(caught);
  EXPECT_EQ(record.nBioRecords(), 0u);
}

// The validity check acts before the wrapped part of `createTemplate`: the message begins with the
// refusal itself and the code is 1. Failures in the steps carry the "createFingerTemplate" lead
// instead.
TEST_F(FingerGeneratorTest, InvalidDescriptorIsRefusedUnwrapped) {
  FingerprintTemplateGenerator generator = generatorFor({rqm});
  FingerprintDescriptor descriptor = enroltest::imageDescriptor();
  descriptor.setValid(false);
  IdRecordImp record;
  const kqxcp::Exception caught = enroltest::caughtFrom([&] { generator.createTemplate(descriptor, record, {}); });
  EXPECT_EQ(enroltest::textOf(caught).rfind(
                "Invalid fingerprint descriptor\nin wtcva::FingerprintTemplateGenerator::createTemplate[6_0] @ ", 0),
            0u)
      << enroltest::textOf(caught);
  EXPECT_NE(enroltest::textOf(caught).find("FingerprintTemplateGenerator.cpp("), std::string::npos)
      << "the location is the source file's";
  EXPECT_EQ(caught.errorCode(), 1u);
}

// A standard template takes precedence over the image the descriptor also has. rqm and rqv are
// dropped without an error although the generator was set up for them, and no extraction, rpv or
// rpb run takes place.
TEST_F(FingerGeneratorTest, StandardTemplateSampleMakesOnlyTheRqfBlockFromIt) {
  FingerprintTemplateGenerator generator = generatorFor({rqm, rqf, rqv}, 1, 2);
  FingerprintDescriptor descriptor = enroltest::imageDescriptor();
  const Bytes standard = enroltest::standardTemplate(300, 400, {{5, 6, 1}, {8, 9, 2}});
  descriptor.setStandardAuxData(wtcva::AuxData(static_cast<wtcva::AuxDataEnum>(4), standard.data(),
                                               static_cast<unsigned>(standard.size())));
  IdRecordImp record;
  generator.createTemplate(descriptor, record, {});

  EXPECT_EQ(enroltest::algorithmsOf(record, descriptor), (std::vector<Algorithm>{rqf}));
  const TemplateBlockImp& block = *enroltest::blockOf(record, descriptor, rqf);
  // The third value of each minutia, 1 and 2 in the sample, comes back as 0, because the rqf form
  // keeps it more coarsely. The positions are kept exactly.
  const std::vector<fingertest::Minutia> standardMinutiae = {{5, 6, 0}, {8, 9, 0}};
  EXPECT_EQ(enroltest::rqfMinutiaeOf(enroltest::probeOf(block)), standardMinutiae);
  EXPECT_EQ(enroltest::rqfMinutiaeOf(enroltest::galleryOf(block)), standardMinutiae);
  EXPECT_TRUE(enroltest::isRqFProbe(enroltest::probeOf(block)));
  EXPECT_FALSE(enroltest::isRqFProbe(enroltest::galleryOf(block)));
  EXPECT_EQ(registered.module->lastStandardType, 1);
  // the gallery form made last, the standard template's size, the sample's angle and tolerance
  EXPECT_EQ(registered.module->fg5Arguments, (std::vector<int>{0, 300, 400, 0, 181}));
  EXPECT_EQ(registered.module->count("extract") + registered.module->count("rpv run") +
                registered.module->count("rpb run"),
            0);
  // The metadata still describes the image: its width is 12, not the 300 of the standard template,
  // and the data source stays 0. The next test shows that the kind is recorded when there is no
  // image.
  const TemplateMetaDataFinger meta = enroltest::metaDataOf(block);
  EXPECT_EQ(meta.dataSource(), 0);
  EXPECT_EQ(meta.imageWidth(), 12);
}

TEST_F(FingerGeneratorTest, StandardTemplateWithoutImageRecordsItsKindAsDataSource) {
  FingerprintTemplateGenerator generator = generatorFor({rqf});
  const Bytes standard = enroltest::standardTemplate(300, 400, {{5, 6, 1}});
  // The data source does not follow the kind by a fixed offset: kinds 4, 5 and 6 give 1, 2 and 3,
  // but kind 3 gives 4. The type passed to the module does, as kind minus 3. Changing one mapping
  // must not change the other.
  const std::pair<int, int> cases[] = {{3, 4}, {4, 1}, {5, 2}, {6, 3}};
  for (const auto& [kind, source] : cases) {
    FingerprintDescriptor descriptor = enroltest::imageDescriptor(false);
    descriptor.setStandardAuxData(wtcva::AuxData(static_cast<wtcva::AuxDataEnum>(kind), standard.data(),
                                                 static_cast<unsigned>(standard.size())));
    IdRecordImp record;
    generator.createTemplate(descriptor, record, {});
    const TemplateMetaDataFinger meta = enroltest::metaDataOf(*enroltest::blockOf(record, descriptor, rqf));
    EXPECT_EQ(meta.dataSource(), source) << "kind " << kind;
    // No image means no extraction, so the minutia limit stays 0, where a sample with an image
    // records 250.
    EXPECT_EQ(meta.maxMinutiaCount(), 0);
    EXPECT_EQ(registered.module->lastStandardType, kind - 3);
  }
}

// The supplied rqm template takes the place of extraction and serves as the source for rqf. It is
// not stored as a block of its own even though the generator includes rqm. Its quality and minutia
// count still reach the descriptor.
TEST_F(FingerGeneratorTest, RqmAuxiliaryDataWithoutImageGivesTheRqfBlock) {
  FingerprintTemplateGenerator generator = generatorFor({rqm, rqf});
  FingerprintDescriptor descriptor = enroltest::imageDescriptor(false);
  const Bytes given = fingertest::syntheticTemplate("RM", {{1, 2, 3}, {4, 5, 6}}, 0x34, liveRolled);
  descriptor.setRqmAuxData(wtcva::AuxData(static_cast<wtcva::AuxDataEnum>(2), given.data(),
                                          static_cast<unsigned>(given.size())));
  IdRecordImp record;
  generator.createTemplate(descriptor, record, {});

  EXPECT_EQ(enroltest::algorithmsOf(record, descriptor), (std::vector<Algorithm>{rqf}));
  // The third value 3 is expected back as 2, while 6 survives unchanged.
  EXPECT_EQ(enroltest::rqfMinutiaeOf(enroltest::probeOf(*enroltest::blockOf(record, descriptor, rqf))),
            (std::vector<fingertest::Minutia>{{1, 2, 2}, {4, 5, 6}}));  // angles to 4 degrees
  EXPECT_EQ(descriptor.rqmQuality(), 0x34u);
  EXPECT_EQ(descriptor.minutiaCount(), 2u);
  // The angle went into the generator's copy, not into the sample's data.
  const wtcva::AuxData* kept = descriptor.inputRqmAuxData();
  EXPECT_EQ(Bytes(kept->dataPtr(), kept->dataPtr() + kept->dataSize()), given);
  EXPECT_EQ(registered.module->count("store angle"), 1);
}

// The message speaks of RqM although only rqf was asked for, because rqf is made from an rqm
// template and that step fails first. The error raised inside carries the code 0xFFFFFFFF, which
// the wrapping keeps.
TEST_F(FingerGeneratorTest, SampleWithoutImageOrTemplateDataFailsWrapped) {
  FingerprintTemplateGenerator generator = generatorFor({rqf});
  FingerprintDescriptor descriptor = enroltest::imageDescriptor(false);
  IdRecordImp record;
  const kqxcp::Exception caught = enroltest::caughtFrom([&] { generator.createTemplate(descriptor, record, {}); });
  EXPECT_EQ(enroltest::textOf(caught).rfind(std::string(createLeadC) +
                                                "RqM template cannot be created because image is not present.\nin "
                                                "wtcva::FingerprintTemplateGenerator::createTemplate[] @ ",
                                            0),
            0u)
      << enroltest::textOf(caught);
  EXPECT_NE(enroltest::textOf(caught).find("FingerprintTemplateGenerator.cpp("), std::string::npos)
      << "the location is the source file's";
  EXPECT_EQ(caught.errorCode(), 0xFFFFFFFFu);
  EXPECT_EQ(record.nBioRecords(), 0u);
}

// A module that extracts a template without minutiae (an image without
// ridges) does not make a sample: the creation fails and stores nothing.
TEST_F(FingerGeneratorTest, ImageWithoutMinutiaeFailsAndStoresNothing) {
  FingerprintTemplateGenerator generator = generatorFor({rpb, rqf, rqm, rpv, rqv}, 2, 1);
  FingerprintDescriptor descriptor = enroltest::imageDescriptor(false);
  // The image has size, quality, class and angle like the usual one and lacks only the minutiae.
  // The class could still be had from the rpv run, yet not even an rpb block may be left in the
  // record.
  descriptor.setWorkingImage(enroltest::fingerImage(12, 10, 57, 'L', 83, -12, {}));
  IdRecordImp record;
  const kqxcp::Exception caught = enroltest::caughtFrom([&] { generator.createTemplate(descriptor, record, {}); });
  EXPECT_NE(enroltest::textOf(caught).find("No usable fingerprint: the image yields no minutiae."), std::string::npos)
      << enroltest::textOf(caught);
  EXPECT_EQ(record.nBioRecords(), 0u);
}

// When the rpv run takes place and what becomes of the sample's angle.
TEST_F(FingerGeneratorTest, AngleSourceDecidesOverTheSamplesAngle) {
  struct Case {
    int confidence;
    int angleSource;
    std::vector<Algorithm> algorithms;
    bool rpvRuns;
    int angle, resultConfidence;
  };
  // Source 0, 3 and 5 leave the sample's angle alone. Source 1 replaces it in the row with
  // confidence 0 and keeps it with confidence 2; source 2 replaces it even then. The second row
  // separates the run from its use: the rpv block needs the run, but the angle stays 30. A
  // replaced angle always appears here as -12 with confidence 1.
  const Case cases[] = {
      {2, 1, {rqm}, false, 30, 2},      {2, 1, {rpv, rqm}, true, 30, 2}, {2, 2, {rqm}, true, -12, 1},
      {0, 0, {rqm}, false, 30, 0},      {0, 1, {rqf}, true, -12, 1},     {1, 5, {rqv}, false, 30, 1},
      {0, 3, {rpb}, false, 30, 0},
  };
  for (const Case& c : cases) {
    // Classification source 0 keeps the class from causing an rpv run, so the count below depends
    // on the angle source and the algorithms alone.
    FingerprintTemplateGenerator generator = generatorFor(c.algorithms, 0, c.angleSource);
    registered.module->calls.clear();
    FingerprintDescriptor descriptor = enroltest::imageDescriptor();
    descriptor.setRotationAngle(30, static_cast<wtcva::FingerPalmAngleConfidence>(c.confidence));
    IdRecordImp record;
    generator.createTemplate(descriptor, record, {});
    const std::string label = "confidence " + std::to_string(c.confidence) + ", source " +
                              std::to_string(c.angleSource);
    EXPECT_EQ(registered.module->count("rpv run"), c.rpvRuns ? 1 : 0) << label;
    EXPECT_EQ(descriptor.rotationAngle(), c.angle) << label;
    EXPECT_EQ(descriptor.rotationAngleConfidence(), c.resultConfidence) << label;
  }
}

// The rpv run has to come before the extraction. If the order were reversed, the module would
// receive the descriptor's old angle 0 with confidence 0 instead of -12 and 1. The tolerance set
// by the caller passes through unchanged.
TEST_F(FingerGeneratorTest, ExtractionSeesTheReplacedAngle) {
  FingerprintTemplateGenerator generator = generatorFor({rqm}, 0, 1);
  FingerprintDescriptor descriptor = enroltest::imageDescriptor();
  descriptor.setRotationTolerance(40);
  IdRecordImp record;
  generator.createTemplate(descriptor, record, {});
  // angle, confidence, tolerance, x resolution, instance, impression type
  EXPECT_EQ(registered.module->extractArguments, (std::vector<int>{-12, 1, 40, 500, fingerRightIndex, liveRolled}));
  EXPECT_EQ(enroltest::metaDataOf(*enroltest::blockOf(record, descriptor, rqm)).rotationAngle(), -12);
}

// Where the sample's classification comes from and what the rpb block holds.
TEST_F(FingerGeneratorTest, ClassificationSourceDecidesTheRpbBlock) {
  struct Case {
    int rpbSource;
    Bytes rpbBlock;
    unsigned char letter;
    float confidence;
    int rpbRuns;
  };
  // The descriptor begins with 'W' in every case, and only source 7 keeps it. The confidence 0.876
  // shows that the rpb block cuts off the fraction: 87.6 is stored as 87. With source 1 the block
  // also holds the engine's own bytes after the letter and the confidence.
  const Case cases[] = {
      {0, {'U', 0}, 'U', 0.0f, 0},         // the rqm template holds none
      {1, {'L', 83, 'R', 'B'}, 'L', 0.83f, 1},  // the engine's rpb run
      {2, {'L', 83}, 'L', 0.83f, 0},       // the rpv run's first letter
      {7, {'W', 87}, 'W', 0.876f, 0},      // the descriptor's own
  };
  for (const Case& c : cases) {
    FingerprintTemplateGenerator generator = generatorFor({rpb, rqm}, c.rpbSource);
    registered.module->calls.clear();
    FingerprintDescriptor descriptor = enroltest::imageDescriptor();
    descriptor.setClassification('W');
    descriptor.setClassificationConfidence(0.876f);
    IdRecordImp record;
    generator.createTemplate(descriptor, record, {});
    EXPECT_EQ(enroltest::galleryOf(*enroltest::blockOf(record, descriptor, rpb)), c.rpbBlock) << c.rpbSource;
    EXPECT_EQ(descriptor.classification(), c.letter) << c.rpbSource;
    EXPECT_FLOAT_EQ(descriptor.classificationConfidence(), c.confidence) << c.rpbSource;
    EXPECT_EQ(registered.module->count("rpb run"), c.rpbRuns) << c.rpbSource;
    // Every source but 0 writes the classification into the rqm template.
    const Bytes rqmBytes = enroltest::galleryOf(*enroltest::blockOf(record, descriptor, rqm));
    const Bytes tail(rqmBytes.end() - 5, rqmBytes.end());
    if (c.rpbSource == 0) {
      EXPECT_EQ(registered.module->count("store classification"), 0);
    } else {
      // Here the confidence is rounded, not cut off: 0.876 gives 87.6 + 0.5 = 88.1 and so 88 in
      // the rqm template, while the rpb block of the same sample holds 87.
      EXPECT_EQ(tail, (Bytes{'C', static_cast<unsigned char>(c.rpbSource), 1, c.letter,
                             static_cast<unsigned char>(c.confidence * 100.0f + 0.5f)}))
          << c.rpbSource;
    }
  }
}

TEST_F(FingerGeneratorTest, ClassificationStoredInTheRqmTemplateReachesTheSample) {
  FingerprintTemplateGenerator generator = generatorFor({rpb, rqf}, 0);
  FingerprintDescriptor descriptor = enroltest::imageDescriptor(false);
  Bytes given = fingertest::syntheticTemplate("RM", {{1, 2, 3}}, 40, liveRolled);
  // The appended class uses the same five-byte layout that the generator writes: 'R' with 64
  // hundredths, which the descriptor must show as 0.64.
  given.insert(given.end(), {'C', 1, 1, 'R', 64});
  descriptor.setRqmAuxData(wtcva::AuxData(static_cast<wtcva::AuxDataEnum>(2), given.data(),
                                          static_cast<unsigned>(given.size())));
  IdRecordImp record;
  generator.createTemplate(descriptor, record, {});
  // Without an image the rpb wish is dropped; the rqf step still reads the class.
  EXPECT_EQ(enroltest::algorithmsOf(record, descriptor), (std::vector<Algorithm>{rqf}));
  EXPECT_EQ(descriptor.classification(), 'R');
  EXPECT_FLOAT_EQ(descriptor.classificationConfidence(), 0.64f);
}

// Each block takes the metadata as it stands at its own step. rpv comes before the quality is
// known and gets 0, while rqm and rqf come after and get 5.7. The "not measured" mark must never
// reach the metadata as a number.
TEST_F(FingerGeneratorTest, UnmeasuredQualityGivesMetadataQualityZeroUntilTheRqmStep) {
  FingerprintTemplateGenerator generator = generatorFor({rqm, rqf, rpv});
  FingerprintDescriptor descriptor = enroltest::imageDescriptor();
  ASSERT_EQ(descriptor.rqmQuality(), FingerprintDescriptor::notMeasuredC);
  IdRecordImp record;
  generator.createTemplate(descriptor, record, {});
  EXPECT_FLOAT_EQ(enroltest::metaDataOf(*enroltest::blockOf(record, descriptor, rpv)).quality(), 0.0f);
  EXPECT_FLOAT_EQ(enroltest::metaDataOf(*enroltest::blockOf(record, descriptor, rqm)).quality(), 5.7f);
  EXPECT_FLOAT_EQ(enroltest::metaDataOf(*enroltest::blockOf(record, descriptor, rqf)).quality(), 5.7f);

  // A quality the sample already carries is in the metadata from the start.
  FingerprintDescriptor measured = enroltest::imageDescriptor();
  // The record already holds the blocks of the first sample, so the second one gets a different id
  // before it goes into the same record.
  measured.setSampleId(KQuint128(0, 43));
  measured.setRqmQuality(80);
  generator.createTemplate(measured, record, {});
  EXPECT_FLOAT_EQ(enroltest::metaDataOf(*enroltest::blockOf(record, measured, rpv)).quality(), 8.0f);
}

TEST_F(FingerGeneratorTest, MetadataReportOnTheDebugChannel) {
  FingerprintTemplateGenerator generator = generatorFor({rqm});
  // Capture and level start after the generator is ready, so output from `init` is not among the
  // lines.
  fixtures::ChannelCapture capture;
  fixtures::DebugLevelScope level(6);
  FingerprintDescriptor descriptor = enroltest::imageDescriptor();
  IdRecordImp record;
  generator.createTemplate(descriptor, record, {});
  // The level also asks for the steps' timing lines; the reports are the rest.
  const std::string head = "FingerprintTemplateGenerator::createTemplate metadata : \n";
  std::vector<std::string> reports;
  for (const auto& line : capture.lines)
    if (line.second.rfind(head, 0) == 0) reports.push_back(line.second);
  ASSERT_EQ(reports.size(), 2u);
  // The first report is compared in full, with its label padding, so any change to the layout
  // shows up here. It is written before the angle and quality are determined, hence the zeros; the
  // second report must show 5.7.
  EXPECT_EQ(reports[0],
            head + "on Entering... : \n"
                   "impression type           liveRolled\n"
                   "max minutia count         250\n"
                   "rotation angle            0\n"
                   "rotation aggle confidence 0\n"
                   "rotation tolerance        181\n"
                   "data source               0\n"
                   "image width               12\n"
                   "image height              10\n"
                   "quality                   0\n");
  EXPECT_EQ(reports[1].rfind(head + "on Exit... : \n", 0), 0u);
  EXPECT_NE(reports[1].find("quality                   5.7\n"), std::string::npos);
}

TEST_F(FingerGeneratorTest, GeneratorWhoseEngineFailedFailsInsteadOfReachingForAnother) {
  // An init whose engine could not be prepared keeps the new map and that
  // engine: creation fails with the engine's refusal, not through another module.
  configure("rqm", 2, 0);
  wtfpt::registerFingerModule(std::make_shared<wtfpt::FingerModule>());
  const Algorithm algorithms[] = {rqm};
  FingerprintTemplateGenerator generator;
  EXPECT_THROW(generator.init(1, TemplateCreationModeAccurateC, algorithms, 1), kqxcp::Exception);
  // The working module is registered again before the creation. If the generator looked up the
  // registered module at that point, the creation would succeed; the expected failure proves that
  // it stays with the engine from its own `init`.
  wtfpt::registerFingerModule(registered.module);
  ASSERT_EQ(generator.algorithmMap().size(), 1u);
  FingerprintDescriptor descriptor = enroltest::imageDescriptor();
  IdRecordImp record;
  const kqxcp::Exception caught = enroltest::caughtFrom([&] { generator.createTemplate(descriptor, record, {}); });
  EXPECT_EQ(enroltest::textOf(caught).rfind(
                "TemplateGenerator::createFingerTemplate: \nstd::exc caught: The finger module does not offer", 0),
            0u)
      << enroltest::textOf(caught);

  // A generator that was never initialized has no engine.
  wtidy::TemplateImp stored;
  std::unique_ptr<TemplateBlockImp> block(TemplateBlockImp::createTemplateBlock(rqm));
  const unsigned char bytes[] = {1, 2};
  block->setData(nullptr, 0, bytes, 2, true);
  // `release` hands the block over to the template, which owns it from here on; keeping it in the
  // `unique_ptr` as well would delete it twice.
  stored.addTemplateBlock(block.release());
  unsigned char* buffer = nullptr;
  int size = 0;
  const kqxcp::Exception unset = enroltest::caughtFrom(
      [&] { FingerprintTemplateGenerator().exportToVersion(stored, wtcva::CvaVersion_8_5_3, buffer, size); });
  EXPECT_EQ(enroltest::textOf(unset).rfind("Finger engine is not initialized.", 0), 0u);
  // The failed export must not have touched the output pointer, so the caller has nothing to free.
  EXPECT_EQ(buffer, nullptr);
}

// Both copy construction and assignment are covered. The original lives on the heap so that it can
// be destroyed before the copies are used; a copy that merely pointed to the original's engine
// would then work on a dead object.
TEST_F(FingerGeneratorTest, ACopyWorksWithAnEngineOfItsOwn) {
  auto original = std::make_unique<FingerprintTemplateGenerator>(generatorFor({rqm, rqf}, 0, 0));
  const FingerprintTemplateGenerator copy(*original);
  FingerprintTemplateGenerator assigned;
  assigned = *original;
  original.reset();
  const FingerprintTemplateGenerator* generators[] = {&copy, &assigned};
  for (const FingerprintTemplateGenerator* generator : generators) {
    EXPECT_EQ(generator->algorithmMap().size(), 2u);
    FingerprintDescriptor descriptor = enroltest::imageDescriptor();
    IdRecordImp record;
    // The pointers are to const generators, so the creation runs on a further copy, which also
    // tests copying a copy.
    FingerprintTemplateGenerator user(*generator);
    user.createTemplate(descriptor, record, {});
    // The blocks are listed as rqf, rqm although the generator was given rqm first: the order of
    // the request is not kept.
    EXPECT_EQ(enroltest::algorithmsOf(record, descriptor), (std::vector<Algorithm>{rqf, rqm}));
  }
}

}  // namespace
