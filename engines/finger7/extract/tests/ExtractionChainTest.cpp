// The extraction chain from the analysed image to stage 13, every stage run
// lazily by the last one, on synthetic and real prints.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <numbers>
#include <vector>

#include "RealPrints.h"
#include "StageTestSupport.h"
#include "wizard77/Angles.h"
#include "wizard77/CurvaturePlanes.h"
#include "wizard77/IntegralCandidates.h"
#include "wizard77/IntegralDetection.h"
#include "wizard77/OrientationCurvature.h"
#include "wizard77/OrientationField.h"
#include "wizard77/OrientationPyramid.h"
#include "wizard77/PatternClass.h"

namespace {

using namespace wizard77;

// An analysed kind-F extractor of the image fill(x, y).
std::unique_ptr<Codex> AnalysedCodex(int width, int height, const std::function<double(int, int)>& fill) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(std::lround(fill(x, y)));
  stagetest::GreyImage image{"synthetic", width, height, std::move(pixels)};
  ExtractionSettings settings = stagetest::SettingsOf(image);
  auto codex = std::make_unique<Codex>();
  EXPECT_EQ(AnalyseImage(settings, *codex), 0);
  return codex;
}

// Ridges along `degrees` (from +x toward +y, y down) with a period in pixels.
std::function<double(int, int)> Grating(int degrees, double period) {
  const double a = degrees * std::numbers::pi / 180.0;
  return [=](int x, int y) {
    return 127.0 + 90.0 * std::cos(2.0 * std::numbers::pi * (-x * std::sin(a) + y * std::cos(a)) / period);
  };
}

std::function<double(int, int)> Rings(double cx, double cy, double period) {
  return [=](int x, int y) { return 127.0 + 90.0 * std::cos(2.0 * std::numbers::pi * std::hypot(x - cx, y - cy) / period); };
}

int Selected(const Codex& codex) {
  int n = 0;
  for (const auto& r : codex.integrals) n += r.b[kKindByte] != kIntegralReference;
  return n;
}

// Largest axial error of a plane against `angle` on the pixels at least
// `margin` from the border of the level.
int WorstError(const Codex& codex, std::int32_t level, std::int32_t key, int angle, int margin) {
  const std::uint8_t* plane = codex.FindWorkBuffer(level, key);
  if (plane == nullptr) return 999;
  const int w = codex.LevelWidth(level), h = codex.LevelHeight(level);
  int worst = 0;
  for (int y = margin; y < h - margin; ++y)
    for (int x = margin; x < w - margin; ++x) worst = std::max(worst, AxialAngleDistance(plane[y * w + x], angle));
  return worst;
}

// Every angle 0..175 in 5-degree steps and every period 6..14 px once per
// angle pair: plane 35 (level 3) and plane 36 (level 1) hold the ridge angle
// away from the border, and no integral is selected.
TEST(Finger7ExtractionChain, GratingsGiveTheirRidgeAngleInPlanes35And36) {
  constexpr int kSide = 128;
  int worst35 = 0, worst36 = 0;
  for (int angle = 0; angle < 180; angle += 5) {
    const double period = 6 + (angle / 5) % 9;
    auto codex = AnalysedCodex(kSide, kSide, Grating(angle, period));
    MeasureOrientationCurvature(*codex);
    ASSERT_EQ(codex->Stage(), kStageOrientationCurvature);
    const int e35 = WorstError(*codex, 3, kPlaneFinalOrientation, angle, 2);
    const int e36 = WorstError(*codex, 1, kPlaneSmoothOrientation, angle, 8);
    EXPECT_LE(e35, 6) << "angle " << angle << " period " << period;
    EXPECT_LE(e36, 6) << "angle " << angle << " period " << period;
    EXPECT_EQ(Selected(*codex), 0) << "angle " << angle << " period " << period;
    worst35 = std::max(worst35, e35);
    worst36 = std::max(worst36, e36);
  }
  std::cout << "largest error: plane 35 " << worst35 << ", plane 36 (level 1) " << worst36 << " degrees\n";
}

