// PNG reading and writing of the image library. Writing turns a grey image
// into an 8-bit grey PNG and a colour image into an 8-bit RGB PNG, with a
// pHYs chunk when the image has a resolution. Reading takes one PNG from a
// stream positioned at it and leaves the stream right behind its IEND chunk.
// Failures throw ImageIOException. Safe for concurrent use on different
// images and streams.
#pragma once

#include <iosfwd>
#include <stdexcept>
#include <string>

namespace wtimg {

class Image;

class ImageIOException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
  // codeA: the error code callers report (6500 unreadable WSQ, 602 failed
  // WSQ write); 0 when none applies.
  ImageIOException(const std::string& whatA, int codeA) : std::runtime_error(whatA), codeM(codeA) {}
  int code() const { return codeM; }

private:
  int codeM = 0;
};

struct WriteParams {
  int compressionLevel = 6;
  float wsqBitRate = 0.75f;  // bits per pixel
  void setWsqBitRate(float bitRateA) { wsqBitRate = bitRateA; }
};

class IOImage {
public:
  explicit IOImage(Image& imageA) : imageM(imageA) {}
  IOImage(const IOImage&) = delete;
  IOImage& operator=(const IOImage&) = delete;

  // Null parameters use the defaults.
  void writePng(std::ostream& outA, const WriteParams* paramsA) const;
  // Grey images only; encodes in memory first, so a failure writes nothing.
  // Failures throw ImageIOException with code 602.
  void writeWsq(std::ostream& outA, const WriteParams* paramsA) const;

private:
  Image& imageM;
};

class IOImageFactory {
public:
  // Grey PNGs (with or without alpha) give a ByteImage, all others a
  // ColorImage; 16-bit samples are reduced to 8 bits, alpha is dropped.
  // Reads the stream up to the image's IEND chunk and leaves it there; an
  // image larger than its compressed data can hold is refused before its
  // pixels are allocated. Failures throw ImageIOException.
  // A stream starting with FF A0 is read as WSQ: a grey ByteImage with its
  // resolution per inch; its failures throw ImageIOException code 6500.
  static Image* createFromFile(std::istream& inA);
};

}  // namespace wtimg
