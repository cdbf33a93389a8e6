// Kernel correlation and the Gaussian derivative pairs: the told cases, and
// scipy.ndimage (filter_reference.py) on seeded random images and ROIs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <cstdlib>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ToolkitTestSupport.h"
#include "imaging-toolkit/GaussianFilters.h"
#include "imaging-toolkit/GreyMorphology.h"
#include "imaging-toolkit/ImageT.h"

namespace {

using namespace Nuvx;
using toolkit_testing::load;

// A kernel image of a columns and b rows holding the values row by row.
struct KernelOf : ImageT<float> {
  // The list must hold exactly aA * bA values, because the copy is bounded by the list and not by
  // the image.
  KernelOf(int aA, int bA, std::initializer_list<float> valuesA) : ImageT<float>(aA, bA) {
    std::copy(valuesA.begin(), valuesA.end(), data());
  }
};

// Inclusive bounding box of the non-zero pixels (x0, y0, x1, y1).
std::array<int, 4> nonZeroBox(const ImageT<float>& imageA) {
  // The box starts inside out, so an image of zeros returns (width, height, -1, -1). Tests use
  // box[2] == -1 to show that nothing was written.
  std::array<int, 4> box{imageA.width(), imageA.height(), -1, -1};
  for (int y = 0; y < imageA.height(); ++y)
    for (int x = 0; x < imageA.width(); ++x)
      if (*imageA.pixelAddress(x, y) != 0.0f) {
        box[0] = std::min(box[0], x);
        box[1] = std::min(box[1], y);
        box[2] = std::max(box[2], x);
        box[3] = std::max(box[3], y);
      }
  return box;
}

TEST(KernelFilters, GaussianLines) {
  ImageT<float> line(3, 1);
  // The taps are -x * exp(-x^2 / (2 sigma^2)) for x = -1, 0, 1: positive on the left and negative
  // on the right. This sign carries over to the gradients further down.
  line.makeGaussianDerivativeLine(1.0f);
  EXPECT_FLOAT_EQ(line.data()[0], std::exp(-0.5f));
  EXPECT_FLOAT_EQ(line.data()[1], 0.0f);
  EXPECT_FLOAT_EQ(line.data()[2], -std::exp(-0.5f));
  ImageT<float> column(1, 4);
  // Four taps lie at -1.5, -0.5, 0.5 and 1.5, with no tap at 0. Opposite taps cancel, so the sum
  // stays 0 for an even length too.
  column.makeGaussianDerivativeLine(0.7f);
  EXPECT_NEAR(column.data()[0] + column.data()[1] + column.data()[2] + column.data()[3], 0.0f, 1e-6f);
  column.makeGaussianLine(2.0f);
  // The smoothing line is not normalised. The first tap is at -1.5, so its exponent is -1.5^2 / (2
  // * 2^2) = -2.25 / 8.
  EXPECT_FLOAT_EQ(column.data()[0], std::exp(-2.25f / 8.0f));
  EXPECT_FLOAT_EQ(column.data()[1], std::exp(-0.25f / 8.0f));
  ImageT<float> square(2, 2, 7.0f);
  square.makeGaussianLine(1.0f);
  EXPECT_EQ(square.data()[3], 7.0f) << "other shapes are left untouched";
  // The two line functions treat a square differently: the smoothing one returns without a change,
  // the derivative one throws the int -5.
  EXPECT_EQ(toolkit_testing::capture([&] { square.makeGaussianDerivativeLine(1.0f); }).thrown, "int -5");
}

TEST(KernelFilters, CorrelationWritesWhereTheKernelFits) {
  ImageT<uchar> source(10, 8, uchar(1));
  const KernelOf ones(3, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1});
  ImageT<float> out;
  source.correlate(ones, out);
  // A 3 x 3 window fits around columns 1 to 8 and rows 1 to 6 of the 10 x 8 image. The border is
  // left at 0, which is what makes the box a record of the written pixels.
  EXPECT_EQ(nonZeroBox(out), (std::array<int, 4>{1, 1, 8, 6}));
  EXPECT_EQ(*out.pixelAddress(4, 4), 9.0f);
  EXPECT_TRUE(out.roiIsWhole());

  // Each output pixel inside the ROI gets a result, and the output takes over the ROI. The old
  // full-size result in the reused image must be cleared, or the box would still show it.
  source.setRoi(2, 2, 5, 5);
  source.correlate(ones, out);
  EXPECT_EQ(nonZeroBox(out), (std::array<int, 4>{2, 2, 5, 5}));
  EXPECT_TRUE(out.roiActive());
  EXPECT_EQ(out.roiX1(), 5);
  source.setRoi(0, 3, 9, 7);
  source.correlate(ones, out);
  EXPECT_EQ(nonZeroBox(out), (std::array<int, 4>{1, 3, 8, 6})) << "stops one pixel inside the edge";

  // Not mirrored: a kernel (0, 0, 1) reads the right-hand neighbour.
  ImageT<float> ramp(5, 1);
  for (int x = 0; x < 5; ++x) ramp.data()[x] = float(x * x);
  // Pixel 2 reads pixel 3 and gives 3 * 3 = 9; a mirrored kernel would read pixel 1 and give 1.
  ramp.correlate(KernelOf(3, 1, {0, 0, 1}), out);
  EXPECT_EQ(out.data()[2], 9.0f);

  // Too large for the size-checked form: sized, nothing written.
  ImageT<float> small(2, 2, 3.0f), sized;
  small.correlateValid(ones, sized);
  EXPECT_EQ(sized.width(), 2);
  EXPECT_EQ(nonZeroBox(sized)[2], -1);
  // Empty or oversized kernels in the unchecked form write nothing either.
  small.correlate(ImageT<float>(), out);
  EXPECT_EQ(nonZeroBox(out)[2], -1);
  small.correlate(ones, out);
  EXPECT_EQ(nonZeroBox(out)[2], -1);
}

