// Stand-alone labelling of connected components into a caller's 16-bit
// label array (row-major, width x height): labels 1, 2, ... in the
// row-major order of each component's first run. Failures print a
// "connectComp:..." line on the error stream and return -1. Working data is
// allocated per call; nothing is kept between calls.
#pragma once

#include "imaging-toolkit/PixelTypes.h"

namespace Nuvx {

// 4-connected components of the non-zero bytes of pixels (width x height).
// With *area null a zeroed array is allocated (std::calloc; the caller
// std::free()s it; none for an empty image) and handed back; a supplied
// array is not cleared, so its background pixels keep their values.
// Returns the number of components; -1 for null pointers, a negative size,
// a failed allocation or more components than 16-bit labels hold (nothing
// is written then).
int connectComp(const uchar* pixelsA, short** areaA, int widthA, int heightA);

// Components of a field of integer vectors v = (A, B), rows startRow ..
// startRow + height - 1 of planes of width columns. Neighbouring pixels p, q
// are linked when |v_q - v_p|^2 < closeness and |v_q + v_p|^2 < sumLimit.
// A row's runs are the pixels linked to a neighbour; runs of neighbouring
// rows join when they touch, corners included. The downward links read one
// row below the window, so the planes hold startRow + height + 1 rows.
// firstColumn (0 <= it < width) stands for column 0 in the first pixel's
// flags and run start; 0 is the meaningful value. The label array as for
// connectComp; -1 also for a negative start row or a first column outside
// the row.
int connectCompVector(const int* planeAA, short** areaA, const int* planeBA, int widthA, int heightA,
                      double closenessA, double sumLimitA, int firstColumnA, int startRowA);

}  // namespace Nuvx
