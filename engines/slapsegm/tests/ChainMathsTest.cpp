// Fixed-point tables and integer maths of the extraction chain: every table
// entry against its rule computed by Python, the typed rows, and the
// documented cases of the angle, length, rounding and curve functions.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <thread>
#include <vector>

#include "SlapTestSupport.h"
#include "slapsegm/ChainMaths.h"
#include "slapsegm/ChainRecords.h"

namespace {

using namespace Nuvx::Slap;

// Both sides build one long list of the tables, so the loops below must push the entries in
// exactly the order in which the script appends them. The script's r() rounds halves away from
// zero, unlike Python's own round().
TEST(SlapChainMaths, TablesFollowTheirRulesInPython) {
  SKIP_WITHOUT_NUMPY();
  const auto expected = toolkit_testing::runPython(R"(
import math
def r(x): return int(math.copysign(math.floor(abs(x) + 0.5), x))
out = []
for k in range(361):
    c = math.cos(math.radians(k))
    out += [r(8192*c), r(8192*c*abs(c)), r(8192*c**3)]
for u in range(127):
    for v in range(u + 1): out.append(r(math.sqrt(u*u + v*v)))
out += [r(math.sqrt(n)) for n in range(65025)]
out += [r(math.degrees(math.atan((k - 0.5) / 128))) for k in range(130)]
out += [r(256 * math.log2(i + 1)) for i in range(256)]
print(' '.join(map(str, out)))
)", "");
  std::vector<int> ours;
  // The row loop is the inner one because the script emits the cosine, its signed square and its
  // cube together for each degree.
  for (int k = 0; k <= 360; ++k)
    for (int row = 1; row <= 3; ++row) ours.push_back(cosRow(row)[k]);
  // Length is symmetric in u and v, so the triangle v <= u is enough: 127 x 128 / 2 = 8,128
  // entries.
  for (int u = 0; u < 127; ++u)
    for (int v = 0; v <= u; ++v) ours.push_back(hypotEntry(u, v));
  for (int n = 0; n < 65025; ++n) ours.push_back(sqrtEntry(n));
  const std::int16_t* at = atanTable();
  for (int k = 0; k < 130; ++k) ours.push_back(at[k]);
  for (int i = 0; i < 256; ++i) ours.push_back(logGainTable()[i]);
  // Asserted first, because the comparison below indexes both lists with the same i.
  ASSERT_EQ(expected.size(), ours.size());
  // The arctangent and gain tables are the last two, with 130 and 256 entries, so the start is
  // counted back from the end.
  const std::size_t atanStart = ours.size() - 256 - 130;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    // These entries are set by hand and not by the rule. Entry 1 would be atan(0.5 / 128) = 0.22
    // degrees, rounded to 0, but the table holds 1; entry 76 would round to 31 and holds 30. The
    // next test pins their values.
    if (i == atanStart || i == atanStart + 1 || i == atanStart + 76 || i == atanStart + 82) continue;  // typed exceptions
    ASSERT_EQ(ours[i], int(expected[i])) << "entry " << i;
  }
}

TEST(SlapChainMaths, TypedRowsAndExceptions) {
  const std::int16_t* row1 = cosRow(1);
  const std::int16_t* row2 = cosRow(2);
  const std::int16_t* row3 = cosRow(3);
  EXPECT_EQ(std::vector<int>(row1, row1 + 5), (std::vector<int>{8192, 8191, 8187, 8181, 8172}));
  EXPECT_EQ(std::vector<int>(row3, row3 + 4), (std::vector<int>{8192, 8188, 8177, 8158}));
  // Multiplying by the absolute cosine keeps the sign, so the values change sign at 90 degrees
  // where a plain square would not: 10 at 88 degrees and -10 at 92.
  EXPECT_EQ(std::vector<int>(row2 + 86, row2 + 95), (std::vector<int>{40, 22, 10, 2, 0, -2, -10, -22, -40}));
  for (const auto* row : {row1, row2, row3}) {
    EXPECT_EQ(row[90], 0);
    // Entries after 360 can be read and hold 0.
    EXPECT_EQ(row[361], 0);
    EXPECT_EQ(row[363], 0);
  }
  const std::int16_t* at = atanTable();
  EXPECT_EQ(at[0], 0);
  EXPECT_EQ(at[1], 1);
  EXPECT_EQ(at[76], 30);
  EXPECT_EQ(at[82], 33);
  EXPECT_EQ(at[128], 45);
  EXPECT_EQ(at[129], 45);
  const std::int16_t* gain = logGainTable();
  // The gain is 256 per doubling of i + 1, so i = 7 gives 3 x 256 = 768 and i = 255 gives 8 x 256
  // = 2048.
  const std::pair<int, int> rows[] = {{0, 0}, {1, 256}, {3, 512}, {7, 768}, {15, 1024}, {255, 2048}};
  for (const auto& [i, v] : rows) EXPECT_EQ(gain[i], v) << i;
  for (int i = 1; i < 256; ++i) EXPECT_GE(gain[i], gain[i - 1]) << i;
}

