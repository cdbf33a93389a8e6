/*
 * Checks how a match graph derives posed positions and calculated features while its model
 * positions and stored features stay available for a reset. The tests build their graphs with
 * graphAt and, where features are recalculated, read a byte stream made by implicitModel first.
 * They set a pose, call the matching update and then read the derived values. Later tests send
 * graphs through streams and the factory, compare refusal messages word for word, and run damaged
 * streams through the same sequence of calls.
 */
#include "EGM/GraphFactory.h"
#include "EGM/MatchGraph2D.h"
#include "GraphTestSupport.h"

#include <gtest/gtest.h>

#include <climits>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <random>

using namespace kqegm;
using graphtest::errorText;
using graphtest::streamOf;

namespace {

using Points = std::vector<Graph::Point>;

// A float graph of the given nodes with 1 frequency and nOrientationsA orientations.
FloatGraph graphAt(const Points& nodesA, KQuint32 nOrientationsA = 2, FeatureType typeA = absC) {
  // Features run 0, 1, 2 and so on across all nodes, so a value equals its own index: with 8
  // orientations, node 1 starts at 8. absPhaseC doubles the count because a phase goes with each
  // magnitude.
  std::vector<float> f(nodesA.size() * nOrientationsA * (typeA == absPhaseC ? 2 : 1));
  for (std::size_t i = 0; i < f.size(); ++i) f[i] = float(i);
  DisplayGraph display(wtimg::Roi(0, 0, 100, 100), {50, 50}, 1, 1, 100, 100, {1, 1}, 0, {1, 1}, {1, 1}, {1, 1});
  return FloatGraph(notTransformedC, KQuint32(nodesA.size()), 1, nOrientationsA, typeA, 1, 0, 1, 2, f.data(), 3,
                    nodesA, {{0, 1}}, display);
}

// An implicit model: per model means v + 10k, coefficients 1 on sin(dz), angles 0.
std::string implicitModel(KQuint32 modelsA, KQuint32 nodesA, KQuint32 valuesA) {
  std::string s;
  graphtest::appendU32(s, modelsA);
  for (KQuint32 k = 0; k < modelsA; ++k) {
    // Means depend on the channel and the model but not on the node: channel 3 of model 1 holds 13
    // for every node.
    for (KQuint32 j = 0; j < nodesA; ++j)
      for (KQuint32 v = 0; v < valuesA; ++v) graphtest::appendU32(s, std::bit_cast<KQuint32>(float(v + 10 * k)));
    // Six coefficients follow for each value of each node. With the first five at 0, a departure
    // from the mean can come from the z term alone.
    for (KQuint32 j = 0; j < nodesA * valuesA; ++j)
      for (int c = 0; c < 6; ++c) graphtest::appendU32(s, std::bit_cast<KQuint32>(c == 5 ? 1.0f : 0.0f));
    for (int a = 0; a < 3; ++a) graphtest::appendU32(s, 0);
  }
  // One word per node closes the stream, once for all models and not once per model.
  for (KQuint32 j = 0; j < nodesA; ++j) graphtest::appendU32(s, 0);
  return s;
}

}  // namespace

