#include "EGM/GraphFactory.h"

#include "EGM/BitGraph.h"
#include "EGM/ByteGraph.h"
#include "EGM/FloatGraph.h"
#include "EGM/MatchGraph2D.h"
#include "GraphStreamIo.h"
#include "ErrorFrame.h"

#include <fstream>
#include <istream>
#include <memory>
#include <string>

namespace kqegm {

using namespace graphio;

namespace {
constexpr const char* factoryRevisionC = "$Revision: 1.14 $";
// Named as callers and logs know it: the readers behind createFromStream.
constexpr kqxcp::ErrorOrigin fromStreamC{.function = "kqegm::GraphFactory::createFromStream"};

template <class T>
MinimalGraph* readAs(std::istream& inA, const char* failureA, KQuint32 codeA = 0xFFFFFFFFu) {
  try {
    auto graph = std::make_unique<T>();
    graph->read(inA);
    return graph.release();
  } catch (...) {
    kqegm::throwCodedIOError(failureA, nullptr, codeA, fromStreamC);
  }
}

// Whether the stream ends exactly featureEndA bytes after startA; the
// stream is left at startA.
[[nodiscard]] bool endsAt(std::istream& inA, std::streampos startA, std::streamoff featureEndA) {
  inA.clear();
  inA.seekg(0, std::ios::end);
  std::istream::pos_type end = inA.tellg();
  inA.clear();
  inA.seekg(startA);
  return end != std::istream::pos_type(-1) && end - startA == featureEndA;
}
}  // namespace

std::atomic<GraphType> GraphFactory::graphTypeM{graphTypeAutomatic};

MinimalGraph* GraphFactory::createGraph(const MinimalGraph& graphA) {
  switch (graphA.graphType()) {
    case graphTypeAutomatic:
      kqegm::throwError("graph type automatic cannot be handled", factoryRevisionC);
    case graphTypeUnknown:
      kqegm::throwError("graph type unknown cannot be handled", factoryRevisionC);
    case graphTypeFloatMinimal: return new FloatMinimalGraph(dynamic_cast<const FloatMinimalGraph&>(graphA));
    case graphTypeByteMinimal: return new ByteMinimalGraph(dynamic_cast<const ByteMinimalGraph&>(graphA));
    case graphTypeFloat: return new FloatGraph(dynamic_cast<const FloatGraph&>(graphA));
    case graphTypeByte: return new ByteGraph(dynamic_cast<const ByteGraph&>(graphA));
    case graphTypeBitMinimalOne:
    case graphTypeBitMinimalTwo: return new BitMinimalGraph(dynamic_cast<const BitMinimalGraph&>(graphA));
    case graphTypeBitOne:
    case graphTypeBitTwo: return new BitGraph(dynamic_cast<const BitGraph&>(graphA));
    case graphTypeMatch2D: return new MatchGraph2D(dynamic_cast<const MatchGraph2D&>(graphA));
    case graphTypeMatch3D: return new MatchGraph3D(dynamic_cast<const MatchGraph3D&>(graphA));
    default: return nullptr;
  }
}

MinimalGraph* GraphFactory::createMinimalGraph(const MinimalGraph* graphA) {
  if (graphA == nullptr) return nullptr;
  switch (graphA->graphType()) {
    case graphTypeUnknown: return nullptr;
    case graphTypeFloatMinimal:
    case graphTypeFloat: return new FloatMinimalGraph(dynamic_cast<const FloatMinimalGraph&>(*graphA));
    case graphTypeByteMinimal:
    case graphTypeByte: return new ByteMinimalGraph(dynamic_cast<const ByteMinimalGraph&>(*graphA));
    case graphTypeBitMinimalOne:
    case graphTypeBitMinimalTwo:
    case graphTypeBitOne:
    case graphTypeBitTwo: return new BitMinimalGraph(dynamic_cast<const BitMinimalGraph&>(*graphA));
    case graphTypeMatch2D:
    case graphTypeMatch3D:
      kqegm::throwError("GraphFactory::createMinimalGraph(...) cannot create minimalGarph from matchgraphs.",
                        factoryRevisionC);
    default:
      kqegm::throwError("GraphFactory::createMinimalGraph(...) unknown GraphType.", factoryRevisionC);
  }
}

ByteMinimalGraph* GraphFactory::createByteMinimalGraph(const FloatMinimalGraph* graphA) {
  if (graphA->dataType() != dataTypeFloat) kqegm::throwError("Graph has no float features.", factoryRevisionC);
  graphTypeM = graphTypeByteMinimal;
  return new ByteMinimalGraph(Transformed(graphA->transformed()), graphA->nNodes(), graphA->nFrequencies(),
                              graphA->nOrientations(), FeatureType(graphA->featureType()),
                              graphA->featureNormType(), graphA->paramId(), graphA->personId(), graphA->imageId(),
                              graphA->floatFeature());
}

FloatMinimalGraph* GraphFactory::createFloatMinimalGraph(const ByteMinimalGraph* graphA) {
  if (graphA->dataType() != dataTypeByte) kqegm::throwError("Graph has no Byte features.", factoryRevisionC);
  graphTypeM = graphTypeFloatMinimal;
  return new FloatMinimalGraph(Transformed(graphA->transformed()), graphA->nNodes(), graphA->nFrequencies(),
                               graphA->nOrientations(), FeatureType(graphA->featureType()),
                               graphA->featureNormType(), graphA->paramId(), graphA->personId(), graphA->imageId(),
                               graphA->byteFeature());
}

BitMinimalGraph* GraphFactory::createBitMinimalGraph(const BitMinimalGraph* graphA) {
  if (graphA->dataType() != dataTypeBit) kqegm::throwError("Graph has no Bit features.", factoryRevisionC);
  return new BitMinimalGraph(Transformed(graphA->transformed()), graphA->nNodes(), graphA->nFrequencies(),
                             graphA->nOrientations(), FeatureType(graphA->featureType()), graphA->featureNormType(),
                             graphA->paramId(), graphA->personId(), graphA->imageId(), graphA->feature(),
                             graphA->graphType(), graphA->nBitsPerResponse(), graphA->featuresSize(),
                             graphA->bitFeaturesSize(), graphA->byteFeaturesSize());
}

ByteGraph* GraphFactory::createByteGraph(const FloatGraph* graphA) {
  if (graphA->dataType() != dataTypeFloat) kqegm::throwError("Graph has no float features.", factoryRevisionC);
  graphTypeM = graphTypeByte;
  return new ByteGraph(Transformed(graphA->transformed()), graphA->nNodes(), graphA->nFrequencies(),
                       graphA->nOrientations(), FeatureType(graphA->featureType()), graphA->featureNormType(),
                       graphA->paramId(), graphA->personId(), graphA->imageId(), graphA->floatFeature(),
                       graphA->stationId(), graphA->nodePosVec(), graphA->edgeVec(), graphA->displayGraph());
}

FloatGraph* GraphFactory::createFloatGraph(const ByteGraph* graphA) {
  if (graphA->dataType() != dataTypeByte) kqegm::throwError("Graph has no Byte features.", factoryRevisionC);
  graphTypeM = graphTypeFloat;
  return new FloatGraph(Transformed(graphA->transformed()), graphA->nNodes(), graphA->nFrequencies(),
                        graphA->nOrientations(), FeatureType(graphA->featureType()), graphA->featureNormType(),
                        graphA->paramId(), graphA->personId(), graphA->imageId(), graphA->byteFeature(),
                        graphA->stationId(), graphA->nodePosVec(), graphA->edgeVec(), graphA->displayGraph());
}

ByteMinimalGraph* GraphFactory::createByteMinimalGraph(Transformed transformedA, KQuint32 nNodesA,
                                                       KQuint32 nFrequenciesA, KQuint32 nOrientationsA,
                                                       FeatureType featureTypeA, FeatureNormType featureNormTypeA,
                                                       KQuint32 paramIdA, KQuint64 personIdA, KQuint64 imageIdA,
                                                       const char* featuresA) {
  graphTypeM = graphTypeByteMinimal;
  return new ByteMinimalGraph(transformedA, nNodesA, nFrequenciesA, nOrientationsA, featureTypeA, featureNormTypeA,
                              paramIdA, personIdA, imageIdA, featuresA);
}

FloatMinimalGraph* GraphFactory::createFloatMinimalGraph(Transformed transformedA, KQuint32 nNodesA,
                                                         KQuint32 nFrequenciesA, KQuint32 nOrientationsA,
                                                         FeatureType featureTypeA, FeatureNormType featureNormTypeA,
                                                         KQuint32 paramIdA, KQuint64 personIdA, KQuint64 imageIdA,
                                                         const float* featuresA) {
  graphTypeM = graphTypeFloatMinimal;
  return new FloatMinimalGraph(transformedA, nNodesA, nFrequenciesA, nOrientationsA, featureTypeA, featureNormTypeA,
                               paramIdA, personIdA, imageIdA, featuresA);
}

ByteGraph* GraphFactory::createByteGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA,
                                         KQuint32 nOrientationsA, FeatureType featureTypeA,
                                         FeatureNormType featureNormTypeA, KQuint32 paramIdA, KQuint64 personIdA,
                                         KQuint64 imageIdA, const char* featuresA, KQuint32 stationIdA,
                                         const std::vector<wtimg::Point2DT<int>>& nodePosVecA,
                                         const std::vector<std::pair<KQuint32, KQuint32>>& edgeVecA,
                                         const DisplayGraph& displayGraphA) {
  graphTypeM = graphTypeByte;
  return new ByteGraph(transformedA, nNodesA, nFrequenciesA, nOrientationsA, featureTypeA, featureNormTypeA,
                       paramIdA, personIdA, imageIdA, featuresA, stationIdA, nodePosVecA, edgeVecA, displayGraphA);
}

