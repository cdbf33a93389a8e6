/*
 * Helpers shared by the image readers and writers. They turn error codes into exceptions, bound
 * the size of an image before memory is taken for it, create the image a reader fills, and bring
 * an image into the layout the writers take.
 */
#include "Codecs.h"

#include "CvaImage/ByteImage.h"

#include <algorithm>

namespace kqioi::detail {
namespace {
constexpr std::uint64_t maxSideC = 65535;
constexpr std::uint64_t alwaysAllowedPixelsC = 1 << 20;
}  // namespace

// Codes without a case of their own, readErrorC among them, get the general text.
const char* textOf(int codeA) {
  switch (codeA) {
    case unknownFormatC: return "Unknown Image Format";
    case writeErrorC: return "Error Writing To Specified Image Format";
    case jpegReadC: return "Error Reading JPEG Image";
    case tiffReadC: return "Error Reading TIFF Image";
    case gifReadC: return "Error Reading GIF Image";
    case pngReadC: return "Error Reading PNG Image";
    case wsqReadC: return "Error Reading WSQ Image";
    case bmpReadC: return "Error Reading BMP Image";
    case ppmReadC: return "Error Reading PPM Image";
    case pgmReadC: return "Error Reading PGM Image";
    case jp2ReadC: return "Error Reading JPEG-2000 Image";
    default: return "Error Reading Image";
  }
}

void fail(int codeA, const std::string& detailA) {
  throw ImageIOException(std::string(textOf(codeA)) + ": " + detailA, codeA);
}

void checkDecodeSize(int codeA, std::uint64_t widthA, std::uint64_t heightA, std::size_t inputBytesA,
                     std::uint64_t ratioA) {
  const std::string size = std::to_string(widthA) + "x" + std::to_string(heightA);
  if (widthA == 0 || heightA == 0 || widthA > maxSideC || heightA > maxSideC)
    fail(codeA, "image size " + size + " is out of range 1 .. 65535");
  // The side check above bounds this product. At 4096 pixels per byte, 1000 bytes allow 4096000
  // pixels: 2000 x 2000 passes and 2100 x 2000 is refused.
  const std::uint64_t pixels = widthA * heightA;
  if (pixels > std::max(alwaysAllowedPixelsC, std::uint64_t(inputBytesA) * ratioA))
    fail(codeA, "the " + std::to_string(inputBytesA) + " bytes of data cannot hold a " + size + " image");
}

ImagePtr newImage(unsigned widthA, unsigned heightA, unsigned channelsA) {
  // A count other than 1 is paired with RGB, so 2 or 4 channels make the ByteImage constructor
  // throw.
  return std::make_unique<wtimg::ByteImage>(widthA, heightA, channelsA,
                                            channelsA == 1 ? wtimg::channelSequenceGray : wtimg::channelSequenceRgb,
                                            0, nullptr, wtimg::unitNone, 0, 0);
}

// The result refers either to imageA or to the copy in holderA, so both must outlive its use.
// holderA is left alone when no conversion is needed.
const wtimg::Image& writable(const wtimg::Image& imageA, std::unique_ptr<wtimg::Image>& holderA) {
  if (imageA.dataOrder() == wtimg::dataOrderPixel && imageA.channelSequence() != wtimg::channelSequenceBgr)
    return imageA;
  holderA.reset(imageA.deepCopy());
  holderA->convertDataOrder(wtimg::dataOrderPixel);
  if (holderA->channelSequence() == wtimg::channelSequenceBgr) holderA->convertColor(wtimg::channelSequenceRgb);
  return *holderA;
}

}  // namespace kqioi::detail
