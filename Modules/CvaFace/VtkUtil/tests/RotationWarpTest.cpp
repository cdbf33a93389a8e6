// The rotation warp on a private X display with the synthetic head of
// warp_fixtures.py and the astronaut photo as probe: configuration and its
// refusals, graph node counts, node geometry against numpy, and pixel
// statistics of the warped images (PNGs written beside the renders).
#include "RenderFixtures.h"
#include "VtkTestSupport.h"
#include "WarpFixtures.h"

#include "CvaImage/ByteImage.h"
#include "CvaImage/IOImage.h"
#include "VtkUtil/Renderer.h"
#include "VtkUtil/RotationWarpTrafo.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include "platform/testsupport.h"

namespace {

using namespace vtktest;
using Pixels = std::vector<wtimg::Point2DT<double>>;

// Gives each test its own probe photo and landmark pixels, since gtest builds a new fixture object
// per test. Tests therefore share no trafo or image state, only the files in the fixture folder
// and the output folder.
class RotationWarpTest : public testing::Test {
protected:
  // Photo, landmark pixels, script masks and the row-major pixel indices all rest on this side
  // length. The calls to the warp script pass it again as the text 512, so the two must change
  // together.
  static constexpr unsigned sideC = 512;

  void SetUp() override {
    VTKTEST_REQUIRE_DISPLAY();
    std::string why;
    // An empty path means the head could not be provided, with the reason in why. A missing head
    // or photo skips the test, whereas a photo that does not load or has another width fails it.
    folderM = warpFixtures(why);
    if (folderM.empty()) GTEST_SKIP() << why;
    const std::filesystem::path photo = platform::testsupport::sampleData("face/misc/astronaut.png");
    SKIP_WITHOUT_SAMPLE_DATA(photo);
    probeM.reset(kqioi::IOImageFactory::createFromFile(photo.string()));
    ASSERT_NE(probeM, nullptr) << photo;
    ASSERT_EQ(probeM->width(), sideC);
    landmarksM = landmarkPixels(folderM / "landmarks.vtk", sideC);
  }

  // The enciphered variant swaps only the model and landmark files; the neighbour table is the
  // same file either way. Modes 0 to 2 can warp, while mode 3 expects its model and texture from
  // outside.
  kqvut::RotationWarpParameters parameters(int modeA, bool encipheredA = false) const {
    kqvut::RotationWarpParameters p;
    p.depthModelFile = (folderM / (encipheredA ? "model.vtk.enc" : "model.vtk")).string();
    p.landmarkFile = (folderM / (encipheredA ? "landmarks.vtk.enc" : "landmarks.vtk")).string();
    p.neighborFile = (folderM / "neighbors.bin").string();
    p.modelAdaptionMode = kqvut::ModelAdaptionMode(modeA);
    p.useLandmarkDepthOfModel = true;
    return p;
  }

  std::unique_ptr<wtimg::ByteImage> blank() const {
    return std::make_unique<wtimg::ByteImage>(1, 1, 0, 0, nullptr, wtimg::unitNone, 0, 0);
  }

  // The probe is the same photo in every call, so results differ only through the trafo's
  // configuration, the graph and the pose. The returned nodes are whole pixels.
  std::vector<wtimg::Point2DT<int>> warp(kqvut::RotationWarpTrafo& trafoA, const kqegm::MatchGraph2D& graphA,
                                         const kqvut::RotationWarpPose& poseA, wtimg::Image& outputA) {
    std::vector<wtimg::Point2DT<int>> nodes;
    trafoA.createWarpedImage(*probeM, outputA, graphA, nodes, &poseA);
    return nodes;
  }

