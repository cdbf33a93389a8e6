/*
 * Maps each feature to a normal score: sfmProbability turns it into a cumulative probability under
 * that feature's own model, and sfmGaussCvf looks up the z that a normal variable exceeds with
 * this probability. Because that is the upper tail, a larger probability gives a smaller score.
 * setSfmMat or readSfmMat must supply the model first, and both finish it with computeNormalizers.
 * The whole-graph and byte-buffer methods check sizes and pass through sfmTransformFeature.
 */
#include "EGM/SubspaceTransform.h"

#include "EGM/FloatMinimalGraph.h"
#include "FileBytes.h"
#include "ErrorFrame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace kqegm {

// This file continues the subspace transform's source.
constexpr kqxcp::ErrorOrigin subspaceSourceC{.source = "EGM/src/SubspaceTransform"};

namespace {
constexpr const char* sfmRevisionC = "$Revision: 1.25 $";
constexpr std::size_t tableSizeC = 10000;

// z with P(Z > z) = pA, by bisection on erfc, rounded to six decimals.
double upperQuantile(double pA) {
  double lo = -10, hi = 10;  // P(Z > lo) > p > P(Z > hi)
  for (int i = 0; i < 200 && hi - lo > 1e-13; ++i) {
    const double mid = 0.5 * (lo + hi);
    // A tail still larger than pA means mid lies too far left, so the lower bound moves up. The
    // interval of 20 needs about 48 halvings to get below 1e-13.
    if (0.5 * std::erfc(mid / std::numbers::sqrt2) > pA)
      lo = mid;
    else
      hi = mid;
  }
  return std::round(0.5 * (lo + hi) * 1e6) / 1e6;
}

std::array<double, tableSizeC> makeTable() {
  std::array<double, tableSizeC> table{};
  // At probabilities 0 and 1 the quantile is infinite, so the two ends are fixed numbers and the
  // loop fills only the entries between them.
  table[0] = 4.264892;
  table[tableSizeC - 1] = -4.264587;
  for (std::size_t k = 1; k + 1 < tableSizeC; ++k) table[k] = upperQuantile(double(k) / 9999.0);
  return table;
}
}  // namespace

const double* SubspaceTransform::gaussCvfTable() {
  // Built on the first call and kept until the program ends, so the returned pointer stays valid.
  // The language makes this initialization run once even if several threads arrive together.
  static const std::array<double, tableSizeC> tableS = makeTable();
  return tableS.data();
}

double SubspaceTransform::sfmErf(double xA) { return std::erf(xA); }

double SubspaceTransform::sfmGaussCvf(double pA) {
  // Must come first: clamp would let NaN through, and converting it to size_t below is undefined.
  if (std::isnan(pA)) return pA;
  const double* table = gaussCvfTable();
  // Keeps the index inside the table and limits the result to about 4.21 on either side of 0.
  const double p = std::clamp(pA, 0.00001, 0.99999);
  const double step = 1.0 / 9999.0;
  const double q = p / step;
  const auto lo = static_cast<std::size_t>(std::floor(q));
  const auto hi = std::min<std::size_t>(static_cast<std::size_t>(std::ceil(q)), tableSizeC - 1);
  // Linear between two neighbours. For p = 0.5, q is 4999.5, so the result is midway between
  // entries 4999 and 5000, about 0. When q is whole, lo equals hi and the entry itself is
  // returned.
  return table[lo] + (p - double(lo) * step) * (table[hi] - table[lo]) / step;
}

void SubspaceTransform::computeNormalizers() {
  normalizerM.resize(nSfmFeaturesM);
  for (std::size_t i = 0; i < nSfmFeaturesM; ++i) {
    const double t = thetaM[i], r = r0M[i];
    // The limit of the numerator in sfmProbability for large x, where erf(st * d) goes to 1 and
    // the last exponential to 0. Dividing by it makes the probability end at 1. thetaM, r0M and
    // nSfmFeaturesM must be set before.
    normalizerM[i] = std::sqrt(std::numbers::pi * t) * r * (std::erf(std::sqrt(t) * r) + 1) + std::exp(-t * r * r);
  }
}

void SubspaceTransform::setSfmMat(const float* thetaA, const float* r0A, unsigned numNodesA, unsigned numOrientationsA,
                                  unsigned numFrequenciesA, KQuint32 algorithmA, unsigned nTemplatesA,
                                  unsigned nBinsA, const double* binTableA, const double* lowerA,
                                  const double* upperA) {
  const std::size_t n = std::size_t(numNodesA) * numOrientationsA * numFrequenciesA;
  sfmNumNodesM = numNodesA;
  sfmNumOrientationsM = numOrientationsA;
  sfmNumFrequenciesM = numFrequenciesA;
  sfmAlgorithmM = algorithmA;
  nTemplatesSfmM = nTemplatesA;
  nSfmBinsM = nBinsA;
  nSfmFeaturesM = static_cast<KQuint32>(n);
  // binTableA must hold nBinsA values for each feature, and the other arrays one value each.
  binTableM.assign(binTableA, binTableA + n * nBinsA);
  lowerM.assign(lowerA, lowerA + n);
  upperM.assign(upperA, upperA + n);
  thetaM.assign(thetaA, thetaA + n);
  r0M.assign(r0A, r0A + n);
  binDensityM.clear();
  computeNormalizers();
  // Selects the closed-form model, which needs no bin densities; that is why they were cleared
  // above.
  sfmVersionM = 1002;
}

