// The 3D fitting input and multi-view commands over real 3D fitters loaded
// with the synthetic model of the fitter's own tests (ilm_model.py): init
// reports, the pose table, and a script's results equal to the same calls
// made on a fitter directly.
#include "CommandFixture.h"

#include "FaceCommands/Ilm3dCommands.h"
#include "CvaImage/ByteImage.h"
#include "EGM/FloatGraph.h"
#include "ILM/ILMatch3d"
#include "IlmTestSupport.h"
#include "Matrix/Matrix"
#include "Matrix/TriangleWarp"
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace kqcmd::testing::ilm3d {
namespace {

using ilmtest::GeneratedModel;

constexpr unsigned sideC = 320;

// The multi-view tests' model: shared with them through the generator cache.
GeneratedModel& model() {
  static GeneratedModel g("--version 1210 --pose-modes --pose-cases 40 --seed 66", true);
  return g;
}

std::string thrown(Command* commandA) {
  try {
    commandA->execute();
  } catch (const kqxcp::Exception& e) {
    return e.getMessage() ? e.getMessage() : "";
  }
  return "";
}

TEST(Ilm3dCommandInit, Reports) {
  struct Case {
    const char* tag;
    std::initializer_list<std::pair<std::string, std::string>> attributes;
    const char* report;
  };
  const Case cases[] = {
      {"ilm3dSetInputData", {{"ilmId", "f"}, {"srcGraphId", "g"}, {"srcShapeId", "s"}},
       "Ilm3dSetInputData::init(...)\n\tinputImageId unspecified.\n\tuse only one parameter of srcGraphId, "
       "srcPositionsId or srcShapeId.\n"},
      {"ilm3dSetInputData", {{"ilmId", "f"}, {"ilmInputImageId", "i"}, {"debugPath", "/tmp"}},
       "Ilm3dSetInputData::init(...)\n\tno source for initialization of shapes defined.\n"},
      {"ilm3dSetMultiView", {{"ilmId", "f"}, {"poseAngles", "0"}, {"distanceAccuracy", "0"}, {"colour", "1"}},
       "Ilm3dSetMultiView::init(...)\n\tunknown parameter: colour\n\tposeNames unspecified.\n"
       "\tdstImageWidth unspecified.\n\tdstImageHeight unspecified.\n\tzAccuracy unspecified or equal to zero.\n"
       "\tinpainting method unspecified.\n\tinpaintingRadius unspecified or equal to zero.\n"
       "\tdilationWidth unspecified or equal to zero.\n"},
      {"ilm3dFinalizeMultiView",
       {{"outputImageId", "o"}, {"destGraphMatchToInputImageId", "a"}, {"destGraphMatchToOutputImageId", "b"}},
       "Ilm3dFinalizeMultiView::init(...)\n\twarpInputImageId unspecified.\n\tilmId unspecified.\n"
       "\tif destGraphMatchToInputImageId is specified, srcGraphId must be specified.\n"
       "\tif destGraphMatchToOutputImageId is specified, srcGraphId must be specified.\n"},
      // The 3D change command takes any one of its settings; the 2D-only one is unknown.
      {"ilm3dChangeParameters", {{"ilmId", "f"}, {"invertLimit", "0.5"}}, ""},
      {"ilm3dChangeParameters", {{"ilmId", "f"}, {"explicitAppearanceCalculation", "true"}},
       "Ilm3dChangeParameters::init(...)\n\tunknown parameter: explicitAppearanceCalculation\n"
       "\tNon parameters specified.\n"},
      {"performIlm3dPoseRaster", {{"ilmId", "f"}, {"debugPath", "/tmp"}},
       "PerformIlm3dPoseRaster::init(...)\n\tunknown parameter: debugPath\n"},
      {"ilm3dFinalize", {{"outputImageId", "o"}, {"backgroundColor", "300"}},
       "Ilm3dFinalize::init(...)\n\twarpInputImageId unspecified.\n\tilmId unspecified.\n"},
      // Without outputImageId the pose graph is not asked for at init.
      {"ilm3dFinalizeMultiView", {{"ilmId", "f"}, {"srcGraphId", "g"}, {"destGraphMatchToOutputImageId", "b"}}, ""},
  };
  for (const Case& c : cases) {
    CommandFixture fixture;
    fixture.command(c.tag, c.attributes);
    EXPECT_EQ(fixture.report(), c.report) << c.tag;
  }
}

class Ilm3dCommands : public ::testing::Test {
protected:
  void SetUp() override {
    ILM_REQUIRE_MODEL(model());
    auto* engine = new wtilm::ILMatch3d;
    engine->loadModel(model().modelFile());
    fitterM = engine;
    std::vector<Owned<wtilm::ILMatch3d>> engines;
    engines.emplace_back(engine);
    fixtureM.data().addIlm3dCmd("fit", std::move(engines));
  }
  Command* multiView(const std::string& anglesA, const std::string& namesA) {
    return fixtureM.command("ilm3dSetMultiView", {{"ilmId", "fit"},
                                                  {"poseAngles", anglesA},
                                                  {"poseNames", namesA},
                                                  {"dstImageWidth", "320"},
                                                  {"dstImageHeight", "320"},
                                                  {"distanceAccuracy", "1"},
                                                  {"zAccuracy", "1"},
                                                  {"inpaintingMethod", "telea"},
                                                  {"inpaintingRadius", "3"},
                                                  {"dilationWidth", "2"},
                                                  {"shapeScaleFactor", "2"},
                                                  {"shapeXShift", "160"},
                                                  {"shapeYShift", "160"}});
  }

  CommandFixture fixtureM;
  wtilm::ILMatch3d* fitterM = nullptr;
};

TEST_F(Ilm3dCommands, PoseTableIsTrimmedInRadiansAndOnlyGrows) {
  auto* first = dynamic_cast<Ilm3dSetMultiView*>(multiView(" 0 , 30,-30 ", "frontal, left ,right"));
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(fixtureM.report(), "");
  ASSERT_EQ(thrown(first), "");
  ASSERT_EQ(first->poseTable().size(), 3u);
  EXPECT_EQ(first->poseTable().at("frontal"), 0.0f);
  EXPECT_FLOAT_EQ(first->poseTable().at("left"), 0.5235988f);
  EXPECT_FLOAT_EQ(first->poseTable().at("right"), -0.5235988f);
  EXPECT_EQ(fitterM->multiView().width(), 320);

  // Names from the environment change between runs: the table keeps the first run's names, a name given
  // twice keeps the later angle, and the fitter gets every name.
  ::setenv("ILM3D_TEST_ANGLES", "10, 5, 15", 1);
  ::setenv("ILM3D_TEST_NAMES", "up, left, left", 1);
  auto* again = dynamic_cast<Ilm3dSetMultiView*>(multiView("$ILM3D_TEST_ANGLES", "$ILM3D_TEST_NAMES"));
  ::setenv("ILM3D_TEST_ANGLES", "0", 1);
  ::setenv("ILM3D_TEST_NAMES", "frontal", 1);
  EXPECT_EQ(thrown(again), "");
  ::setenv("ILM3D_TEST_ANGLES", "10, 5, 15", 1);
  ::setenv("ILM3D_TEST_NAMES", "up, left, left", 1);
  EXPECT_EQ(thrown(again), "");
  ::unsetenv("ILM3D_TEST_ANGLES");
  ::unsetenv("ILM3D_TEST_NAMES");
  ASSERT_EQ(again->poseTable().size(), 3u);
  EXPECT_FLOAT_EQ(again->poseTable().at("left"), float(15 * M_PI / 180));
  for (const char* name : {"frontal", "up", "left"}) EXPECT_NO_THROW(fitterM->multiView().pose(name)) << name;

  // Counts that differ fail at execution, not at init, and leave the table.
  Command* mismatch = multiView("0, 30, -30", "frontal, left");
  EXPECT_EQ(fixtureM.report(), "");
  const std::string text = thrown(mismatch);
  EXPECT_EQ(text.rfind("Ilm3dSetMultiView::execute() : \nilmId\t\t\t: fit\n\nkqxcp::Exception caught!\n\n", 0), 0u)
      << text;
  EXPECT_NE(text.find("\tnumber of poseAngles and of pose names doesn't match.\n"), std::string::npos) << text;
  EXPECT_TRUE(dynamic_cast<Ilm3dSetMultiView*>(mismatch)->poseTable().empty());

  // A face ROI reaching left of the image is refused instead of wrapping.
  fixtureM.roi("face", -5, 10, 100, 100);
  Command* outside = fixtureM.command("ilm3dSetMultiView", {{"ilmId", "fit"}, {"poseAngles", "0"},
                                                            {"poseNames", "frontal"}, {"dstImageWidth", "320"},
                                                            {"dstImageHeight", "320"}, {"distanceAccuracy", "1"},
                                                            {"zAccuracy", "1"}, {"inpaintingMethod", "telea"},
                                                            {"inpaintingRadius", "3"}, {"dilationWidth", "2"},
                                                            {"faceRoiId", "face"}});
  EXPECT_NE(thrown(outside).find("face roi face starts outside the image: (-5, 10)"), std::string::npos);
}

TEST_F(Ilm3dCommands, EmptyListsAndMissingObjects) {
  fixtureM.data().addIlm3dCmd("none", {});
  Command* setUp = fixtureM.command(
      "ilm3dSetMultiView", {{"ilmId", "none"}, {"poseAngles", "0"}, {"poseNames", "frontal"}, {"dstImageWidth", "8"},
                            {"dstImageHeight", "8"}, {"distanceAccuracy", "1"}, {"zAccuracy", "1"},
                            {"inpaintingMethod", "telea"}, {"inpaintingRadius", "3"}, {"dilationWidth", "2"}});
  EXPECT_NE(thrown(setUp).find("\n\nstd::Exception caught!\n\n"), std::string::npos);
  Command* finalize = fixtureM.command("ilm3dFinalizeMultiView", {{"ilmId", "none"}});
  EXPECT_NE(thrown(finalize).find("\n\nstd::Exception caught!\n\n"), std::string::npos);
  // An empty list gives the input command nothing to do.
  Command* input = fixtureM.command("ilm3dSetInputData", {{"ilmId", "none"}, {"ilmInputImageId", "x"}, {"srcShapeId", "s"}});
  EXPECT_EQ(input->execute(), 1.0f);
  Command* missing = fixtureM.command("ilm3dSetInputData", {{"ilmId", "fit"}, {"ilmInputImageId", "x"}, {"srcShapeId", "s"}});
  EXPECT_EQ(thrown(missing).rfind("Ilm3dSetInputData::execute() : \nilmId\t\t\t: fit\nilmInputImageId\t: x\n"
                                  "srcGraphIdM\t\t: \n\nkqxcp::Exception caught!\n\n", 0),
            0u);
}

TEST_F(Ilm3dCommands, ScriptResultsEqualDirectCalls) {
  std::ifstream truth(model().path("frontaltruth.txt"));
  ilmtest::floatsOfLine(truth);
  ilmtest::floatsOfLine(truth);
  std::vector<float> start = ilmtest::floatsOfLine(truth);
  start.resize(8, 0.0f);
  std::ifstream raw(model().path("frontal.raw"), std::ios::binary);
  const std::vector<std::uint8_t> pixels{std::istreambuf_iterator<char>(raw), {}};
  ASSERT_EQ(pixels.size(), sideC * sideC);
  const auto grey = [](const std::uint8_t* pixelsA) {
    return new wtimg::ByteImage(sideC, sideC, wtimg::channelSequenceGray, 0, pixelsA, wtimg::unitNone, 0, 0);
  };
  fixtureM.data().addImage("input", static_cast<wtimg::Image*>(grey(pixels.data())), "", nullptr, 0, 0);
  fixtureM.data().addImage("view", static_cast<wtimg::Image*>(grey(nullptr)), "", nullptr, 0, 0);
  fixtureM.data().addMatrix("start", new wtmtx::Matrix(8, 1, start.data()));
  fixtureM.data().addMatrix("positions", new wtmtx::Matrix(1, 1));
  fixtureM.data().addMatrix("shape", new wtmtx::Matrix(1, 1));
  fixtureM.data().addGraph("src", Owned<kqegm::MinimalGraph>(new kqegm::FloatGraph));
  fitterM->setNumberOfShapes2d(8);

  Command* input = fixtureM.command("ilm3dSetInputData",
                                    {{"ilmId", "fit"}, {"ilmInputImageId", "input"}, {"srcShapeId", "start"}});
  Command* setUp = multiView("0, 15", "frontal, right15");
  // The pose graph is made before the source id is replaced: src may be a destination.
  Command* finalize = fixtureM.command("ilm3dFinalizeMultiView", {{"ilmId", "fit"},
                                                                  {"outputImageId", "view"},
                                                                  {"warpInputImageId", "input"},
                                                                  {"srcGraphId", "src"},
                                                                  {"destGraphMatchToInputImageId", "onInput"},
                                                                  {"destGraphMatchToOutputImageId", "src"},
                                                                  {"destPositionsMatchToInputImageId", "positions"},
                                                                  {"destShapeMatchToInputImageId", "shape"},
                                                                  {"poseName", "right15"},
                                                                  {"backgroundColor", "300"}});
  ASSERT_EQ(fixtureM.report(), "");
  for (Command* c : {input, setUp, finalize}) ASSERT_EQ(c->execute(), 1.0f);

  wtilm::ILMatch3d direct;
  direct.loadModel(model().modelFile());
  direct.setNumberOfShapes2d(8);
  std::unique_ptr<wtimg::ByteImage> src(grey(pixels.data())), view(grey(nullptr));
  direct.setParamsFromMatrix(wtmtx::Matrix(8, 1, start.data()));
  direct.setInputImage(*src);
  direct.initILMIteration();
  direct.initMultiView(320, 320, 2.0f, 160.0f, 160.0f, 1.0f, 1.0f, "telea", 3.0f, 2,
                       {{"frontal", 0.0f}, {"right15", float(15 * M_PI / 180)}}, nullptr);
  direct.finalizeMultiView();
  direct.resultMultiViewImage(*src, *view, 44, "right15");  // 300 passes on as its low 8 bits

  const wtimg::Image& scripted = *fixtureM.data().getImageById("view");
  ASSERT_EQ(scripted.byteCount(), view->byteCount());
  EXPECT_TRUE(std::equal(view->bytePixelPtr(), view->bytePixelPtr() + view->byteCount(), scripted.bytePixelPtr()));
  EXPECT_EQ(*scripted.data(0, 0, 0), 44);

  kqegm::FloatGraph empty;
  std::unique_ptr<kqegm::Graph> poseGraph(direct.multiViewGraph(empty, "right15", *view));
  EXPECT_EQ(fixtureM.data().getGraphById("src")->nodePosVec(), poseGraph->nodePosVec());
  std::unique_ptr<kqegm::Graph> inputGraph(direct.graphMatchToInputImage(empty));
  EXPECT_EQ(fixtureM.data().getGraphById("onInput")->nodePosVec(), inputGraph->nodePosVec());
  wtmtx::Matrix positions, shape;
  direct.positionsMatchToInputImage(positions);
  direct.shapePositions(shape);
  for (const auto& [id, expected] : {std::pair{"positions", &positions}, std::pair{"shape", &shape}}) {
    const wtmtx::Matrix& got = *fixtureM.data().getMatrixById(id);
    ASSERT_EQ(got.numberOfElements(), expected->numberOfElements()) << id;
    ASSERT_GT(got.numberOfElements(), 1u) << id;
    for (unsigned r = 0; r < got.numberOfRows(); ++r)
      for (unsigned c = 0; c < got.numberOfCols(); ++c) EXPECT_EQ(got.value(c, r), expected->value(c, r)) << id;
  }
}

TEST_F(Ilm3dCommands, ChangeParametersReachTheFitter) {
  Command* change = fixtureM.command("ilm3dChangeParameters",
                                     {{"ilmId", "fit"}, {"numberOfShapes", "6"}, {"invertLimit", "0.25"},
                                      {"shapeCalculationMethod", "matrix"}, {"constraint3dWeight", "2"},
                                      {"yAngle", "0"}, {"bilinearResultWarp", "false"}});
  ASSERT_EQ(fixtureM.report(), "");
  ASSERT_EQ(thrown(change), "");
  wtilm::ILMatch3d direct;
  direct.loadModel(model().modelFile());
  direct.setShapeCalculationMethod("matrix");
  EXPECT_EQ(fitterM->numberOfShapes(), 6u);
  EXPECT_EQ(fitterM->invertLimit(), 0.25f);
  EXPECT_EQ(fitterM->shapeCalculationMethod(), direct.shapeCalculationMethod());
  EXPECT_EQ(fitterM->constraint3dWeight(), 2.0f);
  // A refused setting is thrown with the command's values.
  Command* wrong = fixtureM.command("ilm3dChangeParameters", {{"ilmId", "fit"}, {"shapeCalculationMethod", "guess"}});
  EXPECT_EQ(thrown(wrong).rfind("Ilm3dChangeParameters::execute() : \nilmId\t\t\t\t: fit\nnumberOfShapes\t\t: -1", 0),
            0u);
}

// Pose raster run and single-view finalisation on a 3D list equal the same
// calls on a fitter; the result image is filled with backgroundColor's low 8 bits.
TEST_F(Ilm3dCommands, PoseRasterAndFinalizeEqualDirectCalls) {
  std::ifstream truth(model().path("frontaltruth.txt"));
  ilmtest::floatsOfLine(truth);
  ilmtest::floatsOfLine(truth);
  std::vector<float> start = ilmtest::floatsOfLine(truth);
  start.resize(8, 0.0f);
  std::ifstream raw(model().path("frontal.raw"), std::ios::binary);
  const std::vector<std::uint8_t> pixels{std::istreambuf_iterator<char>(raw), {}};
  ASSERT_EQ(pixels.size(), sideC * sideC);
  const auto grey = [](unsigned sideA, const std::uint8_t* pixelsA) {
    return new wtimg::ByteImage(sideA, sideA, wtimg::channelSequenceGray, 0, pixelsA, wtimg::unitNone, 0, 0);
  };
  fixtureM.data().addImage("input", static_cast<wtimg::Image*>(grey(sideC, pixels.data())), "", nullptr, 0, 0);
  fixtureM.data().addImage("out", static_cast<wtimg::Image*>(grey(64, nullptr)), "", nullptr, 0, 0);
  fixtureM.data().addMatrix("start", new wtmtx::Matrix(8, 1, start.data()));
  fixtureM.data().addMatrix("best", new wtmtx::Matrix(1, 1));
  fixtureM.data().addMatrix("shape", new wtmtx::Matrix(1, 1));
  fitterM->setNumberOfShapes2d(8);
  Command* input = fixtureM.command("ilm3dSetInputData",
                                    {{"ilmId", "fit"}, {"ilmInputImageId", "input"}, {"srcShapeId", "start"}});
  Command* raster = fixtureM.command("performIlm3dPoseRaster",
                                     {{"ilmId", "fit"}, {"param1", "0.5"}, {"scale", "0.02"}, {"maxIter", "4"},
                                      {"writeResultsToGlobalMinimum", "true"}, {"currentTotalErrorId", "error"},
                                      {"globalDestShapeId", "best"}});
  Command* finalize = fixtureM.command("ilm3dFinalize", {{"ilmId", "fit"},
                                                         {"outputImageId", "out"},
                                                         {"warpInputImageId", "input"},
                                                         {"destShapeMatchToInputImageId", "shape"},
                                                         {"backgroundColor", "300"}});
  ASSERT_EQ(fixtureM.report(), "");
  ASSERT_EQ(thrown(input), "");
  ASSERT_EQ(thrown(raster), "");
  ASSERT_EQ(thrown(finalize), "");

  wtilm::ILMatch3d direct;
  direct.loadModel(model().modelFile());
  direct.setNumberOfShapes2d(8);
  std::unique_ptr<wtimg::ByteImage> src(grey(sideC, pixels.data())), out(grey(64, nullptr));
  direct.setParamsFromMatrix(wtmtx::Matrix(8, 1, start.data()));
  direct.setInputImage(*src);
  direct.initILMIteration();
  wtilm::Match3dSettings settings;
  settings.param1A = 0.5f, settings.scaleA = 0.02f, settings.maxIterA = 4, settings.breakCountA = 10;
  settings.writeResultsToGlobalMinimumA = true;
  direct.match(settings);
  EXPECT_EQ(fixtureM.data().getFloatById("error"), direct.minimumError());
  wtmtx::Matrix best, shape;
  direct.globalParameters(best);
  direct.finalizeResult();
  direct.resultImage(*src, *out, 44);
  direct.shapePositions(shape);
  for (const auto& [id, expected] : {std::pair{"best", &best}, std::pair{"shape", &shape}}) {
    const wtmtx::Matrix& got = *fixtureM.data().getMatrixById(id);
    ASSERT_EQ(got.numberOfRows(), expected->numberOfRows()) << id;
    ASSERT_EQ(got.numberOfCols(), expected->numberOfCols()) << id;
    for (unsigned r = 0; r < got.numberOfRows(); ++r)
      for (unsigned c = 0; c < got.numberOfCols(); ++c) EXPECT_EQ(got.value(c, r), expected->value(c, r)) << id;
  }
  EXPECT_EQ(shape.numberOfRows(), 2u);
  const wtimg::Image& scripted = *fixtureM.data().getImageById("out");
  ASSERT_EQ(scripted.byteCount(), out->byteCount());
  EXPECT_TRUE(std::equal(out->bytePixelPtr(), out->bytePixelPtr() + out->byteCount(), scripted.bytePixelPtr()));
  EXPECT_EQ(*scripted.data(0, 0, 0), 44);
}

}  // namespace
}  // namespace kqcmd::testing::ilm3d
