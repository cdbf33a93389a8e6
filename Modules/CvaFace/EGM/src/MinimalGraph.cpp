#include "EGM/MinimalGraph.h"

#include "EGM/ByteMinimalGraph.h"
#include "EGM/FloatMinimalGraph.h"
#include "GraphStreamIo.h"

#include <cstring>
#include <istream>
#include <ostream>

namespace kqegm {

using namespace graphio;

MinimalGraph::MinimalGraph() = default;

MinimalGraph::MinimalGraph(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA,
                           KQuint32 nOrientationsA, FeatureType featureTypeA, DataType dataTypeA,
                           FeatureNormType featureNormTypeA, KQuint32 paramIdA, KQuint64 personIdA,
                           KQuint64 imageIdA)
{
  assignHeader(transformedA, nNodesA, nFrequenciesA, nOrientationsA, featureTypeA, dataTypeA, featureNormTypeA,
               paramIdA, personIdA, imageIdA);
}

void MinimalGraph::assignHeader(Transformed transformedA, KQuint32 nNodesA, KQuint32 nFrequenciesA,
                                KQuint32 nOrientationsA, FeatureType featureTypeA, DataType dataTypeA,
                                FeatureNormType featureNormTypeA, KQuint32 paramIdA, KQuint64 personIdA,
                                KQuint64 imageIdA) {
  versionM = currentVersion();
  paramStructM = 0;
  personIdM = personIdA;
  imageIdM = imageIdA;
  projMatrixIdxM = 0xFFFFFFFFu;
  meanM.clear();
  alphaM.clear();
  setTransformed(static_cast<KQuint32>(transformedA));
  setnNodes(nNodesA);
  setnFrequencies(nFrequenciesA);
  setnOrientations(nOrientationsA);
  setFeatureType(static_cast<KQuint32>(featureTypeA));
  setDataTypeBits(static_cast<KQuint32>(dataTypeA));
  setFeatureNormType(featureNormTypeA);
  setParamId(paramIdA);
}

MinimalGraph::MinimalGraph(KQuint32 paramStructA, KQuint64 personIdA, KQuint64 imageIdA)
    : paramStructM(paramStructA), personIdM(personIdA), imageIdM(imageIdA) {}

MinimalGraph::MinimalGraph(const MinimalGraph& otherA) = default;

MinimalGraph& MinimalGraph::operator=(const MinimalGraph& otherA) {
  if (this != &otherA) {
    versionM = otherA.versionM;
    paramStructM = otherA.paramStructM;
    personIdM = otherA.personIdM;
    imageIdM = otherA.imageIdM;
    projMatrixIdxM = otherA.projMatrixIdxM;
    meanM = otherA.meanM;
    alphaM = otherA.alphaM;
  }
  return *this;
}

MinimalGraph::~MinimalGraph() = default;

void MinimalGraph::Header::setField(unsigned lowA, unsigned countA, KQuint32 valueA) {
  KQuint32 mask = ((1u << countA) - 1) << lowA;
  paramStruct = (paramStruct & ~mask) | ((valueA << lowA) & mask);
}

void MinimalGraph::setBits(unsigned lowA, unsigned countA, KQuint32 valueA) {
  KQuint32 mask = (countA == 32 ? ~0u : ((1u << countA) - 1)) << lowA;
  paramStructM = (paramStructM & ~mask) | ((valueA << lowA) & mask);
}

void MinimalGraph::setnProjMatrices(KQuint32 nA) {
  meanM.assign(nA, 0.0f);
  alphaM.assign(nA, 0.0f);
}

void MinimalGraph::setMean(KQuint32 indexA, float valueA) {
  if (indexA >= meanM.size()) fail("projection matrix index out of range");
  meanM[indexA] = valueA;
}

void MinimalGraph::setAlpha(KQuint32 indexA, float valueA) {
  if (indexA >= alphaM.size()) fail("projection matrix index out of range");
  alphaM[indexA] = valueA;
}

const float* MinimalGraph::floatFeature() const {
  if (dataType() != dataTypeFloat) fail("MinimalGraph::floatFeature(  ) : data type is not float!");
  const auto* graph = dynamic_cast<const FloatMinimalGraph*>(this);
  if (graph == nullptr) fail("MinimalGraph::floatFeature(  ) : dynamic_cast failed for FloatMinimalGraph!");
  return graph->feature().data();
}

const char* MinimalGraph::byteFeature() const {
  if (dataType() != dataTypeByte) fail("MinimalGraph::byteFeature(  ) : data type is not byte!");
  const auto* graph = dynamic_cast<const ByteMinimalGraph*>(this);
  if (graph == nullptr) fail("MinimalGraph::byteFeature(  ) : dynamic_cast failed for ByteMinimalGraph!");
  return graph->feature();
}

MinimalGraph::Header MinimalGraph::readHeader(std::istream& inA) {
  Header h;
  std::vector<unsigned char> magic = getBytes(inA, 2);
  if (magic[0] != 'K' || (magic[1] != 'M' && magic[1] != 'G'))
    failIo("Corrupt magic number. No valid minimal graph stream", corruptStreamCodeC);
  h.version = getU32(inA);
  switch (h.version) {
    case 1000:
    case 1001:
    case 2000: {
      KQuint32 old = getU32(inA);
      h.personId = getU64(inA);
      h.imageId = getU64(inA);
      getBytes(inA, h.version == 2000 ? 4 : 8);
      KQuint32 orientations = (old >> 14) & 0x3F;
      KQuint32 oldParamId = old >> 23;
      // 32 does not fit the 5-bit field: it would silently become 0.
      if (orientations >= 32) failIo("Number of orientations has to be <= 32", corruptStreamCodeC);
      if (oldParamId > 256) failIo("Param ID has to be <= 256", corruptStreamCodeC);
      h.paramStruct = old & 0x3FFFu;
      h.setField(14, 5, orientations);
      h.setField(19, 1, (old >> 20) & 1);
      h.setField(20, 2, (old >> 21) & 3);
      h.setField(22, 2, oldParamId == 21 ? 3 : 1);
      break;
    }
    case 2004:
    case 2006:
    case 2007:
      h.paramStruct = getU32(inA);
      h.personId = getU64(inA);
      h.imageId = getU64(inA);
      if (h.version != 2004) {
        KQuint32 count = getU32(inA);
        h.projMatrixIdx = getU32(inA);
        if (h.projMatrixIdx != 0xFFFFFFFFu && h.projMatrixIdx >= count) {
          failIo("projection matrix index is out of range!", corruptStreamCodeC);
        }
        // Read in bounded pieces: a damaged count allocates only what arrives.
        h.mean = getFloats(inA, count);
        h.alpha = getFloats(inA, count);
      }
      break;
    default: failIo("No valid MinimalGraph version", corruptStreamCodeC);
  }
  return h;
}

void MinimalGraph::setHeader(Header headerA) {
  versionM = headerA.version;
  paramStructM = headerA.paramStruct;
  personIdM = headerA.personId;
  imageIdM = headerA.imageId;
  projMatrixIdxM = headerA.projMatrixIdx;
  meanM = std::move(headerA.mean);
  alphaM = std::move(headerA.alpha);
}

void MinimalGraph::checkTag(const char* tagA) {
  if (tagA == nullptr || tagA[0] != 'K' || (tagA[1] != 'M' && tagA[1] != 'G')) failIo("Invalid magic number");
}

void MinimalGraph::writeHeader(std::ostream& outA, const char* tagA) const {
  checkTag(tagA);
  outA.write(tagA, 2);
  putU32(outA, currentVersion());
  putU32(outA, paramStructM);
  putU64(outA, personIdM);
  putU64(outA, imageIdM);
  putU32(outA, static_cast<KQuint32>(meanM.size()));
  putU32(outA, projMatrixIdxM);
  putFloats(outA, meanM.data(), meanM.size());
  putFloats(outA, alphaM.data(), alphaM.size());
}

std::istream& MinimalGraph::read(std::istream& inA) {
  setHeader(readHeader(inA));
  return inA;
}

std::ostream& MinimalGraph::write(std::ostream& outA) const { return write(outA, "KM"); }

std::ostream& MinimalGraph::write(std::ostream& outA, const char* tagA) const {
  writeHeader(outA, tagA);
  return outA;
}

}  // namespace kqegm
