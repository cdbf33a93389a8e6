// The model-fitting commands over a list of real 2D fitters loaded with the
// synthetic face model of the fitter's own tests (ilm_model.py).
#include "CommandFixture.h"

#include "FaceCommands/IlmCommands.h"
#include "EGM/FloatGraph.h"
#include "ILM/ILMatch"
#include "IlmTestSupport.h"
#include "Matrix/Matrix"
#include "core/FilePath.h"
#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace kqcmd::testing::ilm {
namespace {

using ilmtest::GeneratedModel;
using ilmtest::RenderedCase;

// Shares one generated model between the TEST_F cases, which only read it; tests that need just
// init reports or failure texts use plain TEST and do without it. ILM_REQUIRE_MODEL has to stand
// before prepare(), because prepare() reads the model file and a case from the generated data.
class IlmCommands : public ::testing::Test {
protected:
  // Runs once before the first TEST_F of this suite, so the model is not generated again for the
  // second test.
  static void SetUpTestSuite() { generated = std::make_unique<GeneratedModel>("--cases 8 --seed 65", true); }
  // Resets the pointer explicitly so the model goes at the end of the suite and not during static
  // destruction.
  static void TearDownTestSuite() { generated.reset(); }
  static std::unique_ptr<GeneratedModel> generated;