TEST(MatchGraphTest, PosesMovePositions) {
  MatchGraph2D m(graphAt({{10, 10}, {19, 19}, {19, 10}}));
  EXPECT_EQ(m.graphType(), graphTypeMatch2D);
  m.updateCurrentPositions();
  EXPECT_EQ(m.currentNodePosVec(), m.modelNodePosVec());
  m.setXScale(2);
  m.setYScale(2);
  m.updateCurrentPositions();
  // Centre (14.5, 14.5): (10, 10) goes to (5.5, 5.5), rounded away from zero.
  EXPECT_EQ(m.currentNodePosVec()[0], Graph::Point(6, 6));
  // 19 lies 4.5 from the centre, so doubling gives 14.5 + 9 = 23.5, which rounds to 24.
  EXPECT_EQ(m.currentNodePosVec()[1], Graph::Point(24, 24));

  MatchGraph2D turn(graphAt({{0, 0}, {10, 10}, {10, 5}}));
  turn.setZAngle(90);
  turn.updateCurrentPositions();
  EXPECT_EQ(turn.currentNodePosVec()[2], Graph::Point(5, 10));  // right of the centre goes below it
  // Restores the current positions by itself; no update call is needed before they are compared.
  turn.resetGraphRotation();
  EXPECT_EQ(turn.currentNodePosVec(), turn.modelNodePosVec());
  turn.setTranslation({2.5, -1});
  turn.updateCurrentPositions();
  EXPECT_EQ(turn.currentNodePosVec()[0], Graph::Point(3, -1));

  // Which nodes serve as facial points depends on the node count: with 46 nodes the mouth is node
  // 45 at (45, 90), while with 45 nodes it is node 0 and the right eye is node 1.
  Points many;
  for (int i = 0; i < 46; ++i) many.emplace_back(i, 2 * i);
  MatchGraph2D big(graphAt(many));
  big.updateDisplayGraph();
  EXPECT_EQ(big.displayGraph().mouth(), Graph::Point(45, 90));
  many.pop_back();
  MatchGraph2D smaller(graphAt(many));
  smaller.updateDisplayGraph();
  EXPECT_EQ(smaller.displayGraph().mouth(), Graph::Point(0, 0));
  EXPECT_EQ(smaller.displayGraph().rightEye(), Graph::Point(1, 2));
  // The width counts both end columns: x runs from 0 to 44, which makes 45.
  EXPECT_EQ(smaller.displayGraph().graphWidth(), 45u);

  // Boxes left of or above the origin keep signed centres.
  MatchGraph2D negative(graphAt({{-20, -10}, {-11, -1}}));
  // The box starts at x = -20 and is 10 wide, so its centre is -20 + 5 = -15. Unsigned arithmetic
  // would turn that into a huge positive number.
  negative.updateDisplayGraph();
  EXPECT_EQ(negative.displayGraph().center(), Graph::Point(-15, -5));
  // Centring moves the model box to the image centre (50, 50).
  negative.centerGraph();
  EXPECT_EQ(negative.getOriginalBoundingBox(), wtimg::Roi(45, 45, 10, 10));
}

