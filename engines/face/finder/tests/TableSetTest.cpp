// The finder over its real detector on a synthetic complete table set,
// written to a temporary folder before the process loads its tables. Builds
// without the internal face finder refuse every finder (code 5).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include <unistd.h>

#include "Calder/FaceFinder.h"
#include "SyntheticTables.h"

namespace Calder {
namespace {

namespace fs = std::filesystem;

// Checks rules that must hold for any table contents, such as score steps, return codes and count
// limits, since synthetic tables say nothing about accuracy. The suite setup writes the set and
// points the environment at it before the first finder is made, and each test then gets a new
// finder. In a build without the detector, SetUp checks the refusal and skips, so no test body
// meets the null finder.
class TableSetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test processes that run at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("finder-tables-" + std::to_string(getpid()));
    fs::create_directories(dir);
    synthetic::WriteSet(dir.string(), synthetic::CompleteSet(95));
    // The last argument replaces a value already in the environment, so an installed table set
    // cannot take the place of the synthetic one.
    setenv("CLDVOLTRA_TABLES", dir.c_str(), 1);
  }

  void SetUp() override {
    finder_.reset(FaceFinder::New(code_));
#ifdef FACE_DETECTOR_BUILT
    ASSERT_EQ(code_, 0);
    ASSERT_NE(finder_, nullptr);
#else
    EXPECT_EQ(code_, 5);
    EXPECT_EQ(finder_, nullptr);
    GTEST_SKIP() << "no detector in this build: every finder is refused with code 5";
#endif
  }

  CldVoltraCode code_ = -1;
  std::unique_ptr<FaceFinder> finder_;
};

// The standard fixes the output of mt19937, so a seed gives the same bytes on every platform.
std::vector<uint8_t> Noise(size_t bytes, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> v(bytes);
  for (uint8_t& b : v) b = static_cast<uint8_t>(random());
  return v;
}

TEST_F(TableSetTest, UniformWindowScoresZeroAndChecksComeInStepsOf128) {
  std::vector<uint8_t> window(576, 128);
  EXPECT_EQ(finder_->WindowTestCAN(window.data()), 0);
  std::vector<uint8_t> pixels = Noise(160 * 120, 3);
  std::mt19937 random(4);
  for (int i = 0; i < 20; ++i) {
    const int x = int(random() % 140), y = int(random() % 100);
    // Boxes may run past the 160 x 120 image: x of at most 139 plus a width of at most 89 puts the
    // right edge as far as 228.
    CldVoltraRectangle box{x, y, x + 10 + int(random() % 80), y + 10 + int(random() % 80)};
    const int s = finder_->CheckProposedFace(pixels.data(), 160, 120, &box);
    EXPECT_EQ(s % 128, 0);
    EXPECT_GE(s, 0);
    EXPECT_LE(s, 1024);
  }
}

TEST_F(TableSetTest, ColourImageGivesTheFacesOfItsGreyCopy) {
  std::vector<uint8_t> colour = Noise(96 * 80 * 3, 5);
  VoltraImage colourImage;
  colourImage.SetImageBuffer(colour.data(), 96, 80, 3);
  std::vector<uint8_t> grey(96 * 80);
  colourImage.GetGrayscaleImage(grey.data());
  VoltraImage greyImage;
  greyImage.SetImageBuffer(grey.data(), 96, 80, 1);
  // Matches the size of both result arrays, which FindFaces cannot see.
  finder_->SetSetting(CldFaceFinderSetting::voltraMaxFacesToFind, 5);
  std::vector<Face2D> a(5), b(5);
  int na = -1, nb = -1;
  ASSERT_EQ(finder_->FindFaces(colourImage, na, a.data(), nullptr), 0);
  ASSERT_EQ(finder_->FindFaces(greyImage, nb, b.data(), nullptr), 0);
  ASSERT_EQ(na, nb);
  for (int i = 0; i < na; ++i) {
    EXPECT_EQ(a[size_t(i)].GetRectangle().left, b[size_t(i)].GetRectangle().left);
    EXPECT_EQ(a[size_t(i)].GetscoreSum(), b[size_t(i)].GetscoreSum());
  }
}

