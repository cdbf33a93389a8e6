#include "EGM/GraphSim.h"

#include "EGM/MinimalGraph.h"
#include "ErrorFrame.h"
#include "core/IniFile.h"
#include "core/Notification.h"
#include "core/StringUtils.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace kqegm {

namespace {
constexpr const char* blockC = "SimilarityFunction";

// Failures name the caller.
std::vector<std::string> listOf(const kqutl::IniFile& iniA, const char* keyA,
                                std::source_location whereA = std::source_location::current()) {
  std::string text;
  if (!iniA.getStdString(blockC, keyA, text))
    kqegm::throwError(std::string("Key [SimilarityFunction/") + keyA + "] not found.", nullptr, {}, whereA);
  return kqutl::separateString(kqutl::stripString(text), ";");
}
}  // namespace

GraphSim::SimFcnId GraphSim::getSimFcnId(std::string nameA) {
  std::string lower = nameA;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "dotproduct") return dotProductC;
  if (lower == "absdiffsum") return absDiffSumC;
  if (lower == "xorsum") return xorSumC;
  kqntc::warning << "GraphSim::getSimFcnId: " << std::endl
                 << "Unknowwn string for a similarity fcn.: " << nameA << std::endl
                 << "dotProduct will be used!" << std::endl
                 << kqntc::notify;
  return dotProductC;
}

GraphSim::~GraphSim() = default;

void GraphSim::init(const kqutl::IniFile& iniA) {
  bool useNodeWeights = false;
  useNodeWeightsM = iniA.getKQbool(blockC, "use_node_weights", useNodeWeights) && useNodeWeights;
  if (!iniA.getKQbool(blockC, "use_score_mapping", useScoreMappingM))
    kqegm::throwError("Key [SimilarityFunction/use_score_mapping] not found.", nullptr);
  if (!useNodeWeightsM) return;
  if (!iniA.getKQuint32(blockC, "nFeatureSections", nFeatureSectionsM))
    kqegm::throwError("Key [SimilarityFunction/nFeatureSections] not found.", nullptr);
  std::vector<std::string> pieces = listOf(iniA, "sectionBlockSizes");
  if (pieces.size() != nFeatureSectionsM)
    kqegm::throwError("number of values in 'sectionBlockSizes' does not match nFeatureSections.", nullptr);
  sectionBlockSizesM.clear();
  for (const std::string& p : pieces) sectionBlockSizesM.push_back(static_cast<KQuint32>(std::atoi(p.c_str())));
  pieces = listOf(iniA, "nSectionBlocks");
  if (pieces.size() != nFeatureSectionsM)
    kqegm::throwError("number of values in 'nSectionBlocks' does not match nFeatureSections.", nullptr);
  nSectionBlocksM.clear();
  std::size_t blocks = 0;
  for (const std::string& p : pieces) {
    nSectionBlocksM.push_back(static_cast<KQuint32>(std::atoi(p.c_str())));
    blocks += nSectionBlocksM.back();
  }
  pieces = listOf(iniA, "sectionWeights");
  if (pieces.size() != nFeatureSectionsM)
    kqegm::throwError("number of values in 'sectionWeights' does not match nFeatureSections.", nullptr);
  sectionWeightsM.clear();
  sectionWeightSumM = 0;
  for (const std::string& p : pieces) {
    sectionWeightsM.push_back(static_cast<float>(std::atof(p.c_str())));
    sectionWeightSumM += sectionWeightsM.back();
  }
  pieces = listOf(iniA, "node_weights");
  if (pieces.size() != blocks) kqegm::throwError("number of values in 'nodeWeightStrL' invalid.", nullptr);
  nodeWeightsM.clear();
  nodeWeightSumsM.clear();
  std::size_t at = 0;
  for (KQuint32 s = 0; s < nFeatureSectionsM; ++s) {
    float sum = 0;
    for (KQuint32 k = 0; k < nSectionBlocksM[s]; ++k) {
      nodeWeightsM.push_back(static_cast<float>(std::atof(pieces[at++].c_str())));
      sum += nodeWeightsM.back();
    }
    nodeWeightSumsM.push_back(sum);
  }
}

