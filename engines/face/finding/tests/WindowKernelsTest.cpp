/*
 * Checks the three window kernels, which remove a lighting plane, equalise grey values and sum
 * squared differences, at levels 0, 2 and 4. Equalisation and differences must match at every
 * level. The lighting plane has two rules, one for level 0 and one shared by levels 2 and 4, so
 * expectations there depend on the level. Hand-worked patches come first, then seeded windows
 * compared across levels, with a plain 64-bit version and with numpy.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "NumpyReference.h"
#include "face/finding/KernelLevel.h"
#include "face/finding/KernelLevelForTesting.h"
#include "face/finding/WindowKernels.h"

namespace Calder {
namespace {

WindowPatch Flat(int16_t v) {
  WindowPatch p;
  std::fill(std::begin(p.values), std::end(p.values), v);
  return p;
}

std::vector<int16_t> Values(const WindowPatch& p) { return {std::begin(p.values), std::end(p.values)}; }

// Seeded windows of several kinds: noise, lighting ramps with noise, steps
// between halves, and extremes, so that slopes, clamping and rounding all occur.
WindowPatch RandomWindow(std::mt19937& random) {
  WindowPatch p;
  const uint32_t kind = random() % 4;
  const int gx = static_cast<int>(random() % 41) - 20, gy = static_cast<int>(random() % 41) - 20;
  const int base = static_cast<int>(random() % 256), noise = 1 + static_cast<int>(random() % 64);
  for (int i = 0; i < kPatchSize; ++i) {
    const int x = i % kPatchSide, y = i / kPatchSide;
    int v;
    switch (kind) {
      case 0: v = static_cast<int>(random() % 256); break;
      // Slopes reach 20 per pixel, up to 200 grey levels from column 10 to column 0, so many ramps
      // are cut off at 0 or 255 and are no longer true planes. Subtracting half the noise range
      // keeps the noise roughly centred.
      case 1: v = base + gx * (x - 10) + gy * (y - 10) + static_cast<int>(random() % noise) - noise / 2; break;
      case 2: v = (gx * (x - 10) + gy * (y - 10) > 0) ? 255 : 0; break;
      default: v = (random() % 2) != 0 ? 255 : 0; break;
    }
    p.values[i] = static_cast<int16_t>(std::clamp(v, 0, 255));
  }
  return p;
}

// Every test runs the kernels at the level the test hook forces.
class WindowKernelsTest : public ::testing::TestWithParam<int32_t> {
 protected:
  WindowKernelsTest() : forced_(GetParam()), level_(SimdLevel()) {}
  bool Vector() const { return level_ != 0; }
  // Must stay declared before level_: members are initialised in declaration order, and
  // SimdLevel() has to be read after the level is forced.
  testing::ScopedSimdLevel forced_;
  int32_t level_;
};

TEST_P(WindowKernelsTest, FlatPatchesAreCorrectedTo128) {
  // A flat patch has no slope and an offset of v - 128, so each value becomes v - (v - 128) = 128.
  for (int16_t v : {0, 1, 100, 128, 200, 255}) {
    WindowPatch p = Flat(v);
    RemoveLightingPlane(p, level_);
    EXPECT_EQ(Values(p), Values(Flat(128))) << v;
  }
}

TEST_P(WindowKernelsTest, OneOddValueShowsTheTwoOffsetRules) {
  // 100 everywhere but 99 at row 9, column 9: offset -28 (vector) or -29 (portable).
  WindowPatch p = Flat(100);
  // Column 9 is next to the centre, so the change adds only 200 to the slope sum, which the shift
  // by 10 turns into zero. The mean is 99.9975: the portable rule cuts it to 99, giving 99 - 128 =
  // -29.
  p.values[9 * kPatchSide + 9] = 99;
  RemoveLightingPlane(p, level_);
  WindowPatch expected = Flat(Vector() ? 128 : 129);
  expected.values[9 * kPatchSide + 9] = Vector() ? 127 : 128;
  EXPECT_EQ(Values(p), Values(expected));
}

TEST_P(WindowKernelsTest, RampsAreRemovedWhole) {
  // p = 10 x: slope 1280 (1/128), offset -128, every value 128 in both rules.
  WindowPatch p;
  for (int i = 0; i < kPatchSize; ++i) p.values[i] = static_cast<int16_t>(10 * (i % kPatchSide));
  RemoveLightingPlane(p, level_);
  EXPECT_EQ(Values(p), Values(Flat(128)));
  // The same ramp down the rows.
  for (int i = 0; i < kPatchSize; ++i) p.values[i] = static_cast<int16_t>(10 * (i / kPatchSide));
  RemoveLightingPlane(p, level_);
  EXPECT_EQ(Values(p), Values(Flat(128)));
}

TEST_P(WindowKernelsTest, Equalisation) {
  WindowPatch same = Flat(37);
  EqualizePatch(same, level_);
  // All 400 values share one count: (400 * 41780) >> 16 is 255, less 127 is 128, and the clamp
  // brings it to 127.
  EXPECT_EQ(Values(same), Values(Flat(127)));
  // Values 0..255 once each plus 144 zeros: cum[0] = 145.
  WindowPatch spread = Flat(0);
  for (int v = 0; v < 256; ++v) spread.values[144 + v] = static_cast<int16_t>(v);
  EqualizePatch(spread, level_);
  // Zero occurs 145 times, 144 as filler and once in the run: (145 * 41780) >> 16 = 92, and 92 -
  // 127 = -35.
  EXPECT_EQ(spread.values[0], -35);
  EXPECT_EQ(spread.values[144 + 255], 127);
  for (int v = 1; v < 256; ++v) {
    const int cum = 145 + v;
    EXPECT_EQ(spread.values[144 + v], std::clamp(((cum * 41780) >> 16) - 127, -127, 127)) << v;
  }
}

TEST_P(WindowKernelsTest, SumOfSquaredDifferences) {
  const WindowPatch low = Flat(-127), high = Flat(127);
  EXPECT_EQ(PatchSsd(low, low, level_), 0);
  // 254 squared is 64516, times 400 values.
  EXPECT_EQ(PatchSsd(low, high, level_), 25806400);
  WindowPatch one = Flat(0);
  // The last element is the one a loop that stops early would miss.
  one.values[399] = 3;
  EXPECT_EQ(PatchSsd(one, Flat(0), level_), 9);
  // Differences taken in 16 bits and squares summed modulo 2^32.
  EXPECT_EQ(PatchSsd(Flat(-32768), Flat(0), level_), 0);
  // 30000 - (-30000) wraps to -5536.
  EXPECT_EQ(PatchSsd(Flat(30000), Flat(-30000), level_), static_cast<int32_t>(static_cast<uint32_t>(400ull * 5536 * 5536)));
}

INSTANTIATE_TEST_SUITE_P(Levels, WindowKernelsTest, ::testing::Values(0, 2, 4),
                         [](const auto& info) { return "Level" + std::to_string(info.param); });

// The portable lighting-plane rule written out plainly, in 64 bits.
std::vector<int16_t> PortablePlaneRule(const WindowPatch& p) {
  int64_t s = 0, sx = 0, sy = 0;
  for (int i = 0; i < kPatchSize; ++i) {
    s += p.values[i];
    sx += (i % kPatchSide) * p.values[i];
    sy += (i / kPatchSide) * p.values[i];
  }
  // 3800 is the sum of the column numbers over the patch, 20 * 190. For p = 10 x, s is 38000 and
  // sx is 494000; the difference 53200000 shifts to 51953 and scales to 1280, a slope of 10 in
  // units of 1/128. Shifts round down while divisions cut toward zero, so the order of operations
  // matters for negative slopes.
  const int64_t gx = ((400 * sx - 3800 * s) >> 10) * 5195 / 210843;
  const int64_t gy = ((400 * sy - 3800 * s) >> 10) * 5195 / 210843;
  const int64_t offset = (s - ((gy * 3800) >> 7) - ((gx * 3800) >> 7)) / 400 - 128;
  std::vector<int16_t> out(kPatchSize);
  for (int i = 0; i < kPatchSize; ++i) {
    // Level and difference are each narrowed to 16 bits before the clamp, so an overflow would
    // wrap, not saturate.
    const int64_t level = static_cast<int16_t>(offset + ((gx * (i % kPatchSide)) >> 7) + ((gy * (i / kPatchSide)) >> 7));
    out[i] = static_cast<int16_t>(std::clamp<int64_t>(static_cast<int16_t>(p.values[i] - level), 0, 255));
  }
  return out;
}

TEST(WindowKernelsLevelsTest, AllLevelsAgreeOnSeededWindows) {
  std::mt19937 random(8989);
  for (int n = 0; n < 100000; ++n) {
    const WindowPatch window = RandomWindow(random);
    WindowPatch planes[3] = {window, window, window};
    const int32_t levels[3] = {0, 2, 4};
    for (int k = 0; k < 3; ++k) RemoveLightingPlane(planes[k], levels[k]);
    ASSERT_EQ(Values(planes[1]), Values(planes[2])) << "lighting plane, window " << n;
    ASSERT_EQ(Values(planes[0]), PortablePlaneRule(window)) << "portable lighting plane, window " << n;
    // Every level starts from the same corrected patch. Using planes[0] for level 0 would mix the
    // lighting rules' differences into the equalisation check.
    WindowPatch equalised[3] = {planes[1], planes[1], planes[1]};
    for (int k = 0; k < 3; ++k) EqualizePatch(equalised[k], levels[k]);
    ASSERT_EQ(Values(equalised[0]), Values(equalised[1])) << "equalisation, window " << n;
    ASSERT_EQ(Values(equalised[0]), Values(equalised[2])) << "equalisation, window " << n;
    const int32_t ssd = PatchSsd(equalised[0], window, 0);
    ASSERT_EQ(PatchSsd(equalised[0], window, 2), ssd) << "ssd, window " << n;
    ASSERT_EQ(PatchSsd(equalised[0], window, 4), ssd) << "ssd, window " << n;
  }
}

TEST(WindowKernelsLevelsTest, LightingPlaneRulesEqualNumpy) {
  std::string reason;
  if (!testing::NumpyReference::Available(reason)) GTEST_SKIP() << reason;
  constexpr int kWindows = 5000;
  std::mt19937 random(1789);
  std::vector<int16_t> windows, vector, portable;
  for (int n = 0; n < kWindows; ++n) {
    WindowPatch w = RandomWindow(random), v = w, p = w;
    windows.insert(windows.end(), std::begin(w.values), std::end(w.values));
    // Level 4 stands for both vector levels here, since the seeded test above requires levels 2
    // and 4 to agree.
    RemoveLightingPlane(v, 4);
    RemoveLightingPlane(p, 0);
    vector.insert(vector.end(), std::begin(v.values), std::end(v.values));
    portable.insert(portable.end(), std::begin(p.values), std::end(p.values));
  }
  testing::NumpyReference reference(FACE_FINDING_TEST_DIR "/reference.py");
  reference.Write("windows.i16", windows);
  // The windows lie end to end, 400 values each, so the script needs only their number to split
  // them.
  ASSERT_TRUE(reference.Run("plane", {std::to_string(kWindows)}));
  EXPECT_TRUE(reference.Read<int16_t>("vector.i16") == vector);
  EXPECT_TRUE(reference.Read<int16_t>("portable.i16") == portable);
  // The two rules differ on some windows (by about one grey level).
  EXPECT_NE(vector, portable);
}

}  // namespace
}  // namespace Calder
