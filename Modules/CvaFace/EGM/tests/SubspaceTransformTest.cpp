/*
 * Compares SubspaceTransform with a Python reference and with worked values, in two halves: the
 * projection of features through matrices, and the sfm mapping of single features to normal
 * quantiles. A typical test fills a transform from seeded random values or a file, runs it on a
 * graph or a raw float buffer, and sends the same inputs as json cases to subspacetest::reference,
 * whose answers come back in case order. A null answer skips the rest of the test, so several
 * checks that need no reference stand before that point. Other tests cover refusals, copies,
 * threads and graph creation.
 */
#include "EGM/ByteMinimalGraph.h"
#include "EGM/FloatGraph.h"
#include "EGM/GraphFactory.h"
#include "EGM/SubspaceTransform.h"
#include "SubspaceTestSupport.h"

#include <cmath>
#include <cstring>
#include <thread>

using namespace kqegm;
using graphtest::errorText;
using nlohmann::json;

namespace {

// Five nodes of 2 x 3 = 6 coefficients. The sizes differ from each other, so a swapped dimension
// shows: per-node matrices take 5 x 6 x 6 = 180 floats, rearranged ones 6 x 5 x 5 = 150.
constexpr KQuint32 nodesC = 5, freqC = 2, orientC = 3, lengthC = freqC * orientC;

// One 6 x 6 matrix per node, end to end. The generator moves on with each call, so the order of
// calls fixes which values a test sees.
std::vector<float> nodeMatrices(std::mt19937& rngA) {
  return subspacetest::randomValues(nodesC * lengthC * lengthC, rngA);
}
// The other form: one 5 x 5 matrix per coefficient, so that the nodes are mixed rather than the
// coefficients within a node.
std::vector<float> rearrangedMatrices(std::mt19937& rngA) {
  return subspacetest::randomValues(lengthC * nodesC * nodesC, rngA);
}

// The using-declaration lets the tests call sfmProbability and check a probability before it
// becomes a quantile. No state is added, so assigning the SubspaceTransform part fills the object.
struct ProbeTransform : SubspaceTransform {
  using SubspaceTransform::sfmProbability;
};

}  // namespace

