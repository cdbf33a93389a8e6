/*
 * Checks the search for the score that cuts off the best candidates, together with the partition
 * step beneath it. Fixed cases pin down ties, negative scores and NaN, a seeded random run
 * compares the result with plain counting, and a last test calls the partition step directly. The
 * search reorders the candidate array in place, so the tests look at the array afterwards as well
 * as at the returned numbers.
 */
#include "ThresholdSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace {

// A wider record, as the normalising stages use: the search must move it whole.
struct Candidate {
  float score;
  int id;
  float normalised;
};

std::vector<Candidate> candidatesOf(const std::vector<float>& scoresA) {
  std::vector<Candidate> candidates;
  // The index and the negated score tie a record to its origin, so a swap that moved only the
  // score would show up.
  for (size_t i = 0; i < scoresA.size(); ++i) candidates.push_back({scoresA[i], int(i), -scoresA[i]});
  return candidates;
}

struct Cut {
  float threshold;
  int equal;
  int total;
};

Cut search(std::vector<Candidate>& candidatesA, int wantedA) {
  Cut cut{};
  wtcva::searchThreshold(candidatesA.data(), int(candidatesA.size()), wantedA, cut.threshold, cut.equal, cut.total);
  return cut;
}

struct SearchCase {
  const char* what;
  std::vector<float> scores;
  int wanted;
  float threshold;
  int equal;
  int total;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's description
// instead of its raw bytes.
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.what; }

constexpr float lowest = std::numeric_limits<float>::lowest();
const float nan = std::nanf("");

// In the first case 9 and the three 7s reach the threshold, so total is 4 and equal is 3. With two
// NaNs among five scores and four wanted, the three real scores do not suffice: the threshold
// drops to the lowest float and both NaNs count as ties there.
const SearchCase searchCases[] = {
    {"ties at the threshold", {9, 7, 7, 7, 1}, 2, 7, 3, 4},
    {"all equal", {5, 5, 5, 5}, 2, 5, 4, 4},
    {"one less than all, distinct", {4, 1, 5, 3, 2}, 4, 2, 1, 4},
    // The threshold may lie below the wanted-th score when nothing but it
    // separates them: total - equal <= wanted still holds.
    {"one wanted, median pivot suffices", {0.5f, 0.9f, 0.1f}, 1, 0.5f, 1, 2},
    {"negative scores", {-3, -1, -2, -7}, 2, -3, 1, 3},
    {"NaN ranks last", {nan, 3, nan, 1, 2}, 2, 2, 1, 2},
    {"NaN reached by the cut", {nan, 3, nan, 1, 2}, 4, lowest, 2, 5},
    {"all NaN", {nan, nan, nan}, 1, lowest, 3, 3},
};

class ThresholdSearchTest : public testing::TestWithParam<SearchCase> {};

TEST_P(ThresholdSearchTest, FindsThresholdTiesAndTotal) {
  const SearchCase& c = GetParam();
  auto candidates = candidatesOf(c.scores);
  const Cut cut = search(candidates, c.wanted);
  EXPECT_EQ(cut.threshold, c.threshold);
  EXPECT_EQ(cut.equal, c.equal);
  EXPECT_EQ(cut.total, c.total);
  for (int i = 0; i < cut.total; ++i) EXPECT_GE(candidates[i].score, cut.threshold) << i;
  // The search must have replaced each NaN in the array itself, since every ordered comparison
  // with NaN is false.
  for (const Candidate& candidate : candidates) EXPECT_FALSE(std::isnan(candidate.score));
}

INSTANTIATE_TEST_SUITE_P(Cases, ThresholdSearchTest, testing::ValuesIn(searchCases));

TEST(ThresholdSearch, AgreesWithSortingOnSeededRandomArrays) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 500; ++trial) {
    const int count = 2 + int(random() % 300);
    const int levels = 1 + int(random() % (trial % 2 == 0 ? 8 : 100000));  // many ties, or few
    std::vector<float> scores(count);
    // Multiples of 0.25 in this range are exact in a float, so the equality tests below need no
    // tolerance.
    for (float& s : scores) s = float(random() % levels) * 0.25f;
    // The count is at least 2, so the modulus is never 0 and wanted stays between 1 and count - 1.
    const int wanted = 1 + int(random() % (count - 1));
    auto candidates = candidatesOf(scores);
    const Cut cut = search(candidates, wanted);

    // The best wanted are those above the threshold plus some tied at it.
    const auto above = std::count_if(scores.begin(), scores.end(), [&](float s) { return s > cut.threshold; });
    const auto atLeast = std::count_if(scores.begin(), scores.end(), [&](float s) { return s >= cut.threshold; });
    ASSERT_EQ(cut.total, atLeast) << trial;
    ASSERT_EQ(cut.total - cut.equal, above) << trial;
    ASSERT_LE(above, wanted) << trial;
    ASSERT_GE(atLeast, wanted) << trial;
    const float threshold = cut.threshold;
    for (int i = 0; i < count; ++i) {
      // This holds in both directions: no record at or above the threshold may lie behind the
      // first total entries, and none below it among them.
      ASSERT_EQ(candidates[i].score >= threshold, i < cut.total) << trial << " " << i;
      ASSERT_EQ(candidates[i].normalised, -scores[candidates[i].id]);  // records moved whole
    }
  }
}

TEST(ThresholdSearch, DivideWithAGivenPivotCountsThoseAtOrAbove) {
  auto candidates = candidatesOf({1, 8, 3, 8, 5, 2});
  Candidate* nextFirst = nullptr;
  Candidate* nextLast = nullptr;
  int atLeast = -1, equal = -1, below = -1;
  float pivot = 0;
  // Against pivot 5 the scores 8, 8 and 5 are at or above and 1, 3 and 2 below. The two pointers
  // end up crossed, with nextLast on the last record of the upper part and nextFirst on the first
  // of the lower part.
  ASSERT_TRUE(wtcva::divide(&candidates[0], &candidates[5], nextFirst, nextLast, atLeast, equal, below, pivot, true,
                            5.0f));
  EXPECT_EQ(pivot, 5.0f);
  EXPECT_EQ(atLeast, 3);
  EXPECT_EQ(equal, 1);
  EXPECT_EQ(below, 3);
  EXPECT_EQ(nextFirst, &candidates[3]);
  EXPECT_EQ(nextLast, &candidates[2]);
  for (const Candidate* c = &candidates[0]; c <= nextLast; ++c) EXPECT_GE(c->score, 5.0f);
  // A range whose first lies behind its last is empty: the call returns false, and it must still
  // overwrite the 3 left in atLeast.
  EXPECT_FALSE(wtcva::divide(&candidates[3], &candidates[2], nextFirst, nextLast, atLeast, equal, below, pivot, false,
                             0.0f));
  EXPECT_EQ(atLeast, 0);
}

}  // namespace
