/*
 * Projects graph feature vectors with stored matrices and reads and writes those matrices as
 * files. The version number selects one of two forms: one square matrix per node that mixes the
 * node's coefficients, or one per coefficient that mixes the nodes. setProjMat,
 * setProjMatForRearrangedFeatures and readProjMat end in setProjection, which must have run before
 * features can be transformed. transformGraph and transformFeatures check their input and go
 * through project, which picks the form, while transformNodeFeatureVec handles a single node
 * directly.
 */
#include "EGM/SubspaceTransform.h"

#include "EGM/FloatMinimalGraph.h"
#include "EGM/NormalizeGraph.h"
#include "FileBytes.h"
#include "GraphStreamIo.h"
#include "ErrorFrame.h"
#include "core/Notification.h"

#include <cmath>
#include <cstring>
#include <fstream>

namespace kqegm {

namespace {
constexpr const char* projRevisionC = "$Revision: 1.25 $";

float projNorm(const float* vA, std::size_t nA) {
  float sum = 0;
  for (std::size_t i = 0; i < nA; ++i) sum += vA[i] * vA[i];
  return std::sqrt(sum);
}

// Divided by its norm when that is above limitA, else zeros.
void projNormalizeRow(float* vA, std::size_t nA, float limitA) {
  // The norm is taken before the loop starts to overwrite the row. A NaN norm fails the comparison
  // and gives zeros as well.
  const float norm = projNorm(vA, nA);
  for (std::size_t i = 0; i < nA; ++i) vA[i] = norm > limitA ? vA[i] / norm : 0.0f;
}

// outA = mA (rows x cols, row-major) times vA.
void projMultiply(const float* mA, const float* vA, std::size_t rowsA, std::size_t colsA, float* outA) {
  // outA must not overlap vA, because later rows still read the whole input after earlier results
  // are written.
  for (std::size_t r = 0; r < rowsA; ++r) {
    float sum = 0;
    for (std::size_t c = 0; c < colsA; ++c) sum += mA[r * colsA + c] * vA[c];
    outA[r] = sum;
  }
}

std::vector<float> projFloats(const double* mA, std::size_t nA) {
  std::vector<float> values(nA);
  for (std::size_t i = 0; i < nA; ++i) values[i] = static_cast<float>(mA[i]);
  return values;
}
}  // namespace

SubspaceTransform::SubspaceTransform() {
  dateTimeM.now();
  sfmDateTimeM.now();
}

SubspaceTransform::SubspaceTransform(const SubspaceTransform& otherA) = default;
SubspaceTransform& SubspaceTransform::operator=(const SubspaceTransform& otherA) = default;
SubspaceTransform::~SubspaceTransform() = default;

// The versions of this form differ only in how a file stores them. readProjMat repeats this list
// for a version it has not stored yet, so both must change together.
bool SubspaceTransform::perNodeForm() const { return versionM == 1000 || versionM == 3001 || versionM == 3003; }
bool SubspaceTransform::rearrangedForm() const { return versionM == 1001 || versionM == 3002 || versionM == 3004; }

// Takes the values as they are; whether their number fits the counts is checked by project and
// transformNodeFeatureVec before use.
void SubspaceTransform::setProjection(std::vector<float> mA, unsigned numNodesA, unsigned numOrientationsA,
                                      unsigned numFrequenciesA, KQuint32 algorithmA, unsigned ngsvA,
                                      unsigned nssvA, unsigned nTemplatesA, KQuint32 versionA) {
  numNodesM = numNodesA;
  numOrientationsM = numOrientationsA;
  numFrequenciesM = numFrequenciesA;
  algorithmM = algorithmA;
  ngsvM = ngsvA;
  nssvM = nssvA;
  nTemplatesM = nTemplatesA;
  versionM = versionA;
  projMatM = std::move(mA);
  // One norm per block that scaleBlocks will handle: nodes in the per-node form, coefficients
  // otherwise. perNodeForm reads versionM, so this has to come after the assignments above.
  normBufferM.assign(perNodeForm() ? numNodesA : featureLength(), 0.0f);
}

void SubspaceTransform::setProjMat(const float* mA, unsigned numNodesA, unsigned numOrientationsA,
                                   unsigned numFrequenciesA, KQuint32 algorithmA, unsigned ngsvA, unsigned nssvA,
                                   unsigned nTemplatesA) {
  // With 8 orientations and 5 frequencies l is 40, so mA must hold 1600 values for each node. The
  // size_t type also keeps the products below out of 32-bit arithmetic.
  const std::size_t l = std::size_t(numOrientationsA) * numFrequenciesA;
  setProjection(std::vector<float>(mA, mA + numNodesA * l * l), numNodesA, numOrientationsA, numFrequenciesA,
                algorithmA, ngsvA, nssvA, nTemplatesA, 3001);
}

void SubspaceTransform::setProjMat(const double* mA, unsigned numNodesA, unsigned numOrientationsA,
                                   unsigned numFrequenciesA, KQuint32 algorithmA, unsigned ngsvA, unsigned nssvA,
                                   unsigned nTemplatesA) {
  const std::size_t l = std::size_t(numOrientationsA) * numFrequenciesA;
  // The doubles are narrowed to float once here, so both overloads give the same stored form.
  setProjection(projFloats(mA, numNodesA * l * l), numNodesA, numOrientationsA, numFrequenciesA, algorithmA, ngsvA,
                nssvA, nTemplatesA, 3001);
}

void SubspaceTransform::setProjMatForRearrangedFeatures(const float* mA, unsigned numNodesA,
                                                        unsigned numOrientationsA, unsigned numFrequenciesA,
                                                        KQuint32 algorithmA, unsigned ngsvA, unsigned nssvA,
                                                        unsigned nTemplatesA) {
  const std::size_t l = std::size_t(numOrientationsA) * numFrequenciesA;
  // One matrix of numNodesA x numNodesA per coefficient: 10 nodes and l = 40 need 40 * 100 = 4000
  // values, where the per-node form would need 16000.
  setProjection(std::vector<float>(mA, mA + l * numNodesA * numNodesA), numNodesA, numOrientationsA,
                numFrequenciesA, algorithmA, ngsvA, nssvA, nTemplatesA, 3002);
}

void SubspaceTransform::setProjMatForRearrangedFeatures(const double* mA, unsigned numNodesA,
                                                        unsigned numOrientationsA, unsigned numFrequenciesA,
                                                        KQuint32 algorithmA, unsigned ngsvA, unsigned nssvA,
                                                        unsigned nTemplatesA) {
  const std::size_t l = std::size_t(numOrientationsA) * numFrequenciesA;
  setProjection(projFloats(mA, l * numNodesA * numNodesA), numNodesA, numOrientationsA, numFrequenciesA, algorithmA,
                ngsvA, nssvA, nTemplatesA, 3002);
}

// Works in place on rows of numOrientationsM values, one row per node and frequency. nodeStrideA
// is the distance between nodes in floats: with 8 orientations and a stride of 80, node 1 at
// frequency 2 starts at 80 + 16 = 96. Values of a node beyond its feature length are left alone.
void SubspaceTransform::normalizeVectorPerLevel(float* featuresA, unsigned nodeStrideA) const {
  for (std::size_t k = 0; k < numNodesM; ++k)
    for (std::size_t f = 0; f < numFrequenciesM; ++f)
      projNormalizeRow(featuresA + k * nodeStrideA + f * numOrientationsM, numOrientationsM, 0.001f);
}

// The same row scaling for a single node, done on a copy so that the caller's input stays
// unchanged.
void SubspaceTransform::normalizeNodeVectorPerLevel(const float* inA, float* outA) const {
  std::memcpy(outA, inA, featureLength() * sizeof(float));
  for (std::size_t f = 0; f < numFrequenciesM; ++f) projNormalizeRow(outA + f * numOrientationsM, numOrientationsM, 0.001f);
}

// Each block to unit length, or to length sqrt(w); blocks of norm 0.0001 or
// less become 0; then the whole output to unit length.
void SubspaceTransform::scaleBlocks(float* outA, std::size_t blocksA, std::size_t lengthA,
                                    const std::vector<float>& weightsA) {
  for (std::size_t b = 0; b < blocksA; ++b) {
    float* block = outA + b * lengthA;
    const float norm = projNorm(block, lengthA);
    // The norm before scaling is kept in the object. blocksA must not exceed the size
    // setProjection gave this buffer, and each call overwrites the values of the last.
    normBufferM[b] = norm;
    // A block of norm 6 with weight 4 is divided by 6 / 2 = 3 and ends with length 2. Weight 0
    // makes the divisor infinite and the block zero; a negative weight would give NaN.
    const float divisor = weightsA.empty() ? norm : norm / std::sqrt(weightsA[b]);
    for (std::size_t i = 0; i < lengthA; ++i) block[i] = norm > 0.0001f ? block[i] / divisor : 0.0f;
  }
  const std::size_t total = blocksA * lengthA;
  const float norm = projNorm(outA, total);
  // When each block was zeroed the output stays zero instead of becoming NaN through 0 / 0.
  if (norm != 0.0f)
    for (std::size_t i = 0; i < total; ++i) outA[i] /= norm;
}

void SubspaceTransform::transformFeature(float* inA, unsigned nodeStrideA, float* outA,
                                         const std::vector<float>& weightsA) {
  const std::size_t l = featureLength();
  // Overwrites the caller's input, so callers that need it afterwards must pass a copy. The output
  // is packed with l values per node, whatever the input stride.
  normalizeVectorPerLevel(inA, nodeStrideA);
  for (std::size_t k = 0; k < numNodesM; ++k)
    projMultiply(projMatM.data() + k * l * l, inA + k * nodeStrideA, l, l, outA + k * l);
  scaleBlocks(outA, numNodesM, l, weightsA);
}

void SubspaceTransform::transformRearrangedFeatures(float* inA, unsigned nodeStrideA, float* outA,
                                                    const std::vector<float>& weightsA) {
  const std::size_t l = featureLength();
  const std::size_t n = numNodesM;
  normalizeVectorPerLevel(inA, nodeStrideA);
  std::vector<float> rearranged(l * n);
  // Brings the values of one coefficient from the n nodes next to each other, so that each n x n
  // matrix below can be applied to a contiguous run.
  rearrangeGraphFeatureVector(inA, numNodesM, numFrequenciesM, numOrientationsM, nodeStrideA, rearranged.data());
  normalizeRearrangedVectorPerFeature_inplace(rearranged.data(), numNodesM, numFrequenciesM, numOrientationsM);
  // The result stays in this order, with n values per coefficient, and is not turned back into
  // node order. Weights therefore count per coefficient here.
  for (std::size_t j = 0; j < l; ++j) projMultiply(projMatM.data() + j * n * n, rearranged.data() + j * n, n, n, outA + j * n);
  scaleBlocks(outA, l, n, weightsA);
}

// Common entry to both forms. Its checks protect the unchecked indexing in the two transform
// methods, and whereA is handed on to the errors it raises.
std::vector<float> SubspaceTransform::project(float* inA, unsigned nodeStrideA, const std::vector<float>& weightsA,
                                              std::source_location whereA) {
  const std::size_t l = featureLength();
  const std::size_t n = numNodesM;
  if (!perNodeForm() && !rearrangedForm())
    kqegm::throwError("SubspaceTransform: unknown version of transformation matrices.", projRevisionC, {}, whereA);
  // Comparing with the exact product also refuses an object whose matrices were left empty, as
  // readProjMat does for an old file with feature size 0.
  const std::size_t matrixValues = perNodeForm() ? n * l * l : l * n * n;
  if (projMatM.empty() || projMatM.size() != matrixValues)
    kqegm::throwError("SubspaceTransform: no projection matrices loaded", projRevisionC, {}, whereA);
  const std::size_t blocks = perNodeForm() ? n : l;
  if (!weightsA.empty() && weightsA.size() != blocks)
    kqegm::throwError("SubspaceTransform: " + std::to_string(weightsA.size()) + " weights for " +
                          std::to_string(blocks) + (perNodeForm() ? " nodes" : " coefficients"),
                      projRevisionC, {}, whereA);
  std::vector<float> out(n * l);
  if (perNodeForm())
    transformFeature(inA, nodeStrideA, out.data(), weightsA);
  else
    transformRearrangedFeatures(inA, nodeStrideA, out.data(), weightsA);
  return out;
}

void SubspaceTransform::transformGraph(MinimalGraph& graphA, const std::vector<float>& weightsA) {
  // Comes before the count checks, so a transformed graph is left as it is even if its counts do
  // not fit. Projecting its features again would change them.
  if (graphA.transformed()) {
    kqntc::debug << "SubspaceTransform::transformGraph:: Graph is already transformed" << kqntc::notify;
    return;
  }
  if (graphA.nNodes() != numNodesM)
    kqegm::throwError(
        "SubspaceTransform::transformGraph: nNodes of the graph is not equal to the number of nodes of the "
        "subspace projection",
        projRevisionC);
  if (graphA.nFrequencies() != numFrequenciesM)
    kqegm::throwError(
        "SubspaceTransform::transformGraph: nFrequencies of the graph is not equal to the number of frequencies "
        "of the subspace projection",
        projRevisionC);
  if (graphA.nOrientations() != numOrientationsM)
    kqegm::throwError(
        "SubspaceTransform::transformGraph: nOrientations of the graph is not equal to the number of "
        "orientations of the subspace projection",
        projRevisionC);
  // Distance between nodes in floats. With absPhaseC a node holds twice the feature length, and
  // only the first half enters the projection.
  unsigned stride = 0;
  if (graphA.featureType() == absC)
    stride = featureLength();
  else if (graphA.featureType() == absPhaseC)
    stride = 2 * featureLength();
  else
    kqegm::throwError("SubspaceTransform::transformGraph( graph ): unsupported feature type.", projRevisionC);
  const GraphType type = graphA.graphType();
  if (type < graphTypeFloatMinimal || type > graphTypeByte)
    kqegm::throwError("SubspaceTransform::transformGraph(): graphA.graphType() unknown ", projRevisionC);
  if (type == graphTypeByteMinimal || type == graphTypeByte)
    kqegm::throwError("SubspaceTransform::transformGraph(): graphA.graphType() byte not supported.", projRevisionC);
  if (!perNodeForm() && !rearrangedForm())
    kqegm::throwError("SubspaceTransform::transformGraph(): unknown version of transformation matrices.",
                      projRevisionC);
  // A graph whose graphType does not match its class makes this cast throw std::bad_cast.
  auto& graph = dynamic_cast<FloatMinimalGraph&>(graphA);
  // A copy, because project normalizes its input in place. If project throws, the graph still
  // holds its old features.
  std::vector<float> in = graph.feature();
  // The counts checked above do not prove how many values the vector holds, and the transform
  // would read up to the last node's stride.
  if (in.size() < std::size_t(numNodesM) * stride)
    kqegm::throwError("SubspaceTransform::transformGraph: graph holds " + std::to_string(in.size()) +
                          " values, its header " + std::to_string(std::size_t(numNodesM) * stride),
                      projRevisionC);
  const bool perNode = perNodeForm();
  std::vector<float> out = project(in.data(), stride, weightsA);
  graph.setFeatures(std::move(out));
  // Records the layout of the result: 1 for node order, 2 for coefficient order.
  graph.setFeatureNormType(perNode ? 1 : 2);
  // The output has one feature length per node and no phases, so an absPhaseC graph must change
  // its type to keep the stride right for later readers.
  graph.setFeatureType(absC);
  graph.setTransformed(transformedC);
}

void SubspaceTransform::transformFeatures(unsigned char* dataA, unsigned lengthA, const std::vector<float>& weightsA) {
  const std::size_t count = std::size_t(numNodesM) * featureLength();
  // The buffer holds 4-byte floats without gaps: 10 nodes with 40 coefficients need exactly 1600
  // bytes.
  if (lengthA != count * 4) kqegm::throwError("Invalid size of incoming feature vector", nullptr);
  if (!perNodeForm() && !rearrangedForm()) kqegm::throwError("unknown version of transformation matrices.", nullptr);
  std::vector<float> in(count);
  // Copying into a float vector avoids reading floats through a byte pointer that may not be
  // aligned for them.
  if (count != 0) std::memcpy(in.data(), dataA, lengthA);
  std::vector<float> out = project(in.data(), featureLength(), weightsA);
  if (count != 0) std::memcpy(dataA, out.data(), lengthA);
}

// Projects one node without weights. Only the per-node form can do this, since the other form
// needs the values of every node for each coefficient. The result has unit length by itself, not
// as part of a whole graph vector, and a norm of 0.0001 or less gives zeros.
void SubspaceTransform::transformNodeFeatureVec(const float* inA, float* outA, unsigned nodeIndexA) {
  const std::size_t l = featureLength();
  if (!perNodeForm())
    kqegm::throwError("SubspaceTransform::transformNodeFeatureVec: matrices are not of the per-node form", nullptr);
  // The size is compared as well as the index, because matrices that are empty or do not fit the
  // counts would be read past their end.
  if (nodeIndexA >= numNodesM || projMatM.size() != numNodesM * l * l)
    kqegm::throwError("SubspaceTransform::transformNodeFeatureVec: no matrix for node " + std::to_string(nodeIndexA),
                      nullptr);
  std::vector<float> normalized(l);
  normalizeNodeVectorPerLevel(inA, normalized.data());
  projMultiply(projMatM.data() + nodeIndexA * l * l, normalized.data(), l, l, outA);
  projNormalizeRow(outA, l, 0.0001f);
}

// Parses into local variables and changes the object only at the end, so a file that is rejected
// leaves the loaded projection untouched.
void SubspaceTransform::readProjMat(std::string fileNameA) {
  std::vector<unsigned char> bytes;
  if (!filebytes::readWhole(fileNameA, bytes))
    kqegm::throwError("SubspaceTransform::readProjMat(filename): cannot open file: " + fileNameA, projRevisionC);
  filebytes::Cursor in(bytes, "SubspaceTransform::readProjMat(filename): file shorter than its counts: " + fileNameA);
  const bool magic = bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] == 'M';
  if (magic) {
    in.skip(2);
  } else {
    // Old files start directly with their version. It is read through a second cursor, so that in
    // stays at the start and the read below gets the same four bytes.
    const KQuint32 version = bytes.size() >= 4 ? filebytes::Cursor(bytes, "").u32() : 0;
    if (version != 1000 && version != 1001)
      kqegm::throwError("SubspaceTransform::readProjMat(filename): Magic number invalid. file: " + fileNameA,
                        projRevisionC);
  }
  const KQuint32 version = in.u32();
  const bool old = version == 1000 || version == 1001;
  if (!old && !(version >= 3001 && version <= 3004))
    kqegm::throwError(
        "SubspaceTransform::readProjMat(filename): cannot handle this version of proj. Matrix : " + fileNameA,
        projRevisionC);
  // Old files carry neither a time nor these four values, so the present ones are kept for them.
  kqutl::DateTime dateTime = dateTimeM;
  KQuint32 algorithm = algorithmM, ngsv = ngsvM, nssv = nssvM, nTemplates = nTemplatesM;
  if (!old) dateTime.setTime_t(in.i32());
  const KQuint32 nodes = in.u32();
  const KQuint32 orientations = in.u32();
  const KQuint32 frequencies = in.u32();
  if (!old) {
    // Versions 3001 and 3002 use an 8-byte field of which the first byte counts; 3003 and 3004
    // store 16 bits. The full width must be consumed or the fields after it would shift.
    algorithm = version == 3001 || version == 3002 ? in.chars(8)[0] & 0xFFu : in.u16();
    ngsv = in.u32();
    nssv = in.u32();
    nTemplates = in.u32();
  }
  const KQuint64 l = KQuint64(orientations) * frequencies;
  const bool perNode = version == 1000 || version == 3001 || version == 3003;
  // Square counts of 32-bit values fit 64 bits only below 2^21 each; larger
  // counts cannot be in any file.
  if (l >= (1ull << 21) || nodes >= (1ull << 21)) in.need(~std::size_t(0));
  // With both factors below 2^21 the product stays below 2^63. For larger counts the need call
  // above asks for more bytes than a file can have, to end in the cursor's error.
  const KQuint64 count = perNode ? nodes * l * l : l * nodes * nodes;
  std::vector<float> matrices;
  if (old && l == 0) {
    kqntc::warning << "feature size is 0!" << std::endl << "Will not read projection matrices!" << kqntc::notify;
  } else if (old) {
    // Old files store the matrices as doubles, the newer ones as floats.
    matrices = projFloats(in.doubles(count).data(), count);
  } else {
    matrices = in.floats(count);
  }
  dateTimeM = dateTime;
  // Sets the version together with the counts, so that the form and the matrix size agree.
  setProjection(std::move(matrices), nodes, orientations, frequencies, algorithm, ngsv, nssv, nTemplates, version);
}

