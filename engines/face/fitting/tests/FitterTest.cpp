// Fitting hints, the fitter's argument handling and a fit of a synthetic
// render, on the synthetic model set (installed by ModelTest.cpp's
// environment).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "Calder/FaceFitter.h"
#include "Calder/FaceRenderer.h"
#include "Calder/Model.h"
#include "FittingResult.h"
#include "SyntheticModels.h"
#include "face/fitting/FitArguments.h"
#include "face/fitting/FitFaceCheck.h"

namespace Calder {
namespace {

// Builds a finder result around two given eyes. The other six landmarks are placeholders in a row
// 40 pixels below the left eye, 10 apart; the rectangle leaves room around the eyes and most of it
// below them.
Face2DRecord FoundFace(CldVoltraPoint left, CldVoltraPoint right) {
  Face2DRecord f;
  f.landmarks[0] = left;
  f.landmarks[1] = right;
  for (int i = 2; i < 8; ++i) f.landmarks[i] = {left.x + 10 * i, left.y + 40};
  f.rectangle = {left.x - 30, left.y - 40, right.x + 30, right.y + 90};
  f.numLandmarks = 8;
  return f;
}

// Checks the default hints, then the pivot regions: counts 1 and 3 are the ones seen in use here,
// and a count of 2 is refused with code 4.
TEST(FittingHintsTest, DefaultsAndPivotRegions) {
  FittingHints hints;
  CldFacePose min, max;
  hints.GetPoseRange(min, max);
  EXPECT_EQ(min.yaw, -90);
  EXPECT_EQ(max.roll, 30);
  EXPECT_EQ(hints.GetNumIterations(), 3);
  const CldVoltraLandmark::Enum ids[3] = {CldVoltraLandmark::LeftEye, CldVoltraLandmark::RightEye,
                                          static_cast<CldVoltraLandmark::Enum>(6)};
  const CldVoltraRectangle regions[3] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
  EXPECT_EQ(hints.SetPivotLandmarksROI(2, ids, regions), 4);
  int n = 0;
  // The refused call left the single-pivot mode in place, so one region is reported. Null is
  // accepted for either output array.
  EXPECT_EQ(hints.GetPivotLandmarksROI(n, nullptr, nullptr), 0);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(hints.SetPivotLandmarksROI(3, ids, regions), 0);
  CldVoltraRectangle back[3];
  EXPECT_EQ(hints.GetPivotLandmarksROI(n, nullptr, back), 0);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(back[2].bottom, 12);
  FittingHints copy(hints);
  // Mode 1 stands for three pivots, mode 0 for one; the copy takes the mode over.
  EXPECT_EQ(copy.getVoltrafittingHints()->pivotMode, 1);
  // An unknown mode can only be planted through the raw record, and reading the regions then gives
  // code 5.
  copy.getVoltrafittingHints()->pivotMode = 7;
  EXPECT_EQ(copy.GetPivotLandmarksROI(n, nullptr, nullptr), 5);
  hints.Clear();
  EXPECT_EQ(hints.getVoltrafittingHints()->pivotMode, 0);
}

// Follows how missing hints are filled in from a found face. A hint that is present is enough by
// itself; where a region or the scale range is missing and there is no face to derive it from, the
// call gives code 3.
TEST(FitArgumentsTest, RangesFromTheFoundFace) {
  const std::array<int32_t, 3> ids = {0, 1, 6};
  FitArguments out;
  // No face and no hints.
  EXPECT_EQ(ResolveFitArguments(nullptr, nullptr, ids, 0, 320, 240, out), 3);
  // Region 0 and the scale range given: no face needed.
  fittingHints given;
  // A region for pivot 0 is enough in single-pivot mode.
  given.regionTopLeft[0] = {90, 110};
  given.regionBottomRight[0] = {110, 130};
  given.minScale = 0.08f;
  given.maxScale = 0.12f;
  EXPECT_EQ(ResolveFitArguments(&given, nullptr, ids, 0, 320, 240, out), 0);
  // A missing scale range without a face.
  given.maxScale = 0;
  EXPECT_EQ(ResolveFitArguments(&given, nullptr, ids, 0, 320, 240, out), 3);
  // Eyes (100, 120) and (162, 120) on a type-0 face.
  const Face2DRecord level = FoundFace({100, 120}, {162, 120});
  ASSERT_EQ(ResolveFitArguments(nullptr, &level, ids, 0, 320, 240, out), 0);
  // The eyes are 62 pixels apart against 628 model units, so the middle scale is 0.0987. The range
  // reaches 20 percent to either side, about 0.079 to 0.118.
  EXPECT_FLOAT_EQ(out.hints.minScale, 0.8f * (62.0f / 628.0f));
  EXPECT_FLOAT_EQ(out.hints.maxScale, 1.2f * (62.0f / 628.0f));
  // The region is centred on the left eye at (100, 120) and reaches 6 pixels each way.
  EXPECT_EQ(out.regions[0].left, 94);
  EXPECT_EQ(out.regions[0].top, 114);
  EXPECT_EQ(out.regions[0].right, 106);
  EXPECT_EQ(out.regions[0].bottom, 126);
  // The roll range is 15 degrees either side of the eye line, which is level here.
  EXPECT_EQ(out.hints.minPose.roll, -15);
  EXPECT_EQ(out.hints.maxPose.roll, 15);
  // Eyes (100, 120) and (162, 182): 45 degrees.
  const Face2DRecord tilted = FoundFace({100, 120}, {162, 182});
  ASSERT_EQ(ResolveFitArguments(nullptr, &tilted, ids, 0, 320, 240, out), 0);
  // The eye line is 62 across and 62 down, or 45 degrees, so the range moves to 30 to 60 and
  // passes the default upper limit of 30.
  EXPECT_EQ(out.hints.minPose.roll, 30);
  EXPECT_EQ(out.hints.maxPose.roll, 60);
}

// The found face is valid in all cases, so each refusal comes from the hints or the pivot ids
// alone.
TEST(FitArgumentsTest, RefusedArguments) {
  const Face2DRecord level = FoundFace({100, 120}, {162, 120});
  FitArguments out;
  struct Case {
    const char* name;
    std::array<int32_t, 3> ids;
    int32_t mode;
    int32_t maxYaw;
    CldVoltraCode code;
  };
  // A yaw limit of 95 is refused with one pivot but accepted with three. Landmark ids run from 0
  // to 7, so -1, 8 and 9 fail, and an unknown pivot mode has its own code 4.
  for (const Case& c : {Case{"yaw 95, one pivot", {0, 1, 6}, 0, 95, 3}, Case{"yaw 95, three pivots", {0, 1, 6}, 1, 95, 0},
                        Case{"negative pivot id", {-1, 1, 6}, 0, 90, 3}, Case{"pivot id 8", {8, 1, 6}, 0, 90, 3},
                        Case{"third pivot id 9", {0, 1, 9}, 1, 90, 3}, Case{"pivot mode 2", {0, 1, 6}, 2, 90, 4}}) {
    fittingHints h;
    h.pivotMode = c.mode;
    h.maxPose.yaw = c.maxYaw;
    EXPECT_EQ(ResolveFitArguments(&h, &level, c.ids, 0, 320, 240, out), c.code) << c.name;
  }
}

// The test owns what New returns; through this deleter the fitter is freed even when an ASSERT
// leaves the test early.
struct FitterDeleter {
  void operator()(FaceFitter* f) const { delete f; }
};
struct FitRendererDeleter {
  void operator()(FaceSoftwareRenderer* r) const { delete r; }
};

TEST(FaceFitterTest, RefusesBadImagesAndUnfittedFaces) {
  // Starts at -1 so that a 0 afterwards proves that New wrote it.
  CldVoltraCode code = -1;
  std::unique_ptr<FaceFitter, FitterDeleter> fitter(FaceFitter::New(code));
  ASSERT_EQ(code, 0);
  // Sized for two bytes per pixel, so the same buffer also serves the later one-byte header.
  std::vector<uint8_t> pixels(64 * 48 * 2, 50);
  VoltraImage image;
  image.SetImageBuffer(pixels.data(), 64, 48, 2);
  Face3D face;
  Face2D found;
  *found.Record() = FoundFace({20, 20}, {40, 20});
  EXPECT_EQ(fitter->FitFace(image, face, &found, nullptr), 3);  // 2 bytes per pixel
  image.SetImageBuffer(pixels.data(), 64, 48, 1);
  EXPECT_EQ(fitter->FitFaceStep(image, face), 3);  // a fresh face
  // The image is fine now, but with neither a found face nor hints there is no region or scale to
  // start from.
  EXPECT_EQ(fitter->FitFace(image, face, nullptr, nullptr), 3);
}

// The texture map and triangle overlay a fitted face hands out.
TEST(Face3DOverlayTest, TextureCopyAndTriangleVertices) {
  // Fills a face's result by hand, so the overlay and texture accessors are tested without running
  // a fit.
  Face3D face;
  FittingResult& r = *face.getVoltraFittingResult();
  for (size_t i = 0; i < r.vertices.size(); ++i)
    r.vertices[i] = FaceVertex{int32_t(i), 1000 + int32_t(i), 7};
  r.textureMap.width = 2;
  r.textureMap.height = 1;
  r.textureMap.pixels = {11, 22};
  // Corner 2 of triangle 5, at index 17.
  r.textureMap.points[3 * 5 + 2] = {9, 8};
  TextureMap map = face.GetTextureMap();
  EXPECT_EQ(map.GetWidth(), 2);
  EXPECT_EQ(map.GetNumTriangles(), 188);
  EXPECT_EQ(map.GetTriangleVertex(5, 2).x, 9);
  ASSERT_EQ(map.GetTexturemap()->pixels.size(), 2u);
  map.GetTexturemap()->pixels[0] = 99;  // a copy: the face keeps its pixels
  EXPECT_EQ(r.textureMap.pixels[0], 11);

  Model model;
  for (const int t : {0, 187}) {
    CldVoltraPoint out[3];
    ASSERT_EQ(face.GetOverlaidTriangle3Vertices(t, out), 0);
    for (size_t c = 0; c < 3; ++c) {
      // The planted x is the vertex's own index and y is 1000 more, so the returned points tell
      // which vertices were looked up.
      const int32_t v = model.GetTriangle(t).v[c];
      EXPECT_EQ(out[c].x, v);
      EXPECT_EQ(out[c].y, 1000 + v);
    }
  }
  // The marker value 5 shows that a refused index leaves the output array alone.
  CldVoltraPoint out[3] = {{5, 5}, {5, 5}, {5, 5}};
  for (const int t : {-1, 188}) EXPECT_EQ(face.GetOverlaidTriangle3Vertices(t, out), 3) << t;
  EXPECT_EQ(out[0].x, 5);
  EXPECT_EQ(face.GetOverlaidTriangle3Vertices(0, nullptr), 3);
  // Type 1's table is larger.
  ASSERT_EQ(face.SetModelType(static_cast<CldFace3DModelType::Enum>(1)), 0);
  // The valid range follows the model type: 669 is the last triangle of type 1, far beyond the 188
  // of type 0.
  EXPECT_EQ(face.GetOverlaidTriangle3Vertices(669, out), 0);
  EXPECT_EQ(face.GetOverlaidTriangle3Vertices(670, out), 3);
}

using FitterPtr = std::unique_ptr<FaceFitter, FitterDeleter>;
using FitRendererPtr = std::unique_ptr<FaceSoftwareRenderer, FitRendererDeleter>;

// A type-0 face textured with the synthetic test texture.
Face3D SyntheticTexturedFace() {
  Face3D textured;
  Texturemap& map = textured.getVoltraFittingResult()->textureMap;
  map.width = map.height = 128;
  map.bytesPerPixel = 1;
  map.pixels.resize(128 * 128);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x)
      map.pixels[size_t(y * 128 + x)] = synthetic::TexturePixel(x, y);
  map.triangleCount = 188;
  // The points a new face comes with are dropped first; the loop then adds exactly 188 * 3 = 564,
  // in the triangle order that lookups rely on.
  map.points.clear();
  Model model;
  for (int t = 0; t < 188; ++t)
    for (int c = 0; c < 3; ++c) {
      // Texture places come from the undeformed model's vertices, so triangles that share a vertex
      // agree on its place and the texture has no seams.
      map.points.push_back(synthetic::TexturePoint(model.GetVertex(model.GetTriangle(t).v[size_t(c)])));
    }
  return textured;
}

// The textured face drawn at scale 0.1 (eye distance 63), roll 10 and yaw 15
// into 320 x 240, and the drawn landmarks.
struct SyntheticScene {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(320 * 240);
  VoltraImage image;
  Face2D drawn;
  // Holds the code of New or of Render, whichever came last. A constructor cannot ASSERT, so each
  // test checks this before using the scene.
  CldVoltraCode code = -1;

