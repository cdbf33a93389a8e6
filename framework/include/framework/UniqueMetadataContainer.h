// The gallery metadata container of one modality: the record store, the
// gallery's metadata file "metaData.dat" (one slot per record: key, query
// words, SId), and the per-probe-slot selection machinery with the registry
// of scored biometric triples and their score fusers.
// Not locked: its matcher runs one operation at a time; processQueryLanguage
// runs its own workers over disjoint ranges of records.
#pragma once

#include "framework/IdRecordKeyContainerInternels.h"
#include "framework/Types.h"

#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CMultiPartFIDFile;

namespace wtimg {
class ByteImage;
}

namespace wtcva {
enum ListType : KQint32 { excludeList = 1 };
}

namespace wtidy {

class IdentityResultContainer;
class IdentityResultFuser;

enum QueryFilterMode : KQint32 { queryFilterModeDefault = 0 };

class UniqueMetadataContainer : public IdRecordKeyContainerInternels {
public:
  explicit UniqueMetadataContainer(Modality modalityA);
  ~UniqueMetadataContainer() override;

  IdentityMetadata* addIdRecordKey(const IdRecordKey& keyA, const KQuint32* attributesA, const char* sIdA,
                                   int sIdLengthA, bool allowExistingA) override;
  // Clears the record's slot in the metadata file, then removes it from memory.
  bool removeIdRecordKey(const IdRecordKey& keyA) override;
  KQuint32 numberOfUniquePersons() override { return IdRecordKeyContainerInternels::numberOfUniquePersons(); }
  // Releases every slot's results, then the records they point at.
  void clear() override;
  std::size_t size() const override { return IdRecordKeyContainerInternels::size(); }

  IdentityMetadata* getMetaDataByIdRecordKey(const IdRecordKey& keyA);
  KQuint64 searchMaxTransactionID() const { return maxTransactionIdM; }
  Modality modality() const { return modalityM; }
  KQuint32 maxNumberOfParallelProbes() const { return maxNumberOfParallelProbesM; }

  void dump(std::ostream& outA);
  void dumpBinary(std::ostream& outA);
  void dumpShortBinary(std::ostream& outA);

  wtimg::ByteImage* getCurrentStateImage() const { return stateImageM.get(); }
  void resetCurrentStateImage();
  void setCurrentStateImage(std::unique_ptr<wtimg::ByteImage> imageA);
  void hightlightTopScoreInStateImage(const IdRecordKey& keyA);

  // The metadata file.
  void setFidFileFolder(const std::string& folderA, bool storeA);
  void createFidFile();
  // The record's slot position; 0 when storage is off or the record is null;
  // 0xFFFFFFFF when it could not be written (a later commit tries again).
  KQuint32 commitIdRecordKey(IdentityMetadata* recordA);
  // The number of records after loading the file; 0 when nothing was loaded.
  std::size_t recoverData();
  KQuint32 getMetaDataFileChecksum();
  std::string metaDataFilePath() const;
  bool fileCreated() const { return fileCreatedM; }

  // Probe slots.
  KQint32 usePersonMask(KQuint32 slotA) const;
  void setUsePersonMask(KQuint32 slotA, KQint32 codeA);
  bool useFilterScores(KQuint32 slotA) const;
  void setUseFilterScores(KQuint32 slotA, bool onA);
  IdentityResultContainer& getResultContainer(KQuint32 slotA);
  // Releases the result containers of all slots but slotA.
  void releaseOtherResultContainers(KQuint32 slotA);

