#include "rd/BFft.h"

#include "NumpyScript.h"
#include "TextCatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace RD;

namespace {

using Spectrum = std::vector<std::complex<double>>;

// Runs numpy on the values and returns its transform: "fft" (1-D), "fft2"
// or "ifft2" (times the element count, i.e. unscaled) of a height x width array.
Spectrum numpyTransform(const std::vector<BComplex>& values, int width, int height, const std::string& kind) {
  const std::string base = testing::TempDir() + "rd_fft_" + kind + std::to_string(width) + "x" + std::to_string(height);
  {
    std::ofstream out(base + ".in", std::ios::binary);
    out.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * 8));
  }
  const std::string script =
      "import numpy as np, sys\n"
      "a = np.fromfile(sys.argv[1], dtype=np.complex64).astype(np.complex128).reshape(int(sys.argv[3]), int(sys.argv[2]))\n"
      "k = sys.argv[4]\n"
      "r = np.fft.fft(a[0]) if k == 'fft' else (np.fft.fft2(a) if k == 'fft2' else np.fft.ifft2(a) * a.size)\n"
      "np.asarray(r, dtype=np.complex128).tofile(sys.argv[5])\n";
  runNumpyScript(base, script,
                 base + ".in " + std::to_string(width) + " " + std::to_string(height) + " " + kind + " " + base + ".out");
  const std::vector<double> parts = readDoubles(base + ".out", 2 * values.size());
  Spectrum result(values.size());
  for (size_t i = 0; i < result.size(); ++i) result[i] = {parts[2 * i], parts[2 * i + 1]};
  return result;
}

std::vector<BComplex> randomValues(int n, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<BComplex> values(n);
  for (auto& v : values) v = {uniform(random), uniform(random)};
  return values;
}

void expectNear(const BComplex* ours, const Spectrum& reference, const std::string& what) {
  double peak = 0;
  for (const auto& v : reference) peak = std::max(peak, std::abs(v));
  for (size_t i = 0; i < reference.size(); ++i) {
    ASSERT_NEAR(ours[i].re, reference[i].real(), 1e-5 * peak) << what << " at " << i;
    ASSERT_NEAR(ours[i].im, reference[i].imag(), 1e-5 * peak) << what << " at " << i;
  }
}

}  // namespace

TEST(FftTest, OneDimensionalMatchesNumpy) {
  BFft plan;
  for (int n = 8; n <= 256; n *= 2) {
    const std::vector<BComplex> values = randomValues(n, n);
    std::vector<BComplex> out(n);
    plan.transform(values.data(), out.data(), n);
    expectNear(out.data(), numpyTransform(values, n, 1, "fft"), "fft " + std::to_string(n));
    std::vector<BComplex> inPlace = values;
    plan.transformInPlace(inPlace.data(), n);
    for (int i = 0; i < n; ++i) ASSERT_EQ(std::memcmp(&inPlace[i], &out[i], 8), 0);
  }
}

TEST(FftTest, ImpulsesGiveTwiddles) {
  BFft plan(8);
  std::vector<BComplex> impulse(8, BComplex{0, 0}), out(8);
  impulse[1] = {1, 0};
  plan.transform(impulse.data(), out.data(), 8);
  for (int m = 0; m < 8; ++m) {
    EXPECT_NEAR(out[m].re, std::cos(-2 * M_PI * m / 8), 1e-6);
    EXPECT_NEAR(out[m].im, std::sin(-2 * M_PI * m / 8), 1e-6);
  }
}

TEST(FftTest, VectorButterfliesEqualScalar) {
  for (int n : {16, 64, 256, 1024}) {
    const std::vector<BComplex> values = randomValues(n, 3 * n);
    std::vector<BComplex> vector(n), scalar(n);
    BFft plan(n);
    plan.transform(values.data(), vector.data(), n);
    BFft::vectorPathS = false;
    plan.transform(values.data(), scalar.data(), n);
    BFft::vectorPathS = true;
    EXPECT_EQ(std::memcmp(vector.data(), scalar.data(), 8 * n), 0) << n;
  }
}

TEST(FftTest, TwoDimensionalForwardAndBackwardMatchNumpy) {
  BFft2D fft;
  for (auto [w, h] : {std::pair{8, 8}, {16, 32}, {64, 8}, {256, 256}}) {
    const std::vector<BComplex> values = randomValues(w * h, w + 7 * h);
    const BComplexImage image(values.data(), w, h);
    const BComplexImage spectrum = fft.forward(image);
    expectNear(spectrum.data(), numpyTransform(values, w, h, "fft2"), "fft2");
    const BComplexImage back = fft.backward(image);
    expectNear(back.data(), numpyTransform(values, w, h, "ifft2"), "ifft2");
    // backward(forward(x)) = x * w * h
    const BComplexImage roundTrip = fft.backward(spectrum);
    for (int i = 0; i < w * h; ++i) ASSERT_NEAR(roundTrip.data()[i].re, values[i].re * w * h, 1e-3 * w * h);
    EXPECT_EQ(image.data()[0].re, values[0].re);  // input untouched
  }
}

TEST(FftTest, Failures) {
  BFft plan;
  std::vector<BComplex> x(16);
  EXPECT_EQ(thrownText([&] { plan.transform(x.data(), x.data(), 16); }), "error same buffer\n");
  EXPECT_EQ(thrownText([&] { plan.transformInPlace(x.data(), 16); }), "");
  for (int n : {0, 4, 12, -8})
    EXPECT_EQ(thrownText([&] { plan.setSize(n); }),
              "Unsupported FFT length " + std::to_string(n) + ": powers of two from 8 only\n");
  EXPECT_EQ(plan.length(), 16);
  BComplexImage image(8, 8);
  image.fill(0.0f, 0.0f);
  BFft2D fft;
  EXPECT_EQ(thrownText([&] { fft.forward(image, image); }), "error same buffer\n");
  EXPECT_EQ(thrownText([&] { fft.forward(BComplexImage(12, 8)); }),
            "Unsupported FFT length 12: powers of two from 8 only\n");
}
