/*
 * Exercises minutia detection from its small helpers up to the whole DetectMinutiae stage. The
 * stage tests build a codex with synthetic ridge planes, run the stage, then read the minutia list
 * and the planes it rewrote. Planes are indexed row by row with the width of their level, and a
 * level-1 mark for pixel (x, y) sits at (x / 2, y / 2). Plane pointers taken before the stage are
 * read again after it, so those buffers must stay in place.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <numbers>

#include "RidgeTestSupport.h"
#include "wizard77/MarkupMinutiae.h"
#include "wizard77/MinutiaDetection.h"
#include "wizard77/PatternClass.h"
#include "wizard77/RidgeFilter.h"
#include "wizard77/RidgePixels.h"
#include "wizard77/RidgeSkeleton.h"
#include "wizard77/SkeletonThinning.h"

namespace {

using namespace wizard77;
using stagetest::FillPlane;

// The expected limits are one minutia per 14 pixels, capped at 255 for F and L and at 2550 for P
// and S: 140 pixels give 10, while 160,000 would give 11,428 and meet the cap. The kinds X and 0
// get none.
TEST(Finger7MinutiaDetection, LimitByKind) {
  struct Case {
    char kind;
    int pixels, limit;
  };
  for (const Case c : {Case{'F', 400 * 400, 255}, Case{'L', 400 * 400, 255}, Case{'P', 400 * 400, 2550},
                       Case{'S', 400 * 400, 2550}, Case{'F', 140, 10}, Case{'P', 14 * 300, 300}, Case{'X', 400 * 400, 0},
                       Case{0, 400 * 400, 0}})
    EXPECT_EQ(MinutiaLimit(c.kind, c.pixels), c.limit) << c.kind << " " << c.pixels;
}

TEST(Finger7MinutiaDetection, QualityPercentage) {
  struct Case {
    std::int64_t q;
    int g;
    float gain;
    int expected;
  };
  // The raw value is 100 x q / (43 x g): 6000 over 7500 gives 80, which the squared factor brings
  // to 20. At g 15000 that factor is 1. A g of 0 must give 0 without being divided by.
  const Case cases[] = {
      {43 * 6000, 7500, 1.0f, 20},      // raw 80 x (7500 / 15000)^2
      {43 * 12000, 15000, 1.0f, 80},
      {43 * 12000, 15000, 0.95f, 76},   // after a contrast stretch
      {43 * 40000, 15000, 1.0f, 100},   // raw clamped to 100
      {43 * 12000, 0, 1.0f, 0},
      {0, 20000, 1.0f, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(QualityPercentage(c.q, c.g, c.gain), c.expected) << c.q << " " << c.g;
}

// Directions are stored in steps of 2 degrees, so 0..358 fits one byte and an odd degree is lost.
// Period code 40 means a period of 9, as code = (period - 4) x 8. Quality 30 fits the low six bits
// and leaves the upper two free for flags.
finger7::FeatureRecord Minutia(int x, int y, int degrees, int periodCode = 40) {
  finger7::FeatureRecord m;
  m.x = x;
  m.y = y;
  m.b[kMinutiaDirectionByte] = static_cast<std::uint8_t>(degrees / 2);
  m.b[kMinutiaPeriodByte] = static_cast<std::uint8_t>(periodCode);
  m.b[kMinutiaQualityByte] = 30;
  return m;
}

TEST(Finger7MinutiaDetection, CloseOppositePairsAndIntegrals) {
  struct Case {
    const char* name;
    finger7::FeatureRecord a, b;
    bool flagged;
  };
  // The 17 and 18 px cases bracket the limit, since 18 squared is 324. Directions need not be
  // exactly opposite: a difference of 90 degrees counts, one of 20 does not.
  const Case cases[] = {
      {"opposite, 5 px (r = 10)", Minutia(50, 50, 0), Minutia(55, 50, 180), true},
      {"opposite, 17 px", Minutia(50, 50, 0), Minutia(67, 50, 180), true},   // 289 < 300
      {"opposite, 18 px", Minutia(50, 50, 0), Minutia(68, 50, 180), false},
      {"same direction, 5 px", Minutia(50, 50, 0), Minutia(55, 50, 20), false},
      {"at 90 degrees", Minutia(50, 50, 0), Minutia(55, 50, 90), true},
  };
  for (const Case& c : cases) {
    std::vector<finger7::FeatureRecord> list{c.a, c.b};
    FlagCloseMinutiae(list, {});
    for (const auto& m : list)
      EXPECT_EQ((m.b[kMinutiaQualityByte] & kMinutiaFlagged) != 0, c.flagged) << c.name;
    EXPECT_EQ(list[0].b[kMinutiaQualityByte] & 63, 30);
  }
  // The reference point is only 1 px from the second minutia, so nothing but its type keeps the
  // flag away.
  std::vector<finger7::FeatureRecord> list{Minutia(50, 50, 0), Minutia(100, 100, 0)};
  const std::vector<finger7::FeatureRecord> integrals{stagetest::Record(2, 70, 50, 0), stagetest::Record(16, 100, 101, 0)};
  FlagCloseMinutiae(list, integrals);
  EXPECT_TRUE(list[0].b[kMinutiaQualityByte] & kMinutiaNearIntegral);   // core 20 px away: 400 < 500
  EXPECT_FALSE(list[1].b[kMinutiaQualityByte] & kMinutiaNearIntegral);  // a reference point does not count
}

// A horizontal grating whose phase turns once around (cx, cy): one extra
// ridge begins there.
stagetest::PixelSource Dislocation(double period, double cx, double cy) {
  return [=](int x, int y) {
    // atan2 jumps by a full turn on the ray left of the centre, but the cosine hides it, so no
    // seam appears there. Values stay in 37..217 and need no clamping.
    const double phase = 2.0 * std::numbers::pi * (y - cy) / period + std::atan2(y - cy, x - cx);
    return static_cast<std::uint8_t>(std::lround(127.0 + 90.0 * std::cos(phase)));
  };
}

TEST(Finger7MinutiaDetection, OneDislocationGivesOneMinutiaAtIt) {
  constexpr int kSide = 128, kMargin = 20;
  for (const double period : {7.0, 9.0, 12.0})
    for (const auto& [cx, cy] : {std::pair{64.0, 64.0}, std::pair{57.5, 70.3}}) {
      auto codex = stagetest::UsableRidgeCodex(kSide, kSide, Dislocation(period, cx, cy), 0,
                                               static_cast<int>(std::lround(period)), 200);
      codex->kindLetter = 'F';
      DetectMinutiae(*codex);
      EXPECT_EQ(codex->Stage(), kStageMinutiae);
      // near counts hits at the dislocation, inner all hits with both coordinates in 20..107. Both
      // centres lie well inside that square, so two counts of 1 mean that the minutia at the
      // dislocation is the sole one there. Hits close to the image border are not judged.
      int near = 0, inner = 0;
      for (const auto& m : codex->minutiae) {
        const double d = std::hypot(m.x - cx, m.y - cy);
        near += d <= 4.0;
        inner += m.x >= kMargin && m.y >= kMargin && m.x < kSide - kMargin && m.y < kSide - kMargin;
        if (d <= 4.0) std::cout << "period " << period << ": minutia at " << d << " px, label " << int(m.b[0]) << "\n";
      }
      EXPECT_EQ(near, 1) << "period " << period << " at " << cx << "," << cy;
      EXPECT_EQ(inner, 1) << "period " << period << " at " << cx << "," << cy;
      EXPECT_EQ(codex->minutiaCount, static_cast<int>(codex->minutiae.size()));
      // The list plane repeats the minutiae as packed 14-byte records in the order of the vector.
      const std::uint8_t* list = codex->FindWorkBuffer(1, kPlaneMinutiaList);
      ASSERT_NE(list, nullptr);
      for (std::size_t k = 0; k < codex->minutiae.size(); ++k)
        EXPECT_EQ(finger7::ReadFeatureRecord(list + 14 * k), codex->minutiae[k]);
      // Uniform period code: the header mean is that code.
      EXPECT_EQ(codex->periodCode, (std::lround(period) - 4) * 8);
    }
}

// A 64 x 64 codex whose skeleton is one ridge from (10, 30) to (40, 30).
std::unique_ptr<Codex> OneRidgeCodex() {
  auto codex = stagetest::UsableRidgeCodex(64, 64, [](int, int) { return std::uint8_t{200}; }, 0, 10, 200);
  codex->kindLetter = 'F';
  for (const int key : {kPlaneRidgePixels, kPlaneRidgePixelsCopy}) FillPlane(*codex, 0, key, kValley);
  // With this mark everywhere no ending counts as near the edge; a test overwrites single marks
  // before it runs the stage.
  FillPlane(*codex, 1, kPlaneEndingMarks, kMinutiaInside);
  std::uint8_t* skeleton = codex->FindWorkBuffer(0, kPlaneRidgePixelsCopy);
  std::uint8_t* ridges = codex->FindWorkBuffer(0, kPlaneRidgePixels);
  for (int x = 10; x <= 40; ++x) skeleton[30 * 64 + x] = ridges[30 * 64 + x] = kLinePixel;
  // The endings go in after the loop, which would otherwise overwrite them with line pixels.
  skeleton[30 * 64 + 10] = ridges[30 * 64 + 10] = kRidgeEnding;
  skeleton[30 * 64 + 40] = ridges[30 * 64 + 40] = kRidgeEnding;
  return codex;
}

TEST(Finger7MinutiaDetection, EndingsNearTheEdgeAreBlockedNotListed) {
  auto codex = OneRidgeCodex();
  std::uint8_t* skeleton = codex->FindWorkBuffer(0, kPlaneRidgePixelsCopy);
  std::uint8_t* ridges = codex->FindWorkBuffer(0, kPlaneRidgePixels);
  const int w1 = codex->LevelWidth(1);
  // The two marks act differently: kEndingNearEdge keeps the ending off the list and leaves its
  // pixel unsettled in both planes, while kMinutiaNearEdge only gets the listed minutia flagged.
  codex->FindWorkBuffer(1, kPlaneEndingMarks)[15 * w1 + 20] = kEndingNearEdge;  // over (40, 30)
  codex->FindWorkBuffer(1, kPlaneEndingMarks)[15 * w1 + 5] = kMinutiaNearEdge;   // over (10, 30)
  DetectMinutiae(*codex);
  ASSERT_EQ(codex->minutiae.size(), 1u);
  const auto& m = codex->minutiae[0];
  EXPECT_EQ(m.x, 10);
  EXPECT_EQ(m.b[kMinutiaLabelByte], kRidgeEnding);
  EXPECT_EQ(m.b[kMinutiaDirectionByte], 0);  // into its ridge, eastwards
  EXPECT_EQ(m.b[kMinutiaQualityByte], 40 | kMinutiaFlagged);
  EXPECT_EQ(m.b[kMinutiaPeriodByte], 48);
  EXPECT_EQ(skeleton[30 * 64 + 40], kUnsettled);
  EXPECT_EQ(ridges[30 * 64 + 40], kUnsettled);
}

// One ridge from (10, 30) to (40, 30): an examiner minutia 3 px from the
// western ending keeps the detected one, the eastern ending has no partner
// and is dropped, and an examiner minutia between the two is snapped onto the
// ridge and added.
TEST(Finger7MinutiaDetection, ExaminerMinutiaeMergeWithDetectedOnes) {
  auto codex = OneRidgeCodex();
  std::uint8_t* skeleton = codex->FindWorkBuffer(0, kPlaneRidgePixelsCopy);
  std::uint8_t* ridges = codex->FindWorkBuffer(0, kPlaneRidgePixels);
  skeleton[28 * 64 + 24] = 255;  // inside the added minutia's square
  skeleton[10 * 64 + 10] = 255;  // far from it
  const int w1 = codex->LevelWidth(1);
  std::uint8_t* period = codex->FindWorkBuffer(1, kPlanePeriodCode);
  period[14 * w1 + 12] = 0;  // under (24, 28)
  period[5 * w1 + 5] = 0;    // under (10, 10)
  auto examiner = [](int x, int y, int degrees) {
    finger7::FeatureRecord m = Minutia(x, y, degrees);
    m.b[kMinutiaLabelByte] = kRidgeEnding;
    m.b[kMinutiaQualityByte] = 0;
    return m;
  };
  // The first pairs with the ending at (10, 30) although its direction is 10 degrees off. The
  // second is over 15 px from both endings, so it counts as new, and snapping moves it to (26,
  // 30).
  codex->markupMinutiae = {examiner(13, 30, 10), examiner(25, 33, 0)};
  codex->markupSnapping = 1;
  DetectMinutiae(*codex);
  ASSERT_EQ(codex->minutiae.size(), 2u);
  const auto& kept = codex->minutiae[0];
  EXPECT_EQ(kept.x, 10);
  EXPECT_EQ(kept.y, 30);
  EXPECT_EQ(kept.b[kMinutiaLabelByte], kRidgeEnding);
  EXPECT_EQ(kept.b[kMinutiaMarkupByte], 0);
  EXPECT_EQ(kept.b[kMinutiaQualityByte], 20);  // quality 40 halved with examiner minutiae
  const auto& added = codex->minutiae[1];
  EXPECT_EQ(added.x, 26);  // one step along, three across onto the ridge
  EXPECT_EQ(added.y, 30);
  EXPECT_EQ(added.b[kMinutiaLabelByte], kRidgeEnding);
  EXPECT_EQ(added.b[kMinutiaMarkupByte], kAddedMarkupMinutia);
  EXPECT_EQ(added.b[kMinutiaDirectionByte], 0);
  // The dropped eastern ending.
  EXPECT_EQ(skeleton[30 * 64 + 40], kUnsettled);
  EXPECT_EQ(ridges[30 * 64 + 40], kUnsettled);
  EXPECT_EQ(codex->FindWorkBuffer(1, kPlaneEndingMarks)[15 * w1 + 20], 8);
  // The added minutia's square (period code 48: 6 x 6 from (23, 27)).
  EXPECT_EQ(skeleton[28 * 64 + 24], kValley);
  // The square spans x 23..28 and y 27..32, so (24, 28) is cleared and its period refilled, while
  // (10, 10) and its zero period must stay untouched.
  EXPECT_EQ(skeleton[10 * 64 + 10], 255);
  EXPECT_EQ(period[14 * w1 + 12], 48);
  EXPECT_EQ(period[5 * w1 + 5], 0);
}

TEST(Finger7MinutiaDetection, LocalPeriodMeanTakesTheNearestRingWithUsableValues) {
  std::vector<std::uint8_t> period(41 * 41, 0);
  const auto at = [&](int x, int y) -> std::uint8_t& { return period[std::size_t(y) * 41 + std::size_t(x)]; };
  EXPECT_EQ(LocalPeriodMean(period.data(), 41, 41, 20, 20), 84);  // nothing usable
  // A ring is the larger of the x and y distances, so both values share ring 3. Their mean, 101 /
  // 2, is cut to 50; the 100 further out does not count while a nearer ring has a usable value.
  at(20, 23) = 40, at(17, 20) = 61;                               // ring 3
  at(20, 25) = 100;                                               // ring 5
  EXPECT_EQ(LocalPeriodMean(period.data(), 41, 41, 20, 20), 50);
  at(20, 23) = 140, at(17, 20) = 20;  // outside 32..136: ring 5 decides
  EXPECT_EQ(LocalPeriodMean(period.data(), 41, 41, 20, 20), 100);
  // From this corner the 100 at (20, 25) is max(20, 15) = 20 away, one ring too far, so the
  // default returns.
  EXPECT_EQ(LocalPeriodMean(period.data(), 41, 41, 0, 40), 84);  // nothing usable within 19
}

// The marks plane alone is not enough, and a codex with no planes fails with the same code. A
// failed run must not record the stage as reached.
TEST(Finger7MinutiaDetection, MissingPlanes) {
  auto codex = stagetest::EmptyCodex(64, 64);
  FillPlane(*codex, 1, kPlaneEndingMarks, 0);
  stagetest::ExpectStageCode([&] { DetectMinutiae(*codex); }, kMissingPlane);
  auto empty = stagetest::EmptyCodex(64, 64);
  stagetest::ExpectStageCode([&] { DetectMinutiae(*empty); }, kMissingPlane);
  EXPECT_NE(empty->Stage(), kStageMinutiae);
}

}  // namespace
