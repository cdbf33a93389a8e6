// The framework's 8-bit images: a grey byte image (type 0) and an RGB colour
// image (type 1), rows top to bottom, pixels interleaved, no padding, with
// an optional resolution. Images are values owned by one holder; not safe
// for concurrent modification.
#pragma once

#include <cstdint>
#include <vector>

namespace wtimg {

enum ImageType : int {
  byteImage = 0,
  colorImage = 1,
};

enum UnitResolution : int {
  unitNone = 0,
  unitPerInch = 1,
  unitPerMeter = 2,
};

class Image {
public:
  virtual ~Image();

  virtual ImageType type() const = 0;
  // Both give a new, independent image of the same kind (the caller owns it).
  virtual Image* copy() const = 0;
  virtual Image* deepCopy() const = 0;

  unsigned width() const { return widthM; }
  unsigned height() const { return heightM; }
  unsigned channels() const { return channelsM; }
  UnitResolution unitResolution() const { return unitM; }
  unsigned xResolution() const { return xResolutionM; }
  unsigned yResolution() const { return yResolutionM; }
  void setResolution(UnitResolution unitA, unsigned xA, unsigned yA);

  std::uint8_t* pixelPtr() { return pixelsM.data(); }
  const std::uint8_t* pixelPtr() const { return pixelsM.data(); }
  std::size_t byteCount() const { return pixelsM.size(); }

protected:
  // REQUIRES: dataA is null or holds width * height * channels bytes.
  Image(unsigned widthA, unsigned heightA, unsigned channelsA, const std::uint8_t* dataA);
  Image(const Image&) = default;
  Image& operator=(const Image&) = default;

private:
  unsigned widthM;
  unsigned heightM;
  unsigned channelsM;
  std::vector<std::uint8_t> pixelsM;
  UnitResolution unitM = unitNone;
  unsigned xResolutionM = 0;
  unsigned yResolutionM = 0;
};

}  // namespace wtimg
