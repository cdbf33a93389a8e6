// The front of the gallery and matcher: fills an in-memory gallery of
// identity records, identifies probes against it (1:N) through the added
// matching pipeline, and verifies a probe against one record (1:1).
// Owns a fixed array of probe slots, each with its own match engines.
// Not locked: one operation at a time per matcher (identifications, query
// filtering, enrolment, removal, recovery and verification alike).
// A gallery kept on disk serves one matcher at a time: init takes the lock of
// its folder for the matcher's life (GalleryFolderLock), and a second matcher
// on that folder, in this process or another, is refused with code 9.
#pragma once

#include "framework/IdRecordKey.h"
#include "framework/MatcherRecords.h"
#include "framework/UniqueMetadataContainer.h"
#include "framework/MultipassConfig.h"

#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace wtidy {
class IdRecordImp;
class QueryLanguage;
class ResultIdRecord;
class ResultTreeList;
class GalleryFolderLock;
class UniqueMetadataContainer;
}  // namespace wtidy

namespace wtcva {

class TemplateMatcherMultipass_Pipeline;
class TemplateMatcherMultipass_TemplateContainer;

class TemplateMatcherMultipass {
 public:
  // The argument is not kept: the matcher creates its own metadata container.
  explicit TemplateMatcherMultipass(wtidy::UniqueMetadataContainer* ignoredA = nullptr);
  TemplateMatcherMultipass(const TemplateMatcherMultipass&) = delete;
  TemplateMatcherMultipass& operator=(const TemplateMatcherMultipass&) = delete;
  virtual ~TemplateMatcherMultipass();

  virtual bool destroyIdRecords(KQuint64 personIdA);
  virtual bool destroyIdRecord(const wtidy::IdRecordKey& keyA);

  // Throws code 9 when another matcher holds the gallery's folder.
  void init(const char* ignoredTextA, const char* storageIdA, unsigned ignoredCountA, bool recoverA);
  // Sets the matcher's one pipeline (a second call replaces the first). A
  // refused pipeline (unknown, without passes, of mixed modalities, of a
  // modality the open gallery keeps no templates of) changes nothing.
  void addMatchingPipeline(const std::string& sectionA);
  void setTemplateDataFolder(const char* folderA);
  std::string getTemplateDataFolder() const;
  void setPerflogFilename(std::string nameA);
  void setPerflogNumberOfMaxThreadsPerProbe(int valueA);

  void addIdRecord(const wtidy::IdRecordImp* recordA, const wtidy::QueryLanguage* queryA, bool mergeA);
  KQuint64 destroyIdRecordsByQueryLanguage(const KQuint32* queryA);
  // Drops every record from memory: the stages' templates, then the
  // metadata container (the gallery's files stay as they are).
  void clear();
  // Removes the gallery's storage folder with everything in it, then clears.
  void clearTemplateDataFolder();
  // Removes every record: the gallery's folder goes with its files and a
  // new, empty gallery of the same storage is made in the same folder; the
  // pipeline stays. Without a gallery it clears.
  void removeAllIdRecords();
  // The gallery keeps no binary dumps or maps of its own.
  void dumpBinary(std::ostream&) const {}
  void dumpShortBinary(std::ostream&) const {}
  void readMaps() {}
  std::ostream& info(std::ostream& outA) const { return outA; }
  unsigned recoverGallery();
  // A record the last recovery took out of the gallery: its stored entry
  // could not be loaded (damaged, or a block that does not read), or no
  // storage held one.
  struct SkippedRecord {
    wtidy::IdRecordKey key;
    std::string sid;
    std::string reason;
  };
  const std::vector<SkippedRecord>& recordsSkippedAtRecovery() const { return skippedAtRecoveryM; }
  // A new record (the caller owns it) rebuilt from the gallery.
  wtidy::IdRecordImp* getIdRecord(const wtidy::IdRecordKey& keyA, bool flagA);
  unsigned getMasterChecksum();
  // The gallery container's status report (intensity 1 to 5).
  bool galleryStatus(int intensityA, std::string& reportA);
  void dump(std::ostream& outA) const;
  bool exists(const wtidy::IdRecordKey& keyA) const;
  bool exists(KQuint64 personIdA) const;
  const wtidy::QueryLanguage* getQueryLanguageData(const wtidy::IdRecordKey& keyA) const;
  KQuint32 numberOfPersons() const;
  std::size_t numberOfIdRecords() const;
  unsigned numberOfTemplates(wtidy::Modality modalityA, wtidy::Instance instanceA, wtidy::Algorithm algorithmA) const;
  wtidy::UniqueMetadataContainer* getUniqueMetadataContainer() const { return uniqueMetadataContainerPtrM.get(); }
  // The gallery; null before init with a storage id.
  TemplateMatcherMultipass_TemplateContainer* getTemplateContainer() const { return templateContainerPtrM.get(); }
  std::string getConfigId() const { return configIdM; }
  MultipassConfig getMultipassConfig() const;
  unsigned getMaxNumberOfParallelProbes() const { return static_cast<unsigned>(threadStructVecM.size()); }

