/*
 * Checks how a projection set is chosen for a graph, how the graph is transformed with it, and how
 * the result is normalised against reference scores. Selector and normalisation files come from
 * the Python reference: SelectorFiles collects requests, and write() must carry them out before a
 * selector loads the returned paths. Tests that need these files are skipped when the reference
 * gives no result. Projection files are written directly through SubspaceTransform. The last test
 * uses a matcher with fixed scores, so that the statistics of PromatNormalization can be checked
 * by hand.
 */
#include "EGM/BitMinimalGraph.h"
#include "EGM/ByteMinimalGraph.h"
#include "EGM/FloatGraph.h"
#include "EGM/PromatNormalization.h"
#include "EGM/PromatSelector.h"
#include "EGM/SubspaceTransform.h"
#include "SubspaceTestSupport.h"

#include <cmath>
#include <numbers>

using namespace kqegm;
using graphtest::errorText;
using nlohmann::json;

namespace {

// Selector files of nodes x 2 x 3 graphs written by the Python reference.
struct SelectorFiles {
  // Held by reference, so the folder has to outlive this object.
  graphtest::TempFolder& folder;
  json cases = json::array();

  std::string path(const std::string& nameA) const { return (folder.path / nameA).string(); }

  // Queues a file and returns its path at once; the file does not exist until write() has run. The
  // matrix has one row per basis vector, so matrixA needs basisA * featuresA values. The frequency
  // count is fixed at 2, which makes the default graph layout 5 x 2 x 3 = 30 values.
  std::string psm(const std::string& nameA, const std::vector<float>& matrixA, KQuint32 basisA, KQuint32 featuresA,
                  KQuint32 nodesA = 5, KQuint32 orientA = 3, int versionA = 1000) {
    cases.push_back({{"op", "write_psm"}, {"file", path(nameA)}, {"version", versionA}, {"time", 77},
                     {"nodes", nodesA}, {"frequencies", 2}, {"orientations", orientA}, {"features", featuresA},
                     {"basis", basisA}, {"psmNodes", nodesA}, {"nTemplates", 12}, {"parameter", 0.25},
                     {"flags", 3}, {"matrix", matrixA}});
    return path(nameA);
  }
  std::string pmn(const std::string& nameA, const std::vector<float>& valuesA, int versionA = 1000) {
    cases.push_back({{"op", "write_pmn"}, {"file", path(nameA)}, {"version", versionA}, {"values", valuesA}});
    return path(nameA);
  }
  // Sends all queued requests to the reference in one call. False means that it gave no result,
  // and the tests then skip.
  bool write() { return !subspacetest::reference(cases, folder.path).is_null(); }
};

// Writes one square matrix per node with frequencies times orientations values a side, which is 6
// x 6 for 2 x 3. With identityA the random values are overwritten by unit matrices, so that the
// product leaves the features as they are.
std::string projection(const std::filesystem::path& pathA, KQuint32 nodesA, KQuint32 freqA, KQuint32 orientA,
                       std::mt19937& rngA, bool identityA = false) {
  const KQuint32 l = freqA * orientA;
  std::vector<float> m = subspacetest::randomValues(nodesA * l * l, rngA);
  if (identityA)
    for (KQuint32 k = 0; k < nodesA; ++k)
      for (KQuint32 r = 0; r < l; ++r)
        for (KQuint32 c = 0; c < l; ++c) m[(k * l + r) * l + c] = r == c ? 1.0f : 0.0f;
  SubspaceTransform t;
  // Orientations are passed before frequencies, the reverse of this helper's own parameters. Both
  // are plain integers, so the compiler would not notice a swap.
  t.setProjMat(m.data(), nodesA, orientA, freqA, 9, 0, 0, 0);
  t.writeProjMat(pathA.string());
  return pathA.string();
}

// Here the matrices run across the nodes: one of 5 x 5 for each of the 2 x 3 = 6 pairs of
// frequency and orientation.
std::string rearrangedProjection(const std::filesystem::path& pathA, std::mt19937& rngA) {
  std::vector<float> m = subspacetest::randomValues(6 * 5 * 5, rngA);
  SubspaceTransform t;
  t.setProjMatForRearrangedFeatures(m.data(), 5, 3, 2, 9, 0, 0, 0);
  t.writeProjMat(pathA.string());
  return pathA.string();
}

}  // namespace

