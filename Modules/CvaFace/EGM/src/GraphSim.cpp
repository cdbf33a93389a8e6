#include "EGM/GraphSim.h"

#include "EGM/MinimalGraph.h"
#include "core/Exception.h"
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
constexpr const char* initC = "kqegm::GraphSim::init";
constexpr const char* blockC = "SimilarityFunction";

[[noreturn]] void failInit(const std::string& messageA, const char* functionA = initC,
                           const char* revisionA = nullptr) {
  throw kqxcp::Exception(messageA.c_str(), __FILE__, __LINE__, functionA, revisionA, 0xFFFFFFFFu);
}

std::vector<std::string> listOf(const kqutl::IniFile& iniA, const char* keyA) {
  std::string text;
  if (!iniA.getStdString(blockC, keyA, text))
    failInit(std::string("Key [SimilarityFunction/") + keyA + "] not found.");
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
    failInit("Key [SimilarityFunction/use_score_mapping] not found.");
  if (!useNodeWeightsM) return;
  if (!iniA.getKQuint32(blockC, "nFeatureSections", nFeatureSectionsM))
    failInit("Key [SimilarityFunction/nFeatureSections] not found.");
  std::vector<std::string> pieces = listOf(iniA, "sectionBlockSizes");
  if (pieces.size() != nFeatureSectionsM)
    failInit("number of values in 'sectionBlockSizes' does not match nFeatureSections.");
  sectionBlockSizesM.clear();
  for (const std::string& p : pieces) sectionBlockSizesM.push_back(static_cast<KQuint32>(std::atoi(p.c_str())));
  pieces = listOf(iniA, "nSectionBlocks");
  if (pieces.size() != nFeatureSectionsM)
    failInit("number of values in 'nSectionBlocks' does not match nFeatureSections.");
  nSectionBlocksM.clear();
  std::size_t blocks = 0;
  for (const std::string& p : pieces) {
    nSectionBlocksM.push_back(static_cast<KQuint32>(std::atoi(p.c_str())));
    blocks += nSectionBlocksM.back();
  }
  pieces = listOf(iniA, "sectionWeights");
  if (pieces.size() != nFeatureSectionsM)
    failInit("number of values in 'sectionWeights' does not match nFeatureSections.");
  sectionWeightsM.clear();
  sectionWeightSumM = 0;
  for (const std::string& p : pieces) {
    sectionWeightsM.push_back(static_cast<float>(std::atof(p.c_str())));
    sectionWeightSumM += sectionWeightsM.back();
  }
  pieces = listOf(iniA, "node_weights");
  if (pieces.size() != blocks) failInit("number of values in 'nodeWeightStrL' invalid.");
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

std::size_t GraphSim::checkSections(std::size_t valueCountA, const char* functionA) const {
  std::size_t values = 0;
  std::size_t blocks = 0;
  bool consistent = nSectionBlocksM.size() >= nFeatureSectionsM && sectionBlockSizesM.size() >= nFeatureSectionsM &&
                    sectionWeightsM.size() >= nFeatureSectionsM && nodeWeightSumsM.size() >= nFeatureSectionsM;
  for (KQuint32 s = 0; consistent && s < nFeatureSectionsM; ++s) {
    values += std::size_t(nSectionBlocksM[s]) * sectionBlockSizesM[s];
    blocks += nSectionBlocksM[s];
  }
  if (!consistent || values > valueCountA || blocks > nodeWeightsM.size()) {
    failInit("node weight sections cover " + std::to_string(values) + " values and " + std::to_string(blocks) +
                 " node weights, the graphs hold " + std::to_string(valueCountA) + " values and " +
                 std::to_string(nodeWeightsM.size()) + " node weights are set",
             functionA);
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

void ProMatNormalisation::init(const kqutl::IniFile& iniA, const char* functionA) {
  bool on = false;
  onM = iniA.getKQbool("MappingParameter", "useProMatNorm", on) && on;
  if (!onM) return;
  double value = 0;
  if (!iniA.getKQdouble("MappingParameter", "proMatNormStdDev", value))
    failInit("proMatNormStdDev is required when applying ProMat normalization!", functionA);
  stdDevM = static_cast<float>(value);
  if (!iniA.getKQdouble("MappingParameter", "proMatNormMu", value))
    failInit("proMatNormMu is required when applying ProMat normalization!", functionA);
  meanM = static_cast<float>(value);
}

float ProMatNormalisation::apply(float scoreA, const MinimalGraph& probeA, const MinimalGraph& galleryA,
                                 const char* functionA, const char* revisionA) const {
  KQuint32 i = probeA.projMatrixIdx();
  KQuint32 j = galleryA.projMatrixIdx();
  if (j >= probeA.nProjMatrices() || i >= galleryA.nProjMatrices())
    failInit("data type of graph not handled", functionA, revisionA);
  float mu = (probeA.meanArr()[j] + galleryA.meanArr()[i]) / 2.0f;
  float alpha = (probeA.alphaArr()[j] + galleryA.alphaArr()[i]) / 2.0f;
  float sigma = std::sqrt(alpha - mu * mu);
  if (!(sigma > 0.0f) || !std::isfinite(sigma)) failInit("data type of graph not handled", functionA, revisionA);
  return (scoreA - mu) / sigma * stdDevM + meanM;
}

}  // namespace kqegm
