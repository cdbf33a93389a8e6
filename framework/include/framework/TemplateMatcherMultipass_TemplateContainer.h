// The gallery templates of one multipass matcher. The storage configuration
// ("TemplateStorageXml") decides for each biometric triple of a storage id
// whether its templates live in a memory stage, in a disk storage (loaded
// into per-probe-slot reload stages when a search needs them), or both.
// A record is added to the metadata container, every memory stage and every
// storage, then committed; a failing step rolls back exactly what the call
// added. Removal takes a record out of the stages and storages before its
// metadata key goes, so no template points at recycled metadata.
// Not locked: its matcher runs one operation at a time; each probe slot's
// reload stages belong to the search running in that slot.
#pragma once

#include "framework/BioMetricTriple.h"
#include "framework/IdRecordKey.h"
#include "framework/KQuint128.h"
#include "framework/MatcherRecords.h"
#include "framework/ReloadStagesStruct.h"
#include "framework/TemplateMatcherMultipass_Stage.h"

#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace wtfpt {
class CldFinger;
}

namespace wtidy {
class IdRecordImp;
class IdentityMetadata;
class MultipassFileIO;
class QueryLanguage;
class TemplateBlockImp;
class TemplateImp;
class UniqueMetadataContainer;
}  // namespace wtidy

namespace wtcva {

class TemplateMatcherMultipass;

class TemplateMatcherMultipass_TemplateContainer {
 public:
  struct ContainerThreadStruct {
    ReloadStageMap reloadStagesM;
    unsigned threadIndex = 0;
  };
  using StageMap = std::map<wtidy::BioMetricTriple, std::unique_ptr<TemplateMatcherMultipass_Stage>>;
  using BlockList = std::vector<std::pair<const wtidy::TemplateBlockImp*, KQuint128>>;
  using BlockMap = std::map<wtidy::BioMetricTriple, BlockList>;

  // Reads the storage configuration; throws when the id selects no triple.
  explicit TemplateMatcherMultipass_TemplateContainer(const std::string& storageIdA);
  TemplateMatcherMultipass_TemplateContainer(const TemplateMatcherMultipass_TemplateContainer&) = delete;
  TemplateMatcherMultipass_TemplateContainer& operator=(const TemplateMatcherMultipass_TemplateContainer&) = delete;
  virtual ~TemplateMatcherMultipass_TemplateContainer();

  // True when at least one key of the person was removed.
  virtual bool destroyIdRecords(KQuint64 personIdA);
  // Removes the key's templates from every memory stage and storage; the
  // key itself stays in the metadata container.
  virtual bool destroyIdRecord(const wtidy::IdRecordKey& keyA);

  // A removal of disk galleries is recorded in a companion file before its
  // first file changes and taken out of it after its last (nothing for
  // memory-only galleries); a removal that failed part way stays recorded,
  // beside later ones, until recovery finishes it: the keys' templates and,
  // when removeKeysA, their metadata go. Each throws naming the file when
  // it cannot be written.
  void beginRemoval(const std::vector<wtidy::IdRecordKey>& keysA);
  void endRemoval(const std::vector<wtidy::IdRecordKey>& keysA, bool completedA);
  void finishInterruptedRemoval(bool removeKeysA);
  // The keys of the metadata container without a template in any memory
  // stage or storage.
  std::vector<wtidy::IdRecordKey> keysWithoutTemplates();
  // Removes the metadata keys that no storage holds an entry for (no
  // template of theirs is left after a recovery); the keys removed. With
  // no storage configured nothing is removed.
  std::vector<wtidy::IdRecordKey> removeKeysWithoutStoredTemplates();
  // The records recovery loaded into no stage (a damaged entry, a block that
  // does not read), each once; taking them empties the list.
  std::vector<wtidy::IdRecordKey> takeUnloadedRecords() { return std::exchange(unloadedRecordsM, {}); }

