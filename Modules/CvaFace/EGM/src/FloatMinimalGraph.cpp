/*
 * Keeps a graph's feature values as one flat float array beside the header held by the
 * MinimalGraph base, and moves both to and from binary streams. The constructors that take
 * features settle the header first, because the array's length follows from it as nNodes() times
 * featureSize(). Reading accepts float or signed byte values but leaves floats in memory and a
 * header that says so, which lets writing put out a header and values that agree. Header and array
 * must change together, as read and removePhaseInformation show.
 */
#include "EGM/FloatMinimalGraph.h"

#include "GraphStreamIo.h"

#include <fstream>
#include <istream>
#include <ostream>
#include <string>

namespace kqegm {

using namespace graphio;

FloatMinimalGraph::FloatMinimalGraph() = default;

FloatMinimalGraph::FloatMinimalGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA,
                                     KQuint32 nOrientationsA, FeatureType featureTypeA,
                                     FeatureNormType featureNormTypeA, KQuint32 paramIdA, KQuint64 personIdA,
                                     KQuint64 imageIdA, const float* featuresA) {
  assignHeader(transformedA, nNodesA, nFrequenciesA, nOrientationsA, featureTypeA, dataTypeFloat, featureNormTypeA,
               paramIdA, personIdA, imageIdA);
  featuresM.assign(std::size_t(nNodes()) * featureSize(), 0.0f);
  // A caller's array must hold nNodes() * featureSize() floats; for a null pointer the zeros
  // assigned above stay.
  if (featuresA != nullptr) featuresM.assign(featuresA, featuresA + featuresM.size());
}

FloatMinimalGraph::FloatMinimalGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA,
                                     KQuint32 nOrientationsA, FeatureType featureTypeA,
                                     FeatureNormType featureNormTypeA, KQuint32 paramIdA, KQuint64 personIdA,
                                     KQuint64 imageIdA, const float* features1A, const float* features2A) {
  assignHeader(transformedA, nNodesA, nFrequenciesA, 2 * nOrientationsA, featureTypeA, dataTypeFloat,
               featureNormTypeA, paramIdA, personIdA, imageIdA);
  // The first factor is widened to size_t so that the product is not formed in 32 bits. With 2
  // nodes, 5 frequencies, 8 orientations and absPhaseC each input holds 2 * 5 * 8 * 2 = 160 floats
  // and the graph 320. The second input follows the whole first one, and is ignored when the first
  // is null.
  std::size_t half = std::size_t(nNodesA) * nFrequenciesA * nOrientationsA * (featureTypeA == absPhaseC ? 2 : 1);
  featuresM.assign(2 * half, 0.0f);
  if (features1A != nullptr) {
    std::copy(features1A, features1A + half, featuresM.begin());
    if (features2A != nullptr) std::copy(features2A, features2A + half, featuresM.begin() + half);
  }
}

FloatMinimalGraph::FloatMinimalGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA,
                                     KQuint32 nOrientationsA, FeatureType featureTypeA,
                                     FeatureNormType featureNormTypeA, KQuint32 paramIdA, KQuint64 personIdA,
                                     KQuint64 imageIdA, const char* bytesA) {
  assignHeader(transformedA, nNodesA, nFrequenciesA, nOrientationsA, featureTypeA, dataTypeFloat, featureNormTypeA,
               paramIdA, personIdA, imageIdA);
  featuresM.assign(std::size_t(nNodes()) * featureSize(), 0.0f);
  // transformToFloat takes its loop count from featuresM, so the array must have its final size
  // before this call.
  if (bytesA != nullptr) transformToFloat(bytesA);
}

FloatMinimalGraph::FloatMinimalGraph(KQuint32 paramStructA, KQuint64 personIdA, KQuint64 imageIdA,
                                     std::vector<float> featuresA)
    : MinimalGraph(paramStructA, personIdA, imageIdA), featuresM(std::move(featuresA)) {
  // The values are floats whatever type the parameter word names, so its data type bits are
  // overwritten.
  setDataTypeBits(dataTypeFloat);
  if (featuresM.size() != std::size_t(nNodes()) * featureSize()) {
    fail("feature count does not fit the parameter word");
  }
}

FloatMinimalGraph::FloatMinimalGraph(std::istream& inA) { FloatMinimalGraph::read(inA); }

