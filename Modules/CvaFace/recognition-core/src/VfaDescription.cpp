#include "recognition/VfaDescription.h"

#include "rd/BError.h"
#include "recognition/ProbeImage.h"
#include "recognition/RecognitionWorkerPool.h"

#include <fstream>
#include <memory>
#include <mutex>
#include <tuple>

namespace RD {

namespace {

int64_t fileLength(std::ifstream& in) {
  in.seekg(0, std::ios::end);
  const auto end = static_cast<int64_t>(in.tellg());
  in.seekg(0);
  return end;
}

int32_t readBasisCount(std::istream& in, int64_t& left, const std::string& path) {
  int32_t n = 0;
  if (left < 4) throwText("Basis file %s ends before its count\n", path.c_str());
  readExactly(in, &n, 4, "basis count");
  left -= 4;
  // Every entry takes at least 4 bytes.
  if (n < 0 || int64_t{n} * 4 > left)
    throwText("Basis file %s: count %d does not fit its %lld bytes\n", path.c_str(), n, static_cast<long long>(left));
  return n;
}

struct LfaJob {
  std::mutex lock;
  std::vector<CProbeImage> probes;
  BVector<float> result;
  const std::vector<CFeatureSet>* basis = nullptr;
  int patchCount = 0;
  int basisCount = 0;
};

void compareWithBasis(WorkerSlot& slot) {
  auto& job = *static_cast<LfaJob*>(slot.userData);
  CProbeImage& probe = job.probes[static_cast<size_t>(slot.index)];
  std::vector<float> scores;
  for (int e = slot.index; e < job.basisCount; e += slot.pool->threadCount()) {
    probe.compare((*job.basis)[static_cast<size_t>(e)], scores);
    if (static_cast<int>(scores.size()) != job.patchCount)
      throwText("Basis set %d gave %d patch scores, %d expected\n", e, static_cast<int>(scores.size()),
                job.patchCount);
    std::lock_guard<std::mutex> hold(job.lock);
    std::copy(scores.begin(), scores.end(), job.result.data() + int64_t{job.patchCount} * e);
  }
}

}  // namespace

CVfaDescription::CVfaDescription(const std::string& dataPath) {
  // Not looked at, as callers expect: a file that does not open leaves the lists empty.
  std::ignore = readSubspaceData(dataPath, 2);
}

std::string CVfaDescription::readSubspaceData(const std::string& path, int pairCount) {
  return RD::readSubspaceData(path, pairCount, lfaMeans, lfaMatrices);
}

bool CVfaDescription::setSubspace(const SubspaceMeans& means, const SubspaceMatrices& matrices) {
  lfaMeans = means;
  lfaMatrices = matrices;
  return true;
}

BVector<signed char> CVfaDescription::project(const BVector<float>& v, float x, bool pack, int sizeLimit) const {
  return projectSegments(v, x, lfaMatrices, lfaMeans, pack, sizeLimit);
}

std::string CVfaDescription::readLfaVfaData(const std::string& subspacePath, const std::string& basisPath,
                                            int blockCount) {
  std::ifstream subspace(subspacePath, std::ios::binary);
  if (!subspace) return "Can't open LFA-VFA Subspace data file for reading : " + subspacePath;
  subspace.close();
  // The reader's one error is a file that does not open; it opened just above.
  std::ignore = RD::readSubspaceData(subspacePath, blockCount, lfaMeans, lfaMatrices);
  initLfaVfa();
  patchCount = numPatches();
  std::ifstream in(basisPath, std::ios::binary);
  if (!in) return "Can't open LFA-VFA Basis data file for reading : " + basisPath;
  int64_t left = fileLength(in);
  const int32_t n = readBasisCount(in, left, basisPath);
  std::vector<CFeatureSet> sets;
  sets.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) sets.emplace_back(in, left, this, false);
  lfaBasisSets.swap(sets);
  lfaBasisCount = n;
  return {};
}

