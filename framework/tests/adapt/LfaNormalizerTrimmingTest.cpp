/*
 * Checks how LfaScoreNormalizer turns components and statistics into one score. The helpers build
 * a statistics vector with the means in its first half and the deviations in its second, and pass
 * it with the components to normalizeData. Fixed inputs are compared with written-out formulas for
 * measures 0 to 3, and trimming counts or deviations that are refused must score -1. Further tests
 * compare two ways of supplying the default table and feed in random vectors, where a thrown text
 * is also an accepted outcome.
 */
#include "ChannelCapture.h"
#include "LfaScoreNormalizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using wtcva::LfaScoreNormalizer;
using Vector = RD::BVector<float>;

Vector vectorOf(const std::vector<float>& valuesA) { return Vector(valuesA); }

// Means 0, deviations 1: the components are their own z values.
Vector unitStatistics(int nA) {
  std::vector<float> values(2 * nA, 0.0f);
  std::fill(values.begin() + nA, values.end(), 1.0f);
  return vectorOf(values);
}

float scoreOf(LfaScoreNormalizer& normaliserA, const std::vector<float>& componentsA, const Vector& statisticsA) {
  Vector components = vectorOf(componentsA);
  return normaliserA.normalizeData(components, statisticsA);
}

// z = {-3, -1, 0.5, 2, 4}; trimming one high and one low keeps {-1, 0.5, 2}.
TEST(LfaScoreNormalizerTrimming, EachMeasureReducesTheKeptComponents) {
  // The order is mixed, so the highest and lowest values are not at the ends and have to be found
  // by value.
  const std::vector<float> z = {2.0f, -3.0f, 0.5f, 4.0f, -1.0f};
  // Expected mapping for measure 2. The kept -1, 0.5 and 2 become 0.35, 0.425 and 0.5; the mean of
  // their squares is 0.184375, and times 6.25 that is about 1.152.
  const auto u = [](float zA) { return std::clamp(0.05f * zA + 0.4f, 0.0f, 1.0f); };
  const struct {
    // high and low count the components dropped at each end. Measure 3 keeps the sign of each
    // square: with high 2 and low 0, the kept -3, -1 and 0.5 give (-9 - 1 + 0.25) / 3 = -3.25.
    int measure, high, low;
    float expected;
  } cases[] = {
      {0, 0, 0, (2.0f - 3.0f + 0.5f + 4.0f - 1.0f) / 5},
      {0, 1, 1, (-1.0f + 0.5f + 2.0f) / 3},
      {1, 1, 1, (-1.0f + 0.5f + 2.0f) / 3},
      {1, 0, 2, (0.5f + 2.0f + 4.0f) / 3},
      {2, 1, 1, (u(-1) * u(-1) + u(0.5f) * u(0.5f) + u(2) * u(2)) / 3 * 6.25f},
      {3, 1, 1, (-1.0f + 0.25f + 4.0f) / 3},
      {3, 2, 0, (-9.0f - 1.0f + 0.25f) / 3},
      {3, 0, 0, (4.0f - 9.0f + 0.25f + 16.0f - 1.0f) / 5},
  };
  for (const auto& c : cases) {
    LfaScoreNormalizer normaliser(c.measure);
    normaliser.setTrimming(c.high, c.low);
    EXPECT_NEAR(scoreOf(normaliser, z, unitStatistics(5)), c.expected, 1e-6)
        << c.measure << " " << c.high << " " << c.low;
  }
  // Counts that leave no component, or a negative count: -1, never a division by 0.
  for (const auto& [high, low] : std::vector<std::pair<int, int>>{{5, 0}, {3, 2}, {4, 4}, {-1, 0}}) {
    for (int measure = 0; measure <= 3; ++measure) {
      LfaScoreNormalizer normaliser(measure);
      normaliser.setTrimming(high, low);
      EXPECT_EQ(scoreOf(normaliser, z, unitStatistics(5)), -1.0f) << measure << " " << high << " " << low;
    }
  }
}

