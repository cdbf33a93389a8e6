// The dominant singular point (core) of a ridge-orientation image: the curl
// of the doubled-angle field, rescaled to 0..255 and weighted by the
// Poincare index where an index above 0.9 exists, is largest there.
// Orientation pixels are degrees 0..179 (field angle v x 0.01745 +
// 1.5707963); mask 0 marks pixels outside the finger. Maps cover the
// orientation image's ROI (the whole image when none is in force), take its
// ROI settings and are computed on it shrunk by one pixel; other pixels
// keep what the map held (0 when the map is new). One thread per image.
#pragma once

#include "imaging-toolkit/ImageT.h"

namespace Nuvx {

// 1 with the position in x and y; 0, x and y untouched, for an empty
// orientation image or a mask of another size.
int locateSingularPoint(const ImageT<uchar>& maskA, ImageT<uchar>& orientationA, int& xA, int& yA);
// (S(x + 1, y) - S(x - 1, y)) - (C(x, y + 1) - C(x, y - 1)) of C = cos 2a,
// S = sin 2a; 0 where a 4-neighbour is masked out. False (output
// untouched) for an empty image or a mask of another size.
bool orientationCurlMap(const ImageT<uchar>& maskA, const ImageT<uchar>& orientationA, ImageT<float>& outputA);
// The turns of the doubled-angle field around the 8-neighbour ring (about
// +1 or -1 at a singular point, 0 elsewhere); 0 where a ring pixel is
// masked out. False as above.
bool poincareIndexMap(const ImageT<uchar>& maskA, const ImageT<uchar>& orientationA, ImageT<float>& outputA);

}  // namespace Nuvx
