// The template engine over a stand-in for the engine's image enrolment that
// unwraps the iris at known circles and then encodes and enrols it with the
// real engine: image fitting, results, templates, best shot and failures.
#include "iris/IrisEngine.h"

#include "CvaImage/ByteImage.h"
#include "CvaImage/ColorImage.h"
#include "IrisConfiguration.h"
#include "TemplateShots.h"
#include "NormalisedIris.h"
#include "core/Exception.h"
#include "iris/IrisQcheckResult.h"
#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using kqegm::IrisEngine;
using kqegm::IrisEngineCalls;
using kqegm::IrisQcheckResult;

namespace {

// The working frame. standInEnrol reads exactly W * H bytes from the image it is handed, so the
// engine must have fitted its input to this size.
constexpr int W = 640, H = 480;

// What the stand-in saw and where it finds the iris (working coordinates).
struct StandIn {
  // Centre and radii are in pixels. The defaults are the circle that most drawn eyes in these
  // tests use.
  int cx = 320, cy = 240, pupil = 45, iris = 110;
  // Any value but 0 makes the enrolment return it at once, before a code is made.
  int32_t result = 0;
  float usability = 204.0f;
  HalvekSegmentParams params{};
  std::vector<uint8_t> eyeImage;
  HalvekIrisCode lastCode{};
};
// Global because standInEnrol is a plain function with no argument for test data. The fixture's
// constructor resets it, so settings do not leak from one test into the next.
StandIn standIn;

int32_t standInEnrol(HalvekImage* imagesA, HalvekSegmentParams* paramsA, HalvekEye* eyeA, HalvekEye* shiftedA,
                     HalvekIrisCode* codeA, HalvekEnrolState* stateA, int32_t typeA, int32_t* widthA,
                     int32_t* heightA, uint8_t* bufferA) {
  // Recorded before the failure exit, so parameters and image are available after a failed
  // enrolment too. Only the latest call is kept.
  standIn.params = *paramsA;
  standIn.eyeImage.assign(imagesA->eyeImage, imagesA->eyeImage + W * H);
  if (standIn.result != 0) return standIn.result;
  for (int r = 0; r < 8; ++r) {
    // Samples the middle of eight equal rings between the circles: with radii 45 and 110, row 0
    // lies at 49.06 and row 7 at 105.94.
    const double radius = standIn.pupil + (r + 0.5) / 8.0 * (standIn.iris - standIn.pupil);
    for (int a = 0; a < 256; ++a) {
      // Angle 0 points down the image, and column 64, a quarter turn, points right. DrawEye
      // measures its angle the same way, with atan2(x, y).
      const double theta = 2.0 * M_PI * a / 256.0;
      const int x = int(std::lround(standIn.cx + radius * std::sin(theta)));
      const int y = int(std::lround(standIn.cy + radius * std::cos(theta)));
      // Samples outside the frame become -1, which no grey can produce: greys are multiplied by 8
      // and run from 0 to 2040.
      codeA->normalisedImage[r][a] =
          (x < 0 || y < 0 || x >= W || y >= H) ? int16_t(-1) : int16_t(8 * imagesA->eyeImage[y * W + x]);
    }
  }
  // Copies the unwrapped image by value, but the code pointer still refers to the engine's buffer;
  // a test must set its own before using the copy.
  standIn.lastCode = *codeA;
  HalvekEye eye{};
  eye.irisX = eye.pupilX = standIn.cx;
  eye.irisY = eye.pupilY = standIn.cy;
  eye.irisRadius = standIn.iris;
  eye.pupilRadius = standIn.pupil;
  eye.irisEdge = 5.0f;
  eye.pupilEdge = 7.0f;
  eye.irisGrey = 80;
  eye.sharpness = 60;
  eye.focus = 70;
  eye.pupilEllipseRatio = 1.0f;
  eye.usability = standIn.usability;
  *eyeA = eye;
  *shiftedA = eye;
  // The real library encodes and enrols the samples, so the templates depend on the drawn texture.
  const int32_t result = HalvekDLLEnrollIris(codeA, stateA);
  if (result == 0 && (typeA == 1 || typeA == 3 || typeA == 7) && bufferA != nullptr) {
    *widthA = typeA == 1 ? W : 200;
    *heightA = typeA == 1 ? H : 100;
    // For the 200 x 100 types this takes the first 20000 bytes of the frame, not a crop around the
    // iris. Tests can rely on the size of that image, not on its content.
    std::memcpy(bufferA, imagesA->eyeImage, size_t(*widthA) * size_t(*heightA));
  }
  return result;
}

// Starts from the library's own calls and replaces the enrolment alone, so the later steps run for
// real unless a test swaps them too.
IrisEngineCalls standInCalls() {
  IrisEngineCalls calls = IrisEngineCalls::library();
  calls.enrollImageOutputIso = standInEnrol;
  return calls;
}

// A pupil and a textured iris on a bright sclera, drawn at any size.
std::unique_ptr<wtimg::ByteImage> DrawEye(int widthA, int heightA, double cxA, double cyA, double pupilA,
                                          double irisA, uint32_t identityA, double turnA = 0.0,
                                          uint32_t noiseSeedA = 1) {
  std::vector<uint8_t> pixels(size_t(widthA) * size_t(heightA));
  // identityA selects the texture, so equal identities give the same iris, while noiseSeedA varies
  // only the pixel noise.
  const orlec::testing::IrisTexture texture(identityA);
  std::mt19937 random(noiseSeedA);
  std::normal_distribution<double> noise(0.0, 2.0);
  for (int y = 0; y < heightA; ++y)
    for (int x = 0; x < widthA; ++x) {
      const double r = std::hypot(x - cxA, y - cyA);
      double g = 170.0;
      if (r < pupilA) {
        g = 25.0;
      } else if (r < irisA) {
        // The second argument runs from 0 at the pupil's edge to 1 at the iris's edge, so the
        // texture scales with the drawn size. turnA, in radians, rotates the texture about the
        // centre.
        g = texture.grey(std::atan2(x - cxA, y - cyA) - turnA, (r - pupilA) / (irisA - pupilA)) - 20.0;
      }
      // Noise can push a grey out of range, and the clamp keeps it from wrapping round in the cast
      // to 8 bits.
      pixels[size_t(y) * size_t(widthA) + size_t(x)] = uint8_t(std::clamp(std::lround(g + noise(random)), 0l, 255l));
    }
  return std::make_unique<wtimg::ByteImage>(unsigned(widthA), unsigned(heightA), 0, ~std::uint64_t(0), pixels.data(),
                                            wtimg::unitNone, 0u, 0u);
}

// Counts the set bits in bytes 256 to 511. A 1024-byte code has a second such block at 768, and
// the two counts are averaged in whole numbers: 1500 and 1601 give 1550. The code must hold at
// least 512 bytes.
int usableBits(const std::vector<unsigned char>& codeA) {
  int bits = 0;
  for (int i = 256; i < 512; ++i) bits += __builtin_popcount(codeA[size_t(i)]);
  if (codeA.size() == 1024) {
    int second = 0;
    for (int i = 768; i < 1024; ++i) second += __builtin_popcount(codeA[size_t(i)]);
    bits = (second + bits) / 2;
  }
  return bits;
}

// gazeAlignment and maxPupilDeviationWidth are absent from this text, and
// ResultCarriesMeasuresLimitsAndThePlainCode expects 0 for both.
const char* const thresholdsC =
    "[Thresholds]\noverallQuality=4.5\ntexture=2\nimageFocus=3\nirisContrast=1\n"
    "pupilCircularity=2.5\nisOverExposed=1\nmaxPupilDeviationHeight=60\nirisMatchability=3.7\n";

// configurationM is declared before engine, so the configuration exists before the engine and
// outlives it. init runs in the constructor's body, when the files it reads have been written.
class IrisEngineTest : public ::testing::Test {
protected:
  IrisEngineTest() : configurationM(iristest::standardIrisKeysC, thresholdsC) {
    standIn = StandIn();
    engine.init();
  }