// Deviations at the edge of the check, with and without a table that fits.
TEST(LfaScoreNormalizerTrimming, DeviationCheckBounds) {
  const float nearest = 0.001f;  // the float nearest 0.001 lies just above it
  ASSERT_GT(double(nearest), 0.001);
  const struct {
    const char* name;
    float deviation;
    bool usable;
  } cases[] = {{"-0.5", -0.5f, true}, {"float nearest 0.001", nearest, true}, {"0.0009", 0.0009f, false},
               {"-0.0005", -0.0005f, false}, {"infinity", INFINITY, false}};
  for (const auto& c : cases) {
    LfaScoreNormalizer normaliser(3);  // no table
    float score = 0;
    const std::string said = fixtures::reportOf(
        [&] { score = scoreOf(normaliser, {1.0f, 1.0f}, vectorOf({0.0f, 0.0f, 1.0f, c.deviation})); });
    // The size of the deviation decides, not its sign: -0.5 passes and -0.0005 does not.
    EXPECT_EQ(score != -1.0f, c.usable) << c.name << " " << score;
    EXPECT_EQ(said.find("Sigma too small") != std::string::npos, !c.usable) << c.name;
  }
}

// The explicit-table form behaves as the selector form with the same table,
// including the fallback for 49 candidates.
TEST(LfaScoreNormalizerTrimming, ExplicitDefaultsMatchTheSelectorTable) {
  LfaScoreNormalizer bySelector(0, 0.1475f, 0.01f, 3);
  LfaScoreNormalizer explicitTable(bySelector.defaultData(), 0.1475f, 0.01f, 3);
  EXPECT_EQ(explicitTable.minMeanOfMeans(), 0.1475f);
  EXPECT_EQ(explicitTable.dropHighest() + explicitTable.dropLowest() + explicitTable.candidateCount, 0);
  std::mt19937 rng(4);
  std::uniform_real_distribution<float> value(0.1f, 0.3f);
  std::vector<float> components(28), own(56);
  for (float& c : components) c = value(rng);
  for (int i = 0; i < 56; ++i) own[i] = i < 28 ? value(rng) : 0.05f;
  for (int candidates : {49, 50}) {
    // Both objects get the same count, so only the way the table was supplied differs and the
    // scores must match exactly.
    bySelector.candidateCount = explicitTable.candidateCount = candidates;
    const float a = scoreOf(bySelector, components, vectorOf(own));
    const float b = scoreOf(explicitTable, components, vectorOf(own));
    EXPECT_EQ(a, b) << candidates;
  }
  LfaScoreNormalizer noTable(Vector(), 0.1475f, 0.01f, 3);
  noTable.candidateCount = 0;  // without a table nothing is replaced
  // z is (0.3 - 0.1) / 0.1 = 2, which measure 3 squares to 4. The mean 0.1 lies below the 0.1475
  // minimum, yet the passed statistics are used.
  EXPECT_NEAR(scoreOf(noTable, {0.3f}, vectorOf({0.1f, 0.1f})), 4.0f, 1e-5);
}

// Random statistics and components of random lengths into both forms: a
// score, -1, or the wrong-size text; never a crash.
TEST(LfaScoreNormalizerTrimming, RandomVectorsGiveAScoreOrTheStatedFailures) {
  std::mt19937 rng(88);
  // Lengths start at 0, so empty vectors occur, and each vector draws its own length, so
  // components and statistics often do not fit together.
  std::uniform_int_distribution<int> length(0, 12);
  std::uniform_real_distribution<float> value(-2.0f, 2.0f);
  const auto randomVector = [&](int nA) {
    std::vector<float> values(nA);
    for (float& v : values) v = rng() % 17 == 0 ? NAN : value(rng);
    return vectorOf(values);
  };
  for (int round = 0; round < 2000; ++round) {
    // Even rounds use the one-argument form and odd rounds the four-argument form; since 2 and 5
    // share no factor, both meet measures 0 to 4.
    LfaScoreNormalizer normaliser(round % 2 == 0 ? LfaScoreNormalizer(round % 5) : LfaScoreNormalizer(0, 0.1f, 0.01f, round % 5));
    normaliser.candidateCount = int(rng() % 100);
    normaliser.setTrimming(int(rng() % 3), int(rng() % 3));
    Vector components = randomVector(length(rng));
    fixtures::ChannelCapture quiet;
    try {
      if (round % 3 == 0)
        (void)normaliser.normalizeData(components, randomVector(length(rng)), randomVector(length(rng)));
      else
        (void)normaliser.normalizeData(components, randomVector(length(rng)));
    } catch (const char* text) {
      // Only a thrown text is caught, and it must match to the final newline; an exception of
      // another type fails the test.
      EXPECT_STREQ(text, "wrong size in normalizeData\n");
    }
  }
}

}  // namespace