  // Creates stages, storages (new, empty files unless recoverA) and reload stages.
  void init(unsigned slotsA, bool recoverA, wtidy::UniqueMetadataContainer* metadataA);
  // Throws (keeping the code of what failed, 500 for a key already enrolled)
  // and leaves the gallery as it was before the call.
  void addIdRecord(const wtidy::IdRecordImp* recordA, const wtidy::QueryLanguage* queryA,
                   TemplateMatcherMultipass* matcherA, ThreadStruct& slotA, bool mergeA);
  // A new record (the caller owns it) rebuilt from the storages and the memory stages.
  wtidy::IdRecordImp* getIdRecord(const wtidy::IdRecordKey& keyA, bool ignoredA);
  unsigned getMasterChecksum();
  void dump(std::ostream& outA) const;
  // Checks the storages and memory stages at intensity 1 to 5 and replaces
  // reportA by the XML status report; false for a bad intensity or an
  // internal inconsistency, with an error element as the report, and false
  // when the report lists what recovery cannot repair (an unfinished or
  // unreadable removal record; from intensity 4, keys without templates).
  bool galleryStatus(int intensityA, std::string& reportA);

  // Reload stages and recovery.
  GalleryEntryData getGalleryTemplates(const wtidy::BioMetricTriple& tripleA, unsigned slotA,
                                       std::map<wtidy::Algorithm, EngineList>& enginesA, bool ignoredA);
  TemplateMatcherMultipass_Stage* getTemplateMatcherStage(wtidy::BioMetricTriple tripleA,
                                                          ContainerThreadStruct& slotA,
                                                          std::map<wtidy::Algorithm, EngineList>& enginesA,
                                                          bool noReloadA);
  int reloadAndAddToGallery(const wtidy::BioMetricTriple& tripleA, ContainerThreadStruct& slotA,
                            std::map<wtidy::Algorithm, EngineList>& enginesA);
  // Reads the key's entry of the storage; the blocks appended are the caller's.
  static bool readTemplateBlocks(const wtidy::IdRecordKey& keyA, wtidy::MultipassFileIO& storageA,
                                 std::vector<wtidy::BioMetricTriple>& triplesA,
                                 std::vector<wtidy::TemplateBlockImp*>& blocksA, std::vector<KQuint128>& sampleIdsA);
  // Empties every memory stage and every slot's reload stages; the storages stay.
  void clearStages();
  void clearPreloadedStages(unsigned slotA);
  static void clearPreloadedStages(ContainerThreadStruct& slotA);
  void destroyPreloadedStages(unsigned slotA);
  static void destroyPreloadedStages(ContainerThreadStruct& slotA);
  static ReloadStagesStruct* getStage(ReloadStageMap& reloadA, const wtidy::BioMetricTriple& tripleA);
  static TemplateMatcherMultipass_Stage* getStage(const StageMap& stagesA, const wtidy::BioMetricTriple& tripleA);
  // Indexes every storage and refills the memory stages from them; always 0.
  unsigned recoverGallery(unsigned ignoredSlotA);
  bool templateCachePresent() const;

  // Lookups.
  unsigned numberOfTemplates(const wtidy::BioMetricTriple& tripleA) const;
  bool writeToHarddisk() const { return !diskTripleMapM.empty(); }
  void reserveSpaceForUniqueMetaDataContainer();
  wtidy::Modality modality() const { return modalityM; }
  // The modalities of the memory and disk triples.
  std::set<wtidy::Modality> modalities() const;
  const std::string& storageFolder() const { return storageFolderM; }
  void setStorageFolder(const std::string& folderA) { storageFolderM = folderA; }
  wtidy::MultipassFileIO* getFidFileById(const std::string& storageIdA) const;
  wtidy::MultipassFileIO* getFidFileByBioTriple(const wtidy::BioMetricTriple& tripleA) const;
  static bool hasBioMetricTriple(const std::map<wtidy::BioMetricTriple, std::string>& mapA,
                                 const wtidy::BioMetricTriple& tripleA);
  bool destroyTemplateBlock(wtidy::Modality, wtidy::Instance, wtidy::Algorithm, const wtidy::IdRecordKey&, KQuint64*) {
    return true;
  }
  std::vector<wtidy::TemplateImp*> getTemplates(const wtidy::IdRecordKey&, wtidy::Modality, wtidy::Instance,
                                                wtidy::Algorithm) {
    return {};
  }
  const std::map<wtidy::BioMetricTriple, std::string>& memoryTriples() const { return memoryTripleMapM; }
  const std::map<wtidy::BioMetricTriple, std::string>& diskTriples() const { return diskTripleMapM; }
  const std::map<std::string, std::vector<wtidy::BioMetricTriple>>& storageTriples() const {
    return storageTripleMapM;
  }
  const StageMap& memoryStages() const { return stageMapM; }
  ContainerThreadStruct& containerThreadStruct(unsigned slotA) { return containerThreadStructsM.at(slotA); }

