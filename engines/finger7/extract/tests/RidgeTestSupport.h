// Extractors whose planes hold a test image and a uniform orientation field,
// as the stages after the orientation chain read them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>

#include "StageTestSupport.h"
#include "wizard77/CurvaturePlanes.h"
#include "wizard77/DirectionalPlanes.h"
#include "wizard77/IntegralCandidates.h"

namespace wizard77::stagetest {

using PixelSource = std::function<std::uint8_t(int, int)>;

// Ridges along `degrees` (y downwards), `period` pixels apart.
inline PixelSource RidgeGrating(int degrees, double period, double phase = 0.0) {
  const double a = degrees * std::numbers::pi / 180.0;
  return [=](int x, int y) {
    const double across = -x * std::sin(a) + y * std::cos(a);
    return static_cast<std::uint8_t>(
        std::lround(127.0 + 90.0 * std::cos(2.0 * std::numbers::pi * across / period + phase)));
  };
}

inline void FillPlane(Codex& codex, int level, int key, std::uint8_t value) {
  std::uint8_t* plane = codex.AcquireWorkBuffer(level, key);
  std::fill(plane, plane + codex.LevelPixels(level), value);
}

// Plane 1 from the source, plane 36 = degrees on levels 1..3, no curvature
// (planes 48, 49, with 49 on level 3 too) and no integrals (plane 129).
inline std::unique_ptr<Codex> RidgeCodex(int width, int height, const PixelSource& image, int degrees) {
  auto codex = EmptyCodex(width, height);
  std::uint8_t* plane = codex->AcquireWorkBuffer(0, kPlaneFiltered);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) plane[y * width + x] = image(x, y);
  for (int level = 1; level <= 3; ++level)
    FillPlane(*codex, level, kPlaneSmoothOrientation, static_cast<std::uint8_t>(degrees));
  FillPlane(*codex, 1, kPlaneCurvatureSide, 0);
  FillPlane(*codex, 1, kPlaneCurvature, 0);
  FillPlane(*codex, 3, kPlaneCurvature, 0);
  FillPlane(*codex, 1, kPlaneIntegralType, 0);
  return codex;
}

// Stage-17 results as well: every level-1 pixel undecided (usable), the
// given period (plane 56, code in plane 57) and filter response (145), no
// quality planes beyond plane 147 = 40.
inline std::unique_ptr<Codex> UsableRidgeCodex(int width, int height, const PixelSource& image, int degrees,
                                               int period, std::uint8_t response) {
  auto codex = RidgeCodex(width, height, image, degrees);
  FillPlane(*codex, 1, 128, 32);
  FillPlane(*codex, 1, 161, 0);
  FillPlane(*codex, 1, 56, static_cast<std::uint8_t>(period));
  FillPlane(*codex, 1, 57, static_cast<std::uint8_t>((period - 4) * 8));
  FillPlane(*codex, 1, 145, response);
  FillPlane(*codex, 1, 147, 40);
  return codex;
}

}  // namespace wizard77::stagetest
