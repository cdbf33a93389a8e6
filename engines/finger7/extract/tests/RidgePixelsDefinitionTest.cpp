// Stage 18 against its definition written per pixel, with no blocks, no
// shared lines and no runs: every plane the stage leaves, on seeded random
// fields with every pass count, both classes, unusable patches and the
// image's edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "RidgeTestSupport.h"
#include "wizard77/BlockContrast.h"
#include "wizard77/BlockRank.h"
#include "wizard77/CurvaturePlanes.h"
#include "wizard77/DirectionalPlanes.h"
#include "wizard77/IntegralDetection.h"
#include "wizard77/PeriodProfiles.h"
#include "wizard77/RidgeBinarisation.h"
#include "wizard77/RidgeFilter.h"
#include "wizard77/RidgeLines.h"
#include "wizard77/RidgePeriod.h"
#include "wizard77/RidgePixels.h"
#include "wizard77/TableTools.h"

namespace {

using namespace wizard77;

// The first three vectors hold one byte per image pixel, the last two one byte per level-1 block
// of 2 x 2 pixels. They mirror the planes the stage leaves in the codex, so the test can compare
// them whole.
struct Planes {
  std::vector<std::uint8_t> normalised, smooth, ridges, classes, passes;
};

// Works out the stage's result from the same input planes, taking each pixel by itself. Run drives
// it: Curves and Classify settle the tables, classes and pass counts, then Contrast and Smoothed
// alternate over the planes. It keeps a reference to the codex and builds curves in that codex's
// histogram tables, so the codex must outlive it and should not be the one handed to the stage.
class PerPixelRidgePixels {
 public:
  explicit PerPixelRidgePixels(Codex& codex)
      : c_(codex), w0_(codex.LevelWidth(0)), h0_(codex.LevelHeight(0)), w1_(codex.LevelWidth(1)), h1_(codex.LevelHeight(1)),
        lines_(codex, 0) {}

  // Each round normalises all open blocks before it smooths any, because Smoothed reads normalised
  // neighbours of the same round. A finished block is skipped but keeps its bytes, which open
  // neighbours go on reading. Ridges are cut at the very end, from the smoothed plane as all
  // rounds left it.
  Planes Run() {
    Curves();
    Planes out;
    const std::size_t n0 = static_cast<std::size_t>(w0_ * h0_), n1 = static_cast<std::size_t>(w1_ * h1_);
    out.normalised.assign(n0, 0), out.smooth.assign(n0, 0), out.ridges.assign(n0, 0);
    out.classes.assign(n1, 0), out.passes.assign(n1, 0);
    Classify(out);
    const std::uint8_t* image = c_.FindWorkBuffer(0, kPlaneFiltered);
    std::vector<bool> finished(n1, false);
    for (int pass = 0; pass < 4; ++pass) {
      // The first round measures contrast on the filtered image, later ones on the smoothed plane
      // of the round before.
      const std::vector<std::uint8_t> source = pass == 0 ? std::vector<std::uint8_t>(image, image + n0) : out.smooth;
      ForPixels(finished, [&](int i1, int x, int y) {
        // A contrast lies in -255..255, and halving truncates toward zero, so the index runs from
        // 127 - 127 = 0 to 127 + 127 = 254 and stays inside the 256 entries. Unusable blocks take
        // the flat middle value 127 and never reach Contrast here.
        out.normalised[y * w0_ + x] =
            out.classes[i1] == kClassUnusable ? 127 : static_cast<std::uint8_t>(normalise_[127 + Contrast(source.data(), i1, x, y) / 2]);
      });
      ForPixels(finished, [&](int i1, int x, int y) { out.smooth[y * w0_ + x] = Smoothed(out.normalised.data(), out.classes[i1], i1, x, y); });
      bool unfinished = false;
      for (std::size_t i1 = 0; i1 < n1; ++i1) {
        // The test comes after the work, so a pass count of 0 still gives one round and a count of
        // 2 gives three. Counts 3 and 4 both end with four rounds, since the loop stops there.
        // Unusable blocks need only the first round, which writes their 127.
        if (!finished[i1] && (out.classes[i1] == kClassUnusable || pass >= out.passes[i1])) finished[i1] = true;
        unfinished = unfinished || !finished[i1];
      }
      if (!unfinished) break;
    }
    // An all-false vector reopens every block, so finished ones are cut too. A contrast of exactly
    // 0 counts as valley, because only a negative one, darker than its surroundings across the
    // ridge, makes a ridge pixel.
    ForPixels(std::vector<bool>(n1, false), [&](int i1, int x, int y) {
      out.ridges[y * w0_ + x] = out.classes[i1] == kClassUnusable ? kUnusablePixel
                                : Contrast(out.smooth.data(), i1, x, y) < 0 ? kRidgePixel : kValleyPixel;
    });
    return out;
  }

