// The engine on the synthetic face model: convergence from perturbed starts,
// bands and the fixed eye distance, setters, match counters, results, graphs
// and eight engines fitting at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "CvaImage/ByteImage.h"
#include "CvaImage/IOImage.h"
#include "CvaImage/ColorImage.h"
#include "EGM/ByteGraph.h"
#include "EGM/FloatGraph.h"
#include "IlmTestSupport.h"

namespace {

using ilmtest::GeneratedModel;
using ilmtest::RenderedCase;
using ilmtest::firstLine;
using ilmtest::thrownText;
using wtilm::ILMatch;
using wtilm::MatchSettings;
using wtmtx::Matrix;

constexpr unsigned imageSideC = 320;
constexpr float sigmaLocalC = 8.0f;


wtimg::ByteImage imageOf(const RenderedCase& cA) {
  return wtimg::ByteImage(imageSideC, imageSideC, wtimg::channelSequenceGray, 7, cA.pixels.data(), wtimg::unitNone,
                          0, 0);
}

Matrix rowOf(const std::vector<float>& vA) { return Matrix(unsigned(vA.size()), 1, vA.data()); }

void prepare(ILMatch& engineA, const RenderedCase& cA) {
  engineA.setNumberOfShapes(7);
  engineA.setNumberOfAppearances(3);
  engineA.setParamsFromMatrix(rowOf(cA.start));
  engineA.setInputImage(imageOf(cA));
  engineA.initILMIteration();
  engineA.setBilinearAdaptionWarp(true);
}

MatchSettings fitSettings() {
  MatchSettings s;
  s.maxIterA = 40;
  s.breakCountA = 5;
  s.writeResultsToGlobalMinimumA = true;
  return s;
}

std::vector<float> globalParams(const ILMatch& engineA) {
  Matrix p;
  engineA.globalParameters(p);
  return {p.dataPtr(), p.dataPtr() + p.numberOfCols()};
}

// Mean distance of the 54 fitted vertices of the global best from the true ones.
float meanVertexError(ILMatch& engineA, const RenderedCase& cA) {
  wtilm::ParameterSet set = engineA.globalSet();
  const_cast<wtilm::ShapeSet&>(engineA.fitShapeSet()).computeShape(set);
  float sum = 0;
  for (unsigned v = 0; v < 54; ++v)
    sum += std::hypot(set.shapeM.value(2 * v, 0) - cA.vertices[2 * v],
                      set.shapeM.value(2 * v + 1, 0) - cA.vertices[2 * v + 1]);
  return sum / 54;
}

// Global parameters within 1 %: the scale-rotation pair relative to a unit
// scale step (the mean shape's norm), the shifts relative to their value.
bool globalWithinOnePercent(const ILMatch& engineA, const std::vector<float>& pA, const std::vector<float>& truthA) {
  const float unit = engineA.eyeDistanceRatio();
  return std::fabs(pA[0] - truthA[0]) <= 0.01f * std::max(std::fabs(truthA[0]), unit) &&
         std::fabs(pA[1] - truthA[1]) <= 0.01f * std::max(std::fabs(truthA[1]), unit) &&
         std::fabs(pA[2] - truthA[2]) <= 0.01f * std::fabs(truthA[2]) &&
         std::fabs(pA[3] - truthA[3]) <= 0.01f * std::fabs(truthA[3]);
}

class IlmFit : public ::testing::Test {
protected:
  static void SetUpTestSuite() { generated = std::make_unique<GeneratedModel>("--cases 8 --seed 65", true); }
  static void TearDownTestSuite() { generated.reset(); }
  static std::unique_ptr<GeneratedModel> generated;
};
std::unique_ptr<GeneratedModel> IlmFit::generated;

TEST(IlmFitCases, ConvergesFromPerturbedStarts) {
  GeneratedModel gen("--cases 40 --seed 65", true);
  ILM_REQUIRE_MODEL(gen);
  ILMatch engine;
  engine.loadModel(gen.modelFile());
  int good = 0;
  float worst[2] = {0, 0};
  for (int i = 0; i < 40; ++i) {
    const RenderedCase c = ilmtest::readCase(gen, i);
    prepare(engine, c);
    engine.match(fitSettings());
    const std::vector<float> p = globalParams(engine);
    const float error = meanVertexError(engine, c);
    const int noisy = c.noise > 0 ? 1 : 0;
    worst[noisy] = std::max(worst[noisy], error);
    bool localOk = true;
    for (unsigned k = 4; k < 7; ++k) localOk = localOk && std::fabs(p[k] - c.truth[k]) <= 0.2f * sigmaLocalC;
    const bool ok = error <= (noisy ? 1.0f : 0.5f) && globalWithinOnePercent(engine, p, c.truth) && localOk;
    if (ok) ++good;
    else ADD_FAILURE() << "case " << i << " (noise " << c.noise << "): vertex error " << error;
  }
  std::printf("converged: %d of 40; worst mean vertex error %.3f px (noise 0), %.3f px (noise 4)\n", good, worst[0],
              worst[1]);
  EXPECT_GE(good, 38);
}

TEST(IlmFitFar, StartsFarOffNeverThrow) {
  GeneratedModel gen("--cases 6 --seed 7 --offset 25", true);
  ILM_REQUIRE_MODEL(gen);
  ILMatch engine;
  engine.loadModel(gen.modelFile());
  for (int i = 0; i < 6; ++i) {
    const RenderedCase c = ilmtest::readCase(gen, i);
    prepare(engine, c);
    EXPECT_NO_THROW(engine.match(fitSettings())) << i;
    EXPECT_NO_THROW(engine.finalizeResult()) << i;
  }
}

TEST_F(IlmFit, BandsHoldTheirParametersAndTheEyeDistanceIsMet) {
  ILM_REQUIRE_MODEL(*generated);
  ILMatch engine;
  engine.loadModel(generated->modelFile());
  const RenderedCase c = ilmtest::readCase(*generated, 2);
  // A band on the rotation (its setpoint is 0 after initILMIteration) and on
  // local parameter 0 (its setpoint is the run's start value).
  prepare(engine, c);
  std::vector<wtilm::ShapeConstraint> bands(5);
  bands[1] = wtilm::ShapeConstraint(2.0f, true);
  bands[4] = wtilm::ShapeConstraint(1.0f, true);
  engine.setShapeConstraints(bands);
  engine.checkShapeConstraints();
  engine.match(fitSettings());
  std::vector<float> p = globalParams(engine);
  EXPECT_LE(std::fabs(p[1]), 2.0f);
  EXPECT_LE(std::fabs(p[4] - c.start[4]), 1.0f + 1e-3f);
  // A fixed eye distance of 60 px.
  prepare(engine, c);
  engine.setFixedInplaneEyeDistance(60.0f);
  engine.match(fitSettings());
  p = globalParams(engine);
  EXPECT_NEAR(engine.currentEyeDistance(rowOf(p)), 60.0f, 0.1f);
  // Without local modes the fitted eye landmarks are 60 px apart.
  engine.setNumberOfShapes(4);
  engine.setParamsFromMatrix(rowOf(c.start));
  engine.initILMIteration();
  engine.setFixedInplaneEyeDistance(60.0f);
  engine.match(fitSettings());
  engine.finalizeResult();
  Matrix positions;
  engine.positionsMatchToInputImage(positions);
  const float dx = positions.value(1, 0) - positions.value(0, 0), dy = positions.value(1, 1) - positions.value(0, 1);
  EXPECT_NEAR(std::hypot(dx, dy), 60.0f, 0.1f);
  // An active band on parameter 0 or 1 conflicts with it.
  bands.assign(1, wtilm::ShapeConstraint(1.0f, true));
  engine.setShapeConstraints(bands);
  EXPECT_EQ(firstLine(thrownText([&] { engine.checkShapeConstraints(); })),
            "\tconstraint for global shapes 0conflicts with constraint for fixedInplaneEyeDistance\n");
  // initILMIteration switches everything off.
  engine.initILMIteration();
  EXPECT_EQ(engine.fixedInplaneEyeDistance(), -1.0f);
  for (const auto& b : engine.globalConstraints()) EXPECT_FALSE(b.isActive());
  EXPECT_EQ(firstLine(thrownText([&] { engine.setFixedInplaneEyeDistance(0.0f); })),
            "fixed eye distance for ILM must be gt 0.0");
  EXPECT_EQ(firstLine(thrownText([&] { engine.setShapeConstraints(std::vector<wtilm::ShapeConstraint>(8)); })),
            "number of match constraints greater than number of shapes");
}

TEST_F(IlmFit, MatchCountersAndGlobalMinimum) {
  ILM_REQUIRE_MODEL(*generated);
  ILMatch engine;
  engine.loadModel(generated->modelFile());
  const RenderedCase c = ilmtest::readCase(*generated, 0);
  prepare(engine, c);
  MatchSettings s = fitSettings();
  // No iterations: only the evaluation; the best set stays.
  s.maxIterA = 0;
  s.writeResultsToGlobalMinimumA = false;
  engine.match(s);
  EXPECT_EQ(engine.minimumError(), 1e10f);
  EXPECT_LT(engine.currentSet().errorM, 1e10f);
  EXPECT_EQ(engine.iterationLabel(), "");
  // A run that writes to the global minimum leaves 1e10 as the run's error but
  // its parameters in place.
  s.maxIterA = 12;
  s.writeResultsToGlobalMinimumA = true;
  engine.match(s);
  EXPECT_EQ(engine.minimumError(), 1e10f);
  EXPECT_LT(engine.globalMinimumError(), 1e10f);
  Matrix best, global;
  engine.bestParameters(best);
  engine.globalParameters(global);
  ASSERT_EQ(best.numberOfCols(), 7u);
  for (unsigned k = 0; k < 7; ++k) EXPECT_EQ(best.value(k, 0), global.value(k, 0));
  EXPECT_EQ(engine.iterationLabel().size(), 3u);
  // breakCount 1 ends at the first step that does not lower the error; from
  // the converged pose that is the second or third step.
  s.breakCountA = 1;
  s.maxIterA = 40;
  engine.match(s);
  EXPECT_LT(std::stoi(engine.iterationLabel()), 39);
  // Too many shapes, too few shapes: warning, nothing changes.
  engine.setNumberOfShapes(8);
  EXPECT_EQ(engine.numberOfShapes(), 7u);
  engine.setNumberOfShapes(3);
  EXPECT_EQ(engine.numberOfShapes(), 7u);
  // With no local parameter in use, param1 is ignored and only the 4 global
  // parameters move.
  engine.setNumberOfShapes(4);
  engine.setParamsFromMatrix(rowOf(c.start));
  engine.initILMIteration();
  s.param1A = 5.0f;
  s.scaleA = 0.5f;
  s.maxIterA = 0;
  s.writeResultsToGlobalMinimumA = false;
  engine.match(s);
  EXPECT_EQ(engine.currentSet().localShapeParamsM.value(0, 0), 0.0f);
  EXPECT_NEAR(engine.currentSet().globalShapeParamsM.value(0, 0), c.start[0] + 0.5f, 1e-3);
}

TEST_F(IlmFit, ResultImageGraphsPositionsAndRecognitionCoefficients) {
  ILM_REQUIRE_MODEL(*generated);
  ILMatch engine;
  engine.loadModel(generated->modelFile());
  const RenderedCase c = ilmtest::readCase(*generated, 4);
  prepare(engine, c);
  engine.match(fitSettings());
  engine.finalizeResult();
  // 61 landmarks and 100 triangle centres.
  Matrix positions;
  engine.positionsMatchToInputImage(positions);
  EXPECT_EQ(positions.numberOfCols(), 161u);
  EXPECT_EQ(positions.numberOfRows(), 2u);
  EXPECT_NEAR(positions.value(0, 0), c.vertices[0], 0.5f);
  // The normalised face in the output frame; another size is refused.
  const wtimg::ByteImage input = imageOf(c);
  wtimg::ByteImage result(64, 64, wtimg::channelSequenceGray, 0, nullptr, wtimg::unitNone, 0, 0);
  engine.resultImage(input, result);
  EXPECT_EQ(result.id(), input.id());
  unsigned covered = 0;
  for (std::size_t i = 0; i < result.byteCount(); ++i) covered += result.pixelPtr()[i] != 0;
  EXPECT_GT(covered, 64u * 64u / 2);
  const std::string out = std::string(::testing::TempDir()) + "ilm-result.png";
  {
    std::ofstream png(out, std::ios::binary);
    kqioi::IOImage(result).writePng(png, nullptr);
  }
  std::printf("result image: %s\n", out.c_str());
  wtimg::ByteImage small(32, 32, wtimg::channelSequenceGray, 0, nullptr, wtimg::unitNone, 0, 0);
  EXPECT_NE(thrownText([&] { engine.resultImage(input, small); })
                .find("result image of 32 x 32 pixels is not the output frame of 64 x 64"),
            std::string::npos);
  // Graphs: copies of a float graph with the fitted positions.
  kqegm::FloatGraph src;
  std::unique_ptr<kqegm::Graph> g(engine.graphMatchToInputImage(src));
  ASSERT_EQ(g->nodePosVec().size(), 161u);
  EXPECT_EQ(g->displayGraph().leftEye(), g->nodePosVec()[0]);
  EXPECT_EQ(g->displayGraph().mouth(), g->nodePosVec()[45]);
  std::unique_ptr<kqegm::Graph> o(engine.graphMatchToOutputImage(src, result));
  EXPECT_EQ(o->displayGraph().imageWidth(), 64u);
  // Recognition coefficients: the input under the global best, projected and
  // normalised, against the rendered appearance.
  std::unique_ptr<Matrix> a(engine.appearanceParamsForRecognition(3));
  ASSERT_EQ(a->numberOfCols(), 3u);
  for (unsigned k = 0; k < 3; ++k) EXPECT_NEAR(a->value(k, 0), c.appearance[k], 0.1f) << k;
  EXPECT_EQ(firstLine(thrownText([&] { engine.appearanceParamsForRecognition(4); })),
            "ILMatch::appearanceParamsForRecognition(numberOfAppearancesA) : \n\nkqxcp::Exception caught!\n\n"
            "number of appearance params > number of appearances");
  EXPECT_EQ(thrownText([&] { engine.appearanceParamsForRecognition(2); })
                .rfind("ILMatch::appearanceParamsForRecognition(numberOfAppearancesA) : \n\nkqxcp::Exception caught!", 0),
            0u);
}

TEST_F(IlmFit, DisplayCentreIsSignedForFacesLeftOfTheImage) {
  ILM_REQUIRE_MODEL(*generated);
  ILMatch engine;
  engine.loadModel(generated->modelFile());
  RenderedCase c = ilmtest::readCase(*generated, 0);
  c.start[2] = -30.0f * std::sqrt(54.0f);  // centre 30 px left of the image
  c.start[3] = -10.0f * std::sqrt(54.0f);
  prepare(engine, c);
  engine.finalizeResult();
  kqegm::FloatGraph src;
  std::unique_ptr<kqegm::Graph> g(engine.graphMatchToInputImage(src));
  int minX = 1 << 30, maxX = -(1 << 30), minY = 1 << 30, maxY = -(1 << 30);
  for (const auto& p : g->nodePosVec()) {
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  }
  ASSERT_LT(minX, 0);
  EXPECT_EQ(g->displayGraph().center().x, (maxX + minX) >> 1);
  EXPECT_EQ(g->displayGraph().center().y, (maxY + minY) >> 1);
  EXPECT_EQ(g->displayGraph().graphWidth(), unsigned(maxX - minX + 1));
  // Not a float graph: refused.
  kqegm::ByteGraph bytes;
  EXPECT_EQ(firstLine(thrownText([&] { engine.graphMatchToInputImage(bytes); })), "source graph is not a float graph");
  EXPECT_EQ(firstLine(thrownText([&] { engine.graphMatchToOutputImage(bytes, imageOf(c)); })),
            "source graph is not a float graph");
  // A colour image is not an 8-bit image of the image library's byte kind.
  const wtimg::ColorImage colour(4, 4, nullptr);
  EXPECT_EQ(firstLine(thrownText([&] { engine.setInputImage(colour); })), "input image is not an 8-bit image");
}

TEST_F(IlmFit, SettersAndTheirRefusals) {
  ILM_REQUIRE_MODEL(*generated);
  ILMatch engine;
  EXPECT_EQ(engine.sigma(), 32.0f);
  EXPECT_EQ(engine.sigmaSquare(), 1024.0f);
  EXPECT_EQ(firstLine(thrownText([&] { engine.setErrorFunctionWidth(0.0f); })),
            "ILMatch::setErrorFunction(sigmaA) : sigmaA invalid.");
  engine.setErrorFunctionWidth(2.0f);
  EXPECT_EQ(engine.sigmaSquare(), 4.0f);
  engine.setDiffErrorFunctionType("diffErrorFunction2");
  EXPECT_EQ(engine.diffErrorFunctionType(), 1);
  EXPECT_EQ(firstLine(thrownText([&] { engine.setDiffErrorFunctionType("diffErrorFunction3"); })),
            "unknown diffErrorFunctionName : diffErrorFunction3.");
  EXPECT_EQ(engine.diffErrorFunctionType(), 1);
  engine.loadModel(generated->modelFile());
  engine.setNumberOfAppearances(2);
  EXPECT_EQ(engine.numberOfAppearances(), 2u);
  engine.setNumberOfAppearances(4);  // more than the model has: only the errors reset
  EXPECT_EQ(engine.numberOfAppearances(), 2u);
  EXPECT_EQ(engine.globalMinimumError(), 1e10f);
  // Not an 8-bit grey source for the result image.
  const RenderedCase c = ilmtest::readCase(*generated, 0);
  prepare(engine, c);
  const wtimg::ByteImage colour(8, 8, wtimg::channelSequenceRgb, 0, nullptr, wtimg::unitNone, 0, 0);
  wtimg::ByteImage result(64, 64, wtimg::channelSequenceGray, 0, nullptr, wtimg::unitNone, 0, 0);
  EXPECT_NE(thrownText([&] { engine.resultImage(colour, result); }).find("source image is not an unpadded 8-bit grey image"),
            std::string::npos);
  // Constraints: a band, its refusals, setpoints by position.
  EXPECT_EQ(firstLine(thrownText([] { wtilm::ShapeConstraint(-1.0f, true); })), "delta must be >= 0.0");
  const wtilm::ShapeConstraint off;
  EXPECT_EQ(firstLine(thrownText([&] { (void)off.minValue(); })), "shape constraint not enabled");
  EXPECT_EQ(firstLine(thrownText([&] { (void)off.maxValue(); })), "shape constraint not enabled");
  wtilm::ShapeConstraint band(2.0f, true);
  band.setSetpoint(5.0f);
  EXPECT_EQ(band.minValue(), 3.0f);
  EXPECT_EQ(band.maxValue(), 7.0f);
  wtilm::ShapeConstraint copy;
  copy.copy(band, true);
  EXPECT_TRUE(copy.isActive());
  EXPECT_EQ(copy.minValue(), -2.0f);  // setpoint kept
  copy.copy(band, false);
  EXPECT_EQ(copy.minValue(), 3.0f);
  engine.setNumberOfShapes(6);
  engine.setSetpointForShapeConstraints(1.5f, 5);
  EXPECT_EQ(engine.localConstraints()[1].setpoint(), 1.5f);
  EXPECT_EQ(firstLine(thrownText([&] { engine.setSetpointForShapeConstraints(1.0f, 6); })),
            "internal error: number of match constraints mismatch");
  EXPECT_EQ(firstLine(thrownText([&] { engine.setSetpointsForShapeConstraints(Matrix(7, 1)); })),
            "internal error: number of match constraints mismatch");
  engine.setSetpointsForShapeConstraints(Matrix(6, 1, 3.0f));
  EXPECT_EQ(engine.globalConstraints()[3].setpoint(), 3.0f);
  EXPECT_EQ(engine.localConstraints()[1].setpoint(), 3.0f);
  EXPECT_EQ(engine.localConstraints()[2].setpoint(), 0.0f);
  // A graph with too few nodes, a position matrix too narrow.
  kqegm::FloatGraph few;
  EXPECT_EQ(firstLine(thrownText([&] { engine.setShapeFromGraph(few); })), "graph of 0 nodes has not the 61 landmarks");
  EXPECT_EQ(firstLine(thrownText([&] { engine.setShapeFromMatrix(Matrix(60, 2)); })),
            "position matrix of 60 x 2 has not the 61 landmarks");
}

TEST_F(IlmFit, StartPosesFromPositionsAndFromEyes) {
  ILM_REQUIRE_MODEL(*generated);
  ILMatch engine;
  engine.loadModel(generated->modelFile());
  const RenderedCase c = ilmtest::readCase(*generated, 1);
  // The landmark layout that positionsMatchToInputImage writes, from the true
  // vertices: projection gives the true similarity (no local part).
  Matrix positions(61, 2);
  const unsigned selection[54] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                                  18, 19, 20, 25, 26, 27, 28, 29, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42,
                                  43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60};
  for (unsigned k = 0; k < 54; ++k) {
    positions.setValue(selection[k], 0, c.vertices[2 * k]);
    positions.setValue(selection[k], 1, c.vertices[2 * k + 1]);
  }
  engine.setShapeFromMatrix(positions);
  std::vector<float> p = globalParams(engine);
  EXPECT_NEAR(p[2], c.truth[2], 0.01f * std::fabs(c.truth[2]));
  EXPECT_NEAR(p[3], c.truth[3], 0.01f * std::fabs(c.truth[3]));
  // Eyes: vertices 0 and 1 land on the two points.
  engine.setShapeFromEyes({100, 120}, {160, 118});
  wtilm::ParameterSet set = engine.globalSet();
  const_cast<wtilm::ShapeSet&>(engine.fitShapeSet()).computeShape(set);
  EXPECT_NEAR(set.shapeM.value(0, 0), 100.0f, 1e-2);
  EXPECT_NEAR(set.shapeM.value(1, 0), 120.0f, 1e-2);
  EXPECT_NEAR(set.shapeM.value(2, 0), 160.0f, 1e-2);
  EXPECT_NEAR(set.shapeM.value(3, 0), 118.0f, 1e-2);
  // The drift limit is that of the new start shape: 2.5 x its spread.
  const auto [lo, hi] = std::minmax_element(set.shapeM.dataPtr(), set.shapeM.dataPtr() + 108);
  EXPECT_NEAR(engine.maxShapeDiff(), (*hi - *lo) * 2.5f, 1e-3);
}

