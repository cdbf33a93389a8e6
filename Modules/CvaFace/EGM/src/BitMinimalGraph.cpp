#include "EGM/BitMinimalGraph.h"

#include "GraphStreamIo.h"

#include <fstream>
#include <istream>
#include <ostream>
#include <string>

namespace kqegm {

using namespace graphio;

namespace {

std::string sizesText(KQuint32 bitsA, KQuint32 bytesA, KQuint32 featuresA) {
  return "bitFeaturesSizeM   : " + std::to_string(bitsA) + "byteFeaturesSizeM  : " + std::to_string(bytesA) +
         "featuresSizeM      : " + std::to_string(featuresA);
}

KQuint32 roundUp(KQuint32 valueA, KQuint32 stepA) { return (valueA + stepA - 1) / stepA * stepA; }
}  // namespace

BitMinimalGraph::BitMinimalGraph() { setDataTypeBits(dataTypeBit); }

BitMinimalGraph::BitMinimalGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA,
                                 KQuint32 nOrientationsA, KQuint32 nBitsPerResponseA,
                                 FeatureNormType featureNormTypeA, KQuint32 paramIdA, KQuint64 personIdA,
                                 KQuint64 imageIdA, const float* featuresA) {
  if (transformedA == notTransformedC) fail("BitMinimalGraph:: the source graph must be transformed");
  assignHeader(transformedC, nNodesA, nFrequenciesA, nOrientationsA, absC, dataTypeBit, featureNormTypeA, paramIdA,
               personIdA, imageIdA);
  nBitsPerResponseM = nBitsPerResponseA;
  if (featuresA == nullptr) fail("pointer to features must not be NULL!");
  transformToBit(featuresA);
}

BitMinimalGraph::BitMinimalGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA,
                                 KQuint32 nOrientationsA, KQuint32 nBitsPerResponseA,
                                 FeatureNormType featureNormTypeA, KQuint32 paramIdA, KQuint64 personIdA,
                                 KQuint64 imageIdA, const float* features1A, const float* features2A) {
  assignHeader(transformedC, nNodesA, nFrequenciesA, nOrientationsA, absC, dataTypeBit, featureNormTypeA, paramIdA,
               personIdA, imageIdA);
  nBitsPerResponseM = nBitsPerResponseA;
  KQuint32 featuresSize = 0;
  if (transformedA == notTransformedC || features1A == nullptr || features2A == nullptr) {
    fail("Error during creating bitMinimalGraph \n" + sizesText(0, 0, featuresSize));
  }
  // Counts as the header holds them (masked), so both vectors fit them.
  std::size_t half = std::size_t(nNodes()) * nFrequencies() * nOrientations();
  featuresSize = static_cast<KQuint32>(2 * half);
  std::vector<float> joined(features1A, features1A + half);
  joined.insert(joined.end(), features2A, features2A + half);
  Bits b = pack(joined.data(), featuresSize, nBitsPerResponseA);
  b.storedType = graphTypeBitMinimalTwo;
  setBits(std::move(b));
}

BitMinimalGraph::BitMinimalGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA,
                                 KQuint32 nOrientationsA, FeatureType featureTypeA,
                                 FeatureNormType featureNormTypeA, KQuint32 paramIdA, KQuint64 personIdA,
                                 KQuint64 imageIdA, const unsigned char* bitsA, GraphType graphTypeA,
                                 KQuint32 nBitsPerResponseA, KQuint32 featuresSizeA, KQuint32 bitFeaturesSizeA,
                                 KQuint32 byteFeaturesSizeA)
    : storedTypeM(graphTypeA), nBitsPerResponseM(nBitsPerResponseA), featuresSizeM(featuresSizeA),
      bitFeaturesSizeM(bitFeaturesSizeA), byteFeaturesSizeM(byteFeaturesSizeA) {
  assignHeader(transformedA, nNodesA, nFrequenciesA, nOrientationsA, featureTypeA, dataTypeBit, featureNormTypeA,
               paramIdA, personIdA, imageIdA);
  if (bitsA == nullptr && byteFeaturesSizeA != 0) fail("pointer to features must not be NULL!");
  if (byteFeaturesSizeA != 0) bitsM.assign(bitsA, bitsA + byteFeaturesSizeA);
}

BitMinimalGraph::BitMinimalGraph(std::istream& inA) { BitMinimalGraph::read(inA); }

BitMinimalGraph::BitMinimalGraph(const char* fileNameA) {
  std::ifstream in(fileNameA != nullptr ? fileNameA : "", std::ios::binary);
  if (fileNameA == nullptr || !in) failIo(std::string("Cannot open file ") + (fileNameA ? fileNameA : ""));
  BitMinimalGraph::read(in);
}

BitMinimalGraph::BitMinimalGraph(const BitMinimalGraph& otherA) = default;

BitMinimalGraph& BitMinimalGraph::operator=(const BitMinimalGraph& otherA) {
  if (this != &otherA) {
    MinimalGraph::operator=(otherA);
    storedTypeM = otherA.storedTypeM;
    bitsM = otherA.bitsM;
    nBitsPerResponseM = otherA.nBitsPerResponseM;
    featuresSizeM = otherA.featuresSizeM;
    bitFeaturesSizeM = otherA.bitFeaturesSizeM;
    byteFeaturesSizeM = otherA.byteFeaturesSizeM;
  }
  return *this;
}

