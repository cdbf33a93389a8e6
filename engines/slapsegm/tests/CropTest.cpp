#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <vector>

#include "SlapTestSupport.h"
#include "slapsegm/FingerCrop.h"

namespace {

using namespace slap_testing;
using Nuvx::FingerCropSet;
using Nuvx::FingerQuad;

FingerQuad box(int x0A, int y0A, int x1A, int y1A, int x2A, int y2A, int x3A, int y3A) {
  FingerQuad q;
  const int xs[4] = {x0A, x1A, x2A, x3A}, ys[4] = {y0A, y1A, y2A, y3A};
  std::copy(xs, xs + 4, q.x);
  std::copy(ys, ys + 4, q.y);
  return q;
}

FingerQuad upright(int x0A, int y0A, int widthA, int heightA) {
  return box(x0A, y0A, x0A + widthA, y0A, x0A, y0A + heightA, x0A + widthA, y0A + heightA);
}

// A set with slot 0 holding the box and a buffer of the given capacity.
struct CropFixture {
  explicit CropFixture(const FingerQuad& quadA, int capacityWA = 400, int capacityHA = 400, uchar sentinelA = 77)
      : buffer(std::size_t(capacityWA) * std::size_t(capacityHA), sentinelA) {
    Nuvx::initFingerCropSet(set);
    set.slots[0] = quadA;
    set.buffers[0] = buffer.data();
    set.widths[0] = capacityWA;
    set.heights[0] = capacityHA;
  }
  uchar at(int uA, int vA) const { return buffer[std::size_t(vA) * std::size_t(set.widths[0]) + std::size_t(uA)]; }
  FingerCropSet set;
  std::vector<uchar> buffer;
};

std::vector<uchar> randomImage(int widthA, int heightA, unsigned seedA) {
  std::mt19937 random(seedA);
  std::vector<uchar> pixels(std::size_t(widthA) * std::size_t(heightA));
  for (uchar& p : pixels) p = uchar(random() % 256);
  return pixels;
}

TEST(SlapCrop, InitialisedSet) {
  FingerCropSet set;
  set.slotWordB[3] = 5;
  set.slots[7].x[2] = 9;
  Nuvx::initFingerCropSet(set);
  EXPECT_EQ(set.fillValue, 255);
  EXPECT_EQ(set.flag, 1);
  EXPECT_EQ(set.outputPpi, 500.0f);
  EXPECT_EQ(set.inputPpi, 500.0f);
  EXPECT_EQ(set.slotWordB[3], 0);
  EXPECT_EQ(set.slots[7].x[2], 0);
  EXPECT_EQ(set.buffers[0], nullptr);
}

TEST(SlapCrop, SizesFollowTheBoxEdgesLoweredToEven) {
  const std::vector<uchar> slap(600 * 500, 90);
  struct Case {
    float ppi;
    int boxW, boxH;
    int cropW, cropH;
  };
  for (const Case& c : {Case{500.0f, 101, 201, 100, 200}, Case{500.0f, 100, 200, 100, 200},
                        Case{1000.0f, 402, 300, 200, 150}, Case{1000.0f, 401, 299, 200, 150}}) {
    for (int rotated : {0, 1}) {
      SCOPED_TRACE(std::to_string(c.boxW) + " x " + std::to_string(c.boxH) + " at " + std::to_string(int(c.ppi)) +
                   (rotated ? " rotated" : " axis-aligned"));
      CropFixture f(upright(50, 40, c.boxW, c.boxH));
      EXPECT_EQ(Nuvx::cropFingers(slap.data(), 600, 500, c.ppi, f.set, rotated), 0);
      EXPECT_EQ(f.set.widths[0], c.cropW);
      EXPECT_EQ(f.set.heights[0], c.cropH);
      EXPECT_EQ(f.at(c.cropW / 2, c.cropH / 2), 90);
    }
  }
}

TEST(SlapCrop, SlantedBoxKeepsTheRectangleCornersOutside) {
  const std::vector<uchar> slap(300 * 300, 100);
  // A parallelogram: its bounding rectangle is 110 x 110 from (30, 0).
  CropFixture f(box(30, 10, 130, 0, 40, 110, 140, 100));
  Nuvx::cropFingers(slap.data(), 300, 300, 500.0f, f.set, 0);
  ASSERT_EQ(f.set.widths[0], 110);
  ASSERT_EQ(f.set.heights[0], 110);
  EXPECT_EQ(f.at(0, 0), 255);
  EXPECT_EQ(f.at(109, 0), 255);
  EXPECT_EQ(f.at(0, 109), 255);
  EXPECT_EQ(f.at(109, 109), 255);
  EXPECT_EQ(f.at(55, 55), 100);
  EXPECT_EQ(f.at(20, 10), 100);
  // The slot itself is not changed by the working copy.
  EXPECT_EQ(f.set.slots[0].x[0], 30);
  EXPECT_EQ(f.set.slots[0].flip, 0);
}

TEST(SlapCrop, BorderRulesOfTheTwoSamplers) {
  // Positions step by the scale from the origin; bytes other than 1 are left alone.
  struct Case {
    const char* name;
    float origin, scale;
    int first255, firstComputed;  // indices along the row (-1: none)
  };
  const int width = 40, height = 40;
  const std::vector<uchar> image(width * height, 60);
  for (const Case& c : {Case{"bilinear below 2", 1.0f, 1.0f, 0, 1}, Case{"bilinear from 2", 2.0f, 1.0f, -1, 0},
                        Case{"bilinear at w - 4", 36.0f, 1.0f, 1, 0}, Case{"cubic below 3", 2.5f, 6.0f, 0, 1},
                        Case{"cubic from 3", 3.0f, 6.0f, -1, 0}, Case{"cubic at w - 5", 35.0f, 6.0f, 1, 0}}) {
    SCOPED_TRACE(c.name);
    std::vector<uchar> out(2 * 2, 1);
    out[3] = 42;  // not 1: kept
    Nuvx::resampleRotated(image.data(), width, height, out.data(), 2, 2, c.origin, 10.0f, c.scale, 0.0f);
    if (c.first255 >= 0) {
      EXPECT_EQ(out[std::size_t(c.first255)], 255);
    }
    const uchar computed = out[std::size_t(c.firstComputed)];
    // Cubic: 60 x (weights summing to 1 less a few float ulps) + 16, truncated.
    EXPECT_TRUE(c.scale == 1.0f ? computed == 60 : computed == 75 || computed == 76) << +computed;
    EXPECT_EQ(out[3], 42);
  }
  // Rows: the same limits on y.
  std::vector<uchar> column(3, 1);
  Nuvx::resampleRotated(image.data(), width, height, column.data(), 1, 3, 10.0f, 35.0f, 1.0f, 0.0f);
  EXPECT_EQ(column[0], 60);  // iy 35: 35 + 3 < 40
  EXPECT_EQ(column[1], 60);  // iy 36
  EXPECT_EQ(column[2], 255);  // iy 37
}

TEST(SlapCrop, CubicSumIsClampedNotWrapped) {
  // The B-spline sum starts at 16: white would be 271 and wrap to 15.
  for (const auto& [value, expected] : {std::pair{255, 255}, std::pair{250, 255}, std::pair{0, 16}}) {
    const std::vector<uchar> image(60 * 60, uchar(value));
    std::vector<uchar> out(4, 1);
    Nuvx::resampleRotated(image.data(), 60, 60, out.data(), 2, 2, 5.3f, 5.7f, 0.1f, 0.0f);
    for (uchar v : out) EXPECT_EQ(v, expected) << "source " << value;
  }
}

TEST(SlapCrop, UnusableSlotsAreSkipped) {
  const std::vector<uchar> slap(400 * 400, 50);
  struct Case {
    const char* name;
    FingerQuad quad;
    bool used;
  };
  for (const Case& c : {Case{"bottom 4 shorter", box(10, 10, 110, 10, 10, 110, 106, 110), true},
                        Case{"bottom 5 shorter", box(10, 10, 110, 10, 10, 110, 105, 110), false},
                        Case{"right 5 shorter", box(10, 10, 110, 10, 10, 110, 110, 105), false},
                        Case{"top edge leftwards", box(110, 10, 10, 10, 110, 110, 10, 110), false},
                        Case{"left edge upwards", box(10, 110, 110, 110, 10, 10, 110, 10), false}}) {
    for (int rotated : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + (rotated ? " rotated" : ""));
      CropFixture f(c.quad, 300, 300);
      Nuvx::cropFingers(slap.data(), 400, 400, 500.0f, f.set, rotated);
      EXPECT_EQ(f.set.widths[0] != 300, c.used);
      EXPECT_EQ(f.at(20, 20) == 50, c.used);
    }
  }
  CropFixture noBuffer(upright(10, 10, 100, 100));
  noBuffer.set.buffers[0] = nullptr;
  noBuffer.set.widths[1] = 300;  // an empty slot 1 with a capacity
  Nuvx::cropFingers(slap.data(), 400, 400, 500.0f, noBuffer.set, 1);
  EXPECT_EQ(noBuffer.set.widths[0], 400);
  EXPECT_EQ(noBuffer.set.widths[1], 300);
  CropFixture noWidth(upright(10, 10, 100, 100));
  noWidth.set.widths[0] = 0;
  Nuvx::cropFingers(slap.data(), 400, 400, 500.0f, noWidth.set, 1);
  EXPECT_EQ(noWidth.set.heights[0], 400);
  EXPECT_EQ(noWidth.buffer[0], 77);
}

