// GIF through giflib: grey images with a 256-grey palette (lossless), RGB
// images reduced to 256 colours by giflib's median-cut quantiser.
#include "Codecs.h"

#include "CvaImage/Image.h"

#include <gif_lib.h>

#include <cstring>
#include <string>
#include <vector>

namespace kqioi::detail {
namespace {

constexpr unsigned gifMaxSideC = 65535;
constexpr int gifColoursC = 256;

// Returning the full count tells giflib that everything was written. UserData is the string that
// encodeGif() passed to EGifOpen.
int appendGifBytes(GifFileType* gifA, const GifByteType* bytesA, int countA) {
  static_cast<std::string*>(gifA->UserData)->append(reinterpret_cast<const char*>(bytesA), std::size_t(countA));
  return countA;
}

[[noreturn]] void failGif(int errorA) {
  const char* text = GifErrorString(errorA);
  fail(writeErrorC, std::string("GIF: ") + (text != nullptr ? text : "error " + std::to_string(errorA)));
}

// Palette indices and palette of the image.
void indexPixels(const wtimg::Image& imageA, std::vector<GifByteType>& indicesA, std::vector<GifColorType>& paletteA) {
  const std::size_t pixels = std::size_t(imageA.width()) * imageA.height();
  indicesA.resize(pixels);
  paletteA.resize(gifColoursC);
  if (imageA.channels() == 1) {
    // The grey value serves as its own index into a palette where entry i is grey i, so no value
    // changes.
    std::memcpy(indicesA.data(), imageA.pixelPtr(), pixels);
    for (int i = 0; i < gifColoursC; ++i) paletteA[i] = {GifByteType(i), GifByteType(i), GifByteType(i)};
    return;
  }
  // The quantiser takes separate colour planes, so the interleaved pixels are split: pixel 5 comes
  // from bytes 15, 16 and 17.
  std::vector<GifByteType> red(pixels), green(pixels), blue(pixels);
  for (std::size_t i = 0; i < pixels; ++i) {
    red[i] = imageA.pixelPtr()[3 * i];
    green[i] = imageA.pixelPtr()[3 * i + 1];
    blue[i] = imageA.pixelPtr()[3 * i + 2];
  }
  // Goes in as the number of colours wanted and may come back smaller; the palette vector keeps
  // its 256 entries.
  int colours = gifColoursC;
  if (GifQuantizeBuffer(imageA.width(), imageA.height(), &colours, red.data(), green.data(), blue.data(),
                        indicesA.data(), paletteA.data()) != GIF_OK)
    fail(writeErrorC, "GIF: the colours cannot be reduced to a palette");
}

}  // namespace

std::string encodeGif(const wtimg::Image& imageA) {
  if (imageA.width() == 0 || imageA.height() == 0) fail(writeErrorC, "GIF: the image is empty");
  // GIF stores sides in 16 bits.
  if (imageA.width() > gifMaxSideC || imageA.height() > gifMaxSideC)
    fail(writeErrorC, "GIF: sides above 65535 pixels: " + std::to_string(imageA.width()) + " x " +
                          std::to_string(imageA.height()));
  if (imageA.channels() != 1 && imageA.channels() != 3)
    fail(writeErrorC, "GIF takes grey or RGB images, not " + std::to_string(imageA.channels()) + " channels");
  std::vector<GifByteType> indices;
  std::vector<GifColorType> palette;
  indexPixels(imageA, indices, palette);

  std::string bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, &appendGifBytes, &error);
  if (gif == nullptr) failGif(error);
  // giflib accepts only powers of two here, so the full 256 entries are passed even if the
  // quantiser used fewer.
  ColorMapObject* map = GifMakeMapObject(gifColoursC, palette.data());
  // The chain stops at the first failing call, and the row loop then does not run. The image is
  // not interlaced, so rows follow from top to bottom.
  bool written = map != nullptr &&
                 EGifPutScreenDesc(gif, int(imageA.width()), int(imageA.height()), 8, 0, map) == GIF_OK &&
                 EGifPutImageDesc(gif, 0, 0, int(imageA.width()), int(imageA.height()), false, nullptr) == GIF_OK;
  for (unsigned y = 0; written && y < imageA.height(); ++y)
    written = EGifPutLine(gif, indices.data() + std::size_t(y) * imageA.width(), int(imageA.width())) == GIF_OK;
  // Has to be read before EGifCloseFile, which frees gif.
  if (!written) error = gif->Error;
  // The screen descriptor keeps its own copy of the map, so this one is freed here on success and
  // failure alike.
  GifFreeMapObject(map);
  int closeError = 0;
  // Closing is needed on both paths: it releases the encoder and writes the end of the file, so
  // bytes is complete only afterwards. An earlier error is kept in preference to one from closing.
  if (EGifCloseFile(gif, &closeError) != GIF_OK && written) written = false, error = closeError;
  if (!written) failGif(error);
  return bytes;
}

}  // namespace kqioi::detail
