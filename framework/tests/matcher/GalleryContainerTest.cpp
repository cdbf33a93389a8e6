// The gallery kept in memory stages and on disk: restart and recovery,
// searches through reload stages, rollback of failed enrolments and
// removals, and crash safety with processes killed while enrolling.
#include "Failures.h"
#include "GalleryFixture.h"
#include "IrisCodes.h"
#include "core/Exception.h"
#include "framework/FIDFile.h"
#include "framework/FileManager.h"
#include "framework/IdRecordImp.h"
#include "framework/IdentityMetadata.h"
#include "framework/MultipassFileIO.h"
#include "framework/ResultTree.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateBlockIrisDecorator.h"
#include "framework/TemplateImp.h"
#include "framework/TemplateMatcherMultipass.h"
#include "framework/TemplateMatcherMultipass_Stage_MemManager.h"
#include "framework/TemplateMatcherMultipass_TemplateContainer.h"
#include "framework/UniqueMetadataContainer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace {

using namespace wtidy;
using gallerytest::IrisCode;
using wtcva::TemplateMatcherMultipass;
using wtcva::TemplateMatcherMultipass_TemplateContainer;

constexpr BioMetricTriple leftC{iris, irisLeft, cldIrisHalvekSdk};
constexpr BioMetricTriple rightC{iris, irisRight, cldIrisHalvekSdk};

unsigned thrownCode(const std::function<void()>& callA) {
  try {
    callA();
  } catch (const kqxcp::Exception& e) {
    return e.errorCode();
  }
  return 0;
}

// The code of one eye of a person: the same for every run.
IrisCode codeOf(KQuint64 personA, Instance eyeA) {
  std::mt19937_64 random(personA * 2 + (eyeA == irisRight ? 1 : 0) + 77);
  return gallerytest::randomIrisCode(random);
}

void addEye(IdRecordImp& recordA, Instance eyeA, const IrisCode& codeA, KQuint128 sampleA) {
  std::unique_ptr<TemplateBlockImp> plain(TemplateBlockImp::createTemplateBlock(cldIrisHalvekSdk));
  const auto size = static_cast<unsigned>(codeA.size());
  plain->setData(codeA.data(), size, codeA.data(), size, false);
  std::unique_ptr<TemplateBlockImp> stored(TemplateBlockIrisDecorator(plain.get(), false).transformIrisCode());
  recordA.addTemplateBlock(stored.release(), iris, eyeA, sampleA);
}

IdRecordKey keyOf(KQuint64 personA) { return IdRecordKey(personA, personA + 500000); }

// A person's record: both eyes, their codes following from the person id.
std::unique_ptr<IdRecordImp> personRecord(KQuint64 personA, bool rightA = true) {
  auto record = std::make_unique<IdRecordImp>();
  record->setIdRecordKey(keyOf(personA));
  addEye(*record, irisLeft, codeOf(personA, irisLeft), KQuint128(1, personA));
  if (rightA) addEye(*record, irisRight, codeOf(personA, irisRight), KQuint128(2, personA));
  return record;
}

std::string stageXml(Instance eyeA, int lengthA) {
  return "<stage modality=\"iris\" instance=\"" + Types::instance2Text(eyeA) +
         "\" algorithm=\"cldIrisHalvekSdk\" filterScore=\"true\" globalWeight=\"1\" resultLengthMax=\"" +
         std::to_string(lengthA) + "\" resultLengthMin=\"" + std::to_string(lengthA) +
         "\" nThreads=\"2\" resultLengthLocalPercent=\"0\" resultLengthGlobalPercent=\"0\" "
         "useNormalization=\"false\" isRequired=\"true\"/>";
}

// Left eye in memory and on disk; the right eye on disk only, or in memory
// as well. Both eyes share the storage "irisStore".
class DiskGallery {
 public:
  explicit DiskGallery(unsigned capacityA, bool rightInMemoryA = false, int cacheSizeA = 1) {
    const std::string xml = files.path("multipass.xml");
    const std::string storage = files.path("storage.xml");
    platform::testsupport::writeFile(xml, "<c><multipass id=\"eyes\"><common processing=\"sequential\"/>" +
                                              stageXml(irisLeft, 20) + stageXml(irisRight, 8) +
                                              "</multipass></c>");
    const std::string left = "<memory modality=\"iris\" instance=\"irisLeft\" algorithm=\"cldIrisHalvekSdk\"/>";
    const std::string right =
        rightInMemoryA ? "<memory modality=\"iris\" instance=\"irisRight\" algorithm=\"cldIrisHalvekSdk\"/>" : "";
    platform::testsupport::writeFile(
        storage, "<storages><storage id=\"irisGallery\" reserveNumberOfTemplates=\"" + std::to_string(capacityA) +
                     "\" reserveNumberOfReloadedTemplates=\"" + std::to_string(capacityA) + "\" folder=\"" +
                     folder() + "\">" + left + right +
                     "<harddisk id=\"irisStore\" sizes=\"1024, 1600\">"
                     "<disk modality=\"iris\" instance=\"irisLeft\" algorithm=\"cldIrisHalvekSdk\"/>"
                     "<disk modality=\"iris\" instance=\"irisRight\" algorithm=\"cldIrisHalvekSdk\"/>"
                     "</harddisk></storage></storages>");
    gallery = std::make_unique<gallerytest::GalleryConfiguration>(
        60, 16, 8,
        "XmlFile=" + xml + "\nTemplateStorageXml=" + storage +
            "\nuseThreadAffinity=false\nmaxAlgorithmMatchCount=10\nmaxMemoryChunkSize=1048576\nloadingCacheSize=" +
            std::to_string(cacheSizeA) +
            "\n[FID_DATA_LOGGING]\nenableAnalysis=false\nminIndex=0\nmaxIndex=-1\nintensityLevel=0\n");
  }
  std::string folder() const { return files.path("gallery"); }

