#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

#include "StageTestSupport.h"
#include "wizard77/Angles.h"
#include "wizard77/DirectionalPlanes.h"
#include "wizard77/OrientationTracing.h"
#include "wizard77/StrengthPeaks.h"

namespace {

using namespace wizard77;

std::unique_ptr<Codex> ImageCodex(int width, int height, const std::function<std::uint8_t(int, int)>& fill) {
  auto codex = stagetest::EmptyCodex(width, height);
  std::uint8_t* input = codex->AcquireWorkBuffer(0, kPlaneInput);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) input[y * width + x] = fill(x, y);
  return codex;
}

// Ridges along angle degrees (clockwise from +x, y down) with period px.
std::function<std::uint8_t(int, int)> Grating(int degrees, double period) {
  const double a = degrees * std::numbers::pi / 180.0;
  return [=](int x, int y) {
    const double across = -x * std::sin(a) + y * std::cos(a);
    return static_cast<std::uint8_t>(std::lround(127.0 + 90.0 * std::cos(2.0 * std::numbers::pi * across / period)));
  };
}

const std::uint8_t* Level3(Codex& codex, std::int32_t key) { return codex.FindWorkBuffer(3, key); }

TEST(Finger7OrientationTracing, GratingsGiveTheirRidgeAngleAwayFromTheBorder) {
  constexpr int kSide = 160, kBlocks = kSide / 8, kMargin = 2;
  int worst = 0;
  for (const double period : {6.0, 8.0, 10.0, 12.0, 14.0})
    for (int angle = 0; angle < 180; angle += 5) {
      auto codex = ImageCodex(kSide, kSide, Grating(angle, period));
      TraceDirectionalContrast(*codex);
      const std::uint8_t* orientation = Level3(*codex, kPlaneTracedOrientation);
      const std::uint8_t* type = Level3(*codex, kPlaneBlockType);
      int off = 0;
      for (int y = kMargin; y < kBlocks - kMargin; ++y)
        for (int x = kMargin; x < kBlocks - kMargin; ++x) {
          const int error = AxialAngleDistance(orientation[y * kBlocks + x], angle);
          worst = std::max(worst, error);
          off += error > 6;
          EXPECT_TRUE(type[y * kBlocks + x] == 0 || type[y * kBlocks + x] == kFrozenBlock);
        }
      EXPECT_EQ(off, 0) << "angle " << angle << " period " << period;
    }
  std::cout << "largest block orientation error: " << worst << " degrees\n";
}

}  // namespace
