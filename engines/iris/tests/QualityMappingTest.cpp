// The quality score mapping: curves against scipy, the shipped calibration
// tables, the maximum rule's examples and the mapping export.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>

#include "EncodingReference.h"
#include "IrisQuality.h"
#include "Orlec2007.h"
#include "QualityTables.h"
#include "ScoreCurves.h"
#include "ScoreFusionRules.h"
#include "platform/testsupport.h"

namespace orlec {
namespace {

using RovuZO::CurveLogErfc;
using RovuZO::CurveMCSpline;

bool HaveScipy() {
  return testing::HavePythonReference() && std::system("/usr/bin/python3 -c 'import scipy' 2>/dev/null") == 0;
}

std::unique_ptr<CurveMCSpline> SplineOf(int slotA) {
  auto curve = std::make_unique<CurveMCSpline>();
  const std::vector<double>& numbers = SharedQualityTables().numbers[size_t(slotA)];
  curve->setParameters(numbers.data(), int(numbers.size()));
  return curve;
}

TEST(QualityCurves, SplinesMatchScipysCubicHermiteSpline) {
  if (!HaveScipy()) GTEST_SKIP() << "python3 with scipy is not installed";
  testing::ByteWriter input;
  std::vector<std::vector<double>> points;
  input.put<int32_t>(kLastMeasureSlot - kFirstMeasureSlot + 1);
  for (int slot = kFirstMeasureSlot; slot <= kLastMeasureSlot; ++slot) {
    const std::vector<double>& numbers = SharedQualityTables().numbers[size_t(slot)];
    ASSERT_FALSE(numbers.empty()) << slot;
    const size_t knots = numbers.size() / 3;
    const double first = numbers[0], last = numbers[3 * (knots - 1)];
    std::vector<double> xs;
    for (int i = 0; i <= 400; ++i) xs.push_back(first - 0.05 + (last - first + 0.05) * i / 400.0);
    input.put<int32_t>(int32_t(knots));
    for (double number : numbers) input.put<double>(number);
    input.put<int32_t>(int32_t(xs.size()));
    for (double x : xs) input.put<double>(x);
    points.push_back(xs);
  }
  testing::ByteReader expected(testing::EncodingReference("spline", input.data()));
  for (int slot = kFirstMeasureSlot; slot <= kLastMeasureSlot; ++slot) {
    SCOPED_TRACE(QualitySlotName(slot));
    const auto curve = SplineOf(slot);
    for (double x : points[size_t(slot - kFirstMeasureSlot)]) {
      const double reference = expected.get<double>();
      EXPECT_NEAR(curve->value(x), reference, 1e-9 * (1.0 + std::fabs(reference))) << x;
    }
    // From the last knot on: the line with the last slope (0 in these tables).
    double lo = 0.0, hi = 0.0;
    curve->range(lo, hi);
    EXPECT_EQ(curve->value(hi + 3.0), 0.0);
  }
  EXPECT_TRUE(expected.exhausted());
}

TEST(QualityCurves, LogErfcMatchesTheNormalTailOfScipy) {
  if (!HaveScipy()) GTEST_SKIP() << "python3 with scipy is not installed";
  const double settings[][3] = {{0.0, 0.0, 1.0}, {0.5, 2.0, 0.5}, {-1.0, -3.0, 4.0}};
  testing::ByteWriter input;
  input.put<int32_t>(3);
  std::vector<std::vector<double>> points;
  for (const auto& setting : settings) {
    std::vector<double> xs;
    for (int i = 0; i <= 200; ++i) xs.push_back(setting[1] + setting[2] * (-5.0 + 10.0 * i / 200.0));
    for (double value : setting) input.put<double>(value);
    input.put<int32_t>(int32_t(xs.size()));
    for (double x : xs) input.put<double>(x);
    points.push_back(xs);
  }
  testing::ByteReader expected(testing::EncodingReference("logerfc", input.data()));
  for (size_t i = 0; i < 3; ++i) {
    CurveLogErfc curve;
    curve.setParameters(settings[i], 3);
    for (double x : points[i]) EXPECT_NEAR(curve.value(x), expected.get<double>(), 2e-7) << x;
  }
  EXPECT_TRUE(expected.exhausted());
}

TEST(QualityCurves, ShippedTablesHaveTheirCalibratedRows) {
  const int counts[] = {51, 75, 93, 84, 72, 93, 69, 90, 87, 87, 93, 66, 39};
  for (int slot = kFirstMeasureSlot; slot <= kLastMeasureSlot; ++slot) {
    const std::vector<double>& n = SharedQualityTables().numbers[size_t(slot)];
    SCOPED_TRACE(QualitySlotName(slot));
    ASSERT_EQ(int(n.size()), counts[slot - kFirstMeasureSlot]);
    const size_t last = n.size() - 3;
    EXPECT_EQ(n[last + 1], 0.0);
    EXPECT_EQ(n[last + 2], 0.0);
    EXPECT_EQ(n[last - 2], 0.0);
    EXPECT_EQ(n[last - 1], 0.0);
    EXPECT_GE(n[1], 3.5);
    EXPECT_LE(n[1], 10.0);
    // The curve never rises from its second knot on.
    const auto curve = SplineOf(slot);
    double previous = curve->value(n[3]);
    for (int i = 1; i <= 500; ++i) {
      const double value = curve->value(n[3] + (n[last] - n[3]) * i / 500.0);
      EXPECT_LE(value, previous + 1e-9);
      previous = value;
    }
  }
  struct Rows {
    int slot;
    double rows[6];
    double lastX;
  };
  const Rows given[] = {
      {5, {0.01, 3.57364, -19.3179, 0.07, 3.18367, -2.64803}, 1.01},
      {7, {-0.0206817, 7.95228, -45.0465, 0.0802, 2.95228, -50.0516}, 0.9348},
      {10, {0, 10, -25, 0.109, 3.12367, -230}, 1.4462},
      {17, {-2.21113, 6.08088, -1.79581, 0.4, 1.08088, -1.99534}, 1.05},
  };
  for (const Rows& g : given) {
    const std::vector<double>& n = SharedQualityTables().numbers[size_t(g.slot)];
    for (int i = 0; i < 6; ++i) EXPECT_EQ(n[size_t(i)], g.rows[i]) << g.slot;
    EXPECT_EQ(n[n.size() - 3], g.lastX) << g.slot;
  }
}

TEST(QualityCurves, TableTextReadsBackAndStopsAtTheFirstOtherLine) {
  std::istringstream text("// calibration\n1.0,   2.0,   -1.0,\n\n2.0,   1.0,   -0.5,\n};\n3.0,   0.0,   0.0,\n");
  CurveMCSpline curve;
  ASSERT_TRUE(curve.readTable(text, 2));
  EXPECT_EQ(curve.knotCount(), 2u);
  EXPECT_DOUBLE_EQ(curve.value(1.0), 2.0);
  EXPECT_DOUBLE_EQ(curve.value(2.0), 1.0);
  EXPECT_DOUBLE_EQ(curve.derivative(1.0), -1.0);
  std::ostringstream written;
  ASSERT_TRUE(curve.writeTable(written, 2, "curve"));
  EXPECT_EQ(written.str().rfind("const static double curve[] = ", 0), 0u);
  std::istringstream again(written.str());
  CurveMCSpline copy;
  ASSERT_TRUE(copy.readTable(again, 0));
  EXPECT_EQ(copy.knotCount(), 2u);
  EXPECT_DOUBLE_EQ(copy.value(1.5), curve.value(1.5));
  std::istringstream loose("1 2 -1  2 1");
  EXPECT_FALSE(copy.readTable(loose, 1));
  std::istringstream whole("1 2 -1  2 1 -0.5");
  EXPECT_TRUE(copy.readTable(whole, 1));
  EXPECT_EQ(copy.knotCount(), 2u);
  EXPECT_FALSE(CurveLogErfc().readTable(again, 2));
}

TEST(QualityCurves, SplineEditing) {
  CurveMCSpline curve;
  curve.fit({0.0, 1.0, 2.0, 3.0, 4.0}, {5.0, 4.0, 1.0, 0.5, 0.0});
  for (double x = 0.0; x < 4.0; x += 0.01) EXPECT_LE(curve.derivative(x), 1e-9) << x;  // monotone
  EXPECT_DOUBLE_EQ(curve.value(2.0), 1.0);
  double lo = 0, hi = 0;
  curve.range(lo, hi);
  EXPECT_EQ(lo, 0.0);
  EXPECT_EQ(hi, 4.0);

  CurveMCSpline rising;
  rising.fit({0.0, 1.0, 2.0}, {1.0, 2.0, 3.0});
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(rising.cleanTail(5.0));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error in CurveMCSpline::cleanTail\n");
  EXPECT_TRUE(rising.cleanTail(1.0));  // keeps knots up to y <= 2; the slope there is positive
  EXPECT_EQ(rising.knotCount(), 2u);
  ASSERT_TRUE(rising.appendTail(1.0, 0.5, 1.0));
  EXPECT_EQ(rising.knotCount(), 3u);
  EXPECT_DOUBLE_EQ(rising.value(2.0), 3.0);

  CurveMCSpline head;
  const double knots[] = {-1.0, -2.0, 0.0, 0.0, 0.0, 0.0, 1.0, 3.0, 2.0};
  head.setParameters(knots, 9);
  ASSERT_TRUE(head.cleanHead());  // drops the negative knot, keeps one zero knot, pads one
  EXPECT_EQ(head.knotCount(), 3u);
  head.range(lo, hi);
  EXPECT_EQ(lo, -1.0);
}

TEST(QualityFusion, MaximumRuleExamples) {
  const RovuZO::FusionMAX rule;
  const float l = std::log10(4.0f);
  EXPECT_NEAR(rule.fuse({3.0f, 1.0f, 0.5f, 2.0f}), 3.0f - l, 1e-6);
  EXPECT_NEAR(rule.fuse({1.0f, 0.5f, 0.2f, 0.1f}), std::sqrt(2.0f * l) - l, 1e-6);
  EXPECT_NEAR(rule.fuse({1.0f, 0.5f, 0.2f, 0.1f}), 0.495f, 0.001f);
  EXPECT_EQ(rule.fuse({0.3f}), 0.3f);
  EXPECT_EQ(rule.fuse({-0.2f}), 0.0f);
  EXPECT_EQ(rule.fuse({}), 0.0f);
  EXPECT_EQ(rule.fuse({0.0f, 0.0f}), 0.0f);
  // The sum rule: two values of 1 (p = 0.1 each) give -log10(0.01 (1 + ln 100)).
  EXPECT_NEAR(RovuZO::FusionSUM().fuse({1.0f, 1.0f}), -std::log10(0.01 * (1.0 + std::log(100.0))), 1e-6);
  EXPECT_EQ(RovuZO::FusionSUM().fuse({0.7f}), 0.7f);
}

// ---- the mapping

HalvekQualityMeasures Raw() {
  HalvekQualityMeasures raw{};
  raw.usableBits = 1400;
  raw.irisVisibility = 0.9f;
  raw.irisResolution = 0.35f;
  raw.irisContrast = 0.5f;
  raw.irisFlatness = 0.6f;
  raw.irisCircularity = 0.9f;
  raw.pupilCircularity = 0.85f;
  raw.pupilConstriction = 0.6f;
  raw.pupilContrast = 0.7f;
  raw.imageFocus = 0.8f;
  raw.imageExposure = 1.0f;
  raw.isOverExposed = 1;
  raw.texture = 0.5f;
  raw.gazeAlignment = 0.95f;
  raw.scanCoherence = 0.97f;
  raw.imageFocus2006 = 71.0f;
  raw.irisMatchability = 0.63f;
  return raw;
}

TEST(QualityMapping, ScoresAreTwoToTheMinusCurveValue) {
  HalvekQualityMeasures raw = Raw(), mapped{};
  const float overall = HalvekDLLMapQualityScores(&raw, &mapped);
  const float values[4] = {float(SplineOf(9)->value(raw.irisVisibility)), float(SplineOf(11)->value(raw.irisFlatness)),
                           float(SplineOf(12)->value(raw.irisCircularity)),
                           float(SplineOf(13)->value(raw.pupilCircularity))};
  const float fused = RovuZO::FusionMAX().fuse({values[0], values[1], values[2], values[3]});
  EXPECT_NEAR(overall, std::pow(2.0f, -fused), 1e-6);
  EXPECT_NEAR(mapped.irisVisibility, std::pow(2.0f, -values[0]), 1e-6);
  EXPECT_NEAR(mapped.texture, std::pow(2.0, -SplineOf(7)->value(0.5)), 1e-6);
  EXPECT_EQ(mapped.isOverExposed, 1);
  EXPECT_EQ(mapped.usableBits, 1400);
  EXPECT_EQ(mapped.imageFocus2006, 71.0f);
  EXPECT_EQ(mapped.irisMatchability, 0.63f);

  // The first knot maps to 2^-y, the last knot and beyond to 1.
  raw.texture = -0.0206817f;
  raw.scanCoherence = 1.01f;
  raw.imageExposure = 7.0f;
  raw.isOverExposed = 2;
  HalvekDLLMapQualityScores(&raw, &mapped);
  EXPECT_NEAR(mapped.texture, 0.0040, 0.0001);
  EXPECT_EQ(mapped.scanCoherence, 1.0f);
  EXPECT_EQ(mapped.imageExposure, 1.0f);
  EXPECT_EQ(mapped.isOverExposed, 0);
}

TEST(QualityMapping, NotFiniteMeasuresAndSlots) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  HalvekQualityMeasures raw = Raw(), mapped{};
  raw.texture = nan;
  HalvekDLLMapQualityScores(&raw, &mapped);
  EXPECT_EQ(mapped.texture, -1.0f);
  raw.irisVisibility = nan;
  raw.irisFlatness = inf;
  raw.irisCircularity = -inf;
  raw.pupilCircularity = nan;
  EXPECT_EQ(HalvekDLLMapQualityScores(&raw, &mapped), -1.0f);

