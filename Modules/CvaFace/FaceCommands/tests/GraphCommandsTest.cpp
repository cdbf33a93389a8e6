// The face commands' paths that work on match graphs and display graphs.
#include "CommandFixture.h"

#include "Command/CmdUtilities.h"
#include "FaceCommands/ImageCommands.h"
#include "FaceCommands/RotationCommands.h"
#include "EGM/MatchGraph2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kqcmd::testing {
namespace {

using P = wtimg::Point2DT<int>;

// A float graph on the given nodes whose display graph covers roiA of a
// source image and an image of imageW x imageH.
kqegm::FloatGraph floatGraphAt(const std::vector<P>& nodesA, const wtimg::Roi& roiA, unsigned imageWA,
                               unsigned imageHA, unsigned graphWA = 0, unsigned graphHA = 0) {
  // Two values per node, to agree with the 1 and 2 passed to the constructor after the node count.
  // Changing one without the other would make the array too short or too long for the graph.
  std::vector<float> features(nodesA.size() * 2, 1.0f);
  // The region says where the graph is placed in the source image, and the graph and image sizes
  // set its scale. The graph size stays 0 x 0 unless a caller passes one, as the crop tests do
  // because their scale is worked out from it.
  const kqegm::DisplayGraph display(roiA, {0, 0}, graphWA, graphHA, imageWA, imageHA, {0, 0}, 0, {0, 0}, {0, 0},
                                    {0, 0});
  return kqegm::FloatGraph(kqegm::notTransformedC, unsigned(nodesA.size()), 1, 2, kqegm::absC, 1, 0, 1, 2,
                           features.data(), 3, nodesA, {}, display);
}

// Registers the match graph under the given id and also hands it back, so that a test can set a
// rotation on it beforehand or read its display graph after a command has run.
kqegm::MatchGraph2D* addMatchGraph(CommandFixture& fixtureA, const std::string& idA, const std::vector<P>& nodesA,
                                   const wtimg::Roi& roiA, unsigned imageWA, unsigned imageHA, unsigned graphWA = 0,
                                   unsigned graphHA = 0) {
  // The registry takes ownership through Owned, so the returned pointer is just a view. It must
  // not be used once the fixture is gone or another graph has been registered under the same id.
  auto* graph = new kqegm::MatchGraph2D(floatGraphAt(nodesA, roiA, imageWA, imageHA, graphWA, graphHA));
  fixtureA.data().addGraph(idA, Owned<kqegm::MinimalGraph>(graph));
  return graph;
}

// ---- RoiInOriginalImage

TEST(RoiInOriginalImage, MapsFaceAndNodeGroupBoxes) {
  struct Case {
    std::vector<P> nodes;
    wtimg::Roi place;
    unsigned imageW, imageH;
    wtimg::Roi face, rightEye, leftEye;
  };
  // In the first case the scale is 200 / 100 = 2, so node (10, 20) lands on (100 + 20, 50 + 40) =
  // (120, 90) and the three nodes span x 120 to 160. Both ends count, which gives the width 41,
  // and a box around a single node is 1 x 1.
  const Case cases[] = {
      // sx = sy = 2, placed at (100, 50).
      {{{10, 20}, {30, 20}, {20, 40}}, {100, 50, 200, 200}, 100, 100,
       {120, 90, 41, 41}, {120, 90, 1, 1}, {140, 90, 21, 41}},
      // sx = sy = 1 at (0, 0): x = -3 is cut toward zero after adding a half.
      {{{-3, 5}, {4, 5}, {0, 9}}, {0, 0, 50, 50}, 50, 50, {-2, 5, 7, 5}, {-2, 5, 1, 1}, {0, 5, 5, 5}},
  };
  for (const Case& c : cases) {
    CommandFixture fixture;
    addMatchGraph(fixture, "g", c.nodes, c.place, c.imageW, c.imageH);
    // Every output region starts with the same odd value, so that a box the command did not write
    // can be told from one it did.
    for (const char* id : {"face", "right", "left", "mouth"}) fixture.roi(id, 7, 7, 7, 7);
    // No mouthIndices are given although mouthRoiId is, and "colour" is not a parameter of the
    // command. The empty report below shows that init accepts both.
    Command* mapping = fixture.command("roiInOriginalImage", {{"graphId", "g"},
                                                              {"outputRoiId", "face"},
                                                              {"rightEyeIndices", "0"},
                                                              {"leftEyeIndices", "1,2"},
                                                              {"outputRightEyeRoiId", "right"},
                                                              {"outputLeftEyeRoiId", "left"},
                                                              {"mouthRoiId", "mouth"},
                                                              {"colour", "ignored"}});
    ASSERT_EQ(fixture.report(), "");
    // execute() returns 1.0 after a failure too, as the next test shows, so the recorded error
    // channel is what tells success from failure. The recorder has to exist before the command
    // runs.
    ChannelRecorder errors(kqntc::error);
    EXPECT_EQ(mapping->execute(), 1.0f);
    EXPECT_TRUE(errors.messages().empty()) << errors.messages()[0];
    EXPECT_EQ(*fixture.data().getRoiById("face"), c.face);
    EXPECT_EQ(*fixture.data().getRoiById("right"), c.rightEye);
    EXPECT_EQ(*fixture.data().getRoiById("left"), c.leftEye);
    EXPECT_EQ(*fixture.data().getRoiById("mouth"), wtimg::Roi(7, 7, 7, 7));  // empty list: untouched
  }
}

// The command does not throw for a bad graph or index. It writes one message to the error channel,
// returns 1.0 and lets the script go on.
TEST(RoiInOriginalImage, RefusedGraphsAndIndicesAreReportedAndChangeNothing) {
  struct Case {
    const char* indices;
    bool match;
    unsigned imageW;
    const char* text;
  };
  // Index -1 is reported as 4294967295 because it is held as a 32 bit unsigned number, so the one
  // upper bound check also catches negative input. In the last text 0x100 means width 0 by height
  // 100, not a hexadecimal number.
  const Case cases[] = {
      {"0,3", true, 100, "mouth node index 3 is not below the graph's 3 nodes."},
      {"-1", true, 100, "mouth node index 4294967295 is not below the graph's 3 nodes."},
      {"0", false, 100, "graph g of type 3 is not a match graph."},
      {"0", true, 0, "display graph image size 0x100 is empty."},
  };
  for (const Case& c : cases) {
    CommandFixture fixture;
    const std::vector<P> nodes = {{10, 20}, {30, 20}, {20, 40}};
    // Both branches use the same nodes and display graph, so that the kind of graph is the sole
    // reason for the refusal in the third case.
    if (c.match)
      addMatchGraph(fixture, "g", nodes, {0, 0, 100, 100}, c.imageW, 100);
    else
      fixture.data().addGraph("g", Owned<kqegm::MinimalGraph>(new kqegm::FloatGraph(
                                       floatGraphAt(nodes, {0, 0, 100, 100}, c.imageW, 100))));
    fixture.roi("face", 7, 7, 7, 7);
    fixture.roi("mouth", 7, 7, 7, 7);
    Command* mapping = fixture.command(
        "roiInOriginalImage", {{"graphId", "g"}, {"outputRoiId", "face"}, {"mouthIndices", c.indices}, {"mouthRoiId", "mouth"}});
    ChannelRecorder errors(kqntc::error);
    EXPECT_EQ(mapping->execute(), 1.0f);
    ASSERT_EQ(errors.messages().size(), 1u) << c.indices;
    // rfind with position 0 finds the text at the very start or not at all, so this is a "starts
    // with" check. The part after the header differs from case to case and is searched for
    // separately.
    EXPECT_EQ(errors.messages()[0].rfind("RoiInOriginalImage::execute() : \nroiId   : face\ngraphId : g\nkqxcp::Exception caught!\n\n", 0), 0u);
    EXPECT_NE(errors.messages()[0].find(c.text), std::string::npos) << errors.messages()[0];
    // The face box needs no index list and could have been computed in the index cases, yet it
    // must stay as it was. The command therefore has to check everything before it writes the
    // first region.
    EXPECT_EQ(*fixture.data().getRoiById("face"), wtimg::Roi(7, 7, 7, 7));
    EXPECT_EQ(*fixture.data().getRoiById("mouth"), wtimg::Roi(7, 7, 7, 7));
  }
}

// ---- CropImage with a graph

TEST(CropImage, MarginFromTheGraphIsKeptAndTheGraphScaledOntoTheCrop) {
  CommandFixture fixture;
  fixture.image("src", 200, 200);
  fixture.image("out", 100, 120);
  fixture.roi("margin", 0, 0, 0, 0);
  // Box 100 x 80: by height the margin is (120 - 80) / 2 = 20.
  kqegm::MatchGraph2D* graph =
      addMatchGraph(fixture, "g", {{50, 50}, {149, 50}, {100, 129}}, {0, 0, 200, 200}, 200, 200, 100, 80);
  // A margin of -1 asks the command to work the margin out from the graph's bounding box, here
  // with the height as the measure that has to fit. The region found is also stored under
  // marginRoiId.
  Command* crop = fixture.command("cropImage", {{"inputImageId", "src"},
                                                {"outputImageId", "out"},
                                                {"roiId", "wholeImage"},
                                                {"margin", "-1"},
                                                {"scaleMode", "height"},
                                                {"graphId", "g"},
                                                {"marginRoiId", "margin"}});
  ASSERT_EQ(fixture.report(), "");
  // The region may start outside the source image: 20 pixels of margin at scale 2.5 put its top at
  // -50, and a width of 250 around a 200 wide image puts its left edge at -25.
  EXPECT_EQ(crop->execute(), 1.0f);
  // s = 200 / (120 - 40) = 2.5: y = -50, h = 300, x = (200 - 250) / 2, w = 250.
  EXPECT_EQ(*fixture.data().getRoiById("margin"), wtimg::Roi(-25, -50, 250, 300));
  EXPECT_EQ(graph->displayGraph().imageWidth(), 100u);
  EXPECT_EQ(graph->displayGraph().imageHeight(), 120u);
  // The graph was shown at 200 / 100 = 2 horizontally and 200 / 80 = 2.5 vertically. The crop
  // shrinks 250 x 300 to 100 x 120, a factor of 0.4 both ways, which leaves 0.8 here and 1.0 for
  // yScale.
  EXPECT_FLOAT_EQ(graph->xScale(), 200.0f / 100 * 100 / 250);
  EXPECT_FLOAT_EQ(graph->yScale(), 200.0f / 80 * 120 / 300);
  EXPECT_EQ(graph->getCurrentBoundingBox().width(), 80u);  // 100 nodes' width at 0.8
  // The computed margin stays: a second run no longer needs a match graph.
  fixture.data().addGraph("g", Owned<kqegm::MinimalGraph>(new kqegm::FloatGraph(
                                   floatGraphAt({{0, 0}, {1, 1}}, {0, 0, 200, 200}, 200, 200))));
  // The graph now registered is a plain float graph, which the margin calculation refuses (see the
  // second case of the next test). This run can succeed just because the region from the first one
  // is reused. The pointer from addMatchGraph is no longer used after the replacement.
  EXPECT_EQ(crop->execute(), 1.0f);
  EXPECT_EQ(*fixture.data().getRoiById("margin"), wtimg::Roi(-25, -50, 250, 300));
}

TEST(CropImage, GraphMarginRefusals) {
  struct Case {
    const char* mode;
    bool match;
    unsigned graphW;
    const char *step, *text;
  };
  // The third case gets past the margin step: the box is 100 wide like the output, so the margin
  // is 0, the scale 200 / 100 = 2 and the region 200 x 240. It then fails in the later step,
  // because a graph of width 0 has no scale.
  const Case cases[] = {
      {"area", true, 100, "calculate margin roi.", "unknown imageRescalingMode."},
      {"height", false, 100, "calculate margin roi.", "if margin = -1 margin will be calculated. Error: Graph not specified!"},
      {"width", true, 0, "transform graph: setImageWidth and setImageHeight in displaygraph.",
       "graph size 0x80 or margin region size 200x240 is empty; the graph cannot be scaled."},
  };
  for (const Case& c : cases) {
    CommandFixture fixture;
    fixture.image("src", 200, 200);
    fixture.image("out", 100, 120);
    const std::vector<P> nodes = {{50, 50}, {149, 50}, {100, 129}};
    if (c.match)
      addMatchGraph(fixture, "g", nodes, {0, 0, 200, 200}, 200, 200, c.graphW, 80);
    else
      fixture.data().addGraph("g", Owned<kqegm::MinimalGraph>(
                                       new kqegm::FloatGraph(floatGraphAt(nodes, {0, 0, 200, 200}, 200, 200))));
    Command* crop = fixture.command("cropImage", {{"inputImageId", "src"}, {"outputImageId", "out"},
                                                  {"roiId", "wholeImage"}, {"margin", "-1"},
                                                  {"scaleMode", c.mode}, {"graphId", "g"}});
    // Unlike roiInOriginalImage, this command lets the exception out of execute(), so the text is
    // taken from the throw and not from the error channel.
    const std::string text = thrownText([&] { crop->execute(); });
    // The text has to open with the step that was running, which tells a failed margin calculation
    // from a failed graph transformation.
    EXPECT_EQ(text.rfind(std::string("\nexecutionStep : ") + c.step + "\n", 0), 0u) << text;
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
  }
}

// ---- Rotation recorded in and read from the display graph

TEST(PerformDerotation, RecordsOrAddsTheAngleInTheDisplayGraph) {
  // The eyes are 60 apart in x and 20 in y, which gives atan2(20, 60), about 18.43 degrees, about
  // their midpoint (130, 130).
  for (const char* add : {"false", "true"}) {
    CommandFixture fixture;
    fixture.image("in", 40, 40);
    fixture.eyes("p", {100, 120}, {160, 140});
    kqegm::MatchGraph2D* graph = addMatchGraph(fixture, "g", {{0, 0}, {1, 1}}, {0, 0, 40, 40}, 40, 40);
    Command* derotation = fixture.command(
        "performDerotation", {{"inputImageId", "in"}, {"byFacialFeaturePointsId", "p"}, {"graphId", "g"}, {"addRotationAngle", add}});
    ASSERT_EQ(fixture.report(), "");
    derotation->execute();
    // The second run separates the two modes: recording leaves 18.43 degrees, adding gives 36.87.
    // Both results also need the eye points to be unchanged by the first run, or the second would
    // measure another angle.
    derotation->execute();
    const double once = std::atan2(20.0, 60.0) * 180 / M_PI;
    EXPECT_NEAR(graph->displayGraph().rotationAngle(), std::string(add) == "true" ? 2 * once : once, 1e-4) << add;
    EXPECT_EQ(graph->displayGraph().rotationCenter(), P(130, 130));
  }
}

TEST(PerformRotation, RegionResizedAndCutToTheImage) {
  // The region grows about its own centre before it is cut. Here the centre is (20, 20) and
  // doubling gives exactly the whole 40 x 40 image.
  EXPECT_EQ(PerformRotation::resizedRegion({10, 10, 20, 20}, 2, 40, 40), wtimg::Roi(0, 0, 40, 40));
  // Centre (35, 35) and size 20 give 25 to 45. The image ends at 40, so 15 remain, and the origin
  // is not moved to make up for the loss.
  EXPECT_EQ(PerformRotation::resizedRegion({30, 30, 10, 10}, 2, 40, 40), wtimg::Roi(25, 25, 15, 15));
  EXPECT_EQ(PerformRotation::resizedRegion({4, 4, 10, 10}, 1, 40, 40), wtimg::Roi(4, 4, 10, 10));
}

TEST(PerformRotation, QuarterTurnOfEveryLayoutAboutTheRecordedCentre) {
  for (unsigned channels : {1u, 3u}) {
    for (wtimg::DataOrder order : {wtimg::dataOrderPixel, wtimg::dataOrderPlanar}) {
      // With one channel both orders lay the bytes out alike, so the planar run would add nothing.
      if (channels == 1 && order == wtimg::dataOrderPlanar) continue;
      CommandFixture fixture;
      // One step in x changes the value by 7, one in y by 13 and one in the channel by 50, all
      // modulo 256. A result that is off by a pixel or takes the wrong channel therefore misses by
      // more than the tolerance of 1.
      auto pixel = [](unsigned x, unsigned y, unsigned c) { return (x * 7 + y * 13 + c * 50) % 256; };
      wtimg::ByteImage* input = fixture.image("in", 30, 30, channels, pixel);
      // Converted after the image has been filled, so that the same values are read through both
      // layouts. The output has to come out in the input's order.
      input->convertDataOrder(order);
      // The output starts at 1 x 1 on purpose: the command has to bring it to the size and order
      // of the input.
      fixture.image("out", 1, 1);
      kqegm::MatchGraph2D* graph = addMatchGraph(fixture, "g", {{0, 0}, {1, 1}}, {0, 0, 30, 30}, 30, 30);
      graph->setRotationAngle(90);
      graph->setRotationCenter({15, 15});
      fixture.roi("r", 5, 5, 20, 20);
      Command* rotation = fixture.command("performRotation", {{"inputImageId", "in"}, {"outputImageId", "out"},
                                                              {"graphId", "g"}, {"roiId", "r"}, {"backgroundColor", "9"}});
      ASSERT_EQ(fixture.report(), "");
      ChannelRecorder errors(kqntc::error);
      EXPECT_EQ(rotation->execute(), 1.0f);
      ASSERT_TRUE(errors.messages().empty()) << errors.messages()[0];
      const wtimg::Image* out = fixture.data().getConstImageById("out");
      ASSERT_EQ(out->width(), 30u);
      ASSERT_EQ(out->dataOrder(), order);
      // (x, y) moves to (15 + (y - 15), 15 - (x - 15)).
      for (unsigned c = 0; c < channels; ++c) {
        // The region covers 5 to 24, and the window stays three pixels inside it so that border
        // pixels mixed with background are not compared. For example, the input pixel (8, 10) is
        // expected at (10, 22).
        for (unsigned y = 8; y < 22; ++y)
          for (unsigned x = 8; x < 22; ++x)
            EXPECT_NEAR(*out->data(y, 30 - x, c), pixel(x, y, c), 1) << x << "," << y << "," << c;
        EXPECT_EQ(*out->data(2, 2, c), 9);  // outside the region: background
      }
    }
  }
}

TEST(PerformRotation, AboutTheImageCentreWithHalvesDropped) {
  CommandFixture fixture;
  auto pixel = [](unsigned x, unsigned y, unsigned) { return (x * 7 + y * 13) % 256; };
  fixture.image("in", 31, 31, 1, pixel);
  fixture.image("out", 1, 1);
  kqegm::MatchGraph2D* graph = addMatchGraph(fixture, "g", {{0, 0}, {1, 1}}, {0, 0, 31, 31}, 31, 31);
  graph->setRotationAngle(90);
  graph->setRotationCenter({3, 3});  // not used
  // The recorded centre is (3, 3), about which pixel (20, 10) would go to (10, -14) and leave the
  // image. About (15, 15) it goes to (10, 10), so the loop below fails if the wrong centre is
  // taken.
  Command* rotation = fixture.command("performRotation", {{"inputImageId", "in"}, {"outputImageId", "out"},
                                                          {"graphId", "g"}, {"rotateAroundImageCenter", "true"}});
  ASSERT_EQ(fixture.report(), "");
  rotation->execute();
  const wtimg::Image* out = fixture.data().getConstImageById("out");
  // Centre (15, 15): (x, y) moves to (y, 30 - x).
  for (unsigned y = 2; y < 29; ++y)
    for (unsigned x = 2; x < 29; ++x) EXPECT_NEAR(*out->data(y, 30 - x, 0), pixel(x, y, 0), 1) << x << "," << y;
}

TEST(PerformRotation, RefusedInputsAreReportedAndGoOn) {
  CommandFixture fixture;
  wtimg::ByteImage* padded = fixture.image("pad", 8, 8);
  // Reallocated with a row padding of 4 and otherwise the same shape, so that the padding is what
  // the command objects to.
  padded->reallocate(8, 8, 1, wtimg::channelSequenceGray, wtimg::dataOrderPixel, 4, 0);
  fixture.image("in", 8, 8);
  addMatchGraph(fixture, "g", {{0, 0}, {1, 1}}, {0, 0, 8, 8}, 8, 8);
  struct Case {
    const char *input, *output, *text;
  };
  // The first case writes to a different image, so that the padding check is reached without the
  // same-name refusal. The second uses an unpadded image for both names.
  const Case cases[] = {
      {"pad", "in", "\nkqxcp caught!\nrowPadding: 4, colPadding: 0 not supported for input image.\n"},
      {"in", "in", "inputImageId and outputImageId name the same image in.\n"},
  };
  for (const Case& c : cases) {
    Command* rotation = fixture.command("performRotation", {{"inputImageId", c.input}, {"outputImageId", c.output}, {"graphId", "g"}});
    // A new recorder for each case, so that the count of one message does not include the one from
    // the case before.
    ChannelRecorder errors(kqntc::error);
    EXPECT_EQ(rotation->execute(), 1.0f);
    ASSERT_EQ(errors.messages().size(), 1u);
    EXPECT_NE(errors.messages()[0].find(c.text), std::string::npos) << errors.messages()[0];
  }
}

TEST(RotateFacialFeaturePoints, ForwardThenBackAndInitReport) {
  CommandFixture fixture;
  fixture.command("rotateFacialFeaturePoints", {{"direction", "x"}});
  // init() collects all its complaints into one report instead of stopping at the first: the
  // unknown direction is listed together with both missing ids.
  EXPECT_EQ(fixture.report(), "RotateFacialFeaturePoints::init(...)\n\terror message    :\n\tdirection specifier "
                              "unknown.\n\tfacialFeaturePointsId unspecified.\n\tbyGraphId unspecified.\n");
  fixture.eyes("p", {100, 120}, {160, 140});
  kqegm::MatchGraph2D* graph = addMatchGraph(fixture, "g", {{0, 0}, {1, 1}}, {0, 0, 40, 40}, 40, 40);
  // The same angle and centre that performDerotation would record for these two eye points, so
  // turning forward has to make the line between them level.
  graph->setRotationAngle(std::atan2(20.0, 60.0) * 180 / M_PI);
  graph->setRotationCenter({130, 130});
  Command* forward = fixture.command("rotateFacialFeaturePoints", {{"facialFeaturePointsId", "p"}, {"byGraphId", "g"}, {"direction", "+"}});
  Command* back = fixture.command("rotateFacialFeaturePoints", {{"facialFeaturePointsId", "p"}, {"byGraphId", "g"}, {"direction", "-"}});
  // This can be empty only if reading the report above also cleared it, because the first command
  // left three complaints there.
  ASSERT_EQ(fixture.report(), "");
  forward->execute();
  // The pointer is read again after the backward run, so the test relies on the command changing
  // the stored points in place.
  const wtimg::FacialFeaturePoints* points = fixture.data().getFacialFeaturePointsById("p");
  // The eyes are about 63.2 apart, so they end near x = 98 and x = 162, both at the height of the
  // centre. Points 1 and 5 are the two that eyes() placed at (100, 120) and (160, 140).
  EXPECT_EQ(points->point(1).y, 130);  // the eye line upright
  EXPECT_EQ(points->point(5).y, 130);
  back->execute();
  // Coordinates are whole numbers and each turn rounds them, so the way back may miss the start by
  // one pixel in x or y, but not in both.
  EXPECT_LE(std::abs(points->point(1).x - 100) + std::abs(points->point(1).y - 120), 1);
  EXPECT_LE(std::abs(points->point(5).x - 160) + std::abs(points->point(5).y - 140), 1);
}

// ---- Illumination correction and background suppression inside the graph's outline

TEST(IlluminationCorrection, InsideTheGraphOutlineOnly) {
  CommandFixture fixture;
  // Values run from 40 to 99, far below the target mean of 128, so an image left uncorrected
  // cannot pass the mean check.
  auto pixel = [](unsigned x, unsigned y, unsigned) { return 40 + (x + 2 * y) % 60; };
  fixture.image("i", 64, 48, 1, pixel);
  // A square outline with an inner node.
  addMatchGraph(fixture, "g", {{8, 8}, {40, 8}, {8, 40}, {40, 40}, {20, 20}}, {0, 0, 64, 48}, 64, 48);
  Command* correction = fixture.command(
      "illuminationCorrection", {{"imageId", "i"}, {"graphId", "g"}, {"muTg", "128"}, {"sigmaTg", "40"}});
  ChannelRecorder errors(kqntc::error);
  EXPECT_EQ(correction->execute(), 1.0f);
  ASSERT_TRUE(errors.messages().empty()) << errors.messages()[0];
  const wtimg::Image* image = fixture.data().getConstImageById("i");
  double sum = 0;
  // The window of 29 x 29 pixels lies within the outline from 8 to 40 and keeps clear of its edge,
  // where the border pixels could shift the mean.
  for (unsigned y = 10; y < 39; ++y)
    for (unsigned x = 10; x < 39; ++x) sum += *image->data(x, y, 0);
  EXPECT_NEAR(sum / (29.0 * 29.0), 128.0, 6.0);
  // These points lie to the right of the outline or below it and must match exactly, which shows
  // that the correction is limited to the outline and not merely weaker outside.
  for (P p : {P{50, 5}, P{60, 45}, P{2, 45}}) EXPECT_EQ(*image->data(p.x, p.y, 0), pixel(p.x, p.y, 0)) << p.x;
  // Five nodes give four clip nodes: the corners form the outline and the inner node (20, 20) is
  // dropped from it.
  EXPECT_EQ(fixture.data().getClipNodesByGraphId("g").size(), 4u);
}

TEST(BackgroundSuppression, GraphOutlineSeedsKeepTheFace) {
  CommandFixture fixture;
  // A dark disc of radius 25 about (50, 40) stands for the face on a bright ground. The sharp step
  // from 70 to 230 leaves no doubt where it ends.
  fixture.image("i", 101, 80, 1, [](unsigned x, unsigned y, unsigned) {
    return std::hypot(double(x) - 50, double(y) - 40) < 25 ? 70 : 230;
  });
  // The four corner nodes are about 14 from the disc's centre, so they lie well inside it. The
  // fifth, at x = 200, is beyond the 101 pixel wide image and must not upset the command.
  addMatchGraph(fixture, "g", {{40, 30}, {60, 30}, {40, 50}, {60, 50}, {200, 40}}, {0, 0, 101, 80}, 101, 80);
  Command* suppression =
      fixture.command("backgroundSuppression", {{"imageId", "i"}, {"graphId", "g"}, {"bgColor", "10"}, {"borderDilate", "3"}});
  ChannelRecorder errors(kqntc::error);
  EXPECT_EQ(suppression->execute(), 1.0f);
  ASSERT_TRUE(errors.messages().empty()) << errors.messages()[0];
  const wtimg::Image* image = fixture.data().getConstImageById("i");
  EXPECT_EQ(*image->data(50, 40, 0), 70);
  // This pixel is 20 from the centre, inside the disc but left of the outline, which starts at x =
  // 40. It is kept because the face region grows beyond the seeds taken from the graph.
  EXPECT_EQ(*image->data(30, 40, 0), 70);
  EXPECT_EQ(*image->data(0, 0, 0), 10);
  EXPECT_EQ(*image->data(100, 79, 0), 10);
}

}  // namespace
}  // namespace kqcmd::testing
