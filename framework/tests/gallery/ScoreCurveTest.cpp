/*
 * Checks the score curves and the mapper built on them, both as C++ objects and through the
 * C-style handle functions. MappingFile writes a table to a temporary file, MapperHandle turns it
 * into a handle, and the tests evaluate that handle or look at the ScoreMapper behind it. Tables
 * are triples of position, value and slope. The two reference tests compare results with scipy and
 * are skipped where it is not available.
 */
#include "PythonReference.h"
#include "framework/ScoreCurves.h"
#include "framework/ScoreLibrary.h"
#include "framework/ScoreMapper.h"
#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

using gallerytest::havePythonReference;
using gallerytest::pythonList;
using gallerytest::runPython;
using platform::testsupport::TempDir;
using platform::testsupport::writeFile;

class MappingFile {
public:
  // The member dir is constructed before this body runs, so path() can already be used here.
  explicit MappingFile(const std::string& textA) { writeFile(path(), textA); }
  std::string path() const { return dir.path("logFar.txt"); }

private:
  TempDir dir;
};

// A mapper handle from a file's text; the create code goes to codeA.
struct MapperHandle {
  // The file must exist before the handle is created, and member initialisation guarantees that.
  // The code is kept instead of checked, because some tests expect a failure.
  explicit MapperHandle(const std::string& textA) : file(textA) { code = scoreMapCreateFromFile(&handle, file.path().c_str()); }
  // Runs after a failed creation too: a read error still leaves a handle to release, and a null
  // handle is accepted.
  ~MapperHandle() { scoreMapDestroy(handle); }
  float apply(float scoreA) const {
    // The start value lies outside the results the tests expect, so a call that fails to write its
    // output is noticed.
    float out = -99.0f;
    EXPECT_EQ(scoreMapApply(handle, scoreA, &out), 0);
    return out;
  }
  float inverse(float logFarA) const {
    float out = -99.0f;
    EXPECT_EQ(scoreMapApplyInverse(handle, logFarA, &out), 0);
    return out;
  }
  MappingFile file;
  void* handle = nullptr;
  int code = -1;
};

TEST(ScoreMappingFile, MapsThroughTheKnotsAndBackThroughTheInverse) {
  MapperHandle mapper("0 0 0.2\n10 2 0.2\n20 4 0\n");
  ASSERT_EQ(mapper.code, 0);
  // Score 15 lies midway between the knots (10, 2) and (20, 4); their slopes 0.2 and 0 lift the
  // middle from 3 to 3 + 10 * 0.2 / 8 = 3.25. Past the last knot the value stays 4, and below the
  // first it is cut to 0.
  const std::pair<float, float> forward[] = {{5, 1.0f}, {15, 3.25f}, {20, 4}, {35, 4}, {-3, 0}};
  for (const auto& [score, logFar] : forward) EXPECT_NEAR(mapper.apply(score), logFar, 1e-6) << score;
  EXPECT_NEAR(mapper.inverse(1), 5, 1e-5);
  // The inverse is not an exact round trip: 15 maps to 3.25, yet 3 maps back to 15. The inverse
  // curve ends at 2 and continues with slope 5, so 10 + 5 * (3 - 2) = 15.
  EXPECT_NEAR(mapper.inverse(3), 15, 1e-5);
  const auto* mapperObject = static_cast<ScoreMapper*>(mapper.handle);
  EXPECT_FALSE(mapperObject->hasFloor());
  double knots[9] = {};
  ASSERT_EQ(mapperObject->inverseCurve()->getParameters(knots, 9), 6);
  // Inverse knots swap position and value and take the reciprocal slope, 1 / 0.2 = 5. The knot
  // with slope 0 has no reciprocal and is absent, which leaves two knots, or six numbers.
  const double expected[6] = {0, 0, 5, 2, 10, 5};
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(knots[i], expected[i]);
}

TEST(ScoreMappingFile, FlatStartSetsTheFloorOfTheInverse) {
  // The curve stays at 1 from score 0 to 5, so no single score belongs to that value. The inverse
  // uses the end of the flat part, 5, as its floor and returns it for lower values as well.
  MapperHandle mapper("0 1 0  5 1 0  10 3 0.4  20 4 0");
  ASSERT_EQ(mapper.code, 0);
  const auto* mapperObject = static_cast<ScoreMapper*>(mapper.handle);
  EXPECT_TRUE(mapperObject->hasFloor());
  EXPECT_EQ(mapperObject->floorValue(), 5.0);
  EXPECT_NEAR(mapper.inverse(1.0f), 5.0f, 1e-6);
  EXPECT_NEAR(mapper.inverse(0.5f), 5.0f, 1e-6);
}

