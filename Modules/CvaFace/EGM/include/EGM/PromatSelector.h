// Several sets of projection matrices, one per class of faces: a selector
// matrix (PSM file), a standard projection, optionally a projection of
// rearranged features, an sfm mapping and a normalisation vector (PMN
// file). Chooses the set that fits a graph best (smallest reconstruction
// error in the set's selector subspace) or whose selector value is nearest,
// and transforms graphs or feature buffers with it.
// Errors are kqxcp::Exception. Not safe for concurrent use: selections share
// the work buffers. Not copyable.
#pragma once

#include "EGM/MinimalGraph.h"
#include "core/DateTime.h"
#include "core/KQtypes.h"

#include <memory>
#include <source_location>
#include <string>
#include <vector>

namespace kqegm {

class SubspaceTransform;

class PromatSelector {
public:
  struct PsmStruct {
    KQuint32 nBasisVectors = 0;
    KQuint32 nNodes = 0;
    KQuint32 nFrequencies = 0;
    KQuint32 nOrientations = 0;
    KQuint32 nFeatures = 0;
    KQuint32 nPsmNodes = 0;
    KQuint32 nTemplates = 0;
    KQuint32 version = 0;
    kqutl::DateTime dateTime;
    double parameter = 0;
    KQuint16 flags = 0;
    std::vector<float> matrix;   // nBasisVectors rows of nFeatures
    std::vector<float> matrixT;  // nFeatures rows of nBasisVectors
  };
  struct PmnStruct {
    std::vector<float> data;
    KQuint32 version = 0;
    KQuint32 nValues() const { return static_cast<KQuint32>(data.size()); }
  };

  PromatSelector();
  ~PromatSelector();
  PromatSelector(const PromatSelector&) = delete;
  PromatSelector& operator=(const PromatSelector&) = delete;

  // One set; an empty name skips that part. What loaded before an error
  // stays.
  void addPromat(const std::string& psmFileA, const std::string& stdFileA, const std::string& rearrFileA,
                 const std::string& sfmFileA, const std::string& pmnFileA);
  void addPromat(float selectorValueA, const std::string& psmFileA, const std::string& stdFileA,
                 const std::string& rearrFileA, const std::string& sfmFileA, const std::string& pmnFileA);
  void setStdNodeWeights(const std::vector<float>& weightsA);
  void setRearrNodeWeights(const std::vector<float>& weightsA);

  KQuint32 selectPromat(float valueA) const;
  KQuint32 selectPromat(const unsigned char* featuresA, KQuint32 lengthA);
  KQuint32 selectPromat(const MinimalGraph& graphA);
  void selectPromatAndTransformStdGraph(MinimalGraph& graphA);
  void selectPromatAndTransformRearrGraph(MinimalGraph& graphA);
  // New graphs and buffers belong to the caller.
  std::unique_ptr<MinimalGraph> createTransformedGraph(KQuint32 indexA, const MinimalGraph& graphA, DataType typeA);
  std::unique_ptr<MinimalGraph> selectPromatAndCreateTransformedGraph(const MinimalGraph& graphA, DataType typeA);
  std::unique_ptr<MinimalGraph> selectPromatAndCreateTransformedGraph(float valueA, const MinimalGraph& graphA,
                                                                      DataType typeA);
  // outA: new[] bytes the caller deletes with delete[].
  void createTransformedFeatures(KQuint32 indexA, const unsigned char* featuresA, KQuint32 lengthA, DataType typeA,
                                 unsigned char*& outA, KQuint32& outLengthA);
  void selectPromatAndCreateTransformedFeatures(const unsigned char* featuresA, KQuint32 lengthA, DataType typeA,
                                                unsigned char*& outA, KQuint32& outLengthA);

  bool useSfm() const { return useSfmM; }
  static double sfmErf(double xA);
  static double sfmFunctionF(double xA, double aA, double bA);
  const PsmStruct* selectorMatrix(KQuint32 indexA) const { return &selectorMatricesM.at(indexA); }
  KQuint32 nSelectorMatrices() const { return static_cast<KQuint32>(selectorMatricesM.size()); }
  KQuint32 nStdPromats() const { return static_cast<KQuint32>(stdPromatsM.size()); }

private:
  PsmStruct readPsm(const std::string& fileA) const;
  PmnStruct readPmn(const std::string& fileA) const;
  void checkConsistency() const;
  // The set an index names; kqxcp::Exception when no set has it.
  // Failures name the caller.
  void checkIndex(KQuint32 indexA, std::source_location whereA = std::source_location::current()) const;
  KQuint32 selectByReconstruction(const float* featuresA, unsigned sourceStrideA);
  void storeNormalisation(MinimalGraph& graphA) const;

  std::vector<float> selectorValuesM;
  std::vector<PsmStruct> selectorMatricesM;
  std::vector<std::unique_ptr<SubspaceTransform>> stdPromatsM;
  std::vector<std::unique_ptr<SubspaceTransform>> rearrPromatsM;
  std::vector<std::unique_ptr<SubspaceTransform>> sfmMatsM;
  std::vector<std::unique_ptr<PmnStruct>> pmnMatsM;
  std::vector<float> stdNodeWeightsM;
  std::vector<float> rearrNodeWeightsM;
  bool useSfmM = false;
  bool dimensionsSetM = false;
  bool rearrLoadedM = false;
  bool pmnLoadedM = false;
  KQuint32 nNodesM = 0;
  KQuint32 nFrequenciesM = 0;
  KQuint32 nOrientationsM = 0;
  KQuint32 nFeaturesM = 0;
  KQuint32 nBasisVectorsM = 0;
  KQuint32 nPsmNodesM = 0;
  double psmParameterM = 0;
  std::vector<float> featureBufferM;
  std::vector<float> coefficientBufferM;
  std::vector<float> reconstructionBufferM;
};

}  // namespace kqegm
