// One comparison of a prepared probe with a gallery code given in plain or in
// matcher order; the result's score is the normalised distance (the exports
// turn it into a similarity).
#pragma once

#include "Orlec2007.h"

namespace orlec {

// REQUIRES: a loaded probe and a gallery code of 512 or 1024 bytes.
void CompareWithPlainGallery(const HalvekIrisProbe& probeA, const HalvekMatchRequest& requestA,
                             HalvekMatchResult& resultA);
void CompareWithRearrangedGallery(const HalvekIrisProbe& probeA, const HalvekMatchRequest& requestA,
                                  HalvekMatchResult& resultA);

}  // namespace orlec
