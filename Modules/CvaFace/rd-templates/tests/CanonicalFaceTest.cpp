#include "rd/BCanonicalFace.h"

#include "TextCatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

using namespace RD;

namespace {

// A black source with a 3 x 3 white dot on each eye.
BImage<uchar> twoDots(int w, int h, const BFaceLocation& face) {
  BImage<uchar> image(w, h);
  image.fill(0);
  for (const BPoint& eye : {face.left, face.right})
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int x = eye.x + dx, y = eye.y + dy;
        if (x >= 0 && y >= 0 && x < w && y < h) image.set(x, y, 255);
      }
  return image;
}

// Centroid of the pixels above half the local maximum within `radius` of (cx, cy).
BPointF blobCentre(const BImage<float>& image, int cx, int cy, int radius) {
  float peak = 0;
  for (int y = std::max(0, cy - radius); y <= std::min(image.height() - 1, cy + radius); ++y)
    for (int x = std::max(0, cx - radius); x <= std::min(image.width() - 1, cx + radius); ++x)
      peak = std::max(peak, image.at(x, y));
  double sum = 0, sx = 0, sy = 0;
  for (int y = std::max(0, cy - radius); y <= std::min(image.height() - 1, cy + radius); ++y)
    for (int x = std::max(0, cx - radius); x <= std::min(image.width() - 1, cx + radius); ++x)
      if (image.at(x, y) > peak / 2) {
        sum += image.at(x, y);
        sx += x * image.at(x, y);
        sy += y * image.at(x, y);
      }
  if (sum == 0) return {-100, -100};
  return {static_cast<float>(sx / sum), static_cast<float>(sy / sum)};
}

}  // namespace

TEST(CanonicalFaceTest, FaceLocation) {
  const BFaceLocation level{{10, 20}, {13, 20}};
  EXPECT_EQ(level.eyeDistance(), 3.0f);
  EXPECT_EQ(level.rollAngle(), 0.0f);
  const BFaceLocation tilted{{0, 0}, {10, 10}};
  EXPECT_FLOAT_EQ(tilted.rollAngle(), static_cast<float>(M_PI / 4));
  EXPECT_GT(tilted.rollAngle(), 0.0f);

  // Midpoint by truncating division; scaling about it truncates per coordinate.
  BFaceLocation face{{-3, 10}, {8, 13}};
  EXPECT_TRUE(face.midpoint() == BPoint(2, 11));
  face.scale(1.5f);
  EXPECT_TRUE(face.left == BPoint(2 - 7, 11 - 1));   // (-5, -1) * 1.5 = (-7.5, -1.5)
  EXPECT_TRUE(face.right == BPoint(2 + 9, 11 + 3));  // (6, 2) * 1.5
  std::ostringstream text;
  text << face;
  EXPECT_EQ(text.str(), "-5,10 11,14");
}

TEST(CanonicalFaceTest, EyesLandOnTheirTargetPositions) {
  const int outW = 96, outH = 96, e0 = 40, row = 40;
  const int m = (outW - e0) / 2;
  const int srcW = 400, srcH = 300;
  struct Case {
    int lx, ly;
  };
  // Centre, then near each border (the face region is clipped there). A
  // negative x puts the right eye near the right border: 4 pixels plus two
  // target pixels, which the truncated width of the shrunk region may drop.
  const Case placements[] = {{150, 150}, {4, 150}, {150, 3}, {150, 296}, {-1, 150}};
  for (float degrees : {-20.0f, 0.0f, 20.0f})
    for (float scale : {0.5f, 1.0f, 2.0f, 3.0f})
      for (Case place : placements) {
        const double a = degrees * M_PI / 180.0, d = scale * e0;
        const int dx = static_cast<int>(std::lround(d * std::cos(a)));
        if (place.lx < 0) place.lx = srcW - 4 - static_cast<int>(2 * std::ceil(scale)) - dx;
        BFaceLocation face{{place.lx, place.ly}, {place.lx + dx, place.ly + static_cast<int>(std::lround(d * std::sin(a)))}};
        if (face.right.x >= srcW - 2 || face.right.y >= srcH - 2 || face.right.y < 2) {
          // Keep both eyes inside: mirror the pair about the left eye's row.
          face.right.y = place.ly - (face.right.y - place.ly);
        }
        if (face.right.y >= srcH - 2 || face.right.y < 2) continue;
        const BImage<uchar> source = twoDots(srcW, srcH, face);
        BImage<float> out(outW, outH);
        makeCanonicalImageFast(source, out, e0, row, face);
        const float expectedDistance = static_cast<float>(outW - 2 * m);
        const BPointF left = blobCentre(out, m, row, 6);
        const BPointF right = blobCentre(out, m + static_cast<int>(expectedDistance), row, 6);
        const std::string what = "angle " + std::to_string(degrees) + " scale " + std::to_string(scale) + " at " +
                                 std::to_string(place.lx) + "," + std::to_string(place.ly);
        EXPECT_NEAR(left.x(), m, 1.0) << what;
        EXPECT_NEAR(left.y(), row, 1.0) << what;
        EXPECT_NEAR(right.x(), m + expectedDistance, 1.0) << what;
        EXPECT_NEAR(right.y(), row, 1.0) << what;
      }
}

