// The matcher on small hand-made feature images: set-up and checks, the
// search moves' ranges, ties and constraints, the disparity moves on a
// plane-wave phase field, and best-N similarities against numpy.
#include "EGM/EGMatch.h"

#include "ChannelCapture.h"
#include "EGM/ByteGraph.h"
#include "EGM/MatchGraph2D.h"
#include "Feature/FeatureImage.h"
#include "Feature/FeatureSimDisparity.h"
#include "GraphTestSupport.h"
#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <fstream>
#include <sstream>

namespace {

using namespace kqegm;
using graphtest::errorText;
using Point = wtimg::Point2DT<int>;

// These are pi / 2 and 1 / sqrt(2). phaseField() derives its waves from them and also records them
// in the image, and the fit test passes them to FeatureSimDisparity. All three must agree, or the
// phases would be read with other wave vectors than they were made with.
constexpr float kMaxC = 1.5707963f;
constexpr float factorC = 0.70710678f;

// An abs feature image of one level and two orientations, every jet (0, 1).
std::unique_ptr<kqfea::FeatureImage> flatImage(unsigned widthA, unsigned heightA, unsigned nOrientationsA = 2) {
  // One level, so a jet is just its orientations. At least two are needed for jet[1]; with three
  // the jet is (0, 1, 0).
  auto image = std::make_unique<kqfea::FeatureImage>(kqfea::absC, widthA, heightA, 1, int(nOrientationsA));
  for (std::uint64_t p = 0; p < image->nPositions(); ++p) {
    float* jet = image->data() + p * image->featureLength();
    std::fill(jet, jet + image->featureLength(), 0.0f);
    jet[1] = 1.0f;
  }
  return image;
}

void setJet(kqfea::FeatureImage& imageA, Point pA, float aA, float bA) {
  // Positions are stored row by row: (5, 6) in a 20 wide image is position 6 * 20 + 5 = 125. The
  // point must lie inside the image, as nothing checks it here.
  float* jet = imageA.data() + (std::uint64_t(pA.y) * imageA.width() + unsigned(pA.x)) * imageA.featureLength();
  jet[0] = aA;
  jet[1] = bA;
}

// A match graph whose members hold the given jets, node after node.
std::unique_ptr<MatchGraph2D> matchGraph(const std::vector<Point>& nodesA,
                                         const std::vector<std::vector<float>>& membersA, KQuint32 nFrequenciesA,
                                         KQuint32 nOrientationsA, FeatureType typeA, const wtimg::Roi& roiA) {
  // A display region with unit factors; only roiA differs between tests.
  DisplayGraph display(roiA, {1, 1}, 1, 1, 1, 1, {1, 1}, 0, {1, 1}, {1, 1}, {1, 1});
  const KQuint32 n = KQuint32(nodesA.size());
  // The constructor gets a bare pointer, so each member must hold nodes * jet length floats. For
  // absPhase with 5 levels and 8 orientations a jet is 80 floats, and 3 nodes need 240. membersA
  // must not be empty, since the graph is created from its first entry.
  FloatGraph first(notTransformedC, n, nFrequenciesA, nOrientationsA, typeA, 0, 0, 0, 0, membersA[0].data(), 0,
                   nodesA, {}, display);
  auto graph = std::make_unique<MatchGraph2D>(first);
  for (std::size_t m = 1; m < membersA.size(); ++m) {
    FloatGraph member(notTransformedC, n, nFrequenciesA, nOrientationsA, typeA, 0, 0, 0, 0, membersA[m].data(), 0,
                      nodesA, {}, display);
    // Later members add jets for the same nodes, which is what the best-N similarities choose
    // from.
    graph->addFeaturesToGraph(member);
  }
  return graph;
}

// Two-orientation graph whose members are all (1, 0) at every node.
std::unique_ptr<MatchGraph2D> unitGraph(const std::vector<Point>& nodesA, const wtimg::Roi& roiA = {0, 0, 100, 120}) {
  // Against flatImage()'s (0, 1) these jets give a dot product of 0, against a position set to (1,
  // 0) they give 1. A two-node graph with one node on such a peak therefore scores 0.5, a value
  // many checks below rely on.
  std::vector<float> jets;
  for (std::size_t i = 0; i < nodesA.size(); ++i) jets.insert(jets.end(), {1.0f, 0.0f});
  return matchGraph(nodesA, {jets}, 1, 2, absC, roiA);
}

TEST(EGMatchSetUp, RefusalsWarningsAndConstraintCoordinates) {
  EGMatch matcher;
  EXPECT_EQ(matcher.maxSubDimension(), 1u);
  matcher.setMaxSubDimension(3);
  // A refused value leaves the earlier 3 in place, as the next line checks.
  EXPECT_EQ(errorText([&] { matcher.setMaxSubDimension(0); }), "EGMatch::setMaxSubDimension(...): this value can't be 0");
  EXPECT_EQ(matcher.maxSubDimension(), 3u);
  // Back to 1, because the graph used below has a single member.
  matcher.setMaxSubDimension(1);

  // The display region starts at (100, 40), away from the origin, so that the conversion of
  // constraint points below has something to subtract.
  auto graph = unitGraph({{10, 20}, {49, 79}}, {100, 40, 200, 100});
  // No feature image yet: refused.
  EXPECT_NE(errorText([&] { matcher.setGraph(graph.get(), nullptr); }).find("no feature image set"), std::string::npos);
  auto image = flatImage(100, 120);
  matcher.setFeatureImage(image.get());
  // Same nodes and jets but the plain graph type, so the type alone causes the refusal.
  FloatGraph plain(*graph);
  EXPECT_EQ(errorText([&] { matcher.setGraph(&plain, nullptr); }),
            "EGMatch::setGraph() : \n GraphType is not equal Matchgraph 2D or 3D");
  EGMatchConstraint wrongNode;
  wrongNode.ffpIndexVecM = {1};
  // The graph has nodes 0 and 1, so index 2 is one too far.
  wrongNode.nodeIndexVecM = {2};
  EXPECT_NE(errorText([&] { matcher.setGraph(graph.get(), &wrongNode); }).find("pairs node 2"), std::string::npos);
  // None of the three refused calls may leave a graph behind in the matcher.
  EXPECT_EQ(matcher.nGraphs(), 0u);

  EGMatchConstraint constraint;
  constraint.facialFeaturePointsM.setPoint(1, {150, 80});
  matcher.setGraph(graph.get(), &constraint);
  ASSERT_EQ(matcher.nGraphs(), 1u);
  // Display coordinates become feature-image positions: ((150 - 100) / 2, (80 - 40) / 2) = (25,
  // 20).
  EXPECT_EQ(matcher.constraint(0).facialFeaturePointsM.point(1), Point(25, 20));
  // Point 5 was not set, and the conversion must not turn it into a valid one.
  EXPECT_FALSE(matcher.constraint(0).facialFeaturePointsM.isValid(5));
  EXPECT_EQ(constraint.facialFeaturePointsM.point(1), Point(150, 80));  // the caller's record is kept
  // setGraph() also writes the feature image's size into the caller's graph.
  EXPECT_EQ(graph->displayGraph().imageWidth(), 100u);
  EXPECT_EQ(graph->displayGraph().imageHeight(), 120u);

  // Other counts are only a warning; the first move refuses the graph.
  auto threeOrientations = flatImage(100, 120, 3);
  matcher.clearGraphs();
  matcher.setFeatureImage(threeOrientations.get());
  {
    // The capture lives in its own block so that it collects the lines of this one setGraph()
    // call.
    fixtures::ChannelCapture capture;
    matcher.setGraph(graph.get(), nullptr);
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0].second, "graph number of orientations are not equal to n.o. featureImage");
  }
  LocalMoveParams local;
  EXPECT_EQ(errorText([&] { matcher.localMove(&local); }),
            "localMove() : nGraphOrientations are not equal with nFeatureImageOrientations\n");
  // -1 gets past the check for 0 and then counts as more than the graph's single member. The
  // orientation mismatch still holds, so the message is searched for this line, not compared
  // whole.
  matcher.setMaxSubDimension(-1);
  EXPECT_NE(errorText([&] { matcher.localMove(&local); }).find("useBestNmember are greater than graph members\n"),
            std::string::npos);

  // Steps of 0, unknown similarities and a missing image: refused before any graph moves.
  matcher.setMaxSubDimension(1);
  matcher.clearGraphs();
  matcher.setFeatureImage(image.get());
  matcher.setGraph(graph.get(), nullptr);
  // The old positions and similarity, to show after four refused moves that not even the first
  // graph was touched.
  const std::vector<Point> before = graph->nodePosVec();
  const double similarityBefore = graph->similarity();
  GlobalMoveParams zeroStep;
  zeroStep.deltaYM = 0;
  EXPECT_NE(errorText([&] { matcher.globalMove(&zeroStep); }).find("deltaY must be positive"), std::string::npos);
  ScaleMoveParams noScaleStep;
  noScaleStep.stepWidthXM = -0.1f;
  // A negative step is refused like a step of 0.
  EXPECT_NE(errorText([&] { matcher.scaleMove(&noScaleStep); }).find("stepWidthX"), std::string::npos);
  RotationMoveParams noAngleStep;
  noAngleStep.deltaAngleZM = 0;
  EXPECT_NE(errorText([&] { matcher.RotationMove(&noAngleStep); }).find("deltaAngleZ"), std::string::npos);
  GlobalMoveParams unknownSim;
  unknownSim.simFcnIdM = 9;
  EXPECT_NE(errorText([&] { matcher.globalMove(&unknownSim); }).find("unknown FeatureSimType"), std::string::npos);
  EXPECT_EQ(graph->nodePosVec(), before);
  EXPECT_EQ(graph->similarity(), similarityBefore);

  // With no graph, bestMatchGraph() throws, while a move returns 0 and logs that it was skipped.
  EGMatch empty;
  EXPECT_NE(errorText([&] { empty.bestMatchGraph(); }).find("no graph set"), std::string::npos);
  {
    fixtures::ChannelCapture capture;
    empty.setFeatureImage(image.get());
    GlobalMoveParams global;
    EXPECT_EQ(empty.globalMove(&global), 0.0);
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0].second, "EGMatch::globalMove() : skipped");
  }
}