 private:
  // Both curves are built in the codex's shared histogram tables and copied out after smoothing.
  // The copies are what the later steps index, so each has to be taken after its own smoothing
  // call.
  void Curves() {
    HistogramTables& tables = c_.histogram;
    tables.BuildSymmetricCurve({{{0, 30}, {30, 24}, {127, 127}}});
    tables.SmoothTable(9);
    normalise_ = tables.table;
    tables.BuildSecondCurve({{{16, 0}, {32, 48}, {255, 255}}});
    tables.SmoothSecondTable();
    passCurve_ = tables.second;
  }

  // The border ring and any block without the undecided flag become unusable and keep pass count
  // 0. The ring matters later: it lets Smoothed read a 3 x 3 window around a near-integral pixel
  // without a bounds check.
  void Classify(Planes& out) {
    const std::uint8_t* flags = c_.FindWorkBuffer(1, kPlaneBlockFlags);
    const std::uint8_t* type = c_.FindWorkBuffer(1, kPlaneIntegralType);
    const std::uint8_t* response = c_.FindWorkBuffer(1, kPlaneRidgeResponse);
    // Starting at 1 keeps the division below defined when no response exceeds 127. The maximum
    // runs over all blocks, unusable ones included, so these also affect the scale of the others.
    int largest = 1;
    for (int i = 0; i < w1_ * h1_; ++i) largest = std::max(largest, response[i] - 127);
    for (int y = 0; y < h1_; ++y)
      for (int x = 0; x < w1_; ++x) {
        const int i = y * w1_ + x;
        if (x == 0 || y == 0 || x == w1_ - 1 || y == h1_ - 1 || (flags[i] & kFlagUndecided) == 0) {
          out.classes[i] = kClassUnusable;
          continue;
        }
        out.classes[i] = (type[i] & kIntegralBits) != 0 ? kClassNearIntegral : kClassUsable;
        // Strong responses get few passes. The strongest block has index 255; a curve value of 255
        // there gives 4 - 255 * 4 / 255 = 0. The integer division makes steps: a curve value of 63
        // gives 4 - 0 = 4, while 64 gives 4 - 256 / 255 = 3.
        out.passes[i] = static_cast<std::uint8_t>(4 - passCurve_[std::max(0, response[i] - 127) * 255 / largest] * 4 / 255);
      }
  }

  // Calls f with the block index and the pixel's coordinates. Halving the coordinates maps pixels
  // to blocks, so with an odd width the last block holds a single column: at width 43, pixel 42
  // falls in block 21 alone.
  template <typename F>
  void ForPixels(const std::vector<bool>& finished, F&& f) const {
    for (int y = 0; y < h0_; ++y)
      for (int x = 0; x < w0_; ++x)
        if (!finished[static_cast<std::size_t>(y / 2 * w1_ + x / 2)]) f(y / 2 * w1_ + x / 2, x, y);
  }

  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < w0_ && y < h0_; }