TEST(CanonicalFaceTest, AreaWeightsAndShrink) {
  std::vector<float> weights;
  std::vector<int> counts;
  areaWeights(weights, counts, 9, 4, 2.0f, 0.0f);
  EXPECT_EQ(weights, (std::vector<float>{0, 1, 1, 1, 1}));
  EXPECT_EQ(counts, (std::vector<int>{0, 1, 1, 1}));
  // 2 x 2 block sums divided by 4 (each output shares its last sample whole).
  std::vector<unsigned char> src(9 * 9);
  for (int i = 0; i < 81; ++i) src[i] = static_cast<unsigned char>(i);
  std::vector<float> out(4 * 4, -1.0f);
  shrinkRegion(src.data(), 9, 9, out.data(), 4, 4, 2.0f, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(out[0], (0 + 1 + 9 + 10) / 4.0f);
  EXPECT_FLOAT_EQ(out[1], (0 * 1 + 2 + 3 + 0 * 10 + 11 + 12) / 4.0f);
  // Samples the weights do not reach stay 0.
  std::vector<float> shortOut(4 * 4, -1.0f);
  shrinkRegion(src.data(), 3, 27, shortOut.data(), 4, 4, 2.0f, 0.0f, 0.0f);
  for (int y = 0; y < 4; ++y) EXPECT_EQ(shortOut[3 + 4 * y], 0.0f);
}

TEST(CanonicalFaceTest, MarginsAndFailures) {
  const BFaceLocation face{{100, 100}, {140, 100}};
  const BImage<uchar> source = twoDots(300, 300, face);
  BImage<float> out(96, 96);
  out.fill(7.0f);
  EXPECT_EQ(thrownText([&] { makeCanonicalImageFast(source, out, 100, 40, face); }),
            "Wrong dimensions in makeCanonicalImage()\n");
  EXPECT_EQ(thrownText([&] { makeCanonicalImageFast(source, out, 40, 97, face); }),
            "Wrong dimensions in makeCanonicalImage()\n");
  EXPECT_EQ(thrownText([&] { makeCanonicalImageFast(source, out, 40, 40, BFaceLocation{{5, 5}, {7, 7}}); }),
            "Eye dist to small in makeCanonicalImage()\n");
  EXPECT_EQ(out.at(0, 0), 7.0f);
  EXPECT_EQ(thrownText([&] { makeCanonicalImageFast(source, out, 40, 40, BFaceLocation{{5, 5}, {8, 5}}); }), "");
  // Far outside the source: nothing of the region remains.
  EXPECT_EQ(thrownText([&] { makeCanonicalImageFast(source, out, 40, 40, BFaceLocation{{2000, 2000}, {2080, 2000}}); }),
            "Invalid eye positions  for makeCanonicalImage()\n");
  // A 600 x 600 target at scale 2 needs a 600 x 600 intermediate: more than the buffer's 250 000 floats.
  std::vector<float> buffer(250000);
  BImage<float> large(600, 600);
  const BImage<uchar> big(2000, 2000);
  testing::internal::CaptureStderr();
  const std::string text = thrownText([&] {
    makeCanonicalImageFast(big, large, 500, 100, BFaceLocation{{500, 600}, {1500, 600}}, buffer.data());
  });
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(text, "Not enough memory in makeCanonicalImageFast \n");
  EXPECT_EQ(printed.substr(printed.size() - 2), "\n ");
  EXPECT_NE(printed.find(" 250000 "), std::string::npos);

  BImage<uchar> bytes(96, 96);
  makeCanonicalImageFast(source, bytes, 40, 40, face);
  EXPECT_GT(bytes.at(28, 40), 100);
  EXPECT_EQ(bytes.at(5, 5), 0);
}

TEST(CanonicalFaceTest, DirectSamplingPutsTheLeftEyeOnTarget) {
  const BFaceLocation face{{120, 100}, {200, 100}};
  const BImage<uchar> source = twoDots(300, 300, face);
  BImage<float> out(96, 96);
  makeCanonicalImage(source.data(), 300, 300, out.data(), 96, 96, BPoint(28, 40), 40.0f, face);
  const BPointF left = blobCentre(out, 28, 40, 6);
  EXPECT_NEAR(left.x(), 28, 1.5);
  EXPECT_NEAR(left.y(), 40, 1.5);
  EXPECT_EQ(thrownText([&] {
              makeCanonicalImage(source.data(), 300, 300, out.data(), 96, 96, BPoint(28, 40), 40.0f,
                                 BFaceLocation{{0, 0}, {2, 2}});
            }),
            "Eye dist to small in makeCanonicalImage()\n");
}

TEST(CanonicalFaceTest, ColourSamplingKeepsChannelsAndEyePositions) {
  for (const BFaceLocation face : {BFaceLocation{{120, 100}, {200, 100}}, BFaceLocation{{110, 90}, {185, 120}}}) {
    const BImage<uchar> grey = twoDots(300, 300, face);
    // Red dots: channel 0 carries them, the others stay dark.
    std::vector<unsigned char> colour(3 * 300 * 300, 0);
    for (int i = 0; i < grey.count(); ++i) colour[3 * i] = grey.data()[i];
    std::vector<float> out(3 * 96 * 96, -1.0f);
    makeCanonicalColorImage(colour.data(), 300, 300, out.data(), 96, 96, BPoint(28, 40), 40.0f, face);
    BImage<float> red(96, 96), others(96, 96);
    for (int i = 0; i < 96 * 96; ++i) {
      red.data()[i] = out[3 * i];
      others.data()[i] = std::max(out[3 * i + 1], out[3 * i + 2]);
    }
    const BPointF left = blobCentre(red, 28, 40, 6), right = blobCentre(red, 68, 40, 6);
    EXPECT_NEAR(left.x(), 28, 1.5);
    EXPECT_NEAR(left.y(), 40, 1.5);
    EXPECT_NEAR(right.x(), 68, 1.5);
    EXPECT_NEAR(right.y(), 40, 1.5);
    float lo, hi;
    minMaxFloat(others.data(), others.count(), &lo, &hi);
    EXPECT_EQ(hi, 0.0f);
  }
  std::vector<unsigned char> colour(3 * 10 * 10, 0);
  std::vector<float> out(3 * 4 * 4);
  EXPECT_EQ(thrownText([&] {
              makeCanonicalColorImage(colour.data(), 10, 10, out.data(), 4, 4, BPoint(1, 1), 2.0f,
                                      BFaceLocation{{0, 0}, {2, 2}});
            }),
            "Eye dist to small in makeCanonicalImage()\n");
}

TEST(CanonicalFaceTest, FloatImagesShrinkByTheSmallerFactor) {
  // 2 x 2 block means of an 8 x 8 ramp.
  std::vector<float> src(8 * 8);
  for (int i = 0; i < 64; ++i) src[i] = static_cast<float>(i);
  std::vector<float> out(4 * 4, -1.0f);
  shrinkFloatImage(src.data(), 8, 8, out.data(), 4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const int i = 2 * x + 16 * y;
      EXPECT_FLOAT_EQ(out[x + 4 * y], (src[i] + src[i + 1] + src[i + 8] + src[i + 9]) / 4) << x << "," << y;
    }
  // Factor min(9 / 6, 12 / 6) = 1.5 keeps a constant image constant.
  std::vector<float> flat(12 * 9, 7.0f), small(6 * 6, -1.0f);
  shrinkFloatImage(flat.data(), 12, 9, small.data(), 6, 6);
  for (int i = 0; i < 5 * 6; ++i) {
    if (i % 6 < 5) {
      EXPECT_NEAR(small[i], 7.0f, 1e-5) << i;
    }
  }
  // Enlarging does nothing.
  std::vector<float> big(16 * 16, -1.0f);
  shrinkFloatImage(src.data(), 8, 8, big.data(), 16, 16);
  EXPECT_EQ(big[0], -1.0f);
}
