// Image file reading and writing of the image library.
//
// Readers recognise the format from the data: JPEG, JPEG 2000 (JP2 or a bare
// codestream), PNG, TIFF, GIF, BMP, PGM/PPM and WSQ. They check an image's
// size against what its data can hold before allocating its pixels. Grey
// files give grey images, all others RGB images in pixel order; samples are
// reduced to 8 bits and alpha is dropped. Failures throw ImageIOException
// carrying the code callers report: 600 unknown format, 601 unreadable file,
// 6100 JPEG, 6200 TIFF, 6300 GIF, 6400 PNG, 6500 WSQ, 6600 BMP, 6700 PPM,
// 6800 PGM, 6900 JPEG 2000.
//
// Writers encode in memory first, so a failure writes nothing; their
// failures throw ImageIOException with code 602. Safe for concurrent use on
// different images and streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>

namespace wtimg {
class Image;
}

namespace kqioi {

class ImageIOException : public std::runtime_error {
public:
  ImageIOException(const std::string& whatA, int codeA) : std::runtime_error(whatA), codeM(codeA) {}
  int code() const { return codeM; }

private:
  int codeM;
};

class WriteParams {
public:
  // 1 (smallest) to 100 (best).
  void setJpegQuality(int qualityA) { jpegQualityM = qualityA; }
  int jpegQuality() const { return jpegQualityM; }
  // Encoded size as a fraction of the raw pixel bytes; 1 or more: lossless.
  void setJp2Ratio(float fractionA) { jp2RatioM = fractionA; }
  float jp2Ratio() const { return jp2RatioM; }
  // 0 (none) to 9 (smallest).
  void setPngCompressionLevel(int levelA) { pngCompressionLevelM = levelA; }
  int pngCompressionLevel() const { return pngCompressionLevelM; }
  // Bits per pixel.
  void setWsqBitRate(float bitRateA) { wsqBitRateM = bitRateA; }
  float wsqBitRate() const { return wsqBitRateM; }
  // The token writer's region count (kept for callers; the whole image is
  // one region) and its largest encoded size in bytes (0: no limit).
  void setJpegRoiNumRegions(int countA) { jpegRoiNumRegionsM = countA; }
  int jpegRoiNumRegions() const { return jpegRoiNumRegionsM; }
  void setjpegRoiMaxFileSize(int bytesA) { jpegRoiMaxFileSizeM = bytesA; }
  int jpegRoiMaxFileSize() const { return jpegRoiMaxFileSizeM; }

private:
  int jpegQualityM = 80;
  float jp2RatioM = 0.1f;
  int pngCompressionLevelM = 6;
  float wsqBitRateM = 0.75f;
  int jpegRoiNumRegionsM = 0;
  int jpegRoiMaxFileSizeM = 51200;
};

class IOImage {
public:
  // File format numbers of write; writeToFileUIC and writeToBlobUIC take
  // JPEG, PNG, BMP and JPEG 2000 only. PGM
  // takes grey images only, PPM writes grey as RGB, PNM writes grey as PGM
  // and colour as PPM; TIFF is uncompressed; GIF keeps grey exactly and
  // reduces colour to 256 colours.
  static constexpr int uicJpegC = 0;
  static constexpr int uicPgmC = 1;
  static constexpr int uicPpmC = 2;
  static constexpr int uicPnmC = 3;
  static constexpr int uicTiffC = 4;
  static constexpr int uicPngC = 5;
  static constexpr int uicBmpC = 6;
  static constexpr int uicGifC = 7;
  static constexpr int uicJp2C = 8;

  explicit IOImage(wtimg::Image& imageA) : imageM(imageA) {}
  IOImage(const IOImage&) = delete;
  IOImage& operator=(const IOImage&) = delete;

  // Null parameters use the defaults. JPEG, JPEG 2000, PNG and BMP take grey
  // and colour images; PGM and WSQ grey ones only; PPM writes grey as RGB.
  void writeJpeg(std::ostream& outA, const WriteParams* paramsA) const;
  void writeJp2(std::ostream& outA, const WriteParams* paramsA) const;
  void writePgm(std::ostream& outA, const WriteParams* paramsA) const;
  void writePpm(std::ostream& outA, const WriteParams* paramsA) const;
  void writePng(std::ostream& outA, const WriteParams* paramsA) const;
  void writeBmp(std::ostream& outA, const WriteParams* paramsA) const;
  void writeWsq(std::ostream& outA, const WriteParams* paramsA) const;
  // JPEG at the highest quality up to the parameters' JPEG quality whose
  // encoding fits the largest size; 602 when even quality 1 does not.
  void writeJpegToken(std::ostream& outA, const WriteParams* paramsA) const;

  // Writes the file in the format of the number; throws ImageIOException
  // (602) naming the file when encoding or writing fails (nothing is left
  // behind then).
  void write(const std::string& fileNameA, int formatA, const WriteParams* paramsA) const;

  // The writers above by format number; false on any failure (nothing
  // written to the file, no buffer handed out). The blob variant hands over
  // a new[] buffer that the caller deletes with delete[].
  bool writeToFileUIC(const std::string& fileNameA, int formatA, const WriteParams* paramsA) const;
  bool writeToBlobUIC(std::uint8_t*& bufferA, std::size_t& sizeA, int formatA, const WriteParams* paramsA) const;

private:
  wtimg::Image& imageM;
};

class IOImageFactory {
public:
  // The caller owns the new image.
  static wtimg::Image* createFromFile(const std::string& fileNameA);
  // A PNG is read up to its IEND chunk and the stream left behind it, so that
  // streams may hold several; other formats take the rest of the stream.
  static wtimg::Image* createFromFile(std::istream& inA);
  static wtimg::Image* createFromBlob(const std::uint8_t* bytesA, std::size_t sizeA);
};

}  // namespace kqioi
