#include "EGM/ByteMinimalGraph.h"
#include "EGM/GraphSimXorSum.h"
#include "EGM/Recognizer.h"
#include "EGM/SubspaceTransform.h"
#include "SubspaceTestSupport.h"
#include "core/IniFile.h"

#include <numeric>
#include <sstream>

using namespace kqegm;
using graphtest::errorText;
using nlohmann::json;

namespace {

// Scores a gallery graph by its image id; maps x to 2x.
class ScriptedSim : public GraphSim {
public:
  explicit ScriptedSim(std::vector<float> scoresA) : scoresM(std::move(scoresA)) {}
  SimFcnId type() const override { return dotProductC; }
  double calculateSim(const MinimalGraph&, const MinimalGraph& galleryA) const override {
    return scoresM.at(galleryA.imageId());
  }
  double mapScore(double xA) const override { return 2 * xA; }

private:
  std::vector<float> scoresM;
};

struct Marker : GalleryCompanion {};

MinimalGraph* graph(KQuint64 personA, KQuint64 imageA, KQuint32 nodesA = 2, KQuint32 orientA = 3) {
  std::vector<float> values(nodesA * 2 * orientA, 0.5f);
  return subspacetest::floatGraph(nodesA, 2, orientA, values, absC, personA, imageA).release();
}

std::unique_ptr<kqutl::IniFile> ini(const std::string& textA) {
  auto file = std::make_unique<kqutl::IniFile>();
  std::istringstream in(textA);
  file->read(in);
  return file;
}

std::vector<std::pair<KQuint64, KQuint64>> idsOf(const std::vector<Recognizer::BestMatch>& matchesA) {
  std::vector<std::pair<KQuint64, KQuint64>> ids;
  for (const auto& m : matchesA) ids.emplace_back(m.personId, m.imageId);
  return ids;
}

}  // namespace

TEST(RecognizerTest, GalleryIndexes) {
  Recognizer r;
  r.addToGallery(graph(7, 100));
  r.addToGallery(graph(9, 101));
  r.addToGallery(graph(7, 102));
  using Index = std::map<KQuint64, std::vector<KQuint32>>;
  EXPECT_EQ(r.personIndex(), (Index{{7, {0, 2}}, {9, {1}}}));
  EXPECT_TRUE(r.removeFromGallery(101));
  EXPECT_EQ(r.personIndex(), (Index{{7, {0, 1}}}));
  EXPECT_EQ(r.imageIndex(), (std::map<KQuint64, KQuint32>{{100, 0}, {102, 1}}));
  EXPECT_FALSE(r.removeFromGallery(101));
  EXPECT_EQ(r.removePersonFromGallery(7), 2u);
  EXPECT_EQ(r.gallerySize(), 0u);
  EXPECT_TRUE(r.personIndex().empty());
  EXPECT_TRUE(r.imageIndex().empty());
  EXPECT_EQ(r.removePersonFromGallery(7), 0u);

  // Refused adds change nothing and leave the graph with the caller.
  r.addToGallery(graph(1, 42));
  std::unique_ptr<MinimalGraph> same(graph(2, 42));
  EXPECT_EQ(errorText([&] { r.addToGallery(same.get()); }),
            "Recognizer::addToGallery(..): graph with the same image id exist in the gallery! id :42");
  EXPECT_EQ(errorText([&] { r.addOrReplaceGallery(same.get()); }),
            "Recognizer::addOrReplaceGallery(..): Update of graph in the gallery failed!");
  std::unique_ptr<MinimalGraph> wider(graph(3, 43, 4));
  EXPECT_EQ(errorText([&] { r.addToGallery(wider.get()); }), "number of nodes in probe graph differs from gallery!");
  EXPECT_EQ(errorText([&] { r.addToGallery(nullptr); }), "argument must not be a NULL pointer!");
  EXPECT_EQ(r.gallerySize(), 1u);
  // Replacing keeps the place.
  MinimalGraph* replacement = graph(1, 42);
  r.addOrReplaceGallery(replacement, new Marker);
  EXPECT_EQ(r.galleryGraph(0), replacement);
  EXPECT_EQ(errorText([&] { r.init(*ini("")); }), "Recognizer::init(): gallery must be empty!");
  r.clearGallery();
  EXPECT_FALSE(r.containsImage(42));
}

