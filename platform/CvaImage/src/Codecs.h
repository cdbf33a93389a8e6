// The image library's readers and writers, one per format, on bytes in
// memory. Readers throw ImageIOException with their format's code; writers
// take grey or RGB images in pixel order (see writable()) and return the
// encoded bytes.
#pragma once

#include "CvaImage/IOImage.h"

#include <cstdint>
#include <memory>
#include <string>

namespace wtimg {
class Image;
}

namespace kqioi::detail {

enum Code : int {
  unknownFormatC = 600,
  readErrorC = 601,
  writeErrorC = 602,
  jpegReadC = 6100,
  tiffReadC = 6200,
  gifReadC = 6300,
  pngReadC = 6400,
  wsqReadC = 6500,
  bmpReadC = 6600,
  ppmReadC = 6700,
  pgmReadC = 6800,
  jp2ReadC = 6900,
};

// The error table's text of a code, "Error Reading Image" for the others.
const char* textOf(int codeA);
// An ImageIOException "<text of the code>: <detailA>".
[[noreturn]] void fail(int codeA, const std::string& detailA);

// Refuses, with codeA, an image of a side 0 or above 65535 pixels, or with
// more pixels than its inputBytesA can hold at most ratioA pixels per byte
// (images up to a million pixels are always allowed).
void checkDecodeSize(int codeA, std::uint64_t widthA, std::uint64_t heightA, std::size_t inputBytesA,
                     std::uint64_t ratioA);

using ImagePtr = std::unique_ptr<wtimg::Image>;
// A grey (1 channel) or RGB (3 channels) image to be filled by a reader.
ImagePtr newImage(unsigned widthA, unsigned heightA, unsigned channelsA);

ImagePtr readJpeg(const std::uint8_t* bytesA, std::size_t sizeA);
ImagePtr readJp2(const std::uint8_t* bytesA, std::size_t sizeA);
ImagePtr readPng(std::istream& inA);
ImagePtr readTiff(const std::uint8_t* bytesA, std::size_t sizeA);
ImagePtr readGif(const std::uint8_t* bytesA, std::size_t sizeA);
ImagePtr readBmp(const std::uint8_t* bytesA, std::size_t sizeA);
ImagePtr readPnm(const std::uint8_t* bytesA, std::size_t sizeA);
ImagePtr readWsq(const std::uint8_t* bytesA, std::size_t sizeA);

// The image in pixel order with RGB channels, or the image itself when it is
// already so (holderA keeps a converted copy).
const wtimg::Image& writable(const wtimg::Image& imageA, std::unique_ptr<wtimg::Image>& holderA);

std::string encodeJpeg(const wtimg::Image& imageA, int qualityA);
std::string encodeJp2(const wtimg::Image& imageA, float fractionA);
std::string encodePng(const wtimg::Image& imageA, int levelA);
std::string encodeBmp(const wtimg::Image& imageA);
// Grey as P5 (RGB refused), or RGB as P6 (grey repeated).
std::string encodePnm(const wtimg::Image& imageA, bool colourA);
std::string encodeWsq(const wtimg::Image& imageA, float bitRateA);
// Uncompressed, grey or RGB.
std::string encodeTiff(const wtimg::Image& imageA);
// Grey with a grey palette, RGB reduced to 256 colours.
std::string encodeGif(const wtimg::Image& imageA);

}  // namespace kqioi::detail
