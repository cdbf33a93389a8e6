// Localisation of synthetic eyes of known geometry over the search modes,
// sizes and occlusions; the exports' argument checks.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Localisation.h"
#include "Orlec2007.h"
#include "SyntheticEye.h"

namespace orlec {
namespace {

using testing::EyeSpot;
using testing::RenderSyntheticEye;
using testing::SyntheticEye;
using testing::SyntheticEyeLayout;

// Draws eyes of known geometry, runs the whole localisation on them and compares the circles,
// lids, mask and normalised image with the drawing. A case goes from Eye and its modifiers through
// RenderSyntheticEye to Localise, and ExpectGeometry judges the outcome. Localise works on copies,
// so one rendered eye can serve many runs. Two records come back from a run: one in the recentred
// working frame, which also indexes the mask, and a shifted one in the caller's coordinates. The
// later tests call the exported functions directly for argument errors, lack of memory, the
// overlay and enrolment.
constexpr size_t kImagePixels = 640 * 480;

// Everything a test needs after the work buffers are gone. The mask belongs to the working frame
// of eye, not to shifted. The normalised image is 8 rings of 256 angles, 2048 values, with -1 for
// invalid samples.
struct LocaliseRun {
  int32_t result = 0;
  HalvekEye eye{};
  HalvekEye shifted{};
  std::vector<uint8_t> mask;
  std::vector<int16_t> normalised;
};

// Fields not named here are zero, so no centre or pupil radius is hinted. The radius hint of 110
// suits most of the drawn eyes; cases with other irises rely on the search range around it.
HalvekSegmentParams DefaultParams(uint8_t modeA) {
  HalvekSegmentParams params{};
  params.hintIrisRadius = 110;
  params.searchBoxHeight = 12;
  params.searchBoxWidth = 16;
  params.scaleFloor = 1.05f;
  params.maskReflections = 1;
  params.correctOffAxis = 1;
  params.searchMode = modeA;
  return params;
}

// Parameters come by value and the image is copied, because the localisation may clamp the hint
// and move or repaint pixels.
LocaliseRun Localise(const SyntheticEye& eyeA, HalvekSegmentParams paramsA) {
  LocaliseRun run;
  std::vector<uint8_t> image = eyeA.image;
  run.mask.assign(kImagePixels, 0);
  HalvekImage images{image.data(), nullptr, run.mask.data()};
  auto code = std::make_unique<HalvekIrisCode>();
  std::vector<uint8_t> bytes(1024);
  // The bytes live only in this function, so the code record must not leave it; just the
  // normalised values are copied out.
  code->code = bytes.data();
  code->length = 512;
  run.result = LocaliseAndExtract(images, paramsA, run.eye, &run.shifted, *code);
  run.normalised.assign(&code->normalisedImage[0][0], &code->normalisedImage[0][0] + 2048);
  return run;
}

struct LocaliseCase {
  std::string name;
  uint8_t mode;
  SyntheticEyeLayout layout;
};

// Failure messages then show the case name in place of the raw fields.
std::ostream& operator<<(std::ostream& streamA, const LocaliseCase& caseA) { return streamA << caseA.name; }

SyntheticEyeLayout Eye(double pxA, double pyA, double prA, double ixA, double iyA, double irA) {
  SyntheticEyeLayout layout;
  layout.pupilX = pxA;
  layout.pupilY = pyA;
  layout.pupilRadius = prA;
  layout.irisX = ixA;
  layout.irisY = iyA;
  layout.irisRadius = irA;
  layout.noiseSigma = 2.0;
  layout.blurRadius = 1;
  return layout;
}

// Lid heights scale with the iris: for radius 110 they are -77 and +88 rows from its centre, so
// the lids cut off a similar share of small and large eyes.
SyntheticEyeLayout WithLids(SyntheticEyeLayout layoutA) {
  layoutA.upperLidC0 = -0.7 * layoutA.irisRadius;
  layoutA.upperLidC2 = 0.002;
  layoutA.lowerLidC0 = 0.8 * layoutA.irisRadius;
  layoutA.lowerLidC2 = -0.002;
  return layoutA;
}

// Distance of the found circle to the drawn one, in the caller's coordinates.
void ExpectGeometry(const LocaliseCase& caseA, const LocaliseRun& runA, const SyntheticEye& eyeA) {
  // The layout is in the caller's coordinates, so only the shifted record can be compared with it.
  const HalvekEye& e = runA.shifted;
  const SyntheticEyeLayout& s = caseA.layout;
  EXPECT_LE(std::hypot(e.pupilX - s.pupilX, e.pupilY - s.pupilY), 3.0) << caseA << " pupil " << e.pupilX << "," << e.pupilY;
  EXPECT_NEAR(e.pupilRadius, s.pupilRadius, 3.0) << caseA;
  EXPECT_LE(std::hypot(e.irisX - s.irisX, e.irisY - s.irisY), 4.0) << caseA << " iris " << e.irisX << "," << e.irisY;
  EXPECT_NEAR(e.irisRadius, s.irisRadius, 4.0) << caseA;
  // The voted lids of the finder modes lie on a grid of 5 rows.
  const double lidTolerance = caseA.mode == 2 || caseA.mode == 3 ? 8.0 : 4.0;
  // Row 0 means that no lid was drawn. The found lid is relative to the iris centre: with centre
  // row 240, a first coefficient of -77 stands for row 163.
  if (eyeA.upperLidRow != 0) {
    EXPECT_NEAR(e.irisY + e.upperLid[0], eyeA.upperLidRow, lidTolerance) << caseA << " upper lid";
  }
  if (eyeA.lowerLidRow != 0) {
    EXPECT_NEAR(e.irisY + e.lowerLid[0], eyeA.lowerLidRow, lidTolerance) << caseA << " lower lid";
  }
}

SyntheticEyeLayout WithSpots(SyntheticEyeLayout layoutA) {
  // For the centred eye used here the first spot lies in the pupil, about 22 of 40 pixels from its
  // centre, and the second in the iris ring, about 73 pixels out.
  layoutA.spots = {{layoutA.pupilX + 20, layoutA.pupilY - 10, 5}, {layoutA.irisX + 70, layoutA.irisY + 20, 4}};
  return layoutA;
}

SyntheticEyeLayout WithLashes(SyntheticEyeLayout layoutA) {
  // The lashes come on top of the lids, so this replaces WithLids and need not be combined with
  // it.
  layoutA = WithLids(layoutA);
  layoutA.lashCount = 15;
  return layoutA;
}

SyntheticEyeLayout Interlaced(SyntheticEyeLayout layoutA) {
  layoutA.interlaceOffset = 6;
  return layoutA;
}

SyntheticEyeLayout Blurred(SyntheticEyeLayout layoutA) {
  layoutA.blurRadius = 2;
  layoutA.noiseSigma = 5;
  return layoutA;
}

std::vector<LocaliseCase> Cases() {
  std::vector<LocaliseCase> cases;
  // Nine layouts in each of five modes, plus the interlaced one, make 46 runs.
  for (uint8_t mode : {0, 1, 2, 3, 4}) {
    const std::string m = "mode " + std::to_string(mode) + ": ";
    cases.push_back({m + "centred", mode, Eye(320, 240, 40, 320, 240, 110)});
    cases.push_back({m + "pupil off the iris centre", mode, Eye(300, 250, 35, 305, 245, 120)});
    cases.push_back({m + "small iris", mode, Eye(330, 235, 28, 332, 236, 92)});
    // With the hint at 110 this iris is 25 pixels larger than expected, and the small one above is
    // 18 smaller.
    cases.push_back({m + "large iris, dilated pupil", mode, Eye(310, 245, 55, 312, 244, 135)});
    // The one layout here that lies well away from the middle, so it also exercises recentring in
    // each mode.
    cases.push_back({m + "eye high and left of the frame", mode, Eye(190, 130, 38, 192, 128, 105)});
    cases.push_back({m + "lids", mode, WithLids(Eye(320, 240, 40, 320, 240, 110))});
    cases.push_back({m + "lids and lashes", mode, WithLashes(Eye(322, 238, 42, 320, 240, 115))});
    cases.push_back({m + "spots", mode, WithSpots(Eye(320, 240, 40, 320, 240, 110))});
    cases.push_back({m + "blur and noise", mode, Blurred(Eye(318, 242, 40, 320, 240, 110))});
  }
  cases.push_back({"mode 1: interlaced", 1, Interlaced(Eye(320, 240, 40, 320, 240, 110))});
  return cases;
}

TEST(Localisation, FindsPupilIrisAndLidsOfSyntheticEyes) {
  for (const LocaliseCase& c : Cases()) {
    const SyntheticEye eye = RenderSyntheticEye(c.layout);
    const LocaliseRun run = Localise(eye, DefaultParams(c.mode));
    // Ends the whole test, since the geometry of a failed run says nothing.
    ASSERT_EQ(run.result, 0) << c;
    ExpectGeometry(c, run, eye);
    EXPECT_GT(run.eye.usability, 4.0f) << c;
    EXPECT_EQ(run.shifted.usability, run.eye.usability) << c;
    // The mask is read at the drawn positions, which works because the spotted eyes sit in the
    // middle of the frame. For an eye that gets recentred, the shift would have to be added first.
    for (const EyeSpot& spot : c.layout.spots)
      EXPECT_EQ(run.mask[size_t(spot.y) * 640 + size_t(spot.x)], 0) << c << " spot at " << spot.x << "," << spot.y;
  }
}

// Irises far from the radius hint: the search moves to centre on a circle
// found on the edge of its radii, and a circle that stays on the edge fails
// the localisation: the result is the iris or a failure, never the edge
// circle.
TEST(Localisation, AnIrisFarFromTheHintIsFoundOrTheLocalisationFails) {
  struct Case {
    double iris;
    int32_t hint;
  };
  // Covers hints that are too large and too small. The iris of 24 even lies below 48, the smallest
  // radius hint the search keeps.
  const Case cases[] = {{70, 120}, {80, 140}, {60, 140}, {135, 60}, {120, 48}, {24, 48}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "iris " << c.iris << ", hint " << c.hint);
    const SyntheticEye eye = RenderSyntheticEye(Eye(320, 240, c.iris * 0.35, 320, 240, c.iris));
    HalvekSegmentParams params = DefaultParams(0);
    params.hintIrisRadius = c.hint;
    const LocaliseRun run = Localise(eye, params);
    // Failure is a valid outcome here; any other non-zero code fails on the next line.
    if (run.result == HALVEK_LOCALISATION_FAILED) continue;
    ASSERT_EQ(run.result, 0);
    // A circle stuck at the edge of the searched radii would miss this by far more than 4 pixels:
    // an iris of 70 has to come out at 66 to 74.
    EXPECT_NEAR(run.shifted.irisRadius, c.iris, 4.0);
  }
}

TEST(Localisation, RecentringMovesImageAndMaskAndTheShiftedCopyKeepsCallerCoordinates) {
  const SyntheticEye eye = RenderSyntheticEye(Eye(190, 130, 38, 192, 128, 105));
  const LocaliseRun run = Localise(eye, DefaultParams(0));
  ASSERT_EQ(run.result, 0);
  // The iris is drawn at (192, 128), so the frame moves by about 320 - 192 = 128 columns and 240 -
  // 128 = 112 rows.
  EXPECT_NEAR(run.eye.irisX, 320, 4);
  EXPECT_NEAR(run.eye.irisY, 240, 4);
  // Compares differences, so the check holds whatever exact centre was found: iris, pupil and
  // contour must all carry the same shift.
  EXPECT_EQ(run.eye.irisX - run.shifted.irisX, run.eye.pupilX - run.shifted.pupilX);
  EXPECT_EQ(run.eye.irisBoundaryY[7] - run.shifted.irisBoundaryY[7], run.eye.irisY - run.shifted.irisY);
  // The vacated band at the top is excluded.
  EXPECT_EQ(run.mask[5 * 640 + 320], 0);
}

TEST(Localisation, NormalisedImageHoldsTheIrisGreyAndMarksTheLidsInvalid) {
  SyntheticEyeLayout layout = Eye(320, 240, 40, 320, 240, 110);
  // Without texture and noise the iris is a single grey, so each valid sample has one expected
  // value.
  layout.textureAmplitude = 0;
  layout.noiseSigma = 0;
  const LocaliseRun open = Localise(RenderSyntheticEye(layout), DefaultParams(0));
  ASSERT_EQ(open.result, 0);
  int valid = 0;
  for (int16_t v : open.normalised)
    if (v != -1) {
      ++valid;
      // Samples are stored as eight times the grey; the tolerance is 12 greys in that scale.
      EXPECT_NEAR(v, 8 * layout.irisGrey, 8 * 12);
    }
  // Out of 2048 samples; a few may be invalid even on an open eye.
  EXPECT_GT(valid, 1900);
  const LocaliseRun covered = Localise(RenderSyntheticEye(WithLids(layout)), DefaultParams(0));
  ASSERT_EQ(covered.result, 0);
  // Angle 128 points up into the upper lid, angle 0 down into the lower one.
  EXPECT_EQ(covered.normalised[7 * 256 + 128], -1);
  EXPECT_EQ(covered.normalised[7 * 256 + 0], -1);
  EXPECT_NE(covered.normalised[0 * 256 + 64], -1);
  EXPECT_LT(covered.eye.visibleRingPercent, open.eye.visibleRingPercent);
}

TEST(Localisation, EllipticalPupilIsMeasuredAndCorrectedInASecondPass) {
  SyntheticEyeLayout layout = Eye(320, 240, 50, 320, 240, 120);
  layout.pupilAxisRatio = 1.2;
  // At this angle the ratio is measured; with the long axis close to the column axis it would be
  // reported as 0.
  layout.pupilAxisDegrees = 30;
  HalvekSegmentParams params = DefaultParams(0);
  const LocaliseRun corrected = Localise(RenderSyntheticEye(layout), params);
  ASSERT_EQ(corrected.result, 0);
  EXPECT_NEAR(corrected.eye.pupilEllipseRatio, 1.19, 0.06);
  EXPECT_EQ(corrected.eye.secondPass, 1);
  // The shifted copy does not carry the flag, so the second pass can only be read from the working
  // record.
  EXPECT_EQ(corrected.shifted.secondPass, 0);
  params.correctOffAxis = 0;
  const LocaliseRun kept = Localise(RenderSyntheticEye(layout), params);
  ASSERT_EQ(kept.result, 0);
  EXPECT_EQ(kept.eye.secondPass, 0);
  // Turning the correction off stops the second pass but not the measurement.
  EXPECT_NEAR(kept.eye.pupilEllipseRatio, 1.19, 0.06);
}

TEST(Localisation, ParameterAndImageErrors) {
  const SyntheticEye eye = RenderSyntheticEye(Eye(320, 240, 40, 320, 240, 110));
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*edit)(HalvekSegmentParams&);
    int32_t expected;
  };
  const Case cases[] = {
      {"iris radius hint 0", [](HalvekSegmentParams& p) { p.hintIrisRadius = 0; }, HALVEK_PARAMETER_OUT_OF_RANGE},
      {"iris radius hint 240", [](HalvekSegmentParams& p) { p.hintIrisRadius = 240; }, HALVEK_PARAMETER_OUT_OF_RANGE},
      {"pupil hint not below iris hint", [](HalvekSegmentParams& p) { p.hintPupilRadius = 110; },
       HALVEK_PARAMETER_OUT_OF_RANGE},
      {"hint column 640", [](HalvekSegmentParams& p) { p.hintIrisX = 640; }, HALVEK_PARAMETER_OUT_OF_RANGE},
      {"hint row -1", [](HalvekSegmentParams& p) { p.hintIrisY = -1; }, HALVEK_PARAMETER_OUT_OF_RANGE},
  };
  for (uint8_t mode : {0, 1, 4})
    for (const Case& c : cases) {
      // Starts from fresh defaults for each case, so that one edit cannot hide behind another.
      HalvekSegmentParams params = DefaultParams(mode);
      c.edit(params);
      EXPECT_EQ(Localise(eye, params).result, c.expected) << c.name << " mode " << int(mode);
    }
  HalvekSegmentParams params = DefaultParams(2);
  params.hintIrisRadius = 0;  // the finder has no lower bound
  EXPECT_EQ(Localise(eye, params).result, 0);
  params = DefaultParams(0);
  // A hint of 30 is within the accepted range and is raised to the minimum, unlike 0, which is
  // refused.
  params.hintIrisRadius = 30;
  std::vector<uint8_t> image = eye.image, mask(kImagePixels);
  HalvekImage images{image.data(), nullptr, mask.data()};
  HalvekEye record{};
  HalvekDLLLocateEye(&images, &params, &record);
  EXPECT_EQ(params.hintIrisRadius, 48);  // clamped in the caller's record
  // The mask is required, while the null overlay in the calls before this was accepted.
  images = {image.data(), nullptr, nullptr};
  EXPECT_EQ(HalvekDLLLocateEye(&images, &params, &record), HALVEK_INVALID_ARGUMENT);
  images = {nullptr, nullptr, mask.data()};
  EXPECT_EQ(HalvekDLLLocateEye(&images, &params, &record), HALVEK_INVALID_ARGUMENT);
  EXPECT_EQ(HalvekDLLLocateEye(nullptr, &params, &record), HALVEK_INVALID_ARGUMENT);
  // A uniform image has no iris: localisation or extraction fails cleanly.
  std::vector<uint8_t> flat(kImagePixels, 120);
  images = {flat.data(), nullptr, mask.data()};
  params = DefaultParams(0);
  EXPECT_NE(HalvekDLLLocateEye(&images, &params, &record), HALVEK_OK);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// A child process whose address space leaves no room for the work buffers
