// The filter generator's kinds: told kernels, parameters written back, and
// random parameters without out-of-image writes (sanitizer build).
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <random>

#include "ToolkitTestSupport.h"
#include "imaging-toolkit/FilterGenerator.h"

namespace {

using namespace Nuvx;

float at(const ImageT<float>& imageA, int xA, int yA) { return *imageA.pixelAddress(xA, yA); }

float sumOf(const ImageT<float>& imageA) {
  float sum = 0.0f;
  for (int i = 0; i < imageA.count(); ++i) sum += imageA.data()[i];
  return sum;
}

TEST(FilterGenerator, DefaultGaussianAndUnknownKinds) {
  TFilterGenerator<float> generator;
  ImageT<float> kernel;
  generator.selectKind(kernel);
  ASSERT_EQ(kernel.width(), 5);
  ASSERT_EQ(kernel.height(), 5);
  EXPECT_EQ(at(kernel, 2, 2), 1.0f);
  // sigma 3 in both directions: exp(-0.5 r^2 / 9), whatever the angle.
  EXPECT_NEAR(at(kernel, 4, 2), std::exp(-0.5f * 4.0f / 9.0f), 1e-6f);
  EXPECT_NEAR(at(kernel, 0, 0), std::exp(-0.5f * 8.0f / 9.0f), 1e-6f);

  TFilterGenerator<float> unknown;
  // An unknown kind brings back the whole default set and not just the kind: the other arguments
  // are dropped too, so the kernel equals the default one in all 25 pixels.
  unknown.setParameters(9, 11, 1, 1, 0, 7, 5);
  EXPECT_EQ(unknown.kind, 2);
  EXPECT_EQ(unknown.param5, 0.0f);
  ImageT<float> same;
  unknown.selectKind(same);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(same.data()[i], kernel.data()[i]);

  // Kinds 3 and 4 are accepted but build nothing, so the image keeps its size as well as its
  // values, although a size of 9 was asked for.
  ImageT<float> kept(2, 3, 4.5f);
  for (int kind : {3, 4}) {
    unknown.setParameters(kind, 9, 1, 1, 1, 1, 1);
    unknown.selectKind(kept);
    EXPECT_EQ(kept.width(), 2);
    EXPECT_EQ(kept.data()[5], 4.5f);
  }
  // Writing the field directly goes round the check in setParameters, so selectKind has to cope
  // with an unknown kind itself and leaves the image alone.
  unknown.kind = 12;
  unknown.selectKind(kept);
  EXPECT_EQ(kept.data()[5], 4.5f);
  unknown.resetParameters();
  EXPECT_EQ(unknown.kind, 2);
  EXPECT_EQ(unknown.param3, 45.0f);
}

TEST(FilterGenerator, ToldKernels) {
  TFilterGenerator<float> generator;
  ImageT<float> kernel;

  // The size of 1 is raised to 3 and written back to the generator. The centre has q = 0 and takes
  // the value 2; the pixel beside it has q = 1, and the disc's edge does not count as inside.
  generator.setParameters(1, 1, 1, 1, 0, 2, 0);
  generator.selectKind(kernel);
  EXPECT_EQ(generator.size, 3);
  EXPECT_EQ(kernel.width(), 3);
  EXPECT_EQ(at(kernel, 1, 1), 2.0f);
  EXPECT_EQ(at(kernel, 0, 1), 0.0f) << "q = 1 is outside the disc";

  // A disc of semi-axes 2 (x) and 1 (y), and its inverse.
  generator.setParameters(1, 5, 2, 1, 0, 1, 0);
  // The centre is (2, 2). Pixel (1, 2) has q = (1 / 2)^2 = 0.25 and is inside, while (2, 1) has q
  // = (1 / 1)^2 = 1 and is outside; kind 7 swaps the two.
  generator.selectKind(kernel);
  EXPECT_EQ(at(kernel, 1, 2), 1.0f);
  EXPECT_EQ(at(kernel, 2, 1), 0.0f);
  generator.setParameters(7, 5, 2, 1, 0, 3, 0);
  generator.selectKind(kernel);
  EXPECT_EQ(at(kernel, 1, 2), 0.0f);
  EXPECT_EQ(at(kernel, 2, 1), 3.0f);
  // Rotated by 90 degrees the long axis runs down the columns.
  generator.setParameters(2, 7, 3, 1, 90, 1, 0);
  generator.selectKind(kernel);
  // Three pixels along the long axis give exp(-0.5 * 9 / 9) = 0.61, three along the short one
  // exp(-4.5) = 0.011.
  EXPECT_GT(at(kernel, 3, 0), at(kernel, 0, 3) * 10);

  // With a height and value of 0, kind 0 falls back to a square mean filter: 4 x 4 pixels of 1 /
  // 16 = 0.0625. A size of 1 is raised to 2, so each pixel gets 1 / 4.
  generator.setParameters(0, 4, 0, 0, 0, 0, 0);
  generator.selectKind(kernel);
  EXPECT_EQ(kernel.width(), 4);
  EXPECT_EQ(kernel.height(), 4);
  EXPECT_EQ(at(kernel, 3, 3), 0.0625f);
  generator.setParameters(0, 4, 2, 0.5f, 0, 0, 0);
  generator.selectKind(kernel);
  EXPECT_EQ(kernel.height(), 2);
  EXPECT_EQ(at(kernel, 3, 1), 0.5f);
  generator.setParameters(0, 1, 0, 0, 0, 0, 0);
  generator.selectKind(kernel);
  EXPECT_EQ(generator.size, 2);
  EXPECT_EQ(at(kernel, 1, 1), 0.25f);

  generator.setParameters(6, 7, 2, 2, 0, 0, 0);
  generator.selectKind(kernel);
  EXPECT_EQ(generator.param4, 1.0f);
  EXPECT_NEAR(sumOf(kernel), 1.0f, 1e-6f);
  EXPECT_EQ(at(kernel, 3, 3), 0.0f);

  generator.setParameters(5, 9, 0, 1, 2, 0, 0);
  generator.selectKind(kernel);
  ASSERT_EQ(kernel.width(), 9);
  ASSERT_EQ(kernel.height(), 3);
  for (int x = 0; x < 9; ++x) {
    EXPECT_FLOAT_EQ(at(kernel, x, 1), 1.0f) << x;
    EXPECT_FLOAT_EQ(at(kernel, x, 0), 1.0f / 3.0f) << x;
    EXPECT_FLOAT_EQ(at(kernel, x, 2), 1.0f / 3.0f) << x;
  }
  // A steep line (90 degrees): the middle column carries the peak.
  generator.setParameters(5, 7, 90, 0, 0, 0, 0);
  generator.selectKind(kernel);
  EXPECT_EQ(generator.param2, 1.0f);
  EXPECT_EQ(generator.param3, 2.0f);
  ASSERT_EQ(kernel.width(), 3);
  ASSERT_EQ(kernel.height(), 7);
  for (int y = 0; y < 7; ++y) EXPECT_NEAR(at(kernel, 1, y), 1.0f, 1e-3f) << y;

  // A single pulse sits in the middle of 5 x 3: index 7 is row 1, column 2. A height of 0 gives an
  // empty image and no exception.
  generator.setParameters(8, 5, 3, 2.5f, 0, 0, 0);
  generator.selectKind(kernel);
  ASSERT_EQ(kernel.count(), 15);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(kernel.data()[i], i == 7 ? 2.5f : 0.0f) << i;
  generator.setParameters(8, 5, 0, 2.5f, 0, 0, 0);
  const auto empty = toolkit_testing::capture([&] { generator.selectKind(kernel); });
  EXPECT_TRUE(kernel.isEmpty());
  EXPECT_EQ(empty.thrown, "");
}

// Random kinds and parameters (also sizes beyond any image, negative and
// NaN values): nothing is written outside the kernel (sanitizer build).
TEST(FilterGenerator, RandomParametersStayInside) {
  std::mt19937 random(120);
  std::uniform_real_distribution<float> parameter(-40.0f, 400.0f);
  TFilterGenerator<float> generator;
  ImageT<float> kernel;
  for (int i = 0; i < 3000; ++i) {
    // Sizes run from -5 to 34 and kinds from -1 to 9, so both ends lie outside the known range.
    // Generator and kernel live through all rounds, which also exercises leftovers of the round
    // before.
    const int size = int(random() % 40) - 5;
    float p1 = parameter(random);
    if (i % 97 == 0) p1 = std::nanf("");
    // Several draws sit in the argument list, whose order of evaluation C++ leaves open. The same
    // seed can therefore give other parameters under another compiler.
    generator.setParameters(int(random() % 11) - 1, size, p1 / 10.0f, parameter(random) / 100.0f, parameter(random),
                            parameter(random) / 100.0f, 0);
    // An exception is caught and is no failure here; the checks below then look at the kernel as
    // the call left it.
    toolkit_testing::capture([&] { generator.selectKind(kernel); });
    ASSERT_LE(kernel.width(), 402);
    for (int p = 0; p < kernel.count(); ++p) ASSERT_FALSE(std::isnan(kernel.data()[p])) << "kind " << generator.kind;
  }
}

}  // namespace
