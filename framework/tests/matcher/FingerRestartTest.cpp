// A finger gallery kept in memory stages and on disk, rqm scored by the test
// finger module and rqf by the RqF matcher on real templates: identification
// gives the same candidates, scores and order after the process restarts on
// the stored gallery.
#include "Failures.h"
#include "GalleryFixture.h"
#include "engines/TestFingerModule.h"
#include "framework/IdRecordImp.h"
#include "framework/IdentityMetadata.h"
#include "framework/IdentityResultContainer.h"
#include "framework/ResultTree.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateMatcherMultipass.h"
#include "framework/TemplateMatcherMultipass_TemplateContainer.h"
#include "framework/UniqueMetadataContainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <tuple>

namespace {

using namespace wtidy;
using fingertest::Minutia;
using wtcva::TemplateMatcherMultipass;

// Builds a synthetic two-finger gallery, ranks a fixed set of probes against it, then opens a
// second matcher on the same folder with recovery and expects equal rankings and stage contents.
// Minutiae come from generators seeded by person and finger, so gallery records and probes are
// rebuilt on demand instead of being kept. FingerDiskGallery writes the configuration files and
// owns the folder that both matchers use in turn. The first matcher is destroyed before the second
// opens, which stands for the restart within one process.
constexpr Instance restartFingersC[] = {fingerRightIndex, fingerRightMiddle};
constexpr unsigned restartMinutiaeC = 20;
// Must stay at 8 or above, because minutiaeOf takes up to eight entries from the front of the
// pool.
constexpr unsigned restartPoolC = 10;
// The middle finger's rqf templates are kept on disk only: its final pass
// searches the slot's reload stage.
constexpr BioMetricTriple reloadedC{fingerprint, fingerRightMiddle, rqf};

std::string tripleXml(const char* elementA, Instance fingerA, Algorithm algorithmA) {
  return std::string("<") + elementA + " modality=\"fingerprint\" instance=\"" + Types::instance2Text(fingerA) +
         "\" algorithm=\"" + Types::algorithm2Text(algorithmA) + "\"/>";
}

// The same list goes into the maximum and the minimum length, so the two never differ for a stage.
std::string restartStageXml(Instance fingerA, Algorithm algorithmA, bool filterA, const char* lengthsA) {
  return "<stage modality=\"fingerprint\" instance=\"" + Types::instance2Text(fingerA) + "\" algorithm=\"" +
         Types::algorithm2Text(algorithmA) + "\" filterScore=\"" + (filterA ? "true" : "false") +
         "\" globalWeight=\"1\" resultLengthMax=\"" + lengthsA + "\" resultLengthMin=\"" + lengthsA +
         "\" nThreads=\"3\" resultLengthLocalPercent=\"0\" resultLengthGlobalPercent=\"0\" "
         "useNormalization=\"false\" isRequired=\"true\"/>";
}

// Minutiae every probe carries; a gallery finger shares up to eight of them.
std::vector<Minutia> pool() {
  // The constant seed makes each call return the same pool, so gallery fingers and probes share
  // minutiae without sharing state.
  std::mt19937_64 random(20261217);
  std::vector<Minutia> minutiae;
  for (unsigned m = 0; m < restartPoolC; ++m) {
    // Braces evaluate their elements left to right, so the three draws land in a fixed order. Each
    // cast keeps the low eight bits of a draw.
    minutiae.push_back({static_cast<unsigned char>(random()), static_cast<unsigned char>(random()),
                        static_cast<unsigned char>(random())});
  }
  return minutiae;
}

// A person's finger: its own minutiae, the same on every run, then its share of the pool.
std::vector<Minutia> minutiaeOf(KQuint64 personA, unsigned fingerA) {
  // With fingerA 0 or 1 every person and finger gets its own seed: person 17 uses 125 and 126,
  // person 18 starts at 127.
  std::mt19937_64 random(personA * 2 + fingerA + 91);
  std::vector<Minutia> minutiae;
  for (unsigned m = 0; m < restartMinutiaeC; ++m) {
    minutiae.push_back({static_cast<unsigned char>(random()), static_cast<unsigned char>(random()),
                        static_cast<unsigned char>(random())});
  }
  const std::vector<Minutia> shared = pool();
  // The share depends on person and finger: for person 17 it is 119 % 9 = 2 on finger 0 and 122 %
  // 9 = 5 on finger 1, giving 22 and 25 minutiae. It has to follow the finger's own minutiae,
  // since probeOf cuts the list from the end.
  minutiae.insert(minutiae.end(), shared.begin(), shared.begin() + (personA * 7 + fingerA * 3) % 9);
  return minutiae;
}

// The transaction id differs from the person id, so a ranking that mixed up the two would not
// compare equal.
IdRecordKey restartKeyOf(KQuint64 personA) { return IdRecordKey(personA, personA + 5000); }

void addBlock(IdRecordImp& recordA, Algorithm algorithmA, const std::vector<Minutia>& minutiaeA, Instance fingerA,
              KQuint128 sampleA) {
  // Every algorithm other than rqm gets an rqf template, so a third algorithm would need its own
  // branch here.
  const fingertest::Bytes bytes = algorithmA == rqm ? fingertest::syntheticTemplate("RM", minutiaeA)
                                                    : fingertest::rqfTemplate(minutiaeA, false);
  std::unique_ptr<TemplateBlockImp> block(TemplateBlockImp::createTemplateBlock(algorithmA));
  const auto size = static_cast<unsigned>(bytes.size());
  block->setData(bytes.data(), size, bytes.data(), size, false);
  // release() gives up ownership with the call; the block must not be used or deleted here
  // afterwards.
  recordA.addTemplateBlock(block.release(), fingerprint, fingerA, sampleA);
}

// Both fingers with their rqm and rqf templates.
std::unique_ptr<IdRecordImp> restartPersonRecord(KQuint64 personA) {
  auto record = std::make_unique<IdRecordImp>();
  record->setIdRecordKey(restartKeyOf(personA));
  for (unsigned f = 0; f < 2; ++f) {
    for (Algorithm algorithm : {rqm, rqf}) {
      // Both algorithms of a finger are built from the same minutiae and carry the same sample id,
      // (17, 2) for person 17's middle finger.
      addBlock(*record, algorithm, minutiaeOf(personA, f), restartFingersC[f], KQuint128(personA, f + 1));
    }
  }
  return record;
}

// Of each finger the mate's first countsA minutiae and the whole pool, as
// rqm templates; a finger with count 0 is left out.
std::unique_ptr<IdRecordImp> probeOf(KQuint64 mateA, const std::vector<unsigned>& countsA) {
  auto probe = std::make_unique<IdRecordImp>();
  // The offset keeps probe ids apart from the gallery's, which count up from 0.
  probe->setIdRecordKey(IdRecordKey(900000000 + mateA, 1));
  const std::vector<Minutia> shared = pool();
  for (unsigned f = 0; f < 2; ++f) {
    if (countsA[f] == 0) continue;
    std::vector<Minutia> minutiae = minutiaeOf(mateA, f);
    // Counts up to 20 keep only the finger's own minutiae and drop its pool share, so the whole
    // pool can be added without duplicates. For mate 17 with count 12 the probe finger has 12 + 10
    // = 22 minutiae.
    minutiae.resize(countsA[f]);
    minutiae.insert(minutiae.end(), shared.begin(), shared.end());
    addBlock(*probe, rqm, minutiae, restartFingersC[f], KQuint128(0, f + 1));
  }
  return probe;
}

// Two rqm filter passes, then two rqf passes; rqm and the index finger's
// rqf in memory and on disk, the middle finger's rqf on disk only.
class FingerDiskGallery {
 public:
  // The XML and mapping files are written before the configuration that names their paths is
  // created. capacityA reserves room for both the stored and the reloaded templates.
  explicit FingerDiskGallery(unsigned capacityA) {
    const std::string xml = files.path("multipass.xml");
    // Both rqm filter stages precede the rqf stages. The final lists "10,5" correspond to the ten
    // and five candidates the test expects for two-finger and one-finger probes.
    platform::testsupport::writeFile(
        xml, "<config><multipass id=\"fingers\"><common processing=\"sequential\"/>" +
                 restartStageXml(fingerRightIndex, rqm, true, "60,40") + restartStageXml(fingerRightMiddle, rqm, true, "60,40") +
                 restartStageXml(fingerRightIndex, rqf, false, "10,5") + restartStageXml(fingerRightMiddle, rqf, false, "10,5") +
                 "</multipass></config>");
    std::string memory;
    std::string disk;
    for (Instance finger : restartFingersC) {
      for (Algorithm algorithm : {rqm, rqf}) {
        // Leaving this one triple out of the memory list gives three memory triples against four
        // on disk, and makes the final middle-finger pass depend on reloading.
        if (BioMetricTriple{fingerprint, finger, algorithm} != reloadedC) {
          memory += tripleXml("memory", finger, algorithm);
        }
        disk += tripleXml("disk", finger, algorithm);
      }
    }
    const std::string storage = files.path("storage.xml");
    platform::testsupport::writeFile(
        storage, "<storages><storage id=\"fingerGallery\" reserveNumberOfTemplates=\"" + std::to_string(capacityA) +
                     "\" reserveNumberOfReloadedTemplates=\"" + std::to_string(capacityA) + "\" folder=\"" +
                     folder() + "\">" + memory + "<harddisk id=\"fingerStore\" sizes=\"2048\">" + disk +
                     "</harddisk></storage></storages>");
    const std::string mapping = files.path("identity.txt");
    platform::testsupport::writeFile(mapping, "0 0 1\n1000 1000 1\n");
    configuration = std::make_unique<gallerytest::GalleryConfiguration>(
        60, 16, 8,
        "XmlFile=" + xml + "\nTemplateStorageXml=" + storage +
            "\nfingerprintScoreSize=8\nuseThreadAffinity=false\nmaxAlgorithmMatchCount=10\nmaxRqfMatchCount=10\n"
            "maxRqf360MatchCount=10\nmaxRqfiMatchCount=10\nmaxRqmMatchCount=10\nmaxMemoryChunkSize=1048576\n"
            "loadingCacheSize=1\nRqF_logFarScoreMappingFile=" + mapping + "\nRqF360_logFarScoreMappingFile=" +
            mapping +
            "\nrqfUseAngleEstimation=false\ndefaultAngleTolerance=30\nangleConfidenceThreshold=7\n"
            "fingerDisplaceMentSetting=5\nfvaImprovedMatching=true\n"
            "[FID_DATA_LOGGING]\nenableAnalysis=false\nminIndex=0\nmaxIndex=-1\nintensityLevel=0\n"
            "[MATCHING_DECORATOR_DEFINITION]\nRqfMaxMinutiaCountForProbe=64\n"
            "rpb=fingerRightIndex,fingerRightMiddle\nrpv=fingerRightIndex,fingerRightMiddle\n"
            "rqv=fingerRightIndex,fingerRightMiddle\nfva=fingerRightIndex\n"
            "useRpbClassifierAsMissingMask=false\nRpbClassifierAsMissingMaskConfidence=0.5\n"
            "[MATCHING_DECORATOR_SIZE]\nrqm=112\nrqf=400\nrpb=8\nrpv=16\nrqv=16\nfva=16\n"
            "[TEMPLATE_MATCHING]\nFingerRpbClassifyThreshold=0.25\n");
  }
  std::string folder() const { return files.path("gallery"); }

