// Kernels of the localisation on small fixtures, the real eye sample, and
// bounded fuzz of random images and records into the localisation exports.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

#include "BoundaryTrace.h"
#include "CircleSearch.h"
#include "EyelidSearch.h"
#include "Localisation.h"
#include "Occlusion.h"
#include "Orlec2007.h"
#include "../PythonReference.h"
#include "SearchVariants.h"
#include "platform/testsupport.h"

namespace orlec {
namespace {

// Checks the single steps of the localisation on 640 by 480 frames: pupil shape, eyelids, circle
// search, interlace repair, eyelashes and reflections. Most fixtures are built by hand so that one
// effect stands out and its result can be worked out on paper. The steps share a HalvekEye record,
// an image and a mask that they read and change in place, with mask value 1 for usable pixels and
// 0 for excluded ones. One test compares the whole localisation with a Python reference on a real
// sample. The fuzz tests at the end accept a range of results and look mainly for crashes.
constexpr size_t kPixels = 640 * 480;

// A pupil contour on an ellipse of semi-axes a (long) and b, long axis at
// the given angle from the column axis towards the row axis.
HalvekEye EllipticalPupil(double aA, double bA, double degreesA) {
  HalvekEye eye{};
  eye.pupilX = 320;
  eye.pupilY = 240;
  const double axis = degreesA * M_PI / 180;
  for (int k = 0; k < 256; ++k) {
    const double theta = 2 * M_PI * k / 256;
    const double dx = std::sin(theta), dy = std::cos(theta);
    // Turns the direction into the ellipse's own axes, u along the long one and v along the short
    // one.
    const double u = dx * std::cos(axis) + dy * std::sin(axis), v = -dx * std::sin(axis) + dy * std::cos(axis);
    // Solves (rho u / a)^2 + (rho v / b)^2 = 1 for the distance from the centre to the contour.
    const double rho = 1 / std::sqrt(u * u / (aA * aA) + v * v / (bA * bA));
    eye.pupilBoundaryX[k] = int16_t(std::lround(320 + rho * dx));
    eye.pupilBoundaryY[k] = int16_t(std::lround(240 + rho * dy));
  }
  return eye;
}

TEST(PupilShape, RatioOfTheContourEllipse) {
  struct Case {
    double a, b, degrees, ratio;
  };
  std::vector<uint8_t> image(kPixels, 100), mask(kPixels, 1);
  // The ellipse is the same in every case and only its angle changes. The ratio is 60 / 50 = 1.2,
  // measured as about 1.19 on the rounded contour. At 0 and 15 degrees, with the long axis near
  // the column axis, the expected 0 stands for no ratio reported.
  for (const Case& c : {Case{60, 50, 30, 1.19}, Case{60, 50, 90, 1.19}, Case{60, 50, 150, 1.19}, Case{60, 50, 0, 0},
                        Case{60, 50, 15, 0}, Case{60, 50, 60, 1.19}}) {
    HalvekEye eye = EllipticalPupil(c.a, c.b, c.degrees);
    // With correction off the call returns 0 but still writes the ratio into the record.
    EXPECT_EQ(CheckPupilShape(image.data(), mask.data(), eye, false), 0);
    EXPECT_NEAR(eye.pupilEllipseRatio, c.ratio, 0.03) << c.a << "/" << c.b << " at " << c.degrees;
  }
}

TEST(PupilShape, CorrectionStretchesOnlyTheWindowAroundThePupil) {
  std::mt19937 random(3);
  std::vector<uint8_t> image(kPixels), mask(kPixels, 1);
  // Random greys make nearly any moved pixel show up as a difference.
  for (uint8_t& p : image) p = uint8_t(random());
  const std::vector<uint8_t> before = image;
  HalvekEye eye = EllipticalPupil(60, 50, 30);
  EXPECT_EQ(CheckPupilShape(image.data(), mask.data(), eye, true), 1);
  // The inner samples lie one pixel beyond 150 rows and 200 columns from the centre: 240 - 151 =
  // 89, 240 + 151 = 391, 320 - 201 = 119 and 320 + 201 = 521.
  for (int y : {0, 80, 89, 391, 479})
    for (int x : {0, 119, 521, 639}) EXPECT_EQ(image[size_t(y) * 640 + size_t(x)], before[size_t(y) * 640 + size_t(x)]);
  // Without this check a call that returns 1 and changes nothing would pass.
  EXPECT_NE(image, before);
}

TEST(Eyelids, PupilFillingTheIrisGivesNoVisibleRing) {
  std::vector<uint8_t> image(kPixels, 100), mask(kPixels, 1);
  // With an iris radius of 100 the ring is 0 or -20 pixels wide. Zero visible percent must come
  // back, with no division by an empty ring.
  for (int pupil : {100, 120}) {
    HalvekEye eye{};
    eye.irisX = eye.pupilX = 320;
    eye.irisY = eye.pupilY = 240;
    eye.irisRadius = 100;
    eye.pupilRadius = pupil;
    EXPECT_EQ(FindEyelids(image.data(), mask.data(), eye), 0) << pupil;
  }
  HalvekEye wide{};
  wide.irisX = wide.pupilX = 320;
  wide.irisY = wide.pupilY = 240;
  wide.irisRadius = 230;
  wide.pupilRadius = 50;
  EXPECT_EQ(FindEyelids(image.data(), mask.data(), wide), 100);  // open, flat: no lid
  // The radius 230 is cut to 200 in the caller's record, so code that runs later sees the smaller
  // iris.
  EXPECT_EQ(wide.irisRadius, 200);
  EXPECT_EQ(wide.upperLid[0], 0.0f);
  // The mask is shared by all three calls, so this also covers the two without a visible ring.
  EXPECT_EQ(mask, std::vector<uint8_t>(kPixels, 1));
}

TEST(CircleSearch, CentreWeightHoldsBeyondTheTable) {
  EXPECT_FLOAT_EQ(CentreWeight(0, 0), 1.0f);
  // The weight is exp(-(dx^2 + dy^2) / 600), rounded to six decimals; for an offset of 1 that is
  // 0.998335.
  EXPECT_FLOAT_EQ(CentreWeight(1, 0), 0.998335f);
  EXPECT_FLOAT_EQ(CentreWeight(-35, 35), float(std::round(std::exp(-2450.0 / 600) * 1e6) / 1e6));
  // Later pupil passes drift up to 42 pixels from the reference centre.
  EXPECT_FLOAT_EQ(CentreWeight(42, 0), float(std::round(std::exp(-1764.0 / 600) * 1e6) / 1e6));
  EXPECT_GT(CentreWeight(36, 36), 0.0f);
  // 100000 squared is 10^10, beyond 32 bits; a wrapped square must not turn into a positive
  // weight.
  EXPECT_EQ(CentreWeight(100000, 100000), 0.0f);
}

TEST(CircleSearch, UniformImageKeepsTheStartCircles) {
  std::vector<uint8_t> image(kPixels, 90), mask(kPixels, 1);
  HalvekEye eye{};
  int32_t hint = 100;
  ImageShift shift;
  // True does not mean that an edge was found. Without a score the circle keeps its start: column
  // 320, row 220 and the hint as radius.
  EXPECT_TRUE(FindIrisCircle(eye, image.data(), mask.data(), hint, 12, 16, shift, true)) << "nothing scored: no edge";
  EXPECT_EQ(eye.irisX, 320);
  EXPECT_EQ(eye.irisY, 220);
  EXPECT_EQ(eye.irisRadius, 100);
  EXPECT_EQ(shift.row, 0);  // within 80 rows of the middle: not moved
  // Needs the record from the iris search above, since the pupil starts from the iris centre found
  // there.
  FindPupilCircle(eye, image.data(), mask.data(), false);
  EXPECT_EQ(eye.pupilX, 320);
  EXPECT_EQ(eye.pupilY, 220);
  EXPECT_EQ(eye.pupilRadius, 36);
  // An edge strength of 0 is what marks this circle as not backed by the image.
  EXPECT_EQ(eye.pupilEdge, 0.0f);
}

TEST(Interlace, DarkerFieldSurvivesAndCleanImagesStay) {
  struct Case {
    const char* name;
    // Rows 0 and 2 of each group belong to the even field, rows 1 and 3 to the odd one.
    int rows[4];  // greys of rows 4k .. 4k+3
    int repaired;
    int row1After;
  };
  // A difference of two greys between the field means triggers the repair, one grey does not. In
  // the last case both means are 100, but neighbouring rows differ by 200, which is enough; the
  // even field then wins and row 1 becomes 0.
  for (const Case& c : {Case{"odd field darker", {100, 98, 100, 98}, 1, 98},
                        Case{"even field darker", {97, 100, 97, 100}, 1, 97},
                        Case{"fields one grey apart", {100, 99, 100, 99}, 0, 99},
                        Case{"equal means, rough row pairs", {0, 200, 200, 0}, 1, 0}}) {
    std::vector<uint8_t> image(kPixels);
    for (int y = 0; y < 480; ++y) std::fill_n(image.begin() + y * 640, 640, uint8_t(c.rows[y % 4]));
    EXPECT_EQ(RepairInterlace(image.data()), c.repaired) << c.name;
    EXPECT_EQ(image[640 + 9], c.row1After) << c.name;
    if (c.repaired != 0) {
      EXPECT_EQ(image[9], image[640 + 9]) << c.name;  // one field copied over the other
    }
  }
}

TEST(Eyelashes, GridPointsOutsideTheImageNeverWrapIntoIt) {
  std::vector<uint8_t> image(kPixels, 120), mask(kPixels, 1);
  // The grid has 257 angles of 65 samples, stored angle by angle at a * 65 + j. Here angle a maps
  // to row 100 + a and sample j to column 100 + j.
  std::vector<int16_t> columns(257 * 65), rows(257 * 65);
  for (int a = 0; a < 257; ++a)
    for (int j = 0; j < 65; ++j) {
      columns[size_t(a * 65 + j)] = int16_t(100 + j);
      rows[size_t(a * 65 + j)] = int16_t(100 + a);
    }
  // A target sample left of column 0: its index would land on row 9, column 635.
  columns[100 * 65 + 10] = -5;
  // Unchecked, the index would be 10 * 640 - 5 = 6395, which is 9 * 640 + 635.
  rows[100 * 65 + 10] = 10;
  // Made black so that a wrapped access would see a lash there and clear the mask.
  image[9 * 640 + 635] = 0;
  // Dark lashes over the target angles.
  for (int a = 56; a <= 199; a += 7) image[size_t(100 + a) * 640 + 120] = 5;
  MaskEyelashes(image.data(), mask.data(), SamplingGrid{columns.data(), rows.data()});
  EXPECT_EQ(mask[9 * 640 + 635], 1);
  // Angle 63 is on the step of 7 from 56 and therefore dark. Its neighbour 64 is not and must stay
  // usable, so masking does not spread from one angle to the next.
  EXPECT_EQ(mask[size_t(100 + 63) * 640 + 120], 0);
  EXPECT_EQ(mask[size_t(100 + 64) * 640 + 120], 1);
}

TEST(Reflections, SaturatedSpotIsMaskedAndPaintedAndFlatRowsRemoved) {
  std::mt19937 random(5);
  // The mask starts at zero; the last check of this test shows that MaskReflections itself sets
  // usable pixels to 1.
  std::vector<uint8_t> image(kPixels), mask(kPixels);
  for (uint8_t& p : image) p = uint8_t(95 + random() % 11);
  for (int y = 200; y < 206; ++y)
    for (int x = 300; x < 310; ++x) image[size_t(y) * 640 + size_t(x)] = 255;
  for (int x = 0; x < 640; ++x) image[100 * 640 + size_t(x)] = 0;  // a black interlace line
  MaskReflections(image.data(), mask.data(), false);
  for (int x = 300; x < 310; ++x) {
    EXPECT_EQ(mask[203 * 640 + size_t(x)], 0) << x;
    // The ground is 95 to 105, so the paint must come out near 100 and not keep a trace of 255.
    EXPECT_NEAR(image[203 * 640 + size_t(x)], 100, 12) << x;
  }
  for (int x = 0; x < 640; x += 37) EXPECT_EQ(mask[100 * 640 + size_t(x)], 0);
  EXPECT_EQ(mask[300 * 640 + 300], 1);
}

TEST(RealEye, PupilMatchesTheDarkDiscOfTheSample) {
  const std::filesystem::path sample =
      platform::testsupport::sampleData("iris/worldcoin_open_iris/anonymized.png");
  SKIP_WITHOUT_SAMPLE_DATA(sample);
  if (!testing::HavePythonReference()) GTEST_SKIP() << "python3 with numpy not found";
  platform::testsupport::TempDir folder;
  const auto raw = folder.path() / "eye.raw", numbers = folder.path() / "disc.txt";
  // The script writes the sample as raw greys and the measured disc as column, row and radius;
  // both files are read back below.
  ASSERT_EQ(testing::RunPythonReference("localise/real_eye_reference.py", {sample.string(), raw.string(), numbers.string()}), 0);
  std::vector<uint8_t> image(kPixels), mask(kPixels);
  std::ifstream(raw, std::ios::binary).read(reinterpret_cast<char*>(image.data()), std::streamsize(kPixels));
  double column = 0, row = 0, radius = 0;
  std::ifstream(numbers) >> column >> row >> radius;
  for (uint8_t mode : {0, 2, 3}) {
    // Each mode gets a fresh copy, because the localisation edits the image it is given.
    std::vector<uint8_t> copy = image;
    HalvekImage images{copy.data(), nullptr, mask.data()};
    HalvekSegmentParams params{};
    params.hintIrisRadius = 120;
    params.searchBoxHeight = 12;
    params.searchBoxWidth = 16;
    params.scaleFloor = 1.05f;
    params.maskReflections = 1;
    params.searchMode = mode;
    HalvekEye eye{}, shifted{};
    auto code = std::make_unique<HalvekIrisCode>();
    ASSERT_EQ(LocaliseAndExtract(images, params, eye, &shifted, *code), 0) << int(mode);
    // The shifted record is compared, as it is in the coordinates of the sample; the other one
    // follows the recentred frame.
    EXPECT_LE(std::hypot(shifted.pupilX - column, shifted.pupilY - row), 5.0)
        << "mode " << int(mode) << ": " << shifted.pupilX << "," << shifted.pupilY << " vs " << column << "," << row;
    EXPECT_NEAR(shifted.pupilRadius, radius, 5.0) << int(mode);
  }
}

// Random images, records and parameters into the localisation exports: any
// result code, no crash (run under the sanitizer build).
TEST(LocalisationFuzz, RandomImagesAndRecords) {
  std::mt19937 random(77);
  std::vector<uint8_t> image(kPixels), mask(kPixels), overlay(kPixels), bytes(1024), iso(kPixels);
  for (int round = 0; round < 16; ++round) {
    // Cycles through noise, a diagonal ramp that wraps at 256, and pure black and white.
    const int kind = round % 3;
    for (size_t i = 0; i < kPixels; ++i)
      image[i] = kind == 0 ? uint8_t(random()) : kind == 1 ? uint8_t((i / 640 + i % 640 + round * 37) % 256) : uint8_t(random() % 2 ? 0 : 255);
    HalvekSegmentParams params{};
    params.hintIrisX = int32_t(random() % 700) - 30;
    params.hintIrisY = int32_t(random() % 540) - 30;
    params.hintIrisRadius = int32_t(random() % 260);
    params.hintPupilRadius = int32_t(random() % 60);
    params.searchBoxHeight = int32_t(random() % 80) - 20;
    params.searchBoxWidth = int32_t(random() % 80) - 20;
    params.maskReflections = uint8_t(random() % 2);
    params.showMask = uint8_t(random() % 2);
    params.correctOffAxis = uint8_t(random() % 2);
    params.searchMode = uint8_t(random() % 6);
    if (round % 2 == 0) {  // valid hints: the search runs through
      params.hintIrisX = params.hintIrisY = 0;
      params.hintIrisRadius = 48 + int32_t(random() % 100);
      params.hintPupilRadius = 0;
    }
    HalvekEye eye{};
    eye.irisX = int32_t(random() % 2000) - 1000;
    eye.irisY = int32_t(random() % 2000) - 1000;
    // The overlay is optional, so about half of the rounds pass null.
    HalvekImage images{image.data(), random() % 2 ? overlay.data() : nullptr, mask.data()};
    auto code = std::make_unique<HalvekIrisCode>();
    code->code = bytes.data();
    // Both lengths fit the buffer of 1024 bytes.
    code->length = random() % 2 ? 512 : 1024;
    HalvekEnrolState state{};
    state.count = 1;
    int32_t width = 0, height = 0;
    // Uses the same parity as the hints above: enrolment runs with the valid hints, PrepareIris
    // with the arbitrary ones, many of which are out of range.
    const int32_t result = round % 2 ? HalvekDLLPrepareIris(&images, &params, &eye, code.get())
                                     : HalvekDLLEnrollImageOutputISO(&images, &params, &eye, nullptr, code.get(), &state,
                                                                     int32_t(random() % 8), &width, &height, iso.data());
    EXPECT_TRUE(result == 0 || result == -1 || result == 4 || result == 5 || result == 6 || result == 9 || result == 12)
        << result;
    // A hostile eye record into the extraction.
    HalvekEye hostile{};
    auto* raw = reinterpret_cast<uint8_t*>(&hostile);
    for (size_t i = 0; i < sizeof hostile; ++i) raw[i] = uint8_t(random());
    // Has to follow the random fill, which would overwrite it.
    hostile.pupilIrregularity = 0.1f;
    const int32_t extracted = HalvekDLLExtractIris(&images, &params, &hostile, &code->normalisedImage[0][0]);
    EXPECT_TRUE(extracted == 0 || extracted == -1);
  }
}

// Hostile circles and search settings straight into the kernels.
TEST(LocalisationFuzz, KernelsTakeAnyCircle) {
  std::mt19937 random(13);
  const auto pick = [&](int lowA, int highA) { return lowA + int(random() % unsigned(highA - lowA + 1)); };
  std::vector<uint8_t> image(kPixels), mask(kPixels);
  for (int round = 0; round < 12; ++round) {
    for (uint8_t& p : image) p = uint8_t(random());
    // About three quarters of the pixels are usable, in no pattern.
    for (uint8_t& m : mask) m = uint8_t(random() % 4 != 0);
    HalvekEye eye{};
    eye.irisX = pick(-3000, 3000);
    eye.irisY = pick(-3000, 3000);
    eye.irisRadius = pick(-500, 3000);
    eye.pupilX = pick(-3000, 3000);
    eye.pupilY = pick(-3000, 3000);
    eye.pupilRadius = pick(-500, 3000);
    for (int k = 0; k < 256; ++k) {
      eye.pupilBoundaryX[k] = int16_t(random());
      eye.pupilBoundaryY[k] = int16_t(random());
    }
    // The kernels below share one record, image and mask, so each also meets whatever the calls
    // before it left behind.
    EXPECT_GE(FindEyelids(image.data(), mask.data(), eye), 0);
    EXPECT_GE(FindEyelidsVoting(image.data(), mask.data(), eye), 0);
    EXPECT_TRUE(std::isfinite(MeasureIrisEdge(image.data(), eye.irisRadius, eye.irisX, eye.irisY)));
    CheckPupilShape(image.data(), mask.data(), eye, true);
    TraceBoundaries(image.data(), mask.data(), eye, round % 2 != 0);
    FindPupilCircle(eye, image.data(), mask.data(), round % 2 != 0);
    RefinePupilCircle(eye, image.data(), mask.data(), round % 2 == 0);
    int32_t hint = pick(-100, 400);
    ImageShift shift;
    const int boxHeight = pick(-50, 400), boxWidth = pick(-50, 400);
    switch (round % 3) {
      // The remainder keeps the sign in C++, so these boxes run from -29 to 29 rows and -39 to 39
      // columns; the hint variant takes the full -50 to 400.
      case 0: std::ignore = FindIrisCircle(eye, image.data(), mask.data(), hint, boxHeight % 30, boxWidth % 40, shift, true); break;
      case 1: std::ignore = FindIrisCircleAnyPolarity(eye, image.data(), mask.data(), hint, boxHeight % 30, boxWidth % 40, shift, true); break;
      default:
        // Any result: the fuzz looks for crashes only.
        std::ignore = FindIrisCircleFromHint(eye, image.data(), mask.data(), hint, boxHeight, boxWidth, shift, true,
                                             pick(-50, 300), pick(-50, 300));
    }
    // The hint is passed by reference and may start at -100 or 400; each of the three searches
    // must leave it within 48 to 140.
    EXPECT_GE(hint, 48);
    EXPECT_LE(hint, 140);
    MaskReflections(image.data(), mask.data(), round % 2 != 0);
  }
}

}  // namespace
}  // namespace orlec
