// Settings the filter methods choose where the dispatcher leaves them open:
//   4, 14     curvature of the float result (smoothing 8 x scale): its mean
//             curvature H stretched to 0..255;
//   14, 22    rank Laplacian with sigma p x scale / 100, window factor 4, 127..0;
//   32, 33    multiscale contrast, 4 levels, middle 128, length 5 x scale,
//             sigma 1 (32) or 2 (33), weights set p % 4 of {1,2,3,4},
//             {1,2,4,8}, {2,4,8,16}, {4,8,16,32};
//   34        adaptive multiscale, gain (max(p, 4) + 2) / 10, first weight 0.5;
//   833       unsharp masking g = p / 100, h = 0.8 g, length 5 x scale, sigma 2 x scale;
//   47, 48, 87, 88, 92, 95   the filter before the stage: multiscale contrast
//             {1,2,4,8}, sigma 1, length 5; 88's fill is the word's thousands
//             (at most 255), the stage reads the rest;
//   89        the stage's mask measures the coefficient of variation of the
//             input; below 0.25 weights {2,4,8,16}, else {1,2,3,4};
//   92        the enhanced image smoothed range-weighted (3 x 3, sigma 1, 0.4, 255);
//   95        the filtered image's 3 x 3 median.
#include "ContrastMethods.h"

#include <algorithm>
#include <cmath>

#include "imaging-toolkit/BackgroundNormalisation.h"
#include "imaging-toolkit/GreyMapping.h"
#include "imaging-toolkit/GreyMorphology.h"
#include "imaging-toolkit/LaplacianSharpening.h"
#include "imaging-toolkit/LocalRankTransforms.h"
#include "imaging-toolkit/LogRatioContrast.h"
#include "imaging-toolkit/RangeWeightedSmoothing.h"
#include "imaging-toolkit/RankFilters.h"
#include "imaging-toolkit/StageFunctions.h"
#include "imaging-toolkit/SurfaceCurvature.h"

namespace Nuvx {

namespace {

constexpr float weightSetsC[4][4] = {{1, 2, 3, 4}, {1, 2, 4, 8}, {2, 4, 8, 16}, {4, 8, 16, 32}};

// trunc(v), held in +-2^20 so window sides stay ints.
int scaledSide(double vA) { return std::isnan(vA) ? 0 : int(std::clamp(vA, -1048576.0, 1048576.0)); }

// One call of a method: the images, the method's code and word, and the
// resolution scale.
struct MethodCall {
  ImageT<uchar>& input;
  ImageT<uchar>& output;
  int method;
  int parameter;
  float scale;

