// The ridge texture test on drawn patches: parallel ridges at a print's
// period (any direction, a little off it) hold ridges; thin pen strokes far
// apart hold strokes; blank paper and a soft smudge hold neither. Cleared
// from a map are the stroked cells out of the ridges' reach, not the ridges,
// their rim, or a faint patch; so are ridgeless lines along the fingers,
// not a line across, a short one, a thick patch or a line joined to a tip.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "slapsegm/RidgeTexture.h"

namespace ridgetexturetest {

using Nuvx::Slap::RidgeTexture;

// A namespace of its own: the unity batch holds the other slap tests.
constexpr int kSide = 480;
constexpr double kPeriod = 4.75;  // a print's period at 250 ppi
constexpr double pi = 3.14159265358979;

std::vector<std::uint8_t> paper() { return std::vector<std::uint8_t>(std::size_t(kSide) * kSide, 230); }

// Ridges of the given period and direction over a square (x0, y0, side).
void drawRidges(std::vector<std::uint8_t>& imageA, int x0A, int y0A, int sideA, double periodA, double degreesA) {
  const double c = std::cos(degreesA * pi / 180.0), s = std::sin(degreesA * pi / 180.0);
  for (int y = y0A; y < y0A + sideA; ++y)
    for (int x = x0A; x < x0A + sideA; ++x)
      imageA[std::size_t(y) * kSide + std::size_t(x)] =
          std::uint8_t(130 + 90 * std::cos(2.0 * pi * (x * c + y * s) / periodA));
}

// Vertical pen strokes 2 px wide, spaceA apart, over a square.
void drawStrokes(std::vector<std::uint8_t>& imageA, int x0A, int y0A, int sideA, int spaceA) {
  for (int y = y0A; y < y0A + sideA; ++y)
    for (int x = x0A; x < x0A + sideA; ++x)
      if ((x - x0A) % spaceA < 2) imageA[std::size_t(y) * kSide + std::size_t(x)] = 40;
}

TEST(RidgeTexture, RidgesStrokesAndPaperAreTold) {
  struct Patch {
    const char* what;
    double period, degrees;
    int strokeSpace;  // 0: ridges
    RidgeTexture::Kind kind;
  };
  const Patch patches[] = {
      {"ridges across", kPeriod, 0.0, 0, RidgeTexture::Kind::Ridges},
      {"ridges at 30 degrees", kPeriod, 30.0, 0, RidgeTexture::Kind::Ridges},
      {"ridges at 135 degrees", kPeriod, 135.0, 0, RidgeTexture::Kind::Ridges},
      {"ridges a fifth finer", kPeriod * 0.8, 60.0, 0, RidgeTexture::Kind::Ridges},
      {"ridges a third coarser", kPeriod * 1.35, 90.0, 0, RidgeTexture::Kind::Ridges},
      {"strokes 12 px apart", 0.0, 0.0, 12, RidgeTexture::Kind::Strokes},
      {"strokes 20 px apart", 0.0, 0.0, 20, RidgeTexture::Kind::Strokes},
  };
  for (const Patch& p : patches) {
    std::vector<std::uint8_t> image = paper();
    if (p.strokeSpace == 0) drawRidges(image, 180, 180, 120, p.period, p.degrees);
    else drawStrokes(image, 180, 180, 120, p.strokeSpace);
    const RidgeTexture texture(image.data(), kSide, kSide, kPeriod);
    EXPECT_EQ(texture.At(240, 240), p.kind) << p.what;
  }
  const std::vector<std::uint8_t> blank = paper();
  EXPECT_EQ(RidgeTexture(blank.data(), kSide, kSide, kPeriod).At(240, 240), RidgeTexture::Kind::Flat) << "paper";
  std::vector<std::uint8_t> smudge = paper();
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      smudge[std::size_t(y) * kSide + std::size_t(x)] = std::uint8_t(200 - 20 * std::exp(-((x - 240) * (x - 240) + (y - 240) * (y - 240)) / 800.0));
  EXPECT_EQ(RidgeTexture(smudge.data(), kSide, kSide, kPeriod).At(240, 240), RidgeTexture::Kind::Flat) << "smudge";
  // A window that runs off the image is not judged.
  std::vector<std::uint8_t> ridges = paper();
  drawRidges(ridges, 0, 0, kSide, kPeriod, 0.0);
  EXPECT_EQ(RidgeTexture(ridges.data(), kSide, kSide, kPeriod).At(2, 240), RidgeTexture::Kind::Flat);
  EXPECT_EQ(RidgeTexture(ridges.data(), kSide, kSide, kPeriod).At(240, 240), RidgeTexture::Kind::Ridges);
  EXPECT_EQ(RidgeTexture(nullptr, kSide, kSide, kPeriod).At(240, 240), RidgeTexture::Kind::Flat);
}

TEST(RidgeTexture, StrokesOutOfTheRidgesReachLeaveTheMap) {
  // A tip of ridges with a faint rim on its right, pen strokes far beyond
  // and strokes running on from them to 16 px of the rim; strokes at the
  // image's side, and two cut by the other side; a tip cut by the side, its remnant 40 px wide; every cell
  // of the map marked as finger area. Cells at the sides are judged by what
  // they hold, as the others are.
  std::vector<std::uint8_t> image = paper();
  drawRidges(image, 140, 160, 80, kPeriod, 20.0);
  for (int y = 160; y < 240; ++y)
    for (int x = 220; x < 232; ++x) image[std::size_t(y) * kSide + std::size_t(x)] = 215;
  drawStrokes(image, 290, 160, 70, 14);
  drawStrokes(image, 0, 160, 40, 14);
  drawStrokes(image, kSide - 16, 160, 16, 14);
  drawStrokes(image, 248, 180, 42, 14);
  drawRidges(image, 0, 330, 40, kPeriod, 80.0);
  constexpr int cell = 4, cells = kSide / cell;
  std::vector<std::uint8_t> map(std::size_t(cells) * cells, 200);
  const RidgeTexture texture(image.data(), kSide, kSide, kPeriod);
  EXPECT_GT(texture.ClearRidgeless(map.data(), cell, cells, cells), 0);
  const auto at = [&](int xA, int yA) { return map[std::size_t(yA / cell) * cells + std::size_t(xA / cell)]; };
  EXPECT_NE(at(180, 200), 0) << "ridges";
  EXPECT_NE(at(226, 200), 0) << "the faint rim beside them";
  EXPECT_EQ(at(325, 195), 0) << "strokes";
  EXPECT_EQ(at(265, 200), 0) << "strokes running on from them toward the tip";
  EXPECT_EQ(at(20, 180), 0) << "strokes at the image's side";
  EXPECT_EQ(at(kSide - 2, 180), 0) << "strokes cut by the side, at the side";
  EXPECT_NE(at(20, 350), 0) << "a tip cut by the side";
  EXPECT_NE(at(1, 350), 0) << "a tip cut by the side, at the side";
  EXPECT_NE(at(240, 330), 0) << "blank paper";
  EXPECT_EQ(texture.ClearRidgeless(nullptr, cell, cells, cells), 0);
}

TEST(RidgeTexture, LinesAlongTheFingersWithoutRidgesLeaveTheMap) {
  // On paper, a tip of ridges; marked as finger area: the tip and pieces of
  // the map apart from it, each a number of cells wide and long (cells of 4
  // px; half a tip's length is 15 cells at this period).
  struct Piece {
    const char* what;
    int x0, y0, wide, high;  // cells
    bool stays;
  };
  const Piece pieces[] = {
      {"the tip", 35, 40, 20, 20, true},
      {"a line one cell wide along the image's side", 119, 5, 1, 50, false},
      {"a line two cells wide", 2, 5, 2, 50, false},
      {"a line on from the tip", 45, 60, 1, 40, true},
      {"a line shorter than half a tip", 119, 80, 1, 12, true},
      {"a line across", 10, 112, 70, 1, true},
      {"a patch three cells thick", 70, 10, 3, 50, true},
      {"a faint block", 80, 70, 10, 20, true},
  };
  std::vector<std::uint8_t> image = paper();
  drawRidges(image, 140, 160, 80, kPeriod, 20.0);
  constexpr int cell = 4, cells = kSide / cell;
  std::vector<std::uint8_t> map(std::size_t(cells) * cells, 0);
  for (const Piece& p : pieces)
    for (int y = p.y0; y < p.y0 + p.high; ++y)
      for (int x = p.x0; x < p.x0 + p.wide; ++x) map[std::size_t(y) * cells + std::size_t(x)] = 200;
  const RidgeTexture texture(image.data(), kSide, kSide, kPeriod);
  texture.ClearRidgeless(map.data(), cell, cells, cells);
  for (const Piece& p : pieces) {
    int left = 0;
    for (int y = p.y0; y < p.y0 + p.high; ++y)
      for (int x = p.x0; x < p.x0 + p.wide; ++x) left += map[std::size_t(y) * cells + std::size_t(x)] != 0;
    EXPECT_EQ(left, p.stays ? p.wide * p.high : 0) << p.what;
  }
}

}  // namespace ridgetexturetest