// Goes both ways: files written by the transform are parsed by the reference, and files written by
// the reference are read by the transform. An error made alike in the transform's own writer and
// reader would pass a plain round trip, but not this.
TEST(SubspaceTransformTest, ProjectionFilesMatchTheReferenceReader) {
  graphtest::TempFolder folder;
  auto file = [&](const char* nameA) { return (folder.path / nameA).string(); };
  std::mt19937 rng(11);
  std::vector<float> perNode = nodeMatrices(rng), rearranged = rearrangedMatrices(rng);
  SubspaceTransform a, b;
  // Algorithm 16, ngsv 7, nssv 8 and nTemplates 900 are distinct, so fields swapped in the file
  // are noticed.
  a.setProjMat(perNode.data(), nodesC, orientC, freqC, 16, 7, 8, 900);
  a.writeProjMat(file("a.pm"));
  // Algorithm 300 does not fit one byte: a writer that kept the low byte would leave 300 - 256 =
  // 44.
  b.setProjMatForRearrangedFeatures(rearranged.data(), nodesC, orientC, freqC, 300, 1, 2, 3);
  b.writeProjMat(file("b.pm"));
  std::vector<double> doubles(perNode.begin(), perNode.end());
  // The factor lies far below float precision (about 6e-8 relative), so narrowing gives the old
  // float back although the file holds doubles that are not exact floats.
  for (double& d : doubles) d *= 1 + 1e-12;  // converted to float on reading
  std::vector<double> doublesRearr(rearranged.begin(), rearranged.end());
  auto pm = [&](const char* nameA, int versionA, const json& matricesA) {
    // The negative time checks that the field is read with its sign.
    return json{{"op", "write_pm"}, {"file", file(nameA)}, {"version", versionA}, {"time", -5},
                {"nodes", nodesC}, {"orientations", orientC}, {"frequencies", freqC}, {"algorithm", 9},
                {"ngsv", 4}, {"nssv", 5}, {"nTemplates", 6}, {"matrices", matricesA}};
  };
  // Two cases parse files that already exist, the other five write files read further down.
  // Answers are taken by position, so a case put in front would shift the indices 0 and 1 used
  // below.
  json cases = json::array({{{"op", "parse_pm"}, {"file", file("a.pm")}},
                            {{"op", "parse_pm"}, {"file", file("b.pm")}},
                            pm("3001.pm", 3001, perNode), pm("3002.pm", 3002, rearranged),
                            pm("3004.pm", 3004, rearranged), pm("1000.pm", 1000, doubles),
                            pm("1001.pm", 1001, doublesRearr)});
  json out = subspacetest::reference(cases, folder.path);
  if (out.is_null()) GTEST_SKIP() << "/usr/bin/python3 with numpy not available: reference not run";
  EXPECT_EQ(out[0]["version"], 3003);
  EXPECT_EQ(out[0]["algorithm"], 16);
  EXPECT_EQ(out[0]["ngsv"], 7);
  EXPECT_EQ(out[0]["nTemplates"], 900);
  // The stored time has 32 bits, so time_t is narrowed before the comparison.
  EXPECT_EQ(out[0]["time"], KQint32(a.dateTime().time_t()));
  EXPECT_EQ(out[0]["matrices"].get<std::vector<float>>(), perNode);
  EXPECT_EQ(out[0]["left"], 0);
  EXPECT_EQ(out[1]["version"], 3004);
  EXPECT_EQ(out[1]["algorithm"], 300);  // two bytes
  EXPECT_EQ(out[1]["matrices"].get<std::vector<float>>(), rearranged);

  // One file to read back. The layout goes with the version: 3001 and 1000 hold per-node matrices,
  // while 3002, 3004 and 1001 hold rearranged ones. The matrices are held by reference and must
  // outlive the loop.
  struct Read {
    const char* name;
    KQuint32 version;
    const std::vector<float>& matrices;
  };
  for (const Read& r : {Read{"3001.pm", 3001, perNode}, Read{"3002.pm", 3002, rearranged},
                        Read{"3004.pm", 3004, rearranged}, Read{"1000.pm", 1000, perNode},
                        Read{"1001.pm", 1001, rearranged}}) {
    SCOPED_TRACE(r.name);
    SubspaceTransform t;
    t.readProjMat(file(r.name));
    EXPECT_EQ(t.version(), r.version);
    EXPECT_EQ(t.numNodes(), nodesC);
    EXPECT_EQ(t.numOrientations(), orientC);
    EXPECT_EQ(t.numFrequencies(), freqC);
    // projMatArray is a bare pointer without a length, so the expected vector sets the range: 180
    // or 150 floats.
    EXPECT_EQ(std::vector<float>(t.projMatArray(), t.projMatArray() + r.matrices.size()), r.matrices);
    // The 3000 versions carry algorithm, nssv and time in the file. For 1000 and 1001 the
    // algorithm stays at the 255 that a new transform holds.
    if (r.version > 3000) {
      EXPECT_EQ(t.algorithm(), 9u);
      EXPECT_EQ(t.nssv(), 5u);
      EXPECT_EQ(t.dateTime().time_t(), -5);
    } else {
      EXPECT_EQ(t.algorithm(), 255u);  // kept from before
    }
  }
  // 3001 rewritten is 3003 with the same matrices.
  SubspaceTransform old;
  // Rewriting raises the version but must carry algorithm and time over; a fresh time stamp on
  // writing would fail the check for -5.
  old.readProjMat(file("3001.pm"));
  old.writeProjMat(file("3003.pm"));
  json again = subspacetest::reference(json::array({{{"op", "parse_pm"}, {"file", file("3003.pm")}}}), folder.path);
  EXPECT_EQ(again[0]["version"], 3003);
  EXPECT_EQ(again[0]["algorithm"], 9);
  EXPECT_EQ(again[0]["time"], -5);
  EXPECT_EQ(again[0]["matrices"].get<std::vector<float>>(), perNode);
  // The header takes 2 + 20 + 2 + 12 = 36 bytes and the matrices 180 x 4 = 720, so the file must
  // have exactly 756 bytes.
  EXPECT_EQ(subspacetest::bytesOfFile(folder.path / "3003.pm").size(), 2 + 4 * 5 + 2 + 12 + perNode.size() * 4);
}