  // Subtracts from the pixel the weighted mean of samples on both sides of it, along a line at
  // right angles to the block's orientation. The curvature side picks which of the two
  // perpendicular directions the steps follow; both signs are sampled anyway.
  int Contrast(const std::uint8_t* plane, int i1, int x0, int y0) {
    // The upper clamp leaves room for the period + 1 asked of the line table below, which so stays
    // within kRadii - 1. RandomField makes periods of 0 and far above the usual range to reach
    // both ends.
    const int period = std::clamp<int>(c_.FindWorkBuffer(1, kPlaneRidgePeriod)[i1], 1, kRadii - 2);
    const int o = c_.FindWorkBuffer(1, kPlaneSmoothOrientation)[i1];
    const int angle = NormaliseAngle360(c_.FindWorkBuffer(1, kPlaneCurvatureSide)[i1] == 0 ? o - 90 : o + 90);
    const std::vector<LineStep>& steps = lines_.At(angle, period + 1);
    std::vector<int> distance;
    // Offsets are capped at the last row and column of the distance table, so a long line cannot
    // index past it.
    for (const LineStep& s : steps) distance.push_back(c_.Distance(std::min(std::abs(s.x), kDistanceSide - 1), std::min(std::abs(s.y), kDistanceSide - 1)));
    const int row = AcrossRidgeRow(distance.data(), static_cast<int>(distance.size()), period);
    std::int64_t m = 0, d = 0;
    bool seen = false;
    for (std::size_t k = 0; k < std::min<std::size_t>(10, steps.size()); ++k) {
      const int weight = AcrossRidgeWeight(row, static_cast<int>(k));
      // Zeros before the first weight are passed over, but the first zero after one ends the line.
      // Row 5 starts with 0, 16, 16, so its sample 0 is skipped rather than taken as the end.
      if (weight == 0 && seen) break;
      seen = seen || weight > 0;
      for (const int sign : {-1, 1}) {
        const int x = x0 + sign * steps[k].x, y = y0 + sign * steps[k].y;
        // A sample outside the image drops out of both the sum and the divisor, so the mean is
        // taken over those that remain. With row 4, weights 1, 16, 1, the divisor is 36 in the
        // interior and 18 where one whole side is missing.
        if (weight == 0 || !Inside(x, y)) continue;
        m += std::int64_t{weight} * plane[y * w0_ + x];
        d += weight;
      }
    }
    // With no weighted sample, m is 0 and the divisor becomes 1, so the contrast is the pixel
    // value itself.
    return plane[y0 * w0_ + x0] - RoundedQuotient(m, d == 0 ? 1 : d);
  }

