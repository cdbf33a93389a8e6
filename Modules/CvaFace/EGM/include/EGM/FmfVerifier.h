// Face verification by patch correlation: rectangular patches of a probe
// image, each at one or more scales, are cross-correlated with a whole
// gallery image, and the score rewards pairs of patches whose best match
// positions agree in geometry. Probe and gallery are grey 8-bit images of one
// working size, a power of two in each direction.
//
// FmfData holds a probe image and the patch spectra FMFVerifier::setProbe
// computes from it once, so that one probe serves many gallery images.
// Neither class is safe for concurrent use of one object. The verifier's
// work flushes denormals to zero; the calling thread keeps its own state.
#pragma once

#include "CvaImage/Geometry.h"
#include "platform/ipp/types.h"

#include <memory>
#include <string>
#include <vector>

namespace wtimg {
class Image;
}
namespace platform::ipp {
class Fft2D;
}

namespace kqegm {

// W x H complex values, row by row.
using FmfSpectrum = std::vector<platform::ipp::Complex32f>;

// A patch rectangle of the probe image (width and height at least 2).
struct PatchRoi {
  int x = 0;
  int y = 0;
  unsigned width = 2;
  unsigned height = 2;
};

class FmfData {
public:
  FmfData() = default;
  // Both copy the other's image deeply; the spectra are neither copied nor
  // (on assignment) released.
  FmfData(const FmfData& otherA);
  FmfData& operator=(const FmfData& otherA);
  ~FmfData();

  // Takes ownership of imageA, releasing the image held before; the spectra
  // stay: call destroyMatchingData before preparing a changed probe again.
  void setData(wtimg::Image* imageA);
  const wtimg::Image* data() const { return imageM.get(); }

  // One spectrum per pair of patch entries, and of their supports.
  std::vector<FmfSpectrum>& matchingData() { return matchingDataM; }
  const std::vector<FmfSpectrum>& matchingData() const { return matchingDataM; }
  std::vector<FmfSpectrum>& squareFFT() { return squareFFTM; }
  const std::vector<FmfSpectrum>& squareFFT() const { return squareFFTM; }
  bool hasMatchingData() const { return !matchingDataM.empty(); }
  bool hasSquareFFT() const { return !squareFFTM.empty(); }
  void destroyMatchingData();

private:
  std::unique_ptr<wtimg::Image> imageM;
  std::vector<FmfSpectrum> matchingDataM;
  std::vector<FmfSpectrum> squareFFTM;
};

class FMFVerifier {
public:
  // The patch file holds one row per patch (x, y, width, height; truncated,
  // widths and heights below 2 become 2), the scale file one scale per row
  // in column 0; both are matrix files (binary "VM" or ASCII). Every patch
  // at every scale must lie inside the probe image, for a scaled patch the
  // taller strip it is resized from too. Refusals and unreadable files throw
  // kqxcp::Exception.
  FMFVerifier(unsigned workingWidthA, unsigned workingHeightA, const std::string& patchFileA,
              const std::string& scaleFileA, bool useSquareFFTA, bool debugA, bool countConsistentPairsA,
              float maxShiftA, float shiftToleranceA, float maxRelativeDeviationA);
  // Copies share the (immutable) transform plan.
  FMFVerifier(const FMFVerifier& otherA);
  FMFVerifier& operator=(const FMFVerifier& otherA);
  ~FMFVerifier();

  // Computes the probe's patch spectra unless it holds some already. A probe
  // image of the wrong size, type or channel sequence throws and leaves the
  // probe unprepared.
  void setProbe(FmfData* probeA);
  // log10(1 + reward of geometrically consistent patch pairs); with a single
  // patch location, its best score. The lists are a prepared probe's.
  float verify(const wtimg::Image& galleryA, const std::vector<FmfSpectrum>& matchingDataA,
               const std::vector<FmfSpectrum>& squareFFTA);

  unsigned workingWidth() const { return widthM; }
  unsigned workingHeight() const { return heightM; }
  unsigned patchCount() const { return patchCountM; }

private:
  void readScales(const std::string& scaleFileA);
  void readPatches(const std::string& patchFileA);
  void checkPatchInside(unsigned indexA, const PatchRoi& roiA, float scaleA) const;
  void checkImage(const wtimg::Image* imageA, const std::string& whatA) const;
  void checkMatchingData(const std::vector<FmfSpectrum>& matchingDataA,
                         const std::vector<FmfSpectrum>& squareFFTA) const;
  void createPatch(const unsigned char* sourceA, float* destinationA, PatchRoi roiA, float scaleA) const;
  void createSquareFFT(float* destinationA, PatchRoi roiA) const;
  void convertToFloatImage(const unsigned char* sourceA, float* destinationA) const;
  void fftWholeImage(const float* realA, const float* imaginaryA, platform::ipp::Complex32f* destinationA);
  // inverseM = inverse transform of aA * bA (element-wise, no conjugation).
  void inverseOfProduct(const FmfSpectrum& aA, const FmfSpectrum& bA);
  float calclateMaxAndSetPoint(const float* mapA, wtimg::Point2DT<int>& positionA, unsigned widthA,
                               unsigned heightA) const;
  float bestScaleScore() const;
  float consistencyScore(const std::vector<wtimg::Point2DT<int>>& probeA,
                         const std::vector<wtimg::Point2DT<int>>& galleryA, const std::vector<float>& scoresA) const;

  unsigned widthM;
  unsigned heightM;
  unsigned patchCountM = 0;
  std::shared_ptr<const platform::ipp::Fft2D> fftM;
  FmfSpectrum galleryFFTM;
  FmfSpectrum gallerySquareFFTM;
  FmfSpectrum inverseM;
  FmfSpectrum inputM;
  std::vector<float> floatImageM;
  std::vector<float> localEnergyM;  // D of the square-FFT mode
  std::vector<PatchRoi> patchRoisM;
  std::vector<float> scalesM;
  std::vector<wtimg::Point2DT<int>> probePositionsM;
  std::vector<wtimg::Point2DT<int>> galleryPositionsM;
  std::vector<float> scoresM;
  unsigned scaleCountM = 0;
  bool debugM;
  bool useSquareFFTM;
  bool countConsistentPairsM;
  float maxShiftM;
  float shiftToleranceM;
  float maxRelativeDeviationM;
};

}  // namespace kqegm
