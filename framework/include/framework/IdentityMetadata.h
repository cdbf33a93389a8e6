// One gallery record as the metadata container keeps it: key, query
// attributes, slot in the metadata file, string id, and the selection state
// that all probe slots share (cleared; labelled selected; selected with a
// result held by a slot's result container; or, while a slot works on filter
// scores, a filter-selected flag and count with a filter score).
// Not locked: the container and the result containers serialise changes.
#pragma once

#include "framework/IdRecordKey.h"
#include "framework/KQuint128.h"
#include "framework/QueryLanguage.h"

#include <memory>
#include <string>
#include <vector>

namespace wtidy {

class IdentityResult;
class UniqueMetadataContainer;

class IdentityMetadata {
public:
  static constexpr KQuint64 selectedLabelS = 1;

  IdentityMetadata() = default;
  ~IdentityMetadata() = default;
  IdentityMetadata(const IdentityMetadata&) = delete;
  IdentityMetadata& operator=(const IdentityMetadata&) = delete;

  // Binds the record to its container and clears its selection.
  void init(UniqueMetadataContainer* containerA);
  UniqueMetadataContainer* container() const { return containerM; }

  const IdRecordKey& key() const { return keyM; }
  void setKey(const IdRecordKey& keyA) { keyM = keyA; }
  QueryLanguage& queryLanguage() { return queryM; }
  const QueryLanguage& queryLanguage() const { return queryM; }
  int filePosition() const { return filePositionM; }
  void setFilePosition(int positionA) { filePositionM = positionA; }
  // sidSize + 1 bytes, zero-filled after the text; null until given one.
  const char* sId() const { return sIdM; }
  void setSIdBuffer(std::unique_ptr<char[]> bufferA) {
    ownedSIdM = std::move(bufferA);
    sIdM = ownedSIdM.get();
  }
  // Bytes laid out as above that the record's container keeps for it.
  void setSIdKeptByContainer(const char* bytesA) {
    ownedSIdM.reset();
    sIdM = bytesA;
  }
  // The SId bytes up to the first zero byte.
  std::string sIdText() const { return sIdM != nullptr ? std::string(sIdM) : std::string(); }

  bool isCleared() const { return resultM == nullptr && filterSelectedM == 0 && filterCountM == 0; }
  bool isLabelled() const { return resultM == nullptr && filterSelectedM == 1 && filterCountM == 0; }
  IdentityResult* result() const { return resultM; }
  void setResult(IdentityResult* resultA) { resultM = resultA; }
  // True: a cleared record becomes labelled. False: its result in the slot's
  // result container is released and the record cleared.
  void labelAsSelected(KQuint32 slotA, bool selectedA);
  void setFilterSelected(KQuint32 slotA, bool selectedA);
  KQint8 filterSelected() const { return filterSelectedM; }
  void setFilterSelectedFlag(KQint8 flagA) { filterSelectedM = flagA; }
  KQint8 filterCount() const { return filterCountM; }
  void setFilterCount(KQint8 countA) { filterCountM = countA; }
  float filterScore() const { return filterScoreM; }
  void setFilterScore(float scoreA) { filterScoreM = scoreA; }
  // The selection as one of: not selected, labelled, holding a result.
  enum ResultState { notSelectedS = 0, labelledS = 1, hasResultS = 3 };
  // True: a cleared or labelled record gets a result from the slot's
  // container. False: a result is released; the record is cleared.
  void setSelected(KQuint32 slotA, bool onA);
  // The record's result, made by the slot's container when it has none.
  IdentityResult* identityResult(KQuint32 slotA);
  // True: filter level 1, and the slot's container enters it labelled.
  void setFilterSelectedResult(KQuint32 slotA, bool onA);
  bool selected(KQuint32) const { return !isCleared(); }
  bool getRealSelected(KQuint32) const { return !isCleared(); }
  ResultState getResultState(KQuint32) const;
  // As getResultState; a label is cleared.
  ResultState getResultStateResetLabel(KQuint32 slotA);
  bool getSelectedResetLabel(KQuint32 slotA);
  // A result counted by fewer than (at least) nA algorithms.
  bool getRealSelected(KQuint32 slotA, KQuint32 nA) const;
  bool getRealSelectedAsResult(KQuint32 slotA, KQuint32 nA) const;
  bool getFilterSelected(KQuint32, int nA, int levelA) const { return filterSelectedM >= levelA && filterCountM < nA; }
  bool getFilterSelectedAsResult(KQuint32, int nA, int levelA) const {
    return filterSelectedM >= levelA && filterCountM >= nA;
  }
  // Whether the filter level reaches levelA; clears the record.
  bool getFilterSelectedReset(KQuint32 slotA, int levelA);
  void addFilterScore(KQuint32 slotA, float scoreA);
  float getFilterScore(KQuint32 slotA) const;
  // Clears the selection word and the filter score (the result is not freed).
  void clearSelection();
  // Releases a result the record holds, then clears.
  void destroy(UniqueMetadataContainer* containerA);

private:
  IdRecordKey keyM;
  QueryLanguage queryM;
  int filePositionM = -1;
  const char* sIdM = nullptr;
  std::unique_ptr<char[]> ownedSIdM;
  UniqueMetadataContainer* containerM = nullptr;
  IdentityResult* resultM = nullptr;
  KQint8 filterSelectedM = 0;
  KQint8 filterCountM = 0;
  float filterScoreM = 0.0f;
};

// The scores of one gallery record against the current probe: one raw score
// per stage position (the lowest float until scored), the fused score, the
// sample of the last improved raw score and per-algorithm counts for the
// finger stages. Copies own their scores.
class IdentityResult {
public:
  // Score positions: "<modality>ScoreSize" of "TEMPLATE_MATCHING_MULTIPASS".
  IdentityResult(UniqueMetadataContainer* containerA, IdentityMetadata* metadataA);
  IdentityResult(const IdentityResult&) = default;
  IdentityResult& operator=(const IdentityResult&) = default;
  ~IdentityResult() = default;

