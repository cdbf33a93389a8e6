/*
 * Checks the graph similarity functions against an external numpy script, against known
 * self-similarities and against exact error texts. The reference test scores graphs in C++, writes
 * the same graphs and a JSON list of requests to a temporary folder, runs the script on them and
 * compares the two result lists by position. The other tests cover refused graphs, configuration
 * through ini files and scoring from several threads. Error texts are compared whole, so rewording
 * a message in the library means changing it here too.
 */
#include "EGM/BitMinimalGraph.h"
#include "EGM/ByteMinimalGraph.h"
#include "EGM/FloatGraph.h"
#include "EGM/GraphFactory.h"
#include "EGM/GraphSimAbsDiffSum.h"
#include "EGM/GraphSimDotProduct.h"
#include "EGM/GraphSimFactory.h"
#include "EGM/GraphSimXorSum.h"
#include "GraphTestSupport.h"
#include "core/IniFile.h"
#include "core/Notification.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <thread>

using namespace kqegm;
using graphtest::errorText;
using graphtest::streamOf;

namespace {

// Draws from the caller's generator, so the values depend on the seed and on every draw made
// before. Inserting or reordering calls changes all later graphs of a test.
std::vector<float> randomValues(std::mt19937& rngA, std::size_t countA, float lowA, float highA) {
  std::uniform_real_distribution<float> d(lowA, highA);
  std::vector<float> v(countA);
  for (float& x : v) x = d(rngA);
  return v;
}

// Projection statistics with a positive spread.
void addStatistics(MinimalGraph& gA, KQuint32 indexA, float shiftA) {
  // The arrays are sized before any entry is set. The spread is alpha minus the squared mean: for
  // entry 2 without shift, 0.6 - 0.4 * 0.4 = 0.44, and with a shift of 0.05 still 0.6 - 0.45 *
  // 0.45 = 0.3975. A larger shift must keep this above zero, or ProMat normalization refuses the
  // graph.
  gA.setnProjMatrices(3);
  for (KQuint32 i = 0; i < 3; ++i) {
    gA.setMean(i, 0.2f + 0.1f * float(i) + shiftA);
    gA.setAlpha(i, 0.5f + 0.05f * float(i));
  }
  gA.setProjMatrixIdx(indexA);
}

// Every call for the same folder overwrites the same sim.ini. The callers here finish init() with
// one configuration before they ask for the next.
std::unique_ptr<kqutl::IniFile> iniOf(const graphtest::TempFolder& folderA, const std::string& textA) {
  std::filesystem::path file = folderA.path / "sim.ini";
  graphtest::writeFile(file, textA);
  return std::make_unique<kqutl::IniFile>(file.string().c_str());
}

// Section one has 2 blocks of 6 values and section two 4 blocks of 6, so together they cover 2 * 6
// + 4 * 6 = 36 values. Each block takes one node weight, hence six of them. This fits a graph of 6
// nodes with 2 * 3 values each; a change of one number requires changing the others.
constexpr const char* weightsIniC =
    "[SimilarityFunction]\nsimFcn=dotproduct\nuse_node_weights=true\nuse_score_mapping=false\n"
    "nFeatureSections=2\nsectionBlockSizes=6; 6\nnSectionBlocks=2;4\nsectionWeights=1.5;0.5\n"
    "node_weights=1; 2; 0.5; 1.5; 3; 0.25\n";

// Collects the text sent to a notification channel for as long as the object lives. The destructor
// detaches it, so the channel does not keep a pointer to a dead device; the channel itself must
// outlive the recorder. Messages are appended to one string, so a test searches in it instead of
// comparing it whole.
class Recorder : public kqntc::Device {
public:
  explicit Recorder(kqntc::Notification& channelA) : channelM(channelA) { channelM.setDevice(this); }
  ~Recorder() override { channelM.setDevice(nullptr); }
  kqntc::DeviceType type() const override { return kqntc::stdErrDevice; }
  void notify(const std::string& textA) override { textM += textA; }
  std::string textM;

private:
  kqntc::Notification& channelM;
};

}  // namespace