TEST(ScoreMappingFile, ReadCodesForBadAndOddFiles) {
  // Seven numbers are not a multiple of three. Creation reports the error but still returns a
  // handle, which the caller has to destroy.
  MapperHandle seven("1 2 3 4 5 6 7");
  EXPECT_EQ(seven.code, scoreLibCannotRead);
  ASSERT_NE(seven.handle, nullptr);
  EXPECT_NEAR(seven.apply(1.0f), 2.0f + 3.0f * 0.0f, 1e-6);  // the complete knot stays usable

  // Words after complete triples end the table without an error, in contrast to surplus numbers.
  MapperHandle trailingWord("0 0 1\n10 10 1\nend of table\n");
  EXPECT_EQ(trailingWord.code, 0);
  EXPECT_NEAR(trailingWord.apply(4.0f), 4.0f, 1e-6);

  // An empty file is no error either; its mapper returns 0.
  MapperHandle empty("");
  EXPECT_EQ(empty.code, 0);
  EXPECT_EQ(empty.apply(7.0f), 0.0f);

  // A non-null start value makes it visible that a failed open resets the handle to null.
  void* handle = reinterpret_cast<void*>(1);
  const platform::testsupport::TempDir folder;
  EXPECT_EQ(scoreMapCreateFromFile(&handle, folder.path("logFar.txt").c_str()), scoreLibCannotOpen);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(scoreMapCreateFromFile(&handle, nullptr), scoreLibInputNull);
}

// Rejected calls must leave the output alone, which is why out still holds 123 after four of them.
// A negative score is valid for the forward mapping but not for the inverse.
TEST(ScoreMappingFile, HandleArgumentChecks) {
  MapperHandle mapper("0 0 0.2\n10 2 0.2\n20 4 0\n");
  float out = 123.0f;
  EXPECT_EQ(scoreMapApplyInverse(mapper.handle, -1.0f, &out), scoreLibInvalidValue);
  EXPECT_EQ(scoreMapApply(mapper.handle, NAN, &out), scoreLibInvalidValue);
  EXPECT_EQ(scoreMapApply(mapper.handle, 1.0f, nullptr), scoreLibOutputNull);
  EXPECT_EQ(scoreMapApply(nullptr, 1.0f, &out), scoreLibHandleNull);
  EXPECT_EQ(out, 123.0f);
  EXPECT_EQ(scoreMapApply(mapper.handle, -1.0f, &out), 0);

  // A factor above 1 is accepted without an error but stored as 1, so the return code does not
  // tell the caller about the cut. A negative factor is refused.
  EXPECT_EQ(scoreMapSetFactor(mapper.handle, 2.0f), 0);
  EXPECT_EQ(scoreMapGetFactor(mapper.handle, &out), 0);
  EXPECT_EQ(out, 1.0f);
  EXPECT_EQ(scoreMapSetFactor(mapper.handle, 0.8f), 0);
  // The factor multiplies the mapped value: score 5 maps to 1.0, times 0.8.
  EXPECT_NEAR(mapper.apply(5), 0.8f, 1e-6);
  EXPECT_EQ(scoreMapSetFactor(mapper.handle, -1.0f), scoreLibInvalidValue);
  EXPECT_EQ(scoreMapDestroy(nullptr), 0);
}

TEST(ScoreMappingFile, ErrorTextsAreCopiedWithoutTerminator) {
  char buffer[64];
  char* pointer = buffer;
  const std::pair<int, std::string> cases[] = {
      {0, "No error"}, {5, "Unknown error"}, {16, "Error: unable to read data file"}, {19, "Error: input parameter's value is invalid"}};
  for (const auto& [code, text] : cases) {
    // Filling the buffer with x shows where writing stops: the character after the text has to
    // remain x, so no terminator is written and callers must add their own.
    std::fill(std::begin(buffer), std::end(buffer), 'x');
    scoreLibErrorText(code, &pointer, static_cast<int>(sizeof buffer));
    EXPECT_EQ(std::string(buffer, text.size()), text);
    EXPECT_EQ(buffer[text.size()], 'x');
  }
  std::fill(std::begin(buffer), std::end(buffer), 'x');
  // The text has exactly 8 characters, so it just fits and the ninth stays untouched.
  scoreLibErrorText(0, &pointer, 8);
  EXPECT_EQ(std::string(buffer, 9), "No errorx");
  // A size of 0 and a null buffer have no result to check; the calls merely have to return.
  scoreLibErrorText(0, &pointer, 0);
  scoreLibErrorText(0, nullptr, 8);
}

