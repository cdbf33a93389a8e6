// The depth image commands on a synthetic head: a paraboloid of depth with
// its nearest point (the nose tip) at (30, 35), X and Y in pixel units.
#include "CommandFixture.h"

#include "FaceCommands/DepthImageCommands.h"
#include "EGM/DepthImage.h"
#include "EGM/FloatGraph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kqcmd::testing::depth {
namespace {

using P = wtimg::Point2DT<int>;

// Checks the depth image commands against values worked out by hand from a 64 by 64 synthetic
// depth image. Helpers build the image and a two-node eye graph and register the regions and the
// image the nose check writes to; the tests then create commands through a fixture or a script,
// execute them and read the results back by id. Missing or bad parameters show up in the fixture's
// report when a command is created, while missing or unfit objects throw only on execute.
// Registered objects must therefore be in place before execute, not before the command is made.
constexpr unsigned sideC = 64;

// Depth 500 + ((x - 30)^2 + (y - 35)^2) / 2, every pixel valid unless listed.
kqegm::DepthImage* head(const std::vector<P>& holesA = {}, float (*depthA)(int, int) = nullptr) {
  // The depth image adopts arrays made with new[].
  const std::size_t n = std::size_t(sideC) * sideC;
  // The four arrays share one row by row index, y * sideC + x. They must come from new[] and must
  // not be freed here, since the image takes them over.
  auto* valid = new unsigned char[n];
  auto* x = new float[n];
  auto* y = new float[n];
  auto* z = new float[n];
  std::fill(valid, valid + n, 1);
  for (unsigned j = 0; j < sideC; ++j)
    for (unsigned i = 0; i < sideC; ++i) {
      const std::size_t k = std::size_t(j) * sideC + i;
      x[k] = float(i);
      y[k] = float(j);
      const float dx = float(i) - 30.0f, dy = float(j) - 35.0f;
      // depthA is a plain function pointer, so a lambda passed for it can't capture anything.
      z[k] = depthA != nullptr ? depthA(int(i), int(j)) : 500.0f + (dx * dx + dy * dy) / 2.0f;
    }
  // A hole only loses its valid flag; its coordinates and depth stay in the arrays.
  for (const P& p : holesA) valid[std::size_t(p.y) * sideC + unsigned(p.x)] = 0;
  return new kqegm::DepthImage(sideC, sideC, valid, x, y, z);
}

// Registers a graph "eyes" with one node per given pixel and a single feature of 1 for each.
// Calling it again puts a new graph under the same id, which one test uses to swap in a graph that
// is too short.
void addEyes(CommandFixture& fixtureA, const std::vector<P>& nodesA) {
  const kqegm::DisplayGraph display({0, 0, sideC, sideC}, {0, 0}, sideC, sideC, sideC, sideC, {1, 1}, 0, {0, 0},
                                    {0, 0}, {0, 0});
  std::vector<float> features(nodesA.size(), 1.0f);
  fixtureA.data().addGraph("eyes", Owned<kqegm::MinimalGraph>(static_cast<kqegm::MinimalGraph*>(new kqegm::FloatGraph(
                                       kqegm::notTransformedC, unsigned(nodesA.size()), 1, 1, kqegm::absC, 0, 0, 0, 0,
                                       features.data(), 0, nodesA, {}, display))));
}

// Expects the caller to register depth image "d" and graph "eyes" before the command is executed.
// The image and both regions start at 1 by 1, so the sizes found later come from the command. No
// attribute names "nose3dRoi": the command finds it by that fixed id, so it can't be renamed here.
Command* checkIso3d(CommandFixture& fixtureA) {
  fixtureA.image("depth8", 1, 1);
  fixtureA.roi("nose", 0, 0, 1, 1);
  fixtureA.roi("nose3dRoi", 0, 0, 1, 1);
  return fixtureA.command("checkISO3D", {{"depthImageId", "d"}, {"imageId", "depth8"}, {"roiId", "nose"},
                                         {"graphId", "eyes"}, {"compressRatio", "1"}, {"xRegion", "5"},
                                         {"yRegion", "8"}, {"x2Region", "0"}, {"y2Region", "6"}, {"zRegion", "100"}});
}

TEST(CheckISO3D, NoseRegionCutHolesAndEightBitDepth) {
  CommandFixture fixture;
  kqegm::DepthImage* depth = head({{32, 36}});
  fixture.data().addDepthImage("d", depth);
  addEyes(fixture, {{9, 9}, {59, 9}});
  Command* check = checkIso3d(fixture);
  // A parameter error would make the results below meaningless, so the test stops here if init
  // reported one.
  ASSERT_EQ(fixture.report(), "");
  // The recorder has to exist before execute, as the tip line is logged during the run.
  ChannelRecorder log(kqntc::log);
  EXPECT_EQ(check->execute(), 1.0f);
  // halfWidth 7 (X 36 is the first beyond 5), 8 above (Y 28 beyond 6), 10 below (Y 44 beyond 8).
  EXPECT_EQ(*fixture.data().getRoiById("nose"), wtimg::Roi(23, 27, 14, 18));
  EXPECT_EQ(*fixture.data().getRoiById("nose3dRoi"), wtimg::Roi(30, 35, 1, 1));
  EXPECT_EQ(log.count("min(Z) : (px_x,px_y, z-val) : 30, 35, 500"), 1u);
  // The hole takes the mean of its upper and left neighbours and the two beside it.
  float x, y, z;
  ASSERT_TRUE(depth->get3DCoordsByPixelPosition({32, 36}, x, y, z));
  // The five neighbours are (31, 35) at 500.5, (31, 36) at 501, (32, 35) at 502, (33, 35) at 504.5
  // and (33, 36) at 505. Their mean is 502.6, while the paraboloid itself would give 502.5 at (32,
  // 36), so the check tells a filled value from the original one.
  EXPECT_FLOAT_EQ(z, (500.5f + 501.0f + 502.0f + 504.5f + 505.0f) / 5.0f);
  // Points more than 100 behind the tip are cut; one exactly 100 behind stays.
  EXPECT_FALSE(depth->get3DCoordsByPixelPosition({30, 20}, x, y, z));
  EXPECT_TRUE(depth->get3DCoordsByPixelPosition({44, 35}, x, y, z));  // 14^2 / 2 = 98
  const wtimg::Image* image = fixture.data().getImageById("depth8");
  // The image was registered as 1 by 1 and must have grown to the size of the depth image.
  ASSERT_EQ(image->width(), sideC);
  // The scale runs from 0 at the tip to 255. The point (30, 20) lies 15^2 / 2 = 112.5 behind the
  // tip, so it is cut and gets 255, and (40, 35), only 50 behind, must be above 0.
  EXPECT_EQ(*image->data(30, 35, 0), 0);
  EXPECT_EQ(*image->data(30, 20, 0), 255);
  EXPECT_GT(*image->data(40, 35, 0), 0);
}

// The same check on a depth image a script reads from its file.
TEST(CheckISO3D, FromAScriptOnADepthImageReadFromFile) {
  TempDir files;
  // This image is only the source of the file text and is never registered, so the test owns it.
  // The script reads its own copy back under the id "d".
  const std::unique_ptr<kqegm::DepthImage> depth(head());
  const std::string file = files.write("head.abs", absText(*depth));
  ScriptRun script("<createDepthImageFromFile depthImageId=\"d\" filename=\"" + file +
                       "\"/><createImage imageId=\"depth8\" width=\"1\" height=\"1\" type=\"gray\"/>"
                       "<createRoi roiId=\"nose\" width=\"1\" height=\"1\"/>"
                       "<createRoi roiId=\"nose3dRoi\" width=\"1\" height=\"1\"/>"
                       "<checkISO3D depthImageId=\"d\" imageId=\"depth8\" roiId=\"nose\" graphId=\"eyes\""
                       " compressRatio=\"1\" xRegion=\"5\" yRegion=\"8\" x2Region=\"0\" y2Region=\"6\""
                       " zRegion=\"100\"/>",
                   6196);
  const kqegm::DisplayGraph display({0, 0, sideC, sideC}, {0, 0}, sideC, sideC, sideC, sideC, {1, 1}, 0, {0, 0},
                                    {0, 0}, {0, 0});
  const std::vector<P> nodes = {{9, 9}, {59, 9}};
  std::vector<float> features(nodes.size(), 1.0f);
  // No command in the script creates the graph, so it is added from code before the run, when
  // checkISO3D needs it.
  script.data().addGraph("eyes", Owned<kqegm::MinimalGraph>(static_cast<kqegm::MinimalGraph*>(new kqegm::FloatGraph(
                                     kqegm::notTransformedC, 2, 1, 1, kqegm::absC, 0, 0, 0, 0, features.data(), 0,
                                     nodes, {}, display))));
  script.run();
  // Same region as in the fixture test, so the file round trip kept the depths: left 30 - 7 = 23,
  // top 35 - 8 = 27, width 7 + 7 = 14, height 8 + 10 = 18.
  EXPECT_EQ(*script.data().getRoiById("nose"), wtimg::Roi(23, 27, 14, 18));
  EXPECT_EQ(*script.data().getRoiById("nose3dRoi"), wtimg::Roi(30, 35, 1, 1));
  EXPECT_EQ(*script.data().getImageById("depth8")->data(30, 35, 0), 0);
}

// Two points of the same least depth: the first in row order is the tip.
TEST(CheckISO3D, FirstOfEqualDepthsIsTheTip) {
  CommandFixture fixture;
  // The third point, (22, 31), has the smallest x but lies a row lower. Scanning by columns would
  // pick it, so the expected (25, 30) pins the row order.
  fixture.data().addDepthImage("d", head({}, [](int xA, int yA) {
    return (yA == 30 && (xA == 25 || xA == 35)) || (yA == 31 && xA == 22) ? 400.0f : 600.0f;
  }));
  addEyes(fixture, {{9, 9}, {59, 9}});
  ChannelRecorder log(kqntc::log);
  checkIso3d(fixture)->execute();
  EXPECT_EQ(*fixture.data().getRoiById("nose3dRoi"), wtimg::Roi(25, 30, 1, 1));
  EXPECT_EQ(log.count("min(Z) : (px_x,px_y, z-val) : 25, 30, 400"), 1u);
}

TEST(CheckISO3D, NoTipEmptyRangeAndShortGraph) {
  CommandFixture fixture;
  // Nothing deeper than 100: no tip, minZ 1e6, an empty range: every byte 255.
  fixture.data().addDepthImage("d", head({}, [](int, int) { return 50.0f; }));
  addEyes(fixture, {{9, 9}, {59, 9}});
  Command* check = checkIso3d(fixture);
  check->execute();
  // These are also the values the region was registered with, so without a tip it reads as it did
  // before the run.
  EXPECT_EQ(*fixture.data().getRoiById("nose3dRoi"), wtimg::Roi(0, 0, 1, 1));
  const wtimg::Image* image = fixture.data().getImageById("depth8");
  // Comparing byteCount() bytes with a string of 64 * 64 checks the size and every pixel at once.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image->bytePixelPtr()), image->byteCount()),
            std::string(sideC * sideC, char(255)));
  // A graph without the two eyes is refused.
  addEyes(fixture, {{9, 9}});
  // The same command is executed again and sees the new graph, so the id is resolved on each run
  // and the node count is checked then, not in init.
  EXPECT_NE(thrownText([&] { check->execute(); }).find("graph eyes has 1 nodes, the two eyes needed"),
            std::string::npos);
  // xRegion and depthImageId are given, so they are absent from the report; the other eight are
  // listed together in one text.
  fixture.command("checkISO3D", {{"depthImageId", "d"}, {"xRegion", "1"}});
  EXPECT_EQ(fixture.report(), "CheckISO3D::init(...)\n\timageId unspecified.\n\troiId unspecified.\n\tgraphId "
                              "unspecified.\n\tcompressRatio unspecified.\n\tyRegion unspecified.\n\tx2Region "
                              "unspecified.\n\ty2Region unspecified.\n\tzRegion unspecified.\n");
}

