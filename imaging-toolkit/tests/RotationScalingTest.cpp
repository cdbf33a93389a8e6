// Turning and zooming byte images: the rotated resampler against
// scipy.ndimage.map_coordinates and numpy at its own walk of positions, a
// quarter turn against numpy.rot90, points against the pixels they mark,
// the sizes of the three size modes and the automatic modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ResamplingTestSupport.h"
#include "ToolkitTestSupport.h"
#include "imaging-toolkit/RotationScaling.h"

namespace {

using namespace Nuvx;
using resampling_testing::randomImage;

std::vector<float> pixelsOf(const ImageT<uchar>& imageA) { return std::vector<float>(imageA.data(), imageA.end()); }

TEST(RotationScaling, ResamplerAgreesWithScipyAndNumpy) {
  SKIP_WITHOUT_NUMPY();
  std::mt19937 rng(27205);
  const char* methods[] = {"lin", "cub", "near", "min", "med"};
  std::ostringstream input;
  std::vector<std::unique_ptr<ImageT<uchar>>> results;
  std::vector<int> modes;
  for (int k = 0; k < 50; ++k) {
    auto source = randomImage(rng, 8 + int(rng() % 30), 8 + int(rng() % 30), false);
    const int mode = 1 + k % 5;
    const float step = std::vector<float>{0.4f, 0.8f, 1.0f, 1.3f, 2.2f}[rng() % 5];
    const float angle = float(rng() % 6283) / 1000.0f;
    const float x0 = float(rng() % 4000) / 100.0f - 5.0f, y0 = float(rng() % 4000) / 100.0f - 5.0f;
    auto holder = std::make_unique<ImageT<uchar>>(5 + int(rng() % 30), 5 + int(rng() % 30));
    ImageT<uchar>& target = *holder;
    resampleRotated(source->data(), source->width(), source->height(), target.data(), target.width(), target.height(),
                    x0, y0, step, angle, mode, uchar(k));
    const float kc = float(double(step) * std::cos(double(angle))), ks = float(double(step) * std::sin(double(angle)));
    resampling_testing::writeRotatedCase(input, methods[mode - 1], x0, y0, kc, ks, k, target.width(), target.height(),
                                         pixelsOf(*source), source->width(), source->height());
    results.push_back(std::move(holder));
    modes.push_back(mode);
  }
  const auto expected = resampling_testing::runReference(input.str());
  ASSERT_EQ(expected.size(), results.size());
  resampling_testing::SamplerAgreement agreement;
  for (std::size_t k = 0; k < results.size(); ++k)
    agreement.of(methods[modes[k] - 1]).compare(*results[k], expected[k], "case " + std::to_string(k));
  agreement.expectAll("rotated resampler", 10000);
}

TEST(RotationScaling, IdentityQuarterTurnAndSizes) {
  std::mt19937 rng(2);
  auto source = randomImage(rng, 23, 17, false);
  ImageT<uchar> target;
  // Angle 0, zoom 1, centred, nearest: the source inside a 2-pixel frame of fill.
  ASSERT_EQ(rotateScaleImage(*source, target, 0.0f, 1.0f, 3, 2, 0, 0, 7), 0);
  ASSERT_EQ(target.width(), 23);
  ASSERT_EQ(target.height(), 17);
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 23; ++x) {
      const bool frame = x < 2 || x >= 21 || y < 2 || y >= 15;
      ASSERT_EQ(*target.pixelAddress(x, y), frame ? 7 : *source->pixelAddress(x, y)) << x << "," << y;
    }

  // Sizes: mode 0 the turned bounding box, modes 1 and 2 the given size or the source's.
  ASSERT_EQ(rotateScaleImage(*source, target, 0.0f, 2.0f, 1, 0, 0, 0, 0), 0);
  EXPECT_EQ(target.width(), 45);  // ceil(2 x 22) + 1
  EXPECT_EQ(target.height(), 33);
  ASSERT_EQ(rotateScaleImage(*source, target, 90.0f, 1.0f, 1, 0, 0, 0, 0), 0);
  EXPECT_EQ(target.width(), 18);  // the 17 rows become columns (the turn leaves a hair of extra width)
  EXPECT_GE(target.height(), 23);
  EXPECT_LE(target.height(), 24);
  ASSERT_EQ(rotateScaleImage(*source, target, 30.0f, 1.0f, 1, 1, 40, 12, 0), 0);
  EXPECT_EQ(target.width(), 40);
  EXPECT_EQ(target.height(), 12);
  ASSERT_EQ(rotateScaleImage(*source, target, 30.0f, 1.0f, 1, 2, 0, 0, 0), 0);
  EXPECT_EQ(target.width(), 23);

