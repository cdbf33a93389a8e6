// PGM and PPM: P2/P5 grey, P3/P6 colour, samples up to 65535 scaled to 8 bits.
#include "Codecs.h"

#include "CvaImage/Image.h"
#include "platform/common/ByteOrder.h"

#include <cctype>
#include <string>

namespace kqioi::detail {
namespace {

// A cursor over bytes it does not own. codeM is the error code for fail, so PGM and PPM files
// report under their own codes.
class PnmParser {
public:
  PnmParser(const std::uint8_t* bytesA, std::size_t sizeA, int codeA) : bytesM(bytesA), sizeM(sizeA), codeM(codeA) {}

  // A decimal header or sample value, after whitespace and comments.
  std::uint64_t number(const char* whatA) {
    skipSpaceAndComments();
    // A sign is not a digit, so negative numbers are refused here.
    if (atM >= sizeM || !std::isdigit(bytesM[atM])) fail(codeM, std::string("no ") + whatA + " at byte " + std::to_string(atM));
    std::uint64_t value = 0;
    while (atM < sizeM && std::isdigit(bytesM[atM])) {
      value = value * 10 + (bytesM[atM++] - '0');
      // Tested after each digit, so value is at most 4294967295 before the next multiplication and
      // the 64-bit arithmetic cannot wrap, however many digits follow.
      if (value > 0xFFFFFFFFu) fail(codeM, std::string(whatA) + " is too large");
    }
    return value;
  }
  // The single whitespace byte that ends a binary header.
  void endOfHeader() {
    // Takes exactly one byte: the next one is pixel data and may itself look like whitespace, such
    // as a sample of 10 or 32.
    if (atM >= sizeM || !std::isspace(bytesM[atM])) fail(codeM, "no whitespace after the header");
    ++atM;
  }
  std::size_t remaining() const { return sizeM - atM; }
  const std::uint8_t* here() const { return bytesM + atM; }

private:
  void skipSpaceAndComments() {
    // A comment stops at its line end, which the next round skips as whitespace, so comments and
    // blanks may alternate freely.
    while (atM < sizeM && (std::isspace(bytesM[atM]) || bytesM[atM] == '#')) {
      if (bytesM[atM] == '#')
        while (atM < sizeM && bytesM[atM] != '\n' && bytesM[atM] != '\r') ++atM;
      else
        ++atM;
    }
  }

  const std::uint8_t* bytesM;
  std::size_t sizeM;
  // readPnm refuses files under two bytes before making a parser, so atM starts within sizeM and
  // remaining() cannot wrap.
  std::size_t atM = 2;  // behind the magic number
  int codeM;
};

}  // namespace

ImagePtr readPnm(const std::uint8_t* bytesA, std::size_t sizeA) {
  const char kind = sizeA >= 2 ? static_cast<char>(bytesA[1]) : '?';
  const bool colour = kind == '3' || kind == '6', binary = kind == '5' || kind == '6';
  const int code = colour ? ppmReadC : pgmReadC;
  if (sizeA < 2 || bytesA[0] != 'P' || (kind != '2' && kind != '3' && kind != '5' && kind != '6'))
    fail(code, "not a grey or colour PNM file");
  PnmParser parser(bytesA, sizeA, code);
  const std::uint64_t width = parser.number("width"), height = parser.number("height");
  const std::uint64_t maxValue = parser.number("maximum value");
  if (maxValue == 0 || maxValue > 65535) fail(code, "maximum value " + std::to_string(maxValue) + " is not in 1..65535");
  const unsigned channels = colour ? 3 : 1;
  const std::uint64_t bytesPerSample = binary && maxValue > 255 ? 2 : 1;
  // Every pixel takes at least one byte in all four formats, hence the bound of 1. The check
  // precedes the product below, whose factors can each be near 2^32.
  checkDecodeSize(code, width, height, sizeA, 1);
  const std::uint64_t samples = width * height * channels;
  if (binary) {
    parser.endOfHeader();
    // A 4x2 P6 file with maximum 65535 needs 4 * 2 * 3 * 2 = 48 bytes. Extra bytes behind the
    // pixels are ignored.
    if (parser.remaining() < samples * bytesPerSample)
      fail(code, "pixel data holds " + std::to_string(parser.remaining()) + " bytes, not " +
                     std::to_string(samples * bytesPerSample));
  } else if (parser.remaining() < samples) {  // each text sample takes a digit and a separator but the last
    fail(code, "pixel data too short for " + std::to_string(samples) + " samples");
  }
  ImagePtr image = newImage(unsigned(width), unsigned(height), channels);
  std::uint8_t* out = image->pixelPtr();
  // Only the binary formats read through this pointer; text samples keep moving the parser.
  const std::uint8_t* in = parser.here();
  for (std::uint64_t i = 0; i < samples; ++i) {
    std::uint64_t value;
    if (!binary)
      value = parser.number("sample");
    else if (bytesPerSample == 2)
      value = platform::bytes::readU16BE(in + 2 * i);
    else
      value = in[i];
    // Keeps the scaled result within 0..255, so the cast below loses nothing.
    if (value > maxValue) fail(code, "sample " + std::to_string(value) + " exceeds the maximum value");
    // Adding half the maximum rounds to nearest: 512 of 1023 gives (130560 + 511) / 1023 = 128. At
    // a maximum of 255 the value is kept as it is.
    out[i] = static_cast<std::uint8_t>(maxValue == 255 ? value : (value * 255 + maxValue / 2) / maxValue);
  }
  return image;
}

std::string encodePnm(const wtimg::Image& imageA, bool colourA) {
  if (imageA.width() == 0 || imageA.height() == 0) fail(writeErrorC, "PNM: the image is empty");
  if (!colourA && imageA.channels() != 1)
    fail(writeErrorC, "PGM takes grey images only, not " + std::to_string(imageA.channels()) + " channels");
  std::string bytes = std::string(colourA ? "P6\n" : "P5\n") + std::to_string(imageA.width()) + " " +
                      std::to_string(imageA.height()) + "\n255\n";
  const std::size_t header = bytes.size();
  // P6 has no grey form, so each grey byte is written three times: 10 20 becomes 10 10 10 20 20 20
  // through the index i / repeat.
  const unsigned repeat = colourA && imageA.channels() == 1 ? 3 : 1;
  bytes.resize(header + imageA.byteCount() * repeat);
  for (std::size_t i = 0; i < imageA.byteCount() * repeat; ++i)
    bytes[header + i] = static_cast<char>(imageA.pixelPtr()[i / repeat]);
  return bytes;
}

}  // namespace kqioi::detail
