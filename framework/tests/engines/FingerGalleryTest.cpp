// Finger records in a gallery kept in memory and on disk: at most four
// fingers kept in their order of preference, RqF templates trimmed through
// the finger module, and the same stages and records after a restart.
#include "ConfigFixture.h"
#include "EngineTestHelpers.h"
#include "TestFingerModule.h"
#include "framework/IdRecordImp.h"
#include "framework/IdentityMetadata.h"
#include "framework/QueryLanguage.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateMatcherMultipass.h"
#include "framework/TemplateMatcherMultipass_TemplateContainer.h"
#include "framework/UniqueMetadataContainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

namespace {

using namespace wtidy;
using fingertest::Minutia;

// Every finger is listed once, right hand first. The constructor makes a stage for each of them
// and the test offers them in this order, which is not the order of preference: all ten given, the
// right middle finger loses to the left thumb.
constexpr Instance fingersC[] = {fingerRightThumb, fingerRightIndex, fingerRightMiddle, fingerRightRing,
                                 fingerRightLittle, fingerLeftThumb,  fingerLeftIndex,   fingerLeftMiddle,
                                 fingerLeftRing,    fingerLeftLittle};

// The values depend on person and finger, so templates can be told apart. First values start at
// personA * 7 and run over five numbers, which leaves no overlap between neighbours: person 1 has
// 7 to 11, person 2 has 14 to 18.
std::vector<Minutia> minutiaeOf(KQuint64 personA, Instance fingerA) {
  std::vector<Minutia> minutiae;
  for (unsigned i = 0; i < 5; ++i) {
    minutiae.push_back({static_cast<unsigned char>(personA * 7 + i), static_cast<unsigned char>(fingerA + i),
                        static_cast<unsigned char>(i * 40)});
  }
  return minutiae;
}

// A record with an RqF template of five minutiae for each finger given.
std::unique_ptr<IdRecordImp> fingerRecord(KQuint64 personA, const std::vector<Instance>& fingersA) {
  auto record = std::make_unique<IdRecordImp>();
  // fingersOf builds the same key again from the person number, and the test destroys person 3 as
  // (3, 1003), so the offset of 1000 must stay the same in all three places.
  record->setIdRecordKey(IdRecordKey(personA, personA + 1000));
  for (Instance finger : fingersA) {
    const fingertest::Bytes bytes = fingertest::rqfTemplate(minutiaeOf(personA, finger), false);
    std::unique_ptr<TemplateBlockImp> block(TemplateBlockImp::createTemplateBlock(rqf));
    // Only the second pair, the gallery form, is filled; the probe form stays empty. fingersOf
    // later reads the count back through galleryDataPtr.
    block->setData(nullptr, 0, bytes.data(), static_cast<unsigned>(bytes.size()), false);
    // release() ends the unique_ptr's ownership, so block must not be used after this call. The
    // sample id joins finger and person and is therefore unique across the gallery, which lets
    // stagesOf show that ids survive a restart.
    record->addTemplateBlock(block.release(), fingerprint, finger, KQuint128(finger, personA));
  }
  return record;
}

std::string fingerTriple(const char* elementA, Instance fingerA) {
  return std::string("<") + elementA + " modality=\"fingerprint\" instance=\"" + Types::instance2Text(fingerA) +
         "\" algorithm=\"rqf\"/>";
}

class FingerGallery {
 public:
  // Both files must be written before the configuration is made, because its text names their
  // paths. maxMinutiaeA becomes the trimming limit for gallery templates; the test passes 3
  // against templates of five.
  explicit FingerGallery(int maxMinutiaeA) {
    std::string memory;
    std::string disk;
    // All ten fingers get a stage in memory and on disk, so a finger absent from the results was
    // left out by choice and not for want of a stage.
    for (Instance finger : fingersC) {
      memory += fingerTriple("memory", finger);
      disk += fingerTriple("disk", finger);
    }
    const std::string storage = dir.path("storage.xml");
    platform::testsupport::writeFile(storage, "<s><storage id=\"fingers\" reserveNumberOfTemplates=\"100\" "
                                              "reserveNumberOfReloadedTemplates=\"100\" folder=\"" +
                                                  dir.path("gallery") + "\">" + memory +
                                                  "<harddisk id=\"fingerStore\" sizes=\"1024\">" + disk +
                                                  "</harddisk></storage></s>");
    platform::testsupport::writeFile(dir.path("identity.txt"), gallerytest::identityMappingText());
    config = std::make_unique<gallerytest::ScopedConfiguration>(
        "[MAX_TEMPLATE_SIZE]\nQueryLanguage=36\nStringIdentifierData=8\n"
        "[TEMPLATE_MATCHING_MULTIPASS]\nmaxNumberOfParallelProbes=2\nforce4FingersToWatchlist=true\n"
        "faceScoreMappingMode=noMapping\nfaceScoreSize=3\nfingerprintScoreSize=3\nirisScoreSize=3\n"
        "maxMemoryChunkSize=65536\nloadingCacheSize=1\nTemplateStorageXml=" +
        storage +
        "\n[FID_DATA_CACHING]\ncacheBufferSize=65536\nenableCachingForSelectedCases=false\n"
        "[FID_DATA_LOGGING]\nenableAnalysis=false\nminIndex=0\nmaxIndex=-1\nintensityLevel=0\n"
        "[IRIS]\nscoreMappingFile=" + dir.path("identity.txt") + "\n" +
        enginetest::fingerDecoratorKeys("RqfMaxMinutiaCountForGallery=" + std::to_string(maxMinutiaeA) + "\n",
                                        "rqf=80\n"));
    QueryLanguage::setAttributeSize(3);
  }

