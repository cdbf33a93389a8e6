// The extraction object's machinery: pyramid, pools and stamps, passes and
// the ring walk (checked against a Python model of the rings), and the
// 13-bit tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "TestBytes.h"
#include "finger6/extract/BlockChecksum.h"
#include "finger6/extract/Codex.h"
#include "finger6/extract/FixedPoint.h"
#include "RingOffsets.h"

namespace finger6 {
namespace {

namespace fs = std::filesystem;

Codex& Prepared(Codex& codex, int width, int height, const PoolCounts& counts = Codex::Preset(3)) {
  codex.SetBufferPoolSizes(counts);
  codex.BuildPyramidTables(width, height);
  EXPECT_TRUE(codex.AllocateWork());
  return codex;
}

TEST(Finger6Codex, PyramidLevels) {
  Codex codex;
  codex.BuildPyramidTables(64, 64);
  EXPECT_EQ(codex.level(4).width, 4);
  EXPECT_EQ(codex.level(4).height, 4);
  EXPECT_EQ(codex.level(4).scale, 16);
  codex.BuildPyramidTables(101, 37);
  const int widths[] = {101, 51, 26, 13, 7}, heights[] = {37, 19, 10, 5, 3};
  for (int n = 0; n < kLevels; ++n) {
    EXPECT_EQ(codex.level(n).width, widths[n]) << n;
    EXPECT_EQ(codex.level(n).height, heights[n]) << n;
    EXPECT_EQ(codex.level(n).pixels, widths[n] * heights[n]);
  }
  const LevelStep& downLeft = codex.level(1).steps[3];
  EXPECT_EQ(downLeft.offset, -1 + 51);
  EXPECT_EQ(downLeft.xLimit, 0);
  EXPECT_EQ(downLeft.yLimit, 18);
  EXPECT_EQ(codex.level(1).steps[2].xLimit, kNoLimit);
  // Each step's offsets name its direction; no step and longer ones give 0.
  for (int d = 0; d < 8; ++d)
    EXPECT_EQ(Codex::StepDirection(codex.level(0).steps[d].dx, codex.level(0).steps[d].dy), d) << d;
  EXPECT_EQ(Codex::StepDirection(0, 0), 0);
  EXPECT_EQ(Codex::StepDirection(2, 1), 0);
  EXPECT_EQ(Codex::StepDirection(-1, -2), 0);
  EXPECT_EQ(codex.window.x1, 100);
  EXPECT_EQ(codex.window.y1, 36);
}

// Every buffer and plane reads zero when first handed out after an
// allocation, also over memory a previous analysis filled; a buffer released
// and acquired again within one allocation keeps what it held.
TEST(Finger6Codex, BuffersAreZeroWhenFirstHandedOut) {
  Codex codex;
  for (int round = 0; round < 3; ++round) {
    Prepared(codex, 101 + round, 37);
    for (int lv = 0; lv < kLevels; ++lv) {
      const int n = codex.level(lv).pixels;
      for (int s = 0; s < codex.PoolSizes()[lv]; ++s) {
        std::uint8_t* b = codex.AcquireWorkBuffer(lv, 1000 + s);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(std::count(b, b + n, 0), n) << "round " << round << " level " << lv << " slot " << s;
        std::fill_n(b, n, std::uint8_t(0xA5));
      }
    }
    for (int k = 0; k < kLevels; ++k) {
      const std::int16_t* plane = codex.Plane(k);
      ASSERT_EQ(std::count(plane, plane + codex.level(0).pixels, 0), codex.level(0).pixels) << k;
      std::fill_n(codex.Plane(k), codex.level(0).pixels, std::int16_t(-3));
      EXPECT_EQ(codex.Plane(k)[0], -3);
    }
    codex.ReleaseWorkBuffer(0, 1000);
    EXPECT_EQ(codex.AcquireWorkBuffer(0, 7)[0], 0xA5);
    codex.FreeWorkBuffers();
  }
}

// A buffer or plane handed out for overwriting takes the slot and keeps the
// bookkeeping an ordinary acquisition would; what its caller wrote is never
// zeroed later, and the slots not yet handed out still read zero.
TEST(Finger6Codex, OverwrittenBuffersKeepWhatTheCallerWrote) {
  Codex plain, overwritten;
  Prepared(plain, 101, 37);
  Prepared(overwritten, 101, 37);
  const int n = overwritten.level(0).pixels;
  overwritten.BeginStage(4);
  plain.BeginStage(4);
  std::uint8_t* a = overwritten.AcquireOverwrittenBuffer(0, 3);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(overwritten.FindWorkBuffer(0, 3), a);
  ASSERT_NE(plain.AcquireWorkBuffer(0, 3), nullptr);
  EXPECT_EQ(overwritten.WorkBufferSlot(0, 3), plain.WorkBufferSlot(0, 3));
  EXPECT_EQ(overwritten.AcquireOverwrittenBuffer(0, 3), a) << "a held buffer is handed out again";
  std::fill_n(a, n, std::uint8_t(0x5A));
  overwritten.ReleaseWorkBuffer(0, 3);
  std::uint8_t* again = overwritten.AcquireWorkBuffer(0, 8);
  EXPECT_EQ(again, a);
  EXPECT_EQ(std::count(again, again + n, 0x5A), n);
  std::uint8_t* next = overwritten.AcquireWorkBuffer(0, 9);
  EXPECT_EQ(std::count(next, next + n, 0), n);
  EXPECT_EQ(overwritten.SlotStamp(0, overwritten.WorkBufferSlot(0, 8)), 4);

  std::fill_n(overwritten.OverwrittenPlane(2), n, std::int16_t(-7));
  EXPECT_EQ(std::count(overwritten.Plane(2), overwritten.Plane(2) + n, -7), n);
  EXPECT_EQ(std::count(overwritten.Plane(3), overwritten.Plane(3) + n, 0), n);
}

// Wherever the offsets say the rings are clear of the edges, a ring walk
// visits every position, in table order, at the centre plus its offset; the
// clear zone reaches as near the edges as the walk's own.
TEST(Finger6Codex, RingOffsetsAgreeWithTheWalk) {
  Codex codex;
  for (auto [width, height] : {std::pair{40, 31}, {13, 13}, {12, 30}}) {
    codex.BuildPyramidTables(width, height);
    const Level& g = codex.level(0);
    const RingOffsets offsets(g);
    int clear = 0;
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x) {
        if (!offsets.Clear(x, y)) continue;
        ++clear;
        for (int sizeClass = 0; sizeClass < 5; ++sizeClass) {
          int next = 0;
          const int n = codex.WalkNeighbourRing(0, sizeClass, x, y, [&](int index, int, int px, int py) {
            EXPECT_EQ(index, next++);
            EXPECT_EQ(py * g.width + px, y * g.width + x + offsets[index]) << x << "," << y << " at " << index;
          });
          EXPECT_EQ(next, n) << x << "," << y << " class " << sizeClass;
        }
      }
    EXPECT_EQ(clear, std::max(0, width - 12) * std::max(0, height - 12)) << width << " x " << height;
  }
}

TEST(Finger6Codex, PoolsAndStamps) {
  Codex codex;
  Prepared(codex, 64, 64, PoolCounts{3, 2, 2, 2, 0});
  EXPECT_EQ(codex.PoolArenaSize(), std::size_t(3 * 4096 + 2 * 1024 + 2 * 256 + 2 * 64));
  codex.BeginStage(5);
  std::uint8_t* a = codex.AcquireWorkBuffer(0, 7);
  ASSERT_NE(a, nullptr);
  codex.BeginStage(19);
  std::uint8_t* b = codex.AcquireWorkBuffer(0, 8);
  codex.BeginStage(20);
  std::uint8_t* c = codex.AcquireWorkBuffer(0, 9);
  EXPECT_NE(a, b);
  EXPECT_NE(b, c);
  EXPECT_EQ(codex.AcquireWorkBuffer(0, 10), nullptr) << "pool of 3 is full";
  EXPECT_EQ(codex.HighWater(0), 3);
  // A held key: same buffer, stamp unchanged.
  codex.BeginStage(21);
  EXPECT_EQ(codex.AcquireWorkBuffer(0, 7), a);
  EXPECT_EQ(codex.SlotStamp(0, codex.WorkBufferSlot(0, 7)), 5);
  // Stamps 20 and later go, 19 and earlier stay.
  codex.AcquireWorkBuffer(3, 1);  // stamp 21, level 3
  codex.ReleaseWorkBuffersFromStamp(20);
  EXPECT_EQ(codex.WorkBufferSlot(0, 9), -1);
  EXPECT_EQ(codex.WorkBufferSlot(3, 1), -1);
  EXPECT_GE(codex.WorkBufferSlot(0, 8), 0);
  EXPECT_GE(codex.WorkBufferSlot(0, 7), 0);
  codex.ReleaseWorkBuffer(0, 7);
  EXPECT_EQ(codex.WorkBufferSlot(0, 7), -1);
  EXPECT_EQ(codex.AcquireWorkBuffer(0, 11), a) << "first free slot";
  EXPECT_EQ(codex.FindWorkBuffer(1, 11), nullptr);
  // Slot counts above 68 are held at 68.
  codex.SetBufferPoolSizes(PoolCounts{90, 0, 0, 0, 0});
  EXPECT_EQ(codex.PoolSizes()[0], 68);
}

TEST(Finger6Codex, PassesAndMargins) {
  Codex codex;
  Prepared(codex, 40, 24);
  // Margin 2 on level 1 (20 x 12): the two outer rows and columns are outside.
  std::vector<std::uint8_t> inside(20 * 12, 9);
  codex.RunLevelPass(2, 1, [&](int x, int y, bool in) { inside[y * 20 + x] = in ? 1 : 0; });
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 20; ++x) {
      EXPECT_EQ(inside[y * 20 + x], (x >= 2 && x <= 17 && y >= 2 && y <= 9) ? 1 : 0) << x << "," << y;
    }
  }
  // Image pass: the window decides inside.
  codex.window = Window{3, 1, 5, 2};
  int insideCount = 0, all = 0;
  codex.RunImagePass(0, [&](int, int, bool in) {
    insideCount += in ? 1 : 0;
    ++all;
  });
  EXPECT_EQ(insideCount, 6);
  EXPECT_EQ(all, 40 * 24);
  // Block mode over a 10 x 6 level-2 grid of a 40 x 24 image: every fine
  // pixel once; over a 13-wide fine level the last block moves back inside.
  std::vector<int> hits(40 * 24, 0);
  codex.RunBlockPass(0, 2, 0, [](int, int, bool) { return true; }, [&](int x, int y, bool) { ++hits[y * 40 + x]; },
                     [](int, int, bool) {});
  for (int h : hits) EXPECT_EQ(h, 1);
  Codex odd;
  Prepared(odd, 13, 8);
  std::set<std::pair<int, int>> seen;
  odd.RunBlockPass(0, 2, 0, [](int, int, bool) { return true; }, [&](int x, int y, bool) {
    EXPECT_LT(x, 13);
    seen.insert({x, y});
  }, [](int, int, bool) {});
  EXPECT_EQ(seen.size(), std::size_t(13 * 8));
}

