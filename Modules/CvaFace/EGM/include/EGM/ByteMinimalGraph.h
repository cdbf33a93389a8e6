// A graph header with byte features (graph type 2, "KM"): signed bytes of
// the features scaled by 1240. Reads byte and float streams. Not safe for
// concurrent modification of one graph.
#pragma once

#include "EGM/MinimalGraph.h"

#include <vector>

namespace kqegm {

class ByteMinimalGraph : public virtual MinimalGraph {
public:
  ByteMinimalGraph();
  // kqxcp::Exception "pointer to features must not be NULL!" for null features.
  ByteMinimalGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA, KQuint32 nOrientationsA,
                   FeatureType featureTypeA, FeatureNormType featureNormTypeA, KQuint32 paramIdA,
                   KQuint64 personIdA, KQuint64 imageIdA, const char* bytesA);
  ByteMinimalGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA, KQuint32 nOrientationsA,
                   FeatureType featureTypeA, FeatureNormType featureNormTypeA, KQuint32 paramIdA,
                   KQuint64 personIdA, KQuint64 imageIdA, const float* featuresA);
  // nOrientations doubled; f1's and f2's values, each divided by sqrt(2).
  ByteMinimalGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA, KQuint32 nOrientationsA,
                   FeatureType featureTypeA, FeatureNormType featureNormTypeA, KQuint32 paramIdA,
                   KQuint64 personIdA, KQuint64 imageIdA, const float* features1A, const float* features2A);
  explicit ByteMinimalGraph(std::istream& inA);
  explicit ByteMinimalGraph(const char* fileNameA);
  ByteMinimalGraph(const ByteMinimalGraph& otherA);
  ByteMinimalGraph& operator=(const ByteMinimalGraph& otherA);
  ~ByteMinimalGraph() override;

  GraphType graphType() const override { return graphTypeByteMinimal; }
  DataType dataType() const override { return dataTypeByte; }
  KQuint32 length() const override { return static_cast<KQuint32>(26 + featuresM.size()); }
  std::istream& read(std::istream& inA) override;
  std::ostream& write(std::ostream& outA, const char* tagA) const override;
  using MinimalGraph::write;
  virtual void read(const char* fileNameA);

  const char* feature() const { return featuresM.data(); }
  std::size_t featureCount() const { return featuresM.size(); }

  static float scale() { return 1240.0f; }
  static float shift() { return 0.0f; }
  // x * 1240 (+ 0.5 unless 0), clamped to [-127, 127], truncated; NaN gives 0.
  static signed char byteOf(float valueA);

protected:
  void transformToByte(const float* featuresA);
  void transformToByteRearr(const float* features1A, const float* features2A);
  static std::vector<char> readFeatures(std::istream& inA, Header& headerA);
  void writeFeatures(std::ostream& outA) const;
  void setFeatures(std::vector<char> featuresA) { featuresM = std::move(featuresA); }

private:
  std::vector<char> featuresM;
};

}  // namespace kqegm
