#include "rd/BSeparableFilter.h"

#include "TextCatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace RD;

namespace {

// numpy evaluation of a filter's kind with edge-repeating borders, in double precision.
const char* const referenceScriptC = R"(
import numpy as np, sys
w, h, kind = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
raw = np.fromfile(sys.argv[1], dtype=np.float32).astype(np.float64)
img = raw[:w*h].reshape(h, w)
nx = int(raw[w*h]); kx = raw[w*h+1:w*h+1+nx]
ky = raw[w*h+1+nx+1:]
def rows(a, k):
    p = np.pad(a, ((0, 0), (len(k)//2, len(k)-len(k)//2-1)), mode='edge')
    return sum(p[:, t:t+a.shape[1]] * k[t] for t in range(len(k)))
def cols(a, k):
    return rows(a.T, k).T
def curv(A, B):
    E = rows(B, ky)
    return (rows(A, ky) * cols(B, ky) - E * E) / (1 + A*A + B*B)**2
Rx = lambda a: rows(a, kx); Cy = lambda a: cols(a, ky)
if kind == 1: r = Rx(img) + Cy(img)
elif kind == 2: G = Rx(Cy(img)); r = Rx(img) * Cy(img) - G * G
elif kind == 3: G = Rx(Cy(img)); r = Rx(Rx(img)) * Cy(Cy(img)) - G * G
elif kind == 4: r = curv(rows(img, ky), Cy(img))
elif kind == 5: r = curv(rows(cols(img, kx), ky), Cy(Rx(img)))
elif kind == 6: r = cols(rows(img, ky), kx) - Cy(Rx(img))
elif kind == 7: r = Rx(img)
elif kind == 8: r = Cy(img)
else: r = Cy(Rx(img))
r.astype(np.float64).tofile(sys.argv[5])
)";

std::vector<double> numpyFilter(const BImage<float>& image, const BSeparableFilter& filter, const std::string& tag) {
  const std::string base = testing::TempDir() + "rd_filter_" + tag;
  {
    std::ofstream py(base + ".py");
    py << referenceScriptC;
    std::ofstream in(base + ".in", std::ios::binary);
    in.write(reinterpret_cast<const char*>(image.data()), 4 * image.count());
    for (const BKernel* k : {&filter.kernelX(), &filter.kernelY()}) {
      const float n = static_cast<float>(k->length());
      in.write(reinterpret_cast<const char*>(&n), 4);
      in.write(reinterpret_cast<const char*>(k->data()), 4 * k->length());
    }
  }
  const std::string command = "/usr/bin/python3 " + base + ".py " + base + ".in " + std::to_string(image.width()) +
                              " " + std::to_string(image.height()) + " " + std::to_string(filter.kind()) + " " +
                              base + ".out";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::vector<double> result(image.count());
  std::ifstream out(base + ".out", std::ios::binary);
  out.read(reinterpret_cast<char*>(result.data()), static_cast<std::streamsize>(8 * result.size()));
  return result;
}

BImage<float> randomFilterImage(int w, int h, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> uniform(0.0f, 255.0f);
  BImage<float> image(w, h);
  for (int i = 0; i < image.count(); ++i) image.data()[i] = uniform(random);
  return image;
}

}  // namespace

TEST(SeparableFilterTest, KernelsShapesAndTrimming) {
  const BKernel gauss = BSeparableFilter::makeKernel(0, 1.0f, 7);
  ASSERT_EQ(gauss.length(), 7);
  float sum = 0, expectedSum = 0;
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(gauss[i], gauss[6 - i]);
    sum += gauss[i];
    expectedSum += std::exp(-(i - 3) * (i - 3) / 2.0f);
  }
  EXPECT_NEAR(sum, expectedSum / (expectedSum + 0.00001f), 1e-6);
  EXPECT_LT(sum, 1.0f);
  const BKernel derivative = BSeparableFilter::makeKernel(1, 1.0f, 7);
  EXPECT_EQ(derivative[3], 0.0f);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(derivative[i], -derivative[6 - i]);
  EXPECT_GT(derivative[4], 0.0f);
  const BKernel one = BSeparableFilter::makeKernel(-1, 2.0f, 9);
  ASSERT_EQ(one.length(), 1);
  EXPECT_EQ(one[0], 1.0f);

  EXPECT_EQ(trimKernel(gauss, 1.0f).length(), 1);
  EXPECT_EQ(trimKernel(BSeparableFilter::makeKernel(0, 1.0f, 8), 1.0f).length(), 2);
  EXPECT_EQ(trimKernel(gauss, 0.01f).length(), 5);  // ends exp(-4.5)/S ~ 0.0044
}

TEST(SeparableFilterTest, InitCodes) {
  struct Case {
    int code, kind, symmetry, lengthX, lengthY;
  };
  // Given orders (2, 0), size 9, sigma 1.5, eps 0.0001.
  const Case cases[] = {
      {0, 0, 3, 9, 9}, {2, 1, 3, 9, 9}, {3, 2, 1, 9, 9}, {5, 4, 2, 9, 9}, {9, 5, 0, 9, 9},
      {12, 6, 0, 9, 9}, {16, 7, 3, 9, 9}, {17, 8, 3, 9, 9}, {-4, -4, 3, 9, 9}, {11, 11, 3, 9, 9},
  };
  for (const Case& c : cases) {
    const BSeparableFilter filter(2, 0, 1.5f, 1.5f, 9, 0.0001f, c.code);
    EXPECT_EQ(filter.kind(), c.kind) << c.code;
    EXPECT_EQ(filter.symmetry(), c.symmetry) << c.code;
  }
  BSeparableFilter smooth;
  smooth.init(0, 0, 1.0f, 1.0f, 15, 0.001f, 0);
  EXPECT_LT(smooth.kernelX().length(), 15);  // tails below eps were trimmed
}

TEST(SeparableFilterTest, EveryKindMatchesNumpy) {
  const BImage<float> image = randomFilterImage(23, 17, 5);
  struct Case {
    int orderX, orderY, code;
  };
  const Case cases[] = {{0, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {0, 2, 0}, {1, 0, 0}, {1, 2, 2},
                        {0, 0, 3}, {0, 0, 4}, {0, 0, 5}, {0, 0, 7}, {0, 0, 8}, {0, 0, 9}, {0, 0, 12},
                        {1, 0, 16}, {0, 1, 17}};
  for (const Case& c : cases) {
    BSeparableFilter filter;
    filter.init(c.orderX, c.orderY, 1.5f, 2.0f, 9, 0.0001f, c.code);
    const BImage<float> ours = filter.apply(image);
    ASSERT_EQ(ours.width(), 23);
    ASSERT_EQ(ours.height(), 17);
    const std::string tag = std::to_string(c.orderX) + std::to_string(c.orderY) + "_" + std::to_string(c.code);
    const std::vector<double> reference = numpyFilter(image, filter, tag);
    double peak = 0;
    for (double v : reference) peak = std::max(peak, std::fabs(v));
    for (int i = 0; i < image.count(); ++i)
      ASSERT_NEAR(ours.data()[i], reference[i], 1e-4 * peak + 1e-30) << tag << " at " << i;
  }
}

TEST(SeparableFilterTest, HalfLengthRoutinesAgreeWithPlainCorrelation) {
  const BImage<float> image = randomFilterImage(12, 9, 9);
  const BKernel odd = BSeparableFilter::makeKernel(1, 1.2f, 7), even = BSeparableFilter::makeKernel(2, 1.2f, 7);
  const BImage<float> plain = filter2D(image, even, odd), fast = filter2DEvenOdd(image, even, odd);
  for (int i = 0; i < image.count(); ++i) EXPECT_NEAR(fast.data()[i], plain.data()[i], 1e-3);
  // Even-length kernels use the plain correlation.
  const BKernel four = BSeparableFilter::makeKernel(0, 1.0f, 4);
  const BImage<float> a = filter2DEvenEven(image, four, four), b = filter2D(image, four, four);
  EXPECT_EQ(std::memcmp(a.data(), b.data(), 4 * a.count()), 0);
}

TEST(SeparableFilterTest, ConstantImageAndEnlargement) {
  BImage<float> constant(6, 5);
  constant.fill(2.0f);
  BSeparableFilter rows;
  rows.init(0, 0, 1.0f, 1.0f, 7, 0.0001f, 16);
  float kernelSum = 0;
  for (int i = 0; i < rows.kernelX().length(); ++i) kernelSum = kernelSum + 2.0f * rows.kernelX()[i];
  const BImage<float> out = rows.apply(constant);
  for (int i = 0; i < out.count(); ++i) EXPECT_FLOAT_EQ(out.data()[i], kernelSum);

  const float pixel = 4.0f;
  const BImage<float> big = BImage<float>(&pixel, 1, 1).enlargeImage(1, 1, 1, 1);
  ASSERT_EQ(big.width(), 3);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(big.data()[i], 4.0f);
  EXPECT_EQ(thrownText([&] { (void)big.enlargeImage(-1, 0, 0, 0); }), "Wrong arguments in enlargeImage\n");
  EXPECT_EQ(thrownText([] { (void)BImage<float>().enlargeImage(1, 1, 1, 1); }), "Empty image in enlargeImage\n");
  EXPECT_EQ(rows.apply(BImage<float>()).count(), 0);
}

TEST(SeparableFilterTest, VectorAndRowByRowPathsGiveTheScalarBits) {
  // Widths with and without a tail after the groups of 16; odd, even and
  // plain windows of several lengths.
  struct Case {
    int w, h, orderX, orderY, size;
  };
  for (const Case& c : {Case{67, 23, 0, 0, 7}, Case{64, 9, 1, 1, 9}, Case{21, 40, 0, 1, 5}, Case{5, 5, 2, 0, 11},
                        Case{33, 17, 0, 2, 6}, Case{1, 30, 1, 0, 7}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " size " + std::to_string(c.size));
    const BImage<float> image = randomFilterImage(c.w, c.h, c.w * 31 + c.h);
    BSeparableFilter filter;
    filter.init(c.orderX, c.orderY, 1.3f, 1.1f, c.size, 0.0f, 0);
    const BImage<float> vector = filter.apply(image);
    BSeparableFilter::vectorPathS = false;
    const BImage<float> scalar = filter.apply(image);
    // The reference: whole extended image, all rows, then all columns.
    const BKernel& kx = filter.kernelX();
    const BKernel& ky = filter.kernelY();
    const BImage<float> extended = image.enlargeImage(kx.length() / 2, kx.length() - kx.length() / 2 - 1,
                                                      ky.length() / 2, ky.length() - ky.length() / 2 - 1);
    BImage<float> staged;
    switch (filter.symmetry()) {
      case 1: staged = correlateColumnsOdd(correlateRowsOdd(extended, kx), ky); break;
      case 2: staged = correlateColumnsOdd(correlateRowsEven(extended, kx), ky); break;
      case 3: staged = correlateColumnsEven(correlateRowsEven(extended, kx), ky); break;
      default: staged = correlateColumns(correlateRows(extended, kx), ky); break;
    }
    BSeparableFilter::vectorPathS = true;
    ASSERT_EQ(vector.count(), c.w * c.h);
    EXPECT_EQ(std::memcmp(vector.data(), scalar.data(), sizeof(float) * vector.count()), 0);
    EXPECT_EQ(std::memcmp(vector.data(), staged.data(), sizeof(float) * vector.count()), 0);
  }
}
