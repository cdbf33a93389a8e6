// One gallery record as the metadata container keeps it: key, query
// attributes, slot in the metadata file, string id, and the selection state
// that all probe slots share (cleared; labelled selected; selected with a
// result held by a slot's result container; or, while a slot works on filter
// scores, a filter-selected flag and count with a filter score).
// Not locked: the container and the result containers serialise changes.
#pragma once

#include "framework/IdRecordKey.h"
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
  const char* sId() const { return sIdM.get(); }
  void setSIdBuffer(std::unique_ptr<char[]> bufferA) { sIdM = std::move(bufferA); }
  // The SId bytes up to the first zero byte.
  std::string sIdText() const { return sIdM ? std::string(sIdM.get()) : std::string(); }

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
  // Clears the selection word and the filter score (the result is not freed).
  void clearSelection();
  // Releases a result the record holds, then clears.
  void destroy(UniqueMetadataContainer* containerA);

private:
  IdRecordKey keyM;
  QueryLanguage queryM;
  int filePositionM = -1;
  std::unique_ptr<char[]> sIdM;
  UniqueMetadataContainer* containerM = nullptr;
  IdentityResult* resultM = nullptr;
  KQint8 filterSelectedM = 0;
  KQint8 filterCountM = 0;
  float filterScoreM = 0.0f;
};

// The raw scores of one candidate, one per registered triple (negative: none).
class IdentityResult {
public:
  explicit IdentityResult(const std::vector<float>& defaultScoresA) : rawScoresM(defaultScoresA) {}
  void reset(const std::vector<float>& defaultScoresA);
  static KQuint64 calculateHashKey(KQint32 modalityA, KQint32 instanceA, KQint32 algorithmA);

  std::vector<float>& rawScores() { return rawScoresM; }
  const std::vector<float>& rawScores() const { return rawScoresM; }
  KQuint32 algorithmCount() const { return algorithmCountM; }
  void setAlgorithmCount(KQuint32 countA) { algorithmCountM = countA; }
  float fusedScore() const { return fusedScoreM; }
  void setFusedScore(float scoreA) { fusedScoreM = scoreA; }

private:
  std::vector<float> rawScoresM;
  KQuint32 algorithmCountM = 0;
  float fusedScoreM = 0.0f;
};

}  // namespace wtidy