  // Each call builds a new matcher over the same storage description and folder. With recoverA
  // false it starts the gallery, with true it takes up what an earlier matcher left on disk.
  std::unique_ptr<wtcva::TemplateMatcherMultipass> open(bool recoverA) const {
    auto matcher = std::make_unique<wtcva::TemplateMatcherMultipass>();
    matcher->init(nullptr, "fingers", 0, recoverA);
    return matcher;
  }

  // Members are destroyed in reverse order, so the directory outlives the configuration that
  // points into it. testModule is constructed before the constructor body runs and is thus in
  // place when the configuration is created.
  platform::testsupport::TempDir dir;
  std::unique_ptr<gallerytest::ScopedConfiguration> config;
  fingertest::ScopedFingerModule testModule;
};

// Per memory stage: (finger, person, sample id, minutia count of the stored template).
using StageView = std::vector<std::tuple<Instance, KQuint64, KQuint128, unsigned>>;

StageView stagesOf(wtcva::TemplateMatcherMultipass& matcherA) {
  StageView view;
  for (const auto& [triple, stage] : matcherA.getTemplateContainer()->memoryStages()) {
    for (const wtcva::GalleryEntry& entry : *stage->getGalleryEntries().entries) {
      // The minutia count is a little-endian 16-bit number in bytes 2 and 3 of the template: bytes
      // 3 and 0 give 3, bytes 44 and 1 would give 300.
      view.emplace_back(triple.instance, entry.metadataPtr->key().personId(), entry.sampleId,
                        entry.dataPtr[2] | (entry.dataPtr[3] << 8));
    }
  }
  // Sorting by finger, person, sample id and count makes two views comparable whatever order the
  // stages and entries were filled in.
  std::sort(view.begin(), view.end());
  return view;
}

// The fingers of a record the gallery gives back, with their minutia counts.
std::vector<std::pair<Instance, unsigned>> fingersOf(wtcva::TemplateMatcherMultipass& matcherA, KQuint64 personA) {
  // The caller owns the returned record, so the unique_ptr deletes it. The record must exist,
  // since it is used without a null check; the test therefore skips person 3 after the restart.
  std::unique_ptr<IdRecordImp> record(matcherA.getIdRecord(IdRecordKey(personA, personA + 1000), false));
  std::vector<std::pair<Instance, unsigned>> fingers;
  for (const TemplateKey& key : record->getTemplateKeys(fingerprint, anyInstance)) {
    const TemplateBlockImp* block = record->getTemplateBlock(key, rqf, false);
    fingers.emplace_back(key.instance, block->galleryDataPtr()[2] | (block->galleryDataPtr()[3] << 8));
  }
  // Pairs are sorted by the finger's enum value, so the expected lists in the test have to be
  // written in that order too.
  std::sort(fingers.begin(), fingers.end());
  return fingers;
}

}  // namespace

TEST(FingerGallery, FourPreferredFingersTrimmedAndTheSameAfterARestart) {
  FingerGallery setup(3);
  const std::vector<Instance> all(std::begin(fingersC), std::end(fingersC));
  std::vector<Instance> noRightIndex = all;
  noRightIndex.erase(std::find(noRightIndex.begin(), noRightIndex.end(), fingerRightIndex));
  struct Case {
    KQuint64 person;
    std::vector<Instance> fingers;
    std::vector<std::pair<Instance, unsigned>> kept;
  };
  // Person 1 offers all ten and keeps both thumbs and both index fingers. Person 2 lacks the right
  // index, and the right middle takes its place. Person 3 has just two fingers and keeps both,
  // little preferred as they are.
  const std::vector<Case> cases = {
      {1, all, {{fingerRightThumb, 3}, {fingerRightIndex, 3}, {fingerLeftThumb, 3}, {fingerLeftIndex, 3}}},
      {2, noRightIndex, {{fingerRightThumb, 3}, {fingerRightMiddle, 3}, {fingerLeftThumb, 3}, {fingerLeftIndex, 3}}},
      {3, {fingerLeftLittle, fingerRightRing}, {{fingerRightRing, 3}, {fingerLeftLittle, 3}}},
  };
  StageView before;
  {
    // The block ends the first matcher's life before the second opens the same folder, which is
    // what makes this a restart.
    auto matcher = setup.open(false);
    // The temporary record dies at the end of the statement, so the later checks also show that
    // the gallery does not depend on it.
    for (const Case& c : cases) matcher->addIdRecord(fingerRecord(c.person, c.fingers).get(), nullptr, false);
    for (const Case& c : cases) EXPECT_EQ(fingersOf(*matcher, c.person), c.kept) << c.person;
    before = stagesOf(*matcher);
    // Four fingers each for persons 1 and 2 and two for person 3: 4 + 4 + 2 = 10.
    EXPECT_EQ(before.size(), 10u);
    // The view was taken before this removal, so person 3's two entries are cut from it below and
    // eight remain. The reopened gallery must match those, which shows that a removal lasts as
    // well.
    EXPECT_TRUE(matcher->destroyIdRecord(IdRecordKey(3, 1003)));
  }
  auto matcher = setup.open(true);
  before.erase(std::remove_if(before.begin(), before.end(), [](const auto& entryA) { return std::get<1>(entryA) == 3; }),
               before.end());
  EXPECT_EQ(stagesOf(*matcher), before);
  for (const Case& c : cases) {
    if (c.person != 3) {
      EXPECT_EQ(fingersOf(*matcher, c.person), c.kept) << c.person;
    }
  }
  EXPECT_EQ(matcher->numberOfIdRecords(), 2u);
}