TEST(SlapCrop, SlotTooSmallKeepsItsSizesAndBuffer) {
  const std::vector<uchar> slap(400 * 400, 50);
  for (int rotated : {0, 1}) {
    SCOPED_TRACE(rotated);
    CropFixture f(upright(10, 10, 100, 200), 100, 199);  // one row short
    const uchar* before = f.set.buffers[0];
    Nuvx::cropFingers(slap.data(), 400, 400, 500.0f, f.set, rotated);
    EXPECT_EQ(f.set.buffers[0], before);
    EXPECT_EQ(f.set.widths[0], 100);
    EXPECT_EQ(f.set.heights[0], 199);
    EXPECT_TRUE(std::all_of(f.buffer.begin(), f.buffer.end(), [](uchar vA) { return vA == 77; }));
    // Other capacities of the same byte count fit.
    CropFixture g(upright(10, 10, 100, 200), 200, 100);
    Nuvx::cropFingers(slap.data(), 400, 400, 500.0f, g.set, rotated);
    EXPECT_EQ(g.set.widths[0], 100);
    EXPECT_EQ(g.set.heights[0], 200);
  }
}

TEST(SlapCrop, BadArgumentsStillSetTheInputResolution) {
  const std::vector<uchar> slap(100 * 100, 50);
  CropFixture f(upright(10, 10, 50, 50));
  EXPECT_EQ(Nuvx::cropFingers(nullptr, 100, 100, 640.0f, f.set, 0), 0);
  EXPECT_EQ(f.set.inputPpi, 640.0f);
  EXPECT_EQ(Nuvx::cropFingers(slap.data(), 0, 100, 300.0f, f.set, 0), 0);
  EXPECT_EQ(f.set.inputPpi, 300.0f);
  EXPECT_EQ(Nuvx::cropFingers(slap.data(), 100, 100, -1.0f, f.set, 1), 0);
  EXPECT_EQ(f.set.inputPpi, -1.0f);
  EXPECT_EQ(f.set.widths[0], 400);
  EXPECT_EQ(f.buffer[0], 77);
}

