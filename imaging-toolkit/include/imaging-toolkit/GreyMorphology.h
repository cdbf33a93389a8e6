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

}  // namespace Nuvx
