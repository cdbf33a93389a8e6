#include "EGM/BitMinimalGraph.h"
#include "EGM/ByteMinimalGraph.h"
#include "EGM/FloatMinimalGraph.h"
#include "EGM/GraphFactory.h"
#include "EGM/SubspaceTransform.h"
#include "ErrorFrame.h"

#include <memory>

namespace kqegm {

// This file continues the graph factory's source.
constexpr kqxcp::ErrorOrigin factorySourceC{.source = "EGM/src/GraphFactory"};

namespace {

const char* refusal(int fromA, int toA) {
  if (toA == dataTypeDouble) return "cannot convert to double !";
  if (fromA == dataTypeDouble)
    return toA == dataTypeByte ? "cannot convert double to byte !"
                               : toA == dataTypeFloat ? "cannot convert double to float !" : "cannot convert double to bit !";
  if (fromA == dataTypeByte && toA == dataTypeBit) return "cannot convert byte to bit !";
  if (fromA == dataTypeBit && toA == dataTypeByte) return "cannot convert bit to byte !";
  if (fromA == dataTypeBit && toA == dataTypeFloat) return "cannot convert bit to float !";
  return nullptr;
}
}  // namespace

MinimalGraph* GraphFactory::createAndTransformMinimalGraph(const MinimalGraph* graphA, DataType* targetA,
                                                           SubspaceTransform* firstA, SubspaceTransform* secondA) {
  std::unique_ptr<MinimalGraph> m(createMinimalGraph(graphA));
  if (!m) kqegm::throwError("Identify::convertGraph() : invalid graph", nullptr, factorySourceC);
  const int source = graphA->dataType();
  if (firstA != nullptr) firstA->transformGraph(*m, {});
  std::unique_ptr<FloatMinimalGraph> q;
  if (secondA != nullptr) {
    const auto* floatGraph = dynamic_cast<const FloatMinimalGraph*>(graphA);
    if (source != dataTypeFloat || floatGraph == nullptr)
      kqegm::throwError("Identify::convertGraph(...) could not calculate subspaceTrafo", nullptr, factorySourceC);
    q = std::make_unique<FloatMinimalGraph>(*floatGraph);
    secondA->transformGraph(*q, {});
  }
  if (targetA == nullptr) return m.release();
  const int target = *targetA;
  if (const char* text = refusal(source, target)) kqegm::throwError(std::string(text) + "\n", nullptr, factorySourceC);
  if (target == source) return m.release();
  std::unique_ptr<MinimalGraph> result;
  if (source == dataTypeByte && target == dataTypeFloat) {
    result.reset(createFloatMinimalGraph(dynamic_cast<const ByteMinimalGraph*>(m.get())));
  } else if (source == dataTypeFloat && target == dataTypeByte) {
    result.reset(createByteMinimalGraph(dynamic_cast<const FloatMinimalGraph*>(m.get())));
  } else if (source == dataTypeFloat && target == dataTypeBit) {
    const MinimalGraph& g = *m;
    if (q)
      result = std::make_unique<BitMinimalGraph>(static_cast<Transformed>(g.transformed()), g.nNodes(), g.nFrequencies(),
                                                 g.nOrientations(), 1, 3, g.paramId(), g.personId(), g.imageId(),
                                                 g.floatFeature(), q->floatFeature());
    else
      result = std::make_unique<BitMinimalGraph>(static_cast<Transformed>(g.transformed()), g.nNodes(), g.nFrequencies(),
                                                 g.nOrientations(), 1, 1, g.paramId(), g.personId(), g.imageId(),
                                                 g.floatFeature());
  } else {
    kqegm::throwError("cannot convert data type " + std::to_string(source) + " to " + std::to_string(target) + " !\n",
                      nullptr, factorySourceC);
  }
  return result.release();
}

}  // namespace kqegm
