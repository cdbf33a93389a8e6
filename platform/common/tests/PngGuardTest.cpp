#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "platform/common/PngGuard.h"

namespace {

namespace png = platform::png;
using Bytes = std::vector<std::uint8_t>;

void append(png_structp p, png_bytep data, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(p));
  out->insert(out->end(), data, data + n);
}
void flush(png_structp) {}

// A grey 8-bit PNG of flat rows written by libpng.
Bytes greyPng(std::uint32_t width, std::uint32_t height) {
  Bytes out;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  std::vector<png_byte> row(width, 128);
  if (setjmp(png_jmpbuf(p)) == 0) {
    png_set_write_fn(p, &out, append, flush);
    png_set_IHDR(p, info, width, height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(p, info);
    for (std::uint32_t y = 0; y < height; ++y) png_write_row(p, row.data());
    png_write_end(p, nullptr);
  }
  png_destroy_write_struct(&p, &info);
  return out;
}

struct Source {
  const Bytes* bytes;
  std::size_t at = 0;
};
void readFrom(png_structp p, png_bytep out, png_size_t n) {
  auto* s = static_cast<Source*>(png_get_io_ptr(p));
  if (n > s->bytes->size() - s->at) png_error(p, "past the end");
  std::memcpy(out, s->bytes->data() + s->at, n);
  s->at += n;
}
void quiet(png_structp p, png_const_charp) { png_longjmp(p, 1); }
void noWarning(png_structp, png_const_charp) {}

// Whether libpng reads the header once the guard's limits are set.
bool headerReads(const Bytes& bytes) {
  Source source{&bytes};
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet, noWarning);
  png_infop info = png_create_info_struct(p);
  bool read = false;
  if (setjmp(png_jmpbuf(p)) == 0) {
    png_set_read_fn(p, &source, readFrom);
    png::limitReader(p);
    png_read_info(p, info);
    read = true;
  }
  png_destroy_read_struct(&p, &info, nullptr);
  return read;
}

std::uint64_t idatBytesOf(const Bytes& bytes) {
  std::uint64_t total = 0;
  for (std::size_t at = 8; at + 12 <= bytes.size();) {
    const std::uint32_t length =
        std::uint32_t(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
    if (std::memcmp(&bytes[at + 4], "IDAT", 4) == 0) total += length;
    at += 12 + length;
  }
  return total;
}

TEST(PngGuardTest, WalksTheChunksOfAWholeFile) {
  const Bytes good = greyPng(64, 48);
  const png::ChunkWalk walk = png::walkChunks(good);
  EXPECT_TRUE(walk.fits);
  EXPECT_EQ(walk.idatBytes, idatBytesOf(good));
  EXPECT_GT(walk.idatBytes, 0u);
}

TEST(PngGuardTest, RefusesChunksThatDoNotFit) {
  const Bytes good = greyPng(64, 48);
  auto withLength = [&](std::size_t at, std::uint32_t length) {
    Bytes b = good;
    for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(length >> (24 - 8 * i));
    return b;
  };
  const std::size_t idhr = 8;
  const Bytes cases[] = {
      Bytes(good.begin(), good.begin() + 7),         // shorter than the signature
      Bytes(good.begin(), good.end() - 12),          // no IEND
      Bytes(good.begin(), good.end() - 1),           // IEND cut
      withLength(idhr, 0x80000000U),                 // beyond the format's largest length
      withLength(idhr, std::uint32_t(good.size())),  // past the end of the file
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_FALSE(png::walkChunks(cases[i]).fits) << i;
  for (std::size_t cut = 8; cut < good.size(); cut += 7)
    EXPECT_FALSE(png::walkChunks(std::span(good.data(), cut)).fits) << cut;
}

TEST(PngGuardTest, BoundsRowsByTheCompressedData) {
  // 1000 rows of 2048 grey pixels and their filter bytes: 2049000 bytes.
  const std::uint64_t rows = 2049 * 1000;
  const std::uint64_t enough = (rows + png::kMaxInflation - 1) / png::kMaxInflation;
  EXPECT_TRUE(png::storedRowsFit(2048, 1000, 8, enough));
  EXPECT_FALSE(png::storedRowsFit(2048, 1000, 8, enough - 1));
  // One bit a pixel: 256 bytes and the filter byte a row.
  EXPECT_TRUE(png::storedRowsFit(2048, 1032, 1, 257));
  EXPECT_FALSE(png::storedRowsFit(2048, 1033, 1, 257));
  EXPECT_FALSE(png::storedRowsFit(png::kMaxSide, png::kMaxSide, 64, 0));
  EXPECT_TRUE(png::decodedFits(8192, 8192));
  EXPECT_FALSE(png::decodedFits(8192, 8193));
}

TEST(PngGuardTest, ReaderRefusesSidesAboveTheLimit) {
  EXPECT_TRUE(headerReads(greyPng(png::kMaxSide, 1)));
  EXPECT_FALSE(headerReads(greyPng(png::kMaxSide + 1, 1)));
  EXPECT_FALSE(headerReads(greyPng(1, png::kMaxSide + 1)));
}

}  // namespace
