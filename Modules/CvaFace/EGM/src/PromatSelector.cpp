#include "EGM/PromatSelector.h"

#include "EGM/BitGraph.h"
#include "EGM/ByteGraph.h"
#include "EGM/FloatGraph.h"
#include "EGM/GraphFactory.h"
#include "EGM/IppUtils.h"
#include "EGM/SubspaceTransform.h"
#include "FileBytes.h"
#include "ErrorFrame.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace kqegm {

namespace {
std::unique_ptr<SubspaceTransform> loaded(const std::string& fileA, bool sfmA) {
  auto transform = std::make_unique<SubspaceTransform>();
  if (sfmA)
    transform->readSfmMat(fileA);
  else
    transform->readProjMat(fileA);
  return transform;
}

float euclidean(const float* vA, std::size_t nA) {
  float sum = 0;
  for (std::size_t i = 0; i < nA; ++i) sum += vA[i] * vA[i];
  return std::sqrt(sum);
}
}  // namespace

PromatSelector::PromatSelector() = default;
PromatSelector::~PromatSelector() = default;

PromatSelector::PsmStruct PromatSelector::readPsm(const std::string& fileA) const {
  // Named as callers and logs know it.
  constexpr kqxcp::ErrorOrigin originC{.function = "kqegm::PromatSelector::addPromat"};
  std::vector<unsigned char> bytes;
  if (!filebytes::readWhole(fileA, bytes)) kqegm::throwError("cannot open file: " + fileA, nullptr, originC);
  filebytes::Cursor in(bytes, "selector matrix file shorter than its counts: " + fileA, originC);
  if (bytes.size() < 3 || in.chars(3) != "PSM")
    kqegm::throwError("Magic number invalid. file: " + fileA, nullptr, originC);
  PsmStruct psm;
  psm.version = in.u32();
  if (psm.version != 1000 && psm.version != 1001)
    kqegm::throwError("unknown version of promatSelectorMatrix : " + fileA, nullptr, originC);
  psm.dateTime.setTime_t(in.i32());
  psm.nNodes = in.u32();
  psm.nFrequencies = in.u32();
  psm.nOrientations = in.u32();
  psm.nFeatures = in.u32();
  psm.nBasisVectors = in.u32();
  psm.nPsmNodes = in.u32();
  psm.nTemplates = in.u32();
  if (psm.version == 1000)
    psm.parameter = in.f64();
  else
    psm.flags = in.u16();
  // Graphs hold at most 511 nodes, 15 frequencies and 31 orientations.
  if (psm.nNodes > 511 || psm.nFrequencies > 15 || psm.nOrientations > 31)
    kqegm::throwError("Invalid selector matrix: file: " + fileA + ". graphs of " + std::to_string(psm.nNodes) + " x " +
                          std::to_string(psm.nFrequencies) + " x " + std::to_string(psm.nOrientations) +
                          " values do not exist. ",
                      nullptr, originC);
  if (KQuint64(psm.nFeatures) > KQuint64(psm.nNodes) * psm.nFrequencies * psm.nOrientations)
    kqegm::throwError("Invalid selector matrix: file: " + fileA + ". " + std::to_string(psm.nFeatures) +
                          " features for graphs of " + std::to_string(psm.nNodes) + " x " +
                          std::to_string(psm.nFrequencies) + " x " + std::to_string(psm.nOrientations) + " values. ",
                      nullptr, originC);
  // With no features the matrix holds no bytes, so nothing in the file bounds
  // the basis count that sizes the coefficient buffer.
  if (psm.nFeatures == 0 && psm.nBasisVectors != 0)
    kqegm::throwError("Invalid selector matrix: file: " + fileA + ". " + std::to_string(psm.nBasisVectors) +
                          " basis vectors of no features. ",
                      nullptr, originC);
  in.needItems(KQuint64(psm.nBasisVectors) * psm.nFeatures, 4);
  psm.matrix = in.floats(std::size_t(psm.nBasisVectors) * psm.nFeatures);
  psm.matrixT.resize(psm.matrix.size());
  for (std::size_t r = 0; r < psm.nBasisVectors; ++r)
    for (std::size_t c = 0; c < psm.nFeatures; ++c) psm.matrixT[c * psm.nBasisVectors + r] = psm.matrix[r * psm.nFeatures + c];
  return psm;
}

