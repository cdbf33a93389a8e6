#include "EGM/GraphSimAbsDiffSum.h"

#include "EGM/ByteMinimalGraph.h"
#include "EGM/FloatMinimalGraph.h"
#include "ErrorFrame.h"

#include <cmath>
#include <cstdlib>

namespace kqegm {

namespace {
constexpr const char* absDiffRevisionC = "$Revision: 1.9 $";
}  // namespace

GraphSimAbsDiffSum::~GraphSimAbsDiffSum() = default;

void GraphSimAbsDiffSum::init(const kqutl::IniFile& iniA) {
  GraphSim::init(iniA);
  mappingM.init(iniA);
}

double GraphSimAbsDiffSum::mapScore(double xA) const { return mappingM.map(xA); }

double GraphSimAbsDiffSum::calculateSim(const MinimalGraph& probeA, const MinimalGraph& galleryA) const {
  const std::size_t n = std::size_t(galleryA.nNodes()) * galleryA.nOrientations() * galleryA.nFrequencies();
  const auto* pf = dynamic_cast<const FloatMinimalGraph*>(&probeA);
  const auto* gf = dynamic_cast<const FloatMinimalGraph*>(&galleryA);
  const auto* pb = dynamic_cast<const ByteMinimalGraph*>(&probeA);
  const auto* gb = dynamic_cast<const ByteMinimalGraph*>(&galleryA);
  float e = 0;
  if (pf != nullptr && gf != nullptr) {
    if (useNodeWeightsM) kqegm::throwError("Usage of node weights not implemented for abs diff sum.", nullptr);
    if (pf->feature().size() < n || gf->feature().size() < n)
      kqegm::throwError("probe graph holds fewer values than the gallery graph", absDiffRevisionC);
    for (std::size_t i = 0; i < n; ++i) e += std::fabs(pf->feature()[i] - gf->feature()[i]);
  } else if (pb != nullptr && gb != nullptr) {
    if (useNodeWeightsM) kqegm::throwError("Usage of node weights not implemented for abs diff sum.", nullptr);
    if (pb->featureCount() < n || gb->featureCount() < n)
      kqegm::throwError("probe graph holds fewer values than the gallery graph", absDiffRevisionC);
    const auto* p = reinterpret_cast<const signed char*>(pb->feature());
    const auto* g = reinterpret_cast<const signed char*>(gb->feature());
    for (std::size_t i = 0; i < n; ++i) e += static_cast<float>(std::abs(int(p[i]) - int(g[i])));
  } else {
    kqegm::throwError(
        "GraphSimAbsDiffSum::calculateSim( const kqegm::MinimalGraph&\t\tprobeA\tconst kqegm::MinimalGraph&"
        "\t\tgalleryA ) :\n Invalid data type ",
        absDiffRevisionC);
  }
  return 1.0 - static_cast<double>(e) / static_cast<double>(n);
}

}  // namespace kqegm