  // Pass false to start a new gallery and true to continue from the stored one. Both calls use the
  // same folder, so the earlier matcher should be gone before the next is opened.
  std::unique_ptr<TemplateMatcherMultipass> open(bool recoverA) const {
    auto matcher = std::make_unique<TemplateMatcherMultipass>();
    // The ids here and in the next call must match the storage and multipass ids written by the
    // constructor.
    matcher->init(nullptr, "fingerGallery", 0, recoverA);
    matcher->addMatchingPipeline("fingers");
    return matcher;
  }

  // Declared first, so it exists before the other members and is destroyed after them.
  platform::testsupport::TempDir files;
  std::unique_ptr<gallerytest::GalleryConfiguration> configuration;
  fingertest::ScopedFingerModule testModule;
};

// counts holds one entry per finger in the order of restartFingersC and needs both, because
// probeOf and labelOf index 0 and 1 unchecked.
struct Probe {
  KQuint64 mate;
  std::vector<unsigned> counts;
};

std::string labelOf(const Probe& probeA) {
  return "mate " + std::to_string(probeA.mate) + ", minutiae " + std::to_string(probeA.counts[0]) + "/" +
         std::to_string(probeA.counts[1]);
}

using RestartRanking = std::vector<std::tuple<KQuint64, KQuint64, float>>;

// The ranking of a probe on slot 0, and the number of records its final
// pass over the reload stage scored.
std::pair<RestartRanking, std::size_t> restartIdentify(TemplateMatcherMultipass& matcherA, const Probe& probeA) {
  const auto probe = probeOf(probeA.mate, probeA.counts);
  ResultTreeList results;
  // An exception is turned into text and reported without ending the test; the ranking may then be
  // empty, which the caller has to check before reading its front.
  EXPECT_EQ(gallerytest::failureOf([&] { matcherA.identifyTransaction(probe.get(), 0, results, nullptr); }),
            "no exception")
      << labelOf(probeA);
  RestartRanking ranking;
  for (unsigned i = 0; i < results.size(); ++i) {
    ranking.emplace_back(results[i].personId(), results[i].transactionId(), results[i].getScore());
  }
  // The key selects the raw score of the middle finger's rqf pass among the scores a result holds.
  const KQuint64 hash = IdentityResult::calculateHashKey(reloadedC.modality, reloadedC.instance, reloadedC.algorithm);
  std::size_t reloadScored = 0;
  // The container index must be the slot given to identifyTransaction, 0 in both places.
  for (IdentityResult* result : matcherA.getUniqueMetadataContainer()->getResultContainer(0).results()) {
    // A negative raw score counts as not scored by this pass.
    reloadScored += result->getRawScore(hash) >= 0.0f ? 1 : 0;
  }
  return {ranking, reloadScored};
}

// The memory stages' entries: triple, person, sample id and stored bytes.
using StageView = std::vector<std::tuple<BioMetricTriple, KQuint64, KQuint128, std::string>>;

StageView stagesOf(TemplateMatcherMultipass& matcherA) {
  StageView view;
  for (const auto& [triple, stage] : matcherA.getTemplateContainer()->memoryStages()) {
    const wtcva::GalleryEntryData data = stage->getGalleryEntries();
    for (const wtcva::GalleryEntry& entry : *data.entries) {
      // The bytes are copied into a string because the view is compared after the matcher that
      // owned them is gone.
      view.emplace_back(triple, entry.metadataPtr->key().personId(), entry.sampleId,
                        std::string(reinterpret_cast<const char*>(entry.dataPtr), data.dataSize));
    }
  }
  // Sorting removes the entry order from the comparison, so recovery may refill a stage in another
  // order but not with other content.
  std::sort(view.begin(), view.end());
  return view;
}

}  // namespace