std::size_t GraphSim::checkSections(std::size_t valueCountA, std::source_location whereA) const {
  std::size_t values = 0;
  std::size_t blocks = 0;
  bool consistent = nSectionBlocksM.size() >= nFeatureSectionsM && sectionBlockSizesM.size() >= nFeatureSectionsM &&
                    sectionWeightsM.size() >= nFeatureSectionsM && nodeWeightSumsM.size() >= nFeatureSectionsM;
  for (KQuint32 s = 0; consistent && s < nFeatureSectionsM; ++s) {
    values += std::size_t(nSectionBlocksM[s]) * sectionBlockSizesM[s];
    blocks += nSectionBlocksM[s];
  }
  if (!consistent || values > valueCountA || blocks > nodeWeightsM.size()) {
    kqegm::throwError("node weight sections cover " + std::to_string(values) + " values and " + std::to_string(blocks) +
                          " node weights, the graphs hold " + std::to_string(valueCountA) + " values and " +
                          std::to_string(nodeWeightsM.size()) + " node weights are set",
                      nullptr, {}, whereA);
  }
  return values;
}

SimilarityMapping::SimilarityMapping() : SimilarityMapping(static_cast<double>(0.6f), 30.0) {}

SimilarityMapping::SimilarityMapping(double centerA, double magnitudeA) : centerM(centerA), magnitudeM(magnitudeA) {
  computeEnds();
}

void SimilarityMapping::computeEnds() {
  lowerM = std::atan(-centerM * magnitudeM) / std::numbers::pi + 0.5;
  upperM = std::atan((1.0 - centerM) * magnitudeM) / std::numbers::pi + 0.5;
  rangeM = upperM - lowerM;
}

void SimilarityMapping::init(const kqutl::IniFile& iniA) {
  if (!iniA.getKQdouble("MappingParameter", "center", centerM)) centerM = static_cast<double>(0.6f);
  if (!iniA.getKQdouble("MappingParameter", "magnitude", magnitudeM)) magnitudeM = 30.0;
  computeEnds();
}

double SimilarityMapping::map(double xA) const {
  return (std::atan((xA - centerM) * magnitudeM) / std::numbers::pi + 0.5 - lowerM) / rangeM;
}

void ProMatNormalisation::init(const kqutl::IniFile& iniA, std::source_location whereA) {
  bool on = false;
  onM = iniA.getKQbool("MappingParameter", "useProMatNorm", on) && on;
  if (!onM) return;
  double value = 0;
  if (!iniA.getKQdouble("MappingParameter", "proMatNormStdDev", value))
    kqegm::throwError("proMatNormStdDev is required when applying ProMat normalization!", nullptr, {}, whereA);
  stdDevM = static_cast<float>(value);
  if (!iniA.getKQdouble("MappingParameter", "proMatNormMu", value))
    kqegm::throwError("proMatNormMu is required when applying ProMat normalization!", nullptr, {}, whereA);
  meanM = static_cast<float>(value);
}

float ProMatNormalisation::apply(float scoreA, const MinimalGraph& probeA, const MinimalGraph& galleryA,
                                 const char* revisionA, std::source_location whereA) const {
  KQuint32 i = probeA.projMatrixIdx();
  KQuint32 j = galleryA.projMatrixIdx();
  if (j >= probeA.nProjMatrices() || i >= galleryA.nProjMatrices())
    kqegm::throwError("data type of graph not handled", revisionA, {}, whereA);
  float mu = (probeA.meanArr()[j] + galleryA.meanArr()[i]) / 2.0f;
  float alpha = (probeA.alphaArr()[j] + galleryA.alphaArr()[i]) / 2.0f;
  float sigma = std::sqrt(alpha - mu * mu);
  if (!(sigma > 0.0f) || !std::isfinite(sigma))
    kqegm::throwError("data type of graph not handled", revisionA, {}, whereA);
  return (scoreA - mu) / sigma * stdDevM + meanM;
}

}  // namespace kqegm