PromatSelector::PmnStruct PromatSelector::readPmn(const std::string& fileA) const {
  // Named as callers and logs know it.
  constexpr kqxcp::ErrorOrigin originC{.function = "kqegm::PromatSelector::addPromat"};
  std::vector<unsigned char> bytes;
  if (!filebytes::readWhole(fileA, bytes)) kqegm::throwError("cannot open file: " + fileA, nullptr, originC);
  filebytes::Cursor in(bytes, "normalisation file shorter than its count: " + fileA, originC);
  if (bytes.size() < 3 || in.chars(3) != "PMN")
    kqegm::throwError("Magic number invalid. file: " + fileA, nullptr, originC);
  PmnStruct pmn;
  pmn.version = in.u32();
  if (pmn.version != 1000) kqegm::throwError("unknown version of pmn matrix : " + fileA, nullptr, originC);
  const KQuint32 count = in.u32();
  pmn.data = in.floats(count);
  return pmn;
}

void PromatSelector::addPromat(const std::string& psmFileA, const std::string& stdFileA, const std::string& rearrFileA,
                               const std::string& sfmFileA, const std::string& pmnFileA) {
  if (!psmFileA.empty()) {
    PsmStruct psm = readPsm(psmFileA);
    if (!dimensionsSetM) {
      nNodesM = psm.nNodes;
      nFrequenciesM = psm.nFrequencies;
      nOrientationsM = psm.nOrientations;
      nFeaturesM = psm.nFeatures;
      nBasisVectorsM = psm.nBasisVectors;
      nPsmNodesM = psm.nPsmNodes;
      psmParameterM = psm.parameter;
      const std::size_t values = std::size_t(nNodesM) * nFrequenciesM * nOrientationsM;
      featureBufferM.assign(values, 0.0f);
      reconstructionBufferM.assign(values, 0.0f);
      coefficientBufferM.assign(nBasisVectorsM, 0.0f);
      dimensionsSetM = true;
    }
    std::string wrong;
    if (psm.nNodes != nNodesM) wrong += " wrong number of nodes. ";
    if (psm.nFrequencies != nFrequenciesM) wrong += " wrong number of frequencies. ";
    if (psm.nOrientations != nOrientationsM) wrong += " wrong number of orientations. ";
    if (psm.nFeatures != nFeaturesM) wrong += " wrong number of features. ";
    if (psm.nPsmNodes != nPsmNodesM) wrong += " wrong number of psmNodes. ";
    if (psm.nBasisVectors != nBasisVectorsM) wrong += " wrong number of basis vectors. ";
    if (!wrong.empty()) kqegm::throwError("Invalid selector matrix: file: " + psmFileA + ". " + wrong, nullptr);
    selectorMatricesM.push_back(std::move(psm));
  }
  if (!sfmFileA.empty()) {
    sfmMatsM.push_back(loaded(sfmFileA, true));
    useSfmM = true;
  }
  if (!stdFileA.empty()) stdPromatsM.push_back(loaded(stdFileA, false));
  if (!rearrFileA.empty()) {
    rearrPromatsM.push_back(loaded(rearrFileA, false));
    rearrLoadedM = true;
  }
  if (!pmnFileA.empty()) {
    pmnMatsM.push_back(std::make_unique<PmnStruct>(readPmn(pmnFileA)));
    pmnLoadedM = true;
  }
  checkConsistency();
}

void PromatSelector::checkConsistency() const {
  const std::size_t nStd = stdPromatsM.size();
  auto broken = [nStd](bool loadedA, std::size_t countA) { return loadedA ? countA != nStd : countA != 0; };
  if (broken(useSfmM, sfmMatsM.size()) || broken(rearrLoadedM, rearrPromatsM.size()) ||
      broken(pmnLoadedM, pmnMatsM.size()))
    // Named as callers and logs know it.
    kqegm::throwError("number of std promats, rearr promats, sfmmats, pmnmats and selectormats inconsistent.", nullptr,
                      {.function = "kqegm::PromatSelector::addPromat"});
}

void PromatSelector::addPromat(float selectorValueA, const std::string& psmFileA, const std::string& stdFileA,
                               const std::string& rearrFileA, const std::string& sfmFileA,
                               const std::string& pmnFileA) {
  addPromat(psmFileA, stdFileA, rearrFileA, sfmFileA, pmnFileA);
  selectorValuesM.push_back(selectorValueA);
  if (selectorValuesM.size() != stdPromatsM.size())
    kqegm::throwError("number of std promats and selectorValues inconsistent.", nullptr);
}