TEST(EGMatchSetUp, GraphsWithoutNodesAreRefused) {
  auto image = flatImage(10, 10);
  EGMatch matcher;
  matcher.setFeatureImage(image.get());
  // A default-built match graph has the right type and no nodes, so it passes the type check and
  // fails on the count.
  MatchGraph2D empty;
  EXPECT_NE(errorText([&] { matcher.setGraph(&empty, nullptr); }).find("a graph of 0 nodes"), std::string::npos);
  EXPECT_EQ(matcher.nGraphs(), 0u);
}

// Node similarities of members whose dot products with the image's jet (1, 0)
// are cos(angle): the mean of the N best.
TEST(EGMatchSimilarity, BestMembersAtANode) {
  // The jets are overwritten with (1, 0) everywhere, so a member's dot product is simply its first
  // component.
  auto image = flatImage(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) setJet(*image, {x, y}, 1.0f, 0.0f);
  std::vector<std::vector<float>> members;
  // (c, sqrt(1 - c * c)) has length 1. The members are out of order on purpose: N best must mean
  // the largest, not the first N.
  for (float c : {0.1f, 0.9f, 0.5f, 0.7f, 0.3f}) members.push_back({c, std::sqrt(1 - c * c)});
  auto graph = matchGraph({{3, 3}}, members, 1, 2, absC, {0, 0, 8, 8});
  struct Case {
    int n;
    double similarity;
  };
  // Best 1 is 0.9, best 3 is (0.9 + 0.7 + 0.5) / 3 = 0.7, and all five give 2.5 / 5 = 0.5.
  for (const Case& c : {Case{1, 0.9}, Case{3, 0.7}, Case{5, 0.5}}) {
    EGMatch matcher;
    matcher.setFeatureImage(image.get());
    matcher.setMaxSubDimension(c.n);
    matcher.setGraph(graph.get(), nullptr);
    // Default parameters search no neighbours: the move scores the node where it stands and
    // returns that similarity, which makes it a probe.
    LocalMoveParams local;
    EXPECT_NEAR(matcher.localMove(&local), c.similarity, 1e-6) << "N " << c.n;
    EXPECT_EQ(graph->nodePosVec()[0], Point(3, 3));
  }
}

