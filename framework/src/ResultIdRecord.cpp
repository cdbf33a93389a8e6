/*
 * Combines the scores of one person and transaction into a single record score. Each addScore()
 * call stores the score in the biometric record for its modality and instance, then recomputes the
 * total from everything stored so far. The total follows the fingerprint rule as soon as one
 * fingerprint record exists, and the face and iris rule otherwise. The getters read the same map
 * of hashed modality and instance keys, and the two print methods descend from it to samples.
 */
#include "framework/ResultTree.h"

#include "FrameworkError.h"
#include "framework/BioRecordImp.h"
#include "framework/ResultParameter.h"
#include "framework/ScoreLibrary.h"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
// Starting value of the search in getBestSampleScore(), which also serves as its sign that no
// sample was found. A score has to be above it to be picked.
constexpr float noBestScoreC = -9001.0f;

// Ranks the fingerprint algorithms for fingerprintScore(), where the highest rank present decides
// which scores count. The rank also selects the formula: 4 and 5 use the maximum with a deduction,
// 1 to 3 the mean. Rank 0 covers every other algorithm and yields no score.
int fingerPriority(wtidy::Algorithm algorithmA) {
  switch (algorithmA) {
    case wtidy::fva: return 1;
    case wtidy::rqf: return 2;
    case wtidy::rqf360: return 3;
    case wtidy::rqfi: return 4;
    case wtidy::rqm: return 5;
    default: return 0;
  }
}

wtidy::Modality modalityOfKey(KQuint32 keyA) {
  wtidy::Modality modality = wtidy::unknownModality;
  wtidy::Instance instance = wtidy::unknownInstance;
  wtidy::BioRecordImp::decryptHashKey(keyA, modality, instance);
  return modality;
}

wtidy::Instance instanceOfKey(KQuint32 keyA) {
  wtidy::Modality modality = wtidy::unknownModality;
  wtidy::Instance instance = wtidy::unknownInstance;
  wtidy::BioRecordImp::decryptHashKey(keyA, modality, instance);
  return instance;
}
}  // namespace

