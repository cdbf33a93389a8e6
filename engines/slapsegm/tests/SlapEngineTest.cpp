// The library's result codes, the driver's two paths, missing-finger
// reconciliation, the quality formulas and the croppers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "CldImqCva/CldImqCva.h"
#include "FylgorSlapSegm.h"
#include "StandIns.h"
#include "slapsegm/SlapSegmentation.h"

namespace {

using namespace Nuvx::Slap;

std::vector<std::uint8_t> noiseImage(int widthA, int heightA, unsigned seedA, int loA = 0, int hiA = 255) {
  std::mt19937 rng(seedA);
  std::uniform_int_distribution<int> grey(loA, hiA);
  std::vector<std::uint8_t> pixels(std::size_t(widthA) * std::size_t(heightA));
  for (auto& p : pixels) p = std::uint8_t(grey(rng));
  return pixels;
}

// A light image with a ridged oval print filling each box (x0, y0, x1, y1
// in the pixels of the image at 500 ppi, drawn at ppiA).
std::vector<std::uint8_t> ovalPrints(int widthA, int heightA, int ppiA, const std::vector<std::array<int, 4>>& boxesA) {
  std::vector<std::uint8_t> pixels(std::size_t(widthA) * std::size_t(heightA), 235);
  const double scale = double(ppiA) / 500.0;
  for (const auto& b : boxesA) {
    const double cx = (b[0] + b[2]) / 2.0 * scale, cy = (b[1] + b[3]) / 2.0 * scale;
    const double rx = (b[2] - b[0]) / 2.0 * scale, ry = (b[3] - b[1]) / 2.0 * scale;
    for (int y = 0; y < heightA; ++y)
      for (int x = 0; x < widthA; ++x) {
        const double u = (x - cx) / rx, v = (y - cy) / ry;
        if (u * u + v * v > 1.0) continue;
        // Arches of a ridge period of nine pixels at 500 ppi.
        const double phase = (y / scale + 0.002 * std::pow(x / scale - cx / scale, 2.0)) * 2.0 * 3.14159265 / 9.0;
        pixels[std::size_t(y) * std::size_t(widthA) + std::size_t(x)] = std::uint8_t(120 + 90 * std::sin(phase));
      }
  }
  return pixels;
}

struct Outputs {
  int count = -5, boxes[32], codes[4], scores[4], slapScore = -5, hand = 0;
  float angle = 0.0f;
  Outputs() {
    std::fill(boxes, boxes + 32, -77);
    std::fill(codes, codes + 4, -77);
    std::fill(scores, scores + 4, -77);
  }
};

int segment(const SlapImage* imageA, int typeA, int maskA, Outputs& outA, int useNfsegA = 0) {
  return SegmentSlapCVA(imageA, 45, typeA, useNfsegA, maskA, 0, &outA.count, outA.boxes, outA.codes, outA.scores,
                        &outA.slapScore, nullptr, &outA.hand, &outA.angle);
}

TEST(SlapLibraryCodes, SizesMasksAndNullArguments) {
  // kAccepted: past the size check (a tiny image may still fail to load: 1).
  constexpr int kAccepted = 100;
  struct Case {
    int width, height, type, mask, code;
  };
  const Case cases[] = {
      {127, 300, 1, 0, -1},       {300, 127, 1, 0, -1},     {128, 128, 1, 0, kAccepted},  {7500, 128, 3, 0, -1}, {4000, 128, 3, 0, kAccepted},
      {7501, 200, 1, 0, -1},      {300, 300, 1, 0x1E, 1},   {300, 300, 2, 0x3C0, 1},
      {300, 300, 4, 0x21, 2},     {127, 300, 4, 0x21, 2},   {300, 300, 1, 0x3C0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " type " << c.type << " mask " << c.mask);
    const auto pixels = noiseImage(c.width, c.height, 3, 120, 200);
    const SlapImage image{c.width, c.height, 500, pixels.data()};
    Outputs out;
    const int code = segment(&image, c.type, c.mask, out);
    if (c.code == kAccepted) EXPECT_TRUE(code == 0 || code == 1) << code;
    else EXPECT_EQ(code, c.code);
    if (c.code == 1 || c.code == 2) {
      EXPECT_EQ(out.count, 0);
      EXPECT_EQ(out.slapScore, -5);  // nothing else written
      EXPECT_EQ(out.boxes[0], -77);
    }
  }
  Outputs out;
  EXPECT_EQ(segment(nullptr, 1, 0, out), -1);
  const SlapImage noPixels{300, 300, 500, nullptr};
  EXPECT_EQ(segment(&noPixels, 1, 0, out), -1);
  EXPECT_EQ(out.count, 0);
  const auto pixels = noiseImage(300, 300, 4);
  const SlapImage image{300, 300, 500, pixels.data()};
  EXPECT_EQ(SegmentSlapCVA(&image, 45, 1, 0, 0, 0, &out.count, nullptr, out.codes, out.scores, &out.slapScore, nullptr,
                           nullptr, &out.angle),
            -1);

  SlapQuality q{};
  EXPECT_EQ(CheckQualityQFB(nullptr, &q), -8);
  EXPECT_EQ(CheckQualityQFB(&image, nullptr), -8);
  int nfiq = -3;
  float confidence = -3.0f;
  const nbistest::ScopedNbisFolder noNbis(nullptr);
  EXPECT_EQ(GetNISTQuality(300, 300, -1, pixels.data(), &nfiq, &confidence), -100);
  EXPECT_EQ(nfiq, -3);
  EXPECT_EQ(confidence, -3.0f);
}

TEST(SlapLibraryCodes, NistQualityComesFromTheInstalledNfiq) {
  nbistest::StandInFolder bin;
  bin.Program("nfiq", "[ \"$3\" = 300,300,8,500 ] || exit 250\necho '0.1 0.2'\necho '3 0.45'");
  std::optional<nbistest::ScopedNbisFolder> nbis(std::in_place, bin.path().c_str());
  const auto pixels = noiseImage(300, 300, 4);
  int nfiq = 0;
  float confidence = 0.0f;
  EXPECT_EQ(GetNISTQuality(300, 300, -1, pixels.data(), &nfiq, &confidence), 0);  // -1 is 500 ppi
  EXPECT_EQ(nfiq, 3);
  EXPECT_FLOAT_EQ(confidence, 0.45f);
  EXPECT_EQ(GetNISTQuality(300, 300, 1000, pixels.data(), &nfiq, &confidence), -6);  // nfiq's own code
  EXPECT_EQ(GetNISTQuality(200, 300, 500, pixels.data(), &nfiq, &confidence), -100);  // too small for nfiq
  bin.Program("nfiq", "echo garbage");
  EXPECT_EQ(GetNISTQuality(300, 300, 500, pixels.data(), &nfiq, &confidence), -100);
  // No feature vector before the rating: nfiq found five minutiae or fewer.
  bin.Program("nfiq", "printf '5\\t1.00\\n'");
  EXPECT_EQ(GetNISTQuality(300, 300, 500, pixels.data(), &nfiq, &confidence), 2);
  EXPECT_EQ(nfiq, 5);
  EXPECT_EQ(confidence, 1.0f);
  nfiq = 3;
  nbis.emplace(nullptr);
  EXPECT_EQ(GetNISTQuality(300, 300, 500, pixels.data(), &nfiq, &confidence), -100);
  EXPECT_EQ(nfiq, 3);
}

// The NFSEG path runs the installed nfseg on the slap at 500 ppi: its boxes
// come back in the image's own pixels, coded by hand; without NBIS the path
// fails with kNfsegNotAvailable and no finger.
TEST(SlapLibraryCodes, NfsegPathTakesTheInstalledProgramsBoxes) {
  nbistest::StandInFolder bin;
  bin.Program("nfseg",
              "[ \"$*\" = \"13 1 1 3 1 slap.wsq\" ] || exit 9\n"
              "echo 'FILE slap_02.raw -> e 0 sw 200 sh 300 sx 150 sy 300 th 0.0'\n"
              "echo 'FILE slap_03.raw -> e 0 sw 200 sh 300 sx 400 sy 250 th 0.0'\n"
              "echo 'FILE slap_04.raw -> e 0 sw 200 sh 300 sx 650 sy 250 th 0.0'\n"
              "echo 'FILE slap_05.raw -> e 0 sw 160 sh 240 sx 900 sy 320 th 0.0'");
  std::optional<nbistest::ScopedNbisFolder> nbis(std::in_place, bin.path().c_str());
  // Prints under the four boxes (at 500 ppi), the slap drawn at 1000 ppi,
  // with ink in its corners: nfseg sees the whole slap.
  auto pixels = ovalPrints(2400, 1400, 1000, {{50, 150, 250, 450}, {300, 100, 500, 400}, {550, 100, 750, 400},
                                              {820, 200, 980, 440}});
  for (int y = 0; y < 1400; ++y)
    for (int x = 0; x < 2400; ++x)
      if ((x < 32 || x >= 2368) && (y < 32 || y >= 1368)) pixels[std::size_t(y) * 2400 + std::size_t(x)] = 0;
  const SlapImage image{2400, 1400, 1000, pixels.data()};
  Outputs out;
  ASSERT_EQ(segment(&image, 1, 0, out, 1), 0);
  ASSERT_EQ(out.count, 4);
  EXPECT_EQ(out.slapScore, -1);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out.codes[i], 12 + i);
  // The first finger: 200 x 300 around (150, 300) at 500 ppi and 25 more each
  // side (half its gap of 50 to the second), twice each here.
  EXPECT_EQ(std::vector<int>(out.boxes, out.boxes + 8), (std::vector<int>{50, 250, 550, 250, 50, 950, 550, 950}));
  const SlapImage left{2400, 1400, 1000, pixels.data()};
  EXPECT_EQ(segment(&left, 2, 0, out, 1), 9);  // the program's own code: the left hand is position 14
  EXPECT_EQ(out.count, 0);
  nbis.emplace(nullptr);
  EXPECT_EQ(segment(&image, 1, 0, out, 1), kNfsegNotAvailable);
  EXPECT_EQ(out.count, 0);
}

