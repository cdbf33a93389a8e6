#include "rd/BImage.h"

#include "TextCatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace RD;

namespace {

// A w x h image whose pixel (x, y) is 10 * y + x.
BImage<float> numbered(int w, int h) {
  BImage<float> image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.set(x, y, static_cast<float>(10 * y + x));
  return image;
}

std::vector<float> pixelsOf(const BImage<float>& image) { return {image.data(), image.data() + image.count()}; }

}  // namespace

TEST(LayoutTest, CropAndExtendedCrop) {
  const BImage<float> image = numbered(4, 4);
  EXPECT_EQ(pixelsOf(image.crop(0, 0, 4, 4)), pixelsOf(image));
  EXPECT_EQ(pixelsOf(image.crop(1, 2, 3, 4)), (std::vector<float>{21, 22, 31, 32}));
  const BImage<float> extended = image.cropExtended(-2, -2, 3, 3, 1);
  ASSERT_EQ(extended.width(), 5);
  ASSERT_EQ(extended.height(), 5);
  EXPECT_EQ(pixelsOf(extended.crop(0, 0, 5, 1)), (std::vector<float>{0, 0, 0, 1, 2}));
  EXPECT_EQ(pixelsOf(extended.crop(0, 4, 5, 5)), (std::vector<float>{20, 20, 20, 21, 22}));
  const char* expected = "Wrong arguments in BImage<T>::crop: dim src 4x4 but crop -2,-2 3,3\n";
  EXPECT_EQ(thrownText([&] { (void)image.cropExtended(-2, -2, 3, 3, 0); }), expected);
  EXPECT_EQ(thrownText([&] { (void)image.crop(0, 0, 0, 5); }),
            "Wrong arguments in BImage<T>::crop: dim src 4x4 but crop 0,0 0,5\n");
  EXPECT_EQ(thrownText([&] { (void)image.cropExtended(3, 0, 1, 2, 1); }),
            "Wrong arguments in BImage<T>::crop: dim src 4x4 but crop 3,0 1,2\n");
  BComplexImage complex(3, 3);
  complex.fill(1.0f, 2.0f);
  EXPECT_EQ(complex.cropRect(BRect(BPoint(-1, -1), 2, 2, false), 1).width(), 2);
}

TEST(LayoutTest, ShiftConcatTransposeUpsample) {
  const BImage<float> image = numbered(4, 2);
  const BImage<float> wrapped = image.shift(2, 1, true);
  EXPECT_EQ(wrapped.at(2, 1), 0.0f);
  EXPECT_EQ(pixelsOf(image.shift(-6, 3, true)), pixelsOf(wrapped));
  EXPECT_EQ(pixelsOf(image.shift(1, 1, false)), (std::vector<float>{0, 0, 0, 0, 0, 0, 1, 2}));
  EXPECT_EQ(BImage<float>().shift(3, 3, true).count(), 0);

  const BImage<float> side = numbered(2, 2).concatHorizontal(numbered(3, 4));
  ASSERT_EQ(side.width(), 5);
  ASSERT_EQ(side.height(), 4);
  EXPECT_EQ(pixelsOf(side.crop(0, 0, 2, 4)), (std::vector<float>{0, 0, 0, 1, 10, 11, 0, 0}));
  EXPECT_EQ(side.at(4, 3), 32.0f);
  const BImage<float> stacked = numbered(3, 1).concatVertical(numbered(1, 2));
  EXPECT_EQ(pixelsOf(stacked), (std::vector<float>{0, 1, 2, 0, 0, 0, 0, 10, 0}));

  BImage<float> t = numbered(3, 2);
  t.transpose();
  ASSERT_EQ(t.width(), 2);
  EXPECT_EQ(pixelsOf(t), (std::vector<float>{0, 10, 1, 11, 2, 12}));
  BImage<float> square = numbered(3, 3);
  const BImage<float> before = square;
  square.transpose();
  EXPECT_EQ(square.at(2, 0), 20.0f);
  EXPECT_EQ(before.at(2, 0), 2.0f);  // the shared copy is untouched

  BImage<float> up = numbered(2, 1);
  up.upsample2();
  EXPECT_EQ(pixelsOf(up), (std::vector<float>{0, 0, 1, 1, 0, 0, 1, 1}));
}

TEST(LayoutTest, ComplexElementOperations) {
  BComplexImage a(7, 1), b(7, 1);
  for (int x = 0; x < 7; ++x) {
    a.set(x, 0, 3.0f * x, 4.0f * x);
    b.set(x, 0, 0.5f, -1.0f + x);
  }
  const BImage<float> mag = magnitude(a);
  for (int x = 0; x < 7; ++x) EXPECT_EQ(mag.at(x, 0), 5.0f * x);
  const BComplexImage p = a * b;
  for (int x = 0; x < 7; ++x) {
    const float ar = 3.0f * x, ai = 4.0f * x, br = 0.5f, bi = -1.0f + x;
    EXPECT_EQ(p.at(x, 0).re, ar * br - ai * bi);
    EXPECT_EQ(p.at(x, 0).im, ai * br + ar * bi);
  }
  EXPECT_EQ(thrownText([&] { (void)(a * BComplexImage(1, 7)); }),
            "Sizes are not equal in BImage<T>::operator*(const BImage<T>&) (7x1 * 1x7)\n");
  BComplexImage c = a;
  c.conjugate();
  EXPECT_EQ(imaginaryImage(c).at(2, 0), -8.0f);
  EXPECT_EQ(imaginaryImage(a).at(2, 0), 8.0f);
  EXPECT_EQ(realImage(a).at(2, 0), 6.0f);
  const BComplexImage z = complexImage(numbered(2, 2));
  EXPECT_EQ(z.at(1, 1).re, 11.0f);
  EXPECT_EQ(z.at(1, 1).im, 0.0f);
}
