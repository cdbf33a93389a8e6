#include "EGM/FloatGraph.h"

#include "core/Exception.h"

#include <bit>
#include <istream>
#include <memory>
#include <ostream>
#include <vector>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
constexpr KQuint32 dataTypeMaskC = 3u << 20;
}  // namespace

namespace kqegm {

FloatGraph::FloatGraph(KQuint32 paramStructA, KQuint64 personIdA, KQuint64 imageIdA, std::vector<float> featuresA)
    : MinimalGraph((paramStructA & ~dataTypeMaskC) | (KQuint32(dataTypeFloat) << 20), personIdA, imageIdA),
      featuresM(std::move(featuresA)) {
  if (featuresM.size() != std::size_t(nNodes()) * featureSize()) {
    throw kqxcp::Exception("feature count does not fit the parameter word", __FILE__, __LINE__,
                           "kqegm::FloatGraph::FloatGraph", revisionC, 0xFFFFFFFFu);
  }
}

FloatGraph::~FloatGraph() = default;

void FloatGraph::writeFeatures(std::ostream& outA) const {
  // One write for the whole block rather than one per value.
  std::vector<char> bytes(featuresM.size() * 4);
  char* at = bytes.data();
  for (float value : featuresM) {
    KQuint32 bits = std::bit_cast<KQuint32>(value);
    for (int i = 0; i < 4; ++i) *at++ = static_cast<char>(bits >> (8 * i));
  }
  outA.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

FloatGraph* FloatGraph::readAfterMagic(std::istream& inA) {
  std::unique_ptr<FloatGraph> graph(new FloatGraph());
  graph->readHeaderAfterMagic(inA);
  // At most 511 nodes of 15 x 31 x 2 values: bounded by the header itself.
  std::size_t count = std::size_t(graph->nNodes()) * graph->featureSize();
  std::vector<unsigned char> bytes(count * 4);
  // One read for the whole block rather than one per value.
  if (!bytes.empty()) {
    inA.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (static_cast<std::size_t>(inA.gcount()) != bytes.size()) {
      throw kqxcp::Exception("unexpected end of the graph stream", __FILE__, __LINE__, "kqegm::FloatGraph::read",
                             revisionC, 0xFFFFFFFFu);
    }
  }
  graph->featuresM.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char* b = &bytes[4 * i];
    graph->featuresM[i] =
        std::bit_cast<float>(KQuint32(b[0]) | KQuint32(b[1]) << 8 | KQuint32(b[2]) << 16 | KQuint32(b[3]) << 24);
  }
  return graph.release();
}

}  // namespace kqegm
