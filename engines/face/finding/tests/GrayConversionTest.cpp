/*
 * Converts small hand-made images and seeded random ones to grey, and checks both the bytes
 * written and the header that describes them. Three- and four-byte pixels are weighted, one-byte
 * pixels are copied, and other sizes must be refused with nothing written. Destinations are
 * prefilled where a stray write has to show.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "NumpyReference.h"
#include "face/finding/GrayConversion.h"

namespace Calder {
namespace {

TEST(GrayConversionTest, PrimaryColours) {
  struct Case {
    uint8_t r, g, b, grey;
  };
  // Fractions are dropped: green is 0.587 * 255 = 149.7, giving 149. The three primaries add up to
  // 254 but white must be 255, so the weighted parts are summed before the fraction goes.
  const Case cases[] = {{255, 255, 255, 255}, {255, 0, 0, 76}, {0, 255, 0, 149}, {0, 0, 255, 29}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    for (int32_t bpp : {3, 4}) {
      // The 77 is a fourth byte that must not affect the grey value at either pixel size.
      const uint8_t pixel[4] = {c.r, c.g, c.b, 77};
      uint8_t grey = 1;
      VoltraImageRecord header;
      ASSERT_TRUE(ConvertToGray(header, pixel, 1, 1, bpp, &grey));
      EXPECT_EQ(grey, c.grey) << int(c.r) << "," << int(c.g) << "," << int(c.b) << " at " << bpp;
    }
  }
}

TEST(GrayConversionTest, GreyIsCopiedAndTheHeaderDescribesTheDestination) {
  const std::vector<uint8_t> source = {0, 7, 200, 255, 13, 99};
  std::vector<uint8_t> destination(6);
  VoltraImageRecord header;
  ASSERT_TRUE(ConvertToGray(header, source.data(), 3, 2, 1, destination.data()));
  EXPECT_EQ(destination, source);
  // The header points at the caller's buffer, so that buffer must outlive any use of the header.
  EXPECT_EQ(header.pixels, destination.data());
  EXPECT_EQ(header.width, 3);
  EXPECT_EQ(header.height, 2);
  EXPECT_EQ(header.bytesPerPixel, 1);
}

TEST(GrayConversionTest, FourBytePixelsSkipTheFourthByte) {
  // Read as 3-byte pixels, the second pixel would start at byte 3.
  const std::vector<uint8_t> source = {255, 0, 0, 9, 0, 255, 0, 9};
  std::vector<uint8_t> destination(2);
  VoltraImageRecord header;
  ASSERT_TRUE(ConvertToGray(header, source.data(), 2, 1, 4, destination.data()));
  EXPECT_EQ(destination, (std::vector<uint8_t>{76, 149}));
}

TEST(GrayConversionTest, OtherPixelSizesAreRefused) {
  const std::vector<uint8_t> source(5 * 4, 200);
  // A refusal must leave the 7s in place and the header's pixel pointer null, so a caller cannot
  // mistake it for a converted image.
  for (int32_t bpp : {0, 2, 5, 8, -3}) {
    std::vector<uint8_t> destination(4, 7);
    VoltraImageRecord header;
    EXPECT_FALSE(ConvertToGray(header, source.data(), 2, 2, bpp, destination.data())) << bpp;
    EXPECT_EQ(destination, std::vector<uint8_t>(4, 7)) << bpp;
    EXPECT_EQ(header.pixels, nullptr) << bpp;
  }
}

TEST(GrayConversionTest, EmptyImagesWriteNothing) {
  uint8_t destination = 7;
  const uint8_t source[3] = {1, 2, 3};
  VoltraImageRecord header;
  EXPECT_TRUE(ConvertToGray(header, source, 0, 5, 3, &destination));
  // With -1 by -1 the product is 1, so testing the product alone would let one pixel through; each
  // side has to be checked.
  EXPECT_TRUE(ConvertToGray(header, source, -1, -1, 3, &destination));
  EXPECT_EQ(destination, 7);
}

TEST(GrayConversionTest, EqualsTheBt601RuleInNumpy) {
  std::string reason;
  if (!testing::NumpyReference::Available(reason)) GTEST_SKIP() << reason;
  // Both sides are odd, so neither a row nor the whole image of 20467 pixels divides evenly into
  // groups of 4, 8 or 16.
  const int32_t width = 211, height = 97;
  for (int32_t bpp : {3, 4}) {
    std::mt19937 random(bpp);
    std::vector<uint8_t> pixels(size_t(width) * height * bpp);
    for (uint8_t& p : pixels) p = static_cast<uint8_t>(random() >> 24);
    std::vector<uint8_t> grey(size_t(width) * height);
    VoltraImageRecord header;
    ASSERT_TRUE(ConvertToGray(header, pixels.data(), width, height, bpp, grey.data()));
    testing::NumpyReference reference(FACE_FINDING_TEST_DIR "/reference.py");
    reference.Write("pixels.u8", pixels);
    ASSERT_TRUE(reference.Run("gray", {std::to_string(width), std::to_string(height), std::to_string(bpp)}));
    // Read gives an empty vector for a missing file, so absent script output fails here too.
    EXPECT_TRUE(reference.Read<uint8_t>("gray.u8") == grey) << bpp;
  }
}

}  // namespace
}  // namespace Calder
