#include "CvaImage/ColorImage.h"

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
}

namespace wtimg {

ColorImage::ColorImage(unsigned widthA, unsigned heightA, const std::uint8_t* dataA)
    : Image(widthA, heightA, 3, dataA) {}

ColorImage::~ColorImage() = default;

}  // namespace wtimg
