// An 8-bit grey image (image type 0). Not safe for concurrent modification.
#pragma once

#include "CvaImage/Image.h"

namespace wtimg {

class ByteImage : public Image {
public:
  static const float inchPerMeterS;

  // channelSequenceA 0 is the single grey channel (the only one); maskA is
  // kept for callers that pass the all-ones channel mask. Copies width *
  // height bytes from dataA (zeros when null).
  ByteImage(unsigned widthA, unsigned heightA, int channelSequenceA, std::uint64_t maskA,
            const std::uint8_t* dataA, UnitResolution unitA, unsigned xResolutionA, unsigned yResolutionA);
  ByteImage(const ByteImage& otherA) = default;
  ByteImage& operator=(const ByteImage& otherA) = default;
  ~ByteImage() override;

  ImageType type() const override { return byteImage; }
  Image* copy() const override { return new ByteImage(*this); }
  Image* deepCopy() const override { return new ByteImage(*this); }
};

}  // namespace wtimg