FloatGraph* GraphFactory::createFloatGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA,
                                           KQuint32 nOrientationsA, FeatureType featureTypeA,
                                           FeatureNormType featureNormTypeA, KQuint32 paramIdA, KQuint64 personIdA,
                                           KQuint64 imageIdA, const float* featuresA, KQuint32 stationIdA,
                                           const std::vector<wtimg::Point2DT<int>>& nodePosVecA,
                                           const std::vector<std::pair<KQuint32, KQuint32>>& edgeVecA,
                                           const DisplayGraph& displayGraphA) {
  graphTypeM = graphTypeFloat;
  return new FloatGraph(transformedA, nNodesA, nFrequenciesA, nOrientationsA, featureTypeA, featureNormTypeA,
                        paramIdA, personIdA, imageIdA, featuresA, stationIdA, nodePosVecA, edgeVecA, displayGraphA);
}

MinimalGraph* GraphFactory::createFromStream(GraphType typeA, std::istream& inA) {
  std::istream::pos_type start = inA.tellg();
  char magic[2] = {0, 0};
  inA.read(magic, 2);
  bool full = inA.gcount() == 2 && magic[0] == 'K' && magic[1] == 'G';
  if (!full && !(inA.gcount() == 2 && magic[0] == 'K' && magic[1] == 'M'))
    throwCodedIOError("Corrupt template data.", nullptr, corruptStreamCodeC);
  KQuint32 version = 0;
  KQuint32 word = 0;
  try {
    version = getU32(inA);
    word = getU32(inA);
  } catch (const kqxcp::Exception&) {
    throwCodedIOError("Corrupt template data.", nullptr, corruptStreamCodeC);
  }
  if (version < 2004) {
    // Named as callers and logs know it.
    constexpr kqxcp::ErrorOrigin oldFunctionC{
        .function = "MinimalGraph*\tGraphFactory::createFromStream(GraphType, std::istream&)"};
    KQuint32 orientations = (word >> 14) & 0x3F;
    KQuint32 oldParamId = word >> 23;
    if (orientations >= 32)
      kqegm::throwCodedIOError("Number of orientations has to be <= 32", nullptr, corruptStreamCodeC, oldFunctionC);
    if (oldParamId > 256) kqegm::throwIOError("Param ID has to be <= 256", nullptr, oldFunctionC);
    word = (word & 0x3FFFu) | orientations << 14 | ((word >> 20) & 1) << 19 | ((word >> 21) & 3) << 20 |
           (oldParamId == 21 ? 3u : 1u) << 22;
  }
  inA.seekg(start);
  if (!inA) throwCodedIOError("Corrupt template data.", nullptr, corruptStreamCodeC);
  return readGraph(typeA, inA, start, version, word, full);
}

