#include "CvaImage/ByteImage.h"

#include <stdexcept>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";
}

namespace wtimg {

const float ByteImage::inchPerMeterS = 39.3700787f;

ByteImage::ByteImage(unsigned widthA, unsigned heightA, int channelSequenceA, std::uint64_t /*maskA*/,
                     const std::uint8_t* dataA, UnitResolution unitA, unsigned xResolutionA, unsigned yResolutionA)
    : Image(widthA, heightA, 1, dataA) {
  if (channelSequenceA != 0) throw std::invalid_argument("ByteImage: only the grey channel sequence 0 is supported");
  setResolution(unitA, xResolutionA, yResolutionA);
}

ByteImage::~ByteImage() = default;

}  // namespace wtimg