void SubspaceTransform::writeProjMat(std::string fileNameA) const {
  // An existing file is emptied as soon as it is opened, so a failure later on does not bring back
  // its content.
  std::ofstream out(fileNameA, std::ios::binary | std::ios::trunc);
  if (!out)
    kqegm::throwError("SubspaceTransform::writeProjMat(..):\nOpening file " + fileNameA + " failed! ", projRevisionC);
  KQuint32 version = versionM;
  // Matrices loaded as 1000 or 3001 go out as 3003, and 1001 or 3002 as 3004, because the layout
  // below has the 16-bit algorithm field and float values. The object keeps its own version.
  if (perNodeForm()) version = 3003;
  if (rearrangedForm()) version = 3004;
  out.write("PM", 2);
  graphio::putU32(out, version);
  graphio::putU32(out, static_cast<KQuint32>(dateTimeM.time_t()));
  graphio::putU32(out, numNodesM);
  graphio::putU32(out, numOrientationsM);
  graphio::putU32(out, numFrequenciesM);
  const char algorithm[2] = {static_cast<char>(algorithmM), static_cast<char>(algorithmM >> 8)};
  out.write(algorithm, 2);
  graphio::putU32(out, ngsvM);
  graphio::putU32(out, nssvM);
  graphio::putU32(out, nTemplatesM);
  // With a version of neither form the file ends after its header.
  if (version >= 3001 && version <= 3004) graphio::putFloats(out, projMatM.data(), projMatM.size());
  // Buffered data may fail only when it reaches the file. Stream errors persist, so the one test
  // after the flush covers the writes above too.
  out.flush();
  if (!out)
    kqegm::throwError("SubspaceTransform::writeProjMat(..):\nOpening file " + fileNameA + " failed! ", projRevisionC);
}

}  // namespace kqegm
