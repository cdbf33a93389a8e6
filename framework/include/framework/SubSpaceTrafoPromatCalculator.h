// Turns a population of face templates (raw float graphs of 169 nodes x 4
// frequencies x 12 orientations) into the face module's subspace data:
// whitening projection matrices per node or per feature ("PM" 3003/3004),
// face-classifier projections (2000), SFM feature models ("SFM" 1002) and
// the PSM selector matrix ("PSM" 1001). Templates are collected one at a
// time; a calculate operation solves and writes one file.
// Errors are kqxcp::Exception; a failed operation keeps what it changed
// before the failure. One calculator serves one thread; separate
// calculators share nothing.
#pragma once

#include "framework/Types.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kqegm {
class MinimalGraph;
}

namespace wtidy {

class SubSpaceTrafoPromatCalculator {
public:
  enum CalculationMode : int {
    folderStandardC = 0,     // graph files of a folder, per node
    folderRearrangedC = 1,   // graph files of a folder, per feature
    covStandardC = 2,        // accumulated sums, per node
    covRearrangedC = 3,      // accumulated sums, per feature
    covBothC = 4,            // 2 and 3
    faceClassifierC = 5,     // rearranged sums without per-level normalisation
    sfmC = 6,                // SFM models
    psmC = 7,                // PSM selector matrix
  };

  // The geometry of raw templates: 169 nodes, 4 frequencies, 12 orientations.
  static constexpr unsigned rawNodesC = 169;
  static constexpr unsigned rawFrequenciesC = 4;
  static constexpr unsigned rawOrientationsC = 12;
  static constexpr unsigned rawBytesC = rawNodesC * rawFrequenciesC * rawOrientationsC * 4;

  SubSpaceTrafoPromatCalculator();
  // Copies counts, settings, flags and arrays; the promat file name starts empty.
  SubSpaceTrafoPromatCalculator(const SubSpaceTrafoPromatCalculator& otherA);
  SubSpaceTrafoPromatCalculator& operator=(const SubSpaceTrafoPromatCalculator& otherA);
  ~SubSpaceTrafoPromatCalculator();

  void setCalculationMode(CalculationMode modeA, unsigned ngsvA, unsigned nssvA, float eigenValueThresholdA,
                          unsigned nSfmBinsA, unsigned nPsmNodesA, unsigned nPsmEigenVecsA,
                          unsigned maxPsmTemplatesA);
  // Releases the arrays; geometry, counts, flags, mode, bins and PSM sizes
  // become 0. ngsv, nssv, threshold, algorithm and promat file name stay.
  void reset();

  unsigned nNodes() const { return nNodesM; }
  unsigned nFrequencies() const { return nFrequenciesM; }
  unsigned nOrientations() const { return nOrientationsM; }
  unsigned ngsv() const { return ngsvM; }
  unsigned nssv() const { return nssvM; }
  unsigned nTemplatesAtCalcTime() const { return std::max(nTemplatesStdM, nTemplatesRearrM); }
  KQint64 algorithm() const { return algorithmM; }
  void setAlgorithm(Algorithm algorithmA) { algorithmM = static_cast<KQint32>(algorithmA); }
  void setFolderOfTemplates(const std::string& folderA) { folderOfTemplatesM = folderA; }
  void setFilenamePromats(const std::string& fileNameA) { filenamePromatsM = fileNameA; }
  CalculationMode calculationMode() const { return calculationModeM; }
  unsigned nSfmSamples() const { return nSfmSamplesM; }
  unsigned nPsmTemplates() const { return nPsmTemplatesM; }

  // Collecting one raw template (sizeA must be rawBytesC) or one float
  // graph (geometry from the first graph; later graphs must match it).
  void updateCovarianceMatrices(const unsigned char* dataA, unsigned sizeA);
  void updateCovarianceMatrices(const kqegm::MinimalGraph& graphA);
  void updateSfmMinMax(const unsigned char* dataA, unsigned sizeA);
  void updateSfmMinMax(const kqegm::MinimalGraph& graphA);
  void updateSfmHistograms(const unsigned char* dataA, unsigned sizeA);
  void updateSfmHistograms(const kqegm::MinimalGraph& graphA);
  void updatePsmFeatureMatrix(const unsigned char* dataA, unsigned sizeA);
  void updatePsmFeatureMatrix(const kqegm::MinimalGraph& graphA);

