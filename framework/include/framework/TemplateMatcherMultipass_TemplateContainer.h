// The gallery templates of one multipass matcher, held in memory: one stage
// (template bytes in aligned chunks) per biometric triple that the storage configuration lists under "memory"
// for the storage id. A record is added to the metadata container and to
// every memory stage of its triples, and rolled back when a step fails.
// Disk storages, reload stages and recovery are not held here: the
// container reports no template cache.
// Not locked: its matcher runs one operation at a time.
#pragma once

#include "framework/BioMetricTriple.h"
#include "framework/IdRecordKey.h"
#include "framework/MatcherRecords.h"
#include "framework/TemplateMatcherMultipass_Stage.h"

#include <map>
#include <memory>
#include <string>

namespace wtidy {
class IdRecordImp;
class QueryLanguage;
class UniqueMetadataContainer;
}  // namespace wtidy

namespace wtcva {

class TemplateMatcherMultipass;

class TemplateMatcherMultipass_TemplateContainer {
 public:
  // Reads the storage configuration named by "TemplateStorageXml" of block
  // "TEMPLATE_MATCHING_MULTIPASS"; throws when the id selects no triple.
  explicit TemplateMatcherMultipass_TemplateContainer(const std::string& storageIdA);
  TemplateMatcherMultipass_TemplateContainer(const TemplateMatcherMultipass_TemplateContainer&) = delete;
  TemplateMatcherMultipass_TemplateContainer& operator=(const TemplateMatcherMultipass_TemplateContainer&) = delete;
  virtual ~TemplateMatcherMultipass_TemplateContainer();

  virtual bool destroyIdRecords(KQuint64 personIdA);
  virtual bool destroyIdRecord(const wtidy::IdRecordKey& keyA);

  void init(unsigned slotsA, bool recoverA, wtidy::UniqueMetadataContainer* metadataA);
  // Throws (code 500 for a key already enrolled) and leaves nothing behind.
  void addIdRecord(const wtidy::IdRecordImp* recordA, const wtidy::QueryLanguage* queryA,
                   TemplateMatcherMultipass* matcherA, ThreadStruct& slotA, bool mergeA);
  // The memory stage's entries of the triple; an empty view when there is none.
  GalleryEntryData getGalleryTemplates(const wtidy::BioMetricTriple& tripleA, unsigned slotA,
                                       std::map<wtidy::Algorithm, EngineList>& enginesA, bool forceA);
  void clearPreloadedStages(unsigned) {}
  bool templateCachePresent() const { return false; }
  unsigned recoverGallery(unsigned) { return 0; }
  unsigned numberOfTemplates(const wtidy::BioMetricTriple& tripleA) const;
  void reserveSpaceForUniqueMetaDataContainer();
  wtidy::Modality modality() const { return modalityM; }
  const std::string& storageFolder() const { return storageFolderM; }
  void setStorageFolder(const std::string& folderA) { storageFolderM = folderA; }

 private:
  void readStorageConfiguration(const std::string& storageIdA);
  void removeFromStages(const wtidy::IdRecordKey& keyA);

  wtidy::UniqueMetadataContainer* metadataContainerM = nullptr;
  std::map<wtidy::BioMetricTriple, std::string> memoryTripleMapM;
  std::map<wtidy::BioMetricTriple, std::unique_ptr<TemplateMatcherMultipass_Stage>> stageMapM;
  std::string storageFolderM;
  unsigned reserveNumberOfTemplates = 0;
  wtidy::Modality modalityM = wtidy::unknownModality;
  std::vector<GalleryEntry> emptyGalleryM;
};

}  // namespace wtcva
