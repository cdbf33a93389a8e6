#include "recognition/FeatureTransformatorConvolve.h"

#include "rd/BCanonicalFace.h"
#include "recognition/PatchDescription.h"
#include "recognition/TransformSteps.h"

namespace RD {
namespace {

constexpr int spreadRoundsC = 64;

}  // namespace

CFeatureTransformatorConvolve::CFeatureTransformatorConvolve(int orderX, int orderY, float sigmaX, float sigmaY,
                                                             int taps, int rampModeA, CPatchDescription* ownerA,
                                                             bool useMaskA, int hessianOutputA, int secondChannelA,
                                                             float hessianSigma, float secondSigma)
    : CFeatureTransformator(ownerA),
      rampMode(rampModeA),
      coarseFilter(orderX, orderY, 2 * sigmaX, 2 * sigmaY, taps, 0.0001f, 0),
      fineFilter(orderX, orderY, sigmaX, sigmaY, taps, 0.0001f, 0),
      coarseSecondFilter(orderX, orderY, 2 * secondSigma, 2 * secondSigma, taps, 0.0001f, secondChannelA),
      fineSecondFilter(orderX, orderY, secondSigma, secondSigma, taps, 0.0001f, secondChannelA),
      coarseHessian(2 * hessianSigma, 7),
      fineHessian(hessianSigma, 7),
      secondChannel(secondChannelA),
      hessianOutput(hessianOutputA),
      useMask(useMaskA) {}

CFeatureTransformatorConvolve::CFeatureTransformatorConvolve(const CFeatureTransformatorConvolve& other)
    : CFeatureTransformator(nullptr),
      rampMode(other.rampMode),
      coarseFilter(other.coarseFilter),
      fineFilter(other.fineFilter),
      coarseSecondFilter(other.coarseSecondFilter),
      fineSecondFilter(other.fineSecondFilter),
      coarseHessian(other.coarseHessian),
      fineHessian(other.fineHessian),
      secondChannel(other.secondChannel),
      hessianOutput(other.hessianOutput),
      mask(other.mask),
      useMask(other.useMask) {}

std::unique_ptr<CFeatureTransformator> CFeatureTransformatorConvolve::clone(CPatchDescription* ownerA) const {
  auto copy = std::make_unique<CFeatureTransformatorConvolve>(*this);
  copy->owner = ownerA;
  return copy;
}

void CFeatureTransformatorConvolve::buildMask(int width, int height, int scale) {
  const CPatchDescription* p = owner;
  const int eyeDistance = scale * (p ? p->eyeDistanceLimit : 30);
  const int eyeRow = (p ? p->marginY - p->offsetY : 0) * scale;
  const int leftEye[2] = {(width - eyeDistance) / 2, eyeRow};
  const BImage<uchar>& source = faceMask();
  BFaceLocation face;
  face.left = BPoint(33, 60);
  face.right = BPoint(63, 60);
  BImage<float> warped(width, height);
  makeCanonicalImageT(source.data(), source.width(), source.height(), warped.data(), width, height, leftEye,
                      eyeDistance, face, 0.0f);
  stretchTo(warped, 1.0f);
  mask = warped;
}

std::vector<BImage<float>>& CFeatureTransformatorConvolve::transform(std::vector<BImage<float>>& out,
                                                                     const BImage<float>& block, int scale) {
  std::lock_guard<std::mutex> hold(lockM);
  out.clear();
  const int b = owner ? owner->border : 0;
  const bool coarse = scale > 1;
  if (useMask && (mask.count() == 0 || mask.width() != block.width()))
    buildMask(block.width() - 2 * b, block.height() - 2 * b, scale);
  const BImage<float>* weights = useMask ? &mask : nullptr;

  BImage<float> q = block;
  q.data();  // own pixels before the in-place steps
  removeRamp(q, rampMode, useMask && b == 0 ? &mask : nullptr);
  stretchTo(q, 255.0f);
  q = (coarse ? coarseFilter : fineFilter).apply(q);
  if (b > 0) q = q.crop(b, b, q.width() - b, q.height() - b);
  if (useMask) q = q * mask;
  equalizeHistogram(q, weights);
  BHessianFilter& hessian = coarse ? coarseHessian : fineHessian;
  if (hessianOutput == 1) {
    stretchTo(q, 255.0f);
    out.push_back(hessian.apply(q, false).back());
  } else {
    out.push_back(q);
  }
  if (secondChannel == 14 || secondChannel == 15) {
    BImage<float> r = (coarse ? coarseSecondFilter : fineSecondFilter).apply(block);
    equalizeHistogram(r, weights);
    stretchTo(r, 255.0f);
    out.push_back(hessian.apply(r, false).back());
  }
  if (secondChannel == 14)
    for (BImage<float>& image : out) equalizeHistogram(image, nullptr);
  if (coarse)
    for (BImage<float>& image : out) image.halve(true);
  if (secondChannel == 15)
    for (BImage<float>& image : out) {
      // The spread values repeat on every call (the generator is reseeded), so
      // values they share could keep a bin dominant; the rounds are bounded.
      for (int round = 0; round < spreadRoundsC && spreadDominantValue(image); ++round) {
      }
      equalizeHistogram(image, nullptr);
    }
  return out;
}

}  // namespace RD
