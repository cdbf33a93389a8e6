// Stage 19 on drawn ridge maps with the level-1 inputs planted: one-pixel
// skeletons that keep each ridge whole, gaps bridged along the ridge, ends
// near the background classified.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <vector>

#include "DrawnPrints.h"
#include "finger6/extract/Codex.h"
#include "finger6/extract/ImageAnalysis.h"
#include "finger6/extract/ImageExtractor.h"
#include "finger6/extract/ThinningStage.h"

namespace finger6 {
namespace {

constexpr int kSide = 256;
constexpr int kLo = 24, kHi = 232;  // the finger area, level 0

// A 256 x 256 analysis; ridge map from ridge(x, y) inside the finger area,
// 255 outside; level-1 labels, region, period 9 and orientation planted.
void Prepare(Codex& codex, std::vector<std::uint8_t>& flat, const std::function<bool(int, int)>& ridge,
             int orientation) {
  flat.assign(kSide * kSide, 128);
  ASSERT_NO_FATAL_FAILURE(test::AnalysePixels(codex, flat, kSide, kSide));
  for (int key : {3, 4}) {
    std::uint8_t* p = codex.AcquireWorkBuffer(0, key);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        p[y * kSide + x] = x < kLo || x >= kHi || y < kLo || y >= kHi ? 255 : ridge(x, y) ? 3 : 128;
  }
  test::PlantFingerSquare(codex, kLo, kHi);
  auto plant = [&](int key, auto&& f) { test::PlantLevel1(codex, key, f); };
  plant(56, [](int, int) { return 9; });
  plant(36, [&](int, int) { return orientation; });
}

// 8-connected component number (1, 2, ...) of every pixel where on(x, y);
// 0 elsewhere.
std::vector<int> Label(const std::function<bool(int, int)>& on) {
  std::vector<int> label(kSide * kSide, 0);
  int n = 0;
  for (int i = 0; i < kSide * kSide; ++i) {
    if (label[std::size_t(i)] != 0 || !on(i % kSide, i / kSide)) continue;
    label[std::size_t(i)] = ++n;
    std::vector<int> stack{i};
    while (!stack.empty()) {
      const int j = stack.back();
      stack.pop_back();
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int x = j % kSide + dx, y = j / kSide + dy;
          if (x < 0 || y < 0 || x >= kSide || y >= kSide || label[std::size_t(y * kSide + x)] != 0 || !on(x, y)) continue;
          label[std::size_t(y * kSide + x)] = n;
          stack.push_back(y * kSide + x);
        }
    }
  }
  return label;
}

int Components(const std::function<bool(int, int)>& on) {
  const std::vector<int> l = Label(on);
  return *std::max_element(l.begin(), l.end());
}

struct Skeleton {
  std::vector<std::uint8_t> px;
  bool On(int x, int y) const { return x >= 0 && y >= 0 && x < kSide && y < kSide && px[y * kSide + x] <= 7; }
  int Components() const { return finger6::Components([this](int x, int y) { return On(x, y); }); }
  int Squares() const {
    int n = 0;
    for (int y = 0; y + 1 < kSide; ++y)
      for (int x = 0; x + 1 < kSide; ++x) n += On(x, y) && On(x + 1, y) && On(x, y + 1) && On(x + 1, y + 1);
    return n;
  }
};

Skeleton Thin(Codex& codex) {
  RunThinningStage(codex);
  const std::uint8_t* p = codex.FindWorkBuffer(0, WorkKey::Skeleton);
  return Skeleton{std::vector<std::uint8_t>(p, p + kSide * kSide)};
}

TEST(Finger6Thinning, ThickRidgesBecomeOnePixelSkeletons) {
  // Ridges 4 px wide, period 10, at several angles.
  for (int angle : {0, 30, 45, 90, 120}) {
    const double c = std::cos(angle * M_PI / 180), s = std::sin(angle * M_PI / 180);
    auto across = [&](int x, int y) { return -x * s + y * c; };
    auto ridge = [&](int x, int y) { return std::fmod(std::fmod(across(x, y), 10.0) + 10.0, 10.0) < 4.0; };
    Codex codex;
    std::vector<std::uint8_t> flat;
    Prepare(codex, flat, ridge, angle);
    const Skeleton k = Thin(codex);
    // Every ridge reaching 8 px into the finger area holds exactly one
    // skeleton piece.
    auto area = [](int x, int y) { return x >= kLo && x < kHi && y >= kLo && y < kHi; };
    const std::vector<int> ridges = Label([&](int x, int y) { return area(x, y) && ridge(x, y); });
    const std::vector<int> pieces = Label([&](int x, int y) { return k.On(x, y); });
    std::vector<std::set<int>> piecesOf(std::size_t(*std::max_element(ridges.begin(), ridges.end()) + 1));
    std::vector<bool> deep(piecesOf.size());
    for (int i = 0; i < kSide * kSide; ++i) {
      const int x = i % kSide, y = i / kSide;
      if (pieces[std::size_t(i)] != 0) piecesOf[std::size_t(ridges[std::size_t(i)])].insert(pieces[std::size_t(i)]);
      if (x >= kLo + 8 && x < kHi - 8 && y >= kLo + 8 && y < kHi - 8) deep[std::size_t(ridges[std::size_t(i)])] = true;
    }
    int stripes = 0;
    for (std::size_t r = 1; r < piecesOf.size(); ++r) {
      if (!deep[r]) continue;
      ++stripes;
      EXPECT_EQ(piecesOf[r].size(), 1u) << angle << " degrees, ridge " << r;
    }
    EXPECT_EQ(k.Squares(), 0) << angle;
    int offRidge = 0, count = 0;
    for (int y = kLo; y < kHi; ++y)
      for (int x = kLo; x < kHi; ++x)
        if (k.On(x, y)) ++count, offRidge += !ridge(x, y);
    EXPECT_EQ(offRidge, 0) << angle;
    EXPECT_GT(count, 20 * stripes) << angle;
    // One skeleton per ridge.
    // Presence: the inner blocks holding skeleton.
    const std::uint8_t* present = codex.FindWorkBuffer(1, WorkKey::SkeletonPresence);
    for (int by = 1; by < 127; ++by)
      for (int bx = 1; bx < 127; ++bx) {
        const bool any = k.On(2 * bx, 2 * by) || k.On(2 * bx + 1, 2 * by) || k.On(2 * bx, 2 * by + 1) ||
                         k.On(2 * bx + 1, 2 * by + 1);
        ASSERT_EQ(present[by * 128 + bx], any ? 255 : 0) << bx << "," << by;
      }
    EXPECT_EQ(codex.FindWorkBuffer(1, WorkKey::ScratchA), nullptr);
  }
}

TEST(Finger6Thinning, GapsAlongTheRidgeAreBridged) {
  struct Case {
    int gap;
    int components;
  } cases[] = {{5, 1}, {24, 2}};
  for (const Case& g : cases) {
    auto ridge = [&](int x, int y) { return x >= 126 && x < 130 && y >= 40 && y < 216 && (y < 120 || y >= 120 + g.gap); };
    Codex codex;
    std::vector<std::uint8_t> flat;
    Prepare(codex, flat, ridge, 90);
    const Skeleton k = Thin(codex);
    EXPECT_EQ(k.Components(), g.components) << "gap " << g.gap;
  }
}

TEST(Finger6Thinning, CrossingsAreSplit) {
  // Two thick ridges crossing: four branches meet, the crossing is erased
  // and the ends joined in pairs, leaving two separate ridges.
  auto ridge = [](int x, int y) {
    return (x >= 126 && x < 130 && y >= 40 && y < 216) || (y >= 126 && y < 130 && x >= 40 && x < 216);
  };
  Codex codex;
  std::vector<std::uint8_t> flat;
  Prepare(codex, flat, ridge, 90);
  const Skeleton k = Thin(codex);
  EXPECT_EQ(k.Components(), 2);
  int branchPoints = 0;
  for (std::uint8_t v : k.px) branchPoints += v == 0;
  EXPECT_EQ(branchPoints, 0);
}

TEST(Finger6Thinning, EndsNearTheBackgroundAreClassified) {
  // A ridge from the top edge of the finger area into the middle: its upper
  // end lies next to the background, the lower one far from it.
  auto ridge = [](int x, int y) { return x >= 126 && x < 130 && y < 140; };
  Codex codex;
  std::vector<std::uint8_t> flat;
  Prepare(codex, flat, ridge, 90);
  const Skeleton k = Thin(codex);
  const std::uint8_t* classes = codex.FindWorkBuffer(1, WorkKey::BlockClass);
  int top = -1, bottom = -1;
  for (int y = kLo; y < kHi; ++y)
    for (int x = 120; x < 136; ++x)
      if (k.px[y * kSide + x] == 1) (y < 80 ? top : bottom) = classes[(y / 2) * 128 + x / 2];
  EXPECT_EQ(top, 8);
  EXPECT_EQ(bottom, 2);
}

TEST(Finger6Thinning, OutermostBlocksAreClassified) {
  // Ridge pixels in the first two columns (blocks of the outermost column of
  // level 1, never thinned) still count for presence and get bit 2.
  Codex codex;
  std::vector<std::uint8_t> flat;
  Prepare(codex, flat, [](int, int) { return false; }, 90);
  for (int key : {3, 4}) {
    std::uint8_t* p = codex.FindWorkBuffer(0, key);
    for (int y = 100; y < 140; ++y) p[y * kSide] = p[y * kSide + 1] = 3;
  }
  Thin(codex);
  const std::uint8_t* present = codex.FindWorkBuffer(1, WorkKey::SkeletonPresence);
  const std::uint8_t* labels = codex.FindWorkBuffer(1, WorkKey::BlockLabel);
  for (int by = 0; by < 128; ++by) {
    EXPECT_EQ(present[by * 128], by >= 50 && by < 70 ? 255 : 0) << by;
    EXPECT_EQ(labels[by * 128] & 0x04, 0x04) << by;
  }
}

// The neighbour masks at once against a lookup per neighbour: random 3 x 3
// neighbourhoods of an odd-sized image, values at every limit the tests
// draw (0, 1, 2, 7, 8, 112, 113, 254, 255) and any other.
TEST(Finger6Thinning, NeighbourMasksMatchOneLookupPerNeighbour) {
  const int w = 13, h = 7;
  std::mt19937 rng(19);
  static constexpr std::uint8_t kLimits[] = {0, 1, 2, 7, 8, 112, 113, 254, 255};
  std::vector<std::uint8_t> img(std::size_t(w) * h);
  for (int trial = 0; trial < 2000; ++trial) {
    for (auto& v : img) v = rng() % 2 == 0 ? kLimits[rng() % std::size(kLimits)] : std::uint8_t(rng());
    for (int y = 1; y < h - 1; ++y)
      for (int x = 1; x < w - 1; ++x) {
        const std::uint8_t* at = img.data() + y * w + x;
        ASSERT_EQ(ThinningNeighbourMasks(at, w, false), ThinningNeighbourMasks(at, w, true))
            << "trial " << trial << " at " << x << "," << y;
      }
  }
}

}  // namespace
}  // namespace finger6
