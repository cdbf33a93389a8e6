// The matching scope, the moves and the placement and restructuring
// commands on the real matcher and graphs: a graph planted in a random
// feature image is found again by offset, scale and angle.
#include "CommandFixture.h"

#include "Command/CommandParser.h"
#include "FaceCommands/GraphPlacement.h"
#include "FaceCommands/GraphRestructuring.h"
#include "FaceCommands/MatchingCommands.h"
#include "EGM/EGMatch.h"
#include "EGM/EGMatchRecords.h"
#include "EGM/FloatGraph.h"
#include "EGM/MatchGraph2D.h"
#include "Feature/FeatureImage.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

namespace kqcmd::testing::matching {
namespace {

using P = wtimg::Point2DT<int>;

// A command made through the tag table and initialised, not tracked by a fixture (a scope owns it).
Command* make(CommandData& dataA, const std::string& tagA,
              std::initializer_list<std::pair<std::string, std::string>> attributesA) {
  // The attribute list lives only until this function returns, so init has to take what the
  // command needs from it. Nothing here looks at the outcome of init, so a test that expects a
  // refusal at init goes through fixture.command and fixture.report instead.
  Command* made = CommandParser::createCommand(tagA.c_str(), &dataA);
  Attributes attributes(attributesA);
  made->init(attributes.get());
  made->setName(tagA);
  return made;
}

// 64 x 64 positions of one level and four orientations, each a random unit jet.
kqfea::FeatureImage* randomFeatureImage() {
  auto* image = new kqfea::FeatureImage(kqfea::absC, 64, 64, 1, 4);
  // The fixed seed gives the same jets on each run with a given standard library, so a failing
  // search can be repeated. Random jets also make it very unlikely that a wrong position scores as
  // well as the planted one.
  std::mt19937 random(42);
  std::uniform_real_distribution<float> value(0.0f, 1.0f);
  for (std::uint64_t p = 0; p < image->nPositions(); ++p) {
    float* jet = image->data() + p * image->featureLength();
    // The sum is kept in double so that rounding stays small before the jet is divided by its
    // length.
    double squares = 0.0;
    for (int k = 0; k < 4; ++k) {
      jet[k] = value(random);
      squares += double(jet[k]) * jet[k];
    }
    // Unit length makes the dot product of a jet with itself 1. The similarity of 1.0 expected
    // after a perfect match rests on this.
    for (int k = 0; k < 4; ++k) jet[k] = float(jet[k] / std::sqrt(squares));
  }
  return image;
}

// A 3 by 3 grid, 8 pixels apart, listed row by row around (28, 28). It leaves 20 pixels free to
// the left and above and 27 to the right and below, so the poses planted by the tests stay inside
// the 64 x 64 image.
const std::vector<P> modelNodesC = {{20, 20}, {28, 20}, {36, 20}, {20, 28}, {28, 28},
                                    {36, 28}, {20, 36}, {28, 36}, {36, 36}};

// Only the raw pointer of featuresA goes on, not its length, so the caller must supply exactly
// nodes * frequencies * orientations values. Nine nodes with one frequency and four orientations
// need 36, which is the size the callers pass for the model grid.
kqegm::FloatGraph floatGraph(const std::vector<P>& nodesA, const std::vector<float>& featuresA, unsigned orientationsA,
                             unsigned frequenciesA = 1) {
  return kqegm::FloatGraph(kqegm::notTransformedC, unsigned(nodesA.size()), frequenciesA, orientationsA, kqegm::absC, 1,
                           4, 5, 6, featuresA.data(), 3, nodesA, {{0, 1}}, kqegm::DisplayGraph());
}

// The model graph carrying the jets found where the model sits after the given pose.
kqegm::MatchGraph2D* plantedGraph(const kqfea::FeatureImage& imageA, float scaleA, float angleA, double dxA,
                                  double dyA, std::vector<P>& plantedA) {
  // This graph serves only to compute positions; its jets of 0.5 are filler that is never compared
  // with the image.
  kqegm::MatchGraph2D pose(floatGraph(modelNodesC, std::vector<float>(modelNodesC.size() * 4, 0.5f), 4));
  pose.setXScale(scaleA);
  pose.setYScale(scaleA);
  pose.setZAngle(angleA);
  pose.setTranslation({dxA, dyA});
  // The setters come first and the positions are read last: nodePosVec is taken only after this
  // update has applied scale, angle and translation.
  pose.updateCurrentPositions();
  plantedA = pose.nodePosVec();
  std::vector<float> features;
  for (const P& p : plantedA) {
    // Positions are stored row by row. With the offset (7, -4), node (20, 20) lands on (27, 16),
    // which is position 16 * 64 + 27 = 1051 and starts at float 4204 with jets of four values.
    // Planted nodes must lie inside the image, since the index is used as it is.
    const float* jet = imageA.data() + (std::uint64_t(p.y) * imageA.width() + unsigned(p.x)) * imageA.featureLength();
    features.insert(features.end(), jet, jet + 4);
  }
  // The returned graph has the planted jets but the untouched model positions and no pose. A move
  // therefore has to recover the pose from the image alone. The caller takes ownership of the
  // pointer.
  return new kqegm::MatchGraph2D(floatGraph(modelNodesC, features, 4));
}

// Sets up one search: the image, a margin covering all of it, the graph "model" to be searched for
// and the graph "result" to receive the best match. The constructor also fills planted, the node
// positions a successful search must return.
struct Scope {
  CommandFixture fixture;
  std::vector<P> planted;
  Scope(float scaleA, float angleA, double dxA, double dyA) {
    // The image is handed to the command data and then still read through this pointer to cut out
    // the model's jets, so the model is built while the data holds the image.
    kqfea::FeatureImage* image = randomFeatureImage();
    fixture.data().addFeatureImage("features", image);
    fixture.roi("margin", 0, 0, 64, 64);
    fixture.data().addGraph("model", Owned<kqegm::MinimalGraph>(static_cast<kqegm::MinimalGraph*>(
                                         plantedGraph(*image, scaleA, angleA, dxA, dyA, planted))));
    // The target has the same nodes and layout as the model but jets of zero, so a similarity near
    // 1 in it can only come from the copy made at the end of the scope.
    fixture.data().addGraph("result", Owned<kqegm::MinimalGraph>(static_cast<kqegm::MinimalGraph*>(
                                          new kqegm::MatchGraph2D(floatGraph(modelNodesC, std::vector<float>(36), 4)))));
  }
  // matchUse { match setGraph; moves...; match copyBestGraphTo }.
  void run(std::vector<Command*> movesA) {
    // The order of the children matters: the graph must be set before a move can search with it,
    // and the best graph must be copied out before the scope ends, because the matcher holds no
    // graphs afterwards. Moves run in the order given, so a later one can refine an earlier one.
    CommandData& data = fixture.data();
    Command* scope = fixture.command("matchUse", {{"featureImageId", "features"}, {"marginRoiId", "margin"}});
    scope->addChild(make(data, "match", {{"setGraph", "model"}}));
    for (Command* move : movesA) scope->addChild(move);
    scope->addChild(make(data, "match", {{"copyBestGraphTo", "result"}}));
    EXPECT_EQ(scope->execute(), 1.0f);
  }
  // The cast is to a reference, so a stored graph of another type throws std::bad_cast instead of
  // giving a null pointer.
  const kqegm::MatchGraph2D& result() {
    return dynamic_cast<const kqegm::MatchGraph2D&>(*fixture.data().getGraphById("result"));
  }
};

// The planted pose is a pure shift, for example node (20, 20) to (27, 16). Positions are whole
// pixels, so they are compared exactly, while the similarity gets a small tolerance for float
// rounding.
TEST(MatchingMoves, GlobalMoveFindsThePlantedOffset) {
  Scope scope(1.0f, 0.0f, 7.0, -4.0);
  ChannelRecorder errors(kqntc::error);
  scope.run({make(scope.fixture.data(), "globalMove", {{"similarityFunction", "DotProduct"}})});
  // The streamed text is evaluated only when the expectation fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(errors.messages().empty()) << errors.messages().front();
  EXPECT_EQ(scope.result().nodePosVec(), scope.planted);
  EXPECT_NEAR(scope.result().similarity(), 1.0, 1e-6);
  // The scope cleared the matcher's graphs.
  EXPECT_EQ(scope.fixture.data().getMatch()->nGraphs(), 0u);
  // The similarity travels with the copied graph, which is why graphSim can still return it after
  // the matcher has been emptied.
  Command* similarity = scope.fixture.command("graphSim", {{"graphId", "result"}, {"comment", "planted"}});
  EXPECT_NEAR(similarity->execute(), 1.0f, 1e-6);
}

// Steps of 0.1 from 0.9 reach 1.2 at the fourth value, so the planted scale is one of those tried.
// Only the X range is given, yet the Y scale must come out as 1.2 too. The tolerance is needed
// because 0.1 has no exact binary form.
TEST(MatchingMoves, ScaleMoveFindsThePlantedScale) {
  Scope scope(1.2f, 0.0f, 0.0, 0.0);
  scope.run({make(scope.fixture.data(), "scaleMove",
                  {{"minScaleX", "0.9"}, {"maxScaleX", "1.4"}, {"stepWidthX", "0.1"}, {"distanceX", "2"},
                   {"distanceY", "2"}})});
  EXPECT_NEAR(scope.result().xScale(), 1.2f, 1e-4);
  EXPECT_NEAR(scope.result().yScale(), 1.2f, 1e-4);
  EXPECT_EQ(scope.result().nodePosVec(), scope.planted);
}

// The planted angle 10 is two steps of 5 from 0 and lies below the limit of 20, so the search can
// hit it. The limit is passed by id: the attribute names the float "range" in the command data
// instead of holding the number.
TEST(MatchingMoves, RotationMoveFindsThePlantedAngle) {
  Scope scope(1.0f, 10.0f, 0.0, 0.0);
  scope.fixture.data().addFloat("range", 20.0);
  scope.run({make(scope.fixture.data(), "rotationMove", {{"maxAngleZId", "range"}, {"deltaAngleZ", "5"}})});
  EXPECT_NEAR(scope.result().zAngle(), 10.0f, 1e-4);
  EXPECT_EQ(scope.result().nodePosVec(), scope.planted);
}

TEST(MatchingMoves, LocalMoveMovesEachNode) {
  // With scale 1, angle 0 and no offset, the planted positions are the model nodes themselves, so
  // both moves together must end on exactly those positions.
  Scope scope(1.0f, 0.0f, 0.0, 0.0);
  // Shift the model graph's nodes by one pixel each; the local move brings each back.
  scope.run({make(scope.fixture.data(), "globalMove", {{"wholeImage", "false"}, {"distanceX", "3"}, {"distanceY", "3"}}),
             make(scope.fixture.data(), "localMove", {{"distanceX", "2"}, {"distanceY", "2"}})});
  EXPECT_EQ(scope.result().nodePosVec(), scope.planted);
}

// Failures surface in two ways here: refusals at init are collected in fixture.report(), while
// other faults go to the error and warning channels. Each report compared below holds only the
// text of the command made just before it.
TEST(MatchingMoves, InitAndExecuteReports) {
  CommandFixture fixture;
  // Steps of 0 or below would never end a search: refused at init.
  fixture.command("globalMove", {{"deltaX", "0"}, {"deltaY", "-2"}});
  EXPECT_EQ(fixture.report(), "GlobalMove::init(...)\n\tdeltaX 0 must be above 0.\n\tdeltaY -2 must be above 0.\n");
  fixture.command("scaleMove", {{"stepWidthX", "0"}});
  EXPECT_EQ(fixture.report(), "ScaleMove::init(...)\n\tstepWidthX 0 must be above 0.\n");
  // Text that is not a number reads as 0 and is then refused by the same check as a real 0, so the
  // message shows 0 and not "x".
  fixture.command("rotationMove", {{"deltaAngleY", "x"}});
  EXPECT_EQ(fixture.report(), "RotationMove::init(...)\n\tdeltaAngleY 0 must be above 0.\n");

  ChannelRecorder errors(kqntc::error);
  ChannelRecorder warnings(kqntc::warning);
  // Neither bad value stops the command from loading: the report stays empty. The wrong wholeImage
  // is an error on the channel, the unknown similarity function only a warning.
  Command* global = fixture.command("globalMove", {{"wholeImage", "yes"}, {"similarityFunction", "cosine"}});
  EXPECT_EQ(fixture.report(), "");
  EXPECT_EQ(errors.count("GlobalMove::init() : \n"), 1u);
  EXPECT_EQ(errors.count("wholeImage must be true or false !!"), 1u);
  EXPECT_EQ(warnings.count("Unknown string for similarityFcn.: cosine"), 1u);
  // The matcher refuses the move (no feature image, no similarity 5): reported, and 1 returned.
  EXPECT_EQ(global->execute(), 1.0f);
  // The message lists the values the command ran with. Since "yes" was not accepted, wholeImageM
  // is still 1, and the steps of 1 and the distance of 0 are what applies when those attributes
  // are not given.
  EXPECT_EQ(errors.count("GlobalMove::execute() : \ndeltaXM     1\ndeltaYM     1\nwholeImageM 1\ndistanceXM  0"), 1u);

  Command* disparity = fixture.command("dispLocalMove", {{"focus", "2.9"}});
  EXPECT_EQ(disparity->execute(), 1.0f);
  // A match outside a scope finds nothing bound: reported, not thrown.
  fixture.data().addGraph("g", Owned<kqegm::MinimalGraph>(static_cast<kqegm::MinimalGraph*>(
                                   new kqegm::MatchGraph2D(floatGraph(modelNodesC, std::vector<float>(36), 4)))));
  EXPECT_EQ(fixture.command("match", {{"setGraph", "g"}})->execute(), 1.0f);
  EXPECT_EQ(errors.count("no matching scope"), 1u);
  // copyBestGraphTo with no graph in the matcher is reported.
  EXPECT_EQ(fixture.command("match", {{"copyBestGraphTo", "g"}})->execute(), 1.0f);
  EXPECT_EQ(errors.count("no graph set"), 1u);
  // No behaviour: the script does not load.
  fixture.command("match", {{"graphId", "g"}});
  EXPECT_EQ(fixture.report(), "MatchCmd() : init(...) \n\n behaviour is do nothing!\n");
  // graphSim of a float graph.
  fixture.data().addGraph("f", Owned<kqegm::MinimalGraph>(static_cast<kqegm::MinimalGraph*>(
                                   new kqegm::FloatGraph(floatGraph(modelNodesC, std::vector<float>(36), 4)))));
  // A graph of the wrong type yields 0, unlike the failing moves above, which return 1.
  EXPECT_EQ(fixture.command("graphSim", {{"graphId", "f"}})->execute(), 0.0f);
  EXPECT_EQ(errors.count("wrong graph type: type must be matchGraph 2D or 3D"), 1u);
  // A scope without its ROI reports and returns 1.
  EXPECT_EQ(fixture.command("matchUse", {{"featureImageId", "none"}})->execute(), 1.0f);
  EXPECT_EQ(errors.count("MatchUse::execute() : \nfeatureImageId : none"), 1u);
}

TEST(MatchingMoves, ConstraintNamingAMissingNodeIsRefused) {
  Scope scope(1.0f, 0.0f, 0.0, 0.0);
  // The two index vectors are parallel: point 1 is tied to node 40. The point itself is set, so
  // the only thing missing is the node, as the model has nodes 0 to 8.
  auto* constraint = new kqegm::EGMatchConstraint;
  constraint->useFacialFeaturePointsM = true;
  constraint->ffpIndexVecM = {1};
  constraint->nodeIndexVecM = {40};
  constraint->facialFeaturePointsM.setPoint(1, {10, 10});
  scope.fixture.data().addMatchConstraint("c", constraint);
  ChannelRecorder errors(kqntc::error);
  CommandData& data = scope.fixture.data();
  // The tree is built by hand because Scope::run sets the graph without a constraint and expects
  // the best graph to be copied out.
  Command* tree = scope.fixture.command("matchUse", {{"featureImageId", "features"}, {"marginRoiId", "margin"}});
  tree->addChild(make(data, "match", {{"setGraph", "model"}, {"constraintId", "c"}}));
  tree->execute();
  EXPECT_EQ(errors.count("nMatchCmd::setGraph() : \tinvalid node index: graph has no node 40\n"), 1u);
}

// ---- placement

TEST(PlaceMatchGraph, PlacesEyesOnTheWorkingImage) {
  CommandFixture fixture;
  // The margin is 400 x 300 at (50, 40) and the working image 200 x 150, so both directions shrink
  // by 0.5. The left eye gives x = (150 + 0.5 - 50) * 0.5 = 50.25 and y = (120 + 0.5 - 40) * 0.5 =
  // 40.25.
  fixture.image("work", 200, 150);
  fixture.roi("margin", 50, 40, 400, 300);
  fixture.eyes("eyes", {150, 120}, {250, 120});
  fixture.data().addGraph("g", Owned<kqegm::MinimalGraph>(static_cast<kqegm::MinimalGraph*>(new kqegm::MatchGraph2D(
                                   floatGraph({{10, 10}, {30, 10}, {20, 30}}, std::vector<float>(6), 2)))));
  Command* place = fixture.command("placeMatchGraph", {{"imageId", "work"}, {"facialFeaturePointsId", "eyes"},
                                                       {"graphId", "g"}, {"marginRoiId", "margin"},
                                                       {"nodeIdxLeftEyeCenter", "0"}, {"nodeIdxRightEyeCenter", "1"},
                                                       {"debug", "true"}});
  ASSERT_EQ(fixture.report(), "");
  // The recorder must exist before execute, since the debug text is written while the command
  // runs.
  ChannelRecorder debug(kqntc::debug);
  EXPECT_EQ(place->execute(), 1.0f);
  // scaleWi 0.5: the eyes go to (50.25, 40.25) and (100.25, 40.25).
  EXPECT_EQ(debug.count("\tscaleWiL\t\t\t\t\t:0.5\n\tleftEyeWiXL\t\t\t\t:50.25\n\tleftEyeWiYL\t\t\t\t:40.25\n"), 1u);
  const auto& graph = dynamic_cast<const kqegm::MatchGraph2D&>(*fixture.data().getGraphById("g"));
  EXPECT_NEAR(graph.xScale(), 2.5f, 1e-6);  // 50 working pixels over 20 node pixels
  EXPECT_EQ(graph.yScale(), graph.xScale());
  // Node positions are whole pixels, so half a pixel is added to compare pixel centres, and
  // rounding may move a node by up to one pixel.
  EXPECT_NEAR(graph.nodePosVec()[0].x + 0.5, 50.25, 1.0);
  EXPECT_NEAR(graph.nodePosVec()[1].x + 0.5, 100.25, 1.0);

  // Eye nodes at one x give no scale.
  fixture.data().addGraph("flat", Owned<kqegm::MinimalGraph>(static_cast<kqegm::MinimalGraph*>(new kqegm::MatchGraph2D(
                                      floatGraph({{10, 10}, {10, 20}}, std::vector<float>(4), 2)))));
  // The scale is the eye distance in the image divided by the distance of the eye nodes in x. Here
  // both nodes have x = 10, so the divisor would be 0 and the command throws.
  Command* flat = fixture.command("placeMatchGraph", {{"imageId", "work"}, {"facialFeaturePointsId", "eyes"},
                                                      {"graphId", "flat"}, {"marginRoiId", "margin"},
                                                      {"nodeIdxLeftEyeCenter", "0"}, {"nodeIdxRightEyeCenter", "1"}});
  EXPECT_NE(thrownText([&] { flat->execute(); }).find("kqxcp caught: "), std::string::npos);
  EXPECT_NE(thrownText([&] { flat->execute(); }).find("eye nodes at one x"), std::string::npos);
  Command* beyond = fixture.command("placeMatchGraph", {{"imageId", "work"}, {"facialFeaturePointsId", "eyes"},
                                                        {"graphId", "g"}, {"marginRoiId", "margin"},
                                                        {"nodeIdxLeftEyeCenter", "0"}, {"nodeIdxRightEyeCenter", "7"}});
  EXPECT_NE(thrownText([&] { beyond->execute(); }).find("node index 7 beyond the graph's 3 nodes"), std::string::npos);
  // Node 2 exists in the graph, but the point set "eyes" holds just the two eye centres, so it is
  // the missing mouth point that is reported.
  Command* mouth = fixture.command("placeMatchGraph", {{"imageId", "work"}, {"facialFeaturePointsId", "eyes"},
                                                       {"graphId", "g"}, {"marginRoiId", "margin"},
                                                       {"nodeIdxLeftEyeCenter", "0"}, {"nodeIdxRightEyeCenter", "1"},
                                                       {"nodeIdxMouthCenter", "2"}});
  EXPECT_NE(thrownText([&] { mouth->execute(); }).find("facialFeaturePointsId: eyes: Point mouthCenterC undefined.\n"),
            std::string::npos);
  fixture.command("placeMatchGraph", {{"imageId", "work"}});
  EXPECT_NE(fixture.report().find("\tnodeIdxLeftEyeCenter invalid or unspecified.\n"), std::string::npos);
}

// The longer side, 640, becomes both width and height of the frame, so the narrower image of 480 x
// 640 is given a square display area starting at (0, 0).
TEST(FixGraph, SquareFrameOfTheLongerSide) {
  CommandFixture fixture;
  fixture.image("i", 480, 640);
  fixture.data().addGraph("g", Owned<kqegm::MinimalGraph>(static_cast<kqegm::MinimalGraph*>(
                                   new kqegm::FloatGraph(floatGraph({{1, 1}}, std::vector<float>(2), 2)))));
  fixture.command("fixGraph", {{"imageId", "i"}, {"graphId", "g"}})->execute();
  const kqegm::DisplayGraph& display = fixture.data().getGraphById("g")->displayGraph();
  EXPECT_EQ(display.imageWidth(), 640u);
  EXPECT_EQ(display.imageHeight(), 640u);
  EXPECT_EQ(display.roi(), wtimg::Roi(0, 0, 640, 640));
  fixture.command("modifyGraph", {{"resetGraphScale", "true"}});
  EXPECT_EQ(fixture.report(), "MatchCmd() : init(...) \n\t Specify a valid graphId !!\n");
  // A reset of the placement needs a match graph.
  Command* modify = fixture.command("modifyGraph", {{"graphId", "g"}, {"resetGraphScale", "true"}});
  EXPECT_NE(thrownText([&] { modify->execute(); }).find("is not a match graph"), std::string::npos);
}

// ---- restructuring

std::vector<float> counting(std::size_t nA) {
  // Each value equals its own index, so a test can read off from a moved value which node and
  // place it came from.
  std::vector<float> values(nA);
  for (std::size_t i = 0; i < nA; ++i) values[i] = float(i);
  return values;
}

// Node i sits at (i, 2i), and the values of node n start at n * frequencies * orientations. In a
// graph of two frequencies and three orientations, node 1 therefore holds 6 to 11.
void addFloatGraph(CommandFixture& fixtureA, const std::string& idA, unsigned nodesA, unsigned frequenciesA,
                   unsigned orientationsA) {
  std::vector<P> nodes;
  for (unsigned i = 0; i < nodesA; ++i) nodes.push_back({int(i), int(2 * i)});
  fixtureA.data().addGraph(idA, Owned<kqegm::MinimalGraph>(static_cast<kqegm::MinimalGraph*>(new kqegm::FloatGraph(
                                    floatGraph(nodes, counting(std::size_t(nodesA) * frequenciesA * orientationsA),
                                               orientationsA, frequenciesA)))));
}

// The callers fetch the graph after the command that writes this id has run, so that they look at
// the result and not at the graph it replaced.
const kqegm::FloatGraph& floatOf(CommandFixture& fixtureA, const std::string& idA) {
  return dynamic_cast<const kqegm::FloatGraph&>(*fixtureA.data().getGraphById(idA));
}

TEST(GraphRestructuring, MergeRearrangeReduce) {
  CommandFixture fixture;
  addFloatGraph(fixture, "a", 4, 2, 3);
  addFloatGraph(fixture, "b", 4, 3, 3);
  // Merging by frequencies joins the values node by node: both graphs have 4 nodes and 3
  // orientations, and 2 + 3 levels give 5. Each merged node thus takes 15 values, and node 1
  // occupies 15 to 29.
  fixture.command("mergeGraph", {{"graphId", "a"}, {"byGraphId", "b"}, {"method", "addFrequenciesC"}})->execute();
  const kqegm::FloatGraph& merged = floatOf(fixture, "a");
  EXPECT_EQ(merged.nFrequencies(), 5u);
  // Node 1: its 6 values of a (6..11), then its 9 values of b (9..17).
  EXPECT_EQ(std::vector<float>(merged.feature().begin() + 15, merged.feature().begin() + 30),
            std::vector<float>({6, 7, 8, 9, 10, 11, 9, 10, 11, 12, 13, 14, 15, 16, 17}));
  // The method name is known and turned into the number 1, but execute does not carry it out and
  // throws.
  Command* nodes = fixture.command("mergeGraph", {{"graphId", "a"}, {"byGraphId", "b"}, {"method", "addNodesC"}});
  EXPECT_NE(thrownText([&] { nodes->execute(); }).find("unknown method: 1"), std::string::npos);

  // Method 1: F 5, O 8, S 2, K 3, D 5 gives 16 nodes, 5 levels, 3 orientations.
  addFloatGraph(fixture, "src", 6, 5, 8);
  fixture.command("rearrangeFeatures", {{"srcGraphId", "src"}, {"destGraphId", "dst"}, {"nFrequenciesDst", "5"},
                                        {"rearrangeMethod", "1"}, {"nodeIndexSectionDefinitions", "0,1,2:3,4,5"}})
      ->execute();
  const kqegm::FloatGraph& one = floatOf(fixture, "dst");
  // No value is lost or added: the source has 6 * 5 * 8 = 240, and 16 * 5 * 3 is 240 again. The 40
  // values of a node split into 8 groups of 5, and 8 groups for each of 2 sections make 16 nodes.
  // The 3 nodes of a section become the orientations.
  EXPECT_EQ(one.nNodes(), 16u);
  EXPECT_EQ(one.nFrequencies(), 5u);
  EXPECT_EQ(one.nOrientations(), 3u);
  // Level 0, orientation 0: nodes 0..5 -> values 0, 40, 80, 120, 160, 200.
  EXPECT_EQ(std::vector<float>(one.feature().begin(), one.feature().begin() + 6),
            std::vector<float>({0, 40, 80, 120, 160, 200}));
  // Method 2 with 4,5:0,1 puts nodes 4, 5, 0, 1 first; the rest stays 0.
  fixture.command("rearrangeFeatures", {{"srcGraphId", "src"}, {"destGraphId", "src"}, {"rearrangeMethod", "2"},
                                        {"nodeIndexSectionDefinitions", "4,5:0,1"}})
      ->execute();
  const kqegm::FloatGraph& two = floatOf(fixture, "src");
  EXPECT_EQ(two.feature()[0], 160.0f);
  EXPECT_EQ(two.feature()[40], 200.0f);
  // Index 80 is the third node, filled from old node 0, whose first value is 0. Index 160 is the
  // fifth node, past the four that were placed, so it keeps the initial 0.
  EXPECT_EQ(two.feature()[80], 0.0f);
  EXPECT_EQ(two.feature()[4 * 40], 0.0f);
  // The sections have three and two nodes. This is refused at init from the text alone, so the
  // graphs "s" and "d" need not exist.
  fixture.command("rearrangeFeatures", {{"srcGraphId", "s"}, {"destGraphId", "d"}, {"rearrangeMethod", "1"},
                                        {"nodeIndexSectionDefinitions", "0,1,2:3,4"}});
  EXPECT_EQ(fixture.report(), "RearrangeFeatures::init(...)\n\terror message    :\n\tNumber of nodes per region are not equal.\n");
  // Indices beyond the graph and divisions that do not come out are refused; nothing stays under the result id.
  Command* beyond = fixture.command("rearrangeFeatures", {{"srcGraphId", "src"}, {"destGraphId", "dst"},
                                                          {"rearrangeMethod", "2"}, {"nodeIndexSectionDefinitions", "9"}});
  EXPECT_NE(thrownText([&] { beyond->execute(); }).find("section 0 names node 9 of a graph of 6 nodes"), std::string::npos);
  // The id "dst" still held the result of method 1, so the failed run removed that older graph as
  // well. The reference one must not be read from here on.
  EXPECT_NE(thrownText([&] { fixture.data().getGraphById("dst"); }).find("not exist"), std::string::npos);
  // A source node has 5 * 8 = 40 values, which cannot be split evenly over 7 levels.
  Command* uneven = fixture.command("rearrangeFeatures", {{"srcGraphId", "src"}, {"destGraphId", "dst"},
                                                          {"nFrequenciesDst", "7"}, {"rearrangeMethod", "1"},
                                                          {"nodeIndexSectionDefinitions", "0"}});
  EXPECT_NE(thrownText([&] { uneven->execute(); }).find("nFrequenciesDst 7 does not divide 40"), std::string::npos);

  // reduceTemplate 3,0 of a float graph, also under the source's own id.
  addFloatGraph(fixture, "t", 4, 1, 2);
  fixture.command("reduceTemplate", {{"inputTemplateId", "t"}, {"outputTemplateId", "t"}, {"nodeIndex", "3,0"}})->execute();
  const kqegm::FloatGraph& reduced = floatOf(fixture, "t");
  EXPECT_EQ(reduced.nNodes(), 2u);
  // The result follows the order of the index list, not that of the source: node 3 comes first
  // with position (3, 6) and values 6 and 7, then node 0 with values 0 and 1.
  EXPECT_EQ(reduced.nodePosVec(), std::vector<P>({{3, 6}, {0, 0}}));
  EXPECT_EQ(reduced.feature(), std::vector<float>({6, 7, 0, 1}));
  ChannelRecorder errors(kqntc::error);
  // The graph "t" was replaced by its reduced form, so only nodes 0 and 1 are left and index 2 is
  // out of range. This is reported on the error channel, not thrown.
  fixture.command("reduceTemplate", {{"inputTemplateId", "t"}, {"outputTemplateId", "u"}, {"nodeIndex", "2"}})->execute();
  EXPECT_EQ(errors.count("node index 2 not a node of 't' (2 nodes)"), 1u);

  // A match graph of three feature sets keeps its three sets.
  auto* match = new kqegm::MatchGraph2D(floatGraph({{1, 1}, {2, 2}, {3, 3}, {4, 4}}, counting(8), 2));
  // The first feature set came with the constructor, and two more are added here to make three.
  for (int set = 1; set < 3; ++set) match->addFeaturesToGraph(floatGraph({{1, 1}, {2, 2}, {3, 3}, {4, 4}}, counting(8), 2));
  fixture.data().addGraph("m", Owned<kqegm::MinimalGraph>(static_cast<kqegm::MinimalGraph*>(match)));
  fixture.command("reduceTemplate", {{"inputTemplateId", "m"}, {"outputTemplateId", "r"}, {"nodeIndex", "3,0"}})->execute();
  const auto& reducedMatch = dynamic_cast<const kqegm::MatchGraph2D&>(*fixture.data().getGraphById("r"));
  EXPECT_EQ(reducedMatch.nGraphs(), 3u);
  EXPECT_EQ(reducedMatch.nNodes(), 2u);
  // Set 2, new node 0: that node was node 3, whose two values in the counting list start at 6.
  EXPECT_EQ(reducedMatch.getFeature(2, 0)[0], 6.0f);

  // convertToMatchGraph in place; a match graph is refused and the id cleared.
  addFloatGraph(fixture, "c", 3, 1, 2);
  fixture.command("convertToMatchGraph", {{"graphId", "c"}, {"destGraphId", "c"}})->execute();
  EXPECT_EQ(fixture.data().getGraphById("c")->graphType(), kqegm::graphTypeMatch2D);
  // The previous step turned "c" into a match graph, so the same command now gets a source of the
  // wrong type.
  Command* again = fixture.command("convertToMatchGraph", {{"graphId", "c"}, {"destGraphId", "d2"}});
  EXPECT_NE(thrownText([&] { again->execute(); })
                .find("\nConvertToMatchGraph::execute() : \nConvertToMatchGraph::execute() : graph is not a FloatGraph"),
            std::string::npos);
}

}  // namespace
}  // namespace kqcmd::testing::matching