TEST(PromatSelectorTest, SelectionByReconstructionMatchesNumpy) {
  graphtest::TempFolder folder;
  SelectorFiles files{folder};
  std::mt19937 rng(31);
  std::vector<std::string> psms;
  // The four basis vectors cover 24 features, fewer than the 30 values of a graph. The middle file
  // has version 1001, so both accepted versions take part in the selection.
  for (int j = 0; j < 3; ++j)
    psms.push_back(files.psm("s" + std::to_string(j) + ".psm", subspacetest::randomValues(4 * 24, rng), 4, 24, 5, 3,
                             j == 1 ? 1001 : 1000));
  if (!files.write()) GTEST_SKIP() << "/usr/bin/python3 with numpy not available: reference not run";
  PromatSelector selector;
  for (const std::string& psm : psms)
    selector.addPromat(psm, projection(folder.path / (psm + ".pm"), 5, 2, 3, rng), "", "", "");
  const auto* first = selector.selectorMatrix(0);
  EXPECT_EQ(first->version, 1000u);
  EXPECT_EQ(first->parameter, 0.25);
  EXPECT_EQ(first->nTemplates, 12u);
  EXPECT_EQ(first->dateTime.time_t(), 77);
  EXPECT_EQ(selector.selectorMatrix(1)->flags, 3);
  // The transposed copy is laid out by feature and then basis vector: feature 1 of basis vector 2
  // sits at 1 * 4 + 2 = 6 there and at 2 * 24 + 1 = 49 in the original.
  EXPECT_EQ(first->matrixT[1 * 4 + 2], first->matrix[2 * 24 + 1]);
  json cases = json::array();
  std::vector<KQuint32> ours;
  for (int round = 0; round < 12; ++round) {
    const FeatureType type = round % 3 == 0 ? absPhaseC : absC;
    // Phases double the distance between nodes from 6 to 12 values. The reference is given this
    // stride as a number of its own, while the selector has to get it from the graph.
    const KQuint32 stride = 6 * (type == absPhaseC ? 2 : 1);
    std::vector<float> values = subspacetest::randomValues(5 * stride, rng, 0, 1);
    auto g = subspacetest::floatGraph(5, 2, 3, values, type);
    ours.push_back(selector.selectPromat(*g));
    // The raw overload receives only bytes and their length, here 5 * 6 * 4 = 120, and no feature
    // type, so it is compared for plain magnitudes alone.
    if (type == absC) {
      EXPECT_EQ(selector.selectPromat(reinterpret_cast<const unsigned char*>(values.data()), 5 * 6 * 4), ours.back());
    }
    cases.push_back({{"op", "select"}, {"psm", psms}, {"features", values}, {"nodes", 5}, {"frequencies", 2},
                     {"orientations", 3}, {"stride", stride}});
  }
  json out = subspacetest::reference(cases, folder.path);
  std::set<KQuint32> seen;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    EXPECT_EQ(ours[i], out[i].get<KQuint32>()) << i;
    seen.insert(ours[i]);
  }
  EXPECT_GT(seen.size(), 1u);  // the cases do not all pick one set
}

TEST(PromatSelectorTest, SelectionByValueAndIndexes) {
  graphtest::TempFolder folder;
  std::mt19937 rng(2);
  PromatSelector one;
  // The five names stand for the selector file, the standard projection, the rearranged
  // projection, the sfm file and the normalisation file, in that order.
  one.addPromat("", projection(folder.path / "a.pm", 5, 2, 3, rng), "", "", "");
  // A single set leaves nothing to choose, so index 0 comes back although no selector value was
  // given.
  EXPECT_EQ(one.selectPromat(2.5f), 0u);
  auto g = subspacetest::floatGraph(5, 2, 3, subspacetest::randomValues(30, rng));
  EXPECT_EQ(one.selectPromat(*g), 0u);  // fewer than two selector matrices
  PromatSelector three;
  // In this overload the set's selector value comes first. The argument writes b.pm anew before
  // each call, so the three sets share a file name but not their matrices.
  for (float v : {0.0f, 10.0f, 20.0f}) three.addPromat(v, "", projection(folder.path / "b.pm", 5, 2, 3, rng), "", "", "");
  // 15 is equally far from 10 and 20, and the earlier set wins the tie; 16 is nearer to 20 and
  // gives index 2.
  EXPECT_EQ(three.selectPromat(15.0f), 1u);
  EXPECT_EQ(three.selectPromat(16.0f), 2u);
  PromatSelector two;
  two.addPromat("", folder.path / "a.pm", "", "", "");
  two.addPromat("", folder.path / "b.pm", "", "", "");
  EXPECT_EQ(errorText([&] { two.selectPromat(1.0f); }), "no selector values given");
  // A selection that names no loaded set.
  EXPECT_EQ(errorText([&] { one.createTransformedGraph(1, *g, dataTypeFloat); }),
            "no set of projection matrices 1 (1 loaded)");
}