  // Owns everything createTemplate hands out through raw pointers, so a test that stops at a
  // failed assertion does not leak.
  struct Made {
    std::unique_ptr<unsigned char[]> bytes;
    unsigned size = 0;
    std::unique_ptr<IrisQcheckResult> result;
    std::unique_ptr<wtimg::Image> iso;
    std::string progress;
  };
  // Runs createTemplate and takes over its raw outputs. An exception from the engine is passed on
  // to the test.
  Made make(const wtimg::Image* imageA, bool twoHalvesA = false, wtcva::IrisIsoImageType isoA = wtcva::irisIsoNone) {
    Made made;
    unsigned char* bytes = nullptr;
    IrisQcheckResult* result = nullptr;
    wtimg::Image* iso = nullptr;
    try {
      engine.createTemplate(imageA, bytes, made.size, result, twoHalvesA, isoA, iso, made.progress);
    } catch (...) {
      // The engine sets the result even when it throws, so it has to be taken over here before the
      // exception goes on.
      made.result.reset(result);
      throw;
    }
    made.bytes.reset(bytes);
    made.result.reset(result);
    made.iso.reset(iso);
    return made;
  }

  iristest::IrisConfiguration configurationM;
  IrisEngine engine{standInCalls()};
};

TEST_F(IrisEngineTest, ImagesAreFittedToTheWorkingFrame) {
  // Each case gives the input image, what the engine should pass to the enrolment, and how the
  // fixed working circle should map back. For 320 x 240 enlarged by 2, the centre (320, 240)
  // returns as (160, 120) and radius 110 as 55.
  struct Case {
    int width, height, radius;
    double cx, cy, pupil, iris;  // in the input image
    int hint;                    // the radius handed to the engine
    int mode;                    // the search mode handed to the engine
    int irisX, irisY, irisRadius;  // the result's iris circle, input coordinates
  };
  // The stand-in finds the iris at (320, 240) radius 110 in the working image.
  const Case cases[] = {
      {640, 480, 100, 320, 240, 45, 110, 100, 3, 320, 240, 110},   // copied, radius kept
      {320, 240, 0, 160, 120, 22.5, 55, 120, 3, 160, 120, 55},     // enlarged by 2
      // Reduced by 0.5, the hint too, below the finder's radii: the standard
      // search alone; its 110 is the circle 119, 238 here, reported as 224.
      {1280, 960, 100, 640, 480, 90, 220, 60, 0, 640, 480, 224},
      {700, 480, 100, 350, 240, 45, 110, 110, 3, 350, 241, 120},   // reduced to 640 x 439, dy -20
      {400, 400, 0, 201, 201, 45, 110, 120, 3, 201, 201, 110},     // centred, offsets -119, -39
      {320, 240, 90, 0, 0, 1, 2, 90, 3, 161, 121, 110},            // a radius given: centred (offsets -159, -119)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " radius " << c.radius);
    // Set again for every case because a call replaces it: after make, expectedIrisRadius returns
    // the radius handed to the enrolment.
    engine.setExpectedIrisRadius(c.radius);
    auto image = DrawEye(c.width, c.height, c.cx, c.cy, c.pupil, c.iris, 7);
    Made made = make(image.get());
    EXPECT_EQ(standIn.params.hintIrisRadius, c.hint);
    EXPECT_EQ(standIn.params.searchMode, c.mode);
    EXPECT_EQ(engine.expectedIrisRadius(), c.hint);
    const HalvekEye* eye = made.result->eyeInfo();
    EXPECT_EQ(eye->irisX, c.irisX);
    EXPECT_EQ(eye->irisY, c.irisY);
    EXPECT_EQ(eye->irisRadius, c.irisRadius);
    EXPECT_EQ(eye->pupilX, 320);  // the pupil stays in working coordinates
    // The distance of the iris from the image's middle, in input pixels and cut to a whole number:
    // 400 / 2 against 201 gives 1.
    EXPECT_EQ(made.result->pupilDeviationWidth(), int(std::fabs(c.width / 2.0f - float(c.irisX))));
  }
  // The 640 x 480 image reaches the engine unchanged; the 400 x 400 one with grey 127 beside it.
  engine.setExpectedIrisRadius(100);
  auto same = DrawEye(W, H, 320, 240, 45, 110, 8);
  make(same.get());
  EXPECT_EQ(0, std::memcmp(standIn.eyeImage.data(), same->pixelPtr(), size_t(W) * H));
  auto square = DrawEye(400, 400, 200, 200, 45, 110, 8);
  // Clears the radius left by the previous call, so that the 400 x 400 image takes the same path
  // as its case above.
  engine.setExpectedIrisRadius(0);
  make(square.get());
  // The frame's corner lies outside the centred image and shows the filling.
  EXPECT_EQ(standIn.eyeImage[0], 127);
  // The offsets -119 and -39 take working point (320, 200) to input point (201, 161).
  EXPECT_EQ(standIn.eyeImage[size_t(200) * W + 320], square->pixelPtr()[size_t(161) * 400 + 201]);
}

// In an image reduced by 2 the standard search's 43 is the circle 48, 96 in
// the input, reported as 88; its 42 is the circle 47, below the 48 the search
// starts from, and fails rather than come back as a guess.
TEST_F(IrisEngineTest, SmallCirclesInAReducedImageComeBackExactlyOrFail) {
  auto image = DrawEye(1280, 960, 640, 480, 40, 90, 12);
  // The default pupil of 45 would be larger than the iris radii set below, and the rings would
  // then run inwards.
  standIn.pupil = 20;
  engine.setExpectedIrisRadius(0);
  standIn.iris = 43;
  Made found = make(image.get());
  EXPECT_EQ(found.result->errorCode(), 0u);
  EXPECT_EQ(found.result->eyeInfo()->irisRadius, 88);
  standIn.iris = 42;
  try {
    make(image.get());
    ADD_FAILURE() << "no exception";
  } catch (const kqxcp::Exception& error) {
    // rfind with position 0 tests for a prefix, which leaves the rest of the message free.
    EXPECT_EQ(std::string(error.getMessage()).rfind("iris circle of 47 pixels in the reduced image is below the 48", 0), 0u)
        << error.getMessage();
  }
}

TEST_F(IrisEngineTest, ResultCarriesMeasuresLimitsAndThePlainCode) {
  auto image = DrawEye(W, H, 320, 240, 45, 110, 9);
  // One half gives a 512-byte template and two halves 1024 bytes. The same checks hold for both.
  for (bool twoHalves : {false, true}) {
    SCOPED_TRACE(twoHalves);
    Made made = make(image.get(), twoHalves);
    ASSERT_EQ(made.size, twoHalves ? 1024u : 512u);
    // The template is the plain-order code of the unwrapped iris.
    HalvekIrisCode own = standIn.lastCode;
    std::vector<unsigned char> expected(made.size);
    // Replaces the pointer into the engine's buffer before encoding again, so the library writes
    // into expected. Equal bytes show that the template was handed out in plain order, not in the
    // transformed one.
    own.code = expected.data();
    own.length = int32_t(made.size);
    ASSERT_EQ(HalvekDLLEncodeIris(&own), 0);
    EXPECT_EQ(0, std::memcmp(made.bytes.get(), expected.data(), made.size));

    const IrisQcheckResult& r = *made.result;
    EXPECT_EQ(r.errorCode(), 0u);
    EXPECT_EQ(r.imageWidth(), W);
    EXPECT_GT(r.quality(), 0.0f);
    EXPECT_LE(r.quality(), 10.0f);
    EXPECT_GT(r.irisVisibility(), 0.0f);
    // The count is capped at 1536 bits, which scores 10; 768 bits would score 5.
    EXPECT_NEAR(r.rawIrisVisibility(), 10.0f * std::min(1536, usableBits(expected)) / 1536.0f, 1e-4);
    EXPECT_EQ(r.imageFocus2006(), 70.0f);
    EXPECT_NEAR(r.irisConfidence(), 8.0f, 1e-5);
    // These three are not measured separately: each repeats, or takes the smaller of, other
    // measures in the same result.
    EXPECT_EQ(r.irisness(), std::min(r.irisFlatness(), r.pupilCircularity()));
    EXPECT_EQ(r.irisCharacter(), r.irisVisibility());
    EXPECT_EQ(r.irisFidelity(), r.imageFocus());
    // The limits come from thresholdsC, so a changed value there must be changed here as well.
    EXPECT_EQ(r.minQuality(), 4.5f);
    EXPECT_EQ(r.minPupilCircularity(), 2.5f);
    // The file says 3.7, but this limit comes back as the whole number 3.
    EXPECT_EQ(r.minIrisMatchability(), 3.0f);
    EXPECT_EQ(r.minIsOverExposed(), 1);
    EXPECT_EQ(r.maxPupilDeviationHeight(), 60);
    EXPECT_EQ(r.minGazeAlignment(), 0.0f);  // missing keys are 0, not the previous key's value
    EXPECT_EQ(r.maxPupilDeviationWidth(), 0);
    ASSERT_NE(r.outputImage(), nullptr);
    EXPECT_EQ(made.progress, "IrisEngine::createTemplate:: exit");
  }
}

// Checks which requests yield an ISO image and at what size. A width of 0 marks the types for
// which iso must stay null, and 200 is the width that standInEnrol reports for its smaller images.
TEST_F(IrisEngineTest, IsoImagesByType) {
  auto image = DrawEye(W, H, 320, 240, 45, 110, 10);
  struct Case {
    wtcva::IrisIsoImageType type;
    unsigned width;
  };
  for (const Case& c : {Case{wtcva::irisIsoNone, 0}, Case{wtcva::irisIsoUncropped, 640},
                        Case{wtcva::irisIsoUncroppedNoImage, 0}, Case{wtcva::irisIsoCropped, 200},
                        Case{wtcva::irisIsoCroppedMasked, 200}}) {
    // make starts with a null iso pointer, so a null afterwards means that the engine made no
    // image.
    Made made = make(image.get(), false, c.type);
    if (c.width == 0) {
      EXPECT_EQ(made.iso, nullptr) << c.type;
    } else {
      ASSERT_NE(made.iso, nullptr) << c.type;
      EXPECT_EQ(made.iso->width(), c.width);
      EXPECT_EQ(made.iso->type(), wtimg::byteImage);
    }
  }
}

// Covers two kinds of failure: an unsuitable image, reported through the result alone, and a
// failing library step, which throws but still delivers a result with its error code.
TEST_F(IrisEngineTest, FailuresNameTheirStepAndSetTheErrorCode) {
  auto image = DrawEye(W, H, 320, 240, 45, 110, 11);
  const std::vector<uint8_t> rgb(size_t(W) * H * 3, 90);
  wtimg::ColorImage colour(W, H, rgb.data());
  Made grey = make(&colour);
  // A colour image does not throw: make returns normally, with code 4 in the result and no
  // template.
  EXPECT_EQ(grey.result->errorCode(), 4u);
  EXPECT_EQ(grey.bytes, nullptr);

  struct Failure {
    const char* name;
    IrisEngineCalls calls;
    unsigned code;
    const char* message;
    const char* step;
  };
  // Each set breaks one step and leaves the others working, so the run gets as far as that step
  // and the progress text must name it.
  IrisEngineCalls noMap = standInCalls(), noTransform = standInCalls(), noQuality = standInCalls();
  noMap.mapQualityScores = [](const HalvekQualityMeasures*, HalvekQualityMeasures*) { return -1.0f; };
  noTransform.transformCode = [](HalvekIrisCode*) { return int32_t(8); };
  noQuality.quality = [](const HalvekImage*, const HalvekEye*, const HalvekIrisCode*, const HalvekEnrolState*,
                         HalvekQualityMeasures*) { return -1.0; };
  const Failure failures[] = {
      {"enrolment", standInCalls(), 16,
       "No iris was found: no pupil and iris boundary could be localised in the image "
       "(HalvekDLLEnrollImageOutputISO failed, error code: 5)",
       "IrisEngine::createTemplate:: call HalvekDLLEnrollImage"},
      {"quality", noQuality, 32, "HalvekDLLQuality failed", "IrisEngine::createTemplate:: HalvekDLLQuality ..."},
      {"mapping", noMap, 32, "HalvekDLLMapQualityScores failed", "IrisEngine::createTemplate:: HalvekDLLQuality ..."},
      {"transform", noTransform, 64, "HalvekDLLTransformCode failed",
       "IrisEngine::createTemplate:: HalvekDLLTransformCode ..."},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    // The calls are given to the constructor, so every failure needs an engine of its own, with
    // its own init.
    IrisEngine failing(f.calls);
    failing.init();
    // Only the enrolment case fails inside standInEnrol; its 5 must appear in the message as the
    // error code.
    standIn.result = std::string(f.name) == "enrolment" ? 5 : 0;
    unsigned char* bytes = nullptr;
    // Starts at 7 so that the check for 0 below proves that the engine cleared it.
    unsigned size = 7;
    IrisQcheckResult* result = nullptr;
    wtimg::Image* iso = nullptr;
    std::string progress;
    try {
      failing.createTemplate(image.get(), bytes, size, result, false, wtcva::irisIsoUncropped, iso, progress);
      ADD_FAILURE() << "no exception";
    } catch (const kqxcp::Exception& error) {
      // The message must begin with the step's text, then a line break and the name of the public
      // method.
      EXPECT_EQ(std::string(error.getMessage()).rfind(std::string(f.message) + "\nin kqegm::IrisEngine::createTemplate", 0),
                0u)
          << error.getMessage();
    }
    // Takes ownership before the assertion below, which leaves the test when it fails.
    std::unique_ptr<IrisQcheckResult> owned(result);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->errorCode(), f.code);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(iso, nullptr);
    EXPECT_EQ(progress, f.step);
  }
}

