// TIFF through libtiff: one uncompressed image, grey or RGB, in memory.
#include "Codecs.h"

#include "CvaImage/Image.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace kqioi::detail {
namespace {

// The growing file libtiff writes to.
struct TiffOutput {
  std::string bytes;
  // May lie beyond the end of bytes after a seek; the next write closes the gap.
  std::size_t at = 0;
  std::string error;
};

tmsize_t outputRead(thandle_t fileA, void* bufferA, tmsize_t countA) {
  auto* file = static_cast<TiffOutput*>(fileA);
  // The position is tested first because a seek may have left it behind the end, where the
  // subtraction below would wrap.
  if (countA < 0 || file->at > file->bytes.size()) return -1;
  const std::size_t count = std::min<std::size_t>(std::size_t(countA), file->bytes.size() - file->at);
  std::memcpy(bufferA, file->bytes.data() + file->at, count);
  file->at += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t outputWrite(thandle_t fileA, void* bufferA, tmsize_t countA) {
  auto* file = static_cast<TiffOutput*>(fileA);
  if (countA < 0) return -1;
  const std::size_t end = file->at + std::size_t(countA);
  // Growing fills any gap with zeros: with 8 bytes present, writing 4 at position 10 gives 14
  // bytes, of which 8 and 9 are zero. Writes inside the existing data replace it without changing
  // the size, which lets libtiff go back and patch offsets.
  if (end > file->bytes.size()) file->bytes.resize(end);
  std::memcpy(file->bytes.data() + file->at, bufferA, std::size_t(countA));
  file->at = end;
  return countA;
}

toff_t outputSeek(thandle_t fileA, toff_t offsetA, int whenceA) {
  auto* file = static_cast<TiffOutput*>(fileA);
  const std::uint64_t base = whenceA == SEEK_CUR ? file->at : whenceA == SEEK_END ? file->bytes.size() : 0;
  const std::uint64_t target = base + offsetA;  // offsets from the end arrive as two's complement
  // Seeking past the end is allowed, unlike in a reader, but only up to 4 GiB, the reach of
  // classic TIFF's 32-bit offsets. A negative target wraps to a huge number and fails the same
  // test.
  if (target > (std::uint64_t(1) << 32)) return static_cast<toff_t>(-1);
  file->at = static_cast<std::size_t>(target);
  return target;
}

// Nothing is released here: encodeTiff still needs the bytes after TIFFClose.
int outputClose(thandle_t) { return 0; }
toff_t outputSize(thandle_t fileA) { return static_cast<TiffOutput*>(fileA)->bytes.size(); }
int outputMap(thandle_t, void**, toff_t*) { return 0; }
void outputUnmap(thandle_t, void*, toff_t) {}

int onWriteError(TIFF*, void* userA, const char* moduleA, const char* formatA, va_list argumentsA) {
  auto* file = static_cast<TiffOutput*>(userA);
  // The first message is kept as the likely cause. encodeTiff also takes a non-empty error as a
  // sign of failure, even when the calls themselves reported success.
  if (file->error.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, formatA, argumentsA);
    file->error = std::string(moduleA != nullptr ? moduleA : "libtiff") + ": " + text;
  }
  return 1;
}

int onWriteWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

std::string encodeTiff(const wtimg::Image& imageA) {
  const unsigned channels = imageA.channels();
  if (imageA.width() == 0 || imageA.height() == 0) fail(writeErrorC, "TIFF: the image is empty");
  if (channels != 1 && channels != 3)
    fail(writeErrorC, "TIFF takes grey or RGB images, not " + std::to_string(channels) + " channels");
  TiffOutput file;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, &onWriteError, &file);
  TIFFOpenOptionsSetWarningHandlerExtR(options, &onWriteWarning, &file);
  // libtiff keeps the address of file, so file has to stay in place until TIFFClose. Opening may
  // already write the header through these callbacks.
  TIFF* tiff = TIFFClientOpenExt("memory", "w", &file, &outputRead, &outputWrite, &outputSeek, &outputClose,
                                 &outputSize, &outputMap, &outputUnmap, options);
  TIFFOpenOptionsFree(options);
  if (tiff == nullptr) fail(writeErrorC, "TIFF: " + (file.error.empty() ? std::string("cannot start") : file.error));
  // The chain stops at the first field refused. The strip size comes last because
  // TIFFDefaultStripSize works out its row count from the width, samples and bit depth set before
  // it.
  bool written = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, imageA.width()) == 1 &&
                 TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, imageA.height()) == 1 &&
                 TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, channels) == 1 &&
                 TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8) == 1 &&
                 TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1 &&
                 TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE) == 1 &&
                 TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, channels == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB) ==
                     1 &&
                 TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0)) == 1;
  const std::size_t rowBytes = std::size_t(imageA.width()) * channels;
  // TIFFWriteScanline takes a buffer that is not const and may change it, so each row is copied
  // and the caller's image stays untouched.
  std::string row(rowBytes, '\0');
  for (unsigned y = 0; written && y < imageA.height(); ++y) {
    std::memcpy(row.data(), imageA.pixelPtr() + y * rowBytes, rowBytes);
    written = TIFFWriteScanline(tiff, row.data(), y, 0) == 1;
  }
  // Written explicitly because its result can be checked, whereas TIFFClose returns nothing.
  if (written) written = TIFFWriteDirectory(tiff) == 1;
  // Closes on failure too, and before file.bytes is used, since closing can still flush data. An
  // error during that flush shows only in file.error, which is why the next test looks at both.
  TIFFClose(tiff);
  if (!written || !file.error.empty())
    fail(writeErrorC, "TIFF: " + (file.error.empty() ? std::string("cannot write the image") : file.error));
  return file.bytes;
}

}  // namespace kqioi::detail
