// The exported finder over its real detector on the planted table set and
// the planted three-face scene of the internal finder's tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Calder/FaceFinder.h"
#include "DornDetector.h"
#include "DrawnHead.h"
#include "FaceFinderState.h"
#include "FinderSettings.h"
#include "PlantedPattern.h"
#include "PlantedScene.h"
#include "SyntheticTables.h"
#include "TableSetFixtures.h"

namespace Calder {
namespace {

using planted::kFaces;
using planted::kHeight;
using planted::kWidth;
using planted::PlantedFace;
using planted::PlantedTables;
using planted::Scene;

class PlantedSceneTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tables_ = new fixtures::OwnedTables(PlantedTables());
    scene_ = new std::vector<uint8_t>(Scene());
  }
  static void TearDownTestSuite() {
    delete tables_;
    delete scene_;
  }
  void SetUp() override {
    CldVoltraCode code = -1;
    finder_.reset(FaceFinderAccess::NewWithDetector(MakeDornDetector(tables_->Set()), code));
    ASSERT_EQ(code, 0);
    ASSERT_NE(finder_, nullptr);
    image_.SetImageBuffer(scene_->data(), kWidth, kHeight, 1);
  }
  void Set(CldFaceFinderSetting::Enum id, int value) { ASSERT_EQ(finder_->SetSetting(id, value), 0) << id; }
  int Get(CldFaceFinderSetting::Enum id) {
    int value = -12345;
    EXPECT_EQ(finder_->GetSetting(id, value), 0) << id;
    return value;
  }
  int Find(std::vector<Face2D>& faces) {
    int count = -1;
    EXPECT_EQ(finder_->FindFaces(image_, count, faces.data(), nullptr), 0);
    return count;
  }

  static fixtures::OwnedTables* tables_;
  static std::vector<uint8_t>* scene_;
  std::unique_ptr<FaceFinder> finder_;
  VoltraImage image_;
};

fixtures::OwnedTables* PlantedSceneTest::tables_ = nullptr;
std::vector<uint8_t>* PlantedSceneTest::scene_ = nullptr;

// Which planted face a result is at (centre within an eighth of the side),
// kFaces.size() for none.
size_t FaceAt(const Face2D& face) {
  const CldVoltraRectangle r = face.GetRectangle();
  const int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  for (size_t k = 0; k < kFaces.size(); ++k)
    if (std::abs(cx - kFaces[k].cx) <= kFaces[k].size / 8 && std::abs(cy - kFaces[k].cy) <= kFaces[k].size / 8)
      return k;
  return kFaces.size();
}

std::string Describe(const std::vector<Face2D>& faces, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    const Face2D& f = faces[static_cast<size_t>(i)];
    const CldVoltraRectangle r = f.GetRectangle();
    s += "[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + " roll " + std::to_string(f.GetEstimatedPose().roll) + " sum " +
         std::to_string(f.GetscoreSum()) + "] ";
  }
  return s;
}

// The planted faces the results are at, in result order; a result at no
// planted face or a second one at the same face fails.
std::vector<size_t> FacesOf(const std::vector<Face2D>& faces, int n) {
  std::vector<size_t> found;
  for (int i = 0; i < n; ++i) {
    const size_t k = FaceAt(faces[static_cast<size_t>(i)]);
    EXPECT_LT(k, kFaces.size()) << "result " << i << " at no planted face: " << Describe(faces, n);
    EXPECT_EQ(std::count(found.begin(), found.end(), k), 0) << "second result at face " << k;
    found.push_back(k);
  }
  return found;
}

std::vector<size_t> Sorted(std::vector<size_t> v) {
  std::sort(v.begin(), v.end());
  return v;
}

const Face2D* ResultAt(const std::vector<Face2D>& faces, int n, size_t planted) {
  for (int i = 0; i < n; ++i)
    if (FaceAt(faces[static_cast<size_t>(i)]) == planted) return &faces[static_cast<size_t>(i)];
  return nullptr;
}

