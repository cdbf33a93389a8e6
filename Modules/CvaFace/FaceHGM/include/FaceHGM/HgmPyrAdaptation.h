// Learns and applies the projection matrices ("promats") of the HGM engine.
// A raw jet vector is cut into standard parts (one per node) and rearranged
// parts (one direction of one pyramid level across all nodes); per part the
// class collects training vectors and turns their eigen-directions into a
// whitening matrix. Several matrix sets may be loaded; a selector picks the
// set that fits a face best.
//
// Errors are thrown as C strings ending in a line feed. Readers check every
// count against the bytes left and change nothing when a file is damaged.
// Concurrency: after loading, select, select2, adapt and
// getSelectorStatistic may run on several threads at once (the selection
// statistics are kept under a lock of the object); loading and training need
// sole use.
#pragma once

#include "rd/BMatrix.h"
#include "rd/BVector.h"

#include <mutex>
#include <string>
#include <vector>

namespace RD {

class BCmdLine;
class FaceHGMTemplate;

class HgmPyrAdaptation {
 public:
  HgmPyrAdaptation() = default;
  HgmPyrAdaptation(const BCmdLine& cmd, int nParts, int partLen);

  // Engine defaults: rearranged parts on, jet selector on, promat type 1.
  void init(int nParts, int partLen);
  // Training-tool settings from the command line (rearranged parts off).
  void init(const BCmdLine& cmd, int nParts, int partLen);
  void clear() {}

  void add(const BVector<float>& v);
  void add(const FaceHGMTemplate* t);
  // Computes every part's matrices into a new set 0 and writes the promat
  // file. The file appears complete or not at all (written under a temporary
  // name, then renamed); on failure nothing in the object changes. The bool
  // has no effect.
  void compute(const std::string& fileName, bool unused = false);

  BVector<float> getPart(const BVector<float>& v, int p, int mode) const;
  BVector<float> getSelectionVector(const BVector<float>& v) const;
  BMatrix<float> getMatrix(const BMatrix<float>& eigenvectors, const BVector<float>& scales, int low, int high,
                           bool scaled) const;
  void storePromats(const BMatrix<float>& eigenvectors, const BVector<float>& scales, const BVector<float>& mean,
                    int part, int nParts);
  void addEmptyMatrixSet(int nParts);

  // Loads a promat or eigen-data file as a new set 0.
  void read(const std::string& fileName);
  // Loads every accepted file of a folder, names in case-insensitive order.
  void readAll(const std::string& folder);

  int select(const BVector<float>& v);
  BVector<int> select2(const BVector<float>& v);
  // Percent per set since the last call (all 0 when nothing was counted).
  BVector<int> getSelectorStatistic();
  BVector<float> getOnePart(const BVector<float>& v, const BVector<int>& choices, int count, int mode) const;
  BVector<float> adapt(const BVector<float>& v);

  int setCount() const { return static_cast<int>(promats.size()); }
  BVector<float> lastDistances() const;

  std::vector<BCovarianceMatrix> collectors;
  std::vector<BMatrix<float>> selectionBases;
  std::vector<BVector<float>> selectionMeans;
  std::vector<std::vector<BMatrix<float>>> partSelectors;
  std::vector<std::vector<BVector<float>>> partMeans;
  std::vector<std::vector<BMatrix<float>>> promats;
  int nStandardParts = 0;
  int partLength = 0;
  int nRearrangedParts = 0;
  std::vector<int> levelSizes;
  int levelStride = 0;
  int cutoffLowStandard = 0;
  int cutoffHighStandard = 0;
  int cutoffLowRearranged = 0;
  int cutoffHighRearranged = 0;
  int cutoffLowSelection = 0;
  int nofVectorsSelection = 0;
  int selectionVectorStep = 0;
  bool useRearranged = false;
  bool useJetSelector = false;
  int promatType = 0;
  std::string selectorReject;

 private:
  // A copy gets a lock of its own.
  struct StatisticsLock {
    StatisticsLock() = default;
    StatisticsLock(const StatisticsLock&) {}
    StatisticsLock& operator=(const StatisticsLock&) { return *this; }
    std::mutex mutex;
  };

  void count(int chosen, const BVector<float>& distances);
  void takeSets(const HgmPyrAdaptation& other);
  void readPromatSets(const std::vector<unsigned char>& bytes, const std::string& fileName);

  BVector<int> selectorStatistic;
  BVector<float> selectorDistances;
  StatisticsLock statisticsLock;
};

// Eigenvectors (columns) and eigenvalues of a symmetric matrix, descending.
// Throws when the matrix is not square or the decomposition fails.
void ComputeEigen(const BMatrix<float>& cov, BMatrix<float>& eigenvectors, BVector<float>& eigenvalues);

}  // namespace RD
