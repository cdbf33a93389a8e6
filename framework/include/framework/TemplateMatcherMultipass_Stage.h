// The gallery of one pass of the multipass matcher for one biometric triple:
// one entry per enrolled template, plus an index of the same entries sorted
// by identity key for look-ups and deletion. Concrete stages store the
// template bytes and supply add; identifiers read the entries through
// getGalleryEntries.
// Not locked: its matcher runs one operation at a time. Look-ups restore the
// index lazily, so even const look-ups must not run concurrently.
#pragma once

#include "framework/IdRecordKey.h"
#include "framework/KQuint128.h"
#include "framework/MatcherRecords.h"
#include "framework/Result.h"
#include "framework/Types.h"

#include <iosfwd>
#include <memory>
#include <vector>

namespace wtidy {
class IdentityMetadata;
class TemplateBlockImp;
class TemplateImp;
struct StoredGalleryPart;
}  // namespace wtidy
namespace wtfpt {
class PreparedRqMGallery;
}

namespace wtcva {

struct GalleryEntry {
  const unsigned char* dataPtr = nullptr;
  wtidy::IdentityMetadata* metadataPtr = nullptr;
  KQuint128 sampleId;
  // The finger module's decoded form of an rqm template, made when the entry
  // is added and freed with it; null when the stage keeps none.
  std::shared_ptr<const wtfpt::PreparedRqMGallery> prepared;
};

struct GalleryEntryData {
  unsigned dataSize = 0;
  std::vector<GalleryEntry>* entries = nullptr;
};

class TemplateMatcherMultipass_Stage {
 public:
  struct LocalResult {
    KQint32 score;
    GalleryEntry* entry;
  };
  struct LocalFloatResult {
    float score;
    GalleryEntry* entry;
  };

  TemplateMatcherMultipass_Stage(wtidy::Modality modalityA, wtidy::Instance instanceA, wtidy::Algorithm algorithmA,
                                 unsigned maxNumberOfTemplatesA);
  TemplateMatcherMultipass_Stage(const TemplateMatcherMultipass_Stage&) = delete;
  TemplateMatcherMultipass_Stage& operator=(const TemplateMatcherMultipass_Stage&) = delete;
  virtual ~TemplateMatcherMultipass_Stage();

  virtual void init(const char* textA, const unsigned& countA);
  virtual void add(const wtidy::TemplateBlockImp* blockA, const wtidy::IdentityMetadata* metadataA,
                   KQuint128 sampleIdA) = 0;
  // Whether addStoredGallery takes the part as add takes its block; stages
  // that need the block itself say no.
  virtual bool takesStoredGallery(const wtidy::StoredGalleryPart&) const { return false; }
  // Adds a block's stored gallery part as add adds the block; only for parts
  // that takesStoredGallery takes.
  virtual void addStoredGallery(const wtidy::StoredGalleryPart& partA, const wtidy::IdentityMetadata* metadataA,
                                KQuint128 sampleIdA);
  // A bulk load of up to expectedA entries begins (a reload), so the stage
  // may ready room for them; endBulkLoad follows, also after a failure.
  virtual void beginBulkLoad(unsigned /*expectedA*/) {}
  virtual void endBulkLoad() {}
  // Empties the entries and the index; the template bytes are the concrete stage's.
  virtual void clear();
  // Pass-through identification: every entry selected for the slot comes
  // back with score 0, cut to the stage's resultLengthMax.
  virtual void identifyTemplate(const wtidy::TemplateBlockImp* probeA, std::vector<wtidy::Result>& resultsA,
                                unsigned probeSlotA, EngineList& enginesA, MatchConfigData& configA, float& matchTimeA,
                                float& selectTimeA);
  virtual unsigned numberOfIdRecords() const { return static_cast<unsigned>(galleryVecM.size()); }
  virtual unsigned numberOfTemplates() const { return static_cast<unsigned>(galleryVecM.size()); }
  // New templates, one per entry of the key; the caller owns them.
  virtual std::vector<wtidy::TemplateImp*> getTemplates(const wtidy::IdRecordKey& keyA);

  wtidy::Modality modality() const { return modalityM; }
  wtidy::Instance instance() const { return instanceM; }
  wtidy::Algorithm algorithm() const { return algorithmM; }
  unsigned maxNumberOfTemplates() const { return maxNumberOfTemplatesM; }
  GalleryEntryData getGalleryEntries() { return GalleryEntryData{dataSizeM, &galleryVecM}; }

  // Deletes the entries of one identity record (one per record supported);
  // false, with an error-channel line, when a record has several.
  bool destroyIdRecord(const wtidy::IdRecordKey& keyA);
  // Removes the countA entries added last (an addition rolled back).
  void destroyLastEntries(std::size_t countA);
  // The key of the last entry with the sample id; a zero key when none.
  wtidy::IdRecordKey getIdRecordKeyBySampleId(KQuint128 sampleIdA) const;
  // Score-free results for the entries of the keys (person ids), ascending order expected.
  void identifyTransaction(const wtidy::TemplateBlockImp* probeA, const std::vector<wtidy::IdRecordKey>& keysA,
                           std::vector<wtidy::Result>& resultsA);
  void identifyTransaction(const wtidy::TemplateBlockImp* probeA, const std::vector<KQuint64>& personIdsA,
                           std::vector<wtidy::Result>& resultsA);

  static void sort(std::vector<LocalResult>& resultsA);
  static void sort(std::vector<wtidy::Result>& resultsA);
  static void sort(std::vector<LocalFloatResult>& resultsA);

  void dump(std::ostream& outA) const;

 protected:
  // Indexes the entry just appended to galleryVecM; throws when its key is indexed already.
  void addToSortedIdVector(GalleryEntry* entryA);
  void updateIdxMaps() const;
  void sortIdVector() const;
  std::vector<GalleryEntry*> getGalleryEntriesByPid(const std::vector<KQuint64>& pidsA, bool removeA) const;
  std::vector<GalleryEntry*> getGalleryEntriesByIdRecordKey(const std::vector<wtidy::IdRecordKey>& keysA,
                                                            bool removeA) const;
  virtual void findFromIdVector(const std::vector<wtidy::IdRecordKey>& keysA, std::vector<int>& positionsA) const;
  // Moves the last entry into each freed place.
  virtual bool destroyByIndices(const std::vector<GalleryEntry*>& entriesA);
  virtual void identifyTransactionSpecial(const wtidy::TemplateBlockImp* probeA,
                                          const std::vector<GalleryEntry*>& entriesA,
                                          std::vector<wtidy::Result>& resultsA);
  virtual void dumpBinary(std::ostream& outA) const;
  virtual void dumpShortBinary(std::ostream& outA) const;

  unsigned dataSizeM = 0;
  wtidy::Modality modalityM;
  wtidy::Instance instanceM;
  wtidy::Algorithm algorithmM;
  bool symmetricM = false;
  unsigned maxNumberOfTemplatesM;
  std::vector<GalleryEntry> galleryVecM;
  mutable bool idxMapsValidM = false;
  mutable std::vector<GalleryEntry*> idVectorM;
  mutable bool idVectorSortedM = false;

 private:
  // Adds one deletion's step times to the process-wide sums; reports every 1000th.
  void reportDeleteTiming(const double (&stepsA)[5]) const;
  template <class Matches>
  std::vector<GalleryEntry*> collect(std::size_t countA, Matches matchesA, bool removeA) const;
};

}  // namespace wtcva
