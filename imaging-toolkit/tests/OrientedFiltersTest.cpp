#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

#include "ToolkitTestSupport.h"
#include "imaging-toolkit/OrientationTensor.h"
#include "imaging-toolkit/OrientedFilters.h"

using namespace Nuvx;

namespace {

// A one-pixel bright line (200 on 50) through the centre at 0, 45, 90 or
// 135 degrees (x right, y down), with its centre pixel dark.
void lineWithGap(ImageT<uchar>& image, int degreesA) {
  const int n = 21, c = 10;
  image.create(n, n, uchar(50));
  const int dx[] = {1, 1, 0, -1}, dy[] = {0, 1, 1, 1};
  const int k = degreesA / 45;
  for (int t = -8; t <= 8; ++t) *image.pixelAddress(c + t * dx[k], c + t * dy[k]) = 200;
  *image.pixelAddress(c, c) = 50;
}

}  // namespace

TEST(OrientedClosing, GapsInLinesAreFilledAlongTheirDirection) {
  for (int degrees : {0, 45, 90, 135}) {
    ImageT<uchar> image;
    lineWithGap(image, degrees);
    // The bank element chosen at the gap follows the line.
    OrientationTensor tensor;
    tensor.attach(image, 2.0f);
    CordicTable cordic;
    ASSERT_TRUE(cordic.reset());
    tensor.analyseWindow(9, 9, 11, 11);
    EXPECT_EQ(nearestOrientationIndex(tensor, cordic, 4), degrees / 45) << degrees;
    ImageT<int> closed;
    closeOriented(3, image, closed, -4.0f, 3.0f, 3.0f, 1);
    ASSERT_TRUE(closed.sameSize(image));
    EXPECT_EQ(*closed.pixelAddress(10, 10), 200) << degrees;
    // Away from the line and the gap the background stays.
    EXPECT_EQ(*closed.pixelAddress(2, 18 - 16 * (degrees == 135)), 50) << degrees;
  }
  // One element at angle 0 (g = 1; angle -1 means the same) closes a horizontal gap.
  for (float angle : {0.0f, -1.0f}) {
    ImageT<uchar> image;
    lineWithGap(image, 0);
    ImageT<int> closed;
    closeOriented(3, image, closed, angle, 3.0f, 3.0f, 1);
    EXPECT_EQ(*closed.pixelAddress(10, 10), 200);
  }
}

TEST(OrientedClosing, ConstantsCapsAndSmallImages) {
  for (float angle : {-4.0f, 0.0f, 30.0f, 200.0f}) {
    ImageT<uchar> flat(12, 9, uchar(117));
    ImageT<int> closed;
    closeOriented(3, flat, closed, angle, 3.0f, 3.0f, 1);
    for (int i = 0; i < closed.count(); ++i) ASSERT_EQ(closed.data()[i], 117) << angle;
  }
  // A box element of value 300 (semi-axis 300): 255 + 300 is capped at 512,
  // then 512 - 300 = 212; of value 600 the erosion stops at 0.
  const std::pair<float, int> caps[] = {{300.0f, 212}, {600.0f, 0}};
  for (const auto& [value, expected] : caps) {
    ImageT<uchar> white(10, 10, uchar(255));
    ImageT<int> closed;
    closeOriented(3, white, closed, 0.0f, value, 1.0f, 0);
    for (int i = 0; i < closed.count(); ++i) ASSERT_EQ(closed.data()[i], expected) << value;
  }
  // Smaller than the element, or an element kind that writes nothing: output untouched.
  ImageT<uchar> small(2, 5, uchar(9));
  ImageT<int> untouched(3, 3, 77);
  closeOriented(3, small, untouched, -4.0f, 3.0f, 3.0f, 1);
  closeOriented(3, small, untouched, 0.0f, 3.0f, 3.0f, 3);
  EXPECT_EQ(untouched.width(), 3);
  EXPECT_EQ(untouched.data()[4], 77);
}