TEST_F(IlmFit, DriftBeyondTheLimitIsAStepWithoutImprovement) {
  ILM_REQUIRE_MODEL(*generated);
  ILMatch engine;
  engine.loadModel(generated->modelFile());
  const RenderedCase c = ilmtest::readCase(*generated, 0);
  prepare(engine, c);
  // The start set's shape is the output frame's layout; a start pose far from
  // it with a tiny spread drifts beyond the limit at once.
  std::vector<float> tiny = c.start;
  tiny[0] = -0.99f * engine.eyeDistanceRatio();
  tiny[1] = 0.0f;
  tiny[3] = tiny[2];  // x and y alike: a spread of about one pixel
  engine.setParamsFromMatrix(rowOf(tiny));
  engine.initILMIteration();
  MatchSettings s = fitSettings();
  s.maxIterA = 3;
  s.breakCountA = 10;
  s.writeResultsToGlobalMinimumA = false;
  engine.match(s);
  EXPECT_EQ(engine.currentSet().errorM, 1e10f);
  EXPECT_EQ(engine.minimumError(), 1e10f);
  for (unsigned k = 0; k < 4; ++k) EXPECT_EQ(engine.currentSet().globalShapeParamsM.value(k, 0), tiny[k]);
}

TEST_F(IlmFit, EightEnginesFitAtOnce) {
  ILM_REQUIRE_MODEL(*generated);
  std::vector<std::vector<float>> results(8), alone(8);
  auto run = [&](int iA, std::vector<float>& outA) {
    ILMatch engine;
    engine.loadModel(generated->modelFile());
    const RenderedCase c = ilmtest::readCase(*generated, iA);
    prepare(engine, c);
    MatchSettings s = fitSettings();
    s.maxIterA = 10;
    s.debugPathA = std::string(::testing::TempDir()) + "ilm-debug-" + std::to_string(iA);
    engine.match(s);
    outA = globalParams(engine);
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back(run, i, std::ref(results[i]));
  for (auto& t : threads) t.join();
  for (int i = 0; i < 8; ++i) {
    run(i, alone[i]);
    EXPECT_EQ(results[i], alone[i]) << i;
  }
  const std::string dir = std::string(::testing::TempDir()) + "ilm-debug-0";
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/step3/000"));
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/step6/009"));
  std::filesystem::remove_all(dir);
}

}  // namespace
