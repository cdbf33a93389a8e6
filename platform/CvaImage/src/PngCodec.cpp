/*
 * Reads one PNG from a stream and encodes an image as PNG in memory, both through libpng. Reading
 * first copies the chunks up to IEND into PngBytes, and libpng then parses that copy through
 * onRead. Size checks on the header come before pixel memory is taken, with a trial decode into a
 * single row when the compressed bytes alone do not justify the pixel size. A context struct
 * carries the error text out of the callbacks: libpng errors end as a false return, and the
 * outermost functions pass the text to fail.
 */
#include "Codecs.h"

#include "CvaImage/ByteImage.h"
#include "platform/common/PngGuard.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace {
using kqioi::detail::fail;
using kqioi::detail::pngReadC;

namespace guard = platform::png;

constexpr std::size_t pieceSizeC = 64 * 1024;
constexpr char signatureC[] = "\x89PNG\r\n\x1a\n";

// One PNG's bytes, signature to IEND, as read from the stream, and how many
// of them are IDAT data.
struct PngBytes {
  std::string bytes;
  std::uint64_t idatBytes = 0;
};

// Appends exactly sizeA bytes to outA or fails; a size of zero reads nothing.
void readExactly(std::istream& inA, std::string& outA, std::size_t sizeA) {
  // Read in pieces so that a claimed length allocates only what arrives.
  while (sizeA > 0) {
    // A length of 200000 is read as three pieces of 65536 bytes and one of 3392, so a stream that
    // stops early costs at most one piece too many.
    std::size_t piece = std::min(sizeA, pieceSizeC);
    std::size_t old = outA.size();
    outA.resize(old + piece);
    inA.read(outA.data() + old, static_cast<std::streamsize>(piece));
    if (static_cast<std::size_t>(inA.gcount()) != piece)
      fail(pngReadC, "unexpected end of the PNG stream");
    sizeA -= piece;
  }
}