// ---- best shot

using Shots = iristest::TemplateShots;

// Three renders of one iris must pass the best-shot check: one is chosen, and all three keep their
// own result and template.
TEST_F(IrisEngineTest, BestShotOfRendersOfOneIris) {
  Shots shots;
  // The turns are -0.03, 0 and 0.03 radians. One of the 256 sample columns spans about 0.0245, so
  // neighbouring shots differ by a little more than a column, and each has its own noise as well.
  for (int k = 0; k < 3; ++k) shots.add(DrawEye(W, H, 320, 240, 45, 110, 21, 0.03 * (k - 1), uint32_t(40 + k)));
  engine.createTemplates(shots.pointers, shots.templates, shots.sizes, shots.results, false, wtcva::irisIsoUncropped,
                         shots.iso, shots.best, shots.progress);
  ASSERT_EQ(shots.results.size(), 3u);
  // Which shot wins is left open; only the range of the index is fixed.
  EXPECT_GE(shots.best, 0);
  EXPECT_LT(shots.best, 3);
  EXPECT_NE(shots.iso, nullptr);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(shots.results[i]->errorCode(), 0u) << i;
    EXPECT_EQ(shots.sizes[i], 512u);
    // Every image keeps its own visibility and code.
    EXPECT_GT(shots.results[i]->rawIrisVisibility(), 5.0f) << i;
  }
  // The first and last shot differ in turn and noise, so equal templates would mean that one code
  // had been stored for both.
  EXPECT_NE(0, std::memcmp(shots.templates[0], shots.templates[2], 512));
  EXPECT_EQ(shots.progress, "IrisEngine::createTemplates:: exit");
}

