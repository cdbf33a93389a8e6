// JPEG through libjpeg: grey and colour (YCbCr or RGB) files; CMYK is
// refused. Data that ends before the image does is an error.
#include "Codecs.h"

#include "CvaImage/Image.h"

#include <algorithm>
#include <csetjmp>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace kqioi::detail {
namespace {

// A grey 8x8 block costs at least one bit of a Huffman DC code.
constexpr std::uint64_t jpegPixelsPerByteC = 512;

// libjpeg reports errors by longjmp; the functions that call setjmp hold no
// object with a destructor.
struct ErrorManager {
  // Has to stay the first member: libjpeg only knows the jpeg_error_mgr, and onErrorExit casts
  // that pointer back to the whole ErrorManager.
  jpeg_error_mgr base;
  std::jmp_buf jump;
  // Filled just before the jump, so it can still be read once the function that called setjmp has
  // returned false.
  char message[JMSG_LENGTH_MAX];
};

// libjpeg relies on this callback not returning. The text is formatted before the jump, while the
// error's code and parameters are still at hand.
void onErrorExit(j_common_ptr infoA) {
  auto* manager = reinterpret_cast<ErrorManager*>(infoA->err);
  (*infoA->err->format_message)(infoA, manager->message);
  std::longjmp(manager->jump, 1);
}

// Negative levels are warnings, the others trace output. Everything but the early end of data is
// dropped silently, so other corrupt-data warnings do not stop a decode.
void onJpegMessage(j_common_ptr infoA, int levelA) {
  // Data that ends early would be filled with grey: an error, not a warning.
  if (levelA < 0 && infoA->err->msg_code == JWRN_JPEG_EOF) onErrorExit(infoA);
}

// jpeg_std_error fills in the whole table, so the two overrides have to follow it. errA then
// points into managerA, which must neither move nor go away while the codec struct is in use.
void installErrors(ErrorManager& managerA, jpeg_error_mgr*& errA) {
  errA = jpeg_std_error(&managerA.base);
  managerA.base.error_exit = onErrorExit;
  managerA.base.emit_message = onJpegMessage;
  managerA.message[0] = '\0';
}

// Leaves infoA ready for readJpegRows, with the output size and component count known. On false,
// errorsA.message holds the reason, whether libjpeg jumped or the colour space was refused here.
bool readJpegHeader(jpeg_decompress_struct& infoA, ErrorManager& errorsA, const std::uint8_t* bytesA, std::size_t sizeA) {
  if (setjmp(errorsA.jump)) return false;
  jpeg_create_decompress(&infoA);
  // A limit of 1 GiB on libjpeg's own working memory. It can only be set after
  // jpeg_create_decompress, which creates the memory manager.
  infoA.mem->max_memory_to_use = 1024L * 1024 * 1024;
  jpeg_mem_src(&infoA, bytesA, static_cast<unsigned long>(sizeA));
  jpeg_read_header(&infoA, TRUE);
  if (infoA.jpeg_color_space == JCS_CMYK || infoA.jpeg_color_space == JCS_YCCK) {
    std::snprintf(errorsA.message, sizeof errorsA.message, "CMYK images are not supported");
    return false;
  }
  // One component stays grey and anything else is converted to RGB, so the output has 1 or 3 bytes
  // a pixel.
  infoA.out_color_space = infoA.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // Fills output_width, output_height and output_components before decompression starts, so that
  // readJpeg can check the size and allocate first.
  jpeg_calc_output_dimensions(&infoA);
  return true;
}

// pixelsA must have room for output_height rows without padding. After a false return it may be
// partly filled.
bool readJpegRows(jpeg_decompress_struct& infoA, ErrorManager& errorsA, std::uint8_t* pixelsA) {
  if (setjmp(errorsA.jump)) return false;
  jpeg_start_decompress(&infoA);
  const std::size_t rowBytes = std::size_t(infoA.output_width) * infoA.output_components;
  while (infoA.output_scanline < infoA.output_height) {
    // jpeg_read_scanlines advances output_scanline, which both picks the row and ends the loop.
    JSAMPROW row = pixelsA + infoA.output_scanline * rowBytes;
    jpeg_read_scanlines(&infoA, &row, 1);
  }
  jpeg_finish_decompress(&infoA);
  return true;
}

// Not copyable because info.err points at the errors member beside it. The zeroed info lets the
// destructor run even when jpeg_create_decompress failed early.
struct Decompressor {
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  Decompressor() { installErrors(errors, info.err); }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
  ~Decompressor() { jpeg_destroy_decompress(&info); }
};

bool encodeJpegRows(jpeg_compress_struct& infoA, ErrorManager& errorsA, const wtimg::Image& imageA, int qualityA,
            unsigned char** bufferA, unsigned long* sizeA) {
  if (setjmp(errorsA.jump)) return false;
  jpeg_create_compress(&infoA);
  // With a null *bufferA, libjpeg allocates the output itself and enlarges it as needed.
  jpeg_mem_dest(&infoA, bufferA, sizeA);
  infoA.image_width = imageA.width();
  infoA.image_height = imageA.height();
  infoA.input_components = static_cast<int>(imageA.channels());
  infoA.in_color_space = imageA.channels() == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // Reads in_color_space to choose the file's colour space, so it must come after that field and
  // before the quality and density settings it would reset.
  jpeg_set_defaults(&infoA);
  jpeg_set_quality(&infoA, qualityA, TRUE);
  // JFIF densities have 16 bits, so larger values are held at 65535 instead of wrapping. Without a
  // unit the defaults stay.
  if (imageA.unitResolution() == wtimg::unitPerInch) {
    infoA.density_unit = 1;
    infoA.X_density = static_cast<UINT16>(std::min(imageA.xResolution(), 65535u));
    infoA.Y_density = static_cast<UINT16>(std::min(imageA.yResolution(), 65535u));
  } else if (imageA.unitResolution() == wtimg::unitPerMeter) {
    infoA.density_unit = 2;  // per centimetre
    // 11811 pixels per metre become 118.11 and are stored as 118, so a resolution per metre may
    // not survive a round trip exactly.
    infoA.X_density = static_cast<UINT16>(std::min(std::lround(imageA.xResolution() / 100.0), 65535L));
    infoA.Y_density = static_cast<UINT16>(std::min(std::lround(imageA.yResolution() / 100.0), 65535L));
  }
  jpeg_start_compress(&infoA, TRUE);
  const std::size_t rowBytes = std::size_t(imageA.width()) * imageA.channels();
  while (infoA.next_scanline < infoA.image_height) {
    // libjpeg's row type is not const, but the compressor only reads the row.
    JSAMPROW row = const_cast<JSAMPROW>(imageA.pixelPtr() + infoA.next_scanline * rowBytes);
    jpeg_write_scanlines(&infoA, &row, 1);
  }
  jpeg_finish_compress(&infoA);
  return true;
}

}  // namespace

