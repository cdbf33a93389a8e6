// The header of every face graph: version, parameter word (counts and
// kinds), person and image id and the projection entries. Feature classes
// derive from it virtually and add their features; full graphs add the
// geometry (Graph). Streams: "KM" (header and features) or "KG" (with
// geometry), versions 1000 to 2007 read, 2007 written. Not safe for
// concurrent modification of one graph; const use from many threads is safe.
#pragma once

#include "core/KQtypes.h"

#include <iosfwd>
#include <vector>

namespace kqegm {

enum GraphType : int {
  graphTypeAutomatic = 0,
  graphTypeFloatMinimal = 1,
  graphTypeByteMinimal = 2,
  graphTypeFloat = 3,
  graphTypeByte = 4,
  graphTypeMatch2D = 5,
  graphTypeUnknown = 6,
  graphTypeBitMinimalOne = 7,
  graphTypeBitMinimalTwo = 8,
  graphTypeBitOne = 9,
  graphTypeBitTwo = 10,
  graphTypeMatch3D = 11,
};

enum DataType : int {
  dataTypeByte = 0,
  dataTypeFloat = 1,
  dataTypeDouble = 2,
  dataTypeBit = 3,
};

enum FeatureType : int {
  absC = 0,
  absPhaseC = 1,
};

// 0 sfm transform, 1 per-level normalisation or plain projection, 2
// projection of rearranged features, 3 from old streams.
using FeatureNormType = KQuint32;

enum Transformed : int {
  notTransformedC = 0,
  transformedC = 1,
};

class MinimalGraph {
public:
  static KQuint32 currentVersion() { return 2007; }

  MinimalGraph();
  MinimalGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA, KQuint32 nOrientationsA,
               FeatureType featureTypeA, DataType dataTypeA, FeatureNormType featureNormTypeA, KQuint32 paramIdA,
               KQuint64 personIdA, KQuint64 imageIdA);
  MinimalGraph(const MinimalGraph& otherA);
  MinimalGraph& operator=(const MinimalGraph& otherA);
  virtual ~MinimalGraph();

  virtual KQuint32 version() const { return versionM; }
  virtual KQuint64 personId() const { return personIdM; }
  virtual KQuint64 imageId() const { return imageIdM; }
  virtual KQuint32 nNodes() const { return bits(9, 9); }
  virtual bool transformed() const { return (paramStructM & 1u) != 0; }
  virtual KQuint32 nFrequencies() const { return bits(13, 4); }
  virtual KQuint32 nOrientations() const { return bits(18, 5); }
  virtual KQuint32 featureType() const { return bits(19, 1); }
  virtual GraphType graphType() const = 0;
  virtual DataType dataType() const = 0;
  virtual FeatureNormType featureNormType() const { return bits(23, 2); }
  virtual KQuint32 paramId() const { return bits(31, 8); }
  virtual KQuint32 paramStruct() const { return paramStructM; }
  virtual void setPersonId(KQuint64 idA) { personIdM = idA; }
  virtual void setImageId(KQuint64 idA) { imageIdM = idA; }
  virtual void setTransformed(KQuint32 valueA) { setBits(0, 1, valueA); }
  virtual void setnNodes(KQuint32 valueA) { setBits(1, 9, valueA); }
  virtual void setnFrequencies(KQuint32 valueA) { setBits(10, 4, valueA); }
  virtual void setnOrientations(KQuint32 valueA) { setBits(14, 5, valueA); }
  virtual void setFeatureType(KQuint32 valueA) { setBits(19, 1, valueA); }
  virtual void setFeatureNormType(FeatureNormType valueA) { setBits(22, 2, valueA); }
  virtual void setParamId(KQuint32 valueA) { setBits(24, 8, valueA); }
  virtual void setVersion(KQuint32 versionA) { versionM = versionA; }
  // 26 plus the feature section; full graphs add their geometry. Not the
  // size of a written stream.
  virtual KQuint32 length() const = 0;
  // Replaces header (and features, geometry) by the stream's; on a
  // kqxcp::IOException or kqxcp::Exception the graph is unchanged.
  virtual std::istream& read(std::istream& inA);
  virtual std::ostream& write(std::ostream& outA) const;
  // The same sections behind the magic tagA ("KM" or "KG").
  virtual std::ostream& write(std::ostream& outA, const char* tagA) const;