  std::filesystem::path folderM;
  std::unique_ptr<wtimg::Image> probeM;
  Pixels landmarksM;
};

// The core exception's message without the location that follows it.
std::string messageOf(const std::string& textA) { return textA.substr(0, textA.rfind("\nin kqvut::")); }

// Goes through the expected points: at() throws when there are fewer nodes than that, and surplus
// nodes are not looked at. A node 3 px off in x and 4 px off in y counts as 5.
double worstDistance(const std::vector<wtimg::Point2DT<int>>& nodesA, const Pixels& expectedA) {
  double worst = 0;
  for (std::size_t i = 0; i < expectedA.size(); ++i)
    worst = std::max(worst, std::hypot(nodesA.at(i).x - expectedA[i].x, nodesA.at(i).y - expectedA[i].y));
  return worst;
}

TEST_F(RotationWarpTest, ConfigurationAndRefusals) {
  // This one object passes through every state in turn: not configured, a failed update, a
  // successful one, and a repeated one. The order of the steps below is therefore part of the
  // test.
  kqvut::RotationWarpTrafo trafo;
  auto output = blank();
  kqvut::RotationWarpPose pose;
  EXPECT_EQ(messageOf(errorText([&] { warp(trafo, graphAt(landmarksM), pose, *output); })),
            "RotationWarpTrafo::createWarpedImage: update has not configured the warp");
  // One landmark more than the file holds.
  kqvut::RotationWarpParameters tooMany = parameters(0);
  tooMany.numberOfLandmarks = 62;
  // The expected text is exactly 63 characters long, so the cut drops whatever follows it, such as
  // the location.
  EXPECT_EQ(errorText([&] { trafo.update(tooMany); }).substr(0, 63),
            "RotationWarpTrafo::importVtkDepthModel:\nToo few model landmarks");
  EXPECT_FALSE(trafo.isInitialized());
  // The next update starts again; exactly 61 is enough; enciphered files.
  trafo.update(parameters(0, true));
  ASSERT_TRUE(trafo.isInitialized());
  EXPECT_EQ(trafo.numberOfModelPoints(), 1914u);
  // A second update with other files changes nothing.
  const platform::testsupport::TempDir scratch;
  const std::string missing = scratch.path("missing");
  kqvut::RotationWarpParameters other = parameters(0);
  // This path does not exist and would make an update that reads it throw. That the update returns
  // quietly and the warp still yields 61 nodes shows that the files were not opened again.
  other.depthModelFile = missing;
  trafo.update(other);
  EXPECT_EQ(warp(trafo, graphAt(landmarksM), pose, *output).size(), 61u);

  struct Case {
    const char* what;
    kqvut::RotationWarpParameters p;
    std::string expected;
  };
  kqvut::RotationWarpParameters noNeighbors = parameters(0), noDetection = parameters(0), extern3 = parameters(3),
                                noModel = parameters(1), huge = parameters(0);
  // Both cases name the same absent neighbour file and differ only in detectOcclusion, so the pair
  // shows that the table is read for occlusion detection alone.
  noNeighbors.neighborFile = noDetection.neighborFile = (folderM / "none.bin").string();
  noDetection.detectOcclusion = false;
  extern3.depthModelFile = extern3.landmarkFile = extern3.neighborFile = missing;
  noModel.depthModelFile = missing;
  // Point indices of the neighbour table are 16-bit: 65537 points are too many.
  huge.depthModelFile = (outputFolder() / "huge-model.vtk").string();
  {
    std::ofstream out(huge.depthModelFile);
    // 65536 points still fit, at indices 0 to 65535, so this is the smallest count to be refused.
    // The coordinates are all equal because only the number of points matters here.
    out << "# vtk DataFile Version 3.0\nhuge\nASCII\nDATASET POLYDATA\nPOINTS 65537 float\n";
    for (int i = 0; i < 65537; ++i) out << "0 0 0\n";
  }
  const Case cases[] = {
      {"neighbour file missing", noNeighbors, "neighborhood data file not found"},
      {"no occlusion detection opens no neighbour file", noDetection, ""},
      {"mode 3 reads nothing", extern3, ""},
      {"model missing", noModel, "cannot open file : " + missing},
      {"too many model points", huge, "depth model " + huge.depthModelFile + " has 65537 points, more than 65536"},
  };
  for (const Case& c : cases) {
    kqvut::RotationWarpTrafo t;
    const std::string text = errorText([&] { t.update(c.p); });
    // An empty expectation stands for success: the whole text must then be the helper's "(nothing
    // thrown)". Otherwise only the beginning is compared, as the location follows the message.
    // isInitialized() must agree with the outcome in both directions.
    EXPECT_EQ(text.substr(0, c.expected.empty() ? std::string::npos : c.expected.size()),
              c.expected.empty() ? "(nothing thrown)" : c.expected)
        << c.what;
    EXPECT_EQ(t.isInitialized(), c.expected.empty()) << c.what;
    // Tied to the position of the mode 3 entry in the table, so reordering the cases means
    // changing this index. Such an object counts as initialised without having read a file, yet it
    // refuses createWarpedImage.
    if (&c == &cases[2]) {
      EXPECT_EQ(messageOf(errorText([&] { warp(t, graphAt(landmarksM), pose, *output); })),
                "can't use this function, if modelAdaptionModeM == externModelWithExternTextureMapC is set at "
                "initialisation\n");
    }
  }
}

TEST_F(RotationWarpTest, GraphNodeCounts) {
  kqvut::RotationWarpTrafo trafo;
  kqvut::RotationWarpParameters p = parameters(0);
  p.detectOcclusion = false;
  trafo.update(p);
  auto output = blank();
  const kqvut::RotationWarpPose pose;
  EXPECT_EQ(warp(trafo, graphAt(landmarksM), pose, *output).size(), 61u);
  EXPECT_EQ(output->width(), sideC);
  // The head has 61 landmarks. A graph of 60 nodes is refused while the probe landmarks are set,
  // one of 62 only when the output node positions are computed, hence the two different messages.
  Pixels fewer(landmarksM.begin(), landmarksM.end() - 1), more = landmarksM;
  more.push_back({10, 10});
  EXPECT_EQ(messageOf(errorText([&] { warp(trafo, graphAt(fewer), pose, *output); })),
            "RotationWarpTrafo::setProbeLandmarks:\nToo few probe landmarks");
  EXPECT_EQ(messageOf(errorText([&] { warp(trafo, graphAt(more), pose, *output); })),
            "RotationWarpTrafo::updateWarpedNodePositions:\nToo few probe landmarks for generating output node "
            "positions");
  // The fit reads the mouth (node 45) whatever the landmark count.
  kqvut::RotationWarpTrafo few;
  // The 45 nodes passed below would cover 40 landmarks, but their indices end at 44 and the mouth
  // node 45 is missing. The graph is refused although it has more nodes than there are landmarks.
  p.numberOfLandmarks = 40;
  few.update(p);
  EXPECT_EQ(messageOf(errorText([&] { warp(few, graphAt(Pixels(landmarksM.begin(), landmarksM.begin() + 45)), pose, *output); })),
            "RotationWarpTrafo::setProbeLandmarks:\nToo few probe landmarks");
  // Usable after the throws.
  EXPECT_EQ(warp(trafo, graphAt(landmarksM), pose, *output).size(), 61u);
}

TEST_F(RotationWarpTest, NodeGeometryAgainstNumpy) {
  std::string output;
  int status = 0;
  // The script works out the landmark pixels at yaw 25 on its own, which gives reference positions
  // that do not come from the class under test.
  ASSERT_TRUE(runWarpScript({"pose", folderM.string(), "25", "512", "512"}, output, status));
  ASSERT_EQ(status, 0) << output;
  Pixels turned;
  std::istringstream in(output);
  // Reading stops at the first text that is not a number, so the count of 61 below also catches
  // output that is cut short or mixed with messages.
  for (double x, y; in >> x >> y;) turned.push_back({x, y});
  ASSERT_EQ(turned.size(), 61u);
  Pixels moved;
  // Scales by 1.2 about the image centre and shifts by (14, -9). A landmark at (300, 200) moves to
  // 1.2 * 44 + 270 = 322.8 and 1.2 * -56 + 247 = 179.8.
  for (const auto& p : landmarksM) moved.push_back({1.2 * (p.x - 256) + 256 + 14, 1.2 * (p.y - 256) + 256 - 9});
  const kqegm::MatchGraph2D movedGraph = graphAt(moved);
  Pixels movedRounded;
  // The expected positions are read back from the graph, because the warp sees those and not the
  // fractional values. Rounding on the way in thus does not count as an error of the warp.
  for (const auto& n : movedGraph.nodePosVec()) movedRounded.push_back({double(n.x), double(n.y)});

  for (int mode = 0; mode < 3; ++mode) {
    kqvut::RotationWarpTrafo trafo;
    kqvut::RotationWarpParameters p = parameters(mode);
    p.detectOcclusion = false;
    trafo.update(p);
    auto image = blank();
    kqvut::RotationWarpPose pose;
    // Only node positions are judged in this test, so the renders go without texture.
    pose.textureOn = false;
    // The pose is changed step by step and not reset. At angle 0 the nodes must stay on the
    // landmarks, at yaw 25 they must match the script, and with keepOriginalPose they must lie on
    // the moved graph although yaw 25 is still set.
    const double still = worstDistance(warp(trafo, graphAt(landmarksM), pose, *image), landmarksM);
    pose.yAngle = 25;
    const double yaw = worstDistance(warp(trafo, graphAt(landmarksM), pose, *image), turned);
    pose.keepOriginalPose = true;
    const std::vector<wtimg::Point2DT<int>> keptNodes = warp(trafo, movedGraph, pose, *image);
    // Used for the printed line only. A node one pixel off on both axes is already 1.41 px away,
    // so the limit is checked per axis below.
    const double kept = worstDistance(keptNodes, movedRounded);
    EXPECT_LE(still, 1.0) << "mode " << mode;
    EXPECT_LE(yaw, 1.5) << "mode " << mode;
    // Both sides are whole pixels: within 1 px on each axis.
    for (std::size_t i = 0; i < movedRounded.size(); ++i) {
      EXPECT_LE(std::fabs(keptNodes[i].x - movedRounded[i].x), 1.0) << "mode " << mode << " node " << i;
      EXPECT_LE(std::fabs(keptNodes[i].y - movedRounded[i].y), 1.0) << "mode " << mode << " node " << i;
    }
    std::cout << "  mode " << mode << ": worst px angles 0 " << still << ", yaw 25 " << yaw << ", kept pose "
              << kept << "\n";
  }
}

// Pixels of a one-channel PGM written by the script.
std::vector<std::uint8_t> readMask(const std::filesystem::path& pathA, unsigned sideA) {
  // The factory hands over a raw pointer, which the unique_ptr takes into ownership. The image
  // must cover at least sideA x sideA pixels, since the loops read that many.
  std::unique_ptr<wtimg::Image> image(kqioi::IOImageFactory::createFromFile(pathA.string()));
  std::vector<std::uint8_t> mask(std::size_t(sideA) * sideA);
  for (unsigned y = 0; y < sideA; ++y)
    for (unsigned x = 0; x < sideA; ++x) mask[std::size_t(y) * sideA + x] = *image->data(x, y, 0);
  return mask;
}

// Mean squared difference of each pixel to its right and lower neighbour,
// over the pixels selected.
double roughness(const wtimg::Image& imageA, const std::vector<bool>& selectA) {
  double sum = 0;
  std::size_t count = 0;
  // Both loops stop one short of the edge because each pixel is compared with its right and its
  // lower neighbour. The selection is still indexed with the full image width.
  for (unsigned y = 0; y + 1 < imageA.height(); ++y)
    for (unsigned x = 0; x + 1 < imageA.width(); ++x) {
      if (!selectA[std::size_t(y) * imageA.width() + x]) continue;
      for (unsigned c = 0; c < imageA.channelsPerPixel(); ++c) {
        const double v = *imageA.data(x, y, c);
        // Both squared differences go into one term: a value of 10 with 13 to its right and 6
        // below adds 9 + 16 = 25. The count rises per channel, so the result is a mean per channel
        // value and not per pixel.
        sum += std::pow(v - *imageA.data(x + 1, y, c), 2) + std::pow(v - *imageA.data(x, y + 1, c), 2);
        ++count;
      }
    }
  // An empty selection gives 0, so two images compared over no pixels have equal roughness and
  // cannot pass as smoothed.
  return count ? sum / double(count) : 0;
}

TEST_F(RotationWarpTest, PixelStatistics) {
  const std::filesystem::path inner = outputFolder() / "warp-inner.pgm", hull40 = outputFolder() / "warp-hull40.pgm";
  std::string output;
  int status = 0;
  // The masks come from the script at yaw 0 and yaw 40, the same angles as the renders they are
  // laid over. They must be written before the statistics and readMask use them.
  ASSERT_TRUE(runWarpScript({"hull", folderM.string(), "0", "512", "512", "0.7", inner.string()}, output, status));
  ASSERT_EQ(status, 0) << output;
  ASSERT_TRUE(runWarpScript({"hull", folderM.string(), "40", "512", "512", "0.95", hull40.string()}, output, status));
  ASSERT_EQ(status, 0) << output;
  const kqegm::MatchGraph2D graph = graphAt(landmarksM);
  kqvut::RotationWarpParameters smoothed = parameters(0), plain = parameters(0);
  smoothed.backgroundMode = plain.backgroundMode = kqvut::noSeparateBgrC;
  // The two configurations differ only in these step counts. Any pixel that differs between the
  // two warps is therefore due to smoothing.
  plain.numberOfBackgroundSmoothStep = plain.numberOfOcclusionSmoothStep = 0;
  kqvut::RotationWarpTrafo smoothTrafo, plainTrafo;
  smoothTrafo.update(smoothed);
  plainTrafo.update(plain);
  kqvut::RotationWarpPose pose;

  // Yaw 0: the probe inside the face, up to one gain.
  auto still = blank();
  warp(smoothTrafo, graph, pose, *still);
  writeRender(*probeM, "warp-probe");
  writeRender(*still, "warp-yaw0");
  // The grey depth image of that render: the cap's top nearest, the background far.
  wtimg::ByteImage depth(1, 1, 0, 0, nullptr, wtimg::unitNone, 0, 0);
  // Belongs to the latest warp of this object, so it has to be fetched before smoothTrafo is used
  // for yaw 40.
  smoothTrafo.createDepthImage(depth);
  writeRender(depth, "warp-yaw0-depth");
  ASSERT_EQ(depth.width(), sideC);
  // Nearer surfaces are darker: the image centre must be below the point 136 rows above it, and
  // the corner, where there is no surface, has the largest value 255.
  EXPECT_LT(*depth.data(256, 256, 0), *depth.data(256, 120, 0));
  EXPECT_EQ(*depth.data(5, 5, 0), 255);
  // The script reads the two pictures from disk, so both writeRender calls have to come first.
  ASSERT_TRUE(runWarpScript({"stats", (outputFolder() / "warp-probe.ppm").string(),
                             (outputFolder() / "warp-yaw0.ppm").string(), inner.string()},
                            output, status));
  EXPECT_EQ(status, 0) << output;
  std::cout << "  yaw 0 inside the face: " << output;

  // Yaw 40 with and without smoothing.
  pose.yAngle = 40;
  auto turned = blank(), turnedPlain = blank();
  warp(smoothTrafo, graph, pose, *turned);
  // Like the depth image, the largest distance and the visibility list describe the object's last
  // warp, here the one at yaw 40.
  const float largest = smoothTrafo.maxOcclusionDistance();
  std::size_t occluded = 0;
  for (auto v : smoothTrafo.pointVisibility()) occluded += v == kqvut::RotationWarpTrafo::occludedC;
  warp(plainTrafo, graph, pose, *turnedPlain);
  writeRender(*turned, "warp-yaw40");
  writeRender(*turnedPlain, "warp-yaw40-unsmoothed");
  std::cout << "  yaw 40: " << occluded << " occluded points, largest occlusion distance " << largest << " px\n";

  const std::vector<std::uint8_t> hull = readMask(hull40, sideC);
  std::size_t inside = 0, white = 0, changedInside = 0, changed = 0;
  std::vector<bool> changedPixels(hull.size(), false);
  for (unsigned y = 0; y < sideC; ++y)
    for (unsigned x = 0; x < sideC; ++x) {
      bool isWhite = true, differs = false;
      for (unsigned c = 0; c < 3; ++c) {
        // White is judged on the unsmoothed picture, before smoothing can alter background pixels.
        // A pixel counts as changed as soon as one channel differs.
        isWhite = isWhite && *turnedPlain->data(x, y, c) == 255;
        differs = differs || *turnedPlain->data(x, y, c) != *turned->data(x, y, c);
      }
      const bool inHull = hull[std::size_t(y) * sideC + x] != 0;
      inside += inHull;
      white += inHull && isWhite;
      changed += differs;
      changedInside += differs && inHull;
      changedPixels[std::size_t(y) * sideC + x] = differs;
    }
  // Printed but not asserted, because a saturated white texture pixel looks the same as the
  // background colour.
  const double whiteShare = double(white) / double(inside);
  std::cout << "  yaw 40: white pixels (background colour, or saturated texture) inside the face "
            << 100 * whiteShare << " % of " << inside << "; smoothing changed " << changed << " pixels, "
            << changedInside << " inside the face\n";
  // A frontal probe shows every model point: nothing is occluded, and the
  // smoothing leaves the face alone.
  EXPECT_EQ(occluded, 0u);
  EXPECT_EQ(changedInside, 0u);
  // Smoothing works only where the masks are set, and there it smooths.
  const double before = roughness(*turnedPlain, changedPixels), after = roughness(*turned, changedPixels);
  std::cout << "  roughness of the changed pixels: " << before << " before, " << after << " after\n";
  EXPECT_GT(changed, 0u);
  EXPECT_LT(after, before);
}

// Monotone-chain convex hull of the points; inside test on it.
std::vector<wtimg::Point2DT<int>> hullOf(std::vector<wtimg::Point2DT<int>> pointsA) {
  // The chains rely on this order by x and then y; with unsorted points the popping below would
  // drop corners of the hull.
  std::sort(pointsA.begin(), pointsA.end(), [](auto aA, auto bA) { return aA.x < bA.x || (aA.x == bA.x && aA.y < bA.y); });
  // Positive when the path o, a, b turns in the direction the hull keeps: for (0,0), (2,0), (2,3)
  // it is 2 * 3 - 0 * 2 = 6. The first factor of each product is widened to 64 bits before
  // multiplying.
  auto cross = [](auto oA, auto aA, auto bA) {
    return std::int64_t(aA.x - oA.x) * (bA.y - oA.y) - std::int64_t(aA.y - oA.y) * (bA.x - oA.x);
  };
  std::vector<wtimg::Point2DT<int>> hull(2 * pointsA.size());
  std::size_t k = 0;
  // Builds the first chain from left to right. Popping at zero as well removes points lying on a
  // straight edge, so only true corners remain.
  for (std::size_t i = 0; i < pointsA.size(); ++i) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], pointsA[i]) <= 0) --k;
    hull[k++] = pointsA[i];
  }
  // Builds the way back, starting at the last point but one. The bound t keeps the loop from
  // popping the end of the first chain. For the square (0,0), (0,2), (2,0), (2,2) the first chain
  // ends with k = 3, hence t = 4.
  for (std::size_t i = pointsA.size() - 1, t = k + 1; i-- > 0;) {
    while (k >= t && cross(hull[k - 2], hull[k - 1], pointsA[i]) <= 0) --k;
    hull[k++] = pointsA[i];
  }
  // The way back ends on the starting point, which would then be listed twice. In the square k
  // reaches 5 and four corners are kept.
  hull.resize(k - 1);
  return hull;
}

