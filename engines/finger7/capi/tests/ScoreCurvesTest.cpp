// The 17 score curves as the context loads them, checked against their knot
// files and the rows the engine's documentation gives, and the fusion.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>

#include "finger7/ScoreCurves.h"
#include "framework/ScoreCurves.h"

namespace finger7::curvetest {

// The macro is a string literal joined to the path at compile time. The closing slash lets file
// names be appended directly.
const std::string kFolder = STATION_SOURCE_DIR "/engines/finger7/data/score-curves/";

// One line of a knot file. The origin is "spec" for a documented knot and "filled" for one added
// between them.
struct Row {
  double x, y, slope;
  std::string origin;
};

// Curves are numbered from 1 with two digits, so 7 reads curve07.csv. A file that cannot be opened
// gives an empty list, which the callers catch through their size checks.
std::vector<Row> ReadCurveFile(int k) {
  char name[32];
  std::snprintf(name, sizeof name, "curve%02d.csv", k);
  std::ifstream in(kFolder + name);
  std::vector<Row> rows;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    // A new stream takes the global C++ locale. The classic one keeps the point as decimal sign
    // and the comma as a plain separator.
    fields.imbue(std::locale::classic());
    Row r;
    char comma = 0;
    fields >> r.x >> comma >> r.y >> comma >> r.slope >> comma >> r.origin;
    rows.push_back(r);
  }
  return rows;
}

// Returns the loaded curve as a flat list with x, y and slope for each knot in turn.
std::vector<double> Knots(const ScoreMapper& m) {
  std::vector<double> v(std::size_t(m.curve()->parameterCount()));
  m.curve()->getParameters(v.data(), int(v.size()));
  return v;
}

TEST(Finger7ScoreCurves, TablesCarryTheKnotFilesAsLoaded) {
  EngineScoring scoring;
  ASSERT_EQ(scoring.Load(), 0);
  // Lengths count numbers, not knots, at three per knot: the 12 of curve 11 stand for 4 knots.
  // Together they make 1809 numbers, the 603 rows expected at the end.
  const int lengths[kScoreCurves] = {66, 66, 306, 66, 117, 66, 102, 87, 303, 54, 12, 87, 147, 69, 105, 69, 87};
  int filled = 0, rows = 0;
  for (int k = 1; k <= kScoreCurves; ++k) {
    SCOPED_TRACE(k);
    const auto file = ReadCurveFile(k);
    EXPECT_EQ(int(kScoreCurveTables[std::size_t(k - 1)].size()), lengths[k - 1]);
    // Fatal, like the size check on the knots, because the loop below indexes both lists by the
    // file's row count.
    ASSERT_EQ(int(file.size()) * 3, lengths[k - 1]);
    const std::vector<double> knots = Knots(scoring.Mapper(k));
    ASSERT_EQ(knots.size(), file.size() * 3);
    for (std::size_t r = 0; r < file.size(); ++r) {
      EXPECT_EQ(knots[3 * r], file[r].x) << "row " << r;
      EXPECT_EQ(knots[3 * r + 1], file[r].y) << "row " << r;
      EXPECT_EQ(knots[3 * r + 2], file[r].slope) << "row " << r;
      // x must rise strictly from knot to knot, while y may stay level, as it does over the two
      // zero knots at the start.
      if (r > 0) {
        EXPECT_GT(file[r].x, file[r - 1].x);
        EXPECT_GE(file[r].y, file[r - 1].y);
      }
      filled += file[r].origin == "filled";
      EXPECT_TRUE(file[r].origin == "filled" || file[r].origin == "spec") << file[r].origin;
    }
    rows += int(file.size());
  }
  EXPECT_EQ(rows, 603);
  // 603 rows less 535 leaves 68 marked "spec".
  EXPECT_EQ(filled, 535);
}

