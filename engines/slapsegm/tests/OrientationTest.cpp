#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "SlapTestSupport.h"
#include "imaging-toolkit/GaussianFilters.h"
#include "imaging-toolkit/SingularPoint.h"
#include "slapsegm/OrientationField.h"

namespace {

using namespace slap_testing;

constexpr float quarterTurn = 1.5707963f;
constexpr double pi = 3.14159265358979;

// Stripes of period 10: along x (vertical ridges) or along y.
void stripes(bool verticalA, ImageT<uchar>& image) {
  image.create(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      *image.pixelAddress(x, y) = uchar(128 + 100 * std::sin(2 * pi * (verticalA ? x : y) / 10.0));
}

// Angle distance on the half circle.
double halfTurnDistance(double aA, double bA) {
  const double d = std::fabs(aA - bA);
  return std::min(d, pi - d);
}

TEST(SlapOrientation, FlatAndStripedBlocks) {
  ImageT<float> gx(16, 16), gy(16, 16), strength, angle, coherence;
  Nuvx::blockOrientationGrid(gx, gy, strength, angle, coherence, 4);
  ASSERT_EQ(angle.width(), 4);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(strength.data()[i], 0.0f);
    EXPECT_EQ(angle.data()[i], quarterTurn);
    EXPECT_EQ(coherence.data()[i], 0.0f);
  }
  gx.fill(2.0f);  // gradient along x only: vertical ridges
  Nuvx::blockOrientationGrid(gx, gy, strength, angle, coherence, 4);
  EXPECT_EQ(angle.data()[5], quarterTurn);
  EXPECT_FLOAT_EQ(strength.data()[5], 64.0f);
  EXPECT_FLOAT_EQ(coherence.data()[5], 255.0f);
  gx.fill(0.0f);
  gy.fill(2.0f);  // along y only: horizontal ridges, angle 0 after the wrap
  Nuvx::blockOrientationGrid(gx, gy, strength, angle, coherence, 4);
  EXPECT_NEAR(angle.data()[5], 0.0f, 0.000001f);
  Nuvx::blockOrientation(gx, gy, strength, angle, 4);
  ASSERT_EQ(angle.width(), 16);
  EXPECT_NEAR(angle.data()[100], 0.0f, 0.000001f);

  // Real stripes through the Gaussian gradients.
  for (bool vertical : {true, false}) {
    ImageT<uchar> image;
    stripes(vertical, image);
    ImageT<float> x, y;
    Nuvx::gaussianGradientPair(image, 1.0f, x, y);
    Nuvx::blockOrientationGrid(x, y, strength, angle, coherence, 16);
    const float a = *angle.pixelAddress(1, 1);
    EXPECT_LT(halfTurnDistance(a, vertical ? pi / 2 : 0.0), 0.01) << vertical;
    EXPECT_GT(*coherence.pixelAddress(1, 1), 250.0f);
  }
}

TEST(SlapOrientation, OnlyWholeBlocksOfTheRoi) {
  ImageT<float> gx(20, 20, 1.0f), gy(20, 20), strength, angle, coherence;
  for (int x = 0; x < 20; ++x) *gy.pixelAddress(x, 16) = 1000.0f;  // the 17th row
  gx.setRoi(0, 0, 19, 16);
  Nuvx::blockOrientationGrid(gx, gy, strength, angle, coherence, 4);
  ASSERT_EQ(angle.height(), 5);
  for (int by = 0; by < 4; ++by) EXPECT_EQ(*angle.pixelAddress(2, by), quarterTurn) << by;
  EXPECT_EQ(*strength.pixelAddress(2, 4), 0.0f);  // no fifth block row
}

TEST(SlapOrientation, CurlOfFields) {
  ImageT<float> theta(20, 20, 0.7f), out;
  ImageT<uchar> mask(20, 20, 200);
  EXPECT_EQ(Nuvx::orientationCurl(mask, theta, out, 2), 1);
  for (int y = 2; y < 18; ++y)
    for (int x = 2; x < 18; ++x) EXPECT_EQ(*out.pixelAddress(x, y), 0.0f);
  // theta = 0.05 x + 0.03 y: the curl by its formula.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) *theta.pixelAddress(x, y) = 0.05f * x + 0.03f * y;
  const auto t = [](int xA, int yA) { return 0.05 * xA + 0.03 * yA; };
  Nuvx::orientationCurl(mask, theta, out, 3);
  const double expected = (std::sin(2 * t(13, 10)) - std::sin(2 * t(7, 10))) - (std::cos(2 * t(10, 13)) - std::cos(2 * t(10, 7)));
  EXPECT_NEAR(*out.pixelAddress(10, 10), expected, 1e-5);
  *mask.pixelAddress(10, 13) = 0;  // one of the four points masked out
  Nuvx::orientationCurl(mask, theta, out, 3);
  EXPECT_EQ(*out.pixelAddress(10, 10), 0.0f);
  EXPECT_NE(*out.pixelAddress(11, 10), 0.0f);
}

// An 8-bit degree field around (cx, cy) from the polar angle phi (radians).
void degreeField(int cxA, int cyA, const std::function<double(double)>& thetaA, ImageT<uchar>& image) {
  image.create(30, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) {
      double phi = std::atan2(double(y - cyA), double(x - cxA));
      if (phi < 0) phi += 2 * pi;
      double deg = std::fmod(thetaA(phi) * 180.0 / pi, 180.0);
      if (deg < 0) deg += 180.0;
      *image.pixelAddress(x, y) = uchar(std::min(179.0, std::floor(deg)));
    }
}

TEST(SlapOrientation, PoincareIndexesOfSingularPoints) {
  struct Case {
    const char* name;
    std::function<double(double)> theta;
    float index;
  };
  for (const Case& c : {Case{"loop", [](double p) { return p / 2; }, 1.0f},
                        Case{"delta", [](double p) { return -p / 2; }, -1.0f},
                        Case{"whorl", [](double p) { return p + pi / 2; }, 2.0f}}) {
    SCOPED_TRACE(c.name);
    ImageT<uchar> field, mask(30, 30, 200);
    degreeField(15, 14, c.theta, field);
    ImageT<float> index;
    ASSERT_TRUE(Nuvx::poincareIndexMap(mask, field, index));
    EXPECT_NEAR(*index.pixelAddress(15, 14), c.index, 0.05f);
    EXPECT_NEAR(*index.pixelAddress(5, 25), 0.0f, 0.05f);
  }
}

TEST(SlapOrientation, CoreOfALoop) {
  for (const auto& [cx, cy] : {std::pair{12, 9}, std::pair{20, 18}}) {
    ImageT<uchar> field, mask(30, 30, 200);
    degreeField(cx, cy, [](double p) { return p / 2; }, field);
    int x = -1, y = -1;
    Nuvx::locateCorePoint(mask, field, x, y);
    EXPECT_LE(std::abs(x - cx), 1) << cx << "," << cy << " found " << x << "," << y;
    EXPECT_LE(std::abs(y - cy), 1) << cx << "," << cy << " found " << x << "," << y;
  }
}

TEST(SlapOrientation, SmoothingKeepsTheHalfTurnWrap) {
  ImageT<float> angles(12, 12);
  for (int i = 0; i < angles.count(); ++i) angles.data()[i] = (i % 2) ? 0.05f : float(pi) - 0.05f;
  Nuvx::smoothOrientation(angles, 2);
  for (int i = 0; i < angles.count(); ++i) {
    EXPECT_LT(halfTurnDistance(angles.data()[i], 0.0), 0.06) << i;
    EXPECT_GE(angles.data()[i], 0.0f);
    EXPECT_LT(angles.data()[i], float(pi));
  }
  angles.fill(1.2f);
  Nuvx::smoothOrientation(angles, 3);
  EXPECT_NEAR(angles.data()[30], 1.2f, 1e-5f);
}

}  // namespace
