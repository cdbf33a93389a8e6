/*
 * Checks how a template generator looks up its enabled algorithms, combines creation types and
 * files new template blocks into an identity record. A small subclass opens the protected
 * operations, which the tests mostly call without an object. The creation types act as sets: 1 and
 * 2 have nothing in common and 3 holds both. The record tests hand over raw blocks with a
 * descriptor, then look the sample up under a key built from the same instance and sample id.
 * Failures are judged by the exception's text and by what is left in the target.
 */
#include "framework/TemplateGenerator_Base.h"

#include "RecordFixtures.h"
#include "framework/FingerprintDescriptor.h"
#include "framework/IrisDescriptor.h"

#include <gtest/gtest.h>

namespace {

using wtcva::TemplateCreationType;
using wtcva::TemplateCreationTypeGallery;
using wtcva::TemplateCreationTypeGalleryAndProbe;
using wtcva::TemplateCreationTypeProbe;

// Opens the protected operations to the tests.
class OpenGenerator : public wtcva::TemplateGenerator_Base {
public:
  using TemplateGenerator_Base::addGeneratedTemplateBlock;
  using TemplateGenerator_Base::algorithmMapContains;
  using TemplateGenerator_Base::createAlgorithmMapIntersection;
  using TemplateGenerator_Base::createTemplateCreationTypeIntersection;
  // Writes straight into the inherited map, so enabling an algorithm again replaces its type.
  void enable(wtidy::Algorithm algorithmA, TemplateCreationType typeA) { algorithmMapM[algorithmA] = typeA; }
};

// Matched with find, because the reason for the failure follows it in the same message.
const std::string addFailedC = "Failed to add 'TemplateBlock' to IDRecord. \n Details:";

// rqm is enabled without naming a modality and must be reported for each one asked, even
// unknownModality.
TEST(TemplateGeneratorBaseTest, HasEnabledLooksOnlyAtTheAlgorithm) {
  OpenGenerator generator;
  generator.enable(wtidy::rqm, TemplateCreationTypeGallery);
  for (wtidy::Modality modality : {wtidy::face, wtidy::fingerprint, wtidy::iris, wtidy::unknownModality}) {
    EXPECT_TRUE(generator.hasEnabled(modality, wtidy::rqm));
    EXPECT_FALSE(generator.hasEnabled(modality, wtidy::rqf));
  }
}

TEST(TemplateGeneratorBaseTest, StoredTypeCoversRequestedTypes) {
  // Types are held as plain ints so that the table can also try 0 and 4, which lie outside 1 to 3.
  struct Case {
    int stored;
    int requested;
    bool covered;
  };
  // A stored 3 covers 1, 2 and 3, while a stored 1 does not cover 3 because half of it is missing.
  // The pair {4, 4} is the odd one: equality is not enough, and a type out of range does not even
  // cover itself.
  const Case cases[] = {
      {1, 1, true},  {1, 2, false}, {1, 3, false}, {2, 2, true},  {2, 1, false}, {2, 3, false},
      {3, 1, true},  {3, 2, true},  {3, 3, true},  {3, 4, false}, {4, 4, false}, {0, 1, false},
  };
  for (const Case& c : cases) {
    wtidy::AlgorithmMap map{{wtidy::rqf, static_cast<TemplateCreationType>(c.stored)}};
    EXPECT_EQ(OpenGenerator::algorithmMapContains(map, wtidy::rqf, static_cast<TemplateCreationType>(c.requested)),
              c.covered)
        << c.stored << " covering " << c.requested;
    // The map holds rqf alone, so another algorithm is not contained whatever type is stored.
    EXPECT_FALSE(OpenGenerator::algorithmMapContains(map, wtidy::rqm, TemplateCreationTypeGallery));
  }
}

TEST(TemplateGeneratorBaseTest, TypeIntersectionTable) {
  // rows: first 1..3, columns: second 1..3; 0 = nothing in common
  const int expected[3][3] = {{1, 0, 1}, {0, 2, 2}, {1, 2, 3}};
  for (int first = 1; first <= 3; ++first) {
    for (int second = 1; second <= 3; ++second) {
      // 99 marks an output that was not written. For 1 and 2 the table has 0, so the call must
      // return false and leave 99; for 3 and 2 it must return true and write 2.
      TemplateCreationType out = static_cast<TemplateCreationType>(99);
      const bool shared = OpenGenerator::createTemplateCreationTypeIntersection(
          static_cast<TemplateCreationType>(first), static_cast<TemplateCreationType>(second), out);
      const int want = expected[first - 1][second - 1];
      EXPECT_EQ(shared, want != 0) << first << " and " << second;
      EXPECT_EQ(static_cast<int>(out), want != 0 ? want : 99) << first << " and " << second;
    }
  }
  // A type out of range shares nothing, on either side, and the output keeps its value. The case
  // -1 matters most: with all bits set, a bare bitwise AND with 3 would give 3.
  for (int outside : {0, 4, -1}) {
    TemplateCreationType out = TemplateCreationTypeProbe;
    EXPECT_FALSE(OpenGenerator::createTemplateCreationTypeIntersection(static_cast<TemplateCreationType>(outside),
                                                                       TemplateCreationTypeGalleryAndProbe, out));
    EXPECT_FALSE(OpenGenerator::createTemplateCreationTypeIntersection(TemplateCreationTypeGalleryAndProbe,
                                                                       static_cast<TemplateCreationType>(outside), out));
    EXPECT_EQ(out, TemplateCreationTypeProbe);
  }
}

TEST(TemplateGeneratorBaseTest, MapIntersectionKeepsSharedAlgorithmsWithTheCommonPart) {
  const wtidy::AlgorithmMap first{{wtidy::rqm, TemplateCreationTypeGallery},
                                  {wtidy::rqf, TemplateCreationTypeGalleryAndProbe},
                                  {wtidy::rpb, TemplateCreationTypeGallery}};
  const wtidy::AlgorithmMap second{{wtidy::rqf, TemplateCreationTypeProbe}, {wtidy::rpb, TemplateCreationTypeProbe}};
  // rqm is missing from the second map. rpb is in both, but as gallery in one and probe in the
  // other, so it is dropped rather than kept with an empty type. rqf narrows from both parts to
  // the probe part.
  const wtidy::AlgorithmMap expected{{wtidy::rqf, TemplateCreationTypeProbe}};
  EXPECT_EQ(OpenGenerator::createAlgorithmMapIntersection(first, second), expected);
  EXPECT_TRUE(OpenGenerator::createAlgorithmMapIntersection(first, {}).empty());
}

// The id goes in the second half of the KQuint128, as in the lookup keys of the tests; a mismatch
// would make the lookup miss the sample.
wtcva::FingerprintDescriptor fingerSample(KQuint64 sampleIdA) {
  wtcva::FingerprintDescriptor descriptor;
  descriptor.setInstance(wtidy::fingerRightIndex);
  descriptor.setSampleId(KQuint128(0, sampleIdA));
  return descriptor;
}

// release() gives up ownership, so the result must go to addGeneratedTemplateBlock, which has to
// dispose of the blocks on failure too.
std::vector<wtidy::TemplateBlockImp*> blocks(std::initializer_list<wtidy::Algorithm> algorithmsA) {
  std::vector<wtidy::TemplateBlockImp*> result;
  for (wtidy::Algorithm algorithm : algorithmsA) result.push_back(fixtures::makeBlock(algorithm, {1, 2, 3}).release());
  return result;
}

TEST(TemplateGeneratorBaseTest, GeneratedBlocksCreateTheBioRecordAndCarryTheMetadata) {
  wtidy::IdRecordImp target;
  const unsigned char meta[] = {9, 8, 7};
  OpenGenerator::addGeneratedTemplateBlock(target, blocks({wtidy::rqm, wtidy::rqf}), fingerSample(5), meta, 3);
  const wtidy::TemplateImp* added =
      target.getTemplateByKey(wtidy::TemplateKey(wtidy::fingerprint, wtidy::fingerRightIndex, KQuint128(0, 5)));
  // ASSERT, because the lines below dereference the pointer.
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->numberOfTemplateBlocks(), 2u);
  ASSERT_EQ(added->metaDataSize(), 3u);
  // Checking the last of the three bytes shows that the metadata arrived to its full length.
  EXPECT_EQ(added->metaDataPtr()[2], 7);
}

