// The direction a slap's fingers run in, found from the prints in their
// boxes rather than from the boxes' angle (a search that misses a finger may
// tilt its boxes far off the fingers): each fingertip is an oval longer
// along its finger, so the ridges about a box's centre, weighed by their
// contrast, lie along the finger. Pure function; safe to call at once.
#pragma once

#include <cstdint>

namespace Nuvx::Slap {

// The angle in degrees (y downwards, positive clockwise on screen) of the
// line across the fingers whose boxes (four (x, y) corners each) are given:
// the mean of the tips' axes, each turned a quarter turn. NaN when no box
// holds ridges. REQUIRES: pixelsA holds widthA x heightA bytes.
double FingersAcrossDegrees(const std::uint8_t* pixelsA, int widthA, int heightA, const int (*cornersA)[8],
                            int countA);

}  // namespace Nuvx::Slap