TEST(RecognizerTest, Configuration) {
  graphtest::TempFolder folder;
  std::mt19937 rng(1);
  std::vector<float> m = subspacetest::randomValues(2 * 6 * 6, rng);
  SubspaceTransform source;
  source.setProjMat(m.data(), 2, 3, 2, 9, 0, 0, 0);
  const std::string pm = (folder.path / "p.pm").string();
  source.writeProjMat(pm);
  const std::string base = "[SubspaceTrafo]\nuse_subspace_projection=TRUE\nnumber_of_nodes=2\n"
                           "number_of_frequencies=2\nnumber_of_orientations=3\nprojection_matrices= " + pm + " \n"
                           "[RankingParameter]\nnumberOfBestMatches=5\n";
  const std::string sim = "[SimilarityFunction]\nuse_score_mapping=1\n";
  {
    Recognizer r;
    r.init(*ini(base + sim));
    EXPECT_EQ(r.graphSim().type(), GraphSim::dotProductC);
    EXPECT_TRUE(r.useScoreMapping());
    EXPECT_EQ(r.numberOfBestMatches(), 5);
    EXPECT_EQ(r.subspaceTransform()->numNodes(), 2u);
    // Gallery graphs through the projection.
    MinimalGraph* g = graph(1, 1);
    r.addToGalleryWithSubspaceTrafo(g);
    EXPECT_TRUE(g->transformed());
    std::unique_ptr<MinimalGraph> again(graph(2, 1));
    EXPECT_EQ(errorText([&] { r.addToGalleryWithSubspaceTrafo(again.get()); }),
              "Recognizer::addToGalleryWithSubspaceTrafo(..): graph already exists at the gallery!");
    EXPECT_FALSE(again->transformed());
  }
  {
    Recognizer r;
    r.init(*ini(base + "[SimilarityFunction]\nsimFcn= XorSum \nuse_score_mapping=0\n[MappingParameter]\n"
                       "use_score_mapping=FALSE\n"));
    EXPECT_EQ(r.graphSim().type(), GraphSim::xorSumC);
    EXPECT_FALSE(r.useScoreMapping());
  }
  struct Case {
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"[SubspaceTrafo]\nnumber_of_nodes=2\n", "Recognizer::init(): use subspace projection not spezified!"},
      {"[SubspaceTrafo]\nuse_subspace_projection=0\nnumber_of_nodes=2\nnumber_of_frequencies=2\n",
       "Recognizer::init(): number of orientations not spezified!"},
      {"[SubspaceTrafo]\nuse_subspace_projection=0\nnumber_of_nodes=2\nnumber_of_frequencies=2\n"
       "number_of_orientations=3\n",
       "EGM::init(): 'projection_matrices' (filename) not spezified!"},
      {"[SubspaceTrafo]\nuse_subspace_projection=1\nnumber_of_nodes=2\nnumber_of_frequencies=2\n"
       "number_of_orientations=4\nprojection_matrices=" + pm + "\n",
       "EGM::init(): nOrientations from file are not equal to the given nOrientations"},
      {"[SubspaceTrafo]\nuse_subspace_projection=1\nnumber_of_nodes=3\nnumber_of_frequencies=2\n"
       "number_of_orientations=3\nprojection_matrices=" + pm + "\n",
       "EGM::init(): nNodes from file are not equal to the given nNodes"},
      {"[SubspaceTrafo]\nuse_subspace_projection=0\nnumber_of_nodes=2\nnumber_of_frequencies=2\n"
       "number_of_orientations=3\nprojection_matrices=x\n",
       "Recognizer::init(): number of best matches not spezified!"},
  };
  for (const Case& c : cases) {
    Recognizer r;
    EXPECT_EQ(errorText([&] { r.init(*ini(c.text)); }), c.message);
  }
  Recognizer r;
  EXPECT_EQ(errorText([&] { r.setGraphSim(static_cast<GraphSim::SimFcnId>(3)); }),
            "Recognizer::setGraphSim:: no valid graphSimFcn");
  r.setGraphSim(GraphSim::absDiffSumC);
  EXPECT_EQ(r.graphSim().type(), GraphSim::absDiffSumC);
}

