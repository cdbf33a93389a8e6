#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "face/finding/FinderGeometry.h"

namespace Calder {
namespace {

TEST(FinderGeometryTest, TableSquareRootCases) {
  const std::pair<uint32_t, uint32_t> cases[] = {{0, 0},         {1, 1},         {255, 15},         {256, 16},
                                                 {65535, 255},   {65536, 256},   {(1u << 24) - 1, 4095},
                                                 {1u << 24, 4096}, {0xFFFE0000u, 65534}, {0xFFFE0001u, 65535},
                                                 {0xFFFFFFFFu, 65535}};
  for (const auto& [v, expected] : cases) EXPECT_EQ(TableISqrt(v), expected) << "TableISqrt(" << v << ")";
}

// Against the exact floor square root: every input below 2^24, both sides of
// every root step above it, and a strided sample; FACE_EXHAUSTIVE=1 checks all
// 2^32 inputs on every hardware thread.
TEST(FinderGeometryTest, TableSquareRootIsExact) {
  const auto exact = [](uint64_t v) {
    uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<double>(v)));
    while (r * r > v) --r;
    while ((r + 1) * (r + 1) <= v) ++r;
    return r;
  };
  const char* all = std::getenv("FACE_EXHAUSTIVE");
  if (all != nullptr && std::string(all) == "1") {
    const unsigned kThreads = std::max(1u, std::thread::hardware_concurrency());
    std::atomic<uint64_t> firstWrong{~uint64_t{0}};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < kThreads; ++t) {
      workers.emplace_back([t, kThreads, &firstWrong, &exact] {
        const uint64_t begin = (uint64_t{1} << 32) / kThreads * t, end = (uint64_t{1} << 32) / kThreads * (t + 1);
        uint64_t root = exact(begin);
        for (uint64_t v = begin; v < end; ++v) {
          if ((root + 1) * (root + 1) == v) ++root;
          if (TableISqrt(static_cast<uint32_t>(v)) != root) {
            uint64_t seen = firstWrong.load();
            while (v < seen && !firstWrong.compare_exchange_weak(seen, v)) {
            }
            return;
          }
        }
      });
    }
    for (std::thread& w : workers) w.join();
    EXPECT_EQ(firstWrong.load(), ~uint64_t{0}) << "first wrong input " << firstWrong.load();
    return;
  }
  uint64_t wrong = 0, first = 0;
  const auto check = [&](uint64_t v) {
    if (TableISqrt(static_cast<uint32_t>(v)) != exact(v) && wrong++ == 0) first = v;
  };
  for (uint64_t v = 0; v < (uint64_t{1} << 24); ++v) check(v);
  for (uint64_t k = 4096; k <= 65535; ++k)
    for (uint64_t v : {k * k - 1, k * k, k * k + 1}) check(v);
  for (uint64_t v = uint64_t{1} << 24; v < (uint64_t{1} << 32); v += 7919) check(v);
  check(0xFFFFFFFFu);
  EXPECT_EQ(wrong, 0u) << "first wrong input " << first;
}

TEST(FinderGeometryTest, DegreeTablesAndTheirQuadrants) {
  const std::pair<int32_t, int32_t> sines[] = {{-90, -1024}, {450, 1024}, {30, 512},  {0, 0},   {90, 1024},
                                               {180, 0},     {270, -1024}, {360, 0},  {-1, -17}, {-360, 0},
                                               {-361, -17},  {719, -17},  {150, 511}};
  for (const auto& [a, expected] : sines) EXPECT_EQ(FinderSinDeg(a), expected) << "FinderSinDeg(" << a << ")";
  const std::pair<int32_t, int32_t> cosines[] = {{60, 511}, {0, 1024}, {90, 0}, {180, -1024}, {270, 0}, {-90, 0}, {300, 512}};
  for (const auto& [a, expected] : cosines) EXPECT_EQ(FinderCosDeg(a), expected) << "FinderCosDeg(" << a << ")";
}