TEST(OrientedClosing, ReplicateBorder) {
  ImageT<int> image(5, 4, -1);
  for (int y = 1; y <= 2; ++y)
    for (int x = 1; x <= 3; ++x) *image.pixelAddress(x, y) = 10 * y + x;
  replicateBorder(image, 3, 1, 1, 2);
  const int expected[4][5] = {{11, 11, 12, 13, 13}, {11, 11, 12, 13, 13}, {21, 21, 22, 23, 23}, {21, 21, 22, 23, 23}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(*image.pixelAddress(x, y), expected[y][x]) << x << "," << y;
  replicateBorder(image, 0, 3, 1, 2);  // empty rectangle: nothing
  EXPECT_EQ(*image.pixelAddress(0, 0), 11);
}

TEST(OrientedSmoothing, ConstantsSmallSourcesAndMean) {
  for (float angle : {-1.0f, 0.0f, 30.0f, -4.0f, -8.0f}) {
    ImageT<uchar> flat(15, 11, uchar(140));
    ImageT<uchar> out;
    smoothOrientedBilateral(flat, out, angle, 5, 2.0f, 0.4f, 2.0f, 255.0f);
    for (int i = 0; i < out.count(); ++i) ASSERT_EQ(out.data()[i], 140) << angle;
  }
  ImageT<uchar> tiny(2, 2, uchar(99)), out;
  smoothOrientedBilateral(tiny, out, 0.0f, 3, 1.0f, 0.4f, 1.0f, 255.0f);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out.data()[i], 0);
  smoothOriented(tiny, out, 0.0f, 1.0f, 2.0f, 6);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out.data()[i], 0);

  // The inverted Gaussian sums to 1: the mean stays within a grey level
  // (truncation), and the rim is the source's.
  std::mt19937 random(5);
  ImageT<uchar> noise(40, 30);
  for (int i = 0; i < noise.count(); ++i) noise.data()[i] = uchar(60 + random() % 120);
  for (float angle : {0.0f, 60.0f, -4.0f}) {
    smoothOriented(noise, out, angle, 1.5f, 2.0f, 6);
    double before = 0.0, after = 0.0;
    for (int y = 1; y < 29; ++y)
      for (int x = 1; x < 39; ++x) before += *noise.pixelAddress(x, y), after += *out.pixelAddress(x, y);
    EXPECT_NEAR(after / (38 * 28), before / (38 * 28), 1.0) << angle;
    for (int x = 0; x < 40; ++x) EXPECT_EQ(*out.pixelAddress(x, 0), *noise.pixelAddress(x, 0));
  }
  // An amplitude-1 Gaussian sums past 255: clamped, not wrapped.
  ImageT<uchar> bright(6, 6, uchar(200));
  smoothOriented(bright, out, 0.0f, 1.5f, 1.0f, 2);
  EXPECT_EQ(*out.pixelAddress(3, 3), 255);
}