// First knot, first knot with y >= 1, second-last and last of each curve.
TEST(Finger7ScoreCurves, GivenRowsAreKept) {
  // Indexed by curve, row and then x, y, slope. Curve 11 repeats a row because its first knot with
  // y of at least 1 is also its second-last.
  const double given[kScoreCurves][4][3] = {
      {{-7.79997, 0, 0}, {50.4, 1.28983, 0.0574016}, {96.6, 4.35661, 0.0550908}, {196.727, 10.5, 0.055}},
      {{-1640, 0, 0}, {0, 1.00775, 0.0131727}, {1580, 4.57846, 0.00137648}, {5473.07, 9.57846, 0.00123883}},
      {{-208, 0, 0}, {276, 1.07898, 0.00547593}, {2248, 6.38189, 0.0012652}, {6509.95, 11.3819, 0.00113868}},
      {{-1, 0, 0}, {26, 1.0672, 0.0381761}, {88, 4.12089, 0.0452691}, {208.373, 9.12089, 0.0407422}},
      {{-1, 0, 0}, {408, 1.03489, 0.00237864}, {2159, 4.04171, 0.00118246}, {6706.85, 9.04171, 0.00106421}},
      {{-1, 0, 0}, {26, 1.06804, 0.0381109}, {88, 4.12089, 0.0452691}, {208.373, 9.12089, 0.0407422}},
      {{-1, 0, 0}, {385, 1.00488, 0.00233449}, {2328, 4.34274, 0.000715324}, {9783.73, 9.34274, 0.000643792}},
      {{-12.32, 0, 0}, {81.12, 1.01804, 0.0336721}, {163.04, 4.04171, 0.0346745}, {322.6, 9.04171, 0.0312071}},
      {{-107.7, 0, 0}, {7.50001, 1.06889, 0.0571577}, {155.1, 4.2178, 0.0191503}, {437.003, 9.2178, 0.0172352}},
      {{-2, 0, 0}, {22, 1.05775, 0.056626}, {48, 2.32677, 0.053091}, {156.396, 7.32677, 0.0424728}},
      {{-72, 0, 0}, {72, 1.98227, 0.00062357}, {72, 1.98227, 0.00062357}, {8899.38, 6.98227, 0.000498856}},
      {{-8.79998, 0, 0}, {75, 1.06096, 0.0377051}, {132.2, 3.43483, 0.0270042}, {333.224, 8.43483, 0.0243038}},
      {{-0.799956, 0, 0}, {76.8, 1.07032, 0.0168028}, {200, 2.86898, 0.0132181}, {607.182, 7.86898, 0.0118963}},
      {{-1, 0, 0}, {47, 1.0907, 0.0180334}, {155, 4.04155, 0.0433747}, {283.788, 9.04155, 0.0390372}},
      {{-1, 0, 0}, {305, 1.00306, 0.00223434}, {2017, 4.34258, 0.00526368}, {3115.25, 9.34258, 0.00473731}},
      {{-1, 0, 0}, {46, 1.07144, 0.0178828}, {155, 4.04155, 0.0433747}, {283.788, 9.04155, 0.0390372}},
      {{-1, 0, 0}, {331, 1.06398, 0.00228485}, {1905, 4.12073, 0.00362399}, {3448.93, 9.12073, 0.00326159}}};
  for (int k = 1; k <= kScoreCurves; ++k) {
    SCOPED_TRACE(k);
    const auto file = ReadCurveFile(k);
    ASSERT_GE(file.size(), 4u);
    // Finds the knot by its y value, so the number of filled knots before it does not matter. In
    // curve 1 it is the knot at 50.4 with y 1.28983.
    std::size_t firstOne = 0;
    while (firstOne < file.size() && file[firstOne].y < 1) ++firstOne;
    // Keeps the index valid for the row pointers taken next.
    ASSERT_LT(firstOne, file.size());
    const Row* rows[4] = {&file.front(), &file[firstOne], &file[file.size() - 2], &file.back()};
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(rows[j]->x, given[k - 1][j][0]) << "row " << j;
      EXPECT_EQ(rows[j]->y, given[k - 1][j][1]) << "row " << j;
      EXPECT_EQ(rows[j]->slope, given[k - 1][j][2]) << "row " << j;
      EXPECT_EQ(rows[j]->origin, "spec");
    }
    EXPECT_EQ(file[1].y, 0);  // the second zero knot
    EXPECT_EQ(file[1].slope, 0);
  }
  const auto eleven = ReadCurveFile(11);
  ASSERT_EQ(eleven.size(), 4u);
  // The second zero knot of curve 11 sits at 0, between -72 and 72, so its mapping leaves zero
  // only for positive scores.
  EXPECT_EQ(eleven[1].x, 0);
}

