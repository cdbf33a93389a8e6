#include "EGM/FloatGraph.h"
#include "EGM/GraphFactory.h"
#include "GraphTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>

using namespace kqegm;
using graphtest::streamOf;
using graphtest::u32At;

namespace {

void expectSameHeader(const MinimalGraph& aA, const MinimalGraph& bA) {
  EXPECT_EQ(aA.paramStruct(), bA.paramStruct());
  EXPECT_EQ(aA.personId(), bA.personId());
  EXPECT_EQ(aA.imageId(), bA.imageId());
  EXPECT_EQ(aA.projMatrixIdx(), bA.projMatrixIdx());
  ASSERT_EQ(aA.nProjMatrices(), bA.nProjMatrices());
  for (KQuint32 i = 0; i < aA.nProjMatrices(); ++i) {
    EXPECT_EQ(aA.meanArr()[i], bA.meanArr()[i]);
    EXPECT_EQ(aA.alphaArr()[i], bA.alphaArr()[i]);
  }
}

void expectSameGeometry(const Graph& aA, const Graph& bA) {
  EXPECT_EQ(aA.stationId(), bA.stationId());
  EXPECT_EQ(aA.nodePosVec(), bA.nodePosVec());
  EXPECT_EQ(aA.edgeVec(), bA.edgeVec());
  EXPECT_EQ(aA.roi(), bA.roi());
  EXPECT_EQ(aA.displayGraph().center(), bA.displayGraph().center());
  EXPECT_EQ(aA.displayGraph().mouth(), bA.displayGraph().mouth());
  EXPECT_EQ(aA.rotationAngle(), bA.rotationAngle());
  EXPECT_EQ(aA.rotationCenter(), bA.rotationCenter());
  EXPECT_EQ(KQuint32(aA.dateTime().time_t()), KQuint32(bA.dateTime().time_t()));
}

// The header bytes of a version 1000/1001/2000 stream with an old parameter word.
std::string oldHeader(KQuint32 versionA, KQuint32 orientationsA, KQuint32 oldIdA, KQuint32 nodesA = 1,
                      KQuint32 frequenciesA = 1, KQuint32 dataTypeA = 1) {
  std::string s = "KM";
  graphtest::appendU32(s, versionA);
  graphtest::appendU32(s, nodesA << 1 | frequenciesA << 10 | orientationsA << 14 | dataTypeA << 21 | oldIdA << 23);
  for (int i = 0; i < 4; ++i) graphtest::appendU32(s, 7);
  graphtest::appendU32(s, 0);
  if (versionA != 2000) graphtest::appendU32(s, 0);
  return s;
}

}  // namespace

TEST(MinimalGraphTest, DefaultsSettersAndProjectionEntries) {
  FloatMinimalGraph g;
  EXPECT_EQ(g.personId(), ~0ull);
  EXPECT_EQ(g.imageId(), ~0ull);
  EXPECT_EQ(g.projMatrixIdx(), 0xFFFFFFFFu);
  EXPECT_EQ(g.version(), 2007u);
  EXPECT_EQ(g.paramStruct(), 0u);
  EXPECT_EQ(g.graphType(), graphTypeFloatMinimal);
  g.setnNodes(600);
  EXPECT_EQ(g.nNodes(), 88u);
  g.setnOrientations(40);
  EXPECT_EQ(g.nOrientations(), 8u);
  g.setParamId(0x1FF);
  EXPECT_EQ(g.paramId(), 0xFFu);
  EXPECT_EQ(g.nNodes(), 88u);
  g.setnProjMatrices(3);
  EXPECT_EQ(std::vector<float>(g.meanArr(), g.meanArr() + 3), std::vector<float>(3, 0.0f));
  EXPECT_EQ(graphtest::errorText([&] { g.setMean(3, 1); }), "projection matrix index out of range");
  EXPECT_EQ(graphtest::errorText([&] { g.setAlpha(3, 1); }), "projection matrix index out of range");
}

