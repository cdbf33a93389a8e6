/*
 * Checks the BGabor filter bank, whose kernels are defined as spectra and multiplied with the
 * image's spectrum. A numpy script vouches for the kernels and responses of the full-size path,
 * and that path in turn is the bitwise reference for the level-0 kernels of the pyramid path. A
 * threshold of -1 selects the full-size path; with the default threshold, kernels may be filtered
 * on coarser levels. Further tests cover spectrum cropping, threads sharing one bank, rejected
 * sizes and the kernel images and dump.
 */
#include "rd/BGabor.h"

#include "NumpyScript.h"
#include "TextCatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace RD;

namespace {

// The engine's bank: k = 0.38 * sqrt(2)^i, sigma = 3.6 * 1.1^i, 10 directions.
BGabor engineBank() {
  // Each value is the float product of the previous one, giving k of about 0.38, 0.537, 0.76 and
  // 1.075, and sigma of 3.6, 3.96, 4.356 and 4.79. Four scales in 10 directions make the 40
  // kernels the tests count on.
  std::vector<float> k{0.38f}, sigma{3.6f};
  for (int i = 1; i < 4; ++i) {
    k.push_back(k.back() * 1.4142135f);
    sigma.push_back(sigma.back() * 1.1f);
  }
  BGabor bank;
  bank.init(k, sigma, 10);
  return bank;
}

BImage<float> randomGaborImage(int side, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> uniform(0.0f, 255.0f);
  BImage<float> image(side, side);
  for (int i = 0; i < image.count(); ++i) image.data()[i] = uniform(random);
  return image;
}

// Sizes are compared first, so memcmp stays within both buffers. Comparing bits tells 0 from -0
// and accepts equal NaN patterns, unlike a float comparison.
bool sameBits(const BImage<float>& a, const BImage<float>& b) {
  return a.width() == b.width() && a.height() == b.height() &&
         std::memcmp(a.data(), b.data(), sizeof(float) * static_cast<size_t>(a.count())) == 0;
}

// numpy's kernel spectra (the half plane decided in float32 as the bank does)
// and the full-size magnitude and real responses of the image.
struct Reference {
  // All three are flat: pixel i of kernel n is at n * pixels + i, with n = scale * directions +
  // direction.
  std::vector<double> kernels, magnitudes, reals;
};

// Needs a square image, as the width alone is passed on and used for both axes.
Reference numpyGabor(const BImage<float>& image, const std::vector<float>& k, const std::vector<float>& sigma,
                     int directions) {
  const int side = image.width();
  const std::string base = testing::TempDir() + "rd_gabor_" + std::to_string(side);
  {
    std::ofstream out(base + ".in", std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.count() * 4));
  }
  // The stream's default of six significant digits is enough for values such as 0.38 or 3.6, which
  // parse back to the same float. A k or sigma with more digits would reach numpy slightly
  // changed.
  std::ostringstream ks, ss;
  for (size_t i = 0; i < k.size(); ++i) {
    ks << (i ? "," : "") << k[i];
    ss << (i ? "," : "") << sigma[i];
  }
  // Frequencies follow transform order, with the y axis negated: for n = 64, index 63 means -1
  // step in x but +1 step in y. Each kernel is 2 pi times a Gaussian around (kx, ky), cut to zero
  // where the frequency points away from that centre. The mask needs float32 because a point on
  // the dividing line has a dot product near zero, and other rounding could swap a clearly
  // non-zero value for 0. The image goes through the unscaled inverse transform and the product
  // through the forward one.
  const std::string script =
      "import numpy as np, sys\n"
      "f32 = np.float32\n"
      "n, dirs = int(sys.argv[2]), int(sys.argv[3])\n"
      "ks = [f32(float(v)) for v in sys.argv[4].split(',')]\n"
      "ss = [f32(float(v)) for v in sys.argv[5].split(',')]\n"
      "img = np.fromfile(sys.argv[1], dtype=np.float32).astype(np.float64).reshape(n, n)\n"
      "step = f32(6.2831855) / f32(n)\n"
      "idx = np.arange(n)\n"
      "fx = np.where(idx < n // 2, idx.astype(f32) * step, (idx - n).astype(f32) * step).astype(f32)\n"
      "fy = np.where(idx < n // 2, -idx.astype(f32) * step, (n - idx).astype(f32) * step).astype(f32)\n"
      "FX, FY = np.meshgrid(fx, fy)\n"
      "spectrum = np.fft.ifft2(img) * img.size\n"
      "kern, mags, reals = [], [], []\n"
      "for k, s in zip(ks, ss):\n"
      "  for j in range(dirs):\n"
      "    th = f32(f32(j) * f32(3.1415927) / f32(dirs))\n"
      "    c, sn = f32(np.cos(np.float64(th))), f32(np.sin(np.float64(th)))\n"
      "    kx, ky = f32(k * c), f32(k * sn)\n"
      "    mask = (FX * kx + FY * ky) >= f32(0)\n"
      "    dx, dy = FX.astype(np.float64) - float(kx), FY.astype(np.float64) - float(ky)\n"
      "    u = dx * float(c) + dy * float(sn)\n"
      "    v = -dx * float(sn) + dy * float(c)\n"
      "    val = 2 * np.pi * np.exp(-(float(s) ** 2) * (u * u + v * v) / (2 * float(k) ** 2))\n"
      "    K = np.where(mask, val, 0.0)\n"
      "    r = np.fft.fft2(spectrum * K)\n"
      "    kern.append(K); mags.append(np.abs(r)); reals.append(r.real)\n"
      "for name, arr in (('k', kern), ('m', mags), ('r', reals)):\n"
      "  np.asarray(arr, dtype=np.float64).tofile(sys.argv[6] + '.' + name)\n";
  runNumpyScript(base, script,
                 base + ".in " + std::to_string(side) + " " + std::to_string(directions) + " " + ks.str() + " " +
                     ss.str() + " " + base);
  // Two scales, five directions and 64 x 64 pixels make 40960 doubles per output file.
  const size_t count = k.size() * directions * static_cast<size_t>(image.count());
  auto load = [&](const char* suffix) { return readDoubles(base + "." + suffix, count); };
  return {load("k"), load("m"), load("r")};
}

}  // namespace

