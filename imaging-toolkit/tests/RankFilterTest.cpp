// Rank, median and local-contrast filters: told cases, and scipy.ndimage
// (generic_filter counts, rank_filter / median_filter) on seeded random
// images and ROI rectangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "ToolkitTestSupport.h"
#include "imaging-toolkit/ImageT.h"
#include "imaging-toolkit/RankFilters.h"

namespace {

using namespace Nuvx;

// Per case "w h x0 y0 x1 y1 n | pixels": prints the 8-bit ranks, the float
// ranks (fill -1) and the medians (pixels never written: 0).
const char* const rankReferenceC = R"(
import sys
import numpy as np
from scipy import ndimage

def shift(n2):
    if n2 < 256:
        q, s = int(256.0 / n2), -1
        while q > 0:
            q >>= 1; s += 1
        return s
    q, s = int(n2 * 0.00390625), -1
    while q > 0:
        q >>= 1; s += 1
    return -s

for line in sys.stdin:
    head, pixels = line.split("|")
    w, h, x0, y0, x1, y1, n = (int(v) for v in head.split())
    img = np.array([int(v) for v in pixels.split()], dtype=np.int64).reshape(h, w)
    x0, y0, x1, y1 = max(x0, 0), max(y0, 0), min(x1, w - 1), min(y1, h - 1)
    c = n // 2
    ranks = np.zeros((h, w))
    rankf = np.full((h, w), -1.0)
    median = np.zeros((h, w))
    if x1 - x0 + 1 >= n and y1 - y0 + 1 >= n:
        block = img[y0:y1 + 1, x0:x1 + 1]
        count = ndimage.generic_filter(block, lambda v: np.sum(v <= v[c * n + c]), size=n, mode="constant")
        s = shift(n * n)
        r = (count - 1) << s if s > 0 else (count - 1) >> -s
        sy, sx = slice(c, y1 - y0 - n + 1 + c + 1), slice(c, x1 - x0 - n + 1 + c + 1)
        ranks[y0 + c:y1 - n + 1 + c + 1, x0 + c:x1 - n + 1 + c + 1] = np.minimum(r[sy, sx], 255)
        rankf[y0 + c:y1 - n + 1 + c + 1, x0 + c:x1 - n + 1 + c + 1] = r[sy, sx]
    if x1 - x0 + 1 >= 2 * c + 1 and y1 - y0 + 1 >= 2 * c + 1 and x1 >= x0 and y1 >= y0:
        if n % 2:
            med = ndimage.median_filter(img, size=n, mode="constant")
        else:
            med = ndimage.rank_filter(img, rank=(n * n - 1) // 2, size=n, mode="constant")
        ok = np.zeros((h, w), dtype=bool)
        ok[y0 + c:y1 - c + 1, x0 + c:x1 - c + 1] = True
        ok[:, max(w - n + c + 1, 0):] = False
        ok[max(h - n + c + 1, 0):, :] = False
        median[ok] = med[ok]
    for a in (ranks, rankf, median):
        print(" ".join("%d" % v for v in a.ravel()))
)";

TEST(RankFilters, AgreeWithScipy) {
  SKIP_WITHOUT_NUMPY();
  std::mt19937 random(224);
  auto pick = [&](int loA, int hiA) { return std::uniform_int_distribution<int>(loA, hiA)(random); };
  std::string input;
  std::vector<std::vector<double>> ours;
  for (int round = 0; round < 40; ++round) {
    const bool large = round % 10 == 0;  // whole 20 x 20, two levels: ranks above 255
    const int levels = large ? 2 : pick(2, 256);
    const int w = large ? 20 : pick(1, 14), h = large ? 20 : pick(1, 14);
    const int n = large ? pick(16, 18) : pick(1, 6);
    ImageT<uchar> source(w, h);
    for (int i = 0; i < w * h; ++i) source.data()[i] = uchar(pick(0, levels - 1));
    if (!large && pick(0, 2) != 0) source.setRoiCornersUnclamped(pick(-2, w), pick(-2, h), pick(-1, w + 1), pick(-1, h + 1));
    if (pick(0, 3) == 0) source.clearRoiFlag();
    input += std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(source.roiX0()) + " " +
             std::to_string(source.roiY0()) + " " + std::to_string(source.roiX1()) + " " + std::to_string(source.roiY1()) +
             " " + std::to_string(n) + " |";
    for (int i = 0; i < w * h; ++i) input += " " + std::to_string(source.data()[i]);
    input += "\n";
    ImageT<uchar> ranks, median;
    ImageT<float> rankF;
    rankFilter8(source, ranks, n);
    rankFilterF(source, rankF, n, -1.0f);
    medianFilter8(source, median, n);
    EXPECT_EQ(ranks.roiX1(), source.roiX1());
    EXPECT_TRUE(median.roiActive() && median.roiIsWhole());
    ours.emplace_back(ranks.data(), ranks.end());
    ours.emplace_back(rankF.data(), rankF.end());
    ours.emplace_back(median.data(), median.end());
  }
  const std::vector<double> expected = toolkit_testing::runPython(rankReferenceC, input);
  std::size_t at = 0;
  for (std::size_t k = 0; k < ours.size(); ++k) {
    ASSERT_LE(at + ours[k].size(), expected.size());
    for (std::size_t i = 0; i < ours[k].size(); ++i)
      ASSERT_EQ(ours[k][i], expected[at + i]) << "case " << k / 3 << " output " << k % 3 << " pixel " << i;
    at += ours[k].size();
  }
  EXPECT_EQ(at, expected.size());
}

TEST(RankFilters, ToldCases) {
  ImageT<uchar> constant(20, 20, uchar(9)), out;
  for (const auto& [n, top] : std::vector<std::pair<int, int>>{{3, 128}, {5, 192}, {16, 255}, {20, 255}}) {
    rankFilter8(constant, out, n);
    EXPECT_EQ(*out.pixelAddress(n / 2, n / 2), top) << n << ": clamped, not wrapped, above 16 x 16";
    EXPECT_EQ(*out.pixelAddress(0, 0), n == 1 ? top : 0);
  }
  ImageT<float> ranks;
  constant.setRoi(2, 2, 4, 8);
  rankFilter8(constant, out, 4);
  rankFilterF(constant, ranks, 4, 7.5f);
  EXPECT_EQ(std::count(out.data(), out.end(), uchar(0)), 400) << "a region narrower than n";
  EXPECT_EQ(std::count(ranks.data(), ranks.end(), 7.5f), 400);
  rankFilter8(constant, out, 0);
  EXPECT_EQ(std::count(out.data(), out.end(), uchar(0)), 400);

  ImageT<uchar> image(6, 5);
  for (int i = 0; i < 30; ++i) image.data()[i] = uchar(i * 37 % 251);
  medianFilter8(image, out, 1);
  EXPECT_TRUE(std::equal(image.data(), image.end(), out.data())) << "n = 1 copies the region";

  // One standard deviation above the mean: 191; no variance: 127.
  ImageT<uchar> pair(2, 1);
  pair.data()[0] = 10;
  pair.data()[1] = 30;
  normaliseLocalContrast(pair, out, 3);
  EXPECT_EQ(out.data()[1], 191);
  EXPECT_EQ(out.data()[0], 63);
  ImageT<uchar> flat(4, 4, uchar(200));
  flat.setRoi(1, 1, 2, 2);
  normaliseLocalContrast(flat, out, 3);
  EXPECT_EQ(*out.pixelAddress(1, 1), 127);
  EXPECT_EQ(*out.pixelAddress(0, 0), 0) << "outside the ROI";
}

}  // namespace