  std::unique_ptr<TemplateMatcherMultipass> open(bool recoverA, bool pipelineA = true) const {
    auto matcher = std::make_unique<TemplateMatcherMultipass>();
    matcher->init(nullptr, "irisGallery", 0, recoverA);
    if (pipelineA) matcher->addMatchingPipeline("eyes");
    return matcher;
  }

  platform::testsupport::TempDir files;
  std::unique_ptr<gallerytest::GalleryConfiguration> gallery;
};

using Ranking = std::vector<std::tuple<KQuint64, KQuint64, float>>;

Ranking containerIdentify(TemplateMatcherMultipass& matcherA, KQuint64 personA) {
  std::mt19937_64 random(personA);
  IdRecordImp probe;
  probe.setIdRecordKey(IdRecordKey(900000000 + personA, 1));
  addEye(probe, irisLeft, gallerytest::flipValidBits(codeOf(personA, irisLeft), random, 150), KQuint128(1, 0));
  addEye(probe, irisRight, gallerytest::flipValidBits(codeOf(personA, irisRight), random, 150), KQuint128(2, 0));
  ResultTreeList results;
  matcherA.identifyTransaction(&probe, 0, results, nullptr);
  Ranking ranking;
  for (unsigned i = 0; i < results.size(); ++i) {
    ranking.emplace_back(results[i].personId(), results[i].transactionId(), results[i].getScore());
  }
  return ranking;
}

// A record as the gallery gives it back: per iris template its eye, sample
// id and gallery bytes.
std::string serialised(const IdRecordImp& recordA) {
  std::ostringstream out;
  for (const TemplateKey& key : recordA.getTemplateKeys(iris, anyInstance)) {
    const TemplateBlockImp* block = recordA.getTemplateBlock(key, cldIrisHalvekSdk, false);
    out << key.instance << "/" << key.sampleId.high << "/" << key.sampleId.low << ":";
    if (block != nullptr) out.write(reinterpret_cast<const char*>(block->galleryDataPtr()), block->gallerySize());
    out << ";";
  }
  return out.str();
}

// Everything a caller can see of a gallery: its records as the storages and
// stages give them back, the memory stages' entries, the metadata keys and
// the master checksum.
struct Snapshot {
  std::vector<std::string> records;
  std::vector<std::tuple<BioMetricTriple, KQuint64, KQuint64, KQuint128, std::string>> entries;
  unsigned checksum = 0;
  bool operator==(const Snapshot&) const = default;
};

// Names the part of two snapshots that differs; empty when they agree.
std::string difference(const Snapshot& aA, const Snapshot& bA) {
  std::string parts;
  if (aA.records != bA.records) {
    parts += "records (" + std::to_string(aA.records.size()) + "/" + std::to_string(bA.records.size()) + ") ";
  }
  if (aA.entries != bA.entries) {
    parts += "stage entries (" + std::to_string(aA.entries.size()) + "/" + std::to_string(bA.entries.size()) + ") ";
  }
  if (aA.checksum != bA.checksum) {
    parts += "checksum (" + std::to_string(aA.checksum) + "/" + std::to_string(bA.checksum) + ")";
  }
  return parts;
}

Snapshot snapshotOf(TemplateMatcherMultipass& matcherA) {
  Snapshot snapshot;
  std::vector<IdRecordKey> keys;
  for (const IdentityMetadata* metadata : matcherA.getUniqueMetadataContainer()->getInternalMetadataVector()) {
    keys.push_back(metadata->key());
  }
  std::sort(keys.begin(), keys.end());
  for (const IdRecordKey& key : keys) {
    std::unique_ptr<IdRecordImp> record(matcherA.getIdRecord(key, false));
    snapshot.records.push_back(serialised(*record));
  }
  for (const auto& [triple, stage] : matcherA.getTemplateContainer()->memoryStages()) {
    const wtcva::GalleryEntryData data = stage->getGalleryEntries();
    for (const wtcva::GalleryEntry& entry : *data.entries) {
      snapshot.entries.emplace_back(triple, entry.metadataPtr->key().personId(),
                                    entry.metadataPtr->key().transactionId(), entry.sampleId,
                                    std::string(reinterpret_cast<const char*>(entry.dataPtr), data.dataSize));
    }
  }
  std::sort(snapshot.entries.begin(), snapshot.entries.end());
  snapshot.checksum = matcherA.getMasterChecksum();
  return snapshot;
}

// The stage bytes of a person's code: what a memory stage holds for it.
std::string stageBytes(KQuint64 personA, Instance eyeA) {
  wtcva::TemplateMatcherMultipass_Stage_MemManager stage(iris, eyeA, cldIrisHalvekSdk, 1);
  stage.init(nullptr, 0);
  auto record = personRecord(personA);
  IdentityMetadata metadata;
  metadata.setKey(keyOf(personA));
  const TemplateKey key = record->getTemplateKeys(iris, eyeA).front();
  stage.add(record->getTemplateBlock(key, cldIrisHalvekSdk, false), &metadata, key.sampleId);
  const wtcva::GalleryEntryData data = stage.getGalleryEntries();
  return std::string(reinterpret_cast<const char*>(data.entries->front().dataPtr), data.dataSize);
}

