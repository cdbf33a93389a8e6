// The integral matcher on records built from templates that the engine's
// own extraction makes of the card's real prints: each against itself,
// against its record turned and moved, and against its image turned and
// moved and extracted again. The thumbs in the normal suite; the whole card
// with FINGER6_ALL_REAL_PRINTS=1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "CardPrints.h"
#include "IntegralPrints.h"
#include "finger6/match/IntegralMatcher.h"

namespace finger6 {
namespace {

using test::CardPrint;
using test::Motion;

// The record of a template of the image moved by `m`, as the builder would
// give it: points and directions turned, orientation turned, deltas by x.
SingularPointRecord Moved(SingularPointRecord r, const Motion& m) {
  const int turn = int(std::lround(m.degrees));
  auto movePoint = [&](int at) {
    const PlanePoint p = m.apply(PlanePoint{r[at], r[at + 1]});
    r[at] = p.x, r[at + 1] = p.y;
  };
  movePoint(sr::kReferenceX);
  if (r[sr::kWhorlCount] > 0) movePoint(sr::kWhorl);
  for (int first : {sr::kCores, sr::kDeltas})
    for (int k = 0; k < 3; ++k) {
      const int at = first + k * sr::kPointWords;
      movePoint(at);
      if (r[at + sr::kPointDirection] < 360) r[at + sr::kPointDirection] = (r[at + sr::kPointDirection] + turn) % 360;
    }
  r[sr::kOrientation] = (r[sr::kOrientation] + turn) % 360;
  const int deltas = r[sr::kDeltaCount];
  for (int end = deltas - 1; end > 0; --end)
    for (int i = 0; i < end; ++i)
      if (r[sr::kDeltas + i * sr::kPointWords] > r[sr::kDeltas + (i + 1) * sr::kPointWords])
        for (int w = 0; w < sr::kPointWords; ++w)
          std::swap(r[sr::kDeltas + i * sr::kPointWords + w], r[sr::kDeltas + (i + 1) * sr::kPointWords + w]);
  return r;
}

std::string Describe(const SingularPointRecord& r) {
  char text[96];
  std::snprintf(text, sizeof text, "whorl %d, cores %d, deltas %d, classes %02x, period %d", r[sr::kWhorlCount],
                r[sr::kCoreCount], r[sr::kDeltaCount], r[ir::kClassSet], r[sr::kRidgePeriod]);
  return text;
}

// Whether the motion keeps the deltas of `r` in their left-to-right order.
bool KeepsDeltaOrder(const SingularPointRecord& r, const Motion& m) {
  for (int k = 0; k + 1 < r[sr::kDeltaCount]; ++k) {
    const int at = sr::kDeltas + k * sr::kPointWords, next = at + sr::kPointWords;
    if (m.apply(PlanePoint{r[at], r[at + 1]}).x > m.apply(PlanePoint{r[next], r[next + 1]}).x) return false;
  }
  return true;
}

// Every print is compatible with itself and with its record turned by up to
// 90 degrees and moved, as long as the turn keeps its deltas in their
// left-to-right order: deltas are paired by that order.
TEST(Finger6IntegralRealPrints, CardPrintsAgainstThemselvesAndTurnedCopies) {
  SKIP_WITHOUT_SAMPLE_DATA(test::kTenPrintCard);
  auto m = std::make_unique<IntegralMatcher>();
  int compared = 0, compatible = 0, reordered = 0, reorderedCompatible = 0;
  for (const CardPrint& p : test::Card()) {
    SingularPointRecord a;
    ASSERT_EQ(buildSingularRecord(p.payload, a), 0) << p.name;
    std::printf("%-32s %s\n", p.name.c_str(), Describe(a).c_str());
    m->slotA() = a;
    m->slotB() = a;
    EXPECT_GE(m->findIntegralHypotheses(), 1) << p.name;
    for (int turn = 10; turn <= 90; turn += 10) {
      const Motion motion{double(turn), turn % 20 == 0 ? 100.0 : -60.0, turn % 30 == 0 ? -100.0 : 40.0,
                          p.image.width / 2.0, p.image.height / 2.0};
      const SingularPointRecord b = Moved(a, motion);
      m->slotA() = a;
      m->slotB() = b;
      const int n = m->findIntegralHypotheses();
      EXPECT_EQ(std::memcmp(m->slotA().words.data(), a.words.data(), sizeof a.words), 0);
      EXPECT_EQ(std::memcmp(m->slotB().words.data(), b.words.data(), sizeof b.words), 0);
      bool agrees = false;
      for (int k = 0; k < m->hypothesisCount(); ++k) {
        const AlignmentHypothesis& h = m->hypothesis(k);
        const PlanePoint q = motion.apply(PlanePoint{h.centreAX, h.centreAY});
        agrees |= foldedDifference(h.rotation, turn) <= h.directionTolerance &&
                  std::hypot(q.x - h.centreBX, q.y - h.centreBY) <= h.distanceTolerance;
      }
      if (!KeepsDeltaOrder(a, motion)) {
        ++reordered;
        reorderedCompatible += n >= 1;
        continue;
      }
      ++compared;
      compatible += n >= 1 && agrees;
      EXPECT_GE(n, 1) << p.name << " turned " << turn;
      EXPECT_TRUE(agrees) << p.name << " turned " << turn;
    }
  }
  std::printf("turned copies: %d of %d compatible with an agreeing hypothesis; deltas reordered: %d of %d compatible\n",
              compatible, compared, reorderedCompatible, reordered);
}

// The print's image turned and moved, extracted again: through the load
// and match of the matcher, as the exports would call them. Compatible
// unless the extraction gave the copy a class set with no field in common.
TEST(Finger6IntegralRealPrints, CardPrintsAgainstTheirImageTurnedAndExtractedAgain) {
  SKIP_WITHOUT_SAMPLE_DATA(test::kTenPrintCard);
  int compatible = 0, compared = 0;
  for (const CardPrint& p : test::Card()) {
    const std::vector<std::uint8_t> moved = test::Extracted(test::Moved(p.image, 20, 30));
    if (moved.empty()) continue;
    auto m = std::make_unique<IntegralMatcher>();
    ASSERT_EQ(m->addIntegralTemplate(p.payload), 0);
    SingularPointRecord b;
    ASSERT_EQ(buildSingularRecord(moved, b), 0);
    const int r = m->matchIntegral(moved);
    std::printf("%-32s turned 20, moved 30: %d   (%s)\n", p.name.c_str(), r, Describe(b).c_str());
    ++compared;
    compatible += r == 1;
    SingularPointRecord a;
    ASSERT_EQ(buildSingularRecord(p.payload, a), 0);
    std::int32_t fieldsA = 0;
    for (std::int32_t field : {kArchField, kLoopAwayField, kLoopBackField, kWhorlField})
      if ((a[ir::kClassSet] & field) != 0) fieldsA |= field;
    if ((fieldsA & b[ir::kClassSet]) != 0) {
      EXPECT_EQ(r, 1) << p.name;
    }
  }
  std::printf("%d of %d compatible\n", compatible, compared);
  EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace finger6
