/*
 * Decodes PNG bytes into 8 or 16-bit grey samples and encodes grey images as PNG, all in memory
 * through libpng callbacks. Reading checks the signature, the chunk walk and the stored size
 * before any row is decoded, then lets libpng normalise the samples and folds them to grey. Both
 * directions report libpng errors by a jump back to a setjmp in the function that owns the
 * structures, so objects with destructors have to exist before that point.
 */
#include "finger7/PngCodec.h"

#include <png.h>

#include <cstdio>
#include <cstring>

#include "finger7/ToolkitInstances.h"
#include "imaging-toolkit/ToolkitLog.h"
#include "platform/common/PngGuard.h"

namespace finger7 {
namespace {

namespace guard = platform::png;

constexpr png_size_t kSignatureBytes = 8;
const char kTitle[] = "Mark-up mask";
const char kAuthor[] = "Fingerprint engine 7";
const char kDescription[] = "Bilevel mark-up mask of a fingerprint image";

// libpng requires that an error callback does not return, so control leaves through the jump, and
// the setjmp in DecodePng or WriteGreyPng sees the value 1.
void ReportError(png_structp png, png_const_charp message) {
  std::fprintf(stderr, "libpng error: %s\n", message);
  png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

struct Source {
  const std::uint8_t* data;
  std::size_t left;
};

// The check comes before the copy, and png_error does not return, so a truncated file ends the
// decode with data and left unchanged by this call.
void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto* source = static_cast<Source*>(png_get_io_ptr(png));
  if (count > source->left) png_error(png, "read past the end of the data");
  std::memcpy(out, source->data, count);
  source->data += count;
  source->left -= count;
}

void WriteToMemory(png_structp png, png_bytep data, png_size_t count) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + count);
}

void Flush(png_structp) {}

// Destroys the read structures on every way out.
struct ReadStructs {
  png_structp png = nullptr;
  png_infop info = nullptr;
  // info stays null when only the first create call succeeded, and libpng is then given no info
  // pointer to free.
  ~ReadStructs() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

struct WriteStructs {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~WriteStructs() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

}  // namespace

namespace {

// Expansion to 8 or 16-bit grey or colour samples, transparency to alpha,
// background and gamma from the file. Holds no object with a destructor:
// libpng may jump out of it.
template <bool kWide>
void SetTransforms(png_structp png, png_infop info) {
  if constexpr (kWide) {
    png_set_swap(png);  // 16-bit samples little-endian in memory
  } else {
    png_set_strip_16(png);
  }
  png_set_palette_to_rgb(png);
  png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  png_color_16p background = nullptr;
  // The 1 tells libpng that the colour is in the file's own sample format, so it is expanded along
  // with the pixels.
  if (png_get_bKGD(png, info, &background)) png_set_background(png, background, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);
  double gamma = 0.0;
  // 2.2 is the display exponent: a file gamma of 0.45455 multiplies to about 1, which leaves the
  // samples practically unchanged.
  if (png_get_gAMA(png, info, &gamma)) png_set_gamma(png, 2.2, gamma);
  png_set_interlace_handling(png);
}

// Grey, grey with alpha, colour, colour with alpha: alpha left is dropped.
template <class Sample>
std::vector<Sample> GreyOf(const std::vector<std::uint8_t>& image, std::size_t count, png_size_t channels,
                           png_size_t sampleBytes) {
  // Joins two bytes low byte first, which matches the order png_set_swap asks for in the wide
  // case.
  const auto sample = [&](std::size_t i) -> float {
    const std::uint8_t* p = image.data() + i * sampleBytes;
    return sampleBytes == 2 ? float(p[0] | p[1] << 8) : float(p[0]);
  };
  std::vector<Sample> grey(count);
  for (std::size_t i = 0; i < grey.size(); ++i) {
    const std::size_t first = i * channels;
    // The conversion to Sample cuts off the fraction: 200, 100, 50 gives 59.8 + 58.7 + 5.7 =
    // 124.2, stored as 124.
    grey[i] = channels >= 3 ? Sample(0.299f * sample(first) + 0.587f * sample(first + 1) + 0.114f * sample(first + 2))
                            : Sample(sample(first));
  }
  return grey;
}

// Samples of 8 bits (16-bit files keep their high byte) or 16 bits (in host
// order; lower depths keep their values).
template <class Sample>
bool DecodePng(std::span<const std::uint8_t> bytes, std::vector<Sample>& pixels, int& width, int& height) {
  constexpr bool kWide = sizeof(Sample) == 2;
  if (bytes.size() < kSignatureBytes || png_sig_cmp(bytes.data(), 0, kSignatureBytes) != 0) return false;
  // Every chunk inside the file up to IEND: libpng sizes an ancillary chunk's
  // buffer from its length before reading its bytes.
  const guard::ChunkWalk chunks = guard::walkChunks(bytes);
  if (!chunks.fits) return false;
  ReadStructs s;
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ReportError, IgnoreWarning);
  if (!s.png) return false;
  s.info = png_create_info_struct(s.png);
  if (!s.info) return false;
  // Starts behind the signature, which was compared above; png_set_sig_bytes has to announce the
  // same eight bytes, or libpng would look for them again.
  Source source{bytes.data() + kSignatureBytes, bytes.size() - kSignatureBytes};
  // Declared ahead of setjmp, because a jump back over the construction of a vector would skip its
  // destructor.
  std::vector<std::uint8_t> image;
  std::vector<png_bytep> rows;
  png_uint_32 w = 0, h = 0;
  png_size_t channels = 0, sampleBytes = 1;
  if (setjmp(png_jmpbuf(s.png))) return false;
  png_set_read_fn(s.png, &source, ReadFromMemory);
  png_set_sig_bytes(s.png, int(kSignatureBytes));
  guard::limitReader(s.png);
  png_read_info(s.png, s.info);
  // Has to run before SetTransforms: the test needs the depth and channels as stored in the file,
  // to hold the row sizes against the IDAT bytes present.
  if (!guard::storedRowsFit(png_get_image_width(s.png, s.info), png_get_image_height(s.png, s.info),
                            unsigned(png_get_bit_depth(s.png, s.info)) * png_get_channels(s.png, s.info),
                            chunks.idatBytes)) {
    return false;
  }
  SetTransforms<kWide>(s.png, s.info);
  png_read_update_info(s.png, s.info);
  // Read again after png_read_update_info, since the transforms can change channels and depth: a
  // palette file with transparency may arrive with one channel and leave with more.
  w = png_get_image_width(s.png, s.info);
  h = png_get_image_height(s.png, s.info);
  channels = png_get_channels(s.png, s.info);
  sampleBytes = png_get_bit_depth(s.png, s.info) == 16 ? 2 : 1;
  const png_size_t rowBytes = png_get_rowbytes(s.png, s.info);
  // GreyOf indexes the image as tightly packed samples, so a row size with padding or an
  // unexpected depth is refused. The size limit is tested here, before the buffer is allocated.
  if (w == 0 || h == 0 || rowBytes != w * channels * sampleBytes || !guard::decodedFits(rowBytes, h)) return false;
  image.resize(rowBytes * h);
  rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = image.data() + rowBytes * y;
  png_read_image(s.png, rows.data());
  // Reads the chunks behind the image data as well, so an error there still fails the decode.
  png_read_end(s.png, nullptr);

