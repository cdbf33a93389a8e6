// Where the photo lies in a portrait the generator cut from it: the
// portrait is the photo turned, scaled and moved so that its eyes land on
// the portrait's eyes, and every portrait pixel whose source lies outside
// the photo is the generator's padding. No state; safe for concurrent use.
#pragma once

#include "CvaImage/Geometry.h"

#include <memory>

namespace wtimg {
class Image;
}

namespace kqfrc {

// A grey mask of the portrait's size: 255 where the pixel comes from the
// photo at least marginA portrait pixels inside its edge (the resampling
// and smoothing blend a pixel or two of padding into the photo's edge), 0
// elsewhere. Null when either eye pair has its two eyes at one position.
// REQUIRES: eyes (points 1 and 5) valid in both.
std::unique_ptr<wtimg::Image> photoAreaMask(unsigned portraitWidthA, unsigned portraitHeightA, unsigned photoWidthA,
                                            unsigned photoHeightA, const wtimg::FacialFeaturePoints& photoEyesA,
                                            const wtimg::FacialFeaturePoints& portraitEyesA, double marginA = 2.0);

}  // namespace kqfrc