// Three different irises do not throw. The call returns without a best shot or ISO image and puts
// 128 in every result, but the templates made so far stay available.
TEST_F(IrisEngineTest, MixedIrisesFailTheBestShotCheck) {
  Shots shots;
  for (uint32_t identity : {31u, 32u, 33u}) shots.add(DrawEye(W, H, 320, 240, 45, 110, identity));
  engine.createTemplates(shots.pointers, shots.templates, shots.sizes, shots.results, true, wtcva::irisIsoUncropped,
                         shots.iso, shots.best, shots.progress);
  EXPECT_EQ(shots.best, -1);
  EXPECT_EQ(shots.iso, nullptr);
  ASSERT_EQ(shots.results.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(shots.results[i]->errorCode(), 128u);
    // Two halves were asked for here, hence 1024 bytes where the previous test has 512.
    EXPECT_EQ(shots.sizes[i], 1024u);
    EXPECT_NE(shots.templates[i], nullptr);
  }
}

// An empty list is accepted and gives no results, nine images are refused with an exception, and a
// colour image ends the work at its own position.
TEST_F(IrisEngineTest, BestShotListsThatAreEmptyTooLongOrNotGrey) {
  Shots none;
  engine.createTemplates(none.pointers, none.templates, none.sizes, none.results, false, wtcva::irisIsoUncropped,
                         none.iso, none.best, none.progress);
  EXPECT_TRUE(none.results.empty());
  EXPECT_EQ(none.best, -1);

  Shots many;
  // Tiny images are enough, since the call is refused for the length of the list.
  for (int k = 0; k < 9; ++k) many.add(DrawEye(64, 48, 32, 24, 5, 12, 1));
  EXPECT_THROW(engine.createTemplates(many.pointers, many.templates, many.sizes, many.results, false,
                                      wtcva::irisIsoNone, many.iso, many.best, many.progress),
               kqxcp::Exception);
  // The list is refused before any result is created.
  EXPECT_TRUE(many.results.empty());

  Shots mixed;
  mixed.add(DrawEye(W, H, 320, 240, 45, 110, 41));
  const std::vector<uint8_t> rgb(size_t(W) * H * 3, 90);
  wtimg::ColorImage colour(W, H, rgb.data());
  // Only the pointer is added; the image stays a local of this test.
  mixed.pointers.push_back(&colour);
  mixed.add(DrawEye(W, H, 320, 240, 45, 110, 41));
  engine.createTemplates(mixed.pointers, mixed.templates, mixed.sizes, mixed.results, false,
                         wtcva::irisIsoUncropped, mixed.iso, mixed.best, mixed.progress);
  ASSERT_EQ(mixed.results.size(), 3u);
  EXPECT_EQ(mixed.results[1]->errorCode(), 4u);
  // The third image is as good as the first but comes after the colour one, so it is never
  // processed and its entry stays null. The first keeps its template.
  EXPECT_EQ(mixed.results[2], nullptr);
  EXPECT_NE(mixed.templates[0], nullptr);
  EXPECT_EQ(mixed.best, -1);
  EXPECT_EQ(mixed.iso, nullptr);
}

// Does not use the fixture, whose constructor writes the quality file and calls init itself.
TEST(IrisEngineInit, NeedsTheQualityFile) {
  const platform::testsupport::TempDir folder;
  // Names a quality.ini in the new folder that is never written, so the missing file is what makes
  // init throw; the other IRIS keys are all present.
  gallerytest::ScopedConfiguration configuration(
      "[IRIS]\nsearchboxWidth=30\nsearchboxHeight=18\nirisBestShotAnalysisSimCheckThreshold=0.35\n"
      "QualityIniFile=" + folder.path("quality.ini") + "\n");
  IrisEngine engine;
  EXPECT_THROW(engine.init(), kqxcp::Exception);
}

}  // namespace