TEST(GaborTest, BanksCountTheirKernelsAndRejectWhatTheyCannotFilter) {
  BGabor bank = engineBank();
  EXPECT_EQ(bank.getNofDirections(), 10);
  EXPECT_EQ(bank.getNofScales(), 4);
  EXPECT_EQ(bank.getNofKernels(), 40);
  // Four k values against three sigmas are refused, and the bank keeps its former four scales.
  EXPECT_EQ(thrownText([&] { bank.init({1, 2, 3, 4}, {1, 2, 3}, 10); }), "Wrong Argument in BGabor::init\n");
  EXPECT_EQ(bank.getNofScales(), 4);

  bank.setSize(64, 64);
  struct Case {
    int width, height;
  };
  // In turn: not square, no power of two, too small, empty and negative. The width check after
  // each one shows that a refused size leaves the former 64 in place.
  for (const Case& c : {Case{64, 128}, Case{96, 96}, Case{32, 32}, Case{0, 0}, Case{-64, -64}}) {
    EXPECT_EQ(thrownText([&] { bank.setSize(c.width, c.height); }),
              "Wrong size in BGabor::setSize: " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                  " (square, a power of two, at least 64)\n");
    EXPECT_EQ(bank.width(), 64);
  }
  EXPECT_EQ(bank.transform(randomGaborImage(64, 1), 1).size(), 40u);

  // Geometric banks: sqrt(2) steps from 0.386197, one sigma, threshold 0.01.
  BGabor geometric(2, 5, 8, 2.5f, 1);
  // The bounds 2 and 5 give 5 - 2 = 3 scales, times 8 directions. Reversed bounds, tried below,
  // give an empty bank, not a negative count.
  EXPECT_EQ(geometric.getNofScales(), 3);
  EXPECT_EQ(geometric.getNofKernels(), 24);
  EXPECT_EQ(geometric.threshold(), 0.01f);
  EXPECT_EQ(BGabor(5, 2, 8, 2.5f, 1).getNofScales(), 0);
}

