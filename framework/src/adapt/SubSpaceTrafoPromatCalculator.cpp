// The projection-matrix calculator: settings, covariance sums, whitening
// promats, face-classifier projections, the PM and face-classifier files and
// the text dumps.
#include "framework/SubSpaceTrafoPromatCalculator.h"

#include "CalculatorSupport.h"
#include "EGM/MinimalGraph.h"
#include "EGM/NormalizeGraph.h"
#include "core/Notification.h"
#include "platform/ipp/matrix.h"

#include <cmath>
#include <cstring>
#include <fstream>

namespace wtidy {

namespace {

using calculator::checkIppError;
using calculator::FieldBuffer;
constexpr const char* revisionC = calculator::calculatorRevisionC;

constexpr const char* classC = "wtidy::SubSpaceTrafoPromatCalculator::";

// Returns a temporary string. The fn(...).c_str() arguments below stay valid because the temporary
// lives until the end of the full expression, so such a pointer must not be kept in a variable.
std::string fn(const char* nameA) { return std::string(classC) + nameA; }

// Copies with memcpy because the byte buffer need not be aligned for float. Up to three trailing
// bytes would be dropped by the division; the callers rule that out with checkRawSize first.
std::vector<float> rawValues(const unsigned char* dataA, unsigned sizeA) {
  std::vector<float> values(sizeA / 4);
  if (!values.empty()) std::memcpy(values.data(), dataA, values.size() * 4);
  return values;
}

// Scales a double vector to unit length when its norm is above 0.00001, else zeros.
void normalizeVector(double* valuesA, unsigned countA) {
  double sum = 0;
  for (unsigned i = 0; i < countA; ++i) sum += valuesA[i] * valuesA[i];
  const double norm = std::sqrt(sum);
  for (unsigned i = 0; i < countA; ++i) valuesA[i] = norm > 0.00001 ? valuesA[i] / norm : 0.0;
}

// Adds v v^T to a row-major nA x nA matrix. Both triangles are filled, so the sum stays symmetric,
// as the decompositions later expect.
void addOuterProduct(const double* vA, unsigned nA, double* sumA) {
  for (unsigned i = 0; i < nA; ++i) {
    const double vi = vA[i];
    double* row = sumA + std::size_t(i) * nA;
    for (unsigned j = 0; j < nA; ++j) row[j] += vi * vA[j];
  }
}

}  // namespace

SubSpaceTrafoPromatCalculator::SubSpaceTrafoPromatCalculator() = default;

// Copies settings, sums and promats but clears the output file name, so a folder calculation on
// the copy does not write over the original's file. Plain assignment keeps the name.
SubSpaceTrafoPromatCalculator::SubSpaceTrafoPromatCalculator(const SubSpaceTrafoPromatCalculator& otherA)
    : SubSpaceTrafoPromatCalculator() {
  *this = otherA;
  filenamePromatsM.clear();
}

SubSpaceTrafoPromatCalculator& SubSpaceTrafoPromatCalculator::operator=(const SubSpaceTrafoPromatCalculator&) =
    default;

SubSpaceTrafoPromatCalculator::~SubSpaceTrafoPromatCalculator() = default;

// Only stores the settings; sums already gathered are not touched. The mode decides which sums
// updateCovarianceMatrices feeds, so it must be set before the first template. The skip counts and
// the threshold take effect later, when promats are calculated.
void SubSpaceTrafoPromatCalculator::setCalculationMode(CalculationMode modeA, unsigned ngsvA, unsigned nssvA,
                                                       float eigenValueThresholdA, unsigned nSfmBinsA,
                                                       unsigned nPsmNodesA, unsigned nPsmEigenVecsA,
                                                       unsigned maxPsmTemplatesA) {
  calculationModeM = modeA;
  ngsvM = ngsvA;
  nssvM = nssvA;
  eigenValueThresholdM = eigenValueThresholdA;
  nSfmBinsM = nSfmBinsA;
  nPsmNodesM = nPsmNodesA;
  nPsmEigenVecsM = nPsmEigenVecsA;
  maxPsmTemplatesM = maxPsmTemplatesA;
}

// Replaces the whole object by a default one while keeping five settings: both skip counts, the
// threshold, the algorithm and the file name. They are saved first because the assignment
// overwrites every member. A new setting that must survive a reset has to be added to both the
// saving and the restoring lines.
void SubSpaceTrafoPromatCalculator::reset() {
  const unsigned ngsv = ngsvM, nssv = nssvM;
  const float threshold = eigenValueThresholdM;
  const KQint32 algorithm = algorithmM;
  const std::string fileName = filenamePromatsM;
  *this = SubSpaceTrafoPromatCalculator();
  calculationModeM = folderStandardC;
  nSfmBinsM = 0;
  ngsvM = ngsv;
  nssvM = nssv;
  eigenValueThresholdM = threshold;
  algorithmM = algorithm;
  filenamePromatsM = fileName;
}

// A raw byte array carries no geometry of its own, so the fixed constants are used. The stride
// equals the feature size: one block of values per node, with nothing to skip.
void SubSpaceTrafoPromatCalculator::setRawGeometry() {
  nNodesM = rawNodesC;
  nFrequenciesM = rawFrequenciesC;
  nOrientationsM = rawOrientationsC;
  featureSizeM = rawFrequenciesC * rawOrientationsC;
  nodeStrideM = featureSizeM;
}

// The size is in bytes and must match exactly, as four bytes per float: 48 nodes with 40 features
// need 48 * 40 * 4 = 7680. It reads the geometry members, so these must be set before the call.
void SubSpaceTrafoPromatCalculator::checkRawSize(unsigned sizeA, const char* functionA,
                                                 const char* revisionA) const {
  if (std::size_t(sizeA) != std::size_t(featureSizeM) * nNodesM * 4)
    kqxcp::throwError("Invalid size of incoming feature array. ", revisionA, kqxcp::knownAs(fn(functionA).c_str()));
}

// Scales each level of each node to unit length on its own, in place. The values 3 and 4 have norm
// 5 and become 0.6 and 0.8. Only the first levelsA * valuesPerLevelA floats of a stride are
// changed; the rest of the node stays as it was. The folder route uses it too.
void SubSpaceTrafoPromatCalculator::normalizeTemplateFeatureVectorPerLevel(float* valuesA, unsigned nodeCountA,
                                                                           unsigned levelsA,
                                                                           unsigned valuesPerLevelA,
                                                                           unsigned strideA) {
  for (unsigned node = 0; node < nodeCountA; ++node) {
    for (unsigned level = 0; level < levelsA; ++level) {
      float* values = valuesA + std::size_t(node) * strideA + std::size_t(level) * valuesPerLevelA;
      double sum = 0;
      for (unsigned i = 0; i < valuesPerLevelA; ++i) sum += double(values[i]) * values[i];
      const float norm = static_cast<float>(std::sqrt(sum));
      // A level with a norm up to 0.001 is set to zero, so near-empty levels are not scaled up to
      // full weight.
      for (unsigned i = 0; i < valuesPerLevelA; ++i) values[i] = norm > 0.001f ? values[i] / norm : 0.0f;
    }
  }
}

namespace {

bool usesStandardSums(SubSpaceTrafoPromatCalculator::CalculationMode modeA) {
  return modeA == SubSpaceTrafoPromatCalculator::covStandardC || modeA == SubSpaceTrafoPromatCalculator::covBothC;
}

// The face classifier has no sums of its own; it works on the rearranged ones.
bool usesRearrangedSums(SubSpaceTrafoPromatCalculator::CalculationMode modeA) {
  return modeA == SubSpaceTrafoPromatCalculator::covRearrangedC || modeA == SubSpaceTrafoPromatCalculator::covBothC ||
         modeA == SubSpaceTrafoPromatCalculator::faceClassifierC;
}

void checkCovarianceMode(SubSpaceTrafoPromatCalculator::CalculationMode modeA) {
  if (!usesStandardSums(modeA) && !usesRearrangedSums(modeA))
    kqxcp::throwError("SubSpaceTrafoPromatCalculator::updateCovarianceMatrices: unknown calculation mode! ", revisionC,
                      kqxcp::knownAs(fn("updateCovarianceMatrices").c_str()));
}

}  // namespace

// Checks a graph and returns its features. The first graph sets the geometry, later ones must
// match it. If the first graph is refused, the caller has not yet marked the sums as present, so
// the next graph counts as first again.
const float* SubSpaceTrafoPromatCalculator::graphValues(const kqegm::MinimalGraph& graphA, bool firstA,
                                                        const std::string& prefixA, const char* functionA) {
  const auto refuse = [&](const char* textA) {
    kqxcp::throwError(prefixA + textA, revisionC, kqxcp::knownAs(functionA));
  };
  if (graphA.transformed()) refuse("transformed graphs not supported! ");
  if (graphA.dataType() != kqegm::dataTypeFloat) refuse("data type of graph is not float! ");
  if (firstA) {
    nNodesM = graphA.nNodes();
    nFrequenciesM = graphA.nFrequencies();
    nOrientationsM = graphA.nOrientations();
    featureSizeM = nFrequenciesM * nOrientationsM;
  } else {
    if (graphA.nNodes() != nNodesM) refuse("Graph has wrong number of nodes. ");
    if (graphA.nFrequencies() != nFrequenciesM) refuse("Graph has wrong number of frequencies. ");
    if (graphA.nOrientations() != nOrientationsM) refuse("Graph has wrong number of orientations. ");
  }
  if (graphA.featureType() > 1) refuse("unknown feature type! ");
  // The stride is taken anew from each graph, so graphs of type 0 and type 1 can be mixed in one
  // sum: only the leading featureSizeM values of a node are used from either.
  nodeStrideM = featureSizeM * (graphA.featureType() + 1);
  return graphA.floatFeature();
}

// Adds one template given as raw floats. The first one for a kind of sum sets the geometry and
// allocates zeroed matrices; later ones only add to them.
void SubSpaceTrafoPromatCalculator::updateCovarianceMatrices(const unsigned char* dataA, unsigned sizeA) {
  const char* function = "updateCovarianceMatrices";
  checkCovarianceMode(calculationModeM);
  if (usesStandardSums(calculationModeM)) {
    if (!covStdPresentM) {
      setRawGeometry();
      startStandardSums();
    }
    // Comes after the geometry is set, because the expected size is derived from it, and before
    // the conversion, so no short buffer is read as a full template.
    checkRawSize(sizeA, function, revisionC);
    updateCovarianceMatricesStandardFeatures(rawValues(dataA, sizeA).data());
  }
  if (usesRearrangedSums(calculationModeM)) {
    if (!covRearrPresentM) {
      setRawGeometry();
      startRearrangedSums();
    }
    checkRawSize(sizeA, function, revisionC);
    // The face classifier's sums are built without the per-level scaling, so they differ from
    // those of the other rearranged modes for the same template.
    updateCovarianceMatricesRearrangedFeatures(rawValues(dataA, sizeA).data(), calculationModeM != faceClassifierC);
  }
}

void SubSpaceTrafoPromatCalculator::updateCovarianceMatrices(const kqegm::MinimalGraph& graphA) {
  checkCovarianceMode(calculationModeM);
  if (usesStandardSums(calculationModeM)) {
    // Read before graphValues, since the same flag decides whether the graph sets the geometry and
    // whether the sums are started. Starting must come after graphValues, as the matrix sizes
    // follow from the geometry.
    const bool first = !covStdPresentM;
    const float* values =
        graphValues(graphA, first, "SubSpaceTrafoPromatCalculator::updateCovarianceMatricesStandardFeatures: ",
                    fn("updateCovarianceMatricesStandardFeatures").c_str());
    if (first) startStandardSums();
    updateCovarianceMatricesStandardFeatures(values);
  }
  if (usesRearrangedSums(calculationModeM)) {
    const bool first = !covRearrPresentM;
    const float* values =
        graphValues(graphA, first, "SubSpaceTrafoPromatCalculator::updateCovarianceMatricesRearrangedFeatures: ",
                    fn("updateCovarianceMatricesRearrangedFeatures").c_str());
    if (first) startRearrangedSums();
    updateCovarianceMatricesRearrangedFeatures(values, calculationModeM != faceClassifierC);
  }
}

// Allocates one featureSizeM square matrix per node: 48 nodes with 40 features take 48 * 40 * 40 =
// 76800 doubles. The promat vector gets the same size here, because the calculation later copies
// its blocks into it without resizing.
void SubSpaceTrafoPromatCalculator::startStandardSums() {
  nTemplatesStdM = 0;
  covStdM.assign(std::size_t(nNodesM) * featureSizeM * featureSizeM, 0.0);
  promatStdM.assign(covStdM.size(), 0.0);
  covStdPresentM = true;
}

// The counterpart with one nNodesM square matrix per feature: 40 * 48 * 48 = 92160 doubles for the
// same geometry. The fresh matrices hold plain sums, hence the cleared averaged flag.
void SubSpaceTrafoPromatCalculator::startRearrangedSums() {
  nTemplatesRearrM = 0;
  covRearrM.assign(std::size_t(featureSizeM) * nNodesM * nNodesM, 0.0);
  promatRearrM.assign(covRearrM.size(), 0.0);
  covRearrPresentM = true;
  covRearrAveragedM = false;
}

// Takes another calculator's templates out of the sums, for covStandardC, covRearrangedC and
// covBothC. All checks run before the first subtraction, so a refused call changes nothing. The
// count checks also keep the unsigned template counts from wrapping below zero.
void SubSpaceTrafoPromatCalculator::adaptCovMats(const SubSpaceTrafoPromatCalculator& otherA) {
  const std::string function = fn("adaptCovMats");
  if (otherA.calculationModeM != calculationModeM)
    kqxcp::throwError("calcMode of given promatCalculator not compatible.", revisionC,
                      kqxcp::knownAs(function.c_str()));
  if (otherA.featureSizeM != featureSizeM)
    kqxcp::throwError("featureSize of given promatCalculator not compatible.", revisionC,
                      kqxcp::knownAs(function.c_str()));
  if (otherA.nNodesM != nNodesM)
    kqxcp::throwError("nNodes of given promatCalculator not compatible.", revisionC, kqxcp::knownAs(function.c_str()));
  const bool standard = calculationModeM == covStandardC || calculationModeM == covBothC;
  const bool rearranged = calculationModeM == covRearrangedC || calculationModeM == covBothC;
  if (standard && nTemplatesStdM < otherA.nTemplatesStdM)
    kqxcp::throwError("std covMats of given promatCalculator were build from too many templates.", revisionC,
                      kqxcp::knownAs(function.c_str()));
  if (rearranged && nTemplatesRearrM < otherA.nTemplatesRearrM)
    kqxcp::throwError("rearr covMats of given promatCalculator were build from too many templates.", revisionC,
                      kqxcp::knownAs(function.c_str()));
  // Rearranged sums that were averaged stand for average x count.
  const auto subtract = [](std::vector<double>& ownA, double ownScaleA, const std::vector<double>& otherSumsA,
                           double otherScaleA) {
    if (ownA.size() != otherSumsA.size()) return;
    // Brings both sides back to plain sums first. An own average of 0.5 over 10 templates stands
    // for 5; taking away a sum of 2 built from 4 templates leaves 3 for the remaining 6.
    for (std::size_t i = 0; i < ownA.size(); ++i) ownA[i] = ownA[i] * ownScaleA - otherSumsA[i] * otherScaleA;
  };
  if (standard && covStdPresentM) {
    subtract(covStdM, 1.0, otherA.covStdM, 1.0);
    nTemplatesStdM -= otherA.nTemplatesStdM;
    // The promats still hold the result of the old sums, so they no longer count as done until
    // they are calculated again.
    promatStdDoneM = false;
  }
  if (rearranged && covRearrPresentM) {
    subtract(covRearrM, covRearrAveragedM ? nTemplatesRearrM : 1.0, otherA.covRearrM,
             otherA.covRearrAveragedM ? otherA.nTemplatesRearrM : 1.0);
    // Must follow the subtraction, which needs the old count to turn an average back into a sum.
    // The result is a plain sum again, so the averaged flag is cleared below.
    nTemplatesRearrM -= otherA.nTemplatesRearrM;
    promatRearrDoneM = false;
    covRearrAveragedM = false;
  }
}

// Builds the sums of the given graphs in a temporary calculator and subtracts them. It gets the
// same mode because the other overload refuses a different one. The pointers are dereferenced
// unchecked and must not be null, and the graphs should be ones that were added before, or the
// remaining sums no longer describe a set of templates.
void SubSpaceTrafoPromatCalculator::adaptCovMats(const std::vector<const kqegm::MinimalGraph*>& graphsA) {
  SubSpaceTrafoPromatCalculator removed;
  removed.setCalculationMode(calculationModeM, ngsvM, nssvM, eigenValueThresholdM, nSfmBinsM, nPsmNodesM,
                             nPsmEigenVecsM, maxPsmTemplatesM);
  for (const kqegm::MinimalGraph* graph : graphsA) removed.updateCovarianceMatrices(*graph);
  adaptCovMats(removed);
}

// Adds one template to the per-node sums: each node's vector is normalised per level and its outer
// product goes into that node's own matrix.
void SubSpaceTrafoPromatCalculator::updateCovarianceMatricesStandardFeatures(const float* valuesA) {
  std::vector<float> node(featureSizeM);
  std::vector<double> v(featureSizeM);
  for (unsigned n = 0; n < nNodesM; ++n) {
    // Copies only the leading featureSizeM floats; with a stride of 80 and 40 features, node 2
    // starts at float 160 and ends before 200. The scaling then works on the copy and leaves the
    // caller's values alone.
    std::memcpy(node.data(), valuesA + std::size_t(n) * nodeStrideM, featureSizeM * sizeof(float));
    normalizeTemplateFeatureVectorPerLevel(node.data(), 1, nFrequenciesM, nOrientationsM, featureSizeM);
    for (unsigned i = 0; i < featureSizeM; ++i) v[i] = node[i];
    addOuterProduct(v.data(), featureSizeM, covStdM.data() + std::size_t(n) * featureSizeM * featureSizeM);
  }
  // Counts templates, not nodes, so every node's matrix is later divided by the same number.
  ++nTemplatesStdM;
}

// Adds one template to the per-feature sums. The values are regrouped so that each feature has one
// vector running over all nodes, and its outer product shows how the nodes vary together in that
// feature.
void SubSpaceTrafoPromatCalculator::updateCovarianceMatricesRearrangedFeatures(const float* valuesA,
                                                                               bool perLevelA) {
  std::vector<float> values(valuesA, valuesA + std::size_t(nNodesM) * nodeStrideM);
  if (perLevelA) normalizeTemplateFeatureVectorPerLevel(values.data(), nNodesM, nFrequenciesM, nOrientationsM, nodeStrideM);
  std::vector<float> rearranged(std::size_t(nNodesM) * featureSizeM);
  kqegm::rearrangeGraphFeatureVector(values.data(), nNodesM, nFrequenciesM, nOrientationsM, nodeStrideM,
                                     rearranged.data());
  kqegm::normalizeRearrangedVectorPerFeature_inplace(rearranged.data(), nNodesM, nFrequenciesM, nOrientationsM);
  std::vector<double> w(nNodesM);
  for (unsigned k = 0; k < featureSizeM; ++k) {
    for (unsigned n = 0; n < nNodesM; ++n) w[n] = rearranged[std::size_t(k) * nNodesM + n];
    // Scales once more in double precision after the float normalisation above. A feature that is
    // nearly zero at all nodes becomes a zero vector: it adds nothing to its matrix, though the
    // template still counts.
    normalizeVector(w.data(), nNodesM);
    addOuterProduct(w.data(), nNodesM, covRearrM.data() + std::size_t(k) * nNodesM * nNodesM);
  }
  ++nTemplatesRearrM;
}

// P = V D V^T of the matrix's decomposition, D the whitening of the kept
// singular values; every column scaled to unit length. In place.
void SubSpaceTrafoPromatCalculator::whiten(double* matrixA, unsigned sizeA, const char* functionA) const {
  const int m = static_cast<int>(sizeA);
  std::vector<double> u(std::size_t(sizeA) * sizeA), v(u.size()), s(sizeA);
  using platform::ipp::Dense;
  // Any nonzero status throws here, warnings included, whereas the face-classifier and folder
  // calculations let positive ones pass. The matrix is only read at this point and is overwritten
  // further down.
  checkIppError(platform::ipp::Svd(Dense<const double>(matrixA, m, m), Dense(u.data(), m, m), s.data(),
                                   Dense(v.data(), m, m), 60),
                fn(functionA).c_str());
  // Removes the first ngsvM and the last nssvM singular values. For size 40 with 2 and 3 to skip,
  // the indices 0, 1, 37, 38 and 39 become 0.
  for (unsigned k = 0; k < sizeA; ++k)
    if (k < ngsvM || k + nssvM >= sizeA) s[k] = 0;
  std::vector<double> d(sizeA);
  // A singular value of 4 gets the weight 0.5, one of 0.25 the weight 2. Values at or below the
  // threshold get 0, so with a threshold of 0 or more the values zeroed above never reach the
  // division.
  for (unsigned k = 0; k < sizeA; ++k) d[k] = double(eigenValueThresholdM) < s[k] ? 1.0 / std::sqrt(s[k]) : 0.0;
  for (unsigned i = 0; i < sizeA; ++i)
    for (unsigned j = 0; j < sizeA; ++j) {
      double sum = 0;
      // Uses V on both sides, which is valid because the input is symmetric. The result is
      // symmetric as well, until the column scaling below, which in general ends that.
      for (unsigned k = 0; k < sizeA; ++k) sum += v[i * sizeA + k] * d[k] * v[j * sizeA + k];
      matrixA[i * sizeA + j] = sum;
    }
  for (unsigned j = 0; j < sizeA; ++j) {
    double sum = 0;
    for (unsigned i = 0; i < sizeA; ++i) sum += matrixA[i * sizeA + j] * matrixA[i * sizeA + j];
    const double norm = std::sqrt(sum);
    // A column made only of dropped directions is zero and stays so instead of turning into NaN.
    if (norm > 0)
      for (unsigned i = 0; i < sizeA; ++i) matrixA[i * sizeA + j] /= norm;
  }
}

// Turns the per-node sums into promats, node by node, and writes the PM file only when a file name
// is given.
void SubSpaceTrafoPromatCalculator::calculatePromatsFromCovarianceMatrices(const std::string& fileNameA) {
  const char* function = "calculatePromatsFromCovarianceMatrices";
  if (!covStdPresentM)
    kqxcp::throwError(
        "SubSpaceTrafoPromatCalculator::calculatePromatsFromCovarianceMatrices: covariance matrices not present.",
        revisionC, kqxcp::knownAs(fn(function).c_str()));
  // Reports sums without templates as a division by zero in the numeric layer's own terms, before
  // the loop divides by the count.
  if (nTemplatesStdM == 0) checkIppError(platform::ipp::kErrDivByZeroConst, fn(function).c_str());
  const std::size_t block = std::size_t(featureSizeM) * featureSizeM;
  std::vector<double> scratch(block);
  for (unsigned n = 0; n < nNodesM; ++n) {
    // The average goes into a scratch block, so covStdM keeps the plain sums; more templates can
    // be added afterwards and the promats calculated again.
    for (std::size_t i = 0; i < block; ++i) scratch[i] = covStdM[n * block + i] / nTemplatesStdM;
    whiten(scratch.data(), featureSizeM, function);
    std::copy(scratch.begin(), scratch.end(), promatStdM.begin() + std::ptrdiff_t(n * block));
  }
  promatStdDoneM = true;
  if (!fileNameA.empty()) writeProjMat(fileNameA);
}

void SubSpaceTrafoPromatCalculator::calculatePromatsFromCovarianceMatricesRearrangedFeatures(
    const std::string& fileNameA) {
  const char* function = "calculatePromatsFromCovarianceMatricesRearrangedFeatures";
  if (!covRearrPresentM)
    kqxcp::throwError(
        "SubSpaceTrafoPromatCalculator::calculatePromatsFromCovarianceMatricesRearrangedFeatures: covariance "
        "matrices not present.",
        revisionC, kqxcp::knownAs(fn(function).c_str()));
  if (nTemplatesRearrM == 0) checkIppError(platform::ipp::kErrDivByZeroConst, fn(function).c_str());
  const std::size_t block = std::size_t(nNodesM) * nNodesM;
  for (double& value : covRearrM) value /= nTemplatesRearrM;
  // The division above changes the stored matrices themselves. This flag records it, and
  // adaptCovMats needs it to get back to sums by multiplying with the count.
  covRearrAveragedM = true;
  for (unsigned k = 0; k < featureSizeM; ++k) {
    std::vector<double> scratch(covRearrM.begin() + std::ptrdiff_t(k * block),
                                covRearrM.begin() + std::ptrdiff_t((k + 1) * block));
    // whiten works in place, so it gets a copy of the block and the averaged covariance survives
    // in covRearrM.
    whiten(scratch.data(), nNodesM, function);
    std::copy(scratch.begin(), scratch.end(), promatRearrM.begin() + std::ptrdiff_t(k * block));
  }
  promatRearrDoneM = true;
  if (!fileNameA.empty()) writeProjMatRearrangedFeatures(fileNameA);
}

// Unlike the two whitening calculations, this one keeps the plain eigenvectors: no threshold, no
// skipped values and no scaling by singular values. All nNodesM vectors are stored for each
// feature; nComponentsA only limits how many are written to the file.
void SubSpaceTrafoPromatCalculator::calculateFaceClassifierPromats(const std::string& fileNameA,
                                                                   unsigned nComponentsA) {
  const char* function = "calculateFaceClassifierPromats";
  if (!covRearrPresentM)
    kqxcp::throwError("SubSpaceTrafoPromatCalculator::calculateFaceClassifierPromats: covariance matrices not present.",
                      revisionC, kqxcp::knownAs(fn(function).c_str()));
  // More components than nodes would read past each feature's block.
  if (nComponentsA > nNodesM)
    kqxcp::throwError("SubSpaceTrafoPromatCalculator::calculateFaceClassifierPromats: " + std::to_string(nComponentsA) +
                          " components requested, but only " + std::to_string(nNodesM) + " nodes.",
                      revisionC, kqxcp::knownAs(fn(function).c_str()));
  if (nTemplatesRearrM == 0) checkIppError(platform::ipp::kErrDivByZeroConst, fn(function).c_str());
  const unsigned n = nNodesM;
  const std::size_t block = std::size_t(n) * n;
  std::vector<double> u(block), v(block), s(n);
  using platform::ipp::Dense;
  for (unsigned k = 0; k < featureSizeM; ++k) {
    double* cov = covRearrM.data() + k * block;
    for (std::size_t i = 0; i < block; ++i) cov[i] /= nTemplatesRearrM;
    covRearrAveragedM = true;
    const int status = platform::ipp::Svd(Dense<const double>(cov, int(n), int(n)), Dense(u.data(), int(n), int(n)),
                                          s.data(), Dense(v.data(), int(n), int(n)), 60);
    if (status < 0) checkIppError(status, fn(function).c_str());
    // A covariance matrix is symmetric with no negative eigenvalues, so U and V should be the same
    // eigenvectors. A summed difference above 0.001 means the decomposition cannot be used as an
    // eigenvector basis.
    double difference = 0;
    for (std::size_t i = 0; i < block; ++i) difference += std::fabs(u[i] - v[i]);
    if (difference > 0.001)
      kqxcp::throwError(std::string("SubSpaceTrafoPromatCalculator::calculateFaceClassifierPromats(..):\n") +
                            "SVD of covariance matrix: " + " U is not equal to V.",
                        revisionC, kqxcp::knownAs(fn(function).c_str()));
    double* out = promatRearrM.data() + k * block;
    // Transposes while copying, so that row i is eigenvector i. The first nComponentsA vectors
    // then lie together at the start of the block, where the file writer takes them as one run.
    for (unsigned i = 0; i < n; ++i)
      for (unsigned j = 0; j < n; ++j) out[i * n + j] = u[j * n + i];
  }
  promatRearrDoneM = true;
  // Called without a test for an empty name, so this calculation always tries to write its file.
  writeFaceClassifierProjMats(fileNameA, nComponentsA);
}

// Returns a reference to the member, so a later calculation on this object changes what the caller
// sees; copy the vector to keep it.
const std::vector<double>& SubSpaceTrafoPromatCalculator::finalProMat() const {
  if (promatStdM.empty())
    kqxcp::throwError("SubSpaceTrafoPromatCalculator::finalProMat(): promats not calculated yet! ", revisionC,
                      kqxcp::knownAs(fn("finalProMat").c_str()));
  return promatStdM;
}

const std::vector<double>& SubSpaceTrafoPromatCalculator::finalProMatRearrangedFeatures() const {
  if (promatRearrM.empty())
    kqxcp::throwError("SubSpaceTrafoPromatCalculator::finalProMat(): promats not calculated yet! ", revisionC,
                      kqxcp::knownAs(fn("finalProMatRearrangedFeatures").c_str()));
  return promatRearrM;
}

namespace {

// Builds the 36-byte header common to both PM files: the two letters, then 32-bit fields, except
// for the algorithm, which is cut to its low 16 bits. Orientations come before frequencies.
// Readers depend on this order and these widths, so a changed field needs a matching change on
// their side.
FieldBuffer pmHeader(unsigned versionA, unsigned nodesA, unsigned orientationsA, unsigned frequenciesA,
                     KQint32 algorithmA, unsigned ngsvA, unsigned nssvA, unsigned templatesA) {
  FieldBuffer out;
  out.text("PM");
  out.u32(versionA);
  // Bytes 6 to 9 hold the time of writing, so two files from the same data can differ there.
  out.u32(calculator::timeField());
  out.u32(nodesA);
  out.u32(orientationsA);
  out.u32(frequenciesA);
  out.u16(static_cast<std::uint16_t>(algorithmA & 0xFFFF));
  out.u32(ngsvA);
  out.u32(nssvA);
  out.u32(templatesA);
  return out;
}

}  // namespace

// Writes the header and then the node blocks in order, narrowed to floats. 48 nodes with 40
// features give 36 + 4 * 76800 = 307236 bytes. No block size is stored; it follows from
// orientations times frequencies.
void SubSpaceTrafoPromatCalculator::writeProjMat(const std::string& fileNameA) const {
  FieldBuffer out = pmHeader(3003, nNodesM, nOrientationsM, nFrequenciesM, algorithmM, ngsvM, nssvM, nTemplatesStdM);
  out.floats(promatStdM.data(), promatStdM.size());
  if (!out.writeTo(fileNameA))
    kqxcp::throwError("SubSpaceTrafoPromatCalculator::writeProjMat(..):\nOpening file " + fileNameA + " failed! ",
                      revisionC, kqxcp::knownAs(fn("writeProjMat").c_str()));
}

void SubSpaceTrafoPromatCalculator::writeProjMatRearrangedFeatures(const std::string& fileNameA) const {
  // The version 3004 is what tells this file from the standard one: the header fields are the
  // same, but the blocks that follow are one per feature and nNodesM square.
  FieldBuffer out =
      pmHeader(3004, nNodesM, nOrientationsM, nFrequenciesM, algorithmM, ngsvM, nssvM, nTemplatesRearrM);
  out.floats(promatRearrM.data(), promatRearrM.size());
  if (!out.writeTo(fileNameA))
    kqxcp::throwError(
        "SubSpaceTrafoPromatCalculator::writeProjMatRearrangedFeatures(..):\nOpening file " + fileNameA + " failed! ",
        revisionC, kqxcp::knownAs(fn("writeProjMatRearrangedFeatures").c_str()));
}

// Has a layout of its own: no letters and no time, just five 32-bit fields, then the components
// twice. With 48 nodes, 40 features and 10 components, each copy has 40 * 10 * 48 = 19200 floats,
// and the file has 20 + 2 * 76800 = 153620 bytes.
void SubSpaceTrafoPromatCalculator::writeFaceClassifierProjMats(const std::string& fileNameA,
                                                                unsigned nComponentsA) const {
  const unsigned n = nNodesM, k = nComponentsA;
  const std::size_t block = std::size_t(n) * n;
  FieldBuffer out;
  out.u32(2000);
  out.u32(n);
  out.u32(nOrientationsM);
  out.u32(nFrequenciesM);
  out.u32(k);
  // First copy: the leading k rows of each feature's block, one eigenvector after the other. This
  // relies on the row order set up by calculateFaceClassifierPromats and on k being no larger than
  // n.
  for (unsigned f = 0; f < featureSizeM; ++f) out.floats(promatRearrM.data() + f * block, std::size_t(k) * n);
  // Second copy: the same values transposed, so that for each node its k component weights lie
  // side by side.
  for (unsigned f = 0; f < featureSizeM; ++f)
    for (unsigned row = 0; row < n; ++row)
      for (unsigned c = 0; c < k; ++c) out.f32(static_cast<float>(promatRearrM[f * block + std::size_t(c) * n + row]));
  if (!out.writeTo(fileNameA))
    kqxcp::throwError(
        "SubSpaceTrafoPromatCalculator::writeFaceClassifierProjMats(..):\nOpening file " + fileNameA + " failed! ",
        revisionC, kqxcp::knownAs(fn("writeFaceClassifierProjMats").c_str()));
}

namespace {

// Writes a row-major matrix as text, one line per row. The row 1, 2 becomes "[ 1, 2 ]" with
// brackets, or the two numbers with a tab between them without. A height of 0 leaves an empty
// file.
void writeDump(const double* matrixA, unsigned widthA, unsigned heightA, const std::string& fileNameA,
               bool bracketsA) {
  const char* function = "wtidy::SubSpaceTrafoPromatCalculator::writeMatrixToFile";
  // A width of 0 would have no values to separate; refused as a caller error.
  if (widthA == 0)
    kqxcp::throwError("SubSpaceTrafoPromatCalculator::writeMatrixToFile(..):\nwidth must be at least 1.", revisionC,
                      kqxcp::knownAs(function));
  // Opened only after the width check, because opening truncates an existing file.
  std::ofstream out(fileNameA);
  if (!out)
    kqxcp::throwError("SubSpaceTrafoPromatCalculator::writeMatrixToFile(..):\nOpening file " + fileNameA + " failed! ",
                      revisionC, kqxcp::knownAs(function));
  for (unsigned r = 0; r < heightA; ++r) {
    if (bracketsA) out << "[ ";
    for (unsigned c = 0; c < widthA; ++c) {
      if (c > 0) out << (bracketsA ? ", " : "\t");
      // Uses the stream's default precision of six significant digits, so the dump is for reading
      // and does not restore the exact doubles.
      out << matrixA[std::size_t(r) * widthA + c];
    }
    if (bracketsA) out << " ]";
    out << "\n";
  }
}

}  // namespace

void SubSpaceTrafoPromatCalculator::writeMatrixToFile(const double* matrixA, unsigned widthA, unsigned heightA,
                                                      const std::string& fileNameA) {
  writeDump(matrixA, widthA, heightA, fileNameA, false);
}

void SubSpaceTrafoPromatCalculator::writePromatToFile(const double* matrixA, unsigned widthA, unsigned heightA,
                                                      const std::string& fileNameA) {
  writeDump(matrixA, widthA, heightA, fileNameA, true);
}

void SubSpaceTrafoPromatCalculator::calculatePromats(const std::string& folderA, const std::string& fileNameA,
                                                     unsigned modeA, unsigned ngsvA, unsigned nssvA,
                                                     unsigned nComponentsA, float eigenValueThresholdA) {
  reset();
  // The arguments are stored after reset(), which puts the previous threshold and skip counts back
  // and would otherwise overwrite them.
  eigenValueThresholdM = eigenValueThresholdA;
  calculationModeM = static_cast<CalculationMode>(modeA);
  ngsvM = ngsvA;
  nssvM = nssvA;
  kqntc::debug << "SubSpaceTrafoPromatCalculator::calculatePromats(..):\n"
               << "nGreatestSingularValuesToSkipA: " << ngsvA << "nSmallestSingularValuesToSkipA: " << nssvA
               << kqntc::notify;
  switch (modeA) {
    case folderStandardC:
    case folderRearrangedC:
      // The folder calculation takes its folder and file name from these members, not from
      // parameters, so both must be set before the call.
      folderOfTemplatesM = folderA;
      filenamePromatsM = fileNameA;
      calculatePromatsFromFolder(modeA == folderRearrangedC);
      return;
    case covStandardC:
      calculatePromatsFromCovarianceMatrices(fileNameA);
      return;
    case covRearrangedC:
      calculatePromatsFromCovarianceMatricesRearrangedFeatures(fileNameA);
      return;
    case covBothC:
      calculatePromatsFromCovarianceMatrices(fileNameA + ".pmt");
      calculatePromatsFromCovarianceMatricesRearrangedFeatures(fileNameA + "r" + ".pmt");
      return;
    case faceClassifierC:
      calculateFaceClassifierPromats(fileNameA, nComponentsA);
      return;
    default:
      // The cast above accepts any number, so a value that matches no case is caught only here.
      kqxcp::throwError(
          "SubSpaceTrafoPromatCalculator::calculatePromats: unknown calculation mode: " + std::to_string(modeA),
          revisionC, kqxcp::knownAs(fn("calculatePromats").c_str()));
  }
}

void SubSpaceTrafoPromatCalculator::calculatePromats(const std::string& folderA, const std::string& fileNameA,
                                                     bool fromCovarianceA, bool rearrangedA, unsigned ngsvA,
                                                     unsigned nssvA, float eigenValueThresholdA) {
  // Packs the two flags into a mode number from 0 to 3: covariance and rearranged together give 2
  // + 1 = 3. The component count is passed as 0, since the switch hands it on only for the face
  // classifier.
  calculatePromats(folderA, fileNameA, 2u * fromCovarianceA + rearrangedA, ngsvA, nssvA, 0, eigenValueThresholdA);
}

}  // namespace wtidy
