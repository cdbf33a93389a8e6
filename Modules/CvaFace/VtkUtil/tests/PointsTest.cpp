// The depth-model point set: construction limits, model and background
// point counts, rings, scale and depth range. No display needed.
#include "VtkTestSupport.h"

#include "EGM/DepthImage.h"
#include "VtkUtil/Points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using vtktest::errorText;

// A width x height depth image; pixel (col, row) is valid when validA says so
// and then carries (0.5 col, 0.5 row, zA(col, row)).
kqegm::DepthImage depthImage(unsigned widthA, unsigned heightA, const std::function<bool(unsigned, unsigned)>& validA,
                             const std::function<float(unsigned, unsigned)>& zA) {
  const std::size_t n = std::size_t(widthA) * heightA;
  auto* valid = new unsigned char[n]();
  auto* x = new float[n]();
  auto* y = new float[n]();
  auto* z = new float[n]();
  for (unsigned row = 0; row < heightA; ++row)
    for (unsigned col = 0; col < widthA; ++col) {
      const std::size_t i = std::size_t(row) * widthA + col;
      if (!validA(col, row)) continue;
      valid[i] = 1;
      x[i] = 0.5f * float(col);
      y[i] = 0.5f * float(row);
      z[i] = zA(col, row);
    }
  return kqegm::DepthImage(widthA, heightA, valid, x, y, z);
}

bool all(unsigned, unsigned) { return true; }
float bowl(unsigned colA, unsigned rowA) { return 10.0f - 0.001f * float(colA * colA + rowA * rowA); }

TEST(PointsTest, ConstructionLimits) {
  const std::string tooFew = "number of points must be greater total number of edge points";
  EXPECT_EQ(errorText([] { kqvut::Points(65, 5); }).rfind(tooFew + "\nin kqvut::Points::Points", 0), 0u);
  EXPECT_EQ(errorText([] { kqvut::Points(66, 5); }), "(nothing thrown)");
  EXPECT_EQ(errorText([] { kqvut::Points(14, 1); }), "(nothing thrown)");
  EXPECT_EQ(errorText([] { kqvut::Points(13, 1); }).rfind(tooFew, 0), 0u);
  // No edge points: the ring count would divide by zero.
  EXPECT_EQ(errorText([] { kqvut::Points(7500, 0); }).rfind("points per edge must be at least 1", 0), 0u);
}

struct Layout {
  unsigned width, height, total, edge;
  unsigned modelPoints, rings, perRing;
};