TEST(MinimalGraphTest, TypedFeatureAccessAndDeepCopies) {
  auto source = std::make_unique<FloatGraph>(graphtest::sampleFloatGraph());
  EXPECT_EQ(source->floatFeature()[3], source->feature()[3]);
  EXPECT_EQ(graphtest::errorText([&] { source->byteFeature(); }),
            "MinimalGraph::byteFeature(  ) : data type is not byte!");
  FloatGraph copy(*source);
  FloatGraph assigned;
  assigned = *source;
  std::vector<float> features = source->feature();
  source.reset();
  EXPECT_EQ(copy.feature(), features);
  EXPECT_EQ(assigned.feature(), features);
  EXPECT_EQ(copy.meanArr()[1], 1.5f);
  EXPECT_EQ(assigned.alphaArr()[1], -3.5f);
  EXPECT_EQ(assigned.nodePosVec().size(), 2u);
}

TEST(GraphStreamTest, MinimalStreamLayoutAndLength) {
  FloatMinimalGraph empty;
  std::string bytes = streamOf(empty);
  ASSERT_EQ(bytes.size(), 34u);
  EXPECT_EQ(bytes.substr(0, 2), "KM");
  EXPECT_EQ(u32At(bytes, 2), 2007u);
  std::istringstream in(bytes);
  FloatMinimalGraph back(in);
  // The default graph carries data type byte (0); reading marks it float.
  EXPECT_EQ(back.paramStruct(), 1u << 20);
  EXPECT_EQ(back.personId(), empty.personId());
  EXPECT_EQ(back.nProjMatrices(), 0u);

  std::vector<float> f(3 * 4 * 5);
  for (std::size_t i = 0; i < f.size(); ++i) f[i] = float(i) / 7.0f;
  FloatMinimalGraph g(notTransformedC, 3, 4, 5, absC, 1, 2, 3, 4, f.data());
  bytes = streamOf(g);
  EXPECT_EQ(bytes.size(), 34u + 4 * f.size());
  EXPECT_EQ(g.length(), 26u + 4 * f.size());
  std::istringstream in2(bytes);
  FloatMinimalGraph back2(in2);
  EXPECT_EQ(back2.feature(), f);
  // A null feature pointer gives zeros, not unset values.
  FloatMinimalGraph zeros(notTransformedC, 2, 1, 1, absPhaseC, 1, 0, 0, 0, static_cast<const float*>(nullptr));
  EXPECT_EQ(zeros.feature(), std::vector<float>(4, 0.0f));
}

TEST(GraphStreamTest, FullGraphRoundTripThroughStreamsFilesAndFactory) {
  FloatGraph g = graphtest::sampleFloatGraph();
  std::string bytes = streamOf(g);
  EXPECT_EQ(bytes.substr(0, 2), "KG");
  EXPECT_EQ(bytes.size(), 34u + 2 * 8 + 12 * 4 + 8 + 80 + 2 * 8 + 4 + 2 * 8);
  EXPECT_EQ(g.length(), 26u + 12 * 4 + 96 + 2 * 8 + 2 * 8);
  std::istringstream in(bytes);
  FloatGraph back(in);
  expectSameHeader(back, g);
  expectSameGeometry(back, g);
  EXPECT_EQ(back.feature(), g.feature());

  graphtest::TempFolder folder;
  std::string file = (folder.path / "g.bin").string();
  g.write(file.c_str());
  FloatGraph fromFile(file.c_str());
  expectSameGeometry(fromFile, g);
  std::unique_ptr<MinimalGraph> viaFactory(GraphFactory::createFromFile(graphTypeAutomatic, file.c_str()));
  EXPECT_EQ(viaFactory->graphType(), graphTypeFloat);
  EXPECT_EQ(GraphFactory::graphType(), graphTypeFloat);
  EXPECT_EQ(dynamic_cast<FloatGraph&>(*viaFactory).feature(), g.feature());

  // The minimal part written behind "KM" reads as a minimal graph.
  std::ostringstream minimal;
  static_cast<const FloatMinimalGraph&>(g).FloatMinimalGraph::write(minimal, "KM");
  std::istringstream minimalIn(minimal.str());
  std::unique_ptr<MinimalGraph> m(GraphFactory::createFromStream(graphTypeAutomatic, minimalIn));
  EXPECT_EQ(m->graphType(), graphTypeFloatMinimal);
}

