// The header of every face graph: version, parameter word (counts and
// kinds), person and image id and the projection entries. Graph kinds derive
// from it and add their features. Written as the "KM" graph stream (version
// 2007). Not safe for concurrent use of one graph.
#pragma once

#include "core/KQtypes.h"

#include <iosfwd>
#include <vector>

namespace kqegm {

enum GraphType : int {
  graphTypeAutomatic = 0,
  graphTypeFloat = 3,
};

enum DataType : int {
  dataTypeByte = 0,
  dataTypeFloat = 1,
  dataTypeBit = 3,
};

class MinimalGraph {
public:
  static KQuint32 currentVersion() { return 2007; }

  virtual ~MinimalGraph();

  virtual GraphType graphType() const = 0;
  virtual DataType dataType() const = 0;
  // Header then features.
  virtual std::ostream& write(std::ostream& outA) const;

  KQuint32 version() const { return versionM; }
  KQuint32 paramStruct() const { return paramStructM; }
  KQuint64 personId() const { return personIdM; }
  KQuint64 imageId() const { return imageIdM; }
  bool transformed() const { return (paramStructM & 1u) != 0; }
  unsigned nNodes() const { return bits(9, 9); }
  unsigned nFrequencies() const { return bits(13, 4); }
  unsigned nOrientations() const { return bits(18, 5); }
  unsigned featureType() const { return bits(19, 1); }
  // Values per node: frequencies x orientations, twice for magnitude and phase.
  unsigned featureSize() const { return nFrequencies() * nOrientations() * (featureType() == 1 ? 2 : 1); }
  KQuint32 projMatrixIdx() const { return projMatrixIdxM; }
  const std::vector<float>& meanArr() const { return meanM; }
  const std::vector<float>& alphaArr() const { return alphaM; }

protected:
  MinimalGraph(KQuint32 paramStructA, KQuint64 personIdA, KQuint64 imageIdA);
  MinimalGraph(const MinimalGraph&) = default;
  MinimalGraph& operator=(const MinimalGraph&) = default;

  virtual void writeFeatures(std::ostream& outA) const = 0;
  // Reads the header fields after the magic; throws kqxcp::Exception.
  void readHeaderAfterMagic(std::istream& inA);

private:
  unsigned bits(unsigned highA, unsigned countA) const {
    return (paramStructM >> (highA - countA + 1)) & ((1u << countA) - 1);
  }

  KQuint32 versionM = 2007;
  KQuint32 paramStructM;
  KQuint64 personIdM;
  KQuint64 imageIdM;
  KQuint32 projMatrixIdxM = 0xFFFFFFFFu;
  std::vector<float> meanM;
  std::vector<float> alphaM;
};

}  // namespace kqegm