TEST(GaborTest, KernelsAndFullSizeResponsesMatchNumpy) {
  const std::vector<float> k{0.38f, 0.9f}, sigma{3.6f, 2.0f};
  const int directions = 5, side = 64;
  BGabor bank;
  bank.init(k, sigma, directions);
  // Keeps all kernels at full size, where numpy's responses can be compared pixel by pixel.
  bank.setThreshold(-1.0f);
  bank.setSize(side, side);
  for (int j = 0; j < directions; ++j) {
    const float theta = static_cast<float>(j) * 3.1415927f / directions;
    // At the kernel's own centre the Gaussian's exponent is zero, leaving exactly 2 pi as a float.
    // The exact comparison needs the centre computed with the bank's rounding: cosine and sine in
    // double, narrowed to float, then multiplied by k.
    const float kx = k[0] * static_cast<float>(std::cos(static_cast<double>(theta)));
    const float ky = k[0] * static_cast<float>(std::sin(static_cast<double>(theta)));
    EXPECT_EQ(bank.kernelValue(0, j, kx, ky, k[0], sigma[0], sigma[0]), 6.2831855f);
  }

  const BImage<float> image = randomGaborImage(side, 7);
  const Reference ref = numpyGabor(image, k, sigma, directions);
  // Type 1 asks for magnitudes and type 2 for real parts.
  const std::vector<BImage<float>> magnitudes = bank.transform(image, 1), reals = bank.transform(image, 2);
  ASSERT_EQ(magnitudes.size(), 10u);
  const size_t pixels = static_cast<size_t>(side) * side;
  for (int n = 0; n < 10; ++n) {
    // With five directions, n = 7 is scale 1, direction 2, the order in which the script wrote its
    // kernels.
    const BImage<float> kernel = bank.makeKernelImage(n / directions, n % directions, k[n / directions],
                                                      sigma[n / directions], sigma[n / directions]);
    double peak = 0;
    // The peak is taken per kernel, so weak responses are not judged by the tolerance of strong
    // ones.
    for (size_t i = 0; i < pixels; ++i) peak = std::max(peak, ref.magnitudes[n * pixels + i]);
    for (size_t i = 0; i < pixels; ++i) {
      const double expected = ref.kernels[n * pixels + i];
      // Where numpy has an exact zero, as in the masked half plane, the bank must have one too; a
      // tiny leftover would fail.
      if (expected == 0.0)
        ASSERT_EQ(kernel.data()[i], 0.0f) << "kernel " << n << " pixel " << i;
      else
        ASSERT_NEAR(kernel.data()[i], expected, 1e-5) << "kernel " << n << " pixel " << i;
      ASSERT_NEAR(magnitudes[n].data()[i], ref.magnitudes[n * pixels + i], 1e-4 * peak) << n << " at " << i;
      ASSERT_NEAR(reals[n].data()[i], ref.reals[n * pixels + i], 1e-4 * peak) << n << " at " << i;
    }
  }
  // Other types give no images on the full-size path.
  EXPECT_TRUE(bank.transform(image, 4).empty());
}

TEST(GaborTest, PyramidFiltersEachKernelAtItsLevel) {
  // No setSize call is needed here: transform accepts the 256 x 256 image directly.
  BGabor bank = engineBank();
  const BImage<float> image = randomGaborImage(256, 3);
  const std::vector<BImage<float>> responses = bank.transform(image, 1);
  ASSERT_EQ(responses.size(), 40u);
  // Responses have the image's size whatever level their kernel was filtered on.
  for (const BImage<float>& r : responses) {
    EXPECT_EQ(r.width(), 256);
    EXPECT_EQ(r.height(), 256);
  }
  // Kernels of one scale share a spectral reach within one level; wider
  // frequencies never sit on a coarser level.
  std::vector<int> levels;
  // Kernels are numbered scale by scale, so scale s owns entries 10 * s to 10 * s + 9. The loop
  // below demands that the highest level in one scale is no higher than the lowest level in the
  // scale before it.
  for (int n = 0; n < 40; ++n) levels.push_back(bank.kernelLevel(n));
  for (int s = 1; s < 4; ++s)
    EXPECT_LE(*std::max_element(levels.begin() + 10 * s, levels.begin() + 10 * s + 10),
              *std::min_element(levels.begin() + 10 * (s - 1), levels.begin() + 10 * s))
        << s;
  // The lowest-frequency kernel must leave level 0, or this test would not exercise the pyramid at
  // all.
  EXPECT_GT(levels[0], 0);

  // A level-0 kernel filters exactly as the full-size path.
  BGabor full = engineBank();
  full.setThreshold(-1.0f);
  const std::vector<BImage<float>> reference = full.transform(image, 1);
  for (int n = 0; n < 40; ++n) {
    // Only kernels on level 0 are held to the same bits; those on coarser levels go through a
    // smaller transform.
    if (levels[n] == 0) {
      EXPECT_TRUE(sameBits(responses[n], reference[n])) << n;
    }
  }

  // Same size: nothing is rebuilt. Other types: one empty image per kernel.
  const BImage<float> kernel = bank.kernelImage(256, 256, 3, 0);
  bank.setSize(256, 256);
  EXPECT_TRUE(sameBits(bank.kernelImage(256, 256, 3, 0), kernel));
  // An unsupported type still yields 40 entries here, while the full-size path returns an empty
  // vector.
  const std::vector<BImage<float>> none = bank.transform(image, 0);
  ASSERT_EQ(none.size(), 40u);
  EXPECT_EQ(none[0].count(), 0);
}