// Runs ten cases through the transform, then has the reference compute them all in one call. The
// vectors `ours` and `cases` grow in step, so index i means the same case in both.
TEST(SubspaceTransformTest, ProjectionsMatchNumpy) {
  graphtest::TempFolder folder;
  std::mt19937 rng(5);
  std::vector<float> perNode = nodeMatrices(rng), rearranged = rearrangedMatrices(rng);
  // Weights from 0.2 up stay clear of zero, so no node or coefficient drops out of the comparison.
  std::vector<float> nodeWeights = subspacetest::randomValues(nodesC, rng, 0.2f, 3);
  std::vector<float> coefficientWeights = subspacetest::randomValues(lengthC, rng, 0.2f, 3);
  // One run. With a null weights pointer an empty vector is passed, which both forms accept in
  // place of a full set of weights.
  struct Case {
    bool rearrangedForm;
    FeatureType type;
    const std::vector<float>* weights;
    bool raw;
  };
  std::vector<Case> table;
  // Two forms, two types, with and without weights make 8 graph cases; the raw ones below make 10.
  // Per-node matrices take 5 node weights and rearranged ones 6 coefficient weights, so the vector
  // has to follow the form.
  for (bool form : {false, true})
    for (FeatureType type : {absC, absPhaseC})
      for (bool weighted : {false, true})
        table.push_back({form, type, weighted ? (form ? &coefficientWeights : &nodeWeights) : nullptr, false});
  table.push_back({false, absC, &nodeWeights, true});
  table.push_back({true, absC, nullptr, true});
  json cases = json::array();
  std::vector<std::vector<float>> ours;
  for (const Case& c : table) {
    // With absPhaseC each node holds 6 magnitudes and 6 phases: the stride is 12 and the graph has
    // 60 values instead of 30.
    const KQuint32 stride = lengthC * (c.type == absPhaseC ? 2 : 1);
    std::vector<float> values = subspacetest::randomValues(nodesC * stride, rng);
    // The three zeros blank one level of node 0. Dividing by its norm would give NaN, which fails
    // EXPECT_NEAR below.
    std::fill_n(values.begin(), orientC, 0.0f);  // a level of norm 0
    SubspaceTransform t;
    if (c.rearrangedForm)
      t.setProjMatForRearrangedFeatures(rearranged.data(), nodesC, orientC, freqC, 9, 0, 0, 0);
    else
      t.setProjMat(perNode.data(), nodesC, orientC, freqC, 9, 0, 0, 0);
    const std::vector<float> weights = c.weights ? *c.weights : std::vector<float>();
    if (c.raw) {
      std::vector<float> data = values;
      // The buffer is changed in place and its size is counted in bytes, 30 x 4 = 120. It is a
      // copy because `values` is still needed as the reference's input.
      t.transformFeatures(reinterpret_cast<unsigned char*>(data.data()), unsigned(data.size() * 4), weights);
      ours.push_back(data);
    } else {
      auto g = subspacetest::floatGraph(nodesC, freqC, orientC, values, c.type);
      t.transformGraph(*g, weights);
      // The graph must also record what was done to it: absC even if phases came in, and a norm
      // type that tells the two matrix forms apart.
      EXPECT_TRUE(g->transformed());
      EXPECT_EQ(g->featureType(), KQuint32(absC));
      EXPECT_EQ(g->featureNormType(), c.rearrangedForm ? 2u : 1u);
      ours.push_back(g->feature());
    }
    cases.push_back({{"op", "project"}, {"form", c.rearrangedForm ? "rearranged" : "node"}, {"nodes", nodesC},
                     {"frequencies", freqC}, {"orientations", orientC}, {"stride", stride},
                     {"matrices", c.rearrangedForm ? rearranged : perNode}, {"features", values},
                     {"weights", weights}});
  }
  json out = subspacetest::reference(cases, folder.path);
  if (out.is_null()) GTEST_SKIP() << "/usr/bin/python3 with numpy not available: reference not run";
  for (std::size_t i = 0; i < ours.size(); ++i) {
    std::vector<double> expected = out[i].get<std::vector<double>>();
    // ASSERT rather than EXPECT, because the loop indexes our vector up to the expected size.
    ASSERT_EQ(ours[i].size(), expected.size()) << i;
    for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(ours[i][k], expected[k], 1e-5) << i << " " << k;
  }
}

// A node with almost no signal must project to exact zeros, not to amplified noise, while the rest
// of the graph still reaches unit length.
TEST(SubspaceTransformTest, ZeroNodesAndSingleNodes) {
  std::mt19937 rng(3);
  std::vector<float> perNode = nodeMatrices(rng);
  SubspaceTransform t;
  t.setProjMat(perNode.data(), nodesC, orientC, freqC, 9, 0, 0, 0);
  std::vector<float> values = subspacetest::randomValues(nodesC * lengthC, rng);
  // Three values of 0.0005 have the norm 0.0005 x sqrt(3) = 0.00087, just under the limit. Node 2
  // covers the indices 12 to 17, which i / lengthC == 2 picks out below.
  std::fill_n(values.begin() + 2 * lengthC, lengthC, 0.0005f);  // node 2: level norms below 0.001
  auto g = subspacetest::floatGraph(nodesC, freqC, orientC, values);
  t.transformGraph(*g, {});
  const std::vector<float>& out = g->feature();
  float total = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i / lengthC == 2) {
      EXPECT_EQ(out[i], 0.0f);
    }
    // Summed over all nodes: the graph as a whole, not each node, is scaled to length 1.
    total += out[i] * out[i];
  }
  EXPECT_NEAR(total, 1.0f, 1e-5);
  // A single node: its matrix times its normalised levels, to unit length.
  std::vector<float> single(lengthC);
  // The pointer is moved to node 1's six values and the last argument picks the matrix. Both must
  // name the same node, since a bare pointer cannot tell which node it belongs to.
  t.transformNodeFeatureVec(values.data() + lengthC, single.data(), 1);
  float norm = 0;
  for (float v : single) norm += v * v;
  EXPECT_NEAR(norm, 1.0f, 1e-5);
}