  // Writes one record entry of the triples' blocks to the storage.
  bool addTemplateBlocksToDisk(const std::string& storageIdA, const wtidy::IdentityMetadata& metadataA,
                               const std::vector<wtidy::BioMetricTriple>& triplesA,
                               const std::vector<const wtidy::TemplateBlockImp*>& blocksA,
                               const std::vector<KQuint128>& sampleIdsA, bool ignoredA, ThreadStruct* ignoredSlotA);
  // Writes one record entry per storage of the map's triples; on failure
  // clears what it wrote.
  bool addTemplateBlocksToDisk(const wtidy::IdentityMetadata& metadataA, const BlockMap& blocksA, bool ignoredA,
                               ThreadStruct* ignoredSlotA);

 private:
  class Enrolment;

  void readStorageConfiguration(const std::string& storageIdA, const std::string& fileA);
  // Throws (code 200) when a memory stage the record has templates for is full.
  void requireRoom(const wtidy::IdRecordImp& recordA) const;
  void writeConfigurationLines(const std::string& storageIdA) const;
  void addToMemoryStages(const wtidy::IdRecordImp& recordA, Enrolment& enrolmentA);
  void addToStorages(const wtidy::IdRecordImp& recordA, Enrolment& enrolmentA);
  bool writeStorage(const std::string& storageIdA, const std::vector<wtidy::BioMetricTriple>& triplesA,
                    const wtidy::IdRecordImp& recordA, Enrolment& enrolmentA);
  const wtidy::IdRecordImp* trimmedRecord(const wtidy::IdRecordImp* recordA, std::unique_ptr<wtidy::IdRecordImp>& ownedA);
  void rollback(Enrolment& enrolmentA);
  bool writeEntry(wtidy::MultipassFileIO& storageA, const wtidy::IdentityMetadata& metadataA,
                  const std::string& entryA, const char* tooLongA, wtidy::Algorithm firstAlgorithmA);

  wtidy::UniqueMetadataContainer* metadataContainerM = nullptr;
  std::map<wtidy::BioMetricTriple, std::string> memoryTripleMapM;
  std::map<wtidy::BioMetricTriple, std::string> diskTripleMapM;
  std::map<std::string, std::vector<unsigned>> storageSizesMapM;
  std::map<std::string, std::unique_ptr<wtidy::MultipassFileIO>> multipassFileIOPtrMapM;
  std::map<std::string, std::vector<wtidy::BioMetricTriple>> storageTripleMapM;
  StageMap stageMapM;
  std::vector<ContainerThreadStruct> containerThreadStructsM;
  std::string storageFolderM;
  // Keys whose removal failed part way in this session: recorded until recovery.
  std::vector<wtidy::IdRecordKey> unfinishedRemovalsM;
  std::vector<wtidy::IdRecordKey> unloadedRecordsM;
  unsigned reserveNumberOfTemplates = 0;
  unsigned reserveNumberOfReloadedTemplates = 0;
  wtidy::Modality modalityM = wtidy::unknownModality;
  bool enableCachingForSelectedCases = false;
  int RqfMaxMinutiaCountForGallery = 0;
  bool force4FingersToWatchlist = false;
  std::unique_ptr<wtfpt::CldFinger> cldFingerM;
  std::vector<GalleryEntry> emptyGalleryM;
};

}  // namespace wtcva