// The mixed derivative against a direct two-dimensional sum of the kernel
// product, and zero on a plane.
TEST(KernelFilters, MixedDerivative) {
  std::mt19937 random(7);
  ImageT<uchar> noise(23, 19), plane(23, 19);
  for (int y = 0; y < 19; ++y)
    for (int x = 0; x < 23; ++x) {
      *noise.pixelAddress(x, y) = uchar(random() & 255);
      *plane.pixelAddress(x, y) = uchar(2 * x + 3 * y + 10);
    }
  for (float sigma : {0.1f, 1.0f, 2.0f}) {
    // This repeats the library's half width. The floor of 0.203 gives int(0.5002 + 0.5) = 1, so
    // even the smallest kernel has three taps; sigma 1 gives h = 2 and sigma 2 gives h = 5. If the
    // library's constants change, this line has to follow.
    const int h = int(std::max(sigma, 0.203f) * 2.464f + 0.5f), n = 2 * h + 1;
    ImageT<float> line(n, 1);
    line.makeGaussianDerivativeLine(std::max(sigma, 0.203f));
    noise.setRoi(2, 3, 20, 15);
    ImageT<float> out;
    gaussianMixedDerivative(noise, sigma, out);
    EXPECT_EQ(noise.roiX0(), 2);  // the source ROI comes back
    EXPECT_EQ(noise.roiY1(), 15);
    // The output ROI is the source ROI cut to where the kernel fits. For sigma 2, h = 5 moves the
    // left edge from 2 to 5 and the bottom edge from 15 to 18 - 5 = 13.
    EXPECT_EQ(out.roiX0(), std::max(2, h));
    EXPECT_EQ(out.roiY1(), std::min(15, 18 - h));
    for (int y = out.roiY0(); y <= out.roiY1(); ++y)
      for (int x = out.roiX0(); x <= out.roiX1(); ++x) {
        // One derivative line serves both directions, so the kernel product line[i] * line[j]
        // summed over n x n pixels must equal the library's result.
        double expected = 0.0;
        for (int j = 0; j < n; ++j)
          for (int i = 0; i < n; ++i)
            expected += double(line.data()[i]) * line.data()[j] * *noise.pixelAddress(x + i - h, y + j - h);
        // The tolerance grows with the expected value and keeps an absolute part of 1e-3, as the
        // sum can come out close to zero.
        EXPECT_NEAR(*out.pixelAddress(x, y), expected, 1e-3 * (1.0 + std::abs(expected))) << sigma << " " << x << "," << y;
      }
    // The plane's largest value is 2 * 22 + 3 * 18 + 10 = 108, so no pixel wraps in a byte and the
    // surface really is flat.
    plane.resetRoi();
    gaussianMixedDerivative(plane, sigma, out);
    for (int y = out.roiY0(); y <= out.roiY1(); ++y)
      for (int x = out.roiX0(); x <= out.roiX1(); ++x) EXPECT_NEAR(*out.pixelAddress(x, y), 0.0f, 1e-3f) << sigma;
  }
  // A sigma that is not a number is raised to the floor like a small one.
  ImageT<float> fromNaN, fromSmall;
  noise.resetRoi();
  gaussianMixedDerivative(noise, std::nanf(""), fromNaN);
  gaussianMixedDerivative(noise, 0.0f, fromSmall);
  EXPECT_EQ(std::vector<float>(fromNaN.data(), fromNaN.data() + 23 * 19),
            std::vector<float>(fromSmall.data(), fromSmall.data() + 23 * 19));
}

TEST(KernelFilters, GradientPairSigns) {
  ImageT<uchar> flat(9, 9, uchar(80)), rampRight(9, 9), rampDown(9, 9);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) {
      *rampRight.pixelAddress(x, y) = uchar(10 * x);
      *rampDown.pixelAddress(x, y) = uchar(10 * y);
    }
  ImageT<float> gx, gy;
  gaussianGradientPair(flat, 1.0f, gx, gy);
  EXPECT_EQ(*gx.pixelAddress(4, 4), 0.0f);
  EXPECT_EQ(*gy.pixelAddress(4, 4), 0.0f);
  gaussianGradientPair(rampRight, 1.0f, gx, gy);
  // The derivative taps are positive on the left and the kernel is not mirrored, so brightness
  // rising to the right gives a negative gx. Code that uses these gradients has to expect the
  // inverted sign.
  EXPECT_LT(*gx.pixelAddress(4, 4), 0.0f);
  EXPECT_EQ(*gy.pixelAddress(4, 4), 0.0f);
  gaussianGradientPair(rampDown, 0.1f, gx, gy);  // 0.25, two taps, h = 1
  EXPECT_LT(*gy.pixelAddress(4, 4), 0.0f);
  // Smoothed along x over columns 1..8, then narrowed by h on both sides.
  EXPECT_EQ(nonZeroBox(gy), (std::array<int, 4>{1, 1, 7, 8}));

  // The source ROI comes back; the outputs take the narrowed ROI.
  rampDown.setRoi(3, 2, 6, 7);
  gaussianGradientPair(rampDown, 1.0f, gx, gy);
  EXPECT_EQ(rampDown.roiX0(), 3);
  EXPECT_EQ(rampDown.roiY1(), 7);
  EXPECT_TRUE(rampDown.roiActive());
  EXPECT_EQ(gy.roiX0(), 3);
  EXPECT_EQ(gy.roiY1(), 7);
}