// Each call must be refused before anything is written. The actions share one buffer and one
// graph, which are compared with their starting values after the last of them.
TEST(SubspaceTransformTest, RefusalsLeaveGraphsAndDataUnchanged) {
  std::mt19937 rng(8);
  std::vector<float> perNode = nodeMatrices(rng), rearranged = rearrangedMatrices(rng);
  SubspaceTransform node, rearr, empty;
  node.setProjMat(perNode.data(), nodesC, orientC, freqC, 9, 0, 0, 0);
  rearr.setProjMatForRearrangedFeatures(rearranged.data(), nodesC, orientC, freqC, 9, 0, 0, 0);
  const std::vector<float> values = subspacetest::randomValues(nodesC * lengthC, rng);
  std::vector<float> data = values;
  // Points into `data`, which must not be resized while the actions use it.
  auto* raw = reinterpret_cast<unsigned char*>(data.data());
  const unsigned bytes = unsigned(data.size() * 4);
  struct Case {
    std::function<void()> action;
    std::string message;
  };
  auto g = subspacetest::floatGraph(nodesC, freqC, orientC, values);
  auto other = subspacetest::floatGraph(nodesC + 1, freqC, orientC, subspacetest::randomValues(36, rng));
  // Same shape and values as `g`, so that the storage type alone is the ground for refusal. In the
  // same way `other` differs from it in the node count, with 6 x 6 = 36 values.
  ByteMinimalGraph bytesGraph(notTransformedC, nodesC, freqC, orientC, absC, 1, 0, 1, 2, values.data());
  std::vector<float> out(lengthC);
  // The first size is one float short. Node indices run from 0 to 4, so nodesC is the first index
  // without a matrix. The lambdas capture by reference and run in the loop below.
  std::vector<Case> cases = {
      {[&] { node.transformFeatures(raw, bytes - 4, {}); }, "Invalid size of incoming feature vector"},
      {[&] { empty.transformFeatures(raw, 0, {}); }, "unknown version of transformation matrices."},
      {[&] { node.transformFeatures(raw, bytes, {1, 2}); }, "SubspaceTransform: 2 weights for 5 nodes"},
      {[&] { rearr.transformFeatures(raw, bytes, std::vector<float>(nodesC, 1)); },
       "SubspaceTransform: 5 weights for 6 coefficients"},
      {[&] { node.transformGraph(*g, {1}); }, "SubspaceTransform: 1 weights for 5 nodes"},
      {[&] { node.transformGraph(*other, {}); },
       "SubspaceTransform::transformGraph: nNodes of the graph is not equal to the number of nodes of the subspace "
       "projection"},
      {[&] { node.transformGraph(bytesGraph, {}); },
       "SubspaceTransform::transformGraph(): graphA.graphType() byte not supported."},
      {[&] { rearr.transformNodeFeatureVec(values.data(), out.data(), 0); },
       "SubspaceTransform::transformNodeFeatureVec: matrices are not of the per-node form"},
      {[&] { node.transformNodeFeatureVec(values.data(), out.data(), nodesC); },
       "SubspaceTransform::transformNodeFeatureVec: no matrix for node 5"},
  };
  for (const Case& c : cases) EXPECT_EQ(errorText(c.action), c.message);
  EXPECT_EQ(data, values);
  EXPECT_EQ(g->feature(), values);
  EXPECT_FALSE(g->transformed());
  // An already transformed graph is left alone.
  g->setTransformed(transformedC);
  // With the flag set this call must do nothing; otherwise features that were already projected
  // would be projected a second time.
  node.transformGraph(*g, {});
  EXPECT_EQ(g->feature(), values);
}

// A failed read must leave the transform with the matrices it had, so `held` is checked after each
// group of damaged files and after each cut.
TEST(SubspaceTransformTest, DamagedProjectionFilesAreRefused) {
  graphtest::TempFolder folder;
  std::mt19937 rng(2);
  std::vector<float> perNode = nodeMatrices(rng);
  SubspaceTransform source;
  source.setProjMat(perNode.data(), nodesC, orientC, freqC, 9, 0, 0, 0);
  const std::string path = (folder.path / "m.pm").string();
  source.writeProjMat(path);
  const std::string whole = subspacetest::bytesOfFile(path);
  SubspaceTransform held;
  // Loaded while the file is still whole, because the same path is overwritten from here on.
  held.readProjMat(path);
  auto unchanged = [&] {
    EXPECT_EQ(held.version(), 3003u);
    EXPECT_EQ(std::vector<float>(held.projMatArray(), held.projMatArray() + perNode.size()), perNode);
  };
  // Each length below 40 is tried, which covers the 36-byte header and the first matrix value.
  // Then steps of 37 sample the matrices, often cutting inside a float.
  for (std::size_t cut = 0; cut < whole.size(); cut += (cut < 40 ? 1 : 37)) {
    graphtest::writeFile(path, whole.substr(0, cut));
    std::string text = errorText([&] { held.readProjMat(path); });
    EXPECT_TRUE(facetest::startsWith(text, "SubspaceTransform::readProjMat(filename): ")) << cut << " " << text;
    unchanged();
  }
  std::string huge = whole;
  // Four bytes of 0x7F make 2139062143 nodes. The counts have to be held against the file size, or
  // the reader would ask for memory for all those matrices.
  for (int i = 0; i < 4; ++i) huge[10 + i] = '\x7F';  // numNodes
  graphtest::writeFile(path, huge);
  EXPECT_EQ(errorText([&] { held.readProjMat(path); }),
            "SubspaceTransform::readProjMat(filename): file shorter than its counts: " + path);
  // The explicit length is needed because the literal holds zero bytes. B9 0B, low byte first, is
  // 3001, a version that is read, so the wrong letters alone cause the refusal.
  graphtest::writeFile(path, std::string("XX\xB9\x0B\0\0", 6));
  EXPECT_EQ(errorText([&] { held.readProjMat(path); }),
            "SubspaceTransform::readProjMat(filename): Magic number invalid. file: " + path);
  graphtest::writeFile(path, std::string("PM\xB8\x0B\0\0", 6));  // 3000
  EXPECT_EQ(errorText([&] { held.readProjMat(path); }),
            "SubspaceTransform::readProjMat(filename): cannot handle this version of proj. Matrix : " + path);
  EXPECT_EQ(errorText([&] { held.readProjMat(path + ".none"); }),
            "SubspaceTransform::readProjMat(filename): cannot open file: " + path + ".none");
  unchanged();
  // A version 1000 file of feature length 0 holds no matrices: transforms refuse.
  std::string zero;
  // This file starts with its version and has no letters in front. Reading it succeeds and
  // replaces the held matrices, so it must come after the last call of unchanged().
  for (KQuint32 v : {1000u, 3u, 0u, 2u}) graphtest::appendU32(zero, v);
  graphtest::writeFile(path, zero);
  held.readProjMat(path);
  EXPECT_EQ(held.projMatArray(), nullptr);
  std::vector<float> none;
  // The size 0 agrees with a feature length of 0, so a size check would let it pass; the absent
  // array itself has to be refused.
  EXPECT_EQ(errorText([&] { held.transformFeatures(nullptr, 0, {}); }), "SubspaceTransform: no projection matrices loaded");
}

