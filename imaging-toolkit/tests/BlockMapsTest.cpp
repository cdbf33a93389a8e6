// Block-map cleaning: mirrored borders, true convolution (against the
// correlation with the flipped kernel), median filtering, orientation
// smoothing and coherence and period repair (against numpy/scipy), the
// tolerance map and the two-candidate sweep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ToolkitTestSupport.h"
#include "imaging-toolkit/BlockMaps.h"
#include "imaging-toolkit/FingerEnhSTFT.h"
#include "imaging-toolkit/ImageT.h"

namespace {

using namespace Nuvx;

// Draws one number per pixel in storage order, whatever the ROI, so an extra draw anywhere shifts
// the data of all later calls on the same generator. Values run from 0 to just below scaleA.
void fillRandom(ImageT<float>& imageA, std::mt19937& rngA, float scaleA) {
  for (int i = 0; i < imageA.count(); ++i) imageA.data()[i] = float(rngA() % 10000) / 10000.0f * scaleA;
}

TEST(BlockMaps, MirrorAndConvolve) {
  ImageT<float> image(14, 9);
  // Each pixel holds its own index, so an equality below names exactly one source pixel.
  for (int i = 0; i < image.count(); ++i) image.data()[i] = float(i);
  image.setRoi(3, 2, 10, 6);
  mirrorOutsideRoi(image);
  EXPECT_EQ(*image.pixel(1, 4), *image.pixel(5, 4));
  // The edge column itself is not repeated: 2 * 10 - 12 = 8.
  EXPECT_EQ(*image.pixel(12, 4), *image.pixel(8, 4));
  EXPECT_EQ(*image.pixel(1, 0), *image.pixel(5, 4));  // row 0 mirrors row 4
  EXPECT_EQ(*image.pixel(13, 8), *image.pixel(7, 4));
  // A margin wider than the region less one is refused; one that fits is mirrored.
  ImageT<float> narrow(5, 1);
  for (int i = 0; i < 5; ++i) narrow.data()[i] = float(i);
  // Columns 2 to 3 are two wide, so one column per side could be mirrored; the left margin is two,
  // and the row must stay as it was.
  narrow.setRoi(2, 0, 3, 0);
  mirrorOutsideRoi(narrow);
  EXPECT_EQ(std::vector<float>(narrow.data(), narrow.end()), (std::vector<float>{0, 1, 2, 3, 4}));
  narrow.setRoi(1, 0, 3, 0);
  mirrorOutsideRoi(narrow);
  EXPECT_EQ(std::vector<float>(narrow.data(), narrow.end()), (std::vector<float>{2, 1, 2, 3, 2}));

  // Convolution = correlation with the flipped kernel, over the same window positions.
  std::mt19937 rng(99);
  for (int round = 0; round < 40; ++round) {
    // Kernel sides reach 7 while image sides may be 1, so some windows exceed the image. Even
    // sides occur too, where the choice of centre matters.
    const int w = 1 + int(rng() % 16), h = 1 + int(rng() % 16), kw = 1 + int(rng() % 7), kh = 1 + int(rng() % 7);
    ImageT<float> source(w, h), kernel(kw, kh), flipped(kw, kh), got, want;
    fillRandom(source, rng, 100.0f);
    fillRandom(kernel, rng, 1.0f);
    for (int v = 0; v < kh; ++v)
      for (int u = 0; u < kw; ++u) *flipped.pixel(u, v) = *kernel.pixel(kw - 1 - u, kh - 1 - v);
    // The corners are drawn independently and may come in either order; both filters read the same
    // source, so the comparison holds for whatever region results.
    if (round % 2 == 0) source.setRoi(int(rng() % w), int(rng() % h), int(rng() % w), int(rng() % h));
    got.create(3, 3, 7.0f);  // another size: replaced
    convolve(source, kernel, got);
    source.correlate(flipped, want);
    ASSERT_EQ(got.count(), source.count());
    for (int i = 0; i < got.count(); ++i)
      ASSERT_NEAR(got.data()[i], want.data()[i], 1e-4f) << "round " << round << " pixel " << i;
    EXPECT_EQ(got.roiActive(), source.roiActive());
    EXPECT_EQ(got.roiX0(), source.roiX0());
    EXPECT_EQ(got.roiY1(), source.roiY1());
  }
  // narrow still holds 2, 1, 2, 3, 2 from the mirroring above. The bounds are inclusive, so just 1
  // and 3 count as outside.
  EXPECT_EQ(countOutsideRange(narrow, 2, 2), 2);
}

TEST(BlockMaps, MedianFilterKeepsTheFrame) {
  std::mt19937 rng(5);
  // The source is never negative, so a -1 left in the target marks a pixel the filter did not
  // write.
  ImageT<float> source(12, 10), target(12, 10, -1.0f);
  fillRandom(source, rng, 50.0f);
  medianFilter(source, target, 5);
  EXPECT_TRUE(source.roiIsWhole());
  EXPECT_TRUE(target.roiIsWhole());
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) {
      // A window of 5 reaches two pixels each way, which leaves columns 2 to 9 and rows 2 to 7
      // with a full window.
      const bool frame = x < 2 || y < 2 || x > 9 || y > 7;
      if (frame) {
        ASSERT_EQ(*target.pixel(x, y), -1.0f) << x << ", " << y;
        continue;
      }
      std::vector<float> window;
      for (int v = -2; v <= 2; ++v)
        for (int u = -2; u <= 2; ++u) window.push_back(*source.pixel(x + u, y + v));
      // Index 12 of 25 has twelve values on either side. The median is one of the source values
      // and not a computed one, so exact equality holds.
      std::nth_element(window.begin(), window.begin() + 12, window.end());
      ASSERT_EQ(*target.pixel(x, y), window[12]) << x << ", " << y;
    }
  // Even size: the lower median of a 4 x 4 window starting 2 up and left.
  ImageT<float> even(6, 6, 0.0f);
  medianFilter(source, even, 4);
  std::vector<float> window;
  for (int v = -2; v < 2; ++v)
    for (int u = -2; u < 2; ++u) window.push_back(*source.pixel(3 + u, 3 + v));
  std::sort(window.begin(), window.end());
  // Of 16 sorted values the middle pair is 7 and 8, and the lower one is taken without averaging.
  EXPECT_EQ(*even.pixel(3, 3), window[7]);
}