// Needs the corners in the order hullOf returns them, as the reverse order would flip every sign.
// One negative product puts the point outside; points on an edge count as inside. For the edge
// (0,0) to (2,0) the point (1,-1) gives -2 and is outside.
bool insideHull(const std::vector<wtimg::Point2DT<int>>& hullA, int xA, int yA) {
  for (std::size_t i = 0; i < hullA.size(); ++i) {
    const auto& a = hullA[i];
    const auto& b = hullA[(i + 1) % hullA.size()];
    // The modulo above joins the last corner to the first, so the closing edge is tested too.
    if (std::int64_t(b.x - a.x) * (yA - a.y) - std::int64_t(b.y - a.y) * (xA - a.x) < 0) return false;
  }
  return true;
}

TEST_F(RotationWarpTest, TurnedProbeOccludedRegionsAreFilled) {
  // The probe's graph turned 30 degrees: the depth pass hides part of the
  // head, whose points take their nearest visible neighbour's texture.
  kqvut::RotationWarpParameters p = parameters(0), noSmoothing = parameters(0);
  for (auto* q : {&p, &noSmoothing}) {
    q->backgroundMode = kqvut::noSeparateBgrC;
    // Clearing channels 0 and 2 leaves a pure green background, which the count below looks for as
    // 0, 255, 0. Unlike white, it is not confused with saturated highlights of the photo.
    q->backgroundColor[0] = q->backgroundColor[2] = 0;
  }
  noSmoothing.numberOfBackgroundSmoothStep = noSmoothing.numberOfOcclusionSmoothStep = 0;
  kqegm::MatchGraph2D graph = graphAt(landmarksM);
  // Only the graph's angle says that the probe is turned; the photo is the same frontal one. This
  // is what makes the depth pass hide points here, whereas PixelStatistics expects none.
  graph.setYAngle(30);
  kqvut::RotationWarpPose pose;
  pose.yAngle = 40;
  kqvut::RotationWarpTrafo trafo, plainTrafo;
  trafo.update(p);
  plainTrafo.update(noSmoothing);
  auto smoothed = blank(), plain = blank();
  const auto nodes = warp(trafo, graph, pose, *smoothed);
  warp(plainTrafo, graph, pose, *plain);
  writeRender(*smoothed, "warp-turned-probe-yaw40");
  writeRender(*plain, "warp-turned-probe-yaw40-unsmoothed");
  std::size_t occluded = 0;
  for (auto v : trafo.pointVisibility()) occluded += v == kqvut::RotationWarpTrafo::occludedC;
  // The hull is taken from the warped nodes, so it follows the head as turned in the output and
  // not as it lies in the probe.
  const auto hull = hullOf(nodes);
  std::size_t inside = 0, green = 0, changed = 0;
  std::vector<bool> changedPixels(std::size_t(sideC) * sideC, false);
  for (unsigned y = 0; y < sideC; ++y)
    for (unsigned x = 0; x < sideC; ++x) {
      bool differs = false;
      for (unsigned c = 0; c < 3; ++c) differs = differs || *plain->data(x, y, c) != *smoothed->data(x, y, c);
      changedPixels[std::size_t(y) * sideC + x] = differs;
      changed += differs;
      // Changed pixels are counted before this line over the whole image, while inside and green
      // refer to the hull alone.
      if (!insideHull(hull, int(x), int(y))) continue;
      ++inside;
      green += *smoothed->data(x, y, 0) == 0 && *smoothed->data(x, y, 1) == 255 && *smoothed->data(x, y, 2) == 0;
    }
  const double before = roughness(*plain, changedPixels), after = roughness(*smoothed, changedPixels);
  std::cout << "  turned probe, yaw 40: " << occluded << " of " << trafo.numberOfModelPoints()
            << " points occluded, largest occlusion distance " << trafo.maxOcclusionDistance() << " px; "
            << green << " background pixels of " << inside << " inside the landmark hull; smoothing changed "
            << changed << " pixels, roughness " << before << " -> " << after << "\n";
  EXPECT_GT(occluded, 0u);
  // Keeps the share below meaningful: a tiny or collapsed hull could otherwise pass with hardly
  // any pixels. With 10001 pixels inside, at most 100 may show the background.
  EXPECT_GT(inside, 10000u);
  EXPECT_LT(double(green) / double(inside), 0.01);
  EXPECT_LT(after, before);
}