TEST(GraphStreamTest, FileErrors) {
  FloatGraph g = graphtest::sampleFloatGraph();
  EXPECT_EQ(graphtest::errorText([&] { g.write(static_cast<const char*>(nullptr)); }), "No valid file name specified");
  // A file that cannot be created is reported, not ignored.
  graphtest::TempFolder folder;
  const std::string missing = (folder.path / "missing" / "g.bin").string();
  const std::string missingG = (folder.path / "missing" / "g").string();
  EXPECT_EQ(graphtest::errorText([&] { g.write(missing.c_str()); }), "Cannot open file " + missing);
  EXPECT_THROW(g.write(missing.c_str()), kqxcp::IOException);
  EXPECT_EQ(graphtest::errorText([&] { FloatGraph(missing.c_str()); }), "Cannot open file " + missing);
  EXPECT_EQ(graphtest::errorText([&] { FloatMinimalGraph m; m.read(missing.c_str()); }),
            "cannot open file '" + missing + "'!");
  EXPECT_EQ(graphtest::errorText([&] { GraphFactory::createFromFile(graphTypeAutomatic, missingG.c_str()); }),
            "Cannot open file " + missingG);
  std::ostringstream out;
  EXPECT_EQ(graphtest::errorText([&] { g.write(out, "XX"); }), "Invalid magic number");
  EXPECT_TRUE(out.str().empty());
  // Node positions that do not match the node count would make an unreadable stream.
  FloatGraph wrongNodes = g;
  wrongNodes.setNodePosVec({{1, 1}});
  EXPECT_THROW(wrongNodes.write(out), kqxcp::IOException);
  EXPECT_TRUE(out.str().empty());
}

TEST(GraphStreamTest, OldHeaders) {
  struct Case {
    KQuint32 version, orientations, oldId;
    const char* error;
    KQuint32 normType;
  };
  for (const Case& c : {Case{2000, 5, 21, nullptr, 3}, Case{2000, 5, 11, nullptr, 1}, Case{1001, 5, 0, nullptr, 1},
                        Case{1000, 31, 21, nullptr, 3}, Case{2000, 5, 300, "Param ID has to be <= 256", 0},
                        Case{2000, 33, 0, "Number of orientations has to be <= 32", 0},
                        // 32 does not fit the 5-bit field: refused rather than read as 0.
                        Case{1000, 32, 0, "Number of orientations has to be <= 32", 0}}) {
    std::string bytes = oldHeader(c.version, c.orientations, c.oldId);
    bytes.append(4 * c.orientations, '\0');
    std::istringstream in(bytes);
    FloatMinimalGraph g;
    std::string text = graphtest::errorText([&] { g.read(in); });
    if (c.error != nullptr) {
      EXPECT_EQ(text, c.error) << c.version << " " << c.orientations << " " << c.oldId;
      EXPECT_EQ(g.paramStruct(), 0u);
      continue;
    }
    EXPECT_EQ(text, "(nothing thrown)") << c.version << " " << c.oldId;
    EXPECT_EQ(g.featureNormType(), c.normType);
    EXPECT_EQ(g.nOrientations(), c.orientations);
    EXPECT_EQ(g.paramId(), 0u);
    EXPECT_EQ(g.version(), c.version);
    EXPECT_EQ(g.feature().size(), c.orientations);
  }
}