  // Another size mode returns size mode - 2 and does nothing; bad zooms make no image.
  ImageT<uchar> untouched(4, 4, uchar(3));
  EXPECT_EQ(rotateScaleImage(*source, untouched, 10.0f, 1.0f, 1, 5, 0, 0, 0), 3);
  EXPECT_EQ(rotateScaleImage(*source, untouched, 10.0f, 1.0f, 1, -1, 0, 0, 0), -3);
  // 1e4: a side above 16,384; 1e-39: a step beyond float range.
  for (float zoom : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e4f, 1e-39f})
    EXPECT_EQ(rotateScaleImage(*source, untouched, 10.0f, zoom, 1, 0, 0, 0, 0), -1) << zoom;
  EXPECT_EQ(rotateScaleImage(*source, untouched, 10.0f, 1.0f, 1, 2, 20000, 10, 0), -1);
  EXPECT_EQ(untouched.width(), 4);
  EXPECT_EQ(untouched.data()[15], 3);
}

TEST(RotationScaling, QuarterTurnIsNumpyRot90) {
  SKIP_WITHOUT_NUMPY();
  std::mt19937 rng(90);
  auto source = randomImage(rng, 21, 21, false);
  ImageT<uchar> turned;
  ASSERT_EQ(rotateScaleImage(*source, turned, 90.0f, 1.0f, 1, 2, 0, 0, 0), 0);
  std::ostringstream input;
  for (int i = 0; i < source->count(); ++i) input << int(source->data()[i]) << ' ';
  // Turning by +90 degrees (clockwise on screen, y down) is numpy's rot90 with k = -1.
  const std::vector<double> expected = toolkit_testing::runPython(
      "import sys, numpy as np\n"
      "a = np.array(sys.stdin.read().split(), dtype=int).reshape(21, 21)\n"
      "print(' '.join(str(v) for v in np.rot90(a, -1).ravel()))\n",
      input.str());
  ASSERT_EQ(expected.size(), 441u);
  int compared = 0, exact = 0;
  // Inside the valid area of the bilinear reads (2 <= trunc(position) <= 17),
  // keeping a pixel from its edge, where positions a hair below 2 truncate to 1.
  for (int y = 3; y < 17; ++y)
    for (int x = 3; x < 17; ++x) {
      const int ours = *turned.pixelAddress(x, y), theirs = int(expected[std::size_t(y * 21 + x)]);
      ASSERT_LE(std::abs(ours - theirs), 1) << x << "," << y;
      ++compared;
      exact += ours == theirs;
    }
  // The angle constant 3.1415925 leaves positions a hair off the grid; truncation may then lose one level.
  std::printf("quarter turn: %d of %d pixels exact, the rest within 1\n", exact, compared);
  EXPECT_GT(exact, compared / 2);
}

