// FMF deficiency of a face image: the share of the ring-normalised
// mid-frequency amplitude spectrum of the face's intensity differences that
// lies on a fixed lattice of frequency positions where the normalised
// spectrum exceeds 2.3. Work arrays are the classifier's own and are reused
// between calls. Not safe for concurrent use of one classifier.
#pragma once

#include "CvaImage/Geometry.h"

#include <memory>
#include <vector>

namespace wtimg {
class Image;
}
namespace platform::ipp {
class Fft2D;
}

namespace kqegm {

class FmfClassifier {
public:
  FmfClassifier();
  ~FmfClassifier();
  FmfClassifier(const FmfClassifier&) = delete;
  FmfClassifier& operator=(const FmfClassifier&) = delete;

  // 1000 when the face crop is smaller than 10 pixels in either direction
  // after clipping to the image. Any failure throws kqxcp::Exception whose
  // text starts with "step: " and the stage's words.
  float spectrum7(const wtimg::Image& imageA, wtimg::Point2DT<int> eye1A, wtimg::Point2DT<int> eye2A);

private:
  // The crop (side x side floats, the clipped region top-left), or empty.
  std::vector<float> cropFace(const wtimg::Image& grayA, wtimg::Point2DT<int> eye1A, wtimg::Point2DT<int> eye2A,
                              unsigned& sideA) const;
  // dxM and dyM: the absolute differences of neighbouring values of the
  // canvas of side nA along x and along y.
  void calculateDerivatives(const std::vector<float>& canvasA, unsigned nA);
  // Amplitude spectra of dxM and dyM, in place.
  void amplitudeSpectra(unsigned nA, int orderA);
  void createMaskCircle(unsigned nA, float r1A, float r2A);
  void createMaskGrep(unsigned nA);
  void createRings(unsigned nA, unsigned ringsA);
  void getNormalizedFFT(unsigned nA, unsigned ringsA);
  void shiftOriginToImageCenter(std::vector<float>& planeA, unsigned nA);
  float calculateQualityMeasure(unsigned nA, float levelA) const;

  static constexpr unsigned maxCropSideC = 512;
  // The transform of the last order used, kept for the next call.
  std::unique_ptr<platform::ipp::Fft2D> fftM;
  int fftOrderM = -1;
  std::vector<float> dxM, dyM, normalizedM, swappedM, ringSumsM;
  struct Spectrum;  // complex work plane of the transform
  std::unique_ptr<Spectrum> spectrumM;
  // Kept while the transform side stays the same.
  unsigned maskSideM = 0;
  std::vector<float> ringMaskM, latticeM, ringCountsM;
  std::vector<unsigned> ringOfM;
};

}  // namespace kqegm