bool storageChecksPass(const std::string& folderA) {
  MultipassFileIO storage(folderA, 10, "irisStore", {1024, 1600});
  std::string fast;
  std::string intensive;
  storage.checkStatusFast(fast, nullptr);
  storage.checkStatusIntensive(intensive, nullptr);
  EXPECT_EQ(fast.find("invalid"), std::string::npos) << fast;
  EXPECT_EQ(intensive.find("status=\"invalid\""), std::string::npos) << intensive;
  EXPECT_NE(intensive.find("invalidCount=\"0\""), std::string::npos) << intensive;
  return fast.find("invalid") == std::string::npos && intensive.find("status=\"invalid\"") == std::string::npos;
}

}  // namespace

// Identification over memory and reload stages gives the same candidates,
// scores and order after the process restarts on the stored gallery.
// CORVANA_RESTART_RECORDS sets the gallery size (default 10,000).
TEST(GalleryContainer, RestartGivesIdenticalIdentificationResults) {
  const unsigned records = gallerytest::recordsFromEnvironment("CORVANA_RESTART_RECORDS", 10000);
  DiskGallery setup(records + 10);
  std::vector<Ranking> before;
  Snapshot stored;
  const std::vector<KQuint64> probes = {0, 17, records / 2, records - 1};
  {
    auto matcher = setup.open(false);
    for (KQuint64 p = 0; p < records; ++p) matcher->addIdRecord(personRecord(p).get(), nullptr, false);
    for (KQuint64 p : probes) before.push_back(containerIdentify(*matcher, p));
    stored = snapshotOf(*matcher);
    EXPECT_EQ(matcher->numberOfTemplates(iris, irisLeft, cldIrisHalvekSdk), records);
    EXPECT_EQ(matcher->numberOfTemplates(iris, irisRight, cldIrisHalvekSdk), 0u);  // on disk only
  }
  auto matcher = setup.open(true);
  EXPECT_EQ(matcher->numberOfIdRecords(), records);
  EXPECT_EQ(matcher->numberOfTemplates(iris, irisLeft, cldIrisHalvekSdk), records);
  for (std::size_t i = 0; i < probes.size(); ++i) {
    const Ranking after = containerIdentify(*matcher, probes[i]);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(std::get<0>(after.front()), probes[i]);
    EXPECT_EQ(after, before[i]) << "probe " << probes[i];
  }
  // The right eye was searched through the slot's reload stage, which the
  // search empties again.
  TemplateMatcherMultipass_TemplateContainer& container = *matcher->getTemplateContainer();
  const wtcva::ReloadStagesStruct& reload = container.containerThreadStruct(0).reloadStagesM.at(rightC);
  EXPECT_FALSE(reload.loaded);
  EXPECT_EQ(reload.reloadStage->numberOfTemplates(), 0u);
  EXPECT_EQ(difference(snapshotOf(*matcher), stored), "");
}

// A reload stage loads the records the search selected, or all of them in
// a slot without person mask; a second request in the same search finds it
// loaded; RqFi and RqF360 triples look up the RqF gallery.
TEST(GalleryContainer, ReloadStagesLoadSelectedRecordsOncePerSearch) {
  DiskGallery setup(50);
  auto matcher = setup.open(false, false);
  for (KQuint64 p = 0; p < 30; ++p) matcher->addIdRecord(personRecord(p).get(), nullptr, false);
  TemplateMatcherMultipass_TemplateContainer& container = *matcher->getTemplateContainer();
  UniqueMetadataContainer& metadata = *matcher->getUniqueMetadataContainer();
  std::map<Algorithm, wtcva::EngineList> engines;
  TemplateMatcherMultipass_TemplateContainer::ContainerThreadStruct& slot = container.containerThreadStruct(1);

  metadata.setUsePersonMask(1, -1);  // no mask: everything
  EXPECT_EQ(container.getGalleryTemplates(rightC, 1, engines, false).entries->size(), 30u);
  EXPECT_TRUE(slot.reloadStagesM.at(rightC).loaded);
  EXPECT_TRUE(slot.reloadStagesM.at(leftC).loaded);  // the same entries hold both eyes
  container.clearPreloadedStages(1u);
  EXPECT_FALSE(slot.reloadStagesM.at(rightC).loaded);

  metadata.setUsePersonMask(1, 0);
  metadata.setUseFilterScores(1, false);
  metadata.setAllSelected(1, false);
  for (IdentityMetadata* record : metadata.getInternalMetadataVector()) {
    if (record->key().personId() % 3 == 0) record->setSelected(1, true);
  }
  const wtcva::GalleryEntryData selected = container.getGalleryTemplates(rightC, 1, engines, false);
  ASSERT_EQ(selected.entries->size(), 10u);
  for (const wtcva::GalleryEntry& entry : *selected.entries) {
    EXPECT_EQ(entry.metadataPtr->key().personId() % 3, 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry.dataPtr), selected.dataSize),
              stageBytes(entry.metadataPtr->key().personId(), irisRight));
  }
  // Loaded already: a second request does not read the storage again.
  for (IdentityMetadata* record : metadata.getInternalMetadataVector()) record->setSelected(1, true);
  EXPECT_EQ(container.getGalleryTemplates(rightC, 1, engines, false).entries->size(), 10u);
  container.clearPreloadedStages(1u);
  metadata.setAllSelected(1, false);

  EXPECT_EQ(gallerytest::failureOf([&] { container.getGalleryTemplates({face, faceFrontal, hgm}, 1, engines, false); })
                .rfind("No storage specified for " + Types::bioTriple2Text({face, faceFrontal, hgm}), 0),
            0u);
  EXPECT_EQ(container.getTemplateMatcherStage({iris, irisLeft, cldIrisHalvekSdk}, slot, engines, true),
            container.memoryStages().at(leftC).get());
}

