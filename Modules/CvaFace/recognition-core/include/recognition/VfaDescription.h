// The VFA face model: a face described by its resemblance to stored reference
// faces, in LFA scores and in HGM feature correlations, each resemblance
// pattern projected into a learned subspace as signed bytes.
#pragma once

#include "rd/BCanonicalFace.h"
#include "rd/BImage.h"
#include "recognition/FeatureDescription.h"
#include "recognition/FeatureSet.h"
#include "recognition/SubspaceProjection.h"

#include <string>
#include <vector>

namespace RD {

class CVfaDescription : public CFeatureDescription {
 public:
  CVfaDescription() = default;
  // Reads a 2-block subspace file; an unopenable file leaves the lists empty.
  explicit CVfaDescription(const std::string& dataPath);

  // The general (LFA) subspace list.
  [[nodiscard]] std::string readSubspaceData(const std::string& path, int pairCount);
  // Takes the lists; returns true.
  [[nodiscard]] bool setSubspace(const SubspaceMeans& means, const SubspaceMatrices& matrices);
  BVector<signed char> project(const BVector<float>& v, float x, bool pack, int sizeLimit) const;

  // Texts name an unopenable file; damaged files throw. The subspace of a
  // reader is kept once read; its basis is replaced only by a whole file.
  [[nodiscard]] std::string readLfaVfaData(const std::string& subspacePath, const std::string& basisPath, int blockCount);
  [[nodiscard]] std::string readHgmVfaData(const std::string& subspacePath, const std::string& basisPath, bool variant,
                             int paramA, int paramB, int nodeCount, bool rearranged);
  std::string init(const std::string& lfaSubspacePath, const std::string& lfaBasisPath,
                   const std::string& hgmSubspacePath, const std::string& hgmBasisPath, bool variant, int paramA,
                   int paramB, int nodeCount, bool rearranged);

  // Probe scores against every LFA basis set on `threads` workers (at least
  // one), projected through the LFA subspace.
  BVector<signed char> lfaPart(const BImage<uchar>& image, const BFaceLocation& eyes, int threads, float x) const;
  // Segment correlations of one half of v with every HGM basis vector,
  // projected through the HGM subspace.
  BVector<signed char> hgmPart(const BVector<float>& v, float x) const;
  BVector<signed char> createFeatureVector(const BImage<uchar>& image, const BFaceLocation& eyes,
                                           const BVector<float>& v, int threads, float x) const;
  void segmentCorrelations(const BVector<float>& basis, const BVector<float>& half, BVector<float>& out) const;
  int templateLength() const;

  SubspaceMeans lfaMeans;
  SubspaceMeans hgmMeans;
  SubspaceMatrices lfaMatrices;
  SubspaceMatrices hgmMatrices;
  std::vector<CFeatureSet> lfaBasisSets;
  std::vector<BVector<float>> hgmBasisVectors;
  int32_t patchCount = 0;
  int32_t lfaBasisCount = 0;
  int32_t hgmNodeCount = 0;
  int32_t hgmParamA = 0;
  int32_t hgmParamB = 0;
  int32_t hgmBasisCount = 0;
  int32_t hgmSegmentCount = 0;
  bool hgmRearranged = false;
  bool hgmVariantFlag = false;

 private:
  int segmentLength() const { return hgmRearranged ? hgmNodeCount : hgmParamA * hgmParamB; }
};

}  // namespace RD
