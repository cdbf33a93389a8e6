#include <gtest/gtest.h>

#include <vector>

#include "Fylgor6T.h"
#include "RecordFixtures.h"
#include "finger6/NbrAssignment.h"
#include "finger6/NbrMatcher.h"

namespace finger6 {
namespace {

using test::RandomRecord;

TEST(Finger6NbrMatcher, WrappersAndSmallTemplates) {
  NbrMatcher matcher;
  const std::vector<std::uint8_t> a = WriteMinutiaRecord(RandomRecord(40, 71));
  std::int32_t score = -1;
  ASSERT_EQ(matcher.match(a, a, score), 0);
  EXPECT_GT(score, 0) << "identical templates";
  const std::int32_t identical = score;

  std::vector<std::uint8_t> over = WriteMinutiaRecord(RandomRecord(250, 72));
  over[18] = 251;
  over.resize(RecordSize(251), 0);
  score = -1;
  EXPECT_EQ(matcher.match(over, a, score), kNbrViewRefused);
  EXPECT_EQ(matcher.match(a, over, score), kNbrViewRefused);
  EXPECT_EQ(score, -1) << "no score written";
  EXPECT_EQ(matcher.load(over), kNbrViewRefused);
  EXPECT_EQ(matcher.matchLoaded(a, score), 0);
  EXPECT_EQ(score, 0) << "a refused load leaves no probe";
  EXPECT_EQ(matcher.matchLoaded(over, score), kNbrViewRefused);
  EXPECT_EQ(score, 0);

  for (const std::size_t n : {std::size_t(0), std::size_t(1)}) {
    const std::vector<std::uint8_t> small = WriteMinutiaRecord(RandomRecord(n, 73));
    ASSERT_EQ(matcher.match(small, a, score), 0);
    EXPECT_EQ(score, 0) << n;
    ASSERT_EQ(matcher.match(a, small, score), 0);
    EXPECT_EQ(score, 0) << n;
  }
  // Directions far outside their range and neighbour indices past the count
  // are read safely.
  std::vector<std::uint8_t> wild = a;
  for (std::size_t i = 0; i < 40; ++i) {
    wild[20 + 52 * i + 4] = std::uint8_t(200 + i);
    wild[20 + 52 * i + 5] = std::uint8_t(i % 2 ? 0x7F : 0x80);
    wild[20 + 52 * i + 44] = 249;
  }
  wild[4] = 0x7F;
  ASSERT_EQ(matcher.match(wild, a, score), 0);
  ASSERT_EQ(matcher.match(a, wild, score), 0);

  // The loaded probe scores as the match wrapper does, and a match wrapper
  // between load and match-against-loaded leaves the loaded probe alone.
  ASSERT_EQ(matcher.load(a), 0);
  const std::vector<std::uint8_t> other = WriteMinutiaRecord(RandomRecord(40, 74));
  ASSERT_EQ(matcher.match(other, other, score), 0);
  ASSERT_EQ(matcher.matchLoaded(a, score), 0);
  EXPECT_EQ(score, identical);
}

CellTable Table(std::initializer_list<std::array<int, 4>> cells) {  // row, column, diff, ridges
  CellTable t;
  for (const auto& [row, col, diff, ridges] : cells) {
    t.match[row][col] = true;
    t.diff[row][col] = diff;
    t.triple[row][col] = Triple{std::uint8_t(10 + row), std::uint8_t(20 + col), std::uint8_t(ridges)};
  }
  return t;
}

TEST(Finger6NbrMatcher, NeighbourConflicts) {
  // Two probe neighbours match the same gallery neighbour: one stays
  // unassigned, the one with fewer ridge-count differences is taken.
  Candidate c = ResolveNeighbourConflicts(Table({{0, 0, 2, 1}, {1, 0, -1, 0}}), false, true);
  EXPECT_EQ(c.count, 1);
  EXPECT_EQ(c.ridgeSum, 0);
  EXPECT_EQ(c.triples[0].probe, 11);
  EXPECT_EQ(c.triples[1].probe, 255);

  // One probe neighbour matches two gallery neighbours: the cheaper
  // assignment (no ridge difference, no spread) wins.
  c = ResolveNeighbourConflicts(Table({{0, 0, 0, 1}, {0, 1, 3, 0}, {1, 2, 3, 0}}), true, false);
  EXPECT_EQ(c.count, 2);
  EXPECT_EQ(c.ridgeSum, 0);
  EXPECT_FLOAT_EQ(c.spread, 0.0f);
  EXPECT_EQ(c.triples[0].gallery, 21);
  EXPECT_EQ(c.triples[1].gallery, 22);

  // Both: the lower cost wins even with fewer neighbours; on equal cost the
  // choice with more neighbours.
  c = ResolveNeighbourConflicts(Table({{0, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 4, 0}}), true, true);
  EXPECT_EQ(c.count, 1);
  c = ResolveNeighbourConflicts(Table({{0, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 0}}), true, true);
  EXPECT_EQ(c.count, 2);
  EXPECT_FLOAT_EQ(c.spread, 0.0f);
}

TEST(Finger6NbrMatcher, UnrelatedRecordsScoreLow) {
  const MinutiaRecord a = RandomRecord(40, 81);
  const int self = NbrMatcher::Score(a, a);
  for (unsigned seed = 82; seed < 86; ++seed) EXPECT_LT(NbrMatcher::Score(a, RandomRecord(40, seed)), self / 4) << seed;
  // A gallery minutia far from every probe minutia gives no pair.
  const MinutiaRecord near = test::RecordOf({{100, 100, 0, false}, {120, 100, 10, true}, {100, 130, 20, false}});
  const MinutiaRecord far = test::RecordOf({{5000, 5000, 0, false}, {5020, 5000, 10, true}, {9000, 100, 20, false}});
  EXPECT_EQ(NbrMatcher::Score(near, far), 0);
}

// The exports: format-7 inputs give 2B/150; load and matchEx agree.
TEST(Finger6NbrMatcher, ThroughTheExports) {
  EngineHandle* h = nullptr;
  ASSERT_EQ(VU6Z_IREDinitSDK(&h), 0);
  std::vector<std::uint8_t> a = WriteMinutiaRecord(RandomRecord(40, 91));
  a.resize(13020, 0);
  std::uint32_t scoreA = 7;
  std::int32_t scoreB = 0;
  float score = 0;
  ASSERT_EQ(VU6Z_IREDmatch(h, a.data(), 7, a.data(), 7, &scoreA, &scoreB, &score), 0);
  EXPECT_EQ(scoreA, 0u);
  EXPECT_GT(scoreB, 0);
  EXPECT_FLOAT_EQ(score, float(2.0 * scoreB / 150.0));
  const std::int32_t b = scoreB;

  ASSERT_EQ(VU6Z_IREDloadTemplate(h, 7, a.data()), 0);
  ASSERT_EQ(VU6Z_IREDmatchEx(h, a.data(), 7, &scoreA, &scoreB, &score), 0);
  EXPECT_EQ(scoreB, b);
  EXPECT_FLOAT_EQ(score, float(2.0 * b / 150.0));

  // The transport form of the same record scores the same.
  std::vector<std::uint8_t> transport(13028, 0);
  std::uint32_t size = 0;
  ASSERT_EQ(VU6Z_IREDconvertTemplate(a.data(), 7, nullptr, nullptr, nullptr, nullptr, 1, 0, 0, nullptr, nullptr,
                                     transport.data(), &size),
            0);
  ASSERT_EQ(VU6Z_IREDmatch(h, transport.data(), 1, a.data(), 7, &scoreA, &scoreB, &score), 0);
  EXPECT_EQ(scoreB, b);

  // A refused load leaves no probe behind.
  std::vector<std::uint8_t> bad = a;
  bad[18] = 251;
  EXPECT_NE(VU6Z_IREDloadTemplate(h, 7, bad.data()), 0);
  EXPECT_EQ(VU6Z_IREDmatchEx(h, a.data(), 7, &scoreA, &scoreB, &score), -3);
  EXPECT_EQ(score, 0.0f);
  VU6Z_IREDcloseSDK(&h);
}

}  // namespace
}  // namespace finger6
