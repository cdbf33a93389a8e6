#include "EGM/GraphSimDotProduct.h"

#include "EGM/ByteMinimalGraph.h"
#include "EGM/FloatMinimalGraph.h"
#include "ErrorFrame.h"

namespace kqegm {

namespace {
constexpr const char* versionS = "$Revision: 1.13 $";
const float byteScaleSqrdC = ByteMinimalGraph::scale() * ByteMinimalGraph::scale();

std::size_t heldValues(const MinimalGraph& graphA) {
  if (const auto* f = dynamic_cast<const FloatMinimalGraph*>(&graphA)) return f->feature().size();
  if (const auto* b = dynamic_cast<const ByteMinimalGraph*>(&graphA)) return b->featureCount();
  return 0;
}
}  // namespace

GraphSimDotProduct::~GraphSimDotProduct() = default;

void GraphSimDotProduct::init(const kqutl::IniFile& iniA) {
  GraphSim::init(iniA);
  mappingM.init(iniA);
  proMatM.init(iniA);
}

double GraphSimDotProduct::mapScore(double xA) const { return useScoreMappingM ? mappingM.map(xA) : xA; }

double GraphSimDotProduct::calculateSim(const MinimalGraph& probeA, const MinimalGraph& galleryA) const {
  DataType type = probeA.dataType();
  if (galleryA.dataType() != type) kqegm::throwError("graphs have inconsistent data type", versionS);
  if (type == dataTypeDouble) kqegm::throwError("data type \"double\" of graph not handled", versionS);
  if (type == dataTypeBit) kqegm::throwError("data type \"bit\" of graph not handled", versionS);
  if (type != dataTypeFloat && type != dataTypeByte)
    kqegm::throwError("unknown data type of graph not handled", versionS);
  const std::size_t n = std::size_t(probeA.nNodes()) * probeA.nOrientations() * probeA.nFrequencies();
  const float nodes = static_cast<float>(galleryA.nNodes());
  // Both arrays must hold the n values compared.
  if (heldValues(probeA) < n || heldValues(galleryA) < n) {
    kqegm::throwError("graphs hold " + std::to_string(heldValues(probeA)) + " and " +
                          std::to_string(heldValues(galleryA)) + " values, " + std::to_string(n) + " compared",
                      versionS);
  }
  if (useNodeWeightsM) checkSections(n);
  const float l = type == dataTypeFloat
                      ? floatSimilarity(probeA.floatFeature(), galleryA.floatFeature(), n, nodes)
                      : byteSimilarity(reinterpret_cast<const signed char*>(probeA.byteFeature()),
                                       reinterpret_cast<const signed char*>(galleryA.byteFeature()), n, nodes);
  float r = l * 0.5f + 0.5f;
  if (proMatM.on()) r = proMatM.apply(r, probeA, galleryA, versionS);
  return r;
}

// The dot product of the first nA values divided by nodesA, or the weighted
// sum of the sections' block products when node weights are on.
float GraphSimDotProduct::floatSimilarity(const float* pA, const float* gA, std::size_t nA, float nodesA) const {
  if (!useNodeWeightsM) {
    float d = 0;
    for (std::size_t i = 0; i < nA; ++i) d += pA[i] * gA[i];
    return d / nodesA;
  }
  float l = 0;
  std::size_t at = 0;
  std::size_t w = 0;
  for (KQuint32 s = 0; s < nFeatureSectionsM; ++s) {
    float a = 0;
    for (KQuint32 k = 0; k < nSectionBlocksM[s]; ++k) {
      float d = 0;
      for (KQuint32 v = 0; v < sectionBlockSizesM[s]; ++v) d += pA[at + v] * gA[at + v];
      a += nodeWeightsM[w++] * d;
      at += sectionBlockSizesM[s];
    }
    l += a / nodeWeightSumsM[s] * sectionWeightsM[s];
  }
  return l / sectionWeightSumM;
}

// The same on signed bytes, each the scaled offset form of a feature value.
float GraphSimDotProduct::byteSimilarity(const signed char* pA, const signed char* gA, std::size_t nA,
                                         float nodesA) const {
  const float scale = ByteMinimalGraph::scale();
  if (!useNodeWeightsM) {
    KQint64 d = 0;
    KQint64 t = 0;
    for (std::size_t i = 0; i < nA; ++i) {
      d += int(pA[i]) * int(gA[i]);
      t += int(pA[i]) + int(gA[i]);
    }
    float v = static_cast<float>(d) / byteScaleSqrdC - static_cast<float>(t) / scale + static_cast<float>(nA);
    return v / nodesA;
  }
  float l = 0;
  std::size_t at = 0;
  std::size_t w = 0;
  for (KQuint32 s = 0; s < nFeatureSectionsM; ++s) {
    float a = 0;
    float b = 0;
    for (KQuint32 k = 0; k < nSectionBlocksM[s]; ++k) {
      KQint64 d = 0;
      KQint64 t = 0;
      for (KQuint32 v = 0; v < sectionBlockSizesM[s]; ++v) {
        d += int(pA[at + v]) * int(gA[at + v]);
        t += int(pA[at + v]) + int(gA[at + v]);
      }
      a += nodeWeightsM[w] * static_cast<float>(d);
      b += nodeWeightsM[w] * static_cast<float>(t);
      ++w;
      at += sectionBlockSizesM[s];
    }
    const float sum = nodeWeightSumsM[s];
    const float section = (a / byteScaleSqrdC - b / scale + static_cast<float>(sectionBlockSizesM[s]) * sum) / sum;
    l += section * sectionWeightsM[s];
  }
  return l / sectionWeightSumM;
}

}  // namespace kqegm
