#include <gtest/gtest.h>

#include "RidgeTestSupport.h"
#include "wizard77/RidgeCounts.h"
#include "wizard77/RidgePixels.h"
#include "wizard77/SkeletonThinning.h"

namespace {

using namespace wizard77;

TEST(Finger7RidgeCounts, CodesOfCountPairs) {
  struct Case {
    int f, m, code;
  };
  for (const Case c : {Case{5, 7, 25}, Case{5, 14, -1}, Case{-1, -1, -1}, Case{-1, 6, 27}, Case{6, -1, 27},
                       Case{6, 6, 25}, Case{0, 0, 1}, Case{31, 31, 125}, Case{32, 32, -1}, Case{31, -1, 127},
                       Case{40, -1, -1}})
    EXPECT_EQ(RidgeCountCode(c.f, c.m), c.code) << c.f << " " << c.m;
}

// 64 x 48 labels: valley with vertical one-pixel lines at x = 10, 20, 30,
// 40 and one anti-diagonal line x + y = 50.
std::unique_ptr<Codex> LineCodex() {
  auto codex = stagetest::EmptyCodex(64, 48);
  stagetest::FillPlane(*codex, 0, kPlaneRidgePixelsCopy, kValley);
  std::uint8_t* p = codex->FindWorkBuffer(0, kPlaneRidgePixelsCopy);
  for (int y = 0; y < 48; ++y)
    for (const int x : {10, 20, 30, 40}) p[y * 64 + x] = kLinePixel;
  return codex;
}

TEST(Finger7RidgeCounts, CountsAlongSteeredWalks) {
  struct Case {
    const char* name;
    int x, y, tx, ty, expected;
  };
  const Case cases[] = {
      {"four lines between", 5, 20, 45, 20, 4},
      {"backwards", 45, 20, 5, 20, 4},
      {"ends on lines are not counted", 10, 20, 40, 20, 2},
      {"same point on a line", 20, 20, 20, 20, 0},
      {"along one line", 20, 3, 20, 40, 0},
      {"diagonal walk", 5, 2, 45, 44, 4},
      {"no line between", 12, 5, 18, 30, 0},
      {"target outside the image", 5, 20, 70, 20, -1},
  };
  for (const Case& c : cases) {
    auto codex = LineCodex();
    EXPECT_EQ(CountRidgesBetween(*codex, c.x, c.y, c.tx, c.ty), c.expected) << c.name;
  }
  // A one-pixel anti-diagonal line is crossed, not slipped through.
  auto diagonal = stagetest::EmptyCodex(48, 48);
  stagetest::FillPlane(*diagonal, 0, kPlaneRidgePixelsCopy, kValley);
  std::uint8_t* p = diagonal->FindWorkBuffer(0, kPlaneRidgePixelsCopy);
  for (int x = 0; x < 48; ++x)
    if (x <= 40) p[(40 - x) * 48 + x] = kLinePixel;
  EXPECT_EQ(CountRidgesBetween(*diagonal, 5, 5, 35, 35), 1);
  // The outside area on the way fails the walk.
  auto blocked = LineCodex();
  std::uint8_t* q = blocked->FindWorkBuffer(0, kPlaneRidgePixelsCopy);
  for (int y = 0; y < 48; ++y) q[y * 64 + 25] = kOutside;
  EXPECT_EQ(CountRidgesBetween(*blocked, 5, 20, 45, 20), -1);
  EXPECT_EQ(CountRidgesBetween(*blocked, 25, 20, 45, 20), -1);
}

TEST(Finger7RidgeCounts, SectionOfIntegralPairs) {
  // Core (5, 20), delta (45, 20), reference (30, 30): one pair, 4 lines both
  // ways: code 4 x 4 + 1 = 17 in 7 bits.
  auto codex = LineCodex();
  codex->integrals = {stagetest::Record(2, 5, 20, 0), stagetest::Record(kReferenceKind, 30, 30, 0),
                      stagetest::Record(8, 45, 20, 0)};
  EXPECT_EQ(BuildRidgeCountSection(*codex), 1);
  EXPECT_EQ(codex->sections[kRidgeCountSection], std::vector<std::uint8_t>{17});
  EXPECT_EQ(codex->sectionLengths[kRidgeCountSection], 1);
  // Only one integral besides the reference: nothing.
  codex->integrals.pop_back();
  EXPECT_EQ(BuildRidgeCountSection(*codex), 0);
  EXPECT_TRUE(codex->sections[kRidgeCountSection].empty());
  // Both walks failing: two zero bits; three integrals give 3 pairs.
  auto blocked = LineCodex();
  std::uint8_t* q = blocked->FindWorkBuffer(0, kPlaneRidgePixelsCopy);
  for (int y = 0; y < 48; ++y) q[y * 64 + 25] = kOutside;
  blocked->integrals = {stagetest::Record(2, 5, 20, 0), stagetest::Record(8, 45, 20, 0)};
  EXPECT_EQ(BuildRidgeCountSection(*blocked), 1);
  EXPECT_EQ(blocked->sections[kRidgeCountSection], std::vector<std::uint8_t>{0});
  blocked->integrals.push_back(stagetest::Record(1, 15, 40, 0));
  // (5,20)-(45,20) none; (5,20)-(15,40) 1 line (x = 10) both ways: 4 + 1 = 5;
  // (45,20)-(15,40) blocked: none. Bits: 00, 0000101 (LSB first), 00.
  EXPECT_EQ(BuildRidgeCountSection(*blocked), 2);
  EXPECT_EQ(blocked->sections[kRidgeCountSection], (std::vector<std::uint8_t>{5 << 2, 0}));
}

}  // namespace