// Per case "w h low high | orientations | periods": smoothed orientations,
// coherence (d = 5), repaired periods; mirrored borders without repeating the edge.
const char* const mapsReferenceC = R"(
import sys
import numpy as np
from scipy import ndimage
F = np.float32
def gauss(n):
    r = np.arange(n) - n // 2
    k = np.exp(-(r[:, None] ** 2 + r[None, :] ** 2) / (2 * 0.25))
    return k / k.sum()
for line in sys.stdin:
    head, th, per = line.split("|")
    w, h, lo, hi = (int(v) for v in head.split())
    t = np.array(th.split(), dtype=F).reshape(h, w)
    p = np.array(per.split(), dtype=F).reshape(h, w)
    a, b = np.cos(2 * t), np.sin(2 * t)
    for _ in range(3):
        a = ndimage.convolve(a, gauss(5), mode="mirror")
        b = ndimage.convolve(b, gauss(5), mode="mirror")
    s = np.arctan2(b, a)
    s = np.where(s < 0, s + 2 * np.pi, s) * 0.5
    q = np.pad(t, 2, mode="reflect")
    coh = np.zeros((h, w))
    for y in range(h):
        for x in range(w):
            coh[y, x] = np.abs(np.cos(q[y:y + 5, x:x + 5] - t[y, x])).sum() / 25
    g = gauss(3)
    for _ in range(5):
        q = np.pad(p, 1, mode="reflect")
        out = np.empty_like(p)
        for y in range(h):
            for x in range(w):
                win = q[y:y + 3, x:x + 3]
                ok = (win >= lo) & (win <= hi)
                out[y, x] = -1 if ok.sum() < 3 else (g * win)[ok].sum() / g[ok].sum()
        p = out
    print(" ".join(repr(float(v)) for m in (s, coh, p) for v in m.ravel()))
)";