  void identifyTransaction(const wtidy::IdRecordImp* probeA, unsigned slotA, wtidy::ResultTreeList& resultsA,
                           wtidy::ProbeDescriptor* descriptorA);
  void identifyProbeBundle(std::vector<const wtidy::IdRecordImp*>& probesA, unsigned slotA,
                           std::vector<wtidy::ResultTreeList*>& resultsA, wtidy::ProbeDescriptor* descriptorA);
  wtidy::ResultIdRecord verify(const wtidy::IdRecordImp* probeA, const wtidy::IdRecordImp* galleryA,
                               const MultipassConfig* ignoredConfigA);
  void processQueryLanguage(unsigned slotA, const KQuint32* queryA, wtidy::QueryFilterMode modeA);
  void resetQueryLanguageAndIdentityResult(unsigned slotA, bool resetA);

  // The slot's engines of the algorithm (a copy of the list; empty when none).
  static EngineList getSharedMatchEngines(wtidy::Algorithm algorithmA, ThreadStruct& slotA);
  static KQuint64 calculateHashKey(wtidy::Modality modalityA, wtidy::Instance instanceA, wtidy::Algorithm algorithmA);

  const ThreadStruct& slot(unsigned indexA) const { return threadStructVecM.at(indexA); }

 protected:
  void identifyTransactionPrivate(const wtidy::IdRecordImp* probeA, unsigned slotA, wtidy::ResultTreeList& resultsA,
                                  wtidy::ProbeDescriptor* descriptorA);
  void createSharedMatchEngines(wtidy::Modality modalityA, wtidy::Instance instanceA, wtidy::Algorithm algorithmA,
                                unsigned countA);

 private:
  void initInternal(const char* storageIdA, bool recoverA);
  // Keeps the lock this matcher holds on folderA, or takes it.
  void holdGalleryFolder(const std::string& folderA);
  void registerPipelineStages();
  void removeUnloadedRecords();
  static void requireStageThreads(const MultipassConfig& stagesA);
  void requireStorageModality(const std::string& sectionA, wtidy::Modality modalityA) const;
  ThreadStruct& checkedSlot(unsigned slotA, const char* functionA);
  TemplateMatcherMultipass_Pipeline& requirePipeline(const char* messageA, const char* functionA) const;
  // The slot of a query-filtering call, its perf entries made; a slot out of
  // range or no gallery throws.
  ThreadStruct& filteringSlot(unsigned slotA);
  void timeQueryFiltering(ThreadStruct& slotA, double secondsA);

  // The gallery folder's lock, first so that it goes last: the folder's files
  // are closed before another matcher may open them.
  std::unique_ptr<wtidy::GalleryFolderLock> folderLockM;
  std::unique_ptr<TemplateMatcherMultipass_Pipeline> pipelinePtrM;
  std::string configIdM;
  int perflogMaxThreadsM = -1;
  std::string templateDataFolderM;
  std::unique_ptr<wtidy::UniqueMetadataContainer> uniqueMetadataContainerPtrM;
  bool ownsMetadataM = true;
  std::unique_ptr<TemplateMatcherMultipass_TemplateContainer> templateContainerPtrM;
  std::vector<ThreadStruct> threadStructVecM;
  std::vector<SkippedRecord> skippedAtRecoveryM;
};

}  // namespace wtcva