// gets 13 from the localisation, not an exception through the C interface.
TEST(Localisation, NoMemoryForWorkBuffersGives13) {
  // Eye and mask are allocated before the fork, while memory is still available; the child works
  // on its own copy of them.
  SyntheticEye eye = RenderSyntheticEye(Eye(320, 240, 40, 320, 240, 110));
  std::vector<uint8_t> mask(kImagePixels);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    size_t pages = 0;
    // The first number in statm is the size of the address space in pages. Adding 64 KiB gives a
    // limit just above what is already in use.
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + 64 * 1024;
    const rlimit bound{limit, limit};
    // Exit code 100 keeps a failed set-up apart from the expected 13.
    if (setrlimit(RLIMIT_AS, &bound) != 0) _exit(100);
    // Use up what the allocator still holds, so that every later request fails.
    for (size_t size : {size_t(1) << 20, size_t(1) << 16, size_t(1) << 12, size_t(256), size_t(16)})
      while (::operator new(size, std::nothrow) != nullptr) {
      }
    HalvekImage images{eye.image.data(), nullptr, mask.data()};
    HalvekSegmentParams params = DefaultParams(3);
    HalvekEye record{};
    // Leaves without exit handlers or destructors, so the child neither flushes nor tears down
    // state inherited from the test runner.
    _exit(HalvekDLLLocateEye(&images, &params, &record));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // False when the child was killed by a signal, as happens when an uncaught exception aborts it.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), HALVEK_NO_MEMORY);
}
#endif