// One copy comes from the constructor, one from assignment. If either shared its array with `a`,
// giving `a` new matrices would leave that copy pointing to freed memory.
TEST(SubspaceTransformTest, CopiesAreDeep) {
  std::mt19937 rng(4);
  std::vector<float> m1 = nodeMatrices(rng), m2 = nodeMatrices(rng);
  SubspaceTransform a;
  a.setProjMat(m1.data(), nodesC, orientC, freqC, 9, 0, 0, 0);
  SubspaceTransform b(a);
  SubspaceTransform c;
  c = a;
  a.setProjMat(m2.data(), nodesC, orientC, freqC, 9, 0, 0, 0);  // frees and replaces the earlier array
  EXPECT_NE(b.projMatArray(), a.projMatArray());
  EXPECT_EQ(std::vector<float>(b.projMatArray(), b.projMatArray() + m1.size()), m1);
  EXPECT_EQ(std::vector<float>(c.projMatArray(), c.projMatArray() + m1.size()), m1);
  EXPECT_EQ(std::vector<float>(a.projMatArray(), a.projMatArray() + m2.size()), m2);
}

// ---- sfm half

TEST(SubspaceTransformTest, GaussTableMatchesScipy) {
  graphtest::TempFolder folder;
  // Entry k is the upper normal quantile of k / 9999: entry 100 belongs to about 0.01, and entry
  // 5000 lies just below 0 because 5000 / 9999 = 0.50005.
  const double* table = SubspaceTransform::gaussCvfTable();
  EXPECT_EQ(table[0], 4.264892);
  EXPECT_EQ(table[1], 3.718991);
  EXPECT_EQ(table[100], 2.32631);
  EXPECT_EQ(table[5000], -0.000125);
  EXPECT_EQ(table[9999], -4.264587);
  // Probabilities are held within 0.00001 and 0.99999, so 0 and 1 give finite values. The result
  // lies a tenth of the way between the first two entries: 4.264892 - 0.1 x (4.264892 - 3.718991)
  // = 4.2103.
  EXPECT_NEAR(SubspaceTransform::sfmGaussCvf(0), 4.2103, 1e-4);
  EXPECT_EQ(SubspaceTransform::sfmGaussCvf(0), SubspaceTransform::sfmGaussCvf(0.00001));
  EXPECT_NEAR(SubspaceTransform::sfmGaussCvf(1), -4.2100, 1e-4);
  EXPECT_EQ(SubspaceTransform::sfmGaussCvf(1), SubspaceTransform::sfmGaussCvf(0.99999));
  EXPECT_NEAR(SubspaceTransform::sfmGaussCvf(0.5), 0, 1e-4);
  // NaN has to be passed on: it fails every range comparison, and converting it to a table index
  // would be undefined.
  EXPECT_TRUE(std::isnan(SubspaceTransform::sfmGaussCvf(std::nan(""))));
  json out = subspacetest::reference(json::array({{{"op", "gauss_table"}}}), folder.path);
  if (out.is_null()) GTEST_SKIP() << "/usr/bin/python3 with scipy not available: reference not run";
  std::vector<double> expected = out[0].get<std::vector<double>>();
  // The reference covers entries 1 to 9998, hence k - 1 below. At the ends the true quantile is
  // infinite, so those two entries are checked as constants above.
  ASSERT_EQ(expected.size(), 9998u);
  for (std::size_t k = 1; k <= 9998; ++k) EXPECT_EQ(table[k], expected[k - 1]) << k;
}

namespace {
// One feature per value; version 1000 unless told.
SubspaceTransform parametric(const std::vector<float>& thetaA, const std::vector<float>& r0A) {
  // Each value becomes a node with one orientation and one frequency, so node index and feature
  // index are the same.
  SubspaceTransform t;
  const auto n = unsigned(thetaA.size());
  std::vector<double> zeros(n);
  t.setSfmMat(thetaA.data(), r0A.data(), n, 1, 1, 9, 10, 0, nullptr, zeros.data(), zeros.data());
  return t;
}
}  // namespace

