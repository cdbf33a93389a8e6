#include "CvaImage/Image.h"

#include <cstring>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
}

namespace wtimg {

Image::Image(unsigned widthA, unsigned heightA, unsigned channelsA, const std::uint8_t* dataA)
    : widthM(widthA), heightM(heightA), channelsM(channelsA),
      pixelsM(static_cast<std::size_t>(widthA) * heightA * channelsA) {
  if (dataA != nullptr && !pixelsM.empty()) std::memcpy(pixelsM.data(), dataA, pixelsM.size());
}

Image::~Image() = default;

void Image::setResolution(UnitResolution unitA, unsigned xA, unsigned yA) {
  unitM = unitA;
  xResolutionM = xA;
  yResolutionM = yA;
}

}  // namespace wtimg
