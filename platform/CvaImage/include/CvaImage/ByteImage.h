// An 8-bit image (image type 0): grey, RGB or BGR. Not safe for concurrent
// modification.
#pragma once

#include "CvaImage/Image.h"

namespace wtimg {

class ByteImage : public Image {
public:
  static const float inchPerMeterS;

  // Grey for channel sequence 0, three channels for 1 (RGB) and 2 (BGR);
  // other sequences give std::invalid_argument. Copies width * height *
  // channels bytes from dataA (zeros when null), in pixel order.
  ByteImage(unsigned widthA, unsigned heightA, int channelSequenceA, std::uint64_t idA, const std::uint8_t* dataA,
            UnitResolution unitA, unsigned xResolutionA, unsigned yResolutionA);
  // As above with the channel count given; it must agree with the sequence.
  ByteImage(unsigned widthA, unsigned heightA, unsigned channelsA, int channelSequenceA, std::uint64_t idA,
            const std::uint8_t* dataA, UnitResolution unitA, unsigned xResolutionA, unsigned yResolutionA);
  ByteImage(const ByteImage& otherA) = default;
  ByteImage& operator=(const ByteImage& otherA) = default;
  ~ByteImage() override;

  ImageType type() const override { return byteImage; }
  Image* copy() const override { return new ByteImage(*this); }
  Image* deepCopy() const override { return new ByteImage(*this); }

  using Image::convertToGray;
  // destinationA becomes the grey image of round(wr R + wg G + wb B) (a grey copy of a grey image).
  void convertToGray(ByteImage& destinationA, float wrA, float wgA, float wbA) const;
};

}  // namespace wtimg
