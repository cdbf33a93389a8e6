// The tilt of a face from its mirror symmetry: the angle that, turning the
// region's content about the region's centre, makes its left and right
// halves most alike. Candidate angles run from -maxAngle to +maxAngle in
// steps of step degrees; the likeness is the mean absolute grey difference
// between the turned region and its mirror image (grey images, or the grey
// of colour ones). No state besides the search range; safe for concurrent
// use of distinct objects.
#pragma once

#include "CvaImage/Geometry.h"

#include <cstdint>

namespace wtimg {
class Image;
}

namespace kqipp {

class CepstrumSymmetryDerotation {
public:
  // A range of 0 (or a step not above 0) searches only the angle 0;
  // non-finite values give std::invalid_argument.
  explicit CepstrumSymmetryDerotation(double maxAngleA = 30.0, double stepA = 0.5);

  // Sets angleA (degrees; turning by it makes the region upright) and
  // centreA (the region's centre). The region is clipped to the image; one
  // with nothing inside gives std::invalid_argument.
  void calculateDerotationAngle(const wtimg::Image& imageA, const wtimg::Roi& regionA, float& angleA,
                                wtimg::Point2DT<int>& centreA) const;
  // As above; outputA then takes the input turned upright about the centre,
  // fillA where nothing comes from the input.
  void derotateImage(const wtimg::Image& imageA, const wtimg::Roi& regionA, float& angleA,
                     wtimg::Point2DT<int>& centreA, wtimg::Image& outputA, std::uint8_t fillA) const;

private:
  double maxAngleM;
  double stepM;
};

}  // namespace kqipp