TEST_F(PlantedSceneTest, RefusedInputsGive3AndLeaveTheCount) {
  struct Case {
    const char* what;
    int width, height;
    bool nullBuffer, nullFaces;
  };
  for (const Case& c : {Case{"19 x 100", 19, 100, false, false}, Case{"100 x 19", 100, 19, false, false},
                        Case{"null buffer", 100, 100, true, false}, Case{"null faces", 100, 100, false, true}}) {
    VoltraImage image;
    image.SetImageBuffer(c.nullBuffer ? nullptr : scene_->data(), c.width, c.height, 1);
    std::vector<Face2D> faces(1);
    int count = 42;
    EXPECT_EQ(finder_->FindFaces(image, count, c.nullFaces ? nullptr : faces.data(), nullptr), 3) << c.what;
    EXPECT_EQ(count, 42) << c.what;
  }
}

TEST_F(PlantedSceneTest, ColourScenesGiveTheFacesOfTheirGreyCopy) {
  ASSERT_EQ(finder_->SetMode(CldFaceFinderMode::SmallFace), 0);
  Set(CldFaceFinderSetting::voltraMaxFacesToFind, 3);
  Set(CldFaceFinderSetting::voltraLandmarksFindingMode, 0);  // the detector's boxes
  for (const int bpp : {3, 4}) {
    // Channels apart from each other, so that the grey copy is a real mix.
    std::vector<uint8_t> colour(scene_->size() * static_cast<size_t>(bpp));
    for (size_t i = 0; i < scene_->size(); ++i)
      for (int c = 0; c < bpp; ++c)
        colour[i * static_cast<size_t>(bpp) + static_cast<size_t>(c)] =
            static_cast<uint8_t>(std::clamp(int{(*scene_)[i]} + (c - 1) * 12, 0, 255));
    VoltraImage colourImage;
    colourImage.SetImageBuffer(colour.data(), kWidth, kHeight, bpp);
    std::vector<uint8_t> grey(scene_->size());
    colourImage.GetGrayscaleImage(grey.data());
    VoltraImage greyImage;
    greyImage.SetImageBuffer(grey.data(), kWidth, kHeight, 1);
    std::vector<Face2D> a(3), b(3);
    int na = -1, nb = -1;
    ASSERT_EQ(finder_->FindFaces(colourImage, na, a.data(), nullptr), 0);
    ASSERT_EQ(finder_->FindFaces(greyImage, nb, b.data(), nullptr), 0);
    ASSERT_EQ(na, nb) << bpp << " bytes: " << Describe(a, na) << "/ " << Describe(b, nb);
    EXPECT_EQ(Describe(a, na), Describe(b, nb)) << bpp << " bytes";
    EXPECT_EQ(FacesOf(b, nb), (std::vector<size_t>{2})) << "the 40-pixel face, the one in SmallFace's range";
  }
}

// GeneralFace searches upright faces only (yaw search off): the face rolled
// 30 degrees is found only by a roll pass whose angle reaches it, and then
// with that roll. The upright face found again by the rolled passes stays one
// result.
TEST_F(PlantedSceneTest, RollPassesFindTheRolledFaceOnlyWhenTheirAnglesReachIt) {
  struct Case {
    int minRoll, maxRoll;
    std::vector<size_t> faces;
  };
  const Case cases[] = {
      {-30, 30, {0, 1}},   // passes 0, 15, -15, 30, ...
      {20, 40, {0, 1}},    // passes 0, 30
      {-40, -20, {0}},     // passes 0, -30: the wrong way round
      {-7, 7, {0}},        // pass 0 only
  };
  for (const Case& c : cases) {
    ASSERT_EQ(finder_->SetMode(CldFaceFinderMode::GeneralFace), 0);
    Set(CldFaceFinderSetting::voltraMaxFacesToFind, 3);
    Set(CldFaceFinderSetting::voltraAllowFaceFindingAtRoll, 1);
    Set(CldFaceFinderSetting::voltraMinAllowedFaceFindingRoll, c.minRoll);
    Set(CldFaceFinderSetting::voltraMaxAllowedFaceFindingRoll, c.maxRoll);
    std::vector<Face2D> faces(3);
    const int n = Find(faces);
    const std::string range = std::to_string(c.minRoll) + ".." + std::to_string(c.maxRoll);
    EXPECT_EQ(Sorted(FacesOf(faces, n)), c.faces) << range << ": " << Describe(faces, n);
    if (const Face2D* rolled = ResultAt(faces, n, 1)) {
      EXPECT_NEAR(rolled->GetEstimatedPose().roll, 30, 3) << range;
    }
    if (const Face2D* upright = ResultAt(faces, n, 0)) {
      EXPECT_EQ(upright->GetEstimatedPose().roll, 0) << range;
    }
  }
}