TEST(MatchGraphTest, ImplicitModelAndOrientationShift) {
  MatchGraph2D m(graphAt({{0, 0}, {10, 10}}, 8));
  std::istringstream model(implicitModel(1, 2, 8));
  m.readImplicitModel(model);
  m.setShiftOrientationCorrection(true);
  m.setZAngle(50);
  m.updateCalculatedFeature();
  // Step 22.5 degrees: shift by two channels, 5 degrees left for the model.
  const float residual = std::sin(float(50 * M_PI / 180) - float(2 * float(M_PI / 8)));
  // The residual is built from float steps so that the float comparisons below can hold; this line
  // ties it to the plain sine of 5 degrees, about 0.087, within rounding.
  EXPECT_NEAR(residual, std::sin(5 * M_PI / 180), 1e-6);
  ASSERT_EQ(m.calculatedFeatureVec()[0].size(), 16u);
  // Channels wrap round: p = 5 reads channel 7, p = 6 reads channel 8 % 8 = 0 and p = 7 reads
  // channel 1.
  for (int p = 0; p < 8; ++p) {
    EXPECT_FLOAT_EQ(m.calculatedFeatureVec()[0][p], float((p + 2) % 8) + residual) << p;
    EXPECT_FLOAT_EQ(m.calculatedFeatureVec()[0][8 + p], float((p + 2) % 8) + residual) << p;
  }
  m.setWorkingFeatureToCalculatedFeature();
  EXPECT_FLOAT_EQ(m.getFeature(0, 1)[0], 2 + residual);
  // Brings back the stored features: channel 0 of node 1 is entry 8 of the ramp from graphAt.
  m.resetFeature();
  EXPECT_EQ(m.getFeature(0, 1)[0], 8.0f);
  // Resetting the calculated features leaves the positions where they were.
  m.setXScale(2);
  m.updateCurrentPositions();
  Points moved = m.currentNodePosVec();
  m.resetCalculatedFeature();
  EXPECT_EQ(m.currentNodePosVec(), moved);

  // absPhase: each node's calculated magnitudes stay in its own block, phases 0.
  MatchGraph2D phased(graphAt({{0, 0}, {10, 10}}, 2, absPhaseC));
  std::istringstream phasedModel(implicitModel(1, 2, 2));
  phased.readImplicitModel(phasedModel);
  phased.updateCalculatedFeature();
  // With no rotation set, the two magnitudes of each node are the bare model means 0 and 1.
  EXPECT_EQ(phased.calculatedFeatureVec()[0], (std::vector<float>{0, 1, 0, 0, 0, 1, 0, 0}));
  // Two models but one calculated set.
  MatchGraph2D twoModels(graphAt({{0, 0}, {10, 10}}, 8));
  std::istringstream twoModelStream(implicitModel(2, 2, 8));
  twoModels.readImplicitModel(twoModelStream);
  EXPECT_EQ(errorText([&] { twoModels.updateCalculatedFeature(); }),
            "MatchGraph2D::updateCalculatedFeature(): 2 models, 1 calculated feature sets");
  // A graph of three nodes read over a two-node model.
  MatchGraph2D reread(graphAt({{0, 0}, {10, 10}}, 8));
  std::istringstream rereadModel(implicitModel(1, 2, 8));
  reread.readImplicitModel(rereadModel);
  std::istringstream threeNodes(streamOf(MatchGraph2D(graphAt({{0, 0}, {10, 10}, {20, 5}}, 8))));
  // Reading a graph keeps the implicit model that was read before, so the two can disagree in
  // their node count. The update has to compare them before it works node by node.
  reread.read(threeNodes);
  EXPECT_EQ(errorText([&] { reread.updateCalculatedFeature(); }),
            "MatchGraph2D::updateCalculatedFeature(): implicit model of 2 nodes for 3 nodes");
  // Node positions whose centring or pose leaves the int range.
  constexpr int maxC = std::numeric_limits<int>::max(), minC = std::numeric_limits<int>::min();
  MatchGraph2D far(graphAt({{maxC - 1, 0}, {maxC, 5}}, 8));
  // The centre lies half a pixel below the largest int, so scaling by 4 moves the right node to
  // two pixels beyond the centre and out of range.
  far.setXScale(4);
  EXPECT_EQ(errorText([&] { far.updateCurrentPositions(); }), "node position 2147483648.000000 out of range");
  // From the smallest to the largest int there are 2^32 columns, one more than an unsigned 32-bit
  // width can hold.
  MatchGraph2D wide(graphAt({{minC, 0}, {maxC, 5}}, 8));
  EXPECT_EQ(errorText([&] { wide.centerGraph(); }), "node positions span more than a region holds.");
  // A short model stream replaces nothing.
  std::string cut = implicitModel(1, 2, 8);
  // Three bytes are missing, so the last four-byte word is incomplete while all words before it
  // can still be read.
  std::istringstream cutIn(cut.substr(0, cut.size() - 3));
  EXPECT_THROW(m.readImplicitModel(cutIn), kqxcp::IOException);
}

