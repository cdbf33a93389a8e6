/*
 * Checks the path from pixel derivatives to a smoothed orientation field on levels 3 to 1.
 * MeasureGradients turns the 16-bit derivative planes into magnitudes, directions and the level
 * M0, EstimateBlockVectors uses M0 to build one vector per level 3 block, and CarryFieldDown
 * smooths a level and hands its vectors to the next finer one. The calls must come in that order,
 * since they exchange data through codex planes. Small hand-computed cases stand beside seeded
 * comparisons with plain per-pixel versions, which must match exactly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <tuple>
#include <vector>

#include "StageTestSupport.h"
#include "finger7/AngleRoot.h"
#include "wizard77/Angles.h"
#include "wizard77/DirectionalPlanes.h"
#include "wizard77/IntegralCandidates.h"
#include "wizard77/IntegralDetection.h"
#include "wizard77/OrientationField.h"
#include "wizard77/ReliableRegion.h"
#include "wizard77/StrengthPeaks.h"
#include "wizard77/TableTools.h"

namespace {

using namespace wizard77;

// Block planes 129, 37, 32, 33 and 114 of level 3, all blocks alike.
void FillBlocks(Codex& codex, std::uint8_t type, std::uint8_t direction, std::uint8_t working, std::uint8_t block,
                std::uint8_t strength) {
  // Identical blocks make the expected result independent of position, so tests can check a whole
  // plane against one number.
  const int n = codex.LevelPixels(3);
  for (const auto& [key, value] : {std::pair{kPlaneIntegralType, type}, std::pair{kPlaneIntegralDirection, direction},
                                   std::pair{kPlaneWorkingOrientation, working},
                                   std::pair{kPlaneBlockOrientation, block}, std::pair{kPlaneCleanStrength, strength}}) {
    std::uint8_t* plane = codex.AcquireWorkBuffer(3, key);
    std::fill(plane, plane + n, value);
  }
}

// Expected vector byte of length r at orientation a.
int VectorByte(int r, int a, bool sine) { return Round8192(std::int64_t{r} * (sine ? Sin8192(2 * a) : Cos8192(2 * a))) / 2 + 127; }

TEST(Finger7OrientationField, WithoutGradientsEveryBlockHoldsItsReferenceAtLengthSeven) {
  struct Case {
    std::uint8_t type, direction, working, block;
    int angle;
  };
  // Types 1 and 2 take twice plane 37 plus a quarter turn, so direction 50 gives 190. It is left
  // unreduced because doubling makes it 380, the same vector as 20, that is orientation 10.
  const Case cases[] = {{0, 0, 40, 30, 30},    // plane 33
                        {8, 0, 40, 30, 40},    // plane 32, no quarter turn
                        {1, 10, 40, 30, 110},  // 2 x plane 37 + 90
                        {2, 50, 40, 30, 190},
                        {129, 10, 40, 30, 30}};  // a halo value is no class
  for (const Case& c : cases) {
    auto codex = stagetest::EmptyCodex(40, 32);
    FillBlocks(*codex, c.type, c.direction, c.working, c.block, 90);
    const std::int32_t m0 = MeasureGradients(*codex);
    // With no derivatives all magnitudes are 0, so the upper tail of the histogram lies at level 0
    // and the added 1 makes M0 = 1.
    EXPECT_EQ(m0, 1);
    EstimateBlockVectors(*codex, m0);
    const std::uint8_t* x = codex->FindWorkBuffer(3, kPlaneFieldX);
    const std::uint8_t* y = codex->FindWorkBuffer(3, kPlaneFieldY);
    const std::uint8_t* coherent = codex->FindWorkBuffer(3, kPlaneRidgeStrength);
    for (int b = 0; b < codex->LevelPixels(3); ++b) {
      EXPECT_EQ(x[b], VectorByte(7, c.angle, false)) << int(c.type) << " block " << b;
      EXPECT_EQ(y[b], VectorByte(7, c.angle, true)) << int(c.type) << " block " << b;
      EXPECT_EQ(coherent[b], 90);  // P = Q = 0: g = 1
    }
  }
}

TEST(Finger7OrientationField, BorderPixelsAddNothingToTheirBlock) {
  auto codex = stagetest::EmptyCodex(32, 32);
  FillBlocks(*codex, 0, 0, 0, 0, 90);
  std::int16_t* vertical = codex->Plane16(0);
  // Block (0, 0) gets derivatives only in its 15 pixels on the image border; its 49 inner pixels
  // stay 0. Blocks further on have strong inner pixels too.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) vertical[y * 32 + x] = (x >= 8 || y >= 8 || x == 0 || y == 0) ? 800 : 0;
  EstimateBlockVectors(*codex, MeasureGradients(*codex));
  EXPECT_EQ(codex->FindWorkBuffer(3, kPlaneFieldX)[0], VectorByte(7, 0, false));  // only its border pixels
  // A purely vertical derivative points at 90 degrees, across the block orientation 0 set above.
  // It therefore agrees with the block and lengthens the vector beyond the reference of seven.
  EXPECT_GT(codex->FindWorkBuffer(3, kPlaneFieldX)[1], VectorByte(7, 0, false));
  EXPECT_EQ(codex->FindWorkBuffer(0, kPlaneGradientMagnitude)[0], 0);
  for (int i : {33, 34, 65, 66}) vertical[i] = 800;  // four inner pixels of block (0, 0)
  // Both steps are repeated because the block vectors are built from the magnitude and direction
  // planes, not from the derivatives just changed.
  EstimateBlockVectors(*codex, MeasureGradients(*codex));
  EXPECT_GT(codex->FindWorkBuffer(3, kPlaneFieldX)[0], VectorByte(7, 0, false));
}

TEST(Finger7OrientationField, StrongDiagonalGradientsHoldMagnitude255) {
  auto codex = stagetest::EmptyCodex(16, 16);
  codex->Plane16(0)[5 * 16 + 5] = 1020;
  codex->Plane16(2)[5 * 16 + 5] = -1020;  // |g| / 4 = 360
  MeasureGradients(*codex);
  // Without a limit 360 would wrap to 104 in a byte, and a strong edge would look like a moderate
  // one.
  EXPECT_EQ(codex->FindWorkBuffer(0, kPlaneGradientMagnitude)[5 * 16 + 5], 255);
  EXPECT_EQ(codex->FindWorkBuffer(0, kPlaneGradientMagnitudeCopy)[5 * 16 + 5], 255);
  // Direction of (-H, V) = (1020, 1020): 45 degrees, stored halved.
  EXPECT_EQ(codex->FindWorkBuffer(0, kPlaneGradientDirection)[5 * 16 + 5], 22);
}

// A grating through stage 2: the field strength is high where plane 33 holds
// the ridge orientation and low where it holds the normal.
TEST(Finger7OrientationField, GradientsAgreeingWithTheBlockOrientationGiveAStrongField) {
  for (int ridge : {0, 30, 75, 120}) {
    int strong = 0, weak = 0;
    // The same grating is measured twice, once with the block planes along its ridges and once
    // across them, so only the agreement differs between strong and weak.
    for (const bool agree : {true, false}) {
      auto codex = stagetest::EmptyCodex(96, 96);
      std::uint8_t* input = codex->AcquireWorkBuffer(0, kPlaneInput);
      // The phase -x sin t + y cos t stays constant along the direction (cos t, sin t), so the
      // ridges run at the angle ridge, with a period of 9 pixels. Values stay between 28 and 228
      // and are not clipped.
      const double t = ridge * M_PI / 180.0;
      for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x)
          input[y * 96 + x] = static_cast<std::uint8_t>(128 + 100 * std::sin(2 * M_PI * (-x * std::sin(t) + y * std::cos(t)) / 9.0));
      // This step makes the derivative planes from the input image, so it has to precede
      // MeasureGradients.
      BuildDirectionalPlanes(*codex);
      const std::uint8_t o = static_cast<std::uint8_t>(NormaliseAngle180(agree ? ridge : ridge + 90));
      FillBlocks(*codex, 0, 0, o, o, 100);
      EstimateBlockVectors(*codex, MeasureGradients(*codex));
      CarryFieldDown(*codex, 3);
      const std::uint8_t* strength = codex->FindWorkBuffer(3, kPlaneFieldStrength);
      const std::uint8_t* orientation = codex->FindWorkBuffer(3, kPlaneFieldOrientation);
      const std::uint8_t* coherent = codex->FindWorkBuffer(3, kPlaneRidgeStrength);
      // The orientation follows the block plane even where the gradients contradict it.
      // Disagreement shows in the strength, not in the angle. Block (5, 5) of the 12 x 12 blocks
      // lies well away from the border.
      EXPECT_LE(AxialAngleDistance(orientation[5 * 12 + 5], o), 1) << ridge;
      (agree ? strong : weak) = strength[5 * 12 + 5];
      if (agree) {
        EXPECT_GT(coherent[5 * 12 + 5], 90) << ridge;
      } else {
        EXPECT_LT(coherent[5 * 12 + 5], 10) << ridge;
      }
    }
    EXPECT_GT(strong, 4 * weak) << ridge;
  }
}

TEST(Finger7OrientationField, TheFieldIsCarriedDownToLevelOneSmoothed) {
  auto codex = stagetest::EmptyCodex(64, 64);  // level 3: 8 x 8
  std::uint8_t* x3 = codex->AcquireWorkBuffer(3, kPlaneFieldX);
  std::uint8_t* y3 = codex->AcquireWorkBuffer(3, kPlaneFieldY);
  std::fill(x3, x3 + 64, 127 + 40);  // vector (40, 0): orientation 0, length 40
  std::fill(y3, y3 + 64, 127);
  y3[3 * 8 + 3] = 127 + 64;  // one block with (40, 64) before smoothing
  // The order 3, 2, 1 is required: each call writes the vector planes of the next finer level, and
  // the following call reads them.
  CarryFieldDown(*codex, 3);
  CarryFieldDown(*codex, 2);
  CarryFieldDown(*codex, 1);
  const std::uint8_t* o3 = codex->FindWorkBuffer(3, kPlaneFieldOrientation);
  const std::uint8_t* s3 = codex->FindWorkBuffer(3, kPlaneFieldStrength);
  EXPECT_EQ(o3[3 * 8 + 3], finger7::AngleOfVector(40, 16) / 2);  // (64 * 4 + 8) >> 4 = 16
  EXPECT_EQ(s3[3 * 8 + 3], finger7::IntSqrt(40 * 40 + 16 * 16));
  EXPECT_EQ(s3[0], 20);  // border: half the vector
  // Block (1, 1) is two steps from the lone block, outside the 3 x 3 smoothing window, so it keeps
  // length 40.
  EXPECT_EQ(s3[1 * 8 + 1], 40);
  for (int level : {2, 1}) {
    const std::uint8_t* o = codex->FindWorkBuffer(level, kPlaneFieldOrientation);
    const std::uint8_t* s = codex->FindWorkBuffer(level, kPlaneFieldStrength);
    ASSERT_NE(o, nullptr);
    // Position 2 on level 2 and position 4 on level 1 both descend from level 3 block 1, which the
    // lone block did not reach. Positions 6 and 13 below descend from block 3, the lone block
    // itself.
    const int w = codex->LevelWidth(level), c = (level == 2 ? 2 : 4);
    EXPECT_EQ(o[c * w + c], 0) << level;
    EXPECT_GT(s[c * w + c], 25) << level;  // mixed with the halved border vectors
    // Near the lone block the orientation turns toward it.
    const int near = level == 2 ? 6 : 13;
    EXPECT_GT(o[near * w + near], 0) << level;
  }
}

TEST(Finger7OrientationField, GradientsMatchTheirPerPixelDefinition) {
  // Seeded derivatives of every size up to the largest stage 2 makes and
  // beyond (strong edges past the root table, past 2^21), on odd widths;
  // against magnitudes and directions written out pixel by pixel, their
  // histogram through the same curve steps, and M0.
  std::mt19937 random(37);
  // The 3 x 5 image has just three inner pixels, the smallest case here. With reach 20000 the sum
  // of two squares is at most 800000000, which still fits in 32 bits.
  for (const auto& [width, height, reach] : {std::tuple{37, 11, 1020}, std::tuple{64, 9, 300}, std::tuple{23, 20, 20000}, std::tuple{3, 5, 1020}}) {
    auto codex = stagetest::EmptyCodex(width, height);
    std::int16_t* vertical = codex->Plane16(0);
    std::int16_t* horizontal = codex->Plane16(2);
    std::uniform_int_distribution<int> component(-reach, reach);
    for (int i = 0; i < width * height; ++i) vertical[i] = static_cast<std::int16_t>(component(random)), horizontal[i] = static_cast<std::int16_t>(component(random));
    // Both vectors start at zero and the loops below skip the outer rows and columns, so border
    // pixels are expected to be 0. They are not counted in the histogram either.
    std::vector<std::uint8_t> magnitude(static_cast<std::size_t>(width * height)), direction(magnitude.size());
    HistogramTables want;
    for (int y = 1; y < height - 1; ++y)
      for (int x = 1; x < width - 1; ++x) {
        const int i = y * width + x, gx = horizontal[i], gy = vertical[i];
        magnitude[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::clamp(finger7::IntSqrt(gx * gx + gy * gy) / 4, 0, 255));
        // The horizontal component is negated before the angle is taken, and halving brings 0 to
        // 359 degrees into a byte.
        direction[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(finger7::AngleOfVector(-gx, gy) / 2);
        ++want.table[magnitude[static_cast<std::size_t>(i)]];
      }
    // M0 must be read while the table still holds pixel counts, because the curve steps below work
    // in that same table. The log curve is then saved in second before BuildCurve replaces it.
    const std::int32_t m0 = UpperTailLevel(want.table.data(), kGradientTailPercent) + 1;
    want.BuildLogCurve();
    want.second = want.table;
    want.BuildCurve(kGradientCurve);
    want.SmoothTable(kGradientCurveSmoothing);
    ASSERT_EQ(MeasureGradients(*codex), m0) << width;
    EXPECT_EQ(codex->histogram.table, want.table) << width;
    EXPECT_EQ(codex->histogram.second, want.second) << width;
    for (const auto& [key, plane] : {std::pair{kPlaneGradientMagnitude, &magnitude}, std::pair{kPlaneGradientMagnitudeCopy, &magnitude},
                                     std::pair{kPlaneGradientDirection, &direction}, std::pair{kPlaneGradientDirectionCopy, &direction}})
      EXPECT_TRUE(std::equal(plane->begin(), plane->end(), codex->FindWorkBuffer(0, key))) << width << " plane " << key;
  }
}

TEST(Finger7OrientationField, MagnitudeRowsMatchTheRootOfEveryVector) {
  // Every vector within +-1100 (the derivatives reach 1020), a row per x
  // with a tail; then rows at the 16-bit limits, where squares leave the
  // root table, pass 2^21 or wrap.
  const auto check = [](const std::vector<std::int16_t>& gx, const std::vector<std::int16_t>& gy) {
    // One extra byte with the value 77 stands behind the row, so a write past its end shows up in
    // the last check.
    std::vector<std::uint8_t> out(gx.size() + 1, 77);
    std::vector<std::size_t> scratch(gx.size());
    GradientMagnitudes(gx.data(), gy.data(), out.data(), gx.size(), scratch.data());
    for (std::size_t k = 0; k < gx.size(); ++k) {
      const std::int32_t x = gx[k], y = gy[k];
      // A single square is at most 2^30, but -32768 in both components sums to 2^31, too large for
      // a signed int. Adding as unsigned keeps the sum defined, and the conversion back turns it
      // negative.
      const std::int32_t square = static_cast<std::int32_t>(static_cast<std::uint32_t>(x * x) + static_cast<std::uint32_t>(y * y));
      ASSERT_EQ(out[k], std::clamp(finger7::IntSqrt(square) / 4, 0, 255)) << "(" << x << ", " << y << ")";
    }
    ASSERT_EQ(out.back(), 77);  // nothing past the row
  };
  std::vector<std::int16_t> gx, gy;
  for (int x = -1100; x <= 1100; ++x) {
    // The row length 2201 is odd, so it leaves a tail whatever power of two the row is grouped by.
    gx.assign(2201, static_cast<std::int16_t>(x)), gy.clear();
    for (int y = -1100; y <= 1100; ++y) gy.push_back(static_cast<std::int16_t>(y));
    check(gx, gy);
  }
  // Several values sit on either side of a limit: 1448 squared is 2096704, just below 2^21, and
  // 1449 squared is 2099601, just above. All 144 pairs are tried in one row.
  const std::int16_t edges[] = {-32768, -32767, 32767, 0, 1, -1, 255, 256, 1448, -1449, 23170, -23171};
  gx.clear(), gy.clear();
  for (const std::int16_t x : edges)
    for (const std::int16_t y : edges) gx.push_back(x), gy.push_back(y);
  check(gx, gy);
}

// The per-pixel definition of the carry-down: planes 34 and 144 of the level
// and, below level 1, planes 34, 144, 240 and 241 of the finer level.
struct CarriedPlanes {
  std::vector<std::uint8_t> orientation, strength, fineOrientation, fineStrength, fineX, fineY;
};

CarriedPlanes PlainCarryDown(Codex& codex, int level) {
  const std::uint8_t* fieldX = codex.FindWorkBuffer(level, kPlaneFieldX);
  const std::uint8_t* fieldY = codex.FindWorkBuffer(level, kPlaneFieldY);
  const int w = codex.LevelWidth(level), h = codex.LevelHeight(level);
  // Level 1 has no finer level, so fine falls back to the level itself. Those copies are then
  // neither changed nor compared.
  const int fine = level > 1 ? level - 1 : level, fw = codex.LevelWidth(fine), fh = codex.LevelHeight(fine);
  const auto finePlane = [&](int key) {
    const std::uint8_t* p = codex.FindWorkBuffer(fine, key);
    // Starting from the present contents means that a fine pixel the loops don't reach is expected
    // to keep its old byte, or 0 if the plane did not exist.
    return p == nullptr ? std::vector<std::uint8_t>(static_cast<std::size_t>(fw * fh)) : std::vector<std::uint8_t>(p, p + fw * fh);
  };
  CarriedPlanes out{std::vector<std::uint8_t>(static_cast<std::size_t>(w * h)), std::vector<std::uint8_t>(static_cast<std::size_t>(w * h)),
                    finePlane(kPlaneFieldOrientation), finePlane(kPlaneFieldStrength), finePlane(kPlaneFieldX), finePlane(kPlaneFieldY)};
  const auto vector = [&](const std::uint8_t* m, int x, int y) {
    const std::uint8_t* p = m + y * w + x;
    // Border positions lack a full window, so they take half their own vector, cut toward zero:
    // byte 167 gives (167 - 127) / 2 = 20.
    if (x == 0 || y == 0 || x == w - 1 || y == h - 1) return (p[0] - 127) / 2;
    // The weights 1, 2 and 4 add up to 16, and the 8 rounds the shift. The offset is removed only
    // afterwards, so the shifted sum is never negative. Nine bytes of 167 give 167 again, a
    // component of 40.
    return ((p[-w - 1] + p[-w + 1] + p[w - 1] + p[w + 1] + 2 * (p[-w] + p[w] + p[-1] + p[1]) + 4 * p[0] + 8) >> 4) - 127;
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int vx = vector(fieldX, x, y), vy = vector(fieldY, x, y);
      const auto o = static_cast<std::uint8_t>(finger7::AngleOfVector(vx, vy) / 2);
      // Components lie between -127 and 128, so the length stays near 181 at most and fits a byte.
      const auto s = static_cast<std::uint8_t>(std::clamp(finger7::IntSqrt(vx * vx + vy * vy), 0, 255));
      out.orientation[static_cast<std::size_t>(y * w + x)] = o, out.strength[static_cast<std::size_t>(y * w + x)] = s;
      if (level == 1) continue;
      // Each block fills 2 x 2 finer pixels, cut off at the plane's edge. With a fine width of 25,
      // block column 12 fills only fine column 24.
      for (int fy = 2 * y; fy < std::min(2 * y + 2, fh); ++fy)
        for (int fx = 2 * x; fx < std::min(2 * x + 2, fw); ++fx) {
          const auto j = static_cast<std::size_t>(fy * fw + fx);
          out.fineOrientation[j] = o, out.fineStrength[j] = s;
          // The smoothed vector is what goes down, so it is smoothed once more when the finer
          // level is carried in turn.
          out.fineX[j] = static_cast<std::uint8_t>(vx + 127), out.fineY[j] = static_cast<std::uint8_t>(vy + 127);
        }
    }
  return out;
}

TEST(Finger7OrientationField, CarryDownMatchesItsPerPixelDefinition) {
  // Seeded vectors on images whose levels have odd and even sizes, rows
  // long enough for whole vector groups and tails, down to one block.
  std::mt19937 random(31);
  for (const auto& [width, height] : {std::pair{8, 8}, std::pair{24, 16}, std::pair{100, 36}, std::pair{264, 72}, std::pair{520, 60}}) {
    auto codex = stagetest::EmptyCodex(width, height);
    // Random vectors are written on level 3 only. Levels 2 and 1 work on what the previous call
    // carried down.
    for (const int key : {kPlaneFieldX, kPlaneFieldY}) {
      std::uint8_t* plane = codex->AcquireWorkBuffer(3, key);
      for (int i = 0; i < codex->LevelPixels(3); ++i) plane[i] = static_cast<std::uint8_t>(random());
    }
    for (const int level : {3, 2, 1}) {
      // The expectation must be taken before the call, because it copies the finer planes as they
      // stood beforehand.
      const CarriedPlanes want = PlainCarryDown(*codex, level);
      CarryFieldDown(*codex, level);
      const int fine = level > 1 ? level - 1 : level, n = codex->LevelPixels(level), fn = codex->LevelPixels(fine);
      const auto same = [&](const std::vector<std::uint8_t>& v, int l, int key) {
        // std::equal walks only the length of the expected plane, so the size is compared as well.
        return std::equal(v.begin(), v.end(), codex->FindWorkBuffer(l, key)) && static_cast<int>(v.size()) == (l == level ? n : fn);
      };
      EXPECT_TRUE(same(want.orientation, level, kPlaneFieldOrientation)) << width << " level " << level;
      EXPECT_TRUE(same(want.strength, level, kPlaneFieldStrength)) << width << " level " << level;
      if (level == 1) continue;
      EXPECT_TRUE(same(want.fineOrientation, fine, kPlaneFieldOrientation)) << width << " level " << level;
      EXPECT_TRUE(same(want.fineStrength, fine, kPlaneFieldStrength)) << width << " level " << level;
      EXPECT_TRUE(same(want.fineX, fine, kPlaneFieldX)) << width << " level " << level;
      EXPECT_TRUE(same(want.fineY, fine, kPlaneFieldY)) << width << " level " << level;
    }
  }
}

TEST(Finger7OrientationField, MissingPlanesGiveMinusFive) {
  auto codex = stagetest::EmptyCodex(64, 64);
  stagetest::ExpectStageCode([&] { EstimateOrientationField(*codex); }, -5);
  auto partial = stagetest::EmptyCodex(64, 64);
  // The integral type alone is not enough: the stage must still fail on the planes that remain
  // absent.
  partial->AcquireWorkBuffer(3, kPlaneIntegralType);
  stagetest::ExpectStageCode([&] { EstimateOrientationField(*partial); }, -5);
}

}  // namespace
