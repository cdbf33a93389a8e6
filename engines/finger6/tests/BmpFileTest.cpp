/*
 * Tests readBmpFile with synthetic 8-bit BMP files, and with files from ImageMagick when it is
 * installed. A helper builds a well-formed file in memory; tests damage single header fields or
 * cut the end off, write the bytes to a temporary directory and read them back through a wrapper
 * that supplies a pre-filled buffer. On success the buffer holds the file without its 14-byte file
 * header, so file offset n appears at buffer offset n - 14.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "TestBytes.h"
#include "finger6/BmpFile.h"
#include "platform/testsupport.h"

namespace finger6 {
namespace {
namespace ts = platform::testsupport;

using test::PutU16;
using test::PutU32;
using test::U32;

// An 8-bit BMP file of width x height (bottom-up when height > 0).
std::string Bmp(std::int32_t width, std::int32_t height, std::uint32_t resolution = 0) {
  // Rows are padded to a multiple of four bytes: width 5 gives 8, so a 5 x 3 file has 1078 + 24 =
  // 1102 bytes. The 1078 is 14 + 40 header bytes and 256 four-byte palette entries.
  const std::size_t stride = (std::size_t(width) + 3) / 4 * 4;
  std::string f(1078 + stride * std::size_t(std::abs(height)), '\0');
  f[0] = 'B', f[1] = 'M';
  PutU32(f, 2, std::uint32_t(f.size()));
  PutU32(f, 10, 1078);
  PutU32(f, 14, 40);
  PutU32(f, 18, std::uint32_t(width));
  PutU32(f, 22, std::uint32_t(height));
  PutU16(f, 26, 1);
  PutU16(f, 28, 8);
  PutU32(f, 38, resolution);
  PutU32(f, 42, resolution);
  for (std::size_t i = 1078; i < f.size(); ++i) f[i] = char(i * 13);
  return f;
}

struct Read {
  std::int32_t code;
  std::uint32_t size;
  std::vector<std::uint8_t> buffer;
};

// The size field carries the capacity in and the stored length out. The 0xA5 fill, 16 bytes longer
// than the stated capacity, lets a test see whether bytes were written, also past the end.
Read ReadFile(const std::string& path, std::uint32_t capacity) {
  Read r{0, capacity, std::vector<std::uint8_t>(std::size_t(capacity) + 16, 0xA5)};
  r.code = readBmpFile(path.c_str(), &r.size, r.buffer.data());
  return r;
}

TEST(Finger6BmpFile, ReadsEightBitFiles) {
  ts::TempDir dir;
  const std::string file = Bmp(5, -3);
  ts::writeFile(dir.path("a.bmp"), file);
  const Read r = ReadFile(dir.path("a.bmp"), 4096);
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(r.size, file.size() - 14);
  EXPECT_EQ(U32(&r.buffer[24]), 19685u);  // resolution 0 becomes 500 ppi
  EXPECT_EQ(U32(&r.buffer[28]), 19685u);
  EXPECT_EQ(std::string(r.buffer.begin() + 1064, r.buffer.begin() + r.size), file.substr(1078));

  ts::writeFile(dir.path("b.bmp"), Bmp(5, 3, 11811));
  const Read kept = ReadFile(dir.path("b.bmp"), 4096);
  ASSERT_EQ(kept.code, 0);
  EXPECT_EQ(U32(&kept.buffer[24]), 11811u);
}

TEST(Finger6BmpFile, RefusedFiles) {
  ts::TempDir dir;
  struct Case {
    const char* what;
    std::string file;
    std::int32_t code;
  };
  std::string bits24 = Bmp(4, 4);
  PutU16(bits24, 28, 24);
  std::string rle8 = Bmp(4, 4);
  PutU32(rle8, 30, 1);
  std::string planes2 = Bmp(4, 4);
  PutU16(planes2, 26, 2);
  std::string header108 = Bmp(4, 4);
  PutU32(header108, 14, 108);
  std::string wider = Bmp(4, 4);
  // Only the header changes here; the pixel data still holds four rows of four bytes.
  PutU32(wider, 18, 4000);  // rows the file does not hold
  std::string taller = Bmp(4, 4);
  PutU32(taller, 22, std::uint32_t(-4000));
  std::string widthZero = Bmp(4, 4);
  PutU32(widthZero, 18, 0);
  std::string huge = Bmp(4, 4);
  PutU32(huge, 18, 0x7FFFFFFF);
  PutU32(huge, 22, 0x7FFFFFFF);
  const Case cases[] = {
      {"24 bits", bits24, 2000},
      {"RLE8", rle8, 2000},
      {"two planes", planes2, 2000},
      {"header of 108 bytes", header108, 2000},
      {"width beyond the rows", wider, 2000},
      {"height beyond the rows", taller, 2000},
      {"width 0", widthZero, 2000},
      {"size products beyond 32 bits", huge, 2000},
      {"one row short", Bmp(4, 4).substr(0, 1078 + 12), 2000},
      {"header only", Bmp(4, 4).substr(0, 30), 2000},
      {"empty file", "", 22002},
  };
  // The empty file must stay last: the null-buffer call after the loop reuses x.bmp, and its 8
  // instead of 22002 shows that the missing buffer is reported ahead of the empty file.
  for (const Case& c : cases) {
    ts::writeFile(dir.path("x.bmp"), c.file);
    EXPECT_EQ(ReadFile(dir.path("x.bmp"), 4096).code, c.code) << c.what;
  }
  EXPECT_EQ(ReadFile(dir.path("missing.bmp"), 4096).code, 22000);
  std::uint32_t size = 10;
  EXPECT_EQ(readBmpFile(dir.path("x.bmp").c_str(), &size, nullptr), 8);
}

TEST(Finger6BmpFile, CapacityOneByteShortLeavesTheBufferUntouched) {
  ts::TempDir dir;
  const std::string file = Bmp(6, 6);
  ts::writeFile(dir.path("a.bmp"), file);
  // A 6 x 6 image has 8-byte rows, so the file is 1126 bytes and needs 1112. Capacity 1111 must
  // fail with the size unchanged, and 1112 must succeed.
  const std::uint32_t need = std::uint32_t(file.size() - 14);
  const Read r = ReadFile(dir.path("a.bmp"), need - 1);
  EXPECT_EQ(r.code, 200);
  EXPECT_EQ(r.size, need - 1);
  for (std::uint8_t b : r.buffer) ASSERT_EQ(b, 0xA5);
  EXPECT_EQ(ReadFile(dir.path("a.bmp"), need).code, 0);
}

// Returns 0 only when the command succeeds, so a missing program counts as failure. The string
// goes through the shell, which splits it at spaces.
int Convert(const std::string& arguments) {
  return std::system(("/usr/bin/convert " + arguments + " >/dev/null 2>&1").c_str());
}

TEST(Finger6BmpFile, FilesWrittenByImageMagick) {
  if (Convert("-version") != 0) GTEST_SKIP() << "ImageMagick (/usr/bin/convert) is not installed";
  ts::TempDir dir;
  const std::string source = dir.path("grey.pgm");
  std::string pgm = "P5\n37 21\n255\n";
  for (int i = 0; i < 37 * 21; ++i) pgm += char((i * 5) & 255);
  ts::writeFile(source, pgm);
  struct Case {
    const char* what;
    std::string options;
    std::int32_t code;
  };
  // The output path is appended directly to the options, so a string ending in BMP3: forms a
  // format prefix, while the empty one leaves the choice to the .bmp extension.
  const Case cases[] = {
      {"palette, 256 colours, uncompressed", "-type Palette -colors 256 -compress None BMP3:", 0},
      {"default", "", 2000},
      {"24 bits", "-type TrueColor BMP3:", 2000},
      {"RLE8", "-type Palette -colors 256 -compress RLE BMP3:", 2000},
  };
  for (const Case& c : cases) {
    const std::string out = dir.path("out.bmp");
    ASSERT_EQ(Convert(source + " -density 0 -units PixelsPerCentimeter " + c.options + out), 0) << c.what;
    const Read r = ReadFile(out, 1 << 20);
    EXPECT_EQ(r.code, c.code) << c.what;
    if (r.code == 0) {
      EXPECT_EQ(U32(&r.buffer[4]), 37u);
      EXPECT_EQ(U32(&r.buffer[24]), 19685u) << c.what;
    }
  }
}

}  // namespace
}  // namespace finger6