TEST(GraphStreamTest, Version1000FullGraphAndMinimalProbe) {
  // "KM", header, features, "KG" and 1000, then a 64-byte display graph.
  std::string bytes = oldHeader(1000, 2, 0);
  for (float v : {1.5f, -2.0f}) graphtest::appendU32(bytes, std::bit_cast<KQuint32>(v));
  std::string minimal = bytes;
  bytes += "KG";
  graphtest::appendU32(bytes, 1000);
  graphtest::appendU32(bytes, 5);  // station
  graphtest::appendU32(bytes, 86400);
  for (KQuint32 v : {1u, 2u, 30u, 40u, 7u, 8u, 9u, 10u, 11u, 12u, 1u, 1u, 2u, 2u, 3u, 3u})
    graphtest::appendU32(bytes, v);
  for (KQuint32 v : {4u, 5u, 1u, 0u, 1u}) graphtest::appendU32(bytes, v);  // node, 1 edge (0, 1)
  std::istringstream in(bytes);
  std::unique_ptr<MinimalGraph> g(GraphFactory::createFromStream(graphTypeAutomatic, in));
  auto& full = dynamic_cast<FloatGraph&>(*g);
  EXPECT_EQ(full.displayGraph().rotationAngle(), 0.0);
  EXPECT_EQ(full.rotationCenter(), DisplayGraph::Point(7, 8));
  EXPECT_EQ(full.displayGraph().imageHeight(), 12u);
  EXPECT_EQ(full.nodePosVec(), (std::vector<Graph::Point>{{4, 5}}));
  EXPECT_EQ(full.edgeVec().size(), 1u);
  EXPECT_EQ(full.feature(), (std::vector<float>{1.5f, -2.0f}));
  EXPECT_EQ(full.dateTime().time_t(), 86400);

  std::istringstream minimalIn(minimal);
  std::unique_ptr<MinimalGraph> m(GraphFactory::createFromStream(graphTypeAutomatic, minimalIn));
  EXPECT_EQ(m->graphType(), graphTypeFloatMinimal);
  EXPECT_EQ(GraphFactory::graphType(), graphTypeFloatMinimal);
}

TEST(GraphStreamTest, ByteFeaturesReadAsFloats) {
  std::string bytes = oldHeader(2000, 3, 0, 1, 1, 0);
  bytes += std::string("\x05\xFB\x7F", 3);
  std::istringstream in(bytes);
  FloatMinimalGraph g(in);
  EXPECT_EQ(g.feature(), (std::vector<float>{5.0f / 1240.0f, -5.0f / 1240.0f, 127.0f / 1240.0f}));
  EXPECT_EQ(g.dataTypeBits(), 1u);
}

TEST(GraphStreamTest, RefusedVersionsAndDamagedStreamsLeaveTheGraphUnchanged) {
  FloatGraph g = graphtest::sampleFloatGraph();
  std::string good = streamOf(g);
  std::string v2005 = good;
  v2005[2] = static_cast<char>(2005 & 0xFF);
  FloatGraph target = graphtest::sampleFloatGraph(3);
  const std::string before = streamOf(target);
  std::istringstream in(v2005);
  EXPECT_EQ(graphtest::errorText([&] { target.read(in); }), "No valid MinimalGraph version");
  std::string bad = good;
  bad[0] = 'X';
  std::istringstream badIn(bad);
  EXPECT_EQ(graphtest::errorText([&] { target.read(badIn); }), "Corrupt magic number. No valid minimal graph stream");
  // Every truncation throws the I/O error and replaces nothing.
  for (std::size_t n = 0; n < good.size(); ++n) {
    std::istringstream shortIn(good.substr(0, n));
    EXPECT_THROW(target.read(shortIn), kqxcp::IOException) << n;
  }
  EXPECT_EQ(streamOf(target), before);
  // A huge edge count on a short stream allocates nothing and throws.
  std::string hugeEdges = good.substr(0, good.size() - 20);
  graphtest::appendU32(hugeEdges, 0xFFFFFFFFu);
  std::istringstream hugeIn(hugeEdges);
  EXPECT_THROW(target.read(hugeIn), kqxcp::IOException);
  // So does a huge projection count.
  std::string hugeProj = good;
  for (int i = 0; i < 4; ++i) hugeProj[26 + i] = '\xFF';
  hugeProj[30] = '\0';
  std::istringstream hugeProjIn(hugeProj);
  EXPECT_THROW(target.read(hugeProjIn), kqxcp::IOException);
  // An index at or beyond the count is refused.
  std::string badIndex = good;
  badIndex[30] = 2;
  std::istringstream badIndexIn(badIndex);
  EXPECT_EQ(graphtest::errorText([&] { target.read(badIndexIn); }), "projection matrix index is out of range!");
  EXPECT_EQ(streamOf(target), before);
}

