#include "imaging-toolkit/RangeWeightedSmoothing.h"
#include "imaging-toolkit/GradientEnergy.h"
#include "imaging-toolkit/LogRatioContrast.h"
#include "imaging-toolkit/RidgeFieldMethods.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "PixelScan.h"
#include "imaging-toolkit/Containers.h"
#include "imaging-toolkit/GreyMorphology.h"
#include "imaging-toolkit/Histogram.h"
#include "imaging-toolkit/ImageResampling.h"
#include "imaging-toolkit/ImageT.h"
#include "imaging-toolkit/OrientedFilters.h"
#include "imaging-toolkit/RankFilters.h"
#include "imaging-toolkit/StageFunctions.h"
#include "imaging-toolkit/SteerableRidgeField.h"

namespace Nuvx {

namespace {

// Rows of the bilateral bank (method 93, row = word / 1000 mod 4).
struct BilateralRow {
  float angle;  // -orientations
  int size;
  float sigma1, rangeSigma, ratio, rangeUnit;
};
constexpr BilateralRow bilateralTableC[] = {
    {-4.0f, 5, 2.0f, 0.4f, 3.0f, 255.0f},
    {-8.0f, 5, 2.0f, 0.4f, 3.0f, 255.0f},
    {-4.0f, 7, 3.0f, 0.3f, 3.0f, 255.0f},
    {-8.0f, 7, 3.0f, 0.3f, 4.0f, 255.0f},
};

// Rows of the linear bank (method 94, row = word / 1000 mod 3); the
// inverted Gaussian sums to 1, so repeated passes keep the mean.
struct SmoothingRow {
  float angle;
  float sigma1, ratio;
  int kind, passes;
};
constexpr SmoothingRow smoothingTableC[] = {
    {-8.0f, 1.0f, 3.0f, 6, 2},
    {-8.0f, 1.5f, 3.0f, 6, 3},
    {-4.0f, 1.0f, 2.0f, 6, 1},
};

// Window of method 104's background levelling (local contrast normalisation).
constexpr int levellingWindowC = 15;
constexpr std::uint8_t outsideFillC = 255;

// ---- Steps of the contrast filters: multiscale log-ratio contrast with
// length 5, weights {1, 2, 4, 8}, middle 128, sigma 1; range-weighted
// smoothing 3, sigma 1, 0.4, 255; the energy blend (below).
constexpr float contrastWeightsC[4] = {1.0f, 2.0f, 4.0f, 8.0f};

void multiscaleContrastInt(ImageT<int>& sourceA, ImageT<uchar>& outA) {
  enhanceMultiscaleInt(5, sourceA, outA, contrastWeightsC, 128.0f, 1.0f);
}
void multiscaleContrast(ImageT<uchar>& sourceA, ImageT<uchar>& outA) {
  enhanceContrast(5, sourceA, outA, contrastWeightsC, 4, 128.0f, 1.0f, 8);
}
void rangeWeightedSmoothing(ImageT<uchar>& sourceA, ImageT<uchar>& outA) {
  smoothRangeWeighted(3, sourceA, outA, 1.0f, 0.4f, 2, 255.0f);
}
// Energy-guided blend: the gradient energy of the filtered image (sigma 1,
// 0..255) weighs it against the enhanced one, cell by cell: strong ridges
// keep the filtered image, weak ones take the enhanced.
void energyBlend(ImageT<uchar>& filteredA, ImageT<uchar>& enhancedA, ImageT<uchar>& outA) {
  if (!filteredA.sameSize(enhancedA)) {
    enhancedA.copyTo(outA);
    return;
  }
  TGradientEnergyMap energy;
  energy.configure(filteredA, 1.0f);
  energy.compute(255.0f, 0.0f);
  ImageT<int> first;
  filteredA.convertTo(first);
  enhancedA.copyTo(outA);
  blendByEnergy(first, outA, 255.0f, enhancedA, energy.energy());
}
// ---- end of the contrast-filter steps

void attachSlot(std::uint8_t* pixelsA, int widthA, int heightA, ImageT<uchar>& imageA) {
  if (pixelsA != nullptr) imageA.attach(pixelsA, widthA, heightA);
}

// Pixels outside the foreground stage's mask become fill.
void maskByForeground(ImageT<uchar>& imageA, float fractionA) {
  if (imageA.data() == nullptr) return;
  std::uint8_t* mask = nullptr;
  int w = 0, h = 0;
  float quality = 0.0f;
  TFingerEnhSTFT<uchar>* analysis = nullptr;
  foregroundStageKept(imageA.data(), imageA.width(), imageA.height(), ImageSlots{&mask, &w, &h}, fractionA, &quality,
                      &analysis);
  deleteOwnedObject(&analysis);
  if (mask != nullptr) maskInPlace(imageA.data(), imageA.width(), imageA.height(), mask, w, h, outsideFillC);
  delete[] mask;
}

void toBytes(const ImageT<int>& sourceA, ImageT<uchar>& outA) {
  outA.create_woinit(sourceA.width(), sourceA.height());
  for (int i = 0; i < sourceA.count(); ++i) outA.data()[i] = scan_detail::clampedByte(sourceA.data()[i]);
}

// Grey closing with a flat disc of the radius, on an integer copy.
void flatClose(const ImageT<uchar>& sourceA, float radiusA, ImageT<uchar>& outA) {
  ImageT<int> work, element;
  sourceA.convertTo(work);
  circ(element, radiusA, "flat", 1.0f);
  gsmorph(work, element, "close", 1);
  toBytes(work, outA);
}

// Four-orientation closing (3 x 3 discs, semi-axes 3 and 1), then the contrast.
void orientedCloseAndContrast(ImageT<uchar>& sourceA, ImageT<uchar>& outA) {
  ImageT<int> closed;
  closeOriented(3, sourceA, closed, -4.0f, 3.0f, 3.0f, 1);
  if (closed.data() == nullptr) {
    sourceA.copyTo(outA);
    return;
  }
  multiscaleContrastInt(closed, outA);
}

void bilateral(ImageT<uchar>& sourceA, ImageT<uchar>& outA, int rowA) {
  const BilateralRow& r = bilateralTableC[rowA % 4];
  smoothOrientedBilateral(sourceA, outA, r.angle, r.size, r.sigma1, r.rangeSigma, r.ratio, r.rangeUnit);
}

void smoothRepeated(ImageT<uchar>& sourceA, ImageT<uchar>& outA, int rowA) {
  const SmoothingRow& r = smoothingTableC[rowA % 3];
  sourceA.copyTo(outA);
  ImageT<uchar> next;
  for (int pass = 0; pass < r.passes; ++pass) {
    smoothOriented(outA, next, r.angle, r.sigma1, r.ratio, r.kind);
    outA.swap(next);
  }
}

// ---- the steerable ridge field methods

void steeredResponseBytes(const ImageT<float>& responseA, ImageT<uchar>& outA) {
  ImageT<float> stretched;
  const_cast<ImageT<float>&>(responseA).copyTo(stretched);
  if (stretched.data() == nullptr) return;
  stretched.rescaleRange(255.0f, 0.0f);
  outA.create_woinit(stretched.width(), stretched.height());
  for (int i = 0; i < stretched.count(); ++i)
    outA.data()[i] = scan_detail::clampedByte(std::trunc(double(stretched.data()[i])));
}

// The ridge map of the first pyramid level, resampled to the input's size.
void pyramidRidgeMap(ImageT<uchar>& inputA, TSteerableRidgeField& fieldA, ImageT<uchar>& outA) {
  TImagePyramid<uchar, uchar> pyramid;
  pyramid.setSource(&inputA);
  ImageT<uchar>* level = pyramid.build(1) == 1 && pyramid.levelCount() >= 1 ? pyramid.level(0) : nullptr;
  if (level == nullptr || level->data() == nullptr) {
    fieldA.bindSource(inputA);
    fieldA.run(3);
    fieldA.ridgeMap.copyTo(outA);
    return;
  }
  fieldA.analyse(*level);
  fieldA.computePhaseAndMask(0.7f);
  fieldA.ridgeMapFrom(255.0f);
  Coord3D<float> scale(0.0f, 0.0f, 0.0f);
  resampleImage(inputA.height(), fieldA.ridgeMap, outA, inputA.width(), scale);
}

void ridgeFieldImage(ImageT<uchar>& inputA, int methodA, int parameterA, ImageT<uchar>& outA) {
  // The dispatcher's work context, for this method only.
  TSteerableRidgeField field;
  switch (methodA) {
    case 51:
      field.bindSource(inputA);
      field.run(1);
      steeredResponseBytes(field.g2Steered, outA);
      return;
    case 52:
      field.bindSource(inputA);
      if (parameterA >= 1 && parameterA <= 63) field.normWindow = parameterA;
      field.run(2);
      field.normalisedResponse.copyTo(outA);
      return;
    case 54:
      pyramidRidgeMap(inputA, field, outA);
      return;
    case 55:
      field.bindSource(inputA);
      field.run(4);
      field.valleyMap.copyTo(outA);
      return;
    default:  // 45, 46, 53
      field.bindSource(inputA);
      field.run(3);
      field.ridgeMap.copyTo(outA);
      return;
  }
}

// 45 and 46: the inverted ridge map through the single or dual enhancement stage.
void enhanceRidgeMap(ImageT<uchar>& inputA, int methodA, int parameterA, ImageT<uchar>& outA) {
  ImageT<uchar> inverted;
  ridgeFieldImage(inputA, methodA, parameterA, inverted);
  if (inverted.data() == nullptr) return;
  inverted.invertImage();
  runEnhancementMethod(inverted, outA, methodA, parameterA, nullptr);
}

// ---- closing and smoothing methods (89-96 family): the word's thousands
// and above select a table row, the rest gives the mask's fraction.

void filteredAndMasked(ImageT<uchar>& inputA, int methodA, int parameterA, ImageT<uchar>& outA) {
  const int word = std::max(parameterA, 0);
  const int row = word / 1000;
  int step = 12;
  float fraction = 0.0f;
  stepAndFraction(word % 1000, step, fraction);
  switch (methodA) {
    case 90: {
      // Low-entropy (low-contrast) prints get the wider flat closing.
      HistogramT<int> grey;
      grey.addImage(inputA);
      const float radius = grey.entropy() < 6.0f ? 2.0f : 1.0f;
      ImageT<uchar> closed;
      flatClose(inputA, radius, closed);
      orientedCloseAndContrast(closed, outA);
      break;
    }
    case 91:
      orientedCloseAndContrast(inputA, outA);
      break;
    case 96: {
      ImageT<uchar> closed, contrasted;
      flatClose(inputA, 1.0f, closed);
      orientedCloseAndContrast(closed, contrasted);
      energyBlend(inputA, contrasted, outA);
      break;
    }
    case 93: {
      ImageT<uchar> smoothed;
      bilateral(inputA, smoothed, row);
      multiscaleContrast(smoothed, outA);
      break;
    }
    default: {  // 94
      ImageT<uchar> smoothed;
      smoothRepeated(inputA, smoothed, row);
      multiscaleContrast(smoothed, outA);
      break;
    }
  }
  maskByForeground(outA, fraction);
}

// 104: flat closing, background levelling, the kept analysis' rebuilt
// image, then by the hundreds digit: 1 oriented closing and contrast,
// 2 range-weighted smoothing, 3 the bilateral bank (row 0), 4 the linear
// bank (row 0), 5 the energy blend; masked by the foreground. The two low
// digits / 100 are the foreground fraction.
void enhancementPipeline(ImageT<uchar>& inputA, int parameterA, ImageT<uchar>& outA) {
  const int word = std::max(parameterA, 0);
  const int filter = (word / 100) % 10;
  const float fraction = float(word % 100) / 100.0f;
  ImageT<uchar> closed, levelled;
  flatClose(inputA, 1.0f, closed);
  normaliseLocalContrast(closed, levelled, levellingWindowC);
  std::uint8_t *mask = nullptr, *rebuilt = nullptr;
  int mw = 0, mh = 0, rw = 0, rh = 0;
  float quality = 0.0f;
  TFingerEnhSTFT<uchar>* analysis = nullptr;
  foregroundStageKept(levelled.data(), levelled.width(), levelled.height(), ImageSlots{&mask, &mw, &mh}, fraction,
                      &quality, &analysis);
  applyStoredReconstruction(&rh, &analysis, &rebuilt, &rw);
  deleteOwnedObject(&analysis);
  ImageT<uchar> enhanced;
  attachSlot(rebuilt, rw, rh, enhanced);
  if (!enhanced.sameSize(inputA)) levelled.copyTo(enhanced);
  switch (filter) {
    case 1:
      orientedCloseAndContrast(enhanced, outA);
      break;
    case 2:
      rangeWeightedSmoothing(enhanced, outA);
      break;
    case 3:
      bilateral(enhanced, outA, 0);
      break;
    case 4:
      smoothRepeated(enhanced, outA, 0);
      break;
    case 5:
      energyBlend(levelled, enhanced, outA);
      break;
    default:
      enhanced.copyTo(outA);
      break;
  }
  if (mask != nullptr && outA.data() != nullptr)
    maskInPlace(outA.data(), outA.width(), outA.height(), mask, mw, mh, outsideFillC);
  delete[] mask;
}

}  // namespace

bool isRidgeFieldMethod(int methodA) {
  switch (methodA) {
    case 45: case 46: case 51: case 52: case 53: case 54: case 55:
    case 90: case 91: case 93: case 94: case 96: case 104:
      return true;
    default:
      return false;
  }
}

void runRidgeFieldMethod(ImageT<uchar>& inputA, ImageT<uchar>& outputA, int methodA, int parameterA) {
  if (inputA.data() == nullptr || !isRidgeFieldMethod(methodA)) return;
  ImageT<uchar> result;
  if (methodA == 45 || methodA == 46)
    enhanceRidgeMap(inputA, methodA, parameterA, result);
  else if (methodA >= 51 && methodA <= 55)
    ridgeFieldImage(inputA, methodA, parameterA, result);
  else if (methodA == 104)
    enhancementPipeline(inputA, parameterA, result);
  else
    filteredAndMasked(inputA, methodA, parameterA, result);
  if (result.data() != nullptr) result.copyTo(outputA);
}

}  // namespace Nuvx