TEST(SlapCrop, QuadGeometry) {
  const FingerQuad slanted = box(30, 10, 130, 0, 40, 110, 140, 100);
  const FingerQuad r = slanted.boundingRect();
  EXPECT_EQ(r.x[0], 30);
  EXPECT_EQ(r.y[0], 0);
  EXPECT_EQ(r.x[3], 140);
  EXPECT_EQ(r.y[3], 110);
  // Polygon order for contains: 0, 1, 3, 2 of the slot.
  const FingerQuad poly = box(30, 10, 130, 0, 140, 100, 40, 110);
  EXPECT_TRUE(poly.contains(80, 55));
  EXPECT_FALSE(poly.contains(31, 1));
  EXPECT_FALSE(poly.contains(200, 55));
  EXPECT_TRUE(poly.isUsable());
  FingerQuad moved = box(-3, 0, 5, 0, -3, 8, 5, 8);
  moved.transform(0.0f, 0.0f, 1.0f, 0.0f);
  EXPECT_EQ(moved.x[0], -2);  // trunc(-3 + 0.5)
  moved = box(10, 20, 30, 20, 10, 40, 30, 40);
  moved.transform(-10.0f, -20.0f, 0.5f, 0.0f);
  EXPECT_EQ(moved.x[1], 10);
  EXPECT_EQ(moved.y[3], 10);
}