// Random sizes (0..12), kernels and elements of 0..31 sides (often beyond the image) and
// ROIs (inverted, outside the image): under the sanitizers nothing is read
// or written outside a buffer. IMGTK_FILTER_CALLS sets the count.
TEST(KernelFilters, RandomKernelsAndRoisStayInside) {
  const char* text = std::getenv("IMGTK_FILTER_CALLS");
  const int calls = text != nullptr ? std::atoi(text) : 2000;
  std::mt19937 random(47);
  auto pick = [&](int loA, int hiA) { return std::uniform_int_distribution<int>(loA, hiA)(random); };
  ImageT<uchar> bytes;
  ImageT<float> floats, kernel, second, out, other;
  ImageT<int> ints;
  for (int call = 0; call < calls; ++call) {
    const int w = pick(0, 12), h = pick(0, 12);
    bytes.create(w, h, uchar(pick(0, 255)));
    floats.create(w, h, float(pick(-9, 9)));
    ints.create(w, h, pick(-9, 9));
    const int x0 = pick(-3, 14), y0 = pick(-3, 14), x1 = pick(-3, 14), y1 = pick(-3, 14);
    // The corners are stored as drawn, from -3 to 14 on images of at most 12 pixels a side, so the
    // filters have to do the clipping. All three images share one ROI, whichever of them the round
    // uses.
    bytes.setRoiCornersUnclamped(x0, y0, x1, y1);
    floats.setRoiCornersUnclamped(x0, y0, x1, y1);
    ints.setRoiCornersUnclamped(x0, y0, x1, y1);
    const bool active = pick(0, 3) != 0;
    bytes.setRoiActive(active);
    floats.setRoiActive(active);
    ints.setRoiActive(active);
    kernel.create(pick(0, 31), pick(0, 31), 1.0f);
    second.create(pick(0, 31), pick(0, 31), 0.5f);
    // In about half of the rounds the output keeps the size and ROI of an earlier call, so a
    // function must not rely on a fresh output image.
    if (pick(0, 1) != 0) out.create(pick(0, 12), pick(0, 12));
    switch (pick(0, 8)) {
      case 8:
        gaussianMixedDerivative(bytes, float(pick(0, 40)) / 10.0f, out);
        break;
      case 6:
        morphErodeDilate(kernel, out, floats, pick(0, 1) ? "erode" : "dilate", pick(-1, 3));
        break;
      case 7: {
        ImageT<int> element(kernel.width(), kernel.height(), pick(-5, 5));
        // The name "close" is neither erosion nor dilation and takes the branch for other methods;
        // counts of 0 and -1 are drawn as well.
        morphErodeDilateInt(element, out, ints, pick(0, 1) ? "dilate" : "close", pick(-1, 3));
        break;
      }
      case 0:
        // The unchecked form only gets kernels that fit the image.
        if (kernel.width() <= w && kernel.height() <= h) bytes.correlate(kernel, out);
        break;
      case 1:
        floats.correlateValid(kernel, out);
        break;
      case 2:
        ints.correlateValid(kernel, out);
        break;
      case 3:
        ints.filterSeparable(kernel, second, out);
        break;
      case 4:
        gaussianGradientPair(bytes, float(pick(0, 40)) / 10.0f, out, other);
        break;
      default:
        gaussianSecondDerivativePair(bytes, float(pick(0, 40)) / 10.0f, out, other, pick(0, 3));
        break;
    }
    // Some filters change the source ROI while they work, so it has to be restored even when it
    // was inverted or outside the image.
    ASSERT_EQ(bytes.roiX0(), x0) << "the source ROI comes back";
    ASSERT_EQ(bytes.roiActive(), active);
  }
}

// ---- scipy.ndimage

struct FilterCase {
  // One case holds the input sent to the script and, in ours, the toolkit's result images, which
  // are not sent. a and b are the kernel's columns and rows. The morphology tests use sigma to
  // carry the number of iterations.
  std::string op;
  int w = 0, h = 0;
  bool active = false;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float sigma = 1.0f;
  int a = 0, b = 0;
  std::vector<float> kernel, pixels;
  std::vector<std::vector<float>> ours;
  // The script gets one text line per case: the numbers of the header, a bar, the kernel, a bar,
  // the pixels. Nine digits are enough to restore each float exactly.
  std::string line() const {
    std::ostringstream text;
    text.precision(9);
    text << op << " " << w << " " << h << " " << active << " " << x0 << " " << y0 << " " << x1 << " " << y1 << " "
         << sigma << " " << a << " " << b << " |";
    for (float k : kernel) text << " " << k;
    text << " |";
    for (float p : pixels) text << " " << p;
    return text.str();
  }
};


// The whole buffer is taken, not just the ROI, so pixels that must stay untouched are compared
// too.
std::vector<float> pixelsOf(const ImageT<float>& imageA) { return {imageA.data(), imageA.data() + imageA.count()}; }

// A size of 1..maxSide each way and a ROI that may be inactive, inverted or
// reach outside the image.
template <class Pick>
FilterCase randomGeometry(Pick& pickA, int maxSideA) {
  FilterCase c;
  c.w = pickA(1, maxSideA);
  c.h = pickA(1, maxSideA);
  c.active = pickA(0, 3) != 0;
  // For a width of 10, x0 lies in -2 .. 10 and x1 in x0 - 1 .. 12. The ROI may thus start past the
  // last column, end past it, or be empty because x1 = x0 - 1.
  c.x0 = pickA(-2, c.w);
  c.y0 = pickA(-2, c.h);
  c.x1 = pickA(c.x0 - 1, c.w + 2);
  c.y1 = pickA(c.y0 - 1, c.h + 2);
  return c;
}

