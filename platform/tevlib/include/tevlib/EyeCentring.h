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

// pixelsA: widthA x heightA grey bytes, rows strideA bytes apart. Two
// searches: the near one puts each eye on the clear iris rim nearest its
// guess (within 15 % of the eye distance); the wide one takes each eye's
// candidate rims within a quarter of the eye distance across and 0.15 up or
// down, ranked by rim contrast and by how dark their centre is, and picks
// the pair whose two eye patches best mirror each other, weighed by that
// strength. Both keep about the guessed eye distance and eye line. The near
// pair stands unless the wide pair lies on other features (an eye 8 % of
// the eye distance away) and scores clearly better, or the near search
// finds none. Moves both eyes and returns clear on rims of at least 10 grey
// levels, faint on a dark face's fainter rims (at least 6 levels and a
// quarter of their dark centre's depth, eyes at least 80 pixels apart; a
// faint rim at its guess with no clear rim on the same iris, as on a
// near-black iris above a brighter lid, weighs more in the wide search and
// needs no such share);
// otherwise leaves them and returns none (eyes under 30 pixels apart, near
// the image border, weak or missing rims, or no pair within the bounds).
Centring centreEyesOnIrises(const unsigned char* pixelsA, int widthA, int heightA, std::size_t strideA,
                            EyePair& eyesA);

}  // namespace tevlib
