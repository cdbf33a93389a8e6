// Projection of graph features into a learned subspace, and, as a second
// independent half, the sfm mapping of each feature through its learned
// distribution into a standard normal score.
// Projection: one L x L matrix per node (versions 1000, 3001, 3003) or one
// N x N matrix per coefficient over all nodes (1001, 3002, 3004), read from
// a projection-matrix file ("PM" 3001..3004, or 1000/1001 without magic) or
// set by a caller. Sfm: parametric (1000, 1002) or histogram (1001, 1003)
// models read from an "SFM" file or set by a caller.
// Errors are kqxcp::Exception (kqxcp::IOException for damaged files); a
// failed read or check leaves the object, the graph and the data unchanged.
// Concurrency: projections write the object's norm buffer, so one object
// projects for one thread at a time; the sfm mapping is const and may run
// from many threads once loaded. Copies are deep.
#pragma once

#include "core/DateTime.h"
#include "core/KQtypes.h"

#include <source_location>
#include <string>
#include <vector>

namespace kqegm {

class MinimalGraph;

class SubspaceTransform {
public:
  SubspaceTransform();
  SubspaceTransform(const SubspaceTransform& otherA);
  SubspaceTransform& operator=(const SubspaceTransform& otherA);
  virtual ~SubspaceTransform();

  // Projection half.
  KQuint32 numNodes() const { return numNodesM; }
  KQuint32 numFrequencies() const { return numFrequenciesM; }
  KQuint32 numOrientations() const { return numOrientationsM; }
  const float* projMatArray() const { return projMatM.empty() ? nullptr : projMatM.data(); }
  KQuint32 version() const { return versionM; }
  KQuint32 ngsv() const { return ngsvM; }
  KQuint32 nssv() const { return nssvM; }
  KQuint32 nTemplatesAtCalcTime() const { return nTemplatesM; }
  KQuint32 algorithm() const { return algorithmM; }
  virtual const kqutl::DateTime& dateTime() const { return dateTimeM; }

  void readProjMat(std::string fileNameA);
  // Version 3003 (per-node forms) or 3004 (rearranged forms).
  void writeProjMat(std::string fileNameA) const;
  // N x L x L values, version 3001.
  void setProjMat(const float* mA, unsigned numNodesA, unsigned numOrientationsA, unsigned numFrequenciesA,
                  KQuint32 algorithmA, unsigned ngsvA, unsigned nssvA, unsigned nTemplatesA);
  void setProjMat(const double* mA, unsigned numNodesA, unsigned numOrientationsA, unsigned numFrequenciesA,
                  KQuint32 algorithmA, unsigned ngsvA, unsigned nssvA, unsigned nTemplatesA);
  // L x N x N values, version 3002.
  void setProjMatForRearrangedFeatures(const float* mA, unsigned numNodesA, unsigned numOrientationsA,
                                       unsigned numFrequenciesA, KQuint32 algorithmA, unsigned ngsvA, unsigned nssvA,
                                       unsigned nTemplatesA);
  void setProjMatForRearrangedFeatures(const double* mA, unsigned numNodesA, unsigned numOrientationsA,
                                       unsigned numFrequenciesA, KQuint32 algorithmA, unsigned ngsvA, unsigned nssvA,
                                       unsigned nTemplatesA);

  // Replaces the features of a float graph by their projection (feature
  // type 0, transformed); weights: none, or one per node (per-node form) or
  // per coefficient (rearranged form). A transformed graph is left alone.
  void transformGraph(MinimalGraph& graphA, const std::vector<float>& weightsA);
  // N x L floats (lengthA bytes) in place.
  void transformFeatures(unsigned char* dataA, unsigned lengthA, const std::vector<float>& weightsA);
  // One node's L values with its matrix; per-node forms only.
  void transformNodeFeatureVec(const float* inA, float* outA, unsigned nodeIndexA);

