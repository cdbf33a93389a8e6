// Transform, per-level normalisation and projection commands on real graphs
// and feature images.
#include "CommandFixture.h"

#include "FaceCommands/FeatureTransformCommands.h"
#include "EGM/ByteGraph.h"
#include "EGM/FloatGraph.h"
#include "EGM/MatchGraph2D.h"
#include "Feature/FeatureImage.h"
#include "Feature/Transform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace kqcmd::testing::transforms {
namespace {

using P = wtimg::Point2DT<int>;

template <class G>
void addGraph(CommandFixture& fixtureA, const std::string& idA, G* graphA) {
  fixtureA.data().addGraph(idA, Owned<kqegm::MinimalGraph>(static_cast<kqegm::MinimalGraph*>(graphA)));
}

kqegm::FloatGraph floatGraph(const std::vector<float>& valuesA, unsigned nodesA, unsigned frequenciesA,
                             unsigned orientationsA, kqegm::FeatureType typeA = kqegm::absC) {
  std::vector<P> nodes;
  for (unsigned i = 0; i < nodesA; ++i) nodes.push_back({int(i) + 2, 3});
  return kqegm::FloatGraph(kqegm::notTransformedC, nodesA, frequenciesA, orientationsA, typeA, 2, 9, 8, 7,
                           valuesA.data(), 3, nodes, {}, kqegm::DisplayGraph());
}

const std::vector<float>& featuresOf(CommandFixture& fixtureA, const std::string& idA) {
  return dynamic_cast<const kqegm::FloatGraph&>(*fixtureA.data().getGraphById(idA)).feature();
}

TEST(Normalize, LevelsOfGraphsAndFeatureImages) {
  CommandFixture fixture;
  // Per node two levels of two values: (3, 4) -> (0.6, 0.8); norm 0.0005 and 0.001 -> 0.
  addGraph(fixture, "g", new kqegm::FloatGraph(floatGraph({3, 4, 0.0003f, 0.0004f, 0.0006f, 0.0008f, 1, 0}, 2, 2, 2)));
  // Magnitude and phase: the phases stay.
  addGraph(fixture, "phase", new kqegm::FloatGraph(floatGraph({3, 4, 7, 9}, 1, 1, 2, kqegm::absPhaseC)));
  auto* image = new kqfea::FeatureImage(kqfea::absC, 2, 1, 1, 2);
  image->data()[0] = 0;
  image->data()[1] = 2;
  image->data()[2] = 0.0001f;
  image->data()[3] = 0;
  fixture.data().addFeatureImage("f", image);
  EXPECT_EQ(fixture.command("normalize", {{"graphId", "g"}, {"featureImageId", "f"}})->execute(), 1.0f);
  const std::vector<float>& g = featuresOf(fixture, "g");
  EXPECT_FLOAT_EQ(g[0], 0.6f);
  EXPECT_FLOAT_EQ(g[1], 0.8f);
  EXPECT_EQ(std::vector<float>(g.begin() + 2, g.end()), std::vector<float>({0, 0, 0, 0, 1, 0}));
  EXPECT_EQ(fixture.data().getGraphById("g")->featureNormType(), 2u);
  EXPECT_EQ(std::vector<float>(image->data(), image->data() + 4), std::vector<float>({0, 1, 0, 0}));
  fixture.command("normalize", {{"graphId", "phase"}})->execute();
  EXPECT_EQ(featuresOf(fixture, "phase")[2], 7.0f);
  EXPECT_FLOAT_EQ(featuresOf(fixture, "phase")[1], 0.8f);

  // Match graphs: every feature set.
  auto* match = new kqegm::MatchGraph2D(floatGraph({3, 4}, 1, 1, 2));
  match->addFeaturesToGraph(floatGraph({0, 5}, 1, 1, 2));
  addGraph(fixture, "m", match);
  fixture.command("normalize", {{"graphId", "m"}})->execute();
  EXPECT_FLOAT_EQ(match->getFeature(0, 0)[1], 0.8f);
  EXPECT_FLOAT_EQ(match->getFeature(1, 0)[1], 1.0f);

  // A byte graph is reported, not thrown.
  const float bytes[2] = {0.1f, 0.2f};
  addGraph(fixture, "b", new kqegm::ByteGraph(kqegm::notTransformedC, 1, 1, 2, kqegm::absC, 0, 0, 0, 0, bytes, 0,
                                              {{1, 1}}, {}, kqegm::DisplayGraph()));
  ChannelRecorder errors(kqntc::error);
  EXPECT_EQ(fixture.command("normalize", {{"graphId", "b"}})->execute(), 1.0f);
  EXPECT_EQ(errors.count("cannot handle graphtype, only implemented for \nmatchgraphs and floatGraph"), 1u);
}

// Jets of value 10 x + y + k at a point.
class PointTransform : public kqfea::Transform {
public:
  using kqfea::Transform::transform;
  void transform(const wtimg::Image&, const std::vector<wtimg::Point2DT<int>>& pointsA, float* outA) override {
    for (const auto& p : pointsA)
      for (unsigned k = 0; k < 6; ++k) *outA++ = float(10 * p.x + p.y) + float(k);
  }
  unsigned nFrequencies() const override { return 2; }
  unsigned nOrientations() const override { return 3; }
};

TEST(PerformTransformation, GraphBecomesFloatGraphOfTheNewFeatures) {
  CommandFixture fixture;
  wtimg::ByteImage* image = fixture.image("i", 8, 8);
  image->setId(77);
  fixture.data().addTransform("t", Owned<kqfea::Transform>(static_cast<kqfea::Transform*>(new PointTransform)));
  addGraph(fixture, "g", new kqegm::MatchGraph2D(floatGraph({1, 1, 1, 1}, 2, 1, 2)));
  fixture.command("performTransformation", {{"imageId", "i"}, {"transformId", "t"}, {"graphId", "g"},
                                            {"normalizePerLevel", "True"}})
      ->execute();
  const auto& graph = dynamic_cast<const kqegm::FloatGraph&>(*fixture.data().getGraphById("g"));
  EXPECT_EQ(graph.graphType(), kqegm::graphTypeFloat);
  EXPECT_EQ(graph.nFrequencies(), 2u);
  EXPECT_EQ(graph.nOrientations(), 3u);
  EXPECT_EQ(graph.imageId(), 77u);
  EXPECT_EQ(graph.personId(), 77u);
  EXPECT_EQ(graph.nodePosVec(), std::vector<P>({{2, 3}, {3, 3}}));
  EXPECT_EQ(graph.feature()[6], 33.0f);
  ChannelRecorder errors(kqntc::error);
  EXPECT_EQ(fixture.command("performTransformation", {{"imageId", "i"}, {"transformId", "none"}, {"graphId", "g"}})
                ->execute(),
            1.0f);
  EXPECT_EQ(errors.count("PerformTransformation::execute() : \ntransformId    : none"), 1u);
}

TEST(SubspaceCommands, InitReportsAndMissingObjects) {
  CommandFixture fixture;
  fixture.command("selectPromatAndTransformGraph", {{"promatSelectorId", "s"}});
  EXPECT_EQ(fixture.report(), "SelectPromatAndTransformGraph::init(...)\n\tdataType invalid (valid values: bit, byte, "
                              "float)\tsrcGraphId unspecified\tdestGraphId unspecified");
  fixture.command("selectPromatAndTransformGraph",
                  {{"promatSelectorId", "s"}, {"srcGraphId", "a"}, {"destGraphId", "b"}, {"dataType", "Float"}});
  EXPECT_EQ(fixture.report(), "SelectPromatAndTransformGraph::init(...)\n\tdataType invalid (valid values: bit, byte, float)");
  ::setenv("CVAFACE_TEST_DATATYPE", "byte", 1);
  fixture.command("selectPromatAndTransformGraph", {{"promatSelectorId", "s"}, {"srcGraphId", "a"}, {"destGraphId", "b"},
                                                    {"dataType", "$CVAFACE_TEST_DATATYPE"}});
  ::unsetenv("CVAFACE_TEST_DATATYPE");
  EXPECT_EQ(fixture.report(), "");
  fixture.command("performPromatNormalization", {});
  EXPECT_EQ(fixture.report(), "PerformPromatNormalization::init(...)\n\tprojection matrix normalization object ID "
                              "unspecified\tgraph ID unspecified");

  addGraph(fixture, "g", new kqegm::FloatGraph(floatGraph({3, 4}, 1, 1, 2)));
  ChannelRecorder errors(kqntc::error);
  EXPECT_EQ(fixture.command("performSubspaceTrafo", {{"subspaceTrafoId", "none"}, {"graphId", "g"}})->execute(), 1.0f);
  EXPECT_EQ(errors.count("PerformSubspaceTransformation::execute() : \n\nkqxcp::Exception caught!\n\n"), 1u);
  EXPECT_EQ(featuresOf(fixture, "g"), std::vector<float>({3, 4}));
}

}  // namespace
}  // namespace kqcmd::testing::transforms