TEST(PromatSelectorTest, LoadingErrors) {
  graphtest::TempFolder folder;
  SelectorFiles files{folder};
  std::mt19937 rng(3);
  // The file that the mismatches are measured against. Added after it, the next one is refused for
  // 5 orientations instead of 8 and the one after that for 3 basis vectors instead of 2, because
  // the matrices of one selector must agree.
  const std::string eight = files.psm("8.psm", subspacetest::randomValues(2 * 10, rng), 2, 10, 5, 8);
  const std::string five = files.psm("5.psm", subspacetest::randomValues(2 * 10, rng), 2, 10, 5, 5);
  const std::string basis = files.psm("b.psm", subspacetest::randomValues(3 * 10, rng), 3, 10, 5, 8);
  // 81 is one more than the 5 x 2 x 8 = 80 values of such a graph.
  const std::string wide = files.psm("w.psm", subspacetest::randomValues(2 * 81, rng), 2, 81, 5, 8);
  const std::string big = files.psm("big.psm", subspacetest::randomValues(2 * 10, rng), 2, 10, 512, 3);
  // No features times any number of basis vectors is an empty matrix, so the file length cannot
  // give the huge count away; the count needs a check of its own.
  const std::string noFeatures = files.psm("nf.psm", {}, 0xFFFFFFFFu, 0, 5, 8);
  const std::string pmn = files.pmn("n.pmn", {1, 2, 3});
  // Version 1001 is accepted for selector files but not for normalisation files.
  const std::string pmnVersion = files.pmn("v.pmn", {1}, 1001);
  files.cases.push_back({{"op", "write_psm"}, {"file", files.path("v.psm")}, {"version", 1002}, {"time", 0},
                         {"nodes", 1}, {"frequencies", 1}, {"orientations", 1}, {"features", 1}, {"basis", 1},
                         {"psmNodes", 1}, {"nTemplates", 1}, {"flags", 0}, {"matrix", {1.0}}});
  if (!files.write()) GTEST_SKIP() << "/usr/bin/python3 with numpy not available: reference not run";
  // These few bytes are enough, because the magic number is judged before the missing rest is.
  graphtest::writeFile(folder.path / "magic.psm", "PSX\xE8\x03");
  const std::string psmBytes = subspacetest::bytesOfFile(eight), pmnBytes = subspacetest::bytesOfFile(pmn);
  const std::string pm = projection(folder.path / "p.pm", 5, 2, 3, rng);
  const std::string sfm = files.path("s.sfm");
  // The arrays with one entry per graph value need 5 * 3 * 2 = 30 entries.
  json sfmCase = {{"op", "write_sfm"}, {"file", sfm}, {"version", 1000}, {"time", 0}, {"nodes", 5},
                  {"orientations", 3}, {"frequencies", 2}, {"algorithm", 9}, {"bins", 0}, {"nTemplates", 1},
                  {"lower", std::vector<double>(30)}, {"upper", std::vector<double>(30)}, {"binTable", json::array()},
                  {"theta", std::vector<float>(30, 1)}, {"r0", std::vector<float>(30, 1)}};
  subspacetest::reference(json::array({sfmCase}), folder.path);
  // An action on a fresh selector and the whole message it must raise. The actions capture the
  // paths above by reference, so they have to run within this test.
  struct Case {
    std::function<void(PromatSelector&)> action;
    std::string message;
  };
  const std::vector<Case> cases = {
      {[&](PromatSelector& s) { s.addPromat(files.path("magic.psm"), "", "", "", ""); },
       "Magic number invalid. file: " + files.path("magic.psm")},
      {[&](PromatSelector& s) { s.addPromat(files.path("v.psm"), "", "", "", ""); },
       "unknown version of promatSelectorMatrix : " + files.path("v.psm")},
      {[&](PromatSelector& s) { s.addPromat(files.path("none.psm"), "", "", "", ""); },
       "cannot open file: " + files.path("none.psm")},
      {[&](PromatSelector& s) {
         s.addPromat(eight, "", "", "", "");
         s.addPromat(five, "", "", "", "");
       },
       "Invalid selector matrix: file: " + five + ".  wrong number of orientations. "},
      {[&](PromatSelector& s) {
         s.addPromat(eight, "", "", "", "");
         s.addPromat(basis, "", "", "", "");
       },
       "Invalid selector matrix: file: " + basis + ".  wrong number of basis vectors. "},
      {[&](PromatSelector& s) { s.addPromat(wide, "", "", "", ""); },
       "Invalid selector matrix: file: " + wide + ". 81 features for graphs of 5 x 2 x 8 values. "},
      {[&](PromatSelector& s) { s.addPromat(big, "", "", "", ""); },
       "Invalid selector matrix: file: " + big + ". graphs of 512 x 2 x 3 values do not exist. "},
      {[&](PromatSelector& s) { s.addPromat(noFeatures, "", "", "", ""); },
       "Invalid selector matrix: file: " + noFeatures + ". 4294967295 basis vectors of no features. "},
      {[&](PromatSelector& s) { s.addPromat("", "", "", "", pmnVersion); },
       "unknown version of pmn matrix : " + pmnVersion},
      {[&](PromatSelector& s) {
         // Two standard projections but only one sfm file: a kind of file that is in use has to be
         // given for every set.
         s.addPromat("", pm, "", sfm, "");
         s.addPromat("", pm, "", "", "");
       },
       "number of std promats, rearr promats, sfmmats, pmnmats and selectormats inconsistent."},
      {[&](PromatSelector& s) {
         s.addPromat("", pm, "", "", "");
         // The weight of the third node lies below the smallest one accepted; the number of
         // weights is right, so only the value can be the reason.
         s.setStdNodeWeights({1, 1, 0.00001f, 1, 1});
       },
       "One or more node weights are to small."},
      {[&](PromatSelector& s) {
         s.addPromat("", pm, "", "", "");
         s.setStdNodeWeights({1, 1});
       },
       "Number of node weights is not equal to number of nodes."},
      {[&](PromatSelector& s) { s.setRearrNodeWeights({1}); }, "No hgm rearr projection matrices loaded."},
      {[&](PromatSelector& s) {
         auto g = subspacetest::floatGraph(5, 2, 3, std::vector<float>(30, 1));
         s.selectPromatAndTransformRearrGraph(*g);
       },
       "rearr promats not present."},
  };
  for (const Case& c : cases) {
    PromatSelector s;
    EXPECT_EQ(errorText([&] { c.action(s); }), c.message);
  }
  // Forged counts in every header field of a selector file load or fail
  // with a message; none sizes a buffer beyond the file.
  for (std::size_t at = 7; at + 4 <= 39; at += 4)
    for (KQuint32 value : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
      std::string forged = psmBytes;
      // Writes the value with its lowest byte first: 0x80000000 becomes 00 00 00 80. The offsets
      // run from 7 to 35 in steps of 4, which makes eight positions with five values each.
      for (int k = 0; k < 4; ++k) forged[at + std::size_t(k)] = char(value >> (8 * k));
      graphtest::writeFile(folder.path / "forged.psm", forged);
      PromatSelector s;
      const std::string text = errorText([&] { s.addPromat(files.path("forged.psm"), "", "", "", ""); });
      // A forged value may still describe a file that fits, so success is allowed. Any message
      // other than these three counts as a failure, and the offset and value are printed with it.
      EXPECT_TRUE(text == "(nothing thrown)" || facetest::startsWith(text, "Invalid selector matrix") ||
                  facetest::startsWith(text, "unknown version") || facetest::startsWith(text, "selector matrix file shorter"))
          << at << " " << value << " " << text;
    }
  // Damaged lengths: every cut of a selector and a normalisation file.
  for (const auto& [bytes, name] : {std::pair{psmBytes, "cut.psm"}, std::pair{pmnBytes, "cut.pmn"}}) {
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
      graphtest::writeFile(folder.path / name, bytes.substr(0, cut));
      PromatSelector s;
      // The name is a plain character pointer here, so it is made a string to compare the contents
      // and not the addresses.
      const bool isPsm = std::string(name) == "cut.psm";
      std::string text = errorText([&] {
        isPsm ? s.addPromat(files.path(name), "", "", "", "") : s.addPromat("", "", "", "", files.path(name));
      });
      EXPECT_TRUE(facetest::startsWith(text, "Magic number invalid") ||
                  facetest::startsWith(text, isPsm ? "selector matrix file shorter" : "normalisation file shorter"))
          << cut << text;
      // A refused file must not leave a partly read matrix in the selector's count.
      EXPECT_EQ(s.nSelectorMatrices(), 0u);
    }
  }
}