// Removal takes the templates out of stages and storages before the key;
// the next enrolment, which may reuse the key's metadata, is never found
// under the removed person.
TEST(GalleryContainer, RemovedRecordsLeaveNoTemplateBehind) {
  DiskGallery setup(50);
  {
    auto matcher = setup.open(false);
    for (KQuint64 p = 0; p < 20; ++p) matcher->addIdRecord(personRecord(p).get(), nullptr, false);
    EXPECT_TRUE(matcher->destroyIdRecord(keyOf(5)));
    EXPECT_TRUE(matcher->destroyIdRecords(7));
    EXPECT_FALSE(matcher->destroyIdRecords(7));  // no record left
    EXPECT_FALSE(matcher->exists(keyOf(5)));
    matcher->addIdRecord(personRecord(100).get(), nullptr, false);
    for (KQuint64 removed : {5, 7}) {
      std::unique_ptr<IdRecordImp> record(matcher->getIdRecord(keyOf(removed), false));
      EXPECT_EQ(record->nBioRecords(), 0u) << removed;  // an empty record with the key
      EXPECT_EQ(record->idRecordKey(), keyOf(removed));
    }
    const Ranking found = containerIdentify(*matcher, 100);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(std::get<0>(found.front()), 100u);
    EXPECT_EQ(matcher->numberOfTemplates(iris, irisLeft, cldIrisHalvekSdk), 19u);
  }
  auto matcher = setup.open(true);
  EXPECT_EQ(matcher->numberOfIdRecords(), 19u);
  EXPECT_FALSE(matcher->exists(keyOf(5)));
  std::unique_ptr<IdRecordImp> record(matcher->getIdRecord(keyOf(100), false));
  EXPECT_EQ(serialised(*record), serialised(*personRecord(100)));
  EXPECT_TRUE(storageChecksPass(setup.folder()));
}

// Enrolment steps that fail leave the gallery exactly as before: a key
// already enrolled, a template a memory stage refuses (after the other
// stage took one), and every file write of an enrolment (storage data, id
// and metadata files), for a new record and for a merge into a stored one.
TEST(GalleryContainer, FailedEnrolmentsLeaveTheGalleryAsItWas) {
  DiskGallery setup(50, true);
  auto matcher = setup.open(false, false);
  for (KQuint64 p = 0; p < 10; ++p) matcher->addIdRecord(personRecord(p).get(), nullptr, false);
  matcher->addIdRecord(personRecord(20, false).get(), nullptr, false);  // left eye only
  const Snapshot start = snapshotOf(*matcher);

  EXPECT_EQ(thrownCode([&] { matcher->addIdRecord(personRecord(3).get(), nullptr, false); }), 500u);
  EXPECT_EQ(difference(snapshotOf(*matcher), start), "");

  auto oversized = personRecord(11, false);
  addEye(*oversized, irisRight, IrisCode(1024, 0x33), KQuint128(2, 11));  // larger than the stage's slots
  EXPECT_NE(gallerytest::failureOf([&] { matcher->addIdRecord(oversized.get(), nullptr, false); })
                .find("The data size of your template is too large."),
            std::string::npos);
  EXPECT_EQ(difference(snapshotOf(*matcher), start), "");

  // Every write call of an enrolment fails in turn.
  struct Case {
    const char* name;
    std::function<std::unique_ptr<IdRecordImp>()> record;
    bool merge;
  };
  const std::vector<Case> cases = {
      {"new record", [] { return personRecord(12); }, false},
      {"merge of the right eye into a stored record",
       [] {
         auto right = std::make_unique<IdRecordImp>();
         right->setIdRecordKey(keyOf(20));
         addEye(*right, irisRight, codeOf(20, irisRight), KQuint128(2, 20));
         return right;
       },
       true},
  };
  const auto undo = [&](const Case& caseA) {
    ASSERT_TRUE(matcher->destroyIdRecord(caseA.record()->idRecordKey()));
    if (caseA.merge) matcher->addIdRecord(personRecord(20, false).get(), nullptr, false);
  };
  static int writesLeftS = 0;
  static int writesSeenS = 0;
  const auto failingWrite = [](const void* bufferA, KQuint64 sizeA, KQuint64 countA, void* handleA) -> KQuint64 {
    ++writesSeenS;
    if (--writesLeftS == 0) return 0;
    return std::fwrite(bufferA, sizeA, countA, static_cast<std::FILE*>(handleA));
  };
  for (const Case& c : cases) {
    // How many write calls the enrolment makes; undoing it restores the start.
    writesLeftS = -1;
    writesSeenS = 0;
    FileManager::setWriteFuncPtr(failingWrite);
    matcher->addIdRecord(c.record().get(), nullptr, c.merge);
    FileManager::reset();
    const int writes = writesSeenS;
    undo(c);
    ASSERT_EQ(difference(snapshotOf(*matcher), start), "") << c.name;
    ASSERT_GT(writes, 2) << c.name;
    for (int k = 1; k <= writes; ++k) {
      writesLeftS = k;
      FileManager::setWriteFuncPtr(failingWrite);
      const std::string failure = gallerytest::failureOf([&] { matcher->addIdRecord(c.record().get(), nullptr, c.merge); });
      FileManager::reset();
      // A write the file layer repaired lets the enrolment hold.
      if (failure == "no exception") undo(c);
      EXPECT_EQ(difference(snapshotOf(*matcher), start), "") << c.name << ", write " << k << " of " << writes << ": "
                                                              << failure;
    }
  }
  // What is on disk agrees.
  matcher.reset();
  auto reopened = setup.open(true, false);
  EXPECT_EQ(difference(snapshotOf(*reopened), start), "");
  EXPECT_TRUE(storageChecksPass(setup.folder()));
  // The merge succeeds once nothing fails, keeping both eyes.
  reopened->addIdRecord(cases[1].record().get(), nullptr, true);
  std::unique_ptr<IdRecordImp> merged(reopened->getIdRecord(keyOf(20), false));
  EXPECT_EQ(serialised(*merged), serialised(*personRecord(20)));
}