BitMinimalGraph::~BitMinimalGraph() = default;

GraphType BitMinimalGraph::graphType() const {
  switch (storedTypeM) {
    case graphTypeBitMinimalOne:
    case graphTypeBitOne: return graphTypeBitMinimalOne;
    case graphTypeBitMinimalTwo:
    case graphTypeBitTwo: return graphTypeBitMinimalTwo;
    default: failIo("invalid graphtype: " + std::to_string(int(storedTypeM)));
  }
}

BitMinimalGraph::Bits BitMinimalGraph::pack(const float* valuesA, KQuint32 countA, KQuint32 nBitsPerResponseA) {
  Bits b;
  b.featuresSize = countA;
  KQuint64 bits = KQuint64(countA) * nBitsPerResponseA;
  if (bits > 0xFFFFFF00ull) {
    fail("Error while creating the feature vector \n" + sizesText(0, 0, countA));
  }
  b.bitFeaturesSize = roundUp(static_cast<KQuint32>(bits), 128);
  b.byteFeaturesSize = b.bitFeaturesSize / 8;
  b.bytes.assign(b.byteFeaturesSize, 0);
  // Other widths are accepted but not packed: their bytes stay 0.
  if (nBitsPerResponseA != 1) return b;
  KQuint32 whole = countA / 8;
  for (KQuint32 g = 0; g < whole; ++g) {
    unsigned char byte = 0;
    for (KQuint32 k = 0; k < 8; ++k)
      if (valuesA[8 * g + k] > 0.0f) byte |= static_cast<unsigned char>(0x80u >> k);
    b.bytes[g] = byte;
  }
  // The remaining r values take the r low bits of the next byte.
  KQuint32 r = countA % 8;
  if (r != 0) {
    unsigned char byte = 0;
    for (KQuint32 k = 0; k < r; ++k)
      if (valuesA[8 * whole + k] > 0.0f) byte |= static_cast<unsigned char>(1u << (r - 1 - k));
    b.bytes[whole] = byte;
  }
  return b;
}

void BitMinimalGraph::transformToBit(const float* featuresA) {
  if (featuresA == nullptr) fail("pointer to features must not be NULL!");
  Bits b = pack(featuresA, nNodes() * nFrequencies() * nOrientations(), nBitsPerResponseM);
  b.storedType = graphTypeBitMinimalOne;
  setBits(std::move(b));
}

void BitMinimalGraph::setBits(Bits bitsA) {
  storedTypeM = bitsA.storedType;
  bitsM = std::move(bitsA.bytes);
  featuresSizeM = bitsA.featuresSize;
  bitFeaturesSizeM = bitsA.bitFeaturesSize;
  byteFeaturesSizeM = bitsA.byteFeaturesSize;
}

BitMinimalGraph::Bits BitMinimalGraph::readBits(std::istream& inA, const Header& headerA) {
  // A bit reader cannot take float or byte features: they would be left
  // unread and the rest of the stream misread.
  if (headerA.field(20, 2) != dataTypeBit) failIo("Invalid data type!", corruptStreamCodeC);
  Bits b;
  KQuint32 responses = headerA.nNodes() * headerA.responses();
  switch (headerA.field(22, 2)) {
    case 1:
      b.storedType = graphTypeBitMinimalOne;
      b.featuresSize = responses;
      break;
    case 3:
      b.storedType = graphTypeBitMinimalTwo;
      b.featuresSize = 2 * responses;
      break;
    default: failIo("Unsupported FeatureNormType. ", corruptStreamCodeC);
  }
  b.bitFeaturesSize = roundUp(b.featuresSize, 128);
  b.byteFeaturesSize = b.bitFeaturesSize / 8;
  KQuint32 carried = headerA.version == 2007 ? b.byteFeaturesSize : roundUp(b.featuresSize, 64) / 8;
  b.bytes = getBytes(inA, carried);
  b.bytes.resize(b.byteFeaturesSize, 0);
  return b;
}

void BitMinimalGraph::writeBits(std::ostream& outA) const {
  outA.write(reinterpret_cast<const char*>(bitsM.data()), static_cast<std::streamsize>(bitsM.size()));
}

std::istream& BitMinimalGraph::read(std::istream& inA) {
  Header h = readHeader(inA);
  Bits b = readBits(inA, h);
  setHeader(std::move(h));
  setBits(std::move(b));
  nBitsPerResponseM = 1;
  return inA;
}

void BitMinimalGraph::read(const char* fileNameA) {
  std::ifstream in(fileNameA != nullptr ? fileNameA : "", std::ios::binary);
  if (fileNameA == nullptr || !in) failIo(std::string("cannot open file '") + (fileNameA ? fileNameA : "") + "'!");
  read(static_cast<std::istream&>(in));
}

std::ostream& BitMinimalGraph::write(std::ostream& outA, const char* tagA) const {
  writeHeader(outA, tagA);
  writeBits(outA);
  return outA;
}

}  // namespace kqegm