  // Sfm half.
  KQuint32 sfmVersion() const { return sfmVersionM; }
  const kqutl::DateTime& sfmDateTime() const { return sfmDateTimeM; }
  KQuint32 sfmNumNodes() const { return sfmNumNodesM; }
  KQuint32 sfmNumOrientations() const { return sfmNumOrientationsM; }
  KQuint32 sfmNumFrequencies() const { return sfmNumFrequenciesM; }
  KQuint32 sfmAlgorithm() const { return sfmAlgorithmM; }
  KQuint32 nSfmBins() const { return nSfmBinsM; }
  KQuint32 nTemplatesSfm() const { return nTemplatesSfmM; }
  KQuint32 nSfmFeatures() const { return nSfmFeaturesM; }
  float* thetaPtr() { return thetaM.empty() ? nullptr : thetaM.data(); }
  float* r0Ptr() { return r0M.empty() ? nullptr : r0M.data(); }

  // n must equal the product of the dimensions; 1001/1003 files need bins.
  void readSfmMat(std::string fileNameA);
  // Version 1002 (mapped as the parametric model).
  void setSfmMat(const float* thetaA, const float* r0A, unsigned numNodesA, unsigned numOrientationsA,
                 unsigned numFrequenciesA, KQuint32 algorithmA, unsigned nTemplatesA, unsigned nBinsA,
                 const double* binTableA, const double* lowerA, const double* upperA);
  void sfmTransformFeatures(unsigned char* dataA, unsigned lengthA) const;
  void sfmTransformGraph(MinimalGraph& graphA) const;

  // Entry k: the standard normal z with P(Z > z) = k / 9999 (six decimals).
  static const double* gaussCvfTable();
  // The upper-tail quantile of p, interpolated in the table; NaN for NaN.
  static double sfmGaussCvf(double pA);
  static double sfmErf(double xA);

protected:
  void normalizeVectorPerLevel(float* featuresA, unsigned nodeStrideA) const;
  void normalizeNodeVectorPerLevel(const float* inA, float* outA) const;
  // Projects features at node stride S into outA (N x L floats).
  void transformFeature(float* inA, unsigned nodeStrideA, float* outA, const std::vector<float>& weightsA);
  void transformRearrangedFeatures(float* inA, unsigned nodeStrideA, float* outA,
                                   const std::vector<float>& weightsA);
  void sfmTransformFeature(const float* inA, unsigned nodeStrideA, float* outA) const;
  // P of feature iA's model at xA.
  double sfmProbability(double xA, std::size_t featureA) const;

private:
  KQuint32 featureLength() const { return numFrequenciesM * numOrientationsM; }
  bool perNodeForm() const;
  bool rearrangedForm() const;
  // The projection of S-strided features, checked for matrices and weights;
  // failures name the caller.
  std::vector<float> project(float* inA, unsigned nodeStrideA, const std::vector<float>& weightsA,
                             std::source_location whereA = std::source_location::current());
  void scaleBlocks(float* outA, std::size_t blocksA, std::size_t lengthA, const std::vector<float>& weightsA);
  void setProjection(std::vector<float> mA, unsigned numNodesA, unsigned numOrientationsA, unsigned numFrequenciesA,
                     KQuint32 algorithmA, unsigned ngsvA, unsigned nssvA, unsigned nTemplatesA, KQuint32 versionA);
  void checkSfmMapping(std::source_location whereA = std::source_location::current()) const;
  void computeNormalizers();

  KQuint32 numNodesM = 0;
  KQuint32 numFrequenciesM = 0;
  KQuint32 numOrientationsM = 0;
  std::vector<float> projMatM;
  std::vector<float> normBufferM;
  KQuint32 versionM = 0;
  KQuint32 ngsvM = 0;
  KQuint32 nssvM = 0;
  KQuint32 nTemplatesM = 0;
  KQuint32 algorithmM = 255;
  kqutl::DateTime dateTimeM;

  KQuint32 sfmVersionM = 0;
  kqutl::DateTime sfmDateTimeM;
  KQuint32 sfmNumNodesM = 0;
  KQuint32 sfmNumOrientationsM = 0;
  KQuint32 sfmNumFrequenciesM = 0;
  KQuint32 sfmAlgorithmM = 255;
  KQuint32 nSfmBinsM = 0;
  KQuint32 nTemplatesSfmM = 0;
  KQuint32 nSfmFeaturesM = 0;
  std::vector<double> lowerM;
  std::vector<double> upperM;
  std::vector<double> binTableM;
  std::vector<double> binDensityM;
  std::vector<float> thetaM;
  std::vector<float> r0M;
  std::vector<double> normalizerM;
};

}  // namespace kqegm