namespace {

constexpr KQuint64 readyC = ~KQuint64{0};
int killCountdownS = 0;

void killOnCountdown() {
  if (--killCountdownS == 0) ::raise(SIGKILL);
}

// A child that opens the gallery (recovering it when stored), reports
// "ready", then enrols persons from firstA on, reporting each enrolment
// that succeeded; a key stored by an earlier, killed child counts as
// enrolled.
[[noreturn]] void enrolInChild(const DiskGallery& setupA, int writeFd, KQuint64 firstA, KQuint64 endA,
                               int killAfterWritesA) {
  killCountdownS = killAfterWritesA;
  if (killAfterWritesA > 0) CFIDFile::writeCallHookS = killOnCountdown;
  try {
    const bool stored = std::filesystem::exists(setupA.folder() + "/metaData.dat");
    auto matcher = setupA.open(stored, false);
    if (::write(writeFd, &readyC, sizeof readyC) < 0) ::_exit(5);
    for (KQuint64 p = firstA; p < endA; ++p) {
      try {
        matcher->addIdRecord(personRecord(p).get(), nullptr, false);
      } catch (const kqxcp::Exception& e) {
        if (e.errorCode() != 500) ::_exit(3);
      }
      if (::write(writeFd, &p, sizeof p) < 0) ::_exit(5);
    }
  } catch (...) {
    ::_exit(4);
  }
  ::_exit(0);
}

}  // namespace

// Children enrol 200 persons and die by SIGKILL at random moments: before
// a random file write (early ones fall into the recovery of the gallery a
// killed child left) or after a random delay. After the last restart every
// enrolment a child reported is there, intact, no template is held under
// another person's key, and the storage check finds nothing invalid.
TEST(GalleryContainerCrash, ReportedEnrolmentsSurviveKillsAndKilledRecoveries) {
  constexpr KQuint64 targetC = 200;
  constexpr KQuint64 perChildC = 30;  // about 12 file writes each
  DiskGallery setup(targetC + 10);
  std::mt19937 random(24);
  std::vector<KQuint64> reported;
  int kills = 0;
  int killedBeforeReady = 0;
  for (int round = 0; round < 120 && reported.size() < targetC; ++round) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const KQuint64 first = reported.empty() ? 0 : reported.back() + 1;
    // Rounds alternate: a kill before write k (k small every third round,
    // so that it hits the recovery), or a kill after a random delay.
    const bool byWrite = round % 2 == 0;
    const int killAfterWrites =
        byWrite ? std::uniform_int_distribution<int>(1, round % 3 == 0 ? 12 : 360)(random) : 0;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipeEnds[0]);
      enrolInChild(setup, pipeEnds[1], first, std::min(first + perChildC, targetC), killAfterWrites);
    }
    ::close(pipeEnds[1]);
    std::thread killer;
    if (!byWrite) {
      const int delay = std::uniform_int_distribution<int>(0, 8000)(random);
      killer = std::thread([pid, delay] {
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        ::kill(pid, SIGKILL);
      });
    }
    bool ready = false;
    KQuint64 n = 0;
    while (::read(pipeEnds[0], &n, sizeof n) == static_cast<ssize_t>(sizeof n)) {
      if (n == readyC) {
        ready = true;
      } else {
        reported.push_back(n);
      }
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (killer.joinable()) killer.join();
    ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "round " << round;
    if (WIFSIGNALED(status)) {
      ++kills;
      killedBeforeReady += ready ? 0 : 1;
    }
  }
  ASSERT_GE(reported.size(), targetC);
  EXPECT_GE(kills, 10);
  EXPECT_GE(killedBeforeReady, 2);

  auto matcher = setup.open(true, false);
  for (KQuint64 p : reported) {
    ASSERT_TRUE(matcher->exists(keyOf(p))) << p;
    std::unique_ptr<IdRecordImp> record(matcher->getIdRecord(keyOf(p), false));
    EXPECT_EQ(serialised(*record), serialised(*personRecord(p))) << p;
  }
  // Every record and stage entry belongs to its own key.
  for (const IdentityMetadata* metadata : matcher->getUniqueMetadataContainer()->getInternalMetadataVector()) {
    const KQuint64 person = metadata->key().personId();
    std::unique_ptr<IdRecordImp> record(matcher->getIdRecord(metadata->key(), false));
    EXPECT_EQ(serialised(*record), serialised(*personRecord(person))) << person;
  }
  const auto& stage = *matcher->getTemplateContainer()->memoryStages().at(leftC);
  EXPECT_EQ(stage.numberOfTemplates(), matcher->numberOfIdRecords());
  const wtcva::GalleryEntryData entries = const_cast<wtcva::TemplateMatcherMultipass_Stage&>(stage).getGalleryEntries();
  for (const wtcva::GalleryEntry& entry : *entries.entries) {
    const KQuint64 person = entry.metadataPtr->key().personId();
    EXPECT_EQ(entry.sampleId, KQuint128(1, person));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry.dataPtr), entries.dataSize), stageBytes(person, irisLeft))
        << person;
  }
  matcher.reset();
  EXPECT_TRUE(storageChecksPass(setup.folder() + ""));
}