  // Picks one of four results by class and position: the pixel unchanged, a ranked 3 x 3 window, a
  // rank over samples along the ridge, or a plain mean along it near the edges. WeightedRank sorts
  // by value, so the order in which s is filled does not matter.
  std::uint8_t Smoothed(const std::uint8_t* plane, std::uint8_t cls, int i1, int x0, int y0) {
    const int i = y0 * w0_ + x0, x1 = i1 % w1_, y1 = i1 / w1_;
    if (cls == kClassUnusable) return plane[i];
    std::array<std::int32_t, 9> s{};
    if (cls == kClassNearIntegral) {
      for (int k = 0; k < 9; ++k) s[static_cast<std::size_t>(k)] = plane[i + (k / 3 - 1) * w0_ + k % 3 - 1];
      return WeightedRank(s);
    }
    const auto [a, b] = RidgeHalfLineAngles(c_.FindWorkBuffer(1, kPlaneSmoothOrientation)[i1], c_.FindWorkBuffer(1, kPlaneCurvatureSide)[i1],
                                            c_.FindWorkBuffer(1, kPlaneCurvature)[i1]);
    const std::vector<LineStep>& first = lines_.At(a, kRidgeHalfLineLength);
    const std::vector<LineStep>& second = lines_.At(b, kRidgeHalfLineLength);
    // Ranking needs a block at least two away from each side of level 1 and all eight samples
    // inside the image. Either condition failing sends the pixel to the mean below.
    bool ranked = x1 >= 2 && y1 >= 2 && x1 < w1_ - 2 && y1 < h1_ - 2;
    for (std::size_t k = 0; k < 4; ++k)
      ranked = ranked && Inside(x0 + first[k].x, y0 + first[k].y) && Inside(x0 + second[k].x, y0 + second[k].y);
    if (ranked) {
      s[0] = plane[i];
      for (std::size_t k = 0; k < 4; ++k) {
        s[1 + k] = plane[i + first[k].y * w0_ + first[k].x];
        s[5 + k] = plane[i + second[k].y * w0_ + second[k].x];
      }
      return WeightedRank(s);
    }
    std::int64_t sum = plane[i];
    int count = 1;
    for (const int angle : {a, b})
      for (const LineStep& st : lines_.At(angle, c_.FindWorkBuffer(1, kPlaneRidgePeriod)[i1] / 2 + 1)) {
        if (!Inside(x0 + st.x, y0 + st.y)) break;
        sum += plane[(y0 + st.y) * w0_ + x0 + st.x];
        ++count;
      }
    return static_cast<std::uint8_t>(RoundedQuotient(sum, count));
  }

  Codex& c_;
  int w0_, h0_, w1_, h1_;
  LineOffsets lines_;
  std::array<std::int32_t, 256> normalise_{}, passCurve_{};
};

// A usable field with seeded noise on every input plane: varied angles,
// sides, curvatures and periods (some off the usual range), responses for
// every pass count, near-integral pixels and unusable patches.
std::unique_ptr<Codex> RandomField(int width, int height, std::uint32_t seed, bool smoothField) {
  std::mt19937 random(seed);
  const auto grating = stagetest::RidgeGrating(static_cast<int>(seed % 180), 5 + seed % 7);
  auto codex = stagetest::UsableRidgeCodex(
      width, height, [&](int x, int y) { return static_cast<std::uint8_t>(std::clamp<int>(grating(x, y) + static_cast<int>(random() % 61) - 30, 0, 255)); },
      0, 7, 200);
  const int w1 = codex->LevelWidth(1), n1 = codex->LevelPixels(1);
  std::uint8_t* orientation = codex->FindWorkBuffer(1, kPlaneSmoothOrientation);
  std::uint8_t* side = codex->FindWorkBuffer(1, kPlaneCurvatureSide);
  std::uint8_t* curvature = codex->FindWorkBuffer(1, kPlaneCurvature);
  std::uint8_t* period = codex->FindWorkBuffer(1, kPlaneRidgePeriod);
  std::uint8_t* response = codex->FindWorkBuffer(1, kPlaneRidgeResponse);
  std::uint8_t* type = codex->FindWorkBuffer(1, kPlaneIntegralType);
  std::uint8_t* flags = codex->FindWorkBuffer(1, kPlaneBlockFlags);
  for (int i = 0; i < n1; ++i) {
    const int x = i % w1, y = i / w1;
    orientation[i] = static_cast<std::uint8_t>(smoothField ? (seed + x * 3 + y * 5) % 180 : random() % 180);
    side[i] = static_cast<std::uint8_t>(random() % 2);
    curvature[i] = static_cast<std::uint8_t>(smoothField ? random() % 30 : random() % 256);
    // About one block in fifty takes any byte as its period; the others stay in 3..20.
    period[i] = static_cast<std::uint8_t>(random() % 50 == 0 ? random() % 256 : 3 + random() % 18);
    response[i] = static_cast<std::uint8_t>(random() % 256);
    type[i] = static_cast<std::uint8_t>(random() % 40 == 0 ? 1 << (random() % 8) : 0);
    // Patches are 6 x 5 blocks, and inside them every third diagonal stays usable, so usable and
    // unusable blocks meet in many arrangements.
    const bool patch = (x / 6 + y / 5 + static_cast<int>(seed)) % 4 == 0 && (x + y) % 3 != 0;
    flags[i] = static_cast<std::uint8_t>(patch ? (random() % 2 == 0 ? kFlagBright : kFlagDark) : kFlagUndecided);
  }
  return codex;
}

