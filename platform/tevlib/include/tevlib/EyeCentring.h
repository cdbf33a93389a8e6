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

// How a pair was centred: not at all, on rims too faint to tell from lids
// on their own (a dark face), or on clear iris rims.
enum class Centring { none, faint, clear };

// pixelsA: widthA x heightA grey bytes, rows strideA bytes apart. Each eye's
// candidates are the iris rims within a quarter of the eye distance of its
// guess, ranked by rim contrast and by how dark their centre is; of the pairs
// that keep about the guessed eye distance and eye line, the one whose two
// eye patches best mirror each other, weighed by the candidates' strength,
// wins. Moves both eyes and returns faint or clear when that pair's rims are
// clear, or, on a dark face, step up by at least 6 grey levels and a quarter
// of their dark centre's depth; otherwise leaves them and returns none (eyes
// under 30 pixels apart, near the image border, weak or missing rims, or no
// pair within the bounds).
Centring centreEyesOnIrises(const unsigned char* pixelsA, int widthA, int heightA, std::size_t strideA,
                            EyePair& eyesA);

}  // namespace tevlib