// The inked region of a white image: a black square's 16-px blocks and 32 px
// more each side, widened to 256 a side where the image has them.
TEST(SlapLibraryCodes, InkedRegionIsTheInksBoundsWithAMargin) {
  struct Case {
    int width, height;
    std::array<int, 4> ink;  // x0, y0, x1, y1 of the black square; empty: none
    InkedRegion region;
  };
  const Case cases[] = {{1000, 800, {320, 160, 640, 480}, {288, 128, 384, 384}},
                        {1000, 800, {0, 0, 64, 64}, {0, 0, 256, 256}},                  // against the corner
                        {1000, 800, {480, 400, 496, 416}, {360, 280, 256, 256}},        // widened about its middle
                        {1000, 800, {900, 700, 1000, 800}, {744, 544, 256, 256}},       // against the far corner
                        {200, 300, {96, 96, 112, 112}, {0, 0, 200, 256}},               // narrower than 256
                        {1000, 800, {330, 170, 630, 470}, {288, 128, 384, 384}},        // whole blocks inked
                        {1000, 800, {}, {0, 0, 1000, 800}},                             // no ink: all of it
                        {1000, 800, {0, 0, 1000, 800}, {0, 0, 1000, 800}}};             // ink to the edges
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " ink from " << c.ink[0] << "," << c.ink[1]);
    std::vector<std::uint8_t> pixels(std::size_t(c.width) * std::size_t(c.height), 255);
    for (int y = c.ink[1]; y < c.ink[3]; ++y)
      std::fill_n(pixels.begin() + std::ptrdiff_t(y) * c.width + c.ink[0], c.ink[2] - c.ink[0], std::uint8_t(0));
    EXPECT_EQ(inkedRegion(pixels.data(), c.width, c.height), c.region);
  }
  const auto noise = noiseImage(1000, 800, 3);
  EXPECT_EQ(inkedRegion(noise.data(), 1000, 800), (InkedRegion{0, 0, 1000, 800}));
  // Light grey paper (200 and lighter) is no ink.
  const std::vector<std::uint8_t> paper(1000 * 800, 200);
  EXPECT_EQ(inkedRegion(paper.data(), 1000, 800), (InkedRegion{0, 0, 1000, 800}));
}

// In a wide white frame nfseg gets the inked region as its WSQ file, and its
// boxes come back as it gives them, in the frame's pixels.
// A stand-in nfseg's fingers for a white 1000 x 800 frame with an ink block
// 320 pixels wide from (320, 160), nfseg seeing the inked region upright or
// turned clockwise by turnA degrees. It prints a line for each finger (60
// x 100 about x, y, turned by degrees) only when called for the hand
// position with a WSQ slap of the given sides (the frame header holds the
// height, then the width).
using OwnedFingers = std::unique_ptr<NfsegFinger, decltype(&std::free)>;
OwnedFingers fingersOnInkBlock(int positionA, int blockHeightA, double turnA, int widthA, int heightA,
                               const std::vector<std::array<int, 3>>& fingersA) {
  nbistest::StandInFolder bin;
  char sides[9];
  std::snprintf(sides, sizeof sides, "%04x%04x", unsigned(heightA), unsigned(widthA));
  std::string lines;
  for (const auto& [x, y, degrees] : fingersA)
    lines += "echo 'FILE slap.raw -> e 0 sw 60 sh 100 sx " + std::to_string(x) + " sy " + std::to_string(y) + " th " +
             std::to_string(degrees) + ".0'\n";
  bin.Program("nfseg", "[ \"$*\" = \"" + std::to_string(positionA) + " 1 1 3 1 slap.wsq\" ] || exit 9\n"
                       "od -An -tx1 -v slap.wsq | tr -d ' \\n' | grep -q 'ffa2.\\{8\\}" + sides + "' || exit 8\n" +
                       lines);
  const nbistest::ScopedNbisFolder nbis(bin.path().c_str());
  std::vector<std::uint8_t> pixels(1000 * 800, 255);
  for (int y = 160; y < 160 + blockHeightA; ++y) std::fill_n(pixels.begin() + y * 1000 + 320, 320, std::uint8_t(0));
  NfsegFinger* fingers = nullptr;
  const int code = turnA == 0.0 ? nfsegProgram(pixels.data(), 1000, 800, 4, positionA, &fingers)
                                : nfsegProgramTurned(pixels.data(), 1000, 800, 4, positionA, turnA, &fingers);
  EXPECT_EQ(code, 0);
  return OwnedFingers(fingers, &std::free);
}

TEST(SlapLibraryCodes, NfsegSeesTheInkedRegionOfAWhiteFrame) {
  const OwnedFingers owned =
      fingersOnInkBlock(13, 320, 0.0, 384, 384, {{50, 100, 0}, {150, 100, 0}, {250, 100, 0}, {330, 100, 90}});
  ASSERT_NE(owned, nullptr);
  const NfsegFinger* fingers = owned.get();
  // The region starts at (288, 128).
  EXPECT_EQ(std::vector<int>(fingers[0].corners, fingers[0].corners + 8),
            (std::vector<int>{308, 178, 368, 178, 308, 278, 368, 278}));
  EXPECT_EQ(std::vector<int>(fingers[3].corners, fingers[3].corners + 8),
            (std::vector<int>{568, 258, 568, 198, 668, 258, 668, 198}));
  EXPECT_FLOAT_EQ(fingers[3].angle, std::numbers::pi_v<float> / 2.0f);
}

// Turned a quarter clockwise before nfseg: nfseg gets the inked region
// (288, 112, 384 x 256 about an ink block 320 x 160) standing up, 256 x 384,
// and its boxes come back turned a quarter anticlockwise into the image,
// their angle a quarter more. The canvas's point (X, Y) is the region's
// (Y, 255 - X): its top edge was the region's left edge.
TEST(SlapLibraryCodes, NfsegSeesTheInkedRegionTurned) {
  std::vector<std::uint8_t> frame(1000 * 800, 255);
  for (int y = 160; y < 320; ++y) std::fill_n(frame.begin() + y * 1000 + 320, 320, std::uint8_t(0));
  ASSERT_EQ(inkedRegion(frame.data(), 1000, 800), (InkedRegion{288, 112, 384, 256}));
  const OwnedFingers owned =
      fingersOnInkBlock(14, 160, 90.0, 256, 384, {{100, 200, 0}, {100, 200, 0}, {100, 200, 0}, {200, 300, -10}});
  ASSERT_NE(owned, nullptr);
  const NfsegFinger* fingers = owned.get();
  // Corners (70, 150), (130, 150), (70, 250), (130, 250) on the canvas.
  EXPECT_EQ(std::vector<int>(fingers[0].corners, fingers[0].corners + 8),
            (std::vector<int>{438, 297, 438, 237, 538, 297, 538, 237}));
  EXPECT_FLOAT_EQ(fingers[0].angle, std::numbers::pi_v<float> / 2.0f);
  // About (200, 300) on the canvas, (300, 55) in the region: the centre lands on (588, 167).
  const std::int32_t* c = fingers[3].corners;
  EXPECT_NEAR((c[0] + c[2] + c[4] + c[6]) / 4.0, 588.0, 0.5);
  EXPECT_NEAR((c[1] + c[3] + c[5] + c[7]) / 4.0, 167.0, 0.5);
  EXPECT_NEAR(fingers[3].angle, 80.0f * std::numbers::pi_v<float> / 180.0f, 1e-5f);
}