// The cast to unsigned char keeps bytes from 0x80 up from being sign-extended into the higher
// bits. The bytes 00 00 01 02 give 258. The caller makes sure that four bytes exist at atA.
std::uint32_t bigEndian32(const std::string& bytesA, std::size_t atA) {
  auto byte = [&](std::size_t i) { return std::uint32_t(static_cast<unsigned char>(bytesA[atA + i])); };
  return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

// Reads the chunks up to and including IEND, leaving the stream behind the
// image; libpng checks what they hold.
PngBytes readChunks(std::istream& inA) {
  PngBytes png;
  readExactly(inA, png.bytes, 8);
  if (png.bytes != std::string(signatureC, 8)) fail(pngReadC, "not a PNG signature");
  for (bool end = false; !end;) {
    const std::size_t at = png.bytes.size();
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum. The first eight
    // bytes are read alone because the length decides how much follows.
    readExactly(inA, png.bytes, 8);
    const std::uint32_t length = bigEndian32(png.bytes, at);
    if (length > guard::kMaxChunkLength) {
      fail(pngReadC, "chunk length " + std::to_string(length) + " out of range");
    }
    const std::string type = png.bytes.substr(at + 4, 4);
    // The extra 4 bytes are the checksum, which the length field does not count.
    readExactly(inA, png.bytes, std::size_t(length) + 4);
    // Image data may be split over several IDAT chunks, so their lengths are summed, without
    // headers and checksums. The size checks later rest on this sum.
    if (type == "IDAT") png.idatBytes += length;
    end = type == "IEND";
  }
  return png;
}

// libpng reports errors by longjmp; the functions that call setjmp hold no
// object with a destructor.
struct ReadContext {
  const PngBytes* png = nullptr;
  // Read position in png->bytes. onRead keeps it at or below the size, so its subtraction cannot
  // wrap.
  std::size_t at = 0;
  std::string error;
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  unsigned channels = 0;
  bool storedRowsFit = false;  // the rows as the IDAT data holds them, unfiltered and not interlaced
  wtimg::UnitResolution unit = wtimg::unitNone;
  png_uint_32 xResolution = 0;
  png_uint_32 yResolution = 0;
};

// libpng needs an error handler that does not return. The message is copied into the context
// first, since that is where the callers look after a false return.
void onReadError(png_structp pngA, png_const_charp messageA) {
  static_cast<ReadContext*>(png_get_error_ptr(pngA))->error = messageA;
  png_longjmp(pngA, 1);
}

// Installed so that libpng does not print its warnings to stderr.
void onPngWarning(png_structp, png_const_charp) {}

void onRead(png_structp pngA, png_bytep dataA, png_size_t sizeA) {
  auto* context = static_cast<ReadContext*>(png_get_io_ptr(pngA));
  const std::string& bytes = context->png->bytes;
  if (sizeA > bytes.size() - context->at) png_error(pngA, "unexpected end of the PNG stream");
  std::memcpy(dataA, bytes.data() + context->at, sizeA);
  context->at += sizeA;
}

// Reads everything before the pixel data and sets up the conversion to 8-bit grey or RGB. On
// success contextA describes the converted rows, except storedRowsFit, which is about the rows as
// stored.
bool readPngHeader(png_structp pngA, png_infop infoA, ReadContext& contextA) {
  if (setjmp(png_jmpbuf(pngA))) return false;
  // Has to precede png_read_info, which already parses chunks under the reader's limits.
  guard::limitReader(pngA);
  png_read_info(pngA, infoA);
  // Colour type, bit depth and channels are taken before the transformations below, because
  // png_read_update_info changes what these getters report. A 16-bit RGBA file counts as 64 bits a
  // pixel here, but ends up with 3 bytes.
  int colorType = png_get_color_type(pngA, infoA);
  contextA.storedRowsFit = guard::storedRowsFit(
      png_get_image_width(pngA, infoA), png_get_image_height(pngA, infoA),
      unsigned(png_get_bit_depth(pngA, infoA)) * png_get_channels(pngA, infoA), contextA.png->idatBytes);
  png_set_strip_16(pngA);
  png_set_palette_to_rgb(pngA);
  png_set_expand_gray_1_2_4_to_8(pngA);
  // Alpha is dropped, not blended with a background.
  png_set_strip_alpha(pngA);
  png_set_interlace_handling(pngA);
  png_read_update_info(pngA, infoA);
  contextA.width = png_get_image_width(pngA, infoA);
  contextA.height = png_get_image_height(pngA, infoA);
  contextA.channels = png_get_channels(pngA, infoA);
  bool grey = (colorType & PNG_COLOR_MASK_COLOR) == 0;
  // png_error jumps to the setjmp above, so this ends as a false return like libpng's own errors.
  if (contextA.channels != (grey ? 1u : 3u)) png_error(pngA, "unsupported PNG colour layout");
  png_uint_32 x = 0, y = 0;
  int unit = 0;
  // With an unknown unit the pHYs values only give an aspect ratio, so the context keeps unitNone.
  if (png_get_pHYs(pngA, infoA, &x, &y, &unit) != 0 && unit == PNG_RESOLUTION_METER) {
    contextA.unit = wtimg::unitPerMeter;
    contextA.xResolution = x;
    contextA.yResolution = y;
  }
  return true;
}

// The pixels are allocated only when the IDAT bytes present can inflate to
// the rows the header claims.
bool rowsCanFit(const ReadContext& contextA) { return contextA.storedRowsFit; }

std::uint64_t expandedBytes(const ReadContext& contextA) {
  // The cast makes the product 64 bits wide: 40000 x 40000 x 3 is 4.8 billion and would wrap in 32
  // bits.
  return std::uint64_t(contextA.width) * contextA.height * contextA.channels;
}

// Below 8 bits per sample, and for palette images, the pixels take up to 24
// times the stored rows: the IDAT bytes bound the stored rows only.
bool expandedRowsCanFit(const ReadContext& contextA) {
  // A 1-bit palette image keeps eight pixels in one byte and expands them to 24. False is
  // therefore no refusal; readPng then runs allRowsPresent.
  return expandedBytes(contextA) <= contextA.png->idatBytes * guard::kMaxInflation;
}

// Owns both libpng structs and frees them on every way out of the scope. The destructor copes with
// either pointer still being null.
struct ReadStructs {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ReadStructs() = default;
  ReadStructs(const ReadStructs&) = delete;
  ReadStructs& operator=(const ReadStructs&) = delete;
  ~ReadStructs() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

// rowsA needs one pointer per image row. Its vector belongs to the caller, because a longjmp back
// into this function must not skip a destructor.
bool readPngRows(png_structp pngA, png_bytep* rowsA) {
  if (setjmp(png_jmpbuf(pngA))) return false;
  png_read_image(pngA, rowsA);
  // Reads on to IEND, so errors in the chunks behind the pixels also make the read fail.
  png_read_end(pngA, nullptr);
  return true;
}

// Decodes every row of every pass into the one row rowA: the data must hold
// the rows the header claims before memory for them is taken.
bool decodeIntoOneRow(png_structp pngA, png_infop infoA, png_bytep rowA) {
  if (setjmp(png_jmpbuf(pngA))) return false;
  const int passes = png_get_interlace_type(pngA, infoA) == PNG_INTERLACE_ADAM7 ? PNG_INTERLACE_ADAM7_PASSES : 1;
  const png_uint_32 height = png_get_image_height(pngA, infoA);
  for (int pass = 0; pass < passes; ++pass) {
    // With interlace handling on, libpng expects a call for every image row in each pass: 100 rows
    // with Adam7 take 700 calls. The rows overwrite each other, as only success matters.
    for (png_uint_32 row = 0; row < height; ++row) png_read_row(pngA, rowA, nullptr);
  }
  png_read_end(pngA, nullptr);
  return true;
}

// A header whose sides pass the reader's limit is refused naming the size
// and the limit (libpng would only say its header is invalid).
void refuseOversizedSides(const PngBytes& bytesA) {
  // The signature takes 8 bytes and the first chunk's length 4, so its type is at 12, the width at
  // 16 and the height at 20.
  constexpr std::size_t ihdrTypeAtC = 12, widthAtC = 16, heightAtC = 20;
  // Anything that does not start with IHDR is left for libpng to report.
  if (bytesA.bytes.size() < heightAtC + 4 || bytesA.bytes.compare(ihdrTypeAtC, 4, "IHDR") != 0) return;
  const std::uint32_t width = bigEndian32(bytesA.bytes, widthAtC), height = bigEndian32(bytesA.bytes, heightAtC);
  if (width <= guard::kMaxSide && height <= guard::kMaxSide) return;
  fail(pngReadC, "the image is too large: " + std::to_string(width) + "x" + std::to_string(height) +
                     " pixels, and at most " + std::to_string(guard::kMaxSide) + " pixels a side are read");
}

// Fills a ReadStructs owned by the caller, so a half-finished creation is still released. libpng
// keeps the address of contextA, which must outlive the structs.
void newReadStructs(ReadStructs& structsA, ReadContext& contextA) {
  structsA.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &contextA, onReadError, onPngWarning);
  structsA.info = structsA.png != nullptr ? png_create_info_struct(structsA.png) : nullptr;
  if (structsA.info == nullptr) fail(pngReadC, "out of memory");
  png_set_read_fn(structsA.png, &contextA, onRead);
}

// A first decoding pass that keeps one row: whether every row the header
// claims is present, with libpng's reason when not.
bool allRowsPresent(const PngBytes& bytesA, std::string& errorA) {
  // Uses its own context and structs, so the reader in readPng stays positioned before its first
  // row.
  ReadContext context;
  context.png = &bytesA;
  ReadStructs structs;
  newReadStructs(structs, context);
  bool read = readPngHeader(structs.png, structs.info, context);
  if (read) {
    std::vector<png_byte> row(std::size_t(context.width) * context.channels);
    read = decodeIntoOneRow(structs.png, structs.info, row.data());
  }
  if (!read) errorA = context.error;
  return read;
}
struct WriteContext {
  std::string* out;
  std::string error;
};

void onWriteError(png_structp pngA, png_const_charp messageA) {
  static_cast<WriteContext*>(png_get_error_ptr(pngA))->error = messageA;
  png_longjmp(pngA, 1);
}

void onWrite(png_structp pngA, png_bytep dataA, png_size_t sizeA) {
  static_cast<WriteContext*>(png_get_io_ptr(pngA))->out->append(reinterpret_cast<const char*>(dataA), sizeA);
}

// Output goes to a string, so there is nothing to flush. A null callback would make libpng use its
// default, which treats the io pointer as a FILE.
void onFlush(png_structp) {}

bool encodePngRows(png_structp pngA, png_infop infoA, const wtimg::Image& imageA, int levelA, png_bytep* rowsA) {
  if (setjmp(png_jmpbuf(pngA))) return false;
  png_set_compression_level(pngA, levelA);
  png_set_IHDR(pngA, infoA, imageA.width(), imageA.height(), 8,
               imageA.channels() == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  unsigned x = imageA.xResolution(), y = imageA.yResolution();
  if (imageA.unitResolution() == wtimg::unitPerInch) {
    // pHYs knows only pixels per metre, so values per inch are converted and rounded. Values
    // already per metre pass unchanged, and unitNone writes no chunk.
    x = static_cast<unsigned>(std::lround(x * double(wtimg::ByteImage::inchPerMeterS)));
    y = static_cast<unsigned>(std::lround(y * double(wtimg::ByteImage::inchPerMeterS)));
  }
  if (imageA.unitResolution() != wtimg::unitNone) png_set_pHYs(pngA, infoA, x, y, PNG_RESOLUTION_METER);
  png_set_rows(pngA, infoA, rowsA);
  // Writes header, rows and end in one call, so the fields and row pointers must be set before it.
  png_write_png(pngA, infoA, PNG_TRANSFORM_IDENTITY, nullptr);
  return true;
}
}  // namespace

namespace kqioi::detail {

std::string encodePng(const wtimg::Image& imageA, int levelA) {
  if (imageA.width() == 0 || imageA.height() == 0) fail(writeErrorC, "PNG: the image is empty");
  if (levelA < 0 || levelA > 9) fail(writeErrorC, "PNG compression level " + std::to_string(levelA) + " is not in 0..9");
  std::string bytes;
  WriteContext context{&bytes, {}};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, onWriteError, onPngWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    fail(writeErrorC, "PNG: out of memory");
  }
  png_set_write_fn(png, &context, onWrite, onFlush);
  // Built here rather than in encodePngRows, whose setjmp must not share a function with a vector.
  std::vector<png_bytep> rows(imageA.height());
  const std::size_t rowBytes = std::size_t(imageA.width()) * imageA.channels();
  auto* pixels = const_cast<png_bytep>(imageA.pixelPtr());  // libpng only reads the rows
  for (unsigned row = 0; row < imageA.height(); ++row) rows[row] = pixels + row * rowBytes;
  const bool written = encodePngRows(png, info, imageA, levelA, rows.data());
  // Done before the result is tested, so the structs are released on failure too.
  png_destroy_write_struct(&png, &info);
  if (!written) fail(writeErrorC, "PNG: " + context.error);
  return bytes;
}


ImagePtr readPng(std::istream& inA) {
  const PngBytes bytes = readChunks(inA);
  refuseOversizedSides(bytes);
  // Declared before structs, and so destroyed after it, since libpng holds pointers to the
  // context.
  ReadContext context;
  context.png = &bytes;
  ReadStructs structs;
  newReadStructs(structs, context);
  png_structp& png = structs.png;
  png_infop& info = structs.info;
  ImagePtr image;
  bool read = readPngHeader(png, info, context);
  if (read && !rowsCanFit(context)) {
    context.error = "the " + std::to_string(bytes.idatBytes) + " bytes of compressed data cannot hold a " +
                    std::to_string(context.width) + "x" + std::to_string(context.height) + " image";
    read = false;
  }
  if (read && !guard::decodedFits(std::uint64_t(context.width) * context.channels, context.height)) {
    context.error = "a " + std::to_string(context.width) + "x" + std::to_string(context.height) + " image of " +
                    std::to_string(context.channels) + " bytes a pixel is more than the " +
                    std::to_string(guard::kMaxDecodedBytes) + " bytes an image may take";
    read = false;
  }
  // Costs a second decode, but only for images whose pixels could outgrow what the IDAT bytes
  // bound. It runs before newImage takes the memory.
  if (read && !expandedRowsCanFit(context)) read = allRowsPresent(bytes, context.error);
  if (read) {
    image = newImage(context.width, context.height, context.channels);
    std::vector<png_bytep> rows(context.height);
    std::size_t rowBytes = std::size_t(context.width) * context.channels;
    for (png_uint_32 row = 0; row < context.height; ++row) rows[row] = image->pixelPtr() + row * rowBytes;
    read = readPngRows(png, rows.data());
  }
  if (!read) fail(pngReadC, context.error);
  image->setResolution(context.unit, context.xResolution, context.yResolution);
  return image;
}
}  // namespace kqioi::detail
