#include "finger7/NeighbourAssignment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

namespace finger7 {
namespace {

void Add(NeighbourCandidates& c, int g, int p, int deviation, int ridge) {
  c.present[std::size_t(g)][std::size_t(p)] = true;
  c.deviation[std::size_t(g)][std::size_t(p)] = deviation;
  c.ridge[std::size_t(g)][std::size_t(p)] = ridge;
}

bool HasConflict(const NeighbourCandidates& c) {
  for (std::size_t a = 0; a < 16; ++a) {
    int g = 0, p = 0;
    for (std::size_t b = 0; b < 16; ++b) g += c.present[a][b], p += c.present[b][a];
    if (g > 1 || p > 1) return true;
  }
  return false;
}

// Candidates as the neighbourhood comparison makes them: a gallery sector
// meets probe sectors beside it.
NeighbourCandidates RandomConflict(std::mt19937& rng, int sectors) {
  std::uniform_int_distribution<int> sector(0, 15), count(1, 3), deviation(-3, 4), ridge(0, 2), side(-1, 1);
  NeighbourCandidates c;
  do {
    c = NeighbourCandidates{};
    for (int k = 0; k < sectors; ++k) {
      const int g = sector(rng);
      for (int n = count(rng); n > 0; --n) Add(c, g, (g + side(rng) + 16) % 16, deviation(rng), ridge(rng));
    }
  } while (!HasConflict(c));
  return c;
}

TEST(NeighbourAssignment, FastSearchPicksThePlainSearchsChoice) {
  std::mt19937 rng(7575);
  std::uniform_int_distribution<int> sectors(2, 5);
  for (int k = 0; k < 100000; ++k) {
    const NeighbourCandidates c = RandomConflict(rng, sectors(rng));
    const NeighbourAssignment plain = ResolveNeighbourAssignmentPlain(c);
    const NeighbourAssignment fast = ResolveNeighbourAssignment(c);
    ASSERT_EQ(fast.chosen, plain.chosen) << "set " << k;
    ASSERT_EQ(fast.matched, plain.matched) << "set " << k;
    ASSERT_EQ(fast.ridgeSum, plain.ridgeSum) << "set " << k;
    ASSERT_EQ(fast.spread, plain.spread) << "set " << k;
  }
}

TEST(NeighbourAssignment, GallerySideConflictKeepsTheFirstCheapest) {
  NeighbourCandidates c;
  Add(c, 2, 1, 3, 0);  // sector 2 meets probe 1 and 3
  Add(c, 2, 3, -2, 0);
  Add(c, 5, 5, -2, 1);
  Add(c, 7, 7, -2, 0);
  const NeighbourAssignment a = ResolveNeighbourAssignment(c);
  // Cost 0 needs ridge 0 and one deviation: {2->1} alone, or {2->3, 7->7}; the
  // search meets 2->1 with 7 unassigned first.
  EXPECT_EQ(a.chosen, (std::vector<std::pair<int, int>>{{2, 1}}));
  EXPECT_EQ(a.matched, 3);
  EXPECT_EQ(a.ridgeSum, 0);
  EXPECT_EQ(a.spread, 0);
  EXPECT_EQ(ResolveNeighbourAssignmentPlain(c).chosen, a.chosen);
}

TEST(NeighbourAssignment, BothKindsPreferTheMostGallerySectors) {
  NeighbourCandidates c;
  Add(c, 0, 0, 1, 0);  // probe 0 used by gallery 0 and 1: a probe-side conflict
  Add(c, 1, 0, 1, 0);
  Add(c, 1, 2, 1, 0);  // gallery 1 meets two probe sectors: a gallery-side conflict
  const NeighbourAssignment plain = ResolveNeighbourAssignmentPlain(c);
  const NeighbourAssignment fast = ResolveNeighbourAssignment(c);
  // Keeping gallery 0 on probe 0 leaves both gallery sectors a candidate.
  EXPECT_EQ(fast.matched, 2);
  EXPECT_EQ(fast.chosen, (std::vector<std::pair<int, int>>{{0, 0}, {1, 2}}));
  EXPECT_EQ(fast.chosen, plain.chosen);
  EXPECT_EQ(fast.matched, plain.matched);
}

TEST(NeighbourAssignment, AllConflictNeighbourhoodIsQuick) {
  // 16 gallery sectors, each with 3 candidates: both conflict kinds everywhere.
  NeighbourCandidates c;
  std::mt19937 rng(16);
  std::uniform_int_distribution<int> deviation(-3, 4), ridge(0, 1);
  for (int g = 0; g < 16; ++g)
    for (int d = -1; d <= 1; ++d) Add(c, g, (g + d + 16) % 16, deviation(rng), ridge(rng));
  const auto start = std::chrono::steady_clock::now();
  constexpr int kRuns = 100;
  NeighbourAssignment a;
  for (int k = 0; k < kRuns; ++k) a = ResolveNeighbourAssignment(c);
  const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kRuns;
  std::printf("all-conflict neighbourhood: %.1f us per resolution, %d sectors\n", us, a.matched);
  EXPECT_EQ(a.matched, 16);
  EXPECT_LT(us, 20000);
}

}  // namespace
}  // namespace finger7
