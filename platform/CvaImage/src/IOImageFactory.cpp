#include "CvaImage/ByteImage.h"
#include "CvaImage/ColorImage.h"
#include "CvaImage/IOImage.h"
#include "WsqIO.h"

#include <png.h>

#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

// Larger images are refused before their pixels are allocated.
constexpr png_uint_32 maxSideC = 16384;

// libpng reports errors by longjmp; the functions that call setjmp hold no
// object with a destructor.
struct ReadContext {
  std::istream* in;
  std::string error;
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  unsigned channels = 0;
  wtimg::UnitResolution unit = wtimg::unitNone;
  png_uint_32 xResolution = 0;
  png_uint_32 yResolution = 0;
};

void onError(png_structp pngA, png_const_charp messageA) {
  static_cast<ReadContext*>(png_get_error_ptr(pngA))->error = messageA;
  png_longjmp(pngA, 1);
}

void onWarning(png_structp, png_const_charp) {}

void onRead(png_structp pngA, png_bytep dataA, png_size_t sizeA) {
  auto* context = static_cast<ReadContext*>(png_get_io_ptr(pngA));
  context->in->read(reinterpret_cast<char*>(dataA), static_cast<std::streamsize>(sizeA));
  if (static_cast<png_size_t>(context->in->gcount()) != sizeA) png_error(pngA, "unexpected end of the PNG stream");
}

bool readHeader(png_structp pngA, png_infop infoA, ReadContext& contextA) {
  if (setjmp(png_jmpbuf(pngA))) return false;
  png_set_user_limits(pngA, maxSideC, maxSideC);
  png_read_info(pngA, infoA);
  int colorType = png_get_color_type(pngA, infoA);
  png_set_strip_16(pngA);
  png_set_palette_to_rgb(pngA);
  png_set_expand_gray_1_2_4_to_8(pngA);
  png_set_strip_alpha(pngA);
  png_set_interlace_handling(pngA);
  png_read_update_info(pngA, infoA);
  contextA.width = png_get_image_width(pngA, infoA);
  contextA.height = png_get_image_height(pngA, infoA);
  contextA.channels = png_get_channels(pngA, infoA);
  bool grey = (colorType & PNG_COLOR_MASK_COLOR) == 0;
  if (contextA.channels != (grey ? 1u : 3u)) png_error(pngA, "unsupported PNG colour layout");
  png_uint_32 x = 0, y = 0;
  int unit = 0;
  if (png_get_pHYs(pngA, infoA, &x, &y, &unit) != 0 && unit == PNG_RESOLUTION_METER) {
    contextA.unit = wtimg::unitPerMeter;
    contextA.xResolution = x;
    contextA.yResolution = y;
  }
  return true;
}

// Deflate expands at most about 1032 to 1; a stream that cannot hold the
// image's rows is refused before they are allocated.
bool rowsCanFit(std::istream& inA, const ReadContext& contextA) {
  std::istream::pos_type here = inA.tellg();
  if (here == std::istream::pos_type(-1)) {
    inA.clear();
    return true;
  }
  inA.seekg(0, std::ios::end);
  std::istream::pos_type end = inA.tellg();
  inA.seekg(here);
  if (end == std::istream::pos_type(-1) || !inA) {
    inA.clear();
    inA.seekg(here);
    return true;
  }
  unsigned long long needed = (std::size_t(contextA.width) * contextA.channels + 1ull) * contextA.height;
  return needed <= static_cast<unsigned long long>(end - here) * 1032ull + 1024ull;
}

bool readRows(png_structp pngA, png_bytep* rowsA) {
  if (setjmp(png_jmpbuf(pngA))) return false;
  png_read_image(pngA, rowsA);
  png_read_end(pngA, nullptr);
  return true;
}
}  // namespace

namespace wtimg {

Image* IOImageFactory::createFromFile(std::istream& inA) {
  if (isWsqStream(inA)) return readWsq(inA);
  ReadContext context{&inA, {}};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, onError, onWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    throw ImageIOException("createFromFile: out of memory");
  }
  png_set_read_fn(png, &context, onRead);
  std::unique_ptr<Image> image;
  bool read = readHeader(png, info, context);
  if (read && !rowsCanFit(inA, context)) {
    context.error = "the stream is too short for a " + std::to_string(context.width) + "x" +
                    std::to_string(context.height) + " image";
    read = false;
  }
  if (read) {
    if (context.channels == 1) {
      image = std::make_unique<ByteImage>(context.width, context.height, 0, ~0ull, nullptr, unitNone, 0, 0);
    } else {
      image = std::make_unique<ColorImage>(context.width, context.height, nullptr);
    }
    std::vector<png_bytep> rows(context.height);
    std::size_t rowBytes = std::size_t(context.width) * context.channels;
    for (png_uint_32 row = 0; row < context.height; ++row) rows[row] = image->pixelPtr() + row * rowBytes;
    read = readRows(png, rows.data());
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (!read) throw ImageIOException("createFromFile: " + context.error);
  image->setResolution(context.unit, context.xResolution, context.yResolution);
  return image.release();
}

}  // namespace wtimg