TEST(RecognizerTest, RankingAndSelection) {
  graphtest::TempFolder folder;
  // 10 graphs: image i of person i % 4, with scores that tie in pairs.
  const std::vector<float> scores = {0.5f, 0.9f, 0.1f, 0.9f, 0.7f, 0.3f, 0.7f, 0.2f, 0.6f, 0.4f};
  auto make = [&](bool mappingA) {
    auto r = std::make_unique<Recognizer>(mappingA, nullptr, new ScriptedSim(scores));
    for (KQuint64 i = 0; i < scores.size(); ++i) r->addToGallery(graph(i % 4, i), i == 8 ? new Marker : nullptr);
    return r;
  };
  std::unique_ptr<MinimalGraph> probe(graph(0, 99));
  auto r = make(false);
  EXPECT_EQ(idsOf(r->identify(*probe, false)).size(), 10u);
  r->setNumberOfBestMatches(3);
  // 0.9 for persons 1 (image 1) and 3 (image 3): person 3 first.
  EXPECT_EQ(idsOf(r->identify(*probe, false)),
            (std::vector<std::pair<KQuint64, KQuint64>>{{3, 3}, {1, 1}, {2, 6}}));
  EXPECT_EQ(idsOf(r->identifyPersons(*probe, {0, 2})),
            (std::vector<std::pair<KQuint64, KQuint64>>{{2, 6}, {0, 4}, {0, 8}}));
  EXPECT_EQ(idsOf(r->identify(*probe, true)), (std::vector<std::pair<KQuint64, KQuint64>>{{3, 3}, {1, 1}, {2, 6}}));
  EXPECT_TRUE(r->identifyTemplates(*probe, {50, 51}).empty());
  EXPECT_EQ(idsOf(r->identifyTemplates(*probe, {5, 5})), (std::vector<std::pair<KQuint64, KQuint64>>{{1, 5}, {1, 5}}));
  r->setNumberOfBestMatches(0);
  EXPECT_EQ(r->identify(*probe, false).size(), 10u);
  // Mapping: the same order, mapped values.
  auto mapped = make(true);
  mapped->setNumberOfBestMatches(3);
  const auto& m = mapped->identify(*probe, false);
  EXPECT_EQ(m[0].similarity, 1.8f);
  EXPECT_EQ(idsOf(m), (std::vector<std::pair<KQuint64, KQuint64>>{{3, 3}, {1, 1}, {2, 6}}));
  // List verification.
  std::vector<std::unique_ptr<MinimalGraph>> owned;
  std::vector<MinimalGraph*> list;
  for (KQuint64 i = 0; i < 5; ++i) {
    owned.emplace_back(graph(i, i));
    list.push_back(owned.back().get());
  }
  r->setNumberOfBestMatches(2);
  EXPECT_EQ(r->verify(*probe, list).size(), 2u);
  owned.emplace_back(graph(7, 7, 2, 4));
  list.insert(list.begin() + 2, owned.back().get());
  EXPECT_EQ(errorText([&] { r->verify(*probe, list); }),
            "Recognizer::verify( graph, vector<graph> ): graph parameters differ!");
  std::unique_ptr<MinimalGraph> wrong(graph(0, 1, 3));
  EXPECT_EQ(errorText([&] { r->identify(*wrong, false); }), "number of nodes in probe graph differs from gallery!");
  EXPECT_EQ(errorText([&] { r->identifyTemplates(*wrong, {}); }),
            "Recognizer::identifyTemplates( .. ): number of nodes in probe graph differs from gallery!");
  EXPECT_EQ(errorText([&] { r->verify(*probe, *wrong); }), "Recognizer::verify( graph, graph ): graph parameters differ!");
  Recognizer empty;
  EXPECT_TRUE(empty.identify(*wrong, false).empty());  // no check on an empty gallery
}