namespace {
// Failures name the caller.
void checkWeights(const std::vector<float>& weightsA, std::size_t expectedA,
                  std::source_location whereA = std::source_location::current()) {
  if (weightsA.size() != expectedA)
    kqegm::throwError("Number of node weights is not equal to number of nodes.", nullptr, {}, whereA);
  for (float w : weightsA)
    if (!(w >= 0.0001f)) kqegm::throwError("One or more node weights are to small.", nullptr, {}, whereA);
}
}  // namespace

void PromatSelector::setStdNodeWeights(const std::vector<float>& weightsA) {
  if (stdPromatsM.empty()) kqegm::throwError("No hgm std projection matrices loaded.", nullptr);
  checkWeights(weightsA, stdPromatsM.front()->numNodes());
  stdNodeWeightsM = weightsA;
}

void PromatSelector::setRearrNodeWeights(const std::vector<float>& weightsA) {
  if (rearrPromatsM.empty()) kqegm::throwError("No hgm rearr projection matrices loaded.", nullptr);
  const SubspaceTransform& first = *rearrPromatsM.front();
  checkWeights(weightsA, std::size_t(first.numFrequencies()) * first.numOrientations());
  rearrNodeWeightsM = weightsA;
}

KQuint32 PromatSelector::selectPromat(float valueA) const {
  if (stdPromatsM.size() == 1) return 0;
  if (selectorValuesM.empty()) kqegm::throwError("no selector values given", nullptr);
  KQuint32 best = 0;
  for (KQuint32 i = 1; i < selectorValuesM.size(); ++i)
    if (std::fabs(valueA - selectorValuesM[i]) < std::fabs(valueA - selectorValuesM[best])) best = i;
  return best;
}

KQuint32 PromatSelector::selectByReconstruction(const float* featuresA, unsigned sourceStrideA) {
  const unsigned perNode = nFrequenciesM * nOrientationsM;
  kqipp::IppUtils::normalizeGraphFeatureVectorPerLevel(featuresA, featureBufferM.data(), nNodesM, nFrequenciesM,
                                                       nOrientationsM, sourceStrideA, perNode);
  const float* f = featureBufferM.data();
  float bestError = std::numeric_limits<float>::max();
  KQuint32 best = 0;
  for (KQuint32 j = 0; j < selectorMatricesM.size(); ++j) {
    const PsmStruct& psm = selectorMatricesM[j];
    for (std::size_t b = 0; b < nBasisVectorsM; ++b) {
      float sum = 0;
      for (std::size_t c = 0; c < nFeaturesM; ++c) sum += psm.matrix[b * nFeaturesM + c] * f[c];
      coefficientBufferM[b] = sum;
    }
    for (std::size_t c = 0; c < nFeaturesM; ++c) {
      float sum = 0;
      for (std::size_t b = 0; b < nBasisVectorsM; ++b) sum += psm.matrixT[c * nBasisVectorsM + b] * coefficientBufferM[b];
      reconstructionBufferM[c] = sum - f[c];
    }
    const float error = euclidean(reconstructionBufferM.data(), nFeaturesM);
    if (error < bestError) {
      bestError = error;
      best = j;
    }
  }
  return best;
}

KQuint32 PromatSelector::selectPromat(const unsigned char* featuresA, KQuint32 lengthA) {
  if (selectorMatricesM.size() < 2) return 0;
  if (KQuint64(lengthA) != KQuint64(nNodesM) * nOrientationsM * nFrequenciesM * 4)
    kqegm::throwError("Invalid size of incoming feature vector.", nullptr);
  std::vector<float> features(lengthA / 4);
  if (lengthA != 0) std::memcpy(features.data(), featuresA, lengthA);
  return selectByReconstruction(features.data(), nFrequenciesM * nOrientationsM);
}

