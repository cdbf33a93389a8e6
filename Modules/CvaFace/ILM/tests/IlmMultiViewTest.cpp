// Multi-view rendering of the 3D engine's fit: the reference pose's
// landmarks, refused settings, a frontal fit rendered back (numpy), five
// poses as PNG, and graphs on a pose's landmarks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "CvaImage/ByteImage.h"
#include "CvaImage/IOImage.h"
#include "EGM/ByteGraph.h"
#include "EGM/FloatGraph.h"
#include "ILM/ILMatch3d"
#include "IlmTestSupport.h"
#include "Matrix/TriangleWarp"

namespace ilmmultiviewtest {

using ilmtest::GeneratedModel;
using ilmtest::firstLine;
using ilmtest::floatsOfLine;
using ilmtest::thrownText;
using wtilm::ILMatch3d;
using wtilm::PoseList;
using wtmtx::Matrix;

constexpr unsigned sideC = 320;
// Start of the names of the matrix files that are read from the model's folder. A copy of the
// model needs them beside it under the same names, see copiedModel.
constexpr const char* prefixC = "ilm256_3D_test_app03_m054x060_y015p015_ed056_091110_test_none_3dData_";

// Generated at the first call and shared by the tests of this file, as the static lives until the
// program ends. Tests that damage files must therefore work on a copy.
GeneratedModel& model() {
  static GeneratedModel g("--version 1210 --pose-modes --pose-cases 40 --seed 66", true);
  return g;
}

// With pixelsA given, it must point to sideC * sideC bytes, one per pixel. Called without it, the
// image serves as a target for rendering or as a mere placeholder source.
wtimg::ByteImage greyImage(const std::uint8_t* pixelsA = nullptr) {
  return wtimg::ByteImage(sideC, sideC, wtimg::channelSequenceGray, 0, pixelsA, wtimg::unitNone, 0, 0);
}

// Fixes the settings the tests do not vary. The pose list is passed on as given, so it may lack
// "frontal", which the refusal tests use. One shift serves both axes, and a null roiA means no
// face region.
void initFrontal(ILMatch3d& engineA, const PoseList& posesA, const wtmtx::Roi* roiA = nullptr,
                 const std::string& inpaintingA = "telea", float scaleA = 1.0f, float shiftA = 0.0f) {
  engineA.initMultiView(int(sideC), int(sideC), scaleA, shiftA, shiftA, 1.0f, 1.0f, inpaintingA, 3.0f, 2, posesA,
                        roiA);
}

// The model's vertices with the rounded centroids of the landmark triangles.
std::vector<std::pair<float, float>> expectedLandmarks(const GeneratedModel& gA, const Matrix& trianglesA) {
  Matrix v;
  v.read(gA.path(std::string(prefixC) + "61nodeVtx3d_norm54.mtx"));
  std::vector<std::pair<float, float>> out;
  for (unsigned r = 0; r < v.numberOfRows(); ++r) out.emplace_back(v.value(0, r), v.value(1, r));
  // Appends one point per landmark triangle after the vertices, in triangle order. Adding 0.5 and
  // taking the floor rounds halves upwards: a sum of 101 gives 33.67 and so 34, while a mean of
  // -2.5 gives -2, where std::round would give -3.
  for (unsigned t = 0; t < trianglesA.numberOfRows(); ++t) {
    float x = 0, y = 0;
    for (unsigned c = 0; c < 3; ++c) {
      x += v.value(0, unsigned(trianglesA.value(c, t)));
      y += v.value(1, unsigned(trianglesA.value(c, t)));
    }
    out.emplace_back(std::floor(x / 3.0f + 0.5f), std::floor(y / 3.0f + 0.5f));
  }
  return out;
}

TEST(Ilm3dMultiView, FrontalLandmarksAndASecondPose) {
  GeneratedModel& gen = model();
  ILM_REQUIRE_MODEL(gen);
  ILMatch3d engine;
  engine.loadModel(gen.modelFile());
  initFrontal(engine, {{"frontal", 0.0f}});
  const auto expected = expectedLandmarks(gen, engine.landmarkTriangles());
  const Matrix alone = engine.multiView().dstLandmarkSet(0, "frontal");
  ASSERT_EQ(alone.numberOfRows(), expected.size());
  // 61 vertices followed by 100 triangle centroids.
  ASSERT_EQ(expected.size(), 161u);
  for (unsigned i = 0; i < alone.numberOfRows(); ++i) {
    EXPECT_NEAR(alone.value(0, i), expected[i].first, 1e-4f) << i;
    EXPECT_NEAR(alone.value(1, i), expected[i].second, 1e-4f) << i;
  }
  // Without a face region: the 61-node triangulation, four extra vertices at 0.
  EXPECT_EQ(engine.multiViewVertices().numberOfCoordinates(), 65u);
  EXPECT_EQ(engine.modelVertices().numberOfCoordinates(), 61u);
  for (unsigned i = 61; i < 65; ++i)
    for (unsigned c = 0; c < 3; ++c) EXPECT_EQ(engine.multiViewVertices().coordinates().value(c, i), 0.0f);
  // The row count is compared with the file itself, so the check follows whatever triangulation
  // the generator wrote.
  Matrix tri61;
  tri61.read(gen.path(std::string(prefixC) + "61nodeTri.mtx"));
  EXPECT_EQ(engine.multiViewTriangles().numberOfRows(), tri61.numberOfRows());

  initFrontal(engine, {{"frontal", 0.0f}, {"zz", 0.3f}});
  const Matrix both = engine.multiView().dstLandmarkSet(0, "frontal");
  ASSERT_EQ(both.numberOfRows(), alone.numberOfRows());
  // Compared bit for bit, at 4 bytes per float: a further pose in the list must not disturb the
  // frontal landmarks at all.
  EXPECT_EQ(std::memcmp(both.dataPtr(), alone.dataPtr(), alone.numberOfElements() * 4), 0);
  // The turned pose moves the points off the vertical axis in x only.
  const Matrix turned = engine.multiView().dstLandmarkSet(0, "zz");
  // The largest shift is tested, not each one, because points near the axis hardly move. Pose
  // angles are in radians, so 0.3 is about 17 degrees. The loop stops at the 61 vertices and
  // leaves out the centroids behind them.
  float moved = 0;
  for (unsigned i = 0; i < 61; ++i) {
    moved = std::max(moved, std::fabs(turned.value(0, i) - alone.value(0, i)));
    EXPECT_NEAR(turned.value(1, i), alone.value(1, i), 1e-3f) << i;
  }
  EXPECT_GT(moved, 5.0f);
}

// Copies the model and its multi-view files into a folder of its own.
std::string copiedModel(const GeneratedModel& gA, const std::string& folderA) {
  // The engine derives its folder from the path of the model file, so the model and its matrix
  // files have to land in the same one. Existing copies are overwritten.
  std::filesystem::create_directories(folderA);
  for (const char* name : {"61nodeVtx3d_norm54.mtx", "61nodeTri.mtx", "65nodeTri.mtx"})
    std::filesystem::copy_file(gA.path(std::string(prefixC) + name), folderA + "/" + prefixC + name,
                               std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(gA.modelFile(), folderA + "/model.ilm", std::filesystem::copy_options::overwrite_existing);
  return folderA + "/model.ilm";
}

TEST(Ilm3dMultiView, RefusedSettingsKeepTheViews) {
  GeneratedModel& gen = model();
  ILM_REQUIRE_MODEL(gen);
  platform::testsupport::TempDir dir;
  const std::string folder = dir.path().string() + "/copy";
  ILMatch3d engine;
  engine.loadModel(copiedModel(gen, folder));
  EXPECT_EQ(engine.modelFolder(), folder + "/");
  initFrontal(engine, {{"frontal", 0.0f}, {"zz", 0.3f}});
  // Pose "zz" is the witness because none of the refused calls below names it. If one of them
  // replaced the views before failing, the lookup would no longer find this pose with these
  // values.
  const Matrix before = engine.multiView().dstLandmarkSet(0, "zz");
  auto unchanged = [&](const char* caseA) {
    const Matrix now = engine.multiView().dstLandmarkSet(0, "zz");
    ASSERT_EQ(now.numberOfElements(), before.numberOfElements()) << caseA;
    EXPECT_EQ(std::memcmp(now.dataPtr(), before.dataPtr(), before.numberOfElements() * 4), 0) << caseA;
    EXPECT_EQ(engine.multiViewVertices().numberOfCoordinates(), 65u) << caseA;
  };
  const wtmtx::Roi roi(100, 100, 120, 120);
  // Must equal the library's message letter for letter, its spelling included.
  const std::string noFrontal = "Reference pose frontal needed for landmark transfornmtion not initialized";
  EXPECT_EQ(firstLine(thrownText([&] { initFrontal(engine, {{"left", -0.3f}}); })), noFrontal);
  unchanged("no frontal");
  // The same refusal with a face region set, as the pose check must hold with and without one.
  EXPECT_EQ(firstLine(thrownText([&] { initFrontal(engine, {{"left", -0.3f}}, &roi, "telea", 1.0f, 160.0f); })),
            noFrontal);
  unchanged("no frontal, face region");
  // Method names are case-sensitive: "telea" is accepted elsewhere in this file, "Telea" is not.
  EXPECT_EQ(firstLine(thrownText([&] { initFrontal(engine, {{"frontal", 0.0f}}, nullptr, "Telea"); })),
            "unknown inpainting method Telea");
  unchanged("inpainting name");
  // A triangulation naming a vertex beyond the 61.
  {
    Matrix t;
    t.read(folder + "/" + prefixC + "61nodeTri.mtx");
    // Column 2 of row 5 is the third corner of triangle 5. The value has to pass 65, not just 61,
    // because the limit counts the four extra vertices as well. The damaged file stays in the
    // folder, so cases that need an intact triangulation belong above this one.
    t.setValue(2, 5, 70.0f);
    t.write(folder + "/" + prefixC + "61nodeTri.mtx");
    EXPECT_EQ(firstLine(thrownText([&] { initFrontal(engine, {{"frontal", 0.0f}}); })),
              "triangle 5 names vertex 70.000000 outside the 65 vertices");
    unchanged("triangle vertex 70");
  }
  std::filesystem::remove(folder + "/" + prefixC + "61nodeVtx3d_norm54.mtx");
  EXPECT_FALSE(thrownText([&] { initFrontal(engine, {{"frontal", 0.0f}}); }).empty());
  unchanged("no vertex file");
  // Before finalizeMultiView there is no source view.
  const wtimg::ByteImage src = greyImage();
  wtimg::ByteImage out = greyImage();
  // rfind with position 0 matches at the start only, so 0 means the message begins with this text;
  // what follows is left open.
  EXPECT_EQ(firstLine(thrownText([&] { engine.resultMultiViewImage(src, out, 0, "frontal"); }))
                .rfind("ILMatch3d::resultMultiViewImage(srcImageA, resultImageA) : \n\nkqxcp::Exception caught!", 0),
            0u);
  // A loaded model alone is not enough: finalizeMultiView needs an initMultiView before it.
  ILMatch3d fresh;
  fresh.loadModel(gen.modelFile());
  EXPECT_EQ(firstLine(thrownText([&] { fresh.finalizeMultiView(); })), "MultiView uninitialized");
}

// Bare pixel bytes without a header, so the reader has to know the image size.
void writeRaw(const std::string& fileA, const wtimg::ByteImage& imageA) {
  std::ofstream out(fileA, std::ios::binary);
  out.write(reinterpret_cast<const char*>(imageA.pixelPtr()), std::streamsize(imageA.byteCount()));
}

void writePng(const std::string& fileA, wtimg::ByteImage& imageA) {
  std::ofstream png(fileA, std::ios::binary);
  kqioi::IOImage(imageA).writePng(png, nullptr);
}

// A frontal face fitted with the constraint and rendered back into the
// frontal pose at its own place equals the input inside the face (numpy);
// then five poses as PNG, and graphs on a pose's landmarks.
TEST(Ilm3dMultiView, FrontalFitRenderedBackAndFivePoses) {
  GeneratedModel& gen = model();
  ILM_REQUIRE_MODEL(gen);
  std::ifstream truth(gen.path("frontaltruth.txt"));
  // The file is read by line position: two lines are skipped, the third holds the start parameters
  // and the fourth the face vertices. The order of these calls must follow the file.
  floatsOfLine(truth);
  floatsOfLine(truth);
  std::vector<float> start = floatsOfLine(truth);
  const std::vector<float> vertices = floatsOfLine(truth);
  std::ifstream raw(gen.path("frontal.raw"), std::ios::binary);
  // istreambuf_iterator takes the bytes as they are; istream_iterator would drop those that look
  // like white space.
  const std::vector<std::uint8_t> pixels{std::istreambuf_iterator<char>(raw), {}};
  ASSERT_EQ(pixels.size(), sideC * sideC);
  wtimg::ByteImage src = greyImage(pixels.data());
  // Id and name are set so that their transfer to the rendered image can be checked below.
  src.setId(12);
  src.setName("frontal face");

  ILMatch3d engine;
  engine.loadModel(gen.modelFile());
  engine.setShapeCalculationMethod("matrix");
  engine.setConstraint3dWeight(1.0f);
  engine.setNumberOfShapes2d(8);
  engine.setNumberOfAppearances(3);
  // Brings the start vector to the 8 shape parameters set above, padding with zeros or cutting the
  // rest. The matrix built from it reads exactly 8 values, so a shorter vector would be read past
  // its end.
  start.resize(8, 0.0f);
  engine.setParamsFromMatrix(Matrix(8, 1, start.data()));
  engine.setInputImage(src);
  engine.initILMIteration();
  engine.setBilinearAdaptionWarp(true);
  wtilm::Match3dSettings settings;
  settings.maxIterA = 40;
  settings.writeResultsToGlobalMinimumA = true;
  engine.match(settings);
  const Matrix& pose = engine.globalSet().poseParamsM;
  // The shifts are held multiplied by the square root of 54, about 7.348, and are divided by it
  // for printing: a stored 73.48 appears as 10.
  std::printf("fitted pose: scale %.4f, angles %.4f %.4f %.4f, shift %.3f %.3f\n", pose.value(0, 0), pose.value(1, 0),
              pose.value(2, 0), pose.value(3, 0), pose.value(4, 0) / std::sqrt(54.0f),
              pose.value(5, 0) / std::sqrt(54.0f));

  // Turns degrees into the radians a PoseList takes; 30 degrees become about 0.524. Left poses are
  // negative, right ones positive.
  const float deg = 3.14159265f / 180.0f;
  const PoseList poses = {{"frontal", 0.0f}, {"left15", -15 * deg}, {"left30", -30 * deg},
                          {"right15", 15 * deg}, {"right30", 30 * deg}};
  const wtmtx::Roi face(60, 70, 200, 180);
  // A shift of 160 is half the side of 320 and puts the origin at the middle of the picture.
  engine.initMultiView(int(sideC), int(sideC), 2.0f, 160.0f, 160.0f, 1.0f, 1.0f, "telea", 3.0f, 2, poses, &face);
  // Has to come after initMultiView and before the first resultMultiViewImage, which throws as
  // long as there is no source view. The five poses are then rendered from this one fit.
  engine.finalizeMultiView();
  wtimg::ByteImage frontal = greyImage();
  engine.resultMultiViewImage(src, frontal, 0, "frontal");
  EXPECT_EQ(frontal.id(), 12u);
  EXPECT_EQ(frontal.name(), "frontal face");

  platform::testsupport::TempDir dir;
  const std::string a = dir.path().string() + "/input.raw", b = dir.path().string() + "/frontal.raw",
                    v = dir.path().string() + "/vertices.txt", result = dir.path().string() + "/check.txt";
  writeRaw(a, src);
  writeRaw(b, frontal);
  {
    std::ofstream out(v);
    for (float x : vertices) out << x << ' ';
  }
  const char* py = std::getenv("ILM_PYTHON");
  // ILM_PYTHON selects the interpreter. ILM_TESTS_DIR must be a string literal, as it is joined to
  // its neighbours at compile time. Both output streams go into the result file, so a script error
  // appears in the failure message of the next line.
  const std::string run = std::string(py != nullptr ? py : "/usr/bin/python3") + " " ILM_TESTS_DIR
                          "/check_multiview.py " + a + " " + b + " " + v + " > " + result + " 2>&1";
  ASSERT_EQ(std::system(run.c_str()), 0) << std::ifstream(result).rdbuf();
  std::string word;
  // Start values that fail both limits below: if the script printed nothing, no extraction changes
  // them. The expected output is word, mean, word, count.
  float mean = 1e9f;
  int count = 0;
  std::ifstream(result) >> word >> mean >> word >> count;
  std::printf("frontal re-render: mean grey difference %.3f over %d face pixels (numpy)\n", mean, count);
  EXPECT_LE(mean, 3.0f);
  EXPECT_GT(count, 15000);

  // The pictures go to the test framework's temporary folder instead of dir, and nothing in this
  // test removes them.
  const std::string folder = std::string(::testing::TempDir());
  for (const auto& [name, angle] : poses) {
    wtimg::ByteImage view = greyImage();
    engine.resultMultiViewImage(src, view, 0, name);
    writePng(folder + "ilm3d-pose-" + name + ".png", view);
  }
  std::printf("poses written: %silm3d-pose-{left30,left15,frontal,right15,right30}.png\n", folder.c_str());
  // "profile" is not among the five poses. The inner message arrives wrapped in the text of the
  // calling method.
  EXPECT_EQ(firstLine(thrownText([&] { engine.resultMultiViewImage(src, frontal, 0, "profile"); })),
            "ILMatch3d::resultMultiViewImage(srcImageA, resultImageA) : \n\nkqxcp::Exception caught!\n\n"
            "Uninitialized pose profile");

  // Graphs: a float graph on the rounded landmarks of the pose.
  kqegm::FloatGraph floatGraph;
  // The caller owns the returned graph. Its nodes keep the landmark order, with positions rounded
  // half upwards to whole pixels, which is why the eyes and the mouth can be named by the fixed
  // node numbers 0, 1 and 45.
  std::unique_ptr<kqegm::Graph> g(engine.multiViewGraph(floatGraph, "right15", frontal));
  const Matrix& landmarks = engine.multiView().dstLandmarkSet(0, "right15");
  ASSERT_EQ(g->nodePosVec().size(), landmarks.numberOfRows());
  for (unsigned i = 0; i < landmarks.numberOfRows(); ++i) {
    EXPECT_EQ(g->nodePosVec()[i].x, int(std::floor(landmarks.value(0, i) + 0.5f))) << i;
    EXPECT_EQ(g->nodePosVec()[i].y, int(std::floor(landmarks.value(1, i) + 0.5f))) << i;
  }
  EXPECT_EQ(g->displayGraph().leftEye(), g->nodePosVec()[0]);
  EXPECT_EQ(g->displayGraph().rightEye(), g->nodePosVec()[1]);
  EXPECT_EQ(g->displayGraph().mouth(), g->nodePosVec()[45]);
  EXPECT_EQ(g->displayGraph().imageWidth(), sideC);
  EXPECT_EQ(g->displayGraph().imageHeight(), sideC);
  kqegm::ByteGraph byteGraph;
  // The delete matters if a call returns instead of throwing: the graph is then freed and the
  // comparison fails on an empty text. The three methods must refuse a byte graph with the same
  // message.
  EXPECT_EQ(firstLine(thrownText([&] { delete engine.multiViewGraph(byteGraph, "right15", frontal); })),
            "source graph is not a float graph");
  EXPECT_EQ(firstLine(thrownText([&] { delete engine.graphMatchToInputImage(byteGraph); })),
            "source graph is not a float graph");
  EXPECT_EQ(firstLine(thrownText([&] { delete engine.graphMatchToOutputImage(byteGraph, frontal); })),
            "source graph is not a float graph");
}


// Mutated multi-view files: each initialisation succeeds or throws the
// library's exception, and a refused one keeps the views it had.
TEST(Ilm3dMultiView, MutatedFilesAreUsedOrRefused) {
  GeneratedModel& gen = model();
  ILM_REQUIRE_MODEL(gen);
  platform::testsupport::TempDir dir;
  const std::string folder = dir.path().string() + "/copy";
  ILMatch3d engine;
  engine.loadModel(copiedModel(gen, folder));
  const wtmtx::Roi roi(24, 24, 80, 80);
  std::mt19937 random(143);
  int used = 0, refused = 0;
  // Known good state, built from the intact files with the frontal pose alone. The matrix files
  // must be restored before it is called.
  auto baseline = [&] {
    engine.initMultiView(128, 128, 1.0f, 64.0f, 64.0f, 1.0f, 1.0f, "telea", 3.0f, 2, {{"frontal", 0.0f}}, nullptr);
  };
  baseline();
  Matrix before = engine.multiView().dstLandmarkSet(0, "frontal");
  for (const char* name : {"61nodeVtx3d_norm54.mtx", "61nodeTri.mtx", "65nodeTri.mtx"}) {
    const std::string file = folder + "/" + prefixC + name;
    std::vector<char> bytes;
    {
      std::ifstream in(file, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Of the 48 changes per file, 8 shorten it (n = 5, 11, ... 47), 16 alter the first ten bytes
    // and 24 alter bytes anywhere. Even n change one byte and use the face region; odd n change up
    // to two, or shorten, and go without it.
    for (int n = 0; n < 48; ++n) {
      std::vector<char> m = bytes;
      if (n % 6 == 5) {
        // The new length is at most one byte below the old one, so the file is truly shorter, and
        // it may be empty.
        m.resize(std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(random));
      } else {
        // A third of the changes hit the header (sizes), the others the values.
        const std::size_t end = n % 3 == 0 ? 10 : bytes.size();
        for (int f = 0; f <= n % 2; ++f)
          m[std::uniform_int_distribution<std::size_t>(0, end - 1)(random)] =
              char(std::uniform_int_distribution<int>(0, 255)(random));
      }
      ilmtest::writeBytes(file, m);
      try {
        engine.initMultiView(128, 128, 1.0f, 64.0f, 64.0f, 1.0f, 1.0f, "telea", 3.0f, 2,
                             {{"frontal", 0.0f}, {"right", 0.4f}}, n % 2 == 0 ? &roi : nullptr);
        ++used;
        // An accepted file has replaced the views. The intact bytes go back first, since
        // baseline() reads the file again, and the reference is then taken anew for later
        // refusals.
        ilmtest::writeBytes(file, bytes);
        baseline();
        before = engine.multiView().dstLandmarkSet(0, "frontal");
      } catch (const kqxcp::Exception&) {
        ++refused;
        // The call that failed asked for "frontal" too, so equal bits show that the earlier view
        // was kept and not rebuilt from the changed file.
        const Matrix now = engine.multiView().dstLandmarkSet(0, "frontal");
        ASSERT_EQ(now.numberOfElements(), before.numberOfElements());
        ASSERT_EQ(std::memcmp(now.dataPtr(), before.dataPtr(), before.numberOfElements() * 4), 0);
      }
      // Needed after a refusal, so that the next file is not tested together with this damage.
      ilmtest::writeBytes(file, bytes);
    }
  }
  std::printf("mutated multi-view files: %d used, %d refused\n", used, refused);
  // Out of 3 * 48 = 144 changes. The limit guards against mutations that no longer reach the
  // checks, and leaves room because distributions may draw different numbers with another standard
  // library.
  EXPECT_GT(refused, 25);
}

}  // namespace ilmmultiviewtest