// Runs the cases through filter_reference.py; every result pixel must lie
// within tolerance x (largest |reference| of that image) where the script
// asks for a comparison. Returns the number of pixels compared.
int compareWithReference(const std::vector<FilterCase>& casesA, double toleranceA) {
  std::string input;
  for (const FilterCase& c : casesA) input += c.line() + "\n";
  // For each result image the script answers with n reference values followed by n flags. A flag
  // of 0 leaves that pixel out of the comparison.
  const std::vector<double> numbers = toolkit_testing::runPythonScript(IMGTK_FILTER_SCRIPT, input);
  std::size_t at = 0;
  int compared = 0;
  for (const FilterCase& c : casesA)
    for (const std::vector<float>& ours : c.ours) {
      const std::size_t n = std::size_t(c.w * c.h);
      // A short reply ends the comparison here, before anything is read past its end.
      if (at + 2 * n > numbers.size()) {
        ADD_FAILURE() << "reference output ends early at " << c.line().substr(0, 80);
        return compared;
      }
      // The scale is the largest reference value of this image, flagged or not. It is taken as at
      // least 1e-3, so an image of zeros still has a tolerance of 1e-5 * 1e-3 = 1e-8.
      double scale = 0.0;
      for (std::size_t i = 0; i < n; ++i) scale = std::max(scale, std::abs(numbers[at + i]));
      for (std::size_t i = 0; i < n; ++i)
        if (numbers[at + n + i] != 0.0) {
          // The reference prints 9 digits: it reads back as the float it was.
          const double reference = toleranceA == 0.0 ? double(float(numbers[at + i])) : numbers[at + i];
          if (std::abs(ours[i] - reference) > toleranceA * std::max(scale, 1e-3)) {
            ADD_FAILURE() << c.line().substr(0, 80) << " pixel " << i << ": " << ours[i] << " vs " << numbers[at + i];
            return compared;
          }
          ++compared;
        }
      // The step covers values and flags. The order of the images in ours must therefore match the
      // order in which the script prints them.
      at += 2 * n;
    }
  EXPECT_EQ(at, numbers.size());
  return compared;
}

TEST(FilterReference, AgreesWithScipy) {
  SKIP_WITHOUT_NUMPY();
  std::mt19937 random(4711);
  auto uniform = [&](int loA, int hiA) { return std::uniform_int_distribution<int>(loA, hiA)(random); };
  std::vector<FilterCase> cases;
  const char* ops[] = {"corrByte", "corrFloat", "validFloat", "validInt", "grad", "second", "sep"};
  for (int round = 0; round < 40; ++round)
    for (const std::string op : ops) {
      FilterCase c = randomGeometry(uniform, 24);
      c.sigma = std::uniform_real_distribution<float>(0.05f, 3.0f)(random);
      // Byte images need whole values from 0 to 255. Every third round uses such values for the
      // float image as well.
      const bool bytes = op == "corrByte" || op == "grad" || op == "second" || round % 3 == 0;
      for (int i = 0; i < c.w * c.h; ++i)
        c.pixels.push_back(bytes ? float(uniform(0, 255))
                                 : std::uniform_real_distribution<float>(-1000.0f, 1000.0f)(random));
      // Integers up to 100000 are exact in a float, which holds whole numbers up to 2^24, so the
      // case can store them as float pixels.
      if (op == "validInt")
        for (float& p : c.pixels) p = float(uniform(-100000, 100000));
      if (op.rfind("corr", 0) == 0 || op.rfind("valid", 0) == 0) {
        c.a = uniform(1, 9);
        c.b = uniform(1, 9);
        for (int i = 0; i < c.a * c.b; ++i) c.kernel.push_back(std::uniform_real_distribution<float>(-2.0f, 2.0f)(random));
      } else if (op == "sep") {
        // A separable case packs two lines of equal length into one kernel: the first a values are
        // the row, the next a values the column. The pixels drawn above are replaced by whole
        // numbers because the source image is an int image.
        c.a = c.b = uniform(1, 7);
        for (int i = 0; i < 2 * c.a; ++i) c.kernel.push_back(std::uniform_real_distribution<float>(-2.0f, 2.0f)(random));
        for (float& p : c.pixels) p = float(uniform(-100000, 100000));
      }
      c.op = op;
      if (op == "corrByte" || op == "corrFloat") {
        ImageT<float> kernel(c.a, c.b), out;
        std::copy(c.kernel.begin(), c.kernel.end(), kernel.data());
        if (op == "corrByte") {
          ImageT<uchar> source;
          load(source, c);
          source.correlate(kernel, out);
        } else {
          ImageT<float> source;
          load(source, c);
          source.correlate(kernel, out);
        }
        c.ours = {pixelsOf(out)};
        // The script knows one correlation for both element types, so the name is reduced to
        // "corr" after it has picked the toolkit call; the same is done for "valid".
        c.op = "corr";
      } else if (op == "validFloat" || op == "validInt") {
        ImageT<float> kernel(c.a, c.b), out;
        std::copy(c.kernel.begin(), c.kernel.end(), kernel.data());
        if (op == "validFloat") {
          ImageT<float> source;
          load(source, c);
          source.correlateValid(kernel, out);
        } else {
          ImageT<int> source;
          load(source, c);
          source.correlateValid(kernel, out);
        }
        c.ours = {pixelsOf(out)};
        c.op = "valid";
      } else if (op == "sep") {
        ImageT<float> first(c.a, 1), second(1, c.a), out;
        std::copy(c.kernel.begin(), c.kernel.begin() + c.a, first.data());
        std::copy(c.kernel.begin() + c.a, c.kernel.end(), second.data());
        ImageT<int> source;
        load(source, c);
        source.filterSeparable(first, second, out);
        c.ours = {pixelsOf(out)};
      } else {
        ImageT<uchar> source;
        load(source, c);
        ImageT<float> gx, gy;
        if (op == "grad")
          gaussianGradientPair(source, c.sigma, gx, gy);
        else
          gaussianSecondDerivativePair(source, c.sigma, gx, gy, 3);
        // Two images make two reply blocks, the x result first.
        c.ours = {pixelsOf(gx), pixelsOf(gy)};
      }
      cases.push_back(std::move(c));
    }
  // The count keeps the test from passing when the flags leave nearly nothing to compare.
  EXPECT_GT(compareWithReference(cases, 1e-5), 20000);
}

