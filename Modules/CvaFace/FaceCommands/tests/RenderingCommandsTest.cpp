// The commands that render. rotationWarp: attribute parsing (literal values,
// its own unknown-name line), and on the synthetic head of the warp tests:
// results equal to the warp called directly, the warped graph, angles from
// registry floats, the warp kept after its model files are gone, and failures
// on the error channel. renderDepthModel: init checks, step texts of its
// failures, and a render without a z-buffer id equal to one with it.
#include "CommandFixture.h"

#include "ChannelCapture.h"
#include "FaceCommands/RotationWarp.h"
#include "CvaImage/ByteImage.h"
#include "EGM/FloatGraph.h"
#include "EGM/MatchGraph2D.h"
#include "FaceCommands/DepthImageCommands.h"
#include "Matrix/Matrix"
#include "RenderFixtures.h"
#include "VtkTestSupport.h"
#include "VtkUtil/Renderer.h"
#include "core/Exception.h"
#include "WarpFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kqcmd::testing::warp {
namespace {

namespace fs = std::filesystem;

TEST(RotationWarpInit, LiteralValuesAndReports) {
  CommandFixture fixture;
  auto* command = dynamic_cast<RotationWarp*>(fixture.command(
      "rotationWarp", {{"depthModelFile", "/models/head.vtk"}, {"modelAdaptionMode", "frontalAffineAdaption"},
                       {"textureOn", "no"}, {"showLandmarks", "yes"}, {"keepOriginalPose", "true"},
                       {"numberOfLandmarks", "12abc"}, {"imageScale", "abc"}, {"zBufferToleranceFactor", "2.5x"},
                       {"detectOcclusion", "no"}, {"useLandmarkDepthOfModel", "0"}, {"backgroundMode", "NoSeparateBgr"},
                       {"frontalTriangulation", "TRUE"}, {"yAngle", "-12.5"}}));
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(fixture.report(), "");
  const kqvut::RotationWarpParameters& p = command->parameters();
  EXPECT_EQ(p.depthModelFile, "/models/head.vtk");
  EXPECT_EQ(p.modelAdaptionMode, kqvut::frontalAffineAdaptionC);
  EXPECT_EQ(p.numberOfLandmarks, 12);
  EXPECT_EQ(p.imageScale, 0.0);
  EXPECT_EQ(p.zBufferToleranceFactor, 2.5f);
  EXPECT_TRUE(p.detectOcclusion);          // only "false" switches it off
  EXPECT_TRUE(p.useLandmarkDepthOfModel);  // likewise
  EXPECT_FALSE(p.frontalTriangulation);    // only "true" switches it on
  EXPECT_EQ(p.backgroundMode, kqvut::noSeparateBgrC);
  EXPECT_TRUE(command->pose().textureOn);
  EXPECT_FALSE(command->pose().showLandmarks);
  EXPECT_TRUE(command->pose().keepOriginalPose);
  EXPECT_EQ(command->pose().yAngle, -12.5);

  fixture.command("rotationWarp", {{"modelAdaptionMode", "affine"}, {"backgroundMode", "none"}, {"colour", "red"}});
  EXPECT_EQ(fixture.report(), "RotationWarp::init(...)\n\terror message    :\n\tunknown modalAdaptionMode.\n"
                              "\tunknown backgroundMode.\n\tunknown parameter colour used.\n");
}

class RotationWarpCommand : public ::testing::Test {
protected:
  static constexpr unsigned sideC = 512;

  void SetUp() override {
    VTKTEST_REQUIRE_DISPLAY();
    std::string why;
    const fs::path fixtures = vtktest::warpFixtures(why);
    if (fixtures.empty()) GTEST_SKIP() << why;
    // A copy the test may delete.
    folderM = fs::temp_directory_path() / ("cmd_rotation_warp_" + std::to_string(::getpid()));
    fs::create_directories(folderM);
    for (const char* name : {"model.vtk", "landmarks.vtk", "neighbors.bin"})
      fs::copy_file(fixtures / name, folderM / name, fs::copy_options::overwrite_existing);
    landmarksM = vtktest::landmarkPixels(folderM / "landmarks.vtk", sideC);
    probeM = vtktest::makeImage(sideC, sideC, 1, [](unsigned x, unsigned y, unsigned) { return int((x * 3 + y * 5) % 251); });
    fixtureM.data().addImage("probe", static_cast<wtimg::Image*>(probeM->deepCopy()), "", nullptr, 0, 0);
    fixtureM.data().addImage("warped", static_cast<wtimg::Image*>(vtktest::makeImage(1, 1, 1, [](auto...) { return 0; }).release()),
                             "", nullptr, 0, 0);
    fixtureM.data().addGraph("face", Owned<kqegm::MinimalGraph>(static_cast<kqegm::MinimalGraph*>(
                                         new kqegm::MatchGraph2D(vtktest::graphAt(landmarksM)))));
    fixtureM.data().addFloat("yaw", 20.0);
  }
  void TearDown() override {
    if (!folderM.empty()) fs::remove_all(folderM);
  }

