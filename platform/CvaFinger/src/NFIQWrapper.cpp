/*
 * Passes NFIQ ratings of finger images on to the finger image module obtained when the wrapper is
 * constructed, and holds on to that module for later ratings.
 */
#include "CvaFinger/NFIQWrapper.h"

#include <stdexcept>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
}

namespace wtfpt {

NFIQWrapper::NFIQWrapper() : moduleM(detail::requireFingerImageModule()) {}

NFIQWrapper::~NFIQWrapper() = default;

void NFIQWrapper::checkImageQuality(const wtimg::Image& imageA, int& nfiqA, float& confidenceA, unsigned xResolutionA,
                                    unsigned yResolutionA, int unitResolutionA) {
  moduleM->rateFingerImage(imageA, nfiqA, confidenceA, xResolutionA, yResolutionA, unitResolutionA);
}

}  // namespace wtfpt
