// The outcome of one identification or verification: a candidate list
// (ResultTreeList) of gallery records (ResultIdRecord), each with one
// ResultBioRecord per modality and instance, one ResultTemplate per gallery
// sample and one ResultTemplateBlock per algorithm. Each level keeps a score;
// addScore maps a raw score with the ResultParameter and recomputes every
// level above it. All classes are plain values (copies copy the subtree).
// Not locked: a list and its records belong to one thread at a time; the
// process-wide image file name map must not change while a text is written.
#pragma once

#include "framework/KQuint128.h"
#include "framework/TemplateKey.h"
#include "framework/Types.h"

#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace wtidy {

class ResultParameter;

class ResultTemplateBlock {
public:
  void setScore(float scoreA, bool isNormalizedScoreA) {
    scoreM = scoreA;
    isNormalizedScoreM = isNormalizedScoreA;
  }
  float getScore() const { return scoreM; }
  bool isNormalaizedScore() const { return isNormalizedScoreM; }

private:
  float scoreM = 0.0f;
  bool isNormalizedScoreM = false;
};

class ResultTemplate {
public:
  using BlockMap = std::map<Algorithm, ResultTemplateBlock>;

  float getScore() const { return scoreM; }
  const BlockMap& blocks() const { return resultTemplateBlockMapM; }
  std::ostream& info(std::ostream& outA, unsigned levelA) const;
  std::ostream& infoCsv(std::ostream& outA, unsigned levelA) const;

  void addScore(Modality modalityA, Instance instanceA, Algorithm algorithmA, float scoreA, bool mapScoreA,
                bool isNormalizedScoreA, float scoreWeightA, ResultParameter& parametersA);
  // logFar values fused as independent false accept rates.
  static float fuseLogFar(const std::vector<float>& logFarsA, const std::vector<float>& weightsA);

private:
  // False when the score is not to be stored.
  bool mapScore(Modality modalityA, Instance instanceA, Algorithm algorithmA, float& scoreA,
                bool isNormalizedScoreA, const ResultParameter& parametersA) const;
  void updateScore(Modality modalityA, float storedScoreA, float scoreWeightA, const ResultParameter& parametersA);

  BlockMap resultTemplateBlockMapM;
  float scoreM = 0.0f;
};

class ResultBioRecord {
public:
  using TemplateMap = std::map<KQuint128, ResultTemplate>;

  float getScore() const { return scoreM; }
  const TemplateMap& templates() const { return resultTemplateMapM; }
  unsigned getNumResultTemplateIds() const { return static_cast<unsigned>(resultTemplateMapM.size()); }
  KQuint128 getResultTemplateIdByIndex(unsigned indexA) const;
  std::ostream& info(std::ostream& outA, Modality modalityA, Instance instanceA, unsigned levelA) const;
  std::ostream& infoCsv(std::ostream& outA, Modality modalityA, Instance instanceA, unsigned levelA) const;

  void addScore(Modality modalityA, Instance instanceA, Algorithm algorithmA, KQuint128 sampleIdA, float scoreA,
                bool mapScoreA, bool isNormalizedScoreA, float scoreWeightA, ResultParameter& parametersA);

private:
  TemplateMap resultTemplateMapM;
  float scoreM = 0.0f;
};

class ResultIdRecord {
public:
  using BioRecordMap = std::map<KQuint32, ResultBioRecord>;

  ResultIdRecord() = default;
  ResultIdRecord(KQuint64 personIdA, KQuint64 transactionIdA)
      : personIdM(personIdA), transactionIdM(transactionIdA) {}

  KQuint64 personId() const { return personIdM; }
  KQuint64 transactionId() const { return transactionIdM; }
  float getScore() const { return scoreM; }
  // The record keeps its own copy of the string id.
  void setSID(const char* dataA, unsigned sizeA);
  // Null when no string id was set.
  const char* getSID() const { return hasSIdM ? sIdM.data() : nullptr; }
  unsigned getSIDSize() const { return static_cast<unsigned>(sIdM.size()); }