// Ring walks at every pixel of small levels against the model's inside sets.
TEST(Finger6Codex, RingWalkVisitsInsidePositions) {
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "/usr/bin/python3 is missing";
  const fs::path model = fs::path(STATION_SOURCE_DIR) / "engines/finger6/tests/tools/ring_model.py";
  // 20 x 19 has pixels far enough from every edge that no step can leave it.
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{14, 12}, {11, 13}, {20, 19}}) {
    std::istringstream lines(test::CommandOutput("/usr/bin/python3 " + model.string() + " " + std::to_string(w) +
                                                 " " + std::to_string(h)));
    Codex codex;
    codex.BuildPyramidTables(w, h);
    int checked = 0;
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      int x = 0, y = 0, c = 0;
      fields >> x >> y >> c;
      std::vector<int> expected;
      for (int i; fields >> i;) expected.push_back(i);
      std::vector<int> visited;
      codex.WalkNeighbourRing(0, c, x, y, [&](int i, int, int px, int py) {
        visited.push_back(i);
        EXPECT_EQ(px - x, RingTable()[i].dx);
        EXPECT_EQ(py - y, RingTable()[i].dy);
      });
      EXPECT_EQ(visited, expected) << w << "x" << h << " at " << x << "," << y << " class " << c;
      ++checked;
    }
    EXPECT_EQ(checked, w * h * 5);
  }
}

