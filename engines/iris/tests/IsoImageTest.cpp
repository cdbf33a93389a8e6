// ISO images: crop sizes and windows, the output by image type, the masked
// (type 7) image on a synthetic eye, and shifted eye records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "EyeRecord.h"
#include "IsoImage.h"
#include "IsoMask.h"
#include "Orlec2007.h"

namespace orlec {
namespace {

constexpr size_t kPixels = size_t(kImageWidth) * kImageHeight;

std::vector<uint8_t> TexturedImage(unsigned seedA) {
  std::mt19937 random(seedA);
  std::vector<uint8_t> image(kPixels);
  // Grey 20..119 everywhere: distinct from the painted 128 and 200.
  for (uint8_t& pixel : image) pixel = uint8_t(20 + random() % 100);
  return image;
}

HalvekEye CircleEye(int cxA, int cyA, int radiusA) {
  HalvekEye eye{};
  eye.irisX = cxA;
  eye.irisY = cyA;
  eye.irisRadius = radiusA;
  for (int k = 0; k < 256; ++k) {
    const double theta = 2 * M_PI * k / 256;
    eye.irisBoundaryX[k] = int16_t(std::lround(cxA + radiusA * std::sin(theta)));
    eye.irisBoundaryY[k] = int16_t(std::lround(cyA + radiusA * std::cos(theta)));
  }
  return eye;
}

TEST(IsoCrop, SizesFollowTheRadiusUpToTheFullImage) {
  struct Case {
    int radius;
    int width;
    int height;
  };
  for (const Case& c : {Case{100, 320, 240}, Case{120, 384, 288}, Case{200, 640, 480}, Case{250, 640, 480},
                        Case{400, 640, 480}, Case{0, 0, 0}, Case{-30, 0, 0}, Case{1, 4, 2}, Case{3, 10, 8},
                        Case{INT32_MAX, 640, 480}, Case{INT32_MIN, 0, 0}}) {
    const CropSize size = IsoCropSize(c.radius);
    EXPECT_EQ(size.width, c.width) << "radius " << c.radius;
    EXPECT_EQ(size.height, c.height) << "radius " << c.radius;
  }
}

TEST(IsoCrop, WindowNearTheLeftEdgeKeepsZeroColumns) {
  const auto image = TexturedImage(51);
  std::vector<uint8_t> out(kPixels, 0xCC);
  int32_t width = 0, height = 0;
  CropIsoImage(image.data(), 50, 240, 100, out.data(), &width, &height);
  ASSERT_EQ(width, 320);
  ASSERT_EQ(height, 240);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t expected = x < 110 ? 0 : image[size_t(y + 120) * kImageWidth + size_t(x - 110)];
      ASSERT_EQ(out[size_t(y) * width + x], expected) << x << "," << y;
    }
  }
  EXPECT_EQ(out[size_t(width) * height], 0xCC);
  // Windows wholly outside the image stay zero.
  CropIsoImage(image.data(), -5000, INT32_MAX, 120, out.data(), &width, &height);
  EXPECT_EQ(std::count(out.begin(), out.begin() + width * height, 0), width * height);
}

TEST(IsoOutput, TypesWriteWhatTheirPointersAllow) {
  auto image = TexturedImage(52);
  HalvekEye eye = CircleEye(320, 240, 100);
  std::vector<uint8_t> out(kPixels, 0xCC);
  int32_t width = -1, height = -1;
  EXPECT_EQ(WriteIsoImage(0, image.data(), eye, &width, &height, out.data()), 0);
  EXPECT_EQ(width, -1);
  EXPECT_EQ(WriteIsoImage(1, image.data(), eye, &width, &height, nullptr), 0);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  EXPECT_EQ(out[0], 0xCC);
  EXPECT_EQ(WriteIsoImage(2, image.data(), eye, nullptr, nullptr, out.data()), 0);
  EXPECT_EQ(out, image);
  width = height = -1;
  EXPECT_EQ(WriteIsoImage(3, image.data(), eye, &width, nullptr, out.data()), 0);
  EXPECT_EQ(width, -1);
  EXPECT_EQ(WriteIsoImage(3, image.data(), eye, &width, &height, out.data()), 0);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 240);
  EXPECT_EQ(out[0], image[size_t(120) * 640 + 160]);
  for (int type : {4, 5, 6, 8, -1}) EXPECT_EQ(WriteIsoImage(type, image.data(), eye, &width, &height, out.data()), 12);
}

double Distance(int xA, int yA, int cxA, int cyA) { return std::hypot(double(xA - cxA), double(yA - cyA)); }