// Seeded random absPhase jets on a 20 x 16 image and a graph of 5 members:
// node similarities (best 1 and best 3, dot product and absolute phase) and
// the global search's first best shift and mean against numpy.
TEST(EGMatchSimilarity, BestMembersAndGlobalSearchAgainstNumpy) {
  // n = 40 is the number of magnitudes; a jet is 40 magnitudes followed by 40 phases.
  constexpr int width = 20, height = 16, nF = 5, nO = 8, n = nF * nO;
  std::mt19937 random(120);
  // Phases up to 3.1 stay just inside plus or minus pi, so none needs wrapping.
  std::uniform_real_distribution<float> magnitude(0.0f, 1.0f), phase(-3.1f, 3.1f);
  kqfea::FeatureImage image(kqfea::absPhaseC, width, height, nF, nO);
  // i % 80 is the place within a jet: below 40 a magnitude is drawn, from 40 on a phase. The draws
  // come from one generator, so changing their order changes the data of image and members.
  for (std::uint64_t i = 0; i < image.nPositions() * 2 * n; ++i)
    image.data()[i] = (i % (2 * n)) < std::uint64_t(n) ? magnitude(random) : phase(random);
  const std::vector<Point> nodes = {{3, 2}, {7, 4}, {5, 8}};
  std::vector<std::vector<float>> members(5);
  for (auto& m : members)
    for (std::size_t i = 0; i < nodes.size() * 2 * n; ++i) m.push_back(i % (2 * n) < std::size_t(n) ? magnitude(random) : phase(random));
  // Two opposite corners and a position in between, so an indexing error at the image's border
  // would show.
  const std::vector<Point> probes = {{0, 0}, {11, 7}, {19, 15}};

  // The script receives the same numbers the matcher uses; floats are widened to double and lose
  // nothing.
  nlohmann::json input = {{"width", width}, {"height", height}, {"nMagnitudes", n}};
  input["image"] = std::vector<float>(image.data(), image.data() + image.nPositions() * 2 * n);
  input["members"] = members;
  for (const Point& p : nodes) input["nodes"].push_back({p.x, p.y});
  for (const Point& p : probes) input["probes"].push_back({p.x, p.y});
  const auto folder = graphtest::scratchFolder("match_numpy");
  { std::ofstream(folder / "input.json") << input.dump(); }
  const std::string out = facetest::commandOutput("/usr/bin/python3 " + std::string(EGM_TESTS_DIR) +
                                                  "/tools/match_reference.py " + (folder / "input.json").string());
  // Removed before the skip, so that a machine without numpy keeps no leftovers.
  std::filesystem::remove_all(folder);
  if (out.empty()) GTEST_SKIP() << "/usr/bin/python3 with numpy not available: reference not computed";
  const nlohmann::json reference = nlohmann::json::parse(out);

  for (std::size_t k = 0; k < probes.size(); ++k) {
    // Pairs a similarity id with the name of its column in the reference: 0 is the dot product, 4
    // the absolute phase.
    for (auto [similarity, name] : {std::pair{0, "dot"}, std::pair{4, "phase"}}) {
      for (int best : {1, 3}) {
        // One node per graph, so the value returned by the move is that node's similarity and not
        // a mean over nodes.
        auto graph = matchGraph({probes[k]}, members, nF, nO, absPhaseC, {0, 0, width, height});
        EGMatch matcher;
        matcher.setFeatureImage(&image);
        matcher.setMaxSubDimension(best);
        matcher.setGraph(graph.get(), nullptr);
        LocalMoveParams local;
        local.simFcnIdM = similarity;
        // Each name holds two values, first for best 1, then for best 3.
        const double expected = reference["probes"][k][name][best == 1 ? 0 : 1].get<double>();
        // The tolerance is absolute up to 1 and relative above it.
        EXPECT_NEAR(matcher.localMove(&local), expected, 1e-6 * std::max(1.0, std::fabs(expected)))
            << name << " N " << best << " probe " << k;
      }
    }
  }
  auto graph = matchGraph(nodes, members, nF, nO, absPhaseC, {0, 0, width, height});
  EGMatch matcher;
  matcher.setFeatureImage(&image);
  matcher.setMaxSubDimension(3);
  matcher.setGraph(graph.get(), nullptr);
  GlobalMoveParams global;
  matcher.globalMove(&global);
  // The shift is compared exactly, so both sides must visit candidates in the same order and keep
  // the first best.
  EXPECT_EQ(graph->bestTranslation().x, reference["search"]["shift"][0].get<int>());
  EXPECT_EQ(graph->bestTranslation().y, reference["search"]["shift"][1].get<int>());
  EXPECT_NEAR(graph->similarity(), reference["search"]["mean"].get<double>(), 1e-6);
}

