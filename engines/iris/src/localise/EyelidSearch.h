// Eyelid search: candidate lid points from intensity steps along short scan
// lines in and beside the iris, a parabola per lid (row = irisY + c0 + c1 dx
// + c2 dx^2, dx = column - irisX; all 0 = no lid), the mask cleared beyond
// each accepted lid, and the share of the iris ring left visible.
#pragma once

#include <cstdint>

#include "Orlec2007.h"

namespace orlec {

// Limits eyeA.irisRadius to 200, writes upperLid and lowerLid, clears the
// mask beyond them; returns the visible ring percentage (0 when the pupil
// fills the iris).
int FindEyelids(const uint8_t* imageA, uint8_t* maskA, HalvekEye& eyeA);

// As FindEyelids with curves chosen by a two-stage grid vote over the
// candidate points; limits the iris radius to 250.
int FindEyelidsVoting(const uint8_t* imageA, uint8_t* maskA, HalvekEye& eyeA);

}  // namespace orlec