TEST(MatchGraphTest, StreamsCopiesAndRefusals) {
  MatchGraph2D m(graphAt({{0, 0}, {10, 10}}));
  FloatGraph second = graphAt({{1, 1}, {2, 2}});
  m.addFeaturesToGraph(second);
  EXPECT_EQ(m.nGraphs(), 2u);
  EXPECT_EQ(m.floatFeature()[1], 1.0f);
  std::string bytes = streamOf(m);
  std::istringstream in(bytes);
  std::unique_ptr<MinimalGraph> back(GraphFactory::createFromStream(graphTypeMatch2D, in));
  auto& read = dynamic_cast<MatchGraph2D&>(*back);
  EXPECT_EQ(read.nGraphs(), 2u);
  EXPECT_EQ(read.modelNodePosVec(), m.modelNodePosVec());
  // Equal bytes after a round trip also cover the fields that the checks above do not read.
  EXPECT_EQ(streamOf(read), bytes);
  std::unique_ptr<MinimalGraph> copy(GraphFactory::createGraph(read));
  EXPECT_EQ(copy->graphType(), graphTypeMatch2D);
  EXPECT_EQ(streamOf(*copy), bytes);
  // The same bytes are accepted as a 3D match graph too: the type comes from the argument and not
  // from the stream.
  std::istringstream in3(bytes);
  std::unique_ptr<MinimalGraph> three(GraphFactory::createFromStream(graphTypeMatch3D, in3));
  EXPECT_EQ(three->graphType(), graphTypeMatch3D);

  graphtest::TempFolder folder;
  graphtest::writeFile(folder.path / "m.bin", bytes);
  nlohmann::json parsed = graphtest::pythonParse("match", folder.path / "m.bin");
  if (!parsed.is_null()) {
    EXPECT_EQ(parsed["rest"], 0);
    EXPECT_EQ(parsed["sets"].size(), 2u);
    EXPECT_EQ(parsed["sets"][1].get<std::vector<float>>(), second.feature());
  }

  // Only the node counts differ, yet the message lists the orientations and frequencies of both
  // graphs as well.
  EXPECT_EQ(errorText([&] { m.addFeaturesToGraph(graphAt({{0, 0}})); }),
            "MatchGraph2D::addFeaturesToGraph() some differences\n\nFloatGraph:   numberOfNodes  : 1\nMatchGraph:   "
            "numberOfNodes  : 2\n\nFloatGraph: nOrientationsM : 2\nMatchGraph:   nOrientationsM : 2\n\nFloatGraph: "
            "nFrequencies   : 1\nMatchGraph:   nFrequencies   : 1");
  MatchGraph2D lost = m;
  // Replaces the current positions only. The two model positions stay behind, and the update must
  // notice that the lists no longer match.
  lost.setNodePosVec({{1, 1}, {2, 2}, {3, 3}});
  EXPECT_EQ(errorText([&] { lost.updateCurrentPositions(); }),
            "MatchGraph2D::updateCurrentPositions(): 2 model positions for 3 nodes");
  MatchGraph2D one(graphAt({{4, 4}}));
  EXPECT_EQ(errorText([&] { one.updateDisplayGraph(); }),
            "MatchGraph2D::updateDisplayGraph(): at least two nodes needed, 1 held");
  MatchGraph2D none;
  EXPECT_EQ(errorText([&] { none.getOriginalBoundingBox(); }), "node vec is empty.");
  // Nodes 2^31 and more apart: the sides are formed in 64 bits.
  MatchGraph2D far(graphAt({{-2000000000, 0}, {2000000000, 5}}));
  EXPECT_EQ(far.getCurrentBoundingBox(), wtimg::Roi(-2000000000, 0, 4000000001u, 6));
  MatchGraph2D farthest(graphAt({{INT_MIN, 0}, {INT_MAX, 0}}));
  EXPECT_EQ(errorText([&] { farthest.getCurrentBoundingBox(); }), "node positions span more than a region holds.");
  // A huge set count on a short stream throws without allocating it.
  std::string huge = bytes.substr(0, bytes.size() - 2 * 4 * 4 - 4);
  graphtest::appendU32(huge, 0xFFFFFFFFu);
  std::istringstream hugeIn(huge);
  EXPECT_THROW(MatchGraph2D g(hugeIn), kqxcp::IOException);
}

