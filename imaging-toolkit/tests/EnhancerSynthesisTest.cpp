// The STFT enhancer's synthesis passes: a grating analysed block by block
// and rebuilt keeps its ridges; the told edge cases of the six variants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "imaging-toolkit/FingerEnhSTFT.h"
#include "imaging-toolkit/ImageT.h"
#include "imaging-toolkit/BlockFourierTransform.h"

namespace {

using namespace Nuvx;
using Enhancer = TFingerEnhSTFT<uchar>;

// Block grid and spectrum bank of an image: per window (step apart from
// the origin) less its mean, tapered, transformed, centred, band-passed,
// |z|^1.5; orientation from the block estimate, tolerance pi/4.
struct Analysis {
  ImageT<float> bank, orientation, tolerance, energy;
  ImageT<uchar> mask;
};

void analyse(Enhancer& enhancerA, const ImageT<uchar>& imageA, int originA, int strideA, Analysis& outA) {
  const int window = enhancerA.blockSize + 2 * enhancerA.overlap, n = enhancerA.fftSize;
  const int bw = (imageA.width() - originA - window) / strideA + 1, bh = (imageA.height() - originA - window) / strideA + 1;
  outA.bank.create(2 * n * n, bw * bh);
  outA.orientation.create(bw, bh);
  outA.tolerance.create(bw, bh, 0.7853981f);
  outA.energy.create(bw, bh);
  outA.mask.create(bw, bh, uchar(1));
  enhancerA.initOrientationBins(0.25f);
  sgFFTData<float> workspace;
  workspace.allocate(n, 2 * n);
  ImageT<float> block(window, window), spectrum, power;
  for (int k = 0; k < bw * bh; ++k) {
    const int x0 = originA + (k % bw) * strideA, y0 = originA + (k / bw) * strideA;
    double mean = 0.0;
    for (int y = 0; y < window; ++y)
      for (int x = 0; x < window; ++x) mean += *imageA.pixelAddress(x0 + x, y0 + y);
    mean /= double(window * window);
    for (int y = 0; y < window; ++y)
      for (int x = 0; x < window; ++x)
        *block.pixel(x, y) = float(*imageA.pixelAddress(x0 + x, y0 + y) - mean) *
                             *enhancerA.spectralWindow.pixelAddress(x, y);
    sgFFTData<float>::computeFFT(block, spectrum, -1, workspace);
    sgFFTData<float>::swapQuadrants(spectrum);
    sgFFTData<float>::filterSpectrum(spectrum, enhancerA.radialFilter);
    sgFFTData<float>::powerScale(spectrum, 1.5f);
    setRow(outA.bank, k, spectrum.data());
    sgFFTData<float>::powerSpectrum(power, spectrum);
    float total = 0.0f;
    for (int i = 0; i < power.count(); ++i) total += power.data()[i];
    const auto estimate = enhancerA.estimateBlock(power, total / float(power.count()));
    outA.orientation.data()[k] = estimate.orientation;
    outA.energy.data()[k] = estimate.energy;
  }
}

// A 72 x 72 grating of period 8 at 30 degrees, 60 .. 196.
void grating(ImageT<uchar>& imageA) {
  imageA.create(72, 72);
  const double a = M_PI / 6;
  for (int y = 0; y < 72; ++y)
    for (int x = 0; x < 72; ++x)
      *imageA.pixel(x, y) = uchar(128 + 68 * std::cos(2 * M_PI * (x * std::cos(a) + y * std::sin(a)) / 8.0));
}

// Correlation of the target with the source over a rectangle.
double correlation(const ImageT<uchar>& aA, const ImageT<uchar>& bA, int x0A, int y0A, int x1A, int y1A) {
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0, n = 0;
  for (int y = y0A; y <= y1A; ++y)
    for (int x = x0A; x <= x1A; ++x) {
      const double a = *aA.pixelAddress(x, y), b = *bA.pixelAddress(x, y);
      sa += a;
      sb += b;
      saa += a * a;
      sbb += b * b;
      sab += a * b;
      ++n;
    }
  return (sab / n - sa / n * sb / n) / std::sqrt((saa / n - sa / n * sa / n) * (sbb / n - sb / n * sb / n));
}

TEST(EnhancerSynthesis, GratingKeepsItsRidges) {
  auto enhancer = std::make_unique<Enhancer>();
  ImageT<uchar> source;
  grating(source);
  Analysis analysis;
  analyse(*enhancer, source, 0, 12, analysis);
  ASSERT_EQ(analysis.orientation.width(), 5);
  // Cores (6, 6) .. (65, 65).
  ImageT<uchar> tiles, overlapped, pixelMask, byEnergy, workspace, foregroundTiles;
  for (ImageT<uchar>* target : {&tiles, &overlapped, &byEnergy, &workspace, &foregroundTiles}) target->create(72, 72, uchar(9));
  enhancer->synthesizeTiles(analysis.bank, analysis.orientation, analysis.tolerance, analysis.mask, tiles, pixelMask);
  EXPECT_GT(correlation(tiles, source, 6, 6, 65, 65), 0.95);
  EXPECT_EQ(*pixelMask.pixel(6, 6), 255);
  EXPECT_EQ(*pixelMask.pixel(5, 6), 0);
  EXPECT_EQ(tiles.roiX0(), 6);
  EXPECT_EQ(tiles.roiX1(), 65);
  enhancer->synthesizeOverlapAdd(analysis.bank, analysis.orientation, analysis.tolerance, analysis.mask, overlapped,
                                 pixelMask);
  EXPECT_GT(correlation(overlapped, source, 6, 6, 65, 65), 0.95);
  EXPECT_TRUE(overlapped.roiIsWhole());
  enhancer->synthesizeOverlapAddWithWorkspace(analysis.bank, analysis.orientation, analysis.tolerance, analysis.mask,
                                              workspace);
  EXPECT_EQ(std::vector<uchar>(workspace.data(), workspace.end()), std::vector<uchar>(overlapped.data(), overlapped.end()));
  enhancer->energyThreshold = 0.0f;
  enhancer->synthesizeTilesByEnergy(analysis.bank, analysis.orientation, analysis.tolerance, analysis.energy, byEnergy);
  EXPECT_GT(correlation(byEnergy, source, 6, 6, 65, 65), 0.9);
  enhancer->synthesizeForegroundTiles(analysis.bank, analysis.orientation, analysis.tolerance, analysis.mask,
                                      foregroundTiles);
  EXPECT_EQ(std::vector<uchar>(foregroundTiles.data(), foregroundTiles.end()), std::vector<uchar>(tiles.data(), tiles.end()));
  // Everything outside the cores is the grey of the scaled 0.
  const uchar grey = *tiles.pixel(0, 0);
  EXPECT_NEAR(grey, 127, 3);
  EXPECT_EQ(*tiles.pixel(71, 71), grey);
}

TEST(EnhancerSynthesis, ToldCases) {
  auto enhancer = std::make_unique<Enhancer>();
  ImageT<uchar> source;
  grating(source);
  Analysis one;
  analyse(*enhancer, source, 10, 100, one);  // one block: window (10, 10) .. (33, 33)
  ASSERT_EQ(one.orientation.count(), 1);
  // Tiles from (0, 0): only the core (6, 6) .. (17, 17) is written.
  ImageT<uchar> target(40, 40, uchar(9)), mask;
  enhancer->synthesizeTiles(one.bank, one.orientation, one.tolerance, one.mask, target, mask);
  const uchar grey = *target.pixel(0, 0);
  int greys = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      if (x < 6 || y < 6 || x > 17 || y > 17) greys += *target.pixel(x, y) == grey;
  EXPECT_EQ(greys, 1600 - 144);
  // Overlap-add by energy: the frame between core and window edge keeps its values.
  ImageT<uchar> framed(40, 40, uchar(9));
  enhancer->energyThreshold = 0.0f;
  enhancer->synthesizeOverlapAddByEnergy(one.bank, one.orientation, one.tolerance, one.energy, framed);
  EXPECT_EQ(*framed.pixel(0, 0), 9);    // inside the window (0, 0) .. (23, 23), outside the core
  EXPECT_EQ(*framed.pixel(23, 23), 9);
  EXPECT_NEAR(*framed.pixel(30, 30), 127, 3);  // outside the window: the scaled 0
  EXPECT_EQ(framed.roiX0(), 6);

  // An all-zero bank: scale 1, grey 127, foreground cores 0 (A); the same guard in B.
  ImageT<float> zeros(one.bank.width(), 1, 0.0f);
  ImageT<uchar> flat(40, 40, uchar(9)), flatTiles(40, 40, uchar(9));
  enhancer->synthesizeOverlapAdd(zeros, one.orientation, one.tolerance, one.mask, flat, mask);
  EXPECT_EQ(*flat.pixel(6, 6), 0);
  EXPECT_EQ(*flat.pixel(0, 0), 127);
  enhancer->synthesizeTiles(zeros, one.orientation, one.tolerance, one.mask, flatTiles, mask);
  EXPECT_EQ(*flatTiles.pixel(6, 6), 0);
  EXPECT_EQ(*flatTiles.pixel(30, 30), 127);

  // Foreground tiles: a background block's spectrum does not move the scale.
  Analysis two;
  analyse(*enhancer, source, 0, 24, two);  // 3 x 3 blocks
  two.mask.data()[4] = 0;
  ImageT<uchar> a(72, 72, uchar(0)), b(72, 72, uchar(0));
  enhancer->synthesizeForegroundTiles(two.bank, two.orientation, two.tolerance, two.mask, a);
  ImageT<float> loud(two.bank.width(), two.bank.height());
  std::copy(two.bank.data(), two.bank.end(), loud.data());
  for (int i = 0; i < loud.width(); ++i) *loud.pixel(i, 4) *= 1000.0f;
  enhancer->synthesizeForegroundTiles(loud, two.orientation, two.tolerance, two.mask, b);
  EXPECT_EQ(std::vector<uchar>(a.data(), a.end()), std::vector<uchar>(b.data(), b.end()));

  // Coverage: step 6 on a 4 x 4 grid from the ROI origin; a block grid
  // reaching past the target is cut; threshold (24 / 6)^2 / 2 = 8.
  enhancer->step = 6;
  Analysis dense;
  analyse(*enhancer, source, 0, 6, dense);
  ImageT<uchar> small(30, 30, uchar(0)), smallMask;
  enhancer->synthesizeOverlapAdd(dense.bank, dense.orientation, dense.tolerance, dense.mask, small, smallMask);
  EXPECT_EQ(*smallMask.pixel(6, 6), 0);    // one window covers it
  EXPECT_EQ(*smallMask.pixel(20, 20), 255);  // sixteen windows
  // Maps of unequal sizes or a short bank: nothing.
  ImageT<uchar> untouched(40, 40, uchar(9));
  ImageT<float> shortBank(one.bank.width(), 0);
  enhancer->synthesizeTiles(dense.bank, one.orientation, dense.tolerance, dense.mask, untouched, mask);
  enhancer->synthesizeTiles(shortBank, one.orientation, one.tolerance, one.mask, untouched, mask);
  EXPECT_EQ(std::count(untouched.data(), untouched.end(), uchar(9)), 1600);
}

}  // namespace