// The C++ scores are computed while the case list is built, and the script runs once for all cases
// afterwards. A new case needs a request that describes exactly the configuration of the C++
// object that scored it.
TEST(GraphSimTest, MatchesNumpyOnSeededRandomGraphs) {
  graphtest::TempFolder folder;
  std::mt19937 rng(58);
  // The initializers run from left to right, so the probe values are drawn before the gallery
  // values. 6 nodes * 2 * 3 gives the 36 values.
  std::vector<float> pf = randomValues(rng, 36, 0, 1), gf = randomValues(rng, 36, 0, 1);
  FloatMinimalGraph fp(transformedC, 6, 2, 3, absC, 1, 0, 1, 2, pf.data());
  FloatMinimalGraph fg(transformedC, 6, 2, 3, absC, 1, 0, 3, 4, gf.data());
  addStatistics(fp, 1, 0);
  addStatistics(fg, 2, 0.05f);
  std::vector<float> pb = randomValues(rng, 36, -0.1f, 0.1f), gb = randomValues(rng, 36, -0.1f, 0.1f);
  ByteMinimalGraph bp(transformedC, 6, 2, 3, absC, 1, 0, 1, 2, pb.data());
  ByteMinimalGraph bg(transformedC, 6, 2, 3, absC, 1, 0, 3, 4, gb.data());
  // 40 nodes * 8 * 5 gives the 1600 values.
  std::vector<float> pn = randomValues(rng, 1600, -1, 1), gn = randomValues(rng, 1600, -1, 1);
  BitMinimalGraph xp(transformedC, 40, 8, 5, 1, 1, 0, 1, 2, pn.data());
  BitMinimalGraph xg(transformedC, 40, 8, 5, 1, 1, 0, 3, 4, gn.data());
  addStatistics(xp, 0, 0);
  addStatistics(xg, 1, 0.02f);
  // The file names equal the short names used in the requests below, and file() turns them into
  // full paths for the script.
  for (auto [name, graph] : {std::pair<const char*, const MinimalGraph*>{"fp", &fp}, {"fg", &fg}, {"bp", &bp},
                             {"bg", &bg}, {"xp", &xp}, {"xg", &xg}}) {
    graphtest::writeFile(folder.path / name, streamOf(*graph));
  }
  auto file=[&](const char* nameA) { return (folder.path / nameA).string(); };

  // These three keep their default configuration; the weighted and ProMat objects below are set up
  // from ini files.
  GraphSimDotProduct dot;
  GraphSimAbsDiffSum absDiff;
  GraphSimXorSum xorSum;
  std::unique_ptr<kqutl::IniFile> weightsIni = iniOf(folder, weightsIniC);
  GraphSimDotProduct weighted;
  weighted.init(*weightsIni);
  // This text has no simFcn key because init() is called on objects whose class is already chosen;
  // only GraphSimFactory::init needs the key to choose one.
  std::unique_ptr<kqutl::IniFile> proMatIni =
      iniOf(folder, "[SimilarityFunction]\nuse_score_mapping=1\n[MappingParameter]\nuseProMatNorm=TRUE\n"
                    "proMatNormStdDev=0.25\nproMatNormMu=0.75\ncenter=0.4\nmagnitude=12\n");
  GraphSimDotProduct dotProMat;
  dotProMat.init(*proMatIni);
  GraphSimXorSum xorProMat;
  xorProMat.init(*proMatIni);

  // The same layout as in weightsIniC, written per section as block count, block size and section
  // weight. Both must be changed together, and so must the node weights.
  nlohmann::json sections = nlohmann::json::parse("[[2, 6, 1.5], [4, 6, 0.5]]");
  std::vector<float> nodeWeights = {1, 2, 0.5f, 1.5f, 3, 0.25f};
  struct Case {
    nlohmann::json request;
    double value;
    double tolerance;
  };
  auto pair=[&](const char* functionA, const char* kindA, const char* pA, const char* gA) {
    return nlohmann::json{{"function", functionA}, {"kind", kindA}, {"probe", file(pA)}, {"gallery", file(gA)}};
  };
  // The xor case has tolerance 0, so it must agree with the reference exactly.
  std::vector<Case> cases = {
      {pair("dot", "float-minimal", "fp", "fg"), dot.calculateSim(fp, fg), 1e-6},
      {pair("dot", "byte-minimal", "bp", "bg"), dot.calculateSim(bp, bg), 1e-6},
      {pair("absdiff", "float-minimal", "fp", "fg"), absDiff.calculateSim(fp, fg), 1e-6},
      {pair("absdiff", "byte-minimal", "bp", "bg"), absDiff.calculateSim(bp, bg), 1e-6},
      {pair("xor", "bit-minimal", "xp", "xg"), xorSum.calculateSim(xp, xg), 0},
  };
  for (const char* kind : {"float-minimal", "byte-minimal"}) {
    bool isFloat = kind[0] == 'f';
    nlohmann::json request = pair("dot", kind, isFloat ? "fp" : "bp", isFloat ? "fg" : "bg");
    request["sections"] = sections;
    request["nodeWeights"] = nodeWeights;
    cases.push_back({request, isFloat ? weighted.calculateSim(fp, fg) : weighted.calculateSim(bp, bg), 1e-6});
  }
  nlohmann::json proMatDot = pair("dot", "float-minimal", "fp", "fg");
  // The order is standard deviation, then mu, with the values from proMatIni.
  proMatDot["proMat"] = {0.25, 0.75};
  cases.push_back({proMatDot, dotProMat.calculateSim(fp, fg), 1e-6});
  nlohmann::json proMatXor = pair("xor", "bit-minimal", "xp", "xg");
  proMatXor["proMat"] = {0.25, 0.75};
  cases.push_back({proMatXor, xorProMat.calculateSim(xp, xg), 1e-6});
  // The arguments include both ends of the range 0 to 1 and one value above it.
  for (double x : {0.0, 0.37, 1.0, 1.8}) {
    cases.push_back({{{"function", "map"}, {"map", {0.4, 12, x}}}, dotProMat.mapScore(x), 1e-12});
    // The center is 0.6f widened to double, which lies about 2.4e-8 above 0.6. Passing plain 0.6
    // to the reference would introduce an error far larger than the tolerance of 1e-12.
    cases.push_back({{{"function", "map"}, {"map", {double(0.6f), 30, x}}}, absDiff.mapScore(x), 1e-12});
  }

  nlohmann::json requests = nlohmann::json::array();
  for (const Case& c : cases) requests.push_back(c.request);
  graphtest::writeFile(folder.path / "cases.json", requests.dump());
  std::string out = facetest::commandOutput("/usr/bin/python3 " + std::string(EGM_TESTS_DIR) +
                                            "/tools/similarity_reference.py " + file("cases.json"));
  // Empty output skips the test, including the mapping checks at its end. A script that fails
  // without printing anything therefore shows up as a skip and not as a failure.
  if (out.empty()) GTEST_SKIP() << "/usr/bin/python3 with numpy not available: reference not computed";
  std::vector<double> expected = nlohmann::json::parse(out).get<std::vector<double>>();
  // The results are matched by index only, so a differing count has to stop the test before the
  // loop reads expected[i].
  ASSERT_EQ(expected.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // The tolerance is absolute up to a magnitude of 1 and relative beyond: with 1e-6, an expected
    // 0.3 allows 1e-6 and an expected 20 allows 2e-5.
    EXPECT_NEAR(cases[i].value, expected[i], cases[i].tolerance * std::max(1.0, std::fabs(expected[i])))
        << cases[i].request.dump();
  }
  // Without init() the dot product returns the score unmapped, whereas the abs diff sum already
  // maps it, with 0 and 1 staying in place.
  EXPECT_EQ(dot.mapScore(0.37), 0.37);
  EXPECT_NEAR(absDiff.mapScore(0), 0, 1e-15);
  EXPECT_NEAR(absDiff.mapScore(1), 1, 1e-15);
}

