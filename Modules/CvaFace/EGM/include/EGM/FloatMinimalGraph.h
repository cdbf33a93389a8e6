// A graph header with float features (graph type 1, "KM"): nNodes x
// featureSize values, node after node. Reads float and byte streams. Not safe
// for concurrent modification of one graph.
#pragma once

#include "EGM/MinimalGraph.h"

#include <vector>

namespace kqegm {

class FloatMinimalGraph : public virtual MinimalGraph {
public:
  FloatMinimalGraph();
  // A null featuresA gives zeros.
  FloatMinimalGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA, KQuint32 nOrientationsA,
                    FeatureType featureTypeA, FeatureNormType featureNormTypeA, KQuint32 paramIdA,
                    KQuint64 personIdA, KQuint64 imageIdA, const float* featuresA);
  // Two vectors: nOrientations doubled in the header; f1's values, then f2's.
  FloatMinimalGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA, KQuint32 nOrientationsA,
                    FeatureType featureTypeA, FeatureNormType featureNormTypeA, KQuint32 paramIdA,
                    KQuint64 personIdA, KQuint64 imageIdA, const float* features1A, const float* features2A);
  // Byte features scaled back to floats.
  FloatMinimalGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA, KQuint32 nOrientationsA,
                    FeatureType featureTypeA, FeatureNormType featureNormTypeA, KQuint32 paramIdA,
                    KQuint64 personIdA, KQuint64 imageIdA, const char* bytesA);
  explicit FloatMinimalGraph(std::istream& inA);
  // kqxcp::IOException "Cannot open file " + name.
  explicit FloatMinimalGraph(const char* fileNameA);
  FloatMinimalGraph(const FloatMinimalGraph& otherA);
  FloatMinimalGraph& operator=(const FloatMinimalGraph& otherA);
  ~FloatMinimalGraph() override;

  GraphType graphType() const override { return graphTypeFloatMinimal; }
  DataType dataType() const override { return dataTypeFloat; }
  KQuint32 length() const override;
  std::istream& read(std::istream& inA) override;
  std::ostream& write(std::ostream& outA, const char* tagA) const override;
  using MinimalGraph::write;
  // kqxcp::IOException "cannot open file '" + name + "'!".
  virtual void read(const char* fileNameA);
  // absPhase graphs keep their magnitudes only.
  virtual void removePhaseInformation();

  const std::vector<float>& feature() const { return featuresM; }
  // value i = byte i / 1240 over the whole array.
  void transformToFloat(const char* bytesA);

  // (byte - 0) / 1240 in float.
  static float floatOf(signed char byteA);

protected:
  // The feature section after headerA; byte streams converted, the
  // header's data-type bits set to float.
  static std::vector<float> readFeatures(std::istream& inA, Header& headerA);
  void writeFeatures(std::ostream& outA) const;
  void setFeatures(std::vector<float> featuresA) { featuresM = std::move(featuresA); }
  friend class NormalizeGraph;
  friend class SubspaceTransform;
  // Compatibility form: parameter word, ids and nNodes x featureSize values.
  FloatMinimalGraph(KQuint32 paramStructA, KQuint64 personIdA, KQuint64 imageIdA, std::vector<float> featuresA);

private:
  std::vector<float> featuresM;
};

}  // namespace kqegm