  kqvut::RotationWarpParameters parameters() const {
    kqvut::RotationWarpParameters p;
    p.depthModelFile = (folderM / "model.vtk").string();
    p.landmarkFile = (folderM / "landmarks.vtk").string();
    p.neighborFile = (folderM / "neighbors.bin").string();
    return p;
  }
  Command* command(const std::string& graphIdA, const std::string& warpedIdA) {
    const kqvut::RotationWarpParameters p = parameters();
    return fixtureM.command("rotationWarp", {{"depthModelFile", p.depthModelFile}, {"landmarkFile", p.landmarkFile},
                                             {"neighborFile", p.neighborFile}, {"inputImageId", "probe"},
                                             {"warpedImageId", warpedIdA}, {"inputGraphId", graphIdA},
                                             {"warpedGraphId", "turned"}, {"yAngleId", "yaw"}, {"xAngle", "5"}});
  }

  fs::path folderM;
  std::vector<wtimg::Point2DT<double>> landmarksM;
  std::unique_ptr<wtimg::ByteImage> probeM;
  CommandFixture fixtureM;
};

TEST_F(RotationWarpCommand, RendersAsTheWarpDoesAndBuildsTheGraph) {
  Command* warp = command("face", "warped");
  ASSERT_EQ(fixtureM.report(), "");
  fixtures::ChannelCapture capture;
  ASSERT_EQ(warp->execute(), 1.0f);
  ASSERT_TRUE(capture.lines.empty()) << capture.lines.front().second;

  kqvut::RotationWarpTrafo direct;
  direct.update(parameters());
  kqvut::RotationWarpPose pose;
  pose.xAngle = 5, pose.yAngle = 20;
  auto expected = vtktest::makeImage(1, 1, 1, [](auto...) { return 0; });
  std::vector<wtimg::Point2DT<int>> nodes;
  const kqegm::MatchGraph2D graph = vtktest::graphAt(landmarksM);
  direct.createWarpedImage(*probeM, *expected, graph, nodes, &pose);
  const wtimg::Image& warped = *fixtureM.data().getImageById("warped");
  ASSERT_EQ(warped.byteCount(), expected->byteCount());
  EXPECT_TRUE(std::equal(warped.bytePixelPtr(), warped.bytePixelPtr() + warped.byteCount(), expected->bytePixelPtr()));

  const kqegm::Graph& turned = *fixtureM.data().getGraphById("turned");
  ASSERT_EQ(turned.nodePosVec(), nodes);
  ASSERT_EQ(nodes.size(), 61u);
  const auto& header = dynamic_cast<const kqegm::FloatGraph&>(turned);
  EXPECT_EQ(header.nFrequencies(), graph.nFrequencies());
  EXPECT_EQ(header.nOrientations(), graph.nOrientations());
  EXPECT_EQ(header.featureNormType(), 0u);
  const kqegm::DisplayGraph& display = turned.displayGraph();
  EXPECT_EQ(display.leftEye(), nodes[0]);
  EXPECT_EQ(display.rightEye(), nodes[1]);
  EXPECT_EQ(display.mouth(), nodes[45]);
  EXPECT_EQ(display.imageWidth(), warped.width());
  EXPECT_EQ(display.roi().width(), warped.width());

  // The warp stays configured: the model files are no longer needed, and the
  // angle follows the registry float.
  fs::remove_all(folderM);
  fixtureM.data().addFloat("yaw", -15.0);
  ASSERT_EQ(warp->execute(), 1.0f);
  EXPECT_TRUE(capture.lines.empty()) << capture.lines.front().second;
  EXPECT_EQ(dynamic_cast<RotationWarp*>(warp)->pose().yAngle, -15.0);
  EXPECT_NE(fixtureM.data().getGraphById("turned")->nodePosVec(), nodes);
}

TEST_F(RotationWarpCommand, FailuresAreReportedAndThrown) {
  const std::vector<wtimg::Point2DT<int>> nodes(61, {10, 10});
  const kqegm::DisplayGraph display;
  fixtureM.data().addGraph("plain", Owned<kqegm::MinimalGraph>(static_cast<kqegm::MinimalGraph*>(new kqegm::FloatGraph(
                                        kqegm::notTransformedC, 61, 0, 0, kqegm::absC, 0, 0, 0, 0,
                                        static_cast<const float*>(nullptr), 0, nodes, {}, display))));
  const wtimg::Image& warped = *fixtureM.data().getImageById("warped");
  {
    fixtures::ChannelCapture capture;
    EXPECT_THROW(command("plain", "warped")->execute(), kqxcp::Exception);
    ASSERT_EQ(capture.lines.size(), 2u);
    EXPECT_EQ(capture.lines[0].second, "RotationWarp::execute:\nCan't convert graph to MatchGraph2D");
    EXPECT_EQ(capture.lines[1].second.rfind("RotationWarp::execute() : \ninputImageId  : probe\nwarpedImageId : warped"
                                            "\ngraph : plain\nxAngle : \nyAngle : yaw\n\nkqxcp::Exception caught!\n\n"
                                            "RotationWarp::execute:\nCan't convert graph to MatchGraph2D",
                                            0),
              0u)
        << capture.lines[1].second;
    EXPECT_EQ(warped.width(), 1u);
  }
  fixtures::ChannelCapture capture;
  EXPECT_THROW(command("face", "nowhere")->execute(), kqxcp::Exception);
  ASSERT_EQ(capture.lines.size(), 1u);
  EXPECT_NE(capture.lines[0].second.find("\n\nkqxcp::Exception caught!\n\n"), std::string::npos);
}

std::string thrown(Command* commandA) {
  try {
    commandA->execute();
  } catch (const kqxcp::Exception& e) {
    return e.getMessage() != nullptr ? e.getMessage() : "";
  }
  return "(nothing thrown)";
}

TEST(RenderDepthModel, InitChecksAndStepTexts) {
  CommandFixture fixture;
  fixture.command("renderDepthModel", {{"zBufferImageId", "z"}, {"textureOn", "false"}});
  EXPECT_EQ(fixture.report(), "RenderDepthModel::init(...)\n\trendererId unspecified.\n\tdepthModelId unspecified.\n"
                              "\ttextureImageId unspecified.\n\tresultImageId unspecified.\n"
                              "\trenderTransformId unspecified.\n");
  fixture.data().clearErrorString();
  fixture.image("texture", 8, 8);
  fixture.image("result", 1, 1);
  fixture.data().addDepthModel("model", vtktest::flatModel(8, 8).release());
  // Without renderTransformId init fails, naming the attribute.
  fixture.command("renderDepthModel", {{"rendererId", "r"}, {"depthModelId", "model"}, {"textureImageId", "texture"},
                                       {"resultImageId", "result"}});
  EXPECT_EQ(fixture.report(), "RenderDepthModel::init(...)\n\trenderTransformId unspecified.\n");
  fixture.data().clearErrorString();
  // A depth model that is not there is named as one.
  Command* noModel = fixture.command(
      "renderDepthModel", {{"rendererId", "r"}, {"depthModelId", "absent"}, {"textureImageId", "texture"},
                           {"resultImageId", "result"}, {"renderTransformId", "identity"}});
  const std::string text = thrown(noModel);
  EXPECT_EQ(text.rfind("Step 01CommandData::getDepthModelById(id) : DepthModel with id absent not exist", 0), 0u)
      << text;
  fixture.data().addMatrix("identity", new wtmtx::Matrix(vtktest::identity4()));
  Command* noRenderer = fixture.command(
      "renderDepthModel", {{"rendererId", "r"}, {"depthModelId", "model"}, {"textureImageId", "texture"},
                           {"resultImageId", "result"}, {"renderTransformId", "identity"}});
  EXPECT_EQ(thrown(noRenderer).rfind("Step 02", 0), 0u);
}

// Without a z-buffer id the render goes on, into a scratch z-buffer.
TEST(RenderDepthModel, RendersWithAndWithoutAZBufferImage) {
  VTKTEST_REQUIRE_DISPLAY();
  CommandFixture fixture;
  fixture.data().addImage("texture", static_cast<wtimg::Image*>(vtktest::texture(60, 40).release()), "", nullptr, 0, 0);
  fixture.image("plain", 1, 1);
  fixture.image("withDepth", 1, 1);
  fixture.image("depth", 1, 1);
  fixture.data().addDepthModel("model", vtktest::flatModel(60, 40).release());
  fixture.data().addMatrix("identity", new wtmtx::Matrix(vtktest::identity4()));
  fixture.data().addRenderer("renderer", new kqvut::Renderer(0, {}));
  Command* plain = fixture.command(
      "renderDepthModel", {{"rendererId", "renderer"}, {"depthModelId", "model"}, {"textureImageId", "texture"},
                           {"resultImageId", "plain"}, {"renderTransformId", "identity"}});
  Command* withDepth = fixture.command(
      "renderDepthModel", {{"rendererId", "renderer"}, {"depthModelId", "model"}, {"textureImageId", "texture"},
                           {"resultImageId", "withDepth"}, {"renderTransformId", "identity"},
                           {"zBufferImageId", "depth"}});
  ASSERT_EQ(fixture.report(), "");
  ASSERT_EQ(thrown(plain), "(nothing thrown)");
  ASSERT_EQ(thrown(plain), "(nothing thrown)");
  ASSERT_EQ(thrown(withDepth), "(nothing thrown)");
  const wtimg::Image& a = *fixture.data().getImageById("plain");
  const wtimg::Image& b = *fixture.data().getImageById("withDepth");
  ASSERT_EQ(a.width(), 60u);
  ASSERT_EQ(a.channels(), 3u);
  ASSERT_EQ(a.byteCount(), b.byteCount());
  EXPECT_TRUE(std::equal(a.bytePixelPtr(), a.bytePixelPtr() + a.byteCount(), b.bytePixelPtr()));
  EXPECT_EQ(fixture.data().getImageById("depth")->width(), 60u);
}

}  // namespace
}  // namespace kqcmd::testing::warp