TEST(PreprocessDepthImage, ThinningAndEllipse) {
  CommandFixture fixture;
  kqegm::DepthImage* depth = head();
  fixture.data().addDepthImage("d", depth);
  fixture.roi("all", 0, 0, sideC, sideC);
  // Without subSamplingX and subSamplingY the command uses its default steps, and the pattern
  // below is the one for those defaults.
  fixture.command("preprocessDepthImage", {{"depthImageId", "d"}, {"roiId", "all"}, {"maskMarginRatio", "10"}})->execute();
  // In each 6 x 6 block: (0, 0), (1, 1), (4, 3), (3, 4).
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool kept = (x == 0 && y == 0) || (x == 1 && y == 1) || (x == 4 && y == 3) || (x == 3 && y == 4);
      // The offsets 18 and 12 are multiples of 6, so the window starts on a block corner. It also
      // lies well inside the ellipse: its farthest corner gives (14 / 32)^2 + (20 / 32)^2 = 0.58
      // even at a ratio of 1, so only the thinning removes points here.
      EXPECT_EQ(depth->valid()[std::size_t(y + 12) * sideC + unsigned(x + 18)], kept ? 1 : 0) << x << "," << y;
    }
  // A ratio of 1 keeps the ellipse inscribed in the ROI (centre (16, 8), half sides 8 and 4).
  fixture.data().addDepthImage("e", head());
  fixture.roi("wide", 8, 4, 16, 8);
  // With both steps at 1 nothing is thinned out, so a point missing below was removed by the
  // ellipse.
  fixture.command("preprocessDepthImage", {{"depthImageId", "e"}, {"roiId", "wide"}, {"subSamplingX", "1"},
                                           {"subSamplingY", "1"}, {"maskMarginRatio", "1"}})
      ->execute();
  const kqegm::DepthImage* cropped = fixture.data().getDepthImageById("e");
  EXPECT_EQ(cropped->valid()[8 * sideC + 16], 1);
  EXPECT_EQ(cropped->valid()[8 * sideC + 24], 1);  // d = 1 exactly stays
  // One pixel further out, d is (9 / 8)^2 = 1.27, so the point goes. Downwards the edge is at row
  // 12, where 4 / 4 gives 1, and row 13 gives (5 / 4)^2 = 1.56.
  EXPECT_EQ(cropped->valid()[8 * sideC + 25], 0);
  EXPECT_EQ(cropped->valid()[12 * sideC + 16], 1);
  EXPECT_EQ(cropped->valid()[13 * sideC + 16], 0);
  // Steps below 1 and empty ROIs are refused.
  fixture.command("preprocessDepthImage", {{"depthImageId", "e"}, {"roiId", "wide"}, {"subSamplingX", "x"}});
  // Text that isn't a number is read as 0 and is then caught by the lower limit.
  EXPECT_EQ(fixture.report(), "PreprocessDepthImage::init(...)\n\tsubSamplingX 0 below 1.\n");
  fixture.roi("empty", 3, 3, 0, 5);
  // Init accepts the id of an empty region; the size is looked at only when the command is
  // executed.
  Command* empty = fixture.command("preprocessDepthImage", {{"depthImageId", "e"}, {"roiId", "empty"}});
  EXPECT_NE(thrownText([&] { empty->execute(); }).find("roiId: empty: ROI of size 0x5 gives no ellipse"),
            std::string::npos);
}

