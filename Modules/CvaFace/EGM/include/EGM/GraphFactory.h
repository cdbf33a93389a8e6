// Makes face graphs without the caller naming the class: copies, minimal
// parts, float/byte conversions and graphs read from a stream or a file. All
// operations are static; every returned graph belongs to the caller. Safe for
// concurrent use; graphType() then tells one of the last creations.
#pragma once

#include "EGM/FeatureGraphFwd.h"
#include "EGM/MinimalGraph.h"

#include "CvaImage/Geometry.h"

#include <atomic>
#include <utility>
#include <vector>

namespace kqegm {

class BitMinimalGraph;
class ByteMinimalGraph;
class DisplayGraph;
class FloatMinimalGraph;
class SubspaceTransform;

class GraphFactory {
public:
  // A copy of the same class; kqxcp::Exception for type 0 or 6, null above 11.
  static MinimalGraph* createGraph(const MinimalGraph& graphA);
  // A new minimal graph with the graph's header and features; null for a
  // null graph or type 6.
  static MinimalGraph* createMinimalGraph(const MinimalGraph* graphA);
  // Conversions between float and byte features; kqxcp::Exception when the
  // source's data type is not the one converted from.
  static ByteMinimalGraph* createByteMinimalGraph(const FloatMinimalGraph* graphA);
  static FloatMinimalGraph* createFloatMinimalGraph(const ByteMinimalGraph* graphA);
  static BitMinimalGraph* createBitMinimalGraph(const BitMinimalGraph* graphA);
  static ByteGraph* createByteGraph(const FloatGraph* graphA);
  static FloatGraph* createFloatGraph(const ByteGraph* graphA);
  // New graphs from header values and features.
  static ByteMinimalGraph* createByteMinimalGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA,
                                                  KQuint32 nOrientationsA, FeatureType featureTypeA,
                                                  FeatureNormType featureNormTypeA, KQuint32 paramIdA,
                                                  KQuint64 personIdA, KQuint64 imageIdA, const char* featuresA);
  static FloatMinimalGraph* createFloatMinimalGraph(Transformed transformedA, KQuint32 nNodesA,
                                                    KQuint32 nFrequenciesA, KQuint32 nOrientationsA,
                                                    FeatureType featureTypeA, FeatureNormType featureNormTypeA,
                                                    KQuint32 paramIdA, KQuint64 personIdA, KQuint64 imageIdA,
                                                    const float* featuresA);
  static ByteGraph* createByteGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA,
                                    KQuint32 nOrientationsA, FeatureType featureTypeA,
                                    FeatureNormType featureNormTypeA, KQuint32 paramIdA, KQuint64 personIdA,
                                    KQuint64 imageIdA, const char* featuresA, KQuint32 stationIdA,
                                    const std::vector<wtimg::Point2DT<int>>& nodePosVecA,
                                    const std::vector<std::pair<KQuint32, KQuint32>>& edgeVecA,
                                    const DisplayGraph& displayGraphA);
  static FloatGraph* createFloatGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA,
                                      KQuint32 nOrientationsA, FeatureType featureTypeA,
                                      FeatureNormType featureNormTypeA, KQuint32 paramIdA, KQuint64 personIdA,
                                      KQuint64 imageIdA, const float* featuresA, KQuint32 stationIdA,
                                      const std::vector<wtimg::Point2DT<int>>& nodePosVecA,
                                      const std::vector<std::pair<KQuint32, KQuint32>>& edgeVecA,
                                      const DisplayGraph& displayGraphA);
  // Type typeA, or the type the stream names when typeA is 0;
  // kqxcp::IOException for a damaged stream or a type not handled.
  static MinimalGraph* createFromStream(GraphType typeA, std::istream& inA);
  // kqxcp::IOException "Cannot open file " + path when it does not open.
  static MinimalGraph* createFromFile(GraphType typeA, const char* pathA);
  // A new minimal graph of graphA, projected by firstA (when given),
  // converted to *targetA (when given); secondA projects a float copy that
  // becomes the second bit vector. kqxcp::Exception with the refusals'
  // texts, each ending in a line feed.
  static MinimalGraph* createAndTransformMinimalGraph(const MinimalGraph* graphA, DataType* targetA,
                                                     SubspaceTransform* firstA, SubspaceTransform* secondA);
  // The type of the graph last created by createFromStream or a typed creator.
  static GraphType graphType() { return graphTypeM.load(); }

private:
  static MinimalGraph* readGraph(GraphType typeA, std::istream& inA, std::streampos startA,
                                 KQuint32 versionA, KQuint32 paramStructA, bool fullMagicA);
  // The graph of the class the stream's data type and length name.
  static MinimalGraph* readAutomatic(std::istream& inA, std::streampos startA, KQuint32 versionA,
                                     KQuint32 paramStructA, bool fullMagicA);

  static std::atomic<GraphType> graphTypeM;
};

}  // namespace kqegm
