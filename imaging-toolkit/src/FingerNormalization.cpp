#include "imaging-toolkit/FingerNormalization.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "ImageSlots.h"
#include "StageSetup.h"
#include "imaging-toolkit/FingerEnhSTFT.h"
#include "imaging-toolkit/ImageResampling.h"
#include "imaging-toolkit/RidgePeriodFlattening.h"
#include "imaging-toolkit/ScaledResampling.h"

namespace Nuvx {

namespace {

constexpr float basePeriodC = 10.0f;
constexpr float centreEnergyMinC = 0.25f;

// (side - trunc(side x scale)) >> 1, the product in double.
int centringOffset(int sideA, float scaleA) {
  const auto scaled = std::int64_t(std::trunc(double(sideA) * double(scaleA)));
  return int((std::int64_t(sideA) - scaled) >> 1);
}

// An offset below 0 slides by the centre's distance from the frame's
// middle, within [2 offset, 0].
int slidOffset(int offsetA, float distanceA) {
  if (offsetA >= 0) return offsetA;
  if (distanceA >= 0.0f) return distanceA < float(-offsetA) ? offsetA - int(distanceA) : 2 * offsetA;
  return distanceA > float(offsetA) ? offsetA - int(distanceA) : 0;
}

int estimateOn(ImageT<uchar>& imageA, int stepA, float fractionA, float* qualityA, float* periodA,
               float* centreA) {
  return estimateRidgePeriod(stepA, imageA.data(), imageA.width(), imageA.height(), fractionA, qualityA, periodA,
                             centreA);
}

// flattenRidgePeriod on the image into the result, towards the target
// period (the reference block entering as given).
int flatten(ImageT<uchar>& imageA, ImageT<uchar>& resultA, int referenceA, float fractionA, float* qualityA,
            float* periodA, int stepA) {
  std::uint8_t* pixels = nullptr;
  int width = 0, height = 0, rx = referenceA, ry = referenceA;
  WarpMesh regular, displaced;
  const int count = flattenRidgePeriod(imageA.data(), imageA.width(), imageA.height(), {&pixels, &width, &height},
                                       {}, {}, {}, regular, displaced, &rx, &ry, fractionA, qualityA, periodA, stepA);
  if (pixels != nullptr) resultA.attach(pixels, width, height);
  return count;
}

}  // namespace

int estimateRidgePeriod(int stepA, const std::uint8_t* pixelsA, int widthA, int heightA, float fractionA,
                        float* qualityA, float* periodA, float* centreA) {
  auto analysis = std::make_unique<TFingerEnhSTFT<uchar>>();
  stages::prepareAnalysis(*analysis, fractionA, stepA);
  ImagePadT<uchar> input;
  if (slots::usableInput(pixelsA, widthA, heightA)) {
    slots::borrowInput(input, pixelsA, widthA, heightA);
    analysis->analyseRidgeField(input);
  }
  *qualityA = analysis->score1 * 10.0f;
  const float period = analysis->fieldPeriod;
  *periodA = period < 1.0f ? basePeriodC : period;
  if (centreA != nullptr) analysis->locateForegroundCentre(centreA[0], centreA[1], centreEnergyMinC);
  return 1;
}

bool rescaleCentred(ImageT<uchar>& sourceA, ImageT<uchar>& targetA, float scaleA, const float* centreA,
                    int kindA) {
  const int width = sourceA.width(), height = sourceA.height();
  if (width < 1 || height < 1) return false;
  // The resampler derives 1 for a factor it cannot use at the frame's size.
  float scale = std::isfinite(scaleA) && scaleA > 0.0f ? scaleA : 1.0f;
  if (double(width) * scale > 1e9 || double(height) * scale > 1e9) return false;
  int ox = centringOffset(width, scale), oy = centringOffset(height, scale);
  if (centreA != nullptr) {
    ox = slidOffset(ox, centreA[0] - float(width >> 1));
    oy = slidOffset(oy, centreA[1] - float(height >> 1));
  }
  Coord3D<float> factors(scale, scale, scale);
  return resampleScaled(sourceA, targetA, width, height, factors, ox, oy, kindA);
}

int normalizeFingerImage(int heightA, const std::uint8_t* pixelsA, int widthA, std::uint8_t** outPixelsA,
                         int* outWidthA, int* outHeightA, int modeA, float fractionA, float* qualityA,
                         float* periodA, int stepA) {
  if (modeA < 0 || modeA > 9) return 0;
  ImageT<uchar> result;
  int count = 0;
  if (slots::usableInput(pixelsA, widthA, heightA)) {
    ImagePadT<uchar> input;
    slots::borrowInput(input, pixelsA, widthA, heightA);
    float centre[2] = {0.0f, 0.0f};
    const float entryTarget = *periodA;
    switch (modeA) {
      case 0:
      case 1:
        count += flatten(input, result, modeA == 0 ? -1 : 0, fractionA, qualityA, periodA, stepA);
        break;
      case 2: {
        count += estimateOn(input, stepA, fractionA, qualityA, periodA, nullptr);
        const float s = basePeriodC / *periodA;
        resampleImagePadded(result, input, Coord3D<float>(s, s, s), resampleAutomatic);
        break;
      }
      case 3:
      case 4:
        count += estimateOn(input, stepA, fractionA, qualityA, periodA, centre);
        rescaleCentred(input, result, basePeriodC / *periodA, centre, modeA == 4 ? 3 : 0);
        break;
      case 5:
        rescaleCentred(input, result, fractionA, nullptr, 0);
        break;
      case 6: {
        ImageT<uchar> intermediate;
        if (rescaleCentred(input, intermediate, fractionA, nullptr, 0))
          rescaleCentred(intermediate, result, 1.0f / fractionA, nullptr, 0);
        break;
      }
      case 7:
        count += estimateOn(input, stepA, fractionA, qualityA, periodA, centre);
        rescaleCentred(input, result, std::clamp(entryTarget, 6.0f, 15.0f) / *periodA, centre, 0);
        break;
      case 8:
      case 9: {
        ImageT<uchar> intermediate;
        if (!rescaleCentred(input, intermediate, *qualityA, nullptr, 0)) break;
        *qualityA = -1.0f;
        count += estimateOn(intermediate, stepA, fractionA, qualityA, periodA, centre);
        rescaleCentred(intermediate, result, std::clamp(entryTarget, 6.0f, 15.0f) / *periodA, centre, 0);
        if (modeA == 9 && result.data() != nullptr) {
          ImageT<uchar> scaled;
          scaled.takeOver(result);
          *periodA = entryTarget;
          count += flatten(scaled, result, -1, fractionA, qualityA, periodA, stepA);
        }
        break;
      }
      default:
        break;
    }
  }
  slots::deliver(result, outPixelsA, outWidthA, outHeightA);
  return count;
}

}  // namespace Nuvx
