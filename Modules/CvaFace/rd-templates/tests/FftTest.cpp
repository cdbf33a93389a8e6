/*
 * Checks BFft and BFft2D in three ways: against numpy's double-precision transforms, against a
 * second run with the vector path switched off, and for the texts thrown on bad input. The numpy
 * comparisons first collect their cases, run one script over the whole batch, and then walk the
 * returned spectra in the same order. BFft::vectorPathS is a static flag shared by all plans, so
 * the test that switches it has to put it back. Random inputs take their seeds from the sizes,
 * which makes a failure repeatable.
 */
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

// One array for numpy: "fft" (1-D, of its first row), "fft2" or "ifft2"
// (times the element count, i.e. unscaled) of a height x width array.
struct NumpyCase {
  // Holds width * height elements row by row; its size decides both how many bytes go to numpy and
  // how many results are taken back.
  std::vector<BComplex> values;
  int width, height;
  std::string kind;
};

// Runs numpy once on all cases and returns their transforms in order.
std::vector<Spectrum> numpyTransforms(const std::vector<NumpyCase>& cases, const std::string& name) {
  // The 1-D and 2-D tests pass different names, so they do not overwrite each other's files.
  const std::string base = testing::TempDir() + "rd_fft_" + name;
  std::string arguments = base + ".in " + base + ".out";
  {
    // The inner scope closes the stream, which flushes the file before the script reads it.
    std::ofstream out(base + ".in", std::ios::binary);
    for (const NumpyCase& c : cases) {
      // A BComplex is written as 8 raw bytes, real float then imaginary float, the layout numpy
      // reads as complex64.
      out.write(reinterpret_cast<const char*>(c.values.data()), static_cast<std::streamsize>(c.values.size() * 8));
      arguments += " " + std::to_string(c.width) + ":" + std::to_string(c.height) + ":" + c.kind;
    }
  }
  // The script keeps its own cursor and consumes the arrays in argument order. An argument such as
  // 16:8:fft2 becomes 8 rows of 16 values. Widening to complex128 before the transform keeps
  // numpy's rounding far below the tolerance used here.
  const std::string script =
      "import numpy as np, sys\n"
      "data = np.fromfile(sys.argv[1], dtype=np.complex64).astype(np.complex128)\n"
      "out, at = [], 0\n"
      "for case in sys.argv[3:]:\n"
      "    w, h, k = case.split(':'); w, h = int(w), int(h)\n"
      "    a = data[at:at + w * h].reshape(h, w); at += w * h\n"
      "    r = np.fft.fft(a[0]) if k == 'fft' else (np.fft.fft2(a) if k == 'fft2' else np.fft.ifft2(a) * a.size)\n"
      "    out.append(np.asarray(r, dtype=np.complex128).ravel())\n"
      "np.concatenate(out).tofile(sys.argv[2])\n";
  runNumpyScript(base, script, arguments);
  size_t total = 0;
  for (const NumpyCase& c : cases) total += c.values.size();
  // Each complex result is two doubles, so cases of 8 and 16 elements need 48 numbers.
  const std::vector<double> parts = readDoubles(base + ".out", 2 * total);
  std::vector<Spectrum> results;
  size_t at = 0;
  for (const NumpyCase& c : cases) {
    Spectrum r(c.values.size());
    // The comma operator moves the cursor once per element, after both parts are read, and it runs
    // on from one case to the next.
    for (auto& v : r) v = {parts[2 * at], parts[2 * at + 1]}, ++at;
    results.push_back(std::move(r));
  }
  return results;
}

// Every power of two the Gabor bank and the tests need, 8 .. 256.
const std::vector<int> sizesC = {8, 16, 32, 64, 128, 256};

std::vector<BComplex> randomValues(int n, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<BComplex> values(n);
  for (auto& v : values) v = {uniform(random), uniform(random)};
  return values;
}

// The tolerance scales with the largest magnitude of the reference, because float rounding errors
// follow the size of the whole spectrum, not of a single bin: a peak of 50 allows 5e-4. A failing
// ASSERT leaves only this helper, and the calling test goes on.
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
  std::vector<NumpyCase> cases;
  for (int n : sizesC) cases.push_back({randomValues(n, n), n, 1, "fft"});
  const std::vector<Spectrum> reference = numpyTransforms(cases, "1d");
  // One plan serves all lengths; the length comes with each call.
  BFft plan;
  for (size_t c = 0; c < cases.size(); ++c) {
    const int n = cases[c].width;
    const std::vector<BComplex>& values = cases[c].values;
    std::vector<BComplex> out(n);
    plan.transform(values.data(), out.data(), n);
    expectNear(out.data(), reference[c], "fft " + std::to_string(n));
    std::vector<BComplex> inPlace = values;
    plan.transformInPlace(inPlace.data(), n);
    // Both variants must agree bit for bit, a stricter demand than the tolerance against numpy.
    for (int i = 0; i < n; ++i) ASSERT_EQ(std::memcmp(&inPlace[i], &out[i], 8), 0);
  }
}

