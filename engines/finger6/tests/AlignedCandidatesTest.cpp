#include <gtest/gtest.h>

#include <memory>

#include "finger6/match/AlignedCandidates.h"

namespace finger6 {
namespace {

TEST(Finger6AlignedCandidates, NearPlaceAndDirection) {
  auto a = std::make_unique<MinutiaTable>(), b = std::make_unique<MinutiaTable>();
  auto aligned = std::make_unique<AlignedCopy>();
  auto matrix = std::make_unique<AdmissibleMatrix>();
  CandidateLists lists;
  // Six minutiae 300 px apart on a line through B's centre, aligned onto B
  // but for minutia 1 (turned by 43 degrees) and minutia 2 (moved by 30 px).
  // The distance bound is wide (j's radius from B's centre + 60), so the
  // directions are spread to leave each minutia its own partner only.
  static const int directions[] = {0, 100, 200, 300, 40, 140};
  for (int i = 0; i < 6; ++i) {
    a->count = b->count = 6;
    a->weight[i] = 30;
    b->x[i] = std::uint16_t(100 + 300 * i), b->y[i] = 500, b->direction[i] = std::uint16_t(directions[i]);
    aligned->x[i] = std::int16_t(b->x[i]), aligned->y[i] = 500, aligned->direction[i] = b->direction[i];
  }
  aligned->direction[1] = 100 + 43;
  aligned->x[2] = std::int16_t(b->x[2] + 30);
  const AlignmentHypothesis h{0, 0, 850, 500, 0, 1.0f, 50, 42};
  EXPECT_EQ(collectAlignedCandidates(h, *a, *aligned, *b, 80, lists, *matrix), 0);
  // base = 2 x 60 / 10 = 12; strength (12 - d / 10) x 16.
  ASSERT_EQ(lists.count(0), 1);
  EXPECT_EQ(lists.at(0, 0).index, 0);
  EXPECT_EQ(lists.at(0, 0).strength, 12 * 16);
  EXPECT_EQ(lists.count(1), 0) << "43 degrees is beyond 42";
  ASSERT_EQ(lists.count(2), 1);
  EXPECT_EQ(lists.at(2, 0).strength, (12 - 3) * 16);
  EXPECT_EQ((*matrix)[2][2], 1);
  EXPECT_EQ((*matrix)[1][1], 0);
  EXPECT_EQ(lists.count(5), 1);

  aligned->direction[3] = 200;
  aligned->direction[4] = 250;
  EXPECT_EQ(collectAlignedCandidates(h, *a, *aligned, *b, 80, lists, *matrix), kCoverageTooFew) << "three left";
}

}  // namespace
}  // namespace finger6