  void setAllSelected(KQuint32 slotA, bool selectedA);
  void resetQueryLanguageAndIdentityResult(KQuint32 slotA, bool selectedA);
  void selectByTransactionList(KQuint32 slotA, const std::vector<KQuint64>& idsA, KQint32 listTypeA);
  void selectByPersonList(KQuint32 slotA, const std::vector<KQuint64>& idsA, KQint32 listTypeA);
  // Labels each record selected when its attributes match the query, using
  // partsA workers; the query is checked against the configured size first.
  void processQueryLanguage(KQuint32 slotA, const KQuint32* queryA, KQuint32 partsA, KQint32 modeA);
  std::size_t calcNumberOfSelectedIdRecords(KQuint32 slotA) const;
  void resetFilterAlgCountScores(KQuint32 slotA);
  void getIdsByQueryLanguage(KQuint32 slotA, const KQuint32* queryA, std::vector<IdRecordKey>& keysA) const;
  bool searchTransactionIdByQueryLanguage(const KQuint32* queryA, IdRecordKey& keyA) const;

  void selectAndCleanByAlgCountResultContainer(KQuint32 slotA);
  void selectAndCleanFilterIntoRealResultContainer(KQuint32 slotA);
  void cleanExcludedFromResultContainer(KQuint32 slotA);
  void sortAndCleanResultContainer(KQuint32 slotA, bool firstSwitchA, KQuint32 countA, bool secondSwitchA);
  KQuint32 getResultsSize(KQuint32 slotA);
  void setDirtyResultsFlag(KQuint32 slotA, bool onA);
  void resetFilterScoresResultContainer(KQuint32 slotA);
  void resetRealAlgCountResultContainer(KQuint32 slotA);
  void resetFilterResultContainer(KQuint32 slotA);
  void resetResultContainer(KQuint32 slotA);

  // Biometric triples.
  static KQuint64 calculateHashKey(KQint32 modalityA, KQint32 instanceA, KQint32 algorithmA);
  void initAddNewTripple(KQint32 modalityA, KQint32 instanceA, KQint32 algorithmA, KQuint32 indexA);
  KQuint32 getIndexOfScore(KQuint64 keyA) const;
  IdentityResultFuser* createIdentityResultFuser(KQint32 modalityA, KQint32 instanceA, KQint32 algorithmA,
                                                 KQint32 indexA) const;
  IdentityResultFuser* getIdentityResultFuserByAlg(KQint32 algorithmA) const;
  KQuint32 getIndexOfInstanceAlgorithm(KQint32 instanceA, KQint32 algorithmA) const;
  const std::vector<float>& defaultScores() const { return defaultScoresM; }
  std::size_t fuserCount() const { return fusersM.size(); }
  const IdentityResultFuser* fuser(std::size_t indexA) const { return fusersM[indexA].get(); }
  IdentityResultFuser* fuser(std::size_t indexA) { return fusersM[indexA].get(); }

protected:
  UniqueMetadataContainer* owner() override { return this; }
  void releaseRecordResults(IdentityMetadata* recordA) override;

private:
  KQuint32 recordDataSize() const;
  // Refuses a configuration whose record would not fit its slot.
  void checkRecordFits(KQuint32 dataSizeA, const char* functionA) const;
  std::size_t serialisedSize() const;
  int writeOneElememt(IdentityMetadata* recordA);
  // Reads one slot's bytes into a record from newLoadedRecord.
  void readOneElememt(const unsigned char* dataA, IdentityMetadata& recordA, char* sIdA);
  void createFidFileInternal();
  std::string cannotOpenText() const;

  std::map<KQuint32, std::unique_ptr<IdentityResultContainer>> resultContainersM;
  std::map<KQuint32, KQint32> personMaskM;
  std::map<KQuint32, bool> filterScoresM;
  std::string folderM;
  std::unique_ptr<CMultiPartFIDFile> fileM;
  bool storeM = false;
  bool fileCreatedM = false;
  KQuint32 dataSizeM = 0;
  KQuint32 maxNumberOfParallelProbesM = 0;
  std::map<KQuint64, KQuint32> tripleIndexM;
  std::vector<std::unique_ptr<IdentityResultFuser>> fusersM;
  std::vector<float> defaultScoresM;
  KQuint64 maxTransactionIdM = 0;
  std::unique_ptr<wtimg::ByteImage> stateImageM;
  Modality modalityM;
};

}  // namespace wtidy
