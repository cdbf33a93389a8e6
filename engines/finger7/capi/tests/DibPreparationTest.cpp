#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "finger7/ByteFields.h"
#include "finger7/DibPreparation.h"

namespace {

using namespace finger7;
using Bytes = std::vector<std::uint8_t>;

void PutU32(Bytes& b, std::size_t at, std::uint32_t v) { WriteU32(b.data() + at, v); }

struct DibSpec {
  int width = 64, height = 48;  // height > 0: bottom-up rows
  int dpi = 500;
  int bitCount = 8, planes = 1, compression = 0, coloursUsed = 0;
  std::function<std::uint8_t(int)> palette = [](int i) { return static_cast<std::uint8_t>(i); };  // green
  bool identityPalette = true;
};

// The DIB of an image given top row first; stored bottom-up when height > 0.
Bytes MakeDib(const DibSpec& s, const std::function<std::uint8_t(int, int)>& pixel) {
  const int stride = (s.width + 3) & ~3, rows = std::abs(s.height);
  Bytes b(40 + 1024 + static_cast<std::size_t>(std::max(stride, 0)) * rows, 0);
  PutU32(b, 0, 40);
  PutU32(b, 4, static_cast<std::uint32_t>(s.width));
  PutU32(b, 8, static_cast<std::uint32_t>(s.height));
  b[12] = static_cast<std::uint8_t>(s.planes);
  b[14] = static_cast<std::uint8_t>(s.bitCount);
  PutU32(b, 16, static_cast<std::uint32_t>(s.compression));
  const auto ppm = static_cast<std::uint32_t>(std::lround(s.dpi / 0.0254));
  PutU32(b, 24, ppm);
  PutU32(b, 28, ppm);
  PutU32(b, 32, static_cast<std::uint32_t>(s.coloursUsed));
  for (int i = 0; i < 256; ++i) {
    const std::uint8_t g = s.palette(i);
    b[40 + 4 * i] = s.identityPalette ? g : 0;
    b[40 + 4 * i + 1] = g;
    b[40 + 4 * i + 2] = s.identityPalette ? g : 0;
  }
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < s.width; ++x) {
      const int stored = s.height > 0 ? rows - 1 - y : y;
      b[40 + 1024 + static_cast<std::size_t>(stored) * stride + x] = pixel(x, y);
    }
  return b;
}

std::uint8_t Pattern(int x, int y) { return static_cast<std::uint8_t>((x * 7 + y * 13) % 251); }

TEST(Finger7DibPreparation, UnsupportedHeadersAndResolutions) {
  struct Case {
    const char* name;
    DibSpec spec;
    std::int32_t frame;
    bool small;
    std::int32_t result;
  };
  auto spec = [](auto change) {
    DibSpec s;
    change(s);
    return s;
  };
  const Case cases[] = {
      {"plain", spec([](DibSpec&) {}), 800, false, 0},
      {"width 1", spec([](DibSpec& s) { s.width = 1; }), 800, false, kUnsupportedDib},
      {"height 1", spec([](DibSpec& s) { s.height = 1; }), 800, false, kUnsupportedDib},
      {"height -1", spec([](DibSpec& s) { s.height = -1; }), 800, false, kUnsupportedDib},
      {"24 bits", spec([](DibSpec& s) { s.bitCount = 24; }), 800, false, kUnsupportedDib},
      {"two planes", spec([](DibSpec& s) { s.planes = 2; }), 800, false, kUnsupportedDib},
      {"compressed", spec([](DibSpec& s) { s.compression = 1; }), 800, false, kUnsupportedDib},
      {"16 colours", spec([](DibSpec& s) { s.coloursUsed = 16; }), 800, false, kUnsupportedDib},
      {"256 colours", spec([](DibSpec& s) { s.coloursUsed = 256; }), 800, false, 0},
      {"99 dpi", spec([](DibSpec& s) { s.dpi = 99; }), 800, false, kResolutionOutOfRange},
      {"1001 dpi", spec([](DibSpec& s) { s.dpi = 1001; }), 800, false, kResolutionOutOfRange},
      {"100 dpi", spec([](DibSpec& s) { s.dpi = 100; }), 800, false, 0},
      {"1000 x 600 finger", spec([](DibSpec& s) { s.width = 1000, s.height = 600; }), 800, false, kImageOutsideFrame},
      {"1000 x 600 palm", spec([](DibSpec& s) { s.width = 1000, s.height = 600; }), 3000, false, 0},
      {"1000 x 600 palm, small buffers", spec([](DibSpec& s) { s.width = 1000, s.height = 600; }), 3000, true,
       kImageOutsideFrame},
      {"800 x 780 at 490 dpi: 816 wide", spec([](DibSpec& s) { s.width = 800, s.height = 780, s.dpi = 490; }), 800,
       false, kImageOutsideFrame},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PrepareDib(MakeDib(c.spec, Pattern), c.frame, c.small).result, c.result) << c.name;
  // Under 256 bytes the checksum walk takes no step.
  DibSpec tiny;
  tiny.width = 8, tiny.height = 8;
  const PreparedImage small = PrepareDib(MakeDib(tiny, Pattern), 800, false);
  EXPECT_EQ(small.result, 0);
  EXPECT_EQ(small.checksum, 0);
  EXPECT_EQ(PrepareDib(Bytes(100), 800, false).result, kMissingEntry);
  Bytes shortPixels = MakeDib(DibSpec{}, Pattern);
  shortPixels.resize(shortPixels.size() - 1);
  EXPECT_EQ(PrepareDib(shortPixels, 800, false).result, kMissingEntry);
}

