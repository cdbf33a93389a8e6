// The projection-matrix calculator's folder route: graph files of a folder
// into promats through the pseudo-inverse of their feature matrix.
#include "framework/SubSpaceTrafoPromatCalculator.h"

#include "CalculatorSupport.h"
#include "EGM/GraphFactory.h"
#include "EGM/MinimalGraph.h"
#include "EGM/NormalizeGraph.h"
#include "core/Notification.h"
#include "platform/ipp/matrix.h"

#include <fnmatch.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

namespace wtidy {

namespace {

using calculator::checkIppError;
constexpr const char* revisionC = calculator::calculatorRevisionC;

// Rows of a (rows x cols) into the pseudo-inverse's transpose of a^T: the
// cols x rows matrix V S^+ U^T, singular values up to 1e-26 counting as 0.
std::vector<double> pseudoInverse(const std::vector<double>& aA, unsigned rowsA, unsigned colsA, int iterationsA,
                                  const char* functionA) {
  using platform::ipp::Dense;
  std::vector<double> result(std::size_t(colsA) * rowsA, 0.0);
  // The SVD is given a matrix with at least as many rows as columns. A 120 x 40 input is used as
  // it is, with m = 120 and n = 40; a 100 x 200 input is transposed first, with m = 200 and n =
  // 100.
  const bool tall = rowsA >= colsA;
  const unsigned m = tall ? rowsA : colsA, n = tall ? colsA : rowsA;
  std::vector<double> a(aA);
  if (!tall)
    for (unsigned r = 0; r < rowsA; ++r)
      for (unsigned c = 0; c < colsA; ++c) a[std::size_t(c) * rowsA + r] = aA[std::size_t(r) * colsA + c];
  std::vector<double> u(std::size_t(m) * n), v(std::size_t(n) * n), s(n);
  const int status = platform::ipp::Svd(Dense<const double>(a.data(), int(m), int(n)), Dense(u.data(), int(m), int(n)),
                                        s.data(), Dense(v.data(), int(n), int(n)), iterationsA);
  // Only a negative status, an error, stops the calculation here; a positive one, a warning,
  // passes.
  if (status < 0) checkIppError(status, functionA);
  // tall: a = U S V^T, pinv = V S^+ U^T (cols x rows). wide: a^T = U S V^T, pinv(a) = U S^+ V^T.
  const std::vector<double>& left = tall ? v : u;
  const std::vector<double>& right = tall ? u : v;
  // Both factors have n columns in either case, so the column stride is n for left and right
  // alike. Leaving out the tiny singular values keeps 1 / s[k] from blowing up for a matrix of
  // deficient rank.
  for (unsigned i = 0; i < colsA; ++i)
    for (unsigned j = 0; j < rowsA; ++j) {
      double sum = 0;
      for (unsigned k = 0; k < n; ++k)
        if (s[k] > 1e-26) sum += left[std::size_t(i) * n + k] * right[std::size_t(j) * n + k] / s[k];
      result[std::size_t(i) * rowsA + j] = sum;
    }
  return result;
}

}  // namespace

// Appends to listA and keeps what is already in it. The pattern is split after its last slash or
// backslash: "graphs/a*.gra" gives the directory "graphs/" and the wildcard "a*.gra", which is
// matched against bare file names. Names come in the directory iterator's order, which is
// unspecified, so callers must not rely on sorting.
void SubSpaceTrafoPromatCalculator::fillFileList(std::vector<std::string>& listA, const std::string& patternA) {
  const std::size_t slash = patternA.find_last_of("/\\");
  const std::string directory = slash == std::string::npos ? "" : patternA.substr(0, slash + 1);
  const std::string wildcard = slash == std::string::npos ? patternA : patternA.substr(slash + 1);
  std::size_t found = 0;
  std::error_code error;
  // With the error_code overloads a folder that cannot be opened ends the loop instead of
  // throwing; it then shows up as the same warning as a folder without matches.
  for (std::filesystem::directory_iterator it(directory.empty() ? "." : directory, error), end; !error && it != end;
       it.increment(error)) {
    if (it->is_directory(error)) continue;
    const std::string name = it->path().filename().string();
    if (fnmatch(wildcard.c_str(), name.c_str(), 0) != 0) continue;
    listA.push_back(directory + name);
    ++found;
  }
  if (found == 0) kqntc::warning << "no files matching pattern '" << patternA << "'" << kqntc::notify;
}

namespace {

// The transformed and data type checks run before the graph is handed back, because the later
// steps read its features through floatFeature() as plain floats.
std::unique_ptr<kqegm::MinimalGraph> readFolderGraph(const std::string& fileA, const char* functionA) {
  std::unique_ptr<kqegm::MinimalGraph> graph(kqegm::GraphFactory::createFromFile(kqegm::graphTypeAutomatic, fileA.c_str()));
  if (!graph)
    kqxcp::throwError("SubSpaceTrafoPromatCalculator::readTemplates: cannot read graph " + fileA, revisionC,
                      kqxcp::knownAs(functionA));
  if (graph->transformed())
    kqxcp::throwError("SubSpaceTrafoPromatCalculator::readTemplates: transformed graphs not supported! ", revisionC,
                      kqxcp::knownAs(functionA));
  if (graph->dataType() != kqegm::dataTypeFloat)
    kqxcp::throwError("SubSpaceTrafoPromatCalculator::readTemplates: data type of graph is not float! ", revisionC,
                      kqxcp::knownAs(functionA));
  return graph;
}

// The upper triangle of r r^T (r: m rows of count values), mirrored.
std::vector<double> gramOfRows(const std::vector<double>& rA, unsigned mA, unsigned countA) {
  std::vector<double> q(std::size_t(mA) * mA);
  for (unsigned i = 0; i < mA; ++i)
    for (unsigned j = i; j < mA; ++j) {
      double sum = 0;
      for (unsigned k = 0; k < countA; ++k) sum += rA[std::size_t(i) * countA + k] * rA[std::size_t(j) * countA + k];
      q[std::size_t(i) * mA + j] = q[std::size_t(j) * mA + i] = sum;
    }
  return q;
}

}  // namespace

// The two modes swap the roles of nodes and features. Standard gives one block per node, each
// featureSizeM square; rearranged gives one block per feature, each nNodesM square. With 48 nodes
// and 40 features that is 48 blocks of 40 x 40 or 40 blocks of 48 x 48, stored one after the other
// in a single vector.
void SubSpaceTrafoPromatCalculator::calculatePromatsFromFolder(bool rearrangedA) {
  const std::string prefix = rearrangedA ? "SubSpaceTrafoPromatCalculator::calculatePromatsAtRearrangedFeatures: "
                                         : "SubSpaceTrafoPromatCalculator::calculatePromats: ";
  const char* function = "wtidy::SubSpaceTrafoPromatCalculator::calculatePromats";
  std::vector<std::string> files;
  fillFileList(files, folderOfTemplatesM + "/*.gra");
  if (files.size() < 100)
    kqxcp::throwError(
        prefix + "Too few templates found for projection matrix calculation. At least 100 templates required.",
        revisionC, kqxcp::knownAs(function));

  std::vector<std::unique_ptr<kqegm::MinimalGraph>> graphs;
  for (const std::string& file : files) {
    std::unique_ptr<kqegm::MinimalGraph> graph = readFolderGraph(file, function);
    // graphs is still empty for the first file only, so that graph sets the geometry. This must
    // happen before m and blocks are taken from the members below.
    takeFolderGeometry(*graph, graphs.empty(), file, prefix, function);
    graphs.push_back(std::move(graph));
  }
  const unsigned count = static_cast<unsigned>(graphs.size());
  const unsigned m = rearrangedA ? nNodesM : featureSizeM;
  const unsigned blocks = rearrangedA ? featureSizeM : nNodesM;
  std::vector<std::vector<float>> values;
  // Each block needs one row from every template, so all normalised vectors are prepared once here
  // and then reused for every block.
  for (const auto& graph : graphs) values.push_back(folderFeatureVector(*graph, rearrangedA));
  std::vector<double>& promats = rearrangedA ? promatRearrM : promatStdM;
  promats.assign(std::size_t(blocks) * m * m, 0.0);
  (rearrangedA ? nTemplatesRearrM : nTemplatesStdM) = count;
  for (unsigned b = 0; b < blocks; ++b)
    folderBlockProjection(folderBlockRows(values, b, rearrangedA), count, rearrangedA,
                          promats.data() + std::size_t(b) * m * m, function);
  (rearrangedA ? promatRearrDoneM : promatStdDoneM) = true;
  if (!filenamePromatsM.empty()) rearrangedA ? writeProjMatRearrangedFeatures(filenamePromatsM) : writeProjMat(filenamePromatsM);
}

// The first graph sets the geometry; every later one must have it.
void SubSpaceTrafoPromatCalculator::takeFolderGeometry(const kqegm::MinimalGraph& graphA, bool firstA,
                                                       const std::string& fileA, const std::string& prefixA,
                                                       const char* functionA) {
  if (firstA) {
    nNodesM = graphA.nNodes();
    nFrequenciesM = graphA.nFrequencies();
    nOrientationsM = graphA.nOrientations();
    featureSizeM = nFrequenciesM * nOrientationsM;
    // Checking the type of the first graph is enough: a later one must reach the same stride,
    // which depends on its type.
    if (graphA.featureType() > 1)
      kqxcp::throwError(prefixA + "unknown feature type! ", revisionC, kqxcp::knownAs(functionA));
    // With 40 features per node, type 0 gives a stride of 40 floats and type 1 a stride of 80.
    nodeStrideM = featureSizeM * (graphA.featureType() + 1);
  } else if (graphA.nNodes() != nNodesM || graphA.nFrequencies() != nFrequenciesM ||
             graphA.nOrientations() != nOrientationsM || featureSizeM * (graphA.featureType() + 1) != nodeStrideM) {
    // Graphs of another geometry would be read past their features.
    kqxcp::throwError(
        "SubSpaceTrafoPromatCalculator::readTemplates: graph " + fileA + " differs in geometry from the first.",
        revisionC, kqxcp::knownAs(functionA));
  }
}

// The graph's features normalised per level; per feature instead of per node
// when rearranged.
std::vector<float> SubSpaceTrafoPromatCalculator::folderFeatureVector(const kqegm::MinimalGraph& graphA,
                                                                      bool rearrangedA) const {
  // Works on a copy, so the graph stays unchanged. The standard result keeps nodeStrideM floats
  // per node; the rearranged one is packed, with nNodesM values for each feature. folderBlockRows
  // depends on this difference.
  std::vector<float> v(graphA.floatFeature(), graphA.floatFeature() + std::size_t(nNodesM) * nodeStrideM);
  normalizeTemplateFeatureVectorPerLevel(v.data(), nNodesM, nFrequenciesM, nOrientationsM, nodeStrideM);
  if (rearrangedA) {
    std::vector<float> rearranged(std::size_t(nNodesM) * featureSizeM);
    kqegm::rearrangeGraphFeatureVector(v.data(), nNodesM, nFrequenciesM, nOrientationsM, nodeStrideM,
                                       rearranged.data());
    v = std::move(rearranged);
  }
  return v;
}

// One row per template: block b's values, scaled to unit length when rearranged.
std::vector<double> SubSpaceTrafoPromatCalculator::folderBlockRows(const std::vector<std::vector<float>>& valuesA,
                                                                   unsigned blockA, bool rearrangedA) const {
  const unsigned count = static_cast<unsigned>(valuesA.size());
  const unsigned m = rearrangedA ? nNodesM : featureSizeM;
  std::vector<double> a(std::size_t(count) * m);
  for (unsigned t = 0; t < count; ++t) {
    double* row = a.data() + std::size_t(t) * m;
    if (rearrangedA) {
      const float* feature = valuesA[t].data() + std::size_t(blockA) * nNodesM;
      double sum = 0;
      for (unsigned i = 0; i < m; ++i) sum += double(feature[i]) * feature[i];
      const float norm = static_cast<float>(std::sqrt(sum));
      // A template whose block is almost zero gives a zero row instead of being divided by a tiny
      // norm.
      for (unsigned i = 0; i < m; ++i) row[i] = norm > 0.0001f ? feature[i] / norm : 0.0f;
    } else {
      // Steps by the stride but takes only the first featureSizeM values; with a stride of 80 and
      // 40 features, the second 40 floats of the node are left out.
      for (unsigned i = 0; i < m; ++i) row[i] = valuesA[t][std::size_t(blockA) * nodeStrideM + i];
    }
  }
  return a;
}

// The block's projection: the square root of the eigenvalues of the
// pseudo-inverse's Gram matrix times its eigenvectors.
void SubSpaceTrafoPromatCalculator::folderBlockProjection(const std::vector<double>& aA, unsigned countA,
                                                          bool rearrangedA, double* blockA,
                                                          const char* functionA) const {
  using platform::ipp::Dense;
  const unsigned m = rearrangedA ? nNodesM : featureSizeM;
  const int iterations = rearrangedA ? 30 : 20;
  // The pseudo-inverse has m rows of countA values: one row per feature, or per node when
  // rearranged, with one value per template.
  std::vector<double> r = pseudoInverse(aA, countA, m, iterations, functionA);
  calculator::scaleRowsToUnitLength(r.data(), m, countA);
  // Since the rows have unit length, q holds the cosines between them, with 1 on the diagonal, or
  // 0 for a zero row.
  const std::vector<double> q = gramOfRows(r, m, countA);
  std::vector<double> u2(q.size()), v2(q.size()), s2(m);
  const int status = platform::ipp::Svd(Dense<const double>(q.data(), int(m), int(m)), Dense(u2.data(), int(m), int(m)),
                                        s2.data(), Dense(v2.data(), int(m), int(m)), iterations);
  if (status < 0) checkIppError(status, functionA);
  double difference = 0;
  // q is symmetric with no negative eigenvalues, so its left and right singular vectors should
  // agree and its singular values are its eigenvalues. The code below relies on this, and a summed
  // deviation above 0.001 is refused.
  for (std::size_t i = 0; i < q.size(); ++i) difference += std::fabs(u2[i] - v2[i]);
  if (difference > 0.001)
    kqxcp::throwError(std::string("SubSpaceTrafoPromatCalculator::calculatePromats(..):\n") +
                          "SVD of matrix squareProMat_PtrL: " + " U is not equal to V.",
                      revisionC, kqxcp::knownAs(functionA));
  // Drops the first ngsvM and the last nssvM values, in the standard mode only. With m = 40, ngsvM
  // = 2 and nssvM = 3, the indices 0, 1 and 37 to 39 become 0.
  if (!rearrangedA)
    for (unsigned k = 0; k < m; ++k)
      if (k < ngsvM || k + nssvM >= m) s2[k] = 0;
  for (unsigned i = 0; i < m; ++i) {
    // The negated comparison also catches NaN, which a plain s2[i] < 0 would let through.
    if (!(s2[i] >= 0))
      kqxcp::throwError(std::string("SubSpaceTrafoPromatCalculator::calculatePromats(..):\n") +
                            "Calculate sqrt of eigen values:" + " argument of sqrt is negative.",
                        revisionC, kqxcp::knownAs(functionA));
    const double root = std::sqrt(s2[i]);
    // Row i of the block is column i of v2 times the root, so an eigenvalue of 0.25 scales its
    // vector by 0.5. The block's transpose times the block gives q again, without the dropped
    // eigenvalues, whose rows are zero.
    for (unsigned j = 0; j < m; ++j) blockA[std::size_t(i) * m + j] = root * v2[std::size_t(j) * m + i];
  }
}

}  // namespace wtidy