// Corners 0..3 of a box of the given sides about a centre, turned by degrees
// (anticlockwise on screen), unrounded.
std::array<double, 8> turnedBox(double cxA, double cyA, double widthA, double heightA, double degreesA) {
  const double r = -degreesA * std::numbers::pi / 180.0, c = std::cos(r), s = std::sin(r);
  const double offsets[4][2] = {{-widthA / 2, -heightA / 2}, {widthA / 2, -heightA / 2}, {-widthA / 2, heightA / 2},
                                {widthA / 2, heightA / 2}};
  std::array<double, 8> corners{};
  for (int k = 0; k < 4; ++k) {
    corners[std::size_t(2 * k)] = cxA + offsets[k][0] * c - offsets[k][1] * s;
    corners[std::size_t(2 * k + 1)] = cyA + offsets[k][0] * s + offsets[k][1] * c;
  }
  return corners;
}
std::array<int, 8> roundedBox(double cxA, double cyA, double widthA, double heightA, double degreesA) {
  const std::array<double, 8> exact = turnedBox(cxA, cyA, widthA, heightA, degreesA);
  std::array<int, 8> corners{};
  for (std::size_t k = 0; k < 8; ++k) corners[k] = int(std::lround(exact[k]));
  return corners;
}

// Area two boxes (corners 0..3) share, by clipping one with the other's sides.
double sharedArea(const int* aA, const int* bA) {
  const int around[4] = {0, 1, 3, 2};
  std::vector<std::array<double, 2>> poly;
  for (int k : around) poly.push_back({double(aA[2 * k]), double(aA[2 * k + 1])});
  // Clip by each side of b, keeping b's inner side (b's orientation decides which).
  double turn = 0.0;
  for (int i = 0; i < 4; ++i) {
    const int* p = bA + 2 * around[i];
    const int* q = bA + 2 * around[(i + 1) % 4];
    turn += double(p[0]) * q[1] - double(q[0]) * p[1];
  }
  for (int i = 0; i < 4 && !poly.empty(); ++i) {
    const int* p = bA + 2 * around[i];
    const int* q = bA + 2 * around[(i + 1) % 4];
    const auto side = [&](const std::array<double, 2>& vA) {
      return ((q[0] - p[0]) * (vA[1] - p[1]) - (q[1] - p[1]) * (vA[0] - p[0])) * (turn > 0 ? 1.0 : -1.0);
    };
    std::vector<std::array<double, 2>> clipped;
    for (std::size_t j = 0; j < poly.size(); ++j) {
      const auto& u = poly[j];
      const auto& v = poly[(j + 1) % poly.size()];
      const double su = side(u), sv = side(v);
      if (su >= 0) clipped.push_back(u);
      if ((su >= 0) != (sv >= 0)) {
        const double t = su / (su - sv);
        clipped.push_back({u[0] + t * (v[0] - u[0]), u[1] + t * (v[1] - u[1])});
      }
    }
    poly = std::move(clipped);
  }
  double area = 0.0;
  for (std::size_t j = 0; j < poly.size(); ++j)
    area += poly[j][0] * poly[(j + 1) % poly.size()][1] - poly[(j + 1) % poly.size()][0] * poly[j][1];
  return std::abs(area) / 2.0;
}

