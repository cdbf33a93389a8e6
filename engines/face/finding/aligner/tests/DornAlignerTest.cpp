/*
 * Checks the landmark aligner on drawn face images with seeded random networks, so no trained data
 * is needed. The helpers build the networks, the image and a candidate; most tests then call
 * PlaceModel to set the starting landmarks and pose class before AlignLandmarks or AlignFace
 * refines them. Results are compared with known drawing positions, with the portable kernels, with
 * a mirrored run or with values worked out by hand. The shape fit and the Gabor kernel are tested
 * directly, and a last test feeds random and extreme input to the whole path.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "face/aligner/DornAligner.h"
#include "face/eyes/FaceCheck.h"
#include "face/finding/FixedPoint.h"

namespace Calder {
namespace {

// Landmark i of a face is landmark kMirror[i] of its mirror image: 0 and 1, 2 and 4, 5 and 7
// change places, 3 and 6 stay. Applying it twice gives i again, which the mirror test relies on.
constexpr int32_t kMirror[kLandmarkCount] = {1, 0, 4, 3, 2, 7, 6, 5};

// Networks with small seeded weights, so that outputs vary over the patch.
std::unique_ptr<std::vector<PatchNet>> PlantedNets(uint32_t seed) {
  auto nets = std::make_unique<std::vector<PatchNet>>(kLandmarkNetworks);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int32_t> w(-24, 24), t(-300, 300);
  for (PatchNet& net : *nets) {
    // Clearing all words first also sets the padding, which the two loops below do not reach.
    for (size_t i = 0; i < PatchNet::kWords; ++i) net.words[i] = 0;
    // Words from kLayer2 up to the thresholds are scaled by 40, to the range -960 to 960, while
    // layer 1 stays within 24 either way. Both fit in 16 bits.
    for (size_t i = 0; i < PatchNet::kThresholds1; ++i) net.words[i] = static_cast<int16_t>(w(rng) * (i >= PatchNet::kLayer2 ? 40 : 1));
    for (size_t i = PatchNet::kThresholds1; i < PatchNet::kPadding; ++i) net.words[i] = static_cast<int16_t>(t(rng));
  }
  return nets;
}

// A grey face with dark eyes, nostrils and mouth on a noisy background.
std::vector<uint8_t> FaceImage(int32_t w, int32_t h, uint32_t seed) {
  // The shapes sit at fixed coordinates, so the picture needs about 320 x 320 pixels to hold the
  // whole face. Later shapes overwrite earlier ones, and with the noise the values run from 34 to
  // 206, so the cast to a byte loses nothing.
  std::vector<uint8_t> image(static_cast<size_t>(w) * h);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int32_t> noise(-6, 6);
  const auto inside = [](double x, double y, double cx, double cy, double rx, double ry) {
    return (x - cx) * (x - cx) / (rx * rx) + (y - cy) * (y - cy) / (ry * ry) <= 1.0;
  };
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      int32_t v = 200;
      if (inside(x, y, 160, 170, 85, 110)) v = 150;
      // The eye centres (125, 118) and (195, 118) are the positions the eye finder test expects
      // back.
      if (inside(x, y, 125, 118, 9, 9) || inside(x, y, 195, 118, 9, 9)) v = 40;
      if (inside(x, y, 160, 215, 25, 6)) v = 70;
      image[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(v + noise(rng));
    }
  return image;
}

// A yaw90 of 90 is the frontal pose; lower and higher values turn the face to opposite sides.
SPositionDorn2 Candidate(FinderRect rect, int32_t yaw90) {
  SPositionDorn2 c;
  c.rect = rect;
  c.yaw90 = yaw90;
  return c;
}

TEST(DornAlignerTest, PlacesTheModelOnTheRectangle) {
  CDornAligner aligner({}, nullptr);
  SPositionDorn2 c = Candidate({100, 100, 300, 300}, 90);
  aligner.PlaceModel(c);
  // Frontal anchors: the eyes at 202/1024 of the width in from the corners.
  EXPECT_EQ(c.landmarks[0].x, 139);
  EXPECT_EQ(c.landmarks[0].y, 139);
  // On a width of 200, 202/1024 is 39.45 pixels: the eyes lie at 139.45 and 260.55 and round to
  // 139 and 261.
  EXPECT_EQ(c.landmarks[1].x, 261);
  EXPECT_EQ(c.landmarks[1].y, 139);
  EXPECT_NEAR(c.landmarks[3].x, 200, 2);  // nose tip below the eyes' centre
  EXPECT_GT(c.landmarks[6].y, c.landmarks[3].y);
  EXPECT_EQ(aligner.subWindow.x0, 15);
  EXPECT_EQ(aligner.subWindow.y1, 82);
  // The rectangle rebuilt from the frontal landmarks is the one they came from (to rounding).
  aligner.RectFromLandmarks(c, 400, 400);
  EXPECT_NEAR(c.rect.left, 100, 1);
  EXPECT_NEAR(c.rect.right, 300, 2);
  // Every class sees its own landmarks only; the rectangle stays inside the image.
  struct Case {
    // The missing sets mirror each other: {1, 4, 7} of class 0 becomes {0, 2, 5} of class 4 under
    // kMirror, and {4, 7} of class 1 becomes {2, 5} of class 3.
    int32_t yaw90, poseClass;
    std::vector<int32_t> missing;
  } cases[] = {{20, 0, {1, 4, 7}}, {50, 1, {4, 7}}, {120, 3, {2, 5}}, {170, 4, {0, 2, 5}}};
  for (const Case& k : cases) {
    SPositionDorn2 s = Candidate({100, 100, 300, 300}, k.yaw90);
    aligner.PlaceModel(s);
    EXPECT_EQ(aligner.poseClass, k.poseClass);
    EXPECT_EQ(aligner.subWindow.x1, 96);
    for (int32_t i = 0; i < kLandmarkCount; ++i) {
      const bool missing = std::count(k.missing.begin(), k.missing.end(), i) > 0;
      // An unseen landmark is marked by the position (0, 0).
      EXPECT_EQ(s.landmarks[i].x == 0 && s.landmarks[i].y == 0, missing) << k.yaw90 << " landmark " << i;
    }
    // The image is made smaller than the rectangle's corner at 300, so the rebuilt rectangle has
    // to be cut to the image and still keep a width.
    aligner.RectFromLandmarks(s, 250, 260);
    EXPECT_GE(s.rect.left, 0);
    EXPECT_GE(s.rect.top, 0);
    EXPECT_LE(s.rect.right, 250);
    EXPECT_LE(s.rect.bottom, 260);
    EXPECT_LT(s.rect.left, s.rect.right) << k.yaw90;
  }
}

TEST(DornAlignerTest, EyeFinderOnlyPathLeavesScoresAndRunsWithoutNetworks) {
  const std::vector<uint8_t> image = FaceImage(320, 320, 1);
  auto nets = PlantedNets(4);
  for (const bool withNets : {false, true}) {
    CDornAligner aligner({}, withNets ? nets.get() : nullptr);
    EXPECT_EQ(aligner.TemplateStageAvailable(), withNets);
    aligner.irisCheck = 0;
    // eyeFinderOnly 1; and 0 without networks: the template stage is refused.
    for (const int32_t only : {1, 0}) {
      // With networks and eyeFinderOnly 0 the template stage would run and write scores; that case
      // is checked after the loops.
      if (only == 0 && withNets) continue;
      aligner.eyeFinderOnly = only;
      SPositionDorn2 c = Candidate({80, 80, 240, 250}, 90);
      SPositionDorn2 placed = c;
      aligner.PlaceModel(placed);
      // Real scores are not negative, so -5 shows that nothing was written to the array.
      int32_t scores[kLandmarkCount] = {-5, -5, -5, -5, -5, -5, -5, -5};
      const int32_t darkness = aligner.AlignFace(c, image.data(), 320, 320, scores);
      EXPECT_GT(darkness, 768);
      for (const int32_t s : scores) EXPECT_EQ(s, -5);
      // Only the eyes, landmarks 0 and 1, may move on this path; the others must stay where
      // PlaceModel puts them.
      for (int32_t i = 2; i < kLandmarkCount; ++i) {
        EXPECT_EQ(c.landmarks[i].x, placed.landmarks[i].x) << i;
        EXPECT_EQ(c.landmarks[i].y, placed.landmarks[i].y) << i;
      }
      EXPECT_NEAR(c.landmarks[0].x, 125, 2);
      EXPECT_NEAR(c.landmarks[0].y, 118, 2);
      EXPECT_NEAR(c.landmarks[1].x, 195, 2);
      EXPECT_NEAR(c.landmarks[1].y, 118, 2);
      // The order is crossed: eyeA holds landmark 1 and eyeB holds landmark 0.
      EXPECT_EQ(c.eyeA.x, c.landmarks[1].x);
      EXPECT_EQ(c.eyeB.y, c.landmarks[0].y);
    }
  }
  // With networks and eyeFinderOnly 0 the template stage writes the scores
  // and the eyes become the means of both placements.
  CDornAligner aligner({}, nets.get());
  aligner.eyeFinderOnly = 0;
  SPositionDorn2 c = Candidate({80, 80, 240, 250}, 90);
  int32_t scores[kLandmarkCount] = {-5, -5, -5, -5, -5, -5, -5, -5};
  aligner.AlignFace(c, image.data(), 320, 320, scores);
  for (const int32_t s : scores) EXPECT_GE(s, 0);
  EXPECT_EQ(c.eyeA.x, c.landmarks[1].x);
  EXPECT_EQ(c.eyeB.y, c.landmarks[0].y);
}

// The result of one template run, with copies of the two maps because the aligner that owns them
// ends with RunTemplates.
struct Alignment {
  SPositionDorn2 candidate;
  int32_t scores[kLandmarkCount];
  std::vector<int32_t> response;
  std::vector<int16_t> prior;
};

Alignment RunTemplates(const std::vector<PatchNet>& nets, int32_t level, const std::vector<uint8_t>& image,
                       int32_t yaw90) {
  CDornAligner aligner({}, &nets);
  aligner.cpuPath = level;
  Alignment a;
  a.candidate = Candidate({80, 80, 240, 250}, yaw90);
  // PlaceModel has to come first: it supplies the landmarks and the pose class that AlignLandmarks
  // starts from.
  aligner.PlaceModel(a.candidate);
  aligner.AlignLandmarks(a.candidate, image.data(), 320, 320, a.scores);
  a.response.assign(aligner.responseMap.begin(), aligner.responseMap.end());
  a.prior.assign(aligner.priorMap.begin(), aligner.priorMap.end());
  return a;
}

TEST(DornAlignerTest, TemplateStageIsTheSameAtEveryKernelLevel) {
  const std::vector<uint8_t> image = FaceImage(320, 320, 2);
  for (const uint32_t seed : {1u, 2u, 3u}) {
    const auto nets = PlantedNets(seed);
    for (const int32_t yaw90 : {90, 120, 170}) {
      const Alignment reference = RunTemplates(*nets, 0, image, yaw90);
      // These two checks keep the comparison from passing on empty results: some landmark must
      // score and the prior must reach 2047.
      EXPECT_TRUE(std::any_of(std::begin(reference.scores), std::end(reference.scores), [](int32_t s) { return s > 0; }));
      EXPECT_TRUE(std::any_of(reference.prior.begin(), reference.prior.end(), [](int16_t v) { return v == 2047; }));
      for (const int32_t level : {2, 4}) {
        const Alignment a = RunTemplates(*nets, level, image, yaw90);
        for (int32_t i = 0; i < kLandmarkCount; ++i) {
          EXPECT_EQ(a.scores[i], reference.scores[i]) << seed << " yaw " << yaw90 << " level " << level;
          EXPECT_EQ(a.candidate.landmarks[i].x, reference.candidate.landmarks[i].x);
          EXPECT_EQ(a.candidate.landmarks[i].y, reference.candidate.landmarks[i].y);
        }
        // The maps are compared value by value, so a rounding difference in one kernel shows even
        // when the final landmarks agree.
        EXPECT_EQ(a.response, reference.response);
        EXPECT_EQ(a.prior, reference.prior);
      }
    }
  }
}

// Aligns a turned face and its mirror image separately and expects mirrored landmarks with equal
// scores. Yaw 20 is paired with 160 and class 0 with 4; yaw 50 with 130 and class 1 with 3.
TEST(DornAlignerTest, TurnedClassesAlignAsTheMirrorImage) {
  const std::vector<uint8_t> image = FaceImage(320, 320, 3);
  std::vector<uint8_t> mirror(image.size());
  for (int32_t y = 0; y < 320; ++y)
    std::reverse_copy(image.begin() + y * 320, image.begin() + (y + 1) * 320, mirror.begin() + y * 320);
  const auto nets = PlantedNets(7);
  for (const int32_t yaw90 : {20, 50}) {
    CDornAligner aligner({}, nets.get());
    SPositionDorn2 c = Candidate({80, 80, 240, 250}, yaw90);
    aligner.PlaceModel(c);
    const int32_t turnedClass = aligner.poseClass;
    SPositionDorn2 m = Candidate({}, 180 - yaw90);
    // An unseen landmark takes part too: landmark 1 of class 0 at (0, 0) becomes landmark 0 at
    // (320, 0), and the check below turns it back into 0 as long as neither run moves it.
    for (int32_t i = 0; i < kLandmarkCount; ++i) m.landmarks[kMirror[i]] = {320 - c.landmarks[i].x, c.landmarks[i].y};
    int32_t scores[kLandmarkCount], mirrorScores[kLandmarkCount];
    aligner.AlignLandmarks(c, image.data(), 320, 320, scores);
    // AlignLandmarks must leave the pose class as PlaceModel set it.
    EXPECT_EQ(aligner.poseClass, turnedClass);

    CDornAligner direct({}, nets.get());
    // PlaceModel is not called for the mirrored run, as it would replace the mirrored landmarks,
    // so the class is set by hand and the rectangle can stay empty.
    direct.poseClass = 4 - turnedClass;
    direct.AlignLandmarks(m, mirror.data(), 320, 320, mirrorScores);
    for (int32_t i = 0; i < kLandmarkCount; ++i) {
      EXPECT_EQ(c.landmarks[i].x, 320 - m.landmarks[kMirror[i]].x) << yaw90 << " landmark " << i;
      EXPECT_EQ(c.landmarks[i].y, m.landmarks[kMirror[i]].y) << yaw90 << " landmark " << i;
      EXPECT_EQ(scores[i], mirrorScores[kMirror[i]]) << yaw90 << " landmark " << i;
    }
    EXPECT_TRUE(std::any_of(std::begin(scores), std::end(scores), [](int32_t s) { return s > 0; }));
  }
}

TEST(DornAlignerTest, EqualScoresMoveToTheFirstWindowPosition) {
  // Networks of one constant output: every position of an 18 x 18 window
  // scores the same, so each landmark moves to the first position of the
  // window shrunk by one, 8 patch pixels up and left.
  auto nets = std::make_unique<std::vector<PatchNet>>(kLandmarkNetworks);
  for (PatchNet& net : *nets) {
    std::fill(std::begin(net.words), std::end(net.words), int16_t{0});
    // All weights are zero, so the output depends on this threshold alone: (0 + 1024 * 800) >> 13
    // = 100.
    net.words[PatchNet::kThreshold3] = -800;  // output BipolarSigmoid(100)
  }
  const std::vector<uint8_t> image = FaceImage(320, 320, 6);
  CDornAligner aligner({}, nets.get());
  aligner.usePrior = 0;
  aligner.useShapeModel = 0;
  // One iteration keeps the expected move to a single step of 8 patch pixels; a second would start
  // from the moved landmarks.
  aligner.iterations = 1;
  SPositionDorn2 c = Candidate({80, 80, 240, 250}, 90);
  aligner.PlaceModel(c);
  const SPositionDorn2 placed = c;
  int32_t scores[kLandmarkCount];
  aligner.AlignLandmarks(c, image.data(), 320, 320, scores);
  const float a = aligner.patchTransform[0], b = aligner.patchTransform[1];
  const float tx = aligner.patchTransform[2], ty = aligner.patchTransform[3];
  for (int32_t i = 0; i < kLandmarkCount; ++i) {
    // A score is the network output moved from its signed range to a non-negative one and halved.
    EXPECT_EQ(scores[i], (BipolarSigmoid(100) + 1024) >> 1) << i;
    const float x = static_cast<float>(placed.landmarks[i].x), y = static_cast<float>(placed.landmarks[i].y);
    // Follows the landmark into the patch, rounds it to a patch pixel and takes off 8. The checks
    // below undo the rotation and scale by the transposed matrix divided by n = a * a + b * b, and
    // the tolerance of 1 covers rounding to whole image pixels.
    const float px = static_cast<float>(static_cast<int32_t>(a * x - b * y + tx + 0.5f) - 8);
    const float py = static_cast<float>(static_cast<int32_t>(b * x + a * y + ty + 0.5f) - 8);
    const float n = a * a + b * b;
    EXPECT_NEAR(c.landmarks[i].x, ((px - tx) * a + (py - ty) * b) / n, 1.0) << i;
    EXPECT_NEAR(c.landmarks[i].y, ((tx - px) * b + (py - ty) * a) / n, 1.0) << i;
    EXPECT_LT(c.landmarks[i].x, placed.landmarks[i].x) << i;  // class 2 patch is upright
    EXPECT_LT(c.landmarks[i].y, placed.landmarks[i].y) << i;
  }
}

TEST(DornAlignerTest, ShapeCoefficientStaysInItsRange) {
  for (const int32_t cls : {2, 3, 4}) {
    const ShapeModel& model = ShapeModelOfClass(cls);
    const int32_t n = 2 * model.count;
    struct Case {
      float b;
      // The four cases are the mean shape, the middle of the range, and one coefficient far beyond
      // each end, which must come back as exactly that end.
      float expected;
    } cases[] = {{0.0f, 0.0f}, {model.modeMin + 0.5f * model.modeSpan, model.modeMin + 0.5f * model.modeSpan},
                 {5.0f, model.modeMin + model.modeSpan}, {-5.0f, model.modeMin}};
    for (const Case& c : cases) {
      // The shape of coefficient b, scaled by 200, turned by 0.1 rad and moved.
      std::vector<float> points(static_cast<size_t>(n));
      for (int32_t i = 0; i < model.count; ++i) {
        // Model arrays hold all x values first and then all y values, hence the offset of
        // model.count.
        const float x = model.mean[i] + c.b * model.mode[i], y = model.mean[model.count + i] + c.b * model.mode[model.count + i];
        points[i] = 200 * (std::cos(0.1f) * x - std::sin(0.1f) * y) + 300;
        points[model.count + i] = 200 * (std::sin(0.1f) * x + std::cos(0.1f) * y) + 250;
      }
      // The fit has to find b whatever the scale, turn and shift of the points.
      const float b = FitShape(model, points.data());
      EXPECT_GE(b, model.modeMin) << cls;
      EXPECT_LE(b, model.modeMin + model.modeSpan) << cls;
      // Coefficients of ordinary size are recovered through floating-point sines and a fit, so
      // they get a tolerance; 5 and -5 are clamped and compared tightly.
      if (c.b > model.modeMin - 1 && c.b < model.modeMin + model.modeSpan + 1 && std::fabs(c.b) < 1) {
        EXPECT_NEAR(b, c.expected, 0.02) << cls << " b " << c.b;
      } else {
        EXPECT_FLOAT_EQ(b, c.expected) << cls << " b " << c.b;
      }
    }
    // Points without spread stay as they are.
    std::vector<float> same(static_cast<size_t>(n), 7.0f);
    // Identical points have no size to scale by, so the fit must return 0 and leave them alone.
    EXPECT_EQ(FitShape(model, same.data()), 0.0f);
    EXPECT_EQ(same[0], 7.0f);
  }
}

TEST(DornAlignerTest, GaborKernelRespondsToDarkHorizontalBars) {
  const auto& k = GaborKernel();
  // Row and column are counted from the centre of the 13 x 13 kernel, so (0, 0) reads element 6 *
  // kKernelStride + 6.
  const auto at = [&](int32_t r, int32_t c) { return k[static_cast<size_t>((r + 6) * kKernelStride + c + 6)]; };
  EXPECT_EQ(at(0, 0), -1023);
  // Negative weights on the three middle rows and positive ones on the three rows at either side
  // give a high sum where a dark bar lies between brighter rows.
  for (const int32_t r : {-1, 0, 1}) EXPECT_LT(at(r, 0), 0) << r;
  for (const int32_t r : {2, 3, 4, -2, -3, -4}) EXPECT_GT(at(r, 0), 0) << r;
  for (const int32_t r : {5, 6, -5, -6}) EXPECT_LT(at(r, 0), 0) << r;
  for (int32_t c = -6; c <= 6; ++c) EXPECT_EQ(at(0, c) < 0, true) << c;  // constant sign along a row
  // The columns that pad each row to the stride must be zero, so they add nothing if read.
  for (int32_t r = 0; r < kKernelSide; ++r)
    for (int32_t j = kKernelSide; j < kKernelStride; ++j) EXPECT_EQ(k[static_cast<size_t>(r * kKernelStride + j)], 0);
}

TEST(DornAlignerTest, DiagnosticHoldsResponsesAndPrior) {
  const std::vector<uint8_t> image = FaceImage(320, 320, 5);
  const auto nets = PlantedNets(9);
  CDornAligner aligner({}, nets.get());
  SPositionDorn2 c = Candidate({80, 80, 240, 250}, 90);
  aligner.PlaceModel(c);
  int32_t scores[kLandmarkCount];
  aligner.AlignLandmarks(c, image.data(), 320, 320, scores);
  uint8_t* pixels = nullptr;
  int32_t w = 0, h = 0;
  aligner.GetAlignDiagnostic(pixels, w, h);
  // The caller owns the returned array. It is wrapped before the ASSERT lines because a failed
  // ASSERT leaves the function at once and would leak it.
  std::unique_ptr<uint8_t[]> owned(pixels);
  ASSERT_EQ(w, 192);
  ASSERT_EQ(h, 96);
  for (int32_t y = 0; y < 96; y += 5)
    for (int32_t x = 0; x < 96; x += 5) {
      // The picture sets two 96 x 96 maps side by side: responses divided by 4 on the left, and
      // the prior divided by 8 from column 96 on, where its peak of 2047 becomes 255.
      EXPECT_EQ(pixels[y * w + x], static_cast<uint8_t>(aligner.responseMap[static_cast<size_t>(y * 96 + x)] / 4));
      EXPECT_EQ(pixels[y * w + 96 + x], aligner.priorMap[static_cast<size_t>(y * 96 + x)] / 8);
    }
}

}  // namespace
}  // namespace Calder

namespace Calder {
namespace {

// Random rectangles inside, across, outside the image and degenerate, with
// random eyes and yaws, on images down to 1 x 1: every path must stay inside
// its buffers (run under the sanitizer build).
TEST(DornAlignerTest, BoundedFuzzOfEyesAndAlignment) {
  std::mt19937 rng(2093);
  const auto nets = PlantedNets(11);
  const auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  // The cases repeat with periods 5, 3 and 2, so 30 rounds pair every kind of rectangle with every
  // kernel level and both flag settings; 120 rounds do so four times.
  for (int round = 0; round < 120; ++round) {
    // Every tenth round forces a 1 x 1 image; those rounds all fall in case 0 below.
    const int32_t w = round % 10 == 0 ? 1 : pick(1, 260), h = round % 10 == 0 ? 1 : pick(1, 260);
    std::vector<uint8_t> image(static_cast<size_t>(w) * h);
    for (uint8_t& p : image) p = static_cast<uint8_t>(pick(0, 255));
    FinderRect r;
    switch (round % 5) {
      case 0: r = {pick(0, w), pick(0, h), pick(0, w), pick(0, h)}; break;                 // inside (maybe swapped)
      case 1: r = {pick(-200, w), pick(-200, h), pick(0, w + 300), pick(0, h + 300)}; break;  // across
      case 2: r = {w + pick(1, 500), h + pick(1, 500), w + pick(501, 900), h + pick(501, 900)}; break;  // outside
      case 3: r = {pick(-5, w), pick(-5, h), 0, 0}; r.right = r.left; r.bottom = r.top + pick(0, 3); break;  // degenerate
      // Halving the limits keeps the width in range: at the extremes, 1073741823 + 1073741824 is
      // exactly INT32_MAX.
      default: r = {pick(INT32_MIN / 2, 0), pick(INT32_MIN / 2, 0), pick(0, INT32_MAX / 2), pick(0, INT32_MAX / 2)}; break;
    }
    SPositionDorn2 c;
    c.rect = r;
    // Yaws a little outside 0 to 180 are included on purpose to test the choice of the pose class.
    c.yaw90 = pick(-20, 200);
    c.eyeA = {pick(-300, w + 300), pick(-300, h + 300)};
    c.eyeB = {pick(-300, w + 300), pick(-300, h + 300)};
    // FindEyes works on a copy, so that AlignFace below starts from the unchanged candidate.
    SPositionDorn2 e = c;
    CDornAligner aligner([](const SPositionDorn2& p, const uint8_t* img, int32_t iw, int32_t ih) {
      // The inner function decides from the first byte of its window alone, so on random pixels
      // either answer can occur.
      return CheckFace(p, img, iw, ih, false, [](const uint8_t* win, int32_t) { return win[0] > 128 ? 1 : 0; });
    }, nets.get());
    aligner.cpuPath = std::array<int32_t, 3>{0, 2, 4}[static_cast<size_t>(round % 3)];
    aligner.irisCheck = static_cast<uint8_t>(round % 2);
    int32_t darkness = 0;
    aligner.FindEyes(image.data(), w, h, e, darkness);
    uint8_t* diagnostic = nullptr;
    int32_t dw = 0, dh = 0;
    aligner.GetEyeDiagnostic(diagnostic, dw, dh);
    delete[] diagnostic;
    // Starting at zero lets the check for non-negative scores hold in the odd rounds too, where
    // only the eye finder runs and leaves the array alone.
    int32_t scores[kLandmarkCount] = {};
    aligner.eyeFinderOnly = round % 2;
    aligner.iterations = 1;
    aligner.AlignFace(c, image.data(), w, h, scores);
    aligner.GetAlignDiagnostic(diagnostic, dw, dh);
    delete[] diagnostic;
    for (const int32_t s : scores) ASSERT_GE(s, 0) << round;
    EXPECT_GE(c.rect.left, 0);
    EXPECT_LE(c.rect.right, w);
  }
}

}  // namespace
}  // namespace Calder
