// Fit evaluation on the synthetic model set: standard frame, pose from angles
// and from three points, the quality verdict, equalisation, sampling and the
// texture map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "Calder/TextureMap.h"
#include "NumpyReference.h"
#include "face/fitting/FitEvaluation.h"
#include "face/fitting/FittingModels.h"

namespace Calder {
namespace {

// Pins the eye positions of the undeformed type-0 model. Both eyes share row 58, so the eye
// distance is simply 60 - 19 = 41.
TEST(StandardFrameTest, TypeZeroEyes) {
  FaceModel model;
  model.SelectModelType(0);
  const StandardFrame f = ComputeStandardLandmarks(model);
  EXPECT_EQ(f.landmarks[0].x, 19);
  EXPECT_EQ(f.landmarks[0].y, 58);
  EXPECT_EQ(f.landmarks[1].x, 60);
  EXPECT_EQ(f.landmarks[1].y, 58);
  EXPECT_EQ(f.eyeDistance, 41);
}

// Each case gives S, F, D, M and the code they must produce. Several differ in a single value to
// pin a limit: with S 7899 and F 1, D 101 and M 700 give 2, while M 699 or D 102 gives 1. F 3
// gives 2 at S 6399 but 0 at S 8000, so the low-score rule has to be tried before the one for F.
TEST(QualityCodeTest, RulesInOrder) {
  struct Case {
    int S, F, D, M, code;
  };
  for (const Case& c : {Case{6399, 0, 5000, 0, 2}, Case{6399, 3, 0, 0, 2}, Case{7899, 1, 101, 700, 2},
                        Case{7899, 1, 101, 699, 1}, Case{7899, 1, 102, 700, 1}, Case{7599, 0, 0, 0, 1},
                        Case{8000, 0, 0, 0, -1}, Case{8999, 1, 500, 0, 1}, Case{9500, 0, 0, 0, -2},
                        Case{9500, 3, 0, 0, 0}, Case{9500, 2, 0, 0, 0}, Case{9500, 1, 101, 0, 1},
                        Case{9500, 1, 102, 0, -1}, Case{11900, 1, 0, 1000, -2}, Case{8000, 3, 0, 0, 0}})
    EXPECT_EQ(QualityCode(c.S, c.F, c.D, c.M), c.code) << c.S << " " << c.F << " " << c.D << " " << c.M;
}

// Builds a matrix from known angles and reads the angles back. The cases mix signs and reach yaw
// -60 and roll 80, so a swapped axis or a lost sign shows up as more than the one degree allowed.
TEST(PoseTest, AnglesFromPoseMatrixInvertsPoseMatrixFromAngles) {
  struct Case {
    float scale;
    int pitch, yaw, roll;
  };
  for (const Case& c : {Case{1.0f, 0, 0, 0}, Case{0.1f, 0, 15, 10}, Case{0.25f, 10, -30, 5}, Case{2.0f, -20, 40, -60},
                        Case{0.07f, 5, 0, 30}, Case{0.5f, -35, -60, 80}}) {
    const PoseAngles a = AnglesFromPoseMatrix(PoseMatrixFromAngles(c.scale, c.pitch, c.yaw, c.roll));
    EXPECT_NEAR(a.pitch, c.pitch, 1) << c.pitch << " " << c.yaw << " " << c.roll;
    EXPECT_NEAR(a.yaw, c.yaw, 1) << c.pitch << " " << c.yaw << " " << c.roll;
    EXPECT_NEAR(a.roll, c.roll, 1) << c.pitch << " " << c.yaw << " " << c.roll;
    // The bound is relative, so small scales are held as tightly as large ones: at 0.07 the error
    // may be 0.0021.
    EXPECT_NEAR(a.scale, c.scale, c.scale * 0.03f);
  }
}

// Projects three model points with a known matrix, rounds them to pixels and lets AlignThreePoints
// find the pose again. At scale 0.05 the first two points, 628 units apart, are only about 31
// pixels apart, so rounding by half a pixel is already over one percent.
TEST(PoseTest, AlignThreePointsRecoversRotationAndScale) {
  const std::array<Vertex, 3> model = {Vertex{-314, -161, -31}, Vertex{314, -161, -31}, Vertex{0, 428, 145}};
  struct Case {
    float scale;
    int pitch, yaw, roll;
  };
  for (const Case& c : {Case{0.1f, 0, 15, 10}, Case{0.2f, 5, -20, -15}, Case{0.05f, -10, 25, 40}}) {
    const Matrix3 truth = PoseMatrixFromAngles(c.scale, c.pitch, c.yaw, c.roll);
    std::array<CldVoltraPoint, 3> image;
    for (size_t i = 0; i < 3; ++i) {
      // Offsets are taken from point 0, so that point lands on (1000, 1000) whatever the rotation.
      const float d[3] = {float(model[i].x - model[0].x), float(model[i].y - model[0].y), float(model[i].z - model[0].z)};
      // Only the first two matrix rows are used: the projection is parallel and drops depth.
      image[i] = {static_cast<int32_t>(std::lround(truth[0][0] * d[0] + truth[0][1] * d[1] + truth[0][2] * d[2] + 1000)),
                  static_cast<int32_t>(std::lround(truth[1][0] * d[0] + truth[1][1] * d[1] + truth[1][2] * d[2] + 1000))};
    }
    Matrix3 m{};
    std::array<float, 3> t{};
    ASSERT_TRUE(AlignThreePoints(model, image, m, t));
    // The translation is the image position of the first point, taken over without rounding.
    EXPECT_EQ(t[0], float(image[0].x));
    const PoseAngles a = AnglesFromPoseMatrix(m);
    // Image points are whole pixels: a few degrees of play at these sizes.
    EXPECT_NEAR(a.scale, c.scale, c.scale * 0.08f) << c.yaw;
    EXPECT_NEAR(a.roll, c.roll, 3) << c.yaw;
    // Only the size of the yaw is compared, because the solution with negated depths fits the
    // image equally well and turns the other way.
    EXPECT_NEAR(std::abs(a.yaw), std::abs(c.yaw), 8) << c.yaw;
    // The image points are reproduced.
    for (size_t i = 0; i < 3; ++i) {
      // This holds for either of the two solutions, so it checks the fit where the yaw comparison
      // cannot.
      const float d[3] = {float(model[i].x - model[0].x), float(model[i].y - model[0].y), float(model[i].z - model[0].z)};
      EXPECT_NEAR(m[0][0] * d[0] + m[0][1] * d[1] + m[0][2] * d[2] + t[0], image[i].x, 1.0);
      EXPECT_NEAR(m[1][0] * d[0] + m[1][1] * d[1] + m[1][2] * d[2] + t[1], image[i].y, 1.0);
    }
  }
}

// Known rotations and scales posed and projected by numpy: the alignment
// gives s R, or its mirror (depths negated), which three image points cannot
// tell apart. Whole-pixel image points leave some play; exact ones leave
// only single-precision rounding.
TEST(PoseTest, AlignThreePointsRecoversNumpyPoses) {
  std::string reason;
  // Without a usable numpy the test is skipped rather than failed, and the reason is shown.
  if (!testing::NumpyReference::Available(reason)) GTEST_SKIP() << reason;
  constexpr int kCases = 200;
  struct Case {
    const char* points;
    double tolerance;  // largest |M - expected| entry, relative to s
  };
  // Both rounds run the same script with the same arguments apart from the point kind; the
  // tolerance is what separates them.
  for (const Case& c : {Case{"rounded", 0.05}, Case{"exact", 2e-5}}) {
    testing::NumpyReference reference(FACE_FITTING_TEST_DIR "/pose_reference.py");
    ASSERT_TRUE(reference.Run(c.points, {"9603", std::to_string(kCases)})) << c.points;
    const auto model = reference.Read<int32_t>("model.i32");
    const auto image = reference.Read<int32_t>("image.i32");
    const auto scale = reference.Read<double>("scale.f64");
    const auto expected = reference.Read<double>("expected.f64");
    // The sizes are asserted before the loop, which indexes without checks: each case has one
    // scale, nine model values, six image values and nine matrix entries.
    ASSERT_EQ(scale.size(), size_t{kCases}) << c.points;
    ASSERT_EQ(model.size(), 9 * scale.size());
    ASSERT_EQ(image.size(), 6 * scale.size());
    ASSERT_EQ(expected.size(), 9 * scale.size());
    double worst = 0;
    for (size_t n = 0; n < scale.size(); ++n) {
      std::array<Vertex, 3> P;
      std::array<CldVoltraPoint, 3> p;
      for (size_t i = 0; i < 3; ++i) {
        // Values are stored case by case and point by point. Point 1 of case 2 starts at 9 * 2 + 3
        // = 21 in model and at 6 * 2 + 2 = 14 in image.
        P[i] = {model[9 * n + 3 * i], model[9 * n + 3 * i + 1], model[9 * n + 3 * i + 2]};
        p[i] = {image[6 * n + 2 * i], image[6 * n + 2 * i + 1]};
      }
      Matrix3 m{};
      std::array<float, 3> t{};
      ASSERT_TRUE(AlignThreePoints(P, p, m, t)) << c.points << " case " << n;
      // Exact equality is right here, since the translation is copied from the first image point
      // and its depth part is 0.
      EXPECT_EQ(t, (std::array<float, 3>{float(p[0].x), float(p[0].y), 0.0f})) << c.points << " case " << n;
      double error = 0;
      for (size_t r = 0; r < 3; ++r)
        for (size_t k = 0; k < 3; ++k) error = std::max(error, std::fabs(m[r][k] - expected[9 * n + 3 * r + k]) / scale[n]);
      // The error was divided by the scale, so one tolerance serves poses of all sizes.
      EXPECT_LE(error, c.tolerance) << c.points << " case " << n << " scale " << scale[n];
      worst = std::max(worst, error);
    }
    // Printed for information only; the limits are checked case by case above.
    std::printf("%s image points: largest |M - s R| / s %.2e over %d poses\n", c.points, worst, kCases);
  }
}

// The values 42 and 7 are markers: they show whether a refused call left the matrix and the
// translation alone.
TEST(PoseTest, DegenerateAlignmentsAreRefused) {
  Matrix3 m{};
  m[0][0] = 42;
  std::array<float, 3> t{7, 7, 7};
  const std::array<CldVoltraPoint, 3> image = {CldVoltraPoint{0, 0}, CldVoltraPoint{10, 0}, CldVoltraPoint{5, 8}};
  // Collinear model points: D = 0.
  EXPECT_FALSE(AlignThreePoints({Vertex{0, 0, 0}, Vertex{10, 0, 0}, Vertex{20, 0, 0}}, image, m, t));
  // Coinciding model points.
  EXPECT_FALSE(AlignThreePoints({Vertex{0, 0, 0}, Vertex{0, 0, 0}, Vertex{5, 5, 0}}, image, m, t));
  // Image far larger than any view of the model: negative radicand or no real depth.
  const std::array<CldVoltraPoint, 3> stretched = {CldVoltraPoint{0, 0}, CldVoltraPoint{1000, 0}, CldVoltraPoint{0, 1}};
  Matrix3 before = m;
  // Either answer is accepted here. What matters is that a refusal changes nothing.
  const bool aligned = AlignThreePoints({Vertex{0, 0, 0}, Vertex{10, 0, 0}, Vertex{0, 10, 0}}, stretched, m, t);
  if (!aligned) {
    EXPECT_EQ(m, before);
  }
  EXPECT_EQ(m[0][0], aligned ? m[0][0] : 42.0f);
  // An accepted alignment moves the translation to the first image point, whose x is 0.
  EXPECT_EQ(t[0], aligned ? 0.0f : 7.0f);
}

// The first matrix has 0 in its top left corner, where elimination without row exchange would
// divide by zero. The inverse replaces the input, so the original is kept for the product check.
TEST(PoseTest, Invert3x3) {
  Matrix3 a = {{{0, 2, 1}, {1, 0, 0}, {3, 0, 4}}};
  const Matrix3 original = a;
  ASSERT_EQ(Invert3x3(a), 0);
  for (size_t r = 0; r < 3; ++r)
    for (size_t c = 0; c < 3; ++c) {
      float v = 0;
      for (size_t k = 0; k < 3; ++k) v += original[r][k] * a[k][c];
      EXPECT_NEAR(v, r == c ? 1.0f : 0.0f, 1e-5f) << r << c;
    }
  // The second row is twice the first, so the determinant is 0.
  Matrix3 singular = {{{1, 2, 3}, {2, 4, 6}, {0, 1, 1}}};
  EXPECT_EQ(Invert3x3(singular), -1);
}

// Pixels that are 0 or masked out are not counted and come out as 0. The others get their
// cumulative count times 255 / N, cut to a whole number: 10 covers 2 of 4 pixels, which makes 127.
TEST(EqualizeTest, MaskedNonZeroPixelsOnly) {
  const uint8_t sample[6] = {0, 10, 10, 20, 30, 40};
  const uint8_t mask[6] = {255, 255, 255, 255, 255, 0};
  uint8_t out[6];
  EqualizeMasked(6, sample, mask, out);
  // Counted: 10, 10, 20, 30 (N = 4): L[10] = 127, L[20] = 191, L[30] = 255.
  const uint8_t expected[6] = {0, 127, 127, 191, 255, 0};
  EXPECT_EQ(std::vector<uint8_t>(out, out + 6), std::vector<uint8_t>(expected, expected + 6));
  const uint8_t black[6] = {};
  // Filled with 9 first, so that the zeros prove the output is written even when no pixel counts.
  std::fill(out, out + 6, 9);
  EqualizeMasked(6, black, mask, out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 6), std::vector<uint8_t>(6, 0));
}

// Scores two flat inputs. An all-black one leaves the equalisation nothing to count and must still
// give results that are not negative; a uniform grey one is used to rebuild the total score from
// its parts.
TEST(EvaluationTest, FlatSamplesScoreFiniteAndBlackIsHandled) {
  FaceModel model;
  model.SelectModelType(0);
  FittingTableSet set;
  selectFittingTables(&set, 0);
  std::array<uint8_t, kFitterDiagnosticBytes> images{};
  std::array<int32_t, kFittingResults> results{};
  EvaluateCosts(images.data(), set, model.Sizes(), results);  // all black: nothing counted
  for (int i = 4; i <= 10; ++i) EXPECT_GE(results[size_t(i)], 0) << i;
  std::fill(images.begin(), images.end(), 120);
  EvaluateCosts(images.data(), set, model.Sizes(), results);
  // S = row asymmetry of the equalised face + 2 x regions + masked face.
  std::vector<uint8_t> equalised(10080);
  // Repeats the equalisation of image 0 outside EvaluateCosts; 10080 is 80 * 126, the type-0
  // frame.
  EqualizeMasked(10080, images.data(), set.faceMask, equalised.data());
  const int32_t asymmetry = RowAsymmetry(equalised.data(), 80, 126);
  // Results 7, 8 and 9 enter the total twice, result 5 and the row asymmetry once.
  EXPECT_EQ(results[4], asymmetry + 2 * (results[7] + results[8] + results[9]) + results[5]);
}

TEST(SamplingTest, TypeOneFillsProfilesTypeZeroLeavesThem) {
  std::vector<uint8_t> image(320 * 240);
  // Values run from 1 to 200, so neither 0 nor the marker 250 can come from the picture itself.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(1 + i % 200);
  for (int type : {0, 1}) {
    FaceModel model;
    model.SelectModelType(type);
    std::vector<FaceVertex> q;
    ProjectModel(model, model.GetLandmarkVertex(0), PoseMatrixFromAngles(0.15f, 0, 0, 0), {120, 100, 0}, q);
    std::array<uint8_t, kFitterDiagnosticBytes> images;
    // The marker shows what sampling wrote: 250 left means untouched.
    images.fill(250);
    SampleStandardFrame({image.data(), 320, 240}, model, q, images.data());
    auto count = [&](size_t from, size_t n, uint8_t v) { return std::count(images.begin() + long(from), images.begin() + long(from + n), v); };
    const StandardSizes s = model.Sizes();
    // The whole face image has to be written for both types, and the next check wants over half of
    // it to be non-zero.
    EXPECT_EQ(count(kFaceImage, size_t(s.width * s.height), 250), 0);
    EXPECT_LT(count(kFaceImage, size_t(s.width * s.height), 0), s.width * s.height / 2) << type;
    if (type == 0) {
      // A type-0 model must leave this range exactly as it was.
      EXPECT_EQ(count(kProfileImage1, 80 * 126, 250), 80 * 126);  // image 5 untouched
    } else {
      EXPECT_LT(count(kProfileImage0, size_t(s.profileWidth * s.height), 0), s.profileWidth * s.height);
      EXPECT_LT(count(kProfileImage1, size_t(s.profileWidth * s.height), 250), s.profileWidth * s.height / 2);
    }
  }
}

// Hidden triangles all point at pixel (0, 0) of the map, so that pixel is set to grey 128 instead
// of the picture's 60. The byte at index 3 belongs to the next pixel and still shows the picture.
TEST(TextureMapTest, HiddenTrianglesGetPointZeroAndPixelZeroIsGrey) {
  FaceModel model;
  model.SelectModelType(0);
  std::vector<uint8_t> image(320 * 240 * 3, 60);
  std::vector<FaceVertex> q;
  // Turned 100 degrees: part of the mesh faces away.
  ProjectModel(model, model.GetLandmarkVertex(0), PoseMatrixFromAngles(0.1f, 0, 100, 0), {160, 120, 0}, q);
  Texturemap map;
  BuildTextureMap(image.data(), 320, 240, 3, model, q, map);
  EXPECT_EQ(map.bytesPerPixel, 3);
  EXPECT_EQ(map.pixels[0], 128);
  EXPECT_EQ(map.pixels[2], 128);
  EXPECT_EQ(map.pixels[3], 60);
  int hidden = 0, visible = 0;
  for (int t = 0; t < 188; ++t) {
    const bool seen = TriangleVisible(q, model.GetTriangle(t));
    for (int c = 0; c < 3; ++c) {
      const CldVoltraPoint p = map.points[size_t(t * 3 + c)];
      if (!seen) {
        EXPECT_EQ(p.x, 0);
        EXPECT_EQ(p.y, 0);
      } else {
        // The two q[0].x terms cancel, which leaves the distance from the leftmost projected
        // vertex: a vertex at 170 with the leftmost at 130 belongs at column 40 of the map.
        EXPECT_EQ(p.x, q[size_t(model.GetTriangle(t).v[size_t(c)])].x - q[0].x + (q[0].x - std::min_element(q.begin(), q.end(), [](auto& a, auto& b) { return a.x < b.x; })->x));
      }
    }
    seen ? ++visible : ++hidden;
  }
  // Both kinds must occur, or one branch of the loop above would have checked nothing.
  EXPECT_GT(hidden, 0);
  EXPECT_GT(visible, 0);
}

}  // namespace
}  // namespace Calder