TEST(IsoMaskedImage, KeepsTheIrisAndPaintsSurroundAndLids) {
  constexpr int cx = 320, cy = 240, r = 100;
  const auto original = TexturedImage(53);
  for (bool lids : {false, true}) {
    auto image = original;
    HalvekEye eye = CircleEye(cx, cy, r);
    if (lids) {
      eye.upperLid[0] = -60.0f;  // row irisY - 60 + dx^2 / 400
      eye.upperLid[2] = 1.0f / 400;
      eye.lowerLid[0] = 70.0f;  // row irisY + 70
    }
    MaskIsoImage(image.data(), eye);
    // The box: 320 x 240 around the centre, widened by 2.
    const int left = cx - 160, right = cx + 160, top = cy - 120, bottom = cy + 120;
    auto upperRow = [&](int x) { return cy - 60.0 + (x - cx) * (x - cx) / 400.0; };
    int iris = 0, surround = 0, lid = 0;
    for (int y = 0; y < kImageHeight; ++y) {
      for (int x = 0; x < kImageWidth; ++x) {
        const size_t i = size_t(y) * kImageWidth + x;
        const double d = Distance(x, y, cx, cy);
        const bool outsideWidened = x < left - 2 || x > right + 2 || y < top - 2 || y > bottom + 2;
        if (outsideWidened) {
          ASSERT_EQ(image[i], original[i]) << "outside the box " << x << "," << y;
          continue;
        }
        const bool nearUpper = lids && std::abs(y - upperRow(x)) < 12;
        const bool nearLower = lids && std::abs(y - (cy + 70)) < 12;
        if (nearUpper || nearLower) continue;  // lid edges are blurred
        const bool inUpperLid = lids && y < upperRow(x) && y >= top - 2;
        const bool inLowerLid = lids && y > cy + 70 && y <= bottom + 2;
        if (inUpperLid || inLowerLid) {
          ASSERT_EQ(image[i], 128) << "lid " << x << "," << y;
          ++lid;
        } else if (d < r - 3) {
          ASSERT_EQ(image[i], original[i]) << "iris " << x << "," << y;
          ++iris;
        } else if (d > r + 8 && x >= left - 2 && x <= right + 2 && y >= top && y <= bottom) {
          ASSERT_EQ(image[i], 200) << "surround " << x << "," << y;
          ++surround;
        }
      }
    }
    EXPECT_GT(iris, 10000);
    EXPECT_GT(surround, lids ? 3000 : 10000);
    if (lids) {
      EXPECT_GT(lid, 10000);
    }
  }
}

TEST(IsoMaskedImage, ClampsTheContourToThePaintingLimits) {
  auto image = TexturedImage(54);
  HalvekEye eye = CircleEye(20, 470, 60);
  MaskIsoImage(image.data(), eye);
  for (int k = 0; k < 256; ++k) {
    EXPECT_GE(eye.irisBoundaryX[k], 4);
    EXPECT_LE(eye.irisBoundaryX[k], 635);
    EXPECT_GE(eye.irisBoundaryY[k], 4);
    EXPECT_LE(eye.irisBoundaryY[k], 475);
  }
}

TEST(IsoMaskedImage, WildLidsAndRadiiStayInsideTheImage) {
  // Run under the sanitizers: steep, huge, infinite and missing lid values.
  const float values[] = {1e30f, -1e30f, INFINITY, -INFINITY, NAN, 5.0f, -400.0f};
  std::mt19937 random(55);
  for (int round = 0; round < 60; ++round) {
    auto image = TexturedImage(56);
    HalvekEye eye = CircleEye(int(random() % 900) - 130, int(random() % 700) - 110, int(random() % 401));
    for (int c = 0; c < 3; ++c) {
      eye.upperLid[c] = values[random() % 7];
      eye.lowerLid[c] = values[random() % 7];
    }
    std::vector<uint8_t> out(kPixels);
    int32_t width = 0, height = 0;
    EXPECT_EQ(WriteIsoImage(7, image.data(), eye, &width, &height, out.data()), 0);
    EXPECT_LE(width, 640);
    EXPECT_LE(height, 480);
  }
}

TEST(EyeRecordCopy, ShiftsCoordinatesIn16Bits) {
  HalvekEye source = CircleEye(320, 240, 100);
  source.pupilX = 300;
  source.pupilY = 250;
  source.pupilBoundaryX[0] = 5;
  source.pupilBoundaryY[7] = -32768;
  source.usability = 77.0f;
  HalvekEye copy;
  std::memset(&copy, 0x99, sizeof copy);
  ASSERT_EQ(CopyEyeShifted(&copy, &source, 0, 0), 0);
  EXPECT_EQ(std::memcmp(&copy, &source, sizeof copy), 0);
  ASSERT_EQ(CopyEyeShifted(&copy, &source, 10, -20), 0);
  EXPECT_EQ(copy.irisX, 310);
  EXPECT_EQ(copy.irisY, 260);
  EXPECT_EQ(copy.pupilX, 290);
  EXPECT_EQ(copy.pupilY, 270);
  EXPECT_EQ(copy.pupilBoundaryX[0], -5);
  EXPECT_EQ(copy.pupilBoundaryY[7], -32748);
  EXPECT_EQ(copy.irisBoundaryX[64], source.irisBoundaryX[64] - 10);
  EXPECT_EQ(copy.usability, 77.0f);
  ASSERT_EQ(CopyEyeShifted(&copy, &source, 0, 1), 0);
  EXPECT_EQ(copy.pupilBoundaryY[7], 32767);  // wraps in 16 bits
  EXPECT_EQ(CopyEyeShifted(nullptr, &source, 0, 0), -1);
  EXPECT_EQ(CopyEyeShifted(&copy, nullptr, 0, 0), -1);
}

}  // namespace
}  // namespace orlec
