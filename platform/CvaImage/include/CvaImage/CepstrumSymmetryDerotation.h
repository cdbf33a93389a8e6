// The tilt of a face from the mirror symmetry of its region's spectrum: an
// upright face is mirror-symmetric about a vertical line, and so is the
// magnitude of its Fourier transform, wherever in the region that line runs.
// The region's rows from heightOffsetFactorLow of its height below its top to
// heightOffsetFactorHigh above its bottom are scaled alike in both directions
// into a 2^fftOrder square; mode 0 measures the symmetry of the log magnitude
// spectrum, mode 1 that of the power cepstrum (the transform of the log
// spectrum, whose peaks mark repeated features such as the two eyes). The axis
// is searched from -maxDerotationAngle to +maxDerotationAngle degrees; a
// tilt below minDerotationAngle is taken as none. useErosion takes the grey
// minimum of each 3 x 3 neighbourhood first, which dims highlights.
//
// init() checks the settings and prepares the transform; the measuring calls
// need it. Once initialised, one object may serve several threads at once.
#pragma once

#include "CvaImage/Geometry.h"

#include <cstdint>
#include <memory>

namespace wtimg {
class Image;
}
namespace platform::ipp {
class Fft2D;
}

namespace kqipp {

class CepstrumSymmetryDerotation {
public:
  CepstrumSymmetryDerotation(int fftOrderA = 7, double heightOffsetFactorLowA = 0.1,
                             double heightOffsetFactorHighA = 0.0, int derotationModeA = 0,
                             double minDerotationAngleA = 0.0, double maxDerotationAngleA = 25.0,
                             bool useErosionA = false);
  virtual ~CepstrumSymmetryDerotation();
  CepstrumSymmetryDerotation(const CepstrumSymmetryDerotation&) = delete;
  CepstrumSymmetryDerotation& operator=(const CepstrumSymmetryDerotation&) = delete;

  // std::invalid_argument naming the setting: fftOrder outside 4..10, a mode
  // other than 0 and 1, factors not finite, negative or leaving no rows,
  // angles not finite or not 0 <= min <= max <= 45.
  void init();

  // Sets angleA (degrees; turning by it makes the region upright) and
  // centreA (the region's centre). The region is clipped to the image; one
  // with nothing inside gives std::invalid_argument, a call before init
  // std::logic_error.
  void calculateDerotationAngle(const wtimg::Image& imageA, const wtimg::Roi& regionA, float& angleA,
                                wtimg::Point2DT<int>& centreA) const;
  // As above; outputA then takes the input turned upright about the centre,
  // fillA where nothing comes from the input.
  void derotateImage(const wtimg::Image& imageA, const wtimg::Roi& regionA, float& angleA,
                     wtimg::Point2DT<int>& centreA, wtimg::Image& outputA, std::uint8_t fillA) const;

private:
  int fftOrderM;
  double heightOffsetFactorLowM;
  double heightOffsetFactorHighM;
  int derotationModeM;
  double minDerotationAngleM;
  double maxDerotationAngleM;
  bool useErosionM;
  std::unique_ptr<platform::ipp::Fft2D> fftM;  // set by init
};

}  // namespace kqipp