TEST(RotationScaling, PointsLandWhereThePixelsGo) {
  for (int sizeMode : {0, 1, 2})
    for (const auto& [angle, zoom] : std::vector<std::pair<float, float>>{{0.0f, 1.0f}, {30.0f, 1.0f}, {-75.0f, 1.5f}, {140.0f, 0.8f}}) {
      const int w = 41, h = 33;
      ImageT<uchar> source(w, h);
      ImageT<int> points(2, 3), moved;
      const int marks[3][2] = {{12, 10}, {20, 16}, {30, 22}};
      for (int p = 0; p < 3; ++p) {
        *source.pixelAddress(marks[p][0], marks[p][1]) = 255;
        *points.pixelAddress(0, p) = marks[p][0];
        *points.pixelAddress(1, p) = marks[p][1];
      }
      ImageT<uchar> target;
      const int outW = sizeMode == 0 ? 0 : int(w * zoom), outH = sizeMode == 0 ? 0 : int(h * zoom);
      ASSERT_EQ(rotateScaleImage(source, target, angle, zoom, 1, sizeMode, outW, outH, 0), 0);
      float matrix[9];
      transformPoints(w, h, points, moved, matrix, angle, zoom, sizeMode);
      ASSERT_EQ(moved.height(), 3);
      for (int p = 0; p < 3; ++p) {
        const int px = *moved.pixelAddress(0, p), py = *moved.pixelAddress(1, p);
        // The brightest target pixel near the point is within one pixel of it.
        int best = -1, bestX = 0, bestY = 0;
        for (int y = std::max(py - 3, 0); y <= std::min(py + 3, target.height() - 1); ++y)
          for (int x = std::max(px - 3, 0); x <= std::min(px + 3, target.width() - 1); ++x)
            if (*target.pixelAddress(x, y) > best) {
              best = *target.pixelAddress(x, y);
              bestX = x;
              bestY = y;
            }
        EXPECT_GT(best, 20) << "size mode " << sizeMode << " angle " << angle << " point " << p;
        EXPECT_LE(std::abs(bestX - px), 1) << "size mode " << sizeMode << " angle " << angle << " point " << p;
        EXPECT_LE(std::abs(bestY - py), 1) << "size mode " << sizeMode << " angle " << angle << " point " << p;
        // The matrix's translation column is the points'; its linear part R(-theta) zoom.
        EXPECT_NEAR(matrix[0] * marks[p][0] - matrix[1] * marks[p][1] + matrix[2], float(px), 1.0f);
      }
    }
  ImageT<int> points(2, 2), moved;
  points.data()[0] = 5;
  points.data()[1] = 9;
  points.data()[2] = 17;
  points.data()[3] = 3;
  float matrix[9];
  transformPoints(30, 20, points, moved, matrix, 0.0f, 1.0f, 1);
  EXPECT_TRUE(std::equal(points.data(), points.end(), moved.data()));
  EXPECT_EQ(matrix[0], 1.0f);
  EXPECT_EQ(matrix[2], 0.0f);
}

TEST(RotationScaling, AutomaticModesAndConstants) {
  std::mt19937 rng(11);
  auto source = randomImage(rng, 30, 30, false);
  ImageT<uchar> automatic, chosen;
  for (const auto& [zoom, mode] : std::vector<std::pair<float, int>>{{0.1f, 2}, {3.0f, 1}, {1.0f, 1}}) {
    ASSERT_EQ(rotateScaleImage(*source, automatic, 20.0f, zoom, 0, 2, 30, 30, 9), 0);
    ASSERT_EQ(rotateScaleImage(*source, chosen, 20.0f, zoom, mode, 2, 30, 30, 9), 0);
    EXPECT_TRUE(std::equal(automatic.data(), automatic.end(), chosen.data())) << zoom;
  }
  ImageT<uchar> constant(25, 19, uchar(133));
  for (int mode = 1; mode <= 5; ++mode)
    for (float angle : {0.0f, 17.0f, 90.0f, 200.0f})
      for (float zoom : {0.5f, 1.0f, 2.7f}) {
        ImageT<uchar> out;
        ASSERT_EQ(rotateScaleImage(constant, out, angle, zoom, mode, 0, 0, 0, 1), 0);
        for (int i = 0; i < out.count(); ++i)
          ASSERT_TRUE(out.data()[i] == 133 || out.data()[i] == 1) << "mode " << mode << " angle " << angle;
      }
  // The zoom alone through the resolution resampler; the factor is written back.
  float factor = 0.0f;
  ImageT<uchar> zoomed;
  EXPECT_TRUE(scaleUniform(&factor, *source, zoomed, 45, 60));
  EXPECT_FLOAT_EQ(factor, 1.5f);
  EXPECT_EQ(zoomed.height(), 60);
  EXPECT_FLOAT_EQ(bsplineWeight(0.0f), 2.0f / 3.0f);
}

}  // namespace
