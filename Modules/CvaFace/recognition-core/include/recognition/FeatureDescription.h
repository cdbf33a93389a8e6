// The LFA recipe of one algorithm: the ordered patch descriptions (each with
// its cutter, transformator, comparator and core matcher) and the probe's
// scale-search parameters. Built by code: the constructor installs the
// default layout, the engine then picks one of the named layouts. Read-only
// after its layout call; feature sets and probes keep a pointer to it.
#pragma once

#include "recognition/PatchDescription.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace RD {

class CFeatureDescription {
 public:
  CFeatureDescription();
  CFeatureDescription(const CFeatureDescription&) = delete;
  CFeatureDescription& operator=(const CFeatureDescription&) = delete;

  void clear();
  void addPatch(const CPatchDescription& p);
  // p, then its mirror about the midline between the eyes (x = -x - width).
  void addPatchPair(const CPatchDescription& p);
  int numPatches() const { return static_cast<int>(patches.size()); }

  void initDefault();
  void initLfaLowRes();
  void initLfa(int bits, bool twoBit, float blurNorm);
  void initLfaParametric(int bits, bool twoBit, int coarsePatches, int scales, int marginA, float scaleStepA,
                         float blurNorm);
  void initLfaVfa();

  // Eye distance -> largest (horizontal, vertical) extent in half eye distances.
  std::map<int, std::pair<float, float>> scaleExtents;
  float sigmaX13 = 0.5f;
  float sigmaX11 = 0.3f;
  float sigmaY13 = 0.5f;
  float sigmaY11 = 0.3f;
  int numScales = 15;
  float scaleStep = 1.035f;
  float minMeanPatchScore = 0.0f;
  int margin = 5;
  int marginLowRes = 3;
  int coarseCandidates = 2;
  int coarseCandidatesLowRes = 2;
  int numCoarsePatches = 4;
  bool lightingCorrection = false;
  bool allowDoubleResolution = true;
  std::vector<CPatchDescription> patches;

 private:
  void updateExtents(const CPatchDescription& p);
  // Prototype T1 .. T16 of the layouts.
  std::unique_ptr<CFeatureTransformator> prototype(int n) const;
  // Patches at eye distance 30 of the default layout (its steps 4 to 12).
  void addDefaultEyeDistance30(CPatchDescription& work, int marginA, int coarse, int firstTransformator);
};

// The texture weight the LFA layouts give every patch for a blur norm.
float textureWeightFor(float blurNorm, int bits, bool twoBit);

}  // namespace RD
