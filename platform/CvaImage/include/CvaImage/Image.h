// The framework's 8-bit images: grey (1 channel) or colour (3 channels, RGB or
// BGR), rows top to bottom without padding, channels interleaved per pixel
// (pixel order) or one plane after another (planar order), with an id, a name
// and an optional resolution. Operations that make a new image return it
// owned by the caller. Images are values held by one owner; not safe for
// concurrent modification.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CvaImage/Geometry.h"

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

enum ChannelSequence : int {
  channelSequenceGray = 0,
  channelSequenceRgb = 1,
  channelSequenceBgr = 2,
};

enum DataOrder : int {
  dataOrderPixel = 0,
  dataOrderPlanar = 1,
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
  unsigned channelsPerPixel() const { return channelsM; }
  unsigned bitsPerChannel() const { return 8; }
  ChannelSequence channelSequence() const { return sequenceM; }
  std::uint64_t id() const { return idM; }
  void setId(std::uint64_t idA) { idM = idA; }
  const std::string& name() const { return nameM; }
  void setName(const std::string& nameA) { nameM = nameA; }

  UnitResolution unitResolution() const { return unitM; }
  unsigned xResolution() const { return xResolutionM; }
  unsigned yResolution() const { return yResolutionM; }
  void setResolution(UnitResolution unitA, unsigned xA, unsigned yA);
  void setXResolution(unsigned xA) { xResolutionM = xA; }
  void setYResolution(unsigned yA) { yResolutionM = yA; }
  void setUnitResolution(UnitResolution unitA) { unitM = unitA; }

  DataOrder dataOrder() const { return orderM; }
  // Takes the other image's content: layout, pixels, id, name, resolution.
  void assign(const Image& otherA) { Image::operator=(otherA); }
  // Declares how the bytes are to be read; moves none.
  void setDataOrder(DataOrder orderA);
  // Rearranges the bytes into the given order.
  void convertDataOrder(DataOrder orderA);
  // Grey to colour repeats the grey value; RGB and BGR swap the outer
  // channels. Colour to grey is convertToGray's work: std::invalid_argument.
  void convertColor(ChannelSequence sequenceA);
  // Bytes after each row and rows after each plane (after the image in
  // pixel order). Images are made unpadded; reallocate can give paddings to
  // mirror an outside layout. Operations other than data() and the layout
  // calls work on an unpadded copy or remove the padding first.
  unsigned rowPadding() const { return rowPaddingM; }
  unsigned colPadding() const { return colPaddingM; }
  bool padded() const { return rowPaddingM != 0 || colPaddingM != 0; }
  // Moves the rows together and drops the padding.
  void removePadding();
  // A new zeroed buffer of the given layout; id, name and resolution stay.
  // Channels must be 1 or 3 and agree with the sequence; sizes are bounded
  // (std::invalid_argument, std::length_error otherwise).
  void reallocate(unsigned widthA, unsigned heightA, unsigned channelsA, ChannelSequence sequenceA, DataOrder orderA,
                  unsigned rowPaddingA = 0, unsigned colPaddingA = 0);

  std::uint8_t* pixelPtr() { return pixelsM.data(); }
  const std::uint8_t* pixelPtr() const { return pixelsM.data(); }
  std::uint8_t* bytePixelPtr() { return pixelsM.data(); }
  const std::uint8_t* bytePixelPtr() const { return pixelsM.data(); }
  std::size_t byteCount() const { return pixelsM.size(); }
  // The byte of one channel of one pixel, in the image's data order; from
  // data(0, 0, 0) on, the rows follow each other without padding.
  // REQUIRES: x < width(), y < height(), channelA < channelsPerPixel().
  std::uint8_t* data(unsigned xA, unsigned yA, unsigned channelA);
  const std::uint8_t* data(unsigned xA, unsigned yA, unsigned channelA) const;

  // Grey image of round(wr R + wg G + wb B); a grey image gives a grey copy.
  Image* convertToGray(float wrA, float wgA, float wbA) const;
  // The region, which must lie inside the image (else std::out_of_range).
  Image* crop(int leftA, int topA, unsigned widthA, unsigned heightA) const;
  // A widthA x heightA image of the quadrilateral p1 (top left), p2 (top
  // right), p3 (bottom right), p4 (bottom left), mapped by the affine
  // transform that fits the four corners best (exact for a parallelogram);
  // pixels without source are 0.
  Image* affineTransform(unsigned widthA, unsigned heightA, Point2DT<int> p1A, Point2DT<int> p2A,
                         Point2DT<int> p3A, Point2DT<int> p4A) const;
  // Left and right exchanged.
  Image* mirror() const;
  // The content turned by angleA degrees about (x, y): (px, py) moves to
  // (x + dx cos a + dy sin a, y + dy cos a - dx sin a); pixels without
  // source are 0. Same size as this image.
  Image* rotate(int xA, int yA, float angleA) const;
  // Scaled to widthA x heightA: area averages when shrinking, linear
  // interpolation otherwise. Sides of 0 give std::invalid_argument.
  Image* ippResize(unsigned widthA, unsigned heightA) const;

protected:
  // REQUIRES: dataA is null or holds width * height * channels bytes.
  Image(unsigned widthA, unsigned heightA, unsigned channelsA, ChannelSequence sequenceA, const std::uint8_t* dataA);
  Image(const Image&) = default;
  Image& operator=(const Image&) = default;

private:
  std::size_t offset(unsigned xA, unsigned yA, unsigned channelA) const;

  unsigned widthM;
  unsigned heightM;
  unsigned channelsM;
  ChannelSequence sequenceM;
  DataOrder orderM = dataOrderPixel;
  unsigned rowPaddingM = 0;
  unsigned colPaddingM = 0;
  std::uint64_t idM = 0;
  std::string nameM;
  std::vector<std::uint8_t> pixelsM;
  UnitResolution unitM = unitNone;
  unsigned xResolutionM = 0;
  unsigned yResolutionM = 0;
};

}  // namespace wtimg