// Grey erosion and dilation (float and int, elements 1..7 x 1..7, also
// larger than the image, 0..3 iterations, ROIs) against grey_erosion:
// exact, the input as left behind included.
TEST(GreyMorphology, AgreesWithScipy) {
  SKIP_WITHOUT_NUMPY();
  std::mt19937 random(206);
  auto pick = [&](int loA, int hiA) { return std::uniform_int_distribution<int>(loA, hiA)(random); };
  std::vector<FilterCase> cases;
  const char* ops[] = {"erodeF", "dilateF", "otherF", "erodeI", "dilateI"};
  for (int round = 0; round < 40; ++round)
    for (const std::string op : ops) {
      FilterCase c = randomGeometry(pick, 20);
      c.op = op;
      c.sigma = float(pick(-1, 3));
      c.a = pick(1, 7);
      c.b = pick(1, 7);
      const bool ints = op.back() == 'I';
      // Every fourth round uses a flat element of zeros, which turns the operation into a plain
      // minimum or maximum over the window.
      const bool flat = round % 4 == 0;
      for (int i = 0; i < c.a * c.b; ++i)
        c.kernel.push_back(flat ? 0.0f : ints ? float(pick(-20, 20)) : std::uniform_real_distribution<float>(-20, 20)(random));
      for (int i = 0; i < c.w * c.h; ++i)
        c.pixels.push_back(ints ? float(pick(-1000, 1000)) : std::uniform_real_distribution<float>(-500, 500)(random));
      // The "otherF" cases pass "opening", a name that is neither of the two operations, so the
      // branch for other methods is compared with the reference as well.
      const std::string method = op.rfind("erode", 0) == 0 ? "erode" : op.rfind("dilate", 0) == 0 ? "dilate" : "opening";
      ImageT<float> out;
      int returned = 0;
      if (ints) {
        ImageT<int> element(c.a, c.b), in;
        for (int i = 0; i < c.a * c.b; ++i) element.data()[i] = int(c.kernel[std::size_t(i)]);
        load(in, c);
        returned = morphErodeDilateInt(element, out, in, method, int(c.sigma));
        // The call also changes its input image, so that image is stored as a second result and
        // compared like the output.
        c.ours = {pixelsOf(out), std::vector<float>(in.data(), in.end())};
      } else {
        ImageT<float> element(c.a, c.b), in;
        std::copy(c.kernel.begin(), c.kernel.end(), element.data());
        load(in, c);
        returned = morphErodeDilate(element, out, in, method, int(c.sigma));
        c.ours = {pixelsOf(out), pixelsOf(in)};
      }
      // The return value is the number of iterations, with a negative count taken as 0.
      EXPECT_EQ(returned, std::max(int(c.sigma), 0));
      EXPECT_EQ(out.roiX0(), c.x0);
      cases.push_back(std::move(c));
    }
  EXPECT_GT(compareWithReference(cases, 0.0), 40000);
}

TEST(GreyMorphology, ToldCases) {
  ImageT<float> in(6, 5), out, element(1, 1, 0.0f);
  for (int i = 0; i < 30; ++i) in.data()[i] = float((i * 7) % 11);
  in.setRoi(1, 1, 4, 3);
  ImageT<float> copy(6, 5);
  std::copy(in.data(), in.end(), copy.data());
  // A single element of height 0 makes erosion the identity. The output therefore shows the ROI
  // alone: copied values inside, zeros outside.
  EXPECT_EQ(morphErodeDilate(element, out, in, "erode", 1), 1);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(*out.pixelAddress(x, y), in.isInsideRoi(x, y) ? *copy.pixelAddress(x, y) : 0.0f) << x << "," << y;
  // Flat 3 x 3 erosion on the whole image: the interior is the 3 x 3
  // minimum, the outer ring repeats the nearest computed pixel.
  ImageT<float> flat(3, 3, 0.0f);
  in.resetRoi();
  // The call above may have changed the input, so its pixels are restored from the copy before the
  // next one.
  std::copy(copy.data(), copy.end(), in.data());
  morphErodeDilate(flat, out, in, "erode", 1);
  // The minimum is taken from the copy because the input is overwritten by the result.
  auto min3 = [&](int xA, int yA) {
    float m = 1e9f;
    for (int j = -1; j <= 1; ++j)
      for (int i = -1; i <= 1; ++i) m = std::min(m, *copy.pixelAddress(xA + i, yA + j));
    return m;
  };
  EXPECT_EQ(*out.pixelAddress(2, 2), min3(2, 2));
  // The corner (0, 0) has no full window and repeats its nearest computed neighbour (1, 1); (5, 4)
  // repeats (4, 3) in the same way.
  EXPECT_EQ(*out.pixelAddress(0, 0), min3(1, 1));
  EXPECT_EQ(*out.pixelAddress(5, 4), min3(4, 3));
  EXPECT_EQ(*in.pixelAddress(5, 4), min3(4, 3)) << "the input holds the result";
  EXPECT_EQ(morphErodeDilate(flat, out, in, "erode", 0), 0);
  EXPECT_EQ(morphErodeDilate(flat, out, in, "erode", -2), 0);
  // An element larger than the image leaves the values.
  ImageT<float> big(9, 9, 0.0f);
  std::copy(copy.data(), copy.end(), in.data());
  morphErodeDilate(big, out, in, "dilate", 2);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(out.data()[i], copy.data()[i]);
}