// Two-finger and one-finger probes through filter and final passes over
// memory stages that recovery refills and a reload stage read from disk.
// CORVANA_FINGER_RESTART_RECORDS sets the gallery size (default 1,000).
TEST(FingerGalleryRestart, IdentificationResultsAreIdenticalAfterARestart) {
  const unsigned records = gallerytest::recordsFromEnvironment("CORVANA_FINGER_RESTART_RECORDS", 1000);
  ASSERT_GE(records, 4u);
  FingerDiskGallery setup(records + 10);
  // With 1,000 records the mates are 0, 17, 500, 999, 3, 333, 5 and 998: four probes with both
  // fingers, two with the index finger only and two with the middle finger only.
  const std::vector<Probe> probes = {
      {0, {20, 20}}, {17, {12, 8}}, {records / 2, {20, 20}}, {records - 1, {9, 14}},
      {3, {20, 0}},  {records / 3, {15, 0}}, {5, {0, 20}}, {records - 2, {0, 12}},
  };
  std::vector<std::pair<RestartRanking, std::size_t>> before;
  StageView stored;
  {
    // The matcher lives only in this block; before and stored are declared outside it to survive
    // the restart.
    auto matcher = setup.open(false);
    for (KQuint64 p = 0; p < records; ++p) matcher->addIdRecord(restartPersonRecord(p).get(), nullptr, false);
    for (const Probe& probe : probes) before.push_back(restartIdentify(*matcher, probe));
    stored = stagesOf(*matcher);
    EXPECT_EQ(matcher->numberOfTemplates(fingerprint, fingerRightIndex, rqf), records);
    // Zero here confirms that the triple has no memory stage, so its scores below can only come
    // from reloaded templates.
    EXPECT_EQ(matcher->numberOfTemplates(reloadedC.modality, reloadedC.instance, reloadedC.algorithm), 0u);
  }
  for (std::size_t i = 0; i < probes.size(); ++i) {
    const RestartRanking& ranking = before[i].first;
    // Has to stop the test on an empty ranking, since front() on an empty vector is undefined.
    ASSERT_FALSE(ranking.empty()) << labelOf(probes[i]);
    EXPECT_EQ(std::get<0>(ranking.front()), probes[i].mate) << labelOf(probes[i]);
    // Two fingers keep ten, one finger five; the middle finger's final
    // pass scored each of them from the reload stage.
    const bool twoFingers = probes[i].counts[0] != 0 && probes[i].counts[1] != 0;
    EXPECT_EQ(ranking.size(), twoFingers ? 10u : 5u) << labelOf(probes[i]);
    // A probe with counts 12 and 8 must have all ten of its candidates scored there, one with 15
    // and 0 none.
    EXPECT_EQ(before[i].second, probes[i].counts[1] != 0 ? ranking.size() : 0u) << labelOf(probes[i]);
  }

  // Nothing is enrolled into this matcher, so whatever it finds comes from the stored folder.
  auto matcher = setup.open(true);
  EXPECT_EQ(matcher->numberOfIdRecords(), records);
  EXPECT_EQ(stagesOf(*matcher), stored);
  for (std::size_t i = 0; i < probes.size(); ++i) {
    // Compares ids, order, the reload count and the scores as exact floats, with no tolerance.
    EXPECT_EQ(restartIdentify(*matcher, probes[i]), before[i]) << labelOf(probes[i]);
  }
  // Slot 0 is the one the searches used. The last probe has only the middle finger, so its search
  // filled this stage, and the checks below show that it was emptied again.
  const wtcva::ReloadStagesStruct& reload =
      matcher->getTemplateContainer()->containerThreadStruct(0).reloadStagesM.at(reloadedC);
  EXPECT_FALSE(reload.loaded);
  EXPECT_EQ(reload.reloadStage->numberOfTemplates(), 0u);
}
