// Block spectra: the forward transform against numpy's ifft2 x pw ph, round
// trips, quadrant swaps and the element-wise spectrum operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ToolkitTestSupport.h"
#include "imaging-toolkit/ImageT.h"
#include "imaging-toolkit/BlockFourierTransform.h"

namespace {

using namespace Nuvx;
using Fft = sgFFTData<float>;

// Per case "w h pw ph | pixels of the w x h region": the padded region's
// ifft2 x pw ph as interleaved real and imaginary parts.
const char* const spectrumReferenceC = R"(
import sys
import numpy as np
for line in sys.stdin:
    head, pixels = line.split("|")
    w, h, pw, ph = (int(v) for v in head.split())
    x = np.zeros((ph, pw))
    x[:h, :w] = np.array(pixels.split(), dtype=np.float64).reshape(h, w)
    z = np.fft.ifft2(x) * (pw * ph)
    out = np.empty((ph, 2 * pw))
    out[:, 0::2] = z.real
    out[:, 1::2] = z.imag
    print(" ".join(repr(float(v)) for v in out.ravel()))
)";

struct RegionCase {
  int w, h;          // image size
  int x0, y0, x1, y1;  // region (ROI set) or the whole image (x1 < 0)
  std::vector<float> pixels;
};

void loadRegion(const RegionCase& caseA, ImageT<float>& imageA) {
  imageA.create(caseA.w, caseA.h);
  std::copy(caseA.pixels.begin(), caseA.pixels.end(), imageA.data());
  if (caseA.x1 >= 0) imageA.setRoi(caseA.x0, caseA.y0, caseA.x1, caseA.y1);
}

TEST(BlockFourierTransform, ForwardAgreesWithNumpy) {
  SKIP_WITHOUT_NUMPY();
  std::mt19937 rng(1729);
  std::vector<RegionCase> cases;
  auto add = [&](int wA, int hA, int x0A, int y0A, int x1A, int y1A, auto pixelA) {
    RegionCase c{wA, hA, x0A, y0A, x1A, y1A, {}};
    for (int y = 0; y < hA; ++y)
      for (int x = 0; x < wA; ++x) c.pixels.push_back(pixelA(x, y));
    cases.push_back(std::move(c));
  };
  add(24, 24, 0, 0, -1, -1, [](int x, int y) { return x == 3 && y == 5 ? 1.0f : 0.0f; });  // impulse, 24 -> 32
  add(32, 32, 0, 0, -1, -1, [](int x, int y) { return float(std::cos(2 * M_PI * (3 * x + 5 * y) / 32.0)); });
  add(1, 1, 0, 0, -1, -1, [](int, int) { return 7.0f; });
  add(40, 30, 7, 4, 30, 27, [&](int, int) { return float(rng() % 256); });  // a 24 x 24 region
  for (int round = 0; round < 6; ++round) {
    const int w = 1 + int(rng() % 70), h = 1 + int(rng() % 70);
    add(w, h, 0, 0, -1, -1, [&](int, int) { return float(int(rng() % 2001) - 1000) / 7.0f; });
  }

  std::ostringstream input;
  input.precision(9);
  std::vector<int> pws, phs;
  for (const RegionCase& c : cases) {
    const int rw = c.x1 < 0 ? c.w : c.x1 - c.x0 + 1, rh = c.x1 < 0 ? c.h : c.y1 - c.y0 + 1;
    pws.push_back(paddedLength(rw));
    phs.push_back(paddedLength(rh));
    input << rw << ' ' << rh << ' ' << pws.back() << ' ' << phs.back() << " |";
    for (int y = 0; y < rh; ++y)
      for (int x = 0; x < rw; ++x)
        input << ' ' << c.pixels[std::size_t((y + (c.x1 < 0 ? 0 : c.y0)) * c.w + x + (c.x1 < 0 ? 0 : c.x0))];
    input << '\n';
  }
  const std::vector<double> expected = toolkit_testing::runPython(spectrumReferenceC, input.str());

  Fft workspace;
  workspace.allocate(32, 64);
  std::size_t at = 0;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    ImageT<float> image, spectrum;
    loadRegion(cases[k], image);
    ASSERT_EQ(Fft::computeFFT(image, spectrum, -1, workspace), 0);
    ASSERT_EQ(spectrum.width(), 2 * pws[k]);
    ASSERT_EQ(spectrum.height(), phs[k]);
    double peak = 0.0;
    for (int i = 0; i < spectrum.count(); ++i) peak = std::max(peak, std::fabs(expected[at + std::size_t(i)]));
    for (int i = 0; i < spectrum.count(); ++i, ++at)
      ASSERT_NEAR(spectrum.data()[i], expected[at], 1e-5 * peak) << "case " << k << " float " << i;
  }
  EXPECT_EQ(at, expected.size());
}