// Grey-level gsmorph (float and int; named and random elements, also larger
// than the image; openings and closings; -1..2 iterations) against
// grey_erosion, pass by pass: exact.
TEST(GreyMorphology, NamedMethodsAgreeWithScipy) {
  SKIP_WITHOUT_NUMPY();
  std::mt19937 random(123);
  auto pick = [&](int loA, int hiA) { return std::uniform_int_distribution<int>(loA, hiA)(random); };
  auto uniform = [&](float loA, float hiA) { return std::uniform_real_distribution<float>(loA, hiA)(random); };
  const char* methods[] = {"erode", "dilate", "open", "close", "median"};
  const char* shapes[] = {"flat", "sphere", "poweroid", "square", "ball", "line"};
  std::vector<FilterCase> cases;
  int messages = 0;
  for (int round = 0; round < 16; ++round)
    for (const std::string method : methods)
      for (const bool ints : {false, true}) {
        FilterCase c = randomGeometry(pick, 16);
        c.op = "grey_" + method + (ints ? "_I" : "_F");
        c.sigma = float(pick(-1, 2));
        const std::string shape = shapes[pick(0, 5)];
        const float radius = uniform(-3.0f, 3.0f), alpha = uniform(1.5f, 9.0f);
        for (int i = 0; i < c.w * c.h; ++i) c.pixels.push_back(ints ? float(pick(-100, 100)) : uniform(-50, 50));
        // The kernel and its size are recorded from the finished element before gsmorph runs.
        // gsmorph works in place, so the image itself is the result.
        auto runOn = [&](auto& elementA, auto& imageA) {
          c.a = elementA.width(), c.b = elementA.height();
          c.kernel.assign(elementA.data(), elementA.end());
          load(imageA, c);
          gsmorph(imageA, elementA, method, int(c.sigma));
          c.ours = {std::vector<float>(imageA.data(), imageA.end())};
        };
        ImageT<int> intElement, intImage;
        ImageT<float> floatElement, floatImage;
        const auto run = toolkit_testing::capture([&] {
          if (ints) {
            circ(intElement, radius, shape, alpha);
            runOn(intElement, intImage);
          } else {
            get_gsstruct(floatElement, radius, shape, alpha);
            runOn(floatElement, floatImage);
          }
        });
        // This counts runs that printed a message. "median" is not a known method, and the check
        // below makes sure that this path was really taken.
        messages += !run.err.empty();
        cases.push_back(std::move(c));
      }
  EXPECT_GT(messages, 5);
  EXPECT_GT(compareWithReference(cases, 0.0), 8000);
}

TEST(GreyMorphology, NamedElementsAndPasses) {
  ImageT<float> element;
  get_gsstruct(element, 2.0f, "flat", 2.0f);
  ASSERT_EQ(element.width(), 5);
  // Height 0 marks a member of a flat element and -2147483648 a pixel outside it. With radius 2
  // the 5 x 5 square loses its four corners, which leaves 21 members.
  EXPECT_EQ(std::count(element.data(), element.end(), 0.0f), 21);
  EXPECT_EQ(*element.pixelAddress(4, 0), -2147483648.0f);
  ImageT<float> mirrored;
  get_gsstruct(mirrored, -2.0f, "sphere", 2.0f);
  get_gsstruct(element, 2.0f, "sphere", 2.0f);
  // The sign of the radius has no effect on the element.
  EXPECT_TRUE(std::equal(element.data(), element.end(), mirrored.data()));
  EXPECT_EQ(*element.pixelAddress(2, 2), 0.0f);
  // The heights are shifted so that the centre is 0. Two pixels away the sphere is 2 * sqrt(1 - 4
  // / 2.3^2) = 0.99 high, and less the centre's 2 that is -1.01.
  EXPECT_LT(*element.pixelAddress(2, 0), -1.0f);
  get_gsstruct(element, 1.5f, "flat", 0.0f);
  EXPECT_EQ(element.width(), 4);
  EXPECT_EQ(std::count(element.data(), element.end(), 0.0f), 12) << "centred between pixels";
  auto err = toolkit_testing::capture([&] { get_gsstruct(element, 2.0f, "poweroid", 0.5f); }).err;
  EXPECT_EQ(err, "[get_gsstruct]: alpha should be greater than 1 \n");
  // After the message the element is still built, with alpha taken as 2: one pixel from the centre
  // the height is -(1 / 2.3)^2 * 2 = -0.38.
  EXPECT_FLOAT_EQ(*element.pixelAddress(2, 1), -std::pow(1.0f / 2.3f, 2.0f) * 2.0f);
  err = toolkit_testing::capture([&] { get_gsstruct(element, 1.0f, "line", 0.0f); }).err;
  EXPECT_EQ(err, "");
  // A "line" gives an element without members and prints nothing, while an unknown shape gives the
  // same empty element together with a message.
  EXPECT_EQ(std::count(element.data(), element.end(), -2147483648.0f), 9);
  err = toolkit_testing::capture([&] { get_gsstruct(element, 1.0f, "disc", 0.0f); }).err;
  EXPECT_EQ(err, "Unknown method. Try     help get_gsstruct in Matlab\n");
  EXPECT_EQ(std::count(element.data(), element.end(), -2147483648.0f), 9);
  // For a float element a radius that is not a number gives a single pixel; for a byte element the
  // table in MaskMorphology expects the 3 x 3 plus.
  get_gsstruct(element, std::nanf(""), "flat", 0.0f);
  EXPECT_EQ(element.width(), 1);

  ImageT<int> flat;
  circ(flat, 0.2f, "flat", 0.0f);
  EXPECT_EQ(std::vector<int>(flat.data(), flat.end()), (std::vector<int>{0, 1, 0, 1, 1, 1, 0, 1, 0}));
  err = toolkit_testing::capture([&] { circ(flat, 1.0f, "disc", 0.0f); }).err;
  EXPECT_EQ(err, "Unknown method. Try     help circ in Matlab\n");
  circ(flat, 1.0f, "square", 300.7f);
  // The height 300.7 loses its fraction when stored as an int. Since this call has overwritten the
  // element, the next line builds the flat one again for the closing.
  EXPECT_EQ(flat.data()[0], 300);
  circ(flat, 1.0f, "flat", 0.0f);

  // A constant region survives an integer closing with the flat element.
  ImageT<int> constant(9, 8, 42);
  gsmorph(constant, flat, "close", 1);
  EXPECT_EQ(std::count(constant.data(), constant.end(), 42), 72);
  // Iterations 0: unchanged; a single dark pixel widens under a flat erosion
  // (the window's top-left pixel takes part too).
  ImageT<float> image(9, 8, 10.0f);
  *image.pixelAddress(4, 4) = 0.0f;
  // The element is still the single pixel from the radius that was not a number. With 0 iterations
  // it plays no part: 72 pixels less the dark one leave 71.
  gsmorph(image, element, "erode", 0);
  EXPECT_EQ(std::count(image.data(), image.end(), 10.0f), 71);
  get_gsstruct(element, 1.0f, "flat", 0.0f);
  gsmorph(image, element, "erode", 1);
  for (int y = 1; y < 7; ++y)
    for (int x = 1; x < 8; ++x) {
      // The dark pixel (4, 4) spreads to its four neighbours through the plus, and to (5, 5)
      // because (4, 4) is the top-left pixel of that window. The loops leave out part of the
      // border.
      const bool dark = std::abs(x - 4) + std::abs(y - 4) <= 1 || (x == 5 && y == 5);
      EXPECT_EQ(*image.pixelAddress(x, y), dark ? 0.0f : 10.0f) << x << "," << y;
    }
  err = toolkit_testing::capture([&] { gsmorph(image, element, "thin", 2); }).err;
  EXPECT_EQ(err, "Unknown method. Try     help gsmorph in Matlab\nUnknown method. Try     help gsmorph in Matlab\n");
}