TEST(FftTest, ImpulsesGiveTwiddles) {
  BFft plan(8);
  std::vector<BComplex> impulse(8, BComplex{0, 0}), out(8);
  // An impulse at index 1 turns output m into exp(-2 pi i m / 8), so m = 2 gives (0, -1). This
  // pins the negative sign of the forward exponent.
  impulse[1] = {1, 0};
  plan.transform(impulse.data(), out.data(), 8);
  for (int m = 0; m < 8; ++m) {
    EXPECT_NEAR(out[m].re, std::cos(-2 * M_PI * m / 8), 1e-6);
    EXPECT_NEAR(out[m].im, std::sin(-2 * M_PI * m / 8), 1e-6);
  }
}

TEST(FftTest, VectorPathsEqualScalar) {
  // The destructor also runs when a failing ASSERT returns early; otherwise later tests would run
  // on the scalar path.
  struct Restore {
    ~Restore() { BFft::vectorPathS = true; }
  } restore;
  for (int n : {8, 16, 32, 64, 128, 256, 1024}) {
    const std::vector<BComplex> values = randomValues(n, 3 * n);
    std::vector<BComplex> vector(n), scalar(n);
    BFft plan(n);
    BFft::vectorPathS = true;
    plan.transform(values.data(), vector.data(), n);
    BFft::vectorPathS = false;
    plan.transform(values.data(), scalar.data(), n);
    EXPECT_EQ(std::memcmp(vector.data(), scalar.data(), 8 * n), 0) << n;
  }
  BFft2D fft;
  for (int w : sizesC)
    for (int h : sizesC) {
      const std::vector<BComplex> values = randomValues(w * h, 5 * w + h);
      const BComplexImage image(values.data(), w, h);
      BFft::vectorPathS = true;
      const BComplexImage forward = fft.forward(image), backward = fft.backward(image);
      BFft::vectorPathS = false;
      const BComplexImage forwardScalar = fft.forward(image), backwardScalar = fft.backward(image);
      ASSERT_EQ(std::memcmp(forward.data(), forwardScalar.data(), 8 * w * h), 0) << "forward " << w << "x" << h;
      ASSERT_EQ(std::memcmp(backward.data(), backwardScalar.data(), 8 * w * h), 0) << "backward " << w << "x" << h;
    }
}

TEST(FftTest, TwoDimensionalForwardAndBackwardMatchNumpy) {
  std::vector<NumpyCase> cases;
  // Six widths, six heights and two kinds make 72 cases. The seed depends on the size alone, so
  // both kinds of one size transform the same values.
  for (int w : sizesC)
    for (int h : sizesC)
      for (const char* kind : {"fft2", "ifft2"}) cases.push_back({randomValues(w * h, w + 7 * h), w, h, kind});
  const std::vector<Spectrum> reference = numpyTransforms(cases, "2d");
  BFft2D fft;
  for (size_t c = 0; c < cases.size(); ++c) {
    const auto& [values, w, h, kind] = cases[c];
    const BComplexImage image(values.data(), w, h);
    const std::string what = kind + " " + std::to_string(w) + "x" + std::to_string(h);
    const BComplexImage result = kind == "fft2" ? fft.forward(image) : fft.backward(image);
    expectNear(result.data(), reference[c], what);
    EXPECT_EQ(image.data()[0].re, values[0].re) << what << ": input untouched";
    if (kind == "fft2") {
      // backward(forward(x)) = x * w * h
      const BComplexImage roundTrip = fft.backward(result);
      // Neither direction scales, so in an 8 x 8 image a value of 0.5 comes back as 32, here
      // within 0.064.
      for (int i = 0; i < w * h; ++i) ASSERT_NEAR(roundTrip.data()[i].re, values[i].re * w * h, 1e-3 * w * h) << what;
    }
  }
}

TEST(FftTest, Failures) {
  BFft plan;
  std::vector<BComplex> x(16);
  EXPECT_EQ(thrownText([&] { plan.transform(x.data(), x.data(), 16); }), "error same buffer\n");
  EXPECT_EQ(thrownText([&] { plan.transformInPlace(x.data(), 16); }), "");
  // Covers zero, a power of two below the minimum, a length that is no power of two, and a
  // negative one.
  for (int n : {0, 4, 12, -8})
    EXPECT_EQ(thrownText([&] { plan.setSize(n); }),
              "Unsupported FFT length " + std::to_string(n) + ": powers of two from 8 only\n");
  // The rejected sizes leave the plan at the length of the transform before them.
  EXPECT_EQ(plan.length(), 16);
  BComplexImage image(8, 8);
  image.fill(0.0f, 0.0f);
  BFft2D fft;
  EXPECT_EQ(thrownText([&] { fft.forward(image, image); }), "error same buffer\n");
  EXPECT_EQ(thrownText([&] { fft.forward(BComplexImage(12, 8)); }),
            "Unsupported FFT length 12: powers of two from 8 only\n");
}