  SyntheticScene() {
    FitRendererPtr renderer(FaceSoftwareRenderer::New(code));
    if (code != 0) return;
    // The defaults have to come first, since they set yaw and roll back to 0.
    renderer->ApplyDefaultSettings();
    // Setting 11 is the eye distance in pixels: 63 / 628 is the scale of 0.1. Settings 12 and 14
    // are yaw and roll.
    renderer->SetSetting(static_cast<CldFaceRendererSetting::Enum>(11), 63);
    renderer->SetSetting(static_cast<CldFaceRendererSetting::Enum>(12), 15);
    renderer->SetSetting(static_cast<CldFaceRendererSetting::Enum>(14), 10);
    image.SetImageBuffer(pixels.data(), 320, 240, 1);
    code = renderer->Render(SyntheticTexturedFace(), image, &drawn);
  }
  // The image refers to the buffer in pixels, so a copied scene would still draw on the first
  // one's memory.
  SyntheticScene(const SyntheticScene&) = delete;
  SyntheticScene& operator=(const SyntheticScene&) = delete;
};

// Fits from the drawn eyes of the synthetic scene.
TEST(FaceFitterTest, FitsASyntheticRender) {
  // Fits a picture whose pose is known and compares the result with that pose, with the search's
  // own starting point, with a separately run face check and with a re-score of the same fit.
  CldVoltraCode code = -1;
  FitterPtr fitter(FaceFitter::New(code));
  ASSERT_EQ(code, 0);
  const SyntheticScene scene;
  ASSERT_EQ(scene.code, 0);
  const VoltraImage& image = scene.image;
  const Face2D& drawn = scene.drawn;

  Face3D face;
  // One pivot, the left eye, without a position: the fit has to find it in the region derived from
  // the found face.
  const CldVoltraLandmark::Enum ids[1] = {CldVoltraLandmark::LeftEye};
  ASSERT_EQ(face.SetPivotLandmarks(1, ids, nullptr), 0);
  FittingHints hints;
  hints.SetNumIterations(1);
  // Taken from the renderer's own landmarks, so the start is as good as a perfect finder would
  // give.
  const CldVoltraPoint left = drawn.Record()->landmarks[0], right = drawn.Record()->landmarks[1];
  Face2D found;
  *found.Record() = FoundFace(left, right);
  ASSERT_EQ(fitter->FitFace(image, face, &found, &hints), 0);
  const FittingResult& r = *face.getVoltraFittingResult();
  EXPECT_GT(r.modelScaleFactor, 0.0f);
  EXPECT_GT(r.fittingResults[4], 0);
  EXPECT_EQ(r.textureMap.triangleCount, 188);
  // The face mean is the drawn texture's, so the true pose is the target:
  // scale 0.1 within 5 %, roll 10 within 2, yaw 15 within 5 degrees, the
  // searched shape parameters within one step (2) of 0.
  EXPECT_NEAR(r.modelScaleFactor, 0.1f, 0.005f);
  EXPECT_NEAR(r.pose.roll, 10, 2);
  EXPECT_NEAR(r.pose.yaw, 15, 5);
  // The picture was drawn from an undeformed model, so shape values away from 0 would be the
  // search making up for a wrong pose.
  for (int k : {5, 8, 10, 0, 12, 17}) EXPECT_LE(std::abs(r.deformation.GetShapeParameter(k)), 2) << "parameter " << k;
  RecordProperty("scale", std::to_string(r.modelScaleFactor));
  RecordProperty("roll", r.pose.roll);
  RecordProperty("yaw", r.pose.yaw);
  std::printf("fit: scale %.4f roll %d yaw %d pitch %d score %d masked %d quality %d; shape", r.modelScaleFactor,
              r.pose.roll, r.pose.yaw, r.pose.pitch, r.fittingResults[4], r.fittingResults[5], r.fittingResults[0]);
  for (int k : {5, 8, 10, 0, 12, 17}) std::printf(" %d", r.deformation.GetShapeParameter(k));
  std::printf("\n");
  // The start of the search re-scored: eye pivot, middle scale, level pose
  // but the eye line's roll. The search keeps only improvements of the
  // masked residual.
  Face3D start;
  // Here the pivot position is given, because FitFaceStep scores the stored state and does not
  // search for one.
  ASSERT_EQ(start.SetPivotLandmarks(1, ids, &left), 0);
  // Eye distance in pixels over the model's 628 units.
  start.SetModelScaleFactor(std::sqrt(float((right.x - left.x) * (right.x - left.x) + (right.y - left.y) * (right.y - left.y))) / 628.0f);
  const int roll = static_cast<int>(std::lround(std::atan2(right.y - left.y, right.x - left.x) * 180 / M_PI));
  start.SetEstimatedPose(CldFacePose{0, 0, roll});
  ASSERT_EQ(fitter->FitFaceStep(image, start), 0);
  const FittingResult& s0 = *start.getVoltraFittingResult();
  std::printf("start: score %d masked %d; fit: score %d masked %d\n", s0.fittingResults[4], s0.fittingResults[5],
              r.fittingResults[4], r.fittingResults[5]);
  // Result 5 is the masked residual, the quantity the search lowers; the total in result 4 has
  // other parts and is not compared.
  EXPECT_LE(r.fittingResults[5], s0.fittingResults[5]);
  // The verdict is the internal finder's check of the fit's image 0.
  const FinderTableSet finderTables = RequireFinderTables(SharedFinderTables());
  // A second finder over the same shared tables, so the verdict is worked out independently of the
  // fitter's own finder.
  const std::unique_ptr<CDornFinderInt> checker = NewCheckFinder(finderTables);
  // The standard landmarks come from the neutral model, not from the fitted shape.
  FaceModel neutral;
  neutral.SelectModelType(0);
  const FaceCheck check = CheckStandardFrame(checker.get(), r.diagnosticImages.data(), 80, 126, ComputeStandardLandmarks(neutral));
  std::printf("check: F %d D %d M %d\n", check.result, check.deviation, check.landmarkScore);
  EXPECT_EQ(r.fittingResults[1], check.result);
  // Uses the stored D and M because these are 0 when the check finds no face, whatever the check
  // itself holds.
  EXPECT_EQ(r.fittingResults[0], QualityCode(r.fittingResults[4], check.result, r.fittingResults[2], r.fittingResults[3]));
  if (check.result > 0) {
    EXPECT_EQ(r.fittingResults[2], check.deviation);
    EXPECT_EQ(r.fittingResults[3], check.landmarkScore);
  }
  // Re-scoring the stored fit gives the same score.
  const int32_t score = r.fittingResults[4];
  // The score was copied beforehand, since r refers to this face and the call rewrites its
  // results.
  ASSERT_EQ(fitter->FitFaceStep(image, face), 0);
  EXPECT_EQ(face.getVoltraFittingResult()->fittingResults[4], score);
}

// What a fit or a render leaves: the fit's outputs and the drawing.
struct Outcome {
  // Holds copies, because the faces are gone by the time two outcomes are compared. Equality
  // covers every member, so a single differing vertex or pixel counts; drawing stays empty for
  // outcomes without a render.
  std::array<int32_t, kFittingResults> results{};
  std::vector<int32_t> vertices;
  std::array<uint8_t, kFitterDiagnosticBytes> diagnostics{};
  std::vector<uint8_t> texture;
  std::vector<uint8_t> drawing;
  bool operator==(const Outcome&) const = default;
};

Outcome OutcomeOf(const Face3D& face) {
  const FittingResult& r = *face.getVoltraFittingResult();
  Outcome o;
  o.results = r.fittingResults;
  // Each vertex is flattened to three numbers, in order, so the vector comparison covers position
  // and depth.
  for (const FaceVertex& v : r.vertices) o.vertices.insert(o.vertices.end(), {v.x, v.y, v.depth});
  o.diagnostics = r.diagnosticImages;
  o.texture = r.textureMap.pixels;
  return o;
}

// A fit and re-scores of a type-0 face and re-scores and renders of a type-1
// face in two threads at once (the two types select different process-wide
// sampling tables) give what each gives alone: the process-wide lock
// serialises them.
TEST(FaceFitterThreadsTest, FitsAndRendersInTwoThreadsGiveTheirLoneResults) {
  // The scene is drawn once and only read by both threads afterwards.
  const SyntheticScene scene;
  ASSERT_EQ(scene.code, 0);
  CldVoltraCode code = -1;
  // Each thread gets its own fitter, and only the second uses the renderer, so the threads meet
  // only in process-wide state.
  FitterPtr fitter0(FaceFitter::New(code)), fitter1(FaceFitter::New(code));
  FitRendererPtr renderer(FaceSoftwareRenderer::New(code));
  ASSERT_EQ(code, 0);
  renderer->SetSetting(static_cast<CldFaceRendererSetting::Enum>(11), 24);  // a small drawing
  const Face2DRecord* drawn = scene.drawn.Record();
  Face2D found;
  *found.Record() = FoundFace(drawn->landmarks[0], drawn->landmarks[1]);
  const CldVoltraLandmark::Enum ids[1] = {CldVoltraLandmark::LeftEye};
  const CldVoltraPoint pivot = drawn->landmarks[0];
  // Each lambda builds a fresh face, so no round can inherit anything from the one before.
  const auto fitType0 = [&] {
    Face3D face;
    face.SetPivotLandmarks(1, ids, nullptr);
    FittingHints hints;
    // Zero iterations keep the fit short while still running FitFace from start to end.
    hints.SetNumIterations(0);
    EXPECT_EQ(fitter0->FitFace(scene.image, face, &found, &hints), 0);
    return OutcomeOf(face);
  };
  const auto scoreType0 = [&] {
    Face3D face;
    face.SetPivotLandmarks(1, ids, &pivot);
    face.SetModelScaleFactor(0.1f);
    // Pitch, yaw and roll in this order; yaw 15 and roll 10 are the values the scene was drawn
    // with.
    face.SetEstimatedPose(CldFacePose{0, 15, 10});
    EXPECT_EQ(fitter0->FitFaceStep(scene.image, face), 0);
    return OutcomeOf(face);
  };
  const auto scoreAndRenderType1 = [&] {
    Face3D face;
    face.SetModelType(static_cast<CldFace3DModelType::Enum>(1));
    face.SetPivotLandmarks(1, ids, &pivot);
    face.SetModelScaleFactor(0.1f);
    face.SetEstimatedPose(CldFacePose{0, 20, 10});
    EXPECT_EQ(fitter1->FitFaceStep(scene.image, face), 0);
    Outcome o = OutcomeOf(face);
    o.drawing.assign(96 * 96, 0);
    VoltraImage target;
    // The renderer writes straight into the outcome's own vector, so that vector must not be
    // resized before Render returns.
    target.SetImageBuffer(o.drawing.data(), 96, 96, 1);
    EXPECT_EQ(renderer->Render(face, target, nullptr), 0);
    return o;
  };
  // The reference results are made on one thread, before the others start.
  const Outcome fitted0 = fitType0(), scored0 = scoreType0(), scored1 = scoreAndRenderType1();
  // A blank drawing would make the later comparisons pass without proving anything.
  ASSERT_NE(scored1.drawing, std::vector<uint8_t>(96 * 96, 0));
  constexpr int kSteps = 4;
  std::vector<Outcome> together0, together1;
  // Each thread appends to its own vector and nothing reads them until both joins are done, so the
  // test needs no lock of its own.
  std::thread first([&] {
    together0.push_back(fitType0());
    for (int i = 0; i < kSteps; ++i) together0.push_back(scoreType0());
  });
  std::thread second([&] {
    // Twice as many rounds as the other thread's re-scores, to keep the two types alternating for
    // longer.
    for (int i = 0; i < 2 * kSteps; ++i) together1.push_back(scoreAndRenderType1());
  });
  first.join();
  second.join();
  ASSERT_EQ(together0.size(), size_t{kSteps + 1});
  // Entry 0 is the full fit and the rest are re-scores, so they are held against different
  // references.
  EXPECT_TRUE(together0[0] == fitted0);
  for (size_t i = 1; i < together0.size(); ++i) EXPECT_TRUE(together0[i] == scored0) << "re-score " << i;
  for (size_t i = 0; i < together1.size(); ++i) EXPECT_TRUE(together1[i] == scored1) << "type 1, round " << i;
}

}  // namespace
}  // namespace Calder