// Sends six random cases through one Python run and compares the flat list of answers with the
// toolkit's maps. The script averages cos and sin of the doubled angle and halves the result,
// because orientations 0 and pi are the same; averaging the raw angles would turn a field near
// that seam by a right angle.
TEST(BlockMaps, SmoothingCoherenceAndRepairAgreeWithScipy) {
  SKIP_WITHOUT_NUMPY();
  std::mt19937 rng(77);
  struct Maps {
    int w, h;
    std::vector<float> theta, period;
  };
  std::vector<Maps> cases;
  for (int round = 0; round < 6; ++round) {
    // Sides run from 3 to 14. The 5 x 5 windows need two mirrored pixels beyond the edge, the most
    // that three pixels can supply.
    Maps m{3 + int(rng() % 12), 3 + int(rng() % 12), {}, {}};
    const float base = float(rng() % 314) / 100.0f;
    for (int i = 0; i < m.w * m.h; ++i) {
      // The noise is -0.25 to 0.245, and pi is added before fmod to keep the result from going
      // negative: 0.1 - 0.25 becomes about 2.99. Fields with a base near 0 or pi therefore
      // straddle the seam.
      m.theta.push_back(std::fmod(base + float(int(rng() % 100) - 50) / 200.0f + 3.1415925f, 3.1415925f));
      // About one period in four is 25, above the upper bound of 18; the others lie between 4.0
      // and 15.9, so repair finds both holes and usable neighbours.
      m.period.push_back(rng() % 4 == 0 ? 25.0f : 4.0f + float(rng() % 120) / 10.0f);
    }
    cases.push_back(std::move(m));
  }
  std::ostringstream input;
  // Nine significant digits bring a float back unchanged when the script parses it as float32.
  input.precision(9);
  for (const Maps& m : cases) {
    // The bounds 3 and 18 must match the ones passed to repairPeriodMap below.
    input << m.w << ' ' << m.h << " 3 18 |";
    for (float v : m.theta) input << ' ' << v;
    input << " |";
    for (float v : m.period) input << ' ' << v;
    input << '\n';
  }
  const std::vector<double> expected = toolkit_testing::runPython(mapsReferenceC, input.str());
  // Runs through the answers of all cases and is not reset between them.
  std::size_t at = 0;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Maps& m = cases[k];
    ImageT<float> theta(m.w, m.h), coherence, period(m.w, m.h);
    std::copy(m.theta.begin(), m.theta.end(), theta.data());
    std::copy(m.period.begin(), m.period.end(), period.data());
    // Coherence comes first because smoothOrientationField overwrites theta, while the script
    // measures coherence on the unsmoothed angles.
    orientationCoherence(theta, coherence, 5);
    smoothOrientationField(theta);
    repairPeriodMap(period, 3, 18);
    // The order of the maps has to match the script's print: orientation, coherence, period.
    for (const ImageT<float>* map : {&theta, &coherence, &period})
      for (int i = 0; i < map->count(); ++i, ++at) {
        ASSERT_LT(at, expected.size());
        double diff = std::fabs(map->data()[i] - expected[at]);
        // Orientations wrap at pi, so 0.00001 and 3.14158 are close neighbours and not 3.14157
        // apart.
        if (map == &theta) diff = std::min(diff, M_PI - diff);
        ASSERT_LT(diff, 2e-5) << "case " << k << " pixel " << i;
      }
  }
  EXPECT_EQ(at, expected.size());
}

TEST(BlockMaps, ToldCases) {
  // Constant fields stay constant, also near 0 and pi.
  for (float angle : {0.01f, 1.2f, 3.13f}) {
    ImageT<float> field(7, 5, angle), coherence;
    orientationCoherence(field, coherence, 5);
    // Index 17 is the centre, 2 * 7 + 3. All angle differences are 0, so the mean of the cosines
    // is 1.
    EXPECT_NEAR(coherence.data()[17], 1.0f, 1e-6f);
    smoothOrientationField(field);
    for (int i = 0; i < field.count(); ++i) ASSERT_NEAR(field.data()[i], angle, 1e-5f) << angle;
  }
  // Periods all above the high bound: -1 everywhere; one bad pixel among good ones is filled.
  ImageT<float> high(4, 4, 20.0f), good(5, 5, 10.0f);
  // No window holds the three usable periods that a repair needs, so each pixel becomes -1 and
  // later passes find nothing to fill from.
  repairPeriodMap(high, 3, 18);
  EXPECT_EQ(std::count(high.data(), high.end(), -1.0f), 16);
  *good.pixel(2, 2) = 30.0f;
  // The weights are renormalised over the eight good neighbours, so the hole becomes 10 and not a
  // smaller, partly weighted sum.
  repairPeriodMap(good, 3, 18);
  for (int i = 0; i < 25; ++i) ASSERT_NEAR(good.data()[i], 10.0f, 1e-5f);
  // Tolerances.
  ImageT<float> coherence(3, 1), tolerance;
  coherence.data()[0] = 0.7f;
  coherence.data()[1] = 0.8f;
  coherence.data()[2] = 0.9f;
  angleToleranceMap(coherence, tolerance);
  EXPECT_EQ(std::vector<float>(tolerance.data(), tolerance.end()), (std::vector<float>{3.1415925f, 1.5707963f, 0.7853981f}));
}

