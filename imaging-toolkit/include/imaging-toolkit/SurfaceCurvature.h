// Masked separable filter blocks (binomial, box, first and second
// derivative kernels; a result only where the whole kernel covered valid
// pixels) and the curvature maps of a masked float image seen as a surface
// z = f(x, y). One thread per object; inputs are borrowed.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging-toolkit/ImageT.h"

namespace Nuvx {

// One masked pass (kernel mirrored: a true convolution) over the source's
// ROI: a window whose validity bytes are all above threshold writes its
// sum and 1 at its centre, any other writes 0 and threshold. output is 0
// outside the computed centres and takes the source's ROI. A validity mask
// of another size than the source counts as all invalid.
void convolveMasked(ImageT<float>& sourceA, const float* kernelA, int kwA, int khA, ImageT<float>& outputA,
                    const ImageT<uchar>& validityInA, ImageT<uchar>& validityOutA, float thresholdA);

// A surface label's colour: 0 black; above 0xFFFFFF first (label &
// 0xFFFFFF) + 1; bits 0, 1, 2 of each triple set bit 7 - s of the first,
// second and third channel in step s, until the rest falls below 8.
ColorRGB<GREY8> surfaceLabelColour(int labelA);

class TFilterBlock {
public:
  TFilterBlock() = default;
  TFilterBlock(const TFilterBlock&) = delete;
  TFilterBlock& operator=(const TFilterBlock&) = delete;

  // Coefficients of kind 0 binomial (n >= 2), 1 and 2 box, 3 slope, 4
  // curvature (n >= 2 for 3 and 4); false, coefficients kept, for any
  // other kind or length.
  bool makeKernel();
  // Horizontal (bit 0) and/or vertical (bit 1) passes from input to output;
  // the validity mask shrinks and carries over. An unknown kind runs with
  // the coefficients it finds; without a kernel (a known kind too short,
  // or no coefficients) the output becomes a copy of the input.
  void run();
  // output, kind, size 7 and passes set, then run on input.
  void runWith(ImageT<float>& outputA, int kindA, ImageT<float>& inputA, uchar passesA);

  int kind = 0;
  int size = 0;
  uchar passes = 0;
  std::vector<float> coefficients;  // offsets -h .. h
  ImageT<float> outputStorage, first, second;
  ImageT<float>* input = nullptr;
  ImageT<float>* output = nullptr;
  ImageT<uchar> validity, validityOut;
  float threshold = 0.0f;
};

class TSurfaceCurvature {
public:
  TSurfaceCurvature() = default;
  TSurfaceCurvature(const TSurfaceCurvature&) = delete;
  TSurfaceCurvature& operator=(const TSurfaceCurvature&) = delete;

  // Smooths the input (binomial of the smoothing length, made odd), takes
  // its derivatives with the masked blocks and fills the maps. K is held
  // in [-1/a^2, 1/a^2]; in mode 0 the plain maps, labels 1..9, principal
  // curvatures, shape index and direction; in other modes K and H rescaled
  // to grey levels and labels of a 15 x 15 grid. Label colours deal a
  // label's bits out three at a time from the top bit of each channel
  // (5 -> (128, 0, 128)); the normal colour renders the slope (mode 0).
  void compute();

  TFilterBlock smoothing, derivative;
  ImageT<float>* input = nullptr;
  float smoothingLength = 8.0f;
  float scale = 6.0f;
  float inverseSquareScale = 0.0f, inverseScale = 0.0f;
  int mode = 0;
  int high = 255, low = 0;
  ImageT<float> fx, fy, fxx, fxy, fyy, g, rootG, K, H;
  ImageT<int> label;
  ImageT<ColorRGB<GREY8>> labelColour;
  ImageT<float> shapeIndex, k1, k2;
  ImageT<ColorRGB<GREY8>> normalColour;
  ImageT<float> slopeProduct, direction;

private:
  bool smoothAndDifferentiate();
  void gaussianAndMeanCurvature(float middleA);
  void surfaceLabels(float middleA);
  void principalCurvatures();
  void slopeMaps();
};

}  // namespace Nuvx
