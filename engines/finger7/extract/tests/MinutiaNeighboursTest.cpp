#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "RidgeTestSupport.h"
#include "finger7/AngleRoot.h"
#include "finger7/BitStream.h"
#include "wizard77/IntegralDetection.h"
#include "wizard77/MinutiaDetection.h"
#include "wizard77/MinutiaNeighbours.h"
#include "wizard77/RidgePixels.h"
#include "wizard77/SkeletonThinning.h"

namespace {

using namespace wizard77;
using stagetest::FillPlane;

finger7::FeatureRecord At(int x, int y, std::uint8_t type = 1, int degrees = 0) {
  finger7::FeatureRecord m;
  m.x = x;
  m.y = y;
  m.b[kMinutiaLabelByte] = type;
  m.b[kMinutiaDirectionByte] = static_cast<std::uint8_t>(degrees / 2);
  return m;
}

TEST(Finger7MinutiaNeighbours, SlotsPerRow) {
  struct Case {
    std::uint8_t type;
    int n, slots;
  };
  // A type other than 0 and 1 gets the 2n + 1 slots the reader expects.
  for (const Case c : {Case{1, 5, 9}, Case{0, 5, 11}, Case{2, 5, 11}, Case{9, 5, 11}, Case{1, 17, 33}, Case{0, 17, 35}}) {
    const NeighbourTable table = EmptyNeighbourTable(c.type, c.n);
    ASSERT_EQ(table.rows.size(), static_cast<std::size_t>(c.n));
    EXPECT_EQ(NeighbourEntries(table).size(), static_cast<std::size_t>(c.slots)) << int(c.type) << " " << c.n;
  }
}

// The chain order as first written, every distance taken afresh.
std::vector<finger7::FeatureRecord> PlainChainOrder(const std::vector<finger7::FeatureRecord>& minutiae) {
  const auto distance = [](const finger7::FeatureRecord& a, const finger7::FeatureRecord& b) {
    const std::int64_t dx = a.x - b.x, dy = a.y - b.y;
    return finger7::IntSqrt(static_cast<std::int32_t>(std::min<std::int64_t>(dx * dx + dy * dy, INT32_MAX)));
  };
  const std::size_t n = minutiae.size();
  std::vector<std::int32_t> placement(n, 0);
  std::vector<std::size_t> window;
  std::size_t last = 0;
  for (std::size_t placed = 1; placed <= n; ++placed) {
    std::size_t best = n;
    std::int64_t bestScore = 0;
    for (std::size_t u = 0; u < n; ++u) {
      if (placement[u] != 0) continue;
      std::int32_t nearest = 10000;
      for (const std::size_t k : window) nearest = std::min(nearest, distance(minutiae[u], minutiae[k]));
      const std::int64_t score = std::int64_t{distance(minutiae[u], minutiae[last])} + nearest;
      if (best == n || score < bestScore) best = u, bestScore = score;
    }
    placement[best] = static_cast<std::int32_t>(placed);
    window.push_back(last);
    if (window.size() > 9) window.erase(window.begin());
    last = best;
  }
  std::vector<finger7::FeatureRecord> ordered(n);
  for (std::size_t u = 0; u < n; ++u) ordered[static_cast<std::size_t>(placement[u] - 1)] = minutiae[u];
  return ordered;
}

TEST(Finger7MinutiaNeighbours, ChainOrderMatchesThePlainOrder) {
  // Lists with and without a distance table (above 1,024), with repeated
  // points and points far apart.
  std::mt19937 random(6029);
  for (const std::size_t n : {std::size_t{1}, std::size_t{2}, std::size_t{37}, std::size_t{254}, std::size_t{1025}}) {
    const int spread = n % 2 == 0 ? 40000 : 900;
    std::uniform_int_distribution<int> coordinate(0, spread);
    std::vector<finger7::FeatureRecord> list(n);
    for (std::size_t k = 0; k < n; ++k) {
      list[k] = k % 7 == 3 ? list[k - 1] : At(coordinate(random), coordinate(random));
      list[k].b[0] = static_cast<std::uint8_t>(k);  // tells repeated points apart
    }
    const std::vector<finger7::FeatureRecord> want = PlainChainOrder(list);
    OrderMinutiae(list);
    for (std::size_t k = 0; k < n; ++k) {
      ASSERT_EQ(list[k].x, want[k].x) << n << " minutiae, place " << k;
      ASSERT_EQ(list[k].y, want[k].y) << n << " minutiae, place " << k;
      ASSERT_EQ(list[k].b[0], want[k].b[0]) << n << " minutiae, place " << k;
    }
  }
}

TEST(Finger7MinutiaNeighbours, ChainOrderAndNearest) {
  std::vector<finger7::FeatureRecord> list{At(0, 0), At(50, 0), At(10, 0), At(40, 0), At(20, 0), At(30, 0)};
  OrderMinutiae(list);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(list[static_cast<std::size_t>(k)].x, 10 * k);
  std::vector<finger7::FeatureRecord> empty;
  OrderMinutiae(empty);
  EXPECT_TRUE(empty.empty());

  const std::vector<finger7::FeatureRecord> points{At(10, 10), At(20, 10), At(10, 20), At(30, 30)};
  EXPECT_EQ(NearestMinutia(points, 15, 10, -1), 0);  // tie: the first
  EXPECT_EQ(NearestMinutia(points, 29, 29, -1), 3);
  EXPECT_EQ(NearestMinutia(points, 29, 29, 1), 1);   // only index 1 has tag 1
  EXPECT_EQ(NearestMinutia(points, 29, 29, 77), -1);
  EXPECT_EQ(NearestMinutia({}, 0, 0, -1), -1);
}

// Stage-20 results by hand: a blank skeleton with the given minutiae (no
// ridges), period 10.
std::unique_ptr<Codex> MinutiaCodex(int side, const std::vector<finger7::FeatureRecord>& minutiae) {
  auto codex = stagetest::EmptyCodex(side, side);
  FillPlane(*codex, 0, kPlaneRidgePixelsCopy, kValley);
  FillPlane(*codex, 1, kPlaneRidgePeriod, 10);
  FillPlane(*codex, 1, kPlaneSmoothOrientation, 0);
  FillPlane(*codex, 1, kPlaneMinutiaList, 0);
  codex->minutiae = minutiae;
  std::uint8_t* labels = codex->FindWorkBuffer(0, kPlaneRidgePixelsCopy);
  for (const auto& m : minutiae) labels[m.y * side + m.x] = m.b[kMinutiaLabelByte];
  return codex;
}

TEST(Finger7MinutiaNeighbours, LoneMinutiaeWriteEmptyTables) {
  // 100 minutiae without ridges: B = 7, Wb = 3; each ending writes 33 empty
  // slots (n = 17), the base 2550 in 7 bits and width 0.
  std::vector<finger7::FeatureRecord> list;
  for (int k = 0; k < 100; ++k) list.push_back(At(20 + (k % 10) * 20, 20 + (k / 10) * 20));
  auto codex = MinutiaCodex(240, list);
  BuildMinutiaNeighbourSection(*codex);
  EXPECT_EQ(codex->Stage(), kStageMinutiaNeighbours);
  const auto& section = codex->sections[kNeighbourSection];
  EXPECT_EQ(section.size() % 4, 0u);
  EXPECT_EQ(section.size(), (24 + 100 * (33 * 2 + 7 + 3) + 31) / 32 * 4);
  EXPECT_EQ(codex->sectionLengths[kNeighbourSection], static_cast<int>(section.size()));
  finger7::BitReader reader(section);
  for (const std::uint32_t nibble : {4u, 3u, 2u, 1u, 7u, 3u}) EXPECT_EQ(reader.Get(4), nibble);
  for (int s = 0; s < 33; ++s) EXPECT_EQ(reader.Get(2), 0u);
  EXPECT_EQ(reader.Get(7), 2550u & 127u);
  EXPECT_EQ(reader.Get(3), 0u);
}

TEST(Finger7MinutiaNeighbours, EndingsOnOneRidgeNameEachOther) {
  // One horizontal ridge from (20, 40) to (60, 40) ending at both ends, and
  // a parallel ridge 10 px below: each ending's own row names the other end
  // (code 15), and the first side of the left ending meets the lower ridge.
  const std::vector<finger7::FeatureRecord> list{At(20, 40, 1, 0), At(60, 40, 1, 180)};
  auto codex = MinutiaCodex(96, list);
  codex->templateSize = 5;
  std::uint8_t* labels = codex->FindWorkBuffer(0, kPlaneRidgePixelsCopy);
  for (int x = 21; x < 60; ++x) labels[40 * 96 + x] = kLinePixel;
  for (int x = 5; x < 90; ++x) labels[50 * 96 + x] = kLinePixel;
  BuildMinutiaNeighbourSection(*codex);
  const auto& section = codex->sections[kNeighbourSection];
  finger7::BitReader reader(section);
  EXPECT_EQ(reader.Get(24) >> 16, 2u | 2u << 4);  // B = 2, Wb = 2
  // First minutia (after ordering still the left ending): row 0 = code 15
  // with the short flag clear (40 px), index 1.
  EXPECT_EQ(reader.Get(4), 15u);
  EXPECT_EQ(reader.Get(1), 0u);
  // All labels are restored after the walks.
  for (int x = 21; x < 60; ++x) EXPECT_EQ(labels[40 * 96 + x], kLinePixel) << x;
  EXPECT_EQ(labels[40 * 96 + 20], kRidgeEnding);
  EXPECT_EQ(labels[40 * 96 + 60], kRidgeEnding);
}

// Examiner minutiae that were not snapped: the one with no undecided pixel
// (bit 0x20 of plane 128, level 1) within 20 level-1 pixels is appended with
// an empty table; the one near an undecided pixel is not. With snapping on the
// merge of stage 20 listed them already and nothing is appended.
TEST(Finger7MinutiaNeighbours, UnsnappedMarkupMinutiaeAwayFromFlagsGetEmptyTables) {
  for (const std::uint8_t snapping : {0, 1}) {
    auto codex = MinutiaCodex(240, {At(30, 30)});
    codex->kindLetter = 'F';
    codex->templateSize = 5;
    FillPlane(*codex, 1, kPlaneBlockFlags, 0);
    const int w1 = codex->LevelWidth(1);
    codex->FindWorkBuffer(1, kPlaneBlockFlags)[40 * w1 + 100] = 0x20 | 0x01;
    finger7::FeatureRecord near = At(180, 100, 0, 90), far = At(180, 200, 0, 40);
    near.b[kMinutiaPeriodByte] = far.b[kMinutiaPeriodByte] = 77;
    far.b[kMinutiaQualityByte] = 55;
    codex->markupMinutiae = {near, far};  // (90, 50): 10 from the flag; (90, 100): 60 away
    codex->markupSnapping = snapping;
    BuildMinutiaNeighbourSection(*codex);
    ASSERT_EQ(codex->minutiae.size(), snapping ? 1u : 2u) << int(snapping);
    const auto& section = codex->sections[kNeighbourSection];
    // Ending: 9 slots, bifurcation: 11 (n = 5); B = 1 or 2, Wb = 1 or 2; each
    // table 2-bit zeros, the base index in B bits, width 0 in Wb bits.
    const std::size_t b = snapping ? 1 : 2;
    const std::size_t bits = 24 + (9 * 2 + b + b) + (snapping ? 0 : 11 * 2 + b + b);
    EXPECT_EQ(section.size(), (bits + 31) / 32 * 4) << int(snapping);
    if (snapping) continue;
    const finger7::FeatureRecord& added = codex->minutiae[1];
    EXPECT_EQ(added.x, 180);
    EXPECT_EQ(added.y, 200);
    EXPECT_EQ(added.b[kMinutiaLabelByte], 0);
    EXPECT_EQ(added.b[kMinutiaQualityByte], 55);
    EXPECT_EQ(added.b[kMinutiaDirectionByte], 20);
    EXPECT_EQ(added.b[kMinutiaPeriodByte], 0);  // b9 is not carried
    finger7::BitReader reader(section);
    reader.Get(24);
    reader.Get(9 * 2 + 2 + 2);
    for (int slot = 0; slot < 11; ++slot) EXPECT_EQ(reader.Get(2), 0u);
  }
  // The list stays within the kind's limit: 64 x 64 pixels hold 1024 / 14 = 73.
  for (const std::size_t detected : {72u, 73u}) {
    std::vector<finger7::FeatureRecord> list;
    for (std::size_t k = 0; k < detected; ++k) list.push_back(At(4 + int(k % 8) * 7, 4 + int(k / 8) * 6));
    auto full = MinutiaCodex(64, list);
    full->kindLetter = 'F';
    full->templateSize = 5;
    FillPlane(*full, 1, kPlaneBlockFlags, 0);
    full->markupMinutiae = {At(60, 60), At(61, 61)};
    BuildMinutiaNeighbourSection(*full);
    EXPECT_EQ(full->minutiae.size(), 73u) << detected;
  }
  // Examiner minutiae without the flags plane: the stage says which plane it lacks.
  auto bare = MinutiaCodex(64, {At(20, 20)});
  bare->markupMinutiae = {At(40, 40)};
  stagetest::ExpectStageCode([&] { BuildMinutiaNeighbourSection(*bare); }, kMissingPlane);
}

TEST(Finger7MinutiaNeighbours, FeatureCompletionOffWritesNothing) {
  auto codex = MinutiaCodex(64, {At(20, 20)});
  codex->featureSections = 0;
  BuildMinutiaNeighbourSection(*codex);
  EXPECT_TRUE(codex->sections[kNeighbourSection].empty());
  auto empty = stagetest::EmptyCodex(64, 64);
  stagetest::ExpectStageCode([&] { BuildMinutiaNeighbourSection(*empty); }, kMissingPlane);
}

}  // namespace
