// The image operations against a numpy reference (image_ops_reference.py)
// on seeded random images, ROIs (active, inactive, clamped, inverted) and
// masks: exact where the operation fixes a single-precision order, else
// within 1e-6 relative.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <sstream>

#include "ToolkitTestSupport.h"
#include "imaging-toolkit/Histogram.h"
#include "imaging-toolkit/ImageT.h"

namespace {

using namespace Nuvx;
using toolkit_testing::load;

// One test case, both input and result. `line` writes the input fields out for the reference
// script, an operation from the tables fills `ours`, and the test compares the two. `pixels`,
// `mask` and `second` each hold w * h values in the order of the image's `data()`. The ROI corners
// are raw values that may lie outside the image. The meaning of `p0` and `p1` depends on `op`;
// operations without a branch in `chooseParameters` leave both at 0.
struct RefCase {
  std::string op;
  int w = 0, h = 0;
  bool active = false;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float p0 = 0.0f, p1 = 0.0f;
  std::vector<float> pixels, second;
  std::vector<uchar> mask;
  std::vector<double> ours;
};

std::string describe(const RefCase& caseA) {
  std::ostringstream text;
  text << caseA.op << " " << caseA.w << "x" << caseA.h << " roi " << caseA.active << " (" << caseA.x0 << ","
       << caseA.y0 << ")-(" << caseA.x1 << "," << caseA.y1 << ") p " << caseA.p0 << " " << caseA.p1;
  return text.str();
}


// Widening to double is exact for the float, int and 8-bit pixels used here, so an exact
// comparison loses nothing. The image's own count sets how many results are added, so a
// destination of the wrong size shows up as a count mismatch.
template <class T>
void appendPixels(std::vector<double>& outA, const ImageT<T>& imageA) {
  for (int i = 0; i < imageA.count(); ++i) outA.push_back(double(imageA.data()[i]));
}

void loadMask(ImageT<uchar>& maskA, const RefCase& caseA) {
  // The size must be set first, because the copy writes w * h values straight into the buffer.
  maskA.create(caseA.w, caseA.h);
  std::copy(caseA.mask.begin(), caseA.mask.end(), maskA.data());
}

using FloatOp = std::function<void(ImageT<float>&, RefCase&)>;
using IntOp = std::function<void(ImageT<int>&, RefCase&)>;
using ByteOp = std::function<void(ImageT<uchar>&, RefCase&)>;

// Operations on float images; the bool says whether the result is exact.
const std::vector<std::tuple<std::string, bool, FloatOp>>& floatOps() {
  // Built on the first call and kept for the whole run, so the returned reference stays valid. The
  // name is a key in several places: `line` sends it to the script, `chooseParameters` picks the
  // parameters by it and `told` looks entries up by it. The order of values in `ours` must match
  // the order the script prints.
  static const std::vector<std::tuple<std::string, bool, FloatOp>> ops = {
    {"sumScan", true, [](ImageT<float>& f, RefCase& c) { c.ours = {f.sumScannedRegion()}; }},
    {"sum", true, [](ImageT<float>& f, RefCase& c) { c.ours = {f.sum()}; }},
    {"sumStored", true, [](ImageT<float>& f, RefCase& c) { c.ours = {f.sumInRoi()}; }},
    {"mean", true, [](ImageT<float>& f, RefCase& c) { c.ours = {f.mean()}; }},
    {"varMean", true,
     [](ImageT<float>& f, RefCase& c) {
       float m = 0.0f;
       const float v = f.varianceAndMean(m);
       c.ours = {v, m};
     }},
    {"stdDev", true,
     [](ImageT<float>& f, RefCase& c) {
       float m = 0.0f;
       const float v = f.stdDevInRoi(m);
       c.ours = {v, m};
     }},
    {"mad", true,
     [](ImageT<float>& f, RefCase& c) {
       float m = 0.0f;
       const float v = f.meanAbsDeviationInRoi(m);
       c.ours = {v, m};
     }},
    {"contrast", false, [](ImageT<float>& f, RefCase& c) { c.ours = {f.contrastMeasure(int(c.p0), c.p1)}; }},
    {"asym", true, [](ImageT<float>& f, RefCase& c) { c.ours = {f.deviationAsymmetry()}; }},
    {"maskMean", true,
     [](ImageT<float>& f, RefCase& c) {
       ImageT<uchar> mask;
       loadMask(mask, c);
       c.ours = {f.meanInMask(mask)};
     }},
    {"bbox", true,
     [](ImageT<float>& f, RefCase& c) {
       f.boundingBoxAbove(c.p0);
       // The explicit conversions matter: an int inside a braced list of doubles would be a
       // narrowing error.
       c.ours = {double(f.roiX0()), double(f.roiY0()), double(f.roiX1()), double(f.roiY1())};
     }},
    {"normRange", true, [](ImageT<float>& f, RefCase& c) { f.normaliseRange(c.p0, c.p1), appendPixels(c.ours, f); }},
    {"normLog", false, [](ImageT<float>& f, RefCase& c) { f.normaliseLogRange(c.p0, c.p1), appendPixels(c.ours, f); }},
    {"stretch", true, [](ImageT<float>& f, RefCase& c) { f.stretchToRange(c.p0, c.p1), appendPixels(c.ours, f); }},
    {"stretchExp", false,
     [](ImageT<float>& f, RefCase& c) { f.stretchExpToRange(c.p0, c.p1), appendPixels(c.ours, f); }},
    {"divideBy", true, [](ImageT<float>& f, RefCase& c) { f.divideBy(c.p0), appendPixels(c.ours, f); }},
    {"addScalar", true, [](ImageT<float>& f, RefCase& c) { f.addScalar(c.p0), appendPixels(c.ours, f); }},
    {"multiplyScalar", true, [](ImageT<float>& f, RefCase& c) { f.multiplyScalar(c.p0), appendPixels(c.ours, f); }},
    {"clampRange", true,
     [](ImageT<float>& f, RefCase& c) { f.clampRange(c.p0, c.p1, -1.0f, 999.0f), appendPixels(c.ours, f); }},
    {"suppress", true, [](ImageT<float>& f, RefCase& c) { f.suppressBelowPercentile(c.p0), appendPixels(c.ours, f); }},
    {"equalize", true, [](ImageT<float>& f, RefCase& c) { f.equalize(), appendPixels(c.ours, f); }},
    {"subtract", true,
     [](ImageT<float>& f, RefCase& c) {
       ImageT<float> other(c.w, c.h);
       std::copy(c.second.begin(), c.second.end(), other.data());
       f.subtract(other);
       appendPixels(c.ours, f);
     }},
    {"toGrey8", true,
     [](ImageT<float>& f, RefCase& c) {
       // Here `p0` and `p1` are the destination's width and height, not numeric parameters. They
       // need not match the source, so `ours` gets as many values as the destination holds after
       // the conversion.
       ImageT<GREY8> out(int(c.p0), int(c.p1));
       f.convertTo(out);
       appendPixels(c.ours, out);
     }},
  };
  return ops;
}

// Same layout as `floatOps`. The input line carries no pixel type, so a name used in more than one
// table, such as varMean, reaches the script as the same operation.
const std::vector<std::tuple<std::string, bool, IntOp>>& intOps() {
  static const std::vector<std::tuple<std::string, bool, IntOp>> ops = {
    {"stretch255", true, [](ImageT<int>& g, RefCase& c) { g.stretchTo255(), appendPixels(c.ours, g); }},
    {"divScalar", true, [](ImageT<int>& g, RefCase& c) { g.divideByScalar(c.p0), appendPixels(c.ours, g); }},
    {"contrastInt", false, [](ImageT<int>& g, RefCase& c) { c.ours = {g.contrastMeasure(int(c.p0), c.p1)}; }},
    {"varMean", true,
     [](ImageT<int>& g, RefCase& c) {
       float m = 0.0f;
       const float v = g.varianceAndMean(m);
       c.ours = {v, m};
     }},
    {"histInt", true,
     [](ImageT<int>& g, RefCase& c) {
       HistogramT<int> counts;
       g.accumulateHistogram(&counts);
       // Gives 257 results: the 256 bin counts in order, then the total.
       for (int i = 0; i < 256; ++i) c.ours.push_back(counts.counts()[i]);
       c.ours.push_back(counts.total());
     }},
    {"intToByte", true,
     [](ImageT<int>& g, RefCase& c) {
       ImageT<uchar> out(int(c.p0), int(c.p1));
       g.convertTo(out);
       appendPixels(c.ours, out);
     }},
  };
  return ops;
}

// Same layout again for 8-bit images. Entries that both return a value and change the image put
// the returned value first.
const std::vector<std::tuple<std::string, bool, ByteOp>>& byteOps() {
  static const std::vector<std::tuple<std::string, bool, ByteOp>> ops = {
    {"meanByte", true, [](ImageT<uchar>& b, RefCase& c) { c.ours = {b.meanInRoi()}; }},
    {"sumScan", true, [](ImageT<uchar>& b, RefCase& c) { c.ours = {b.sumInRoi()}; }},
    {"varMean", true,
     [](ImageT<uchar>& b, RefCase& c) {
       float m = 0.0f;
       const float v = b.varianceAndMean(m);
       c.ours = {v, m};
     }},
    {"maskedMV", true,
     [](ImageT<uchar>& b, RefCase& c) {
       float m = 0.0f;
       ImageT<uchar> mask;
       loadMask(mask, c);
       const float v = b.maskedMeanVariance(mask, m);
       // Three results: variance, mean, then the number of masked pixels in the ROI.
       c.ours = {v, m, double(b.maskedCountInRoi(mask))};
     }},
    {"contrastByte", false, [](ImageT<uchar>& b, RefCase& c) { c.ours = {b.contrastMeasure(int(c.p0), c.p1)}; }},
    {"asym", true, [](ImageT<uchar>& b, RefCase& c) { c.ours = {b.deviationAsymmetry()}; }},
    {"centroid", true,
     [](ImageT<uchar>& b, RefCase& c) {
       float x = 0.0f, y = 0.0f;
       b.nonZeroCentroid(x, y);
       c.ours = {x, y};
     }},
    {"eqGlobal", true, [](ImageT<uchar>& b, RefCase& c) { b.equalizeGlobal(), appendPixels(c.ours, b); }},
    {"eqTiles", true, [](ImageT<uchar>& b, RefCase& c) { b.equalizeTiles(int(c.p0)), appendPixels(c.ours, b); }},
    {"eqLocal", true, [](ImageT<uchar>& b, RefCase& c) { b.equalizeLocal(int(c.p0)), appendPixels(c.ours, b); }},
    {"invert", true, [](ImageT<uchar>& b, RefCase& c) { b.invertImage(), appendPixels(c.ours, b); }},
    {"stretchLog", true,
     [](ImageT<uchar>& b, RefCase& c) {
       // This assignment replaces the whole vector, so it has to come before the pixels are
       // appended.
       c.ours = {b.stretchContrastLog(c.p0)};
       appendPixels(c.ours, b);
     }},
    {"copyOutside", true,
     [](ImageT<uchar>& b, RefCase& c) {
       ImageT<uchar> out(c.w, c.h);
       // The destination starts with known values, so pixels the operation leaves alone can be
       // compared too. `line` sends `second` for this operation, and for byte cases it holds whole
       // numbers 0..255, which fit `uchar` exactly.
       for (int i = 0; i < out.count(); ++i) out.data()[i] = uchar(c.second[std::size_t(i)]);
       b.copyOutsideRoi(out);
       appendPixels(c.ours, out);
     }},
    {"byteToInt", true,
     [](ImageT<uchar>& b, RefCase& c) {
       ImageT<int> out(int(c.p0), int(c.p1));
       b.convertTo(out);
       appendPixels(c.ours, out);
     }},
    {"byteToFloat", true,
     [](ImageT<uchar>& b, RefCase& c) {
       ImageT<float> out(int(c.p0), int(c.p1));
       b.convertTo(out);
       appendPixels(c.ours, out);
     }},
  };
  return ops;
}

// One seeded stream feeds both `make` and `chooseParameters`. Adding, removing or reordering a
// draw, or a table entry, changes all the cases generated after it.
struct Generator {
  std::mt19937 random{46};
  // Gives 0..nA-1; nA must be positive, since the remainder by zero is undefined.
  int below(int nA) { return int(random() % unsigned(nA)); }
  float uniform(float loA, float hiA) { return std::uniform_real_distribution<float>(loA, hiA)(random); }