namespace Calder {
namespace {

// Assigns a larger map to a smaller one. The target must take over the triangle count with the
// points, and must own its pixels.
TEST(TextureMapTest, CopiesAreDeepAndTakeTheTriangleCount) {
  TextureMap small(188), large(670);
  // The last point of 670 triangles: index 2009 of 2010.
  large.GetTexturemap()->points[669 * 3 + 2] = {7, 9};
  large.GetTexturemap()->width = 2;
  large.GetTexturemap()->height = 1;
  large.GetTexturemap()->pixels = {1, 2};
  small = large;
  EXPECT_EQ(small.GetNumTriangles(), 670);
  EXPECT_EQ(small.GetTriangleVertex(669, 2).x, 7);
  EXPECT_EQ(small.GetWidth(), 2);
  // The stride is 1 although a row holds two pixels, so it is the step between pixels and not
  // between rows.
  EXPECT_EQ(small.GetStride(), 1);
  // Changing the source afterwards must not show in the copy.
  large.GetTexturemap()->pixels[0] = 99;
  EXPECT_EQ(small.GetTextureBitmap().GetBuffer()[0], 1);
  // Indices outside the map give (0, 0).
  for (auto [t, c] : {std::pair{670, 0}, std::pair{-1, 0}, std::pair{0, 3}, std::pair{0, -1}}) {
    EXPECT_EQ(small.GetTriangleVertex(t, c).x, 0);
    EXPECT_EQ(small.GetTriangleVertex(t, c).y, 0);
  }
  const TextureMap fresh(5);
  EXPECT_EQ(fresh.GetStride(), 1);
  // A map without pixels hands out a null buffer, so callers have to test for it.
  EXPECT_EQ(fresh.GetTextureBitmap().GetBuffer(), nullptr);
}

}  // namespace
}  // namespace Calder