// With one slot, the face of a later pass replaces the held one only when it
// is better: the slot ends with the best face of the same search with room
// for all.
TEST_F(PlantedSceneTest, OneSlotKeepsTheBestFaceOfThePasses) {
  std::vector<Face2D> all(3), one(1);
  int n[2] = {0, 0};
  for (const int slots : {3, 1}) {
    ASSERT_EQ(finder_->SetMode(CldFaceFinderMode::GeneralFace), 0);
    Set(CldFaceFinderSetting::voltraMaxFacesToFind, slots);
    Set(CldFaceFinderSetting::voltraAllowFaceFindingAtRoll, 1);
    Set(CldFaceFinderSetting::voltraMinAllowedFaceFindingRoll, 20);
    Set(CldFaceFinderSetting::voltraMaxAllowedFaceFindingRoll, 40);
    n[slots == 1] = Find(slots == 1 ? one : all);
  }
  ASSERT_EQ(n[0], 2) << Describe(all, n[0]);
  ASSERT_EQ(n[1], 1);
  const auto scores = [](const Face2D& f) {
    return CandidateScores{f.GetscoreSum(), f.GeteyesScore(), f.GetcheckFaceScore()};
  };
  EXPECT_NE(CompareFaceCandidates(scores(all[1]), scores(all[0])), 1) << "results best first";
  EXPECT_EQ(Describe(one, 1), Describe(all, 1));
}

// The exported pose-tolerant mode (every yaw, threshold 922, eye spacings
// 46..231) over the pose filter's scan. The filter stops after the first of
// its passes that finds a face (one face wanted), which leaves out the
// 40-pixel face; a roll search over -30..30 adds passes that find it.
TEST_F(PlantedSceneTest, PoseTolerantModeFindsTheUprightAndTheRolledFaceAndWithRollPassesAllThree) {
  ASSERT_EQ(finder_->SetMode(CldFaceFinderMode::PoseTolerantGeneralFaceSmall), 0);
  Set(CldFaceFinderSetting::voltraMaxFacesToFind, 3);
  // The aligner without trained landmark networks moves the large face's box
  // by more than an eighth; the detector's boxes are kept.
  Set(CldFaceFinderSetting::voltraLandmarksFindingMode, 0);
  std::vector<Face2D> faces(3);
  int n = Find(faces);
  EXPECT_EQ(Sorted(FacesOf(faces, n)), (std::vector<size_t>{0, 1})) << Describe(faces, n);
  if (const Face2D* rolled = ResultAt(faces, n, 1)) {
      EXPECT_NEAR(rolled->GetEstimatedPose().roll, 30, 3);
    }

  ASSERT_EQ(finder_->SetMode(CldFaceFinderMode::PoseTolerantGeneralFaceSmall), 0);
  Set(CldFaceFinderSetting::voltraMaxFacesToFind, 3);
  Set(CldFaceFinderSetting::voltraAllowFaceFindingAtRoll, 1);
  Set(CldFaceFinderSetting::voltraMinAllowedFaceFindingRoll, -30);
  Set(CldFaceFinderSetting::voltraMaxAllowedFaceFindingRoll, 30);
  n = Find(faces);
  EXPECT_EQ(Sorted(FacesOf(faces, n)), (std::vector<size_t>{0, 1, 2})) << Describe(faces, n);
}