TEST(BlockMaps, CandidateSweep) {
  auto enhancer = std::make_unique<TFingerEnhSTFT<uchar>>();
  enhancer->step = 12;  // k = 3: 7 x 7 windows
  // The background has orientation 0, and a second energy of 0 stands for no second candidate. The
  // blocks set below are the exceptions.
  ImageT<float> o1(6, 5, 0.0f), o2(6, 5, 0.0f), p1(6, 5, 8.0f), p2(6, 5, 11.0f), e1(6, 5, 0.5f), e2(6, 5, 0.0f);
  // Block (2, 2): first candidate off the field, second along it.
  *o1.pixel(2, 2) = 1.2f;
  *o2.pixel(2, 2) = 0.0f;
  *e2.pixel(2, 2) = 0.3f;
  // Block (4, 1): a second candidate but no second energy: left alone.
  *o1.pixel(4, 1) = 1.0f;
  *o2.pixel(4, 1) = 0.0f;
  // Block (0, 4): equal candidates never change places.
  *o2.pixel(0, 4) = 0.0f;
  *e2.pixel(0, 4) = 0.2f;
  *p2.pixel(0, 4) = 9.0f;
  // A swap moves orientation, period and energy together. Block (2, 2) swaps although its first
  // energy, 0.5, exceeds the second, 0.3: agreement with the neighbours decides, not strength.
  enhancer->resolveOrientationCandidates(o1, o2, p1, p2, e1, e2);
  EXPECT_EQ(*o1.pixel(2, 2), 0.0f);
  EXPECT_EQ(*o2.pixel(2, 2), 1.2f);
  EXPECT_EQ(*p1.pixel(2, 2), 11.0f);
  EXPECT_EQ(*e1.pixel(2, 2), 0.3f);
  EXPECT_EQ(*e2.pixel(2, 2), 0.5f);
  EXPECT_EQ(*o1.pixel(4, 1), 1.0f);
  EXPECT_EQ(*p1.pixel(0, 4), 8.0f);
  // Maps of another size: nothing.
  ImageT<float> small(2, 2, 0.0f);
  enhancer->resolveOrientationCandidates(o1, small, p1, p2, e1, e2);
  EXPECT_EQ(*o1.pixel(2, 2), 0.0f);
}

}  // namespace

namespace {

using namespace Nuvx;

// The rectangle of pixels equal to 255 (x0, y0, x1, y1), and their count.
std::vector<int> paintedBox(const ImageT<uchar>& maskA) {
  // The minima start past the image and the maxima at -1, so a mask without any 255 gives width,
  // height, -1, -1, 0. Comparing the count with the area of the box reveals holes that the corners
  // alone would miss.
  int x0 = maskA.width(), y0 = maskA.height(), x1 = -1, y1 = -1, count = 0;
  for (int y = 0; y < maskA.height(); ++y)
    for (int x = 0; x < maskA.width(); ++x)
      if (*maskA.pixelAddress(x, y) == 255) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
        ++count;
      }
  return {x0, y0, x1, y1, count};
}