TEST(SlapChainMaths, TablesAreBuiltOnceAcrossThreads) {
  std::vector<std::thread> threads;
  // Sized before the threads start, so the vector does not reallocate and each thread writes its
  // own element without a lock.
  std::vector<int> seen(4);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&seen, t] { seen[std::size_t(t)] = Cos(-30) + Magnitude(3, 4) + AngleOf(5, 5) + logGainTable()[255]; });
  // All threads must be joined before their results are read.
  for (auto& t : threads) t.join();
  for (int v : seen) EXPECT_EQ(v, 7094 + 5 + 45 + 2048);
}

TEST(SlapChainMaths, DocumentedCases) {
  // Angles outside 0..360 are brought back by whole turns: 450 acts as 90, and -400 acts as 40
  // because the cosine ignores the sign.
  EXPECT_EQ(Cos(450), 0);
  EXPECT_EQ(Cos(90), 0);
  EXPECT_EQ(Cos(-30), 7094);
  EXPECT_EQ(Cos(30), 7094);
  EXPECT_EQ(Cos(720), 8192);
  EXPECT_EQ(Cos(-400), Cos(40));
  // The vertical part comes first, so (1, 0) is 90 degrees and (0, 4) is 0. The zero vector has no
  // direction and gives -1, which callers must not use as an angle.
  EXPECT_EQ(AngleOf(0, 0), -1);
  EXPECT_EQ(AngleOf(5, 5), 45);
  EXPECT_EQ(AngleOf(0, -3), 180);
  EXPECT_EQ(AngleOf(-1, 0), 270);
  EXPECT_EQ(AngleOf(1, 0), 90);
  EXPECT_EQ(AngleOf(0, 4), 0);
  EXPECT_EQ(Magnitude(3, 4), 5);
  // The table test above covers lengths up to 126 per side, so 127 is the first value past it and
  // must agree with the root function.
  EXPECT_EQ(Magnitude(127, 0), Sqrt(16129));
  EXPECT_EQ(Magnitude(127, 0), 127);
  EXPECT_EQ(Sqrt(-5), 0);
  // Half a unit is subtracted from a negative value and the shift then rounds down: -8192 - 4096 =
  // -12288, which is -1.5 units and becomes -2. The two functions differ at zero, where Round13
  // gives 0 and Round13p gives -1.
  EXPECT_EQ(Round13(-8192), -2);
  EXPECT_EQ(Round13(8192), 1);
  EXPECT_EQ(Round13(0), 0);
  EXPECT_EQ(Round13p(0), -1);
  EXPECT_EQ(WrapAngle(-1), 359);
  EXPECT_EQ(WrapAngle(725), 5);
  // -10 wraps to 350, and 350 - 10 = 340. The difference is directed and not folded to the shorter
  // way round, which would be 20.
  EXPECT_EQ(AngleDiff(-10, 10), 340);
  // A curve is its knot count followed by position, value and slope for each knot. With flat
  // slopes the midpoint is the mean of the ends, (20 + 8) / 2 = 14.
  const int flat[] = {2, 0, 20, 0, 100, 8, 0};
  EXPECT_EQ(Hermite(flat, 0), 20);
  EXPECT_EQ(Hermite(flat, 50), 14);
  EXPECT_EQ(Hermite(flat, 100), 8);
  // Rotating (100, 0) by 90 degrees gives (0, 100).
  EXPECT_EQ(RotateX(90, 100, 0), Round13p(0));
  // The y part is 100 x 8192, which rounds back to 100. The x part is an exact zero, which
  // Round13p turns into -1.
  EXPECT_EQ(RotateY(90, 100, 0), 100);
}