// The rows span theta from 0.01 to 5 and r0 from 0.001 to 30, so small and large arguments of the
// model are both reached.
TEST(SubspaceTransformTest, ParametricProbabilityMatchesQuadrature) {
  graphtest::TempFolder folder;
  struct Case {
    float theta, r0;
    double x;
  };
  const std::vector<Case> table = {{1.948854378f, 0.72824488f, 0.3}, {1.948854378f, 0.72824488f, 1.7},
                                   {0.1f, 10, 8.5},  {0.01f, 30, 42}, {1, 0.01f, 0.9}, {0.3f, 0.001f, 2.5},
                                   {5, 2, 0}};
  std::vector<float> theta, r0;
  json cases = json::array();
  for (const Case& c : table) {
    theta.push_back(c.theta);
    r0.push_back(c.r0);
    // The floats are widened, not retyped: 0.1f differs from 0.1 by about 1.5e-9, more than the
    // 1e-9 allowed in the comparison below.
    cases.push_back({{"op", "parametric_p"}, {"theta", double(c.theta)}, {"r0", double(c.r0)}, {"x", c.x}});
  }
  ProbeTransform t;
  // Assigned through the base, because parametric returns a SubspaceTransform and ProbeTransform
  // has no assignment from one.
  static_cast<SubspaceTransform&>(t) = parametric(theta, r0);
  EXPECT_EQ(t.sfmVersion(), 1002u);  // set: mapped as the parametric model
  EXPECT_EQ(t.sfmProbability(0, 6), 0.0);
  // Feature 0 at value 0 has probability 0, which must map to the finite top of the scale.
  std::vector<float> zero = {0.0f, 1, 1, 1, 1, 1, 1};
  auto* raw = reinterpret_cast<unsigned char*>(zero.data());
  t.sfmTransformFeatures(raw, unsigned(zero.size() * 4));
  EXPECT_NEAR(zero[0], 4.2103, 1e-4);
  json out = subspacetest::reference(cases, folder.path);
  if (out.is_null()) GTEST_SKIP() << "/usr/bin/python3 with scipy not available: reference not run";
  for (std::size_t i = 0; i < table.size(); ++i)
    EXPECT_NEAR(t.sfmProbability(table[i].x, i), out[i].get<double>(), 1e-9) << i;
}

// Files of the four sfm versions hold the same model data and map the same two inputs, so
// differences come from the version alone. Damaged files then must leave a loaded transform as it
// was.
TEST(SubspaceTransformTest, FilesHistogramsAndMapping) {
  graphtest::TempFolder folder;
  auto file = [&](const std::string& nameA) { return (folder.path / nameA).string(); };
  // Two features (2 nodes, 1 x 1), 4 bins on [0, 2] and [-1, 3].
  const std::vector<double> lower = {0, -1}, upper = {2, 3}, binTable = {0, 1, 2, 3, 4, 5, 6, 7};
  // These are densities: feature 0 has bins 0.5 wide and 4 x 0.5 x 0.5 = 1, feature 1 has bins 1
  // wide and its values add up to 1.
  const std::vector<double> density = {0.5, 0.5, 0.5, 0.5, 0.1, 0.4, 0.3, 0.2};
  const std::vector<float> theta = {1.5f, 0.25f}, r0 = {0.5f, 2};
  auto sfm = [&](int versionA, const std::string& nameA) {
    return json{{"op", "write_sfm"}, {"file", file(nameA)}, {"version", versionA}, {"time", 1234},
                {"nodes", 2}, {"orientations", 1}, {"frequencies", 1}, {"algorithm", 16}, {"bins", 4},
                {"nTemplates", 77}, {"lower", lower}, {"upper", upper}, {"binTable", binTable},
                {"theta", theta}, {"r0", r0}, {"density", density}};
  };
  json cases = json::array({sfm(1000, "1000.sfm"), sfm(1001, "1001.sfm"), sfm(1002, "1002.sfm"),
                            sfm(1003, "1003.sfm")});
  // Claims 3 features where 2 nodes x 1 x 1 make 2.
  json bad = sfm(1000, "n.sfm");
  bad["n"] = 3;
  cases.push_back(bad);
  // A histogram version without bins; the per-bin arrays are emptied too, so the bin count is the
  // one thing to object to.
  json noBins = sfm(1001, "bins.sfm");
  noBins["bins"] = 0;
  noBins["binTable"] = json::array();
  noBins["density"] = json::array();
  cases.push_back(noBins);
  json out = subspacetest::reference(cases, folder.path);
  if (out.is_null()) GTEST_SKIP() << "/usr/bin/python3 with numpy not available: reference not run";
  std::vector<float> inputs = {-3, 0.25f};  // far below feature 0's range
  std::map<int, std::vector<float>> mapped;
  for (int version : {1000, 1001, 1002, 1003}) {
    SCOPED_TRACE(version);
    ProbeTransform t;
    t.readSfmMat(file(std::to_string(version) + ".sfm"));
    EXPECT_EQ(t.sfmVersion(), KQuint32(version));
    EXPECT_EQ(t.sfmNumNodes(), 2u);
    EXPECT_EQ(t.nSfmBins(), 4u);
    EXPECT_EQ(t.nTemplatesSfm(), 77u);
    EXPECT_EQ(t.sfmAlgorithm(), 16u);
    EXPECT_EQ(t.sfmDateTime().time_t(), 1234);
    EXPECT_EQ(t.thetaPtr()[1], 0.25f);
    std::vector<float> data = inputs;
    t.sfmTransformFeatures(reinterpret_cast<unsigned char*>(data.data()), 8);
    mapped[version] = data;
    if (version == 1001) {
      // Histogram probabilities: clamped below and above, a negative P
      // less than one bin below, inside by the bins' sums.
      EXPECT_EQ(t.sfmProbability(-3, 0), 0.0);
      EXPECT_EQ(t.sfmProbability(9, 0), 1.0);
      // The value lies 0.25 below the range, half a bin: -0.25 x 0.5 = -0.125. Next, 1.25 covers
      // two whole bins and half of the third: 0.25 + 0.25 + 0.125 = 0.625.
      EXPECT_DOUBLE_EQ(t.sfmProbability(-0.25, 0), -0.125);
      EXPECT_DOUBLE_EQ(t.sfmProbability(1.25, 0), 0.625);
      // Feature 1 begins at -1, so 1.5 lies 2.5 bins into its range.
      EXPECT_DOUBLE_EQ(t.sfmProbability(1.5, 1), 0.1 + 0.4 + 0.5 * 0.3);
      EXPECT_TRUE(std::isnan(t.sfmProbability(std::nan(""), 1)));
    }
  }
  EXPECT_EQ(mapped[1002], mapped[1000]);  // 1002 maps as 1000, 1003 as 1001
  EXPECT_EQ(mapped[1003], mapped[1001]);
  EXPECT_NEAR(mapped[1001][0], 4.2103, 1e-4);
  SubspaceTransform held;
  held.readSfmMat(file("1000.sfm"));
  EXPECT_EQ(errorText([&] { held.readSfmMat(file("n.sfm")); }),
            "sfm file " + file("n.sfm") + ": 3 features for 2 x 1 x 1");
  EXPECT_EQ(errorText([&] { held.readSfmMat(file("bins.sfm")); }),
            "sfm file " + file("bins.sfm") + ": histograms of 0 bins");
  const std::string whole = subspacetest::bytesOfFile(file("1003.sfm"));
  // A cut inside the leading letters fails on them and a later one on the counts, so either
  // message will do, but each shortened file must be refused.
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    graphtest::writeFile(file("cut.sfm"), whole.substr(0, cut));
    std::string text = errorText([&] { held.readSfmMat(file("cut.sfm")); });
    EXPECT_TRUE(text == "Magic number invalid. file: " + file("cut.sfm") ||
                text == "sfm file shorter than its counts: " + file("cut.sfm"))
        << cut << " " << text;
  }
  graphtest::writeFile(file("v.sfm"), std::string("SFM\xEC\x03\0\0", 7));  // 1004
  EXPECT_EQ(errorText([&] { held.readSfmMat(file("v.sfm")); }), "unknown version of sfm Matrix : " + file("v.sfm"));
  EXPECT_EQ(errorText([&] { held.readSfmMat(file("none")); }), "cannot open file: " + file("none"));
  EXPECT_EQ(held.sfmVersion(), 1000u);  // unchanged by every refusal
  EXPECT_EQ(held.nSfmFeatures(), 2u);
}

