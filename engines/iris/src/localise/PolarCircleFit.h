// The circle of strongest outward-brightening edge around a start centre in
// a small working image: the image is unwrapped into 128 directions, the
// strongest and second strongest radial step of each direction in a radius
// window kept, and the circle closest to those edge points searched coarse
// to fine. Iris mode ignores the sector above the centre.
#pragma once

#include <cstdint>

namespace orlec {

enum class FitMode { Pupil, Iris };

struct FitCircle {
  int x;
  int y;
  int r;
};

// Working mask codes: below 253 valid. Writes the fitted circle (the start
// centre is read from it) and returns (P - 1000) / 30000, P the best score of
// the last search level.
float PolarCircleFit(const uint8_t* imageA, int widthA, int heightA, const uint8_t* maskA, int rminA, int rmaxA,
                     int hintA, FitCircle& circleA, FitMode modeA);

}  // namespace orlec