// AngleOf stays within a degree of atan2 everywhere; Sqrt beyond the table
// stays within 1 % of the true root.
TEST(SlapChainMaths, AnglesAndRootsAgreeWithFloatingPoint) {
  for (int y = -60; y <= 60; ++y)
    for (int x = -60; x <= 60; ++x) {
      // The zero vector is left out because AngleOf answers it with -1.
      if (x == 0 && y == 0) continue;
      double truth = std::atan2(double(y), double(x)) * 180.0 / 3.14159265358979323846;
      // atan2 gives negative angles for the lower half plane, while AngleOf counts from 0 up to
      // 360.
      if (truth < 0) truth += 360.0;
      double diff = std::fabs(AngleOf(y, x) - truth);
      // Takes the shorter way round, so that 359.6 against 0 counts as 0.4 degrees and not 359.6.
      diff = std::min(diff, 360.0 - diff);
      ASSERT_LE(diff, 1.0) << x << ", " << y;
    }
  // 65025 is the first value after the 65,025 table entries, and the last one is close to the
  // limit of a signed 32-bit integer.
  for (std::int64_t n : {65025LL, 100000LL, 1000000LL, 123456789LL, 2000000000LL}) {
    const double truth = std::sqrt(double(n));
    EXPECT_NEAR(Sqrt(n), truth, truth * 0.01) << n;
  }
  // Hermite with slopes against the cubic in double.
  const int knots[] = {3, 0, 10, 8, 40, 50, -4, 90, 30, 0};
  // The range runs 5 past the knots at 0 and 90, so it also checks that the end segments are
  // continued outside the curve.
  for (int t = -5; t <= 95; t += 5) {
    // Skips the count and picks the segment's left knot. Position 40 is evaluated in the first
    // segment, and the right knot is three numbers further on.
    const int* a = t <= 40 ? knots + 1 : knots + 4;
    const int* b = a + 3;
    const double span = b[0] - a[0], s = (t - a[0]) / span;
    // Slopes are stored in eighths, so 8 means 1 and -4 means -0.5. Multiplying by the span
    // converts them to the 0..1 parameter s.
    const double v = a[1] * (2 * s * s * s - 3 * s * s + 1) + b[1] * (-2 * s * s * s + 3 * s * s) +
                     a[2] / 8.0 * span * (s * s * s - 2 * s * s + s) + b[2] / 8.0 * span * (s * s * s - s * s);
    // Half a unit is the largest error of a correctly rounded integer; the small extra allows for
    // ties and floating-point error.
    EXPECT_NEAR(Hermite(knots, t), v, 0.5001) << t;
  }
}

// Each named setting against the field of row 23 it stands for.
TEST(SlapChainMaths, DetectionSettingsNameTheFieldsOfRow23) {
  // The named settings are compared with the raw row, and a later test pins the numbers of that
  // row. A field that moves therefore fails here, and a changed value fails there.
  const DetectionSettings& d = detectionSettings();
  const std::pair<int, int> named[] = {
      {d.searchBandKernels[0], 0}, {d.searchBandKernels[1], 1}, {d.bandKernels[0], 2},     {d.bandKernels[1], 3},
      {d.searchWidenUp, 4},        {d.searchWidenDown, 5},      {d.bandWiden, 6},          {d.searchValleyLargest, 9},
      {d.thumbValleySmallest, 10}, {d.columnKernels[0], 11},    {d.columnKernels[1], 12},  {d.seedWidth, 13},
      {d.boxMargin, 14},           {d.boxMarginTop, 15},        {d.refineWidenUp, 16},     {d.refineWidenDown, 17},
      {d.verticalRounds, 18},      {d.creaseHalfWidth, 19},     {d.refineWidenSide, 20},   {d.horizontalRounds, 21},
      {d.narrowWidth, 22},         {d.narrowHeight, 23},        {d.qualityDivisor, 25},    {d.compactLimit, 29},
      {d.nearRatio, 30},           {d.anchorLimit, 31}};
  for (const auto& [value, field] : named) EXPECT_EQ(value, stageRow(23)[field]) << field;
  EXPECT_EQ(d.anchorLimit, 43);
  EXPECT_EQ(d.compactLimit, 300);
}

