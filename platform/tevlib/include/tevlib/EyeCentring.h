// Moves a face's two eye guesses onto the centres of their irises in the
// full-resolution grey image (the detector finds them on a small working
// image, where an eye is a few pixels wide). Both eyes move or neither: a
// pair with one eye centred and one left at its guess is worse for face
// normalisation than a pair with the same error on both. Safe for concurrent
// use (no state).
#pragma once

#include <cstddef>

namespace tevlib {

struct EyePair {
  float leftX = 0, leftY = 0;    // the eye on the left of the image
  float rightX = 0, rightY = 0;  // the eye on the right of the image
};

// pixelsA: widthA x heightA grey bytes, rows strideA bytes apart. Returns
// true and moves both eyes when each has a clear iris near its guess and the
// centred pair keeps about the guessed eye distance and eye line; otherwise
// leaves them and returns false (eyes under 50 pixels apart, near the image
// border, a weak or missing iris rim, or a pair whose distance or eye line
// changed by more than the guesses' error can explain).
bool centreEyesOnIrises(const unsigned char* pixelsA, int widthA, int heightA, std::size_t strideA, EyePair& eyesA);

}  // namespace tevlib