  // Values per node: frequencies x orientations, twice for magnitude and phase.
  KQuint32 featureSize() const { return nFrequencies() * nOrientations() * (featureType() == absPhaseC ? 2 : 1); }
  // The data-type bits: what the stream carried.
  KQuint32 dataTypeBits() const { return bits(21, 2); }

  KQuint32 nProjMatrices() const { return static_cast<KQuint32>(meanM.size()); }
  KQuint32 projMatrixIdx() const { return projMatrixIdxM; }
  const float* meanArr() const { return meanM.empty() ? nullptr : meanM.data(); }
  const float* alphaArr() const { return alphaM.empty() ? nullptr : alphaM.data(); }
  // n zeros in both arrays.
  void setnProjMatrices(KQuint32 nA);
  void setProjMatrixIdx(KQuint32 indexA) { projMatrixIdxM = indexA; }
  // kqxcp::Exception unless indexA < nProjMatrices().
  void setMean(KQuint32 indexA, float valueA);
  void setAlpha(KQuint32 indexA, float valueA);

  // The features of a float or byte graph; kqxcp::Exception for another kind.
  const float* floatFeature() const;
  const char* byteFeature() const;

protected:
  // The header fields of a stream, read before anything is replaced.
  struct Header {
    KQuint32 version = 2007;
    KQuint32 paramStruct = 0;
    KQuint64 personId = ~0ull;
    KQuint64 imageId = ~0ull;
    KQuint32 projMatrixIdx = 0xFFFFFFFFu;
    std::vector<float> mean;
    std::vector<float> alpha;

    KQuint32 field(unsigned lowA, unsigned countA) const { return (paramStruct >> lowA) & ((1u << countA) - 1); }
    void setField(unsigned lowA, unsigned countA, KQuint32 valueA);
    KQuint32 nNodes() const { return field(1, 9); }
    KQuint32 responses() const { return field(10, 4) * field(14, 5); }
    KQuint32 valueCount() const { return nNodes() * responses() * (field(19, 1) + 1); }
  };

  // Compatibility form: parameter word and ids as they stand.
  MinimalGraph(KQuint32 paramStructA, KQuint64 personIdA, KQuint64 imageIdA);

  void assignHeader(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA, KQuint32 nOrientationsA,
                    FeatureType featureTypeA, DataType dataTypeA, FeatureNormType featureNormTypeA, KQuint32 paramIdA,
                    KQuint64 personIdA, KQuint64 imageIdA);
  // Magic and header; kqxcp::IOException for a damaged or short stream.
  static Header readHeader(std::istream& inA);
  void setHeader(Header headerA);
  // kqxcp::IOException "Invalid magic number" for a tag other than KM/KG.
  static void checkTag(const char* tagA);
  void writeHeader(std::ostream& outA, const char* tagA) const;
  void setDataTypeBits(KQuint32 valueA) { setBits(20, 2, valueA); }
  static KQuint32 getBits(KQuint32 wordA, KQuint32 highA, KQuint32 countA) {
    return (wordA >> (highA - countA + 1)) & ((1u << countA) - 1);
  }

private:
  KQuint32 bits(unsigned highA, unsigned countA) const { return getBits(paramStructM, highA, countA); }
  void setBits(unsigned lowA, unsigned countA, KQuint32 valueA);

  KQuint32 versionM = 2007;
  KQuint32 paramStructM = 0;
  KQuint64 personIdM = ~0ull;
  KQuint64 imageIdM = ~0ull;
  KQuint32 projMatrixIdxM = 0xFFFFFFFFu;
  std::vector<float> meanM;
  std::vector<float> alphaM;
};

}  // namespace kqegm