TEST_F(TableSetTest, EveryModeAndRollSearchAnswersWithCodesOnly) {
  std::vector<uint8_t> pixels = Noise(64 * 48, 6);
  std::vector<uint8_t> mask(64 * 48, 1);
  VoltraImage image;
  image.SetImageBuffer(pixels.data(), 64, 48, 1);
  for (int mode = 0; mode <= 6; ++mode) {
    ASSERT_EQ(finder_->SetMode(CldFaceFinderMode::Enum(mode)), 0);
    // Repeated for each mode, because SetMode brings in that mode's preset.
    finder_->SetSetting(CldFaceFinderSetting::voltraAllowFaceFindingAtRoll, 1);
    finder_->SetSetting(CldFaceFinderSetting::voltraKeepDiagnostics, 1);
    Face2D faces[1];
    int count = -1;
    ASSERT_EQ(finder_->FindFaces(image, count, faces, mode % 2 == 0 ? mask.data() : nullptr), 0) << mode;
    EXPECT_GE(count, 0);
    EXPECT_LE(count, 1);
    if (mode == 6) {
      EXPECT_EQ(finder_->GetMode(), CldFaceFinderMode::Challenge);
    }
    CldVoltraGrayImage out;
    // Id 4 names a list of face positions, not an image, so it is refused here and accepted by the
    // position query below.
    EXPECT_EQ(finder_->GetImageDiagnostic(CldFaceFinderDiagnostic::Enum(4), out), 3);
    for (const int id : {0, 1, 2}) {
      EXPECT_EQ(finder_->GetImageDiagnostic(CldFaceFinderDiagnostic::Enum(id), out), 0);
    }
    int n = 0;
    Face2D* list = nullptr;
    for (const int id : {3, 4, 5, 6}) {
      EXPECT_EQ(finder_->GetFacePositionsDiagnostic(CldFaceFinderDiagnostic::Enum(id), n, list), 0);
    }
  }
  Face2D face;
  face.SetRectangle({10, 8, 50, 44});
  face.SetNumLandmarks(2);
  face.SetLandmark(CldVoltraLandmark::LeftEye, {22, 20});
  face.SetLandmark(CldVoltraLandmark::RightEye, {38, 20});
  finder_->CheckProposedFace2(image, face, true);
  // The face goes in with two landmarks and must come back with eight.
  EXPECT_EQ(face.GetNumLandmarks(), 8);
}

TEST_F(TableSetTest, RandomHeadersMasksModesAndSettingsGiveCodesOnly) {
  std::mt19937 random(951);
  // The standard leaves the algorithm of uniform_int_distribution open, so the draws can differ
  // between libraries despite the fixed seed. The checks below therefore hold for any draw.
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  std::vector<uint8_t> pixels = Noise(72 * 72 * 4, 7);
  std::vector<uint8_t> mask = Noise(72 * 72, 8);
  for (int round = 0; round < 40; ++round) {
    // The range reaches one past each end of the modes 0..6, and the code returned is ignored.
    if (pick(0, 2) == 0) finder_->SetMode(CldFaceFinderMode::Enum(pick(-1, 7)));
    for (int k = pick(0, 4); k > 0; --k) finder_->SetSetting(CldFaceFinderSetting::Enum(pick(-1, 34)), pick(-100, 1100));
    // Comes after the random settings, which can put up to 1100 into the maximum; faces below has
    // room for three.
    finder_->SetSetting(CldFaceFinderSetting::voltraMaxFacesToFind, pick(1, 3));
    const int width = pick(-2, 72), height = pick(-2, 72), bpp = pick(-1, 5);
    // Tells whether the drawn header fits the pixel buffer of 72 * 72 * 4 = 20736 bytes, computed
    // in 64 bits with negative sizes taken as 0. A 72 x 72 header at 5 bytes needs 25920, so it
    // gets a null buffer; 60 x 60 at 5 needs 18000 and may be searched.
    const bool inside = int64_t{std::max(width, 0)} * std::max(height, 0) * std::max(bpp, 1) <= int64_t(pixels.size());
    VoltraImage image;
    image.SetImageBuffer(inside && pick(0, 7) != 0 ? pixels.data() : nullptr, width, height, bpp);
    std::vector<Face2D> faces(3);
    int count = -1;
    const CldVoltraCode code = finder_->FindFaces(image, count, faces.data(), inside && pick(0, 1) ? mask.data() : nullptr);
    EXPECT_TRUE(code == 0 || code == 3) << code;
    // A refused search must leave count at its initial -1.
    EXPECT_TRUE(code == 0 ? count >= 0 && count <= 3 : count == -1);
    // Every byte of each diagnostic image is readable (sanitizer builds).
    finder_->SetSetting(CldFaceFinderSetting::voltraKeepDiagnostics, round % 2 == 0 ? 1 : 0);
    for (const int id : {0, 1, 2}) {
      CldVoltraGrayImage out;
      if (finder_->GetImageDiagnostic(CldFaceFinderDiagnostic::Enum(id), out) != 0 || out.buffer == nullptr) continue;
      ASSERT_GT(out.width, 0);
      ASSERT_GT(out.height, 0);
      const size_t bytes = static_cast<size_t>(out.width) * static_cast<size_t>(out.height);
      // The sum is unsigned, so the comparison holds for any content; the walk over the bytes is
      // what matters.
      EXPECT_GE(std::accumulate(out.buffer, out.buffer + bytes, uint64_t{0}), 0u);
    }
    if (inside) {
      // Corners are drawn independently, so a box can be inverted or wholly outside the image, for
      // example left 80 with right -80. The score must still be a multiple of 128 from 0 to 1024.
      CldVoltraRectangle box{pick(-80, 80), pick(-80, 80), pick(-80, 160), pick(-80, 160)};
      const int s = finder_->CheckProposedFace(pixels.data(), width, height, &box);
      EXPECT_TRUE(s >= 0 && s <= 1024 && s % 128 == 0) << s;
      Face2D face;
      face.SetRectangle({pick(-20, 60), pick(-20, 60), pick(-20, 90), pick(-20, 90)});
      face.SetNumLandmarks(pick(1, 8));
      finder_->CheckProposedFace2(image, face, pick(0, 1) == 1);
    }
  }
}

}  // namespace
}  // namespace Calder