TEST(Finger6Codex, RingTable) {
  // Angle codes follow the offsets (y downwards) within 5 degrees (ring 5
  // spaces its codes evenly).
  for (const RingPosition& p : RingTable()) {
    const double a = std::fmod(std::atan2(p.dy, p.dx) * 180.0 / M_PI + 360.0, 360.0);
    const double diff = std::fabs(std::remainder(a - p.angle, 360.0));
    EXPECT_LE(diff, 5.0) << p.dx << "," << p.dy;
  }
  EXPECT_EQ(RingSize(0), 8);
  EXPECT_EQ(RingSize(4), 96);
  EXPECT_EQ(RingSize(7), 24);
}

TEST(Finger6Codex, FixedPointTables) {
  EXPECT_EQ(Cos2Deg(0), 8192);
  EXPECT_EQ(Sin2Deg(45), 8192);
  EXPECT_EQ(Cos2Deg(30), 4096);
  EXPECT_EQ(Round13(4096), 1);
  EXPECT_EQ(Round13(-4096), -1);
  EXPECT_EQ(Round13(4095), 0);
  EXPECT_EQ(Cos64(0), 64);
  EXPECT_EQ(Cos64(-180), -64);
  EXPECT_EQ(Cos64(60), 32);
  // The kernel weights 32 cos d |cos d| at 15-degree steps.
  const int weights[] = {32, 30, 24, 16, 8, 2, 0};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(ScaledCosine(15 * i, 32), weights[i]) << 15 * i;
  EXPECT_EQ(SignedDeviation(10, 170), 20);
  EXPECT_EQ(SignedDeviation(170, 10), -20);
  EXPECT_EQ(AxialDistance(0, 90), 90);
  const int octants[][2] = {{0, 0}, {22, 0}, {23, 1}, {67, 1}, {68, 2}, {337, 7}, {338, 0}, {-1, 0}, {-23, 7}};
  for (const auto& [a, o] : octants) EXPECT_EQ(QuantiseOctant(a), o) << a;
}