  // Removes another calculator's templates from this one's sums (same mode,
  // feature size and node count; no more templates than this one holds).
  void adaptCovMats(const SubSpaceTrafoPromatCalculator& otherA);
  void adaptCovMats(const std::vector<const kqegm::MinimalGraph*>& graphsA);
  void buildCovarianceMatrices(const std::string&) {}

  // Calculating; an empty file name writes no file (except the face
  // classifier, whose file is always written).
  void calculatePromatsFromCovarianceMatrices(const std::string& fileNameA);
  void calculatePromatsFromCovarianceMatricesRearrangedFeatures(const std::string& fileNameA);
  // REQUIRES: nComponentsA <= nNodes (refused otherwise).
  void calculateFaceClassifierPromats(const std::string& fileNameA, unsigned nComponentsA);
  // Prints "fitnessSum: " and the sum of the fits to standard output.
  void calculateSfmHistograms(const std::string& fileNameA);
  // REQUIRES: nPsmEigenVecs <= filled rows (refused otherwise).
  void calculatePromatSelectorMat(const std::string& fileNameA);
  // Reads the face template of the given algorithm of sample 0 from each of
  // the first min(maxTemplatesA, files) identity-record files.
  void calculatePromatSelectorMat(const std::vector<std::string>& filesA, Algorithm algorithmA,
                                  const std::string& fileNameA, unsigned nPsmNodesA, unsigned nPsmEigenVecsA,
                                  unsigned maxTemplatesA);
  // The same for folderA's *.gra and *.tpl files.
  void calculatePromatSelectorMat(const std::string& folderA, Algorithm algorithmA, const std::string& fileNameA,
                                  unsigned nPsmNodesA, unsigned nPsmEigenVecsA, unsigned maxTemplatesA);
  // Resets, then dispatches by mode; 4 writes fileNameA + ".pmt" and
  // fileNameA + "r.pmt". Modes 2 to 5 find no sums after the reset.
  void calculatePromats(const std::string& folderA, const std::string& fileNameA, unsigned modeA, unsigned ngsvA,
                        unsigned nssvA, unsigned nComponentsA, float eigenValueThresholdA);
  void calculatePromats(const std::string& folderA, const std::string& fileNameA, bool fromCovarianceA,
                        bool rearrangedA, unsigned ngsvA, unsigned nssvA, float eigenValueThresholdA);

  const std::vector<double>& finalProMat() const;
  const std::vector<double>& finalProMatRearrangedFeatures() const;
  const std::vector<double>& psmSelectorMat() const { return psmSelectorMatM; }
  const std::vector<float>& sfmTheta() const { return sfmThetaM; }
  const std::vector<float>& sfmR0() const { return sfmR0M; }
  const std::vector<double>& sfmHistograms() const { return sfmHistogramsM; }
  const std::vector<double>& sfmBinCenters() const { return sfmBinCentersM; }

  // The SFM model density with t = |theta|, r = |r0|.
  static double sfmFunctionF(double xA, double thetaA, double r0A);
  static double sfmErf(double xA);
  // The fit's cost over nSfmBins bins: squared error, or 1000 when the
  // model's mass on the bins is below 0.98.
  double sfmFitness(double thetaA, double r0A, const double* binCentersA, const double* histogramA) const;
  double sfmFitness(const std::vector<double>& parametersA, const double* binCentersA,
                    const double* histogramA) const;
  // One search step on theta (r0 fixed to otherA), or on r0.
  void sfmImproveTheta(double& loA, double& midA, double& hiA, double& bestFitnessA, double otherA,
                       const double* binCentersA, const double* histogramA) const;
  void sfmImproveR0(double& loA, double& midA, double& hiA, double& bestFitnessA, double otherA,
                    const double* binCentersA, const double* histogramA) const;
  // The most iterations any feature of the last fit took (at most 81).
  unsigned mostSfmIterations() const { return mostSfmIterationsM; }

  // Text dumps; widthA must be at least 1.
  static void writeMatrixToFile(const double* matrixA, unsigned widthA, unsigned heightA,
                                const std::string& fileNameA);
  static void writePromatToFile(const double* matrixA, unsigned widthA, unsigned heightA,
                                const std::string& fileNameA);