// Mapping a graph must give the same numbers as mapping a raw buffer that holds its magnitudes.
TEST(SubspaceTransformTest, SfmGraphMapping) {
  const std::vector<float> theta = {1.5f, 0.25f, 2, 1, 0.5f, 3}, r0 = {0.5f, 2, 1, 1, 0, 0.25f};
  SubspaceTransform t = parametric(theta, r0);
  SubspaceTransform wide;
  std::vector<double> zeros(6);
  // The same six features as in `t`, but as 2 nodes with 3 orientations and 1 frequency, the shape
  // of the graph below.
  wide.setSfmMat(theta.data(), r0.data(), 2, 3, 1, 9, 1, 0, nullptr, zeros.data(), zeros.data());
  std::vector<float> magnitudes = {0.5f, 1, 1.5f, 2, 0.25f, 0.75f};
  // Per node three magnitudes, then three phases of 9; a phase mapped by mistake would break the
  // comparison with `raw`.
  std::vector<float> withPhases = {0.5f, 1, 1.5f, 9, 9, 9, 2, 0.25f, 0.75f, 9, 9, 9};
  auto g = subspacetest::floatGraph(2, 1, 3, withPhases, absPhaseC);
  wide.sfmTransformGraph(*g);
  std::vector<float> raw = magnitudes;
  wide.sfmTransformFeatures(reinterpret_cast<unsigned char*>(raw.data()), 24);
  EXPECT_EQ(g->feature(), raw);
  EXPECT_EQ(g->featureType(), KQuint32(absC));
  EXPECT_EQ(g->featureNormType(), 0u);
  EXPECT_FALSE(g->transformed());
  ByteMinimalGraph bytes(notTransformedC, 2, 1, 3, absC, 1, 0, 1, 2, magnitudes.data());
  // Also six values, but 3 frequencies x 1 orientation, so a check of the total count would not
  // notice the mismatch.
  auto other = subspacetest::floatGraph(2, 3, 1, magnitudes);
  EXPECT_EQ(errorText([&] { wide.sfmTransformGraph(bytes); }), "graphA.graphType() unsupported.");
  EXPECT_EQ(errorText([&] { wide.sfmTransformGraph(*other); }), "nFrequencies of incoming graph invalid.");
  // 20 bytes are five floats, one fewer than the six features.
  EXPECT_EQ(errorText([&] { t.sfmTransformFeatures(reinterpret_cast<unsigned char*>(raw.data()), 20); }),
            "Invalid size of incoming feature vector.");
  SubspaceTransform none;
  EXPECT_EQ(errorText([&] { none.sfmTransformFeatures(nullptr, 0); }), "unknown sfm version.");
}