TEST_F(RotationWarpTest, TextureWithoutOcclusionDetectionSmoothsTheBackground) {
  kqvut::RotationWarpParameters p = parameters(2), steps0 = parameters(2);
  p.detectOcclusion = steps0.detectOcclusion = false;
  // The only difference between the two configurations. With occlusion detection off in both, a
  // changed pixel can come only from the background steps.
  steps0.numberOfBackgroundSmoothStep = 0;
  kqvut::RotationWarpTrafo trafo, plainTrafo;
  trafo.update(p);
  plainTrafo.update(steps0);
  kqvut::RotationWarpPose pose;
  pose.yAngle = -30;
  auto smoothed = blank(), plain = blank();
  warp(trafo, graphAt(landmarksM), pose, *smoothed);
  warp(plainTrafo, graphAt(landmarksM), pose, *plain);
  writeRender(*smoothed, "warp-affine-no-occlusion");
  std::size_t changed = 0;
  // Compares channel 1 only, so the count is of pixels and not of channel values. The limit of
  // 1000 is about 0.4 % of the 262144 pixels.
  for (unsigned y = 0; y < sideC; ++y)
    for (unsigned x = 0; x < sideC; ++x) changed += *smoothed->data(x, y, 1) != *plain->data(x, y, 1);
  EXPECT_GT(changed, 1000u);
}

