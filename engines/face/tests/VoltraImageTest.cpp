/*
 * Exercises the image wrapper over pixels that the caller owns. Copies and assignments share the
 * buffer pointer, and the greyscale conversion writes into a buffer supplied by the caller and
 * returns an image that refers to it. An unsupported pixel size yields an empty image and leaves
 * the output alone. The last test covers the version string and the assignment result of the
 * product information class.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Calder/VoltraImage.h"
#include "Calder/VoltraProductInfo.h"

namespace Calder {
namespace {

TEST(VoltraImageTest, NewImageIsEmptyGrey) {
  const VoltraImage image;
  EXPECT_EQ(image.GetStatus(), 0);
  EXPECT_EQ(image.GetBuffer(), nullptr);
  EXPECT_EQ(image.GetWidth(), 0);
  EXPECT_EQ(image.GetHeight(), 0);
  // Stride counts bytes per pixel, not bytes per row: even an empty image has 1, and a 3-byte
  // colour image has 3.
  EXPECT_EQ(image.GetStride(), 1);
}

TEST(VoltraImageTest, CopiesSharePixelsAndLeaveThemAlone) {
  std::vector<unsigned char> pixels = {1, 2, 3, 4, 5, 6};
  VoltraImage image;
  image.SetImageBuffer(pixels.data(), 2, 1, 3);
  {
    // The inner scope destroys both copies before the pixels are compared, so a destructor that
    // altered them would be noticed.
    const VoltraImage copy(image);
    EXPECT_EQ(copy.GetBuffer(), pixels.data());
    EXPECT_EQ(copy.GetWidth(), 2);
    EXPECT_EQ(copy.GetStride(), 3);
    VoltraImage assigned;
    assigned = copy;
    // Self-assignment must keep the pointer and the size.
    assigned = assigned;
    EXPECT_EQ(assigned.GetBuffer(), pixels.data());
    EXPECT_EQ(assigned.GetHeight(), 1);
  }
  EXPECT_EQ(pixels, (std::vector<unsigned char>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(image.GetBuffer(), pixels.data());
}

TEST(VoltraImageTest, GreyscaleCopyOfGreyAndColourPixels) {
  struct Case {
    int bytesPerPixel;
    std::vector<unsigned char> pixels;
    std::vector<unsigned char> grey;
  };
  // Pure red, green and blue become 76, 149 and 29, which is 0.299, 0.587 and 0.114 of 255 with
  // the fraction dropped (149.7 gives 149).
  const Case cases[] = {
      {1, {9, 200}, {9, 200}},
      {3, {255, 0, 0, 0, 255, 0}, {76, 149}},
      // The fourth byte of each pixel is skipped, not read as the next pixel's red.
      {4, {255, 0, 0, 255, 0, 0, 255, 255}, {76, 29}},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> pixels = c.pixels, out(2, 7);
    VoltraImage image;
    image.SetImageBuffer(pixels.data(), 2, 1, c.bytesPerPixel);
    const VoltraImage grey = image.GetGrayscaleImage(out.data());
    EXPECT_EQ(out, c.grey) << c.bytesPerPixel;
    EXPECT_EQ(grey.GetBuffer(), out.data());
    EXPECT_EQ(grey.GetWidth(), 2);
    EXPECT_EQ(grey.GetHeight(), 1);
    EXPECT_EQ(grey.GetStride(), 1);
  }
}

TEST(VoltraImageTest, GreyscaleCopyRefusesOtherPixelSizes) {
  // Two 2-byte pixels: read as 3-byte pixels they would run past the buffer.
  std::vector<unsigned char> pixels = {10, 20, 30, 40}, out(2, 7);
  VoltraImage image;
  image.SetImageBuffer(pixels.data(), 2, 1, 2);
  const VoltraImage grey = image.GetGrayscaleImage(out.data());
  // The 7s put in beforehand show that nothing was written.
  EXPECT_EQ(out, (std::vector<unsigned char>{7, 7}));
  EXPECT_EQ(grey.GetBuffer(), nullptr);
  EXPECT_EQ(grey.GetWidth(), 0);
}

TEST(VoltraImageTest, ProductVersion) {
  EXPECT_STREQ(VoltraProductInfo::GetVersion(), "Voltra 9.5.2010.161");
  VoltraProductInfo a, b;
  EXPECT_EQ(&(a = b), &a);
}

}  // namespace
}  // namespace Calder