TEST(BlockFourierTransform, RoundTripsAndSwaps) {
  std::mt19937 rng(31);
  ImageT<float> image(40, 30);
  for (int i = 0; i < image.count(); ++i) image.data()[i] = float(rng() % 256);
  ImageT<float> before(40, 30);
  std::copy(image.data(), image.end(), before.data());
  image.setRoi(7, 4, 30, 27);
  Fft workspace;
  workspace.allocate(32, 64);
  ImageT<float> spectrum;
  ASSERT_EQ(Fft::computeFFT(image, spectrum, -1, workspace), 0);
  EXPECT_EQ(spectrum.width(), 64);
  EXPECT_EQ(spectrum.height(), 32);
  // Zero frequency: the region's sum.
  double sum = 0.0;
  for (int y = 4; y <= 27; ++y)
    for (int x = 7; x <= 30; ++x) sum += *before.pixel(x, y);
  EXPECT_NEAR(spectrum.data()[0], sum, 1e-6 * sum);

  // Two swaps are the identity; one moves (0, 0) to (16, 16).
  std::vector<float> kept(spectrum.data(), spectrum.end());
  Fft::swapQuadrants(spectrum);
  EXPECT_EQ(*spectrum.pixel(32, 16), kept[0]);
  EXPECT_EQ(*spectrum.pixel(33, 16), kept[1]);
  Fft::swapQuadrants(spectrum);
  EXPECT_EQ(std::vector<float>(spectrum.data(), spectrum.end()), kept);

  // Back into the region: its values return, the rest is untouched.
  std::fill(image.data(), image.end(), -1.0f);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      if (!image.isInsideRoi(x, y)) *image.pixel(x, y) = *before.pixel(x, y);
  ASSERT_EQ(Fft::computeFFT(image, spectrum, 1, workspace), 0);
  for (int i = 0; i < image.count(); ++i) ASSERT_NEAR(image.data()[i], before.data()[i], 2e-4f) << i;

  // Without a workspace, into an image without ROI flag: the top-left
  // corner of the real part over the whole image (8 x 8 pads to itself).
  ImageT<float> small(8, 8), spectrum8, out(8, 8, 5.0f);
  for (int i = 0; i < 64; ++i) small.data()[i] = float(i);
  ASSERT_EQ(Fft::computeFFT(small, spectrum8, -1, workspace), 0);
  out.clearRoiFlag();
  Fft::inverseToImage(spectrum8, out);
  for (int i = 0; i < 64; ++i) ASSERT_NEAR(out.data()[i], float(i), 1e-4f);

  // Nothing to transform: an empty region, a spectrum that is not a power of two.
  ImageT<float> empty, none;
  EXPECT_EQ(Fft::computeFFT(empty, none, -1, workspace), -1);
  ImageT<float> odd(6, 3, 1.0f);
  EXPECT_EQ(Fft::computeFFT(out, odd, 1, workspace), -1);
  EXPECT_EQ(Fft::computeFFT(out, odd, 0, workspace), 0);
  EXPECT_EQ(paddedLength(24), 32);
  EXPECT_EQ(paddedLength(32), 32);
  EXPECT_EQ(paddedLength(33), 64);
  EXPECT_EQ(paddedLength(1), 1);
}