// The filling tool reruns to the same files and finds every curve
// non-decreasing at 10,000 points (numpy).
TEST(Finger7ScoreCurves, FillingToolRerunsToTheCommittedFiles) {
  // Only the exit status matters here. A missing interpreter or a missing numpy skips the test
  // instead of failing it.
  if (std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null") != 0)
    GTEST_SKIP() << "Debian's python3-numpy is not installed";
  const std::string command =
      "/usr/bin/python3 " STATION_SOURCE_DIR "/tools/fill_score_curves.py --check --folder " + kFolder;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(Finger7ScoreCurves, MappingIsClampedAndCurveElevenStartsAtZero) {
  EngineScoring scoring;
  ASSERT_EQ(scoring.Load(), 0);
  EXPECT_EQ(scoring.Map(11, 0), 0);
  EXPECT_FLOAT_EQ(scoring.Map(11, 72), 1.98227f);
  for (int k = 1; k <= kScoreCurves; ++k) {
    // Far left of every first knot, the lowest being -1640 in curve 2, so the result must be held
    // at 0.
    EXPECT_EQ(scoring.Map(k, -1e4f), 0) << k;
    float previous = 0;
    const auto t = kScoreCurveTables[std::size_t(k - 1)];
    for (int i = 0; i <= 1000; ++i) {
      // Steps evenly from the first knot's x to the last knot's x, which is the third number from
      // the end. In curve 11 one step is about 8.97.
      const float x = float(t.front() + (t[t.size() - 3] - t.front()) * i / 1000);
      const float y = scoring.Map(k, x);
      EXPECT_GE(y, 0);
      // The small allowance absorbs float rounding between neighbouring points where the curve is
      // almost flat.
      EXPECT_GE(y, previous - 1e-5f) << "curve " << k << " at " << x;
      previous = y;
    }
  }
}

TEST(Finger7ScoreCurves, FusionOfTwoMappedValues) {
  EngineScoring scoring;
  ASSERT_EQ(scoring.Load(), 0);
  EXPECT_EQ(scoring.Fuse(0, 0), 0);
  // The logarithm's argument is 1 + 4.605, whose log10 is about 0.749, which leaves the 1.251
  // checked next.
  EXPECT_NEAR(scoring.Fuse(2, 0), 2 - std::log10(1 + 2 * std::log(10.0)), 1e-6);
  EXPECT_NEAR(scoring.Fuse(2, 0), 1.251, 1e-3);
  // A negative score is not treated as 0: it acts like 0.4343, which is 1 / ln 10. The formula
  // above then gives 0.4343 - log10(2), about 0.133, hence the positive result.
  EXPECT_NEAR(scoring.Fuse(-42, 0), scoring.Fuse(0.4343f, 0), 1e-7);
  EXPECT_GT(scoring.Fuse(-42, 0), 0);
  EXPECT_NEAR(scoring.Fuse(3, 1, 0.8f), 0.8f * scoring.Fuse(3, 1), 1e-6);
  EXPECT_EQ(scoring.Fusion().factor(), 1.0f);  // restored after the call
  // A negative factor leaves 1 in place, while 0.5 below is accepted and stays set.
  scoring.Fusion().setFactor(-1);
  EXPECT_EQ(scoring.Fusion().factor(), 1.0f);
  scoring.Fusion().setFactor(0.5f);
  EXPECT_EQ(scoring.Fusion().factor(), 0.5f);
}

TEST(Finger7ScoreCurves, DumpInFormatTwo) {
  EngineScoring scoring;
  ASSERT_EQ(scoring.Load(), 0);
  std::ostringstream out;
  ASSERT_TRUE(DumpCurve(out, *scoring.Mapper(11).curve(), 2, "curve11"));
  const std::string text = out.str();
  // Everything before the first comment in the dump must be exactly the array's opening line.
  EXPECT_EQ(text.substr(0, text.find("/*")), "const static double curve11[] = {\n");
  EXPECT_NE(text.find("         c 1           "), std::string::npos) << text;
  EXPECT_NE(text.find("-7.200000000000e+01,   "), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 4), "};\n\n");
  std::ostringstream plain;
  ASSERT_TRUE(DumpCurve(plain, *scoring.Mapper(11).curve(), 1, "curve11"));
  // The 61 characters are the first knot -72, 0, 0: one number of 19 characters, two of 18 and two
  // gaps of three spaces.
  EXPECT_EQ(plain.str().substr(0, 61), "-7.200000000000e+01   0.000000000000e+00   0.000000000000e+00");
  CurveIdentity identity;
  EXPECT_FALSE(DumpCurve(plain, identity, 2, "none"));
}

// Decimal commas in the C and the C++ global locale do not change the knots.
TEST(Finger7ScoreCurves, LoadingIgnoresTheLocale) {
  // Loaded before any locale changes, as the reference for the second load.
  EngineScoring plain;
  ASSERT_EQ(plain.Load(), 0);
  struct Comma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  // The new locale owns the facet, so nothing deletes it here. Since this locale has no name, the
  // C locale stays as it was and is set separately below.
  const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new Comma));
  // Copied into a string because later setlocale calls may overwrite the text behind the returned
  // pointer.
  const std::string savedC = std::setlocale(LC_NUMERIC, nullptr);
  const bool cLocale = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
  EngineScoring local;
  const int loaded = local.Load();
  // Both locales are restored before the first assertion, since a fatal failure leaves the
  // function and would hand the decimal comma to later tests.
  std::locale::global(saved);
  std::setlocale(LC_NUMERIC, savedC.c_str());
  ASSERT_EQ(loaded, 0);
  for (int k = 1; k <= kScoreCurves; ++k) EXPECT_EQ(Knots(local.Mapper(k)), Knots(plain.Mapper(k))) << k;
  if (!cLocale) std::printf("no comma C locale installed; only the C++ global locale was changed\n");
}

}  // namespace finger7::curvetest