TEST(PointsTest, ModelPointsAndBackgroundRings) {
  const float background = -0.25f;
  for (const Layout& c : {Layout{200, 100, 7500, 5, 7440, 3, 20}, Layout{100, 50, 7500, 5, 5000, 125, 20},
                          Layout{30, 20, 200, 3, 164, 3, 12}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    kqvut::Points points(c.total, c.edge);
    points.setPoints(depthImage(c.width, c.height, all, bowl), true, background);
    const float n = float(std::max(c.width, c.height));
    double xyz[3];
    float uv[2];
    // Model points: z from 0 (the largest depth) up, texture at pixel centres.
    double zMin = 1e9, zMax = -1e9;
    for (unsigned i = 0; i < c.modelPoints; ++i) {
      points.point(i, xyz);
      points.textureCoordinate(i, uv);
      zMin = std::min(zMin, xyz[2]), zMax = std::max(zMax, xyz[2]);
      const double col = uv[0] * n - 0.5, row = (1 - uv[1]) * n - 0.5;
      EXPECT_NEAR(col, std::round(col), 1e-3);
      EXPECT_NEAR(row, std::round(row), 1e-3);
      // The point sits at its pixel's centre, where its texture coordinate
      // is (x spacing 0.5 and scale 0.5 N).
      EXPECT_NEAR(xyz[0], uv[0], 1e-5);
      EXPECT_NEAR(xyz[1], uv[1], 1e-5);
    }
    // Every pixel placed (no sampling): the whole depth range is there.
    const double scale = 0.5 * n, range = (10.0 - bowl(c.width - 1, c.height - 1)) / scale;
    if (c.modelPoints == c.width * c.height) {
      EXPECT_NEAR(zMin, 0.0, 1e-6);
      EXPECT_NEAR(zMax, range, 1e-5);
    } else {
      EXPECT_GE(zMin, 0.0);
      EXPECT_LE(zMax, range + 1e-6);
    }
    // Background: rings of perRing points at the background depth; the
    // last on the border of the unit square, the first outside the face.
    ASSERT_EQ(c.total - c.modelPoints, c.rings * c.perRing);
    const float faceLeft = 0.5f / n, faceRight = (float(c.width) - 0.5f) / n;
    const float faceTop = 1 - 0.5f / n, faceBottom = 1 - (float(c.height) - 0.5f) / n;
    for (unsigned i = c.modelPoints; i < c.total; ++i) {
      points.point(i, xyz);
      points.textureCoordinate(i, uv);
      EXPECT_EQ(xyz[2], background);
      EXPECT_EQ(float(xyz[0]), uv[0]);
      EXPECT_EQ(float(xyz[1]), uv[1]);
      const unsigned ring = (i - c.modelPoints) / c.perRing;
      const bool border = std::fabs(uv[0]) < 1e-5 || std::fabs(uv[0] - 1) < 1e-5 || std::fabs(uv[1]) < 1e-5 ||
                          std::fabs(uv[1] - 1) < 1e-5;
      if (ring + 1 == c.rings) {
        EXPECT_TRUE(border) << i << ": " << uv[0] << ", " << uv[1];
      } else if (ring == 0) {
        const bool outside = uv[0] < faceLeft || uv[0] > faceRight || uv[1] > faceTop || uv[1] < faceBottom;
        EXPECT_TRUE(outside || border) << i << ": " << uv[0] << ", " << uv[1];
      }
    }
  }
}

TEST(PointsTest, ScaleFromOneDirectionOrNone) {
  // One column: the scale comes from the rows alone (y spacing 0.5 per row).
  kqvut::Points column(200, 3);
  column.setPoints(depthImage(40, 40, [](unsigned colA, unsigned) { return colA == 7; }, bowl), true, 0.0f);
  double first[3], second[3];
  column.point(0, first);
  column.point(1, second);
  EXPECT_NEAR(first[1] - second[1], 1.0 / 40, 1e-6);
  EXPECT_NEAR(first[0], 7.5 / 40, 1e-6);

  // One pixel: nothing changes.
  kqvut::Points single(200, 3);
  single.setPoints(depthImage(40, 40, all, bowl), true, 0.0f);
  double before[3], after[3];
  single.point(5, before);
  single.setPoints(depthImage(40, 40, [](unsigned colA, unsigned rowA) { return colA == 3 && rowA == 9; }, bowl),
                   true, 0.0f);
  single.point(5, after);
  EXPECT_EQ(std::vector<double>(before, before + 3), std::vector<double>(after, after + 3));
  // No valid pixel at all: nothing changes either.
  single.setPoints(depthImage(40, 40, [](unsigned, unsigned) { return false; }, bowl), true, 0.0f);
  single.point(5, after);
  EXPECT_EQ(std::vector<double>(before, before + 3), std::vector<double>(after, after + 3));
}

TEST(PointsTest, TextureCoordinateConversions) {
  for (auto [col, row, w, h] : {std::tuple{0, 0, 600, 400}, {599, 399, 600, 400}, {17, 250, 300, 512}}) {
    float u, v;
    kqvut::pixelToTextureCoordinates(col, row, w, h, u, v);
    const int n = std::max(w, h);
    EXPECT_FLOAT_EQ(u, (col + 0.5f) / float(n));
    EXPECT_FLOAT_EQ(v, 1 - (row + 0.5f) / float(n));
    int backCol, backRow;
    kqvut::textureCoordinatesToPixel(u, v, n, n, backCol, backRow);
    EXPECT_EQ(backCol, col);
    EXPECT_EQ(backRow, row);
  }
}

}  // namespace
