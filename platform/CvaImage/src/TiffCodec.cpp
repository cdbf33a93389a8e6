// TIFF through libtiff: the first image of a file, any layout libtiff can
// turn into RGBA; grey photometrics read as grey.
#include "Codecs.h"

#include "CvaImage/Image.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace kqioi::detail {
namespace {

// LZW codes of 12 bits expand to at most 4096 bytes.
constexpr std::uint64_t tiffPixelsPerByteC = 4096;
// 256 MiB for any single allocation inside libtiff. The raster in readTiff is allocated outside
// the library and does not count.
constexpr tmsize_t maxLibraryAllocationC = 256 * 1024 * 1024;

// Serves as libtiff's file handle and as the user data of its error handler. at never exceeds
// size, which the subtraction in readProc depends on.
struct MemoryFile {
  const std::uint8_t* bytes;
  std::size_t size;
  std::size_t at = 0;
  std::string error;
};

tmsize_t readProc(thandle_t fileA, void* bufferA, tmsize_t countA) {
  auto* file = static_cast<MemoryFile*>(fileA);
  if (countA < 0) return -1;
  // Near the end fewer bytes are delivered than asked for, and none at the end itself; libtiff
  // judges the short count.
  const std::size_t count = std::min<std::size_t>(std::size_t(countA), file->size - file->at);
  std::memcpy(bufferA, file->bytes + file->at, count);
  file->at += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t writeProc(thandle_t, void*, tmsize_t) { return -1; }

toff_t seekProc(thandle_t fileA, toff_t offsetA, int whenceA) {
  auto* file = static_cast<MemoryFile*>(fileA);
  std::uint64_t base = whenceA == SEEK_CUR ? file->at : whenceA == SEEK_END ? file->size : 0;
  const std::uint64_t target = base + offsetA;  // offsets from the end arrive as two's complement
  // In a file of 100 bytes, an offset of -4 from the end wraps round to 96. A target before the
  // start wraps to a huge number and is refused here; the position then stays as it was.
  if (target > file->size) return static_cast<toff_t>(-1);
  file->at = static_cast<std::size_t>(target);
  return target;
}

int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t fileA) { return static_cast<MemoryFile*>(fileA)->size; }
// Zero says that the file cannot be mapped, so libtiff goes through readProc.
int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) {}

int onError(TIFF*, void* userA, const char* moduleA, const char* formatA, va_list argumentsA) {
  auto* file = static_cast<MemoryFile*>(userA);
  // Only the first message is kept, as later ones are often consequences of it. Text beyond 511
  // characters is cut off.
  if (file->error.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, formatA, argumentsA);
    file->error = std::string(moduleA != nullptr ? moduleA : "libtiff") + ": " + text;
  }
  // Nonzero marks the message as handled, so libtiff does not pass it on to its global handler.
  return 1;
}

int onTiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffHandle {
  TIFF* tiff = nullptr;
  TiffHandle() = default;
  TiffHandle(const TiffHandle&) = delete;
  TiffHandle& operator=(const TiffHandle&) = delete;
  ~TiffHandle() {
    if (tiff != nullptr) TIFFClose(tiff);
  }
};

}  // namespace

ImagePtr readTiff(const std::uint8_t* bytesA, std::size_t sizeA) {
  MemoryFile file{bytesA, sizeA, 0, {}};
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) fail(tiffReadC, "out of memory");
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, maxLibraryAllocationC);
  // The handlers belong to this one open file, so the process-wide libtiff handlers stay
  // untouched.
  TIFFOpenOptionsSetErrorHandlerExtR(options, onError, &file);
  TIFFOpenOptionsSetWarningHandlerExtR(options, onTiffWarning, &file);
  // Declared after file, so TIFFClose runs while the MemoryFile it may still use exists.
  TiffHandle handle;
  handle.tiff = TIFFClientOpenExt("memory", "rm", &file, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc,
                                  unmapProc, options);
  // The open call has taken over the settings, so the options can go whether it succeeded or not.
  TIFFOpenOptionsFree(options);
  auto failure = [&](const char* whatA) { fail(tiffReadC, file.error.empty() ? std::string(whatA) : file.error); };
  if (handle.tiff == nullptr) failure("unreadable header");
  std::uint32_t width = 0, height = 0;
  // RGB stands when the photometric tag is missing, so such a file is read as colour.
  std::uint16_t photometric = PHOTOMETRIC_RGB, samples = 1;
  if (!TIFFGetField(handle.tiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(handle.tiff, TIFFTAG_IMAGELENGTH, &height))
    failure("no image size");
  TIFFGetFieldDefaulted(handle.tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(handle.tiff, TIFFTAG_PHOTOMETRIC, &photometric);
  checkDecodeSize(tiffReadC, width, height, sizeA, tiffPixelsPerByteC);
  char why[1024] = "";
  if (!TIFFRGBAImageOK(handle.tiff, why)) fail(tiffReadC, why);
  std::vector<std::uint32_t> raster(std::size_t(width) * height);
  // Asks for the top row first, where libtiff's plain RGBA call starts at the bottom. The final 1
  // makes it stop at the first error instead of returning a partly decoded image.
  if (!TIFFReadRGBAImageOriented(handle.tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 1))
    failure("undecodable image data");
  // Two samples are grey plus an extra one, such as alpha. The RGBA conversion has already
  // inverted white-is-zero images, and red, green and blue are equal, so red alone serves as grey.
  const bool grey = (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) && samples <= 2;
  ImagePtr image = newImage(width, height, grey ? 1 : 3);
  std::uint8_t* out = image->pixelPtr();
  for (std::uint32_t pixel : raster) {
    *out++ = static_cast<std::uint8_t>(TIFFGetR(pixel));
    if (!grey) {
      *out++ = static_cast<std::uint8_t>(TIFFGetG(pixel));
      *out++ = static_cast<std::uint8_t>(TIFFGetB(pixel));
    }
  }
  float x = 0, y = 0;
  std::uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(handle.tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
  // The upper limit keeps the conversion in range: even times 100 the value stays below 1e9. Zero,
  // negative and non-finite values leave the resolution unset.
  if (TIFFGetField(handle.tiff, TIFFTAG_XRESOLUTION, &x) && TIFFGetField(handle.tiff, TIFFTAG_YRESOLUTION, &y) &&
      std::isfinite(x) && std::isfinite(y) && x > 0 && y > 0 && x < 1e7f && y < 1e7f) {
    // 118.11 per centimetre becomes 11811 per metre. A file without an absolute unit gets no
    // resolution.
    if (unit == RESUNIT_INCH)
      image->setResolution(wtimg::unitPerInch, unsigned(std::lround(x)), unsigned(std::lround(y)));
    else if (unit == RESUNIT_CENTIMETER)
      image->setResolution(wtimg::unitPerMeter, unsigned(std::lround(x * 100)), unsigned(std::lround(y * 100)));
  }
  return image;
}

}  // namespace kqioi::detail
