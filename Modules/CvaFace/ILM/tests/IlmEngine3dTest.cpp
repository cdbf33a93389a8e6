// The 3D-constrained engine on the synthetic 3D model: model versions and
// settings, convergence on faces of known yaw and roll, the held y angle,
// agreement with the 2D engine without the constraint, result images, and
// eight engines fitting at once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <type_traits>

#include "CvaImage/ByteImage.h"
#include "ILM/ILMatch3d"
#include "IlmTestSupport.h"
#include "core/FilePath.h"

namespace ilm3dtest {

using ilmtest::GeneratedModel;
using ilmtest::firstLine;
using ilmtest::floatsOfLine;
using ilmtest::thrownText;
using wtilm::ILMatch;
using wtilm::ILMatch3d;
using wtilm::Match3dSettings;
using wtmtx::Matrix;

// imageOf hands the image constructor a bare pointer together with this side length, so a pixel
// vector has to hold at least 320 * 320 = 102400 bytes.
constexpr unsigned imageSideC = 320;
constexpr float pi = 3.14159265358979f;

// A face of the 3D model: true pose, frontal start, true vertices.
struct PoseCase {
  // Only printed when a case fails; no check depends on it.
  float noise = 0;
  // Entry 2 of the pose is the y angle in radians, and the vertices are interleaved as x0, y0, x1,
  // y1 and so on, so 54 vertices need 108 values.
  std::vector<float> pose, start, vertices;
  std::vector<std::uint8_t> pixels;
};

// The truth file is read strictly in order: noise, pose, start parameters, vertices. Swapping two
// of these calls would still compile and would silently exchange the data.
PoseCase readPoseCase(const GeneratedModel& gA, const std::string& nameA, const std::string& truthA) {
  PoseCase c;
  std::ifstream truth(gA.path(truthA));
  // at(0) throws when nothing was parsed, so an absent or empty truth file ends the test here
  // instead of giving a case with empty vectors.
  c.noise = floatsOfLine(truth).at(0);
  c.pose = floatsOfLine(truth);
  c.start = floatsOfLine(truth);
  c.vertices = floatsOfLine(truth);
  std::ifstream raw(gA.path(nameA), std::ios::binary);
  // The stream buffer iterator takes each byte as it is, whitespace values included, which
  // formatted reading would skip.
  c.pixels.assign(std::istreambuf_iterator<char>(raw), {});
  return c;
}

PoseCase poseCase(const GeneratedModel& gA, int iA) {
  return readPoseCase(gA, "posecase" + std::to_string(iA) + ".raw", "pose" + std::to_string(iA) + "truth.txt");
}

// The 7 is the image id; FillAndOutsideValue expects to find it again on the result image.
wtimg::ByteImage imageOf(const std::vector<std::uint8_t>& pixelsA) {
  return wtimg::ByteImage(imageSideC, imageSideC, wtimg::channelSequenceGray, 7, pixelsA.data(), wtimg::unitNone, 0,
                          0);
}

// Matrix takes columns before rows, so this is one row whose entry k is read as value(k, 0).
Matrix rowOf(const std::vector<float>& vA) { return Matrix(unsigned(vA.size()), 1, vA.data()); }

// Brings either engine to the point where match can run. The shape count is set first because the
// start row is cut to the same length. For a 3D engine the constraint weight and the y angle must
// be set before this call if the start pose is to be aligned with them.
template <class Engine>
void prepare(Engine& engineA, const std::vector<float>& startA, const std::vector<std::uint8_t>& pixelsA,
             unsigned shapesA) {
  // The branch not taken is discarded at compile time, so neither engine type needs to have the
  // other one's setter.
  if constexpr (std::is_same_v<Engine, ILMatch3d>)
    engineA.setNumberOfShapes2d(shapesA);
  else
    engineA.setNumberOfShapes(shapesA);
  engineA.setNumberOfAppearances(3);
  std::vector<float> start = startA;
  // Makes the row exactly shapesA wide: 4 start values with shapesA = 8 gain four zeros, and
  // surplus values are dropped.
  start.resize(shapesA, 0.0f);
  engineA.setParamsFromMatrix(rowOf(start));
  engineA.setInputImage(imageOf(pixelsA));
  engineA.initILMIteration();
  engineA.setBilinearAdaptionWarp(true);
}

// The tests read globalSet and globalParameters after match, which is why the results are written
// to the global minimum.
Match3dSettings fit3dSettings() {
  Match3dSettings s;
  s.maxIterA = 40;
  s.breakCountA = 5;
  s.writeResultsToGlobalMinimumA = true;
  return s;
}

// Mean distance of the 54 fitted vertices of the global best from the true ones.
float meanVertexError(const ILMatch3d& engineA, const std::vector<float>& verticesA) {
  const wtilm::ParameterSet& set = engineA.globalSet();
  const wtilm::Shape3dSet& fit = engineA.fitShapeSet();
  Matrix shape;
  wtilm::calculateShape(fit.meanShape(), fit.globalModes(), set.globalShapeParamsM, fit.localModes(),
                        set.localShapeParamsM, fit.vertexTriangles(), fit.triangleTable(),
                        engineA.shapeCalculationMethod(), fit.rotationScaleFactor(), fit.translationFactor(),
                        fit.center(), shape);
  float sum = 0;
  // A vertex that is off by 3 px in x and 4 px in y adds 5 to the sum. verticesA is indexed
  // without a check, so it must hold 108 values.
  for (unsigned v = 0; v < 54; ++v)
    sum += std::hypot(shape.value(2 * v, 0) - verticesA[2 * v], shape.value(2 * v + 1, 0) - verticesA[2 * v + 1]);
  return sum / 54;
}

// The model is generated on the first call and then shared by the tests of this process, which
// saves generating it again. Since they all get the same object, a test must not change its files.
GeneratedModel& poseModel() {
  static GeneratedModel g("--version 1210 --pose-modes --pose-cases 40 --seed 66", true);
  return g;
}

// Method and weight come before prepare, because prepare sets the start parameters and the pose is
// aligned to them only if the weight is already there. An engine may be passed in again for
// another face.
void fitPosed(ILMatch3d& engineA, const PoseCase& cA) {
  engineA.setShapeCalculationMethod("matrix");
  engineA.setConstraint3dWeight(1.0f);
  prepare(engineA, cA.start, cA.pixels, 8);
  engineA.match(fit3dSettings());
}

TEST(Ilm3dFit, PosedFacesReachTheirYaw) {
  GeneratedModel& gen = poseModel();
  ILM_REQUIRE_MODEL(gen);
  // One engine serves all 40 faces, so this also shows that prepare leaves nothing of the previous
  // fit that spoils the next one.
  ILMatch3d engine;
  engine.loadModel(gen.modelFile());
  int good = 0;
  float worstYaw = 0, worstVertex = 0;
  for (int i = 0; i < 40; ++i) {
    const PoseCase c = poseCase(gen, i);
    fitPosed(engine, c);
    // Both angles are in radians: a difference of 0.02 becomes about 1.15 degrees and passes the
    // limit of 2, while 0.04 becomes about 2.29 and fails.
    const float yawError = std::fabs(engine.globalSet().poseParamsM.value(2, 0) - c.pose[2]) * 180.0f / pi;
    const float vertexError = meanVertexError(engine, c.vertices);
    worstYaw = std::max(worstYaw, yawError);
    worstVertex = std::max(worstVertex, vertexError);
    if (yawError <= 2.0f && vertexError <= 1.0f)
      ++good;
    else
      ADD_FAILURE() << "case " << i << " (yaw " << c.pose[2] * 180.0f / pi << ", noise " << c.noise
                    << "): yaw error " << yawError << " degrees, vertex error " << vertexError << " px";
  }
  std::printf("converged: %d of 40; worst yaw error %.3f degrees, worst mean vertex error %.3f px\n", good, worstYaw,
              worstVertex);
  EXPECT_GE(good, 38);
}


// Every model version loads; the 3D settings follow the model's 3D data;
// 1300 is refused with the version list and keeps the loaded model.
TEST(Ilm3dModel, VersionsAndSettings) {
  // Has no model for the whole test: first to show that the weight is refused without 3D data, and
  // after the loop for the setters that check their argument without needing a model.
  ILMatch3d fresh;
  EXPECT_EQ(firstLine(thrownText([&] { fresh.setConstraint3dWeight(1.0f); })), "no ilm3d data available");
  struct Row {
    std::uint32_t version;
    bool has3d;
  };
  for (const Row& row : {Row{1000, false}, Row{1100, false}, Row{1200, true}, Row{1210, true}}) {
    GeneratedModel gen("--frame 32 --version " + std::to_string(row.version), true);
    ILM_REQUIRE_MODEL(gen);
    ILMatch3d engine;
    engine.loadModel(gen.modelFile());
    EXPECT_EQ(engine.modelVersion(), row.version);
    EXPECT_EQ(engine.modelFolder(), kqutl::FilePath::dirPath(gen.modelFile()));
    EXPECT_EQ(engine.modelFolder().back(), '/');
    EXPECT_EQ(engine.fitShapeSet().has3dData(), row.has3d) << row.version;
    if (row.has3d) {
      // Negative weights are accepted and stored unchanged, neither clamped nor turned positive.
      engine.setConstraint3dWeight(-0.5f);
      EXPECT_EQ(engine.constraint3dWeight(), -0.5f);
      engine.setConstraint3dWeight(2.0f);
      EXPECT_EQ(engine.constraint3dWeight(), 2.0f);
    } else {
      EXPECT_EQ(firstLine(thrownText([&] { engine.setConstraint3dWeight(1.0f); })), "no ilm3d data available");
      // A refused weight must leave the old value in place, here the initial 0.
      EXPECT_EQ(engine.constraint3dWeight(), 0.0f);
    }
    if (row.version != 1210) continue;
    std::vector<char> bytes = gen.modelBytes();
    const std::int32_t v1300 = 1300;
    // The version is a 32-bit integer at byte offset 3. memcpy is used because that offset is not
    // aligned for an int32. Everything else in the file stays a valid 1210 model, so the version
    // alone causes the refusal.
    std::memcpy(bytes.data() + 3, &v1300, 4);
    ilmtest::writeBytes(gen.path("v1300.ilm"), bytes);
    const std::string text = thrownText([&] { engine.loadModel(gen.path("v1300.ilm")); });
    EXPECT_NE(text.find("version not supported: 1300\ncurrently supported versions:  1000\n1100\n1200\n1210\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(engine.modelLoaded());
    EXPECT_EQ(engine.modelVersion(), 1210u);
    EXPECT_TRUE(engine.fitShapeSet().has3dData());
  }
  // Method names are case sensitive: "Matrix" is refused here, and "matrix" is accepted below.
  EXPECT_EQ(firstLine(thrownText([&] { fresh.setShapeCalculationMethod("Matrix"); })),
            "unknown shape calculation method: Matrix");
  EXPECT_EQ(firstLine(thrownText([&] { fresh.setErrorFunctionWidth(0.0f); })),
            "ILMatch3d::setErrorFunction(sigmaA) : sigmaA invalid.");
  EXPECT_EQ(firstLine(thrownText([&] { fresh.setDiffErrorFunctionType("diffErrorFunction3"); })),
            "unknown diffErrorFunctionName : diffErrorFunction3.");
  fresh.setShapeCalculationMethod("matrix");
  // These numbers are what shapeCalculationMethod hands on to calculateShape in meanVertexError.
  EXPECT_EQ(fresh.shapeCalculationMethod(), 1);
  fresh.setShapeCalculationMethod("warp");
  EXPECT_EQ(fresh.shapeCalculationMethod(), 0);
}

// setYAngle before the start pose: the pose's y angle is the held value,
// bit for bit, through the alignment and every step of match.
TEST(Ilm3dFit, HeldYAngleNeverMoves) {
  GeneratedModel& gen = poseModel();
  ILM_REQUIRE_MODEL(gen);
  ILMatch3d engine;
  engine.loadModel(gen.modelFile());
  const float held = 0.3f;
  // Set once, before the loop, so the angle also has to survive the new start parameters that
  // prepare sets for the second face.
  engine.setYAngle(held);
  for (int i : {0, 3}) {
    const PoseCase c = poseCase(gen, i);
    engine.setShapeCalculationMethod("matrix");
    engine.setConstraint3dWeight(1.0f);
    prepare(engine, c.start, c.pixels, 8);
    // Copying the bytes is the well-defined way to look at a float's bits; comparing them lets not
    // even a change in the last place through.
    auto bits = [](float vA) {
      std::uint32_t b;
      std::memcpy(&b, &vA, 4);
      return b;
    };
    EXPECT_EQ(bits(engine.globalSet().poseParamsM.value(2, 0)), bits(held));
    // Taken after the alignment in prepare, so the movement measured below comes from match alone.
    const Matrix start = engine.globalSet().poseParamsM;
    engine.match(fit3dSettings());
    EXPECT_EQ(bits(engine.currentSet().poseParamsM.value(2, 0)), bits(held)) << i;
    EXPECT_EQ(bits(engine.globalSet().poseParamsM.value(2, 0)), bits(held)) << i;
    float moved = 0;
    // Entry 2 is left out because it is held. At least one of the other five must move by more
    // than 0.001; otherwise a match that did nothing would pass the checks above.
    for (unsigned k : {0u, 1u, 3u, 4u, 5u})
      moved = std::max(moved, std::fabs(engine.currentSet().poseParamsM.value(k, 0) - start.value(k, 0)));
    EXPECT_GT(moved, 1e-3f) << i;
    EXPECT_TRUE(engine.poseConstraint().fixedM[2]);
  }
}

// Without the constraint the 3D engine is the 2D engine: the same
// parameters on the 2D model's frontal faces, and the pose stays as created.
TEST(Ilm3dFit, WithoutTheConstraintItIsThe2dEngine) {
  // This model is used with 7 shape parameters, not the 8 of the pose model. No weight is set on
  // the 3D engine, so it stays at 0.
  GeneratedModel gen("--cases 8 --seed 65", true);
  ILM_REQUIRE_MODEL(gen);
  ILMatch engine2d;
  ILMatch3d engine3d;
  engine2d.loadModel(gen.modelFile());
  engine3d.loadModel(gen.modelFile());
  wtilm::MatchSettings settings2d;
  settings2d.maxIterA = 40;
  settings2d.writeResultsToGlobalMinimumA = true;
  float worst = 0;
  for (int i = 0; i < 8; ++i) {
    const ilmtest::RenderedCase c = ilmtest::readCase(gen, i);
    prepare(engine2d, c.start, c.pixels, 7);
    prepare(engine3d, c.start, c.pixels, 7);
    engine2d.match(settings2d);
    engine3d.match(fit3dSettings());
    Matrix p2, p3;
    engine2d.globalParameters(p2);
    engine3d.globalParameters(p3);
    // Fatal on purpose, as the loop below reads seven columns.
    ASSERT_EQ(p3.numberOfCols(), 7u);
    for (unsigned k = 0; k < 7; ++k) {
      // Relative for large parameters and absolute for small ones: 250 against 250.01 gives
      // 0.00004 and passes, and for values below 1 the divisor stays 1, so a parameter near zero
      // does not inflate the result.
      const float d = std::fabs(p2.value(k, 0) - p3.value(k, 0)) / std::max(1.0f, std::fabs(p2.value(k, 0)));
      worst = std::max(worst, d);
      EXPECT_LE(d, 1e-4f) << "case " << i << " parameter " << k;
    }
    // Stricter than the parameters: the two errors must be exactly equal.
    EXPECT_EQ(engine2d.globalMinimumError(), engine3d.globalMinimumError());
    for (unsigned k = 0; k < 6; ++k) EXPECT_EQ(engine3d.globalSet().poseParamsM.value(k, 0), 0.0f);
  }
  std::printf("largest relative parameter difference to the 2D engine: %g\n", worst);
}

// "warp" with the constraint: the alignment runs, every step throws.
TEST(Ilm3dFit, WarpMethodRefusesTheConstraintInTheStep) {
  GeneratedModel& gen = poseModel();
  ILM_REQUIRE_MODEL(gen);
  // No method is chosen, so the test relies on "warp" being the one a new engine starts with.
  ILMatch3d engine;
  engine.loadModel(gen.modelFile());
  engine.setConstraint3dWeight(1.0f);
  const PoseCase c = poseCase(gen, 0);
  prepare(engine, c.start, c.pixels, 8);
  // A copy: alignPose works on this set, and the engine's own global set is left for match.
  wtilm::ParameterSet set = engine.globalSet();
  wtilm::PoseConstraint align;
  align.alignOnlyM = true;
  EXPECT_NO_THROW(engine.alignPose(set, align, 3));
  EXPECT_EQ(firstLine(thrownText([&] { engine.match(fit3dSettings()); })),
            "ILMatch3d::doIterationERN() : \n\nkqxcp::Exception caught!\n\n"
            "Using 3d constraint not possible with shape calculation method 'warpShapeCalculationC'");
}

// The alignment alone moves the pose onto the start shape: the posed model
// then matches the frontal start within 0.05 px on average.
TEST(Ilm3dFit, AlignmentPlacesThePoseOnTheStartShape) {
  GeneratedModel& gen = poseModel();
  ILM_REQUIRE_MODEL(gen);
  ILMatch3d engine;
  engine.loadModel(gen.modelFile());
  engine.setShapeCalculationMethod("matrix");
  engine.setConstraint3dWeight(1.0f);
  const PoseCase c = poseCase(gen, 5);
  prepare(engine, c.start, c.pixels, 8);
  wtilm::ParameterSet set = engine.globalSet();
  // prepare has already aligned the pose, so two of its entries are disturbed here to give
  // alignPose something to correct.
  set.poseParamsM.setValue(0, 0, set.poseParamsM.value(0, 0) * 1.1f);
  set.poseParamsM.setValue(3, 0, set.poseParamsM.value(3, 0) + 0.1f);
  wtilm::PoseConstraint align;
  align.alignOnlyM = true;
  // The descent call fills g and h as well, but only the error in its last argument is used here.
  Matrix g, h;
  float before = 0, after = 0;
  engine.calculateConstraint3dDescent(align, set, g, h, before);
  const Matrix global = set.globalShapeParamsM;
  engine.alignPose(set, align, 3);
  engine.calculateConstraint3dDescent(align, set, g, h, after);
  // With alignOnlyM the pose has to move to the shape and not the reverse, so the four global
  // shape parameters must come out exactly as they went in.
  for (unsigned k = 0; k < 4; ++k) EXPECT_EQ(set.globalShapeParamsM.value(k, 0), global.value(k, 0));
  // The error is a sum of squares over the 54 vertices, so this is a root mean square distance:
  // 0.135 / 54 = 0.0025, whose root is the limit of 0.05.
  EXPECT_LT(std::sqrt(after / 54), 0.05f) << "before " << std::sqrt(before / 54);
}

// Created without source pixels, with id 0 and no name set, so a name or id found on a result
// image later must have come from the source image.
wtimg::ByteImage greyImage(unsigned wA, unsigned hA) {
  return wtimg::ByteImage(wA, hA, wtimg::channelSequenceGray, 0, nullptr, wtimg::unitNone, 0, 0);
}

// resultImage with fill 0 is the 2D engine's result except that bilinear
// samples outside the source give 0, not 254; the background is the fill.
TEST(Ilm3dResult, FillAndOutsideValue) {
  GeneratedModel gen("--cases 2 --seed 65", true);
  ILM_REQUIRE_MODEL(gen);
  ILMatch engine2d;
  ILMatch3d engine3d;
  engine2d.loadModel(gen.modelFile());
  engine3d.loadModel(gen.modelFile());
  ilmtest::RenderedCase c = ilmtest::readCase(gen, 0);
  // Must be changed before prepare, which copies the start values into the engines.
  c.start[2] = 10.0f * std::sqrt(54.0f);  // the face partly left of the image
  prepare(engine2d, c.start, c.pixels, 7);
  prepare(engine3d, c.start, c.pixels, 7);
  // No match runs in this test; both results are finalized straight from the same start
  // parameters, so fitting differences cannot enter the pixel comparison.
  engine2d.finalizeResult();
  engine3d.finalizeResult();
  const wtimg::ByteImage src = imageOf(c.pixels);
  wtimg::ByteImage src3d = imageOf(c.pixels);
  src3d.setName("probe");
  wtimg::ByteImage r2 = greyImage(64, 64), r3 = greyImage(64, 64), r7 = greyImage(64, 64);
  engine2d.resultImage(src, r2);
  engine3d.resultImage(src3d, r3, 0);
  engine3d.resultImage(src3d, r7, 7);
  EXPECT_EQ(r3.name(), "probe");
  EXPECT_EQ(r3.id(), 7u);
  int outside = 0, background = 0;
  for (unsigned i = 0; i < 64 * 64; ++i) {
    const std::uint8_t a = r2.pixelPtr()[i], b = r3.pixelPtr()[i], f = r7.pixelPtr()[i];
    // The three values sort the pixels. 254, 0, 7 is a sample outside the source, which takes the
    // fill in the 3D engine. 0, 0, 7 is background. Anything else, such as 120, 120, 120, is face,
    // where the first two must agree.
    if (a == 254 && b == 0) {
      ++outside;
      EXPECT_EQ(f, 7);
    } else {
      ASSERT_EQ(a, b) << "pixel " << i;
      if (f == 7 && b == 0) ++background;
    }
  }
  // Without these minimum counts the loop would also pass on a picture that has no outside samples
  // or no background.
  EXPECT_GT(outside, 50);
  EXPECT_GT(background, 50);
  wtimg::ByteImage small = greyImage(32, 32);
  // rfind with position 0 returns 0 only if the message starts with this text, so whatever follows
  // the sizes is left open.
  EXPECT_EQ(firstLine(thrownText([&] { engine3d.resultImage(src, small, 0); }))
                .rfind("ILMatch3d::resultImage(srcImageA, resultImageA) : \n\nkqxcp::Exception caught!\n\n"
                       "result image of 32 x 32 pixels is not the output frame of 64 x 64",
                       0),
            0u);
  // The global best shape after finalizeResult is the landmark shape.
  Matrix positions;
  engine3d.shapePositions(positions);
  EXPECT_EQ(positions.numberOfCols(), 61u);
  EXPECT_EQ(positions.numberOfRows(), 2u);
  // shapeM is interleaved while positions has x in row 0 and y in row 1, so the y of landmark 45
  // is entry 2 * 45 + 1 = 91.
  EXPECT_EQ(positions.value(45, 1), engine3d.globalSet().shapeM.value(91, 0));
  // prepare set 3 appearances, so 4 is the smallest count that must be refused.
  EXPECT_EQ(firstLine(thrownText([&] { engine3d.appearanceParamsForRecognition(4); })),
            "ILMatch3d::appearanceParamsForRecognition(numberOfAppearancesA) : \n\nkqxcp::Exception caught!\n\n"
            "number of appearance params > number of appearances");
}

// Eight engines fit eight posed faces at once and give what one engine
// gives for each face alone.
TEST(Ilm3dFit, EightEnginesFitAtOnce) {
  GeneratedModel& gen = poseModel();
  ILM_REQUIRE_MODEL(gen);
  // Each call builds its own engine and shares only the generated model, from which it reads
  // files. The output is the shape parameters followed by the six pose values.
  auto run = [&](int iA, std::vector<float>& outA) {
    ILMatch3d engine;
    engine.loadModel(gen.modelFile());
    fitPosed(engine, poseCase(gen, iA));
    Matrix p;
    engine.globalParameters(p);
    outA.assign(p.dataPtr(), p.dataPtr() + p.numberOfCols());
    for (unsigned k = 0; k < 6; ++k) outA.push_back(engine.globalSet().poseParamsM.value(k, 0));
  };
  // Sized before the threads start, so the references passed to them stay valid and each thread
  // writes only its own element.
  std::vector<std::vector<float>> together(8), alone(8);
  std::vector<std::thread> threads;
  // std::thread copies its arguments; std::ref is what makes the results arrive in together.
  for (int i = 0; i < 8; ++i) threads.emplace_back(run, i, std::ref(together[i]));
  for (auto& t : threads) t.join();
  for (int i = 0; i < 8; ++i) {
    run(i, alone[i]);
    // Exact equality of floats: a fit must not depend on timing or on the other engines in any
    // digit.
    EXPECT_EQ(together[i], alone[i]) << i;
  }
}

// Mutated and truncated model files of every version: each is loaded or
// refused with the library's exception, and a refused one keeps the model.
TEST(Ilm3dModel, MutatedModelFilesAreLoadedOrRefused) {
  // A fixed seed makes the mutations repeatable, so a failing file can be produced again.
  std::mt19937 random(66);
  int refused = 0, loaded = 0;
  for (const char* version : {"1000", "1100", "1200", "1210"}) {
    GeneratedModel gen(std::string("--frame 32 --version ") + version, true);
    ILM_REQUIRE_MODEL(gen);
    const std::vector<char> bytes = gen.modelBytes();
    const std::vector<std::size_t> bounds = gen.bounds();
    ILMatch3d probe;
    probe.loadModel(gen.modelFile());
    // The reference for the check after a refusal, taken while the intact model is loaded.
    const Matrix mean = probe.fitShapeSet().meanShape();
    const std::string path = gen.path(std::string("mutated-") + version + ".ilm");
    for (int n = 0; n < 150; ++n) {
      std::vector<char> m = bytes;
      if (n % 5 == 4) {
        // Every fifth file is cut to between 0 and size - 1 bytes, so it is always shorter than
        // the original and may be empty.
        m.resize(std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(random));
      } else {
        // Every other change lands just after a field boundary (sizes,
        // counts, indices, the 3D factors), the others anywhere.
        const int flips = 1 + n % 3;
        for (int f = 0; f < flips; ++f) {
          std::size_t at = std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(random);
          if (n % 2 == 1 && !bounds.empty())
            at = std::min(bytes.size() - 1,
                          bounds[std::uniform_int_distribution<std::size_t>(0, bounds.size() - 1)(random)] +
                              std::uniform_int_distribution<std::size_t>(0, 11)(random));
          // The random value can equal the old one, so a file may stay intact; being loaded is
          // therefore a valid outcome.
          m[at] = char(std::uniform_int_distribution<int>(0, 255)(random));
        }
      }
      ilmtest::writeBytes(path, m);
      try {
        probe.loadModel(path);
        ++loaded;
        // Puts the intact model back, so that the next refusal is again compared with the right
        // mean shape.
        probe.loadModel(gen.modelFile());
      } catch (const kqxcp::Exception&) {
        ++refused;
        ASSERT_TRUE(probe.modelLoaded());
        // Compared first because memcmp below reads this many floats of 4 bytes from both
        // matrices.
        ASSERT_EQ(probe.fitShapeSet().meanShape().numberOfCols(), mean.numberOfCols());
        ASSERT_EQ(std::memcmp(probe.fitShapeSet().meanShape().dataPtr(), mean.dataPtr(), mean.numberOfCols() * 4), 0);
      }
    }
  }
  std::printf("mutated models: %d loaded, %d refused\n", loaded, refused);
  // Of the 4 * 150 = 600 files, 4 * 30 = 120 are truncated, and the byte changes add further
  // refusals.
  EXPECT_GT(refused, 100);
}


// The steps wrap what fails inside them with their own prefix.
TEST(Ilm3dFit, StepMessagesNameTheirStep) {
  ILMatch3d fresh;
  EXPECT_EQ(firstLine(thrownText([&] { fresh.initILMIteration(); })),
            "ILMatch3d::initILMIteration() : \n\nkqxcp::Exception caught!\n\nno model loaded");
  GeneratedModel& gen = poseModel();
  ILM_REQUIRE_MODEL(gen);
  ILMatch3d engine;
  engine.loadModel(gen.modelFile());
  engine.setNumberOfShapes2d(8);
  // The update steps below get this copy, not a set owned by the engine.
  wtilm::ParameterSet set = engine.globalSet();
  const std::string caught = "\n\nkqxcp::Exception caught!\n\n";
  // No step has run: the shape update is empty.
  EXPECT_EQ(firstLine(thrownText([&] { engine.updateShapeWarp(set); })),
            "ILMatch3d::updateShapeWarp() : " + caught + "shape update of 0 values for 8 parameters");
  engine.setShapeCalculationMethod("warp");
  // updateShape passes the work on according to the method, which the prefix of updateShapeWarp in
  // the message proves.
  EXPECT_EQ(firstLine(thrownText([&] { engine.updateShape(set); })),
            "ILMatch3d::updateShapeWarp() : " + caught + "shape update of 0 values for 8 parameters");
  EXPECT_EQ(firstLine(thrownText([&] { engine.updateShapeMatrix(set); })),
            "ILMatch3d::updateShapeMatrix() : " + caught + "shape update of 0 values for 4 local parameters of 4");
  // A full step has 8 + 6 = 14 values here, so 3 are refused.
  EXPECT_EQ(firstLine(thrownText([&] { engine.updateShape3d(Matrix(3, 1, 0.0f), set); })),
            "ILMatch3d::updateShape3d() : " + caught + "step of 3 values for 8 shape values and a pose of 6");
  EXPECT_EQ(firstLine(thrownText([&] { engine.doIterationERN(); })),
            "ILMatch3d::doIterationERN() : " + caught + "no input image set");
}


// A weight set after the start pose leaves the start pose's 3D pose as
// created (zeros); match aligns it before it iterates.
TEST(Ilm3dFit, WeightAfterTheStartPoseIsAlignedByMatch) {
  GeneratedModel& gen = poseModel();
  ILM_REQUIRE_MODEL(gen);
  for (int i : {1, 2, 4}) {
    // A new engine for each face: one that had already fitted a face would carry the weight into
    // prepare and align the pose there.
    ILMatch3d engine;
    engine.loadModel(gen.modelFile());
    engine.setShapeCalculationMethod("matrix");
    const PoseCase c = poseCase(gen, i);
    prepare(engine, c.start, c.pixels, 8);
    // Deliberately after prepare, the reverse of the order in fitPosed.
    engine.setConstraint3dWeight(1.0f);
    for (unsigned k = 0; k < 6; ++k) EXPECT_EQ(engine.globalSet().poseParamsM.value(k, 0), 0.0f);
    engine.match(fit3dSettings());
    // The tolerance is 2 degrees written in radians, about 0.035, the same limit as in
    // PosedFacesReachTheirYaw.
    EXPECT_NEAR(engine.globalSet().poseParamsM.value(2, 0), c.pose[2], 2.0f * pi / 180.0f) << i;
    EXPECT_LE(meanVertexError(engine, c.vertices), 1.0f) << i;
  }
}

}  // namespace ilm3dtest