namespace wtidy {

// Presence is kept apart from content: a null pointer clears the data and marks it absent whatever
// the size, while a non-null pointer with size 0 counts as present but empty.
void ResultIdRecord::setSID(const char* dataA, unsigned sizeA) {
  hasSIdM = dataA != nullptr;
  sIdM.assign(dataA != nullptr ? dataA : "", dataA != nullptr ? sizeA : 0);
}

ResultBioRecord& ResultIdRecord::getBioRecord(KQuint32 keyA, bool createA) {
  const auto found = resultBioRecordMapM.find(keyA);
  if (found != resultBioRecordMapM.end()) return found->second;
  if (!createA) kqxcp::throwError("getBioRecord() bioRecord not exist", revisionC);
  // Reached only when the key is missing and creation is allowed; the subscript then inserts an
  // empty record. Looking up first keeps a plain query from growing the map.
  return resultBioRecordMapM[keyA];
}

unsigned ResultIdRecord::getNumResultInstancesPerModality(Modality modalityA) const {
  return static_cast<unsigned>(std::count_if(resultBioRecordMapM.begin(), resultBioRecordMapM.end(),
                                             [&](const auto& entryA) { return modalityOfKey(entryA.first) == modalityA; }));
}

Instance ResultIdRecord::getResultInstancePerModalityByIndex(Modality modalityA, unsigned indexA) const {
  unsigned seen = 0;
  for (const auto& entry : resultBioRecordMapM) {
    if (modalityOfKey(entry.first) != modalityA) continue;
    // The index counts only records of the wanted modality. The comparison uses the value before
    // the increment, so index 0 returns the first match and index 1 the second.
    if (seen++ == indexA) return instanceOfKey(entry.first);
  }
  kqxcp::throwError("getResultBioRecordByIndex() bioRecord not exist for this index and modality", revisionC);
}

float ResultIdRecord::getBestSampleScore(Modality modalityA, Instance instanceA, KQuint128& sampleIdA) const {
  // The output is reset before any check, so the caller never keeps a stale sample id when this
  // method throws.
  sampleIdA = KQuint128();
  if (modalityA == anyModality || instanceA == anyInstance) {
    kqxcp::throwError("modality and instance has to be specified.", revisionC);
  }
  float best = noBestScoreC;
  const auto found = resultBioRecordMapM.find(BioRecordImp::calculateHashKey(modalityA, instanceA));
  if (found != resultBioRecordMapM.end()) {
    for (const auto& [sampleId, result] : found->second.templates()) {
      // The strict comparison keeps the first sample in map order when two share the best score.
      if (result.getScore() > best) {
        best = result.getScore();
        sampleIdA = sampleId;
      }
    }
  }
  // True only if no score beat the starting value, either because the record is missing or because
  // it holds no such score. Comparing as integers avoids a direct float equality test.
  if (static_cast<int>(best) == static_cast<int>(noBestScoreC)) {
    kqxcp::throwError("No score found for this modality/instace.", revisionC);
  }
  return best;
}

// A missing record, sample or algorithm gives 0 instead of an exception, so a result of 0 does not
// tell a real zero score from an absent one.
float ResultIdRecord::getScore(Modality modalityA, Instance instanceA, KQuint128 sampleIdA,
                               Algorithm algorithmA) const {
  if (modalityA == anyModality || instanceA == anyInstance) {
    // Both wildcards together ask for the score of the whole record. A single wildcard is not
    // resolved and gives 0.
    return modalityA == anyModality && instanceA == anyInstance ? scoreM : 0.0f;
  }
  const auto bio = resultBioRecordMapM.find(BioRecordImp::calculateHashKey(modalityA, instanceA));
  if (bio == resultBioRecordMapM.end()) return 0.0f;
  const ResultBioRecord::TemplateMap& templates = bio->second.templates();
  // A default-constructed sample id stands for "no sample given". Without an algorithm the answer
  // is then the best score of the biometric record.
  const bool noSample = sampleIdA == KQuint128();
  auto found = templates.find(sampleIdA);
  if (algorithmA == unknownAlgorithm) {
    if (noSample) return bio->second.getScore();
    return found != templates.end() ? found->second.getScore() : 0.0f;
  }
  // With an algorithm but no sample, the first sample in map order is used, which need not be the
  // best one. If that sample lacks the algorithm, the result is 0 and later samples are not tried.
  if (found == templates.end() && noSample && !templates.empty()) found = templates.begin();
  if (found == templates.end()) return 0.0f;
  const auto block = found->second.blocks().find(algorithmA);
  return block != found->second.blocks().end() ? block->second.getScore() : 0.0f;
}

void ResultIdRecord::addScore(Algorithm algorithmA, KQuint128 sampleIdA, Modality modalityA, Instance instanceA,
                              float scoreA, bool mapScoreA, bool isNormalizedScoreA, float scoreWeightA,
                              ResultParameter& parametersA) {
  getBioRecord(BioRecordImp::calculateHashKey(modalityA, instanceA), true)
      .addScore(modalityA, instanceA, algorithmA, sampleIdA, scoreA, mapScoreA, isNormalizedScoreA, scoreWeightA,
                parametersA);
  // The total has to be refreshed after the score is stored. It uses the weight of this latest
  // call, not weights remembered from earlier ones.
  updateScore(parametersA, scoreWeightA);
}

float ResultIdRecord::updateScore(ResultParameter& parametersA, float scoreWeightA) {
  // One fingerprint record is enough to leave face and iris scores out of the total.
  const bool hasFingerprint = std::any_of(resultBioRecordMapM.begin(), resultBioRecordMapM.end(),
                                          [](const auto& entryA) { return modalityOfKey(entryA.first) == fingerprint; });
  scoreM = hasFingerprint ? fingerprintScore(parametersA) : faceAndIrisScore(parametersA, scoreWeightA);
  return scoreM;
}

float ResultIdRecord::fingerprintScore(const ResultParameter& parametersA) const {
  int priority = 0;
  std::vector<float> values;
  // The first pass finds the highest rank over all fingers and samples, the second collects the
  // scores of that rank. One pass could not do both, because a higher rank may turn up late. With
  // rqf (2) and rqfi (4) stored, only the rqfi scores are collected.
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& [key, bio] : resultBioRecordMapM) {
      if (modalityOfKey(key) != fingerprint) continue;
      for (const auto& entry : bio.templates()) {
        for (const auto& [algorithm, block] : entry.second.blocks()) {
          if (pass == 0) priority = std::max(priority, fingerPriority(algorithm));
          if (pass == 1 && fingerPriority(algorithm) == priority) values.push_back(block.getScore());
        }
      }
    }
  }
  // Scores are also collected when the highest rank is 0, so the rank needs its own test.
  if (values.empty() || priority == 0) return 0.0f;
  if (values.size() == 1) return values[0];
  // Three scores with a maximum of 5 give 5 - log10(3), about 4.52. The deduction grows with the
  // number of scores and is 0 for a single one, which the line above returns unchanged.
  if (priority >= 4) {
    if (parametersA.fingerFusionHandle() == nullptr) return 0.0f;
    return *std::max_element(values.begin(), values.end()) - std::log10(static_cast<float>(values.size()));
  }
  float sum = 0.0f;
  for (float value : values) sum += value;
  return sum / static_cast<float>(values.size());
}