TEST_F(PlantedSceneTest, ChallengeGivesOnePlantedFaceAndStaysInItsMode) {
  ASSERT_EQ(finder_->SetMode(CldFaceFinderMode::Challenge), 0);
  std::vector<Face2D> faces(3);
  const int n = Find(faces);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(FacesOf(faces, n).size(), 1u);
  EXPECT_EQ(finder_->GetMode(), CldFaceFinderMode::Challenge);
}

// Tables that reject every window in every mode.
fixtures::OwnedTables RejectAllTables() {
  fixtures::OwnedTables t;
  t.tree = fixtures::Build(synthetic::SyntheticTree(3, true), fixtures::ZeroChecks(1));
  t.nets = std::make_unique<WindowNetworks>(fixtures::ConstantNets([](int32_t) { return int16_t{8000}; }));
  t.yaw = std::make_unique<YawSet>(fixtures::ConstantYawSet(-3000));
  t.nested = std::make_unique<NestedSet>();
  for (auto& table : t.nested->haar[0]) table = -3000;  // stage 1 rejects every window
  return t;
}

TEST(PlantedSceneRejectAllTest, ChallengeOnRejectAllTablesGivesNoFaceAndStaysInItsMode) {
  const fixtures::OwnedTables t = RejectAllTables();
  CldVoltraCode code = -1;
  std::unique_ptr<FaceFinder> finder(FaceFinderAccess::NewWithDetector(MakeDornDetector(t.Set()), code));
  ASSERT_NE(finder, nullptr);
  ASSERT_EQ(finder->SetMode(CldFaceFinderMode::Challenge), 0);
  std::vector<uint8_t> scene = fixtures::NoiseImage(160, 120, 5);
  VoltraImage image;
  image.SetImageBuffer(scene.data(), 160, 120, 1);
  std::vector<Face2D> faces(3);
  int count = -1;
  ASSERT_EQ(finder->FindFaces(image, count, faces.data(), nullptr), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(finder->GetMode(), CldFaceFinderMode::Challenge);
}

// Every setting the finder forwards lands on the internal finder's member
// that holds it, and on no other.
TEST_F(PlantedSceneTest, EachForwardedSettingWritesItsOwnMember) {
  using Read = int32_t (*)(CDornFinderInt&);
  struct Row {
    int id, value, stored;
    const char* member;
    Read read;
  };
#define ROW(id, value, stored, member) \
  Row { id, value, stored, #member, [](CDornFinderInt& f) { return f.member; } }
  const Row rows[] = {
      ROW(0, 7, 7, maxFacesToFind),          ROW(1, 77, 77, minEyeSpacingRatio),
      ROW(2, 300, 300, maxEyeSpacingRatio),  ROW(3, 600, 600, confidenceThreshold),
      ROW(5, 3, 3, landmarksFindingMode),    ROW(9, 1, 0, yawDisabled),
      ROW(10, 30, 60, minYaw90),             ROW(11, -20, 110, maxYaw90),
      ROW(12, 700, 700, yawConfidenceThreshold), ROW(13, 1, 1, allowImageRoi),
      ROW(14, 10, 10, roiLeftRatio),         ROW(15, 20, 20, roiTopRatio),
      ROW(16, 1000, 1000, roiRightRatio),    ROW(17, 900, 900, roiBottomRatio),
      ROW(18, 1, 1, allowMultipleSearchTrials), ROW(19, 3, 3, stepX),
      ROW(20, 4, 4, stepY),                  ROW(21, 900, 900, scaleFactor),
      ROW(22, 1, 1, generalFaceSearch),      ROW(23, 1, 1, usePoseFilterCandidates),
      ROW(24, 12, 12, maxHeads),             ROW(25, 0, 0, setting25),
      ROW(26, 0, 0, stepFromSize),           ROW(27, 6, 6, reduction),
      ROW(28, 0, 0, levelsFromSize),         ROW(29, 11, 11, levelCount),
      ROW(30, 8, 8, marginX),                ROW(31, 10, 10, marginY),
      ROW(32, 2, 2, extraScaleSteps),        ROW(33, 1, 1, drawOutlines),
  };
#undef ROW
  CDornFinderInt finder(tables_->Set(), PlainKernels{});
  const auto snapshot = [&] {
    std::vector<int32_t> v;
    for (const Row& r : rows) v.push_back(r.read(finder));
    return v;
  };
  PushParameters(FinderParameters{}, finder);
  const std::vector<int32_t> base = snapshot();
  for (size_t k = 0; k < std::size(rows); ++k) {
    FinderParameters p;
    ASSERT_EQ(StoreSetting(p, rows[k].id, rows[k].value), 0) << rows[k].id;
    PushParameters(p, finder);
    std::vector<int32_t> expected = base;
    expected[k] = rows[k].stored;
    ASSERT_NE(base[k], rows[k].stored) << "setting " << rows[k].id << " needs a value other than its default";
    EXPECT_EQ(snapshot(), expected) << "setting " << rows[k].id << " -> " << rows[k].member;
  }
}

// The exported presets of modes MugShot, SmallFace, Video and GeneralFace,
// pushed into an internal finder, equal the internal finder's own preset of
// the same mode (internal numbers 1, 4, 0, 3) member for member.
TEST_F(PlantedSceneTest, ExportedPresetsLandLikeTheInternalFindersOwnModes) {
  struct Case {
    CldFaceFinderMode::Enum exported;
    int32_t internal;
  };
  for (const Case& c : {Case{CldFaceFinderMode::MugShot, 1}, Case{CldFaceFinderMode::SmallFace, 4},
                        Case{CldFaceFinderMode::Video, 0}, Case{CldFaceFinderMode::GeneralFace, 3}}) {
    ASSERT_EQ(finder_->SetMode(c.exported), 0);
    CDornFinderInt own(tables_->Set(), PlainKernels{});
    own.SetMode(c.internal);
    CDornFinderInt pushed(tables_->Set(), PlainKernels{});
    PushParameters(FaceFinderAccess::State(*finder_).params, pushed);
    FinderParameters a, b;
    PullParameters(own, a);
    PullParameters(pushed, b);
    for (int id = 0; id < kSettingCount; ++id) {
      int va = 0, vb = 0;
      if (ReadSetting(a, id, va) != 0 || id == 6 || id == 7 || id == 8) continue;  // 4; the finder's own roll
      ReadSetting(b, id, vb);
      EXPECT_EQ(vb, va) << "mode " << c.exported << ", setting " << id;
    }
    EXPECT_EQ(b.headSizeStepOffset, a.headSizeStepOffset) << "mode " << c.exported;
    EXPECT_EQ(b.headPresetFlag, a.headPresetFlag) << "mode " << c.exported;
    EXPECT_EQ(b.headExtraSizeLevel, a.headExtraSizeLevel) << "mode " << c.exported;
    EXPECT_EQ(b.headShapeSetIndex, a.headShapeSetIndex) << "mode " << c.exported;
    EXPECT_EQ(b.progressiveLevels, a.progressiveLevels) << "mode " << c.exported;
  }
}

// Settings 26 and 28 switch the derivation of the head locator's reduction
// (setting 27) and of its level count (setting 29); a search reports back
// what it used.
TEST_F(PlantedSceneTest, HeadSizeFlagsEachFreezeTheirOwnValue) {
  struct Case {
    CldFaceFinderSetting::Enum flag, frozen, derived;
  };
  const auto S = [](int id) { return static_cast<CldFaceFinderSetting::Enum>(id); };
  for (const Case& c : {Case{S(26), S(27), S(29)}, Case{S(28), S(29), S(27)}}) {
    ASSERT_EQ(finder_->SetMode(CldFaceFinderMode::SmallFace), 0);
    Set(c.flag, 0);
    Set(S(27), 3);
    Set(S(29), 500);
    std::vector<Face2D> faces(1);
    Find(faces);
    EXPECT_EQ(Get(c.frozen), c.frozen == S(27) ? 3 : 500) << "flag " << c.flag << " off";
    EXPECT_NE(Get(c.derived), c.derived == S(27) ? 3 : 500) << "flag " << c.flag << " off, the other still derives";
  }
}

// Image 0 is the head shape finder's vote map, image 1 its edge stage's
// orientation image (127 where there is no edge), image 2 the searched image.
TEST_F(PlantedSceneTest, HeadSearchDiagnosticImagesAreTheVoteMapTheEdgeImageAndTheSearchedImage) {
  ASSERT_EQ(finder_->SetMode(CldFaceFinderMode::SmallFace), 0);
  Set(CldFaceFinderSetting::voltraKeepDiagnostics, 1);
  std::vector<Face2D> faces(1);
  Find(faces);
  CldVoltraGrayImage image[3];
  for (int id = 0; id < 3; ++id) {
    ASSERT_EQ(finder_->GetImageDiagnostic(static_cast<CldFaceFinderDiagnostic::Enum>(id), image[id]), 0) << id;
    ASSERT_NE(image[id].buffer, nullptr) << id;
  }
  const CldVoltraGrayImage& edges = image[1];
  const size_t n = static_cast<size_t>(edges.width) * static_cast<size_t>(edges.height);
  const size_t flat = static_cast<size_t>(std::count(edges.buffer, edges.buffer + n, uint8_t{127}));
  EXPECT_GT(flat, n / 2) << "mostly no edge in a low-noise background";
  EXPECT_LT(flat, n) << "the drawn heads give edges";
  ASSERT_EQ(image[2].width, kWidth);
  ASSERT_EQ(image[2].height, kHeight);
  EXPECT_TRUE(std::equal(scene_->begin(), scene_->end(), image[2].buffer));
}

// In progressive mode image 2 is the image the searcher searched: here the
// grey copy of a colour image, which FindFaces has freed by then.
TEST(PlantedSceneRejectAllTest, ProgressiveSearchKeepsTheImageItSearchedForDiagnostics) {
  const fixtures::OwnedTables t = RejectAllTables();
  CldVoltraCode code = -1;
  std::unique_ptr<FaceFinder> finder(FaceFinderAccess::NewWithDetector(MakeDornDetector(t.Set()), code));
  ASSERT_NE(finder, nullptr);
  ASSERT_EQ(finder->SetMode(CldFaceFinderMode::Progressive), 0);
  ASSERT_EQ(finder->SetSetting(CldFaceFinderSetting::voltraKeepDiagnostics, 1), 0);
  CldVoltraGrayImage out{};
  ASSERT_EQ(finder->GetImageDiagnostic(static_cast<CldFaceFinderDiagnostic::Enum>(2), out), 0);
  EXPECT_EQ(out.buffer, nullptr) << "before any search";

  std::vector<uint8_t> colour = fixtures::NoiseImage(160 * 3, 120, 9);
  VoltraImage image;
  image.SetImageBuffer(colour.data(), 160, 120, 3);
  std::vector<uint8_t> grey(160 * 120);
  image.GetGrayscaleImage(grey.data());
  std::vector<Face2D> faces(1);
  int count = -1;
  ASSERT_EQ(finder->FindFaces(image, count, faces.data(), nullptr), 0);
  ASSERT_EQ(finder->GetImageDiagnostic(static_cast<CldFaceFinderDiagnostic::Enum>(2), out), 0);
  ASSERT_NE(out.buffer, nullptr);
  ASSERT_EQ(out.width, 160);
  ASSERT_EQ(out.height, 120);
  EXPECT_TRUE(std::equal(grey.begin(), grey.end(), out.buffer));
  for (int id : {0, 1}) {
    ASSERT_EQ(finder->GetImageDiagnostic(static_cast<CldFaceFinderDiagnostic::Enum>(id), out), 0) << id;
    EXPECT_EQ(out.buffer, nullptr) << "the searcher's head locator keeps no diagnostics: " << id;
  }
}

}  // namespace
}  // namespace Calder