namespace Calder {
namespace {

// Random hints, faces, found faces and image headers through FitFace,
// FitFaceStep and Render: codes only, no fault (run under the sanitizer
// build). FACE_FIT_FUZZ_ROUNDS sets the rounds.
TEST(FitterFuzzTest, RandomArgumentsGiveCodesOnly) {
  const char* env = std::getenv("FACE_FIT_FUZZ_ROUNDS");
  // Text that is not a number gives 0 rounds, and the loop is then skipped.
  const int rounds = env ? std::atoi(env) : 12;
  CldVoltraCode code = -1;
  std::unique_ptr<FaceFitter, FitterDeleter> fitter(FaceFitter::New(code));
  std::unique_ptr<FaceSoftwareRenderer, FitRendererDeleter> renderer(FaceSoftwareRenderer::New(code));
  ASSERT_EQ(code, 0);
  // A fixed seed makes the generator's sequence the same on every run, so a failing round can be
  // repeated.
  std::mt19937 random(96);
  // Both ends are included: pick(0, 9) == 0 is true about one time in ten.
  auto pick = [&random](int low, int high) { return low + static_cast<int>(random() % unsigned(high - low + 1)); };
  int fitted = 0;
  for (int round = 0; round < rounds; ++round) {
    const int width = pick(1, 90), height = pick(1, 90), stride = pick(0, 4);
    // Stride 0 is among the headers tried; the buffer still gets one byte per pixel so that it is
    // not empty.
    std::vector<uint8_t> pixels(size_t(width * height * std::max(stride, 1)));
    for (uint8_t& p : pixels) p = static_cast<uint8_t>(random());
    VoltraImage image;
    // About one header in ten has a null buffer, and about one in ten a negative width.
    image.SetImageBuffer(pick(0, 9) == 0 ? nullptr : pixels.data(), pick(0, 9) == 0 ? -width : width, height, stride);
    Face3D face;
    face.SetModelType(static_cast<CldFace3DModelType::Enum>(pick(0, 6) == 0 ? 1 : 0));
    FittingResult& r = *face.getVoltraFittingResult();
    // Valid ids are 0 to 7, so this range goes past both ends.
    for (int32_t& id : r.pivotLandmarkIds) id = pick(-2, 9);
    FittingHints hints;
    fittingHints& h = *hints.getVoltrafittingHints();
    h.pivotMode = pick(-1, 2);
    if (h.pivotMode == 1 && r.modelType != 0) h.pivotMode = 0;  // keeps the type-1 grid out of the bounded run
    for (int i = 0; i < 3; ++i) {
      h.regionTopLeft[i] = {pick(-20, 100), pick(-20, 100)};
      // The far corner may lie up to 5 pixels before the near one, which makes empty and inverted
      // regions.
      h.regionBottomRight[i] = {h.regionTopLeft[i].x + pick(-5, 12), h.regionTopLeft[i].y + pick(-5, 12)};
    }
    // Besides two plausible scales there are zero, a negative one, a huge one and NaN, which
    // compares false with everything and so slips past simple range tests.
    const float scales[] = {0.0f, -1.0f, 0.05f, 0.2f, 1e30f, std::nanf("")};
    h.minScale = scales[pick(0, 5)];
    h.maxScale = scales[pick(0, 5)];
    h.minPose = {pick(-200, 0), pick(-200, 0), pick(-200, 0)};
    h.maxPose = {pick(0, 200), pick(0, 200), pick(0, 200)};
    h.iterations = pick(-1, 1);
    Face2D found;
    Face2DRecord& f = *found.Record();
    for (CldVoltraPoint& p : f.landmarks) p = {pick(-50, 150), pick(-50, 150)};
    f.rectangle = {pick(-50, 100), pick(-50, 100), pick(-50, 200), pick(-50, 200)};
    // About a quarter of the rounds go without a found face and a quarter without hints.
    const CldVoltraCode fit = fitter->FitFace(image, face, pick(0, 3) ? &found : nullptr, pick(0, 3) ? &hints : nullptr);
    ASSERT_TRUE(fit == 0 || fit == 3 || fit == 4) << fit;
    fitted += fit == 0;
    // Runs on whatever FitFace left in the face, including after a refusal.
    const CldVoltraCode step = fitter->FitFaceStep(image, face);
    ASSERT_TRUE(step == 0 || step == 3) << step;
    // Sets all 15 ids to values that include negative ones and ones too large for a colour byte.
    // The renderer is shared by all rounds, but each round overwrites every setting.
    for (int id = 0; id < 15; ++id) renderer->SetSetting(static_cast<CldFaceRendererSetting::Enum>(id), pick(-300, 300));
    // Three bytes per pixel are enough for either target format chosen below.
    std::vector<uint8_t> out(size_t(width * height * 3));
    VoltraImage target;
    target.SetImageBuffer(out.data(), width, height, pick(0, 1) ? 1 : 3);
    Face2D drawn;
    const CldVoltraCode render = renderer->Render(face, target, &drawn);
    ASSERT_TRUE(render == 0 || render == 3) << render;
  }
  // Reports how many rounds got through to a real fit; a low number would mean that mostly the
  // argument checks were exercised.
  RecordProperty("fitted", fitted);
}

}  // namespace
}  // namespace Calder