void SubspaceTransform::readSfmMat(std::string fileNameA) {
  std::vector<unsigned char> bytes;
  if (!filebytes::readWhole(fileNameA, bytes))
    kqegm::throwError("cannot open file: " + fileNameA, sfmRevisionC, subspaceSourceC);
  filebytes::Cursor in(bytes, "sfm file shorter than its counts: " + fileNameA, subspaceSourceC);
  if (bytes.size() < 3 || in.chars(3) != "SFM")
    kqegm::throwError("Magic number invalid. file: " + fileNameA, nullptr, subspaceSourceC);
  const KQuint32 version = in.u32();
  if (version < 1000 || version > 1003)
    kqegm::throwError("unknown version of sfm Matrix : " + fileNameA, nullptr, subspaceSourceC);
  kqutl::DateTime dateTime;
  dateTime.setTime_t(in.i32());
  const KQuint32 nodes = in.u32();
  const KQuint32 orientations = in.u32();
  const KQuint32 frequencies = in.u32();
  const KQuint32 algorithm = version <= 1001 ? in.chars(8)[0] & 0xFFu : in.u16();
  const KQuint32 bins = in.u32();
  const KQuint32 templates = in.u32();
  const KQuint32 n = in.u32();
  // Later loops take their range from the three counts but index arrays of n entries, so the two
  // must agree.
  if (KQuint64(nodes) * orientations * frequencies != n)
    kqegm::throwError("sfm file " + fileNameA + ": " + std::to_string(n) + " features for " + std::to_string(nodes) +
                          " x " + std::to_string(orientations) + " x " + std::to_string(frequencies),
                      nullptr, subspaceSourceC);
  const bool histogram = version == 1001 || version == 1003;
  // With 0 bins sfmProbability would divide by zero and bins - 1 would wrap.
  if (histogram && bins == 0 && n > 0)
    kqegm::throwError("sfm file " + fileNameA + ": histograms of 0 bins", nullptr, subspaceSourceC);
  // Every array at once, before anything is allocated.
  const KQuint64 perFeature = 8 + 8 + 8ull * bins + 4 + 4 + (histogram ? 8ull * bins : 0);
  // Dividing the bytes left avoids a product that could overflow. With 10 bins a feature takes 8 +
  // 8 + 80 + 4 + 4 = 104 bytes, or 184 with densities.
  if (perFeature != 0 && n > in.left() / perFeature) in.need(~std::size_t(0));
  std::vector<double> lower = in.doubles(n);
  std::vector<double> upper = in.doubles(n);
  std::vector<double> binTable = in.doubles(std::size_t(n) * bins);
  std::vector<float> theta = in.floats(n);
  std::vector<float> r0 = in.floats(n);
  std::vector<double> density = histogram ? in.doubles(std::size_t(n) * bins) : std::vector<double>();
  // Members change only after each read has succeeded, so a short or invalid file leaves the
  // former model in place.
  sfmVersionM = version;
  sfmDateTimeM = dateTime;
  sfmNumNodesM = nodes;
  sfmNumOrientationsM = orientations;
  sfmNumFrequenciesM = frequencies;
  sfmAlgorithmM = algorithm;
  nSfmBinsM = bins;
  nTemplatesSfmM = templates;
  nSfmFeaturesM = n;
  lowerM = std::move(lower);
  upperM = std::move(upper);
  binTableM = std::move(binTable);
  thetaM = std::move(theta);
  r0M = std::move(r0);
  binDensityM = std::move(density);
  computeNormalizers();
}

// Versions 1002 and 1003 carry the models of 1000 and 1001.
double SubspaceTransform::sfmProbability(double xA, std::size_t iA) const {
  if (sfmVersionM == 1000 || sfmVersionM == 1002) {
    const double t = thetaM[iA], r = r0M[iA], d = xA - r;
    const double st = std::sqrt(t);
    // The integral from 0 to x of a density proportional to x * exp(-t * (x - r)^2). At x = 0 d is
    // -r, the erf terms and the exponentials cancel, and the result is 0.
    return (std::sqrt(std::numbers::pi * t) * r * (std::erf(st * d) + std::erf(st * r)) + std::exp(-t * r * r) -
            std::exp(-t * d * d)) /
           normalizerM[iA];
  }
  if (std::isnan(xA)) return xA;
  const double a = lowerM[iA], b = upperM[iA];
  const std::size_t bins = nSfmBinsM;
  const double h = (b - a) / double(bins);
  // Example with a = 0, b = 1 and 4 bins: h is 0.25, and x = 0.6 gives k = 2. With density 1
  // throughout, the result is 0.25 * 2 + (0.6 - 0.5) * 1 = 0.6.
  const double k = std::trunc((xA - a) / h);
  double x = xA;
  std::size_t bin;
  // Written as a negation so that a NaN k, such as 0 / 0 when both bounds and x are equal, also
  // lands here and is not cast to an index.
  if (!(k >= 0)) {
    x = a;
    bin = 0;
  } else if (k >= double(bins)) {
    // Beyond the upper bound the last bin is counted in full, so the result is the whole area of
    // the histogram.
    x = b;
    bin = bins - 1;
  } else {
    bin = static_cast<std::size_t>(k);
  }
  const double* row = binDensityM.data() + iA * bins;
  double sum = 0;
  for (std::size_t j = 0; j < bin; ++j) sum += row[j];
  return h * sum + (x - (a + double(bin) * h)) * row[bin];
}

