// The verdict on a fit: the internal face finder's check of the standard
// frame, over the planted tables (which take the drawn pattern and refuse
// noise) and constant tables that accept or refuse every window.
#include <gtest/gtest.h>

#include <memory>

#include "Calder/Face3D.h"
#include "PlantedScene.h"
#include "TableSetFixtures.h"
#include "face/fitting/FitFaceCheck.h"

namespace Calder {
namespace {

constexpr int16_t kAccept = -8000;  // every window network says yes
constexpr int16_t kReject = 2000;

StandardFrame TypeZeroFrame() {
  StandardFrame frame;
  frame.landmarks = {{{19, 58}, {60, 58}, {39, 78}, {30, 95}, {50, 95}, {39, 100}, {10, 60}, {70, 60}}};
  frame.eyeDistance = 41;
  return frame;
}

struct CheckFinder {
  fixtures::OwnedTables tables;
  std::unique_ptr<CDornFinderInt> finder;
  explicit CheckFinder(fixtures::OwnedTables t) : tables(std::move(t)) {
    finder = NewCheckFinder(tables.Set());
  }
};

// Image 0 of a type-0 fit: grey noise, with the planted pattern drawn over
// the standard eye points when asked.
std::vector<uint8_t> StandardImage(bool pattern) {
  auto image = fixtures::NoiseImage(80, 126, 3, 60, 70);
  if (pattern) fixtures::DrawPattern(image, 80, 126, 40, 77, 80, 0);
  return image;
}

TEST(FitFaceCheckTest, FinderVerdictOnTheStandardFrame) {
  const StandardFrame frame = TypeZeroFrame();
  const auto face = StandardImage(true), noise = StandardImage(false);
  CheckFinder planted(planted::PlantedTables()), yes(fixtures::ConstantTables(kAccept)),
      no(fixtures::ConstantTables(kReject));
  struct Case {
    const char* what;
    CDornFinderInt* finder;
    const std::vector<uint8_t>* image;
    int32_t result;
    int32_t score;    // S
    int32_t quality;  // class of the judged fit
  };
  const Case cases[] = {
      {"planted tables, drawn face", planted.finder.get(), &face, 2, 8000, 0},
      {"planted tables, drawn face, good score", planted.finder.get(), &face, 2, 6000, 3},
      {"planted tables, noise", planted.finder.get(), &noise, 0, 8000, 1},
      {"accepting tables", yes.finder.get(), &noise, 1, 8000, 2},
      {"refusing tables", no.finder.get(), &face, 0, 9500, 0},
      {"no finder", nullptr, &face, 0, 8000, 1},
  };
  for (const Case& c : cases) {
    const FaceCheck check = CheckStandardFrame(c.finder, c.image->data(), 80, 126, frame);
    EXPECT_EQ(check.result, c.result) << c.what;
    if (check.result > 0) {
      // Landmarks the aligner places on this drawing are far from the
      // standard ones, and none scores.
      EXPECT_EQ(check.deviation, 1248) << c.what;
      EXPECT_EQ(check.landmarkScore, 0) << c.what;
    }
    Face3D judged;
    FittingResult& r = *judged.getVoltraFittingResult();
    r.fittingResults[4] = c.score;
    JudgeFit(r, check);
    EXPECT_EQ(r.fittingResults[1], c.result) << c.what;
    EXPECT_EQ(judged.GetFittingQuality(), c.quality) << c.what;
  }
  // Eye points the finder cannot take (the first eye left of the second).
  StandardFrame swapped = frame;
  std::swap(swapped.landmarks[0], swapped.landmarks[1]);
  EXPECT_EQ(CheckStandardFrame(yes.finder.get(), noise.data(), 80, 126, swapped).result, 0);
}

// The fitter's finder keeps yaw estimation off (the flag the pose-tolerant
// finder mode clears), so the check of a fit, whose record has no yaw, takes
// the eye form; it runs plain kernels.
TEST(FitFaceCheckTest, FitterFinderHasYawEstimationOff) {
  const CheckFinder planted(planted::PlantedTables());
  EXPECT_EQ(planted.finder->yawDisabled, 1);
  EXPECT_EQ(planted.finder->VectorLevel(), 0);
}

TEST(FitFaceCheckTest, JudgeFitWritesTheVerdictAndQualityClass) {
  struct Case {
    int32_t score;
    FaceCheck check;
    int32_t code, quality;
  };
  const Case cases[] = {
      {6399, {0, 0, 0}, 2, 3},          {7899, {1, 101, 700}, 2, 3},     {7899, {1, 101, 699}, 1, 2},
      {8000, {0, 500, 900}, -1, 1},     {9500, {0, 0, 0}, -2, 0},        {9500, {3, 20, 800}, 0, 0},
      {12000, {1, 10, 900}, -2, 0},     {10000, {1, 101, 10}, 1, 2},     {10000, {1, 102, 10}, -1, 1},
  };
  for (const Case& c : cases) {
    Face3D face;
    FittingResult& r = *face.getVoltraFittingResult();
    r.fittingResults[4] = c.score;
    JudgeFit(r, c.check);
    EXPECT_EQ(r.fittingResults[0], c.code) << c.score << " F " << c.check.result;
    EXPECT_EQ(r.fittingResults[1], c.check.result);
    EXPECT_EQ(r.fittingResults[2], c.check.result ? c.check.deviation : 0) << "D only with F > 0";
    EXPECT_EQ(r.fittingResults[3], c.check.result ? c.check.landmarkScore : 0) << "M only with F > 0";
    EXPECT_EQ(face.GetFittingQuality(), c.quality) << c.score;
  }
}

}  // namespace
}  // namespace Calder
