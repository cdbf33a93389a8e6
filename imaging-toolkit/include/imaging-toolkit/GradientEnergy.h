// Gradient energy: the larger eigenvalue of the Gaussian-weighted structure
// tensor of the image gradient, rescaled logarithmically to low..high; and
// the blends and masks the segmenter guides with a coarse energy map. One
// thread per object and per image.
#pragma once

#include "imaging-toolkit/ImageT.h"

namespace Nuvx {

class TGradientEnergyMap {
public:
  TGradientEnergyMap() = default;
  TGradientEnergyMap(const TGradientEnergyMap&) = delete;
  TGradientEnergyMap& operator=(const TGradientEnergyMap&) = delete;

  // Borrows source (it must outlive compute); window factor 3. The images
  // are re-created zero-filled with the source's size and ROI when the
  // energy image's size differs, else kept.
  void configure(ImageT<uchar>& sourceA, float sigmaA);
  // Window n = 3 for sigma < 0.5, else trunc(2 sigma factor) | 1 (factor at
  // least 1); a flat result is high everywhere it was computed.
  void compute(float highA, float lowA);

  int windowLength() const { return windowLengthM; }
  int windowFactor() const { return windowFactorM; }
  void setWindowFactor(int factorA) { windowFactorM = factorA; }
  ImageT<float>& energy() { return energyM; }
  const ImageT<float>& gradientX() const { return gradientXM; }
  const ImageT<float>& gradientY() const { return gradientYM; }

private:
  int windowLengthM = 0;
  ImageT<float> gradientXM, gradientYM;
  ImageT<uchar>* sourceM = nullptr;
  float sigmaM = 1.0f;
  int windowFactorM = 3;
  ImageT<float> energyM;
};

// output = trunc(second (1 - weight) + weight first) over first's ROI,
// clamped to 0..255; nothing (output only reshaped) unless the three
// images share one size.
void blend(ImageT<uchar>& outputA, const ImageT<uchar>& firstA, const ImageT<uchar>& secondA, float weightA);
void blend(ImageT<uchar>& outputA, const ImageT<int>& firstA, const ImageT<uchar>& secondA, float weightA);
// Per map cell (blocks of round(W / map width) x round(H / map height)):
// trunc(((7t - 6K) second + (t + 6K) first) / 8t), clamped to 0..255.
// Nothing unless the sizes agree and the ROI holds at least one block.
void blendByEnergy(const ImageT<int>& firstA, ImageT<uchar>& outputA, float topA, const ImageT<uchar>& secondA,
                   const ImageT<float>& energyA);
// Each ROI pixel 127 where threshold > its cell's energy, else the source
// pixel; source and output may be one image. Same conditions as above.
void maskLowEnergy(const ImageT<uchar>& sourceA, ImageT<uchar>& outputA, const ImageT<float>& energyA,
                   float thresholdA);

}  // namespace Nuvx
