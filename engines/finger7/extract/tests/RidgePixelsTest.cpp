/*
 * Checks the ridge pixel stage from its small parts up to whole fields. The rank filter and the
 * across-ridge weights are compared with sorted sums and written-out rows first.
 * BinariseRidgePixels then runs on synthetic gratings, whose dark and bright bands say where
 * ridges belong, and on noise, where the smoothing is recomputed from the normalised plane it left
 * behind. The stage reads its inputs from the codex and leaves its results there, so the tests
 * alter input planes before the call and read output planes after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>

#include "RidgeTestSupport.h"
#include "wizard77/IntegralDetection.h"
#include "wizard77/Lanes.h"
#include "wizard77/RidgeBinarisation.h"
#include "wizard77/RidgeFilter.h"
#include "wizard77/RidgeLines.h"
#include "wizard77/RidgePeriod.h"
#include "wizard77/RidgePixels.h"

namespace {

using namespace wizard77;
using stagetest::FillPlane;

// The rank weights applied to the nine samples sorted in descending order,
// for every order of a few values with ties and for random samples.
TEST(Finger7RidgePixels, WeightedRankWeighsTheSortedSamples) {
  // The weights 1, 1, 2, 2, 4, 2, 2, 1, 1 add up to 16, so the shift by 4 divides by their sum and
  // the added 8 rounds to nearest. They are symmetric, so sorting upward would give the same
  // value.
  const auto expected = [](std::array<std::int32_t, 9> s) {
    std::sort(s.begin(), s.end(), std::greater<>());
    return (s[0] + s[1] + 2 * s[2] + 2 * s[3] + 4 * s[4] + 2 * s[5] + 2 * s[6] + s[7] + s[8] + 8) >> 4;
  };
  std::array<std::int32_t, 9> s{0, 0, 0, 255, 255, 64, 64, 200, 1};
  // next_permutation only moves forward, so it has to start from ascending order to visit every
  // arrangement. With three zeros and two pairs of equal values these are 9! / (3! * 2! * 2!) =
  // 15120.
  std::sort(s.begin(), s.end());
  do {
    ASSERT_EQ(WeightedRank(s), expected(s));
  } while (std::next_permutation(s.begin(), s.end()));
  std::mt19937 random(74);
  std::uniform_int_distribution<std::int32_t> value(0, 255);
  for (int round = 0; round < 20000; ++round) {
    for (auto& v : s) v = value(random);
    ASSERT_EQ(WeightedRank(s), expected(s));
  }
  // The sum with its rounding term is 88, and 88 >> 4 is 5.
  EXPECT_EQ(WeightedRank({9, 8, 7, 6, 5, 4, 3, 2, 1}), (9 + 8 + 14 + 12 + 20 + 8 + 6 + 2 + 1 + 8) >> 4);

  // Four windows ranked side by side in lanes: each lane its own rank,
  // ties and all.
  std::uniform_int_distribution<std::int32_t> level(0, 3);
  for (int round = 0; round < 5000; ++round) {
    std::array<Lanes, 9> lanes{};
    std::array<std::array<std::int32_t, 9>, 4> windows{};
    // Lane l of vector j receives sample j of window l. Odd rounds use only the four levels 0, 85,
    // 170 and 255, so every window of nine holds ties.
    for (std::size_t j = 0; j < 9; ++j)
      for (std::size_t l = 0; l < 4; ++l) lanes[j][l] = windows[l][j] = round % 2 == 0 ? value(random) : 85 * level(random);
    const Lanes ranked = detail::RankNine(lanes);
    for (std::size_t l = 0; l < 4; ++l) ASSERT_EQ(ranked[l], expected(windows[l])) << "round " << round << " lane " << l;
  }
}

// Counting sample 0 as step 1, the weight centres on half the row number. Row 4 peaks at step 2,
// and row 16 at step 8. Odd rows share the peak between two steps: row 5 between 2 and 3, row 17
// between 8 and 9. Rows 0 and 1 weigh nothing, and weights not listed are zero.
TEST(Finger7RidgePixels, AcrossRidgeWeightRows) {
  struct Case {
    int row;
    std::array<int, 10> weights;
  };
  const Case cases[] = {
      {0, {}},
      {1, {}},
      {2, {16}},
      {3, {16, 16}},
      {4, {1, 16, 1}},
      {5, {0, 16, 16}},
      {16, {0, 0, 0, 0, 0, 0, 7, 16, 7, 0}},
      {17, {0, 0, 0, 0, 0, 0, 0, 16, 16, 0}},
  };
  for (const Case& c : cases)
    for (int k = 0; k < 10; ++k) EXPECT_EQ(AcrossRidgeWeight(c.row, k), c.weights[k]) << "row " << c.row << " k " << k;
}

// Along an axis one coordinate of every step is zero, so the distance is a plain run of pixels and
// the row found must be the period itself. The line is asked for one step beyond the period, as
// the per-pixel contrast does.
TEST(Finger7RidgePixels, WeightRowOfAxisLinesIsThePeriod) {
  Codex codex;
  codex.SetupLevels(64, 64);
  LineOffsets lines(codex, 0);
  for (const int angle : {0, 90, 180, 270})
    for (const int period : {4, 5, 9, 16, 17}) {
      std::vector<std::int32_t> distance;
      for (const LineStep& s : lines.At(angle, period + 1))
        distance.push_back(codex.Distance(std::abs(s.x), std::abs(s.y)));
      EXPECT_EQ(AcrossRidgeRow(distance.data(), static_cast<int>(distance.size()), period), period)
          << "angle " << angle << " period " << period;
    }
  const std::int32_t one[] = {1};
  EXPECT_EQ(AcrossRidgeRow(one, 1, 4), 0);  // a single sample
  const std::int32_t far[] = {5, 6, 7};
  EXPECT_EQ(AcrossRidgeRow(far, 3, 4), 0);  // nothing from sample 1 on within the period
}

// The same angle and period go into the image and into the planes that describe it, so the stage
// is given a description that agrees with its picture.
std::unique_ptr<Codex> UsableCodex(int side, int angle, int period, std::uint8_t response) {
  return stagetest::UsableRidgeCodex(side, side, stagetest::RidgeGrating(angle, period), angle, period, response);
}

TEST(Finger7RidgePixels, GratingsCutIntoTheirRidgesAndValleys) {
  constexpr int kSide = 96;
  for (const int period : {5, 8, 12})
    for (const int angle : {0, 30, 100}) {
      auto codex = UsableCodex(kSide, angle, period, 200);
      BinariseRidgePixels(*codex);
      EXPECT_EQ(codex->Stage(), kStageRidgePixels);
      const std::uint8_t* ridges = codex->FindWorkBuffer(0, kPlaneRidgePixels);
      const std::uint8_t* copy = codex->FindWorkBuffer(0, kPlaneRidgePixelsCopy);
      ASSERT_NE(ridges, nullptr);
      ASSERT_NE(copy, nullptr);
      const auto grating = stagetest::RidgeGrating(angle, period);
      int checked = 0, wrong = 0;
      for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
          const int i = y * kSide + x;
          ASSERT_EQ(ridges[i], copy[i]);
          // The outermost level-1 blocks are unusable, and each covers two pixels because the side
          // is even.
          if (x < 2 || y < 2 || x >= kSide - 2 || y >= kSide - 2) {
            EXPECT_EQ(ridges[i], kUnusablePixel) << x << "," << y;  // level-1 border
            continue;
          }
          EXPECT_TRUE(ridges[i] == kRidgePixel || ridges[i] == kValleyPixel);
          const int v = grating(x, y);
          // Pixels within 40 of the middle grey lie on the slope between ridge and valley, where
          // either answer is acceptable, so only clearly dark or bright ones are counted.
          if (std::abs(v - 127) < 40) continue;
          ++checked;
          wrong += (v < 127) != (ridges[i] == kRidgePixel);
        }
      // Up to one percent of the clear pixels may disagree. With 5000 checked, wrong has to stay
      // below 51; the added 1 keeps the bound above zero for small counts.
      EXPECT_LT(wrong, checked / 100 + 1) << "period " << period << " angle " << angle << ": " << wrong << " of "
                                          << checked;
    }
}

TEST(Finger7RidgePixels, ClassesAndPassCounts) {
  // A response of 127 means no excess, so a block asks for all 4 extra passes until the single
  // stronger block below sets the scale. Its excess of 127 is then the largest and maps to the top
  // of the curve, which gives 0.
  auto codex = UsableCodex(64, 0, 8, 127);
  const int w1 = codex->LevelWidth(1);
  std::uint8_t* flags = codex->FindWorkBuffer(1, kPlaneBlockFlags);
  std::uint8_t* type = codex->FindWorkBuffer(1, kPlaneIntegralType);
  std::uint8_t* response = codex->FindWorkBuffer(1, kPlaneRidgeResponse);
  flags[10 * w1 + 10] = kFlagBright;   // not usable
  type[12 * w1 + 12] = 8 | 128;        // whorl halo
  response[14 * w1 + 14] = 254;        // the strongest response: no extra pass
  BinariseRidgePixels(*codex);
  const std::uint8_t* classes = codex->FindWorkBuffer(1, kPlanePixelClass);
  const std::uint8_t* passes = codex->FindWorkBuffer(1, kPlaneSmoothingPasses);
  EXPECT_EQ(classes[0], kClassUnusable);             // border
  EXPECT_EQ(classes[10 * w1 + 10], kClassUnusable);
  EXPECT_EQ(classes[12 * w1 + 12], kClassNearIntegral);
  EXPECT_EQ(classes[5 * w1 + 5], kClassUsable);      // finished bits cleared by the cut
  EXPECT_EQ(passes[14 * w1 + 14], 0);
  EXPECT_EQ(passes[5 * w1 + 5], 4);
  const std::uint8_t* ridges = codex->FindWorkBuffer(0, kPlaneRidgePixels);
  const std::uint8_t* normalised = codex->FindWorkBuffer(0, kPlaneNormalised);
  const std::uint8_t* smooth = codex->FindWorkBuffer(0, kPlaneNormalisedSmooth);
  const int w0 = codex->LevelWidth(0);
  // Block (10, 10), flagged above, covers pixels 20 and 21 each way, so the first two positions
  // are opposite corners of it. Index 0 lies in the border ring. Smoothing copies unusable pixels,
  // so they hold 127 in both planes.
  for (const int i : {20 * w0 + 20, 21 * w0 + 21, 0}) {
    EXPECT_EQ(ridges[i], kUnusablePixel);
    EXPECT_EQ(normalised[i], 127);
    EXPECT_EQ(smooth[i], 127);
  }
  // The plane of response excesses is working space and must be gone once the stage returns.
  EXPECT_EQ(codex->FindWorkBuffer(1, kPlaneResponseExcess), nullptr);
}

TEST(Finger7RidgePixels, OddSizesStayInsideTheImage) {
  // Odd widths and heights leave the last level-1 pixels half outside; the
  // along-ridge samples of the pixels next to the edge band must not read
  // past the image (checked by the sanitizer build).
  for (const int side : {41, 43, 57})
    for (const int angle : {0, 45, 90}) {
      auto codex = UsableCodex(side, angle, 6, 200);
      BinariseRidgePixels(*codex);
      const std::uint8_t* ridges = codex->FindWorkBuffer(0, kPlaneRidgePixels);
      // At side 41 the last block starts at pixel 40 and holds that column only. It belongs to the
      // border ring, so its one pixel is unusable.
      EXPECT_EQ(ridges[side * side - 1], kUnusablePixel);
    }
}

// The smoothed plane against the smoothing written out per pixel, on noise
// with varied orientation, side and curvature, near-integral and unusable
// pixels, at even and odd sizes. Every usable pixel has a single pass, so the
// smoothed plane is the smoothing of the normalised plane left at the end.
TEST(Finger7RidgePixels, SmoothingMatchesItsDefinitionPerPixel) {
  for (const int side : {48, 43}) {
    std::mt19937 random(side);
    // A uniform response of 200 makes every excess 73, which is also the largest, so each usable
    // block maps to the top of the curve and gets pass count 0. With differing counts, a block
    // that finished early would have been smoothed from neighbours that later rounds overwrite,
    // and the final plane could not reproduce it.
    auto codex = stagetest::UsableRidgeCodex(
        side, side, [&](int, int) { return static_cast<std::uint8_t>(random() % 256); }, 0, 7, 200);
    const int w0 = side, w1 = codex->LevelWidth(1), h1 = codex->LevelHeight(1);
    std::uint8_t* orientation = codex->FindWorkBuffer(1, kPlaneSmoothOrientation);
    std::uint8_t* sides = codex->FindWorkBuffer(1, kPlaneCurvatureSide);
    std::uint8_t* curvature = codex->FindWorkBuffer(1, kPlaneCurvature);
    for (int i1 = 0; i1 < w1 * h1; ++i1) {
      orientation[i1] = static_cast<std::uint8_t>(random() % 180);
      sides[i1] = static_cast<std::uint8_t>(random() % 2);
      curvature[i1] = static_cast<std::uint8_t>(random() % 40);
    }
    // Two near-integral blocks of four pixels each give the 8 required at the end. All three
    // altered blocks are away from the border ring, which would have made them unusable anyway.
    codex->FindWorkBuffer(1, kPlaneIntegralType)[9 * w1 + 9] = 8 | 128;
    codex->FindWorkBuffer(1, kPlaneIntegralType)[3 * w1 + 15] = 2;
    codex->FindWorkBuffer(1, kPlaneBlockFlags)[10 * w1 + 12] = kFlagBright;
    BinariseRidgePixels(*codex);
    const std::uint8_t* classes = codex->FindWorkBuffer(1, kPlanePixelClass);
    const std::uint8_t* normalised = codex->FindWorkBuffer(0, kPlaneNormalised);
    const std::uint8_t* smooth = codex->FindWorkBuffer(0, kPlaneNormalisedSmooth);
    const std::uint8_t* period = codex->FindWorkBuffer(1, kPlaneRidgePeriod);
    LineOffsets lines(*codex, 0);
    const auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < side && y < side; };
    int ranked = 0, integral = 0, edge = 0;
    for (int y0 = 0; y0 < side; ++y0)
      for (int x0 = 0; x0 < side; ++x0) {
        const int i = y0 * w0 + x0, x1 = x0 / 2, y1 = y0 / 2, i1 = y1 * w1 + x1;
        int expected = normalised[i];
        if (classes[i1] == kClassNearIntegral) {
          std::array<std::int32_t, 9> s{};
          // k / 3 picks the row and k % 3 the column of the window. No bounds check is needed,
          // since near-integral blocks never lie on the border ring.
          for (int k = 0; k < 9; ++k) s[k] = normalised[i + (k / 3 - 1) * w0 + k % 3 - 1];
          expected = WeightedRank(s);
          ++integral;
        } else if (classes[i1] == kClassUsable) {
          const auto [a, b] = RidgeHalfLineAngles(orientation[i1], sides[i1], curvature[i1]);
          const auto& first = lines.At(a, kRidgeHalfLineLength);
          const auto& second = lines.At(b, kRidgeHalfLineLength);
          // Usable blocks directly inside the border ring fail this test and take the mean. At
          // side 48 that is a ring of 84 blocks, or 336 pixels, which alone exceeds the 100 asked
          // of edge.
          bool all = x1 >= 2 && y1 >= 2 && x1 < w1 - 2 && y1 < h1 - 2;
          for (int k = 0; k < 4; ++k)
            all = all && inside(x0 + first[k].x, y0 + first[k].y) && inside(x0 + second[k].x, y0 + second[k].y);
          if (all) {
            std::array<std::int32_t, 9> s{normalised[i]};
            for (int k = 0; k < 4; ++k) {
              s[1 + k] = normalised[i + first[k].y * w0 + first[k].x];
              s[5 + k] = normalised[i + second[k].y * w0 + second[k].x];
            }
            expected = WeightedRank(s);
            ++ranked;
          } else {
            std::int64_t sum = normalised[i];
            int count = 1;
            for (const int angle : {a, b})
              for (const LineStep& st : lines.At(angle, period[i1] / 2 + 1)) {
                // Only this half line ends here; the other one is still followed to its own limit.
                if (!inside(x0 + st.x, y0 + st.y)) break;
                sum += normalised[(y0 + st.y) * w0 + x0 + st.x];
                ++count;
              }
            expected = RoundedQuotient(sum, count);
            ++edge;
          }
        }
        ASSERT_EQ(smooth[i], expected) << "side " << side << " at " << x0 << "," << y0;
      }
    // The counts show that all three branches ran for each side, so a match cannot come from
    // comparing copied pixels alone.
    EXPECT_GT(ranked, 1000);
    EXPECT_GE(integral, 8);
    EXPECT_GT(edge, 100);
  }
}

TEST(Finger7RidgePixels, MissingPlanes) {
  // A single plane does not satisfy the stage, and neither does an empty codex. Both must raise
  // the missing-plane code, and the failed run must not record the stage as reached.
  auto codex = stagetest::EmptyCodex(64, 64);
  FillPlane(*codex, 1, kPlanePixelClass, 0);
  stagetest::ExpectStageCode([&] { BinariseRidgePixels(*codex); }, kMissingPlane);
  auto empty = stagetest::EmptyCodex(64, 64);
  stagetest::ExpectStageCode([&] { BinariseRidgePixels(*empty); }, kMissingPlane);
  EXPECT_NE(empty->Stage(), kStageRidgePixels);
}

}  // namespace