TEST(DisplayGraphTest, ImageCoordinates) {
  DisplayGraph d;
  EXPECT_EQ(d.imgCoor({0, 0}), DisplayGraph::Point(2, 2));
  DisplayGraph scaled(wtimg::Roi(100, 50, 200, 200), {50, 50}, 1, 1, 100, 100, {1, 1}, 0, {10, 20}, {1, 1}, {1, 1});
  EXPECT_EQ(scaled.imgCoor({10, 20}), DisplayGraph::Point(122, 92));
  EXPECT_EQ(scaled.leftEyeImgCoor(), DisplayGraph::Point(122, 92));
  // A quarter turn about an explicit centre: (dx, dy) = (11, 1) becomes (-1, 11).
  DisplayGraph turned(wtimg::Roi(0, 0, 100, 100), {1, 1}, 1, 1, 100, 100, {50, 50}, 90, {1, 1}, {1, 1}, {1, 1});
  EXPECT_EQ(turned.imgCoor({60, 50}), DisplayGraph::Point(49, 61));
  DisplayGraph empty = d;
  empty.setImageWidth(0);
  EXPECT_THROW(empty.imgCoor({0, 0}), kqxcp::Exception);
  std::istringstream in(std::string(80, '\0'));
  EXPECT_EQ(graphtest::errorText([&] { d.read(in, 2005); }), "Graph version cannot be handled in DisplayGraph");
}

TEST(GraphStreamTest, TextDumpByteForByte) {
  FloatGraph g = graphtest::sampleFloatGraph();
  graphtest::TempFolder folder;
  std::string file = (folder.path / "g.txt").string();
  g.writeFlavorGraphAsAscii(file.c_str());
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text,
            "pin\t\t\t\t= 1432778632\n"
            "image\t\t\t\t= 42\n"
            "graphtype\t\t\t= free\n"
            "nodes\t\t\t\t= 2\n"
            "edges\t\t\t\t= 2\n"
            "range\t\t\t\t= [0, 149, 0 , 99]\n"
            "roi\t\t\t\t= [-4, 9, 300, 200]\n"
            "number of levels\t\t= 2\n"
            "number of directions\t\t= 3\n"
            "maximum\t\t\t\t= \n"
            "factor\t\t\t\t= \n"
            "sigma\t\t\t\t= \n"
            "DC free\t\t\t\t= \n"
            "space accuracy\t\n"
            "point 0 = [-3, 7],\t\tindex = 0\n"
            "point 1 = [7, 12],\t\tindex = 1\n"
            "egde 0 = [0, 1]\n"
            "egde 1 = [1, 0]\n");
}

