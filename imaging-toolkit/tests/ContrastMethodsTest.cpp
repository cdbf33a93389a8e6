// The segmenter's filter codes on a real print, the background normalisation
// under uneven illumination, numpy references and a bounded fuzz of the
// contrast filters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <vector>

#include "FingerTestSupport.h"
#include "ToolkitTestSupport.h"
#include "imaging-toolkit/BackgroundNormalisation.h"
#include "imaging-toolkit/GradientEnergy.h"
#include "imaging-toolkit/GreyMapping.h"
#include "imaging-toolkit/LaplacianSharpening.h"
#include "imaging-toolkit/LocalRankTransforms.h"
#include "imaging-toolkit/LogRatioContrast.h"
#include "imaging-toolkit/RangeWeightedSmoothing.h"
#include "imaging-toolkit/RankFilters.h"
#include "imaging-toolkit/StageFunctions.h"
#include "imaging-toolkit/SurfaceCurvature.h"
#include "platform/testsupport.h"

namespace {

using Nuvx::ImageT;
using Nuvx::uchar;

// Both the skip macro and the tests that load the print go through this path, so the file checked
// for is the file read.
std::filesystem::path firstPrint() {
  return platform::testsupport::sampleData("fingerprint/nist_wsq_reference_v2/original/cmp00001.pgm");
}

#define SKIP_WITHOUT_PRINT() SKIP_WITHOUT_SAMPLE_DATA(firstPrint())

// The w x h block at (x, y) of a grey image as a toolkit image.
void crop(const finger_testing::Grey& greyA, int xA, int yA, int wA, int hA, ImageT<uchar>& imageA) {
  // Nothing here clips the block, so (xA, yA, wA, hA) has to lie inside greyA. Rows are copied one
  // at a time because the source advances by its full width: row j of the crop at (150, 150)
  // starts at (150 + j) * width + 150.
  imageA.create(wA, hA);
  for (int j = 0; j < hA; ++j)
    std::copy_n(greyA.pixels.data() + std::size_t(yA + j) * std::size_t(greyA.width) + std::size_t(xA),
                std::size_t(wA), imageA.pixelAddress(0, j));
}

// Copies the whole range from data() to end(), so the vector stays as it is when the image is
// changed later.
std::vector<uchar> pixelsOf(const ImageT<uchar>& imageA) { return {imageA.data(), imageA.end()}; }

// The single stage (step 12, fraction 0.65) on image: enhanced image, or
// image with 0 outside the stage's mask.
void stage65(ImageT<uchar>& imageA, bool maskedA, ImageT<uchar>& outA) {
  // The stage reports its buffers and sizes through these variables. They start as null and zero
  // and are read only after the call, when e and m attach to them.
  std::uint8_t *enhanced = nullptr, *mask = nullptr;
  int ew = 0, eh = 0, mw = 0, mh = 0;
  float quality = 0.0f;
  // Height comes before width in this call, while the slots and attach take width first. The
  // middle slot is left empty because that output is not used here.
  Nuvx::enhanceStageScaled(imageA.height(), imageA.width(), imageA.data(), Nuvx::ImageSlots{&enhanced, &ew, &eh},
                           Nuvx::ImageSlots{}, Nuvx::ImageSlots{&mask, &mw, &mh}, -1.0f, 0.65f, &quality, 12);
  ImageT<uchar> e, m;
  e.attach(enhanced, ew, eh);
  m.attach(mask, mw, mh);
  // Without masking the enhanced image is the result, and the mask that came with it is ignored.
  if (!maskedA) {
    e.copyTo(outA);
    return;
  }
  // The copy has to come first: maskInPlace overwrites its image, and imageA must keep its pixels.
  // The result therefore shows the stage's input inside the mask, not the enhanced image.
  imageA.copyTo(outA);
  Nuvx::maskInPlace(outA.data(), outA.width(), outA.height(), m.data(), mw, mh, 0);
}

// Each code on a 500-ppi crop of a real print: the input's size, and the
// bytes of its operations called directly.
TEST(ContrastMethods, CodesOnARealPrintMatchTheirOperations) {
  SKIP_WITHOUT_PRINT();
  const finger_testing::Grey print = finger_testing::readGreyPgm(firstPrint());
  ImageT<uchar> input;
  crop(print, 150, 150, 256, 240, input);
  // The dispatcher gets its own copy of the crop, so whatever a direct operation does to input,
  // such as moving its ROI, cannot reach the pixels passed to segment.
  finger_testing::Grey grey{256, 240, pixelsOf(input)};
  using Direct = std::function<void(ImageT<uchar>&, ImageT<uchar>&)>;
  struct Row {
    // Many words are hundredths of a parameter: 50 with code 6 becomes 0.5f, 120 with code 60
    // becomes 1.2f. Others are used as a whole number, such as the 9 of code 1.
    int code, word;
    Direct direct;  // null: only the size is checked (codes through the enhancer's stages)
  } rows[] = {
      {1, 9, [](auto& in, auto& out) { Nuvx::rankFilter8(in, out, 9); }},
      {2, 7,
       [](auto& in, auto& out) {
         // The order matters: the rank filter works on the median's output, and its size comes
         // from the word while the median's 5 is fixed.
         ImageT<uchar> median;
         Nuvx::medianFilter8(in, median, 5);
         Nuvx::rankFilter8(median, out, 7);
       }},
      {5, 15, [](auto& in, auto& out) { Nuvx::normaliseLocalContrast(in, out, 15); }},
      {6, 50, [](auto& in, auto& out) { Nuvx::sharpenLaplacian(2, in, out, 0.5f); }},
      {7, 70, [](auto& in, auto& out) { Nuvx::sharpenLaplacian(0, in, out, 0.7f); }},
      {10, 30, [](auto& in, auto& out) { Nuvx::sharpenLaplacian(5, in, out, 0.3f); }},
      {11, 8, [](auto& in, auto& out) { Nuvx::equalizeLocalRank(in, out, 8, 0.5f); }},
      {12, 0,
       [](auto& in, auto& out) {
         Nuvx::GreyMapping mapping;
         mapping.type = 0;
         Nuvx::mapGrey(in, mapping, out);
       }},
      {21, 9, [](auto& in, auto& out) { Nuvx::equalizeLocalRankGated(in, out, 9, 0.35f, 0.25f); }},
      {22, 100,
       [](auto& in, auto& out) {
         // The response is real-valued and may leave the grey range, so it is clamped to 0..255
         // before it is turned into bytes.
         ImageT<float> real;
         Nuvx::rankLaplacianResponse(in, 1.0f, real, 4.0f, 127.0f, 0.0f);
         real.clamp(0.0f, 255.0f);
         real.convertTo(out);
       }},
      {31, 4,
       [](auto& in, auto& out) {
         // The normalisation also delivers its background estimate. Only the normalised image is
         // compared, so this one is dropped. Word 4 appears as 8.0f in both window arguments.
         ImageT<uchar> background;
         Nuvx::normaliseBackground(in, background, out, 8.0f, 8.0f, 255.0f, 0.0f, 0.0005f, 0.005f);
       }},
      {32, 1,
       [](auto& in, auto& out) {
         const float weights[4] = {1, 2, 4, 8};
         Nuvx::enhanceContrast(5, in, out, weights, 4, 128.0f, 1.0f, 8);
       }},
      {34, 6, [](auto& in, auto& out) { Nuvx::enhanceMultiscaleAdaptive(5, in, out, 128.0f, 1.0f, 0.8f, 0.5f); }},
      {60, 120,
       [](auto& in, auto& out) {
         // Rescaled rather than clamped, unlike code 22: the spectral result is mapped onto 0..255
         // as a whole before the conversion to bytes.
         ImageT<float> real;
         Nuvx::enhanceSpectralPower(in, real, 1.2f);
         real.rescaleRange(255.0f, 0.0f);
         real.convertTo(out);
       }},
      {833, 150,
       [](auto& in, auto& out) {
         // Mode 7 takes its gain through the weights pointer with a count of 0. Word 150 gives g =
         // 1.5, and the 1.2f after it is 0.8 x 1.5, the same proportion the numpy comparison uses
         // for hh.
         const float g = 1.5f;
         Nuvx::enhanceContrast(5, in, out, &g, 0, 1.2f, 2.0f, 7);
       }},
      {43, 65,
       [](auto& in, auto& out) {
         // Codes 43 and 83 share this chain, local rank equalisation and then the stage. They
         // differ only in the flag: false returns the enhanced image, true returns the equalised
         // one with 0 outside the mask.
         ImageT<uchar> equalised;
         Nuvx::equalizeLocalRank(in, equalised, 8, 0.5f);
         stage65(equalised, false, out);
       }},
      {83, 65,
       [](auto& in, auto& out) {
         ImageT<uchar> equalised;
         Nuvx::equalizeLocalRank(in, equalised, 8, 0.5f);
         stage65(equalised, true, out);
       }},
      {87, 65,
       [](auto& in, auto& out) {
         // The same multiscale contrast as code 32, followed by the masked stage, so a change to
         // those settings has to be made in both rows.
         const float weights[4] = {1, 2, 4, 8};
         ImageT<uchar> filtered;
         Nuvx::enhanceContrast(5, in, filtered, weights, 4, 128.0f, 1.0f, 8);
         stage65(filtered, true, out);
       }},
      {3, 9, nullptr}, {4, 9, nullptr}, {13, 9, nullptr}, {14, 100, nullptr}, {33, 2, nullptr},
      {44, 65, nullptr}, {47, 65, nullptr}, {48, 565, nullptr}, {88, 50065, nullptr}, {89, 65, nullptr},
      {92, 65, nullptr}, {95, 65, nullptr},
  };
  for (Row& row : rows) {
    const finger_testing::Result result = finger_testing::segment(grey, 500.0f, row.code, row.word);
    // A fatal check, because the pixel loop below indexes the result as 256 x 240 values. It also
    // covers the rows without a direct operation.
    ASSERT_EQ(256, result.width) << "code " << row.code;
    ASSERT_EQ(240, result.height) << "code " << row.code;
    // An empty std::function tests as false, so the rows given nullptr end here.
    if (!row.direct) continue;
    ImageT<uchar> expected;
    input.resetRoi();  // the gated rank leaves its last statistics window as the ROI
    row.direct(input, expected);
    // The loop runs over expected.count() but also indexes result.pixels, so a direct output of
    // another size has to stop the test first.
    ASSERT_EQ(std::size_t(expected.count()), std::size_t(256 * 240)) << "code " << row.code;
    // Differences are counted and reported once per code, as a failing filter could otherwise
    // print up to 61440 messages.
    int differing = 0, first = -1;
    for (int i = 0; i < expected.count(); ++i)
      if (expected.data()[i] != result.pixels[std::size_t(i)]) {
        if (first < 0) first = i;
        ++differing;
      }
    // std::max turns a first of -1 into index 0, so the lookup stays in range. The casts to int
    // print grey levels instead of characters.
    EXPECT_EQ(0, differing) << "code " << row.code << " first at " << first << ": " << int(expected.data()[std::max(first, 0)]) << " vs " << int(result.pixels[std::size_t(std::max(first, 0))]);
    // At least one pixel has to differ from the input, so a code that merely passes the image
    // through fails.
    EXPECT_FALSE(std::equal(input.data(), input.end(), result.pixels.get())) << "code " << row.code << " copied";
  }
  // Code 88 fills outside the stage's mask with the word's thousands.
  const finger_testing::Result filled = finger_testing::segment(grey, 500.0f, 88, 50065);
  // 50065 splits into 50 (50065 / 1000) and the remainder 65, the fraction the other stage rows
  // use. std::find returns the end pointer when no pixel is 50, hence the comparison with it.
  EXPECT_NE(filled.pixels.get() + 256 * 240, std::find(filled.pixels.get(), filled.pixels.get() + 256 * 240, 50));
}

// At 1000 ppi the codes below 41 work at the input's resolution with scale 2.
TEST(ContrastMethods, ScaleFollowsTheResolution) {
  finger_testing::Grey grey = finger_testing::fingerGrating(120, 100, 9.0, 60, 50, 45, 40);
  ImageT<uchar> input, expected;
  input.create(120, 100);
  std::copy(grey.pixels.begin(), grey.pixels.end(), input.data());
  // The expected size is the word times the scale: 7 x (1000 / 500) = 14.
  Nuvx::rankFilter8(input, expected, 14);
  const finger_testing::Result result = finger_testing::segment(grey, 1000.0f, 1, 7);
  ASSERT_EQ(120, result.width);
  EXPECT_TRUE(std::equal(expected.data(), expected.end(), result.pixels.get()));
  // Codes 41 to 95 come back at the input's size.
  const finger_testing::Result staged = finger_testing::segment(grey, 1000.0f, 47, 65);
  EXPECT_EQ(120, staged.width);
  EXPECT_EQ(100, staged.height);
}

// Background normalisation evens out an illumination ramp of 0.5 .. 1.0: on
// the print (full-size background) and on it enlarged 2 x (a background
// from pyramid level 0, looked up at half resolution).
TEST(ContrastMethods, BackgroundNormalisationUnderAnIlluminationRamp) {
  SKIP_WITHOUT_PRINT();
  const finger_testing::Grey print = finger_testing::readGreyPgm(firstPrint());
  for (const int zoom : {1, 2}) {
    // Both passes share one set of limits. The doubled print is what brings in the coarser
    // background, so the size of the sample matters to the checks below.
    const int w = print.width * zoom, h = print.height * zoom;
    ImageT<uchar> plain, ramped, background, outPlain, outRamped;
    plain.create(w, h);
    ramped.create(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Integer division repeats every print pixel zoom times in each direction: at zoom 2,
        // columns 4 and 5 both read column 2. The ramp's factor is 0.5 at x = 0 and 1.0 at x = w -
        // 1, so a grey of 200 becomes 100 at the left edge and stays 200 at the right. It cannot
        // exceed 255.
        const uchar v = print.pixels[std::size_t(y / zoom) * std::size_t(print.width) + std::size_t(x / zoom)];
        *plain.pixelAddress(x, y) = v;
        *ramped.pixelAddress(x, y) = uchar(v * (0.5 + 0.5 * x / (w - 1.0)));
      }
    const float a = 8.0f;  // code 31 with word 4 at 500 ppi
    // Both calls need identical settings, since only the illumination may differ between the two
    // outputs. The second call reuses background, so the size checks below look at the ramped
    // image's estimate.
    Nuvx::normaliseBackground(plain, background, outPlain, a, a, 255.0f, 0.0f, 0.0005f, 0.005f);
    Nuvx::normaliseBackground(ramped, background, outRamped, a, a, 255.0f, 0.0f, 0.0005f, 0.005f);
    // This holds only while the print fits the 1024 x 1024 limit and the doubled one does not. A
    // different sample print could break it without any change in the filter.
    EXPECT_EQ(zoom == 1 ? 0 : 1, Nuvx::pyramidDepthFor(w, h, 1024, 1024));
    EXPECT_EQ(w / zoom, background.width());  // the level the background was estimated on
    EXPECT_EQ(h / zoom, background.height());
    double inputs = 0.0, outputs = 0.0;
    for (int i = 0; i < plain.count(); ++i) {
      inputs += std::abs(int(plain.data()[i]) - int(ramped.data()[i]));
      outputs += std::abs(int(outPlain.data()[i]) - int(outRamped.data()[i]));
    }
    // Compares how far apart the two images are after normalisation and before it. If they
    // differed by 40 grey levels on average going in, the limit of 0.6 allows 24 coming out.
    // inputs is the divisor, so the ramp must have changed some pixels.
    const double ratio = outputs / inputs;
    std::printf("background normalisation %d x %d: mean |difference| %.2f -> %.2f (ratio %.3f)\n", w, h,
                inputs / plain.count(), outputs / plain.count(), ratio);
    EXPECT_LE(ratio, 0.6) << w << " x " << h;
  }
}

// Separable filtering vs correlate1d, local rank counts vs generic_filter.
TEST(ContrastReference, AgreesWithScipy) {
  SKIP_WITHOUT_NUMPY();
  // A fixed seed with plain remainders gives the same cases on every platform. The standard
  // distribution classes would not, as their output differs between libraries.
  std::mt19937 random(2024);
  std::ostringstream input;
  // Nine significant digits are enough to carry a float through text and back unchanged, so the
  // script works with exactly the kernel weights used here.
  input.precision(9);
  // The results are kept until the script has run, because Python is started once for all cases
  // and not once per case.
  struct Case {
    ImageT<float> separable;
    ImageT<uchar> ranks;
    int side;
  };
  std::vector<Case> cases(12);
  for (Case& c : cases) {
    // Sizes are 8..37 and kernel lengths 1, 3 or 5. With window sides of 1..7, at least one window
    // fits inside even the smallest image.
    const int w = 8 + int(random() % 30), h = 8 + int(random() % 30), length = 1 + 2 * int(random() % 3);
    c.side = 1 + int(random() % 7);
    ImageT<uchar> source;
    source.create(w, h);
    // About one pixel in six is set to 100 to create ties, which decide whether equal neighbours
    // are counted with the centre.
    for (int i = 0; i < source.count(); ++i) source.data()[i] = uchar(random() % 6 == 0 ? 100 : random() % 256);
    ImageT<float> row(length, 1), column(1, length);
    row.makeGaussianKernel(0.5f + float(random() % 20) / 10.0f);
    // The row kernel is a symmetric Gaussian, but these column weights are random in -1.0..0.98. A
    // filter that flipped its kernel or swapped the two axes would give different sums.
    for (int i = 0; i < length; ++i) column.data()[i] = float(random() % 100) / 50.0f - 1.0f;
    source.filterSeparable(row, column, c.separable);
    // Gamma 1: the rank table is trunc((count - 1) / N x 255).
    Nuvx::equalizeLocalRank(source, c.ranks, c.side, 1.0f);
    // The script reads the fields by position: four integers, w * h pixels, then length row
    // weights and length column weights. Any change to this order has to be made on both sides.
    input << w << ' ' << h << ' ' << length << ' ' << c.side << '\n';
    for (int i = 0; i < source.count(); ++i) input << int(source.data()[i]) << ' ';
    for (int i = 0; i < length; ++i) input << row.data()[i] << ' ';
    for (int i = 0; i < length; ++i) input << column.data()[i] << ' ';
    input << '\n';
  }
  // Each case prints two blocks of w * h numbers, the separable result and then the ranks. Pixels
  // whose window does not lie wholly inside the image are 0 in both. With side 3 and a count of 5,
  // the table gives trunc(4 / 9 x 255) = 113; it is built in float32 so that truncation falls on
  // the same side as in the filter. For an even side such as 4 the centre is row 2, column 2 of
  // the window.
  const char* program = R"(
import sys
import numpy as np
from scipy import ndimage
data = sys.stdin.read().split()
k = 0
while k < len(data):
    w, h, n, side = (int(v) for v in data[k:k + 4]); k += 4
    img = np.array(data[k:k + w * h], dtype=np.float64).reshape(h, w); k += w * h
    row = np.array(data[k:k + n], dtype=np.float64); k += n
    col = np.array(data[k:k + n], dtype=np.float64); k += n
    r = n // 2
    sep = ndimage.correlate1d(ndimage.correlate1d(img, row, axis=1, mode='constant'), col, axis=0, mode='constant')
    valid = np.zeros_like(sep)
    valid[r:h - r, r:w - r] = sep[r:h - r, r:w - r]
    print(' '.join('%.9g' % v for v in valid.ravel()))
    # counts of window pixels <= the centre, windows wholly inside, centre at side // 2
    # counts of window pixels <= the centre (windows wholly inside, centre at side // 2)
    counted = ndimage.generic_filter(img, lambda v: np.sum(v <= v[(side // 2) * side + side // 2]),
                                     footprint=np.ones((side, side)), mode='constant', cval=-1)
    inside = np.zeros((h, w), dtype=bool)
    inside[side // 2:h - side + 1 + side // 2, side // 2:w - side + 1 + side // 2] = True
    table = np.floor((np.arange(side * side) / np.float32(side * side)).astype(np.float32) * np.float32(255)).astype(int)
    out = np.where(inside, table[np.clip(counted.astype(int) - 1, 0, side * side - 1)], 0)
    print(' '.join(str(int(v)) for v in out.ravel()))
)";
  const std::vector<double> numbers = toolkit_testing::runPython(program, input.str());
  std::size_t k = 0, compared = 0;
  for (const Case& c : cases) {
    // max_element below reads this whole block, so it has to exist before the scale is worked out.
    ASSERT_LE(k + std::size_t(c.separable.count()), numbers.size());
    // 1e-5 of the image's largest |value|: the sums run in single precision.
    const double scale = std::max(1.0, std::fabs(*std::max_element(numbers.begin() + long(k),
        numbers.begin() + long(k) + c.separable.count(), [](double a, double b) { return std::fabs(a) < std::fabs(b); })));
    for (int i = 0; i < c.separable.count(); ++i, ++k)
      ASSERT_NEAR(numbers[k], c.separable.data()[i], 1e-5 * scale) << "separable pixel " << i;
    // k carries on from the separable block and ends at the start of the next case. Only the first
    // block was checked in advance, so the length is tested for each pixel here.
    for (int i = 0; i < c.ranks.count(); ++i, ++k, ++compared) {
      ASSERT_LT(k, numbers.size());
      ASSERT_EQ(int(numbers[k]), int(c.ranks.data()[i])) << "rank pixel " << i << " side " << c.side;
    }
  }
  // Leftover numbers would mean that the script and the loops disagree about the layout.
  EXPECT_EQ(numbers.size(), k);
  // Twelve images of the minimum 8 x 8 would give only 768 pixels, so this bound relies on the
  // sizes the seed produces.
  EXPECT_GT(compared, 1000u);
}

// Multiscale and unsharp contrast (within one grey level), the energy map
// from its gradients (1e-4 of the range), range-weighted smoothing (the
// truncation of a double-precision loop) and Laplacian sharpening (exact)
// against numpy models of the same formulas.
TEST(ContrastReference, FiltersAgreeWithNumpy) {
  SKIP_WITHOUT_NUMPY();
  std::mt19937 random(77);
  std::ostringstream input;
  input.precision(9);
  struct Case {
    ImageT<uchar> mode8, mode7, smoothed, sharpened;
    ImageT<float> energy;
  };
  std::vector<Case> cases(8);
  for (std::size_t n = 0; n < cases.size(); ++n) {
    Case& c = cases[n];
    const int w = 20 + int(random() % 40), h = 20 + int(random() % 40), kind = int(random() % 5);
    ImageT<uchar> source;
    source.create(w, h);
    // A wave of amplitude 90 with noise of -20..19 stays within 18..237. The factor n tilts the
    // wave from case to case; in case 0 it runs along x only.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        *source.pixelAddress(x, y) = uchar(std::clamp(
            128.0 + 90.0 * std::sin(x * 0.7 + y * 0.3 * double(n)) + double(random() % 40) - 20.0, 0.0, 255.0));
    // hh follows g as 0.8 g. lw is a multiple of 0.25, which binary floating point holds exactly;
    // with integer kernels and pixels this allows the sharpening to be compared for equality.
    const float weights[4] = {1, 2, 4, 8}, g = 1.0f + float(n % 3) * 0.5f, hh = 0.8f * g, lw = 0.25f * float(1 + n % 7);
    const float sigma = n % 2 == 0 ? 1.0f : 2.0f;
    Nuvx::enhanceContrast(5, source, c.mode8, weights, 4, 128.0f, sigma, 8);
    Nuvx::enhanceContrast(5, source, c.mode7, &g, 0, hh, sigma, 7);
    Nuvx::smoothRangeWeighted(3, source, c.smoothed, 1.0f, 0.4f, 2, 255.0f);
    // Kind 3 is left out; these are the kinds for which the script's lap_kernel has a kernel.
    const int kinds[] = {0, 1, 2, 4, 5};
    Nuvx::sharpenLaplacian(kinds[kind], source, c.sharpened, lw);
    // configure takes the source and compute fills the map, so energy, the gradients and the
    // window length are read after both. The map ends with this iteration, hence the copy of the
    // energy.
    Nuvx::TGradientEnergyMap map;
    map.configure(source, 1.0f);
    map.compute(255.0f, 0.0f);
    map.energy().copyTo(c.energy);
    const ImageT<float>& gx = map.gradientX();
    // Twelve header values, which the script skips with p += 12. The gradient's ROI is passed
    // along because it bounds the windows that count for the energy.
    input << w << ' ' << h << ' ' << sigma << ' ' << g << ' ' << hh << ' ' << kinds[kind] << ' ' << lw << ' '
          << map.windowLength() << ' ' << gx.roiX0() << ' ' << gx.roiY0() << ' ' << gx.roiX1() << ' ' << gx.roiY1()
          << '\n';
    for (int i = 0; i < source.count(); ++i) input << int(source.data()[i]) << ' ';
    // The script is given the map's own gradients, so the energy comparison covers the windowing
    // and the rescaling but not the gradient operator.
    for (int i = 0; i < gx.count(); ++i) input << gx.data()[i] << ' ';
    for (int i = 0; i < gx.count(); ++i) input << map.gradientY().data()[i] << ' ';
    input << '\n';
  }
  // Each case prints five lines in the order in which the loops below read them. In mode 8 a grey
  // s becomes log((257 - u) / u) with u = s + 1; differences between successive blurs are
  // weighted, added to the last blur and mapped back. In a flat interior of grey 128 the
  // differences vanish, E is 2 log(128 / 129) and 257 / (exp(E) + 1) - 1 is about 128.5, printed
  // as 128.
  const char* program = R"(
import sys
import numpy as np
from scipy import ndimage
f32 = np.float32
def gauss(n, s):
    i = np.arange(n); c = (n - 1) / 2.0
    g = np.exp(-(i - c) ** 2 / (2.0 * f32(s) * f32(s))); return (g / g.sum()).astype(f32)
def sep(img, k):
    n = len(k); r = n // 2; h, w = img.shape
    a = ndimage.correlate1d(img.astype(np.float64), k, axis=1, mode='constant')
    a[:, :r] = 0; a[:, w - r:] = 0
    b = ndimage.correlate1d(a, k, axis=0, mode='constant')
    out = np.zeros_like(b); out[r:h - r, r:w - r] = b[r:h - r, r:w - r]; return out.astype(f32)
def lap_kernel(kind):
    K = {0: [[0,1,0],[1,-4,1],[0,1,0]], 1: [[1,1,1],[1,-8,1],[1,1,1]], 2: [[-1,2,-1],[2,-4,2],[-1,2,-1]],
         4: [[0,0,-1,0,0],[0,0,4,0,0],[-1,4,-12,4,-1],[0,0,4,0,0],[0,0,-1,0,0]]}
    if kind == 5:
        k = np.ones((5, 5)); k[2, 2] = -24; return k
    return np.array(K[kind], dtype=np.float64)
d = sys.stdin.read().split(); p = 0
while p < len(d):
    w, h = int(d[p]), int(d[p + 1]); sigma, g, hh = float(d[p + 2]), float(d[p + 3]), float(d[p + 4])
    kind, lw, n = int(d[p + 5]), float(d[p + 6]), int(d[p + 7]); ex0, ey0, ex1, ey1 = (int(v) for v in d[p + 8:p + 12]); p += 12
    src = np.array(d[p:p + w * h], dtype=np.float64).reshape(h, w); p += w * h
    gx = np.array(d[p:p + w * h], dtype=np.float64).reshape(h, w); p += w * h
    gy = np.array(d[p:p + w * h], dtype=np.float64).reshape(h, w); p += w * h
    k = gauss(5, sigma)
    # mode 8
    u = (src + 1).astype(f32); L = np.log(((f32(257) - u) / u).astype(f32)).astype(f32)
    E = np.zeros_like(L, dtype=np.float64)
    for wk in (1, 2, 4, 8):
        B = sep(L, k); E = (E + (L - B).astype(np.float64) * wk).astype(f32); L = B
    z = np.log(f32((257 - 129) / 129.0))
    E = (E + L + z).astype(f32)
    v = np.clip(f32(257) / (np.exp(E).astype(f32) + f32(1)) - 1, 0, 255)
    print(' '.join(str(int(x)) for x in v.ravel()))
    # mode 7
    A = sep(src.astype(f32), k); D = (src - A) * g; A = A * f32(g - hh) + D
    print(' '.join(str(int(x)) for x in np.clip(A, 0, 255).ravel()))
    # range-weighted smoothing, 3 x 3 Gaussian exp(-q/2) sigma 1, range 0.4 x 255
    M = -0.5 / (255.0 * 255.0 * 0.4 * 0.4); out = src.copy(); W = np.zeros((h - 2, w - 2)); S = np.zeros((h - 2, w - 2))
    for j in (-1, 0, 1):
        for i in (-1, 0, 1):
            win = src[1 + j:h - 1 + j, 1 + i:w - 1 + i]; xx = np.maximum((win - src[1:h - 1, 1:w - 1]) ** 2 * M, -1.59)
            wgt = (1 + xx + xx * xx / 2 + xx ** 3 / 6) * np.exp(-(i * i + j * j) / 2.0); W += wgt; S += win * wgt
    out[1:h - 1, 1:w - 1] = S / W
    print(' '.join('%.9g' % x for x in out.ravel()))
    # Laplacian sharpening
    K = lap_kernel(kind); r = K.shape[0] // 2
    resp = ndimage.correlate(src, K, mode='constant'); valid = np.zeros_like(resp)
    valid[r:h - r, r:w - r] = resp[r:h - r, r:w - r]
    print(' '.join(str(int(x)) for x in np.clip(src - lw * valid, 0, 255).ravel()))
    # energy: larger eigenvalue of the windowed tensor / 255^2, log-rescaled to 0..255
    win = np.zeros((n, n)); sg = n / 3.0
    for j in range(n):
        for i in range(n): win[j, i] = np.exp(-((j - n // 2) ** 2 + (i - n // 2) ** 2) / (2 * sg * sg))
    win /= win.sum(); rr = n // 2
    sxx, sxy, syy = (ndimage.correlate(v, win, mode='constant') for v in (gx * gx, gx * gy, gy * gy))
    vals = (np.sqrt(4 * sxy * sxy + (sxx - syy) ** 2) + sxx + syy) / 65025.0
    inside = np.zeros((h, w), dtype=bool)
    inside[max(0, ey0 - rr) + rr:min(ey1 - rr, h - n) + rr + 1, max(0, ex0 - rr) + rr:min(ex1 - rr, w - n) + rr + 1] = True
    lo = vals[inside].min(); hi = vals[inside].max()
    en = 255.0 / np.log(64.0) * np.log(63.0 / (hi - lo) * (vals - lo) + 1) if hi > lo else np.full((h, w), 255.0)
    print(' '.join('%.9g %d' % (e, m) for e, m in zip(np.where(inside, en, 0).ravel(), inside.ravel())))
)";
  const std::vector<double> numbers = toolkit_testing::runPython(program, input.str());
  std::size_t k = 0, energyCompared = 0;
  for (std::size_t n = 0; n < cases.size(); ++n) {
    const Case& c = cases[n];
    const int count = c.mode8.count();
    // Four images with one number per pixel plus the energy with two make six. This single check
    // covers every read in the case, so the loops below need none.
    ASSERT_LE(k + std::size_t(count) * 6, numbers.size());
    // Both sides truncate to whole grey levels, so a rounding difference near an integer can shift
    // the result by one.
    for (int i = 0; i < count; ++i, ++k)
      ASSERT_NEAR(numbers[k], c.mode8.data()[i], 1.0) << "mode 8, case " << n << " pixel " << i;
    // The model's A * (g - hh) + (src - A) * g equals g * src - hh * A. With g = 1.5 and hh = 1.2,
    // a flat interior of 100 gives 150 - 120 = 30.
    for (int i = 0; i < count; ++i, ++k)
      ASSERT_NEAR(numbers[k], c.mode7.data()[i], 1.0) << "mode 7, case " << n << " pixel " << i;
    // The model cuts the exponent off at -1.59 because its cubic series is still just positive
    // there, about 0.004, and turns negative soon after. A negative weight could spoil the
    // division by the weight sum.
    for (int i = 0; i < count; ++i, ++k) {
      const double got = c.smoothed.data()[i];
      // The filter truncates, so for a model value of 87.6 only 87 passes. The 1e-4 admits either
      // neighbour when the model lands almost exactly on an integer.
      ASSERT_TRUE(got <= numbers[k] + 1e-4 && got > numbers[k] - 1.0 - 1e-4)
          << "smoothing, case " << n << " pixel " << i << ": " << got << " for " << numbers[k];
    }
    // The response is 0 where the kernel does not fit, so the model leaves the border pixels at
    // their source value.
    for (int i = 0; i < count; ++i, ++k)
      ASSERT_EQ(numbers[k], c.sharpened.data()[i]) << "Laplacian, case " << n << " pixel " << i;
    // Energy comes as pairs of value and inside flag, so k moves by two, also for skipped pixels.
    // Inside, the log's argument runs from 1 at the smallest energy to 64 at the largest, which
    // the factor 255 / log(64) maps onto 0..255.
    for (int i = 0; i < count; ++i, k += 2) {
      if (numbers[k + 1] == 0.0) continue;
      ASSERT_NEAR(numbers[k], c.energy.data()[i], 1e-4 * 255.0) << "energy, case " << n << " pixel " << i;
      ++energyCompared;
    }
  }
  EXPECT_EQ(numbers.size(), k);
  // Pixels outside the valid area are skipped, so without this count an empty area would pass
  // unnoticed.
  EXPECT_GT(energyCompared, 2000u);
}

int roundsFromEnvironment(const char* nameA, int fallbackA) {
  // An unset variable gives the fallback. Text that is not a number is read as 0 by atoi and, like
  // a negative value, becomes 1, so the fuzz runs at least one round.
  const char* value = std::getenv(nameA);
  return value != nullptr ? std::max(1, std::atoi(value)) : fallbackA;
}

// Random sizes 0..400 (pixel count bounded), windows 1..40, kinds, codes
// and words: nothing reads or writes outside its images (run under ASan).
TEST(ContrastFuzz, RandomCallsStayInBounds) {
  const int rounds = roundsFromEnvironment("IMGTK_CONTRAST_ROUNDS", 40);
  const int pixels = roundsFromEnvironment("IMGTK_CONTRAST_PIXELS", 6000);
  std::mt19937 random(51);
  const int codes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 21, 22, 31, 32, 33, 34, 60, 833, 43, 47, 83, 88, 92, 95};
  for (int round = 0; round < rounds; ++round) {
    // Either side may be 0. The loop that follows halves a randomly chosen side until the area
    // fits: 400 x 400 needs five halvings to get from 160000 to 5000 pixels under the default
    // limit of 6000.
    int w = int(random() % 401), h = int(random() % 401);
    while (w * h > pixels) (random() % 2 ? w : h) /= 2;
    const int side = 1 + int(random() % 40);
    ImageT<uchar> source, out, other;
    ImageT<float> real;
    std::vector<uchar> pixelsIn(std::size_t(w) * std::size_t(h));
    for (uchar& p : pixelsIn) p = uchar(random() % 4 == 0 ? 0 : random() % 256);
    // For a zero width or height, source stays as constructed, so the calls below also meet an
    // empty image.
    if (w > 0 && h > 0) {
      source.create(w, h);
      std::copy(pixelsIn.begin(), pixelsIn.end(), source.data());
      // The corners may lie up to two pixels before the image, and in a very small one the right
      // edge can fall left of the left edge: with w = 3, x0 can be 6 and x1 can be -1.
      if (random() % 3 == 0) source.setRoiCornersUnclamped(int(random() % 9) - 2, int(random() % 9) - 2, w - int(random() % 5), h - int(random() % 5));
      if (random() % 4 == 0) source.clearRoiFlag();
    }
    // Kinds run from -1 to 6 and so include values outside the tested kernels. out is reused by
    // the calls below, which therefore receive an image that still has an earlier result's size
    // and content.
    Nuvx::sharpenLaplacian(int(random() % 8) - 1, source, out, float(random() % 300) / 100.0f);
    Nuvx::equalizeLocalRank(source, out, side, 0.5f);
    // The remainder brings the window into 0..19, so a window of 0 is tried as well.
    Nuvx::equalizeLocalRankGated(source, out, side % 20, 0.35f, 0.25f);
    Nuvx::smoothRangeWeighted(side % 9, source, out, float(random() % 30) / 10.0f, 0.4f, int(random() % 8), 255.0f);
    Nuvx::rankLaplacianResponse(source, float(random() % 150) / 100.0f, real, 4.0f, 127.0f, 0.0f);
    Nuvx::GreyMapping mapping;
    mapping.type = int(random() % 7) - 1;
    mapping.bias = float(int(random() % 300) - 100);
    mapping.exponent = float(random() % 30) / 10.0f;
    Nuvx::mapGrey(source, mapping, out);
    ImageT<uchar> mask;
    if (w > 0 && h > 0) {
      mask.create(w, h);
      for (int i = 0; i < mask.count(); ++i) mask.data()[i] = uchar(random() % 2);
      // The result must be a number for every kind from -1 to 4, even when a tiny random mask
      // holds only zeros or only ones.
      for (int kind = -1; kind < 5; ++kind) EXPECT_FALSE(std::isnan(Nuvx::contrastInMask(kind, mask, source)));
    }
    const float weights[4] = {1, 2, 4, 8};
    // The count is 0..4, so it stays within the four weights. The window may be even or larger
    // than the image, and the mode is 7, 8 or 9.
    Nuvx::enhanceContrast(side, source, out, weights, int(random() % 5), 128.0f, float(random() % 40) / 10.0f,
                          7 + int(random() % 3));
    ImageT<float> energyMap;
    energyMap.create(1 + int(random() % 30), 1 + int(random() % 30), float(random() % 20));
    // The contrast call above decides the size of out, so the masking runs only when that matches
    // the source. The energy map's size is unrelated to either.
    if (out.sameSize(source) && w > 0) Nuvx::maskLowEnergy(source, out, energyMap, 5.0f);
    Nuvx::TFilterBlock block;
    ImageT<float> surface;
    source.convertTo(surface);
    Nuvx::TSurfaceCurvature curvature;
    // The curvature object holds a pointer to the surface, which must therefore stay alive until
    // compute has finished.
    curvature.input = &surface;
    curvature.smoothingLength = float(random() % 12);
    curvature.mode = int(random() % 2);
    curvature.compute();
    if (w > 0) Nuvx::normaliseBackground(source, other, out, float(side), float(side % 5), 255.0f, 0.0f, 0.0005f, 0.005f);
    // A code with a random word through the dispatcher.
    finger_testing::Grey grey{w, h, pixelsIn};
    const int code = codes[random() % std::size(codes)];
    // One word in four comes from -100..99899, which covers negative words and composite ones such
    // as 50065. The rest lie in 0..299.
    const int word = random() % 4 == 0 ? int(random() % 100000) - 100 : int(random() % 300);
    const float resolutions[] = {500.0f, 250.0f, 1000.0f, 499.7f};
    const finger_testing::Result result = finger_testing::segment(grey, resolutions[random() % 4], code, word);
    // A result without pixels is accepted, since a random word may not be usable. When there are
    // pixels, they must have the input's size at every resolution.
    if (w > 0 && h > 0 && result.pixels != nullptr) {
      EXPECT_EQ(w, result.width) << "code " << code << " word " << word;
      EXPECT_EQ(h, result.height) << "code " << code << " word " << word;
    }
  }
}

}  // namespace
