// A graph header with packed sign bits of projected features (graph type 7
// for one projected vector, 8 for two; "KM"). Compared by bit counting. Not
// safe for concurrent modification of one graph.
#pragma once

#include "EGM/MinimalGraph.h"

#include <vector>

namespace kqegm {

class BitMinimalGraph : public virtual MinimalGraph {
public:
  // No bits; type 7.
  BitMinimalGraph();
  // One vector. kqxcp::Exception for an untransformed header or null features.
  BitMinimalGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA, KQuint32 nOrientationsA,
                  KQuint32 nBitsPerResponseA, FeatureNormType featureNormTypeA, KQuint32 paramIdA,
                  KQuint64 personIdA, KQuint64 imageIdA, const float* featuresA);
  // Two vectors of nNodes x nFrequencies x nOrientations values each (the
  // header's counts stay); every failure is "Error during creating
  // bitMinimalGraph" with the sizes.
  BitMinimalGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA, KQuint32 nOrientationsA,
                  KQuint32 nBitsPerResponseA, FeatureNormType featureNormTypeA, KQuint32 paramIdA,
                  KQuint64 personIdA, KQuint64 imageIdA, const float* features1A, const float* features2A);
  // Takes every value as given and copies byteFeaturesSizeA bytes.
  BitMinimalGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA, KQuint32 nOrientationsA,
                  FeatureType featureTypeA, FeatureNormType featureNormTypeA, KQuint32 paramIdA,
                  KQuint64 personIdA, KQuint64 imageIdA, const unsigned char* bitsA, GraphType graphTypeA,
                  KQuint32 nBitsPerResponseA, KQuint32 featuresSizeA, KQuint32 bitFeaturesSizeA,
                  KQuint32 byteFeaturesSizeA);
  explicit BitMinimalGraph(std::istream& inA);
  explicit BitMinimalGraph(const char* fileNameA);
  BitMinimalGraph(const BitMinimalGraph& otherA);
  BitMinimalGraph& operator=(const BitMinimalGraph& otherA);
  ~BitMinimalGraph() override;

  // 7 or 8; kqxcp::IOException "invalid graphtype: " for a stored type outside 7..10.
  GraphType graphType() const override;
  DataType dataType() const override { return dataTypeBit; }
  KQuint32 length() const override { return 26 + byteFeaturesSizeM; }
  std::istream& read(std::istream& inA) override;
  std::ostream& write(std::ostream& outA, const char* tagA) const override;
  using MinimalGraph::write;
  virtual void read(const char* fileNameA);

  const unsigned char* feature() const { return bitsM.empty() ? nullptr : bitsM.data(); }
  KQuint32 featuresSize() const { return featuresSizeM; }
  KQuint32 bitFeaturesSize() const { return bitFeaturesSizeM; }
  KQuint32 byteFeaturesSize() const { return byteFeaturesSizeM; }
  KQuint32 nBitsPerResponse() const { return nBitsPerResponseM; }
  // Packs nNodes x nFrequencies x nOrientations values of featuresA.
  void transformToBit(const float* featuresA);

protected:
  struct Bits {
    GraphType storedType = graphTypeBitMinimalOne;
    std::vector<unsigned char> bytes;
    KQuint32 featuresSize = 0;
    KQuint32 bitFeaturesSize = 0;
    KQuint32 byteFeaturesSize = 0;
  };
  // The packed form of countA values; bytes zero unless nBitsPerResponseA is 1.
  static Bits pack(const float* valuesA, KQuint32 countA, KQuint32 nBitsPerResponseA);
  static Bits readBits(std::istream& inA, const Header& headerA);
  void setBits(Bits bitsA);
  void writeBits(std::ostream& outA) const;
  GraphType storedType() const { return storedTypeM; }
  void setStoredType(GraphType typeA) { storedTypeM = typeA; }

private:
  GraphType storedTypeM = graphTypeBitMinimalOne;
  std::vector<unsigned char> bitsM;
  KQuint32 nBitsPerResponseM = 1;
  KQuint32 featuresSizeM = 0;
  KQuint32 bitFeaturesSizeM = 0;
  KQuint32 byteFeaturesSizeM = 0;
};

}  // namespace kqegm