TEST(Finger7RidgePixels, StageMatchesItsPerPixelDefinition) {
  struct Case {
    int width, height;
    std::uint32_t seed;
    bool smoothField;
  };
  const Case cases[] = {{64, 64, 1, true}, {64, 64, 2, false}, {43, 57, 3, false}, {57, 43, 4, true},
                        {96, 81, 5, true}, {9, 7, 6, false},   {120, 100, 7, false},
                        {4, 9, 8, true},   {6, 5, 9, false}};  // level 1 two and three pixels wide
  for (const Case& c : cases) {
    // The two codices are separate because the reference and the stage both write to theirs.
    auto expectedCodex = RandomField(c.width, c.height, c.seed, c.smoothField);
    const Planes expected = PerPixelRidgePixels(*expectedCodex).Run();
    auto codex = RandomField(c.width, c.height, c.seed, c.smoothField);
    BinariseRidgePixels(*codex);
    const auto plane = [&](int level, int key) {
      const std::uint8_t* p = codex->FindWorkBuffer(level, key);
      // A plane the stage did not leave becomes an empty vector, so the comparison fails with its
      // message instead of reading through null.
      return p == nullptr ? std::vector<std::uint8_t>{} : std::vector<std::uint8_t>(p, p + codex->LevelPixels(level));
    };
    const std::string at = "size " + std::to_string(c.width) + "x" + std::to_string(c.height) + " seed " + std::to_string(c.seed);
    EXPECT_EQ(plane(1, kPlanePixelClass), expected.classes) << at;
    EXPECT_EQ(plane(1, kPlaneSmoothingPasses), expected.passes) << at;
    EXPECT_EQ(plane(0, kPlaneNormalised), expected.normalised) << at;
    EXPECT_EQ(plane(0, kPlaneNormalisedSmooth), expected.smooth) << at;
    EXPECT_EQ(plane(0, kPlaneRidgePixels), expected.ridges) << at;
    EXPECT_EQ(plane(0, kPlaneRidgePixelsCopy), expected.ridges) << at;
    std::array<int, 5> passCounts{};
    for (const std::uint8_t p : expected.passes) ++passCounts[std::min<std::size_t>(p, 4)];
    if (c.width >= 64) {
      // This guards the test data: without blocks of every count, a mistake in one of them could
      // go unnoticed. Small fields have too few blocks to promise it.
      EXPECT_GT(std::ranges::min(passCounts), 0) << at << ": every pass count occurs";
    }
  }
}