TEST(GraphStreamTest, PythonReaderReadsWhatWeWrite) {
  graphtest::TempFolder folder;
  FloatGraph g = graphtest::sampleFloatGraph(3, absPhaseC);
  graphtest::writeFile(folder.path / "full.bin", streamOf(g));
  nlohmann::json parsed = graphtest::pythonParse("float", folder.path / "full.bin");
  if (parsed.is_null()) GTEST_SKIP() << "/usr/bin/python3 not available: stream reader not run";
  EXPECT_EQ(parsed["rest"], 0);
  EXPECT_EQ(parsed["header"]["magic"], "KG");
  EXPECT_EQ(parsed["header"]["paramStruct"], g.paramStruct());
  EXPECT_EQ(parsed["header"]["personId"], g.personId());
  EXPECT_EQ(parsed["header"]["mean"], (std::vector<float>{0.5f, 1.5f}));
  EXPECT_EQ(parsed["header"]["alpha"], (std::vector<float>{2.5f, -3.5f}));
  EXPECT_EQ(parsed["features"].get<std::vector<float>>(), g.feature());
  const nlohmann::json& geometry = parsed["geometry"];
  EXPECT_EQ(geometry["stationId"], 77);
  EXPECT_EQ(geometry["displayGraph"]["roi"], (std::vector<int>{-4, 9, 300, 200}));
  EXPECT_EQ(geometry["displayGraph"]["rotationAngle"], 7.25);
  EXPECT_EQ(geometry["displayGraph"]["rotationCenter"], (std::vector<int>{33, 44}));
  EXPECT_EQ(geometry["nodes"], (std::vector<std::vector<int>>{{-3, 7}, {7, 12}, {17, 17}}));
  EXPECT_EQ(geometry["edges"], (std::vector<std::vector<int>>{{0, 1}, {1, 0}}));

  FloatMinimalGraph minimal(notTransformedC, 2, 1, 2, absC, 1, 0, 5, 6, g.feature().data());
  graphtest::writeFile(folder.path / "minimal.bin", streamOf(minimal));
  parsed = graphtest::pythonParse("float-minimal", folder.path / "minimal.bin");
  EXPECT_EQ(parsed["rest"], 0);
  EXPECT_EQ(parsed["features"].get<std::vector<float>>(), minimal.feature());
}

TEST(GraphStreamTest, WeReadWhatThePythonWriterMakesInEveryVersion) {
  graphtest::TempFolder folder;
  for (int version : {1000, 1001, 2000, 2004, 2006, 2007}) {
    std::filesystem::path file = folder.path / ("v" + std::to_string(version) + ".bin");
    std::string out = facetest::commandOutput("/usr/bin/python3 " + graphtest::script() + " make " +
                                              std::to_string(version) + " " + file.string());
    if (out.empty()) GTEST_SKIP() << "/usr/bin/python3 not available: reference streams not made";
    nlohmann::json expected = nlohmann::json::parse(out);
    std::unique_ptr<MinimalGraph> g(GraphFactory::createFromFile(graphTypeAutomatic, file.string().c_str()));
    auto& full = dynamic_cast<FloatGraph&>(*g);
    const nlohmann::json& h = expected["header"];
    EXPECT_EQ(full.version(), expected["geometry"]["version"]) << version;
    EXPECT_EQ(full.paramStruct(), h["paramStruct"]) << version;
    EXPECT_EQ(full.personId(), h["personId"]) << version;
    EXPECT_EQ(full.imageId(), h["imageId"]) << version;
    EXPECT_EQ(full.projMatrixIdx(), h["projMatrixIdx"]) << version;
    EXPECT_EQ(std::vector<float>(full.meanArr(), full.meanArr() + full.nProjMatrices()),
              h["mean"].get<std::vector<float>>())
        << version;
    EXPECT_EQ(full.feature(), expected["features"].get<std::vector<float>>()) << version;
    const nlohmann::json& d = expected["geometry"]["displayGraph"];
    EXPECT_EQ(full.stationId(), expected["geometry"]["stationId"]) << version;
    EXPECT_EQ(full.dateTime().time_t(), expected["geometry"]["time"]) << version;
    EXPECT_EQ(full.roi().left(), d["roi"][0]) << version;
    EXPECT_EQ(full.displayGraph().imageHeight(), d["imageHeight"]) << version;
    EXPECT_EQ(full.rotationAngle(), d["rotationAngle"]) << version;
    EXPECT_EQ(full.rotationCenter().x, d["rotationCenter"][0]) << version;
    EXPECT_EQ(full.displayGraph().mouth().y, d["mouth"][1]) << version;
    EXPECT_EQ(full.nodePosVec()[1].x, expected["geometry"]["nodes"][1][0]) << version;
    EXPECT_EQ(full.edgeVec().size(), expected["geometry"]["edges"].size()) << version;
  }
}