// One global search: where the image has peaks, how the search is limited, and the shift and
// similarity it must end with. distance and step are used for x and y alike.
struct ShiftCase {
  const char* name;
  std::vector<Point> peaks;  // positions whose jet is (1, 0)
  bool wholeImage;
  int distance;
  int step;
  Point shift;
  double similarity;
};

// Nodes at (10, 20) and (49, 79): the box is 40 x 60 on a 100 x 120 image.
// Node 0 looks for (1, 0), node 1 for the image's (0, 1): a peak under node 0
// makes a shift's similarity 1, elsewhere it is 0.5.
TEST(EGMatchMoves, GlobalSearchRangesAndTies) {
  // Shift (49, 39) puts node 0 on (59, 59) and node 1 on (98, 118), still inside. Of two peaks in
  // the same row the one met first wins, x 0 before x 59. With distance 3 and step 2 the shifts
  // are -3, -1, 1 and 3: node 0 visits rows 17, 19, 21 and 23 and misses the peaks in row 20, so
  // every shift scores 0.5 and the first, (-3, -3), stays.
  const std::vector<ShiftCase> cases = {
      {"last admitted shift", {{59, 59}, {60, 60}}, true, 0, 1, {49, 39}, 1.0},
      {"first of equal shifts", {{0, 59}, {59, 59}}, true, 0, 1, {-10, 39}, 1.0},
      {"distance 0: the place itself", {{10, 20}}, false, 0, 1, {0, 0}, 1.0},
      {"nearby peak", {{12, 21}}, false, 3, 1, {2, 1}, 1.0},
      {"steps skip the peak", {{11, 20}, {12, 20}}, false, 3, 2, {-3, -3}, 0.5},
  };
  for (const ShiftCase& c : cases) {
    auto image = flatImage(100, 120);
    for (const Point& p : c.peaks) setJet(*image, p, 1.0f, 0.0f);
    // Node 0 holds (1, 0) and node 1 holds (0, 1), so node 1 scores 1 on the flat background.
    auto graph = matchGraph({{10, 20}, {49, 79}}, {{1, 0, 0, 1}}, 1, 2, absC, {0, 0, 100, 120});
    EGMatch matcher;
    matcher.setFeatureImage(image.get());
    matcher.setGraph(graph.get(), nullptr);
    GlobalMoveParams global;
    // With wholeImage set, distance is given as 0 and the search still covers the image; without
    // it the range is plus or minus distance.
    global.wholeImageM = c.wholeImage;
    global.distanceXM = global.distanceYM = c.distance;
    global.deltaXM = global.deltaYM = c.step;
    matcher.globalMove(&global);
    EXPECT_EQ(graph->bestTranslation().x, c.shift.x) << c.name;
    EXPECT_EQ(graph->bestTranslation().y, c.shift.y) << c.name;
    EXPECT_NEAR(graph->similarity(), c.similarity, 1e-9) << c.name;
    // The graph's node positions must follow the translation: start (10, 20) plus the shift.
    EXPECT_EQ(graph->nodePosVec()[0], Point(10 + int(graph->bestTranslation().x), 20 + int(graph->bestTranslation().y)))
        << c.name;
  }
}

TEST(EGMatchMoves, ConstraintsPullTheSearch) {
  struct Case {
    const char* name;
    int pointX;     // feature point x; node 0 sits at x 20
    Point peak;     // jet (1, 0) here
    Point shift;
    double similarity;
  };
  // Node 0 starts at x 20 and may move 2. For a point at 30 the closest it gets is 22, a deviation
  // of 8 against a tolerance of 3. The peak there gives (1 + 0) / 2 = 0.5, and a hundredth of it
  // is 0.005. In the third case shift (1, 1) leaves node 0 sqrt(2) from the point, within 3, so
  // the peak counts in full.
  const std::vector<Case> cases = {
      // No shift comes within 3: the least deviation (8 at dx 2) wins at 1/100 of its similarity.
      {"nothing within the tolerance", 30, {22, 30}, {2, 0}, 0.005},
      {"nothing within, peak elsewhere", 30, {18, 30}, {2, 0}, 0.0},
      // Within the tolerance the similarity decides.
      {"peak within the tolerance", 22, {21, 31}, {1, 1}, 0.5},
  };
  for (const Case& c : cases) {
    auto image = flatImage(60, 60);
    setJet(*image, c.peak, 1.0f, 0.0f);
    auto graph = unitGraph({{20, 30}, {30, 40}}, {0, 0, 60, 60});
    EGMatchConstraint constraint;
    constraint.useFacialFeaturePointsM = true;
    constraint.meanFFPToleranceM = 3;
    // The two index vectors are read in pairs: feature point 1 belongs to node 0.
    constraint.ffpIndexVecM = {1};
    constraint.nodeIndexVecM = {0};
    constraint.facialFeaturePointsM.setPoint(1, {c.pointX, 30});
    EGMatch matcher;
    matcher.setFeatureImage(image.get());
    matcher.setGraph(graph.get(), &constraint);
    GlobalMoveParams global;
    // Limits the search to shifts of -2..2, without which the point at x 30 could be reached.
    global.wholeImageM = false;
    global.distanceXM = global.distanceYM = 2;
    matcher.globalMove(&global);
    EXPECT_EQ(Point(int(graph->bestTranslation().x), int(graph->bestTranslation().y)), c.shift) << c.name;
    EXPECT_NEAR(graph->similarity(), c.similarity, 1e-9) << c.name;
  }
}

