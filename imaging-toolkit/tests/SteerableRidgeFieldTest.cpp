/*
 * Checks the steerable ridge analysis on synthetic pictures and against a scipy reference. A field
 * is bound to a source, then computes its G2 and H2 bases, then the coefficients, angle and
 * strength, and last the steered responses; run takes a kind number and performs such a chain in
 * one call. The results stay in the field's public images, where a later step finds its input, so
 * the order of calls matters. Tests of the later steps use this and fill those input images by
 * hand, without a source.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>

#include <cmath>
#include <string>
#include <vector>

#include "ToolkitTestSupport.h"
#include "imaging-toolkit/SteerableRidgeField.h"

using namespace Nuvx;

namespace {

// A cosine grating varying along waveDeg (x right, y down) about 128.
void grating(ImageT<uchar>& imageA, int sideA, double periodA, double waveDegA, double amplitudeA) {
  imageA.create(sideA, sideA);
  // The wave runs along this direction, so the lines of equal grey stand across it. The amplitude
  // has to stay within 127 or the byte would wrap; the largest used, 90, gives greys from 38 to
  // 218.
  const double t = waveDegA * M_PI / 180.0;
  for (int y = 0; y < sideA; ++y)
    for (int x = 0; x < sideA; ++x)
      *imageA.pixelAddress(x, y) =
          uchar(std::lround(128.0 + amplitudeA * std::cos(2 * M_PI * (x * std::cos(t) + y * std::sin(t)) / periodA)));
}

// Angle difference modulo 180 degrees.
double orientationGap(double aA, double bA) {
  // Orientations repeat after 180 degrees, so 179 and 1 are 2 apart: the plain difference is 178,
  // and the smaller of 178 and 180 - 178 is taken.
  double d = std::fmod(std::fabs(aA - bA), 180.0);
  return std::min(d, 180.0 - d);
}

double rawStrengthAtCentre(double amplitudeA) {
  ImageT<uchar> image;
  grating(image, 48, 9.0, 30.0, amplitudeA);
  TSteerableRidgeField field;
  // The steps are called one by one and stop after the orientation, which needs both bases first.
  // The strength is then read before a later step could touch it.
  field.bindSource(image);
  field.computeG2Basis();
  field.computeH2Basis();
  field.computeOrientation();
  return *field.strength.pixelAddress(24, 24);
}

}  // namespace

// theta is the grating's wave direction mirrored (y up): -wave mod 180.
TEST(SteerableRidgeField, OrientationOfGratings) {
  double worst = 0.0;
  for (double period : {6.0, 8.0, 10.0, 12.0})
    for (int wave = 0; wave < 180; wave += 15) {
      ImageT<uchar> image;
      grating(image, 64, period, wave, 90.0);
      TSteerableRidgeField field;
      field.bindSource(image);
      field.run(0);
      // Samples at 24, 32 and 40 stay far from the border, where the nine-tap passes lack full
      // windows.
      for (int y = 24; y <= 40; y += 8)
        for (int x = 24; x <= 40; x += 8) {
          const double theta = *field.theta.pixelAddress(x, y) * 180.0 / M_PI;
          // The angle is half an arctangent and so lies within a quarter turn either way; the
          // extra 0.001 allows for rounding in single precision.
          ASSERT_GE(theta, -90.001);
          ASSERT_LE(theta, 90.001);
          // A wave of 150 degrees expects -150, which is the same orientation as 30. Collecting
          // the worst gap lets one limit cover the whole sweep and puts one number in the test
          // report.
          worst = std::max(worst, orientationGap(theta, -wave));
        }
    }
  RecordProperty("worstDegrees", std::to_string(worst));
  EXPECT_LT(worst, 2.0);
}

TEST(SteerableRidgeField, StrengthRisesWithContrast) {
  const double low = rawStrengthAtCentre(10.0), mid = rawStrengthAtCentre(40.0), high = rawStrengthAtCentre(90.0);
  EXPECT_GT(low, 0.0);
  // Contrast grows four times from 10 to 40 and the strength must grow by more than that; from 40
  // to 90 it grows 2.25 times and the strength must at least double.
  EXPECT_GT(mid, 4.0 * low);
  EXPECT_GT(high, 2.0 * mid);
}

// Odd factors cancel on a flat source; the 4-pixel rim is outside both passes.
TEST(SteerableRidgeField, UniformSourceAndBorders) {
  ImageT<uchar> flat(30, 20, uchar(173));
  TSteerableRidgeField field;
  field.bindSource(flat);
  field.run(0);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) {
      // A nine-tap window reaches four pixels to each side, so of 30 columns 4 to 25 are written,
      // and of 20 rows 4 to 15.
      const bool band = x >= 4 && x < 26 && y >= 4 && y < 16;
      const float c3 = *field.coefC3.pixelAddress(x, y);
      if (band) {
        // Inside the band opposite taps cancel only up to float rounding, hence a tolerance. On
        // the rim nothing is summed, so the zeros there are compared exactly.
        EXPECT_NEAR(c3, 0.0f, 1e-4f) << x << "," << y;
        EXPECT_NEAR(*field.g2Basis[1].pixelAddress(x, y), 0.0f, 1e-4f);
        for (const ImageT<float>& h : field.h2Basis) EXPECT_NEAR(*h.pixelAddress(x, y), 0.0f, 1e-4f);
      } else {
        EXPECT_EQ(c3, 0.0f) << x << "," << y;
        for (const ImageT<float>& g : field.g2Basis) EXPECT_EQ(*g.pixelAddress(x, y), 0.0f);
      }
    }
  // Narrower than nine pixels: no window, bases stay zero.
  ImageT<uchar> narrow(8, 30, uchar(90));
  // The same field is bound again, after holding bases of the flat picture; values left over from
  // that run would show up here as nonzero.
  field.bindSource(narrow);
  field.computeG2Basis();
  for (int i = 0; i < narrow.count(); ++i) EXPECT_EQ(field.g2Basis[0].data()[i], 0.0f);
  // An empty rectangle (inactive, inverted) gives all-zero bases.
  ImageT<uchar> dark(20, 20, uchar(50));
  dark.setRoiActive(false);
  // With the right and bottom corners at -1, left of and above the others, the rectangle contains
  // no pixel.
  dark.setRoiCornersUnclamped(0, 0, -1, -1);
  field.bindSource(dark);
  field.computeH2Basis();
  for (int i = 0; i < dark.count(); ++i) EXPECT_EQ(field.h2Basis[3].data()[i], 0.0f);
}

TEST(SteerableRidgeField, CorrelationNotConvolution) {
  ImageT<uchar> ramp(20, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 20; ++x) *ramp.pixelAddress(x, y) = uchar(10 * x);
  ImageT<float> work;
  // The greys rise by 10 per column, and g2f3 is negative on the left and positive on the right,
  // so correlation gives a positive sum, about 26.8 with the taps listed in the scipy program
  // below. Convolution would flip the taps and the sign. Three rows are enough because this pass
  // works along rows only.
  correlateRows9(ramp, work, SteerableKernels::g2f3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 20; ++x) {
      if (x >= 4 && x < 16)
        EXPECT_GT(*work.pixelAddress(x, y), 0.0f) << x;
      else
        EXPECT_EQ(*work.pixelAddress(x, y), 0.0f) << x;
    }
  // Symmetry of the nine taps.
  for (int k = 0; k < 4; ++k) {
    // g2f3 is odd and h2f4 even about the middle tap. The scipy program relies on the same
    // symmetry when it builds nine taps from five.
    EXPECT_EQ(SteerableKernels::g2f3[8 - k], -SteerableKernels::g2f3[k]);
    EXPECT_EQ(SteerableKernels::h2f4[8 - k], SteerableKernels::h2f4[k]);
  }
}

TEST(SteerableRidgeField, RidgeAndValleyMapsFromPhase) {
  TSteerableRidgeField field;
  const float phases[] = {0.0f, 0.0f, 3.1415927f, -1.5707964f, 0.5f, 2.0f};
  // The strengths test the limit: 0.9 suppresses a pixel whose phase would give a full ridge,
  // while exactly 1 still counts.
  const float strengths[] = {200.0f, 0.9f, 200.0f, 200.0f, 1.0f, 1.0f};
  field.phase.create(6, 1);
  field.strengthCopy.create(6, 1);
  // These two images are the maps' inputs, so no source or earlier step is needed.
  for (int i = 0; i < 6; ++i) field.phase.data()[i] = phases[i], field.strengthCopy.data()[i] = strengths[i];
  field.ridgeMapFrom(255.0f);
  field.valleyMapFrom(255.0f);
  auto cos2 = [](float pA) {
    // Repeats the arithmetic step by step, including the cut to float before scaling, because the
    // result is truncated and another rounding could move it by one. Phase 0.5 gives 0.770 x 255 =
    // 196.
    const float q = std::cos(pA);
    return uchar(double(float(double(q) * q)) * 255.0);
  };
  const uchar ridge[] = {255, 0, 0, 0, cos2(0.5f), 0};
  // Ridges take phases where the cosine is positive, valleys those where it is negative: phase 2
  // gives 0.173 x 255 = 44 here and 0 above. A phase of minus a quarter turn gives nothing in
  // either map.
  const uchar valley[] = {0, 0, 255, 0, 0, cos2(2.0f)};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(field.ridgeMap.data()[i], ridge[i]) << i;
    EXPECT_EQ(field.valleyMap.data()[i], valley[i]) << i;
  }
  // A scale beyond 255 is held there, not cut to eight bits.
  field.ridgeMapFrom(300.0f);
  // Cut to eight bits, 300 would become 44.
  EXPECT_EQ(field.ridgeMap.data()[0], 255);
}

TEST(SteerableRidgeField, NormalisedSteeredResponse) {
  TSteerableRidgeField field;
  field.g2Steered.create(5, 1);
  const float values[] = {-3.0f, 0.0f, 2.0f, 0.5f, -0.1f};
  for (int i = 0; i < 5; ++i) field.g2Steered.data()[i] = values[i];
  // With a window of one pixel each value is divided by its own magnitude, giving the ratios -1,
  // 0, 1, 1, -1. Stretching -1..1 to 0..255 puts the 0 at 127.5, which is cut to 127.
  field.normaliseSteeredResponse(1);
  const uchar expected[] = {0, 127, 255, 255, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(field.normalisedResponse.data()[i], expected[i]) << i;

  // All zero: no window has a mean, 127 everywhere.
  field.g2Steered.fill(0.0f);
  field.normaliseSteeredResponse(3);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(field.normalisedResponse.data()[i], 127);

  // Positive ratios only: the rim (no full window, ratio 0 below lo) is
  // clamped to 0 rather than wrapped.
  field.g2Steered.create(7, 7);
  // The pattern gives whole values from 1 to 5, so the ratios are positive wherever a full 3 x 3
  // window fits, which is x and y from 1 to 5.
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 7; ++x) *field.g2Steered.pixelAddress(x, y) = float(1 + (x * 7 + y * 3) % 5);
  field.normaliseSteeredResponse(3);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 7; ++x) {
      const uchar v = *field.normalisedResponse.pixelAddress(x, y);
      if (x == 0 || y == 0 || x == 6 || y == 6) {
        EXPECT_EQ(v, 0) << x << "," << y;
      }
    }
  int top = 0;
  for (int y = 1; y < 6; ++y)
    for (int x = 1; x < 6; ++x) top = std::max<int>(top, *field.normalisedResponse.pixelAddress(x, y));
  // The largest ratio among the full windows must reach the top of the byte range, so the zero rim
  // does not spoil the stretch.
  EXPECT_EQ(top, 255);
}

// Three large blobs and many small ones: the large kept, painted by their
// share of the largest area.
TEST(SteerableRidgeField, ComponentFilterKeepsLargeBlobs) {
  ImageT<uchar> map(80, 60);
  auto square = [&](int x0A, int y0A, int sideA, uchar vA) {
    for (int y = y0A; y < y0A + sideA; ++y)
      for (int x = x0A; x < x0A + sideA; ++x) *map.pixelAddress(x, y) = vA;
  };
  square(2, 2, 20, 200);   // 400
  square(30, 2, 15, 90);   // 225
  square(50, 30, 10, 30);  // 100
  // Twelve squares of 2 x 2, six columns apart so that they do not touch. They are the brightest
  // of the map and must still be dropped: area decides, not grey.
  for (int i = 0; i < 12; ++i) square(4 + 6 * i, 50, 2, 255);  // area 4 each
  TSteerableRidgeField field;
  // Binding gives the field's label and component images the size of the map; the last case shows
  // what happens when the sizes differ.
  field.bindSource(map);
  EXPECT_EQ(field.filterComponents(map, 50.0f, 0.33f), 3);
  EXPECT_EQ(*field.componentImage.pixelAddress(10, 10), 255);
  // The root of 225 / 400 is 0.75, and 0.75 x 255 = 191.25 is cut to 191. The blob's own grey of
  // 90 plays no part.
  EXPECT_EQ(*field.componentImage.pixelAddress(35, 5), 191);   // sqrt(225 / 400) 255
  EXPECT_EQ(*field.componentImage.pixelAddress(55, 35), 127);  // sqrt(100 / 400) 255
  EXPECT_EQ(*field.componentImage.pixelAddress(5, 51), 0);
  EXPECT_EQ(*field.componentImage.pixelAddress(25, 25), 0);
  EXPECT_FLOAT_EQ(field.referenceArea, 400.0f);

  // A ROI in force: only it is painted, and dropped labels are cleared.
  field.componentImage.fill(9);
  map.setRoi(0, 0, 79, 55);
  // The ROI ends at row 55, so the small squares at rows 50 and 51 are inside it and cleared,
  // while row 58 lies below it and keeps its 9. The map, the labels and the component image get
  // the same rectangle.
  field.labels.setRoi(0, 0, 79, 55);
  field.componentImage.setRoi(0, 0, 79, 55);
  EXPECT_EQ(field.filterComponents(map, 50.0f, 0.33f), 3);
  EXPECT_EQ(*field.labels.pixelAddress(4, 50), 0);
  EXPECT_EQ(*field.componentImage.pixelAddress(4, 50), 0);
  EXPECT_EQ(*field.componentImage.pixelAddress(4, 58), 9);

  // A map of another size cannot be labelled: the maps are cleared.
  ImageT<uchar> other(10, 10, uchar(200));
  EXPECT_EQ(field.filterComponents(other, 1.0f, 0.33f), -1);
  for (int i = 0; i < field.componentImage.count(); ++i) ASSERT_EQ(field.componentImage.data()[i], 0);
  for (int i = 0; i < field.labels.count(); ++i) ASSERT_EQ(field.labels.data()[i], 0);
  // The list of components is emptied too, so nothing from the earlier labelling survives the
  // failure.
  EXPECT_EQ(field.components.components.count(), 0);
}

// The analysis levels on a grating: maps of the source's size, ridges on
// dark lines (G2 peaks there), valleys from the two-stage analysis.
TEST(SteerableRidgeField, RunLevels) {
  ImageT<uchar> image;
  grating(image, 64, 9.0, 60.0, 90.0);
  TSteerableRidgeField field;
  field.bindSource(image);
  field.run(2);
  ASSERT_EQ(field.normalisedResponse.width(), 64);
  // Bound again so that this run starts from the picture, whatever the run before left as source.
  field.bindSource(image);
  field.run(3);
  ASSERT_TRUE(field.ridgeMap.sameSize(image));
  int ridgeOnDark = 0, ridgeOnBright = 0;
  for (int y = 16; y < 48; ++y)
    for (int x = 16; x < 48; ++x) {
      // Only strong ridge pixels are counted; weak ones near the change from dark to bright would
      // blur the split.
      if (*field.ridgeMap.pixelAddress(x, y) < 200) continue;
      (*image.pixelAddress(x, y) < 128 ? ridgeOnDark : ridgeOnBright) += 1;
    }
  EXPECT_GT(ridgeOnDark, 100);
  EXPECT_EQ(ridgeOnBright, 0);
  field.run(4);
  ASSERT_TRUE(field.valleyMap.sameSize(image));
  // After this run the source is the field's own copy, so a caller who wants to analyse the
  // original picture again has to bind it again.
  EXPECT_EQ(field.source, &field.ownCopy);
  // Kinds outside 0..4 do nothing.
  field.valleyMap.fill(7);
  field.run(5);
  EXPECT_EQ(field.valleyMap.data()[0], 7);
}

// The bases, coefficients, orientation and steered responses against scipy
// (correlate1d on rows then columns, the coefficient and steering formulas
// in double) on noisy gratings of random size, period and direction,
// inside the band both passes write.
TEST(SteerableRidgeField, AgreesWithScipy) {
  SKIP_WITHOUT_NUMPY();
  // The table pairs row taps with column taps in the order of the three G2 and four H2 bases. The
  // taps pass through float32 to carry single-precision values, and the rest is computed in
  // double. For each picture seven arrays are printed without their four-pixel rim, in the order
  // the comparison below reads them.
  const char* program = R"(
import sys
import numpy as np
from scipy import ndimage
def taps(first, odd):
    rest = [-v if odd else v for v in reversed(first[:4])]
    return np.array(first + rest, dtype=np.float32).astype(np.float64)
g2f1 = taps([0.0094, 0.1148, 0.3964, -0.0601, -0.9213], False)
gauss = taps([0.00075984, 0.0176, 0.1660, 0.6383, 1.0], False)
g2f3 = taps([-0.0028, -0.0480, -0.3020, -0.5806, 0.0], True)
h2f1 = taps([-0.0098, -0.0618, 0.0997, 0.7550, 0.0], True)
h2f3 = taps([-0.0020, -0.0354, -0.2225, -0.4277, 0.0], True)
h2f4 = taps([0.0048, 0.0566, 0.1695, -0.1889, -0.7350], False)
table = [(g2f1, gauss), (g2f3, g2f3), (gauss, g2f1), (h2f1, gauss), (h2f4, h2f3), (h2f3, h2f4), (gauss, h2f1)]
data = sys.stdin.read().split()
pos, out = 0, []
while pos < len(data):
    w, h = int(data[pos]), int(data[pos + 1]); pos += 2
    img = np.array([float(v) for v in data[pos:pos + w * h]]).reshape(h, w); pos += w * h
    b = [ndimage.correlate1d(ndimage.correlate1d(img, r, axis=1, mode='constant'), c, axis=0, mode='constant')
         for r, c in table]
    ga, gb, gc, ha, hb, hc, hd = b
    c2 = 0.5 * (ga**2 - gc**2) + 0.46875 * (ha**2 - hd**2) + 0.28125 * (hb**2 - hc**2) + 0.1875 * (ha * hc - hb * hd)
    c3 = -(ga + gc) * gb - 0.9375 * (ha * hb + hc * hd) - 1.6875 * hb * hc - 0.1875 * ha * hd
    th = np.arctan2(c3, c2) / 2
    ca, sa = np.cos(th), np.sin(th)
    g2 = ca**2 * ga - 2 * ca * sa * gb + sa**2 * gc
    h2 = ca**3 * ha - 3 * ca**2 * sa * hb + 3 * ca * sa**2 * hc - sa**3 * hd
    for a in [ga, hb, c2, c3, th, g2, h2]:
        out.extend(a[4:h - 4, 4:w - 4].ravel())
print(' '.join('%.9g' % v for v in out))
)";
  // A fixed seed gives the same pictures in every run.
  std::mt19937 random(21);
  std::ostringstream input;
  std::vector<std::unique_ptr<ImageT<uchar>>> images;
  for (int round = 0; round < 10; ++round) {
    // Sides run from 9 to 38; at 9 the band both passes write is a single pixel wide.
    const int w = 9 + int(random() % 30), h = 9 + int(random() % 30);
    images.push_back(std::make_unique<ImageT<uchar>>(w, h));
    ImageT<uchar>& image = *images.back();
    // Periods run from 5 to 12 pixels. The wave of 80 and the noise of -20 to 19 around 128 keep
    // the greys between 28 and 227, so no byte wraps.
    const double period = 5.0 + random() % 8, angle = (random() % 180) * M_PI / 180.0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        *image.pixelAddress(x, y) = uchar(128 + 80 * std::cos(2 * M_PI * (x * std::cos(angle) + y * std::sin(angle)) / period) +
                                          int(random() % 40) - 20);
    input << w << ' ' << h;
    for (int i = 0; i < image.count(); ++i) input << ' ' << int(image.data()[i]);
    input << '\n';
  }
  const std::vector<double> reference = toolkit_testing::runPython(program, input.str());
  // The reference is one long run of numbers for the ten pictures; next is the position in it and
  // must advance once per band pixel.
  std::size_t next = 0;
  int compared = 0;
  for (auto& pointer : images) {
    ImageT<uchar>& image = *pointer;
    TSteerableRidgeField field;
    field.bindSource(image);
    field.computeG2Basis();
    field.computeH2Basis();
    field.computeOrientation();
    ImageT<float> c2, c3;
    // C2 and C3 are copied before steer() runs, so the comparison uses them as the orientation
    // step left them.
    field.coefC2.copyTo(c2);
    field.coefC3.copyTo(c3);
    field.steer();
    // The order must match the list in the Python loop, and index 4 must stay the angle, which is
    // compared differently.
    const ImageT<float>* ours[] = {&field.g2Basis[0], &field.h2Basis[1], &c2, &c3, &field.theta, &field.g2Steered,
                                   &field.h2Steered};
    for (int k = 0; k < 7; ++k) {
      // Relative to the largest reference magnitude of the image (angles: absolute, modulo pi).
      double scale = 0.0;
      const std::size_t count = std::size_t(image.width() - 8) * std::size_t(image.height() - 8);
      // Stops the test before it would read past the end if the program printed too few numbers.
      ASSERT_LE(next + count, reference.size());
      for (std::size_t i = 0; i < count; ++i) scale = std::max(scale, std::fabs(reference[next + i]));
      for (int y = 4; y < image.height() - 4; ++y)
        for (int x = 4; x < image.width() - 4; ++x, ++next) {
          const double got = *ours[k]->pixelAddress(x, y), want = reference[next];
          if (k == 4) {
            // Where C2 and C3 nearly vanish the angle is not defined.
            if (std::hypot(*c2.pixelAddress(x, y), *c3.pixelAddress(x, y)) < 1e-3 * std::max(1.0, scale)) continue;
            // Angles half a turn apart are the same orientation: a value just below a quarter turn
            // and one just above minus a quarter turn count as close.
            const double d = std::fmod(std::fabs(got - want), M_PI);
            EXPECT_LT(std::min(d, M_PI - d), 1e-3) << x << "," << y;
          } else {
            // The small fixed part keeps the limit above zero when an array is nearly zero
            // throughout.
            EXPECT_NEAR(got, want, 2e-5 * scale + 1e-6) << "image " << k << " at " << x << "," << y;
          }
          ++compared;
        }
    }
  }
  EXPECT_EQ(next, reference.size());
  // Skipped angles are not counted, so this makes sure the loop compared enough values to mean
  // something.
  EXPECT_GT(compared, 15000);
}
