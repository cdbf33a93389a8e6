// How face-like a face graph is: each feature component's vector over the
// nodes is normalised, projected into a learned subspace and back; the
// residual is the sum of the squared reconstruction errors.
//
// The projection ("promat") and reconstruction matrices come from one binary
// file (version 2000, little-endian) or from two folders of text matrices.
// No trained matrices ship with the system: callers name the files. Loading
// failures throw kqxcp::Exception; a failed load leaves the classifier partly
// loaded and callers discard it. Not safe for concurrent use (work buffers).
#pragma once

#include "core/KQtypes.h"

#include <memory>
#include <string>
#include <vector>

namespace kqutl {
class IniFile;
}

namespace kqegm {

class MinimalGraph;

class FaceClassifier {
public:
  FaceClassifier() = default;
  explicit FaceClassifier(const std::string& promatFileA);
  FaceClassifier(KQuint32 nNodesA, KQuint32 nFrequenciesA, KQuint32 nOrientationsA, KQuint32 expansionLengthA,
                 const std::string& folderPromatsPA, const std::string& folderPromatsTA);
  FaceClassifier(const FaceClassifier&) = delete;
  FaceClassifier& operator=(const FaceClassifier&) = delete;
  ~FaceClassifier();

  // Section "Parameters": "promatFilename", else the sizes and the folders.
  void init(const kqutl::IniFile& iniA);
  // REQUIRES: a float graph of the classifier's sizes, not transformed.
  float classify(const MinimalGraph* graphA);
  void writeBinaryProjMats(const std::string& fileNameA) const;

  KQuint32 nNodes() const { return nNodesM; }
  KQuint32 nFrequencies() const { return nFrequenciesM; }
  KQuint32 nOrientations() const { return nOrientationsM; }
  KQuint32 expansionLength() const { return expansionLengthM; }
  // Component c's matrices, row by row: E x N and N x E.
  const std::vector<float>& projection(unsigned componentA) const { return projectionM.at(componentA); }
  const std::vector<float>& reconstruction(unsigned componentA) const { return reconstructionM.at(componentA); }

private:
  enum MatrixKind { projectionKindC = 0, reconstructionKindC = 1 };

  void readBinaryProjMats(const std::string& nameA);
  void readProjMatAscii(const std::string& folderA, std::vector<std::vector<float>>& listA, int kindA);
  // Sets nNodeFeaturesM and replaces the five work buffers (contents
  // undefined); std::bad_alloc when one cannot be had or exceeds 4 GiB,
  // leaving the buffers not yet allocated empty.
  void allocateBuffers();
  // Node-major source (nodeStrideM values per node, magnitudes first) to
  // feature-major destination of N x F x O values.
  void rearrangeFeatures(const float* sourceA, float* destinationA) const;

  KQuint32 nNodesM = 0, nFrequenciesM = 0, nOrientationsM = 0, expansionLengthM = 0, nNodeFeaturesM = 0;
  std::string folderPromatsPM, folderPromatsTM;
  std::vector<std::vector<float>> projectionM, reconstructionM;
  KQint32 versionM = 0;
  std::unique_ptr<float[]> featureBufferM;         // N x F x O, feature-major
  std::unique_ptr<float[]> graphFeatureBufferM;    // N x F x O, an abs graph's features
  std::unique_ptr<float[]> coefficientBufferM;     // E x F x O
  std::unique_ptr<float[]> reconstructionBufferM;  // N x F x O, feature-major
  std::unique_ptr<float[]> differenceBufferM;      // N
  KQuint32 nodeStrideM = 0;
};

}  // namespace kqegm
