// An 8-bit RGB image of image type 1, pixels as R, G, B; kept for callers
// that tell image types apart. Not safe for concurrent modification.
#pragma once

#include "CvaImage/Image.h"

namespace wtimg {

class ColorImage : public Image {
public:
  // Copies width * height * 3 bytes from dataA (zeros when null).
  ColorImage(unsigned widthA, unsigned heightA, const std::uint8_t* dataA);
  ColorImage(const ColorImage& otherA) = default;
  ColorImage& operator=(const ColorImage& otherA) = default;
  ~ColorImage() override;

  ImageType type() const override { return colorImage; }
  Image* copy() const override { return new ColorImage(*this); }
  Image* deepCopy() const override { return new ColorImage(*this); }
};

}  // namespace wtimg