TEST(PromatSelectorTest, TransformedGraphsAndFeatures) {
  graphtest::TempFolder folder;
  std::mt19937 rng(9);
  const std::string pm = projection(folder.path / "p.pm", 5, 2, 3, rng);
  const std::string rearr = rearrangedProjection(folder.path / "r.pm", rng);
  SelectorFiles files{folder};
  const std::string psm = files.psm("s.psm", subspacetest::randomValues(2 * 30, rng), 2, 30);
  if (!files.write()) GTEST_SKIP() << "/usr/bin/python3 with numpy not available: reference not run";
  PromatSelector plain, both;
  plain.addPromat(psm, pm, "", "", "");  // the selector file gives the feature layout
  both.addPromat("", pm, rearr, "", "");
  std::vector<float> values = subspacetest::randomValues(30, rng, 0, 1);
  auto g = subspacetest::floatGraph(5, 2, 3, values, absC, 4, 5);
  std::unique_ptr<MinimalGraph> f = plain.createTransformedGraph(0, *g, dataTypeFloat);
  EXPECT_EQ(f->graphType(), graphTypeFloatMinimal);
  EXPECT_TRUE(f->transformed());
  EXPECT_EQ(f->featureNormType(), 1u);
  EXPECT_EQ(f->personId(), 4u);
  EXPECT_EQ(f->nProjMatrices(), 1u);
  EXPECT_EQ(f->projMatrixIdx(), 0u);
  // Gives the expected floats by a second route: the same projection file, applied by
  // SubspaceTransform to another graph with the same values. The second graph is needed because
  // transformGraph works in place, while g has to stay untransformed until the end of the test.
  SubspaceTransform direct;
  direct.readProjMat(pm);
  auto copy = subspacetest::floatGraph(5, 2, 3, values);
  direct.transformGraph(*copy, {});
  EXPECT_EQ(dynamic_cast<FloatMinimalGraph&>(*f).feature(), copy->feature());
  // The raw-feature path gives the same floats.
  unsigned char* out = nullptr;
  KQuint32 outLength = 0;
  // The length is in bytes: 30 floats of 4 bytes make 120. The 116 passed further down is one
  // float short and is refused.
  plain.createTransformedFeatures(0, reinterpret_cast<const unsigned char*>(values.data()), 120, dataTypeFloat, out,
                                  outLength);
  // The returned array belongs to the caller. It is handed over before the assertion, which would
  // leave the test early on failure, and is released with delete[].
  std::unique_ptr<unsigned char[]> owned(out);
  ASSERT_EQ(outLength, 120u);
  EXPECT_EQ(std::memcmp(out, copy->feature().data(), 120), 0);
  EXPECT_EQ(errorText([&] {
              plain.createTransformedFeatures(0, reinterpret_cast<const unsigned char*>(values.data()), 116,
                                              dataTypeFloat, out, outLength);
            }),
            "Invalid size of incoming feature vector.");
  // With rearranged projections: two vectors, normalisation type 3.
  std::unique_ptr<MinimalGraph> b = both.createTransformedGraph(0, *g, dataTypeByte);
  EXPECT_EQ(b->graphType(), graphTypeByteMinimal);
  EXPECT_EQ(b->featureNormType(), 3u);
  // The standard and the rearranged vector are held together, which doubles the 3 orientations to
  // 6.
  EXPECT_EQ(b->nOrientations(), 6u);
  std::unique_ptr<MinimalGraph> bits = both.createTransformedGraph(0, *g, dataTypeBit);
  EXPECT_EQ(bits->graphType(), graphTypeBitMinimalTwo);
  // Full graphs keep their geometry.
  std::vector<FloatGraph::Point> nodes = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}};
  FloatGraph full(notTransformedC, 5, 2, 3, absC, 1, 0, 4, 5, values.data(), 66, nodes, {{0, 1}}, DisplayGraph());
  // A full float graph becomes a full byte graph, whereas the minimal graph above became a minimal
  // one.
  std::unique_ptr<MinimalGraph> fullByte = plain.createTransformedGraph(0, full, dataTypeByte);
  EXPECT_EQ(fullByte->graphType(), graphTypeByte);
  EXPECT_EQ(dynamic_cast<Graph&>(*fullByte).nodePosVec(), nodes);
  EXPECT_EQ(dynamic_cast<Graph&>(*fullByte).stationId(), 66u);
  EXPECT_EQ(errorText([&] { plain.createTransformedGraph(0, *g, dataTypeDouble); }), "dataType: 2 not supported.");
  // In place.
  plain.selectPromatAndTransformStdGraph(*g);
  // The call above overwrites g, so it has to come after every use of the untransformed features.
  // The equal result also shows that the createTransformedGraph calls left g as it was.
  EXPECT_EQ(g->feature(), copy->feature());
  EXPECT_EQ(g->nProjMatrices(), 1u);
}

