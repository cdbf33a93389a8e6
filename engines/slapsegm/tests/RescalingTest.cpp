// Halving by block minima, nearest and bilinear rescaling (bilinear against
// scipy.ndimage.map_coordinates), size matching.
#include <gtest/gtest.h>

#include <algorithm>

#include "SlapTestSupport.h"
#include "slapsegm/Rescaling.h"

namespace {

using namespace slap_testing;
using Nuvx::Coord3D;

TEST(SlapRescaling, PyramidReduceTakesBlockMinima) {
  std::mt19937 rng(3);
  ImageT<uchar> source(10, 7);
  for (int i = 0; i < source.count(); ++i) source.data()[i] = uchar(rng());
  // Reference: two levels of 2 x 2 minima (odd sides drop their last row or column).
  auto halve = [](const std::vector<std::vector<int>>& aA) {
    std::vector<std::vector<int>> out(aA.size() / 2, std::vector<int>(aA[0].size() / 2));
    for (std::size_t y = 0; y < out.size(); ++y)
      for (std::size_t x = 0; x < out[0].size(); ++x)
        out[y][x] = std::min({aA[2 * y][2 * x], aA[2 * y][2 * x + 1], aA[2 * y + 1][2 * x], aA[2 * y + 1][2 * x + 1]});
    return out;
  };
  std::vector<std::vector<int>> level(7, std::vector<int>(10));
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 10; ++x) level[std::size_t(y)][std::size_t(x)] = *source.pixelAddress(x, y);
  const auto one = halve(level), two = halve(one);
  ImageT<uchar> out;
  for (const int n : {2, 5}) {  // 5 is more than L = 2
    pyramidReduce(n, source, out);
    ASSERT_EQ(out.width(), 2);
    ASSERT_EQ(out.height(), 1);
    EXPECT_EQ(*out.pixelAddress(0, 0), two[0][0]);
    EXPECT_EQ(*out.pixelAddress(1, 0), two[0][1]);
  }
  pyramidReduce(0, source, out);  // n <= 0: one halving
  ASSERT_EQ(out.width(), 5);
  ASSERT_EQ(out.height(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(*out.pixelAddress(x, y), one[std::size_t(y)][std::size_t(x)]);
  // One pixel wide: no halving possible, empty destination.
  ImageT<uchar> thin(1, 9, 4);
  for (const int n : {-1, 0, 1, 3}) {
    ImageT<uchar> dest(3, 3, 1);
    pyramidReduce(n, thin, dest);
    EXPECT_EQ(dest.count(), 0) << n;
  }
  ImageT<uchar> empty, dest(2, 2, 1);
  pyramidReduce(1, empty, dest);
  EXPECT_EQ(dest.count(), 0);
}

TEST(SlapRescaling, NearestIsExact) {
  ImageT<float> source(70, 64);
  for (int i = 0; i < source.count(); ++i) source.data()[i] = float(i);
  source.setRoi(5, 2, 64, 61);  // 60 x 60
  ImageT<float> out;
  const float sixth = 1.0f / 6.0f;
  rescaleNearest(out, source, Coord3D<float>(sixth, sixth, 0.0f));
  ASSERT_EQ(out.width(), 10);
  ASSERT_EQ(out.height(), 10);
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j) EXPECT_EQ(*out.pixelAddress(j, i), *source.pixelAddress(5 + 6 * j, 2 + 6 * i));
  // Enlarging repeats pixels; positions past the ROI read its replicated edge.
  ImageT<float> small(2, 2);
  for (int i = 0; i < 4; ++i) small.data()[i] = float(i);
  rescaleNearest(out, small, Coord3D<float>(2.0f, 1.5f, 0.0f));
  ASSERT_EQ(out.width(), 4);
  ASSERT_EQ(out.height(), 3);
  EXPECT_EQ(*out.pixelAddress(1, 0), 0.0f);
  EXPECT_EQ(*out.pixelAddress(2, 2), 3.0f);
  // A factor not above 0: empty destination.
  rescaleNearest(out, small, Coord3D<float>(0.0f, 1.0f, 0.0f));
  EXPECT_EQ(out.count(), 0);
}

TEST(SlapRescaling, BilinearAgreesWithMapCoordinates) {
  SKIP_WITHOUT_NUMPY();
  std::mt19937 rng(11);
  struct Case {
    std::unique_ptr<ImageT<float>> source;
    Coord3D<float> factors;
  };
  std::vector<Case> cases;
  std::ostringstream input;
  for (int round = 0; round < 12; ++round) {
    const int w = 2 + int(rng() % 60), h = 2 + int(rng() % 60);
    auto source = std::make_unique<ImageT<float>>(w, h);
    for (int i = 0; i < source->count(); ++i) source->data()[i] = float(rng() % 25600) / 100.0f;
    const Coord3D<float> factors(0.2f + float(rng() % 300) / 100.0f, 0.2f + float(rng() % 300) / 100.0f, 0.0f);
    input << factors.x << ' ' << factors.y << ' ' << w << ' ' << h << " |";
    for (int i = 0; i < source->count(); ++i) input << ' ' << source->data()[i];
    input << '\n';
    cases.push_back({std::move(source), factors});
  }
  const auto expected = toolkit_testing::runPython(R"(
import sys, numpy as np
from scipy import ndimage
for line in sys.stdin:
    head, pixels = line.split('|')
    sx, sy, w, h = head.split(); sx = np.float32(sx); sy = np.float32(sy); w = int(w); h = int(h)
    a = np.array(pixels.split(), dtype=np.float64).reshape(h, w)
    ow, oh = int(np.float64(sx) * w), int(np.float64(sy) * h)
    ys, xs = np.mgrid[0:oh, 0:ow]
    xs = xs.astype(np.float32) * (np.float32(1) / sx); ys = ys.astype(np.float32) * (np.float32(1) / sy)
    v = ndimage.map_coordinates(a, [ys.astype(np.float64), xs.astype(np.float64)], order=1, mode='nearest')
    print(ow, oh, ' '.join('%d' % int(t) for t in v.ravel()))
)", input.str());
  std::size_t at = 0;
  int worst = 0;
  for (Case& c : cases) {
    ImageT<uchar> out;
    rescaleBilinear(out, *c.source, c.factors);
    ASSERT_EQ(out.width(), int(expected.at(at++)));
    ASSERT_EQ(out.height(), int(expected.at(at++)));
    for (int i = 0; i < out.count(); ++i) worst = std::max(worst, std::abs(int(out.data()[i]) - int(expected.at(at++))));
  }
  EXPECT_LE(worst, 1);
}

TEST(SlapRescaling, BilinearEdgeCases) {
  // Factors (1, 1) reproduce the values; 256.0 stores 0 (low eight bits).
  ImageT<float> source(16, 16);
  for (int i = 0; i < 256; ++i) source.data()[i] = float(i);
  source.data()[5] = 256.0f;
  ImageT<uchar> out;
  Coord3D<float> factors(1.0f, 1.0f, 0.0f);
  rescaleBilinear(out, source, factors);
  ASSERT_EQ(out.count(), 256);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(out.data()[i], i == 5 ? 0 : i);
  // A factor not above 0 becomes size / side (here 0) and the destination is empty.
  Coord3D<float> bad(-1.0f, 1.0f, 0.0f);
  rescaleBilinear(out, source, bad);
  EXPECT_EQ(out.count(), 0);
  EXPECT_EQ(bad.x, 0.0f);
}

TEST(SlapRescaling, MatchSize) {
  ImageT<uchar> image(3, 2, 9), same(3, 2), other(4, 2);
  image.matchSize(same);
  EXPECT_EQ(*image.data(), 9);
  image.matchSize(other);
  EXPECT_EQ(image.width(), 4);
  for (int i = 0; i < image.count(); ++i) EXPECT_EQ(image.data()[i], 0);
}

}  // namespace
