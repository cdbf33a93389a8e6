#include "CvaImage/IOImage.h"

#include "CvaImage/ByteImage.h"

#include <png.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

// libpng reports errors by longjmp; the function that calls setjmp holds no
// object with a destructor.
struct WriteContext {
  std::ostream* out;
  std::string error;
};

void onError(png_structp pngA, png_const_charp messageA) {
  static_cast<WriteContext*>(png_get_error_ptr(pngA))->error = messageA;
  png_longjmp(pngA, 1);
}

void onWarning(png_structp, png_const_charp) {}

void onWrite(png_structp pngA, png_bytep dataA, png_size_t sizeA) {
  auto* context = static_cast<WriteContext*>(png_get_io_ptr(pngA));
  context->out->write(reinterpret_cast<const char*>(dataA), static_cast<std::streamsize>(sizeA));
  if (!*context->out) png_error(pngA, "cannot write to the output stream");
}

void onFlush(png_structp pngA) { static_cast<WriteContext*>(png_get_io_ptr(pngA))->out->flush(); }

bool encode(png_structp pngA, png_infop infoA, const wtimg::Image& imageA, int levelA, png_bytep* rowsA) {
  if (setjmp(png_jmpbuf(pngA))) return false;
  png_set_compression_level(pngA, levelA);
  png_set_IHDR(pngA, infoA, imageA.width(), imageA.height(), 8,
               imageA.channels() == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  unsigned x = imageA.xResolution(), y = imageA.yResolution();
  if (imageA.unitResolution() == wtimg::unitPerInch) {
    x = static_cast<unsigned>(std::lround(x * double(wtimg::ByteImage::inchPerMeterS)));
    y = static_cast<unsigned>(std::lround(y * double(wtimg::ByteImage::inchPerMeterS)));
  }
  if (imageA.unitResolution() != wtimg::unitNone) png_set_pHYs(pngA, infoA, x, y, PNG_RESOLUTION_METER);
  png_set_rows(pngA, infoA, rowsA);
  png_write_png(pngA, infoA, PNG_TRANSFORM_IDENTITY, nullptr);
  return true;
}
}  // namespace

namespace wtimg {

void IOImage::writePng(std::ostream& outA, const WriteParams* paramsA) const {
  if (imageM.width() == 0 || imageM.height() == 0) throw ImageIOException("writePng: the image is empty");
  WriteContext context{&outA, {}};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, onError, onWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    throw ImageIOException("writePng: out of memory");
  }
  png_set_write_fn(png, &context, onWrite, onFlush);
  std::vector<png_bytep> rows(imageM.height());
  std::size_t rowBytes = std::size_t(imageM.width()) * imageM.channels();
  for (unsigned row = 0; row < imageM.height(); ++row) rows[row] = imageM.pixelPtr() + row * rowBytes;
  int level = paramsA != nullptr ? paramsA->compressionLevel : WriteParams().compressionLevel;
  bool written = encode(png, info, imageM, level, rows.data());
  png_destroy_write_struct(&png, &info);
  if (!written) throw ImageIOException("writePng: " + context.error);
}

}  // namespace wtimg