TEST(EGMatchMoves, LocalScaleAndRotationMoves) {
  auto image = flatImage(60, 60);
  // The peak is at (2, -1) from node 0 and out of reach for node 1 in all the moves below.
  setJet(*image, {22, 29}, 1.0f, 0.0f);
  auto graph = unitGraph({{20, 30}, {30, 40}}, {0, 0, 60, 60});
  EGMatch matcher;
  matcher.setFeatureImage(image.get());
  matcher.setGraph(graph.get(), nullptr);
  LocalMoveParams still;
  // Range 0: the nodes are scored in place, where neither meets the peak, and stay there.
  EXPECT_EQ(matcher.localMove(&still), 0.0);
  EXPECT_EQ(graph->nodePosVec(), (std::vector<Point>{{20, 30}, {30, 40}}));
  LocalMoveParams local;
  local.distanceXM = local.distanceYM = 2;
  // Node 0 reaches the peak and scores 1, node 1 scores 0: the mean is 0.5.
  EXPECT_NEAR(matcher.localMove(&local), 0.5, 1e-9);
  // Node 1 finds no better place than the first candidate of equals.
  EXPECT_EQ(graph->nodePosVec(), (std::vector<Point>{{22, 29}, {28, 38}}));
  // Local moves change single nodes, so translation as part of the whole graph's pose stays 0.
  EXPECT_EQ(graph->bestTranslation().x, 0.0);  // the pose is not touched

  ScaleMoveParams scale;  // one trial: 1.1, 1.1, 1.0
  matcher.scaleMove(&scale);
  EXPECT_FLOAT_EQ(graph->xScale(), 1.1f);
  EXPECT_FLOAT_EQ(graph->yScale(), 1.1f);
  EXPECT_FLOAT_EQ(graph->zScale(), 1.0f);

  struct Case {
    float desired, tolerance, maxAngle, expected;
  };
  // Trial angles go in steps of 5. The first case has 10 among them, inside 8..12. 12 is no
  // multiple of 5 and its tolerance 1 admits 11..13, and yet the result is 12: the desired angle
  // itself. The last case gives the same answer with a maximum angle of -1.
  for (const Case& c : {Case{10, 2, 20, 10}, Case{12, 1, 20, 12}, Case{7, 1, -1, 7}}) {
    EGMatchConstraint constraint;
    constraint.xAngleSetM = true;
    constraint.xAngleM = c.desired;
    constraint.xAngleToleranceM = c.tolerance;
    // A new graph per case, since the angle found is stored in it.
    auto turned = unitGraph({{20, 30}, {30, 40}}, {0, 0, 60, 60});
    EGMatch rotate;
    rotate.setFeatureImage(image.get());
    rotate.setGraph(turned.get(), &constraint);
    RotationMoveParams rotation;
    rotation.maxAngleXM = c.maxAngle;
    rotation.deltaAngleXM = 5;
    rotate.RotationMove(&rotation);
    EXPECT_FLOAT_EQ(turned->xAngle(), c.expected) << c.desired;
  }
}

// absPhase jets of a plane-wave field: at position p the phase of kernel k is
// k.x p.x - k.y p.y (the disparity similarity's frame, y up), magnitudes 1.
std::unique_ptr<kqfea::FeatureImage> phaseField(unsigned sizeA, float noiseA = 0, unsigned seedA = 1) {
  constexpr int nF = 5, nO = 8;
  auto image = std::make_unique<kqfea::FeatureImage>(kqfea::absPhaseC, sizeA, sizeA, nF, nO);
  // The image has to carry the constants its phases are made with, because the matcher is given
  // nothing but the image.
  image->setKMax(kMaxC);
  image->setFactor(factorC);
  // One wave vector per kernel, in the order the jets use, so k indexes both.
  const auto waves = kqfea::disparityWaveVectors(nO, nF, kMaxC, factorC);
  std::mt19937 random(seedA);
  // A standard deviation must be positive. For noiseA = 0 the 1 merely satisfies that, as no noise
  // is then drawn.
  std::normal_distribution<float> noise(0.0f, noiseA > 0 ? noiseA : 1.0f);
  for (unsigned y = 0; y < sizeA; ++y)
    for (unsigned x = 0; x < sizeA; ++x) {
      float* jet = image->data() + (std::uint64_t(y) * sizeA + x) * image->featureLength();
      for (int k = 0; k < nF * nO; ++k) {
        jet[k] = 1.0f;
        // y enters with a minus sign because image rows grow downwards while the wave vectors have
        // y up.
        const double phase = waves[k].x * x - waves[k].y * y + (noiseA > 0 ? noise(random) : 0.0f);
        // remainder() wraps into -pi..pi. Phases follow the 40 magnitudes in the jet, hence the
        // offset nF * nO.
        jet[nF * nO + k] = float(std::remainder(phase, 2 * M_PI));
      }
    }
  return image;
}

// Joins the jets at the given points into one member, in the points' order. Taking them at the
// true places while the graph's nodes stand elsewhere gives each node a known displacement to
// find.
std::vector<float> jetsAt(const kqfea::FeatureImage& imageA, const std::vector<Point>& pointsA) {
  std::vector<float> jets;
  for (const Point& p : pointsA) {
    const float* jet = imageA.feature(p);
    jets.insert(jets.end(), jet, jet + imageA.featureLength());
  }
  return jets;
}

// Three by three nodes, row by row: grid(24, 8) covers 24, 32 and 40 on each axis.
std::vector<Point> grid(int originA, int stepA) {
  std::vector<Point> nodes;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) nodes.push_back({originA + i * stepA, originA + j * stepA});
  return nodes;
}

