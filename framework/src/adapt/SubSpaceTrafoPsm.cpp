// The projection-matrix calculator's PSM selector matrix: rows of leading
// node features, the leading eigenvectors through their Gram matrix, and
// the PSM file.
#include "framework/IdRecordImp.h"
#include "core/Notification.h"
#include "framework/SubSpaceTrafoPromatCalculator.h"
#include "framework/TemplateBlockImp.h"
#include "framework/TemplateKey.h"

#include "CalculatorSupport.h"
#include "platform/ipp/matrix.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>

namespace wtidy {

namespace {

using calculator::checkIppError;
constexpr const char* revisionC = calculator::calculatorRevisionC;

constexpr const char* psmFunctionC = "wtidy::SubSpaceTrafoPromatCalculator::calculatePromatSelectorMat";
constexpr const char* updateFunctionC = "wtidy::SubSpaceTrafoPromatCalculator::updatePsmFeatureMatrix";

}  // namespace

// Appends one template as a row of the PSM feature matrix. The first call fixes the row length and
// allocates all rows. Every later call must bring the same geometry, because the rows are
// multiplied with each other later.
void SubSpaceTrafoPromatCalculator::psmRow(const float* valuesA) {
  if (!psmInitializedM) {
    // Rows longer than a template would read past its nodes.
    if (nPsmNodesM > nNodesM)
      kqxcp::throwError("Template has fewer nodes (" + std::to_string(nNodesM) + ") than nPsmNodes (" +
                            std::to_string(nPsmNodesM) + ").",
                        revisionC);
    psmFeatureLengthM = nPsmNodesM * featureSizeM;
    // The product is formed in size_t so that many long rows do not wrap in 32 bits. Rows that are
    // not filled later stay zero.
    psmFeatureMatrixM.assign(std::size_t(maxPsmTemplatesM) * psmFeatureLengthM, 0.0);
    nPsmTemplatesM = 0;
    psmInitializedM = true;
  }
  // Runs for every template, since nNodesM and featureSizeM may have been set anew for this one
  // since the matrix was allocated.
  if (nPsmNodesM > nNodesM || nPsmNodesM * featureSizeM != psmFeatureLengthM)
    kqxcp::throwError("Template geometry differs from the first template's.", revisionC);
  if (nPsmTemplatesM >= maxPsmTemplatesM)
    kqxcp::throwError(
        "Number of psmTemplates exceeded. Only " + std::to_string(maxPsmTemplatesM) + " templates allowed.", revisionC);
  // Normalizing happens in place, so it works on a copy and leaves the caller's values untouched.
  // Only the first nPsmNodesM nodes are copied.
  std::vector<float> values(std::size_t(nPsmNodesM) * nodeStrideM);
  std::memcpy(values.data(), valuesA, values.size() * sizeof(float));
  normalizeTemplateFeatureVectorPerLevel(values.data(), nPsmNodesM, nFrequenciesM, nOrientationsM, nodeStrideM);
  double* row = psmFeatureMatrixM.data() + std::size_t(nPsmTemplatesM) * psmFeatureLengthM;
  // Packs the nodes tightly by dropping whatever lies between featureSizeM and nodeStrideM. With
  // 80 features and a stride of 96, feature 5 of node 2 moves from index 197 to index 165.
  for (unsigned node = 0; node < nPsmNodesM; ++node)
    for (unsigned i = 0; i < featureSizeM; ++i)
      row[node * featureSizeM + i] = values[std::size_t(node) * nodeStrideM + i];
  // Counted last, so a call that throws earlier leaves the row count as it was and the next
  // template reuses the row.
  ++nPsmTemplatesM;
}

// Takes a raw block of 4-byte floats. The geometry has to be set first because the size check
// depends on it: 10 nodes of 80 features need exactly 3200 bytes.
void SubSpaceTrafoPromatCalculator::updatePsmFeatureMatrix(const unsigned char* dataA, unsigned sizeA) {
  setRawGeometry();
  if (std::size_t(sizeA) != std::size_t(nNodesM) * featureSizeM * 4)
    kqxcp::throwError("Invalid size of incoming feature array.", revisionC);
  std::vector<float> values(sizeA / 4);
  // Copying into a float vector avoids reading floats through a byte pointer that may not be
  // aligned for them.
  std::memcpy(values.data(), dataA, sizeA);
  psmRow(values.data());
}

void SubSpaceTrafoPromatCalculator::updatePsmFeatureMatrix(const kqegm::MinimalGraph& graphA) {
  psmRow(graphValues(graphA, true, "", updateFunctionC));
}

// Computes the first k eigenvectors of X^T X, where X holds one template per row. Instead of
// decomposing the large length x length matrix it decomposes the n x n Gram matrix X X^T: if v is
// an eigenvector of that, X^T v is one of X^T X for the same eigenvalue. All rows must have been
// added before.
void SubSpaceTrafoPromatCalculator::calculatePromatSelectorMat(const std::string& fileNameA) {
  const unsigned n = maxPsmTemplatesM, length = psmFeatureLengthM, k = nPsmEigenVecsM;
  // More eigenvectors than filled rows would be directions of no template.
  if (!psmInitializedM || k > nPsmTemplatesM)
    kqxcp::throwError(
        "Too few PSM rows (" + std::to_string(nPsmTemplatesM) + ") for " + std::to_string(k) + " eigenvectors.",
        revisionC);
  const double* x = psmFeatureMatrixM.data();
  kqntc::debug << "calculate L ... " << kqntc::notify;
  using platform::ipp::Dense;
  // Entry (i, j) is the dot product of templates i and j. Rows left empty give zero rows and
  // columns here and add nothing to the result.
  std::vector<double> l(std::size_t(n) * n);
  checkIppError(platform::ipp::MultiplyTransposed(Dense(x, int(n), int(length)), Dense(x, int(n), int(length)),
                                                  Dense(l.data(), int(n), int(n))),
                psmFunctionC);
  // Exactly symmetric, so the decomposition takes the symmetric route.
  for (unsigned i = 0; i < n; ++i)
    for (unsigned j = i + 1; j < n; ++j) l[std::size_t(j) * n + i] = l[std::size_t(i) * n + j];
  kqntc::debug << "finished.\n" << kqntc::notify;
  kqntc::debug << "Allocating memory ... " << kqntc::notify;
  std::vector<double> u(l.size()), v(l.size()), s(n);
  kqntc::debug << "finished.\n" << kqntc::notify;
  kqntc::debug << "calculate SVD ... " << kqntc::notify;
  checkIppError(platform::ipp::Svd(Dense<const double>(l.data(), int(n), int(n)), Dense(u.data(), int(n), int(n)),
                                   s.data(), Dense(v.data(), int(n), int(n)), 40),
                psmFunctionC);
  kqntc::debug << "finished.\n" << kqntc::notify;
  kqntc::debug << "transpose ... finished.\n" << kqntc::notify;
  kqntc::debug << "calculate final eigen vectors ... " << kqntc::notify;
  std::vector<double> e(std::size_t(k) * length, 0.0);
  // Builds row r as X^T times column r of v, a sum of template rows weighted by v[i * n + r].
  // Reading v by column makes a transposed copy needless.
  for (unsigned r = 0; r < k; ++r) {
    double* out = e.data() + std::size_t(r) * length;
    for (unsigned i = 0; i < n; ++i) {
      const double weight = v[std::size_t(i) * n + r];
      const double* row = x + std::size_t(i) * length;
      for (unsigned c = 0; c < length; ++c) out[c] += weight * row[c];
    }
  }
  kqntc::debug << "finished.\n" << kqntc::notify;
  kqntc::debug << "normalize final eigen vectors ... " << kqntc::notify;
  // X^T v has the square root of its eigenvalue as length, so each row is scaled to make the
  // directions comparable.
  calculator::scaleRowsToUnitLength(e.data(), k, length);
  kqntc::debug << "finished.\n" << kqntc::notify;
  // Has to precede the write, since writeSelectorMat reads the member and not the local matrix.
  psmSelectorMatM = std::move(e);
  if (!fileNameA.empty()) {
    kqntc::debug << "write to file ... " << kqntc::notify;
    writeSelectorMat(fileNameA);
    kqntc::debug << "finished.\n" << kqntc::notify;
  }
}

// Reads the templates from files, adds one row for each and then runs the decomposition. It
// demands a valid template from every file it looks at.
void SubSpaceTrafoPromatCalculator::calculatePromatSelectorMat(const std::vector<std::string>& filesA,
                                                               Algorithm algorithmA, const std::string& fileNameA,
                                                               unsigned nPsmNodesA, unsigned nPsmEigenVecsA,
                                                               unsigned maxTemplatesA) {
  eigenValueThresholdM = 0;
  calculationModeM = psmC;
  ngsvM = nssvM = 0;
  // With the bin count at zero, checkSfmBins refuses to start an SFM range pass until the count is
  // set again.
  nSfmBinsM = 0;
  nPsmNodesM = nPsmNodesA;
  nPsmEigenVecsM = nPsmEigenVecsA;
  maxPsmTemplatesM = maxTemplatesA;
  if (filesA.empty()) kqxcp::throwError("no templates found for projection matrix calculation.", revisionC);
  if (filesA.size() < nPsmEigenVecsA)
    kqxcp::throwError(std::string("Too few templates found for projection matrix calculation. ") + "At least " +
                          std::to_string(nPsmEigenVecsA) + " templates required.",
                      revisionC);
  // Fixes the number of rows before psmRow allocates them. With 30 files and a limit of 50 the
  // matrix gets 30 rows; with 80 files only the first 50 are opened.
  maxPsmTemplatesM = static_cast<unsigned>(std::min<std::size_t>(maxTemplatesA, filesA.size()));
  bool algorithmKnown = false;
  for (unsigned f = 0; f < maxPsmTemplatesM; ++f) {
    std::ifstream in(filesA[f], std::ios::binary);
    if (!in) kqxcp::throwError("Cannot open file: " + filesA[f], revisionC);
    IdRecordImp record;
    record.read(in);
    KQuint128 sampleId{};
    // A record without a frontal face sample, or without a block for the algorithm, is passed
    // over. No later file takes its place, so the count check after the loop reports it.
    if (!record.getSampleIdByIndex(face, faceFrontal, 0, sampleId)) continue;
    const TemplateBlockImp* block = record.getTemplateBlock(TemplateKey(face, faceFrontal, sampleId), algorithmA, false);
    if (block == nullptr) continue;
    // The first block found determines the algorithm number, whose low 16 bits go into the file
    // header.
    if (!algorithmKnown) {
      algorithmM = static_cast<KQint32>(block->algorithm());
      algorithmKnown = true;
    }
    updatePsmFeatureMatrix(block->galleryDataPtr(), block->gallerySize());
  }
  kqntc::debug << "\n" << nPsmTemplatesM << " valid templates found.\n" << kqntc::notify;
  if (nPsmTemplatesM < maxPsmTemplatesM)
    kqxcp::throwError("invalid number of templates found for projection matrix calculation. " +
                          std::to_string(maxPsmTemplatesM) + " valid templates expected, but only " +
                          std::to_string(nPsmTemplatesM) + " valid templates found.",
                      revisionC);
  calculatePromatSelectorMat(fileNameA);
}

// Collects the template files of a folder and hands them to the overload above, which uses the
// list from the front up to maxTemplatesA.
void SubSpaceTrafoPromatCalculator::calculatePromatSelectorMat(const std::string& folderA, Algorithm algorithmA,
                                                               const std::string& fileNameA, unsigned nPsmNodesA,
                                                               unsigned nPsmEigenVecsA, unsigned maxTemplatesA) {
  folderOfTemplatesM = folderA;
  std::vector<std::string> files;
  fillFileList(files, folderA + "/*.gra");
  fillFileList(files, folderA + "/*.tpl");
  if (files.empty())
    kqxcp::throwError("no templates found for projection matrix calculation (*.gra; *.tpl). ", revisionC);
  calculatePromatSelectorMat(files, algorithmA, fileNameA, nPsmNodesA, nPsmEigenVecsA, maxTemplatesA);
}

// Writes the header and then the matrix. The order of the fields is the file format, so a reader
// must follow it exactly. The matrix holds nPsmEigenVecsM rows of psmFeatureLengthM values, which
// lets its size be derived from the header: 10 rows of 3200 make 32000 values.
void SubSpaceTrafoPromatCalculator::writeSelectorMat(const std::string& fileNameA) const {
  calculator::FieldBuffer out;
  out.text("PSM");
  out.u32(1001);
  out.u32(calculator::timeField());
  out.u32(nNodesM);
  // Frequencies come before orientations here, while writeSfmMat puts them the other way round.
  out.u32(nFrequenciesM);
  out.u32(nOrientationsM);
  out.u32(psmFeatureLengthM);
  out.u32(nPsmEigenVecsM);
  out.u32(nPsmNodesM);
  out.u32(maxPsmTemplatesM);
  out.u16(static_cast<std::uint16_t>(algorithmM & 0xFFFF));
  out.floats(psmSelectorMatM.data(), psmSelectorMatM.size());
  if (!out.writeTo(fileNameA)) kqxcp::throwError("Opening file " + fileNameA + " failed! ", revisionC);
}

}  // namespace wtidy