// A warp and then a renderer on one thread: each log line is a record of its
// own, so the renderer's record holds its text alone.
TEST(RotationWarpLog, WarpLinesDoNotRunIntoTheNextRecord) {
  VTKTEST_REQUIRE_DISPLAY();
  ChannelRecorder log(kqntc::log);
  {
    kqvut::RotationWarpParameters outside;
    // In this mode update needs no files; the depth model is handed in through setDepthModel
    // instead.
    outside.modelAdaptionMode = kqvut::externModelWithExternTextureMapC;
    kqvut::RotationWarpTrafo trafo;
    trafo.update(outside);
    const auto model = flatModel(30, 20);
    trafo.setDepthModel(model.get());
  }
  auto tex = texture(30, 20);
  const auto model = flatModel(30, 20);
  const wtmtx::Matrix identity = identity4();
  wtimg::ByteImage result(1, 1, 0, 0, nullptr, wtimg::unitNone, 0, 0);
  // An interval of 1 makes the very first render trigger a re-creation, which supplies the
  // renderer's record after the two of the warp.
  kqvut::Renderer renderer(1, {});
  renderer.createRenderImage(*tex, model.get(), &identity, result);
  // Asserted, not merely expected, because the lines below index three entries.
  ASSERT_EQ(log.texts.size(), 3u) << testing::PrintToString(log.texts);
  EXPECT_EQ(log.texts[0], "Init Interpolation Mode Actor: Phong\n");
  // Only the beginning is compared, since the rest of the line depends on the reference count.
  EXPECT_EQ(log.texts[1].rfind("depthModelPointsPtrM->GetReferenceCount()", 0), 0u) << log.texts[1];
  // An exact match: any text left over from the warp's lines would stand in front of it and break
  // the equality.
  EXPECT_EQ(log.texts[2], "Reallocate kqvut::RendererImpl");
}

}  // namespace