TEST(EGMatchDisparity, LocalMovesFollowThePhases) {
  auto image = phaseField(64);
  const std::vector<Point> truth = grid(24, 8);
  std::vector<Point> start;
  // Each node starts at (-3, +2) from its true place, so the move has to find the displacement (3,
  // -2).
  for (const Point& p : truth) start.push_back({p.x - 3, p.y + 2});
  for (KQint32 dispSim : {KQint32(kqfea::disparityC), KQint32(kqfea::iterateDisparityC)}) {
    auto graph = matchGraph(start, {jetsAt(*image, truth)}, 5, 8, absPhaseC, {0, 0, 64, 64});
    EGMatch matcher;
    matcher.setFeatureImage(image.get());
    matcher.setGraph(graph.get(), nullptr);
    DispLocalMoveParams p;
    p.simFcnIdM = 0;
    p.dispSimFcnIdM = dispSim;
    // The two similarities are run with different focus levels, 1 and 4.
    p.focusM = dispSim == kqfea::disparityC ? 1 : 4;
    matcher.disparityLocalMove(&p);
    for (std::size_t i = 0; i < truth.size(); ++i) {
      // Node positions are whole numbers, so one position of rounding is allowed.
      EXPECT_LE(std::abs(graph->nodePosVec()[i].x - truth[i].x), 1) << dispSim << " node " << i;
      EXPECT_LE(std::abs(graph->nodePosVec()[i].y - truth[i].y), 1) << dispSim << " node " << i;
    }
  }
}

TEST(EGMatchDisparity, RefusalsBeforeAnyGraphMoves) {
  auto image = phaseField(32);
  auto graph = matchGraph(grid(8, 4), {jetsAt(*image, grid(8, 4))}, 5, 8, absPhaseC, {0, 0, 32, 32});
  auto absImage = flatImage(32, 32);
  EGMatch matcher;
  matcher.setFeatureImage(image.get());
  matcher.setGraph(graph.get(), nullptr);
  const std::vector<Point> before = graph->nodePosVec();
  // One bad parameter set and a part of the message it must cause.
  struct Case {
    KQint32 sim, dispSim, focus;
    const char* text;
  };
  // An id can be wrong in two ways: 5 is unknown, while 4 is a known similarity that estimates no
  // disparity. Levels count from 0, so with 5 levels a focus of 5 is the first one too high.
  const std::vector<Case> cases = {
      {5, 3, 1, "no similarity function given"},
      {0, 5, 1, "unknown FeatureSimType"},
      {0, 4, 1, "please spezify a disparity Sim function"},
      {0, 2, 5, "focus 5 beyond the 5 frequency levels"},
  };
  for (const Case& c : cases) {
    DispLocalMoveParams p;
    p.simFcnIdM = c.sim;
    p.dispSimFcnIdM = c.dispSim;
    p.focusM = c.focus;
    EXPECT_NE(errorText([&] { matcher.disparityLocalMove(&p); }).find(c.text), std::string::npos) << c.text;
    // The scale move must refuse the same sets with the same words.
    DispScaleMoveParams s;
    s.simFcnIdM = c.sim;
    s.dispSimFcnIdM = c.dispSim;
    s.focusM = c.focus;
    EXPECT_NE(errorText([&] { matcher.disparityScaleMove(&s); }).find(c.text), std::string::npos) << c.text;
    // Checked after both moves, so neither may have shifted a node before refusing.
    EXPECT_EQ(graph->nodePosVec(), before) << c.text;
  }
  // Image and graph are both of type abs. The two complaints must arrive together in one message,
  // not one per attempt.
  EGMatch noPhases;
  noPhases.setFeatureImage(absImage.get());
  auto absGraph = unitGraph(grid(8, 4), {0, 0, 32, 32});
  noPhases.setGraph(absGraph.get(), nullptr);
  DispLocalMoveParams p;
  p.simFcnIdM = 0;
  p.dispSimFcnIdM = 3;
  p.focusM = 1;
  EXPECT_EQ(errorText([&] { noPhases.disparityLocalMove(&p); }),
            "disparityLocalMove() : Graph has no phases\nfeatureImage has no phases\n");
}

TEST(EGMatchDisparity, RefusalsNameTheMoveAndTheLineThatRefuses) {
  auto image = phaseField(32);
  auto graph = matchGraph(grid(8, 4), {jetsAt(*image, grid(8, 4))}, 5, 8, absPhaseC, {0, 0, 32, 32});
  EGMatch matcher;
  matcher.setFeatureImage(image.get());
  matcher.setGraph(graph.get(), nullptr);
  // Has neither image nor graph, so setGraph() and bestMatchGraph() both have cause to refuse.
  EGMatch bare;
  auto lone = unitGraph(grid(8, 4), {0, 0, 32, 32});
  // Runs a local disparity move with a good focus, leaving the two similarity ids as the only
  // possible cause.
  const auto local = [&](KQint32 simA, KQint32 dispSimA) {
    DispLocalMoveParams p;
    p.simFcnIdM = simA;
    p.dispSimFcnIdM = dispSimA;
    p.focusM = 1;
    matcher.disparityLocalMove(&p);
  };
  // Each case names the function and source file expected to refuse, and a piece of text. Several
  // of those texts are code, such as requireDisparityStep(, so rewording these calls in the
  // matcher means changing them here too. An id of 5 is caught in the move itself, while 4 gets as
  // far as disparityLocalMoveGraph.
  const std::vector<platform::testsupport::OriginCase> cases = {
      {"sub dimension", [&] { bare.setMaxSubDimension(0); }, "kqegm::EGMatch::setMaxSubDimension", "EGM/src/EGMatch",
       "EGMatch.cpp", 0, "this value can't be 0"},
      {"no image", [&] { bare.setGraph(lone.get(), nullptr); }, "kqegm::EGMatch::setGraph", "EGM/src/EGMatch",
       "EGMatch.cpp", 0, "requireFeatureImage(\"setGraph()\")"},
      {"step", [&] {
         GlobalMoveParams p;
         p.deltaYM = 0;
         matcher.globalMove(&p);
       },
       "kqegm::EGMatch::globalMove", "EGM/src/EGMatch", "EGMatch.cpp", 0, "\"deltaY\""},
      {"no graph", [&] { bare.bestMatchGraph(); }, "kqegm::EGMatch::bestMatchGraph", "EGM/src/EGMatch",
       "EGMatch.cpp", 0, "no graph set"},
      {"similarity", [&] { local(5, 3); }, "kqegm::EGMatch::disparityLocalMove", "EGM/src/EGMatch",
       "EGMatchDisparity.cpp", 0, "runDisparityMove(\"disparityLocalMove\""},
      {"disparity", [&] { local(0, 4); }, "kqegm::EGMatch::disparityLocalMoveGraph", "EGM/src/EGMatch",
       "EGMatchDisparity.cpp", 0, "requireDisparityStep("},
  };
  // Compared with an empty list, so a failure prints every mismatch at once.
  EXPECT_EQ(platform::testsupport::originMismatches<kqxcp::Exception>(
                cases, std::filesystem::path(STATION_SOURCE_DIR) / "Modules/CvaFace/EGM/src"),
            std::vector<std::string>{});
}