  // Per-level normalisation of nodeCountA nodes strideA values apart.
  static void normalizeTemplateFeatureVectorPerLevel(float* valuesA, unsigned nodeCountA, unsigned levelsA,
                                                     unsigned valuesPerLevelA, unsigned strideA);

protected:
  void updateCovarianceMatricesStandardFeatures(const float* valuesA);
  void updateCovarianceMatricesRearrangedFeatures(const float* valuesA, bool perLevelA);
  void writeProjMat(const std::string& fileNameA) const;
  void writeProjMatRearrangedFeatures(const std::string& fileNameA) const;
  void writeFaceClassifierProjMats(const std::string& fileNameA, unsigned nComponentsA) const;
  void writeSelectorMat(const std::string& fileNameA) const;
  void writeSfmMat(const std::string& fileNameA) const;
  void calculatePromatsFromFolder(bool rearrangedA);
  static void fillFileList(std::vector<std::string>& listA, const std::string& patternA);

private:
  void setRawGeometry();
  void takeFolderGeometry(const kqegm::MinimalGraph& graphA, bool firstA, const std::string& fileA,
                          const std::string& prefixA, const char* functionA);
  std::vector<float> folderFeatureVector(const kqegm::MinimalGraph& graphA, bool rearrangedA) const;
  std::vector<double> folderBlockRows(const std::vector<std::vector<float>>& valuesA, unsigned blockA,
                                      bool rearrangedA) const;
  void folderBlockProjection(const std::vector<double>& aA, unsigned countA, bool rearrangedA, double* blockA,
                             const char* functionA) const;
  // The graph's float values after the checks; firstA takes its geometry.
  const float* graphValues(const kqegm::MinimalGraph& graphA, bool firstA, const std::string& prefixA,
                           const char* functionA);
  void startStandardSums();
  void startRearrangedSums();
  void sfmSetUp();
  void checkSfmBins() const;
  void checkFinite(const float* valuesA, const char* functionA) const;
  void sfmMinMax(const float* valuesA, const char* functionA);
  void sfmCount(const float* valuesA, const char* functionA);
  void psmRow(const float* valuesA);
  void checkRawSize(unsigned sizeA, const char* functionA, const char* revisionA) const;
  void whiten(double* matrixA, unsigned sizeA, const char* functionA) const;
  void improve(bool thetaA, double& loA, double& midA, double& hiA, double& bestFitnessA, double otherA,
               const double* binCentersA, const double* histogramA) const;
  unsigned sfmBin(unsigned featureA, float valueA) const;

  unsigned nNodesM = 0;
  unsigned nFrequenciesM = 0;
  unsigned nOrientationsM = 0;
  unsigned nTemplatesStdM = 0;
  unsigned nTemplatesRearrM = 0;
  unsigned featureSizeM = 0;
  unsigned nodeStrideM = 0;
  KQint32 algorithmM = 255;
  bool covStdPresentM = false;
  bool covRearrPresentM = false;
  std::string folderOfTemplatesM;
  std::string filenamePromatsM;
  std::vector<double> promatStdM;
  std::vector<double> promatRearrM;
  std::vector<double> covStdM;
  bool promatStdDoneM = false;
  std::vector<double> covRearrM;
  bool promatRearrDoneM = false;
  bool covRearrAveragedM = false;  // the rearranged sums were divided by their count
  std::vector<double> psmSelectorMatM;
  unsigned nPsmEigenVecsM = 0;
  unsigned psmFeatureLengthM = 0;
  unsigned nPsmNodesM = 0;
  unsigned maxPsmTemplatesM = 0;
  std::vector<double> psmFeatureMatrixM;
  unsigned nPsmTemplatesM = 0;
  bool psmInitializedM = false;
  unsigned ngsvM = 0;
  unsigned nssvM = 0;
  float eigenValueThresholdM = 1e-6f;
  CalculationMode calculationModeM = folderStandardC;

  unsigned nFeaturesM = 0;
  unsigned nSfmBinsM = 300;
  unsigned nSfmSamplesM = 0;
  bool sfmInitializedM = false;
  std::vector<double> sfmMinM;
  std::vector<double> sfmMaxM;
  std::vector<double> sfmHistogramsM;
  std::vector<double> sfmBinCentersM;
  std::vector<float> sfmThetaM;
  std::vector<float> sfmR0M;
  unsigned mostSfmIterationsM = 0;
};

}  // namespace wtidy