TEST(FinderGeometryTest, ArcTangents) {
  const std::pair<int32_t, int32_t> ratios[] = {{0, 0}, {1024, 45}, {58664, 89}, {58665, 90}, {1 << 30, 90},
                                                {8, 0}, {9, 1}, {17, 1}, {26, 1}, {27, 2}};
  for (const auto& [r, expected] : ratios) EXPECT_EQ(ArcTanDeg(r), expected) << "ArcTanDeg(" << r << ")";
  struct Direction {
    int32_t y, x, expected;
  };
  const Direction directions[] = {{0, 0, 90},  {5, 0, 90},    {-5, 0, 270}, {0, -5, 180}, {0, 5, 0},
                                  {-1, -1, 225}, {1, 1, 45},  {1, -1, 135}, {-1, 1, 315}, {1000, 1, 90},
                                  {-1000, -1, 270}, {3, 1000, 0}};
  for (const Direction& d : directions)
    EXPECT_EQ(ArcTan2Deg(d.y, d.x), d.expected) << "ArcTan2Deg(" << d.y << ", " << d.x << ")";
}

TEST(FinderGeometryTest, SqrtQ10ReadsSlightlyLow) {
  // The head finder's box radii: SqrtQ10(s) >> 11 is 0 at 3.0, 1 at 7.2, 2 at 36.1.
  EXPECT_EQ(SqrtQ10(3072) >> 11, 0);
  EXPECT_EQ(SqrtQ10(7373) >> 11, 1);
  EXPECT_EQ(SqrtQ10(36966) >> 11, 2);
  // Values of the four-term series worked out separately (python, from the
  // rule); exact roots 1024, 1448, 2048, 2748, 6152, 10240.
  const std::pair<int32_t, int32_t> cases[] = {{1024, 1024}, {2048, 1446}, {4096, 2043},
                                               {7373, 2690}, {36966, 5843}, {102400, 9149}};
  for (const auto& [v, expected] : cases) EXPECT_EQ(SqrtQ10(v), expected) << "SqrtQ10(" << v << ")";
}

TEST(FinderGeometryTest, RectangleDistance) {
  struct Case {
    FinderRect a, b;
    int32_t expected;
  };
  const Case cases[] = {
      {{10, 10, 30, 30}, {10, 10, 30, 30}, 0},
      // Half-diagonal^2 200; corner offsets (5, 0): 25 x 1024 / 200.
      {{10, 10, 30, 30}, {15, 10, 35, 30}, 128},
      // The smaller rectangle's half-diagonal counts: 50 vs 200, offsets 10^2 + 10^2.
      {{10, 10, 30, 30}, {10, 10, 20, 20}, 200 * 1024 / 50},
      // Offsets capped at 2097151.
      {{0, 0, 10, 10}, {3000, 0, 3010, 10}, static_cast<int32_t>(int64_t{2097151} * 1024 / 50)},
      // A rectangle whose half-diagonal is 0 is far from everything, itself included.
      {{5, 5, 5, 5}, {5, 5, 5, 5}, kFarRectDistance},
      {{5, 5, 6, 6}, {0, 0, 40, 40}, kFarRectDistance},
  };
  for (const Case& c : cases) EXPECT_EQ(RectDistance(c.a, c.b), c.expected);
}

TEST(FinderGeometryTest, RectangleOverlap) {
  struct Case {
    FinderRect a, b;
    int32_t expected;
  };
  const Case cases[] = {
      {{0, 0, 10, 10}, {20, 20, 30, 30}, 0},      // disjoint
      {{0, 0, 10, 10}, {10, 0, 20, 10}, 0},       // touching edges
      {{10, 10, 20, 20}, {0, 0, 100, 100}, 1024}, // inside a larger one
      {{0, 0, 10, 10}, {5, 0, 15, 10}, 512},
      {{0, 0, 30, 30}, {0, 0, 10, 30}, 1024},
      {{0, 0, 30, 30}, {20, 0, 50, 30}, 341},     // a third of the smaller
      {{0, 0, 0, 10}, {0, 0, 10, 10}, 0},         // empty smaller rectangle
  };
  for (const Case& c : cases) EXPECT_EQ(RectOverlap(c.a, c.b), c.expected);
}

}  // namespace
}  // namespace Calder