// A hand's boxes grow on all four sides by half the narrowest gap across
// their axis to another box, not at all where two overlap; a fixed box
// keeps its corners and bounds the others. A box's lower end goes as far as
// its finger's ridges run on past it where that is farther.
TEST(SlapBoxGrowth, BoxesTakeHalfTheirNarrowestGap) {
  struct Box {
    int x, y;
    double degrees;
    bool fixed;
  };
  struct Case {
    const char* what;
    std::vector<Box> boxes;                 // 100 x 200 about (x, y)
    std::vector<std::array<int, 2>> sides;  // width and height after growth
    std::vector<int> reaches = {};          // px the ridges run on past each lower end
  };
  const Case cases[] = {
      {"upright, gaps of 30 and 20, then an overlap of 10",
       {{100, 300, 0.0, false}, {230, 300, 0.0, false}, {350, 300, 0.0, false}, {440, 300, 0.0, false}},
       {{130, 230}, {120, 220}, {100, 200}, {100, 200}}},
      {"a quarter turned, gaps of 60 along the width axis",
       {{500, 100, 90.0, false}, {500, 260, 90.0, false}, {500, 420, 90.0, false}, {500, 580, 90.0, false}},
       {{160, 260}, {160, 260}, {160, 260}, {160, 260}}},
      {"upright, gaps of 30, 20 and 40, the last box fixed",
       {{100, 300, 0.0, false}, {230, 300, 0.0, false}, {350, 300, 0.0, false}, {490, 300, 0.0, true}},
       {{130, 230}, {120, 220}, {120, 220}, {100, 200}}},
      {"one box alone", {{300, 300, 12.0, false}}, {{100, 200}}},
      {"upright, gaps of 30 and 20, then an overlap of 10; ridges run on 40, 5 and 24 px",
       {{100, 300, 0.0, false}, {230, 300, 0.0, false}, {350, 300, 0.0, false}, {440, 300, 0.0, false}},
       {{130, 255}, {120, 220}, {100, 224}, {100, 200}},
       {40, 5, 24, 0}},
      {"a quarter turned, gaps of 60; the first box's ridges run on 80 px, the fixed last box's 50",
       {{500, 100, 90.0, false}, {500, 260, 90.0, false}, {500, 420, 90.0, false}, {500, 580, 90.0, true}},
       {{160, 310}, {160, 260}, {160, 260}, {100, 200}},
       {80, 0, 0, 50}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> boxes;
    bool fixed[4] = {};
    for (std::size_t i = 0; i < c.boxes.size(); ++i) {
      const std::array<int, 8> b = roundedBox(c.boxes[i].x, c.boxes[i].y, 100, 200, c.boxes[i].degrees);
      boxes.insert(boxes.end(), b.begin(), b.end());
      fixed[i] = c.boxes[i].fixed;
    }
    const std::vector<int> given = boxes;
    growIntoTheGaps(boxes.data(), int(c.boxes.size()), fixed, c.reaches.empty() ? nullptr : c.reaches.data());
    for (std::size_t i = 0; i < c.boxes.size(); ++i) {
      const int* k = boxes.data() + 8 * i;
      // The centre moves down the box's side by half what the lower end gains over the top.
      const std::array<double, 8> g = turnedBox(c.boxes[i].x, c.boxes[i].y, 100, 200, c.boxes[i].degrees);
      const int margin = (c.sides[i][0] - 100) / 2, lower = c.sides[i][1] - 200 - margin;
      const double shift = (lower - margin) / 2.0 / 200.0;
      const std::array<int, 8> want =
          roundedBox(c.boxes[i].x + shift * (g[4] - g[0]), c.boxes[i].y + shift * (g[5] - g[1]), c.sides[i][0],
                     c.sides[i][1], c.boxes[i].degrees);
      EXPECT_EQ(std::vector<int>(k, k + 8), std::vector<int>(want.begin(), want.end())) << "box " << i;
    }
    if (c.boxes.back().fixed) {
      EXPECT_TRUE(std::equal(given.end() - 8, given.end(), boxes.end() - 8)) << "the fixed box moved";
    }
  }
}

// A box past the image's side and narrower than its hand's others widens
// toward that side until both its corners there lie on or past it, by at
// most the width it lacks; its other edge stays. Boxes inside the image or
// reaching the side with both corners, as wide as the others, or turned
// past 45 degrees stay as they are.
TEST(SlapBoxGrowth, ABoxCutByTheImageSideReachesIt) {
  constexpr int kWidth = 1000;
  struct Case {
    const char* what;
    double cx, degrees, widest;
    int side;  // -1 left, 1 right, 0 none: the box stays
  };
  const Case cases[] = {{"cut by the left side, turned", 40.0, -20.0, 300.0, -1},
                        {"upright, both corners past the side already", 50.0, 0.0, 300.0, 0},
                        {"cut by the left side, widened by what it lacks only", 40.0, -20.0, 170.0, -1},
                        {"cut by the right side, turned", 960.0, 20.0, 300.0, 1},
                        {"as wide as the others", 40.0, -20.0, 150.0, 0},
                        {"inside the image", 500.0, -20.0, 300.0, 0},
                        {"turned past 45 degrees", 40.0, -60.0, 300.0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::array<int, 8> given = roundedBox(c.cx, 500.0, 160.0, 400.0, c.degrees);
    std::array<int, 8> box = given;
    reachCutSide(box.data(), kWidth, c.widest);
    if (c.side == 0) {
      EXPECT_EQ(box, given);
      continue;
    }
    // Corners 0 and 2 make the left edge, 1 and 3 the right.
    const int moved = c.side < 0 ? 0 : 1, kept = 1 - moved;
    for (const int k : {kept, kept + 2}) {
      EXPECT_EQ(box[std::size_t(2 * k)], given[std::size_t(2 * k)]) << "corner " << k;
      EXPECT_EQ(box[std::size_t(2 * k + 1)], given[std::size_t(2 * k + 1)]) << "corner " << k;
    }
    const double width = std::hypot(box[2] - box[0], box[3] - box[1]);
    EXPECT_LE(width, c.widest + 1.5);
    for (const int k : {moved, moved + 2}) {
      const int x = box[std::size_t(2 * k)];
      const bool reaches = c.side < 0 ? x <= 0 : x >= kWidth - 1;
      EXPECT_TRUE(reaches || width >= c.widest - 1.5) << "corner " << k << " at " << x << ", width " << width;
    }
    EXPECT_GT(width, 161.0);
    EXPECT_NEAR(std::hypot(box[4] - box[0], box[5] - box[1]), 400.0, 1.5);
  }
}

// Turned hands of boxes a few pixels apart, as nfseg gives them: corners on
// whole pixels, yet no two boxes that were apart come to share any area,
// and every box that grows keeps its centre (across the box only where its
// lower end reaches farther).
TEST(SlapBoxGrowth, BoxesApartStayApart) {
  std::mt19937 rng(144);
  const auto pick = [&](double loA, double hiA) { return std::uniform_real_distribution<double>(loA, hiA)(rng); };
  int grown = 0;
  for (int round = 0; round < 800; ++round) {
    // From round 400 on, the ridges run on past each box's lower end by up to 40 px.
    const bool reaching = round >= 400;
    const double degrees = pick(-30.0, 30.0), r = -degrees * std::numbers::pi / 180.0;
    std::vector<int> boxes;
    double along = 0.0;
    for (int i = 0; i < 4; ++i) {
      const double width = std::round(pick(200.0, 330.0)), height = std::round(pick(300.0, 550.0));
      along += width / 2.0;
      const std::array<int, 8> b =
          roundedBox(800 + along * std::cos(r), 600 + along * std::sin(r) + pick(-80.0, 80.0), width, height, degrees);
      boxes.insert(boxes.end(), b.begin(), b.end());
      along += width / 2.0 + std::round(pick(0.0, 9.0));
    }
    bool fixed[4] = {};
    fixed[std::size_t(round % 5 == 4 ? round % 4 : 0)] = round % 5 == 4;
    int reaches[4] = {};
    for (int& r : reaches) r = reaching ? int(pick(0.0, 40.0)) : 0;
    const std::vector<int> given = boxes;
    growIntoTheGaps(boxes.data(), 4, fixed, reaches);
    for (int i = 0; i < 4; ++i) {
      grown += !std::equal(given.begin() + 8 * i, given.begin() + 8 * i + 8, boxes.begin() + 8 * i);
      // The centre stays; with a reach, only across the box (along the top edge).
      const double ux = given[std::size_t(8 * i + 2)] - given[std::size_t(8 * i)];
      const double uy = given[std::size_t(8 * i + 3)] - given[std::size_t(8 * i + 1)], u = std::hypot(ux, uy);
      double before[2] = {}, after[2] = {};
      for (std::size_t k = std::size_t(8 * i); k < std::size_t(8 * i + 8); k += 2)
        for (std::size_t d = 0; d < 2; ++d) before[d] += given[k + d] / 4.0, after[d] += boxes[k + d] / 4.0;
      if (reaching) {
        EXPECT_NEAR((after[0] * ux + after[1] * uy) / u, (before[0] * ux + before[1] * uy) / u, 1.0)
            << "round " << round << " box " << i;
      } else {
        for (int d = 0; d < 2; ++d) EXPECT_NEAR(after[d], before[d], 1.0) << "round " << round << " box " << i;
      }
      for (int j = i + 1; j < 4; ++j)
        if (sharedArea(given.data() + 8 * i, given.data() + 8 * j) == 0.0) {
          EXPECT_EQ(sharedArea(boxes.data() + 8 * i, boxes.data() + 8 * j), 0.0)
              << "round " << round << " (" << degrees << " degrees): boxes " << i << " and " << j;
        }
    }
  }
  EXPECT_GT(grown, 800);
}

// On the NFSEG path nfseg's boxes grow once the fingers are known: the box
// it put on blank paper beside the ring finger is dropped and bounds
// nothing, the ring finger's box, which nfseg flags, grows like the others,
// and two thumbs' boxes stay as nfseg gives them.
TEST(SlapDriver, NfsegBoxesGrowIntoTheGapsBetweenTheFingersKept) {
  struct Case {
    int type, mask, position;
    std::vector<std::array<int, 4>> prints, boxes, grown;  // x0, y0, x1, y1; grown: of the boxes kept
    std::vector<int> errors;
    std::vector<int> codes;
  };
  const int rightLittle = 1 << 4;
  const Case cases[] = {
      {1, rightLittle, 13,
       {{101, 51, 251, 301}, {301, 51, 451, 301}, {501, 51, 651, 301}},
       {{101, 51, 251, 301}, {301, 51, 451, 301}, {501, 51, 651, 301}, {660, 51, 740, 301}},
       {{76, 26, 276, 326}, {276, 26, 476, 326}, {476, 26, 676, 326}},
       {0, 0, 3, 3},
       {12, 13, 14}},
      {4, 0, 15,
       {{101, 51, 251, 301}, {551, 51, 701, 301}},
       {{101, 51, 251, 301}, {551, 51, 701, 301}},
       {{101, 51, 251, 301}, {551, 51, 701, 301}},
       {0, 0},
       {-1, -1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    const auto pixels = ovalPrints(1000, 400, 500, c.prints);
    // nfseg sees the inked region; its boxes are in the region's pixels.
    const InkedRegion inked = inkedRegion(pixels.data(), 1000, 400);
    std::string lines;
    for (std::size_t i = 0; i < c.boxes.size(); ++i) {
      const auto& b = c.boxes[i];
      lines += "echo 'FILE slap.raw -> e " + std::to_string(c.errors[i]) + " sw " + std::to_string(b[2] - b[0]) +
               " sh " + std::to_string(b[3] - b[1]) + " sx " + std::to_string((b[0] + b[2]) / 2 - inked.x) + " sy " +
               std::to_string((b[1] + b[3]) / 2 - inked.y) + " th 0.0'\n";
    }
    nbistest::StandInFolder bin;
    bin.Program("nfseg", "[ \"$1\" = " + std::to_string(c.position) + " ] || exit 9\n" + lines);
    const nbistest::ScopedNbisFolder nbis(bin.path().c_str());
    const SlapImage image{1000, 400, 500, pixels.data()};
    Outputs out;
    ASSERT_EQ(SegmentSlapDriver(&image, 0, c.type, 1, c.mask, 0, &out.count, out.boxes, out.codes, out.scores,
                                &out.slapScore, nullptr, nullptr, &out.angle),
              0);
    ASSERT_EQ(out.count, int(c.grown.size()));
    EXPECT_EQ(std::vector<int>(out.codes, out.codes + out.count), c.codes);
    for (int i = 0; i < out.count; ++i) {
      const auto& b = c.grown[std::size_t(i)];
      EXPECT_EQ(std::vector<int>(out.boxes + 8 * i, out.boxes + 8 * i + 8),
                (std::vector<int>{b[0], b[1], b[2], b[1], b[0], b[3], b[2], b[3]}))
          << "box " << i;
    }
  }
}

// Flat images, and flat squares (a speck, a patch larger than an inch) on a
// white ground: the search inside the ground's border finds nothing either.
TEST(SlapLibraryCodes, ImagesWithoutRidgesHaveNoFingers) {
  struct Case {
    int width, height, grey, type;
    int square = 0;  // side of a grey square at the centre of a white image
  };
  const Case cases[] = {{1600, 1000, 128, 1},     {1572, 1000, 230, 2},    {1572, 1000, 255, 3},
                        {1600, 1000, 230, 4},     {600, 500, 128, 1},      {1600, 1000, 100, 1, 40},
                        {1600, 1000, 100, 2, 600}, {1600, 1000, 100, 4, 600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " grey " << c.grey << " type " << c.type
                                    << " square " << c.square);
    std::vector<std::uint8_t> pixels(std::size_t(c.width) * std::size_t(c.height),
                                     std::uint8_t(c.square > 0 ? 255 : c.grey));
    for (int y = (c.height - c.square) / 2; c.square > 0 && y < (c.height + c.square) / 2; ++y)
      std::fill_n(pixels.begin() + std::ptrdiff_t(y) * c.width + (c.width - c.square) / 2, c.square,
                  std::uint8_t(c.grey));
    const SlapImage image{c.width, c.height, 500, pixels.data()};
    Outputs out;
    EXPECT_EQ(segment(&image, c.type, 0, out), 0);
    EXPECT_EQ(out.count, 0);
    SlapQuality q{};
    Outputs rated;
    EXPECT_EQ(SegmentSlapCVA(&image, 45, c.type, 0, 0, 0, &rated.count, rated.boxes, rated.codes, rated.scores,
                             &rated.slapScore, &q, &rated.hand, &rated.angle),
              0);
    EXPECT_EQ(rated.count, 0);
    if (c.width >= 850) {  // narrower images are rated as one finger by its mask area
      EXPECT_EQ(q.FingerCount, 0);
      EXPECT_EQ(rated.slapScore, 0);
    }
  }
}

TEST(SlapLibraryCodes, SegmentSlapIgnoresItsFourthArgument) {
  const auto pixels = noiseImage(400, 300, 5, 100, 220);
  const SlapImage image{400, 300, 0, pixels.data()};  // resolution 0 is taken as 500
  Outputs a, b;
  const int ca = SegmentSlap(&image, 0, 1, 0, 0, &a.count, a.boxes, a.codes, a.scores, &a.slapScore, &a.angle);
  const int cb = SegmentSlap(&image, 0, 1, 12345, 0, &b.count, b.boxes, b.codes, b.scores, &b.slapScore, &b.angle);
  EXPECT_EQ(ca, 0);
  EXPECT_EQ(ca, cb);
  EXPECT_EQ(a.count, b.count);
  EXPECT_TRUE(std::equal(a.boxes, a.boxes + 8 * a.count, b.boxes));
}

// A finger box in the finder's corner order (3, 2, 0, 1) from an upright rectangle.
void putBox(int* boxesA, int iA, int x0A, int y0A, int x1A, int y1A) {
  const int v[8] = {x1A, y1A, x0A, y1A, x0A, y0A, x1A, y0A};
  std::copy(v, v + 8, boxesA + 8 * iA);
}

struct FinderList {
  int count = 0, boxes[32] = {}, codes[4] = {}, scores[4] = {};
  void add(int x0A, int y0A, int x1A, int y1A, int codeA, int scoreA) {
    putBox(boxes, count, x0A, y0A, x1A, y1A);
    codes[count] = codeA;
    scores[count] = scoreA;
    ++count;
  }
  std::vector<int> codeList() const { return std::vector<int>(codes, codes + count); }
};

void reconcile(FinderList& listA, int baseA, std::initializer_list<int> flaggedA) {
  int table[12] = {};
  for (int k : flaggedA) table[k] = 1;
  ReconcileMissingFingers(int(flaggedA.size()), listA.boxes, baseA, &listA.count, table, listA.codes, listA.scores);
}

TEST(SlapMissingFingers, CountsAndBoxComparison) {
  struct Case {
    int mask, type, count;
  };
  const Case cases[] = {{0x3FF, 1, 4}, {0x3FF, 2, 4}, {0x3FF, 4, 2}, {0x3FF, 3, 0}, {0x001, 1, 0},
                        {0x002, 1, 1}, {0x040, 2, 1}, {0x021, 4, 2}, {0x020, 4, 1}, {-1, 1, 4}};
  for (const Case& c : cases) EXPECT_EQ(CountMissingFingers(c.mask, c.type), c.count) << c.mask << " " << c.type;
  int b[32];
  putBox(b, 0, 100, 100, 200, 300);
  putBox(b, 1, 110, 320, 210, 500);  // below
  putBox(b, 2, 220, 120, 320, 310);  // beside
  putBox(b, 3, 120, 150, 190, 280);  // inside
  EXPECT_EQ(CompareBoxes(b, b + 8), 1);
  EXPECT_EQ(CompareBoxes(b, b + 16), 2);
  EXPECT_EQ(CompareBoxes(b, b + 24), 3);
  putBox(b, 1, 400, 400, 500, 500);
  EXPECT_EQ(CompareBoxes(b, b + 8), 0);
}

TEST(SlapMissingFingers, OneFlaggedFinger) {
  {  // Index flagged, the middle finger's box straight below the index box.
    FinderList l;
    l.add(100, 100, 200, 300, 12, 900);
    l.add(105, 330, 205, 520, 13, 800);
    l.add(250, 80, 350, 290, 14, 900);
    l.add(400, 120, 500, 320, 15, 900);
    reconcile(l, 12, {0});
    EXPECT_EQ(l.codeList(), (std::vector<int>{13, 14, 15}));
    EXPECT_EQ(l.boxes[4], 100);  // the index box kept
    EXPECT_EQ(l.boxes[24], 0);   // freed entry cleared
  }
  {  // Left hand, ring flagged, three found: slot 2 moves towards the free slot 1.
    FinderList l;
    l.add(400, 100, 500, 300, 17, 900);
    l.add(250, 100, 350, 300, 19, 900);
    l.add(100, 100, 200, 300, 20, 900);
    reconcile(l, 17, {2});
    EXPECT_EQ(l.codeList(), (std::vector<int>{17, 18, 20}));
  }
  {  // Four side by side, the flagged slot's finger scored below its neighbour: dropped.
    FinderList l;
    l.add(100, 100, 200, 300, 12, 500);
    l.add(250, 100, 350, 300, 13, 900);
    l.add(400, 100, 500, 300, 14, 900);
    l.add(550, 100, 650, 300, 15, 900);
    reconcile(l, 12, {0});
    EXPECT_EQ(l.codeList(), (std::vector<int>{13, 14, 15}));
    EXPECT_EQ(l.scores[0], 900);
  }
  struct Single {
    int slot, code;
  };
  for (const Single& s : {Single{0, 13}, Single{1, 14}, Single{2, 13}, Single{3, 14}}) {
    FinderList l;
    l.add(100, 100, 200, 300, 12 + s.slot, 900);
    reconcile(l, 12, {s.slot});
    EXPECT_EQ(l.codeList(), (std::vector<int>{s.code})) << "slot " << s.slot;
  }
  {  // Two found, flagged slot 1 occupied: the nearest free slot above is 2.
    FinderList l;
    l.add(100, 100, 200, 300, 12, 900);
    l.add(250, 100, 350, 300, 13, 900);
    reconcile(l, 12, {1});
    EXPECT_EQ(l.codeList(), (std::vector<int>{12, 14}));
  }
  {  // Flagged slot empty: nothing changes.
    FinderList l;
    l.add(100, 100, 200, 300, 12, 900);
    l.add(250, 100, 350, 300, 14, 900);
    reconcile(l, 12, {1});
    EXPECT_EQ(l.codeList(), (std::vector<int>{12, 14}));
  }
}

TEST(SlapMissingFingers, TwoAndThreeFlaggedFingers) {
  {  // Two found, both in flagged slots: they take the unflagged slots in order.
    FinderList l;
    l.add(100, 100, 200, 300, 12, 900);
    l.add(250, 100, 350, 300, 13, 900);
    reconcile(l, 12, {0, 1});
    EXPECT_EQ(l.codeList(), (std::vector<int>{14, 15}));
  }
  {  // Three found, none stacked: the lowest score goes, the rest leave the flagged slot.
    FinderList l;
    l.add(100, 100, 200, 300, 12, 900);
    l.add(250, 100, 350, 300, 13, 400);
    l.add(400, 100, 500, 300, 14, 900);
    reconcile(l, 12, {1, 3});
    EXPECT_EQ(l.codeList(), (std::vector<int>{12, 14}));
  }
  {  // Four found, flags (0, 2), slot 1 below slot 0: one finger named; the other three
     // settle as three found (the lowest-scored unstacked finger goes), never a stale index.
    FinderList l;
    l.add(100, 100, 200, 300, 12, 900);
    l.add(105, 330, 205, 520, 13, 900);
    l.add(250, 100, 350, 300, 14, 300);
    l.add(400, 100, 500, 300, 15, 900);
    reconcile(l, 12, {0, 2});
    ASSERT_EQ(l.count, 2);
    EXPECT_EQ(l.codeList(), (std::vector<int>{13, 15}));
    EXPECT_EQ(l.boxes[4], 100);  // the first finger's box
    EXPECT_EQ(l.boxes[12], 400);
  }
  {  // Four found, flags (1, 3), slot 0 below slot 1.
    FinderList l;
    l.add(100, 330, 200, 520, 12, 900);
    l.add(105, 100, 205, 300, 13, 900);
    l.add(250, 100, 350, 300, 14, 900);
    l.add(400, 100, 500, 300, 15, 300);
    reconcile(l, 12, {1, 3});
    ASSERT_EQ(l.count, 2);
    EXPECT_EQ(l.codeList(), (std::vector<int>{12, 14}));
  }
  {  // Four found side by side, flags (0, 3): the inner two keep their codes.
    FinderList l;
    for (int k = 0; k < 4; ++k) l.add(100 + 150 * k, 100, 200 + 150 * k, 300, 12 + k, 900);
    reconcile(l, 12, {0, 3});
    EXPECT_EQ(l.codeList(), (std::vector<int>{13, 14}));
  }
  {  // Three flagged, four found: the best-scored finger keeps the unflagged code.
    FinderList l;
    for (int k = 0; k < 4; ++k) l.add(100 + 150 * k, 100, 200 + 150 * k, 300, 17 + k, k == 2 ? 950 : 500);
    reconcile(l, 17, {0, 1, 3});
    ASSERT_EQ(l.count, 1);
    EXPECT_EQ(l.codes[0], 19);
    EXPECT_EQ(l.scores[0], 950);
    EXPECT_EQ(l.boxes[4], 400);
    EXPECT_EQ(l.codes[1], 0);
  }
}

// The NFSEG path over a scripted segmenter.
struct ScriptedSegmenter {
  static inline int width = 0, height = 0, count = 0, position = 0, code = 0, empty = -1;
  static inline int lowered = -1;  // a place whose box lies 300 px lower
  static int run(const std::uint8_t*, int widthA, int heightA, int countA, int positionA, NfsegFinger** outA) {
    width = widthA;
    height = heightA;
    count = countA;
    position = positionA;
    if (code != 0) return code;
    auto* f = static_cast<NfsegFinger*>(std::calloc(std::size_t(countA), sizeof(NfsegFinger)));
    for (int i = 0; i < countA; ++i) {
      if (i == empty) continue;  // a finger not found: its record stays zero
      const int x = 100 + 200 * i + 1, y = i == lowered ? 351 : 51;
      const int v[8] = {x, y, x + 150, y, x, y + 250, x + 150, y + 250};
      std::copy(v, v + 8, f[i].corners);
      f[i].angle = 0.1f;
    }
    *outA = f;
    return 0;
  }
};

TEST(SlapDriver, NfsegPathCodesAndResolutions) {
  struct Case {
    int type, ppi, count, position;
    std::vector<int> codes;
    int firstX;  // of the first sorted box
    int empty = -1;
    int mask = 0;
    std::vector<int> printed = {0, 1, 2, 3};  // the scripted boxes with a print under them
  };
  const int rightIndex = 1 << 1;
  const Case cases[] = {{1, 500, 4, 13, {12, 13, 14, 15}, 101},
                        {2, 500, 4, 14, {17, 18, 19, 20}, 701},
                        {4, 500, 2, 0, {-1, -1}, 101},
                        // Either hand: nfseg runs with the hand the own search finds.
                        {3, 500, 4, 13, {12, 13, 14, 15}, 101},
                        {1, 250, 4, 13, {12, 13, 14, 15}, 51},
                        // A finger the segmenter did not find, on blank paper, keeps its place.
                        {2, 500, 4, 14, {17, 18, 20}, 701, 1, 0, {0, 2, 3}},
                        {1, 500, 4, 13, {12, 13, 14}, 101, 3},
                        // Boxes on blank paper are dropped.
                        {1, 500, 4, 13, {12, 14}, 101, -1, 0, {0, 2}},
                        {3, 500, 4, 13, {}, 0, -1, 0, {}},
                        // The index flagged missing: its place is blank, or the segmenter
                        // boxed the middle finger as the index and a blank place last.
                        {1, 500, 4, 13, {13, 14, 15}, 301, -1, rightIndex, {1, 2, 3}},
                        {1, 500, 4, 13, {13, 14, 15}, 101, -1, rightIndex, {0, 1, 2}},
                        // Every finger of the hand flagged: nothing is segmented.
                        {1, 500, 0, 0, {}, 0, -1, 0x1E, {}}};
  std::vector<std::array<int, 4>> boxes;
  for (int i = 0; i < 4; ++i) boxes.push_back({101 + 200 * i, 51, 251 + 200 * i, 301});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " at " << c.ppi << " mask " << c.mask << " with "
                                    << c.printed.size() << " prints");
    ScriptedSegmenter::code = 0;
    ScriptedSegmenter::empty = c.empty;
    ScriptedSegmenter::count = ScriptedSegmenter::position = ScriptedSegmenter::width = ScriptedSegmenter::height = 0;
    std::vector<std::array<int, 4>> prints;
    for (int i : c.printed) prints.push_back(boxes[std::size_t(i)]);
    const int width = 1000 * c.ppi / 500, height = 400 * c.ppi / 500;
    const auto pixels = ovalPrints(width, height, c.ppi, prints);
    const SlapImage image{width, height, c.ppi, pixels.data()};
    Outputs out;
    const int code = SegmentSlapDriver(&image, 0, c.type, 1, c.mask, 0, &out.count, out.boxes, out.codes, out.scores,
                                       &out.slapScore, nullptr, nullptr, &out.angle, &ScriptedSegmenter::run);
    EXPECT_EQ(code, c.count == 0 ? 1 : 0);
    EXPECT_EQ(ScriptedSegmenter::count, c.count);
    EXPECT_EQ(ScriptedSegmenter::position, c.position);
    if (c.count == 0) continue;  // refused before the segmenter ran
    EXPECT_EQ(ScriptedSegmenter::width, 1000);
    EXPECT_EQ(ScriptedSegmenter::height, 400);
    ASSERT_EQ(out.count, int(c.codes.size()));
    EXPECT_EQ(std::vector<int>(out.codes, out.codes + out.count), c.codes);
    if (out.count == 0) continue;
    EXPECT_EQ(out.boxes[0], c.firstX);
    if (c.ppi == 250) {
      EXPECT_EQ(out.boxes[1], 26);  // ceil(51 / 2)
    }
    EXPECT_EQ(out.scores[0], -1);
    EXPECT_EQ(out.slapScore, -1);
    EXPECT_FLOAT_EQ(out.angle, 0.1f * 180.0f * 7.0f / 44.0f);
  }
  ScriptedSegmenter::empty = -1;
  const auto big = noiseImage(1000, 300, 7);
  struct Refusal {
    int width, ppi, code, segmenterCode;
  };
  // Sides outside 128..7500 (also of the 500-ppi work image) are refused before a pixel is read.
  for (const Refusal& r : {Refusal{400, 0, -1, 0}, Refusal{400, -5, -1, 0}, Refusal{1000, 30, -1, 0},
                           Refusal{1000, 60, -1, 0}, Refusal{7501, 500, -1, 0}, Refusal{127, 500, -1, 0},
                           Refusal{400, 500, -3, -3}}) {
    ScriptedSegmenter::code = r.segmenterCode;
    const SlapImage image{r.width, 300, r.ppi, big.data()};
    Outputs out;
    EXPECT_EQ(SegmentSlapDriver(&image, 0, 1, 1, 0, 0, &out.count, out.boxes, out.codes, out.scores, &out.slapScore,
                                nullptr, nullptr, &out.angle, &ScriptedSegmenter::run),
              r.code)
        << r.width << " at " << r.ppi;
    EXPECT_EQ(out.count, 0);
  }
  ScriptedSegmenter::code = 0;
}

// A hand's finger whose NFSEG box holds no print, or which the segmenter did
// not find, or whose box lies on a print below the own search's box of that
// finger (a joint below the tip), takes the own search's box over its
// fingertip, also beside a finger flagged missing; a flagged finger takes no
// box, not even where it left a print the own search finds. The slap's angle
// stays the segmenter's.
TEST(SlapDriver, NfsegFingerWithoutAPrintedBoxTakesTheOwnSearchs) {
  const std::array<int, 4> prints[4] = {{101, 51, 251, 301}, {301, 51, 451, 301}, {501, 51, 651, 301}, {701, 51, 851, 301}};
  struct Case {
    int empty;                  // the place the segmenter leaves without a box
    std::array<int, 4> moved;   // place 1's print under no scripted box, or none
    bool joint = false;         // place 1's box lies on a second print 300 px below its fingertip
    int flagged = -1;           // a place other than 1 whose finger is flagged missing
    bool flaggedPrint = false;  // which left a print 300 px below its box, or none
  };
  for (const Case& c : {Case{1, {}}, Case{-1, {301, 351, 451, 601}}, Case{-1, {}, true}, Case{-1, {}, true, 0},
                        Case{-1, {}, true, 3}, Case{-1, {}, false, 0, true}}) {
    SCOPED_TRACE(testing::Message() << c.empty << (c.joint ? " joint" : "") << " flagged " << c.flagged
                                    << (c.flaggedPrint ? " lower" : ""));
    std::vector<std::array<int, 4>> drawn(std::begin(prints), std::end(prints));
    if (c.moved[2] > 0) drawn[1] = c.moved;
    const std::array<int, 4> ring = drawn[1];
    if (c.joint) drawn.push_back({311, 371, 441, 581});
    if (c.flagged >= 0) {
      const auto p = drawn.begin() + c.flagged;
      if (c.flaggedPrint) (*p)[1] += 300, (*p)[3] += 300;
      else drawn.erase(p);
    }
    ScriptedSegmenter::lowered = c.joint ? 1 : -1;
    auto pixels = ovalPrints(1000, 700, 500, drawn);
    // Grain at two corners, as on real paper: the own search sees the whole
    // sheet, not the prints cut to their edges inside a uniform border.
    pixels.front() = pixels.back() = 234;
    const SlapImage image{1000, 700, 500, pixels.data()};
    ScriptedSegmenter::code = 0;
    ScriptedSegmenter::empty = c.empty;
    Outputs out;
    // Places 0 to 3 hold the left little to index fingers, positions 10 to 7.
    const int mask = c.flagged >= 0 ? 1 << (9 - c.flagged) : 0;
    ASSERT_EQ(SegmentSlapDriver(&image, 0, 2, 1, mask, 0, &out.count, out.boxes, out.codes, out.scores, &out.slapScore,
                                nullptr, nullptr, &out.angle, &ScriptedSegmenter::run),
              0);
    std::vector<int> codes = {17, 18, 19, 20};
    if (c.flagged >= 0) codes.erase(codes.begin() + (3 - c.flagged));
    ASSERT_EQ(std::vector<int>(out.codes, out.codes + out.count), codes);
    // The left ring finger (place 1, code 19): its box holds the print's centre.
    const int* b = out.boxes + 8 * (std::find(codes.begin(), codes.end(), 19) - codes.begin());
    const double cx = (b[0] + b[2] + b[4] + b[6]) / 4.0, cy = (b[1] + b[3] + b[5] + b[7]) / 4.0;
    EXPECT_NEAR(cx, (ring[0] + ring[2]) / 2.0, 40.0);
    EXPECT_NEAR(cy, (ring[1] + ring[3]) / 2.0, 60.0);
    EXPECT_FLOAT_EQ(out.angle, 0.1f * 180.0f * 7.0f / 44.0f);
  }
  ScriptedSegmenter::empty = -1;
  ScriptedSegmenter::lowered = -1;
}

TEST(SlapQualityRating, ScoreFormulas) {
  EXPECT_EQ(pressHeavyScore(17, true), 100);
  EXPECT_EQ(pressLightScore(17), 100);
  EXPECT_EQ(pressHeavyScore(50, true), 0);
  EXPECT_EQ(pressHeavyScore(50, false), 59);
  EXPECT_EQ(pressHeavyScore(10, true), 100);  // a light image is not heavy
  EXPECT_EQ(pressLightScore(10), 42);
  EXPECT_EQ(pressLightScore(0), 0);
  EXPECT_EQ(fingerAreaScore(20000, 500.0f), 50);
  EXPECT_EQ(fingerAreaScore(100000, 500.0f), 100);
  EXPECT_EQ(fingerAreaScore(80000, 1000.0f), 50);
  EXPECT_EQ(fingerAreaScore(0, 500.0f), 38);
  EXPECT_EQ(placementScore(200, 150, 400, 300), 100);
  EXPECT_EQ(placementScore(0, 150, 400, 300), 50);
  EXPECT_EQ(placementScore(0, 0, 400, 300), 0);
  EXPECT_EQ(slapScoreOf(0.0), 3);
  EXPECT_EQ(slapScoreOf(std::pow(800.0 * 800.0 * 800.0, 0.25)),
            int(100.0 * (1.0 - 0.97 * std::exp(-std::pow(800.0, 0.75) / 950.0))));
}

// Left part textured, right part blank platen: about half the blocks in contact.
std::vector<std::uint8_t> halfContact(int widthA, int heightA) {
  auto pixels = noiseImage(widthA, heightA, 8, 0, 200);
  for (int y = 0; y < heightA; ++y)
    std::fill(pixels.begin() + std::ptrdiff_t(y) * widthA + widthA / 2, pixels.begin() + std::ptrdiff_t(y + 1) * widthA,
              std::uint8_t(255));
  return pixels;
}

TEST(SlapQualityRating, SlapOrSingleFingerByWidth) {
  for (const int width : {849, 850, 900}) {
    SCOPED_TRACE(width);
    const auto pixels = halfContact(width, 400);
    const SlapImage image{width, 400, 500, pixels.data()};
    const ImageMeasures m = measureImage(pixels.data(), width, 400, 500);
    EXPECT_GT(m.contact, 30u);
    EXPECT_LT(m.contact, 70u);
    SlapQuality q{-7, -7, -7, -7, -7, -7, -7};
    const int code = CheckQualityQFB(&image, &q);
    const bool slap = width >= 850;
    if (slap) {
      EXPECT_EQ(code, -9);
    }
    EXPECT_EQ(q.PressHeavy, pressHeavyScore(m.contact, slap));
    EXPECT_EQ(q.PressLight, pressLightScore(m.contact));
    EXPECT_EQ(q.Wetness, 100 - m.dark);
    EXPECT_EQ(q.Dryness, 100 - m.light);
    if (slap) {
      EXPECT_EQ(q.Placement, 0);  // cleared by the call
      EXPECT_EQ(q.FingerCount, 0);
      EXPECT_EQ(q.Centering, 0);
    }
  }
  // Under 50 pixels the image-quality grid is empty: all three measures 0.
  const auto small = noiseImage(40, 300, 9);
  const ImageMeasures m = measureImage(small.data(), 40, 300, 500);
  EXPECT_EQ(m.contact, 0u);
  EXPECT_EQ(m.dark, 0);
  EXPECT_EQ(m.light, 0);
}

// Croppers.
FingerCropSet cropSetWith(const CropBox& boxA, float targetA, std::vector<std::uint8_t>& bufferA) {
  FingerCropSet set{};
  set.targetPpi = targetA;
  set.boxes[0] = boxA;
  bufferA.assign(1000 * 1000, 7);
  set.buffers[0] = bufferA.data();
  set.widths[0] = set.heights[0] = 1000;
  return set;
}

TEST(SlapCroppers, SizesMethodsAndSkippedSlots) {
  const auto pixels = noiseImage(600, 500, 10);
  const SlapImage image{600, 500, 500, pixels.data()};
  std::vector<std::uint8_t> buffer;
  const CropBox wide{100, 401, 100, 401, 100, 100, 300, 300, 0.0f};
  {
    FingerCropSet set = cropSetWith(wide, 250.0f, buffer);
    EXPECT_EQ(ExtractFingers(&image, 1, &set), 0);
    EXPECT_EQ(set.widths[0], 150);
    EXPECT_EQ(set.heights[0], 100);
    // Bilinear at ratio 2: pixel (row 3, column 5).
    const float angle = std::atan2(1.0f, 302.0f), cr = std::cos(angle) * 2.0f, sr = std::sin(angle) * 2.0f;
    float x = 100.0f - sr * 3.0f, y = 100.0f + cr * 3.0f;
    for (int j = 0; j < 5; ++j) x += cr, y += sr;
    const int X = int(x), Y = int(y);
    const float dx = x - float(X), dy = y - float(Y);
    auto p = [&](int xx, int yy) { return float(pixels[std::size_t(yy) * 600 + std::size_t(xx)]); };
    const int expected =
        int(dy * ((1 - dx) * p(X, Y + 1) + dx * p(X + 1, Y + 1)) + (1 - dy) * (dx * p(X + 1, Y) + (1 - dx) * p(X, Y)));
    EXPECT_EQ(buffer[3 * 150 + 5], expected);
  }
  {  // Ratio 2.5: the cubic B-spline.
    FingerCropSet set = cropSetWith(wide, 200.0f, buffer);
    ExtractFingers(&image, 1, &set);
    EXPECT_EQ(set.widths[0], 120);  // trunc(301 / 2.5 + 0.5) = 120
    const float angle = std::atan2(1.0f, 302.0f), cr = std::cos(angle) * 2.5f, sr = std::sin(angle) * 2.5f;
    float x = 100.0f - sr * 4.0f, y = 100.0f + cr * 4.0f;
    for (int j = 0; j < 6; ++j) x += cr, y += sr;
    const int X = int(x), Y = int(y);
    const float dx = x - float(X), dy = y - float(Y);
    float v = 0.0f;
    for (int k = -1; k <= 2; ++k)
      for (int l = -1; l <= 2; ++l)
        v += CubicBSpline(float(k) - dy) * CubicBSpline(dx - float(l)) *
             float(pixels[std::size_t(Y + k) * 600 + std::size_t(X + l)]);
    EXPECT_EQ(buffer[4 * 120 + 6], int(v));
  }
  {  // Near the border: fill 255.
    FingerCropSet set = cropSetWith(CropBox{0, 200, 0, 200, 0, 0, 200, 200, 0.0f}, 500.0f, buffer);
    ExtractFingers(&image, 1, &set);
    EXPECT_EQ(buffer[0], 255);
  }
  {  // Left and right edges 50 pixels apart in height: skipped, sizes kept.
    FingerCropSet set = cropSetWith(CropBox{100, 300, 100, 300, 100, 100, 300, 350, 0.0f}, 500.0f, buffer);
    ExtractFingers(&image, 1, &set);
    EXPECT_EQ(set.widths[0], 1000);
    EXPECT_EQ(buffer[0], 7);
    EXPECT_TRUE(IsPlausibleBox(CropBox{100, 300, 100, 300, 100, 100, 300, 349, 0.0f}));
  }
  {  // A count above 4 crops the four slots; a negative one none.
    std::vector<std::uint8_t> buffers[4];
    FingerCropSet set{};
    set.targetPpi = 500.0f;
    for (int e = 0; e < 4; ++e) {
      set.boxes[e] = CropBox{10 + 100 * e, 90 + 100 * e, 10 + 100 * e, 90 + 100 * e, 10, 10, 200, 200, 0.0f};
      buffers[e].assign(200 * 200, 7);
      set.buffers[e] = buffers[e].data();
      set.widths[e] = set.heights[e] = 200;
    }
    FingerCropSet none = set;
    EXPECT_EQ(ExtractFingers(&image, -3, &none), 0);
    EXPECT_EQ(none.widths[3], 200);
    EXPECT_EQ(ExtractFingers(&image, 9, &set), 0);
    for (int e = 0; e < 4; ++e) EXPECT_EQ(set.widths[e], 80) << e;
    FingerCropSet alt = none;
    EXPECT_EQ(ExtractFingersCVA(&image, 9, &alt, 0x100), 0);
    for (int e = 0; e < 4; ++e) EXPECT_EQ(alt.widths[e], 80) << e;
  }
  {  // No pixels or no resolution: the set stays as it was.
    FingerCropSet set = cropSetWith(wide, 250.0f, buffer);
    const SlapImage noPpi{600, 500, 0, pixels.data()};
    EXPECT_EQ(ExtractFingers(&noPpi, 1, &set), 0);
    EXPECT_EQ(ExtractFingersCVA(&noPpi, 1, &set, 1), 0);
    EXPECT_EQ(set.widths[0], 1000);
    EXPECT_EQ(ExtractFingers(nullptr, 1, &set), 0);
    EXPECT_EQ(ExtractFingers(&image, 1, nullptr), 0);
  }
}

// Random records through the six functions: only the documented codes.
TEST(SlapLibraryFuzz, RandomRecordsGiveOnlyTheirCodes) {
  const char* env = std::getenv("SLAP_FUZZ_ROUNDS");
  const int rounds = env != nullptr ? std::atoi(env) : 600;
  std::mt19937 rng(21);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<std::uint8_t> pixels;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    // Mostly small images (the chain runs on them); sizes up to 8000 without pixels.
    int width = pick(0, 8000), height = pick(0, 8000);
    bool withPixels = pick(0, 9) != 0;
    if (pick(0, 199) != 0) {
      width = pick(0, 400);
      height = pick(0, 300);
    }
    if (std::int64_t(width) * height > 400000) withPixels = false;
    if (withPixels) pixels = noiseImage(width, height, unsigned(round), pick(0, 255), 255);
    const int ppi = pick(-5, 5000);
    const SlapImage image{width, height, ppi, withPixels ? pixels.data() : nullptr};
    const int op = pick(0, 9);
    if (op < 4) {
      Outputs out;
      SlapQuality q{};
      const int useNfseg = op == 3 ? 1 : 0;
      const int code = SegmentSlapCVA(&image, pick(-50, 100), pick(-1, 6), useNfseg, pick(0, 1) ? pick(0, 1023) : 0,
                                      pick(0, 3), &out.count, out.boxes, out.codes, out.scores, &out.slapScore,
                                      op == 2 ? &q : nullptr, &out.hand, &out.angle);
      if (useNfseg != 0) {
        // 1 and 2: every finger the slap holds flagged missing, as on the own path.
        EXPECT_TRUE(code == kNfsegNotAvailable || (code >= -5 && code <= 2)) << code;
      } else {
        EXPECT_TRUE(code >= -1 && code <= 2) << code;
      }
      EXPECT_GE(out.count, 0);
      EXPECT_LE(out.count, 4);
    } else if (op < 6) {
      SlapQuality q{};
      const int code = CheckQualityQFB(&image, &q);
      EXPECT_TRUE(code == 0 || code == -9) << code;
    } else {
      FingerCropSet set{};
      std::vector<std::uint8_t> buffers[4];
      set.targetPpi = float(pick(-10, 2000));
      set.cropOption = pick(-5, 5);
      for (int e = 0; e < 4; ++e) {
        const int bx = pick(-500, 800), by = pick(-500, 800);
        set.boxes[e] = CropBox{bx, bx + pick(-20, 400), bx + pick(-60, 60), bx + pick(-20, 400),
                               by, by + pick(-60, 60), by + pick(-20, 400), by + pick(-20, 400), 0.0f};
        const int side = pick(0, 300);
        buffers[e].assign(std::size_t(side) * std::size_t(side), 0);
        set.buffers[e] = pick(0, 9) != 0 ? buffers[e].data() : nullptr;
        set.widths[e] = set.heights[e] = side;
      }
      const int count = pick(-3, 9);
      EXPECT_EQ(op < 8 ? ExtractFingers(&image, count, &set) : ExtractFingersCVA(&image, count, &set, pick(0, 511)), 0);
    }
  }
}

}  // namespace

