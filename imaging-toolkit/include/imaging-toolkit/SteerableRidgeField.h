// Ridge flow of a byte image from steerable second-derivative-of-Gaussian
// filters (G2, three separable 9-tap bases) and their quadrature partners
// (H2, four bases): per pixel the oriented-energy coefficients C2, C3, the
// dominant orientation theta = atan2(C3, C2) / 2 and its strength, the G2 and
// H2 responses steered to theta, their phase, ridge and valley maps, an
// 8-bit response normalised by its local mean magnitude, and a filter that
// keeps the large components of the ridge map. Kernels are correlated (not
// mirrored). State lives in the member images between calls; images are
// recreated only when the bound source's size changes. One thread per field.
#pragma once

#include <cstdint>

#include "imaging-toolkit/Containers.h"
#include "imaging-toolkit/ImageT.h"

namespace Nuvx {

// The nine taps of the separable kernels (centre at index 4).
struct SteerableKernels {
  static const float* const g2f1;
  static const float* const gauss;
  static const float* const g2f3;
  static const float* const h2f1;
  static const float* const h2f3;
  static const float* const h2f4;
};

// work(s + 4, y) = sum_j k[j] source(s + j, y) over the source's region
// rectangle (used whatever its flag) widened by 4 columns and cut to the
// image; work is recreated zero-filled when its size differs; pixels
// outside the written band keep their contents.
void correlateRows9(const ImageT<uchar>& sourceA, ImageT<float>& workA, const float* kernelA);
// The same along columns of work into output, over region's rectangle.
void correlateColumns9(const ImageT<float>& workA, ImageT<float>& outputA, const float* kernelA, int x0A, int y0A,
                       int x1A, int y1A);
// Over x's region rectangle (cut to the image): magnitude sqrt(x^2 + y^2),
// angle atan2(y, x); both recreated zero-filled at x's size when theirs differs.
void magnitudeAndAngle(const ImageT<float>& xA, const ImageT<float>& yA, ImageT<float>& magnitudeA,
                       ImageT<float>& angleA);
// dst = 1 where src > threshold, else 0; dst recreated zero-filled at src's
// size when its size differs. With src's ROI in force only its ROI is
// written, from dst's ROI origin on (positions outside dst are skipped).
void binarise(const ImageT<uchar>& srcA, ImageT<GREY8>& dstA, float thresholdA);

class TSteerableRidgeField {
public:
  TSteerableRidgeField() = default;
  TSteerableRidgeField(const TSteerableRidgeField&) = delete;
  TSteerableRidgeField& operator=(const TSteerableRidgeField&) = delete;

  void bindSource(ImageT<uchar>& sourceA);
  void setParameters();
  void computeG2Basis();
  void computeH2Basis();
  void computeOrientation();
  // theta -> cos / sin into coefC2 / coefC3, weights, g2Steered, h2Steered.
  void steer();
  // bindSource, both bases, orientation, strength onto [1, 255] then log onto [0, 1].
  void analyse(ImageT<uchar>& sourceA);
  // analyse on a private copy of image.
  void reanalyse(const ImageT<uchar>& imageA);
  // Levels 0..4 on the bound source: 0 orientation, 1 + steer, 2 + the
  // normalised response, 3 + phase and ridge map, 4 + the two-stage valley map.
  // Nothing without a bound source or for another kind.
  void run(int kindA);

  void thresholdStrength(float fractionA);
  void computePhase();
  void computePhaseAndMask(float fractionA);
  // cos^2(phase) x scale where the phase lies in [-pi/2, pi/2] and the
  // thresholded strength is at least 1; valleys in the complementary range.
  // Values are clamped to 0..255.
  void ridgeMapFrom(float scaleA);
  void valleyMapFrom(float scaleA);
  void ridgeValleyMaps(float scaleA);
  // The steered G2 divided by its mean |G2| over n x n windows, mapped from
  // its range onto 0..255 (clamped). No window with a positive mean, or no
  // spread of the ratios, gives 127 everywhere.
  void normaliseSteeredResponse(int nA);

  // Keeps the components of src (binarised at 2/255, 4-connected) whose
  // area is at least minArea and whose mean is at least minMean; each kept
  // one is painted sqrt(area / largest kept area) x 255 into
  // componentImage. src must have the bound source's size; otherwise, or
  // when labelling fails, labels and componentImage are cleared and the
  // table is empty. Returns the number of kept components (-1 on failure).
  int filterComponents(const ImageT<uchar>& srcA, float minAreaA, float minMeanA);
  int filterRidgeComponents(int minAreaA) { return filterComponents(ridgeMap, float(minAreaA), 0.33f); }

  std::int32_t width = 0, height = 0;
  ImageT<float> rowPassImage;
  ImageT<float> coefC2, coefC3;
  ImageT<float> steerA, steerB, steerC, steerD;
  ImageT<float> g2Basis[3];
  ImageT<float> h2Basis[4];
  CCTable<CComp> components;
  float referenceArea = 0.0f;
  Coord2D<float> firstCoordinate, secondCoordinate;
  ImageT<uchar> ownCopy;
  float parameterA1 = 0.0f, parameterA2 = 0.0f;
  std::int32_t normWindow = 5;
  ImageT<uchar>* source = nullptr;
  ImageT<float> strength;
  ImageT<float> theta;
  ImageT<float> g2Steered;
  ImageT<float> h2Steered;
  ImageT<float> phase, strengthCopy;
  ImageT<uchar> ridgeMap, valleyMap;
  ImageT<uchar> normalisedResponse;
  ImageT<short> labels;
  ImageT<GREY8> labelGrey;
  ImageT<uchar> componentImage;

private:
  void computeBasis(ImageT<float>* basesA, int countA, const float* const (*kernelsA)[2]);
  void phaseMap(ImageT<uchar>& mapA, float scaleA, bool ridgesA);
  void clearComponents();
};

}  // namespace Nuvx