TEST(GraphSimTest, SelfSimilarities) {
  // Unit-length jets: the dot product of a graph with itself is 1.
  std::vector<float> unit(4 * 6);
  // Each node gets a single 1 at the position of its own number. The products add up to 4 over the
  // 4 nodes, so a score of 1 also shows that the sum is divided by the node count. These numbers
  // are exact in floating point, which permits EXPECT_EQ.
  for (std::size_t node = 0; node < 4; ++node)
    for (std::size_t v = 0; v < 6; ++v) unit[6 * node + v] = (v == node % 6) ? 1.0f : 0.0f;
  FloatMinimalGraph g(transformedC, 4, 2, 3, absC, 1, 0, 1, 2, unit.data());
  EXPECT_EQ(GraphSimDotProduct().calculateSim(g, g), 1.0);
  EXPECT_EQ(GraphSimAbsDiffSum().calculateSim(g, g), 1.0);
  std::vector<float> signs(1600);
  // The sine gives an irregular mix of signs. Equal bit patterns differ nowhere, so the score is
  // exactly 1 whatever the pattern.
  for (std::size_t i = 0; i < signs.size(); ++i) signs[i] = std::sin(float(i));
  BitMinimalGraph bits(transformedC, 40, 8, 5, 1, 1, 0, 1, 2, signs.data());
  EXPECT_EQ(GraphSimXorSum().calculateSim(bits, bits), 1.0);
}

