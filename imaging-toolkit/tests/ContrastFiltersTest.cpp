// The segmenter's contrast filters: told cases of each operation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "imaging-toolkit/BackgroundNormalisation.h"
#include "imaging-toolkit/GradientEnergy.h"
#include "imaging-toolkit/GreyMapping.h"
#include "imaging-toolkit/LaplacianSharpening.h"
#include "imaging-toolkit/LocalRankTransforms.h"
#include "imaging-toolkit/LogRatioContrast.h"
#include "imaging-toolkit/RangeWeightedSmoothing.h"
#include "imaging-toolkit/SurfaceCurvature.h"

namespace {

using Nuvx::ImageT;
using Nuvx::uchar;

// Sizes the image, then calls fA once per pixel in row-major order. With a seeded generator as fA
// the noise is therefore the same in each run.
template <class T, class F>
void fillWith(ImageT<T>& imageA, int wA, int hA, F&& fA) {
  imageA.create(wA, hA);
  for (int y = 0; y < hA; ++y)
    for (int x = 0; x < wA; ++x) *imageA.pixelAddress(x, y) = T(fA(x, y));
}

// Walks all byte levels through the transform and back. The way back may give one level less, but
// not one more, and black and white must return exactly.
TEST(LogRatio, RoundTripKeepsEachLevelOrOneBelow) {
  ImageT<uchar> grey, back;
  // Holds each level from 0 to 255 once, with the pixel index equal to the level, so
  // back.data()[v] is what became of level v.
  fillWith(grey, 16, 16, [](int x, int y) { return y * 16 + x; });
  ImageT<float> map;
  // The last argument gives the direction: 1 fills the map from the grey image, 0 the grey image
  // from the map. The map falls from ln 256 at black to -ln 256 at white.
  Nuvx::logRatioTransform(grey, map, 255.0f, 1);
  EXPECT_NEAR(std::log(256.0), *map.pixelAddress(0, 0), 1e-5);
  EXPECT_NEAR(-std::log(256.0), *map.pixelAddress(15, 15), 1e-5);
  Nuvx::logRatioTransform(back, map, 255.0f, 0);
  for (int v = 0; v < 256; ++v) {
    const int got = back.data()[v];
    EXPECT_TRUE(got == v || got == v - 1) << v << " came back as " << got;
  }
  EXPECT_EQ(0, back.data()[0]);
  EXPECT_EQ(255, back.data()[255]);
  // Large values, NaN, and pixels outside the region.
  map.data()[0] = 50.0f;
  map.data()[1] = -50.0f;
  map.data()[2] = std::nanf("");
  // The region covers the first eight pixels. Pixel 20 lies outside it and held 19 or 20 after the
  // first pass, so the 0 expected below shows that outside pixels are cleared.
  map.setRoi(0, 0, 7, 0);
  Nuvx::logRatioTransform(back, map, 255.0f, 0);
  // Map values beyond the normal range end at black or white, and NaN becomes 0 instead of an
  // undefined conversion to a byte.
  EXPECT_EQ(0, back.data()[0]);
  EXPECT_EQ(255, back.data()[1]);
  EXPECT_EQ(0, back.data()[2]);
  EXPECT_EQ(0, back.data()[20]);
}

TEST(LogRatio, IntLevelsAboveTopStayFinite) {
  ImageT<int> grey;
  // Takes two levels above the top of 255, one below zero and an ordinary one. An int image can
  // hold such values, and they must not reach the logarithm as zero or negative numbers.
  fillWith(grey, 4, 1, [](int x, int) { return x == 0 ? 256 : (x == 1 ? 512 : (x == 2 ? -3 : 100)); });
  ImageT<float> map;
  Nuvx::logRatioTransform(grey, map, 255.0f);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(std::isfinite(map.data()[i])) << i;
  // 256 and 512 give the same result because both are held at the same bound.
  EXPECT_FLOAT_EQ(map.data()[0], map.data()[1]);
}

TEST(MultiscaleContrast, ToldCases) {
  ImageT<uchar> flat, out;
  fillWith(flat, 40, 30, [](int, int) { return 90; });
  const float weights[4] = {1, 2, 4, 8};
  Nuvx::enhanceContrast(5, flat, out, weights, 4, 128.0f, 1.0f, 8);
  ASSERT_TRUE(out.sameSize(flat));
  // Four levels of a 5-tap kernel narrow the valid band by 2 a level.
  for (int y = 8; y < 22; ++y)
    for (int x = 8; x < 32; ++x) {
      // On a flat image the detail bands are zero inside, so only the round trip of the transform
      // remains, and it may lose one level.
      const int v = *out.pixelAddress(x, y);
      EXPECT_TRUE(v == 90 || v == 89) << x << "," << y << ": " << v;
    }
  // Near the border the later bands carry the log-ratio value itself.
  EXPECT_NE(90, *out.pixelAddress(2, 2));

  // Mode 7 with g = 1, h = 0 is the identity; other modes copy.
  ImageT<uchar> noise;
  std::mt19937 random(7);
  fillWith(noise, 33, 21, [&](int, int) { return random() % 256; });
  const float one = 1.0f;
  Nuvx::enhanceContrast(5, noise, out, &one, 0, 0.0f, 1.0f, 7);
  for (int i = 0; i < noise.count(); ++i) ASSERT_EQ(noise.data()[i], out.data()[i]) << i;
  // Mode 3 has to ignore its parameters: 0.5 is passed on purpose where the identity call had 0.
  Nuvx::enhanceContrast(5, noise, out, &one, 0, 0.5f, 1.0f, 3);
  for (int i = 0; i < noise.count(); ++i) ASSERT_EQ(noise.data()[i], out.data()[i]) << i;

  // Adaptive weights: the first as given, the others measured, at most 8.
  float used[4] = {};
  // The array used receives the four weights that were applied. The first is the 0.5 passed just
  // before it.
  Nuvx::enhanceMultiscaleAdaptive(5, noise, out, 128.0f, 1.0f, 0.6f, 0.5f, used);
  EXPECT_EQ(0.5f, used[0]);
  EXPECT_GT(used[1], 0.0f);
  EXPECT_LE(used[3], 8.0f);
}

// The window length is 2 x int(factor x sigma) + 1 in these rows: 1.0 x 3 gives 7, and 0.4 x 3 =
// 1.2 counts as 1 and gives 3.
TEST(GradientEnergy, WindowSizesAndFlatSource) {
  ImageT<uchar> flat;
  fillWith(flat, 30, 20, [](int, int) { return 77; });
  struct Row {
    float sigma;
    int factor;
    int window;
  } rows[] = {{0.4f, 3, 3}, {1.0f, 3, 7}, {1.0f, 0, 3}, {2.0f, 3, 13}};
  for (const Row& row : rows) {
    Nuvx::TGradientEnergyMap map;
    map.configure(flat, row.sigma);
    // The factor is held at 1 or more, so the row with factor 0 gets a window of 3 instead of a
    // single pixel.
    map.setWindowFactor(row.factor);
    map.compute(255.0f, 0.0f);
    EXPECT_EQ(row.window, map.windowLength()) << row.sigma << " x " << row.factor;
    EXPECT_GE(map.windowFactor(), 1);
    // A flat source has no gradient to scale by. The map must hold the upper value passed to
    // compute() here and not the result of a division by zero.
    EXPECT_EQ(255.0f, *map.energy().pixelAddress(15, 10));
  }
}

TEST(EnergyBlends, BlocksAndNarrowRegions) {
  ImageT<uchar> source, output;
  fillWith(source, 8, 6, [](int x, int) { return 10 * x; });
  ImageT<float> energy;
  // The 4 x 3 map lies over an 8 x 6 image, so each value stands for a 2 x 2 block. Map column 1
  // covers image columns 2 and 3.
  fillWith(energy, 4, 3, [](int x, int) { return x == 1 ? 2.0f : 200.0f; });
  // Source and output are the same image here, so the masking has to work in place. Blocks whose
  // energy is below the limit become mid-grey 127.
  Nuvx::maskLowEnergy(source, source, energy, 5.0f);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(x / 2 == 1 ? 127 : 10 * x, *source.pixelAddress(x, y)) << x << "," << y;

  ImageT<int> first;
  ImageT<uchar> second;
  // 256 is one above the byte range. It keeps the fractions exact and later shows whether the
  // output is held at 255 or wraps to 0.
  fillWith(first, 8, 6, [](int, int) { return 256; });
  fillWith(second, 8, 6, [](int, int) { return 0; });
  fillWith(output, 8, 6, [](int, int) { return 9; });
  fillWith(energy, 4, 3, [](int x, int) { return x == 0 ? 0.0f : 255.0f; });
  Nuvx::blendByEnergy(first, output, 255.0f, second, energy);
  // Even energy 0 lets 1/8 of the first image through, and the highest energy takes 7/8 of it, so
  // neither image is shut out completely.
  EXPECT_EQ(32, *output.pixelAddress(0, 0));   // 1/8 of 256
  EXPECT_EQ(224, *output.pixelAddress(7, 5));  // 7/8 of 256
  Nuvx::blend(output, first, second, 1.0f);
  EXPECT_EQ(255, *output.pixelAddress(3, 3));  // 256 held at 255

  // A region narrower than a block changes nothing.
  fillWith(output, 8, 6, [](int, int) { return 9; });
  // This region is one column wide and the next one a single row high, while blocks are 2 x 2. No
  // whole block fits into either.
  first.setRoi(3, 3, 3, 5);
  Nuvx::blendByEnergy(first, output, 255.0f, second, energy);
  fillWith(source, 8, 6, [](int, int) { return 50; });
  source.setRoi(0, 0, 7, 0);
  // The limit of 300 is above all energies in the map, so a single processed block would show up
  // as a change from 9.
  Nuvx::maskLowEnergy(source, output, energy, 300.0f);
  for (int i = 0; i < output.count(); ++i) ASSERT_EQ(9, output.data()[i]) << i;
  // A map larger than the image gives blocks of 0 pixels: nothing either.
  ImageT<float> fine;
  // Integer division of 8 by 40 gives a block size of 0. The routine must return then instead of
  // dividing by it or looping without advancing.
  fillWith(fine, 40, 40, [](int, int) { return 0.0f; });
  Nuvx::maskLowEnergy(source, output, fine, 300.0f);
  EXPECT_EQ(9, output.data()[0]);
}

TEST(RangeWeightedSmoothing, ConstantEdgeAndSmallSource) {
  ImageT<uchar> flat, out;
  fillWith(flat, 12, 9, [](int, int) { return 140; });
  Nuvx::smoothRangeWeighted(3, flat, out, 1.0f, 0.4f, 2, 255.0f);
  // On a constant image all weights fall on equal values, so the normalised result must be exact,
  // at the borders too.
  for (int i = 0; i < out.count(); ++i) ASSERT_EQ(140, out.data()[i]) << i;

  ImageT<uchar> edge;
  fillWith(edge, 12, 9, [](int x, int) { return x < 6 ? 20 : 220; });
  Nuvx::smoothRangeWeighted(3, edge, out, 1.0f, 0.4f, 2, 255.0f);
  // Across the edge the range weight is about 0.004 of the spatial one.
  EXPECT_GE(*out.pixelAddress(5, 4), 20);
  // Pixel (5, 4) is the last one on the dark side. It may rise by 2 at most, whereas smoothing by
  // distance alone would pull it far towards 220.
  EXPECT_LE(*out.pixelAddress(5, 4), 22);
  EXPECT_GE(*out.pixelAddress(6, 4), 217);
  EXPECT_EQ(20, *out.pixelAddress(0, 4));

  ImageT<uchar> tiny;
  // The image is only 2 pixels wide. The output must still get the source's size and be filled
  // with zeros, so nothing remains of the previous result.
  fillWith(tiny, 2, 5, [](int, int) { return 99; });
  Nuvx::smoothRangeWeighted(3, tiny, out, 1.0f, 0.4f, 2, 255.0f);
  ASSERT_TRUE(out.sameSize(tiny));
  for (int i = 0; i < out.count(); ++i) EXPECT_EQ(0, out.data()[i]);
}

// The rank of a window maximum is N - 1 for N pixels and is scaled by powers of two towards the
// byte range. 5 x 5 gives 24 x 8 = 192, 32 x 32 gives 1023 / 4 = 255, and 17 x 17 gives 288, held
// at 255.
TEST(LocalRank, GatedScalingAndClamping) {
  // Distinct levels along a ramp with noise: the centre's count runs 1..N.
  struct Row {
    int side;
    int largest;  // the scaled rank of the window maximum
  } rows[] = {{5, 24 * 8}, {16, 255}, {32, 1023 / 4}, {17, 255}};
  for (const Row& row : rows) {
    ImageT<uchar> source;
    const int n = row.side;
    // One window: the centre holds the maximum, every other level is lower.
    fillWith(source, n + 24, n + 24, [&](int x, int y) { return (x * 7 + y * 13) % 200 + 20; });
    // The two halves of n cancel out, so c is the image centre. The border of about 12 pixels on
    // each side leaves room for the whole window.
    const int c = (n + 24) / 2 - n / 2 + (n >> 1);
    *source.pixelAddress(c, c) = 255;
    ImageT<uchar> out;
    ImageT<float> real;
    Nuvx::equalizeLocalRankGated(source, out, n, 0.0f, 0.0f);
    // Clears any region on the source, so that the second routine also starts from the full image.
    source.resetRoi();
    Nuvx::equalizeLocalRankGatedFloat(source, real, n, -1.0f, 0.0f, 0.0f);
    EXPECT_EQ(row.largest, *out.pixelAddress(c, c)) << "side " << n;
    // The float version applies the same shifts but is not held at 255: side 17 must give 288
    // here, while the byte version gives 255.
    const float expected = n * n < 256 ? float((n * n - 1) << (n == 5 ? 3 : 0)) : float((n * n - 1) >> (n == 32 ? 2 : 0));
    EXPECT_EQ(expected, *real.pixelAddress(c, c)) << "side " << n;
    // No window is centred on the corner, so it keeps the background value of -1 passed in the
    // call.
    EXPECT_EQ(-1.0f, *real.pixelAddress(0, 0));
  }
}

TEST(LocalRank, PowerCurveAndRankBelowCentre) {
  ImageT<uchar> flat, out;
  fillWith(flat, 10, 10, [](int, int) { return 50; });
  Nuvx::equalizeLocalRank(flat, out, 4, 0.5f);
  // In a flat 4 x 4 window the other 15 of 16 pixels count, since equal levels are included. The
  // parameter 0.5 acts as the exponent 1 / 0.5 = 2, so the result is int(224.1) = 224.
  const int expected = int(std::pow(15.0f / 16.0f, 2.0f) * 255.0f);
  EXPECT_EQ(expected, *out.pixelAddress(2, 2));
  EXPECT_EQ(0, *out.pixelAddress(0, 0));
  // The image is 10 pixels wide, so no window of 11 fits. The output must be cleared instead of
  // keeping the values of the previous call.
  Nuvx::equalizeLocalRank(flat, out, 11, 0.5f);  // no window fits
  for (int i = 0; i < out.count(); ++i) ASSERT_EQ(0, out.data()[i]);

  ImageT<float> map, ranks;
  fillWith(map, 9, 9, [](int, int) { return 3.0f; });
  fillWith(ranks, 9, 9, [](int, int) { return 0.0f; });
  // Here only strictly lower values count, unlike in the routine above. A flat window therefore
  // gives the lowest output, 10, and a centre above all others the highest, 127.
  Nuvx::rankBelowCentre(5, map, ranks, 127.0f, 10.0f);
  EXPECT_EQ(10.0f, *ranks.pixelAddress(4, 4));
  // A window of 5 needs two pixels on each side. Column 1 has one, so it keeps the value that
  // ranks was filled with.
  EXPECT_EQ(0.0f, *ranks.pixelAddress(1, 4));
  *map.pixelAddress(4, 4) = 9.0f;
  Nuvx::rankBelowCentre(5, map, ranks, 127.0f, 10.0f);
  EXPECT_EQ(127.0f, *ranks.pixelAddress(4, 4));
}

TEST(GreyMapping, TypesAndContrastKinds) {
  ImageT<uchar> ramp, out;
  // The pixel index equals the grey level, so out.data()[v] reads the mapping's result for level v
  // directly.
  fillWith(ramp, 256, 1, [](int x, int) { return x; });
  Nuvx::GreyMapping mapping;
  mapping.type = 0;
  Nuvx::mapGrey(ramp, mapping, out);
  EXPECT_EQ(255, out.data()[0]);
  EXPECT_EQ(0, out.data()[255]);
  mapping.type = 3;
  // With exponent 1 the curve is almost the identity: levels come out one higher or unchanged.
  // Level 255 is checked on its own because it has no room to rise.
  mapping.exponent = 1.0f;
  Nuvx::mapGrey(ramp, mapping, out);
  int raised = 0;
  for (int v = 0; v < 255; ++v) {
    raised += out.data()[v] == v + 1 ? 1 : 0;
    EXPECT_TRUE(out.data()[v] == v + 1 || out.data()[v] == v) << v;
  }
  EXPECT_GT(raised, 200);
  EXPECT_EQ(255, out.data()[255]);
  mapping.type = 1;
  // Type 1 writes nothing, so the prefilled 7 must survive. The unknown type 9 further down copies
  // the source instead.
  out.fill(7);
  Nuvx::mapGrey(ramp, mapping, out);
  EXPECT_EQ(7, out.data()[100]);
  mapping.type = 9;
  Nuvx::mapGrey(ramp, mapping, out);
  EXPECT_EQ(100, out.data()[100]);

  ImageT<uchar> mask;
  // Selects the levels 100 to 199, a hundred consecutive values with the mean 149.5.
  fillWith(mask, 256, 1, [](int x, int) { return x >= 100 && x < 200 ? 1 : 0; });
  // The variance of n consecutive integers is (n^2 - 1) / 12, so the deviation is about 28.87 and
  // its ratio to the mean about 0.193.
  EXPECT_NEAR(std::sqrt((100.0 * 100 - 1) / 12) / 149.5, Nuvx::contrastInMask(0, mask, ramp), 1e-4);
  // Distances from the mean run from 0.5 to 49.5 on both sides, so the mean absolute deviation is
  // 25.
  EXPECT_NEAR(25.0, Nuvx::contrastInMask(1, mask, ramp), 1e-3);
  EXPECT_NEAR(1.0, Nuvx::contrastInMask(2, mask, ramp), 1e-6);  // extremes start at pixel 0
  EXPECT_NEAR((255 - 149.5) / 255, Nuvx::contrastInMask(3, mask, ramp), 1e-5);
  EXPECT_EQ(0.0f, Nuvx::contrastInMask(7, mask, ramp));
  // With no pixel selected there is no mean to divide by, and the result must be 0 and not NaN.
  mask.fill(0);
  EXPECT_EQ(0.0f, Nuvx::contrastInMask(0, mask, ramp));
}

TEST(FilterBlock, KernelsAndValidityCarry) {
  Nuvx::TFilterBlock block;
  // Kind 0 is binomial and kind 1 a plain mean. Kind 3 has the weights i / 28 with 28 = 2 x (1 + 4
  // + 9) and returns the slope of a line. Kind 4 has (i^2 - 4) / 84, which gives 0 for a constant
  // and 1 for i^2.
  struct Row {
    int kind, size;
    std::vector<double> coefficients;
  } rows[] = {{0, 5, {1 / 16., 4 / 16., 6 / 16., 4 / 16., 1 / 16.}},
              {0, 2, {0.5, 0.5}},
              {1, 4, {0.25, 0.25, 0.25, 0.25}},
              {3, 7, {-3 / 28., -2 / 28., -1 / 28., 0, 1 / 28., 2 / 28., 3 / 28.}},
              {4, 7, {5 / 84., 0, -3 / 84., -4 / 84., -3 / 84., 0, 5 / 84.}}};
  for (const Row& row : rows) {
    block.kind = row.kind;
    block.size = row.size;
    ASSERT_TRUE(block.makeKernel());
    ASSERT_EQ(row.coefficients.size(), block.coefficients.size());
    for (std::size_t i = 0; i < row.coefficients.size(); ++i)
      EXPECT_NEAR(row.coefficients[i], block.coefficients[i], 1e-7) << row.kind << "/" << row.size << " at " << i;
  }
  block.kind = 0;
  block.size = 1;
  // A binomial of length 1 would change nothing, so makeKernel() reports that there is no kernel.
  // run() then passes the input through, as tested at the end.
  EXPECT_FALSE(block.makeKernel());

  // A zero pixel invalidates every window touching it, and the next pass too.
  ImageT<float> input, output;
  fillWith(input, 15, 9, [](int x, int y) { return x == 7 && y == 4 ? 0.0f : 10.0f; });
  // Zero pixels of the input become invalid and the others valid. The mask has to be filled before
  // run(), which reads it and updates it.
  input.convertTo(block.validity);
  block.input = &input;
  block.output = &output;
  block.kind = 1;
  block.size = 3;
  block.passes = 1;
  block.run();
  // A window of length 3 around (6, 4) includes the zero at (7, 4). The output is 0 there, not the
  // mean of the remaining pixels.
  EXPECT_EQ(0.0f, *output.pixelAddress(6, 4));
  EXPECT_EQ(0, *block.validity.pixelAddress(8, 4));
  EXPECT_NEAR(10.0f, *output.pixelAddress(4, 4), 1e-5);
  // Each pass of length 3 carries the zero pixel's effect one column further. Two passes reach
  // column 5, so (4, 4) must still be 10.
  block.passes = 2;
  block.run();
  EXPECT_EQ(0.0f, *output.pixelAddress(8, 5));  // invalid centre of the first pass above it
  EXPECT_NEAR(10.0f, *output.pixelAddress(4, 4), 1e-5);
  // No kernel: the output is the input (a binomial of length 1, or an
  // unknown kind without coefficients).
  for (int kind : {0, 9}) {
    block.kind = kind;
    block.size = 1;
    // The coefficient list may still hold a kernel from earlier. It is emptied so that the unknown
    // kind really has nothing to filter with.
    if (kind == 9) block.coefficients.clear();
    output.fill(-1.0f);
    block.run();
    EXPECT_EQ(0.0f, *output.pixelAddress(7, 4)) << kind;
    EXPECT_EQ(10.0f, *output.pixelAddress(0, 0)) << kind;
  }
}

// Curvature of analytic surfaces inside a finger disc (0 outside).
struct SurfaceCase {
  const char* name;
  double (*z)(double, double);
  // Expected signs of K and H at the centre. 0 means that the sign is not checked, because the
  // value is zero or close to it.
  int kSign, hSign;
};

TEST(SurfaceCurvature, AnalyticSurfaces) {
  const SurfaceCase cases[] = {
      {"ramp", [](double x, double y) { return 100 + 0.5 * x + 0.25 * y; }, 0, 0},
      {"bump", [](double x, double y) { return 100 + 120 * std::exp(-(x * x + y * y) / 3200.0); }, 1, -1},
      {"saddle", [](double x, double y) { return 120 + (x * x - y * y) / 40.0; }, -1, 0},
  };
  for (const SurfaceCase& c : cases) {
    ImageT<float> input;
    // The disc has a radius of 36 around (40, 40). All three surfaces stay well above 0 inside it,
    // so a value of 0 means outside and nothing else.
    fillWith(input, 81, 81, [&](int x, int y) {
      const double dx = x - 40.0, dy = y - 40.0;
      return dx * dx + dy * dy < 36.0 * 36.0 ? c.z(dx, dy) : 0.0;
    });
    Nuvx::TSurfaceCurvature curvature;
    curvature.input = &input;
    curvature.smoothingLength = 8.0f;
    curvature.compute();
    ASSERT_TRUE(curvature.K.sameSize(input)) << c.name;
    const float k = *curvature.K.pixelAddress(40, 40), h = *curvature.H.pixelAddress(40, 40);
    // Finite differences at the centre. The curvature kernel fits c i^2, so
    // the second derivatives it yields are half the surface's.
    const double e = 1.0, zx = (c.z(e, 0) - c.z(-e, 0)) / 2, zy = (c.z(0, e) - c.z(0, -e)) / 2;
    const double zxx = (c.z(e, 0) - 2 * c.z(0, 0) + c.z(-e, 0)) / 2, zyy = (c.z(0, e) - 2 * c.z(0, 0) + c.z(0, -e)) / 2;
    // The mixed derivative is zero at the centre for all three surfaces: the ramp and the saddle
    // have no xy term, and the bump's vanishes at its top.
    const double zxy = 0.0, g = 1 + zx * zx + zy * zy;
    // K is limited to 1/36 in magnitude, and the reference follows. For the saddle the halved
    // derivatives are 0.025 and -0.025, so K is -0.000625 and well within the limit.
    const double kRef = std::clamp((zxx * zyy - zxy * zxy) / (g * g), -1 / 36.0, 1 / 36.0);
    const double hRef = ((1 + zy * zy) * zxx + (1 + zx * zx) * zyy - 2 * zx * zy * zxy) / (2 * g * std::sqrt(g));
    EXPECT_NEAR(kRef, k, 1e-3) << c.name;
    EXPECT_NEAR(hRef, h, 1e-3) << c.name;
    // The saddle's K is smaller than the tolerance of 1e-3 above, so the comparison alone would
    // accept the wrong sign.
    if (c.kSign != 0) {
      EXPECT_EQ(c.kSign, k > 0 ? 1 : -1) << c.name;
    }
    if (c.hSign != 0) {
      EXPECT_EQ(c.hSign, h > 0 ? 1 : -1) << c.name;
    }
    // The corner lies outside the disc, where the derivatives must stay 0 and not pick up the step
    // at its edge.
    EXPECT_EQ(0.0f, *curvature.fx.pixelAddress(0, 0)) << c.name;
    // Label 3 s(H) - s(K) + 5 and its colour.
    auto sign = [](float vA) { return vA < -4e-7f ? -1 : (vA > 4e-7f ? 1 : 0); };
    const int label = *curvature.label.pixelAddress(40, 40);
    // Labels run from 1 to 9. The bump with K > 0 and H < 0 gives -3 - 1 + 5 = 1, and a surface
    // without curvature gives 5.
    EXPECT_EQ(3 * sign(h) - sign(k) + 5, label) << c.name;
    const Nuvx::ColorRGB<Nuvx::GREY8> colour = *curvature.labelColour.pixelAddress(40, 40);
    const Nuvx::ColorRGB<Nuvx::GREY8> expected = Nuvx::surfaceLabelColour(label);
    EXPECT_EQ(int(expected.red) * 65536 + int(expected.green) * 256 + int(expected.blue),
              int(colour.red) * 65536 + int(colour.green) * 256 + int(colour.blue))
        << c.name;
  }
  // The colour function accepts labels beyond 1 to 9 as well, so a few of those are checked
  // against fixed colours.
  struct Row {
    int label, red, green, blue;
  } rows[] = {{0, 0, 0, 0}, {5, 128, 0, 128}, {9, 192, 0, 0}, {112, 32, 64, 64}, {0x1000000, 128, 0, 0}, {7, 128, 128, 128}};
  for (const Row& row : rows) {
    const Nuvx::ColorRGB<Nuvx::GREY8> colour = Nuvx::surfaceLabelColour(row.label);
    EXPECT_EQ(row.red, int(colour.red)) << row.label;
    EXPECT_EQ(row.green, int(colour.green)) << row.label;
    EXPECT_EQ(row.blue, int(colour.blue)) << row.label;
  }

}

TEST(LaplacianSharpening, BrightPixelAndUnknownKind) {
  ImageT<uchar> dot, out;
  fillWith(dot, 7, 7, [](int x, int y) { return x == 3 && y == 3 ? 200 : 0; });
  // The kernel raises the bright pixel above 255 and pushes its neighbours below 0. Both have to
  // be held at the ends of the byte range and not wrap.
  Nuvx::sharpenLaplacian(0, dot, out, 1.0f);
  EXPECT_EQ(255, *out.pixelAddress(3, 3));
  EXPECT_EQ(0, *out.pixelAddress(2, 3));
  EXPECT_EQ(0, *out.pixelAddress(3, 4));
  ImageT<uchar> flat;
  fillWith(flat, 9, 9, [](int, int) { return 60; });
  // The Laplacian of a constant is 0, so the image must come back unchanged for any kind. The
  // strength 2.5 would make a kernel whose weights do not cancel visible.
  for (int kind : {0, 1, 2, 4, 5, 3, -1, 6}) {
    Nuvx::sharpenLaplacian(kind, flat, out, 2.5f);
    for (int i = 0; i < out.count(); ++i) ASSERT_EQ(60, out.data()[i]) << "kind " << kind << " at " << i;
  }
  // Kind 3 has no sharpening kernel and copies the source. The dot shows this, since the flat
  // image would look the same either way.
  Nuvx::sharpenLaplacian(3, dot, out, 1.0f);
  for (int i = 0; i < out.count(); ++i) ASSERT_EQ(dot.data()[i], out.data()[i]) << i;
}

// The depth is the number of halvings until the longer side fits: 1600 needs one, 3000 needs two.
// A short side of 3 allows one at most, and a side of 0 allows none.
TEST(BackgroundNormalisation, DepthsAndDegenerateDivisions) {
  EXPECT_EQ(0, Nuvx::pyramidDepthFor(800, 750, 1024, 1024));
  EXPECT_EQ(1, Nuvx::pyramidDepthFor(1600, 1500, 1024, 1024));
  EXPECT_EQ(2, Nuvx::pyramidDepthFor(100, 3000, 1024, 1024));
  EXPECT_EQ(1, Nuvx::pyramidDepthFor(3, 3000, 1024, 1024));  // capped by log2 of the short side
  EXPECT_EQ(0, Nuvx::pyramidDepthFor(0, 3000, 1024, 1024));

  // A flat image: background - offset is 0 everywhere, the source 0 or not.
  for (int level : {0, 80}) {
    ImageT<uchar> flat, background, out;
    fillWith(flat, 32, 16, [&](int, int) { return level; });
    Nuvx::normaliseBackground(flat, background, out, 4.0f, 4.0f, 255.0f, 0.0f, 0.0005f, 0.005f);
    ASSERT_TRUE(out.sameSize(flat));
    // With a denominator of 0 a nonzero source goes to the top value 255, and 0 over 0 becomes 0.
    // Neither may reach the byte conversion as infinity or NaN.
    for (int i = 0; i < out.count(); ++i) ASSERT_EQ(level == 0 ? 0 : 255, out.data()[i]) << level;
  }
}

// A kernel of 9 has no position where it fits on 5 pixels. filterSeparable then clears its output,
// while correlateValid returns without touching an output that already has the right size.
TEST(SeparableFiltering, KernelLargerThanTheSourceGivesZeros) {
  ImageT<uchar> source;
  fillWith(source, 5, 5, [](int x, int y) { return 10 + x + y; });
  ImageT<float> row(9, 1), column(1, 9), out;
  row.makeGaussianKernel(2.0f);
  column.makeGaussianKernel(2.0f);
  // Already has the right size and is filled with 7, so the zeros below must have been written by
  // the call.
  fillWith(out, 5, 5, [](int, int) { return 7.0f; });
  source.filterSeparable(row, column, out);
  for (int i = 0; i < out.count(); ++i) ASSERT_EQ(0.0f, out.data()[i]) << i;
  ImageT<float> bigger;
  fillWith(bigger, 5, 5, [](int, int) { return 7.0f; });
  source.correlateValid(row, bigger);  // an output of the right size is left as it is
  EXPECT_EQ(7.0f, bigger.data()[0]);
}

TEST(SpectralPower, InverseBytesAreClamped) {
  ImageT<uchar> bright;
  fillWith(bright, 16, 8, [](int x, int) { return x < 8 ? 200 : 40; });
  ImageT<float> spectrum;
  ASSERT_EQ(0, Nuvx::computeFFT8(bright, spectrum, -1));
  // The transform is linear, so doubling all coefficients doubles all pixels, which takes the
  // bright half beyond the byte range.
  for (float* z = spectrum.data(); z != spectrum.end(); ++z) *z *= 2.0f;  // 400 and 80
  // Direction 1 transforms back and writes into bright itself, replacing the source levels.
  ASSERT_EQ(0, Nuvx::computeFFT8(bright, spectrum, 1));
  EXPECT_EQ(255, *bright.pixelAddress(2, 3));  // not 400's low eight bits (144)
  EXPECT_NEAR(80, *bright.pixelAddress(12, 3), 1);
}

TEST(SpectralPower, ExponentOneReturnsTheInput) {
  ImageT<uchar> noise;
  std::mt19937 random(11);
  // Neither 37 nor 29 is a power of two. Whatever size the transform works on, the result must
  // come back in the source's size.
  fillWith(noise, 37, 29, [&](int, int) { return random() % 256; });
  ImageT<float> out;
  Nuvx::enhanceSpectralPower(noise, out, 1.0f);
  ASSERT_TRUE(out.sameSize(noise));
  // The exponent 1 leaves the spectrum's magnitudes as they are, so only rounding from the two
  // transforms may remain.
  for (int i = 0; i < noise.count(); ++i) ASSERT_NEAR(noise.data()[i], out.data()[i], 1.0) << i;
}

}  // namespace
