// The slap engine's scaler: caller-chosen methods, the nearest ROI resize,
// rotation, and the scale-or-rotate wrapper's buffer handling; bilinear
// against scipy.ndimage.map_coordinates.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "SlapTestSupport.h"
#include "slapsegm/SlapScaler.h"

namespace {

using namespace slap_testing;
using Nuvx::Coord2D;
using Nuvx::Coord3D;
using namespace Nuvx::Slap;

std::unique_ptr<ImageT<uchar>> randomImage(int wA, int hA, unsigned seedA) {
  auto image = std::make_unique<ImageT<uchar>>(wA, hA);
  std::mt19937 rng(seedA);
  for (int i = 0; i < image->count(); ++i) image->data()[i] = uchar(rng());
  return image;
}

TEST(SlapScaler, BlockMethodsAndNearest) {
  auto owner = randomImage(40, 24, 1);
  ImageT<uchar>& source = *owner;
  ImageT<uchar> out;
  Coord3D<float> quarter(0.25f, 0.25f, 0.25f);
  ScaleImage(0, source, out, 0, quarter, 4);
  ASSERT_EQ(out.width(), 10);
  ASSERT_EQ(out.height(), 6);
  auto p = [&](int xA, int yA) { return *source.pixelAddress(xA, yA); };
  for (int j = 0; j < 6; ++j)
    for (int k = 0; k < 10; ++k) {
      const int x = 4 * k, y = 4 * j;
      const uchar four[4] = {p(x, y), p(x + 1, y), p(x, y + 1), p(x + 1, y + 1)};
      EXPECT_EQ(*out.pixelAddress(k, j), *std::min_element(four, four + 4));
      Coord3D<float> q = quarter;
      ImageT<uchar> maxima, medians;
      if (j == 0 && k == 0) {
        ScaleImage(0, source, maxima, 0, q, 7);
        ScaleImage(0, source, medians, 0, q, 5);
      }
      if (maxima.count() > 0) {
        EXPECT_EQ(*maxima.pixelAddress(0, 0), *std::max_element(four, four + 4));
        uchar sorted[4] = {four[0], four[1], four[2], four[3]};
        std::sort(sorted, sorted + 4);
        EXPECT_EQ(*medians.pixelAddress(0, 0), sorted[1]);  // the lower median of four
      }
    }
  // Nearest doubles every pixel.
  Coord3D<float> two(2.0f, 2.0f, 2.0f);
  ScaleImage(0, source, out, 0, two, 3);
  ASSERT_EQ(out.width(), 80);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 80; ++x) ASSERT_EQ(*out.pixelAddress(x, y), p(x / 2, y / 2));
  ImageT<uchar> resized;
  source.setRoi(3, 2, 12, 9);
  ResizeRoiNearest(resized, source, Coord2D<float>(2.0f, 2.0f));
  ASSERT_EQ(resized.width(), 20);
  ASSERT_EQ(resized.height(), 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(*resized.pixelAddress(x, y), p(3 + x / 2, 2 + y / 2));
  // Given output size; scale not positive replaced by size ratio.
  source.resetRoi();
  Coord3D<float> none(0.0f, 0.0f, 0.0f);
  ScaleImage(12, source, out, 20, none, 1);
  EXPECT_EQ(out.width(), 20);
  EXPECT_FLOAT_EQ(none.x, 0.5f);
  EXPECT_FLOAT_EQ(none.y, 0.5f);
  // Unknown method: output left as created (zero).
  Coord3D<float> one(1.0f, 1.0f, 1.0f);
  ScaleImage(0, source, out, 0, one, 6);
  EXPECT_EQ(*std::max_element(out.data(), out.data() + out.count()), 0);
  // Output sides beyond 16,384 are refused.
  Coord3D<float> huge(1000.0f, 1000.0f, 1.0f);
  ScaleImage(0, source, out, 0, huge, 1);
  EXPECT_EQ(out.count(), 0);
}

TEST(SlapScaler, BilinearAgreesWithMapCoordinates) {
  SKIP_WITHOUT_NUMPY();
  std::mt19937 rng(7);
  std::ostringstream input;
  std::vector<std::unique_ptr<ImageT<uchar>>> sources;
  std::vector<float> scales;
  for (int round = 0; round < 8; ++round) {
    const int w = 20 + int(rng() % 60), h = 20 + int(rng() % 60);
    sources.push_back(randomImage(w, h, unsigned(round + 20)));
    scales.push_back(round == 0 ? 0.5f : 0.3f + float(rng() % 200) / 100.0f);  // 0.5: 1000 -> 500 ppi
    input << scales.back() << ' ' << w << ' ' << h << " |";
    for (int i = 0; i < sources.back()->count(); ++i) input << ' ' << int(sources.back()->data()[i]);
    input << '\n';
  }
  const auto expected = toolkit_testing::runPython(R"(
import sys, numpy as np
from scipy.ndimage import map_coordinates
for line in sys.stdin:
    head, pixels = line.split('|')
    s, w, h = head.split(); s = np.float32(s); w = int(w); h = int(h)
    img = np.array(pixels.split(), dtype=np.float64).reshape(h, w)
    ow, oh = int(np.float32(w) * s), int(np.float32(h) * s)
    r = np.float32(1) / s
    ys, xs = np.meshgrid(np.arange(oh, dtype=np.float32) * r, np.arange(ow, dtype=np.float32) * r, indexing='ij')
    out = map_coordinates(img, [ys.astype(np.float64), xs.astype(np.float64)], order=1, mode='nearest')
    print(ow, oh, ' '.join(str(int(v)) for v in out.ravel()))
)", input.str());
  std::size_t at = 0;
  for (std::size_t k = 0; k < sources.size(); ++k) {
    std::uint8_t* buffer = nullptr;
    int bw = 0, bh = 0;
    ASSERT_EQ(ScaleRotateImage(sources[k]->height(), sources[k]->width(), sources[k]->data(), &buffer, &bw, &bh, 0.00005f,
                               scales[k], 1, 0, 0),
              1);
    ASSERT_EQ(bw, int(expected[at]));
    ASSERT_EQ(bh, int(expected[at + 1]));
    at += 2;
    for (int i = 0; i < bw * bh; ++i) ASSERT_NEAR(buffer[i], expected[at + std::size_t(i)], 1.0) << k << " pixel " << i;
    at += std::size_t(bw) * std::size_t(bh);
    delete[] buffer;
  }
}

TEST(SlapScaler, WrapperBuffersAndRotation) {
  auto owner = randomImage(31, 21, 3);
  ImageT<uchar>& source = *owner;
  // A caller buffer large enough is written in place.
  std::uint8_t* buffer = new std::uint8_t[31 * 21];
  std::uint8_t* const original = buffer;
  int bw = 31, bh = 21;
  ASSERT_EQ(ScaleRotateImage(21, 31, source.data(), &buffer, &bw, &bh, 0.0f, 1.0f, 3, 0, 0), 1);
  EXPECT_EQ(buffer, original);
  EXPECT_TRUE(std::equal(buffer, buffer + 31 * 21, source.data()));
  // Too small: replaced.
  bw = 5;
  bh = 5;
  ASSERT_EQ(ScaleRotateImage(21, 31, source.data(), &buffer, &bw, &bh, 0.0f, 2.0f, 3, 0, 0), 1);
  EXPECT_EQ(bw, 62);
  EXPECT_EQ(bh, 42);
  // Half a turn about the centre of an odd-sized image reverses it.
  ASSERT_EQ(ScaleRotateImage(21, 31, source.data(), &buffer, &bw, &bh, 180.0f, 1.0f, 1, 0, 0), 1);
  ASSERT_EQ(bw, 31);
  ASSERT_EQ(bh, 21);
  int far = 0;
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 31; ++x) far += std::abs(buffer[y * 31 + x] - *source.pixelAddress(30 - x, 20 - y)) > 1;
  EXPECT_EQ(far, 0);
  delete[] buffer;
  EXPECT_EQ(ScaleRotateImage(21, 31, nullptr, &buffer, &bw, &bh, 0.0f, 1.0f, 1, 0, 0), 0);
}

}  // namespace