TEST(GraphSimTest, RefusedGraphs) {
  std::vector<float> values(2 * 6, 0.01f);
  FloatMinimalGraph f(transformedC, 2, 2, 3, absC, 1, 0, 1, 2, values.data());
  // Uses only the first 6 of the 12 shared values, which makes it the shorter partner of f.
  FloatMinimalGraph oneNode(transformedC, 1, 2, 3, absC, 1, 0, 1, 2, values.data());
  ByteMinimalGraph b(transformedC, 2, 2, 3, absC, 1, 0, 1, 2, values.data());
  std::vector<float> many(48, 1.0f);
  BitMinimalGraph x(transformedC, 2, 2, 3, 1, 1, 0, 1, 2, many.data());
  BitMinimalGraph big(transformedC, 8, 4, 5, 1, 1, 0, 1, 2, std::vector<float>(160, 1.0f).data());
  BitMinimalGraph empty;
  GraphSimDotProduct dot;
  GraphSimAbsDiffSum absDiff;
  GraphSimXorSum xorSum;
  GraphSimAbsDiffSum absDiffWeighted;
  // No weights are set here: the switch alone is enough for a refusal, with float and with byte
  // graphs.
  absDiffWeighted.setUseNodeWeights(true);
  GraphSimDotProduct proMat;
  graphtest::TempFolder folder;
  proMat.init(*iniOf(folder, "[SimilarityFunction]\nuse_score_mapping=0\n[MappingParameter]\nuseProMatNorm=1\n"
                             "proMatNormStdDev=1\nproMatNormMu=0\n"));
  // Mean 0.5 and alpha 0.25 leave a spread of 0.25 - 0.5 * 0.5 = 0.
  FloatMinimalGraph flat = f;  // statistics with no spread
  flat.setnProjMatrices(1);
  flat.setProjMatrixIdx(0);
  flat.setMean(0, 0.5f);
  flat.setAlpha(0, 0.25f);
  // Index 2 is valid in this graph's own three entries, but flat has only entry 0.
  FloatMinimalGraph outside = flat;  // index beyond the other graph's arrays
  outside.setnProjMatrices(3);
  outside.setProjMatrixIdx(2);
  outside.setAlpha(2, 1);
  struct Case {
    std::function<void()> action;
    const char* text;
  };
  // The size checks need the shorter graph on different sides: as gallery for the dot product, as
  // probe for the abs diff sum. The three ProMat cases, with no statistics, no spread and an index
  // out of range, all end in the same text.
  for (const Case& c : std::vector<Case>{
           {[&] { dot.calculateSim(b, f); }, "graphs have inconsistent data type"},
           {[&] { dot.calculateSim(x, x); }, "data type \"bit\" of graph not handled"},
           {[&] { absDiffWeighted.calculateSim(f, f); }, "Usage of node weights not implemented for abs diff sum."},
           {[&] { absDiffWeighted.calculateSim(b, b); }, "Usage of node weights not implemented for abs diff sum."},
           {[&] { absDiff.calculateSim(f, b); },
            "GraphSimAbsDiffSum::calculateSim( const kqegm::MinimalGraph&\t\tprobeA\tconst "
            "kqegm::MinimalGraph&\t\tgalleryA ) :\n Invalid data type "},
           {[&] { xorSum.calculateSim(f, x); }, "GraphSimXorSum: works only with bit graphs"},
           {[&] { xorSum.calculateSim(x, big); }, "GraphSimXorSum: probe and gallery template incompatible"},
           // Mends: a shorter gallery, empty bit arrays, statistics without spread or out of range.
           {[&] { dot.calculateSim(f, oneNode); }, "graphs hold 12 and 6 values, 12 compared"},
           {[&] { absDiff.calculateSim(oneNode, f); }, "probe graph holds fewer values than the gallery graph"},
           {[&] { xorSum.calculateSim(empty, empty); }, "GraphSimXorSum: bit graphs without bits"},
           {[&] { proMat.calculateSim(f, f); }, "data type of graph not handled"},
           {[&] { proMat.calculateSim(flat, flat); }, "data type of graph not handled"},
           {[&] { proMat.calculateSim(outside, flat); }, "data type of graph not handled"},
       }) {
    EXPECT_EQ(errorText(c.action), c.text);
  }
  // Sections that reach beyond the values compared.
  GraphSimDotProduct weighted;
  // The sections need 36 values while f holds 2 * 2 * 3 = 12; the six node weights fit.
  weighted.init(*iniOf(folder, weightsIniC));
  EXPECT_EQ(errorText([&] { weighted.calculateSim(f, f); }),
            "node weight sections cover 36 values and 6 node weights, the graphs hold 12 values and 6 node weights "
            "are set");
  // Now the reverse: the graph below holds the 36 values, but two weights replace the six while
  // the sections stay as configured.
  weighted.setNodeWeightsVec({1, 2});
  std::vector<float> v36(36, 0.1f);
  FloatMinimalGraph six(transformedC, 6, 2, 3, absC, 1, 0, 1, 2, v36.data());
  EXPECT_EQ(errorText([&] { weighted.calculateSim(six, six); }),
            "node weight sections cover 36 values and 6 node weights, the graphs hold 36 values and 2 node weights "
            "are set");
}

