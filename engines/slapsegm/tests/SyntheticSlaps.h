// Drawn four-finger and thumb slaps for the chain's analyses: fingertips of
// ridged rounded bars on a light background, at 500 ppi, turned by a tilt.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "slapsegm/Codex.h"

namespace slap_testing {

struct DrawnFinger {
  double x, y;  // top centre of the fingertip before the tilt, in pixels
  double width, length;
};

struct DrawnSlap {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  // Drawn fingertips from the top to the first crease (1.4 widths): upright
  // (the drawing before the tilt, mirrored when asked) and the bounds of the tilted box.
  struct Box {
    double x0, y0, x1, y1;
  };
  std::vector<Box> upright, boxes;
};

// Right-hand layout from left to right (index, middle, ring, little); a
// mirrored drawing gives the left hand.
inline std::vector<DrawnFinger> rightHandFingers(double offsetX = 0.0, double offsetY = 0.0) {
  return {{330 + offsetX, 430 + offsetY, 250, 900},
          {650 + offsetX, 160 + offsetY, 260, 1100},
          {960 + offsetX, 300 + offsetY, 250, 1000},
          {1250 + offsetX, 640 + offsetY, 220, 700}};
}

inline std::vector<DrawnFinger> thumbFingers() { return {{430, 380, 300, 900}, {1170, 380, 300, 900}}; }

// tilt in degrees (positive turns the hand clockwise on screen, y down).
inline DrawnSlap drawSlap(const std::vector<DrawnFinger>& fingersA, double tiltA, bool mirrorA, unsigned seedA,
                          int widthA = 1600, int heightA = 1500) {
  DrawnSlap slap;
  slap.width = widthA;
  slap.height = heightA;
  slap.pixels.assign(std::size_t(widthA) * std::size_t(heightA), 0);
  std::mt19937 rng(seedA);
  const double t = tiltA * 3.14159265358979323846 / 180.0, c = std::cos(t), s = std::sin(t);
  const double cx = widthA / 2.0, cy = heightA / 2.0;
  for (int y = 0; y < heightA; ++y)
    for (int x = 0; x < widthA; ++x) {
      // Back to the untilted drawing.
      const double dx = x - cx, dy = y - cy;
      double u = cx + c * dx + s * dy, v = cy - s * dx + c * dy;
      if (mirrorA) u = widthA - 1 - u;
      int value = 238 + int(rng() % 12);
      for (const auto& f : fingersA) {
        const double r = f.width / 2.0;
        const double ox = u - f.x, oy = v - (f.y + r);
        const bool inside = (oy >= 0 && oy <= f.length - r && std::fabs(ox) <= r) || (oy < 0 && ox * ox + oy * oy <= r * r);
        if (!inside) continue;
        if (std::fabs(oy + r - 1.4 * f.width) < 15) continue;  // the first crease
        const double d = std::sqrt(ox * ox + (oy - r * 0.3) * (oy - r * 0.3));
        value = int(120 + 85 * std::sin(2 * 3.14159265358979323846 * d / 10.0)) + int(rng() % 9) - 4;
      }
      slap.pixels[std::size_t(y) * std::size_t(widthA) + std::size_t(x)] = std::uint8_t(std::clamp(value, 0, 255));
    }
  for (const auto& f : fingersA) {
    double u0 = f.x - f.width / 2, u1 = f.x + f.width / 2;
    if (mirrorA) {
      const double a = widthA - 1 - u1, b = widthA - 1 - u0;
      u0 = a;
      u1 = b;
    }
    const double v0 = f.y, v1 = f.y + 1.4 * f.width;
    slap.upright.push_back({u0, v0, u1, v1});
    double bx0 = 1e9, by0 = 1e9, bx1 = -1e9, by1 = -1e9;
    for (const double u : {u0, u1})
      for (const double v : {v0, v1}) {
        const double du = u - cx, dv = v - cy;
        const double x = cx + c * du - s * dv, y = cy + s * du + c * dv;
        bx0 = std::min(bx0, x);
        bx1 = std::max(bx1, x);
        by0 = std::min(by0, y);
        by1 = std::max(by1, y);
      }
    slap.boxes.push_back({bx0, by0, bx1, by1});
  }
  return slap;
}

}  // namespace slap_testing

namespace slap_testing {

// Stand-in for the level-0 finger finder in tests: a mask at a quarter of
// the image's size, 255 where the 4 x 4 block is darker on average than
// 215 (then opened by one block), else 0; no rotation estimate.
inline int darkBlockFinder(Nuvx::Slap::FinderRequest& requestA, const std::uint8_t* imageA, int widthA, int heightA,
                           float, std::uint8_t** maskA, int* maskWidthA, int* maskHeightA, float* resolutionA) {
  const int mw = widthA / 4, mh = heightA / 4;
  std::vector<std::uint8_t> dark(std::size_t(mw) * std::size_t(mh));
  for (int y = 0; y < mh; ++y)
    for (int x = 0; x < mw; ++x) {
      int sum = 0;
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) sum += imageA[std::size_t(4 * y + j) * std::size_t(widthA) + std::size_t(4 * x + i)];
      dark[std::size_t(y) * std::size_t(mw) + std::size_t(x)] = sum < 215 * 16;
    }
  auto* mask = new std::uint8_t[std::size_t(mw) * std::size_t(mh)]();
  for (int y = 1; y + 1 < mh; ++y)
    for (int x = 1; x + 1 < mw; ++x) {
      int count = 0;
      for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) count += dark[std::size_t(y + j) * std::size_t(mw) + std::size_t(x + i)];
      mask[std::size_t(y) * std::size_t(mw) + std::size_t(x)] = count >= 5 ? 255 : 0;
    }
  *maskA = mask;
  *maskWidthA = mw;
  *maskHeightA = mh;
  if (resolutionA && *resolutionA <= 0) *resolutionA = 75;
  requestA.rotation = 0;
  requestA.confidence = 0;
  return 0;
}

}  // namespace slap_testing