// Mutated match graph streams (2D and 3D, abs and absPhase, one and two sets)
// with mutated implicit models, then the matcher's operations under poses:
// every step throws the framework's exception or works; none crashes.
// CVAFACE_FUZZ_CASES sets the rounds (sanitizer runs use 100000).
TEST(MatchGraphTest, MutatedStreamsAndImplicitModels) {
  // A graph stream with an implicit model that fits it, so that an undamaged pair can pass through
  // the whole sequence.
  struct Seed {
    std::string graph;
    std::string model;
  };
  std::vector<Seed> seeds;
  const Points nodes = {{0, 0}, {10, 10}, {20, 5}};
  MatchGraph2D abs(graphAt(nodes, 8));
  // The second feature set goes with the two models of this seed, since the update refuses unequal
  // counts.
  abs.addFeaturesToGraph(graphAt(nodes, 8));
  seeds.push_back({streamOf(abs), implicitModel(2, 3, 8)});
  seeds.push_back({streamOf(MatchGraph2D(graphAt({{0, 0}, {10, 10}}, 8))), implicitModel(1, 2, 8)});
  seeds.push_back({streamOf(MatchGraph2D(graphAt(nodes, 2, absPhaseC))), implicitModel(1, 3, 2)});
  struct Pose {
    float x, y, z, scale;
  };
  const Pose poses[] = {{0, 0, 0, 1}, {0, 0, 50, 2}, {30, -20, -130, 0.5f}, {180, 90, 400, 1}};
  // The seed is fixed, and the choices below use plain remainders rather than the library's
  // distributions, whose results may differ between standard libraries.
  std::mt19937 rng(58);
  const int rounds = facetest::fuzzCases(2000);
  int modelsRead = 0, completed = 0;
  for (int round = 0; round < rounds; ++round) {
    const Seed& seed = seeds[rng() % seeds.size()];
    std::string graphBytes = seed.graph, modelBytes = seed.model;
    // Mostly one of the two is damaged, so each gets past the other.
    if (rng() % 2 == 0) graphtest::mutate(graphBytes, rng);
    if (rng() % 4 != 0) graphtest::mutate(modelBytes, rng);
    std::istringstream graphIn(graphBytes), modelIn(modelBytes);
    const Pose& pose = poses[rng() % std::size(poses)];
    try {
      std::unique_ptr<MinimalGraph> read(GraphFactory::createFromStream(
          rng() % 2 == 0 ? graphTypeMatch2D : graphTypeMatch3D, graphIn));
      // Both types are used through the 2D class. A failed cast would throw std::bad_cast, which
      // the handlers below are not written for, so it would end the test as a failure.
      auto& m = dynamic_cast<MatchGraph2D&>(*read);
      // A refused model is caught on its own, so the steps below also run on a graph that has no
      // freshly read model.
      try {
        m.readImplicitModel(modelIn);
        ++modelsRead;
      } catch (const kqxcp::Exception&) {
      }
      if (rng() % 8 == 0) {  // another graph read over the model
        // The seeds differ in node and channel counts, so this can leave a model that does not fit
        // the graph.
        std::istringstream again(seeds[rng() % seeds.size()].graph);
        m.read(again);
      }
      m.setShiftOrientationCorrection(rng() % 2 == 0);
      m.setXAngle(pose.x);
      m.setYAngle(pose.y);
      m.setZAngle(pose.z);
      m.setXScale(pose.scale);
      m.setYScale(pose.scale);
      m.updateCalculatedFeature();
      m.updateCurrentPositions();
      m.setWorkingFeatureToCalculatedFeature();
      for (KQuint32 g = 0; g < m.nGraphs(); ++g)
        for (KQuint32 n = 0; n < m.nNodes(); ++n) m.getFeature(g, n);
      // The remaining steps work on a copy, so that copied state is exercised as well.
      MatchGraph2D copy(m);
      copy.resetFeature();
      copy.centerGraph();
      copy.resetCurrentPosition();
      streamOf(copy);
      // Reached only when no step of the round has thrown.
      ++completed;
    } catch (const kqxcp::Exception&) {
    }
  }
  // The damage must leave enough streams whole to reach the models and the pose.
  EXPECT_GT(modelsRead, rounds / 10);
  EXPECT_GT(completed, rounds / 10);
  RecordProperty("implicitModelsRead", modelsRead);
  RecordProperty("roundsComplete", completed);
}
