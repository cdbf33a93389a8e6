/*
 * Checks FormatDIB, which wraps 8-bit grey pixels in a device-independent bitmap, in three ways. A
 * tiny image is compared field by field, bad arguments must leave the size and the buffer
 * untouched, and PIL has to read back the same pixels. The size argument works both ways: it
 * brings the capacity in and takes the written length out. Rows are padded to four bytes, so the
 * bitmap can be wider than the image it was made from.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "TestBytes.h"
#include "finger6/Dib.h"
#include "platform/testsupport.h"

namespace finger6 {
namespace {

using test::CommandOutput;
using test::U32;

TEST(Finger6Dib, ThreeByTwoAt500Ppi) {
  const std::uint8_t pixels[] = {1, 2, 3, 4, 5, 6};
  // The fill byte shows a write past the end, checked at byte 1072 below.
  std::vector<std::uint8_t> dib(2000, 0xEE);
  std::uint32_t size = 2000;
  ASSERT_EQ(FormatDIB(pixels, 3, 2, 500, &size, dib.data()), 0);
  // 40 bytes of header, 256 palette entries of 4 bytes and two rows of 4: 40 + 1024 + 8 = 1072.
  EXPECT_EQ(size, 1072u);
  EXPECT_EQ(U32(&dib[0]), 40u);
  // The stored width is the padded one, 3 rounded up to 4.
  EXPECT_EQ(U32(&dib[4]), 4u);
  // A negative height marks the rows as running from top to bottom, so the pixels keep their
  // order.
  EXPECT_EQ(std::int32_t(U32(&dib[8])), -2);
  EXPECT_EQ(dib[12] | dib[13] << 8, 1);
  EXPECT_EQ(dib[14] | dib[15] << 8, 8);
  EXPECT_EQ(U32(&dib[16]), 0u);
  EXPECT_EQ(U32(&dib[20]), 8u);
  // Pixels per metre: 500 / 0.0254 = 19685.
  EXPECT_EQ(U32(&dib[24]), 19685u);
  EXPECT_EQ(U32(&dib[28]), 19685u);
  EXPECT_EQ(U32(&dib[32]), 256u);
  EXPECT_EQ(U32(&dib[36]), 256u);
  // Palette entry i is the grey i in blue, green and red with a zero fourth byte, so pixel values
  // are shown unchanged.
  EXPECT_EQ(U32(&dib[40 + 4 * 200]), 200u | 200u << 8 | 200u << 16);
  const std::vector<std::uint8_t> rows(dib.begin() + 1064, dib.begin() + 1072);
  // The padding byte at the end of each row is 220.
  EXPECT_EQ(rows, (std::vector<std::uint8_t>{1, 2, 3, 220, 4, 5, 6, 220}));
  EXPECT_EQ(dib[1072], 0xEE);
}

TEST(Finger6Dib, RefusedArguments) {
  const std::uint8_t pixels[16] = {};
  std::vector<std::uint8_t> dib(2000, 0xEE);
  struct Case {
    const char* what;
    const std::uint8_t* pixels;
    std::int32_t width, height, ppi;
    std::uint32_t capacity;
    bool nullSize, nullDib;
    std::int32_t code;
  };
  const Case cases[] = {
      {"null pixels", nullptr, 3, 2, 500, 2000, false, false, -4},
      {"null size", pixels, 3, 2, 500, 2000, true, false, -4},
      {"null dib", pixels, 3, 2, 500, 2000, false, true, -4},
      {"width 0", pixels, 0, 2, 500, 2000, false, false, -4},
      {"height -1", pixels, 3, -1, 500, 2000, false, false, -4},
      {"ppi 0", pixels, 3, 2, 0, 2000, false, false, -4},
      {"one byte short", pixels, 3, 2, 500, 1071, false, false, -2},
      // 65,536^2 bytes do not fit 32 bits: refused, not wrapped to a small need
      {"need beyond 32 bits", pixels, 65536, 65536, 500, 0xFFFFFFFFu, false, false, -2},
  };
  for (const Case& c : cases) {
    // Set anew for each case, so the check below sees a size changed by this call alone.
    std::uint32_t size = c.capacity;
    EXPECT_EQ(FormatDIB(c.pixels, c.width, c.height, c.ppi, c.nullSize ? nullptr : &size,
                        c.nullDib ? nullptr : dib.data()),
              c.code)
        << c.what;
    EXPECT_EQ(size, c.capacity) << c.what;
    EXPECT_EQ(dib[0], 0xEE) << c.what;
  }
  // The size is computed in 64 bits; in 32 bits the 2^32 pixel bytes would wrap to 0 and leave
  // only 1064.
  EXPECT_EQ(DibSize(65536, 65536), 65536ull * 65536ull + 1064);
}

// The DIB behind a 14-byte file header, as a BMP file.
std::string BmpFile(const std::vector<std::uint8_t>& dib) {
  std::string file = "BM";
  // File size, reserved zero and the offset of the pixels: 14 + 40 + 1024 = 1078, written low byte
  // first.
  const std::uint32_t fields[] = {std::uint32_t(dib.size() + 14), 0, 1078};
  for (std::uint32_t v : fields)
    for (int i = 0; i < 4; ++i) file += char(v >> (8 * i));
  file.append(dib.begin(), dib.end());
  return file;
}

TEST(Finger6Dib, PilReadsTheInputImage) {
  if (CommandOutput("/usr/bin/python3 -c 'import PIL; print(1)' 2>/dev/null") != "1\n") GTEST_SKIP() << "python3-pil is not installed";
  // Width 7 is padded to 8, so the test also covers a row with a byte that is not part of the
  // image.
  const std::int32_t width = 7, height = 5;
  std::vector<std::uint8_t> pixels(width * height);
  // The largest value is 34 x 7 + 3 = 241, so nothing wraps and no two pixels are equal.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t(i * 7 + 3);
  std::uint32_t size = std::uint32_t(DibSize(width, height));
  std::vector<std::uint8_t> dib(size);
  ASSERT_EQ(FormatDIB(pixels.data(), width, height, 500, &size, dib.data()), 0);
  platform::testsupport::TempDir dir;
  platform::testsupport::writeFile(dir.path("image.bmp"), BmpFile(dib));
  // The padded width is the DIB's own width; the caller's image is its left part.
  const std::string out = CommandOutput("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + dir.path("image.bmp") +
                              "').convert('L'); print(im.size[0], im.size[1]); print(' '.join(str(im.getpixel((x, y))) "
                              "for y in range(im.size[1]) for x in range(" + std::to_string(width) + ")))\"");
  // The size line shows the padded width 8, while the pixel loop in the script stops at the
  // caller's 7 columns.
  std::string expected = "8 5\n";
  for (std::size_t i = 0; i < pixels.size(); ++i) expected += (i ? " " : "") + std::to_string(pixels[i]);
  EXPECT_EQ(out, expected + "\n");
}

}  // namespace
}  // namespace finger6