  static KQuint64 calculateHashKey(KQint32 modalityA, KQint32 instanceA, KQint32 algorithmA);

  // Keeps the higher score (or the given one with forceA) at indexA and
  // returns the fused score (index 0 or fuseA) or the raw score.
  float addRawScore(unsigned indexA, KQuint128 sampleA, float scoreA, bool fuseA, bool normalisedA, bool forceA);
  // The face fusion of positions 0..countA-1 with scoreA at countA, stored nowhere.
  float calcFusedScore(unsigned countA, float scoreA, bool normalisedA) const;
  float getRawScore(KQuint64 hashKeyA) const;
  float getRawScoreByIndex(unsigned indexA) const { return rawScoresM.at(indexA); }
  float getFusedScore() const { return fusedScoreM; }
  KQuint128 getBestSample() const { return bestSampleM; }
  KQuint32 getAlgCount() const { return algCountM; }
  IdentityMetadata* identityMetadata() const { return metadataM; }
  float getAlgorithmFusedScore(KQint32 algorithmA) const;
  void increaseCount(KQint32 algorithmA);
  KQuint32 getCount(KQint32 algorithmA) const;
  void resetRealAlgCount() { algCountM = 0; }
  // Counts to 0, scores to the container's initial row.
  void reset();
  void reset(const std::vector<float>& defaultScoresA);

  std::vector<float>& rawScores() { return rawScoresM; }
  const std::vector<float>& rawScores() const { return rawScoresM; }
  KQuint32 algorithmCount() const { return algCountM; }
  void setAlgorithmCount(KQuint32 countA) { algCountM = static_cast<KQuint8>(countA); }
  float fusedScore() const { return fusedScoreM; }
  void setFusedScore(float scoreA) { fusedScoreM = scoreA; }

private:
  float faceFusion(unsigned countA, float lastScoreA, bool normalisedA) const;
  int counterOf(KQint32 algorithmA) const;

  UniqueMetadataContainer* containerM;
  IdentityMetadata* metadataM;
  float fusedScoreM = 0.0f;
  std::vector<float> rawScoresM;
  KQuint128 bestSampleM;
  KQuint8 algCountM = 0;
  KQuint8 countersM[5] = {};
};

}  // namespace wtidy