// The storage configuration: which ids select triples, the default folder,
// the sizes list; and what the gallery reports before anything is stored.
TEST(GalleryContainer, StorageConfigurationAndEmptyGallery) {
  DiskGallery setup(10);
  const std::string file = setup.files.path("storage.xml");
  struct Case {
    const char* name;
    std::string xml;
    std::string failure;  // empty: accepted
  };
  const std::string memory = "<memory modality=\"iris\" instance=\"irisLeft\" algorithm=\"cldIrisHalvekSdk\"/>";
  const std::vector<Case> cases = {
      {"unknown id", "<s><storage id=\"other\">" + memory + "</storage></s>",
       "Unknown storage id 'irisGallery': " + file + " defines no storage of that id with templates."},
      {"no triples", "<s><storage id=\"irisGallery\"><harddisk id=\"d\" sizes=\"64\"/></storage></s>",
       "Unknown storage id 'irisGallery': " + file + " defines no storage of that id with templates."},
      {"storage below the root's children", "<s><x><storage id=\"irisGallery\">" + memory + "</storage></x></s>",
       "Unknown storage id 'irisGallery': " + file + " defines no storage of that id with templates."},
      {"disk only", "<s><storage id=\"irisGallery\"><harddisk id=\"d\" sizes=\" 640 , 64\">"
                    "<disk modality=\"iris\" instance=\"irisLeft\" algorithm=\"cldIrisHalvekSdk\"/></harddisk></storage></s>",
       ""},
  };
  for (const Case& c : cases) {
    platform::testsupport::writeFile(file, c.xml);
    const std::string failure = gallerytest::failureOf([] { TemplateMatcherMultipass_TemplateContainer container("irisGallery"); });
    if (c.failure.empty()) {
      EXPECT_EQ(failure, "no exception") << c.name;
    } else {
      EXPECT_EQ(failure.rfind(c.failure, 0), 0u) << c.name << ": " << failure;
    }
  }
  TemplateMatcherMultipass_TemplateContainer container("irisGallery");
  EXPECT_EQ(container.storageFolder(), "c:\\temp");  // no folder given
  EXPECT_EQ(container.modality(), iris);
  EXPECT_TRUE(container.writeToHarddisk());
  EXPECT_EQ(container.storageTriples().at("d"), std::vector<BioMetricTriple>{leftC});
  container.setStorageFolder(setup.files.path("empty"));
  EXPECT_FALSE(container.templateCachePresent());
  UniqueMetadataContainer metadata(iris);
  container.init(2, false, &metadata);
  // Sizes " 640 " and " 64": the largest sets the entry limit.
  EXPECT_EQ(container.getFidFileById("d")->getDataSize(), 640u);
  EXPECT_EQ(container.getFidFileByBioTriple(rightC), nullptr);
  std::unique_ptr<IdRecordImp> unknown(container.getIdRecord(keyOf(3), false));
  EXPECT_EQ(unknown->idRecordKey(), keyOf(3));
  EXPECT_EQ(unknown->nBioRecords(), 0u);
  EXPECT_FALSE(container.destroyIdRecords(3));
  std::ostringstream dump;
  container.dump(dump);
  EXPECT_EQ(dump.str(), "****** Memory ****** \n - reserved for : 0\n");
  // A null record is refused before anything is touched.
  ThreadStruct slot;
  const std::string refusal =
      gallerytest::failureOf([&] { container.addIdRecord(nullptr, nullptr, nullptr, slot, false); });
  EXPECT_EQ(refusal.rfind("TemplateMatcherMultipass::addIdRecord: the id record is null", 0), 0u) << refusal;
  EXPECT_EQ(metadata.size(), 0u);

  // A matcher refuses to recover a gallery without its metadata file.
  platform::testsupport::writeFile(file, "<s><storage id=\"irisGallery\" folder=\"" + setup.files.path("none") + "\">" +
                                             memory + "</storage></s>");
  TemplateMatcherMultipass matcher;
  EXPECT_EQ(thrownCode([&] { matcher.init(nullptr, "irisGallery", 0, true); }), 515u);
  EXPECT_EQ(matcher.getTemplateContainer(), nullptr);
}

namespace {

// Messages of a removing and enrolling child: what it starts and what it
// finished, with the person in the low bits.
constexpr KQuint64 startRemovalC = KQuint64{1} << 56;
constexpr KQuint64 removedC = KQuint64{2} << 56;
constexpr KQuint64 startEnrolmentC = KQuint64{3} << 56;
constexpr KQuint64 enrolledC = KQuint64{4} << 56;
constexpr KQuint64 personMaskC = (KQuint64{1} << 56) - 1;
constexpr KQuint64 removalPersonsC = 24;

void report(int writeFd, KQuint64 messageA) {
  if (::write(writeFd, &messageA, sizeof messageA) < 0) ::_exit(5);
}

// A child that opens the gallery with recovery (a new one the first time),
// reports "ready", then removes persons it holds and enrols those it does
// not, in an order drawn from seedA.
[[noreturn]] void removeAndEnrolInChild(const DiskGallery& setupA, int writeFd, unsigned seedA, int killAfterWritesA) {
  killCountdownS = killAfterWritesA;
  if (killAfterWritesA > 0) CFIDFile::writeCallHookS = killOnCountdown;
  try {
    const bool stored = std::filesystem::exists(setupA.folder() + "/metaData.dat");
    auto matcher = setupA.open(stored, false);
    report(writeFd, readyC);
    std::mt19937 random(seedA);
    for (int step = 0; step < 40; ++step) {
      const KQuint64 p = random() % removalPersonsC;
      if (matcher->exists(keyOf(p))) {
        report(writeFd, startRemovalC | p);
        if (!matcher->destroyIdRecord(keyOf(p))) ::_exit(3);
        report(writeFd, removedC | p);
      } else {
        report(writeFd, startEnrolmentC | p);
        matcher->addIdRecord(personRecord(p).get(), nullptr, false);
        report(writeFd, enrolledC | p);
      }
    }
  } catch (...) {
    ::_exit(4);
  }
  ::_exit(0);
}

}  // namespace

