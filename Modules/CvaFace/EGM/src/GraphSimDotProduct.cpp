#include "EGM/GraphSimDotProduct.h"

#include "EGM/ByteMinimalGraph.h"
#include "EGM/FloatMinimalGraph.h"
#include "core/Throw.h"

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
  if (galleryA.dataType() != type) kqxcp::throwError("graphs have inconsistent data type", versionS);
  if (type == dataTypeDouble) kqxcp::throwError("data type \"double\" of graph not handled", versionS);
  if (type == dataTypeBit) kqxcp::throwError("data type \"bit\" of graph not handled", versionS);
  if (type != dataTypeFloat && type != dataTypeByte) kqxcp::throwError("unknown data type of graph not handled", versionS);
  const std::size_t n = std::size_t(probeA.nNodes()) * probeA.nOrientations() * probeA.nFrequencies();
  const float nodes = static_cast<float>(galleryA.nNodes());
  // Both arrays must hold the n values compared.
  if (heldValues(probeA) < n || heldValues(galleryA) < n) {
    kqxcp::throwError("graphs hold " + std::to_string(heldValues(probeA)) + " and " + std::to_string(heldValues(galleryA)) +
                " values, " + std::to_string(n) + " compared", versionS);
  }
  if (useNodeWeightsM) checkSections(n);
  const float scale = ByteMinimalGraph::scale();
  float l = 0;
  if (type == dataTypeFloat) {
    const float* p = probeA.floatFeature();
    const float* g = galleryA.floatFeature();
    if (!useNodeWeightsM) {
      float d = 0;
      for (std::size_t i = 0; i < n; ++i) d += p[i] * g[i];
      l = d / nodes;
    } else {
      std::size_t at = 0;
      std::size_t w = 0;
      for (KQuint32 s = 0; s < nFeatureSectionsM; ++s) {
        float a = 0;
        for (KQuint32 k = 0; k < nSectionBlocksM[s]; ++k) {
          float d = 0;
          for (KQuint32 v = 0; v < sectionBlockSizesM[s]; ++v) d += p[at + v] * g[at + v];
          a += nodeWeightsM[w++] * d;
          at += sectionBlockSizesM[s];
        }
        l += a / nodeWeightSumsM[s] * sectionWeightsM[s];
      }
      l /= sectionWeightSumM;
    }
  } else {
    const auto* p = reinterpret_cast<const signed char*>(probeA.byteFeature());
    const auto* g = reinterpret_cast<const signed char*>(galleryA.byteFeature());
    if (!useNodeWeightsM) {
      KQint64 d = 0;
      KQint64 t = 0;
      for (std::size_t i = 0; i < n; ++i) {
        d += int(p[i]) * int(g[i]);
        t += int(p[i]) + int(g[i]);
      }
      float v = static_cast<float>(d) / byteScaleSqrdC - static_cast<float>(t) / scale + static_cast<float>(n);
      l = v / nodes;
    } else {
      std::size_t at = 0;
      std::size_t w = 0;
      for (KQuint32 s = 0; s < nFeatureSectionsM; ++s) {
        float a = 0;
        float b = 0;
        for (KQuint32 k = 0; k < nSectionBlocksM[s]; ++k) {
          KQint64 d = 0;
          KQint64 t = 0;
          for (KQuint32 v = 0; v < sectionBlockSizesM[s]; ++v) {
            d += int(p[at + v]) * int(g[at + v]);
            t += int(p[at + v]) + int(g[at + v]);
          }
          a += nodeWeightsM[w] * static_cast<float>(d);
          b += nodeWeightsM[w] * static_cast<float>(t);
          ++w;
          at += sectionBlockSizesM[s];
        }
        const float sum = nodeWeightSumsM[s];
        const float section =
            (a / byteScaleSqrdC - b / scale + static_cast<float>(sectionBlockSizesM[s]) * sum) / sum;
        l += section * sectionWeightsM[s];
      }
      l /= sectionWeightSumM;
    }
  }
  float r = l * 0.5f + 0.5f;
  if (proMatM.on()) r = proMatM.apply(r, probeA, galleryA, versionS);
  return r;
}

}  // namespace kqegm