MinimalGraph* GraphFactory::readGraph(GraphType typeA, std::istream& inA, std::streampos startA,
                                      KQuint32 versionA, KQuint32 paramStructA, bool fullMagicA) {
  switch (typeA) {
    case graphTypeFloatMinimal:
      graphTypeM = graphTypeFloatMinimal;
      return readAs<FloatMinimalGraph>(inA, "Cannot create a FloatMinimalGraph from stream.");
    case graphTypeFloat:
      graphTypeM = graphTypeFloat;
      return readAs<FloatGraph>(inA, "Cannot create a FloatGraph from stream.");
    case graphTypeMatch2D:
      graphTypeM = graphTypeMatch2D;
      return readAs<MatchGraph2D>(inA, "Cannot create a MatchGraph2D from stream.");
    case graphTypeMatch3D:
      graphTypeM = graphTypeMatch3D;
      return readAs<MatchGraph3D>(inA, "Cannot create a MatchGraph3D from stream.");
    case graphTypeByteMinimal:
      graphTypeM = graphTypeByteMinimal;
      return readAs<ByteMinimalGraph>(inA, "Cannot create a ByteMinimalGraph from stream.");
    case graphTypeByte:
      graphTypeM = graphTypeByte;
      return readAs<ByteGraph>(inA, "Cannot create a ByteGraph from stream.");
    case graphTypeBitMinimalOne: {
      MinimalGraph* g = readAs<BitMinimalGraph>(inA, "Cannot create a BitMinimalGraph from stream.");
      graphTypeM = g->graphType();
      return g;
    }
    case graphTypeBitOne: {
      MinimalGraph* g = readAs<BitGraph>(inA, "Cannot create a BitGraph from stream.");
      graphTypeM = g->graphType();
      return g;
    }
    case graphTypeAutomatic: break;
    default:
      kqegm::throwIOError("Invalid GraphType parameter.", nullptr, fromStreamC);
  }
  return readAutomatic(inA, startA, versionA, paramStructA, fullMagicA);
}