TEST(ScoreCurves, SplineEdgeCases) {
  CurveMCSpline empty;
  EXPECT_EQ(empty.evaluate(3.0), 0.0);
  EXPECT_EQ(empty.derivative(3.0), 0.0);

  CurveMCSpline single;
  // One knot defines a straight line in both directions: 1 + 0.5 * (6 - 2) = 3 and 1 + 0.5 * (0 -
  // 2) = 0.
  const double knot[3] = {2.0, 1.0, 0.5};
  single.setParameters(knot, 3);
  EXPECT_DOUBLE_EQ(single.evaluate(6.0), 3.0);
  EXPECT_DOUBLE_EQ(single.evaluate(0.0), 0.0);

  CurveMCSpline curve;
  std::istringstream nine("0 0 0.5 10 3 0.1 20 4 0");
  ASSERT_TRUE(curve.read(nine, 1));
  EXPECT_EQ(curve.evaluate(10.0), 3.0);
  // The last slope is 0, so the curve continues flat however far x goes.
  for (double x : {20.0, 25.0, 1e6}) EXPECT_EQ(curve.evaluate(x), 4.0);
  // below the first knot: the first interval's cubic
  const double h = 10, delta = 0.3, m0 = 0.5, m1 = 0.1;
  // Coefficients of the cubic in Hermite form. Here c = -0.02 and d = 0, so the value at -2 is -2
  // * (0.5 + 0.04) = -1.08. The curve itself is not cut at 0, unlike the mapper.
  const double c = (3 * delta - 2 * m0 - m1) / h, d = (m0 + m1 - 2 * delta) / (h * h);
  EXPECT_NEAR(curve.evaluate(-2.0), -2.0 * (m0 + -2.0 * (c + -2.0 * d)), 1e-12);

  for (const char* text : {"1 2 3 4", "1 2 3 4 5"}) {
    std::istringstream in(text);
    EXPECT_FALSE(CurveMCSpline().read(in, 1)) << text;
  }
}

// Checks that a curve written as C++ array source can be read again. Line mode has to skip comment
// lines and the array's wrapping; x values outside the knots are compared too.
TEST(ScoreCurves, ArrayFormWrittenIsReadBackInLineMode) {
  CurveMCSpline curve;
  std::istringstream in("0 0 0.5 10 3 0.1 20 4 0");
  ASSERT_TRUE(curve.read(in, 1));
  std::ostringstream written;
  ASSERT_TRUE(curve.write(written, 2, "table"));
  EXPECT_EQ(written.str().substr(0, 33), "const static double table[] = {\n/");
  std::istringstream back("// a comment first\n" + written.str());
  CurveMCSpline reread;
  ASSERT_TRUE(reread.read(back, 0));
  ASSERT_EQ(reread.knotCount(), 3u);
  for (double x : {-1.0, 3.0, 12.5, 30.0}) EXPECT_DOUBLE_EQ(reread.evaluate(x), curve.evaluate(x));

  std::ostringstream none;
  // These two curve types have no array form, and write reports that by returning false.
  EXPECT_FALSE(CurveLogErfc().write(none, 1, "x"));
  EXPECT_FALSE(CurveIdentity().write(none, 1, "x"));
}