TEST(BlockMasks, ToldCases) {
  auto enhancer = std::make_unique<TFingerEnhSTFT<uchar>>();
  // Names the same object as enhancer, so thresholds and steps set through the pointer take effect
  // in the calls made through e.
  const TFingerEnhSTFT<uchar>& e = *enhancer;
  ImageT<uchar> mask(4, 1);
  const uchar bytes[] = {255, 0, 2, 1};
  std::copy(bytes, bytes + 4, mask.data());
  ImageT<float> energy(4, 1, 0.5f), coherence(4, 1, 0.5f);
  enhancer->energyThreshold = 0.24f;
  // Of these bytes 255 and 1 come out as 1, while 2 is dropped, so being nonzero is not enough to
  // pass.
  e.refineBlockMask(mask, energy, coherence);
  EXPECT_EQ(std::vector<uchar>(mask.data(), mask.end()), (std::vector<uchar>{1, 0, 0, 1}));
  *energy.pixel(0, 0) = 0.24f;  // strict
  e.refineBlockMask(mask, energy, coherence);
  EXPECT_EQ(mask.data()[0], 0);

  ImageT<uchar> three(3, 1, uchar(1));
  ImageT<float> periods(3, 1);
  periods.data()[0] = 2.0f;
  periods.data()[1] = 10.0f;
  periods.data()[2] = 30.0f;
  // The plain mean would be 42 / 3 = 14; a result of 10 shows that 2 and 30 are left out although
  // their flags are set.
  EXPECT_EQ(meanPeriodInMask(three, periods), 10.0f);
  ImageT<uchar> none(3, 1, uchar(0));
  // With no flag set there is nothing to divide by, and the answer is 0.
  EXPECT_EQ(meanPeriodInMask(none, periods), 0.0f);

  // 3 x 2 grid, S = T = 12, M = 6: the rectangle (6, 6) .. (41, 29).
  ImageT<float> grid(3, 2);
  ImageT<uchar> flags(3, 2, uchar(1)), pixels(60, 40, uchar(0));
  e.paintBlockMaskFromOrigin(grid, flags, pixels);
  EXPECT_EQ(paintedBox(pixels), (std::vector<int>{6, 6, 41, 29, 36 * 24}));
  // From the ROI origin (5, 3), one flag clear.
  ImageT<uchar> fromRoi(60, 40, uchar(0));
  fromRoi.setRoi(5, 3, 50, 35);
  // Index 4 in a grid three wide is block (1, 1). Its neighbours in the lower row stay set, so the
  // box keeps its extent and just the count falls, by 12 * 12.
  flags.data()[4] = 0;
  e.paintBlockMask(fromRoi, grid, flags);
  EXPECT_EQ(paintedBox(fromRoi), (std::vector<int>{11, 9, 46, 32, 36 * 24 - 144}));
  EXPECT_EQ(*fromRoi.pixel(11 + 12, 9 + 12), 0);
  // Cut to the image; flags missing from a short flag image count as clear.
  ImageT<uchar> small(20, 15, uchar(7)), shortFlags(2, 1, uchar(1));
  // The two set blocks would cover columns 6 to 29 and rows 6 to 17; the image ends at column 19
  // and row 14.
  e.paintBlockMaskFromOrigin(grid, shortFlags, small);
  EXPECT_EQ(paintedBox(small), (std::vector<int>{6, 6, 19, 14, 14 * 9}));
  EXPECT_EQ(*small.pixel(0, 0), 7);
  // Step 8: step cells, the last column and row a whole block.
  enhancer->step = 8;
  ImageT<uchar> stepped(60, 40, uchar(0)), alternate(3, 2, uchar(0));
  // Sets blocks (0, 0), (2, 0) and (1, 1). With step 8 the columns start at 6, 14 and 22 and the
  // rows at 6 and 14.
  alternate.data()[0] = alternate.data()[2] = alternate.data()[4] = 1;
  e.paintBlockMask(stepped, grid, alternate);
  EXPECT_EQ(*stepped.pixel(6, 6), 255);
  EXPECT_EQ(*stepped.pixel(13, 13), 255);
  EXPECT_EQ(*stepped.pixel(14, 6), 0);    // block (1, 0)
  EXPECT_EQ(*stepped.pixel(22, 6), 255);  // block (2, 0), 12 wide
  EXPECT_EQ(*stepped.pixel(33, 6), 255);
  EXPECT_EQ(*stepped.pixel(34, 6), 0);
  EXPECT_EQ(*stepped.pixel(14, 14), 255);  // block (1, 1), 12 high
  EXPECT_EQ(*stepped.pixel(14, 25), 255);
  EXPECT_EQ(*stepped.pixel(14, 26), 0);
}

}  // namespace