// Binary erosion, dilation, opening and closing of byte masks against
// binary_erosion (dilation as its complement on the background): exact,
// with random and named elements (also larger than the image), marks,
// 0..3 iterations and ROI rectangles inactive, inverted or outside.
TEST(MaskMorphology, AgreesWithScipy) {
  SKIP_WITHOUT_NUMPY();
  std::mt19937 random(102);
  auto pick = [&](int loA, int hiA) { return std::uniform_int_distribution<int>(loA, hiA)(random); };
  std::vector<FilterCase> cases;
  const char* methods[] = {"erode", "dilate", "open", "close", "thin"};
  int unknownMessages = 0;
  for (int round = 0; round < 20; ++round)
    for (const std::string method : methods) {
      FilterCase c = randomGeometry(pick, 20);
      // The corners are saved as drawn because some rounds below put them back, unclamped, into
      // both the image and the case after load.
      const int rawX0 = c.x0, rawY0 = c.y0, rawX1 = c.x1, rawY1 = c.y1;
      // About a quarter of the cases use a mark from -300 to 600, beyond the range of a byte. The
      // mark travels to the script as the last part of the operation's name.
      const int value = pick(0, 3) == 0 ? pick(-300, 600) : 255;
      c.op = "mask_" + method + "_" + std::to_string(value);
      c.sigma = float(pick(-1, 3));
      ImageT<uchar> element;
      if (round % 3 == 0) {
        get_gsstruct(element, std::uniform_real_distribution<float>(0.0f, 3.5f)(random), round % 2 ? "flat" : "ball", 2.0f);
      } else {
        element.create(pick(1, 7), pick(1, 7));
        // The density sets how many of five equally likely draws make a member; 0 gives an element
        // with no members at all.
        const int density = pick(0, 4);
        for (int i = 0; i < element.count(); ++i) element.data()[i] = pick(0, 4) < density ? uchar(pick(1, 255)) : 0;
      }
      c.a = element.width();
      c.b = element.height();
      c.kernel.assign(element.data(), element.data() + element.count());
      const int density = pick(1, 9);
      // Set pixels take any value from 1 to 255, so the functions have to test for non-zero and
      // not for the mark.
      for (int i = 0; i < c.w * c.h; ++i) c.pixels.push_back(pick(0, 9) < density ? float(pick(1, 255)) : 0.0f);
      ImageT<uchar> image;
      load(image, c);
      if (round % 4 == 1) {
        image.setRoiCornersUnclamped(rawX0, rawY0, rawX1, rawY1);
        // The case must carry the same corners as the image, or the script would work on another
        // ROI.
        c.x0 = rawX0, c.y0 = rawY0, c.x1 = rawX1, c.y1 = rawY1;
      }
      int returned = -1;
      const auto run = toolkit_testing::capture([&] { returned = gsmorph(image, element, method, int(c.sigma), value); });
      EXPECT_EQ(returned, std::max(int(c.sigma), 0));
      if (!run.err.empty()) ++unknownMessages;
      EXPECT_EQ(image.roiX1(), c.x1);
      std::vector<float> ours(image.data(), image.data() + image.count());
      c.ours = {ours};
      cases.push_back(std::move(c));
    }
  EXPECT_GT(unknownMessages, 5);
  EXPECT_GT(compareWithReference(cases, 0.0), 10000);
}