  double word() const { return parameter; }
  // The rank window side p x scale.
  int side() const { return scaledSide(word() * double(scale)); }
  // The smoothing length 5 x scale.
  int lengthFive() const { return scaledSide(5.0 * double(scale)); }
};

// Clamped to 0..255 and truncated; NaN counts as 0.
void floatToBytes(ImageT<float>& imageA, ImageT<uchar>& outputA) {
  std::replace_if(imageA.data(), imageA.end(), [](float vA) { return std::isnan(vA); }, 0.0f);
  imageA.clamp(0.0f, 255.0f);
  imageA.convertTo(outputA);
}

void sphereOpening(ImageT<float>& imageA, float scaleA, ImageT<uchar>& outputA) {
  ImageT<float> element;
  get_gsstruct(element, scaleA, "sphere", 1.0f);
  gsmorph(imageA, element, "open", 1);
  floatToBytes(imageA, outputA);
}

// The mean curvature of the image seen as a surface, stretched to 0..255.
void curvatureStretch(ImageT<float>& imageA, float scaleA, ImageT<uchar>& outputA) {
  TSurfaceCurvature curvature;
  curvature.input = &imageA;
  curvature.smoothingLength = 8.0f * scaleA;
  curvature.compute();
  if (!curvature.H.sameSize(imageA)) return;
  curvature.H.rescaleRange(255.0f, 0.0f);
  floatToBytes(curvature.H, outputA);
}

void multiscale(ImageT<uchar>& inputA, ImageT<uchar>& outputA, const float* weightsA, float sigmaA, int lengthA) {
  enhanceContrast(lengthA, inputA, outputA, weightsA, 4, 128.0f, sigmaA, 8);
}

// The enhancer's single or dual stage on image: the (first) enhanced image
// and the coverage mask, both attached to the given images.
void runStage(ImageT<uchar>& imageA, int wordA, bool dualA, ImageT<uchar>& enhancedA, ImageT<uchar>& maskA) {
  std::uint8_t *enhanced = nullptr, *mask = nullptr;
  int ew = 0, eh = 0, mw = 0, mh = 0;
  const ImageSlots enhancedSlots{&enhanced, &ew, &eh}, maskSlots{&mask, &mw, &mh};
  int step = 12;
  float fraction = 0.0f;
  if (dualA) {
    float quality = -1.0f;
    if (wordA > 500) quality = 2.0f, wordA -= 500;
    stepAndFraction(wordA, step, fraction);
    int scoring = 0;
    enhanceDualStageScored(imageA.data(), imageA.width(), imageA.height(), enhancedSlots, ImageSlots{}, maskSlots,
                           fraction, 0.6f, &quality, &scoring, step);
  } else {
    stepAndFraction(wordA, step, fraction);
    float quality = 0.0f;
    enhanceStageScaled(imageA.height(), imageA.width(), imageA.data(), enhancedSlots, ImageSlots{}, maskSlots, -1.0f,
                       fraction, &quality, step);
  }
  if (enhanced != nullptr) enhancedA.attach(enhanced, ew, eh);
  if (mask != nullptr) maskA.attach(mask, mw, mh);
}

// image masked by the stage's mask of image (fill outside) into output.
void maskedByStage(ImageT<uchar>& imageA, int wordA, std::uint8_t fillA, ImageT<uchar>& outputA) {
  ImageT<uchar> enhanced, mask;
  runStage(imageA, wordA, false, enhanced, mask);
  imageA.copyTo(outputA);
  if (!mask.isEmpty())
    maskInPlace(outputA.data(), outputA.width(), outputA.height(), mask.data(), mask.width(), mask.height(), fillA);
}

void enhancedOf(ImageT<uchar>& imageA, int wordA, bool dualA, ImageT<uchar>& outputA) {
  ImageT<uchar> enhanced, mask;
  runStage(imageA, wordA, dualA, enhanced, mask);
  if (!enhanced.isEmpty()) enhanced.copyTo(outputA);
}

void rankOfInput(const MethodCall& callA) { rankFilter8(callA.input, callA.output, callA.side()); }

void rankOfMedian(const MethodCall& callA) {
  ImageT<uchar> median;
  medianFilter8(callA.input, median, callA.lengthFive());
  rankFilter8(median, callA.output, callA.side());
}

void openedRank(const MethodCall& callA) {
  ImageT<float> real;
  rankFilterF(callA.input, real, callA.side(), 0.0f);
  sphereOpening(real, callA.scale, callA.output);
}

void curvatureOfRank(const MethodCall& callA) {
  ImageT<float> real;
  rankFilterF(callA.input, real, callA.side(), 0.0f);
  curvatureStretch(real, callA.scale, callA.output);
}

void localContrast(const MethodCall& callA) { normaliseLocalContrast(callA.input, callA.output, callA.parameter); }

// Codes 6 to 10: the Laplacian kinds 2, 0, 1, 4, 5 with strength p / 100.
void laplacianSharpening(const MethodCall& callA) {
  constexpr int kinds[] = {2, 0, 1, 4, 5};
  sharpenLaplacian(kinds[callA.method - 6], callA.input, callA.output, float(callA.word() / 100.0));
}

void localRank(const MethodCall& callA) { equalizeLocalRank(callA.input, callA.output, callA.side(), 0.5f); }

void greyMapping(const MethodCall& callA) {
  GreyMapping mapping;
  mapping.type = callA.parameter;
  callA.input.copyTo(callA.output);
  mapGrey(callA.input, mapping, callA.output);
}

void openedGatedRank(const MethodCall& callA) {
  ImageT<float> real;
  equalizeLocalRankGatedFloat(callA.input, real, callA.side(), 0.0f, 0.32f, 0.25f);
  sphereOpening(real, callA.scale, callA.output);
}

void rankLaplacian(const MethodCall& callA, ImageT<float>& realA) {
  rankLaplacianResponse(callA.input, float(callA.word() * double(callA.scale) / 100.0), realA, 4.0f, 127.0f, 0.0f);
}

void rankLaplacianCurvature(const MethodCall& callA) {
  ImageT<float> real;
  rankLaplacian(callA, real);
  curvatureStretch(real, callA.scale, callA.output);
}

void rankLaplacianBytes(const MethodCall& callA) {
  ImageT<float> real;
  rankLaplacian(callA, real);
  floatToBytes(real, callA.output);
}

void gatedRank(const MethodCall& callA) {
  equalizeLocalRankGated(callA.input, callA.output, callA.side(), 0.35f, 0.25f);
}

void backgroundNormalised(const MethodCall& callA) {
  ImageT<uchar> background;
  const float a = float(2 * callA.side());
  normaliseBackground(callA.input, background, callA.output, a, a, 255.0f, 0.0f, 0.0005f, 0.005f);
}

// Codes 32 and 33: sigma 1 and 2.
void multiscaleContrast(const MethodCall& callA) {
  multiscale(callA.input, callA.output, weightSetsC[((callA.parameter % 4) + 4) % 4], callA.method == 32 ? 1.0f : 2.0f,
             callA.lengthFive());
}

void adaptiveMultiscale(const MethodCall& callA) {
  enhanceMultiscaleAdaptive(callA.lengthFive(), callA.input, callA.output, 128.0f, 1.0f,
                            float((std::max(callA.word(), 4.0) + 2.0) / 10.0), 0.5f);
}

void spectralPower(const MethodCall& callA) {
  ImageT<float> real;
  enhanceSpectralPower(callA.input, real, float(callA.word() / 100.0 * double(callA.scale)));
  if (real.isEmpty()) return;
  real.rescaleRange(255.0f, 0.0f);
  floatToBytes(real, callA.output);
}

void unsharpMasking(const MethodCall& callA) {
  const float g = float(callA.word() / 100.0);
  enhanceContrast(callA.lengthFive(), callA.input, callA.output, &g, 0, 0.8f * g, float(2.0 * double(callA.scale)),
                  7);
}

// Codes 43 to 95: a filter, then the enhancer's stage on the filtered image.
void stageMethod(const MethodCall& callA) {
  ImageT<uchar>& inputA = callA.input;
  ImageT<uchar>& outputA = callA.output;
  const int methodA = callA.method, parameterA = callA.parameter;
  ImageT<uchar> filtered;
  switch (methodA) {
    case 43:
    case 44:
    case 83:
      equalizeLocalRank(inputA, filtered, 8, 0.5f);
      break;
    case 89: {
      ImageT<uchar> enhanced, mask;
      runStage(inputA, parameterA, false, enhanced, mask);
      const float cv = mask.sameSize(inputA) ? contrastInMask(0, mask, inputA) : 0.0f;
      multiscale(inputA, filtered, weightSetsC[cv < 0.25f ? 2 : 0], 1.0f, 5);
      break;
    }
    default:
      multiscale(inputA, filtered, weightSetsC[1], 1.0f, 5);
      break;
  }
  switch (methodA) {
    case 43:
    case 47:
      enhancedOf(filtered, parameterA, false, outputA);
      return;
    case 44:
    case 48:
      enhancedOf(filtered, parameterA, true, outputA);
      return;
    case 88:
      maskedByStage(filtered, parameterA % 1000, std::uint8_t(std::clamp(parameterA / 1000, 0, 255)), outputA);
      return;
    case 92: {
      ImageT<uchar> enhanced, mask;
      runStage(filtered, parameterA, false, enhanced, mask);
      if (enhanced.isEmpty()) return;
      smoothRangeWeighted(3, enhanced, outputA, 1.0f, 0.4f, 2, 255.0f);
      if (!mask.isEmpty())
        maskInPlace(outputA.data(), outputA.width(), outputA.height(), mask.data(), mask.width(), mask.height(), 0);
      return;
    }
    case 95: {
      ImageT<uchar> median;
      medianFilter8(filtered, median, 3);
      maskedByStage(median, parameterA, 0, outputA);
      return;
    }
    default:  // 83, 87, 89
      maskedByStage(filtered, parameterA, 0, outputA);
      return;
  }
}


struct MethodEntry {
  int code;
  void (*run)(const MethodCall&);
};

// Every code the segmenter may name, in code order.
constexpr MethodEntry methodsC[] = {
    {1, rankOfInput},           {2, rankOfMedian},           {3, openedRank},
    {4, curvatureOfRank},       {5, localContrast},          {6, laplacianSharpening},
    {7, laplacianSharpening},   {8, laplacianSharpening},    {9, laplacianSharpening},
    {10, laplacianSharpening},  {11, localRank},             {12, greyMapping},
    {13, openedGatedRank},      {14, rankLaplacianCurvature}, {21, gatedRank},
    {22, rankLaplacianBytes},   {31, backgroundNormalised},  {32, multiscaleContrast},
    {33, multiscaleContrast},   {34, adaptiveMultiscale},    {43, stageMethod},
    {44, stageMethod},          {47, stageMethod},           {48, stageMethod},
    {60, spectralPower},        {83, stageMethod},           {87, stageMethod},
    {88, stageMethod},          {89, stageMethod},           {92, stageMethod},
    {95, stageMethod},          {833, unsharpMasking},
};

const MethodEntry* findMethod(int methodA) {
  for (const MethodEntry& entry : methodsC)
    if (entry.code == methodA) return &entry;
  return nullptr;
}

}  // namespace

bool isContrastMethod(int methodA) { return findMethod(methodA) != nullptr; }

void runContrastMethod(ImageT<uchar>& inputA, ImageT<uchar>& outputA, int methodA, int parameterA, float scaleA) {
  const MethodEntry* entry = findMethod(methodA);
  // A code outside the table takes the staged methods' default filter.
  (entry != nullptr ? entry->run : stageMethod)(MethodCall{inputA, outputA, methodA, parameterA, scaleA});
}

}  // namespace Nuvx