TEST(TemplateGeneratorBaseTest, ANewAlgorithmExtendsTheSampleAndAHeldOneLeavesTheTargetUntouched) {
  wtidy::IdRecordImp target;
  OpenGenerator::addGeneratedTemplateBlock(target, blocks({wtidy::rqm}), fingerSample(5), nullptr, 0);
  // The same sample id 5 must extend the existing template to two blocks, not start a second one.
  OpenGenerator::addGeneratedTemplateBlock(target, blocks({wtidy::rqf}), fingerSample(5), nullptr, 0);
  const wtidy::TemplateKey key(wtidy::fingerprint, wtidy::fingerRightIndex, KQuint128(0, 5));
  EXPECT_EQ(target.getTemplateByKey(key)->numberOfTemplateBlocks(), 2u);

  // rpb is new but rqm is held: nothing of the call may stay behind
  const std::string text = fixtures::thrownText([&] {
    // The order counts: rpb comes first and could already be added when rqm collides, so this call
    // shows whether a partial addition is undone.
    OpenGenerator::addGeneratedTemplateBlock(target, blocks({wtidy::rpb, wtidy::rqm}), fingerSample(5), nullptr, 0);
  });
  EXPECT_NE(text.find(addFailedC), std::string::npos) << text;
  // The inner reason must survive inside the wrapping message.
  EXPECT_NE(text.find("Algorithm already in map"), std::string::npos) << text;
  EXPECT_EQ(target.getTemplateByKey(key)->numberOfTemplateBlocks(), 2u);
  EXPECT_FALSE(target.getTemplateByKey(key)->checkExistence(wtidy::rpb));
}

