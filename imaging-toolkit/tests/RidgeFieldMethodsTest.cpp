/*
 * Runs numbered ridge-field codes through finger_testing::segment and compares the result bytes
 * with the same work done another way: step by step, or by driving TSteerableRidgeField directly.
 * Images go in as Grey and come back as Result; asGrey turns a result into the next input, which
 * is how a chain is rebuilt from its steps. Two tests work on a crop of a real print and depend on
 * the sample data, the others make their own input. The last one calls the filters with random
 * arguments and checks little beyond sizes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "FingerTestSupport.h"
#include "imaging-toolkit/ImageT.h"
#include "imaging-toolkit/OrientedFilters.h"
#include "imaging-toolkit/RankEvaluation.h"
#include "imaging-toolkit/RidgeFieldMethods.h"
#include "imaging-toolkit/SteerableRidgeField.h"
#include "platform/testsupport.h"

using namespace Nuvx;
using finger_testing::Grey;

namespace {

std::filesystem::path printPath() {
  return platform::testsupport::sampleData("fingerprint/nist_wsq_reference_v2/original/cmp00001.pgm");
}

// The middle 256 x 256 of the print (the methods run whole STFT analyses;
// a crop keeps the suite fast).
Grey realCrop() {
  // The print must be at least 256 pixels on each side, or the start of the crop turns negative. A
  // 500 x 400 print would give x0 = 122 and y0 = 72.
  const Grey print = finger_testing::readGreyPgm(printPath());
  Grey crop{256, 256, std::vector<std::uint8_t>(256 * 256)};
  const int x0 = (print.width - 256) / 2, y0 = (print.height - 256) / 2;
  // Copied row by row because rows lie print.width bytes apart in the print but 256 apart in the
  // crop.
  for (int y = 0; y < 256; ++y)
    std::memcpy(&crop.pixels[std::size_t(y) * 256],
                &print.pixels[std::size_t(y0 + y) * std::size_t(print.width) + std::size_t(x0)], 256);
  return crop;
}

// A result without pixels equals nothing, not even another one without pixels, so two failed calls
// can't pass as agreement. Sizes and pointers are tested first because memcmp relies on them.
bool sameBytes(const finger_testing::Result& aA, const finger_testing::Result& bA) {
  return aA.width == bA.width && aA.height == bA.height && aA.pixels != nullptr && bA.pixels != nullptr &&
         std::memcmp(aA.pixels.get(), bA.pixels.get(), std::size_t(aA.width) * std::size_t(aA.height)) == 0;
}

// Copies the pixels, so the Grey stays valid after the result is gone; the result must hold
// pixels.
Grey asGrey(const finger_testing::Result& resultA) {
  Grey grey{resultA.width, resultA.height, {}};
  grey.pixels.assign(resultA.pixels.get(), resultA.pixels.get() + std::size_t(resultA.width) * resultA.height);
  return grey;
}

}  // namespace

TEST(RidgeFieldMethods, EveryCodeAndChainKeepsTheSizeOfARealPrint) {
  SKIP_WITHOUT_SAMPLE_DATA(printPath());
  const Grey crop = realCrop();
  const int codes[][2] = {{45, 60},  {46, 60},   {51, 0},    {52, 7},   {53, 0},   {54, 0},    {55, 0},
                          {90, 9000}, {91, 60},  {93, 1060}, {94, 60},  {96, 60},  {104, 160}, {104, 340},
                          {98, 60},  {100, 60},  {101, 360}, {102, 10060}, {103, 60}};
  for (const auto& [code, word] : codes) {
    const finger_testing::Result result = finger_testing::segment(crop, 500.0f, code, word);
    ASSERT_NE(result.pixels, nullptr) << code;
    EXPECT_EQ(result.width, 256) << code;
    EXPECT_EQ(result.height, 256) << code;
    // Not a copy of the input (the ridge field and the filters change it).
    EXPECT_NE(std::memcmp(result.pixels.get(), crop.pixels.data(), crop.pixels.size()), 0) << code;
  }
  // At 1000 ppi the methods run at 500 and come back at the input's size.
  const finger_testing::Result high = finger_testing::segment(crop, 1000.0f, 53, 0);
  EXPECT_EQ(high.width, 256);
  EXPECT_EQ(high.height, 256);
}

// A chain equals its steps run one by one (at 500 ppi the low-pass runs first).
TEST(RidgeFieldMethods, ChainsEqualTheirSteps) {
  SKIP_WITHOUT_SAMPLE_DATA(printPath());
  const Grey crop = realCrop();
  // Each step reads the output of the one before, at the same 500 ppi as the chained call; another
  // resolution could change which steps belong to the chain.
  auto steps = [&](std::vector<std::pair<int, int>> stepsA) {
    Grey image = crop;
    for (const auto& [code, word] : stepsA) image = asGrey(finger_testing::segment(image, 500.0f, code, word));
    return image;
  };
  struct Case {
    int code, word;
    std::vector<std::pair<int, int>> steps;
  };
  // The steps don't simply inherit the chain's word: 101 with 360 stands for 104 with 60 and then
  // 97 with 65. Order matters too, as 101 runs 97 after 104 and 102 runs it before.
  const Case cases[] = {
      {98, 60, {{16, 350}, {104, 60}}},
      {100, 20060, {{97, 21045}, {16, 350}, {104, 60}}},
      {101, 360, {{16, 350}, {104, 60}, {97, 65}}},
      {102, 60, {{16, 350}, {97, 1045}, {104, 60}}},
      {103, 60, {{16, 350}, {34, 75}, {97, 1045}, {16, 350}, {104, 60}}},
  };
  for (const Case& c : cases) {
    const finger_testing::Result chained = finger_testing::segment(crop, 500.0f, c.code, c.word);
    const Grey expected = steps(c.steps);
    ASSERT_NE(chained.pixels, nullptr) << c.code;
    ASSERT_EQ(chained.width, expected.width) << c.code;
    EXPECT_EQ(0, std::memcmp(chained.pixels.get(), expected.pixels.data(), expected.pixels.size())) << c.code;
  }
  // Below 351 ppi no low-pass step: 98 is 104 alone.
  const finger_testing::Result low = finger_testing::segment(crop, 300.0f, 98, 60);
  const finger_testing::Result alone = finger_testing::segment(crop, 300.0f, 104, 60);
  EXPECT_TRUE(sameBytes(low, alone));
}

// The steerable codes give the field's images.
TEST(RidgeFieldMethods, CodesGiveTheFieldsImages) {
  const Grey grating = finger_testing::fingerGrating(96, 80, 9.0, 48, 40, 40, 36);
  ImageT<uchar> input;
  input.create(96, 80);
  std::memcpy(input.data(), grating.pixels.data(), grating.pixels.size());
  for (int code : {53, 55}) {
    // A new field for each code, so nothing computed for 53 is left over when 55 is compared.
    TSteerableRidgeField field;
    field.bindSource(input);
    field.run(code == 53 ? 3 : 4);
    const ImageT<uchar>& expected = code == 53 ? field.ridgeMap : field.valleyMap;
    const finger_testing::Result result = finger_testing::segment(grating, 500.0f, code, 0);
    ASSERT_EQ(result.width, 96);
    EXPECT_EQ(0, std::memcmp(result.pixels.get(), expected.data(), grating.pixels.size())) << code;
  }
  TSteerableRidgeField field;
  field.bindSource(input);
  // The window has to be set before run() to take part in it; it is the same 9 that code 52 gets
  // as its word below.
  field.normWindow = 9;
  field.run(2);
  const finger_testing::Result normalised = finger_testing::segment(grating, 500.0f, 52, 9);
  EXPECT_EQ(0, std::memcmp(normalised.pixels.get(), field.normalisedResponse.data(), grating.pixels.size()));
}

// Random sizes, angles, counts, kernel sizes, ROIs and codes: every call
// stays inside its images (run under the sanitizers).
TEST(RidgeFieldMethods, RandomCallsStayInBounds) {
  // atoi gives 0 for text that is not a number; the loop then makes no round and only the
  // evaluation kit below is exercised.
  const int rounds = std::getenv("IMGTK_RIDGE_ROUNDS") != nullptr ? std::atoi(std::getenv("IMGTK_RIDGE_ROUNDS")) : 40;
  std::mt19937 random(1234);
  // Both ends are included, so pick(-1, 9) has 11 possible values; hiA must not be below loA.
  auto pick = [&](int loA, int hiA) { return loA + int(random() % unsigned(hiA - loA + 1)); };
  const float angles[] = {-8.0f, -4.0f, -1.0f, -0.5f, 0.0f, 45.0f, 179.0f, 200.0f, -1000.0f, NAN};
  for (int round = 0; round < rounds; ++round) {
    const int big = round % 8 == 0 ? 300 : 40;
    // Either side may be 0. The image is then never created, and the filters below are called with
    // it empty.
    const int w = pick(0, big), h = pick(0, big);
    ImageT<uchar> image;
    if (w > 0 && h > 0) {
      image.create(w, h);
      for (int i = 0; i < image.count(); ++i) image.data()[i] = uchar(random() % 256);
      if (random() % 3 == 0) image.setRoiCornersUnclamped(pick(-3, w), pick(-3, h), pick(-3, w + 3), pick(-3, h + 3));
      // Drawn apart from the corners, so a flag without corners and corners with the flag cleared
      // both occur.
      if (random() % 2 == 0) image.setRoiActive(random() % 2 == 0);
    }
    const float angle = angles[random() % 10];
    ImageT<int> closed;
    closeOriented(pick(-1, 9), image, closed, angle, float(pick(-1, 8)), float(pick(0, 5)), pick(-1, 9));
    ImageT<uchar> out;
    smoothOrientedBilateral(image, out, angle, pick(-1, 9), float(pick(0, 5)), 0.1f * pick(0, 9), float(pick(0, 4)),
                            float(pick(0, 300)));
    smoothOriented(image, out, angle, 0.5f * pick(0, 6), float(pick(0, 4)), pick(0, 7));
    TSteerableRidgeField field;
    field.bindSource(image);
    field.normWindow = pick(-2, 12);
    // The stage is drawn from -1 to 5, beyond the 2, 3 and 4 used above, and the three calls after
    // it follow whatever stage came up.
    field.run(pick(-1, 5));
    field.normaliseSteeredResponse(pick(-1, 12));
    field.filterRidgeComponents(pick(0, 50));
    field.filterComponents(image, float(pick(0, 30)), 0.33f);
    // Segmenting is the slow part, so it is kept to sides of at most 64; an empty image has no
    // pixels to copy into the Grey.
    if (w > 0 && h > 0 && w <= 64 && h <= 64) {
      Grey grey{w, h, std::vector<std::uint8_t>(image.data(), image.data() + image.count())};
      const int codes[] = {45, 46, 51, 52, 53, 54, 55, 90, 91, 93, 94, 96, 104, 98, 100, 101, 102, 103};
      const int code = codes[random() % 18];
      const float resolution = random() % 4 == 0 ? 1000.0f : 500.0f;
      const finger_testing::Result result = finger_testing::segment(grey, resolution, code, pick(-5, 30000));
      // A call may decline its random word and return no pixels; only a result that has them must
      // keep the input's size.
      if (result.pixels != nullptr) {
        EXPECT_EQ(result.width, w) << code;
        EXPECT_EQ(result.height, h) << code;
      }
    }
  }
  // The evaluation kit with random matchers, entries and ranks.
  nuvxPerformance kit;
  ASSERT_EQ(kit.init(3), 0);
  for (int probe = 0; probe < 50; ++probe) {
    // The count is drawn once, as the loop's start; at 0 the kit ranks a probe with no new scores.
    // The first argument, -2 to 4, goes past both ends of 0..2 for the kit set up with 3.
    for (int i = pick(0, 12); i > 0; --i) kit.addScore(pick(-2, 4), float(pick(0, 100)) / 100.0f, pick(-1, 1));
    kit.rankProbe();
  }
}