// Face records contribute their maximum, never less than 0 because the search starts there. Iris
// scores take precedence over it when they can be used.
float ResultIdRecord::faceAndIrisScore(const ResultParameter& parametersA, float scoreWeightA) const {
  float fused = 0.0f;
  std::vector<float> irisScores;
  for (const auto& [key, bio] : resultBioRecordMapM) {
    const Modality modality = modalityOfKey(key);
    if (modality == face && bio.getScore() > fused) fused = bio.getScore();
    if (modality == iris) irisScores.push_back(bio.getScore());
  }
  // A lone iris score is weighted without the fusion library and replaces any face score: face 7,
  // iris 3 and weight 0.5 give 1.5.
  if (irisScores.size() == 1) return irisScores[0] * scoreWeightA;
  void* fusion = parametersA.irisFusionHandle();
  if (irisScores.size() >= 2 && fusion != nullptr) {
    // The factor is a setting of the shared fusion handle, so it is set again before each fusion.
    fusionSetFactor(fusion, scoreWeightA);
    float result = 0.0f;
    // The fused value is taken only on success. If the fusion fails or there is no handle, the
    // best face score stays, or 0 without one.
    if (fusionFuse(fusion, irisScores.data(), static_cast<int>(irisScores.size()), &result) == scoreLibNoError) {
      fused = result;
    }
  }
  return fused;
}

// Level 0 prints only the outer element, level 1 adds the biometric records, and level 2 lets
// those print their samples.
std::ostream& ResultIdRecord::info(std::ostream& outA, unsigned levelA) const {
  outA << "<idRecord" << " personId = \"" << personIdM << "\"" << " transId = \"" << transactionIdM << "\""
       << " score = \"" << scoreM << "\"" << " >" << std::endl;
  if (levelA >= 1) {
    for (const auto& [key, bio] : resultBioRecordMapM) {
      const Modality modality = modalityOfKey(key);
      const Instance instance = instanceOfKey(key);
      outA << "\t<bioRecord" << " modality = \"" << Types::modality2Text(modality) << "\"" << " instance = \""
           << Types::instance2Text(instance) << "\"" << " score = \"" << bio.getScore() << "\"" << " >" << std::endl;
      bio.info(outA, modality, instance, levelA);
      outA << "\t</bioRecord>" << std::endl;
    }
  }
  outA << "</idRecord>" << std::endl;
  return outA;
}

// Writes one comma-separated row piece by piece and adds no line end itself. Modality and instance
// appear as numbers in the column names here, whereas info() prints them as text.
std::ostream& ResultIdRecord::infoCsv(std::ostream& outA, unsigned levelA) const {
  outA << "pid," << personIdM << ",transId," << transactionIdM << ",IdRecScore," << scoreM;
  if (levelA < 1) return outA;
  for (const auto& [key, bio] : resultBioRecordMapM) {
    const Modality modality = modalityOfKey(key);
    const Instance instance = instanceOfKey(key);
    outA << ",bioRec_" << static_cast<int>(modality) << "_" << static_cast<int>(instance) << "_score,"
         << bio.getScore();
    bio.infoCsv(outA, modality, instance, levelA);
  }
  return outA;
}

}  // namespace wtidy
