// Operations on stored RqF gallery templates: rebuilding one as a probe and
// shortening one to its first minutiae. Stateless.
#pragma once

#include <cstdint>

#include "platform/common/ByteOrder.h"

namespace rqf {

// The gallery as a one-sample or 45-sample probe of the flavour. Returns 0,
// or -106 when the input has the Prb bit set (a probe or a palm template).
// Throws std::invalid_argument for a count above 2,550.
// REQUIRES: gallery holds the size its header states; probe holds
// GetProbeTemplateSize(flavor, n) bytes (one sample of n when that is 0).
int ConvertGalleryToProbe(const std::uint8_t* gallery, int flavor, std::uint8_t* probe, int* size);

// The gallery cut to its first min(maxMinutiae, n) minutiae (negative counts
// as 0). Returns 0, or -3 when the input has the Prb bit set; throws
// std::invalid_argument for a count above 2,550.
// REQUIRES: out holds 44 + 12 k + pad bytes for the kept count k.
int TrimRqFTemplate(const std::uint8_t* gallery, int maxMinutiae, std::uint8_t* out, int* size);

// Size a gallery template states in its header: 44 + 12 n + pad.
inline int GalleryTemplateBytes(const std::uint8_t* gallery) {
  return 44 + 12 * platform::bytes::readU16(gallery + 2) + gallery[31];
}

}  // namespace rqf