TEST(DepthImageCommands, DisplayImagesFilterInitAndFillHoles) {
  CommandFixture fixture;
  fixture.data().addDepthImage("d", head());
  Command* display = fixture.command("extractDisplayDepthImage",
                                     {{"depthImageId", "d"}, {"xImageId", "x"}, {"yImageId", "y"}, {"zImageId", "z"}});
  display->execute();
  // The first run has to create the three images, as none is registered beforehand. The second
  // finds them already there and must work as well.
  display->execute();
  for (const char* id : {"x", "y", "z"}) EXPECT_EQ(fixture.data().getImageById(id)->width(), sideC) << id;
  fixture.command("filterMeasurementErrors", {{"depthImageId", "d"}, {"threshold", "0.0001"}, {"maskWidth", "3"}});
  // A threshold of 0.0001 counts as not given, while the 0.00011 used next is accepted.
  EXPECT_EQ(fixture.report(), "FilterMeasurementErrors::init(...)\n\t threshold unspecified.\n\t maskHeight unspecified.\n");
  fixture.command("filterMeasurementErrors",
                  {{"depthImageId", "d"}, {"threshold", "0.00011"}, {"maskWidth", "3"}, {"maskHeight", "3"}});
  EXPECT_EQ(fixture.report(), "");
  fixture.command("fillHoles", {});
  fixture.command("fillHolese", {{"rendererId", "r"}});
  EXPECT_EQ(fixture.report(), "FillHoles::init(...)\n\tdepthModelId unspecified.\n\tdepthImageId unspecified.\n"
                              "\ttextureImageId unspecified.\n");
  fixture.image("t", 4, 4);
  // Init is content once the ids are given, though nothing registers "r" or "m"; the lookup fails
  // on execute. Note the spelling of the tag, with an e at the end.
  Command* fill = fixture.command("fillHolese", {{"rendererId", "r"}, {"depthModelId", "m"}, {"depthImageId", "d"},
                                                 {"textureImageId", "t"}});
  EXPECT_NE(thrownText([&] { fill->execute(); }).find("m"), std::string::npos);
}

}  // namespace
}  // namespace kqcmd::testing::depth