  // The outputs are assigned only from here on, where no libpng call can jump any more; a failed
  // decode leaves the caller's pixels and sizes as they were.
  pixels = GreyOf<Sample>(image, std::size_t(w) * h, channels, sampleBytes);
  width = int(w), height = int(h);
  return true;
}

}  // namespace

bool ReadPngImage(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& pixels, int& width, int& height) {
  if (DecodePng(bytes, pixels, width, height)) return true;
  AppendToolkitLog(Nuvx::toolkitLog(), kPngReadFailedLine);
  return false;
}

bool ReadPngImage16(std::span<const std::uint8_t> bytes, std::vector<std::uint16_t>& samples, int& width, int& height) {
  if (DecodePng(bytes, samples, width, height)) return true;
  AppendToolkitLog(Nuvx::toolkitLog(), kPngReadFailedLine);
  return false;
}

namespace {

// One grey image at depth 1 (a non-zero byte becomes 1) or 8, with the mask
// texts when asked for.
int WriteGreyPng(const std::uint8_t* pixels, std::vector<std::uint8_t>& png, int width, int height, int depth,
                 bool maskTexts) {
  if (!pixels || width <= 0 || height <= 0) return -2;
  png.clear();
  WriteStructs s;
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, ReportError, IgnoreWarning);
  if (!s.png) return 0;
  s.info = png_create_info_struct(s.png);
  if (!s.info) return 0;
  // Rows at depth 1 are padded to whole bytes: a width of 10 takes (10 + 7) / 8 = 2 bytes.
  const std::size_t rowBytes = depth == 1 ? (std::size_t(width) + 7) / 8 : std::size_t(width);
  std::vector<std::uint8_t> packed(rowBytes * std::size_t(height), 0);
  if (depth == 1) {
    // The leftmost pixel goes to the highest bit, as PNG demands: x = 10 sets 0x80 >> 2 = 0x20 in
    // byte 1 of its row.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (pixels[std::size_t(y) * width + x]) packed[std::size_t(y) * rowBytes + x / 8] |= std::uint8_t(0x80 >> (x % 8));
  } else {
    std::memcpy(packed.data(), pixels, packed.size());
  }
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) rows[std::size_t(y)] = packed.data() + rowBytes * std::size_t(y);
  // png_text takes pointers to non-const char, so the constants are copied into local arrays that
  // outlive the write calls.
  char titleKey[] = "Title", authorKey[] = "Author", descriptionKey[] = "Description";
  char title[sizeof kTitle], author[sizeof kAuthor], description[sizeof kDescription];
  std::memcpy(title, kTitle, sizeof kTitle);
  std::memcpy(author, kAuthor, sizeof kAuthor);
  std::memcpy(description, kDescription, sizeof kDescription);
  png_text texts[3] = {};
  const auto text = [](png_text& t, int compression, char* key, char* value) {
    t.compression = compression, t.key = key, t.text = value, t.text_length = std::strlen(value);
  };
  text(texts[0], PNG_TEXT_COMPRESSION_NONE, titleKey, title);
  text(texts[1], PNG_TEXT_COMPRESSION_NONE, authorKey, author);
  text(texts[2], PNG_TEXT_COMPRESSION_zTXt, descriptionKey, description);
  if (setjmp(png_jmpbuf(s.png))) return 0;
  png_set_write_fn(s.png, &png, WriteToMemory, Flush);
  png_set_IHDR(s.png, s.info, png_uint_32(width), png_uint_32(height), depth, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The texts have to be set before png_write_info to be written ahead of the image data.
  if (maskTexts) png_set_text(s.png, s.info, texts, 3);
  png_write_info(s.png, s.info);
  png_write_image(s.png, rows.data());
  png_write_end(s.png, nullptr);
  return 1;
}

}  // namespace

int WritePngImage(const std::uint8_t* pixels, std::vector<std::uint8_t>& png, int width, int height) {
  return WriteGreyPng(pixels, png, width, height, 1, true);
}

int EncodeGreyPng(const std::uint8_t* pixels, std::vector<std::uint8_t>& png, int width, int height) {
  return WriteGreyPng(pixels, png, width, height, 8, false);
}

}  // namespace finger7
