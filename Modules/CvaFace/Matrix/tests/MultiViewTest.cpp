// The multi-view warp: poses, source placement, landmark transfer, image
// kinds, refusals; warped images are written as PNG for a look.
#include <cmath>
#include <filesystem>
#include <memory>

#include "CvaImage/ByteImage.h"
#include "CvaImage/ColorImage.h"
#include "CvaImage/IOImage.h"
#include "Matrix/TriangleWarp"
#include "MatrixTestSupport.h"
#include "WarpMeshes.h"
#include "platform/testsupport.h"

namespace wtmtx {
namespace {

using testing::domeVertices;
using testing::gridTriangles;
using testing::thrownBy;

constexpr int viewWidthC = 160, viewHeightC = 120;

// The poses share one dome and differ in the yaw angle alone, so a vertex has the same index in
// each of them.
std::map<std::string, HomCoordinates3d> headPoses() {
  std::map<std::string, HomCoordinates3d> poses;
  for (auto [name, yaw] : {std::pair{"frontal", 0.0f}, std::pair{"left20", 20.0f}, std::pair{"right35", -35.0f}})
    poses.emplace(name, domeVertices(9, 11, 80, 60, 40, 50, 30, yaw));
  return poses;
}

void initHead(MultiView& viewA) {
  // The 9 x 11 grid of the triangles must match that of the vertices in headPoses, since the
  // triangles refer to vertices by index.
  viewA.init(gridTriangles(9, 11), headPoses(), viewWidthC, viewHeightC, 0.5f, 0.5f, 0, 4, 3);
}

// A colour test card: stripes, a ramp and a grid, so that a warp's shape shows.
wtimg::ByteImage card(unsigned wA, unsigned hA) {
  wtimg::ByteImage image(wA, hA, 3, wtimg::channelSequenceRgb, 0, nullptr, wtimg::unitNone, 0, 0);
  for (unsigned y = 0; y < hA; ++y)
    for (unsigned x = 0; x < wA; ++x) {
      // Pixels are interleaved with three bytes each and rows follow one another without padding.
      std::uint8_t* p = image.pixelPtr() + (std::size_t(y) * wA + x) * 3;
      const bool line = x % 16 == 0 || y % 16 == 0;
      // The ramp stays within a byte: x is below wA, so the sum is at most 239. For x = 159 of 160
      // it is 40 + 198 = 238.
      p[0] = line ? 0 : std::uint8_t(40 + x * 200 / wA);
      p[1] = line ? 0 : std::uint8_t(40 + y * 200 / hA);
      p[2] = line ? 255 : std::uint8_t(((x / 8 + y / 8) % 2) * 120 + 60);
    }
  return image;
}

void writePng(wtimg::Image& imageA, const std::string& nameA) {
  // create_directories accepts a directory that already exists, so each test can write without
  // regard to which ran first.
  std::filesystem::create_directories(WARP_OUTPUT_DIR);
  kqioi::IOImage(imageA).write(std::string(WARP_OUTPUT_DIR) + "/" + nameA, kqioi::IOImage::uicPngC, nullptr);
}

TEST(MultiView, Refusals) {
  MultiView view;
  HomCoordinates3d vertices = domeVertices(9, 11, 80, 60, 40, 50, 30, 0);
  auto early = thrownBy([&] { view.setSrcVertices(vertices); });
  EXPECT_EQ(early.message, "MultiView uninitialized");
  EXPECT_EQ(early.function, "wtmtx::MultiView::setSrcVertices");
  EXPECT_EQ(early.source, "Matrix/src/MultiView");
  wtimg::ByteImage src = card(viewWidthC, viewHeightC), dst(src);
  // Before init there are no poses, so warpImage fails on the name; the missing source vertices
  // are not reported yet.
  auto pose = thrownBy([&] { view.warpImage(src, dst, 0, "frontal"); });
  EXPECT_EQ(pose.message, "Uninitialized pose frontal");
  EXPECT_EQ(pose.function, "wtmtx::MultiView::warpImage");

  initHead(view);
  EXPECT_EQ(thrownBy([&] { view.warpImage(src, dst, 0, "profile"); }).message, "Uninitialized pose profile");
  EXPECT_EQ(thrownBy([&] { view.setDstLandmarkSet(0, vertices, "up"); }).function, "wtmtx::MultiView::setDstLandmarkSet");
  EXPECT_EQ(thrownBy([&] { view.dstLandmarkSet(0, "up"); }).message, "Uninitialized pose up");
  // Now the pose is known, and the missing source placement is the next thing refused. The unknown
  // name above shows that the pose is looked up first.
  EXPECT_EQ(thrownBy([&] { view.warpImage(src, dst, 0, "left20"); }).message, "source vertices not set");
  EXPECT_EQ(thrownBy([&] { view.setDstLandmarkSet(1, vertices, "frontal"); }).message,
            "landmark set 1 requested; poses hold set 0 only");
  EXPECT_EQ(thrownBy([&] { view.dstLandmarkSet(-1, "frontal"); }).message,
            "landmark set -1 requested; poses hold set 0 only");

  // Image kinds: a colour destination needs a colour source; other types are refused.
  view.setSrcVertices(vertices);
  wtimg::ByteImage grey(viewWidthC, viewHeightC, 0, 0, nullptr, wtimg::unitNone, 0, 0);
  wtimg::ColorImage colour(viewWidthC, viewHeightC, nullptr);
  EXPECT_EQ(thrownBy([&] { view.warpImage(grey, colour, 0, "left20"); }).message,
            "a colour destination needs a colour source");
  // A minimal image with a type number of its own, to reach the refusal of unsupported kinds. It
  // has one channel, so the type and not the channel count is what gets refused.
  struct OtherImage : wtimg::Image {
    OtherImage() : wtimg::Image(4, 4, 1, wtimg::channelSequenceGray, nullptr) {}
    wtimg::ImageType type() const override { return wtimg::ImageType(7); }
    Image* copy() const override { return new OtherImage(*this); }
    Image* deepCopy() const override { return new OtherImage(*this); }
  } other;
  EXPECT_EQ(thrownBy([&] { view.warpImage(other, dst, 0, "left20"); }).message,
            "image of type 7 with 1 channels: only 8-bit grey or 3-channel colour images warp");

  // A second init replaces the poses and asks for the source placement again.
  std::map<std::string, HomCoordinates3d> single;
  single.emplace("up", domeVertices(9, 11, 80, 60, 40, 50, 30, 0));
  view.init(gridTriangles(9, 11), single, viewWidthC, viewHeightC, 0.5f, 0.5f, 0, 4, 3);
  // The old name is gone, and the new one asks for source vertices although they were set before
  // the second init.
  EXPECT_EQ(thrownBy([&] { view.warpImage(src, dst, 0, "frontal"); }).message, "Uninitialized pose frontal");
  EXPECT_EQ(thrownBy([&] { view.warpImage(src, dst, 0, "up"); }).message, "source vertices not set");
  // A failing init leaves the poses it had.
  EXPECT_NE(thrownBy([&] { view.init(gridTriangles(9, 11), headPoses(), 0, 10, 0.5f, 0.5f, 0, 4, 3); }).message,
            "no exception");
  // The refused init, with a width of 0, named poses that do not include "up", so finding "up"
  // here shows that the earlier set is still in place.
  EXPECT_EQ(&view.pose("up"), &view.pose("up"));
  MultiView none;
  // An empty set of poses is accepted by init; the refusal comes when the source vertices are set,
  // because the triangles are taken from a pose.
  none.init(gridTriangles(9, 11), {}, viewWidthC, viewHeightC, 0.5f, 0.5f, 0, 4, 3);
  EXPECT_EQ(thrownBy([&] { none.setSrcVertices(vertices); }).message, "MultiView has no pose to take the triangles from");
}

TEST(MultiView, LandmarksFollowTheSurfaceIntoEveryPose) {
  MultiView view;
  initHead(view);
  // The landmarks are given flat, with z = 0. Their depth has to come from the mesh triangle they
  // fall in, which is why the tip is expected at z = 30 below.
  HomCoordinates3d landmarks(4);
  landmarks.setValues(0, 80, 60, 0);     // the tip of the dome
  landmarks.setValues(1, 63.3f, 47.1f, 0);
  landmarks.setValues(2, 101.5f, 88.2f, 0);
  landmarks.setValues(3, 30, 60, 0);     // outside the mesh: extrapolated
  // Placing the set through one pose fills it for the others too; the loop below reads the turned
  // poses without setting anything there.
  view.setDstLandmarkSet(0, landmarks, "frontal");
  const Matrix& frontal = view.dstLandmarkSet(0, "frontal");
  for (unsigned i = 0; i < 4; ++i) {
    EXPECT_NEAR(frontal.value(0, i), landmarks.coordinates().value(0, i), 1e-3f) << i;
    EXPECT_NEAR(frontal.value(1, i), landmarks.coordinates().value(1, i), 1e-3f) << i;
  }
  EXPECT_NEAR(frontal.value(2, 0), 30.0f, 1e-3f);
  // The poses turn the same flat triangles, so each landmark turns with them.
  for (auto [name, yaw] : {std::pair{"left20", 20.0}, std::pair{"right35", -35.0}}) {
    const Matrix& turned = view.dstLandmarkSet(0, name);
    // The dome turns about the vertical axis through x = 80, so y stays as it is and x is measured
    // from 80. For the tip, x = 0 and z = 30, a yaw of 20 degrees gives x = 80 + 30 * 0.342 =
    // 90.26 and z = 30 * 0.940 = 28.19.
    const double c = std::cos(yaw * M_PI / 180), s = std::sin(yaw * M_PI / 180);
    for (unsigned i = 0; i < 4; ++i) {
      const double x = frontal.value(0, i) - 80, z = frontal.value(2, i);
      EXPECT_NEAR(turned.value(0, i), 80 + x * c + z * s, 1e-3) << name << " " << i;
      EXPECT_NEAR(turned.value(1, i), frontal.value(1, i), 1e-3) << name << " " << i;
      EXPECT_NEAR(turned.value(2, i), -x * s + z * c, 1e-3) << name << " " << i;
    }
  }
}

TEST(MultiView, ColourAndGreyWarpChannelByChannel) {
  MultiView view;
  initHead(view);
  view.setSrcVertices(domeVertices(9, 11, 80, 60, 40, 50, 30, 0));
  const wtimg::ByteImage src = card(viewWidthC, viewHeightC);
  // Starts as a single grey pixel; the warp has to give it the size and the three channels of the
  // source.
  wtimg::ByteImage colour(1, 1, 0, 0, nullptr, wtimg::unitNone, 0, 0);
  view.warpImage(src, colour, 30, "left20");
  ASSERT_EQ(colour.channels(), 3u);
  ASSERT_EQ(colour.width(), unsigned(viewWidthC));
  // Each channel of the colour warp is the warp of that channel alone; planar input gives the same.
  for (unsigned k = 0; k < 3; ++k) {
    wtimg::ByteImage plane(viewWidthC, viewHeightC, 0, 0, nullptr, wtimg::unitNone, 0, 0), warped(plane);
    // Takes channel k out of the interleaved pixels: byte p * 3 + k belongs to pixel p.
    for (std::size_t p = 0; p < plane.byteCount(); ++p) plane.pixelPtr()[p] = src.pixelPtr()[p * 3 + k];
    view.warpImage(plane, warped, 30, "left20");
    ASSERT_EQ(warped.channels(), 1u);
    // Counting the differences gives one failure per channel where a check per pixel could give
    // 19200.
    std::size_t differ = 0;
    for (std::size_t p = 0; p < plane.byteCount(); ++p) differ += warped.pixelPtr()[p] != colour.pixelPtr()[p * 3 + k];
    EXPECT_EQ(differ, 0u) << "channel " << k;
  }
  wtimg::ByteImage planar(src);
  // The same pixels stored channel after channel. The bytes of the warp must still match the
  // interleaved result, this time in a ColorImage.
  planar.convertDataOrder(wtimg::dataOrderPlanar);
  wtimg::ColorImage asColour(1, 1, nullptr);
  view.warpImage(planar, asColour, 30, "left20");
  EXPECT_EQ(std::vector<std::uint8_t>(asColour.pixelPtr(), asColour.pixelPtr() + asColour.byteCount()),
            std::vector<std::uint8_t>(colour.pixelPtr(), colour.pixelPtr() + colour.byteCount()));
  // Far from the head the fill stays; the frontal pose reproduces the source inside the mesh.
  EXPECT_EQ(colour.pixelPtr()[(5 * viewWidthC + 5) * 3], 30);
  wtimg::ByteImage same(1, 1, 0, 0, nullptr, wtimg::unitNone, 0, 0);
  view.warpImage(src, same, 30, "frontal");
  // The pixel at column 80, row 60 is the centre of the dome. Source and pose vertices coincide in
  // the frontal view, so it maps onto itself, with a tolerance of 1 for the interpolation.
  const std::size_t centre = (std::size_t(60) * viewWidthC + 80) * 3;
  for (unsigned k = 0; k < 3; ++k) EXPECT_NEAR(same.pixelPtr()[centre + k], src.pixelPtr()[centre + k], 1);
  // src is const and writePng takes a changeable image, so a copy is written.
  wtimg::ByteImage card0(src);
  writePng(card0, "card-source.png");
  writePng(colour, "card-left20.png");
  view.warpImage(src, colour, 30, "right35");
  writePng(colour, "card-right35.png");
}

TEST(MultiView, PhotoIntoTurnedPoses) {
  const std::string path = platform::testsupport::sampleData("face/misc/astronaut.png").string();
  SKIP_WITHOUT_SAMPLE_DATA(path);
  std::unique_ptr<wtimg::Image> read(kqioi::IOImageFactory::createFromFile(path));
  ASSERT_NE(read, nullptr) << path;
  // ippResize hands back a new image as a plain pointer, so it goes straight into a unique_ptr.
  std::unique_ptr<wtimg::Image> photo(read->ippResize(320, 240));
  std::map<std::string, HomCoordinates3d> poses;
  for (auto [name, yaw] : {std::pair{"frontal", 0.0f}, std::pair{"yaw20", 20.0f}, std::pair{"yaw40", 40.0f}})
    poses.emplace(name, domeVertices(9, 11, 150, 115, 75, 95, 100, yaw));
  // Views smaller than the photo: the warps keep the photo's size, the holes lie in the view.
  MultiView view;
  view.init(gridTriangles(9, 11), poses, 300, 230, 0.5f, 0.5f, 0, 5, 0);
  // The photo is taken to show the frontal pose, so these vertices say where the mesh lies in it.
  view.setSrcVertices(poses.at("frontal"));
  wtimg::ColorImage turned(1, 1, nullptr), back(1, 1, nullptr);
  view.warpImage(*photo, turned, 0, "yaw20");
  writePng(turned, "photo-yaw20.png");
  // Overwrites the 20 degree result. This order matters: the way back below uses turned as its
  // source and needs the 40 degree view in it.
  view.warpImage(*photo, turned, 0, "yaw40");
  writePng(turned, "photo-yaw40.png");
  EXPECT_EQ(view.pose("yaw40").holes().numberOfSelectedElements(), 0u);  // the frontal view sees what 40 degrees shows
  // Back from the 40 degree view: what it hides is inpainted.
  view.setSrcVertices(poses.at("yaw40"));
  view.warpImage(turned, back, 0, "frontal");
  writePng(back, "photo-yaw40-to-frontal.png");
  EXPECT_EQ(back.width(), 320u);
  // The side turned away at 40 degrees has no source pixels, so the frontal pose must now report
  // holes, where the forward warp had none.
  EXPECT_GT(view.pose("frontal").holes().numberOfSelectedElements(), 100u);
  std::printf("photo 320 x 240, 40 degree source into frontal: %u pixels inpainted\n",
              view.pose("frontal").holes().numberOfSelectedElements());
}

}  // namespace
}  // namespace wtmtx
