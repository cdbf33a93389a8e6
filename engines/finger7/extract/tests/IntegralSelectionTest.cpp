/*
 * Checks how a candidate list is reduced to the final integrals. MergeCandidates edits its list in
 * place, joining or removing neighbours by kind, distance and direction, and leaves the survivors
 * in falling order of quality. SelectIntegrals returns the accepted records with rescaled quality
 * and marks the rejected ones in the list it was given, so a list should not be reused for a
 * second selection. The cases sit on both sides of the distance and quality limits, so a shifted
 * comparison shows.
 */
#include <gtest/gtest.h>

#include <string>

#include "StageTestSupport.h"
#include "wizard77/IntegralSelection.h"

namespace {

using namespace wizard77;
using finger7::FeatureRecord;

// The merge cases leave measure at 0; the selection cases set it equal to quality, which makes the
// combined value that same number.
FeatureRecord Candidate(std::uint8_t kind, std::int32_t x, std::int32_t y, std::uint8_t direction, std::uint8_t quality,
                        std::uint8_t measure = 0) {
  return stagetest::Record(kind, x, y, direction, quality, measure);
}

struct MergeCase {
  std::string name;
  IntegralList in;
  std::vector<std::array<std::int32_t, 4>> out;  // kind, x, y, quality
};

// Directions count in steps of two degrees, so 0 and 90 are opposite: with the cores at x 100 and
// 120 they face each other, and swapped they point away. Merged whorls keep the better quality.
// The row of three shows the order of work: 100 and 130 give 115, then 115 and 160 give 137.5, cut
// to 137; starting from the right would give 122.
TEST(Finger7IntegralSelection, MergeRulesByDistance) {
  const std::vector<MergeCase> cases{
      {"whorls 40 apart merge at the midpoint",
       {Candidate(1, 100, 100, 0, 50), Candidate(1, 140, 100, 0, 70)},
       {{1, 120, 100, 70}}},
      {"whorls 48 apart stay", {Candidate(1, 100, 100, 0, 50), Candidate(1, 148, 100, 0, 70)},
       {{1, 148, 100, 70}, {1, 100, 100, 50}}},
      {"core 9 from a delta removes both", {Candidate(2, 100, 100, 0, 50), Candidate(8, 109, 100, 0, 70)}, {}},
      {"core 10 from a delta stays", {Candidate(2, 100, 100, 0, 50), Candidate(8, 110, 100, 0, 70)},
       {{8, 110, 100, 70}, {2, 100, 100, 50}}},
      {"facing cores 20 apart become a whorl", {Candidate(2, 100, 100, 0, 50), Candidate(2, 120, 100, 90, 70)},
       {{1, 110, 100, 70}}},
      {"cores 20 apart pointing away stay", {Candidate(2, 100, 100, 90, 50), Candidate(2, 120, 100, 0, 70)},
       {{2, 120, 100, 70}, {2, 100, 100, 50}}},
      {"whorl removes a core within 36", {Candidate(1, 100, 100, 0, 50), Candidate(2, 130, 100, 0, 70)},
       {{1, 100, 100, 50}}},
      {"deltas within 36 keep the better", {Candidate(8, 100, 100, 0, 50), Candidate(8, 130, 100, 0, 70)},
       {{8, 130, 100, 70}}},
      {"deltas of equal quality drop the examined one", {Candidate(8, 100, 100, 0, 60), Candidate(8, 130, 100, 0, 60)},
       {{8, 130, 100, 60}}},
      {"quality 0 candidates are dropped", {Candidate(8, 100, 100, 0, 60), Candidate(2, 500, 100, 0, 0)},
       {{8, 100, 100, 60}}},
      {"a single candidate is left alone", {Candidate(8, 100, 100, 0, 0)}, {{8, 100, 100, 0}}},
      {"three whorls in a row merge into one",
       {Candidate(1, 100, 100, 0, 50), Candidate(1, 130, 100, 0, 60), Candidate(1, 160, 100, 0, 70)},
       {{1, 137, 100, 70}}},
  };
  for (const auto& c : cases) {
    IntegralList list = c.in;
    MergeCandidates(list);
    // Must stop the test on a mismatch, because the loop indexes c.out by the size of list.
    ASSERT_EQ(list.size(), c.out.size()) << c.name;
    for (std::size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(list[i].b[kKindByte], c.out[i][0]) << c.name << " #" << i;
      EXPECT_EQ(list[i].x, c.out[i][1]) << c.name << " #" << i;
      EXPECT_EQ(list[i].y, c.out[i][2]) << c.name << " #" << i;
      EXPECT_EQ(list[i].b[kQualityByte], c.out[i][3]) << c.name << " #" << i;
    }
  }
}

TEST(Finger7IntegralSelection, KeepsSixteenOfTheHighestQuality) {
  IntegralList list;
  for (int k = 0; k < 20; ++k) {
    const auto q = static_cast<std::uint8_t>(200 + 2 * k);  // q = m: the combined quality is q, all above 64 % of the best
    // The whorls are 40 apart, a distance at which MergeCandidates would join them; selection
    // itself does not merge. The best is 238, and 64 % of it is about 152, below the lowest value
    // of 200.
    list.push_back(Candidate(1, 40 * k, 0, 0, q, q));
  }
  const IntegralList selected = SelectIntegrals(list, 100, 'L');
  ASSERT_EQ(selected.size(), kMaxSelectedIntegrals);
  for (std::size_t i = 0; i < selected.size(); ++i) {
    // k runs from 19 down to 4, so the four weakest candidates, 200 to 206, are left out.
    const int k = 19 - static_cast<int>(i);
    EXPECT_EQ(selected[i].x, 40 * k);
    EXPECT_EQ(selected[i].b[kQualityByte], (200 + 2 * k) * 63 / 255);
  }
}

TEST(Finger7IntegralSelection, NothingBelowSixtyPercentOfTheStrengthReference) {
  // S16 200: 60 % is 120; the quality is the combined value (q = m).
  for (const auto& [quality, count] : {std::pair{119, 0u}, std::pair{120, 1u}}) {
    IntegralList list{Candidate(2, 10, 10, 0, static_cast<std::uint8_t>(quality), static_cast<std::uint8_t>(quality))};
    EXPECT_EQ(SelectIntegrals(list, 200, 'L').size(), count) << quality;
    // The rejection is a bit added to the kind in the caller's list, so the original kind can
    // still be read from it.
    EXPECT_EQ(list[0].b[kKindByte], count ? kIntegralCore : kIntegralCore | kRejected);
  }
}

TEST(Finger7IntegralSelection, LaterCandidatesFaceTheHigherThresholdAndKindFReadmits) {
  // A delta (combined 200) leaves the balance at -1: the core (100) then needs 128 and is rejected.
  // Kind F looks for a core with score A: q cos(150 - 2a), a = 74 here, above 200 / 4.
  const auto make = [] {
    // The delta lies straight along +y from the core, at 90 degrees, and direction 8 is 16
    // degrees, hence a = 90 - 16 = 74. The score is 100 * cos(150 - 148), about 99.9, well above
    // the 50 needed.
    return IntegralList{Candidate(8, 100, 150, 0, 200, 200), Candidate(2, 100, 100, 8, 100, 100)};
  };
  // Each selection gets a fresh list, because the first one leaves its rejection mark on the core.
  IntegralList plain = make();
  const IntegralList one = SelectIntegrals(plain, 200, 'L');
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].b[kKindByte], kIntegralDelta);

  IntegralList latent = make();
  const IntegralList two = SelectIntegrals(latent, 200, 'F');
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1].b[kKindByte], kIntegralCore);
  EXPECT_EQ(two[1].b[kQualityByte], 100 * 63 / 255);

  // Pointing straight at the delta (a = 0) scores cos 150 < 0: not re-admitted.
  IntegralList facing{Candidate(8, 100, 150, 0, 200, 200), Candidate(2, 100, 100, 45, 100, 100)};
  // Direction 45 is 90 degrees, so a = 0 and the score is about -87: kind F alone does not bring a
  // core back, its direction has to fit the delta too.
  EXPECT_EQ(SelectIntegrals(facing, 200, 'F').size(), 1u);
}

}  // namespace