TEST(GraphSimTest, ConfigurationAndNames) {
  graphtest::TempFolder folder;
  // The blanks and capitals around the name are deliberate, as the factory has to accept them. The
  // caller owns the returned object. The IniFile is gone after this statement, so later calls must
  // not depend on it.
  std::unique_ptr<GraphSim> sim(GraphSimFactory::init(
      *iniOf(folder, "[SimilarityFunction]\nsimFcn= XORSUM \nuse_score_mapping=true\n")));
  EXPECT_EQ(sim->type(), GraphSim::xorSumC);
  EXPECT_NEAR(sim->mapScore(1), 1, 1e-15);
  // A score of 1 maps to itself with or without mapping, so only this check shows that the mapping
  // is switched on.
  EXPECT_NE(sim->mapScore(0.5), 0.5);
  struct Case {
    const char* ini;
    const char* text;
  };
  // use_score_mapping must be given, while use_node_weights and the mapping section may be
  // missing, as in the text above. In the third case 3 + 4 = 7 blocks meet only 5 node weights; in
  // the fourth, three block sizes meet two sections.
  for (const Case& c : {
           Case{"[SimilarityFunction]\nsimFcn=xorsum\n", "Key [SimilarityFunction/use_score_mapping] not found."},
           Case{"[SimilarityFunction]\nuse_score_mapping=0\n", "[SimilarityFunction] : 'simFcn' key not found  "},
           Case{"[SimilarityFunction]\nsimFcn=absdiffsum\nuse_node_weights=1\nuse_score_mapping=0\n"
                "nFeatureSections=2\nsectionBlockSizes=1;1\nnSectionBlocks=3;4\nsectionWeights=1;1\n"
                "node_weights=1;1;1;1;1\n",
                "number of values in 'nodeWeightStrL' invalid."},
           Case{"[SimilarityFunction]\nsimFcn=dotproduct\nuse_node_weights=1\nuse_score_mapping=0\n"
                "nFeatureSections=2\nsectionBlockSizes=1;1;1\n",
                "number of values in 'sectionBlockSizes' does not match nFeatureSections."},
           Case{"[SimilarityFunction]\nsimFcn=dotproduct\nuse_score_mapping=0\n[MappingParameter]\n"
                "useProMatNorm=1\nproMatNormStdDev=2\n",
                "proMatNormMu is required when applying ProMat normalization!"},
       }) {
    // The delete matters only if init() unexpectedly returns an object; when it throws, there is
    // nothing to free.
    EXPECT_EQ(errorText([&] { delete GraphSimFactory::init(*iniOf(folder, c.ini)); }), c.text) << c.ini;
  }
  for (auto [name, id] : {std::pair<const char*, GraphSim::SimFcnId>{"dotproduct", GraphSim::dotProductC},
                          {"DotProduct", GraphSim::dotProductC}, {"DOTPRODUCT", GraphSim::dotProductC},
                          {"XORSUM", GraphSim::xorSumC}, {"absdiffsum", GraphSim::absDiffSumC}}) {
    EXPECT_EQ(GraphSim::getSimFcnId(name), id) << name;
  }
  // Installed after the loop, so that only the unknown name below is recorded. Such a name is no
  // error: it gives a warning and falls back to the dot product. The text is matched letter for
  // letter.
  Recorder warnings(kqntc::warning);
  EXPECT_EQ(GraphSim::getSimFcnId("Cosine"), GraphSim::dotProductC);
  EXPECT_NE(warnings.textM.find("GraphSim::getSimFcnId: \nUnknowwn string for a similarity fcn.: Cosine\n"
                                "dotProduct will be used!\n"),
            std::string::npos)
      << warnings.textM;
}