// Members taken where a scale s about the grid's centre and a shift t put the
// nodes: the fitted scale and translation.
TEST(EGMatchDisparity, ScaleMovesFitScaleAndTranslation) {
  struct Case {
    double scale, tx, ty;
    bool connect;
  };
  for (const Case& c : {Case{1.0, 2, -1, true}, Case{1.1, 0, 0, true}, Case{1.1, 1, 2, false}, Case{0.95, -2, 1, true}}) {
    auto image = phaseField(96);
    const std::vector<Point> nodes = grid(28, 20);  // centre (48, 48)
    std::vector<Point> truth;
    // The nodes lie 0 or 20 from the centre, and 20 * 1.1 = 22 and 20 * 0.95 = 19 are whole.
    // Rounding just removes floating-point error here, so the jets fit the scale exactly: for 1.1
    // node 28 goes to 48 - 22 = 26.
    for (const Point& p : nodes)
      truth.push_back({int(std::lround(48 + c.scale * (p.x - 48) + c.tx)), int(std::lround(48 + c.scale * (p.y - 48) + c.ty))});
    auto graph = matchGraph(nodes, {jetsAt(*image, truth)}, 5, 8, absPhaseC, {0, 0, 96, 96});
    EGMatch matcher;
    matcher.setFeatureImage(image.get());
    matcher.setGraph(graph.get(), nullptr);
    DispScaleMoveParams p;
    // Connected means one scale fitted for both axes; otherwise x and y get their own. The true
    // scale is the same for both, so either way must find it.
    p.connectM = c.connect;
    p.simFcnIdM = 0;
    p.dispSimFcnIdM = 3;
    p.focusM = 1;
    matcher.disparityScaleMove(&p);
    EXPECT_NEAR(graph->xScale(), c.scale, 0.01) << c.scale;
    EXPECT_NEAR(graph->yScale(), c.scale, 0.01) << c.scale;
    EXPECT_NEAR(graph->bestTranslation().x, c.tx, 0.1) << c.scale;
    EXPECT_NEAR(graph->bestTranslation().y, c.ty, 0.1) << c.scale;
  }
}

// Noisy phases: the fit to the displacements the disparity similarity
// estimates at the nodes, against numpy.linalg.lstsq.
TEST(EGMatchDisparity, ScaleFitMatchesNumpyLeastSquares) {
  auto image = phaseField(96, 0.3f, 7);
  const std::vector<Point> nodes = grid(28, 20);
  std::vector<Point> truth;
  // Here 20 * 1.08 = 21.6 is not whole and gets rounded, and the phases are noisy. The fit
  // therefore need not give 1.08, which is why it is compared with numpy's fit and not with the
  // scale used.
  for (const Point& p : nodes) truth.push_back({int(std::lround(48 + 1.08 * (p.x - 48) + 1)), int(std::lround(48 + 1.08 * (p.y - 48) - 1))});
  const std::vector<float> members = jetsAt(*image, truth);
  const auto folder = graphtest::scratchFolder("fit_numpy");
  {
    std::ofstream rows(folder / "rows.txt");
    // Nine digits are enough to carry a float through text unchanged.
    rows.precision(9);
    // Takes the 8 orientations before the 5 levels, the other way round from FeatureImage.
    kqfea::FeatureSimDisparity disparity(8, 5, 1, 0, 1, kMaxC, factorC);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      // Member jet first, image jet at the node second: the order sets the sign of the
      // displacement. displacement() then holds this node's result until the next call, so it is
      // written out at once.
      disparity.calculateSim(members.data() + i * image->featureLength(), image->feature(nodes[i]));
      rows << nodes[i].x << " " << nodes[i].y << " " << disparity.displacement().x << " " << disparity.displacement().y
           << "\n";
    }
  }
  const std::string out = facetest::commandOutput("/usr/bin/python3 " + std::string(EGM_TESTS_DIR) +
                                                  "/tools/fit_reference.py " + (folder / "rows.txt").string());
  std::filesystem::remove_all(folder);
  if (out.empty()) GTEST_SKIP() << "/usr/bin/python3 with numpy not available: reference not computed";
  std::istringstream in(out);
  // Seven numbers: scale, x and y shift of the connected fit, then scale and shift for x alone,
  // then for y alone.
  double fit[7];
  for (double& v : fit) in >> v;
  for (bool connect : {true, false}) {
    // Each mode needs a graph in its starting pose, since the move changes it.
    auto graph = matchGraph(nodes, {members}, 5, 8, absPhaseC, {0, 0, 96, 96});
    EGMatch matcher;
    matcher.setFeatureImage(image.get());
    matcher.setGraph(graph.get(), nullptr);
    DispScaleMoveParams p;
    p.connectM = connect;
    p.simFcnIdM = 0;
    p.dispSimFcnIdM = 3;
    p.focusM = 1;
    // The rows sent to numpy hold all nine nodes; a fit that left out some estimates could not be
    // compared with it.
    p.checkM = false;  // every estimate stands
    matcher.disparityScaleMove(&p);
    const double sx = connect ? fit[0] : fit[3], tx = connect ? fit[1] : fit[4];
    const double sy = connect ? fit[0] : fit[5], ty = connect ? fit[2] : fit[6];
    EXPECT_NEAR(graph->xScale(), sx, 1e-5) << connect;
    EXPECT_NEAR(graph->yScale(), sy, 1e-5) << connect;
    EXPECT_NEAR(graph->bestTranslation().x, tx, 1e-5 * std::max(1.0, std::fabs(tx))) << connect;
    EXPECT_NEAR(graph->bestTranslation().y, ty, 1e-5 * std::max(1.0, std::fabs(ty))) << connect;
    std::printf("fit %s: scale %.6f x %.6f (numpy %.6f x %.6f), shift %.5f, %.5f (numpy %.5f, %.5f)\n",
                connect ? "connected" : "separate", graph->xScale(), graph->yScale(), sx, sy,
                graph->bestTranslation().x, graph->bestTranslation().y, tx, ty);
  }
}