void SubspaceTransform::checkSfmMapping(std::source_location whereA) const {
  // sfmProbability treats a version it does not know as a histogram, so such versions have to be
  // stopped before it is called.
  if (sfmVersionM < 1000 || sfmVersionM > 1003)
    kqegm::throwError("unknown sfm version.", nullptr, subspaceSourceC, whereA);
}

void SubspaceTransform::sfmTransformFeature(const float* inA, unsigned nodeStrideA, float* outA) const {
  checkSfmMapping();
  const std::size_t perNode = std::size_t(sfmNumFrequenciesM) * sfmNumOrientationsM;
  // i runs over models and outputs without gaps, while the input follows the stride: with 40
  // values per node and a stride of 80, node 2 value 3 is read at 163 and written at 83.
  std::size_t i = 0;
  for (std::size_t node = 0; node < sfmNumNodesM; ++node)
    for (std::size_t v = 0; v < perNode; ++v, ++i)
      outA[i] = static_cast<float>(sfmGaussCvf(sfmProbability(inA[node * nodeStrideA + v], i)));
}

void SubspaceTransform::sfmTransformFeatures(unsigned char* dataA, unsigned lengthA) const {
  const std::size_t n = std::size_t(sfmNumNodesM) * sfmNumOrientationsM * sfmNumFrequenciesM;
  if (lengthA != n * 4) kqegm::throwError("Invalid size of incoming feature vector.", nullptr, subspaceSourceC);
  checkSfmMapping();
  if (n == 0) return;
  // Separate float vectors, since dataA is a byte buffer that need not be aligned for float. It is
  // overwritten only after the mapping is complete.
  std::vector<float> in(n), out(n);
  std::memcpy(in.data(), dataA, lengthA);
  sfmTransformFeature(in.data(), sfmNumFrequenciesM * sfmNumOrientationsM, out.data());
  std::memcpy(dataA, out.data(), lengthA);
}

void SubspaceTransform::sfmTransformGraph(MinimalGraph& graphA) const {
  if (graphA.nNodes() != sfmNumNodesM) kqegm::throwError("nNodes of incoming graph invalid.", nullptr, subspaceSourceC);
  if (graphA.nFrequencies() != sfmNumFrequenciesM)
    kqegm::throwError("nFrequencies of incoming graph invalid.", nullptr, subspaceSourceC);
  if (graphA.nOrientations() != sfmNumOrientationsM)
    kqegm::throwError("nOrientations of incoming graph invalid.", nullptr, subspaceSourceC);
  const unsigned perNode = sfmNumFrequenciesM * sfmNumOrientationsM;
  // For absPhaseC the second half of each node is stepped over and does not reach the result.
  unsigned stride = 0;
  if (graphA.featureType() == absC)
    stride = perNode;
  else if (graphA.featureType() == absPhaseC)
    stride = 2 * perNode;
  else
    kqegm::throwError("unsupported feature type.", nullptr, subspaceSourceC);
  if (graphA.graphType() != graphTypeFloatMinimal && graphA.graphType() != graphTypeFloat)
    kqegm::throwError("graphA.graphType() unsupported.", nullptr, subspaceSourceC);
  checkSfmMapping();
  auto& graph = dynamic_cast<FloatMinimalGraph&>(graphA);
  // The vector's real size is compared because the counts tested above do not show how many values
  // it holds.
  if (graph.feature().size() < std::size_t(sfmNumNodesM) * stride)
    kqegm::throwError("graph holds " + std::to_string(graph.feature().size()) + " values, its header " +
                          std::to_string(std::size_t(sfmNumNodesM) * stride),
                      nullptr, subspaceSourceC);
  std::vector<float> out(std::size_t(sfmNumNodesM) * perNode);
  sfmTransformFeature(graph.feature().data(), stride, out.data());
  graph.setFeatures(std::move(out));
  // The scores are not scaled to unit length here. The transformed flag is neither read nor set by
  // this method.
  graph.setFeatureNormType(0);
  // The phases are gone from the new vector, so the type must say that a node has perNode values.
  graph.setFeatureType(absC);
}

}  // namespace kqegm