TEST(RecognizerTest, BoundedSelectionEqualsFullRankingAndPythonSort) {
  graphtest::TempFolder folder;
  std::mt19937 rng(17);
  const std::size_t n = 10000;
  auto gallery = [&](const std::vector<float>& scoresA) {
    auto r = std::make_unique<Recognizer>(false, nullptr, new ScriptedSim(scoresA));
    for (KQuint64 i = 0; i < n; ++i) r->addToGallery(graph(i, i));
    return r;
  };
  std::vector<KQuint64> all(n), persons(n);
  std::iota(all.begin(), all.end(), 0);
  persons = all;
  std::unique_ptr<MinimalGraph> probe(graph(0, 99999));
  // Distinct scores: the bounded selection, in any candidate order, equals
  // the full ranking.
  std::vector<float> distinct = subspacetest::randomValues(n, rng);
  auto r = gallery(distinct);
  for (int k : {1, 7, 100, 2500}) {
    r->setNumberOfBestMatches(k);
    const auto full = idsOf(r->identify(*probe, false));
    EXPECT_EQ(idsOf(r->identifyTemplates(*probe, all)), full) << k;
    std::vector<KQuint64> shuffled = all;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    EXPECT_EQ(idsOf(r->identifyTemplates(*probe, shuffled)), full) << k;
  }
  // Scores on a coarse grid: the full ranking breaks ties by the higher
  // person id, as a Python sort does; the bounded selection keeps the
  // earlier of candidates tied at the last place.
  std::vector<float> grid(n);
  for (float& s : grid) s = float(rng() % 2000) / 2000.0f;
  auto tied = gallery(grid);
  json cases = json::array();
  std::vector<std::vector<std::pair<KQuint64, KQuint64>>> full;
  for (int k : {1, 7, 100, 2500}) {
    tied->setNumberOfBestMatches(k);
    full.push_back(idsOf(tied->identify(*probe, false)));
    cases.push_back({{"op", "rank"}, {"similarities", grid}, {"persons", persons}, {"k", k}});
  }
  tied->setNumberOfBestMatches(1);
  const float top = *std::max_element(grid.begin(), grid.end());
  const auto first = std::find(grid.begin(), grid.end(), top) - grid.begin();
  EXPECT_EQ(tied->identifyTemplates(*probe, all).at(0).imageId, KQuint64(first));
  json out = subspacetest::reference(cases, folder.path);
  if (out.is_null()) GTEST_SKIP() << "/usr/bin/python3 not available: reference not run";
  for (std::size_t c = 0; c < full.size(); ++c) {
    std::vector<KQuint64> expected = out[c].get<std::vector<KQuint64>>();
    ASSERT_EQ(expected.size(), full[c].size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(full[c][i].second, expected[i]) << c << " " << i;
  }
}

TEST(RecognizerTest, ByteGraphIdentification) {
  graphtest::TempFolder folder;
  std::mt19937 rng(23);
  const KQuint32 nodes = 3;
  auto byteGraph = [&](KQuint64 idA) {
    std::vector<char> bytes(nodes * 32);
    for (char& b : bytes) b = static_cast<char>(rng());
    return std::make_unique<ByteMinimalGraph>(transformedC, nodes, 4, 8, absC, 1, 0, idA, idA, bytes.data());
  };
  Recognizer r(false, nullptr, nullptr);
  json gallery = json::array();
  for (KQuint64 i = 0; i < 6; ++i) {
    auto g = byteGraph(i);
    std::vector<int> values;
    for (std::size_t k = 0; k < nodes * 32; ++k) values.push_back(static_cast<unsigned char>(g->feature()[k]));
    gallery.push_back(values);
    r.addToGallery(g.release());
  }
  auto probe = byteGraph(99);
  std::vector<int> probeValues;
  for (std::size_t k = 0; k < nodes * 32; ++k) probeValues.push_back(static_cast<unsigned char>(probe->feature()[k]));
  const auto matches = r.identifyByteGraph(*probe, false);
  ASSERT_EQ(matches.size(), 6u);
  const double n = nodes * 32.0;
  json out = subspacetest::reference(
      json::array({{{"op", "byte_sums"}, {"probe", probeValues}, {"gallery", gallery},
                    {"offset", 1240.0 * 1240.0 * 2 * n}, {"divisor", 1240.0 * 1240.0 * 2 * nodes}}}),
      folder.path);
  if (out.is_null()) GTEST_SKIP() << "/usr/bin/python3 with numpy not available: reference not run";
  for (const auto& m : matches) EXPECT_EQ(m.similarity, static_cast<float>(out[0][m.imageId].get<double>()));
  // Checks come in their order: the layout before the probe's type.
  Recognizer five;
  std::unique_ptr<MinimalGraph> floatProbe(graph(0, 0));
  std::vector<float> values(2 * 5 * 8, 0.1f);
  five.addToGallery(subspacetest::floatGraph(2, 5, 8, values).release());
  EXPECT_EQ(errorText([&] { five.identifyByteGraph(*floatProbe, false); }),
            "Recognizer::identifyByteGraph:function implemented for 4 frequencies and 8 orientations!");
  EXPECT_EQ(errorText([&] { r.identifyByteGraph(*floatProbe, false); }), "data type byte required for probe!");
  r.setGraphSim(GraphSim::xorSumC);
  EXPECT_EQ(errorText([&] { r.identifyByteGraph(*probe, false); }),
            "currently only similarty function dot product is supported!");
}
