// Two-dimensional transform that runs eight row (column) transforms side by
// side, one per vector lane. Every lane performs the scalar butterflies'
// operations in their order, so the result has the scalar path's bits.
#pragma once

#include "rd/BFft.h"

namespace RD {

// out = the unscaled 2-D transform of in (rows, then columns), exponent minus;
// with `conjugate` the input and the result are conjugated, which turns it
// into the transform with exponent plus. The plans must have the image's
// width (rows) and height (columns); in and out must not overlap.
void transform2DLanes(const BComplex* in, BComplex* out, int width, int height, const BFft& rows, const BFft& columns,
                      bool conjugate);

}  // namespace RD
