#include "rd/BOrientedFilterSet.h"

#include "NumpyScript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace RD;

namespace {

BImage<float> ridges(int side, double angle, double period) {
  BImage<float> image(side, side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      image.set(x, y,
                static_cast<float>(127 + 60 * std::cos(2 * M_PI * (x * std::cos(angle) + y * std::sin(angle)) / period)));
  return image;
}

// numpy in double precision: 7 x 7 local normalisation (borders from the
// nearest inner window), the three Gaussian-derivative filters with repeated
// edges, the rational arc tangent and exact sine and cosine.
const char* const hessianScriptC = R"(
import numpy as np, sys
W, H, sigma, taps = int(sys.argv[3]), int(sys.argv[4]), float(np.float32(sys.argv[5])), int(sys.argv[6])
img = np.fromfile(sys.argv[1], dtype=np.float32).astype(np.float64).reshape(H, W)

def box(a, n):
    c = np.cumsum(np.cumsum(np.pad(a, ((1, 0), (1, 0))), 0), 1)
    return c[n:, n:] - c[:-n, n:] - c[n:, :-n] + c[:-n, :-n]
def clamped(inner, n):
    ys = np.clip(np.arange(H), n // 2, H - 1 - n // 2) - n // 2
    xs = np.clip(np.arange(W), n // 2, W - 1 - n // 2) - n // 2
    return inner[np.ix_(ys, xs)]
mean = clamped(box(img, 7) / 49, 7)
var = clamped(box(img * img, 7) / 49, 7) - mean * mean
dev = np.maximum(np.sqrt(np.maximum(var, 0)), 120 / 7)
norm = (img - mean) * 64 / dev + 127

def kernel(order, size):
    c = sigma * sigma
    x = np.arange(size) - size // 2
    g = np.exp(-np.minimum(x * x / (2 * c), 37))
    k = {0: g, 1: g * x / c, 2: g * -((x * x / c - 1) / c)}[order]
    k = k / (g.sum() + 0.00001)
    while len(k) >= 3 and abs(k[0]) < 0.001 and abs(k[-1]) < 0.001:
        k = k[1:-1]
    return k
def separable(a, kx, ky):
    p = np.pad(a, ((len(ky) // 2, len(ky) - len(ky) // 2 - 1), (len(kx) // 2, len(kx) - len(kx) // 2 - 1)), mode='edge')
    rows = sum(kx[t] * p[:, t:t + W] for t in range(len(kx)))
    return sum(ky[u] * rows[u:u + H, :] for u in range(len(ky)))
g0, g1, g2 = kernel(0, taps), kernel(1, taps), kernel(2, taps)
xx, yy, xy = separable(norm, -g2, g0), separable(norm, g0, -g2), separable(norm, g1, g1)

P, S = (xx * xx - yy * yy) * 0.5, (xx + yy) * xy * -1
d = np.abs(S) + 1e-10
with np.errstate(divide='ignore', invalid='ignore'):
    r = np.where(P >= 0, np.pi / 4 - np.pi / 4 * (P - d) / (P + d), 3 * np.pi / 4 - np.pi / 4 * (P + d) / (d - P))
theta = (np.where(S < 0, -r, r) - np.pi) * -0.5
s, c = np.sin(theta), np.cos(theta)
curvature = -(s * s * xx - 2 * s * c * xy + c * c * yy)
np.concatenate([theta.ravel(), curvature.ravel(), (np.abs(P) + np.abs(S)).ravel()]).tofile(sys.argv[2])
)";

}  // namespace

TEST(OrientedFilterTest, HessianFilterMatchesNumpy) {
  const int w = 44, h = 36;
  BImage<float> image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      image.set(x, y, static_cast<float>(127 + 90 * std::sin(0.35 * x + 0.2 * y) * std::cos(0.27 * y - 0.1 * x) +
                                         25 * std::sin(0.9 * x * y / 40.0)));
  const std::string base = testing::TempDir() + "rd_hessian";
  {
    std::ofstream out(base + ".in", std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(w * h * sizeof(float)));
  }
  // Twice the sigma for the coarse filter, as the feature transformator builds them.
  for (float sigma : {0.5f, 1.0f, 2.0f}) {
    const std::string tag = std::to_string(sigma);
    runNumpyScript(base, hessianScriptC,
                   base + ".in " + base + ".out " + std::to_string(w) + " " + std::to_string(h) + " " + tag + " 7");
    const std::vector<double> reference = readDoubles(base + ".out", 3 * w * h);
    const double* angle = reference.data();
    const double* curvature = angle + w * h;
    const double* strength = curvature + w * h;

    BHessianFilter filter(sigma, 7);
    BImage<float> input = image;
    const std::vector<BImage<float>> out = filter.apply(input, true);
    ASSERT_EQ(out.size(), 2u);
    ASSERT_EQ(out[1].width(), w);
    ASSERT_EQ(out[1].height(), h);
    double peak = 0, strongest = 0;
    for (int i = 0; i < w * h; ++i) peak = std::max(peak, std::fabs(curvature[i]));
    for (int i = 0; i < w * h; ++i) strongest = std::max(strongest, strength[i]);
    // The local normalisation sums in single precision: about 2e-4 of the peak.
    for (int i = 0; i < w * h; ++i) {
      ASSERT_NEAR(out[1].data()[i], curvature[i], 1e-3 * peak) << "sigma " << tag << " at " << i;
      // Orientations agree modulo pi, the closer the more pronounced they are.
      if (strength[i] < 1e-3 * strongest) continue;
      const double d = std::fabs(std::remainder(out[0].data()[i] - angle[i], M_PI));
      ASSERT_LT(d, 1e-3 * strongest / strength[i]) << "sigma " << tag << " at " << i;
    }
    BImage<float> again = image;
    EXPECT_EQ(filter.apply(again, false).size(), 1u);
  }
}

TEST(OrientedFilterTest, FastFunctionsAtTheirCornerCases) {
  EXPECT_EQ(fastAtan2(0.0f, 0.0f), 1.5707964f);
  float s, c;
  fastSinCos(0.0f, &s, &c);
  EXPECT_EQ(s, 0.0f);
  EXPECT_EQ(c, 1.0f);
  fastSinCos(1.5707964f, &s, &c);
  EXPECT_NEAR(s, 1.0f, 1e-7);
  EXPECT_NEAR(c, 0.0f, 1e-6);
  // NaN and huge angles read the first table entries.
  fastSinCos(std::numeric_limits<float>::quiet_NaN(), &s, &c);
  EXPECT_EQ(s, 0.0f);
  EXPECT_EQ(c, 1.0f);
  fastSinCos(1e30f, &s, &c);
  EXPECT_EQ(c, 1.0f);

  struct Case {
    float in, out;
  };
  for (const Case& k : {Case{0, 0}, Case{4, 2}, Case{2, 1.4140625f}, Case{0.25f, 0.5f}, Case{1, 1}, Case{9, 3}})
    EXPECT_EQ(fastSqrt(k.in), k.out) << k.in;
}

TEST(OrientedFilterTest, FastTrigonometryFollowsTheLibrary) {
  double worstSinCos = 0, worstAtan = 0;
  for (int i = -5000; i <= 5000; ++i) {
    const float angle = i * 0.0037f;
    float s, c;
    fastSinCos(angle, &s, &c);
    worstSinCos = std::max({worstSinCos, std::fabs(s - std::sin(double(angle))), std::fabs(c - std::cos(double(angle)))});
    const float y = std::sin(i * 0.01f) * (1 + std::abs(i) % 7), x = std::cos(i * 0.013f) * (1 + std::abs(i) % 5);
    worstAtan = std::max(worstAtan, std::fabs(std::remainder(fastAtan2(y, x) - std::atan2(double(y), double(x)), 2 * M_PI)));
  }
  EXPECT_LT(worstSinCos, 1e-5);
  EXPECT_LT(worstAtan, 0.075);
  for (float v = 0.01f; v < 1000; v *= 1.37f) EXPECT_NEAR(fastSqrt(v), std::sqrt(v), std::sqrt(v) / 64) << v;
}

TEST(OrientedFilterTest, TablesAreBuiltOnceForManyThreads) {
  std::vector<std::vector<float>> results(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        float s, c;
        fastSinCos(i * 0.01f, &s, &c);
        results[t].push_back(s);
        results[t].push_back(c);
        results[t].push_back(fastSqrt(static_cast<float>(i)));
      }
    });
  for (std::thread& t : threads) t.join();
  for (int t = 1; t < 8; ++t)
    EXPECT_EQ(std::memcmp(results[t].data(), results[0].data(), results[0].size() * sizeof(float)), 0);
}

TEST(OrientedFilterTest, NormalisationLiftsFlatRegionsToTheMinimumDeviation) {
  BOrientedFilterSet set(1.5f, 9);
  EXPECT_EQ(set.normScale(), 4);
  EXPECT_EQ(set.secondParameter(), 6);
  BImage<float> flat(32, 32);
  flat.fill(40.0f);
  set.localNormalize(flat, 4);
  for (int i = 0; i < flat.count(); ++i) ASSERT_EQ(flat.data()[i], 127.0f);
  EXPECT_EQ(set.filterXY().apply(flat).at(16, 16), 0.0f);

  // A step of 2 inside a 7 x 7 window: deviation below 120 / 7 is raised to it.
  BImage<float> step(32, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) step.set(x, y, x < 16 ? 10.0f : 12.0f);
  set.localNormalize(step, 4);
  const float mean = (3 * 10.0f + 4 * 12.0f) / 7;  // window of x 13 .. 19 at x = 16
  EXPECT_NEAR(step.at(16, 10), (12.0f - mean) * 64.0f / (120.0f / 7) + 127.0f, 1e-3);

  // The order-2 kernels are negated into the second derivative (negative at
  // the centre); the copy keeps them and the integers.
  const BOrientedFilterSet copy(set);
  EXPECT_EQ(copy.filterXX().kernelX().data()[copy.filterXX().kernelX().length() / 2],
            set.filterXX().kernelX().data()[set.filterXX().kernelX().length() / 2]);
  EXPECT_LT(set.filterXX().kernelX().data()[set.filterXX().kernelX().length() / 2], 0.0f);
  EXPECT_EQ(copy.normScale(), 4);
}

TEST(OrientedFilterTest, ResponseIsTheSecondDerivativeAcrossTheRidges) {
  for (double angle : {0.0, 0.5, 1.2, 2.0}) {
    BOrientedFilterSet set(2.0f, 13);
    BImage<float> image = ridges(64, angle, 16.0);
    const std::vector<BImage<float>> out = set.apply(image, true);
    ASSERT_EQ(out.size(), 2u);
    const BImage<float> xx = set.filterXX().apply(image), xy = set.filterXY().apply(image),
                        yy = set.filterYY().apply(image);
    float peak = 0;
    for (int y = 16; y < 48; ++y)
      for (int x = 16; x < 48; ++x) peak = std::max(peak, std::fabs(xx.at(x, y) + yy.at(x, y)));
    for (int y = 16; y < 48; ++y)
      for (int x = 16; x < 48; ++x) {
        // The Hessian's eigenvalue of larger magnitude: the strongest bending.
        const double t = xx.at(x, y) + yy.at(x, y);
        const double r = std::sqrt(std::pow(xx.at(x, y) - yy.at(x, y), 2) / 4 + std::pow(xy.at(x, y), 2));
        const double strongest = t < 0 ? t / 2 - r : t / 2 + r;
        ASSERT_NEAR(out[1].at(x, y), -strongest, 0.01 * peak) << angle << " at " << x << "," << y;
        ASSERT_GE(out[0].at(x, y), 0.0f);
        ASSERT_LE(out[0].at(x, y), 3.1415927f);
      }
    EXPECT_EQ(set.apply(image, false).size(), 1u);
  }
}
