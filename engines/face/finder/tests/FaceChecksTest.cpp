#include <gtest/gtest.h>

#include <vector>

#include "Calder/FaceFinder.h"
#include "FakeDetector.h"

namespace Calder {
namespace {

TEST(FaceChecksTest, NullArgumentsScoreZeroWithoutReachingTheDetector) {
  FakeFinder fake;
  fake.detector->windowScore = 900;
  fake.detector->checkScore = 512;
  std::vector<unsigned char> pixels(100 * 100, 9);
  CldVoltraRectangle box{10, 10, 50, 50};
  EXPECT_EQ(fake.finder->WindowTestCAN(nullptr), 0);
  EXPECT_EQ(fake.finder->WindowTestCAN(pixels.data()), 900);
  EXPECT_EQ(fake.finder->CheckProposedFace(nullptr, 100, 100, &box), 0);
  EXPECT_EQ(fake.finder->CheckProposedFace(pixels.data(), 100, 100, nullptr), 0);
  EXPECT_EQ(fake.finder->CheckProposedFace(pixels.data(), -1, 100, &box), 0);
  EXPECT_EQ(fake.finder->CheckProposedFace(pixels.data(), 100, 100, &box), 512);

  Face2D face;
  face.SetFaceFindingScore(5);
  VoltraImage empty;
  EXPECT_EQ(fake.finder->CheckProposedFace2(empty, face, false), 0);
  VoltraImage badSize;
  badSize.SetImageBuffer(pixels.data(), 100, 100, 2);
  EXPECT_EQ(fake.finder->CheckProposedFace2(badSize, face, true), 0);
  EXPECT_EQ(face.GetFaceFindingScore(), 5);
  EXPECT_TRUE(fake.log->aligned.empty());
}

TEST(FaceChecksTest, CheckProposedFace2ReturnsAnEightLandmarkFaceWithOnlyTheRecordsValues) {
  FakeFinder fake;
  fake.detector->alignScore = 700;
  fake.detector->alignYaw = 12;
  std::vector<unsigned char> pixels(120 * 100 * 3, 50);
  VoltraImage image;
  image.SetImageBuffer(pixels.data(), 120, 100, 3);
  const CldVoltraPoint eyes[2] = {{40, 40}, {80, 41}};
  const int scores[2] = {300, 301};
  Face2D face(90, {20, 20, 100, 90}, 2, scores, eyes, {1, 5, -3}, 17);
  face.SetFaceTrackingScore(44);
  face.SetFaceTrackerStatus(10);
  face.SeteyesScore(33);
  ASSERT_EQ(fake.finder->CheckProposedFace2(image, face, false), 700);

  ASSERT_EQ(fake.log->aligned.size(), 1u);
  const PositionDorn& handed = fake.log->aligned[0];
  EXPECT_EQ(handed.rect.right, 100);
  EXPECT_EQ(handed.pose.yaw, 5);  // as the face holds it
  EXPECT_EQ(handed.landmarks[1].x, 80);
  EXPECT_EQ(handed.landmarks[2].x, 0);
  EXPECT_EQ(handed.eyesScore, 33);

  EXPECT_EQ(face.GetNumLandmarks(), 8);
  EXPECT_EQ(face.GetFaceFindingScore(), 700);
  EXPECT_EQ(face.GetEstimatedPose().yaw, 17);
  EXPECT_EQ(face.GetEstimatedPose().pitch, 1);
  CldVoltraPoint p{-1, -1};
  ASSERT_EQ(face.GetLandmark(CldVoltraLandmark::Enum(0), p), 0);
  EXPECT_EQ(p.x, 40);
  for (int i = 2; i < 8; ++i) {
    ASSERT_EQ(face.GetLandmark(CldVoltraLandmark::Enum(i), p), 0);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
  }
  for (int i = 0; i < 8; ++i) EXPECT_EQ(face.GetLandmarkScore(CldVoltraLandmark::Enum(i)), 0);
  int id = -1;
  face.GetFaceID(id);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(face.GetFaceTrackingScore(), 0);
  EXPECT_EQ(face.GetFaceTrackerStatus(), 0);
  EXPECT_EQ(face.GeteyesScore(), 33);

  // A negative score leaves faceFindingScore 0 from the rebuilt face.
  fake.detector->alignScore = -4;
  face.SetFaceFindingScore(90);
  EXPECT_EQ(fake.finder->CheckProposedFace2(image, face, true), -4);
  EXPECT_EQ(face.GetFaceFindingScore(), 0);
}

TEST(FaceChecksTest, DiagnosticsAnswerOnlyWhenKeptAndForIdsWithMeaning) {
  FakeFinder fake;
  FaceFinder& f = *fake.finder;
  CldVoltraGrayImage image;
  int count = -1;
  Face2D* faces = nullptr;
  for (int id = -1; id <= 9; ++id) {
    EXPECT_EQ(f.GetImageDiagnostic(CldFaceFinderDiagnostic::Enum(id), image), 5) << id;
    EXPECT_EQ(f.GetFacePositionsDiagnostic(CldFaceFinderDiagnostic::Enum(id), count, faces), 5) << id;
  }
  ASSERT_EQ(f.SetSetting(CldFaceFinderSetting::voltraKeepDiagnostics, 1), 0);
  for (const int id : {-1, 3, 4, 5, 6, 9, 100}) {
    EXPECT_EQ(f.GetImageDiagnostic(CldFaceFinderDiagnostic::Enum(id), image), 3) << id;
  }
  for (const int id : {-1, 0, 1, 2, 7, 8}) {
    EXPECT_EQ(f.GetFacePositionsDiagnostic(CldFaceFinderDiagnostic::Enum(id), count, faces), 3) << id;
  }
  EXPECT_EQ(faces, nullptr);

  ASSERT_EQ(f.GetImageDiagnostic(CldFaceFinderDiagnostic::Enum(2), image), 0);
  EXPECT_EQ(image.width, 30);
  EXPECT_EQ(image.buffer[0], 2);
  f.SetMode(CldFaceFinderMode::Progressive);
  ASSERT_EQ(f.GetImageDiagnostic(CldFaceFinderDiagnostic::Enum(1), image), 0);
  EXPECT_EQ(image.buffer[0], 101);  // the progressive searcher's
}

TEST(FaceChecksTest, EyeImagesReplaceTheirPredecessor) {
  FakeFinder fake;
  FaceFinder& f = *fake.finder;
  f.SetSetting(CldFaceFinderSetting::voltraKeepDiagnostics, 1);
  CldVoltraGrayImage first, second;
  ASSERT_EQ(f.GetImageDiagnostic(CldFaceFinderDiagnostic::Enum(8), first), 0);
  EXPECT_EQ(first.width, 192);
  EXPECT_EQ(first.height, 96);
  EXPECT_EQ(first.buffer[192 * 96 - 1], 8);
  ASSERT_EQ(f.GetImageDiagnostic(CldFaceFinderDiagnostic::Enum(8), second), 0);
  EXPECT_EQ(second.width, 192);
  EXPECT_EQ(second.height, 96);
  // The first buffer was freed (the sanitizer build reads it as an error).
  EXPECT_EQ(second.buffer[0], 8);
}

TEST(FaceChecksTest, PositionListsAreCutTo700AndScoredForIds3And6) {
  FakeFinder fake;
  FaceFinder& f = *fake.finder;
  f.SetSetting(CldFaceFinderSetting::voltraKeepDiagnostics, 1);
  for (int i = 0; i < 750; ++i) fake.detector->boxes.push_back({{i, 0, i + 10, 10}, i % 2 == 0 ? i : -1});
  int count = 0;
  Face2D* faces = nullptr;
  ASSERT_EQ(f.GetFacePositionsDiagnostic(CldFaceFinderDiagnostic::Enum(4), count, faces), 0);
  EXPECT_EQ(count, 700);
  EXPECT_EQ(faces[699].GetRectangle().left, 699);
  EXPECT_EQ(faces[2].GetFaceFindingScore(), 0);
  ASSERT_EQ(f.GetFacePositionsDiagnostic(CldFaceFinderDiagnostic::Enum(6), count, faces), 0);
  EXPECT_EQ(faces[2].GetFaceFindingScore(), 2);
  EXPECT_EQ(faces[3].GetFaceFindingScore(), 0);  // no listed score: the slot keeps its value
  fake.detector->boxes.resize(3);
  ASSERT_EQ(f.GetFacePositionsDiagnostic(CldFaceFinderDiagnostic::Enum(3), count, faces), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(faces[4].GetRectangle().left, 4);  // beyond the count: as before
}

}  // namespace
}  // namespace Calder