std::string CVfaDescription::readHgmVfaData(const std::string& subspacePath, const std::string& basisPath,
                                            bool variant, int paramA, int paramB, int nodeCount, bool rearranged) {
  hgmNodeCount = nodeCount;
  hgmParamA = paramA;
  hgmParamB = paramB;
  hgmRearranged = rearranged;
  hgmVariantFlag = variant;
  std::ifstream subspace(subspacePath, std::ios::binary);
  if (!subspace) return "Can't open HGM-VFA Subspace data file for reading : " + subspacePath;
  subspace.close();
  // The reader's one error is a file that does not open; it opened just above.
  std::ignore = RD::readSubspaceData(subspacePath, 1, hgmMeans, hgmMatrices);
  hgmSegmentCount = rearranged ? paramA * paramB : nodeCount;
  std::ifstream in(basisPath, std::ios::binary);
  if (!in) return "Can't open HGM-VFA Basis data file for reading : " + basisPath;
  int64_t left = fileLength(in);
  const int32_t m = readBasisCount(in, left, basisPath);
  std::vector<BVector<float>> vectors;
  vectors.reserve(static_cast<size_t>(m));
  for (int32_t i = 0; i < m; ++i) {
    int32_t length = 0;
    if (left < 4) throwText("Basis file %s ends before vector %d\n", basisPath.c_str(), i);
    readExactly(in, &length, 4, "basis vector length");
    left -= 4;
    if (length < 0 || int64_t{length} * 4 > left)
      throwText("Basis file %s: vector %d of %d floats does not fit its %lld bytes\n", basisPath.c_str(), i, length,
                static_cast<long long>(left));
    vectors.push_back(readElements<float>(in, length, "basis vector"));
    left -= int64_t{length} * 4;
  }
  hgmBasisVectors.swap(vectors);
  hgmBasisCount = m;
  return {};
}

std::string CVfaDescription::init(const std::string& lfaSubspacePath, const std::string& lfaBasisPath,
                                  const std::string& hgmSubspacePath, const std::string& hgmBasisPath, bool variant,
                                  int paramA, int paramB, int nodeCount, bool rearranged) {
  std::string error = readLfaVfaData(lfaSubspacePath, lfaBasisPath, 1);
  if (!error.empty()) return error;
  return readHgmVfaData(hgmSubspacePath, hgmBasisPath, variant, paramA, paramB, nodeCount, rearranged);
}

BVector<signed char> CVfaDescription::lfaPart(const BImage<uchar>& image, const BFaceLocation& eyes, int threads,
                                              float x) const {
  const int workers = threads > 0 ? threads : 1;
  LfaJob job;
  job.result = BVector<float>(patchCount * lfaBasisCount);
  job.result.fill(0.0f);
  job.basis = &lfaBasisSets;
  job.patchCount = patchCount;
  job.basisCount = static_cast<int>(lfaBasisSets.size());
  job.probes.emplace_back(image, eyes, this, 0);
  for (int w = 1; w < workers; ++w) job.probes.push_back(job.probes.front());
  {
    RecognitionWorkerPool pool(workers, &job);
    // Always true: a worker's failure arrives as its exception.
    std::ignore = pool.runOnAll(compareWithBasis);
  }
  return project(job.result, x, false, 0);
}

void CVfaDescription::segmentCorrelations(const BVector<float>& basis, const BVector<float>& half,
                                          BVector<float>& out) const {
  const int length = segmentLength();
  out = BVector<float>(hgmSegmentCount);
  for (int k = 0; k < hgmSegmentCount; ++k)
    out.at(k) = normalizedCorrelation(basis.get(k * length, length), half.get(k * length, length));
}

BVector<signed char> CVfaDescription::hgmPart(const BVector<float>& v, float x) const {
  const int n = v.length() / 2;
  const BVector<float> half = hgmRearranged ? v.get(n, n) : v.get(0, n);
  BVector<float> all(hgmBasisCount * hgmSegmentCount);
  BVector<float> r;
  for (int i = 0; i < hgmBasisCount; ++i) {
    segmentCorrelations(hgmBasisVectors[static_cast<size_t>(i)], half, r);
    all.set(hgmSegmentCount * i, r);
  }
  return projectSegments(all, x, hgmMatrices, hgmMeans, false, 0);
}

BVector<signed char> CVfaDescription::createFeatureVector(const BImage<uchar>& image, const BFaceLocation& eyes,
                                                          const BVector<float>& v, int threads, float x) const {
  return lfaPart(image, eyes, threads, x).append(hgmPart(v, x));
}

int CVfaDescription::templateLength() const {
  int total = 0;
  for (const auto& m : lfaMatrices) total += m.height();
  for (const auto& m : hgmMatrices) total += m.height();
  return total;
}

}  // namespace RD