KQuint32 PromatSelector::selectPromat(const MinimalGraph& graphA) {
  if (selectorMatricesM.size() < 2) return 0;
  if (graphA.transformed()) kqegm::throwError("transformed graphs not supported! ", nullptr);
  if (graphA.dataType() != dataTypeFloat) kqegm::throwError("data type of graph is not float! ", nullptr);
  if (graphA.nNodes() != nNodesM) kqegm::throwError("Graph has wrong number of nodes. ", nullptr);
  if (graphA.nFrequencies() != nFrequenciesM) kqegm::throwError("Graph has wrong number of frequencies. ", nullptr);
  if (graphA.nOrientations() != nOrientationsM) kqegm::throwError("Graph has wrong number of orientations. ", nullptr);
  const unsigned stride = nFrequenciesM * nOrientationsM * (graphA.featureType() == absPhaseC ? 2 : 1);
  const auto* graph = dynamic_cast<const FloatMinimalGraph*>(&graphA);
  if (graph == nullptr || graph->feature().size() < std::size_t(nNodesM) * stride)
    kqegm::throwError("graph holds fewer feature values than its header names", nullptr);
  return selectByReconstruction(graph->feature().data(), stride);
}

void PromatSelector::checkIndex(KQuint32 indexA, std::source_location whereA) const {
  if (indexA >= stdPromatsM.size())
    kqegm::throwError("no set of projection matrices " + std::to_string(indexA) + " (" +
                          std::to_string(stdPromatsM.size()) + " loaded)",
                      nullptr, {}, whereA);
}

void PromatSelector::selectPromatAndTransformStdGraph(MinimalGraph& graphA) {
  const KQuint32 i = selectPromat(graphA);
  checkIndex(i);
  graphA.setnProjMatrices(nStdPromats());
  graphA.setProjMatrixIdx(i);
  if (useSfmM) sfmMatsM[i]->sfmTransformGraph(graphA);
  stdPromatsM[i]->transformGraph(graphA, stdNodeWeightsM);
}

void PromatSelector::selectPromatAndTransformRearrGraph(MinimalGraph& graphA) {
  if (rearrPromatsM.empty()) kqegm::throwError("rearr promats not present.", nullptr);
  const KQuint32 i = selectPromat(graphA);
  checkIndex(i);
  graphA.setnProjMatrices(nStdPromats());
  graphA.setProjMatrixIdx(i);
  if (useSfmM) sfmMatsM[i]->sfmTransformGraph(graphA);
  rearrPromatsM[i]->transformGraph(graphA, rearrNodeWeightsM);
}

namespace {
// The converted graph of createTransformedGraph, step 5.
std::unique_ptr<MinimalGraph> convertedGraph(const FloatMinimalGraph& wA, const FloatMinimalGraph* vA, DataType typeA) {
  // Named as callers and logs know it.
  constexpr kqxcp::ErrorOrigin originC{.function = "kqegm::PromatSelector::createTransformedGraph"};
  if (typeA != dataTypeByte && typeA != dataTypeFloat && typeA != dataTypeBit)
    kqegm::throwError("dataType: " + std::to_string(int(typeA)) + " not supported.", nullptr, originC);
  const KQuint32 normType = vA != nullptr ? 3 : 1;
  const float* f1 = wA.floatFeature();
  const float* f2 = vA != nullptr ? vA->floatFeature() : nullptr;
  const auto ft = static_cast<FeatureType>(wA.featureType());
  const Transformed t = transformedC;
  const KQuint32 n = wA.nNodes(), fr = wA.nFrequencies(), o = wA.nOrientations(), p = wA.paramId();
  const KQuint64 person = wA.personId(), image = wA.imageId();
  if (wA.graphType() == graphTypeFloatMinimal) {
    switch (typeA) {
      case dataTypeByte:
        return f2 ? std::make_unique<ByteMinimalGraph>(t, n, fr, o, ft, normType, p, person, image, f1, f2)
                  : std::make_unique<ByteMinimalGraph>(t, n, fr, o, ft, normType, p, person, image, f1);
      case dataTypeFloat:
        return f2 ? std::make_unique<FloatMinimalGraph>(t, n, fr, o, ft, normType, p, person, image, f1, f2)
                  : std::make_unique<FloatMinimalGraph>(t, n, fr, o, ft, normType, p, person, image, f1);
      default:
        return f2 ? std::make_unique<BitMinimalGraph>(t, n, fr, o, 1, normType, p, person, image, f1, f2)
                  : std::make_unique<BitMinimalGraph>(t, n, fr, o, 1, normType, p, person, image, f1);
    }
  }
  const auto* full = dynamic_cast<const Graph*>(&wA);
  if (wA.graphType() != graphTypeFloat || full == nullptr)
    kqegm::throwError("unsupported graph type.", nullptr, originC);
  const KQuint32 s = full->stationId();
  const auto& pos = full->nodePosVec();
  const auto& edges = full->edgeVec();
  const DisplayGraph& display = full->displayGraph();
  switch (typeA) {
    case dataTypeByte:
      return f2 ? std::make_unique<ByteGraph>(t, n, fr, o, ft, normType, p, person, image, f1, f2, s, pos, edges, display)
                : std::make_unique<ByteGraph>(t, n, fr, o, ft, normType, p, person, image, f1, s, pos, edges, display);
    case dataTypeFloat:
      return f2 ? std::make_unique<FloatGraph>(t, n, fr, o, ft, normType, p, person, image, f1, f2, s, pos, edges,
                                               display)
                : std::make_unique<FloatGraph>(t, n, fr, o, ft, normType, p, person, image, f1, s, pos, edges, display);
    default:
      return f2 ? std::make_unique<BitGraph>(t, n, fr, o, 1, normType, p, person, image, f1, f2, s, pos, edges, display)
                : std::make_unique<BitGraph>(t, n, fr, o, 1, normType, p, person, image, f1, s, pos, edges, display);
  }
}
}  // namespace