TEST(TemplateGeneratorBaseTest, AnEmptyBlockListFailsWrapped) {
  wtidy::IdRecordImp target;
  // Caught by hand rather than with thrownText, since the error code is checked as well as the
  // text.
  try {
    OpenGenerator::addGeneratedTemplateBlock(target, {}, fingerSample(1), nullptr, 0);
    FAIL() << "no exception";
  } catch (const kqxcp::Exception& e) {
    const std::string text = e.getMessage();
    EXPECT_NE(text.find(addFailedC), std::string::npos) << text;
    EXPECT_NE(text.find("All template blocks are null."), std::string::npos) << text;
    EXPECT_EQ(e.errorCode(), 0xFFFFFFFFu);
  }
  EXPECT_EQ(target.nBioRecords(), 0u);
}

TEST(TemplateGeneratorBaseTest, ANullBlockFailsAndTheOthersAreReleased) {
  wtidy::IdRecordImp target;
  std::vector<wtidy::TemplateBlockImp*> withNull = blocks({wtidy::rqm});
  // The null sits between two valid blocks, so both the one before it and the one after it have to
  // be released.
  withNull.push_back(nullptr);
  withNull.push_back(fixtures::makeBlock(wtidy::rqf, {4}).release());
  EXPECT_NE(fixtures::thrownText([&] {
              OpenGenerator::addGeneratedTemplateBlock(target, withNull, fingerSample(1), nullptr, 0);
            }).find(addFailedC),
            std::string::npos);
  EXPECT_EQ(target.nBioRecords(), 0u);  // the sanitizer build checks nothing leaked
}

}  // namespace
