/*
 * Encodes the image held in imageM into one of several file formats and delivers the bytes to a
 * stream, a file or a heap buffer. The work has two stages: an encoder first builds the complete
 * byte string in memory, then that string is written out, so a failing encoder leaves the
 * destination untouched. The stream writers and write() report failure by exception, while the two
 * UIC writers turn it into a false result. Parameters may be null throughout, in which case shared
 * defaults apply.
 */
#include "CvaImage/IOImage.h"

#include "Codecs.h"

#include "CvaImage/Image.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <ostream>

namespace kqioi {
namespace {
using namespace detail;

// The defaults are a function-local static, so the returned reference stays valid after the call;
// a temporary here would dangle.
const WriteParams& paramsOr(const WriteParams* paramsA) {
  static const WriteParams defaultsS;
  return paramsA != nullptr ? *paramsA : defaultsS;
}

void put(std::ostream& outA, const std::string& bytesA) {
  outA.write(bytesA.data(), static_cast<std::streamsize>(bytesA.size()));
  if (!outA) fail(writeErrorC, "cannot write to the output stream");
}

// The largest quality up to the parameters' whose encoding fits the size.
std::string tokenJpeg(const wtimg::Image& imageA, const WriteParams& paramsA) {
  // A limit of zero or less means no limit, and the first encoding at the requested quality is
  // returned as it is.
  const int limit = paramsA.jpegRoiMaxFileSize();
  std::string best = encodeJpeg(imageA, paramsA.jpegQuality());
  if (limit <= 0 || best.size() <= std::size_t(limit)) return best;
  int low = 1, high = paramsA.jpegQuality() - 1;
  // The oversized first attempt has to go, because an empty string is the sign after the loop that
  // no quality fitted.
  best.clear();
  while (low <= high) {  // the size grows with the quality
    // Binary search over the qualities below the requested one. With 80 requested and too large,
    // the range is 1..79 and 40 is tried first; if it fits, 60 is next, otherwise 20. A fitting
    // result replaces best, and since the search then moves upwards, the last one kept has the
    // highest fitting quality tried.
    const int quality = (low + high) / 2;
    std::string bytes = encodeJpeg(imageA, quality);
    if (bytes.size() <= std::size_t(limit)) {
      best.swap(bytes);
      low = quality + 1;
    } else {
      high = quality - 1;
    }
  }
  // Also reached without a single pass of the loop when the requested quality was already 1, since
  // the range 1..0 is empty.
  if (best.empty())
    fail(writeErrorC, "JPEG token: even quality 1 takes more than " + std::to_string(limit) + " bytes");
  return best;
}

// The UIC writers take JPEG, PNG, BMP and JPEG 2000; write() all nine.
std::string encodeUic(const wtimg::Image& imageA, int formatA, const WriteParams* paramsA, bool allFormatsA = false) {
  // The holder is declared before the reference so that an image placed in it by writable() lives
  // until the encoder has finished. The stream writers below use the same pattern.
  std::unique_ptr<wtimg::Image> holder;
  const wtimg::Image& image = writable(imageA, holder);
  if (allFormatsA) {
    switch (formatA) {
      case IOImage::uicPgmC: return encodePnm(image, false);
      case IOImage::uicPpmC: return encodePnm(image, true);
      // The flag selects colour output: PGM fixes it to false and PPM to true, while PNM takes it
      // from the channel count.
      case IOImage::uicPnmC: return encodePnm(image, image.channels() != 1);
      case IOImage::uicTiffC: return encodeTiff(image);
      case IOImage::uicGifC: return encodeGif(image);
      // The remaining formats are common to both kinds of caller and are handled by the second
      // switch.
      default: break;
    }
  }
  switch (formatA) {
    case IOImage::uicJpegC: return encodeJpeg(image, paramsOr(paramsA).jpegQuality());
    case IOImage::uicPngC: return encodePng(image, paramsOr(paramsA).pngCompressionLevel());
    case IOImage::uicBmpC: return encodeBmp(image);
    case IOImage::uicJp2C: return encodeJp2(image, paramsOr(paramsA).jp2Ratio());
    // Without allFormatsA the PNM, TIFF and GIF numbers end here too, so a UIC writer answers them
    // with false.
    default: fail(writeErrorC, "unknown file format number " + std::to_string(formatA));
  }
}
}  // namespace

void IOImage::writeJpeg(std::ostream& outA, const WriteParams* paramsA) const {
  std::unique_ptr<wtimg::Image> holder;
  put(outA, encodeJpeg(writable(imageM, holder), paramsOr(paramsA).jpegQuality()));
}

void IOImage::writeJp2(std::ostream& outA, const WriteParams* paramsA) const {
  std::unique_ptr<wtimg::Image> holder;
  put(outA, encodeJp2(writable(imageM, holder), paramsOr(paramsA).jp2Ratio()));
}

void IOImage::writePgm(std::ostream& outA, const WriteParams*) const {
  std::unique_ptr<wtimg::Image> holder;
  put(outA, encodePnm(writable(imageM, holder), false));
}

void IOImage::writePpm(std::ostream& outA, const WriteParams*) const {
  std::unique_ptr<wtimg::Image> holder;
  put(outA, encodePnm(writable(imageM, holder), true));
}

void IOImage::writePng(std::ostream& outA, const WriteParams* paramsA) const {
  std::unique_ptr<wtimg::Image> holder;
  put(outA, encodePng(writable(imageM, holder), paramsOr(paramsA).pngCompressionLevel()));
}

void IOImage::writeBmp(std::ostream& outA, const WriteParams*) const {
  std::unique_ptr<wtimg::Image> holder;
  put(outA, encodeBmp(writable(imageM, holder)));
}

void IOImage::writeWsq(std::ostream& outA, const WriteParams* paramsA) const {
  std::unique_ptr<wtimg::Image> holder;
  put(outA, encodeWsq(writable(imageM, holder), paramsOr(paramsA).wsqBitRate()));
}

void IOImage::writeJpegToken(std::ostream& outA, const WriteParams* paramsA) const {
  std::unique_ptr<wtimg::Image> holder;
  put(outA, tokenJpeg(writable(imageM, holder), paramsOr(paramsA)));
}

void IOImage::write(const std::string& fileNameA, int formatA, const WriteParams* paramsA) const {
  // Encoding comes before opening because trunc empties an existing file; a bad format number or a
  // failed encoder thus leaves the old file intact.
  const std::string bytes = encodeUic(imageM, formatA, paramsA, true);
  std::ofstream out(fileNameA, std::ios::binary | std::ios::trunc);
  if (!out.is_open()) fail(writeErrorC, "cannot open " + fileNameA + " for writing");
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Buffered bytes may reach the disk only on close, so the stream state is tested after it; a
  // full disk could otherwise go unnoticed.
  out.close();
  if (!out) {
    std::remove(fileNameA.c_str());  // a partly written file helps no one
    fail(writeErrorC, "cannot write " + fileNameA);
  }
}

bool IOImage::writeToFileUIC(const std::string& fileNameA, int formatA, const WriteParams* paramsA) const {
  // The same order of steps as in write(), but every exception, including the one for an
  // unsupported format, ends as false.
  try {
    const std::string bytes = encodeUic(imageM, formatA, paramsA);
    std::ofstream out(fileNameA, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (out) return true;
    std::remove(fileNameA.c_str());  // a partly written file helps no one
  } catch (...) {
  }
  return false;
}

bool IOImage::writeToBlobUIC(std::uint8_t*& bufferA, std::size_t& sizeA, int formatA,
                             const WriteParams* paramsA) const {
  try {
    const std::string bytes = encodeUic(imageM, formatA, paramsA);
    // The unique_ptr owns the array until the copy is done. After release() the caller owns it and
    // must free it with delete[]. On failure neither bufferA nor sizeA has been changed.
    auto buffer = std::make_unique<std::uint8_t[]>(bytes.size());
    std::memcpy(buffer.get(), bytes.data(), bytes.size());
    bufferA = buffer.release();
    sizeA = bytes.size();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace kqioi