  // A list of three fitters of the model under "fit", the case's image and start parameters.
  std::vector<wtilm::ILMatch*> prepare(CommandFixture& fixtureA, int caseA) {
    // The list goes to the command data, while the plain pointers in fitters let a test look at
    // the same objects afterwards.
    std::vector<Owned<wtilm::ILMatch>> engines;
    std::vector<wtilm::ILMatch*> fitters;
    for (int i = 0; i < 3; ++i) {
      auto* engine = new wtilm::ILMatch;
      // The model is loaded before the fitter joins the list, so commands find three ready fitters
      // under "fit".
      engine->loadModel(generated->modelFile());
      engines.emplace_back(engine);
      fitters.push_back(engine);
    }
    // The move hands the fitters over to the fixture's data. The returned pointers stay usable
    // only as long as the entry "fit" exists, and a test must not delete them.
    fixtureA.data().addIlmCmd("fit", std::move(engines));
    const RenderedCase c = ilmtest::readCase(*generated, caseA);
    // Two values here are checked again later: image id 7 turns up on the output image of
    // ilmFinalize, and the file name without folder and extension starts the lines of the
    // coefficient file.
    fixtureA.data().addImage(
        "input",
        static_cast<wtimg::Image*>(new wtimg::ByteImage(320, 320, wtimg::channelSequenceGray, 7, c.pixels.data(),
                                                        wtimg::unitNone, 0, 0)),
        "/some/folder/face-0042.png", nullptr, 0, 0);
    // One row with a column per start parameter, since the Matrix constructor takes columns before
    // rows. ilmSetInputData reads it through srcShapeId.
    fixtureA.data().addMatrix("start", new wtmtx::Matrix(unsigned(c.start.size()), 1, c.start.data()));
    return fitters;
  }
};
std::unique_ptr<GeneratedModel> IlmCommands::generated;

TEST(IlmCommandInit, Reports) {
  // The report is compared as a whole, so wording, tabs and the order of several complaints are
  // all fixed by these rows.
  struct Case {
    const char* tag;
    std::initializer_list<std::pair<std::string, std::string>> attributes;
    const char* report;
  };
  // Limits are tested just past the edge where that is cheap: index 1000 is the first one beyond
  // 999. The row with sigma has no ilmId either, yet its expected report names just the eye
  // distance.
  const Case cases[] = {
      {"ilmChangeParameters", {{"ilmId", "f"}}, "IlmChangeParameters::init(...)\n\tNon parameters specified.\n"},
      {"ilmChangeParameters", {{"ilmId", "f"}, {"shapeConstraints", "3"}},
       "IlmChangeParameters::init(...)\n\tshape constraint: wrong formal\n"},
      {"ilmChangeParameters", {{"ilmId", "f"}, {"shapeConstraints", "1:0.5, -1:0.2"}},
       "IlmChangeParameters::init(...)\n\tshape constraint: negative index\n"},
      // Lists beyond 1,000 entries are refused.
      {"ilmChangeParameters", {{"ilmId", "f"}, {"shapeConstraints", "1000:0.5"}},
       "IlmChangeParameters::init(...)\n\tshape constraint: index 1000 beyond 999\n"},
      {"ilmChangeParameters", {{"ilmId", "f"}, {"shapeConstraints", "2:-0.5"}},
       "IlmChangeParameters::init(...)\n\tshape constraint: delta must be >= 0.0\n"},
      {"ilmChangeParameters", {{"sigma", "3"}, {"fixedInplaneEyeDistance", "0"}},
       "IlmChangeParameters::init(...)\nparameter fixedInplaneEyeDistance must be greater than 0.0"},
      {"ilmSetInputData", {{"ilmId", "f"}, {"srcGraphId", "g"}, {"srcShapeId", "s"}},
       "IlmSetInputData::init(...)\n\tinputImageId unspecified.\n\tuse only one parameter of srcGraphId, "
       "srcPositionsId or srcShapeId.\n"},
      {"ilmSetInputData", {{"ilmId", "f"}, {"ilmInputImageId", "i"}},
       "IlmSetInputData::init(...)\n\tno source for initialization of shapes defined.\n"},
      {"performIlmPoseRaster", {{"param1", "1"}, {"param1Id", "p"}, {"globalDestShapeId", "m"}},
       "PerformIlmPoseRaster::init(...)\n\tilmId unspecified.\n\tuse only one of the 2 parameter: param1UsedL, "
       "param1IdUsedL.\n\tparameter globalDestShapeId only allowed for writeResultsToGlobalMinimum==true.\n"},
      {"ilmFinalize", {{"outputImageId", "o"}, {"destGraphMatchToInputImageId", "d"}},
       "IlmFinalize::init(...)\n\twarpInputImageId unspecified.\n\tilmId unspecified.\n\tif "
       "destGraphMatchToInputImageId is specified, srcGraphId must be specified.\n"},
      {"ilmSaveCoefficients", {{"ilmId", "f"}, {"filename", "c.txt"}},
       "IlmSaveCoefficients::init(...)\n\tnumberOfAppearances unspecified or invalid.\n\tbyImageId unspecified.\n"},
      {"ilmSaveCoefficients", {{"ilmId", "f"}, {"numberOfAppearances", "3"}, {"destGraphId", "g"}, {"nNodes", "600"},
                               {"nFrequencies", "1"}, {"nOrientations", "1"}, {"nAppsToSkip", "0"}},
       "IlmSaveCoefficients::init(...)\n\tnNodes, nFrequencies or nOrientations beyond the graph header (511, 15, 31).\n"},
      {"performIlm", {{"model", "m"}}, "PerformIlm::init(...)\n\tunknown parameter: model\n\tilmId unspecified.\n"},
  };
  // A new fixture per row keeps data and reports of one row out of the next.
  for (const Case& c : cases) {
    CommandFixture fixture;
    fixture.command(c.tag, c.attributes);
    EXPECT_EQ(fixture.report(), c.report) << c.tag;
  }
  CommandFixture fixture;
  // Init accepts an id that names nothing, because the list is looked up at execution. The text
  // therefore nests two parts: the command's own header with its attributes, then the message of
  // the caught lookup failure.
  Command* missing = fixture.command("performIlm", {{"ilmId", "none"}});
  EXPECT_NE(thrownText([&] { missing->execute(); })
                .find("PerformIlm::execute() : \nilmId\t: none\n\nkqxcp::Exception caught!\n\nCommandData::getIlmCmdById"
                      "(id) : ILM Object with id none not exist"),
            std::string::npos);
}

TEST(IlmCommandFailures, NameTheCommandAndTheLineThatRethrows) {
  CommandFixture fixture;
  // The call keeps its own copy of the attributes: a braced list's elements
  // end with the statement that names them.
  const auto run = [&](const char* tagA, AttributePairs attributesA) {
    // The returned function runs later, inside originMismatches(), so it copies the tag and
    // attributes. The fixture is held by reference and must outlive the list of cases.
    return [&fixture, tagA, attributesA] { fixture.command(tagA, attributesA)->execute(); };
  };
  // Each row ties a failing call to the function, source file and piece of source text where the
  // exception must appear to come from. Ilm3dChangeParameters lives in IlmChangeParameters.cpp, so
  // the file can't be derived from the class name.
  const std::vector<platform::testsupport::OriginCase> cases = {
      {"performIlm", run("performIlm", {{"ilmId", "none"}}), "kqcmd::PerformIlm::execute",
       "FaceCommands/src/PerformIlm.cpp", "PerformIlm.cpp", 0, "rethrowIlmFailure("},
      {"ilm3dSetMultiView", run("ilm3dSetMultiView", {{"ilmId", "none"}}), "kqcmd::Ilm3dSetMultiView::execute",
       "FaceCommands/src/Ilm3dSetMultiView.cpp", "Ilm3dSetMultiView.cpp", 0, "rethrowIlmFailure("},
      {"ilm3dChangeParameters", run("ilm3dChangeParameters", {{"ilmId", "none"}, {"numberOfShapes", "2"}}),
       "kqcmd::Ilm3dChangeParameters::execute", "FaceCommands/src/IlmChangeParameters.cpp",
       "IlmChangeParameters.cpp", 0, "rethrowIlmFailure("},
  };
  // The result lists mismatches, so comparing with an empty vector prints them when the test
  // fails.
  EXPECT_EQ(platform::testsupport::originMismatches<kqxcp::Exception>(
                cases, std::filesystem::path(STATION_SOURCE_DIR) / "Modules/CvaFace/FaceCommands/src"),
            std::vector<std::string>{});
}

TEST_F(IlmCommands, ParametersReachEveryFitterAndInputClearsConstraints) {
  ILM_REQUIRE_MODEL(*generated);
  CommandFixture fixture;
  const std::vector<wtilm::ILMatch*> fitters = prepare(fixture, 0);
  // Entry 5 of the list is local constraint 1 (4 global parameters first); index 1 twice: the later delta holds.
  fixture.command("ilmChangeParameters", {{"ilmId", "fit"}, {"numberOfShapes", "7"}, {"numberOfAppearances", "3"},
                                          {"breakCounter", "4"}, {"sigma", "8"}, {"shapeConstraints", "5:0.5, 1:0.2, 1:0.7"}})
      ->execute();
  // A rejected attribute would show up in the report; stopping here keeps the checks below from
  // failing for a misleading reason.
  ASSERT_EQ(fixture.report(), "");
  for (const wtilm::ILMatch* fitter : fitters) {
    EXPECT_EQ(fitter->numberOfShapes(), 7u);
    EXPECT_EQ(fitter->breakCounter(), 4);
    EXPECT_EQ(fitter->sigma(), 8.0f);
    // ASSERT and not EXPECT, since the next lines index element 1 and would read outside a shorter
    // list.
    ASSERT_GE(fitter->globalConstraints().size(), 2u);
    EXPECT_TRUE(fitter->globalConstraints()[1].isActive());
    EXPECT_FLOAT_EQ(fitter->globalConstraints()[1].delta(), 0.7f);
    // Entry 0 stays inactive in both lists, which shows that the indexes are not shifted by one.
    EXPECT_FALSE(fitter->globalConstraints()[0].isActive());
    ASSERT_GE(fitter->localConstraints().size(), 2u);
    EXPECT_TRUE(fitter->localConstraints()[1].isActive());
    EXPECT_FALSE(fitter->localConstraints()[0].isActive());
  }
  // Setting the input data also drops constraints and the fixed eye distance. Constraints given
  // before this command are lost, so a caller has to set them afterwards.
  fixture.command("ilmSetInputData", {{"ilmId", "fit"}, {"ilmInputImageId", "input"}, {"srcShapeId", "start"}})->execute();
  for (const wtilm::ILMatch* fitter : fitters) {
    EXPECT_FALSE(fitter->globalConstraints()[1].isActive());
    EXPECT_FALSE(fitter->localConstraints()[1].isActive());
    EXPECT_LT(fitter->fixedInplaneEyeDistance(), 0.0f);
  }
  // A constraint on global parameter 0 conflicts with a fixed eye distance: the setter's order shows it.
  Command* conflict = fixture.command("ilmChangeParameters", {{"ilmId", "fit"}, {"shapeConstraints", "0:0.1"},
                                                              {"fixedInplaneEyeDistance", "60"}});
  const std::string text = thrownText([&] { conflict->execute(); });
  // The header prints -1 for numberOfShapes because this command did not specify it.
  EXPECT_NE(text.find("IlmChangeParameters::execute() : \nilmId\t\t\t\t: fit\nnumberOfShapes\t\t: -1"), std::string::npos);
  EXPECT_NE(text.find("conflicts with constraint for fixedInplaneEyeDistance"), std::string::npos) << text;
  // The function name is not checked at init either; the unknown name is refused when the command
  // runs.
  Command* unknown = fixture.command("ilmChangeParameters", {{"ilmId", "fit"}, {"diffErrFunctionName", "f3"}});
  EXPECT_NE(thrownText([&] { unknown->execute(); }).find("unknown diffErrorFunctionName : f3."), std::string::npos);
}

// The commands build on state left in the fitters: parameters first, then input data, the raster
// search, finalising and at last the coefficients. Changing this order changes what the later
// steps see.
TEST_F(IlmCommands, PoseRasterFinaliseAndCoefficients) {
  ILM_REQUIRE_MODEL(*generated);
  CommandFixture fixture;
  const std::vector<wtilm::ILMatch*> fitters = prepare(fixture, 4);
  TempDir dir;
  // Relative file names resolve against this path, so it must be set before ilmSaveCoefficients is
  // created.
  fixture.data().getResultPath()->setBasePath(dir.path().string());
  fixture.command("ilmChangeParameters", {{"ilmId", "fit"}, {"numberOfShapes", "7"}, {"numberOfAppearances", "3"},
                                          {"bilinearAdaptionWarp", "true"}})
      ->execute();
  fixture.command("ilmSetInputData", {{"ilmId", "fit"}, {"ilmInputImageId", "input"}, {"srcShapeId", "start"}})->execute();
  // The id "current" names a matrix here and is read as a float below; values of different types
  // don't collide under one id.
  fixture.data().addMatrix("current", new wtmtx::Matrix);
  fixture.data().addMatrix("global", new wtmtx::Matrix);
  fixture.data().addFloat("offset", 0.0);
  // The "#offset" attribute refers to the float "offset", so the same command object can run again
  // with another value.
  Command* raster = fixture.command("performIlmPoseRaster",
                                    {{"ilmId", "fit"}, {"writeResultsToGlobalMinimum", "true"}, {"maxIter", "40"},
                                     {"breakCount", "5"}, {"param1Id", "#offset"}, {"currentTotalErrorId", "current"},
                                     {"globalTotalErrorId", "globalError"}, {"globalDestShapeId", "global"}});
  ASSERT_EQ(fixture.report(), "");
  // With writeResultsToGlobalMinimum the found error goes to "globalError", while the current
  // error stays at 1e10. That is also the value a fitter that never ran reports, as fitters[1]
  // shows below.
  EXPECT_EQ(raster->execute(), 1e11f);
  EXPECT_EQ(fixture.data().getFloatById("current"), 1e10f);
  const float firstError = fixture.data().getFloatById("globalError");
  EXPECT_LT(firstError, 1e10f);
  // The best shape is one row with 7 columns, matching numberOfShapes.
  EXPECT_EQ(fixture.data().getMatrixById("global")->numberOfCols(), 7u);
  EXPECT_EQ(fixture.data().getMatrixById("global")->numberOfRows(), 1u);
  // The second run starts from the first one's best: the global error does not grow.
  fixture.data().addFloat("offset", 0.5);
  raster->execute();
  // Less or equal, because the second start may find nothing better and then the first result has
  // to remain.
  EXPECT_LE(fixture.data().getFloatById("globalError"), firstError);
  // Only the first fitter ran.
  EXPECT_EQ(fitters[1]->globalMinimumError(), 1e10f);

  fixture.data().addMatrix("positions", new wtmtx::Matrix);
  fixture.image("output", 64, 64);
  fixture.data().addGraph("src", Owned<kqegm::MinimalGraph>(static_cast<kqegm::MinimalGraph*>(new kqegm::FloatGraph)));
  fixture.command("ilmFinalize", {{"ilmId", "fit"}, {"outputImageId", "output"}, {"warpInputImageId", "input"},
                                  {"srcGraphId", "src"}, {"destGraphMatchToInputImageId", "onInput"},
                                  {"destGraphMatchToOutputImageId", "onOutput"},
                                  {"destPositionsMatchToInputImageId", "positions"}})
      ->execute();
  // The matrix has one column per node, so it agrees with the 161 nodes of the graph on the input
  // image.
  EXPECT_EQ(fixture.data().getMatrixById("positions")->numberOfCols(), 161u);
  EXPECT_EQ(fixture.data().getGraphById("onInput")->nodePosVec().size(), 161u);
  EXPECT_EQ(fixture.data().getGraphById("onOutput")->displayGraph().imageWidth(), 64u);
  // The output image takes over the id of the input image that prepare() set to 7.
  EXPECT_EQ(fixture.data().getImageById("output")->id(), 7u);

  // Coefficients: a graph of the 3 values and one appended line per fitter, six significant digits.
  Command* save = fixture.command("ilmSaveCoefficients",
                                  {{"ilmId", "fit"}, {"numberOfAppearances", "3"}, {"byImageId", "input"},
                                   {"filename", "coefficients.txt"}, {"destGraphId", "coefficients"},
                                   {"nAppsToSkip", "0"}, {"nNodes", "3"}, {"nFrequencies", "1"}, {"nOrientations", "1"}});
  ASSERT_EQ(fixture.report(), "");
  // Run twice to prove that the file is appended to: three fitters give three lines per run and
  // six in total.
  save->execute();
  save->execute();
  std::string expected;
  for (wtilm::ILMatch* fitter : fitters) {
    // The caller owns the returned matrix, hence the unique_ptr.
    std::unique_ptr<wtmtx::Matrix> values(fitter->appearanceParamsForRecognition(3));
    std::ostringstream line;
    // A default stream prints six significant digits, which is the format expected in the file.
    line << "face-0042";
    for (unsigned k = 0; k < 3; ++k) line << "," << values->value(k, 0);
    expected += line.str() + "\n";
  }
  EXPECT_EQ(readFile(dir.file("coefficients.txt")), expected + expected);
  // The cast to a reference throws if the graph has another type, so a wrong type fails the test
  // here.
  const auto& graph = dynamic_cast<const kqegm::FloatGraph&>(*fixture.data().getGraphById("coefficients"));
  EXPECT_EQ(graph.nNodes(), 3u);
  EXPECT_EQ(graph.paramId(), 1u);
  // Skipping one of 3 values leaves 2, but the graph wants 3 * 1 * 1 = 3 features. Without a
  // filename no byImageId is needed.
  Command* skip = fixture.command("ilmSaveCoefficients", {{"ilmId", "fit"}, {"numberOfAppearances", "3"},
                                                          {"destGraphId", "coefficients"}, {"nAppsToSkip", "1"},
                                                          {"nNodes", "3"}, {"nFrequencies", "1"}, {"nOrientations", "1"}});
  EXPECT_NE(thrownText([&] { skip->execute(); })
                .find("Number of features in graph are not equal to number of appearance parameters."),
            std::string::npos);
  // A file in a folder that does not exist is refused at init.
  EXPECT_NE(thrownText([&] {
              // The command is created inside the lambda because init itself throws here and does
              // not write to the report.
              fixture.command("ilmSaveCoefficients", {{"ilmId", "fit"}, {"numberOfAppearances", "3"},
                                                      {"byImageId", "input"}, {"filename", "no/such/dir/c.txt"}});
            }).find("can't open file no/such/dir/c.txt"),
            std::string::npos);
}

}  // namespace
}  // namespace kqcmd::testing::ilm