TEST(Localisation, OverlayShowsContoursOnACopyOfTheImage) {
  SyntheticEye eye = RenderSyntheticEye(Eye(320, 240, 40, 320, 240, 110));
  std::vector<uint8_t> overlay(kImagePixels), mask(kImagePixels);
  HalvekImage images{eye.image.data(), overlay.data(), mask.data()};
  HalvekSegmentParams params = DefaultParams(0);
  HalvekEye record{};
  auto code = std::make_unique<HalvekIrisCode>();
  ASSERT_EQ(HalvekDLLPrepareIris(&images, &params, &record, code.get()), 0);
  EXPECT_EQ(overlay[size_t(record.pupilY) * 640 + size_t(record.pupilX)], 255);  // the centre cross
  int contour = 0;
  // Counts the contour points drawn in white; more than 100 of 256 suffice, as not every point has
  // to show.
  for (int k = 0; k < 256; ++k) contour += overlay[size_t(record.irisBoundaryY[k]) * 640 + size_t(record.irisBoundaryX[k])] == 255;
  EXPECT_GT(contour, 100);
  // A pixel far from every contour must equal the input, so the overlay is a copy of the image and
  // not a blank canvas.
  EXPECT_EQ(overlay[10 * 640 + 10], eye.image[10 * 640 + 10]);
}