TEST(ScoreCurves, FitSlopes) {
  CurveMCSpline three;
  three.fit({0, 1, 3}, {0, 1, 9});  // on y = x^2: parabola slopes are exact
  double p[9];
  ASSERT_EQ(three.getParameters(p, 9), 9);
  EXPECT_NEAR(p[2], 0.0, 1e-12);
  EXPECT_NEAR(p[5], 2.0, 1e-12);
  EXPECT_NEAR(p[8], 6.0, 1e-12);

  // A steep jump between gentle steps is where a smooth fit tends to overshoot. The 600 small
  // steps check that rising data gives a rising curve between the knots as well.
  CurveMCSpline steps;
  const std::vector<double> x = {0, 1, 2, 3, 4, 5, 6}, y = {0, 0.1, 0.2, 5, 5.1, 5.2, 9};
  steps.fit(x, y);
  double q[21];
  ASSERT_EQ(steps.getParameters(q, 21), 21);
  EXPECT_EQ(q[20], 0.0);  // the last slope
  double previous = steps.evaluate(0.0);
  for (int i = 1; i <= 600; ++i) {
    const double value = steps.evaluate(i / 100.0);
    EXPECT_GE(value, previous - 1e-12) << "not monotone at " << i / 100.0;
    previous = value;
  }
  CurveMCSpline opposed;
  // The parabola through the first three points has slope 0.01 - (1.99 - 0.01) / 2 = -0.98 at x =
  // 0 and 1 at x = 1. With opposite signs the first slope is set to 0 so the curve does not dip.
  opposed.fit({0, 1, 2, 3}, {0, 0.01, 2, 2.2});
  double r[12];
  ASSERT_EQ(opposed.getParameters(r, 12), 12);
  EXPECT_EQ(r[2], 0.0);  // the parabola's first slope is negative, the second positive
}

TEST(ScoreCurves, HeadAndTailEdits) {
  CurveMCSpline curve;
  curve.fit({0, 1, 2, 3, 4}, {-1, 0, 2, 3, 3});
  ASSERT_TRUE(curve.cleanHead());
  double first = 0, last = 0;
  curve.range(first, last);
  EXPECT_EQ(first, 0.0);  // the negative knot went, one zero knot was added in front of x = 1
  EXPECT_EQ(curve.knotCount(), 5u);

  CurveMCSpline tail;
  const double knots[15] = {0, 0, 1, 1, 1, 1, 2, 2, 1, 3, 3, 0.5, 4, 3.05, 0};
  tail.setParameters(knots, 15);
  ASSERT_TRUE(tail.cleanTail(0.1));  // knot 2 is the last at most 0.1 below the end: it and all after go
  tail.range(first, last);
  EXPECT_EQ(last, 1.0);
  // From the last remaining knot (1, 1) the tail grows by 1 in both directions to (2, 2), where
  // the slope is 0.5.
  EXPECT_TRUE(tail.extendTail(1.0, 0.5, 1.0));
  double extended[9];
  ASSERT_EQ(tail.getParameters(extended, 9), 9);
  EXPECT_EQ(extended[6], 2.0);
  EXPECT_EQ(extended[7], 2.0);
  EXPECT_EQ(extended[8], 0.5);

  CurveMCSpline empty;
  testing::internal::CaptureStderr();
  // Without knots there is no tail to clean: the call returns false and writes its message to
  // stderr.
  EXPECT_FALSE(empty.cleanTail(0.0));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error in CurveMCSpline::cleanTail\n");
}

TEST(ScoreCurves, UtilityFunctions) {
  // Equal neighbours do not break a direction, but a sequence made up of nothing else has none and
  // gives 0.
  EXPECT_EQ(monotonicDirection({1, 1, 2, 3}), 1);
  EXPECT_EQ(monotonicDirection({3, 2, 2}), -1);
  EXPECT_EQ(monotonicDirection({1, 2, 1}), 0);
  EXPECT_EQ(monotonicDirection({4, 4}), 0);
  std::vector<double> x = {1, 2, 3, 4}, y = {10, 20, 30, 40};
  // Both limits are inclusive, so 2 and 3 stay, and y is trimmed along with x. The return values
  // differ in meaning: the 1 equals the number removed, while the 2 equals the number left after
  // only one entry went.
  EXPECT_EQ(removeBelow(x, y, 2.0), 1);
  EXPECT_EQ(removeAbove(x, y, 3.0), 2);
  EXPECT_EQ(y, (std::vector<double>{20, 30}));
  EXPECT_EQ(clampValue(5, 0, 1), 1);
  EXPECT_TRUE(isCommentLine(" \t// x"));
  EXPECT_FALSE(isCommentLine("x //"));
  EXPECT_EQ(CurveIdentity().evaluate(2.5), 2.5);
  EXPECT_EQ(CurveIdentity().derivative(2.5), 1.0);
}

