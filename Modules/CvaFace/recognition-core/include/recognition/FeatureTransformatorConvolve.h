// The convolution transformator: ramp removal and stretch, a Gaussian-
// derivative filter, optional face mask, histogram equalisation, optional
// curvature output and a second (radial) channel; at scale 2 the outputs are
// halved. transform() serialises itself with a lock of its own, so patches
// of one description may be transformed from several threads.
#pragma once

#include "rd/BOrientedFilterSet.h"
#include "rd/BSeparableFilter.h"
#include "recognition/FeatureTransformator.h"

#include <mutex>

namespace RD {

class CFeatureTransformatorConvolve : public CFeatureTransformator {
 public:
  CFeatureTransformatorConvolve(int orderX, int orderY, float sigmaX, float sigmaY, int taps, int rampModeA,
                                CPatchDescription* ownerA, bool useMaskA, int hessianOutputA, int secondChannelA,
                                float hessianSigma, float secondSigma);
  CFeatureTransformatorConvolve(const CFeatureTransformatorConvolve& other);
  CFeatureTransformatorConvolve& operator=(const CFeatureTransformatorConvolve&) = delete;

  std::vector<BImage<float>>& transform(std::vector<BImage<float>>& out, const BImage<float>& block,
                                        int scale) override;
  std::unique_ptr<CFeatureTransformator> clone(CPatchDescription* ownerA) const override;

  int rampMode;
  BSeparableFilter coarseFilter;
  BSeparableFilter fineFilter;
  BSeparableFilter coarseSecondFilter;
  BSeparableFilter fineSecondFilter;
  BHessianFilter coarseHessian;
  BHessianFilter fineHessian;
  int secondChannel;
  int hessianOutput;
  BImage<float> mask;
  bool useMask;

 private:
  void buildMask(int width, int height, int scale);

  std::mutex lockM;
};

}  // namespace RD
