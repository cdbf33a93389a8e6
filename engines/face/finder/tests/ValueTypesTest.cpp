/*
 * Pins down the behaviour of the plain value types the face code passes around: faces in 2D and 3D
 * and the deformation coefficients. Each test builds its own object, drives it through public
 * calls and compares returned codes and stored values. A code of 0 means success and the other
 * numbers tell the kinds of refusal apart. The 3D tests also write straight into the fitting
 * result behind the face, to reach states they then read back through the getters.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Calder/Deformation.h"
#include "Calder/Face2D.h"
#include "Calder/Face3D.h"
#include "Face2DRecord.h"
#include "FittingResult.h"

namespace Calder {
namespace {

// The shared fixture has a count of two, so landmark indices 0 and 1 are valid and 2 is the first
// one refused. The face ID is left out here, and a later test expects it to read 0.
Face2D TwoLandmarkFace() {
  const CldVoltraPoint points[2] = {{10, 20}, {30, 21}};
  const int scores[2] = {5, 6};
  return Face2D(80, {1, 2, 50, 60}, 2, scores, points, {0, 3, -4});
}

TEST(Face2DTest, SettersRejectOutOfRangeValuesAndKeepTheRecord) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing. A case
    // that needed a capture would not convert to it.
    CldVoltraCode (*call)(Face2D&);
    CldVoltraCode code;
  };
  // Counts below 1 and negative scores give 3, while a count above 8, a bad landmark index and a
  // negative face ID give 4. So -1 yields 3 as a count but 4 as an index.
  const Case cases[] = {
      {"numLandmarks 0", [](Face2D& f) { return f.SetNumLandmarks(0); }, 3},
      {"numLandmarks -1", [](Face2D& f) { return f.SetNumLandmarks(-1); }, 3},
      {"numLandmarks 9", [](Face2D& f) { return f.SetNumLandmarks(9); }, 4},
      {"landmark index 2 of 2", [](Face2D& f) { return f.SetLandmark(CldVoltraLandmark::Enum(2), {1, 1}); }, 4},
      {"landmark index -1", [](Face2D& f) { return f.SetLandmark(CldVoltraLandmark::Enum(-1), {1, 1}); }, 4},
      {"landmark score index -1", [](Face2D& f) { return f.SetLandmarkScore(CldVoltraLandmark::Enum(-1), 1); }, 4},
      {"negative finding score", [](Face2D& f) { return f.SetFaceFindingScore(-1); }, 3},
      {"negative tracking score", [](Face2D& f) { return f.SetFaceTrackingScore(-1); }, 3},
      {"negative face ID", [](Face2D& f) { return f.SetFaceID(-1); }, 4},
  };
  // Each case gets a fresh face, so a setter that wrongly wrote something could not disturb the
  // cases after it.
  for (const Case& c : cases) {
    Face2D face = TwoLandmarkFace();
    const Face2D before(face);
    EXPECT_EQ(c.call(face), c.code) << c.what;
    // The bytewise compare covers the whole record, unused landmark slots included, so it also
    // depends on the copy constructor reproducing every byte.
    EXPECT_EQ(std::memcmp(face.Record(), before.Record(), sizeof(Face2DRecord)), 0) << c.what;
  }
}

TEST(Face2DTest, LandmarkAccessIsBoundedByTheCount) {
  Face2D face = TwoLandmarkFace();
  // The -7 values are a marker: they must survive both refused reads, which shows that a failed
  // get leaves the output alone.
  CldVoltraPoint p{-7, -7};
  EXPECT_EQ(face.GetLandmark(CldVoltraLandmark::Enum(2), p), 4);
  EXPECT_EQ(face.GetLandmark(CldVoltraLandmark::Enum(-1), p), 4);
  EXPECT_EQ(p.x, -7);
  EXPECT_EQ(face.GetLandmarkScore(CldVoltraLandmark::Enum(2)), 0);
  EXPECT_EQ(face.GetLandmarkScore(CldVoltraLandmark::Enum(-3)), 0);
  ASSERT_EQ(face.GetLandmark(CldVoltraLandmark::RightEye, p), 0);
  EXPECT_EQ(p.x, 30);
  EXPECT_EQ(face.GetLandmarkScore(CldVoltraLandmark::RightEye), 6);
  int id = -1;
  EXPECT_EQ(face.GetFaceID(id), 0);
  EXPECT_EQ(id, 0);
  // Raising the count to 8 opens indices 2 to 7, although the constructor was given only two
  // landmarks.
  EXPECT_EQ(face.SetNumLandmarks(8), 0);
  EXPECT_EQ(face.SetLandmark(CldVoltraLandmark::Enum(7), {4, 4}), 0);
}

// Both source arrays hold 12 entries, so the oversized count never reads past them. Score i equals
// i, hence slot 7 must read 7, and a negative count ends as 0.
TEST(Face2DTest, ConstructorsCopyAtMostEightLandmarks) {
  CldVoltraPoint points[12];
  int scores[12];
  for (int i = 0; i < 12; ++i) {
    points[i] = {i, i};
    scores[i] = i;
  }
  const Face2D many(1, {}, 12, scores, points, {}, 9);
  EXPECT_EQ(many.GetNumLandmarks(), 8);
  EXPECT_EQ(many.GetLandmarkScore(CldVoltraLandmark::Enum(7)), 7);
  int id = 0;
  many.GetFaceID(id);
  EXPECT_EQ(id, 9);
  const Face2D negative(1, {}, -3, scores, points, {});
  EXPECT_EQ(negative.GetNumLandmarks(), 0);
}

TEST(Face2DTest, CopiesAreDeepAndClearZeroes) {
  Face2D a = TwoLandmarkFace();
  Face2D b(a);
  b.SetFaceFindingScore(3);
  EXPECT_EQ(a.GetFaceFindingScore(), 80);
  // Self-assignment must leave the contents intact.
  a = a;
  EXPECT_EQ(a.GetFaceFindingScore(), 80);
  a.Clear();
  EXPECT_EQ(a.GetNumLandmarks(), 0);
  EXPECT_EQ(a.GetRectangle().right, 0);
}

TEST(DeformationTest, IndicesOutsideTheTablesReadZeroAndChangeNothing) {
  Deformation d;
  // Shape value i is i + 1 and expression value i is 100 + i, so a read from the wrong slot or
  // table shows up in the number: index 24 must give 25.
  for (int i = 0; i < 25; ++i) d.SetShapeParameter(i, i + 1);
  for (int i = 0; i < 6; ++i) d.SetExpressionParameter(i, 100 + i);
  d.SetShapeParameter(25, 5);
  d.SetShapeParameter(-1, 5);
  d.SetExpressionParameter(6, 5);
  EXPECT_EQ(d.GetShapeParameter(25), 0);
  EXPECT_EQ(d.GetShapeParameter(-1), 0);
  EXPECT_EQ(d.GetExpressionParameter(6), 0);
  EXPECT_EQ(d.GetShapeParameter(24), 25);
  EXPECT_EQ(d.GetExpressionParameter(0), 100);
  EXPECT_EQ(d.Values()[25], 100);  // expressions follow the 25 shape values
  EXPECT_STREQ(Deformation::GetShapeParameterName(11), "Mouse width");
  EXPECT_STREQ(Deformation::GetShapeParameterName(24), "Forehead Z");
  EXPECT_STREQ(Deformation::GetExpressionParameterName(5), "Outer eyebrow raise");
  EXPECT_EQ(Deformation::GetShapeParameterName(25), nullptr);
  EXPECT_EQ(Deformation::GetExpressionParameterName(-1), nullptr);
  // The copy is taken before slot 0 is overwritten, so it must still hold 1 if the values are not
  // shared.
  const Deformation copy(d);
  d.SetShapeParameter(0, -9);
  EXPECT_EQ(copy.GetShapeParameter(0), 1);
}

TEST(Face3DTest, ModelTypeChangeRebuildsTheRecordForThatModel) {
  Face3D face;
  ASSERT_EQ(face.GetStatus(), 0);
  EXPECT_EQ(face.getVoltraFittingResult()->vertices.size(), 115u);
  EXPECT_EQ(face.getVoltraFittingResult()->textureMap.triangleCount, 188);
  // The nonzero scale is there to be lost: switching to another model type must bring it back to
  // 0.
  face.SetModelScaleFactor(2.5f);
  EXPECT_EQ(face.SetModelType(CldFace3DModelType::Large), 0);
  const FittingResult& r = *face.getVoltraFittingResult();
  EXPECT_EQ(r.vertices.size(), 354u);
  EXPECT_EQ(r.textureMap.triangleCount, 670);
  EXPECT_EQ(r.textureMap.points.size(), 670u * 3);
  EXPECT_EQ(face.GetModelScaleFactor(), 0.0f);
  face.SetModelScaleFactor(1.5f);
  face.SetEstimatedPose({1, 2, 3});
  EXPECT_EQ(face.SetModelType(CldFace3DModelType::Large), 0);  // same type keeps the fit
  EXPECT_EQ(face.GetModelScaleFactor(), 1.5f);
  EXPECT_EQ(face.GetEstimatedPose().roll, 3);
}

TEST(Face3DTest, PivotsDiagnosticsAndCopies) {
  Face3D face;
  const CldVoltraLandmark::Enum ids[3] = {CldVoltraLandmark::Enum(0), CldVoltraLandmark::Enum(1),
                                          CldVoltraLandmark::Enum(6)};
  const CldVoltraPoint points[3] = {{1, 2}, {3, 4}, {5, 6}};
  ASSERT_EQ(face.SetPivotLandmarks(3, ids, points), 0);
  // Two pivots are refused with 4, and the read below still finds three, so the refusal keeps the
  // earlier set.
  EXPECT_EQ(face.SetPivotLandmarks(2, ids, points), 4);
  int n = 0;
  CldVoltraLandmark::Enum gotIds[3] = {};
  CldVoltraPoint gotPoints[3] = {};
  ASSERT_EQ(face.GetPivotLandmarks(n, gotIds, gotPoints), 0);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(gotIds[2], 6);
  EXPECT_EQ(gotPoints[2].y, 6);
  // Sets an arrangement directly in the result to reach code 5. It must go back to 1 afterwards,
  // because the copy made at the end reads its pivots again.
  face.getVoltraFittingResult()->pivotArrangement = 7;
  EXPECT_EQ(face.GetPivotLandmarks(n, gotIds, gotPoints), 5);
  face.getVoltraFittingResult()->pivotArrangement = 1;

  CldVoltraGrayImage image{nullptr, -1, -1};
  EXPECT_EQ(face.GetImageDiagnostic(CldFaceFitterDiagnostic::Enum(2), image), 3);
  EXPECT_EQ(image.width, -1);
  ASSERT_EQ(face.GetImageDiagnostic(CldFaceFitterDiagnostic::Enum(5), image), 0);
  EXPECT_EQ(image.width, 80);
  EXPECT_EQ(image.height, 126);
  // The image is a view into the face's own buffer, starting 200 * 126 = 25200 bytes in, so it is
  // usable only while that buffer stays in place.
  EXPECT_EQ(image.buffer, face.getVoltraFittingResult()->diagnosticImages.data() + 200 * 126);

  auto& results = face.getVoltraFittingResult()->fittingResults;
  // Slot i holds 100 + i, which makes 104 identify slot 4 as the source of both diagnostic 9 and
  // the fitting score.
  for (int i = 0; i < 11; ++i) results[static_cast<size_t>(i)] = 100 + i;
  results[0] = -1;
  int value = 0;
  EXPECT_EQ(face.GetIntegerDiagnostic(CldFaceFitterDiagnostic::Enum(9), value), 0);
  EXPECT_EQ(value, 104);
  EXPECT_EQ(face.GetIntegerDiagnostic(CldFaceFitterDiagnostic::Enum(16), value), 3);
  EXPECT_EQ(face.GetFittingScore(), 104);
  EXPECT_EQ(face.GetFittingQuality(), 1);

  face.getVoltraFittingResult()->diagnosticImages[5] = 9;
  const Face3D copy(face);
  // A copy carries the fitting results and pivots but not the diagnostic pixels: the 9 written
  // above reads as 0.
  EXPECT_EQ(copy.getVoltraFittingResult()->diagnosticImages[5], 0);
  EXPECT_EQ(copy.getVoltraFittingResult()->fittingResults[10], 110);
  ASSERT_EQ(copy.GetPivotLandmarks(n, gotIds, nullptr), 0);
  EXPECT_EQ(n, 3);
}

}  // namespace
}  // namespace Calder