  // Sizes 1..20, a ROI that may be inverted, clamped or inactive, pixels
  // from one of four ranges (ties, bytes, signed, wide), a sparse mask.
  RefCase make(const std::string& opA, int kindA /*0 float, 1 int, 2 byte*/) {
    RefCase c;
    c.op = opA;
    c.w = 1 + below(20);
    c.h = 1 + below(20);
    c.active = below(5) != 0;
    // The corner can fall up to two pixels before the image or just past its end: with w = 10, x0
    // is -2..11.
    c.x0 = below(c.w + 4) - 2;
    c.y0 = below(c.h + 4) - 2;
    // The far corner runs from x0 - 1 (inverted) to x0 + w. With w = 10 and x0 = 3 that is 2..13,
    // so it can also pass the right edge.
    c.x1 = c.x0 + below(c.w + 2) - 1;
    c.y1 = c.y0 + below(c.h + 2) - 1;
    // Drawn once per image, so all its pixels share a range. Float images use all four; int and
    // byte images only tell 0, which gives many equal values, from the rest.
    const int range = below(4);
    for (int i = 0; i < c.w * c.h; ++i) {
      float v = 0.0f;
      if (kindA == 2)
        v = float(range == 0 ? below(4) * 60 : below(256));
      else if (kindA == 1)
        v = float(range == 0 ? below(5) : below(2001) - 1000);
      else if (range == 0)
        v = float(below(6));
      else if (range == 1)
        v = uniform(0.0f, 255.0f);
      else if (range == 2)
        v = uniform(-50.0f, 300.0f);
      else
        v = uniform(-2.0f, 2.0f);
      c.pixels.push_back(v);
      // About a third of the mask is set, with values from 1 to 255 rather than a single marker
      // value.
      c.mask.push_back(below(3) == 0 ? uchar(1 + below(255)) : uchar(0));
      c.second.push_back(kindA == 2 ? float(below(256)) : uniform(-10.0f, 10.0f));
    }
    return c;
  }
};

// Operation parameters: kind and reference, high and low, sizes, ...
void chooseParameters(Generator& gA, RefCase& cA) {
  const std::string& op = cA.op;
  // A prefix test, so it covers contrast, contrastInt and contrastByte together.
  if (op.rfind("contrast", 0) == 0) {
    cA.p0 = float(gA.below(5));
    cA.p1 = gA.below(4) == 0 ? 0.0f : gA.uniform(1.0f, 255.0f);
  } else if (op == "normRange" || op == "normLog" || op == "stretch" || op == "stretchExp") {
    // The two limits are drawn independently, so the first may be above or below the second.
    cA.p0 = gA.uniform(-5.0f, 300.0f);
    cA.p1 = gA.uniform(-5.0f, 300.0f);
    // Logarithms need v > -1; exponentials stay finite.
    for (float& v : cA.pixels)
      if (op == "normLog")
        v = std::fabs(v);
      else if (op == "stretchExp")
        v = v / 40.0f;
  } else if (op == "divideBy" || op == "addScalar" || op == "multiplyScalar") {
    // The magnitude starts at 0.1 and the sign is chosen separately, so `divideBy` gets negative
    // divisors but not zero.
    cA.p0 = gA.uniform(0.1f, 7.0f) * (gA.below(2) == 0 ? -1.0f : 1.0f);
  } else if (op == "divScalar") {
    cA.p0 = gA.uniform(0.3f, 9.0f) * (gA.below(2) == 0 ? -1.0f : 1.0f);
  } else if (op == "clampRange") {
    cA.p0 = gA.uniform(-10.0f, 100.0f);
    // Built upwards from `p0`, so the upper limit is not below the lower one.
    cA.p1 = cA.p0 + gA.uniform(0.0f, 150.0f);
  } else if (op == "suppress") {
    cA.p0 = gA.uniform(0.0f, 1.0f);
  } else if (op == "bbox") {
    cA.p0 = gA.uniform(-5.0f, 260.0f);
  } else if (op == "eqTiles" || op == "eqLocal") {
    cA.p0 = float(1 + gA.below(9));
  } else if (op == "stretchLog") {
    cA.p0 = gA.uniform(-3.0f, 3.0f);
  } else if (op == "toGrey8" || op == "intToByte" || op == "byteToInt" || op == "byteToFloat") {
    // Half the destinations already hold the pixel count (buffer kept).
    if (gA.below(2) == 0) {
      // Height and width are swapped on purpose: a 3x5 source gets a 5x3 destination, equal in
      // pixel count but different in shape.
      cA.p0 = float(cA.h);
      cA.p1 = float(cA.w);
    } else {
      cA.p0 = float(1 + gA.below(6));
      cA.p1 = float(1 + gA.below(6));
    }
  }
}

// One case per line, split by bars: name, sizes, ROI and parameters, then pixels, mask and second
// image. A dash stands in for a mask or second image the operation does not use.
std::string line(const RefCase& cA) {
  char number[64];
  std::string text = cA.op + " " + std::to_string(cA.w) + " " + std::to_string(cA.h) + " " +
                     (cA.active ? "1 " : "0 ") + std::to_string(cA.x0) + " " + std::to_string(cA.y0) + " " +
                     std::to_string(cA.x1) + " " + std::to_string(cA.y1);
  // Nine significant digits are enough to restore any float exactly, so the script works on the
  // same inputs as the C++ code.
  std::snprintf(number, sizeof number, " %.9g %.9g |", double(cA.p0), double(cA.p1));
  text += number;
  for (float v : cA.pixels) {
    std::snprintf(number, sizeof number, " %.9g", double(v));
    text += number;
  }
  text += " |";
  // An operation that reads the mask must be named here, or the script gets only the dash. The
  // same goes for `second` below.
  const bool masked = cA.op == "maskMean" || cA.op == "maskedMV";
  if (!masked) text += " -";
  for (std::size_t i = 0; masked && i < cA.mask.size(); ++i) text += " " + std::to_string(cA.mask[i]);
  text += " |";
  const bool second = cA.op == "subtract" || cA.op == "copyOutside";
  if (!second) text += " -";
  for (std::size_t i = 0; second && i < cA.second.size(); ++i) {
    std::snprintf(number, sizeof number, " %.9g", double(cA.second[i]));
    text += number;
  }
  return text + "\n";
}

TEST(ImageOpsReference, AgreesWithNumpy) {
  SKIP_WITHOUT_NUMPY();
  Generator generator;
  std::vector<RefCase> cases;
  std::vector<bool> exact;
  std::string input;
  constexpr int perOpC = 30;
  // `imageTag` only carries a type; its value is unused.
  auto run = [&](const std::string& opA, bool exactA, int kindA, auto&& applyA, auto imageTag) {
    for (int n = 0; n < perOpC; ++n) {
      RefCase c = generator.make(opA, kindA);
      chooseParameters(generator, c);
      ImageT<decltype(imageTag)> image;
      // Must follow `chooseParameters`, which rewrites the pixels for normLog and stretchExp.
      load(image, c);
      testing::internal::CaptureStderr();  // out-of-bin messages
      applyA(image, c);
      testing::internal::GetCapturedStderr();
      // The line is built before the case is moved away, and `cases` and `exact` grow together so
      // that one index serves both.
      input += line(c);
      cases.push_back(std::move(c));
      exact.push_back(exactA);
    }
  };
  // The told conversions first: low eight bits of -1, 255, 256, 511 and
  // 300.7, and 8-bit to int into an int image of the same count.
  auto told = [&](const std::string& opA, int wA, int hA, std::vector<float> pixelsA, float p0A, float p1A,
                  auto&& opsA, auto imageTag) {
    // `active` stays false, while the corners are set to the full image, with x1 and y1 as the
    // last column and row.
    RefCase c;
    c.op = opA;
    c.w = wA;
    c.h = hA;
    c.x1 = wA - 1;
    c.y1 = hA - 1;
    c.pixels = std::move(pixelsA);
    c.p0 = p0A;
    c.p1 = p1A;
    ImageT<decltype(imageTag)> image;
    load(image, c);
    // The table's own exactness flag is ignored here: told cases are always compared exactly. A
    // name not in the table would leave `ours` empty.
    for (const auto& [op, isExact, apply] : opsA)
      if (op == opA) apply(image, c);
    input += line(c);
    cases.push_back(std::move(c));
    exact.push_back(true);
  };
  // The low eight bits of these four values are 255, 255, 0 and 255.
  told("intToByte", 4, 1, {-1, 255, 256, 511}, 4, 1, intOps(), int{});
  told("toGrey8", 4, 1, {300.7f, -1.5f, 256.7f, -0.5f}, 1, 4, floatOps(), float{});
  std::vector<float> ramp(200);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i % 256);
  // A 20x10 source into a 10x20 destination: both hold 200 pixels.
  told("byteToInt", 20, 10, ramp, 10, 20, byteOps(), uchar{});
  for (const auto& [op, isExact, apply] : floatOps()) run(op, isExact, 0, apply, float{});
  for (const auto& [op, isExact, apply] : intOps()) run(op, isExact, 1, apply, int{});
  for (const auto& [op, isExact, apply] : byteOps()) run(op, isExact, 2, apply, uchar{});