// Children remove and enrol records and die by SIGKILL before a random file
// write (early ones fall into the recovery a killed child left) or after a
// random delay. After the last restart every acknowledged removal stays
// removed and every acknowledged enrolment is there; a record whose
// operation was cut short is either whole or gone; no key lacks its
// templates; a removed key enrols again and the storage check passes.
// REMOVAL_KILL_ROUNDS sets the number of children.
TEST(GalleryContainerCrash, RemovalsAndEnrolmentsSurviveKillsAndKilledRecoveries) {
  const unsigned rounds = gallerytest::recordsFromEnvironment("REMOVAL_KILL_ROUNDS", 40);
  DiskGallery setup(removalPersonsC + 10);
  std::mt19937 random(31);
  std::map<KQuint64, bool> present;  // acknowledged state
  std::set<KQuint64> uncertain;      // an operation started and not acknowledged
  int kills = 0;
  int killedBeforeReady = 0;
  int removals = 0;
  // Children killed by the clock may die before doing anything on a loaded
  // machine, or all after opening on a fast one: more rounds run (at most four
  // times as many) until the removals acknowledged reach the number of rounds
  // asked for and two children died while opening.
  unsigned round = 0;
  const auto tooFew = [&] { return removals < int(rounds) || killedBeforeReady < 2; };
  for (; round < rounds || (tooFew() && round < 4 * rounds); ++round) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const bool byWrite = round % 2 == 0;
    const int killAfterWrites =
        byWrite ? std::uniform_int_distribution<int>(1, round % 3 == 0 ? 8 : 200)(random) : 0;
    const unsigned seed = random();
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipeEnds[0]);
      removeAndEnrolInChild(setup, pipeEnds[1], seed, killAfterWrites);
    }
    ::close(pipeEnds[1]);
    std::thread killer;
    if (!byWrite) {
      const int delay = std::uniform_int_distribution<int>(0, 40000)(random);
      killer = std::thread([pid, delay] {
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        ::kill(pid, SIGKILL);
      });
    }
    bool ready = false;
    KQuint64 message = 0;
    while (::read(pipeEnds[0], &message, sizeof message) == static_cast<ssize_t>(sizeof message)) {
      const KQuint64 p = message & personMaskC;
      const KQuint64 kind = message & ~personMaskC;
      if (message == readyC) {
        ready = true;
      } else if (kind == startRemovalC || kind == startEnrolmentC) {
        uncertain.insert(p);
      } else {
        uncertain.erase(p);
        present[p] = kind == enrolledC;
        removals += kind == removedC ? 1 : 0;
      }
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (killer.joinable()) killer.join();
    ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
        << "round " << round << " status " << status;
    if (WIFSIGNALED(status)) {
      ++kills;
      killedBeforeReady += ready ? 0 : 1;
    }
  }
  EXPECT_GE(kills, int(rounds) / 3);
  EXPECT_GE(killedBeforeReady, 2);
  EXPECT_GE(removals, int(rounds));
  std::cout << "children " << round << ", killed " << kills << ", " << killedBeforeReady
            << " of them before the gallery was open; " << removals << " removals acknowledged\n";

  auto matcher = setup.open(true, false);
  EXPECT_FALSE(std::filesystem::exists(setup.folder() + "/removal.intent")) << "recovery finished the removal";
  for (KQuint64 p = 0; p < removalPersonsC; ++p) {
    const bool exists = matcher->exists(keyOf(p));
    if (uncertain.count(p) == 0 && present.count(p) != 0) {
      EXPECT_EQ(exists, present[p]) << p;
    }
    if (!exists) continue;
    std::unique_ptr<IdRecordImp> record(matcher->getIdRecord(keyOf(p), false));
    EXPECT_EQ(serialised(*record), serialised(*personRecord(p))) << p;
  }
  EXPECT_TRUE(matcher->getTemplateContainer()->keysWithoutTemplates().empty());
  const auto& stage = *matcher->getTemplateContainer()->memoryStages().at(leftC);
  EXPECT_EQ(stage.numberOfTemplates(), matcher->numberOfIdRecords());
  // Every person not held now enrols again.
  for (KQuint64 p = 0; p < removalPersonsC; ++p) {
    if (!matcher->exists(keyOf(p))) {
      EXPECT_EQ(gallerytest::failureOf([&] { matcher->addIdRecord(personRecord(p).get(), nullptr, false); }), "no exception") << p;
    }
  }
  EXPECT_EQ(matcher->numberOfIdRecords(), removalPersonsC);
  matcher.reset();
  EXPECT_TRUE(storageChecksPass(setup.folder()));
}

