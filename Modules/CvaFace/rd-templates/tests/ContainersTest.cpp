#include "rd/BImage.h"
#include "rd/BMatrix.h"
#include "rd/BVector.h"

#include "TextCatch.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <sstream>
#include <thread>
#include <vector>

using namespace RD;

TEST(ContainersTest, NonPositiveDimensionsGiveEmptyImage) {
  for (auto [w, h] : {std::pair{0, 5}, {-3, 4}, {4, 0}}) {
    BImage<float> image(w, h);
    EXPECT_EQ(image.width(), 0);
    EXPECT_EQ(image.height(), 0);
    EXPECT_EQ(image.memory().count(), 0);
  }
  BMatrix<float> m(-1, 3);
  EXPECT_EQ(m.width(), 0);
  EXPECT_EQ(m.height(), 3);
}

TEST(ContainersTest, CopyOnWriteCopiesOnlySharedBlocks) {
  BImage<float> original(3, 2);
  original.fill(1.0f);
  const float* before = std::as_const(original).data();
  BImage<float> copy = original;
  EXPECT_EQ(std::as_const(copy).data(), before);
  EXPECT_EQ(original.memory().refCount(), 2);
  copy.set(1, 1, 9.0f);
  EXPECT_EQ(original.at(1, 1), 1.0f);
  EXPECT_EQ(copy.at(1, 1), 9.0f);
  EXPECT_NE(std::as_const(copy).data(), before);
  EXPECT_EQ(original.memory().refCount(), 1);
  original.set(0, 0, 5.0f);
  EXPECT_EQ(std::as_const(original).data(), before);  // sole owner writes in place
  original = original;
  EXPECT_EQ(original.memory().refCount(), 1);
}

TEST(ContainersTest, SizesBeyondInt32AreAnAllocationFailure) {
  EXPECT_EQ(thrownText([] { BImage<float>(65536, 65536); }), "Could not alloc memory in BCountedMemCore()\n");
  EXPECT_EQ(thrownText([] { BMatrix<uchar>(1 << 20, 1 << 12); }), "Could not alloc memory in BCountedMemCore()\n");
}

TEST(ContainersTest, ImageArithmeticUsesTheKernels) {
  const float a[] = {1, 2, 3, 4, 5, 6};
  const float b[] = {2, 2, 2, 2, 2, 4};
  BImage<float> x(a, 3, 2), y(b, 3, 2);
  const BImage<float> sum = x + y, diff = x - y, prod = x * y, quot = x / y, scaled = x * 0.5f;
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(sum.data()[i], a[i] + b[i]);
    EXPECT_EQ(diff.data()[i], a[i] - b[i]);
    EXPECT_EQ(prod.data()[i], a[i] * b[i]);
    EXPECT_EQ(quot.data()[i], a[i] / b[i]);
    EXPECT_EQ(scaled.data()[i], a[i] * 0.5f);
  }
  BImage<float> shared = x;
  BImage<float> result = (x += y);
  EXPECT_EQ(x.at(2, 1), 10.0f);
  EXPECT_EQ(shared.at(2, 1), 6.0f);
  EXPECT_EQ(std::as_const(result).data(), std::as_const(x).data());
}

TEST(ContainersTest, FailureTexts) {
  BImage<float> a(4, 3), b(3, 4);
  BVector<float> v4(4), v5(5);
  BMatrix<float> m(3, 2);
  const std::vector<std::pair<std::function<void()>, std::string>> cases = {
      {[&] { (void)(a + b); }, "Sizes are not equal in BImage<T>::operator+(const BImage<T>&) (4x3 * 3x4)\n"},
      {[&] { (void)(a / b); }, "Sizes are not equal in BImage<T>::operator/(const BImage<T>&) (4x3 * 3x4)\n"},
      {[&] { a += b; }, "Sizes are not equal in ExpImage<T> operator+=( BImage<T> img) (4x3 * 3x4)\n"},
      {[&] { (void)v4.get(2, 3); }, "To big size in BVector<T>4::get( int 2, int 3)\n"},
      {[&] { (void)v4.get(4, 0); }, "To  big start in BVector<T>4::get( int 4, int 0)\n"},
      {[&] { (void)v4.get(-1, 0); }, "To small start in BVector<T>4::get( int -1, int 0)\n"},
      {[&] { (void)v4.get(1, -1); }, "To small size in BVector<T>4::get( int 1, int -1)\n"},
      {[&] { v4.set(0, v5); }, "To big i in BVector<T>::set( int i, const BVector<T>& v) \n"},
      {[&] { v4.set(-1, v4); }, "To small i in BVector<T>::set( int i, const BVector<T>& v) \n"},
      {[&] { (void)(v4 + v5); }, "Try combine vectors of dimensions 5 and 4 in BVector<T>::operator+\n"},
      {[&] { (void)(v4.elemMult(v5)); }, "Try combine vectors of dimensions 5 and 4 in BVector<T>::elemMult( const BVector<t>& v)\n"},
      {[&] { v4 -= v5; }, "Try combine vectors of dimensions 5 and 4 in BVector<T>::operator-=\n"},
      {[&] { (void)(v4 * v5); }, "Try combine vectors of dimensions 5 and 4 in BVector<T>::operator*\n"},
      {[&] { m.makeSymmetric(); }, "Can't make symmtric if width!=height\n"},
      {[&] { (void)outerProduct(v4, v5); }, "Sizes are not equal in outerProduct(vec1,vec2)\n"},
  };
  for (const auto& [call, text] : cases) EXPECT_EQ(thrownText(call), text);
}