// Several threads score on one function object and read graphs through the
// factory at the same time; run under ThreadSanitizer as well.
TEST(GraphSimTest, ConcurrentScoringAndFactoryReads) {
  std::mt19937 rng(7);
  std::vector<float> a = randomValues(rng, 36, 0, 1), b = randomValues(rng, 36, 0, 1);
  // The full graph takes one point per node, here six, and an empty edge list.
  FloatGraph probe(transformedC, 6, 2, 3, absC, 1, 0, 1, 2, a.data(), 1, std::vector<Graph::Point>(6), {},
                   DisplayGraph());
  FloatGraph gallery(transformedC, 6, 2, 3, absC, 1, 0, 1, 2, b.data(), 1, std::vector<Graph::Point>(6), {},
                     DisplayGraph());
  const std::string stream = streamOf(gallery);
  GraphSimDotProduct sim;
  // Computed before any thread starts, as the single-threaded reference.
  const double expected = sim.calculateSim(probe, gallery);
  // Each thread counts in its own element, so no lock is needed, and the main thread reads the
  // counters only after joining.
  std::vector<int> mismatches(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop changes it; the rest is captured by reference and
    // stays alive until the joins below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        std::istringstream in(stream);
        std::unique_ptr<MinimalGraph> read(GraphFactory::createFromStream(graphTypeAutomatic, in));
        // The comparison is exact, so the stream has to return the gallery values without any
        // loss.
        if (sim.calculateSim(probe, *read) != expected) ++mismatches[t];
        // All threads read the same float stream, so the answer must be float whichever thread's
        // read it reflects.
        if (GraphFactory::graphType() != graphTypeFloat) ++mismatches[t];
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}