// The deviation folds a - b once modulo 180; the angle normalised modulo 360
// first is its plain form. Differences of both signs, past several turns.
TEST(Finger6Codex, SignedDeviationMatchesNormalisedAngle) {
  auto plain = [](std::int32_t a, std::int32_t b) {
    const std::int32_t d = NormaliseAngle(a - b) % 180;
    return d > 90 ? d - 180 : d;
  };
  for (std::int32_t a = -1100; a <= 1100; ++a)
    for (const std::int32_t b : {-721, -360, -1, 0, 1, 89, 90, 91, 179, 180, 359, 1000}) {
      ASSERT_EQ(SignedDeviation(a, b), plain(a, b)) << a << " - " << b;
      ASSERT_EQ(AxialDistance(a, b), std::abs(plain(a, b))) << a << " - " << b;
    }
  for (const std::int32_t a : {1 << 30, -(1 << 30), 2147483467, -2147483467})
    EXPECT_EQ(SignedDeviation(a, 0), plain(a, 0)) << a;
}

// Division by multiplication: every dividend for the largest divisors and
// the divisors near powers of two, the ends of the range for all others.
TEST(Finger6Codex, SmallDivisorIsExact) {
  constexpr std::uint32_t kLimit = SmallDivisor::kDividendLimit;
  for (std::int32_t d = 1; d <= SmallDivisor::kMaxDivisor; ++d) {
    const SmallDivisor by(d);
    const bool every = d >= 1000 || d == 3 || d == 127 || d == 255 || d == 511 || d == 513;
    const std::uint32_t step = every ? 1 : 997;
    for (std::uint32_t a = 0; a < kLimit; a += step) ASSERT_EQ(by.Divide(a), a / std::uint32_t(d)) << a << " / " << d;
    for (std::uint32_t a = kLimit - 2 * std::uint32_t(d); a < kLimit; ++a)
      ASSERT_EQ(by.Divide(a), a / std::uint32_t(d)) << a << " / " << d;
  }
}

TEST(Finger6Codex, BlockChecksum) {
  // Length 8: bytes 0..6 summed modulo 251 into byte 7.
  std::vector<std::uint8_t> block = {8, 0, 0, 0, 250, 250, 3, 0, 77};
  std::uint8_t sum = 0;
  ASSERT_TRUE(SealChecksum(block, sum));
  EXPECT_EQ(sum, (8 + 250 + 250 + 3) % 251);
  EXPECT_EQ(block[7], sum);
  EXPECT_EQ(block[8], 77) << "nothing past the stated length";
  EXPECT_TRUE(CheckChecksum(block));
  block[5] ^= 1;
  EXPECT_FALSE(CheckChecksum(block));
  std::vector<std::uint8_t> longer = {200, 0, 0, 0, 1};
  EXPECT_FALSE(SealChecksum(longer, sum)) << "length past the block";
  EXPECT_FALSE(CheckChecksum(longer));
  std::vector<std::uint8_t> one = {1, 0, 0, 0};
  ASSERT_TRUE(SealChecksum(one, sum));
  EXPECT_EQ(sum, 0);
}

}  // namespace
}  // namespace finger6