FloatMinimalGraph::FloatMinimalGraph(const char* fileNameA) {
  // A null name is replaced here because ifstream needs a valid pointer; the test below then
  // reports it like a file that does not open.
  std::ifstream in(fileNameA != nullptr ? fileNameA : "", std::ios::binary);
  if (fileNameA == nullptr || !in) failIo(std::string("Cannot open file ") + (fileNameA ? fileNameA : ""));
  FloatMinimalGraph::read(in);
}

FloatMinimalGraph::FloatMinimalGraph(const FloatMinimalGraph& otherA)
    : MinimalGraph(otherA), featuresM(otherA.featuresM) {}

FloatMinimalGraph& FloatMinimalGraph::operator=(const FloatMinimalGraph& otherA) {
  if (this != &otherA) {
    MinimalGraph::operator=(otherA);
    featuresM = otherA.featuresM;
  }
  return *this;
}

FloatMinimalGraph::~FloatMinimalGraph() = default;

// The byte is read as signed: 124 becomes 0.1 and -124 becomes -0.1.
float FloatMinimalGraph::floatOf(signed char byteA) { return (static_cast<float>(byteA) - 0.0f) / 1240.0f; }

void FloatMinimalGraph::transformToFloat(const char* bytesA) {
  // The whole array, the phase half of absPhase graphs included.
  for (std::size_t i = 0; i < featuresM.size(); ++i) featuresM[i] = floatOf(static_cast<signed char>(bytesA[i]));
}

// A fixed 26 bytes plus four for each float: 80 values give 26 + 320 = 346.
KQuint32 FloatMinimalGraph::length() const { return static_cast<KQuint32>(26 + 4 * featuresM.size()); }

std::vector<float> FloatMinimalGraph::readFeatures(std::istream& inA, Header& headerA) {
  std::size_t count = headerA.valueCount();
  switch (headerA.field(20, 2)) {
    case dataTypeFloat: return getFloats(inA, count);
    case dataTypeByte: {
      std::vector<signed char> bytes = getSignedBytes(inA, count);
      std::vector<float> values(count);
      for (std::size_t i = 0; i < count; ++i) values[i] = floatOf(bytes[i]);
      // Without this change the header would still announce bytes, and a later write would put
      // floats behind it.
      headerA.setField(20, 2, dataTypeFloat);
      return values;
    }
    default: failIo("Invalid data type.", corruptStreamCodeC);
  }
}

void FloatMinimalGraph::writeFeatures(std::ostream& outA) const { putFloats(outA, featuresM.data(), featuresM.size()); }

std::istream& FloatMinimalGraph::read(std::istream& inA) {
  // Header and values are read into locals first, so a failure thrown while reading leaves the
  // graph as it was.
  Header h = readHeader(inA);
  std::vector<float> f = readFeatures(inA, h);
  setHeader(std::move(h));
  featuresM = std::move(f);
  return inA;
}

void FloatMinimalGraph::read(const char* fileNameA) {
  std::ifstream in(fileNameA != nullptr ? fileNameA : "", std::ios::binary);
  if (fileNameA == nullptr || !in) failIo(std::string("cannot open file '") + (fileNameA ? fileNameA : "") + "'!");
  read(static_cast<std::istream&>(in));
}

std::ostream& FloatMinimalGraph::write(std::ostream& outA, const char* tagA) const {
  // The header must come first, since read derives the number of values from it.
  writeHeader(outA, tagA);
  writeFeatures(outA);
  return outA;
}

void FloatMinimalGraph::removePhaseInformation() {
  std::size_t magnitudes = std::size_t(nFrequencies()) * nOrientations();
  // A graph of another feature type, or one whose array does not match its header, is left
  // untouched without an error.
  if (featureType() != absPhaseC || featuresM.size() != nNodes() * 2 * magnitudes) return;
  std::vector<float> kept;
  kept.reserve(nNodes() * magnitudes);
  for (std::size_t node = 0; node < nNodes(); ++node) {
    // Each node stores its magnitudes and then as many phases. With 5 frequencies and 8
    // orientations node 1 starts at 80; its values 80 to 119 are kept and 120 to 159 dropped.
    auto from = featuresM.begin() + static_cast<std::ptrdiff_t>(node * 2 * magnitudes);
    kept.insert(kept.end(), from, from + static_cast<std::ptrdiff_t>(magnitudes));
  }
  featuresM = std::move(kept);
  setFeatureType(absC);
}

}  // namespace kqegm