TEST(BlockFourierTransform, ElementwiseOperations) {
  // Samples 3 + 4i, 0, -1 + 0i, 0 + 2i on a 2 x 2 spectrum.
  auto spectrumOf = [](ImageT<float>& spectrumA) {
    spectrumA.create(4, 2);
    const float values[] = {3, 4, 0, 0, -1, 0, 0, 2};
    std::copy(values, values + 8, spectrumA.data());
  };
  ImageT<float> s;
  spectrumOf(s);
  Fft::powerScale(s, 1.0f);
  EXPECT_EQ(std::vector<float>(s.data(), s.end()), (std::vector<float>{3, 4, 0, 0, -1, 0, 0, 2}));
  Fft::powerScale(s, 1.5f);  // |z| -> |z|^1.5, phase kept
  EXPECT_NEAR(std::abs(std::complex<float>(s.data()[0], s.data()[1])), std::pow(5.0f, 1.5f), 1e-4f);
  EXPECT_NEAR(s.data()[0] / s.data()[1], 0.75f, 1e-6f);
  EXPECT_EQ(s.data()[2], 0.0f);
  EXPECT_EQ(s.data()[3], 0.0f);
  EXPECT_NEAR(s.data()[7], std::pow(2.0f, 1.5f), 1e-5f);

  ImageT<float> weights(2, 2, 2.0f), wrong(3, 2, 2.0f);
  *weights.pixel(1, 0) = 0.0f;
  spectrumOf(s);
  Fft::filterSpectrum(s, wrong);
  EXPECT_EQ(s.data()[0], 3.0f);
  Fft::filterSpectrum(s, weights);
  EXPECT_EQ(std::vector<float>(s.data(), s.end()), (std::vector<float>{6, 8, 0, 0, -2, 0, 0, 4}));
  spectrumOf(s);
  *weights.pixel(0, 1) = 0.0f;
  Fft::filterSpectrumPower(s, weights, 3.0f);  // weight, then |z|^2 more
  EXPECT_NEAR(s.data()[0], 6.0f * 100.0f, 1e-3f);
  EXPECT_EQ(s.data()[4], 0.0f);  // zero weight
  EXPECT_NEAR(s.data()[7], 64.0f, 1e-4f);

  // Power and magnitude over the stored ROI, result sized pw x ph.
  spectrumOf(s);
  ImageT<float> power(7, 7, 9.0f), magnitude;
  Fft::powerSpectrum(power, s);
  EXPECT_EQ(std::vector<float>(power.data(), power.end()), (std::vector<float>{25, 0, 1, 4}));
  EXPECT_TRUE(power.roiActive());
  Fft::magnitudeSpectrum(magnitude, s);
  EXPECT_EQ(std::vector<float>(magnitude.data(), magnitude.end()), (std::vector<float>{5, 0, 1, 2}));
  s.setRoiCornersUnclamped(2, 1, 9, 5);  // second sample of the second row onwards, cut
  Fft::powerSpectrum(power, s);
  EXPECT_EQ(std::vector<float>(power.data(), power.end()), (std::vector<float>{25, 0, 1, 4}));
  EXPECT_EQ(power.roiX0(), 1);
  EXPECT_EQ(power.roiY0(), 1);
  s.setRoiCornersUnclamped(-3, -2, 3, 1);
  Fft::powerSpectrum(power, s);
  EXPECT_EQ(std::vector<float>(power.data(), power.end()), (std::vector<float>{25, 0, 1, 4}));

  // A bank row in and out; rows outside do nothing.
  ImageT<float> bank(4, 3, 0.0f);
  const float row[] = {1, 2, 3, 4};
  float back[4] = {};
  setRow(bank, 2, row);
  setRow(bank, 3, row);
  setRow(bank, -1, row);
  getRow(bank, 2, back);
  EXPECT_EQ(std::vector<float>(back, back + 4), (std::vector<float>{1, 2, 3, 4}));
  EXPECT_EQ(std::count(bank.data(), bank.end(), 0.0f), 8);
}

