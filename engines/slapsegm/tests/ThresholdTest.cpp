// Histogram thresholds and two-level images; entropy against scipy.stats.
#include <gtest/gtest.h>

#include <cmath>

#include "SlapTestSupport.h"
#include "slapsegm/HistoThresholder.h"

namespace {

using namespace slap_testing;
using Nuvx::HistogramT;
using Nuvx::HistoThresholderT;

std::unique_ptr<ImageT<uchar>> bytes(int wA, int hA, const std::vector<int>& valuesA) {
  auto image = std::make_unique<ImageT<uchar>>(wA, hA);
  for (int i = 0; i < image->count(); ++i) image->data()[i] = uchar(valuesA[std::size_t(i) % valuesA.size()]);
  return image;
}

int setCount(const ImageT<uchar>& imageA) {
  int n = 0;
  for (int i = 0; i < imageA.count(); ++i) n += imageA.data()[i] == 200;
  return n;
}

TEST(SlapThresholds, OneBinAndEmptyHistograms) {
  auto flat = bytes(6, 5, {100});
  HistogramT<int> histogram;
  histogram.addImage(*flat);
  HistoThresholderT<int> thresholder;
  EXPECT_EQ(thresholder.compute(histogram), 100);
  EXPECT_EQ(thresholder.lowerBound, 100.0f);
  EXPECT_EQ(thresholder.upperMean, 101.0f);
  EXPECT_EQ(thresholder.maxNormalisedEntropy, 0.0f);
  // Level 10 moves to the upper mean: 101, so every pixel (100) is below it.
  ImageT<uchar> out;
  const float ten = 10.0f, zero = 0.0f;
  binarizeDarkByLevel(*flat, out, &ten);
  EXPECT_EQ(setCount(out), 30);
  // Level 0: threshold 0, nothing below it; a float source has every pixel at or above 0.
  binarizeDarkByLevel(*flat, out, &zero);
  EXPECT_EQ(setCount(out), 0);
  ImageT<float> energy(6, 5, 100.0f);
  binarizeBrightByLevel(energy, out, &zero);
  EXPECT_EQ(setCount(out), 30);
  // The last bin alone keeps 255 as its upper mean.
  HistogramT<int> top;
  top.add(255);
  EXPECT_EQ(thresholder.compute(top), 255);
  EXPECT_EQ(thresholder.upperMean, 255.0f);
  // No count at all: bounds 0, threshold 0 (the mean would be 0/0).
  HistogramT<int> empty;
  EXPECT_EQ(thresholder.compute(empty), 0);
  EXPECT_EQ(thresholder.firstBin, 256);
  EXPECT_EQ(thresholder.lastBin, -1);
  EXPECT_FALSE(std::isnan(thresholder.upperMean));
  ImageT<uchar> none;
  binarizeDarkByLevel(none, out, &ten);
  EXPECT_EQ(out.count(), 0);
}

TEST(SlapThresholds, SelectedThresholdSplitsTwoModes) {
  // Dark background around 40, bright ridges around 180.
  std::vector<int> values;
  for (int i = 0; i < 300; ++i) values.push_back(i % 3 == 0 ? 170 + i % 20 : 30 + i % 20);
  auto image = bytes(20, 15, values);
  HistogramT<int> histogram;
  histogram.addImage(*image);
  HistoThresholderT<int> thresholder;
  const int t = thresholder.compute(histogram);
  EXPECT_GE(t, int(thresholder.histogramMean));
  EXPECT_LT(t, thresholder.lastBin);
  EXPECT_GT(thresholder.maxNormalisedEntropy, 0.0f);
  EXPECT_GT(thresholder.upperMean, float(t));
  // Levels move the threshold monotonically toward the bounds.
  ImageT<uchar> out;
  int previous = -1;
  for (float level = 0.0f; level <= 10.0f; level += 1.0f) {
    binarizeDarkByLevel(*image, out, &level);
    const int n = setCount(out);
    EXPECT_GE(n, previous) << level;
    previous = n;
  }
}

TEST(SlapThresholds, CountThresholds) {
  // Darkest bin 10 holds 3 pixels: N = 0.5 gives threshold 11.
  auto image = bytes(4, 3, {10, 50, 60, 70});
  const float half = 0.5f;
  ImageT<uchar> out;
  binarizeDarkestCount(*image, out, &half);
  EXPECT_EQ(setCount(out), 3);
  EXPECT_EQ(*out.pixelAddress(0, 0), 200);
  // N equal to the pixel count (or not above 0): the destination is untouched.
  ImageT<uchar> untouched(2, 2, 9);
  for (const float n : {12.0f, 0.0f, -1.0f}) {
    binarizeDarkestCount(*image, untouched, &n);
    EXPECT_EQ(untouched.width(), 2);
    EXPECT_EQ(*untouched.data(), 9);
  }
  // Reaching N only at bin 255 gives threshold 256: every pixel is set
  // (as a byte it would have been 0 and nothing set).
  auto bright = bytes(5, 2, {100, 255});
  const float seven = 7.0f;
  binarizeDarkestCount(*bright, out, &seven);
  EXPECT_EQ(setCount(out), 10);
  // Brightest: 3 pixels at 250 with N = 2 give threshold 249.
  ImageT<float> energy(4, 3, 20.0f);
  for (int i = 0; i < 3; ++i) energy.data()[i] = 250.0f;
  energy.data()[3] = 249.5f;
  const float two = 2.0f;
  binarizeBrightestCount(energy, out, &two);
  EXPECT_EQ(setCount(out), 4);
}

TEST(SlapThresholds, BinarizeKeepsOutsideRoiAndMarksNan) {
  auto image = bytes(6, 6, {5});
  image->setRoi(1, 1, 3, 3);
  ImageT<uchar> out(6, 6, 77);
  binarizeBelow(out, *image, 6);
  EXPECT_EQ(setCount(out), 9);
  EXPECT_EQ(*out.pixelAddress(0, 0), 77);
  EXPECT_EQ(out.roiX1(), 3);
  ImageT<float> energy(3, 1, 1.0f);
  energy.data()[1] = std::nanf("");
  binarizeAtOrAbove(out, energy, 2.0f);
  EXPECT_EQ(out.data()[0], 0);
  EXPECT_EQ(out.data()[1], 200);
}

TEST(SlapThresholds, EntropyAgreesWithScipy) {
  SKIP_WITHOUT_NUMPY();
  std::mt19937 rng(77);
  std::vector<HistogramT<int>> histograms(20);
  std::vector<int> firsts;
  std::ostringstream input;
  for (auto& h : histograms) {
    const int first = int(rng() % 200);
    const unsigned spread = 1 + rng() % 255;
    for (int i = 0; i < 2000; ++i) h.add(int(rng() % spread));
    firsts.push_back(first);
    input << first;
    for (int j = 0; j < 256; ++j) input << ' ' << h.counts()[j];
    input << '\n';
  }
  const auto expected = toolkit_testing::runPython(R"(
import sys, numpy as np
from scipy.stats import entropy
for line in sys.stdin:
    v = list(map(int, line.split()))
    c = np.array(v[1:][v[0]:], dtype=float)
    print(entropy(c, base=2) if c.sum() > 0 else 0.0)
)", input.str());
  ASSERT_EQ(expected.size(), histograms.size());
  HistoThresholderT<int> thresholder;
  for (std::size_t i = 0; i < histograms.size(); ++i)
    EXPECT_NEAR(thresholder.entropy(firsts[i], histograms[i]), expected[i], 1e-5) << i;
}

}  // namespace
