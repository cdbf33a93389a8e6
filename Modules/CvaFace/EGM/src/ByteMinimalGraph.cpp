#include "EGM/ByteMinimalGraph.h"

#include "GraphStreamIo.h"

#include <cmath>
#include <fstream>
#include <istream>
#include <ostream>
#include <string>

namespace kqegm {

using namespace graphio;

namespace {
constexpr const char* nullFeaturesC = "pointer to features must not be NULL!";
}

ByteMinimalGraph::ByteMinimalGraph() { setDataTypeBits(dataTypeByte); }

ByteMinimalGraph::ByteMinimalGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA,
                                   KQuint32 nOrientationsA, FeatureType featureTypeA,
                                   FeatureNormType featureNormTypeA, KQuint32 paramIdA, KQuint64 personIdA,
                                   KQuint64 imageIdA, const char* bytesA) {
  if (bytesA == nullptr) fail(nullFeaturesC);
  assignHeader(transformedA, nNodesA, nFrequenciesA, nOrientationsA, featureTypeA, dataTypeByte, featureNormTypeA,
               paramIdA, personIdA, imageIdA);
  featuresM.assign(bytesA, bytesA + std::size_t(nNodes()) * featureSize());
}

ByteMinimalGraph::ByteMinimalGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA,
                                   KQuint32 nOrientationsA, FeatureType featureTypeA,
                                   FeatureNormType featureNormTypeA, KQuint32 paramIdA, KQuint64 personIdA,
                                   KQuint64 imageIdA, const float* featuresA) {
  if (featuresA == nullptr) fail(nullFeaturesC);
  assignHeader(transformedA, nNodesA, nFrequenciesA, nOrientationsA, featureTypeA, dataTypeByte, featureNormTypeA,
               paramIdA, personIdA, imageIdA);
  featuresM.assign(std::size_t(nNodes()) * featureSize(), 0);
  transformToByte(featuresA);
}

ByteMinimalGraph::ByteMinimalGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA,
                                   KQuint32 nOrientationsA, FeatureType featureTypeA,
                                   FeatureNormType featureNormTypeA, KQuint32 paramIdA, KQuint64 personIdA,
                                   KQuint64 imageIdA, const float* features1A, const float* features2A) {
  if (features1A == nullptr || features2A == nullptr) fail(nullFeaturesC);
  assignHeader(transformedA, nNodesA, nFrequenciesA, 2 * nOrientationsA, featureTypeA, dataTypeByte,
               featureNormTypeA, paramIdA, personIdA, imageIdA);
  featuresM.assign(std::size_t(nNodes()) * featureSize(), 0);
  transformToByteRearr(features1A, features2A);
}

ByteMinimalGraph::ByteMinimalGraph(std::istream& inA) { ByteMinimalGraph::read(inA); }

ByteMinimalGraph::ByteMinimalGraph(const char* fileNameA) {
  std::ifstream in(fileNameA != nullptr ? fileNameA : "", std::ios::binary);
  if (fileNameA == nullptr || !in) failIo(std::string("Cannot open file ") + (fileNameA ? fileNameA : ""));
  ByteMinimalGraph::read(in);
}

ByteMinimalGraph::ByteMinimalGraph(const ByteMinimalGraph& otherA)
    : MinimalGraph(otherA), featuresM(otherA.featuresM) {}

ByteMinimalGraph& ByteMinimalGraph::operator=(const ByteMinimalGraph& otherA) {
  if (this != &otherA) {
    MinimalGraph::operator=(otherA);
    featuresM = otherA.featuresM;
  }
  return *this;
}

ByteMinimalGraph::~ByteMinimalGraph() = default;

signed char ByteMinimalGraph::byteOf(float valueA) {
  float q = valueA * scale() + shift();
  if (q != 0.0f) q = q + 0.5f;
  if (std::isnan(q)) return 0;
  if (q > 127.0f) q = 127.0f;
  if (q < -127.0f) q = -127.0f;
  return static_cast<signed char>(static_cast<int>(q));
}

void ByteMinimalGraph::transformToByte(const float* featuresA) {
  // The whole array, the phase half of absPhase graphs included.
  for (std::size_t i = 0; i < featuresM.size(); ++i) featuresM[i] = static_cast<char>(byteOf(featuresA[i]));
}

void ByteMinimalGraph::transformToByteRearr(const float* features1A, const float* features2A) {
  const float root2 = static_cast<float>(std::sqrt(2.0));
  std::size_t half = featuresM.size() / 2;
  for (std::size_t i = 0; i < half; ++i) {
    featuresM[i] = static_cast<char>(byteOf(features1A[i] / root2));
    featuresM[half + i] = static_cast<char>(byteOf(features2A[i] / root2));
  }
}

std::vector<char> ByteMinimalGraph::readFeatures(std::istream& inA, Header& headerA) {
  std::size_t count = headerA.valueCount();
  switch (headerA.field(20, 2)) {
    case dataTypeByte: {
      std::vector<unsigned char> bytes = getBytes(inA, count);
      return std::vector<char>(bytes.begin(), bytes.end());
    }
    case dataTypeFloat: {
      std::vector<float> values = getFloats(inA, count);
      std::vector<char> bytes(count);
      for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(byteOf(values[i]));
      headerA.setField(20, 2, dataTypeByte);
      return bytes;
    }
    default: failIo("Invalid data type!", corruptStreamCodeC);
  }
}

void ByteMinimalGraph::writeFeatures(std::ostream& outA) const {
  outA.write(featuresM.data(), static_cast<std::streamsize>(featuresM.size()));
}

std::istream& ByteMinimalGraph::read(std::istream& inA) {
  Header h = readHeader(inA);
  std::vector<char> f = readFeatures(inA, h);
  setHeader(std::move(h));
  featuresM = std::move(f);
  return inA;
}

void ByteMinimalGraph::read(const char* fileNameA) {
  std::ifstream in(fileNameA != nullptr ? fileNameA : "", std::ios::binary);
  if (fileNameA == nullptr || !in) failIo(std::string("cannot open file '") + (fileNameA ? fileNameA : "") + "'!");
  read(static_cast<std::istream&>(in));
}

std::ostream& ByteMinimalGraph::write(std::ostream& outA, const char* tagA) const {
  writeHeader(outA, tagA);
  writeFeatures(outA);
  return outA;
}

}  // namespace kqegm