TEST(PromatSelectorTest, NormalisationVectors) {
  graphtest::TempFolder folder;
  SelectorFiles files{folder};
  std::mt19937 rng(5);
  const std::string ones = files.pmn("1.pmn", std::vector<float>(128, 1.0f));
  const std::string zeros = files.pmn("0.pmn", std::vector<float>(128, 0.0f));
  const std::string short64 = files.pmn("64.pmn", std::vector<float>(64, 0.0f));
  if (!files.write()) GTEST_SKIP() << "/usr/bin/python3 with numpy not available: reference not run";
  // 8 nodes x 2 x 8 = 128 features; identity projections keep positive values positive.
  const std::string pm = projection(folder.path / "id.pm", 8, 2, 8, rng, true);
  PromatSelector selector;
  selector.addPromat("", pm, "", "", ones);
  selector.addPromat("", pm, "", "", zeros);
  auto g = subspacetest::floatGraph(8, 2, 8, subspacetest::randomValues(128, rng, 0.1f, 1));
  std::unique_ptr<MinimalGraph> bits = selector.createTransformedGraph(1, *g, dataTypeBit);
  // The graph carries one mean and one alpha for each loaded set and not just for the set it was
  // transformed with: entry 0 belongs to the vector of ones, entry 1 to the vector of zeros.
  ASSERT_EQ(bits->nProjMatrices(), 2u);
  EXPECT_EQ(bits->projMatrixIdx(), 1u);
  EXPECT_EQ(bits->meanArr()[0], 1.0f);
  EXPECT_EQ(bits->alphaArr()[0], 2.0f);
  EXPECT_EQ(bits->meanArr()[1], 0.0f);
  EXPECT_EQ(bits->alphaArr()[1], 1.0f);
  EXPECT_EQ(errorText([&] { selector.createTransformedGraph(0, *g, dataTypeByte); }),
            "datatype of graph (0) is not bit.");
  // Every normalisation vector must hold nBits values, not only the first.
  PromatSelector uneven;
  uneven.addPromat("", pm, "", "", ones);
  uneven.addPromat("", pm, "", "", short64);
  // Set 0 is the one asked for, and its own vector has the right 128 values. The 64 in the message
  // comes from set 1, so a set that is not selected can still stop the call.
  EXPECT_EQ(errorText([&] { uneven.createTransformedGraph(0, *g, dataTypeBit); }),
            "number of bit features invalid: 128. Expected number of features: 64");
}