  IrisQuality quality(SharedQualityTables());
  EXPECT_FALSE(quality.setRawMeasure(3, 1.0f));
  EXPECT_TRUE(quality.setRawMeasure(25, 1.0f));
  EXPECT_TRUE(quality.setRawMeasure(19, 77.9f));
  ASSERT_TRUE(quality.mapQualityScores());
  EXPECT_EQ(quality.score(19), 77.0f);
  EXPECT_EQ(quality.score(18), 0.0f);  // raw -1
  EXPECT_EQ(quality.score(25), -1.0f);
}

TEST(QualityMapping, AMissingTableFailsTheMapping) {
  QualityTableSet tables = SharedQualityTables();
  tables.numbers[11].clear();
  HalvekQualityMeasures raw = Raw(), mapped{};
  mapped.texture = 0.25f;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(MapQualityScores(tables, raw, mapped), -1.0f);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Exception thrown in IrisQuality::mapQualityScores(): no calibration table for irisFlatness\n");
  EXPECT_EQ(mapped.texture, 0.25f);
  const platform::testsupport::TempDir folder;
  const QualityTableSet none = LoadQualityTables(folder.path("missing"));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(MapQualityScores(none, raw, mapped), -1.0f);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(HalvekDLLMapQualityScores(nullptr, &mapped), -1.0f);
}

}  // namespace
}  // namespace orlec