TEST(MaskMorphology, NamedElements) {
  struct Row {
    float radius;
    const char* shape;
    float alpha;
    int side;
    std::vector<int> firstRows;  // the first two rows, or all when shorter
    const char* message;
  };
  // Heights are cut to whole bytes. 300.7 becomes 300 and wraps to 300 - 256 = 44. For the ball
  // with alpha 10, d^2 = 2 gives 10 * sqrt(1 - 2 / 5.29) = 7.9, stored as 7, and d^2 = 5 gives
  // 2.3, stored as 2. Unlike in the float elements, 0 here means outside.
  const std::vector<Row> rows = {
      {1.0f, "flat", 0.0f, 3, {0, 1, 0, 1, 1, 1}, ""},
      {-1.0f, "flat", 0.0f, 3, {0, 1, 0, 1, 1, 1}, ""},
      {0.2f, "flat", 0.0f, 3, {0, 1, 0, 1, 1, 1}, ""},
      {0.7f, "flat", 0.0f, 2, {1, 1, 1, 1}, ""},
      {1.0f, "square", 300.7f, 3, {44, 44, 44, 44, 44, 44}, ""},
      {1.0f, "line", 3.0f, 3, {0, 0, 0, 0, 0, 0}, ""},
      {1.0f, "disc", 3.0f, 3, {0, 0, 0, 0, 0, 0}, "Unknown method. Try     help circ in Matlab\n"},
      // h = 2.3: the centre is r (sphere) or alpha (ball); d = 1 gives
      // 0.90 of it, d = 2 gives 0.49 of it.
      {2.0f, "sphere", 0.0f, 5, {0, 0, 0, 0, 0, 0, 1, 1, 1, 0}, ""},
      {2.0f, "ball", 10.0f, 5, {0, 2, 4, 2, 0, 2, 7, 9, 7, 2}, ""},
      // (d / h)^2 with alpha 1 taken as 2: r - 0.189 r at d = 1.
      {2.0f, "poweroid", 1.0f, 5, {0, 0, 0, 0, 0, 0, 1, 1, 1, 0}, "[get_gsstruct]: alpha should be greater than 1 \n"},
      {2.0f, "poweroid", 3.0f, 5, {0, 0, 0, 0, 0, 0, 1, 1, 1, 0}, ""},
      {std::nanf(""), "flat", 0.0f, 3, {0, 1, 0, 1, 1, 1}, ""},
  };
  // One element is reused for all rows and starts at another size and value, so each call has to
  // resize it and overwrite every pixel.
  ImageT<uchar> element(4, 4, uchar(9));
  for (const Row& row : rows) {
    const auto run = toolkit_testing::capture([&] { get_gsstruct(element, row.radius, row.shape, row.alpha); });
    EXPECT_EQ(run.err, row.message) << row.shape;
    ASSERT_EQ(element.width(), row.side) << row.shape << " " << row.radius;
    ASSERT_EQ(element.height(), row.side);
    EXPECT_TRUE(element.roiIsWhole());
    std::vector<int> first(element.data(), element.data() + row.firstRows.size());
    EXPECT_EQ(first, row.firstRows) << row.shape << " " << row.radius;
  }
  get_gsstruct(element, 2.0f, "ball", 10.0f);
  EXPECT_EQ(*element.pixelAddress(2, 2), 10);
  get_gsstruct(element, 2.0f, "sphere", 0.0f);
  EXPECT_EQ(*element.pixelAddress(2, 2), 2);
}

TEST(MaskMorphology, ToldCases) {
  ImageT<uchar> plus;
  get_gsstruct(plus, 1.0f, "flat", 0.0f);
  ImageT<uchar> image(7, 6, uchar(0));
  *image.pixelAddress(3, 2) = 1;
  // The mark is stored as a byte, so 511 becomes 511 - 256 = 255. The original pixel of value 1
  // takes the mark too.
  EXPECT_EQ(gsmorph(image, plus, "dilate", 1, 255 + 256), 1);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 7; ++x)
      EXPECT_EQ(*image.pixelAddress(x, y), std::abs(x - 3) + std::abs(y - 2) <= 1 ? 255 : 0) << x << "," << y;
  EXPECT_EQ(gsmorph(image, plus, "erode", 1, 255), 1);
  EXPECT_EQ(*image.pixelAddress(3, 2), 255) << "the plus erodes back to its centre";
  EXPECT_EQ(std::count(image.data(), image.end(), uchar(255)), 1);
  // The remaining pixel has no set neighbours, so the plus no longer fits and all 7 * 6 = 42
  // pixels are 0.
  EXPECT_EQ(gsmorph(image, plus, "erode", 1, 255), 1);
  EXPECT_EQ(std::count(image.data(), image.end(), uchar(0)), 42) << "a single pixel disappears";

  // Iterations 0 (or less): unchanged; the ROI's outside never changes,
  // even under a window.
  ImageT<uchar> full(7, 6, uchar(5));
  EXPECT_EQ(gsmorph(full, plus, "erode", 0, 255), 0);
  EXPECT_EQ(gsmorph(full, plus, "erode", -3, 255), 0);
  EXPECT_EQ(std::count(full.data(), full.end(), uchar(5)), 42);
  *full.pixelAddress(3, 3) = 0;
  // The zero at (3, 3) lies just below the ROI but under the plus placed at (3, 2), so that pixel
  // is eroded: pixels outside the ROI are read though never written. The other ROI pixels get the
  // mark 200, and the outside keeps its 5.
  full.setRoi(1, 1, 3, 2);
  gsmorph(full, plus, "erode", 1, 200);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 7; ++x) {
      const int expected = !full.isInsideRoi(x, y) ? (x == 3 && y == 3 ? 0 : 5) : x == 3 && y == 2 ? 0 : 200;
      EXPECT_EQ(*full.pixelAddress(x, y), expected) << x << "," << y;
    }

  // Unknown method: only the border strips, one message per iteration;
  // an element larger than the image likewise.
  ImageT<uchar> ones(5, 4, uchar(7));
  const auto run = toolkit_testing::capture([&] { gsmorph(ones, plus, "thin", 2, 255); });
  EXPECT_EQ(run.err, "Unknown method. Try     help gsmorph in Matlab\nUnknown method. Try     help gsmorph in Matlab\n");
  // A 3 x 3 element has border strips one pixel wide, so a 5 x 4 image keeps (5 - 2) * (4 - 2) = 6
  // pixels.
  EXPECT_EQ(std::count(ones.data(), ones.end(), uchar(7)), 6) << "the 3 x 2 inside";
  ImageT<uchar> big;
  // Radius 4 gives a 9 x 9 element, whose border strips of four pixels cover the whole 3 x 2 image
  // and overlap. All six pixels are cleared, although the operation is a dilation.
  get_gsstruct(big, 4.0f, "flat", 0.0f);
  ImageT<uchar> small(3, 2, uchar(7));
  gsmorph(small, big, "dilate", 1, 255);
  EXPECT_EQ(std::count(small.data(), small.end(), uchar(0)), 6) << "overlapping strips cut to the image";
}

}  // namespace