MinimalGraph* GraphFactory::readAutomatic(std::istream& inA, std::streampos startA, KQuint32 versionA,
                                         KQuint32 paramStructA, bool fullMagicA) {
  constexpr const char* automaticC = "Cannot create a Graph from stream ( automatc data type).";
  KQuint32 dataType = (paramStructA >> 20) & 3;
  KQuint32 nNodes = (paramStructA >> 1) & 0x1FF;
  KQuint32 responses = ((paramStructA >> 10) & 0xF) * ((paramStructA >> 14) & 0x1F);
  switch (dataType) {
    case dataTypeFloat: {
      bool full = fullMagicA;
      if (!full && versionA < 2000) full = !endsAt(inA, startA, 34 + 4 * std::streamoff(nNodes) * responses);
      graphTypeM = full ? graphTypeFloat : graphTypeFloatMinimal;
      return full ? readAs<FloatGraph>(inA, automaticC, corruptStreamCodeC)
                  : readAs<FloatMinimalGraph>(inA, automaticC, corruptStreamCodeC);
    }
    case dataTypeByte: {
      bool full = fullMagicA;
      if (!full && versionA < 2000) full = !endsAt(inA, startA, 34 + std::streamoff(nNodes) * responses);
      graphTypeM = full ? graphTypeByte : graphTypeByteMinimal;
      return full ? readAs<ByteGraph>(inA, automaticC, corruptStreamCodeC)
                  : readAs<ByteMinimalGraph>(inA, automaticC, corruptStreamCodeC);
    }
    case dataTypeBit: {
      MinimalGraph* g = fullMagicA ? readAs<BitGraph>(inA, automaticC, corruptStreamCodeC)
                                   : readAs<BitMinimalGraph>(inA, automaticC, corruptStreamCodeC);
      graphTypeM = g->graphType();
      return g;
    }
    case dataTypeDouble: return readGraph(graphTypeFloat, inA, startA, versionA, paramStructA, fullMagicA);
  }
  kqegm::throwCodedIOError(automaticC, nullptr, corruptStreamCodeC, fromStreamC);
}

MinimalGraph* GraphFactory::createFromFile(GraphType typeA, const char* pathA) {
  std::string path = pathA != nullptr ? pathA : "";
  std::ifstream in(path, std::ios::binary);
  if (!in) kqegm::throwIOError("Cannot open file " + path, nullptr);
  try {
    return createFromStream(typeA, in);
  } catch (const kqxcp::IOException&) {
    throw;
  } catch (...) {
    kqegm::throwIOError("Error reading Graph file : " + path, nullptr);
  }
}

}  // namespace kqegm
