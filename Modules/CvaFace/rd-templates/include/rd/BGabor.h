// Bank of Gabor filters defined in the frequency domain: scales (centre
// frequency k, width sigma) times directions, kernel n = scale * directions +
// direction. Filtering is one transform of the image and, per kernel, a
// product and a transform back at the coarsest pyramid level that holds the
// kernel's spectrum. Sizes are square powers of two of at least 64.
// After setSize, transforms of images of that size only read the bank, so
// threads may share it; another size rebuilds it and needs sole use.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "rd/BFft.h"
#include "rd/BImage.h"

namespace RD {

class BGabor {
 public:
  static constexpr int pyramidLevelsC = 4;

  BGabor() = default;
  BGabor(int firstScale, int lastScale, int directions, float sigma, uint8_t flag);

  // Throws "Wrong Argument in BGabor::init\n" for lists of different length.
  void init(const std::vector<float>& kList, const std::vector<float>& sigmaList, int directions);
  // Appends lastScale - firstScale scales from k = 0.386197 in steps of sqrt(2).
  void initGeometric(int firstScale, int lastScale, int directions, float sigma, uint8_t flag);

  int getNofDirections() const { return directionsM; }
  int getNofScales() const { return static_cast<int>(sigmaM.size()); }
  int getNofKernels() const { return directionsM * getNofScales(); }
  int width() const { return widthM; }
  int height() const { return heightM; }
  float threshold() const { return thresholdM; }
  // Negative: every kernel filters at full size. The next setSize rebuilds.
  void setThreshold(float threshold);
  int kernelLevel(int n) const { return kernelLevelsM[n]; }

  float kernelValue(int scale, int direction, float fx, float fy, float k, float sigma1, float sigma2) const;
  BImage<float> makeKernelImage(int scale, int direction, float k, float sigma1, float sigma2) const;
  void makeKernels();
  // Rebuilds kernels, levels and plans for a new size; throws a text for a
  // size it cannot filter, leaving the bank as it was.
  void setSize(int width, int height);
  // One image per kernel: magnitude (type 1), real (2) or imaginary part (3).
  std::vector<BImage<float>> transform(const BImage<float>& image, int type);
  std::vector<BImage<float>> transform(const BImage<uchar>& image, int type);
  BImage<float> kernelImage(int width, int height, int index, int type);
  // Kernel statistics to standard output (or `out`).
  void dumpKernels(const char* text, int width, int height, int type);
  void dumpKernels(const char* text, int width, int height, int type, std::ostream& out);

 private:
  std::vector<BImage<float>> filter(const BImage<float>& image, int type) const;

  int directionsM = 0;
  std::vector<float> sigmaM;
  std::vector<float> kM;
  uint8_t flagM = 0;
  int widthM = 0;
  int heightM = 0;
  BFft2D fftM;
  std::vector<BComplexImage> kernelsM;
  std::vector<BComplexImage> reducedKernelsM;
  std::vector<int> kernelLevelsM;
  std::vector<BFft2D> pyramidFftsM;
  float thresholdM = 0.01f;
};

// The low-frequency 2b x 2b corner blocks of a square spectrum in transform
// order: the spectrum of the image reduced 2^level times.
BComplexImage cropSpectrum(const BComplexImage& spectrum, int level);

}  // namespace RD
