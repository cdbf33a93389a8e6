// Where the photo lies in a portrait the generator cuts from it: the
// generator's own portrait of a plain photo of the same size and eyes keeps
// the photo's grey exactly where the portrait shows the photo alone;
// elsewhere (padding, whatever the generator's turn leaves unfilled, and the
// resampling's blend with them) it does not. Not safe for concurrent use of
// one generator.
#pragma once

#include "CvaImage/Geometry.h"

#include <memory>

namespace wtimg {
class Image;
}

namespace kqfrc {

class ISOImageGenerator;

// A grey mask of the portrait's size: 255 where the portrait's pixel and its
// eight neighbours show the photo alone (the checks smooth by one
// pixel), 0 elsewhere. Runs the generator's current creation mode once, so
// its post checks are those of this run; the caller creates the portrait
// afterwards.
std::unique_ptr<wtimg::Image> photoAreaMask(ISOImageGenerator& generatorA, const wtimg::Image& photoA,
                                            const wtimg::FacialFeaturePoints& pointsA);

}  // namespace kqfrc