// The named settings of rows 0 and 21 and of the edge refiners' fields
// against the fields they stand for.
TEST(SlapChainMaths, LoadRidgeAndEdgeSettingsNameTheirFields) {
  const LoadSettings& l = loadSettings();
  const std::pair<int, int> load[] = {
      {l.widestRange, 1},           {l.narrowestRange, 2},         {l.histogramMargin, 3},
      {l.smoothingReach, 4},        {l.bandPassSize, 5},           {l.upperPercentile, 6},
      {l.firstLowerPercentile, 9},  {l.secondLowerPercentile, 10}, {l.rangeWidening, 12},
      {l.percentileA, 14},          {l.histogramMarginT, 19},      {l.smoothingReachT, 20},
      {l.derivativeSizeT, 21},      {l.upperPercentileT, 22},      {l.firstLowerPercentileT, 25},
      {l.secondLowerPercentileT, 26}};
  for (const auto& [value, field] : load) EXPECT_EQ(value, stageRow(StageId::Load)[field]) << field;
  EXPECT_EQ(ridgeMapSettings().lowerPercentile, 540);
  EXPECT_EQ(ridgeMapSettings().upperPercentile, 16);
  // The same three fields are read from whichever row is asked for, whatever that row uses them
  // for. In row 0, field 26 is also the second lower percentile for T, 21, while in row 23 fields
  // 26 to 28 hold 11, 11 and 4.
  for (int stage : {0, 1, 21, 23, 24}) {
    const EdgeRefinementSettings e = edgeRefinementSettings(stage);
    EXPECT_EQ(e.largestValleyKernel, stageRow(stage)[26]) << stage;
    EXPECT_EQ(e.largestEdgeKernel, stageRow(stage)[27]) << stage;
    EXPECT_EQ(e.extremeDivisor, stageRow(stage)[28]) << stage;
  }
  EXPECT_EQ(FingerCode(FingerPosition::RightThumb), 11);
  EXPECT_EQ(FingerCode(FingerPosition::LeftLittle), 20);
}

TEST(SlapChainMaths, ConstantTablesHoldTheirRows) {
  const std::int32_t* load = stageRow(0);
  const std::pair<int, int> loadRows[] = {{1, 254}, {2, 14}, {3, 22}, {4, 6}, {5, 6}, {6, 99}, {9, 18}, {10, 2},
                                          {12, 7}, {14, 3}, {19, 70}, {20, 6}, {21, 9}, {22, 650}, {25, 35}, {26, 21}};
  int nonZero = 0;
  // Sixteen non-zero fields match the sixteen pairs listed above, so a value added in an unlisted
  // field fails the count.
  for (int f = 0; f < 32; ++f) nonZero += load[f] != 0;
  EXPECT_EQ(nonZero, 16);
  for (const auto& [f, v] : loadRows) EXPECT_EQ(load[f], v) << f;
  const std::int32_t* ridge = stageRow(21);
  EXPECT_EQ((std::vector<int>(ridge, ridge + 6)), (std::vector<int>{540, 16, 0, 0, 6, 2}));
  const std::int32_t* slap = stageRow(23);
  EXPECT_EQ((std::vector<int>(slap, slap + 32)),
            (std::vector<int>{58, 48, 5, 2, 8, 34, 4, 24, 0, 18, 12, 18, 14, 11, 16, 18,
                              19, 35, 47, 35, 16, 23, 26, 40, 0, 90, 11, 11, 4, 300, 15, 43}));
  for (int stage : {1, 2, 22, 24})
    for (int f = 0; f < 32; ++f) EXPECT_EQ(stageRow(stage)[f], 0);
  EXPECT_EQ((std::vector<int>(poolPreset(0), poolPreset(0) + 5)), (std::vector<int>{7, 62, 88, 62, 63}));
  // Preset 3, which the loading tests use, has planes at levels 0 and 2 alone: six and nine of
  // them.
  EXPECT_EQ((std::vector<int>(poolPreset(3), poolPreset(3) + 5)), (std::vector<int>{6, 0, 9, 0, 0}));
  EXPECT_EQ((std::vector<int>(poolPreset(5), poolPreset(5) + 5)), (std::vector<int>{0, 14, 0, 4, 0}));
  // Every hand template has its anchor (0, 0); right hands rise to the
  // right after the anchor, left hands end at or after it.
  for (int t = 0; t < 8; ++t) {
    const HandTemplate& h = handTemplate(t);
    bool anchor = false;
    for (int i = 0; i < h.count; ++i) anchor = anchor || (h.points[i][0] == 0 && h.points[i][1] == 0);
    EXPECT_TRUE(anchor) << t;
    // Strictly rising x also means that no two points of a template share a column.
    for (int i = 1; i < h.count; ++i) EXPECT_LT(h.points[i - 1][0], h.points[i][0]) << t;
  }
  EXPECT_EQ(handTemplate(2).points[3][0], 160);
  EXPECT_EQ(handTemplate(5).points[0][1], 120);
  EXPECT_EQ(handTemplate(7).points[0][0], -80);
}

}  // namespace