// The one-pass analysis step against the chain of single steps (quadrant
// swap, weight, |z|^1.5 scaling, power or magnitude): equal up to float
// rounding, for sizes with whole groups of eight samples per half row (32,
// 16) and without (4, 2), with and without weights.
TEST(BlockFourierTransform, CentredWeightedMeasureMatchesTheStepChain) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> value(-3000.0f, 3000.0f), weight(0.0f, 1.0f);
  for (const int n : {32, 16, 4, 2})
    for (const bool weighted : {true, false})
      for (const bool magnitude : {false, true}) {
        SCOPED_TRACE(std::to_string(n) + (weighted ? " weighted" : "") + (magnitude ? " magnitude" : " power"));
        ImageT<float> spectrum(2 * n, n), weights(n, n);
        for (int i = 0; i < spectrum.count(); ++i) spectrum.data()[i] = value(random);
        for (int i = 0; i < weights.count(); ++i) weights.data()[i] = weight(random);
        spectrum.data()[2] = spectrum.data()[3] = 0.0f;  // a zero sample stays zero
        ImageT<float> chain(2 * n, n), expected;
        std::copy(spectrum.data(), spectrum.end(), chain.data());
        Fft::swapQuadrants(chain);
        if (weighted)
          Fft::filterSpectrumPower(chain, weights, 1.5f);
        else
          Fft::powerScale(chain, 1.5f);
        if (magnitude)
          Fft::magnitudeSpectrum(expected, chain);
        else
          Fft::powerSpectrum(expected, chain);

        std::vector<float> centred(std::size_t(2 * n * n)), measured(std::size_t(n * n));
        const float total = Fft::centreWeightAndMeasure(spectrum, weighted ? weights.data() : nullptr, centred.data(),
                                                        measured.data(), magnitude);
        double sum = 0.0;
        for (int i = 0; i < n * n; ++i) {
          sum += expected.data()[i];
          ASSERT_NEAR(measured[std::size_t(i)], expected.data()[i], 4e-6f * expected.data()[i]) << i;
        }
        for (int i = 0; i < 2 * n * n; ++i)
          ASSERT_NEAR(centred[std::size_t(i)], chain.data()[i], 2e-6f * std::fabs(chain.data()[i])) << i;
        EXPECT_NEAR(total, sum, 1e-5 * sum);
        const int zeroAt = 2 * ((n / 2) * n + (1 + n / 2) % n);  // sample (1, 0) moved by half the sides
        EXPECT_EQ(centred[std::size_t(zeroAt)], 0.0f);
        EXPECT_EQ(centred[std::size_t(zeroAt) + 1], 0.0f);
      }
}

// A block laid out as padded complex input gives computeFFT's spectrum bit
// for bit, and the input stays as it was.
TEST(BlockFourierTransform, PaddedInputGivesTheRegionTransform) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> value(-100.0f, 100.0f);
  ImageT<float> block(24, 24), padded(64, 32, 0.0f), expected, spectrum;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) *padded.pixel(2 * x, y) = *block.pixel(x, y) = value(random);
  const std::vector<float> before(padded.data(), padded.end());
  Fft workspace;
  workspace.allocate(32, 64);
  ASSERT_EQ(Fft::computeFFT(block, expected, -1, workspace), 0);
  ASSERT_EQ(Fft::transformPadded(padded, spectrum, workspace), 0);
  EXPECT_EQ(std::vector<float>(spectrum.data(), spectrum.end()), std::vector<float>(expected.data(), expected.end()));
  EXPECT_EQ(std::vector<float>(padded.data(), padded.end()), before);
  ImageT<float> odd(6, 3), empty;
  EXPECT_EQ(Fft::transformPadded(odd, spectrum, workspace), -1);  // 3 x 3 complex is no power of two
  EXPECT_EQ(Fft::transformPadded(empty, spectrum, workspace), -1);
}

}  // namespace