TEST(ContainersTest, VectorSetGetAndProducts) {
  const float values[] = {1, 2, 3, 4};
  BVector<float> v(values, 4), w(4);
  w.set(0, v);
  EXPECT_EQ(w[3], 4.0f);
  const BVector<float> mid = v.get(1, 2);
  ASSERT_EQ(mid.length(), 2);
  EXPECT_EQ(mid[0], 2.0f);
  EXPECT_EQ(v * v, 30.0f);
  EXPECT_EQ((v + v)[2], 6.0f);
  EXPECT_EQ(v.elemMult(v)[3], 16.0f);
  BVector<float> copy = v;
  copy.scale(2.0f);
  EXPECT_EQ(copy[0], 2.0f);
  EXPECT_EQ(v[0], 1.0f);
  const schar bytes[] = {-2, 3};
  EXPECT_EQ(BVector<schar>(bytes, 2).dot(BVector<schar>(bytes, 2)), 13);
}

TEST(ContainersTest, MatrixOuterProductIsFullAndSymmetricCopiesUpperTriangle) {
  const float u[] = {1, 2, 3}, v[] = {4, 5, 6};
  const BMatrix<float> m = outerProduct(BVector<float>(u, 3), BVector<float>(v, 3));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(m.at(c, r), u[r] * v[c]);
  BMatrix<float> s(3, 3);
  for (int i = 0; i < 9; ++i) s.data()[i] = static_cast<float>(i);
  s.makeSymmetric();
  const float expected[] = {0, 1, 2, 1, 4, 5, 2, 5, 8};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(s.data()[i], expected[i]);
}

TEST(ContainersTest, VectorReadGoldenBytesAndRefusals) {
  const std::string golden("\x03\x00\x00\x00\x00\x00\x80\x3F\x00\x00\x00\xC0\x00\x00\x00\x00", 16);
  std::istringstream in(golden);
  BVector<float> v;
  v.read(in);
  ASSERT_EQ(v.length(), 3);
  EXPECT_EQ(v[0], 1.0f);
  EXPECT_EQ(v[1], -2.0f);
  EXPECT_EQ(v[2], 0.0f);

  const std::vector<std::string> bad = {
      std::string("\xFF\xFF\xFF\xFF", 4),                      // negative length
      std::string("\x03\x00\x00\x00\x00\x00\x80\x3F", 8),      // short elements
      std::string("\xFF\xFF\xFF\x7F\x00\x00\x80\x3F", 8),      // huge length, little data
      std::string("\x01\x00", 2),                              // short length
  };
  for (const std::string& bytes : bad) {
    std::istringstream badIn(bytes);
    EXPECT_NE(thrownText([&] { v.read(badIn); }), "");
    EXPECT_EQ(v.length(), 3);
    EXPECT_EQ(v[1], -2.0f);
  }
}

TEST(ContainersTest, ComplexImagesPasteAndParts) {
  BComplexImage image(3, 2);
  image.fill(1.0f, -1.0f);
  image.set(BPoint(2, 1), 5.0f, 6.0f);
  const BImage<float> re(realPart(image), 3, 2), im(imaginaryPart(image), 3, 2);
  EXPECT_EQ(re.at(2, 1), 5.0f);
  EXPECT_EQ(im.at(2, 1), 6.0f);
  EXPECT_EQ(im.at(0, 0), -1.0f);

  const float src[] = {1, 2, 3, 4};
  BImage<float> target(3, 3);
  target.fill(0.0f);
  target.paste(BPoint(-1, 2), BImage<float>(src, 2, 2));
  const float expected[] = {0, 0, 0, 0, 0, 0, 2, 0, 0};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(target.data()[i], expected[i]) << i;
}

TEST(ContainersTest, SpectralExtentLevel) {
  BImage<float> tiny(2, 2);
  tiny.fill(1.0f);
  EXPECT_EQ(spectralExtentLevel(tiny, 0.5f), 4);
  // A peak 3 columns from the centre of a 32 x 32 image: g = 16 - 3 = 13 > 8.
  BImage<float> spectrum(32, 32);
  spectrum.fill(0.0f);
  spectrum.set(16, 16, 10.0f);
  spectrum.set(19, 10, 10.0f);
  EXPECT_EQ(spectralExtentLevel(spectrum, 0.5f), 0);
  spectrum.set(19, 10, 0.0f);
  spectrum.set(16, 1, 10.0f);  // row 15 away: g = 1, not above 16 / 16
  EXPECT_EQ(spectralExtentLevel(spectrum, 0.5f), 4);
}

TEST(ContainersTest, SharedBlocksSurviveCopiesOnManyThreads) {
  BVector<float> shared(1000);
  std::fill_n(shared.data(), 1000, 1.0f);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([shared]() mutable {
      for (int i = 0; i < 2000; ++i) {
        BVector<float> copy = shared;
        if (i % 100 == 0) copy.at(0) = 2.0f;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(shared.memory().refCount(), 1);
}