// BlockContrasts against the scalar contrast of each of the four pixels,
// on random planes, lines of up to three samples and every weight sum.
TEST(Finger7RidgePixels, BlockContrastsMatchTheScalarContrast) {
  constexpr int kW = 40;
  std::mt19937 random(18);
  std::vector<std::uint8_t> plane(kW * kW);
  for (int round = 0; round < 20000; ++round) {
    // Every third round uses only 0 and 255, which drives sums and contrasts to their extremes.
    for (auto& v : plane) v = static_cast<std::uint8_t>(round % 3 == 0 ? (random() % 2) * 255 : random() % 256);
    AcrossSamples line;
    line.count = static_cast<int>(random() % 4);
    int weightSum = 0;
    for (int k = 0; k < line.count; ++k) {
      line.offset[k] = static_cast<int>(random() % 9) - 4 + (static_cast<int>(random() % 9) - 4) * kW;
      line.weight[k] = 1 + static_cast<int>(random() % 16);
      weightSum += line.weight[k];
    }
    // Each weight applies to a sample on both sides, hence twice the sum. Three weights of at most
    // 16 give a divisor of at most 96, within the 1..128 checked below.
    const int d = weightSum == 0 ? 1 : 2 * weightSum;
    line.divisor = ByteMeanDivisor(d);
    // Offsets reach 4 pixels each way, so from rows and columns 18 and 19 the samples stay within
    // 14..23 of the 40 x 40 plane.
    const int at = 18 * kW + 18;
    const Lanes k = BlockContrasts(plane.data() + at, kW, line);
    for (int l = 0; l < 4; ++l) {
      const int i = at + (l >> 1) * kW + (l & 1);
      int m = 0;
      for (int s = 0; s < line.count; ++s) m += line.weight[s] * (plane[i - line.offset[s]] + plane[i + line.offset[s]]);
      ASSERT_EQ(k[l], plane[i] - (m + d / 2) / d) << "round " << round << " lane " << l;
    }
  }
  // The quotient is exact over its whole range for every divisor.
  for (int d = 1; d <= 128; ++d) {
    const ByteMeanDivisor divisor(d);
    // The range is what a rounded byte mean can need: the sum is at most 255 d, and adding d / 2
    // keeps it below 256 d.
    for (int n = 0; n < 256 * d; n += 4) {
      const Lanes q = divisor.Quotient(Lanes{n, n + 1, n + 2, n + 3});
      for (int l = 0; l < 4 && n + l < 256 * d; ++l) ASSERT_EQ(q[l], (n + l) / d) << "d " << d << " n " << n + l;
    }
  }
}

// RankNineBytes lane by lane against WeightedRank, on random bytes and on
// few levels with many ties; FourBlockBytes puts block q's pixels in lanes
// 4 q + 2 dy + dx.
TEST(Finger7RidgePixels, ByteLaneRankMatchesWeightedRank) {
  std::mt19937 random(16);
  for (int round = 0; round < 20000; ++round) {
    std::array<RankBytes, 9> samples{};
    std::array<std::array<std::int32_t, 9>, 16> windows{};
    for (std::size_t j = 0; j < 9; ++j) {
      std::array<std::uint8_t, 16> lanes{};
      // Sample j of window l goes to lane l of vector j, so one call ranks sixteen independent
      // windows. Odd rounds draw from 0, 85, 170 and 255 only, which forces ties among nine
      // samples.
      for (std::size_t l = 0; l < 16; ++l)
        lanes[l] = static_cast<std::uint8_t>(windows[l][j] = round % 2 == 0 ? static_cast<int>(random() % 256) : 85 * static_cast<int>(random() % 4));
      std::memcpy(&samples[j], lanes.data(), 16);
    }
    std::array<std::uint8_t, 16> ranked{};
    const RankBytes r = RankNineBytes(samples);
    std::memcpy(ranked.data(), &r, 16);
    for (std::size_t l = 0; l < 16; ++l) ASSERT_EQ(ranked[l], WeightedRank(windows[l])) << "round " << round << " lane " << l;
  }
  constexpr int kW = 10;
  std::array<std::uint8_t, kW * 4> plane{};
  for (std::size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<std::uint8_t>(i);
  // Each byte of the plane equals its own index, so the result shows directly where a lane was
  // read. The block at 7 gives 7, 8 and, one row of 10 further, 17, 18.
  const RankBytes four = FourBlockBytes({plane.data() + 1, plane.data() + 7, plane.data() + kW + 3, plane.data() + 2 * kW}, kW);
  std::array<std::uint8_t, 16> lanes{};
  std::memcpy(lanes.data(), &four, 16);
  const std::array<std::uint8_t, 16> expected{1, 2, 11, 12, 7, 8, 17, 18, 13, 14, 23, 24, 20, 21, 30, 31};
  EXPECT_EQ(lanes, expected);
}

}  // namespace
