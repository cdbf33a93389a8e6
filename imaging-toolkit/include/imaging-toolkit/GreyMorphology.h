// Grey-level erosion and dilation with a structuring element of kw x kh
// values, its top-left value at the window's top-left pixel; the result of
// a window lands at (x + kw / 2, y + kh / 2).
#pragma once

#include <string_view>

#include "imaging-toolkit/ImageT.h"

namespace Nuvx {

// Applies "erode" (min of in - se) or "dilate" (max of in + se; both also
// over the window's top-left input pixel itself) the given
// number of times over the input's ROI rectangle (cut to the image). The
// output (sized like the input) holds the ROI's result and 0 elsewhere;
// ROI pixels whose window does not fit the image repeat the nearest
// computed pixel; after each pass the ROI is also written back into the
// input. Any other name computes no window. Returns the iteration count
// (0 when it is 0 or less). An element larger than the image leaves the
// ROI's values as they are.
int morphErodeDilate(const ImageT<float>& elementA, ImageT<float>& outA, ImageT<float>& inA, std::string_view methodA,
                     int iterationsA);
// The same on int pixels (results formed exactly, stored as float; written
// back into the input truncated).
int morphErodeDilateInt(const ImageT<int>& elementA, ImageT<float>& outA, ImageT<int>& inA, std::string_view methodA,
                        int iterationsA);

// Grey-level elements: s x s, s = trunc(2r + 1) for the radius r (its
// absolute value), centred at (r, r); pixels closer than r + 0.3 to the
// centre are inside. Float: outside pixels hold -2147483648, inside ones
// "flat" 0, "sphere"/"ball" (sqrt|1 - (d/R)^2| - 1) x r / alpha,
// "poweroid" -(d/R)^alpha x r; "square" sets every pixel to alpha; "line"
// and unknown names (with a message) keep the fill. A NaN radius counts
// as 0.
void get_gsstruct(ImageT<float>& elementA, float radiusA, std::string_view shapeA, float alphaA);
// Integer element: radius below 0.5 (or NaN) taken as 1; outside pixels 0,
// inside ones "flat" 1, "sphere"/"ball" sqrt|1 - (d/R)^2| x r / alpha,
// "poweroid" r - (d/R)^alpha x r, all truncated.
void circ(ImageT<int>& elementA, float radiusA, std::string_view shapeA, float alphaA);

// Grey-level "erode", "dilate", "open" (erode then dilate) or "close"
// (dilate then erode) of the image's ROI rectangle in place, each pass as
// morphErodeDilate with one iteration. Unknown methods print a message per
// pass and only replicate the computed rectangle's edges.
void gsmorph(ImageT<float>& imageA, const ImageT<float>& elementA, std::string_view methodA, int iterationsA);
void gsmorph(ImageT<int>& imageA, const ImageT<int>& elementA, std::string_view methodA, int iterationsA);

// Rebuilds element as an s x s byte image, s = trunc(2r + 1) for the radius
// r (its absolute value; below 0.5, or NaN, taken as 1), centred at (r, r).
// Pixels closer than r + 0.3 to the centre take the shape's height:
// "flat" 1, "sphere", "poweroid" (alpha > 1, else 2 with a message),
// "ball"; "square" sets every pixel to alpha; "line" and unknown names
// (with a message) leave the element all 0. Heights keep their low 8 bits.
void get_gsstruct(ImageT<uchar>& elementA, float radiusA, std::string_view shapeA, float alphaA);

// Binary "erode", "dilate", "open" or "close" of a byte image in place,
// over its ROI rectangle: a window (element's top-left on the image pixel,
// not mirrored) gives the low byte of value at its centre when all /
// any of its non-zero element pixels lie over non-zero image pixels, else
// 0. Border strips of half the element's size are zeroed each iteration;
// pixels outside the ROI never change. Unknown methods print a message and
// only zero the strips. Returns iterations (0 when 0 or less).
int gsmorph(ImageT<uchar>& imageA, const ImageT<uchar>& elementA, std::string_view methodA, int iterationsA,
            int valueA);

}  // namespace Nuvx