  const BioRecordMap& bioRecords() const { return resultBioRecordMapM; }
  bool hasBioRecord(KQuint32 keyA) const { return resultBioRecordMapM.count(keyA) != 0; }
  ResultBioRecord& getBioRecord(KQuint32 keyA, bool createA);
  unsigned getNumResultInstancesPerModality(Modality modalityA) const;
  Instance getResultInstancePerModalityByIndex(Modality modalityA, unsigned indexA) const;
  float getBestSampleScore(Modality modalityA, Instance instanceA, KQuint128& sampleIdA) const;
  float getScore(Modality modalityA, Instance instanceA, KQuint128 sampleIdA, Algorithm algorithmA) const;
  bool operator<(const ResultIdRecord& otherA) const { return scoreM < otherA.scoreM; }
  std::ostream& info(std::ostream& outA, unsigned levelA) const;
  std::ostream& infoCsv(std::ostream& outA, unsigned levelA) const;

  void addScore(Algorithm algorithmA, KQuint128 sampleIdA, Modality modalityA, Instance instanceA, float scoreA,
                bool mapScoreA, bool isNormalizedScoreA, float scoreWeightA, ResultParameter& parametersA);

private:
  float updateScore(ResultParameter& parametersA, float scoreWeightA);
  float fingerprintScore(const ResultParameter& parametersA) const;
  float faceAndIrisScore(const ResultParameter& parametersA, float scoreWeightA) const;

  KQuint64 personIdM = 0;
  KQuint64 transactionIdM = 0;
  std::string sIdM;
  bool hasSIdM = false;
  BioRecordMap resultBioRecordMapM;
  float scoreM = 0.0f;
};

class ResultTreeList {
public:
  ResultTreeList() = default;
  // Copies the records only; the miss-analysis text is not copied.
  ResultTreeList(const ResultTreeList& otherA) : resultIdRecordVectorM(otherA.resultIdRecordVectorM) {}
  ResultTreeList& operator=(const ResultTreeList& otherA) {
    resultIdRecordVectorM = otherA.resultIdRecordVectorM;
    return *this;
  }

  unsigned size() const { return static_cast<unsigned>(resultIdRecordVectorM.size()); }
  // REQUIRES: indexA < size().
  ResultIdRecord& operator[](unsigned indexA) { return resultIdRecordVectorM[indexA]; }
  const ResultIdRecord& operator[](unsigned indexA) const { return resultIdRecordVectorM[indexA]; }
  std::vector<ResultIdRecord>& resultIdRecordVector() { return resultIdRecordVectorM; }
  void reserve(unsigned countA) { resultIdRecordVectorM.reserve(countA); }
  // Keeps the miss-analysis text.
  void clear() { resultIdRecordVectorM.clear(); }
  void push_back(const ResultIdRecord& recordA) { resultIdRecordVectorM.push_back(recordA); }
  ResultIdRecord& getResultIdRecord(KQuint64 personIdA, KQuint64 transactionIdA);
  ResultIdRecord& getResultIdRecordIfExistsOrAddNew(KQuint64 personIdA, KQuint64 transactionIdA);

  // Highest fused score first; not stable.
  void sort();
  void reduceAbsolute(unsigned countA);
  // Keeps fractionA (0 < fractionA < 1) of the records; other values change nothing.
  void reduceBestNPercent(float fractionA);
  void append(const ResultTreeList& otherA);
  void setMissAnalysisResult(const std::string& textA) { missAnalysisResultM = textA; }
  const std::string& missAnalysisResult() const { return missAnalysisResultM; }
  void info(std::ostream& outA, unsigned levelA) const;
  void infoCsv(std::ostream& outA, unsigned levelA) const;

  // Keeps the best record of each person, then sorts.
  void fuseByPersonId();
  // Takes over the block scores that otherA holds for the modality and
  // instance; with addMissingA, records only otherA has are appended.
  void mergeWithSpecificAlgorithm(const ResultTreeList& otherA, Modality modalityA, Instance instanceA,
                                  Algorithm algorithmA, bool addMissingA, ResultParameter& parametersA);

  // The process-wide image file names of template keys; safe from any thread.
  static void addTemplateKeyMapFilename(const TemplateKey& keyA, const std::string& fileNameA);
  // A copy of the image file name of the key; none when there is none.
  static std::optional<std::string> templateKeyImageFilename(const TemplateKey& keyA);

private:
  std::vector<ResultIdRecord> resultIdRecordVectorM;
  std::string missAnalysisResultM;
};

}  // namespace wtidy