TEST(PromatSelectorTest, SfmFunction) {
  const double a = 1.948854378, b = 0.72824488, x = 0.6;
  // The denominator is the integral of the numerator over x from 0 to infinity, so the function
  // has unit area there. Substituting u = x - b splits that integral into the exponential term and
  // the error function term.
  const double expected =
      2 * a * x * std::exp(-a * (x - b) * (x - b)) /
      (std::exp(-a * b * b) + std::sqrt(std::numbers::pi * a) * b * (1 + std::erf(std::sqrt(a) * b)));
  EXPECT_DOUBLE_EQ(PromatSelector::sfmFunctionF(x, a, b), expected);
  // Reversing the signs of both parameters must not change the result, although the formula above
  // would give another value if it took them as they are.
  EXPECT_DOUBLE_EQ(PromatSelector::sfmFunctionF(x, -a, -b), expected);
  EXPECT_DOUBLE_EQ(PromatSelector::sfmErf(0.5), std::erf(0.5));
}

// ---- projection-matrix normalisation

namespace {
// Replaces a real comparison by a list of fixed scores picked by template offset. The divisor 8
// has to equal the stride set in referenceSet: offset 16 gives the third score. An offset beyond
// the list makes at() throw instead of reading past the end.
class ListMatcher : public ReferenceMatcher {
public:
  explicit ListMatcher(std::vector<float> valuesA) : valuesM(std::move(valuesA)) {}
  void setProbe(const float*, KQuint32 sizeA) override { probeSizeM = sizeA; }
  float similarity(KQuint32 offsetA, KQuint32) override { return valuesM.at(offsetA / 8); }
  KQuint32 probeSizeM = 0;

private:
  std::vector<float> valuesM;
};

ReferenceSet referenceSet(std::vector<float> valuesA, KQuint32 templateSizeA) {
  ReferenceSet set;
  // The count is taken before the next line moves the values into the matcher; afterwards the
  // vector could no longer be relied on for its size.
  set.nTemplates = KQuint32(valuesA.size());
  set.matcher = std::make_unique<ListMatcher>(std::move(valuesA));
  set.templateSize = templateSizeA;
  set.stride = 8;
  set.offset = 0;
  return set;
}
}  // namespace