  // All cases go through a single script run. The reply is one flat list: for each case, in input
  // order, a count followed by that many values.
  const std::vector<double> reference = toolkit_testing::runPythonScript(IMGTK_REFERENCE_SCRIPT, input);
  std::size_t at = 0;
  int failures = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    ASSERT_LT(at, reference.size()) << "reference ended early at " << describe(cases[i]);
    const std::size_t n = std::size_t(reference[at++]);
    // A wrong count would shift the reading position for all later cases, so the test stops here
    // instead of reporting misleading differences.
    ASSERT_EQ(n, cases[i].ours.size()) << describe(cases[i]);
    for (std::size_t k = 0; k < n; ++k, ++at) {
      const double ours = cases[i].ours[k], theirs = reference[at];
      // Plain equality comes first so that equal infinities pass, since their difference is NaN.
      // Two NaNs also count as equal. The tolerance is relative above magnitude 1 and absolute
      // below it: 2e-4 for a reference of 200, 1e-6 for 0.01.
      const bool same = ours == theirs || (std::isnan(ours) && std::isnan(theirs)) ||
                        (!exact[i] && std::fabs(ours - theirs) <= 1e-6 * std::max(1.0, std::fabs(theirs)));
      // The counter moves only on a mismatch, and reporting stops after ten; by then the test has
      // already failed.
      if (!same && failures++ < 10)
        ADD_FAILURE() << describe(cases[i]) << " result " << k << ": ours " << ours << ", numpy " << theirs;
    }
  }
  // Catches a script that printed more than the cases account for.
  EXPECT_EQ(at, reference.size());
}

}  // namespace