void PromatSelector::storeNormalisation(MinimalGraph& graphA) const {
  // Named as callers and logs know it.
  constexpr kqxcp::ErrorOrigin originC{.function = "kqegm::PromatSelector::createTransformedGraph"};
  const auto* bits = dynamic_cast<const BitMinimalGraph*>(&graphA);
  if (graphA.dataType() != dataTypeBit || bits == nullptr)
    kqegm::throwError("datatype of graph (" + std::to_string(int(graphA.dataType())) + ") is not bit.", nullptr,
                      originC);
  const KQuint32 nBits = (bits->bitFeaturesSize() + 127) / 128 * 128;
  for (std::size_t k = 0; k < stdPromatsM.size(); ++k)
    if (k >= pmnMatsM.size() || pmnMatsM[k]->nValues() != nBits)
      kqegm::throwError("number of bit features invalid: " + std::to_string(nBits) + ". Expected number of features: " +
                            std::to_string(k < pmnMatsM.size() ? pmnMatsM[k]->nValues() : 0),
                        nullptr, originC);
  const unsigned char* bytes = bits->feature();
  const std::size_t nBytes = std::min<std::size_t>(bits->byteFeaturesSize(), nBits / 8);
  for (KQuint32 k = 0; k < stdPromatsM.size(); ++k) {
    const float* p = pmnMatsM[k]->data.data();
    float d = 0;
    for (std::size_t m = 0; m < nBytes; ++m)
      for (int b = 0; b < 8; ++b) d += std::fabs(float((bytes[m] >> (7 - b)) & 1) - p[8 * m + b]);
    const float mean = (float(nBits) - d) / float(nBits);
    graphA.setMean(k, mean);
    graphA.setAlpha(k, mean * mean + 1);
  }
}

std::unique_ptr<MinimalGraph> PromatSelector::createTransformedGraph(KQuint32 indexA, const MinimalGraph& graphA,
                                                                     DataType typeA) {
  checkIndex(indexA);
  std::unique_ptr<MinimalGraph> w(GraphFactory::createGraph(graphA));
  if (!w) kqegm::throwError("unsupported graph type.", nullptr);
  if (useSfmM) sfmMatsM[indexA]->sfmTransformGraph(*w);
  std::unique_ptr<MinimalGraph> v;
  if (rearrLoadedM) {
    v.reset(GraphFactory::createGraph(*w));
    rearrPromatsM[indexA]->transformGraph(*v, rearrNodeWeightsM);
  }
  stdPromatsM[indexA]->transformGraph(*w, stdNodeWeightsM);
  const auto* wf = dynamic_cast<const FloatMinimalGraph*>(w.get());
  if (wf == nullptr) kqegm::throwError("unsupported graph type.", nullptr);
  std::unique_ptr<MinimalGraph> result =
      convertedGraph(*wf, v ? dynamic_cast<const FloatMinimalGraph*>(v.get()) : nullptr, typeA);
  result->setnProjMatrices(nStdPromats());
  result->setProjMatrixIdx(indexA);
  if (pmnLoadedM) storeNormalisation(*result);
  return result;
}