TEST(GaborTest, CropSpectrumKeepsTheLowFrequencyCorners) {
  BComplexImage spectrum(256, 256);
  // Each element stores its own coordinates, x as real and y as imaginary part, so a cropped value
  // tells where it came from.
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) spectrum.set(x, y, static_cast<float>(x), static_cast<float>(y));
  const BComplexImage same = cropSpectrum(spectrum, 0);
  // Level 0 must hand back the very same buffer, not an equal copy, hence the comparison of
  // pointers through the const data().
  EXPECT_EQ(std::as_const(same).data(), std::as_const(spectrum).data());
  struct Case {
    int level, side;
  };
  // Levels 1 to 4 halve the side each time, 256 >> level. Level 7 is expected to give 128, like
  // level 1.
  for (const Case& c : {Case{1, 128}, Case{2, 64}, Case{3, 32}, Case{4, 16}, Case{7, 128}}) {
    const BComplexImage cropped = cropSpectrum(spectrum, c.level);
    ASSERT_EQ(cropped.width(), c.side) << c.level;
    const int b = c.side / 2;
    // Frequencies -b .. b - 1 on both axes in transform order.
    EXPECT_EQ(cropped.at(b - 1, b - 1).re, b - 1);
    // For side 64, b is 32: index 31 still holds source index 31, while index 32 holds source
    // index 224, which is frequency -32. The last row comes from source row 255, frequency -1.
    EXPECT_EQ(cropped.at(b, b).re, 256 - b);
    EXPECT_EQ(cropped.at(b, b).im, 256 - b);
    EXPECT_EQ(cropped.at(0, c.side - 1).im, 255);
  }
}

TEST(GaborTest, ThreadsSharingOneBankGetTheSingleThreadBits) {
  BGabor bank = engineBank();
  // Sizing the bank before the threads start means that their transforms of equally large images
  // find it ready.
  bank.setSize(256, 256);
  const BImage<float> image = randomGaborImage(256, 11);
  const std::vector<BImage<float>> expected = bank.transform(image, 1);
  // All slots exist before the threads start, so each thread assigns its own element and the
  // vector never reallocates under them.
  std::vector<std::vector<BImage<float>>> results(8);
  std::vector<std::thread> threads;
  // The index t is captured by value because the loop changes it while threads run. The types
  // cycle through 1, 2 and 3, so different kinds of response are computed at the same time.
  for (int t = 0; t < 8; ++t) threads.emplace_back([&, t] { results[t] = bank.transform(image, 1 + t % 3); });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 8; ++t) {
    // Recomputed after all joins, on the same bank but with no other thread running.
    const std::vector<BImage<float>> single = bank.transform(image, 1 + t % 3);
    ASSERT_EQ(results[t].size(), 40u);
    for (int n = 0; n < 40; ++n) EXPECT_TRUE(sameBits(results[t][n], single[n])) << t << " " << n;
  }
  // Thread 0 used type 1, so it must also match the result computed before any thread existed.
  for (int n = 0; n < 40; ++n) EXPECT_TRUE(sameBits(results[0][n], expected[n]));
}

TEST(GaborTest, KernelImagesAndDump) {
  BGabor bank = engineBank();
  const BImage<float> spectrum = bank.kernelImage(64, 64, 0, 0);
  float lo, hi;
  minMaxFloat(spectrum.data(), spectrum.count(), &lo, &hi);
  // The masked half plane supplies the zero minimum. The maximum is only bounded by 2 pi, as no
  // grid frequency has to fall exactly on the kernel's centre.
  EXPECT_EQ(lo, 0.0f);
  EXPECT_LE(hi, 6.2831855f);
  // Out of range and negative indices give the sum of all spectra.
  const BImage<float> sum = bank.kernelImage(64, 64, 40, 0);
  minMaxFloat(sum.data(), sum.count(), &lo, &hi);
  // Overlapping kernels add up, so the sum exceeds the peak a single spectrum can reach.
  EXPECT_GT(hi, 6.2831855f);
  // The spatial kernel is centred: its magnitude peaks in the middle.
  const BImage<float> spatial = bank.kernelImage(64, 64, 99, 1);
  minMaxFloat(spatial.data(), spatial.count(), &lo, &hi);
  // Index 99 is out of range as well, so this is the spatial form of the sum; the centre of 64 x
  // 64 is (32, 32).
  EXPECT_EQ(spatial.at(32, 32), hi);

  std::ostringstream out;
  bank.dumpKernels("", 64, 64, 0, out);
  const std::string text = out.str();
  // Searching backwards from position 0 can only match at the start, which makes this a prefix
  // test.
  EXPECT_EQ(text.rfind("Kernel i/k/s: 0 / 0.38 / 3.6\nMin/Max     : 0 / ", 0), 0u) << text;
  size_t lines = 0;
  // Stepping p past the start of each hit keeps find from returning the same one again.
  for (size_t p = 0; (p = text.find("Cropp : ", p)) != std::string::npos; ++p) ++lines;
  EXPECT_EQ(lines, 40u);
}