// The bilateral form against a numpy loop written from its formulas: every
// computed pixel is floor(S / W) of the reference (positions where the
// reference lies within 1e-4 of a whole number are not judged), the rim
// is the source.
TEST(OrientedSmoothing, BilateralAgreesWithNumpy) {
  SKIP_WITHOUT_NUMPY();
  const char* program = R"(
import sys
import numpy as np
data = sys.stdin.read().split()
pos = 0
out = []
while pos < len(data):
    w, h, n = int(data[pos]), int(data[pos + 1]), int(data[pos + 2])
    ang, s1, rs, ratio, unit = [float(v) for v in data[pos + 3:pos + 8]]
    pos += 8
    img = np.array([float(v) for v in data[pos:pos + w * h]], dtype=np.float64).reshape(h, w)
    pos += w * h
    half = n >> 1
    th = np.float32(np.float32(ang) * np.float32(3.1415925) / np.float32(180))
    c, s = np.cos(th), np.sin(th)
    jj, ii = np.mgrid[0:n, 0:n]
    x, y = ii - half, jj - half
    u, v = x * c + y * s, y * c - x * s
    q = (u / s1) ** 2 + (v / (s1 / ratio)) ** 2
    ker = np.exp(-0.5 * q)
    k = -0.5 / (unit * unit * rs * rs)
    for cy in range(half, h - half):
        for cx in range(half, w - half):
            win = img[cy - half:cy + half + 1, cx - half:cx + half + 1]
            xx = np.maximum((win - img[cy, cx]) ** 2 * k, -1.59)
            e = (xx + 3) * xx * xx / 6 + (xx + 1)
            wgt = e * ker
            out.append(float((wgt * win).sum() / wgt.sum()))
print(' '.join('%.9f' % v for v in out))
)";
  std::mt19937 random(11);
  std::ostringstream input;
  struct Case {
    ImageT<uchar> image;
    int size;
    float angle, sigma, rangeSigma, ratio, unit;
  };
  std::vector<std::unique_ptr<Case>> cases;
  for (int round = 0; round < 12; ++round) {
    cases.push_back(std::make_unique<Case>());
    Case& c = *cases.back();
    const int w = 8 + int(random() % 14), h = 8 + int(random() % 12);
    c.size = 3 + 2 * int(random() % 3);
    c.angle = float(random() % 180);
    c.sigma = 0.8f + float(random() % 20) / 10.0f;
    c.rangeSigma = 0.1f + float(random() % 8) / 10.0f;
    c.ratio = 1.0f + float(random() % 3);
    c.unit = round % 2 == 0 ? 255.0f : 100.0f;
    c.image.create(w, h);
    for (int i = 0; i < c.image.count(); ++i) c.image.data()[i] = uchar(random() % 256);
    input << w << ' ' << h << ' ' << c.size << ' ' << c.angle << ' ' << c.sigma << ' ' << c.rangeSigma << ' '
          << c.ratio << ' ' << c.unit;
    for (int i = 0; i < c.image.count(); ++i) input << ' ' << int(c.image.data()[i]);
    input << '\n';
  }
  const std::vector<double> reference = toolkit_testing::runPython(program, input.str());
  std::size_t next = 0;
  int judged = 0;
  for (auto& pointer : cases) {
    Case& c = *pointer;
    ImageT<uchar> out;
    smoothOrientedBilateral(c.image, out, c.angle, c.size, c.sigma, c.rangeSigma, c.ratio, c.unit);
    const int half = c.size >> 1;
    for (int y = 0; y < c.image.height(); ++y)
      for (int x = 0; x < c.image.width(); ++x) {
        const uchar got = *out.pixelAddress(x, y);
        if (x < half || y < half || x >= c.image.width() - half || y >= c.image.height() - half) {
          ASSERT_EQ(got, *c.image.pixelAddress(x, y));
          continue;
        }
        ASSERT_LT(next, reference.size());
        const double ref = reference[next++];
        if (std::fabs(ref - std::round(ref)) < 1e-4) continue;
        ASSERT_EQ(int(got), int(std::floor(ref))) << x << "," << y << " ref " << ref;
        ++judged;
      }
  }
  EXPECT_EQ(next, reference.size());
  EXPECT_GT(judged, 1000);
}

// With a bank, each pixel takes the kernel nearest its ridge direction:
// on stripes along 0 (or 90) degrees the four-kernel bank gives the
// 0 (or 90) degree kernel's result away from the border.
TEST(OrientedSmoothing, BankFollowsTheRidgeDirection) {
  for (int degrees : {0, 90}) {
    ImageT<uchar> stripes(40, 40);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        const int along = degrees == 0 ? y : x;
        *stripes.pixelAddress(x, y) = uchar(128 + 100 * std::sin(2 * M_PI * along / 8.0) + (x * 7 + y * 13) % 11);
      }
    ImageT<uchar> bank, single, linearBank, linearSingle;
    smoothOrientedBilateral(stripes, bank, -4.0f, 5, 2.0f, 0.4f, 3.0f, 255.0f);
    smoothOrientedBilateral(stripes, single, float(degrees), 5, 2.0f, 0.4f, 3.0f, 255.0f);
    smoothOriented(stripes, linearBank, -4.0f, 1.0f, 3.0f, 6);
    smoothOriented(stripes, linearSingle, float(degrees), 1.0f, 3.0f, 6);
    int differing = 0, differingLinear = 0;
    for (int y = 8; y < 32; ++y)
      for (int x = 8; x < 32; ++x) {
        differing += *bank.pixelAddress(x, y) != *single.pixelAddress(x, y);
        differingLinear += *linearBank.pixelAddress(x, y) != *linearSingle.pixelAddress(x, y);
      }
    EXPECT_EQ(differing, 0) << degrees;
    EXPECT_EQ(differingLinear, 0) << degrees;
    // The other axis' kernel gives another result.
    smoothOrientedBilateral(stripes, single, float(90 - degrees), 5, 2.0f, 0.4f, 3.0f, 255.0f);
    int other = 0;
    for (int y = 8; y < 32; ++y)
      for (int x = 8; x < 32; ++x) other += *bank.pixelAddress(x, y) != *single.pixelAddress(x, y);
    EXPECT_GT(other, 100) << degrees;
  }
}