// One const transform serves eight threads. Working memory shared inside it would mix their values
// and show as a difference from the single-threaded result.
TEST(SubspaceTransformTest, ConcurrentMappingThroughOneTransform) {
  std::mt19937 rng(6);
  const std::size_t n = 169 * 4;
  std::vector<float> theta = subspacetest::randomValues(n, rng, 0.1f, 3);
  std::vector<float> r0 = subspacetest::randomValues(n, rng, 0, 2);
  const SubspaceTransform t = parametric(theta, r0);
  std::vector<float> input = subspacetest::randomValues(n, rng, 0, 3);
  std::vector<float> expected = input;
  t.sfmTransformFeatures(reinterpret_cast<unsigned char*>(expected.data()), unsigned(n * 4));
  // Sized before the threads start, so no element moves while a thread writes to its own one and
  // no lock is needed.
  std::vector<std::vector<float>> results(8);
  std::vector<std::thread> threads;
  for (std::size_t k = 0; k < results.size(); ++k)
    threads.emplace_back([&, k] {
      for (int round = 0; round < 20; ++round) {
        results[k] = input;
        t.sfmTransformFeatures(reinterpret_cast<unsigned char*>(results[k].data()), unsigned(n * 4));
      }
    });
  // The results may be read only once the threads have ended.
  for (std::thread& th : threads) th.join();
  for (const auto& r : results) EXPECT_EQ(r, expected);
}

// Covers the factory's steps: optional first and second transform, then optional conversion to the
// wanted type. A null pointer leaves its step out, and the result belongs to the caller.
TEST(SubspaceTransformTest, TransformingGraphCreation) {
  std::mt19937 rng(12);
  std::vector<float> perNode = nodeMatrices(rng);
  SubspaceTransform first, second;
  first.setProjMat(perNode.data(), nodesC, orientC, freqC, 9, 0, 0, 0);
  // The temporary vector dies at the end of this statement, so setProjMat must have copied the
  // matrices.
  second.setProjMat(nodeMatrices(rng).data(), nodesC, orientC, freqC, 9, 0, 0, 0);
  const std::vector<float> values = subspacetest::randomValues(nodesC * lengthC, rng);
  auto f = subspacetest::floatGraph(nodesC, freqC, orientC, values);
  ByteMinimalGraph b(notTransformedC, nodesC, freqC, orientC, absC, 1, 0, 1, 2, values.data());
  DataType toFloat = dataTypeFloat, toDouble = dataTypeDouble, toBit = dataTypeBit;
  std::unique_ptr<MinimalGraph> g(GraphFactory::createAndTransformMinimalGraph(&b, &toFloat, nullptr, nullptr));
  EXPECT_EQ(g->graphType(), graphTypeFloatMinimal);
  EXPECT_EQ(errorText([&] { GraphFactory::createAndTransformMinimalGraph(&b, &toDouble, nullptr, nullptr); }),
            "cannot convert to double !\n");
  EXPECT_EQ(errorText([&] { GraphFactory::createAndTransformMinimalGraph(&b, nullptr, nullptr, &second); }),
            "Identify::convertGraph(...) could not calculate subspaceTrafo");
  EXPECT_EQ(errorText([&] { GraphFactory::createAndTransformMinimalGraph(nullptr, nullptr, nullptr, nullptr); }),
            "Identify::convertGraph() : invalid graph");
  EXPECT_NE(errorText([&] { GraphFactory::createAndTransformMinimalGraph(f.get(), &toBit, nullptr, nullptr); }),
            "(nothing thrown)");  // the bit constructor takes transformed graphs only
  // Projected first, then reduced to bits: one transform gives the first bit type with norm type
  // 1, two give the second with norm type 3.
  std::unique_ptr<MinimalGraph> one(GraphFactory::createAndTransformMinimalGraph(f.get(), &toBit, &first, nullptr));
  EXPECT_EQ(one->graphType(), graphTypeBitMinimalOne);
  EXPECT_EQ(one->featureNormType(), 1u);
  std::unique_ptr<MinimalGraph> two(GraphFactory::createAndTransformMinimalGraph(f.get(), &toBit, &first, &second));
  EXPECT_EQ(two->graphType(), graphTypeBitMinimalTwo);
  EXPECT_EQ(two->featureNormType(), 3u);
  // Without a wanted type the result stays a float graph and must equal a direct projection of the
  // same values.
  std::unique_ptr<MinimalGraph> projected(GraphFactory::createAndTransformMinimalGraph(f.get(), nullptr, &first, nullptr));
  auto direct = subspacetest::floatGraph(nodesC, freqC, orientC, values);
  first.transformGraph(*direct, {});
  EXPECT_EQ(dynamic_cast<FloatMinimalGraph&>(*projected).feature(), direct->feature());
  EXPECT_EQ(f->feature(), values);  // the given graph is not touched
}
