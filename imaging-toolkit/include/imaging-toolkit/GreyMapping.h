// Contrast measures of a byte image under a byte mask, and point grey
// mappings (negative, log-ratio curve, power curve) of byte images.
#pragma once

#include <cstdint>

#include "imaging-toolkit/ImageT.h"

namespace Nuvx {

struct GreyMapping {
  float top = 255.0f;
  float exponent = 0.5f;  // slope of the log-ratio curve (type 3)
  float bias = 0.0f;      // a grey level whose odds multiply the curve's (type 3); 0: off
  float gamma = 0.25f;    // exponent of the power curve (type 4)
  std::int32_t type = -1; // 0 negative, 1 and 2 write nothing, 3 log-ratio, 4 power; other: copy

  // One level through the curve; false when nothing is written (types 1, 2).
  bool apply(int pixelA, uchar& outA) const;
};

// Over the image's working region, pixels whose mask byte (same
// coordinates) is set: 0 coefficient of variation, 1 mean absolute
// deviation, 2 Michelson contrast (extremes start at the region's first
// pixel), 3 mean distance from white / 255. 0 when nothing is masked, for
// a mask of another size and for any other kind.
float contrastInMask(int kindA, const ImageT<uchar>& maskA, ImageT<uchar>& imageA);
// output takes the source's size and ROI; the ROI in force (else every
// pixel) goes through the mapping. Nothing for a source without pixels.
void mapGrey(const ImageT<uchar>& sourceA, const GreyMapping& mappingA, ImageT<uchar>& outputA);

}  // namespace Nuvx
