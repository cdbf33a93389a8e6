/*
 * Trains the projection matrices, one per part of a feature vector. add() cuts a vector into
 * unit-length parts and feeds part i to covariance collector i, with the last collector kept for
 * the selection vector. compute() then decomposes the covariances, orders the eigenvectors, lets
 * storePromats() turn them into matrices and writes them to a file. The results form one matrix
 * set, spread over five parallel vectors in which index 0 is the newest set. Training happens in a
 * copy of the object, which takes over the result once the file is in place.
 */
#include "FaceHGM/HgmPyrAdaptation.h"

#include "FaceHGM/FaceHGMTemplate.h"
#include "HgmByteReader.h"
#include "platform/ipp/matrix.h"
#include "rd/BCmdLine.h"
#include "rd/BError.h"
#include "rd/BStreams.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numeric>

namespace RD {

namespace {

// Upper limit on the eigenvectors compute() passes on per part. The high cut-off counts back from
// the end of this shortened list, so for a part of more than 700 values it drops columns on top of
// those beyond the limit.
constexpr int maxComponentsC = 700;

void writeMatrix(std::ostream& out, const BMatrix<float>& m) { m.write(out); }
void writeVector(std::ostream& out, const BVector<float>& v) { v.write(out); }

}  // namespace

HgmPyrAdaptation::HgmPyrAdaptation(const BCmdLine& cmd, int nParts, int partLen) { init(cmd, nParts, partLen); }

void HgmPyrAdaptation::init(int nParts, int partLen) {
  nStandardParts = nParts;
  // Without level sizes a rearranged part gathers one position from every standard part, so there
  // are as many of them as a part has values. A caller that sets levelSizes has to set
  // nRearrangedParts afterwards.
  partLength = nRearrangedParts = partLen;
  useRearranged = true;
  cutoffLowStandard = 4;
  // A negative high cut-off is a limit on the scale, not a column count: -100 lets getMatrix()
  // look for scales above 100, that is eigenvalues below 0.0001.
  cutoffHighStandard = -100;
  cutoffLowRearranged = 10;
  cutoffHighRearranged = -100;
  cutoffLowSelection = 0;
  nofVectorsSelection = 20;
  selectionVectorStep = 3;
  useJetSelector = true;
  promatType = 1;
}

void HgmPyrAdaptation::init(const BCmdLine& cmd, int nParts, int partLen) {
  nStandardParts = nParts;
  partLength = nRearrangedParts = partLen;
  useRearranged = false;
  cutoffLowStandard = cmd.getInt("-cutoff-low-standard", 4);
  cutoffHighStandard = cmd.getInt("-cutoff-high-standard", 4);
  cutoffLowRearranged = cmd.getInt("-cutoff-low-rearranged", 10);
  cutoffHighRearranged = cmd.getInt("-cutoff-high-rearranged", 20);
  cutoffLowSelection = cmd.getInt("-cutoff-low-selection", 0);
  nofVectorsSelection = cmd.getInt("-nof-vectors-selection", 50);
  selectionVectorStep = cmd.getInt("-selection-vector-step", 0);
  useJetSelector = cmd.hasFlag("-use-jet-selector");
  promatType = cmd.getInt("-promat-type", 0);
  if (cmd.hasFlag("-strict-selector")) {
    // The piece of -db before the first dot becomes the name that readAll() compares with the file
    // names; it stays empty without the flag, which turns rejection off.
    const std::vector<std::string> pieces = splitString(cmd.getString("-db"), '.', true);
    selectorReject = pieces.empty() ? std::string() : pieces.front();
  }
}

void HgmPyrAdaptation::add(const BVector<float>& v) {
  // The collectors are sized at the first vector, from the settings of that moment, so part counts
  // and useRearranged must be final by then. The extra slot at the end belongs to the selection
  // vector and exists with the jet selector too, where it gets no data.
  if (collectors.empty())
    collectors.resize(size_t(nStandardParts) + (useRearranged ? size_t(nRearrangedParts) : 0) + 1);
  // Every part is cut before anything is added, so a bad vector adds nothing.
  std::vector<BVector<float>> parts;
  for (int p = 0; p < nStandardParts; ++p) parts.push_back(getPart(v, p, 0));
  if (useRearranged)
    for (int p = 0; p < nRearrangedParts; ++p) parts.push_back(getPart(v, p, 1));
  if (!useJetSelector) parts.push_back(getSelectionVector(v));
  for (size_t i = 0; i < parts.size(); ++i) {
    // A collector's mean has a usable length only after its first vector, hence the test of
    // count() before the lengths are compared.
    const int expected = collectors[i].mean().length();
    if (collectors[i].count() > 0 && expected != parts[i].length())
      throwText("Part %d has %d values, %d before, in Adaptation::add\n", int(i), parts[i].length(), expected);
  }
  for (size_t i = 0; i < parts.size(); ++i) collectors[i].add(parts[i]);
}

void HgmPyrAdaptation::add(const FaceHGMTemplate* t) { add(t->rawFeatures); }

// Mode 0 copies part p as consecutive values, mode 1 gathers the same positions from every
// standard part. Either way the result is scaled to unit length.
BVector<float> HgmPyrAdaptation::getPart(const BVector<float>& v, int p, int mode) const {
  if (mode == 0) {
    if (p < 0 || p >= nStandardParts) throw "wrong p 1\n";
  } else if (mode == 1) {
    if (p < 0 || p >= nRearrangedParts) throw "wrong p 2\n";
  } else {
    throw "wrong mode\n";
  }
  // A standard part needs the vector only up to its own end, so part 2 of length 100 needs 300
  // values. A rearranged part reads from every standard part and needs them all.
  const int64_t needed = mode == 0 ? int64_t{p + 1} * partLength : int64_t{nStandardParts} * partLength;
  if (v.length() < needed || partLength <= 0) {
    std::cerr << "Wrong parameters in Adaptation::getPart " << v.size() << " " << p << " " << partLength << "\n";
    throw "Wrong parameters in Adaptation::getPart\n";
  }
  BVector<float> part;
  if (mode == 0) {
    part = BVector<float>(v.data() + int64_t{p} * partLength, partLength);
  } else if (levelSizes.empty()) {
    if (p >= partLength) throw "Wrong parameters in Adaptation::getPart\n";
    part = BVector<float>(nStandardParts);
    for (int g = 0; g < nStandardParts; ++g) part.at(g) = v[g * partLength + p];
  } else {
    if (levelStride <= 0) throw "Wrong parameters in Adaptation::getPart\n";
    // With a stride of 10, part 13 is level 1, remainder 3. For level sizes 1, 2, 3, 4 one entry
    // precedes that level, so o is 3 + 10 * 1 = 13 and the two values taken from each standard
    // part are 13 and 23.
    const int level = p / levelStride, r = p % levelStride;
    if (level >= int(levelSizes.size())) throw "wrong p 2\n";
    const int c = levelSizes[level];
    int64_t before = 0;
    for (int l = 0; l < level; ++l) before += levelSizes[l];
    const int64_t o = r + int64_t{levelStride} * before;
    // The last position read must lie inside the standard part; otherwise the values would come
    // from its neighbour or from beyond the vector.
    if (c < 0 || o + int64_t{c - 1} * levelStride >= partLength) throw "Wrong parameters in Adaptation::getPart\n";
    part = BVector<float>(nStandardParts * c);
    for (int g = 0; g < nStandardParts; ++g)
      for (int k = 0; k < c; ++k) part.at(g * c + k) = v[int64_t{g} * partLength + o + int64_t{k} * levelStride];
  }
  const float length = std::sqrt(part * part);
  // An all-zero part stays zero rather than turning into NaN.
  if (length > 0.0f) part.scale(1.0f / length);
  return part;
}

// Training and select() both use this function, so the step and part length must be the same in
// both, or the vector no longer fits the stored means. Division drops an incomplete last step:
// 5600 values at step 3 give 1866.
BVector<float> HgmPyrAdaptation::getSelectionVector(const BVector<float>& v) const {
  const int s = selectionVectorStep;
  if (s > 0) {
    BVector<float> out(v.length() / s);
    for (int i = 0; i < out.length(); ++i) out.at(i) = v[i * s];
    return out;
  }
  const int64_t n = std::min<int64_t>(int64_t{61} * partLength, v.length());
  return BVector<float>(v.data(), int(std::max<int64_t>(n, 0)));
}

// Builds S * E^T from columns low to columns - high - 1 of e. Unscaled, with orthonormal columns,
// this projects onto the kept directions; scaled, it also multiplies each direction by its scale.
BMatrix<float> HgmPyrAdaptation::getMatrix(const BMatrix<float>& e, const BVector<float>& scales, int low, int high,
                                           bool scaled) const {
  const int cols = e.columns();
  if (scales.length() < cols)
    throwText("Only %d scales for %d eigenvectors in Adaptation::getMatrix\n", scales.length(), cols);
  // The search expects ascending scales. For 0.1, 0.5, 1, 50, 200, 300, 400, 500 and high = -100
  // it stops at d = 4, so 4 columns go. With -10 it finds 5, which is held to half the columns,
  // again 4. If fewer than 4 are found, 4 are still dropped.
  if (high < 0) {
    const float t = static_cast<float>(-high);
    int d = 0;
    while (d < cols && !(scales[d] > t)) ++d;
    high = cols - d;
    high = high < 4 ? 4 : std::min(high, cols / 2);
  }
  if (low < 0) throw "Wrong low argument in Adaptation::getMatrix\n";
  const BMatrix<float> kept = e.getColumns(low, cols - high);
  // The scales go into s alone; were kept scaled as well, the product would apply each scale
  // twice.
  BMatrix<float> s = kept;
  if (scaled) {
    float* d = s.data();
    for (int k = 0; k < s.columns(); ++k)
      for (int r = 0; r < s.rows(); ++r) d[r + k * s.rows()] *= scales[low + k];
  }
  return s * kept.transposed();
}

// Results go into set 0, so addEmptyMatrixSet() must run first. Slot nParts - 1 holds the
// selection basis and its mean rather than a matrix.
void HgmPyrAdaptation::storePromats(const BMatrix<float>& e, const BVector<float>& scales, const BVector<float>& mean,
                                    int part, int nParts) {
  if (promats.empty() || part < 0 || part >= int(promats[0].size()))
    throwText("No part %d in the newest matrix set in Adaptation::storePromats\n", part);
  if (part == nParts - 1) {
    if (useJetSelector) return;
    selectionBases[0] = e.getColumns(cutoffLowSelection, cutoffLowSelection + nofVectorsSelection);
    selectionMeans[0] = mean;
    return;
  }
  const bool standard = part < nStandardParts;
  promats[0][part] = getMatrix(e, scales, standard ? cutoffLowStandard : cutoffLowRearranged,
                               standard ? cutoffHighStandard : cutoffHighRearranged, true);
  if (useJetSelector) partSelectors[0][part] = getMatrix(e, scales, cutoffLowSelection, nofVectorsSelection, false);
  partMeans[0][part] = mean;
}

// All five vectors grow together because one set number indexes them all. Inserting at the front
// shifts the older sets by one, so set numbers obtained earlier no longer match.
void HgmPyrAdaptation::addEmptyMatrixSet(int nParts) {
  const size_t n = nParts > 0 ? size_t(nParts) : 0;
  selectionBases.insert(selectionBases.begin(), BMatrix<float>());
  selectionMeans.insert(selectionMeans.begin(), BVector<float>());
  partSelectors.insert(partSelectors.begin(), std::vector<BMatrix<float>>(n));
  partMeans.insert(partMeans.begin(), std::vector<BVector<float>>(n));
  promats.insert(promats.begin(), std::vector<BMatrix<float>>(n));
}

// Uses a singular value decomposition: for a symmetric matrix without negative eigenvalues, such
// as a covariance, the singular values are the eigenvalues and the columns of v the eigenvectors.
// The outputs are assigned at the end, so a failure leaves them as they were.
void ComputeEigen(const BMatrix<float>& cov, BMatrix<float>& eigenvectors, BVector<float>& eigenvalues) {
  if (cov.rows() != cov.columns()) throw "Matrix is not symmetric in ComputeEigen()\n";
  const int n = cov.rows();
  if (n == 0) {
    eigenvectors = BMatrix<float>();
    eigenvalues = BVector<float>();
    return;
  }
  std::vector<double> a(size_t(n) * n), u(size_t(n) * n), v(size_t(n) * n), w(static_cast<size_t>(n));
  for (size_t i = 0; i < a.size(); ++i) a[i] = cov.data()[i];
  namespace ipp = platform::ipp;
  const ipp::IppStatus status = ipp::Svd(ipp::Dense<const double>(a.data(), n, n), ipp::Dense(u.data(), n, n),
                                         w.data(), ipp::Dense(v.data(), n, n), 50);
  if (status != ipp::kOk) {
    std::fprintf(stderr, "Function returns status: %s \n", ipp::StatusText(status));
    // The results of a failed or unfinished decomposition are not used.
    throwText("Decomposition of a %dx%d covariance failed (%s) in ComputeEigen()\n", n, n, ipp::StatusText(status));
  }
  BMatrix<float> e(n, n);
  BVector<float> values(n);
  // v is row-major: its column j is eigenvector j.
  for (int j = 0; j < n; ++j) {
    values.at(j) = static_cast<float>(w[size_t(j)]);
    for (int r = 0; r < n; ++r) e.data()[r + j * n] = static_cast<float>(v[size_t(r) * n + j]);
  }
  eigenvectors = e;
  eigenvalues = values;
}

void HgmPyrAdaptation::compute(const std::string& fileName, bool) {
  HgmPyrAdaptation work = *this;
  const int n = static_cast<int>(collectors.size());
  work.addEmptyMatrixSet(n);
  // The data goes to a temporary name first, so an error halfway never leaves a partial file under
  // the final name.
  const std::string temporary = fileName + ".tmp";
  try {
    {
      BOfStream out(temporary);
      writeInt32(out, 1);
      writeInt32(out, n);
      std::cerr << "Solve eigenvalue problem...\n";
      for (int i = 0; i < n; ++i) {
        // The count in the header still includes this slot. A reader without the jet selector
        // therefore expects one part more than such a file holds.
        if (useJetSelector && i == n - 1) continue;
        BCovarianceMatrix collector = work.collectors[size_t(i)];
        collector.computeCov();
        BMatrix<float> e;
        BVector<float> values;
        ComputeEigen(collector.matrix(), e, values);
        // Descending eigenvalues; among equal ones the larger index first.
        std::vector<int> order(size_t(values.length()));
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
          return values[x] > values[y] || (values[x] == values[y] && x > y);
        });
        const int kept = std::min(values.length(), maxComponentsC);
        BMatrix<float> sorted(e.rows(), kept);
        BVector<float> scales(kept);
        for (int j = 0; j < kept; ++j) {
          sorted.setColumn(j, e.getColumn(order[size_t(j)]));
          // Descending eigenvalues become ascending scales, the order getMatrix() searches in:
          // 0.0001 gives 100. A zero eigenvalue gives an infinite scale, which the high cut-off
          // has to keep out of the matrix.
          scales.at(j) = 1.0f / std::sqrt(values[order[size_t(j)]]);
        }
        work.storePromats(sorted, scales, collector.mean(), i, n);
        writeMatrix(out, work.promats[0][size_t(i)]);
        writeMatrix(out, work.partSelectors[0][size_t(i)]);
        writeVector(out, work.partMeans[0][size_t(i)]);
        work.collectors[size_t(i)].clear();
      }
      std::cerr << "Stored " << n << " matrixes.\n";
      // Flushing before the test brings out late write errors, and the end of the block closes the
      // stream before the rename.
      out.flush();
      if (!out) throwText("Can't write file: %s\n", temporary.c_str());
    }
    std::error_code ec;
    std::filesystem::rename(temporary, fileName, ec);
    if (ec) throwText("Can't rename %s to %s: %s\n", temporary.c_str(), fileName.c_str(), ec.message().c_str());
  } catch (...) {
    std::error_code ignored;
    // The error code overload does not throw, so the exception that led here is the one passed on.
    std::filesystem::remove(temporary, ignored);
    throw;
  }
  // The cleared collectors come along with the new set, so the next training starts from nothing.
  takeSets(work);
  collectors = work.collectors;
}

void HgmPyrAdaptation::takeSets(const HgmPyrAdaptation& other) {
  selectionBases = other.selectionBases;
  selectionMeans = other.selectionMeans;
  partSelectors = other.partSelectors;
  partMeans = other.partMeans;
  promats = other.promats;
}

}  // namespace RD