TEST(Finger7DibPreparation, ResolutionsNear500AreKept) {
  struct Case {
    int dpi, width, height;
  };
  // 400 x 300: kept at 495..505 dpi; at 506 dpi 395.2 -> 392 x 296; at 490
  // dpi 408.1 -> 408 x 306.
  for (const Case c : {Case{504, 400, 300}, Case{496, 400, 300}, Case{506, 392, 296}, Case{490, 408, 306}}) {
    DibSpec s;
    s.width = 400, s.height = 300, s.dpi = c.dpi;
    const PreparedImage image = PrepareDib(MakeDib(s, Pattern), 800, false);
    ASSERT_EQ(image.result, 0) << c.dpi;
    EXPECT_EQ(image.width, c.width) << c.dpi;
    EXPECT_EQ(image.height, c.height) << c.dpi;
    EXPECT_EQ(image.pixels.size(), static_cast<std::size_t>(c.width) * c.height);
    if (c.width == 400) {
      EXPECT_EQ(image.pixels[5 * 400 + 7], Pattern(7, 5));
    }
  }
}

TEST(Finger7DibPreparation, RowOrderAndPalette) {
  DibSpec up;
  up.width = 62;  // stride 64
  DibSpec down = up;
  down.height = -up.height;
  const PreparedImage a = PrepareDib(MakeDib(up, Pattern), 800, false);
  const PreparedImage b = PrepareDib(MakeDib(down, Pattern), 800, false);
  ASSERT_EQ(a.result, 0);
  EXPECT_EQ(a.pixels, b.pixels);
  EXPECT_EQ(a.checksum, b.checksum);
  EXPECT_EQ(a.width, 64);
  EXPECT_EQ(a.pixels[3 * 64 + 10], Pattern(10, 3));
  // An inverting palette, read through its green bytes.
  DibSpec inverted = up;
  inverted.identityPalette = false;
  inverted.palette = [](int i) { return static_cast<std::uint8_t>(255 - i); };
  const PreparedImage c = PrepareDib(MakeDib(inverted, Pattern), 800, false);
  ASSERT_EQ(c.result, 0);
  EXPECT_EQ(c.pixels[3 * 64 + 10], 255 - Pattern(10, 3));
}

TEST(Finger7DibPreparation, SaturatedBackgroundIsJittered) {
  Bytes pixels(1000, 200);
  for (int i = 0; i < 400; ++i) pixels[static_cast<std::size_t>(i) * 2 + 1] = 40;  // 600 of level 200
  Bytes jittered = pixels;
  ASSERT_TRUE(BreakUpBackground(jittered));
  // srand(1101): the first rand() is 3634, so the first pixel becomes 199.
  EXPECT_EQ(jittered[0], 199);
  int changed = 0;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    if (pixels[i] == 40) {
      EXPECT_EQ(jittered[i], 40);
      continue;
    }
    EXPECT_GE(jittered[i], 195);
    EXPECT_LE(jittered[i], 204);
    changed += jittered[i] != 200;
  }
  EXPECT_GT(changed, 400);
  Bytes again = pixels;
  BreakUpBackground(again);
  EXPECT_EQ(again, jittered);
  // Exactly half is not enough; levels near 0 and 255 are clamped.
  Bytes half(1000, 7);
  for (std::size_t i = 0; i < 500; ++i) half[i] = 9;
  EXPECT_FALSE(BreakUpBackground(half));
  Bytes black(10, 0);
  ASSERT_TRUE(BreakUpBackground(black));
  for (const std::uint8_t p : black) EXPECT_LE(p, 4);
  CrtRandom random(1101);
  EXPECT_EQ(random.next(), 3634);
}

}  // namespace
