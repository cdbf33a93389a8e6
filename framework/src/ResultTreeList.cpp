#include "framework/ResultTree.h"

#include "FrameworkError.h"
#include "framework/BioRecordImp.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <ostream>
#include <utility>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

bool higherScore(const wtidy::ResultIdRecord& aA, const wtidy::ResultIdRecord& bA) {
  return aA.getScore() > bA.getScore();
}

bool higherPersonThenScore(const wtidy::ResultIdRecord& aA, const wtidy::ResultIdRecord& bA) {
  if (aA.personId() != bA.personId()) return aA.personId() > bA.personId();
  return aA.getScore() > bA.getScore();
}

template <class Compare>
void heapSort(std::vector<wtidy::ResultIdRecord>& recordsA, Compare compareA) {
  std::make_heap(recordsA.begin(), recordsA.end(), compareA);
  std::sort_heap(recordsA.begin(), recordsA.end(), compareA);
}
}  // namespace

namespace wtidy {

ResultIdRecord& ResultTreeList::getResultIdRecord(KQuint64 personIdA, KQuint64 transactionIdA) {
  for (ResultIdRecord& record : resultIdRecordVectorM) {
    if (record.transactionId() == transactionIdA && record.personId() == personIdA) return record;
  }
  kqxcp::throwError("IdRecord not found (" + std::to_string(personIdA) + ", " + std::to_string(transactionIdA) + ")",
                    revisionC);
}

ResultIdRecord& ResultTreeList::getResultIdRecordIfExistsOrAddNew(KQuint64 personIdA, KQuint64 transactionIdA) {
  for (ResultIdRecord& record : resultIdRecordVectorM) {
    if (record.transactionId() == transactionIdA && record.personId() == personIdA) return record;
  }
  resultIdRecordVectorM.emplace_back(personIdA, transactionIdA);
  return resultIdRecordVectorM.back();
}

void ResultTreeList::sort() {
  if (resultIdRecordVectorM.size() < 2) return;
  heapSort(resultIdRecordVectorM, higherScore);
}

void ResultTreeList::reduceAbsolute(unsigned countA) {
  if (resultIdRecordVectorM.size() > countA) resultIdRecordVectorM.resize(countA);
}

void ResultTreeList::reduceBestNPercent(float fractionA) {
  if (!(fractionA > 0.0f && fractionA < 1.0f)) return;
  const auto kept = static_cast<unsigned>(fractionA * static_cast<float>(size()));
  if (kept < size()) reduceAbsolute(kept);
}

void ResultTreeList::append(const ResultTreeList& otherA) {
  const std::vector<ResultIdRecord> copies = otherA.resultIdRecordVectorM;
  resultIdRecordVectorM.insert(resultIdRecordVectorM.end(), copies.begin(), copies.end());
}

void ResultTreeList::info(std::ostream& outA, unsigned levelA) const {
  for (const ResultIdRecord& record : resultIdRecordVectorM) record.info(outA, levelA);
}

void ResultTreeList::infoCsv(std::ostream& outA, unsigned levelA) const {
  for (const ResultIdRecord& record : resultIdRecordVectorM) record.infoCsv(outA, levelA) << "\n";
}

namespace {

struct ImageFilenames {
  std::mutex mutex;
  std::map<TemplateKey, std::string> byKey;
};

ImageFilenames& imageFilenames() {
  static ImageFilenames names;
  return names;
}

}  // namespace

void ResultTreeList::addTemplateKeyMapFilename(const TemplateKey& keyA, const std::string& fileNameA) {
  ImageFilenames& names = imageFilenames();
  const std::lock_guard lock(names.mutex);
  names.byKey[keyA] = fileNameA;
}

std::optional<std::string> ResultTreeList::templateKeyImageFilename(const TemplateKey& keyA) {
  ImageFilenames& names = imageFilenames();
  const std::lock_guard lock(names.mutex);
  const auto found = names.byKey.find(keyA);
  if (found == names.byKey.end()) return std::nullopt;
  return found->second;
}

void ResultTreeList::fuseByPersonId() {
  if (resultIdRecordVectorM.size() < 2) return;
  heapSort(resultIdRecordVectorM, higherPersonThenScore);
  const auto last = std::unique(resultIdRecordVectorM.begin(), resultIdRecordVectorM.end(),
                                [](const ResultIdRecord& aA, const ResultIdRecord& bA) {
                                  return aA.personId() == bA.personId();
                                });
  resultIdRecordVectorM.erase(last, resultIdRecordVectorM.end());
  sort();
}

void ResultTreeList::mergeWithSpecificAlgorithm(const ResultTreeList& otherA, Modality modalityA,
                                                Instance instanceA, Algorithm, bool addMissingA,
                                                ResultParameter& parametersA) {
  std::map<std::pair<KQuint64, KQuint64>, std::size_t> index;
  for (std::size_t position = 0; position < resultIdRecordVectorM.size(); ++position) {
    const ResultIdRecord& record = resultIdRecordVectorM[position];
    index[{record.personId(), record.transactionId()}] = position;
  }
  const KQuint32 key = BioRecordImp::calculateHashKey(modalityA, instanceA);
  std::vector<ResultIdRecord> added;
  for (const ResultIdRecord& source : otherA.resultIdRecordVectorM) {
    const auto found = index.find({source.personId(), source.transactionId()});
    ResultIdRecord* target = nullptr;
    if (found != index.end()) {
      target = &resultIdRecordVectorM[found->second];
    } else if (addMissingA) {
      target = &added.emplace_back(source.personId(), source.transactionId());
    } else {
      continue;
    }
    const auto bio = source.bioRecords().find(key);
    if (bio == source.bioRecords().end()) continue;
    for (const auto& [sampleId, result] : bio->second.templates()) {
      for (const auto& [algorithm, block] : result.blocks()) {
        target->addScore(algorithm, sampleId, modalityA, instanceA, block.getScore(), false,
                         block.isNormalaizedScore(), 1.0f, parametersA);
      }
    }
  }
  resultIdRecordVectorM.insert(resultIdRecordVectorM.end(), added.begin(), added.end());
}

}  // namespace wtidy