// A buffer too small is freed and replaced (the sanitizer build checks the hand-over).
TEST(SlapCrop, CropFingerQuadGrowsItsOwnBuffer) {
  const std::vector<uchar> slap(200 * 200, 80);
  uchar* buffer = nullptr;
  int w = 0, h = 0;
  EXPECT_EQ(Nuvx::cropFingerQuad(upright(10, 10, 60, 40), 500.0f, 500.0f, slap.data(), 200, 200, buffer, w, h), 0);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(w, 60);
  EXPECT_EQ(h, 40);
  EXPECT_EQ(buffer[w * h - 1], 80);
  std::fill(buffer, buffer + w * h, 1);
  EXPECT_EQ(Nuvx::cropFingerQuad(upright(10, 10, 100, 100), 500.0f, 500.0f, slap.data(), 200, 200, buffer, w, h), 0);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(buffer[100 * 100 - 1], 80);
  delete[] buffer;
}

// Bilinear crops against scipy's map_coordinates (order 1) on the same
// sampling grid: origin at corner 0, steps of the scale along the box's axes.
TEST(SlapCrop, BilinearCropsMatchScipy) {
  SKIP_WITHOUT_NUMPY();
  const int width = 160, height = 140;
  const std::vector<uchar> slap = randomImage(width, height, 11);
  struct Case {
    FingerQuad quad;
    float ppi;
    int rotated;
  };
  const Case cases[] = {{box(30, 20, 90, 36, 20, 100, 80, 116), 500.0f, 1}, {box(40, 30, 100, 14, 56, 90, 116, 74), 400.0f, 1},
                        {box(20, 20, 120, 20, 20, 110, 120, 110), 700.0f, 1}, {box(25, 15, 95, 15, 25, 95, 95, 95), 450.0f, 0}};
  std::ostringstream input;
  std::vector<std::vector<uchar>> crops;
  for (const Case& c : cases) {
    CropFixture f(c.quad, 300, 300);
    Nuvx::cropFingers(slap.data(), width, height, c.ppi, f.set, c.rotated);
    const float s = c.ppi / 500.0f;
    const FingerQuad& q = c.quad;
    const float angle =
        c.rotated ? std::atan2(float(q.y[1] - q.y[0] + 1), float(q.x[1] - q.x[0] + 1)) : 0.0f;
    const int ox = c.rotated ? q.x[0] : q.boundingRect().x[0], oy = c.rotated ? q.y[0] : q.boundingRect().y[0];
    const int w = f.set.widths[0], h = f.set.heights[0];
    input << w << ' ' << h << ' ' << ox << ' ' << oy << ' ' << s * std::cos(angle) << ' ' << s * std::sin(angle) << '\n';
    crops.emplace_back(f.buffer.begin(), f.buffer.begin() + w * h);
  }
  std::ostringstream image;
  for (uchar p : slap) image << ' ' << +p;
  const auto reference = toolkit_testing::runPython(R"(
import sys, numpy as np
from scipy.ndimage import map_coordinates
lines = sys.stdin.read().strip().split('\n')
img = np.array(lines[-1].split(), dtype=float).reshape(140, 160)
for line in lines[:-1]:
    w, h, ox, oy, cs, sn = map(float, line.split())
    v, u = np.mgrid[0:int(h), 0:int(w)].astype(np.float32)
    xs = ox + u * np.float32(cs) - v * np.float32(sn)
    ys = oy + u * np.float32(sn) + v * np.float32(cs)
    out = map_coordinates(img, [ys.ravel(), xs.ravel()], order=1, mode='nearest')
    print(' '.join(str(int(x)) for x in out))
)",
                                                    input.str() + image.str() + "\n");
  std::size_t k = 0, checked = 0;
  for (const auto& crop : crops)
    for (uchar v : crop) {
      ASSERT_LT(k, reference.size());
      if (v != 255) {  // 255: too close to the border for the sampler
        EXPECT_NEAR(double(v), reference[k], 1.0) << "pixel " << k;
        ++checked;
      }
      ++k;
    }
  EXPECT_EQ(k, reference.size());
  EXPECT_GT(checked, 10000u);
}

}  // namespace