std::unique_ptr<MinimalGraph> PromatSelector::selectPromatAndCreateTransformedGraph(const MinimalGraph& graphA,
                                                                                    DataType typeA) {
  return createTransformedGraph(selectPromat(graphA), graphA, typeA);
}

std::unique_ptr<MinimalGraph> PromatSelector::selectPromatAndCreateTransformedGraph(float valueA,
                                                                                    const MinimalGraph& graphA,
                                                                                    DataType typeA) {
  return createTransformedGraph(selectPromat(valueA), graphA, typeA);
}

void PromatSelector::createTransformedFeatures(KQuint32 indexA, const unsigned char* featuresA, KQuint32 lengthA,
                                               DataType typeA, unsigned char*& outA, KQuint32& outLengthA) {
  checkIndex(indexA);
  const std::size_t count = std::size_t(nNodesM) * nFrequenciesM * nOrientationsM;
  if (lengthA != count * 4) kqegm::throwError("Invalid size of incoming feature vector.", nullptr);
  std::vector<unsigned char> b(featuresA, featuresA + lengthA);
  if (useSfmM) sfmMatsM[indexA]->sfmTransformFeatures(b.data(), lengthA);
  std::vector<unsigned char> u;
  if (rearrLoadedM) {
    u = b;
    rearrPromatsM[indexA]->transformFeatures(u.data(), lengthA, rearrNodeWeightsM);
  }
  stdPromatsM[indexA]->transformFeatures(b.data(), lengthA, stdNodeWeightsM);
  const auto* f1 = reinterpret_cast<const float*>(b.data());
  const auto* f2 = u.empty() ? nullptr : reinterpret_cast<const float*>(u.data());
  const KQuint32 normType = f2 ? 3 : 1;
  const Transformed t = transformedC;
  const KQuint32 n = nNodesM, fr = nFrequenciesM, o = nOrientationsM;
  std::vector<unsigned char> bytes;
  if (typeA == dataTypeByte) {
    ByteMinimalGraph g = f2 ? ByteMinimalGraph(t, n, fr, o, absC, normType, 0, 0, 0, f1, f2)
                            : ByteMinimalGraph(t, n, fr, o, absC, normType, 0, 0, 0, f1);
    bytes.assign(g.feature(), g.feature() + g.featureCount());
  } else if (typeA == dataTypeFloat) {
    FloatMinimalGraph g = f2 ? FloatMinimalGraph(t, n, fr, o, absC, normType, 0, 0, 0, f1, f2)
                             : FloatMinimalGraph(t, n, fr, o, absC, normType, 0, 0, 0, f1);
    const auto* raw = reinterpret_cast<const unsigned char*>(g.feature().data());
    bytes.assign(raw, raw + g.feature().size() * 4);
  } else if (typeA == dataTypeBit) {
    BitMinimalGraph g = f2 ? BitMinimalGraph(t, n, fr, o, 1, normType, 0, 0, 0, f1, f2)
                           : BitMinimalGraph(t, n, fr, o, 1, normType, 0, 0, 0, f1);
    bytes.assign(g.feature(), g.feature() + g.byteFeaturesSize());
  } else {
    kqegm::throwError("dataType: " + std::to_string(int(typeA)) + " not supported.", nullptr);
  }
  outLengthA = static_cast<KQuint32>(bytes.size());
  outA = new unsigned char[bytes.size()];
  if (!bytes.empty()) std::memcpy(outA, bytes.data(), bytes.size());
}

void PromatSelector::selectPromatAndCreateTransformedFeatures(const unsigned char* featuresA, KQuint32 lengthA,
                                                              DataType typeA, unsigned char*& outA,
                                                              KQuint32& outLengthA) {
  createTransformedFeatures(selectPromat(featuresA, lengthA), featuresA, lengthA, typeA, outA, outLengthA);
}

double PromatSelector::sfmErf(double xA) { return std::erf(xA); }

double PromatSelector::sfmFunctionF(double xA, double aA, double bA) {
  const double a = std::fabs(aA), b = std::fabs(bA);
  return 2 * a * xA * std::exp(-a * (xA - b) * (xA - b)) /
         (std::exp(-a * b * b) + std::sqrt(std::numbers::pi * a) * b * (1 + std::erf(std::sqrt(a) * b)));
}

}  // namespace kqegm