// With default parameters the curve is minus log10 of the upper normal tail: 0.5 at 0 gives
// 0.30103, and 0.01 at 2.326 gives 2.
TEST(ScoreCurves, LogErfcDefaults) {
  CurveLogErfc curve;
  EXPECT_NEAR(curve.evaluate(0.0), 0.30103, 1e-6);
  EXPECT_NEAR(curve.evaluate(2.326), 2.0, 1e-3);
  // Here the tail is 1 except for about 6e-16. The result has to stay positive instead of rounding
  // to 0.
  const double veryLow = curve.evaluate(-8.0);
  EXPECT_GT(veryLow, 0.0);
  EXPECT_LT(veryLow, 1e-12);
  std::istringstream in("1 2 3");
  EXPECT_FALSE(curve.read(in, 1));
}

TEST(ScoreCurvesReference, SplineEqualsCubicHermiteSplineOfScipy) {
  if (!havePythonReference()) GTEST_SKIP() << "no /usr/bin/python3 with scipy";
  const std::vector<double> x = {-2.0, -0.5, 0.0, 1.25, 3.0, 4.0, 7.5, 9.0};
  const std::vector<double> y = {0.0, 0.2, 0.9, 1.1, 2.8, 3.0, 5.5, 6.0};
  CurveMCSpline curve;
  curve.fit(x, y);
  std::vector<double> parameters(24);
  ASSERT_EQ(curve.getParameters(parameters.data(), 24), 24);
  // The fitted slopes are handed to scipy, so this compares the evaluation between knots and not
  // the choice of slopes.
  std::vector<double> slopes;
  for (std::size_t k = 0; k < x.size(); ++k) slopes.push_back(parameters[3 * k + 2]);
  // The end points are cut from 1002 positions, leaving 1000 with a value and a derivative each.
  // repr keeps full double precision in the printed text.
  const std::vector<double> reference = runPython(
      "import numpy as np\nfrom scipy.interpolate import CubicHermiteSpline\n"
      "s = CubicHermiteSpline(" + pythonList(x) + ", " + pythonList(y) + ", " + pythonList(slopes) + ")\n"
      "t = np.linspace(-2.0, 9.0, 1002)[1:-1]\n"
      "for v, d in zip(s(t), s(t, 1)): print(repr(float(v)), repr(float(d)))\n");
  ASSERT_EQ(reference.size(), 2000u);
  for (int i = 0; i < 1000; ++i) {
    // Must yield the same positions as the linspace call in the script, as results are paired by
    // index.
    const double t = -2.0 + 11.0 * (i + 1) / 1001.0;
    EXPECT_NEAR(curve.evaluate(t), reference[2 * i], 1e-12 * (1 + std::fabs(reference[2 * i]))) << t;
    EXPECT_NEAR(curve.derivative(t), reference[2 * i + 1], 1e-11 * (1 + std::fabs(reference[2 * i + 1]))) << t;
  }
}

TEST(ScoreCurvesReference, LogErfcTailEqualsScipyErfc) {
  if (!havePythonReference()) GTEST_SKIP() << "no /usr/bin/python3 with scipy";
  CurveLogErfc curve;
  // In the order of the script's formula these are an offset added to the curve, the centre and
  // the width of the distribution.
  const double parameters[3] = {0.25, 1.5, 0.75};
  curve.setParameters(parameters, 3);
  std::vector<double> xs;
  for (int i = 0; i <= 400; ++i) xs.push_back(-4.0 + i * 0.025);
  const std::vector<double> reference = runPython(
      "import math\nfrom scipy.special import erfc\n"
      "for x in " + pythonList(xs) + ":\n"
      "  z = (x - 1.5) / (math.sqrt(2.0) * 0.75)\n"
      "  print(repr(0.5 * erfc(z)))\n");
  ASSERT_EQ(reference.size(), xs.size());
  for (std::size_t i = 0; i < xs.size(); ++i) {
    // Undoes offset and logarithm to get the tail back. It falls to about 1e-9 at x = 6, so the
    // ratio is compared; an absolute tolerance would hide errors there.
    const double tail = std::pow(10.0, -(curve.evaluate(xs[i]) - 0.25));
    EXPECT_NEAR(tail / reference[i], 1.0, 1.2e-7 + 1e-12) << xs[i];
  }
}

}  // namespace