// All nodes on one point: the denominator is 0, the scale stays and the
// translation still follows the displacements.
TEST(EGMatchDisparity, ZeroDenominatorKeepsTheScale) {
  auto image = phaseField(64);
  // Two nodes on the same point have no spread about their mean, so no scale can be derived from
  // them.
  const std::vector<Point> nodes(2, Point{30, 30});
  // The jets come from (32, 29), which makes the displacement (2, -1) for both nodes.
  auto graph = matchGraph(nodes, {jetsAt(*image, std::vector<Point>(2, Point{32, 29}))}, 5, 8, absPhaseC,
                          {0, 0, 64, 64});
  EGMatch matcher;
  matcher.setFeatureImage(image.get());
  matcher.setGraph(graph.get(), nullptr);
  for (bool connect : {true, false}) {
    // The graph is used for both modes. Without the reset the second would start at the
    // translation the first had found.
    graph->setTranslation({0, 0});
    DispScaleMoveParams p;
    p.connectM = connect;
    p.simFcnIdM = 0;
    p.dispSimFcnIdM = 3;
    p.focusM = 1;
    matcher.disparityScaleMove(&p);
    EXPECT_EQ(graph->xScale(), 1.0f);
    EXPECT_EQ(graph->yScale(), 1.0f);
    EXPECT_NEAR(graph->bestTranslation().x, 2, 1e-3);
    EXPECT_NEAR(graph->bestTranslation().y, -1, 1e-3);
  }
}

TEST(EGMatchResult, BestGraphAndGraphAtMatchedPosition) {
  auto image = flatImage(20, 20);
  // A jet unlike the members' (1, 0), so that the features read back below can be told from the
  // graph's own.
  setJet(*image, {5, 6}, 0.25f, 0.5f);
  auto first = unitGraph({{5, 6}, {9, 9}}, {0, 0, 20, 20});
  auto second = unitGraph({{5, 6}, {9, 9}}, {0, 0, 20, 20});
  EGMatch matcher;
  matcher.setFeatureImage(image.get());
  matcher.setGraph(first.get(), nullptr);
  matcher.setGraph(second.get(), nullptr);
  LocalMoveParams local;
  matcher.localMove(&local);  // both graphs alike: equal similarities
  // On a tie the graph set first wins.
  EXPECT_EQ(matcher.bestMatchGraph(), first.get());
  // Makes the two graphs differ, so the next result is no longer a plain tie of identical poses.
  second->setTranslation({1, 0});
  GlobalMoveParams global;
  global.wholeImageM = false;
  matcher.globalMove(&global);
  EXPECT_EQ(matcher.bestMatchGraph(), first.get());

  std::unique_ptr<Graph> floatGraph = matcher.getGraphAtMatchedPosition(graphTypeFloat);
  // The cast to a reference throws if the type is wrong, which ends the test before f is used.
  auto& f = dynamic_cast<FloatGraph&>(*floatGraph);
  EXPECT_EQ(f.nNodes(), 2u);
  EXPECT_EQ(f.nodePosVec(), first->nodePosVec());
  // The jets are the image's at the node positions, (0.25, 0.5) at (5, 6) and (0, 1) at (9, 9),
  // not the members' (1, 0).
  EXPECT_EQ(f.feature(), (std::vector<float>{0.25f, 0.5f, 0.0f, 1.0f}));
  std::unique_ptr<Graph> byteGraph = matcher.getGraphAtMatchedPosition(graphTypeByte);
  EXPECT_NE(dynamic_cast<ByteGraph*>(byteGraph.get()), nullptr);
  // Started after the two good conversions, so the one line counted below belongs to the fallback.
  fixtures::ChannelCapture capture;
  std::unique_ptr<Graph> fallback = matcher.getGraphAtMatchedPosition(graphTypeMatch2D);
  // A type that cannot be built gives a float graph and a warning, not an exception or null.
  EXPECT_NE(dynamic_cast<FloatGraph*>(fallback.get()), nullptr);
  ASSERT_EQ(capture.lines.size(), 1u);
  EXPECT_EQ(capture.lines[0].second, "EGMatch::getGraphAtMatchedPosition()\nunknown GraphType\n");
}

}  // namespace
