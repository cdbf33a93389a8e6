// Gabor jets at one point, evaluated directly in the image domain: one small
// complex wavelet per frequency and orientation,
//   (k^2 / sigma^2) exp(-k^2 |x|^2 / (2 sigma^2)) (exp(i k.x) - exp(-sigma^2 / 2)),
// summed against a zero-padded float copy of the image set last, so kernels
// near the border read zeros. No FFT, no shared buffer.
//
// Kernel (f, o) has S_f x S_f cells, the first row at the largest y (y up),
// each row from the smallest x; cells beyond the radius are 0. Points
// outside the image give magnitude and phase 0.
// Errors: kqxcp::Exception. One caller at a time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CvaImage/Geometry.h"
#include "Feature/Transform.h"

namespace kqfea {

class SpaceGaborTrafo : public Transform {
public:
  SpaceGaborTrafo();
  // resolutionA > 0: every kernel is resolutionA^2; 0: radius sigma / k_f x
  // accuracyA. angleA offsets the orientations (in orientation steps).
  // dcFreeA is ignored: the DC term is always removed.
  SpaceGaborTrafo(unsigned widthA, unsigned heightA, unsigned nFrequenciesA, unsigned nOrientationsA, float kMaxA,
                  float factorA, float sigmaA, float accuracyA, int resolutionA, float angleA, bool dcFreeA);
  ~SpaceGaborTrafo() override;

  // Copies the image into the padded array; takes over its size.
  void setImage(const wtimg::Image& imageA) override;
  void setTransformationPoint(wtimg::Point2DT<int> pointA);
  wtimg::Point2DT<int> transformationPoint() const { return pointM; }

  using Transform::transform;
  // The jet at the transformation point into the point's vector (magnitudes;
  // phases after them for "absPhase"). Sets an image first when none is set.
  void transform(const wtimg::Image& imageA, FeatureImage& featuresA) override;
  // The jet at pointA: K magnitudes into outA, then K phases with withPhaseA.
  void transform(wtimg::Point2DT<int> pointA, float* outA, bool withPhaseA) override;

  unsigned resolution(unsigned fA) const;
  void computeKernels(int resolutionA);
  const float* realKernel(unsigned iA) const { return realKernelsM.at(iA).get(); }
  const float* imagKernel(unsigned iA) const { return imagKernelsM.at(iA).get(); }
  unsigned margin() const { return marginM; }

  // Settings and all kernel values on standard output.
  void print() const;
  // Each kernel as <prefix>_<f>_<o>_<k>_<degrees>_{real,imag}.dat in Octave's
  // text format; 0, or -1 when a file cannot be opened.
  [[nodiscard]] int writeKernelFiles(const std::string& prefixA) const;

private:
  // Magnitude and phase of kernel iA's response at pointA (inside the image).
  void response(unsigned iA, wtimg::Point2DT<int> pointA, float& magnitudeA, float& phaseA) const;
  bool inside(wtimg::Point2DT<int> pointA) const;
  void allocateImage();

  unsigned widthM = 0;
  unsigned heightM = 0;
  unsigned nFrequenciesM = 0;
  unsigned nOrientationsM = 0;
  unsigned nKernelsM = 0;
  float kMaxM = 0;
  float factorM = 0;
  float sigmaM = 0;
  float accuracyM = 0;
  float angleM = 0;
  bool dcFreeM = true;
  std::vector<float> paddedImageM;
  std::vector<std::unique_ptr<float[]>> realKernelsM;
  std::vector<std::unique_ptr<float[]>> imagKernelsM;
  std::vector<unsigned> resolutionsM;
  int roiWidthM = 1;
  int roiHeightM = 1;
  unsigned rowStepM = 0;
  unsigned marginM = 0;
  bool imageSetM = false;
  bool pointSetM = false;
  wtimg::Point2DT<int> pointM{0, 0};
};

}  // namespace kqfea