TEST(Finger7ExtractionChain, ConcentricRingsGiveOneWhorlAtTheirCentre) {
  const double cx = 100, cy = 96;
  auto codex = AnalysedCodex(200, 200, Rings(cx, cy, 9.0));
  DetectIntegrals(*codex);
  // The planes of stages 3..8 that later stages do not read are gone.
  for (int level = 1; level <= 3; ++level)
    for (int key : {kPlaneIntegralType, kPlaneFieldStrength, kPlaneFieldOrientation, kPlaneIntegralNumber, 240})
      EXPECT_EQ(codex->FindWorkBuffer(level, key), nullptr) << level << " " << key;
  MeasureOrientationCurvature(*codex);
  int whorls = 0;
  for (const auto& r : codex->integrals) {
    if (r.b[kKindByte] == kIntegralReference) continue;
    const double distance = std::hypot(r.x - cx, r.y - cy);
    std::cout << "integral kind " << int(r.b[kKindByte]) << " at " << r.x << "," << r.y << ", " << distance
              << " px from the centre\n";
    if (r.b[kKindByte] == kIntegralWhorl) {
      EXPECT_LE(distance, 8.0);
      ++whorls;
    }
  }
  EXPECT_EQ(whorls, 1);
}

// Stage 7 leaves its reference magnitude for stage 12's normaliser.
TEST(Finger7ExtractionChain, StageSevenLeavesItsMagnitudeReference) {
  auto stage6 = AnalysedCodex(96, 96, Grating(30, 9.0));
  MarkIntegralCandidates(*stage6);
  const std::int32_t m0 = MeasureGradients(*stage6);
  auto stage7 = AnalysedCodex(96, 96, Grating(30, 9.0));
  stage7->magnitudeReference = 0;
  EstimateOrientationField(*stage7);
  EXPECT_GT(m0, 1);
  EXPECT_EQ(stage7->magnitudeReference, m0);
}

// Runs the chain to stage 13 on an image of the sample data; the integrals
// are printed.
void RunRealPrint(Codex& codex, const stagetest::GreyImage& image) {
  ExtractionSettings settings = stagetest::SettingsOf(image);
  ASSERT_EQ(AnalyseImage(settings, codex), 0) << image.name;
  MeasureOrientationCurvature(codex);
  EXPECT_EQ(codex.Stage(), kStageOrientationCurvature) << image.name;
  for (std::int32_t level = 1; level <= 3; ++level) EXPECT_NE(codex.FindWorkBuffer(level, kPlaneCurvature), nullptr);
  std::cout << image.name << ": class byte " << int(ClassByte(codex.classWord));
  for (const auto& r : codex.integrals) std::cout << ", kind " << int(r.b[kKindByte]) << " at " << r.x << "," << r.y;
  std::cout << "\n";
}

double NearestOfKind(const Codex& codex, std::uint8_t kind, double x, double y) {
  double best = 1e9;
  for (const auto& r : codex.integrals)
    if (r.b[kKindByte] == kind) best = std::min(best, std::hypot(r.x - x, r.y - y));
  return best;
}

// The examiner's records put the core at (328, 319) and the delta at
// (432, 445) and class the print a left slant loop ("LS").
TEST(Finger7ExtractionChain, TheRolledExemplarHoldsTheExaminersCoreAndDelta) {
  const std::filesystem::path file =
      stagetest::SampleDataFolder("nist_an2k_samples/latent_pair_extracted/exemplar_rolled_L_middle_800x768.pgm");
  SKIP_WITHOUT_SAMPLE_DATA(file);
  const stagetest::GreyImage image = stagetest::ReadPgm(file);
  Codex codex;
  RunRealPrint(codex, image);
  const double core = NearestOfKind(codex, kIntegralCore, 328, 319);
  const double delta = NearestOfKind(codex, kIntegralDelta, 432, 445);
  const int classByte = ClassByte(codex.classWord);
  std::cout << "core " << core << " px, delta " << delta << " px from the examiner's; class byte " << classByte
            << " (examiner: LS)\n";
  EXPECT_LE(core, 16.0);
  EXPECT_LE(delta, 16.0);
  EXPECT_TRUE(classByte == 4 || classByte == 16) << classByte;
}

// Prints 1..4 hold cores and deltas; print 5 is a plain arch without any.
TEST(Finger7ExtractionChain, SyntheticPrintsRunThroughStageThirteen) {
  SKIP_WITHOUT_SAMPLE_DATA(stagetest::SampleDataFolder("nfiq2_sfinge"));
  const std::vector<stagetest::GreyImage> images = stagetest::SampleImages("nfiq2_sfinge");
  ASSERT_FALSE(images.empty());
  Codex codex;
  for (const auto& image : images) {
    RunRealPrint(codex, image);
    if (image.name == "SFinGe_Test05.pgm")
      EXPECT_EQ(Selected(codex), 0);
    else
      EXPECT_GT(Selected(codex), 0) << image.name;
  }
}

}  // namespace