// A gallery initialised and left before its first record reopens with
// recovery, empty, and takes records.
TEST(GalleryContainer, EmptyGalleryReopensWithRecovery) {
  DiskGallery setup(10);
  setup.open(false, false).reset();
  auto matcher = setup.open(true, false);
  EXPECT_EQ(matcher->numberOfIdRecords(), 0u);
  matcher->addIdRecord(personRecord(1).get(), nullptr, false);
  matcher.reset();
  EXPECT_EQ(setup.open(true, false)->numberOfIdRecords(), 1u);
}

// The status check lists what recovery cannot repair: a record whose
// templates went without its key, and a removal record it cannot read.
TEST(GalleryContainer, StatusReportsWhatRecoveryCannotRepair) {
  DiskGallery setup(10);
  auto matcher = setup.open(false, false);
  for (KQuint64 p = 1; p <= 3; ++p) matcher->addIdRecord(personRecord(p).get(), nullptr, false);
  std::string report;
  EXPECT_TRUE(matcher->galleryStatus(4, report)) << report;
  EXPECT_EQ(report.find("<unrepaired>"), std::string::npos);

  // Templates of person 2 gone from every stage and storage, its key kept.
  TemplateMatcherMultipass_TemplateContainer& container = *matcher->getTemplateContainer();
  ASSERT_TRUE(container.destroyIdRecord(keyOf(2)));
  EXPECT_FALSE(matcher->galleryStatus(4, report));
  EXPECT_NE(report.find("<recordWithoutTemplates personId=\"2\" transactionId=\"500002\"/>"), std::string::npos)
      << report;
  EXPECT_TRUE(matcher->galleryStatus(1, report)) << "quick checks read no records";

  platform::testsupport::writeFile(setup.folder() + "/removal.intent", "xy");
  EXPECT_FALSE(matcher->galleryStatus(1, report));
  EXPECT_NE(report.find("<interruptedRemoval readable=\"false\"/>"), std::string::npos) << report;
  matcher.reset();
  const std::string failure = gallerytest::failureOf([&] { setup.open(true, false); });
  EXPECT_NE(failure.find("The removal record " + setup.folder() + "/removal.intent cannot be read"), std::string::npos)
      << failure;
}

// A key whose templates are gone from every storage, with no removal
// record naming it (a gallery left so by an older version): recovery
// removes the key, and the person can be enrolled again.
TEST(GalleryContainer, RecoveryRemovesKeysWithoutTemplates) {
  DiskGallery setup(10);
  auto matcher = setup.open(false, false);
  for (KQuint64 p = 1; p <= 3; ++p) matcher->addIdRecord(personRecord(p).get(), nullptr, false);
  ASSERT_TRUE(matcher->getTemplateContainer()->destroyIdRecord(keyOf(2)));
  ASSERT_TRUE(matcher->exists(keyOf(2)));
  matcher.reset();

  matcher = setup.open(true, false);
  EXPECT_FALSE(matcher->exists(keyOf(2)));
  EXPECT_EQ(matcher->numberOfPersons(), 2u);
  for (KQuint64 p : {1, 3}) {
    std::unique_ptr<IdRecordImp> kept(matcher->getIdRecord(keyOf(p), false));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(serialised(*kept), serialised(*personRecord(p)));
  }
  std::string report;
  EXPECT_TRUE(matcher->galleryStatus(4, report)) << report;
  matcher->addIdRecord(personRecord(2).get(), nullptr, false);
  matcher.reset();
  matcher = setup.open(true, false);
  std::unique_ptr<IdRecordImp> again(matcher->getIdRecord(keyOf(2), false));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(serialised(*again), serialised(*personRecord(2)));
}

// A removal whose k-th file write fails stays recorded beside a later,
// successful removal; recovery finishes it.
TEST(GalleryContainer, FailedRemovalStaysRecordedUntilRecoveryFinishesIt) {
  static int writesLeftS = 0;
  const auto failingWrite = [](const void* bufferA, KQuint64 sizeA, KQuint64 countA, void* handleA) -> KQuint64 {
    if (--writesLeftS == 0) return 0;
    return std::fwrite(bufferA, sizeA, countA, static_cast<std::FILE*>(handleA));
  };
  int failures = 0;
  for (int k = 1; k <= 8; ++k) {
    SCOPED_TRACE("write " + std::to_string(k));
    DiskGallery setup(10);
    auto matcher = setup.open(false, false);
    for (KQuint64 p = 1; p <= 3; ++p) matcher->addIdRecord(personRecord(p).get(), nullptr, false);
    writesLeftS = k;
    FileManager::setWriteFuncPtr(failingWrite);
    const bool first = matcher->destroyIdRecord(keyOf(1));
    FileManager::reset();
    failures += first ? 0 : 1;
    ASSERT_TRUE(matcher->destroyIdRecord(keyOf(2)));
    EXPECT_EQ(std::filesystem::exists(setup.folder() + "/removal.intent"), !first);
    matcher.reset();
    matcher = setup.open(true, false);
    EXPECT_FALSE(matcher->exists(keyOf(1)));
    EXPECT_FALSE(matcher->exists(keyOf(2)));
    std::unique_ptr<IdRecordImp> kept(matcher->getIdRecord(keyOf(3), false));
    EXPECT_EQ(serialised(*kept), serialised(*personRecord(3)));
    EXPECT_TRUE(matcher->getTemplateContainer()->keysWithoutTemplates().empty());
    EXPECT_FALSE(std::filesystem::exists(setup.folder() + "/removal.intent"));
  }
  EXPECT_GT(failures, 0) << "no write of the removal failed: nothing shown";
}
