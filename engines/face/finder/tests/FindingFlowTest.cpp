/*
 * Runs whole searches through FindFaces with scripted detector passes and checks what reaches the
 * caller's faces and count. Tests plant candidate lists, one per detector call, set the mode or
 * settings, and then read the results and the detector's log, which shows how many passes ran and
 * on which pixels. Two tests go beneath FindFaces, to ConvertFoundFaces and ClusterFinal. Order
 * matters: settings and passes must be in place before the search, and a detector never goes back
 * to an earlier list. The ChallengeTest cases cover the mode that chains several searches.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>

#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "Calder/FaceFinder.h"
#include "FakeDetector.h"
#include "Face2DRecord.h"
#include "FindingFlow.h"
#include "RotateGrayImage.h"

namespace Calder {
namespace {

// The same size and seed give the same bytes. Random content also lets AnglesSeen tell one
// rotation of an image from another.
std::vector<uint8_t> Noise(size_t bytes, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> v(bytes);
  for (uint8_t& b : v) b = static_cast<uint8_t>(random());
  return v;
}

struct Image {
  // A bpp of 0 or less still gets one byte per pixel.
  Image(int w, int h, int bpp = 1, uint32_t seed = 1)
      : pixels(Noise(static_cast<size_t>(w) * h * static_cast<size_t>(std::max(bpp, 1)), seed)) {
    image.SetImageBuffer(pixels.data(), w, h, bpp);
  }
  std::vector<uint8_t> pixels;
  VoltraImage image;
};

TEST(FindFacesTest, RefusedInputsGive3AndLeaveCountAndDetectorAlone) {
  struct Case {
    const char* what;
    int width, height, bpp;
    bool nullBuffer, nullFaces;
  };
  const Case cases[] = {
      {"19 x 100", 19, 100, 1, false, false},     {"100 x 19", 100, 19, 1, false, false},
      {"null buffer", 100, 100, 1, true, false},  {"null faces", 100, 100, 1, false, true},
      {"width 32768", 32768, 20, 1, false, false}, {"height 32768", 20, 32768, 1, false, false},
      {"2^28 + 1 pixels", 16385, 16384, 1, false, false}, {"negative width", -100, 100, 1, false, false},
      {"0 bytes per pixel", 100, 100, 0, false, false},   {"2 bytes per pixel", 100, 100, 2, false, false},
      {"5 bytes per pixel", 100, 100, 5, false, false},   {"-3 bytes per pixel", 100, 100, -3, false, false},
  };
  // 50000 bytes, fewer than 32768 x 20 would need, so such cases rely on being refused before a
  // pixel is read.
  std::vector<uint8_t> small(100 * 100 * 5, 1);
  for (const Case& c : cases) {
    FakeFinder fake;
    VoltraImage image;
    image.SetImageBuffer(c.nullBuffer ? nullptr : small.data(), c.width, c.height, c.bpp);
    Face2D faces[1];
    int count = 42;
    EXPECT_EQ(fake.finder->FindFaces(image, count, c.nullFaces ? nullptr : faces, nullptr), 3) << c.what;
    EXPECT_EQ(count, 42) << c.what;
    EXPECT_TRUE(fake.log->images.empty()) << c.what;
  }
}

TEST(FindFacesTest, ColourImagesAreSearchedAsTheirGreyCopy) {
  for (const int bpp : {3, 4}) {
    Image colour(40, 30, bpp, 7);
    std::vector<uint8_t> grey(40 * 30);
    colour.image.GetGrayscaleImage(grey.data());
    Image greyImage(40, 30);
    greyImage.pixels = grey;
    // Assigning pixels may move its storage, so the image is pointed at the buffer again.
    greyImage.image.SetImageBuffer(greyImage.pixels.data(), 40, 30, 1);

    std::vector<Face2D> found[2] = {std::vector<Face2D>(1), std::vector<Face2D>(1)};
    int counts[2] = {};
    FakeFinder fakes[2];
    for (int k = 0; k < 2; ++k) {
      fakes[k].detector->passes = {{Candidate({2, 2, 22, 22}, 3000, 700)}};
      ASSERT_EQ(fakes[k].finder->FindFaces(k == 0 ? colour.image : greyImage.image, counts[k], found[k].data(), nullptr), 0);
    }
    EXPECT_EQ(fakes[0].log->images, fakes[1].log->images) << bpp;
    EXPECT_EQ(fakes[0].log->images[0], grey) << bpp;
    EXPECT_EQ(counts[0], counts[1]);
    EXPECT_EQ(std::memcmp(found[0][0].Record(), found[1][0].Record(), sizeof(Face2DRecord)), 0);
  }
}

// Runs one plain pass with the given candidates and maxFaces.
struct OnePass {
  // maxFaces sizes the output and sets the finder's limit together, since the finder may write up
  // to that many faces.
  OnePass(std::vector<PositionDorn> planted, int maxFaces, int landmarksMode = 2) : faces(static_cast<size_t>(maxFaces)) {
    fake.finder->SetSetting(CldFaceFinderSetting::voltraMaxFacesToFind, maxFaces);
    fake.finder->SetSetting(CldFaceFinderSetting::voltraLandmarksFindingMode, landmarksMode);
    fake.detector->passes = {std::move(planted)};
    code = fake.finder->FindFaces(image.image, count, faces.data(), nullptr);
  }
  FakeFinder fake;
  Image image{200, 200};
  std::vector<Face2D> faces;
  int count = -1;
  CldVoltraCode code = -1;
};

TEST(FindFacesTest, BoxesOverlappingMoreThanAThirdMerge) {
  // A third of 1024 is 341.33, so 342 common pixels merge two boxes and 341 leave them apart.
  const FinderRect a{100, 100, 132, 132};  // 1024 pixels
  // 18 x 19 = 342 and 11 x 31 = 341 pixels in common with a.
  const FinderRect by342{114, 113, 146, 145};
  const FinderRect by341{121, 101, 153, 133};
  {
    OnePass run({Candidate(a, 2000), Candidate(by342, 3000)}, 5);
    ASSERT_EQ(run.code, 0);
    ASSERT_EQ(run.count, 1);
    EXPECT_EQ(run.faces[0].GetRectangle().left, 114);  // the better one
    EXPECT_EQ(run.faces[0].GetscoreSum(), 3000);
  }
  {
    OnePass run({Candidate(a, 3000), Candidate(by342, 2000)}, 5);
    ASSERT_EQ(run.count, 1);
    EXPECT_EQ(run.faces[0].GetRectangle().left, 100);
  }
  {
    OnePass run({Candidate(a, 2000), Candidate(by341, 3000)}, 5);
    ASSERT_EQ(run.count, 2);
    EXPECT_EQ(run.faces[0].GetscoreSum(), 3000);  // ordered best first
    EXPECT_EQ(run.faces[1].GetscoreSum(), 2000);
  }
}

TEST(FindFacesTest, OneSlotKeepsTheBetterAndStopsAtTheFirstWorse) {
  // The detector returns at most maxFaces candidates per pass; plant four
  // by hand as a roll pass merges them into a full array.
  FakeFinder fake;
  std::vector<Face2D> faces(1);
  FaceFinderState& state = FaceFinderAccess::State(*fake.finder);
  const PositionDorn planted[] = {Candidate({0, 0, 20, 20}, 2000), Candidate({50, 0, 70, 20}, 3000),
                                  Candidate({100, 0, 120, 20}, 2500), Candidate({150, 0, 170, 20}, 9000)};
  // Written straight into the detector's buffer, because FindCandidates would cut the list to
  // maxFaces, which is 1 here.
  std::copy(std::begin(planted), std::end(planted), fake.detector->Candidates().begin());
  int32_t count = 0;
  // 2000 fills the slot, 3000 replaces it, and 2500 is worse and ends the loop before 9000 is
  // looked at.
  FindingFlow(state).ConvertFoundFaces(4, faces.data(), count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(faces[0].GetscoreSum(), 3000);  // 9000 comes after the first worse one
}

TEST(FindFacesTest, WrittenFacesTakeTheCandidateButKeepTrackingFieldsAndANonNegativeScore) {
  FakeFinder fake;
  Image image(100, 100);
  std::vector<Face2D> faces(2);
  faces[0].SetFaceFindingScore(77);
  faces[0].SetFaceID(5);
  faces[0].SetFaceTrackingScore(9);
  faces[1].SetFaceFindingScore(77);
  // A finding score below 0 is not written, so faces[0] keeps its 77, while the 33 of the second
  // candidate replaces the other 77.
  PositionDorn negative = Candidate({10, 10, 40, 40}, 5000, 700, -5);
  negative.pose.yaw = 80;
  negative.pose.roll = 4;
  // With the starting limit of 1 the detector would hand over only the first candidate.
  fake.finder->SetSetting(CldFaceFinderSetting::voltraMaxFacesToFind, 2);
  fake.detector->passes = {{negative, Candidate({60, 60, 90, 90}, 4000, 0, 33)}};
  int count = 0;
  ASSERT_EQ(fake.finder->FindFaces(image.image, count, faces.data(), nullptr), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(faces[0].GetFaceFindingScore(), 77);
  EXPECT_EQ(faces[1].GetFaceFindingScore(), 33);
  EXPECT_EQ(faces[0].GetEstimatedPose().yaw, 10);
  EXPECT_EQ(faces[0].GetEstimatedPose().roll, 4);
  EXPECT_EQ(faces[0].GetEstimatedPose().pitch, 0);
  EXPECT_EQ(faces[0].GetcheckFaceScore(), 700);
  int id = 0;
  faces[0].GetFaceID(id);
  EXPECT_EQ(id, 5);
  EXPECT_EQ(faces[0].GetFaceTrackingScore(), 9);
  // GeneralFace finds landmarks in mode 2: two landmarks per face.
  EXPECT_EQ(faces[0].GetNumLandmarks(), 2);
  fake.finder->SetSetting(CldFaceFinderSetting::voltraLandmarksFindingMode, 3);
  // The first search used up passes[0], so the second one takes this list.
  fake.detector->passes.push_back({Candidate({10, 10, 40, 40}, 5000, 700)});
  ASSERT_EQ(fake.finder->FindFaces(image.image, count, faces.data(), nullptr), 0);
  EXPECT_EQ(faces[0].GetNumLandmarks(), 8);
  EXPECT_EQ(faces[0].GetLandmarkScore(CldVoltraLandmark::Enum(7)), 17);
}

// The images the detector saw, as the rotations they are.
std::vector<int> AnglesSeen(const FakeDetectorLog& log, const std::vector<uint8_t>& source, int w, int h) {
  std::vector<int> angles;
  std::vector<uint8_t> rotated(source.size());
  for (const auto& seen : log.images) {
    int angle = 999;
    for (int a = -90; a <= 90 && angle == 999; ++a) {
      RotateGrayImage(a, source.data(), w, h, w / 2, h / 2, rotated.data());
      if (rotated == seen) angle = a;
    }
    // An unturned image counts as 0, whatever the loop matched.
    if (seen == source) angle = 0;
    angles.push_back(angle);
  }
  return angles;
}

// The upright image is searched first, even when 0 lies outside the range. Then come the middle of
// the range and steps of 15 degrees to both sides, plus before minus: -60..-20 has its middle at
// -40, followed by -25 and -55. A middle of 0 is not searched twice, and 20..40 is narrow enough
// for its middle alone. The outermost steps can pass the limits, as -30..30 ends with 45 and -45.
TEST(FindFacesTest, RollPassesRunTheirAnglesInOrder) {
  struct Case {
    int minRoll, maxRoll;
    std::vector<int> angles;
  };
  const Case cases[] = {
      {-30, 30, {0, 15, -15, 30, -30, 45, -45}},
      {-15, 15, {0, 15, -15}},
      {20, 40, {0, 30}},
      {-7, 7, {0}},
      {-60, -20, {0, -40, -25, -55}},
  };
  for (const Case& c : cases) {
    FakeFinder fake;
    Image image(60, 50);
    fake.finder->SetSetting(CldFaceFinderSetting::voltraAllowFaceFindingAtRoll, 1);
    fake.finder->SetSetting(CldFaceFinderSetting::voltraMinAllowedFaceFindingRoll, c.minRoll);
    fake.finder->SetSetting(CldFaceFinderSetting::voltraMaxAllowedFaceFindingRoll, c.maxRoll);
    Face2D faces[1];
    int count = -1;
    // Nothing is planted, so no pass can end the search early and the log holds the full sequence.
    ASSERT_EQ(fake.finder->FindFaces(image.image, count, faces, nullptr), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(AnglesSeen(*fake.log, image.pixels, 60, 50), c.angles) << c.minRoll << ".." << c.maxRoll;
  }
}

TEST(FindFacesTest, RollPassesStopOnceEnoughFacesAreConfidentAndMapBack) {
  FakeFinder fake;
  Image image(60, 50);
  std::vector<uint8_t> mask(60 * 50, 1);
  fake.finder->SetSetting(CldFaceFinderSetting::voltraAllowFaceFindingAtRoll, 1);
  fake.finder->SetSetting(CldFaceFinderSetting::voltraMinAllowedFaceFindingRoll, -30);
  fake.finder->SetSetting(CldFaceFinderSetting::voltraMaxAllowedFaceFindingRoll, 30);
  // Unconfident at 0, confident at +15: -15 and beyond are not run.
  PositionDorn centred = Candidate({20, 15, 40, 35}, 4000, 640);
  // The second list belongs to the pass at +15, so its box is in the coordinates of the turned
  // image and has to be mapped back.
  fake.detector->passes = {{Candidate({0, 0, 10, 10}, 3000, 100)}, {centred}};
  Face2D faces[1];
  int count = 0;
  ASSERT_EQ(fake.finder->FindFaces(image.image, count, faces, mask.data()), 0);
  ASSERT_EQ(fake.log->images.size(), 2u);
  EXPECT_TRUE(fake.log->masked[1]);
  ASSERT_EQ(count, 1);
  // A box centred on the image centre stays there as the square of its half
  // diagonal (10 x 10 half sides: 14), turned by the pass's angle.
  const CldVoltraRectangle r = faces[0].GetRectangle();
  EXPECT_EQ(r.left, 30 - 14);
  EXPECT_EQ(r.right, 30 + 14);
  EXPECT_EQ(r.top, 25 - 14);
  EXPECT_EQ(r.bottom, 25 + 14);
  EXPECT_EQ(faces[0].GetEstimatedPose().roll, 15);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// A rotated buffer that cannot be allocated gives 6 and leaves the count: a
// child process limits its address space below a second 2^28-pixel image.
int FindWithoutMemoryForARotatedImage() {
  constexpr int kSide = 16384;  // 2^28 pixels, the largest image accepted
  FakeFinder fake;
  // The log would otherwise copy 2^28 bytes itself, and run out of memory before the finder does.
  fake.detector->keepImages = false;
  fake.finder->SetSetting(CldFaceFinderSetting::voltraAllowFaceFindingAtRoll, 1);
  // Virtual memory only: the pixels are never touched.
  std::unique_ptr<uint8_t[]> pixels(new uint8_t[size_t{kSide} * kSide]);
  VoltraImage image;
  image.SetImageBuffer(pixels.get(), kSide, kSide, 1);
  long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  // The first statm field is the process's total virtual size in pages. 64 MiB on top leaves room
  // for small allocations but not for a rotated image of 256 MiB.
  const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{64} << 20);
  // Lowering the hard limit cannot be undone without privilege, so this must run in a process of
  // its own.
  const rlimit rl{limit, limit};
  if (setrlimit(RLIMIT_AS, &rl) != 0) return 2;
  Face2D faces[1];
  int count = 42;
  const CldVoltraCode code = fake.finder->FindFaces(image, count, faces, nullptr);
  // One logged call means the upright pass ran and the failure came with the first rotated one.
  return code == 6 && count == 42 && fake.log->params.size() == 1 ? 0 : 1;
}

TEST(FindFacesDeathTest, ARotatedBufferWithoutMemoryGives6) {
  // This style starts the test program afresh for the child instead of only forking, so it does
  // not inherit the state of earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(_exit(FindWithoutMemoryForARotatedImage()), ::testing::ExitedWithCode(0), "");
}
#endif

TEST(ClusterFinalTest, RemovesFacesOverlappingAnEarlierOne) {
  std::vector<Face2D> faces(4);
  // Box 3 shares 25 x 20 = 500 pixels with box 1, so it would go too if a removed face still
  // counted.
  const CldVoltraRectangle boxes[] = {{0, 0, 32, 32}, {14, 13, 46, 45}, {100, 0, 132, 32}, {21, 1, 53, 33}};
  for (int i = 0; i < 4; ++i) faces[static_cast<size_t>(i)].SetRectangle(boxes[i]);
  // Face 1 overlaps face 0 by 342/1024 and goes; face 3 then overlaps face 0
  // by 341 and face 1 is gone, so it stays.
  ASSERT_EQ(ClusterFinal(faces.data(), 4), 3);
  // The faces that stay close the gap, in their old order.
  EXPECT_EQ(faces[1].GetRectangle().left, 100);
  EXPECT_EQ(faces[2].GetRectangle().left, 21);
}

TEST(ChallengeTest, AWideFaceThatPassesEndsTheSequenceAtOnce) {
  FakeFinder fake;
  Image image(100, 100);
  fake.finder->SetMode(CldFaceFinderMode::Challenge);
  // Width 50 is at least 100 x 256 >> 10 = 25, and the align score of 300 passes, so no later pass
  // is needed.
  fake.detector->passes = {{Candidate({10, 10, 60, 60}, 5000, 700)}};
  fake.detector->alignScore = 300;
  Face2D faces[1];
  int count = 0;
  ASSERT_EQ(fake.finder->FindFaces(image.image, count, faces, nullptr), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(fake.log->images.size(), 1u);
  EXPECT_EQ(fake.finder->GetMode(), CldFaceFinderMode::Challenge);
  EXPECT_EQ(faces[0].GetFaceFindingScore(), 300);  // refined by the check
}

TEST(ChallengeTest, NothingFoundRunsEveryPassAndEndsInChallengeMode) {
  FakeFinder fake;
  Image image(100, 100);
  fake.finder->SetMode(CldFaceFinderMode::Challenge);
  Face2D faces[1];
  int count = -1;
  ASSERT_EQ(fake.finder->FindFaces(image.image, count, faces, nullptr), 0);
  EXPECT_EQ(count, 0);
  // MugShot with roll -15..15 (3), SmallFace with roll (3), Progressive (1),
  // pose tolerant (1).
  ASSERT_EQ(fake.log->params.size(), 8u);
  // Calls count from 0: 0 to 2 and 3 to 5 are the two roll searches, 6 is Progressive and 7 the
  // last.
  EXPECT_EQ(fake.log->params[6].progressiveLevels, 8);
  EXPECT_EQ(fake.log->params[7].maxEyeSpacingRatio, 384);
  // Coded values: 105 is -15 degrees and 75 is +15.
  EXPECT_EQ(fake.log->params[7].minYawCoded, 105);
  EXPECT_EQ(fake.log->params[7].maxYawCoded, 75);
  EXPECT_EQ(fake.finder->GetMode(), CldFaceFinderMode::Challenge);
  int v = 0;
  fake.finder->GetSetting(CldFaceFinderSetting::voltraMaxEyeSpacingRatio, v);
  EXPECT_EQ(v, 384);  // the last pass's values stay
}

TEST(ChallengeTest, FailedChecksFallBackToClusteringTheirCandidates) {
  FakeFinder fake;
  Image image(100, 100);
  fake.finder->SetMode(CldFaceFinderMode::Challenge);
  fake.detector->alignScore = 100;  // every check fails
  // Pass 1 (one call: a face ends roll search), pass 2 (one call), pass 3
  // finds nothing, pass 4 fails too.
  fake.detector->passes = {{Candidate({10, 10, 60, 60}, 5000, 700)},
                           {Candidate({12, 12, 62, 62}, 6000, 700)},
                           {},
                           {Candidate({14, 14, 64, 64}, 4000, 700)}};
  Face2D faces[1];
  int count = -1;
  ASSERT_EQ(fake.finder->FindFaces(image.image, count, faces, nullptr), 0);
  // The failed candidates of the three passes are clustered together, once. The fake's clustering
  // only sorts, so 6000 comes first.
  EXPECT_EQ(fake.log->clusterCalls, 1);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(faces[0].GetscoreSum(), 6000);  // the best of the three copies
  EXPECT_EQ(fake.finder->GetMode(), CldFaceFinderMode::Challenge);
}

TEST(ChallengeTest, ANarrowPassingFaceIsKeptWhenLaterPassesFindNothing) {
  FakeFinder fake;
  Image image(100, 100);
  fake.finder->SetMode(CldFaceFinderMode::Challenge);
  // The default align score of 512 passes the check, but a face this narrow does not end the
  // sequence.
  fake.detector->passes = {{Candidate({10, 10, 30, 30}, 5000, 700)}};  // 20 < 100 x 256 >> 10
  Face2D faces[1];
  int count = -1;
  ASSERT_EQ(fake.finder->FindFaces(image.image, count, faces, nullptr), 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(faces[0].GetRectangle().right, 30);
  // Pass 1 finds it at once; pass 2 runs 0, +15 and -15 and finds nothing.
  EXPECT_EQ(fake.log->images.size(), 4u);
}

}  // namespace
}  // namespace Calder