TEST(PromatNormalizationTest, MeanAndSigma) {
  struct Left {
    KQuint32 templates, g;
  };
  // The number left out does not grow evenly: 250 templates still give 1, 600 give 2, and a single
  // template more than 1000 raises it from 4 to 5.
  for (const Left& c : {Left{100, 1}, Left{200, 1}, Left{201, 1}, Left{250, 1}, Left{600, 2}, Left{1000, 4},
                        Left{1001, 5}})
    EXPECT_EQ(PromatNormalization::leftOut(c.templates), c.g) << c.templates;
  auto g = subspacetest::floatGraph(2, 2, 3, std::vector<float>(12, 0.5f));
  // Makes the graph carry two means and alphas, one pair for each of the two sets added below.
  g->setnProjMatrices(2);
  PromatNormalization norm(11);
  norm.calcMeanSigma(*g);  // no sets: nothing changes
  EXPECT_EQ(g->meanArr()[0], 0.0f);
  // 48 is the template size in bytes and has to equal that of the probe: 2 x 2 x 3 = 12 floats of
  // 4 bytes.
  norm.referenceSets().push_back(referenceSet({9, 1, 1, 1}, 48));
  norm.referenceSets().push_back(referenceSet({5, 2, 4}, 48));
  norm.calcMeanSigma(*g);
  // Sets this small leave out their one highest score: without the 9 the mean of 1, 1, 1 is 1, and
  // without the 5 the mean of 2 and 4 is 3. No spread is left in the first set, and its alpha is
  // then 1 rather than the result of a division by zero.
  EXPECT_EQ(g->meanArr()[0], 1.0f);
  EXPECT_EQ(g->alphaArr()[0], 1.0f);
  EXPECT_EQ(g->meanArr()[1], 3.0f);
  EXPECT_EQ(g->alphaArr()[1], 10.0f);
  norm.referenceSets().push_back(referenceSet({1, 1}, 0));
  EXPECT_EQ(errorText([&] { norm.calcMeanSigma(*g); }), "reference set result list too short");
  // Three scores are enough to pass the length check that two did not, so the refusal now comes
  // from the 44 bytes against the probe's 48.
  norm.referenceSets().back() = referenceSet({1, 1, 1}, 44);
  EXPECT_EQ(errorText([&] { norm.calcMeanSigma(*g); }),
            "probe data size != gallery data size, incompatible refernce set.");
  // The temporary vector lives only until the end of this declaration, so the graph must have
  // taken over its values by then.
  ByteMinimalGraph bytes(notTransformedC, 2, 2, 3, absC, 1, 0, 1, 2, std::vector<float>(12).data());
  EXPECT_EQ(errorText([&] { norm.calcMeanSigma(bytes); }), "algorithm is HgmFloat: unsupported graphType : 2");
}