ImagePtr readJpeg(const std::uint8_t* bytesA, std::size_t sizeA) {
  Decompressor jpeg;
  if (!readJpegHeader(jpeg.info, jpeg.errors, bytesA, sizeA)) fail(jpegReadC, jpeg.errors.message);
  // A 64-pixel block for one bit gives 512 pixels a byte for grey; files with more components get
  // 1536. The check comes before newImage, so the header's size is tested before memory is taken
  // for it.
  const std::uint64_t pixelBound = jpegPixelsPerByteC * (jpeg.info.num_components == 1 ? 1 : 3);
  checkDecodeSize(jpegReadC, jpeg.info.output_width, jpeg.info.output_height, sizeA, pixelBound);
  ImagePtr image = newImage(jpeg.info.output_width, jpeg.info.output_height,
                            static_cast<unsigned>(jpeg.info.output_components));
  if (!readJpegRows(jpeg.info, jpeg.errors, image->pixelPtr())) fail(jpegReadC, jpeg.errors.message);
  // Density fields only mean something when a JFIF marker was present. Unit 0 gives just an aspect
  // ratio, so no resolution is set for it.
  if (jpeg.info.saw_JFIF_marker && jpeg.info.X_density != 0 && jpeg.info.Y_density != 0) {
    if (jpeg.info.density_unit == 1)
      image->setResolution(wtimg::unitPerInch, jpeg.info.X_density, jpeg.info.Y_density);
    else if (jpeg.info.density_unit == 2)
      image->setResolution(wtimg::unitPerMeter, jpeg.info.X_density * 100u, jpeg.info.Y_density * 100u);
  }
  return image;
}

std::string encodeJpeg(const wtimg::Image& imageA, int qualityA) {
  // 65500 is libjpeg's own limit for a side; testing it here gives a message that names the size.
  if (imageA.width() == 0 || imageA.height() == 0 || imageA.width() > 65500 || imageA.height() > 65500)
    fail(writeErrorC, "JPEG: image size " + std::to_string(imageA.width()) + "x" + std::to_string(imageA.height()) +
                          " out of range 1 .. 65500");
  if (qualityA < 1 || qualityA > 100) fail(writeErrorC, "JPEG quality " + std::to_string(qualityA) + " is not in 1..100");
  jpeg_compress_struct info{};
  ErrorManager errors{};
  installErrors(errors, info.err);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const bool written = encodeJpegRows(info, errors, imageA, qualityA, &buffer, &size);
  jpeg_destroy_compress(&info);
  // written is tested first because size is the encoded length only once jpeg_finish_compress has
  // run.
  std::string bytes = written && buffer != nullptr ? std::string(reinterpret_cast<char*>(buffer), size) : std::string();
  std::free(buffer);
  if (!written) fail(writeErrorC, std::string("JPEG: ") + errors.message);
  return bytes;
}

}  // namespace kqioi::detail