TEST(Localisation, ImageEnrolmentGivesACodeAndTheIsoImage) {
  SyntheticEye eye = RenderSyntheticEye(Eye(320, 240, 40, 320, 240, 110));
  std::vector<uint8_t> mask(kImagePixels), iso(kImagePixels), bytes(512);
  HalvekImage images{eye.image.data(), nullptr, mask.data()};
  HalvekSegmentParams params = DefaultParams(3);
  HalvekEye record{}, shifted{};
  auto code = std::make_unique<HalvekIrisCode>();
  code->code = bytes.data();
  // Must match the size of bytes, since the record holds only a pointer.
  code->length = 512;
  HalvekEnrolState state{};
  state.count = 1;
  int32_t width = 0, height = 0;
  ASSERT_EQ(HalvekDLLEnrollImageOutputISO(&images, &params, &record, &shifted, code.get(), &state, 3, &width, &height,
                                          iso.data()),
            0);
  // The width covers the iris plus a margin of 0.6 radii on each side: radius 110 gives a margin
  // of 66 and a width of 2 * 176 = 352.
  EXPECT_EQ(width, 2 * (shifted.irisRadius + int(0.6f * float(shifted.irisRadius) + 0.5f)));
  EXPECT_GT(state.usableBits, 500);
  // Identical to the call above except for the type, 5 in place of 3, so the result code can only
  // come from that.
  EXPECT_EQ(HalvekDLLEnrollImageOutputISO(&images, &params, &record, &shifted, code.get(), &state, 5, &width, &height,
                                          iso.data()),
            HALVEK_UNSUPPORTED_ISO_TYPE);
  // The state announces one image, so index 9 is out of range and must be refused.
  state.index = 9;
  EXPECT_EQ(HalvekDLLEnrollImage(&images, &params, &record, code.get(), &state), HALVEK_INVALID_ARGUMENT);
}

}  // namespace
}  // namespace orlec
