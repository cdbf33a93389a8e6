// Graph creators of the face scripts: "createGraph" (empty graphs and
// position files), "createMatchGraphFromFile", "createFacialFeaturePoints"
// and "copyDisplayGraph".
#include "FaceCommands/CreateGraph.h"
#include "FaceCommands/CreateMatchGraphFromFile.h"
#include "FaceCommands/GraphPointCommands.h"

#include "../../EGM/tests/FaceTestSupport.h"
#include "CmdTestSupport.h"

#include "Command/CommandData.h"
#include "Command/CommandParser.h"
#include "CvaImage/Geometry.h"
#include "EGM/BitGraph.h"
#include "EGM/ByteGraph.h"
#include "EGM/DisplayGraph.h"
#include "EGM/FloatGraph.h"
#include "EGM/MatchGraph2D.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using cmdtest::Attributes;
using cmdtest::Pairs;
using Points = std::vector<wtimg::Point2DT<int>>;

// A thrown text without the source positions the framework appends.
std::string withoutPositions(const std::string& textA) { return textA.substr(0, textA.find("\nin kqcmd::")); }

// Each test gets its own fixture, and with it an empty registry and a newly made directory. Within
// one test the registry lasts across calls of run(), which is what the replacement checks build
// on.
class GraphCreators : public ::testing::Test {
protected:
  // The process id in the name keeps test processes that run side by side out of each other's
  // files.
  GraphCreators() : dir(fs::temp_directory_path() / ("graph-creators-" + std::to_string(getpid()))) {
    fs::create_directories(dir);
  }
  ~GraphCreators() override { fs::remove_all(dir); }

  // Binary mode writes the text byte for byte, so line ends reach the reader as the test spelled
  // them. The stream is a temporary and is closed at the end of its statement, so the file is
  // complete before its path is returned.
  std::string file(const std::string& nameA, const std::string& textA) {
    const fs::path path = dir / nameA;
    std::ofstream(path, std::ios::binary) << textA;
    return path.string();
  }
  template <class C>
  std::string run(const Pairs& pairsA) {
    // The command is gone when run() returns, while what it registered stays in data and can be
    // inspected by the test.
    C command(&data);
    Attributes attributes(pairsA);
    const std::string initText = facetest::thrownText([&] { command.init(attributes.get()); });
    // A failed init() ends the run here with its text, so execute() is not tried on a command that
    // was not set up. "(nothing thrown)" is the mark for success that the tests compare with.
    if (initText != "(nothing thrown)") return withoutPositions(initText);
    return withoutPositions(facetest::thrownText([&] { command.execute(); }));
  }
  // A float graph with the given nodes and a display graph of a 100 x 100 image.
  kqegm::FloatGraph graphAt(const Points& nodesA, int centerA = 50) {
    const std::vector<float> features(nodesA.size(), 1.0f);
    // The centre is the part a caller can vary, so that two display graphs can be told apart after
    // a copy. The rest is the same for every graph made here.
    const kqegm::DisplayGraph display(wtimg::Roi(0, 0, 100, 100), {centerA, centerA}, 1, 1, 100, 100, {1, 1}, 0,
                                      {1, 1}, {1, 1}, {1, 1});
    return kqegm::FloatGraph(kqegm::notTransformedC, KQuint32(nodesA.size()), 1, 1, kqegm::absC, 0, 0, 0, 0,
                             features.data(), 0, nodesA, {}, display);
  }

  fs::path dir;
  kqcmd::CommandData data;
};

TEST_F(GraphCreators, CreateGraphRefusesUnknownTypes) {
  // The type is missing in the first case and differs from a known one just by case in the others:
  // "FloatGraph" for "floatGraph" and "bitgraph" for "bitGraph". Type names must match exactly.
  for (const Pairs& pairs : {Pairs{{"graphId", "g"}}, Pairs{{"graphId", "g"}, {"graphType", "FloatGraph"}},
                             Pairs{{"graphId", "g"}, {"graphType", "bitgraph"}}}) {
    EXPECT_EQ(run<kqcmd::CreateGraph>(pairs), "CreateGraph::init(...) : GraphId : g\ncannot handle graphtype.");
  }
}

TEST_F(GraphCreators, CreateGraphRegistersEmptyGraphsOfEachKind) {
  const std::pair<const char*, kqegm::GraphType> kinds[] = {
      {"floatGraph", kqegm::graphTypeFloat}, {"byteGraph", kqegm::graphTypeByte},
      {"matchGraph2D", kqegm::graphTypeMatch2D}, {"bitGraph", kqegm::BitGraph().graphType()},
      {"matchGraph3D", kqegm::graphTypeMatch3D}};
  for (const auto& [text, type] : kinds) {
    // The same id is used for every kind, so each turn also replaces a graph of a different kind
    // left by the turn before.
    EXPECT_EQ(run<kqcmd::CreateGraph>({{"graphId", "g"}, {"graphType", text}}), "(nothing thrown)") << text;
    const kqegm::MinimalGraph* first = data.getMinimalGraphById("g");
    EXPECT_EQ(first->graphType(), type) << text;
    EXPECT_EQ(first->nNodes(), 0u) << text;
    // Looked up as a Graph as well as a MinimalGraph, because the other commands need its node
    // positions and display graph.
    EXPECT_NE(data.getGraphById("g"), nullptr) << text;
  }
  // A second run replaces the graph with a new empty one.
  data.getGraphById("g")->setNodePosVec({{3, 4}});
  // The graph was just given a node, so an empty position list afterwards proves that a new graph
  // took its place and the old one was not kept.
  EXPECT_EQ(run<kqcmd::CreateGraph>({{"graphId", "g"}, {"graphType", "bitGraph"}}), "(nothing thrown)");
  EXPECT_TRUE(data.getGraphById("g")->nodePosVec().empty());
}

TEST_F(GraphCreators, CreateGraphReadsBothPositionLayouts) {
  // A point with a zero coordinate is dropped, which is why "0, 90" is missing from the first
  // result. In the model layout a point needs "[" before "]" and two fields between them, and
  // blanks inside a number are removed: "-5, 1 2" becomes (-5, 12).
  const struct {
    const char* name;
    const char* text;
    Points nodes;
  } cases[] = {
      {"csv", "120, 85\n0, 90\n", {{120, 85}}},
      // Lines of fewer than two fields (and the trailing white space) hold no point.
      {"csv-short", "120, 85\n7\n\n  \n130 ,\t95 \n-4,x\n", {{120, 85}, {130, 95}}},
      {"model", "graph\n  point [ 120 , 85 ]\npoint 120 , 85\npoint ]3,4[\n point [ 7 ]\npoint[ -5, 1 2 ]\n",
       {{120, 85}, {-5, 12}}},
  };
  for (const auto& c : cases) {
    // Each case has its own file and graph id, so a result left by an earlier case cannot pass for
    // the current one.
    const std::string name = file(std::string(c.name) + ".txt", c.text);
    EXPECT_EQ(run<kqcmd::CreateGraph>({{"graphId", c.name}, {"graphType", "byteGraph"}, {"pos2dFile", name}}),
              "(nothing thrown)")
        << c.name;
    const kqegm::Graph* graph = data.getGraphById(c.name);
    EXPECT_EQ(graph->nodePosVec(), c.nodes) << c.name;
    // The case asks for "byteGraph", yet a graph made from a position file is a FloatGraph. Code
    // that relies on the requested type after reading a file would be misled.
    const auto* floats = dynamic_cast<const kqegm::FloatGraph*>(graph);
    ASSERT_NE(floats, nullptr) << c.name;
    EXPECT_EQ(floats->nNodes(), c.nodes.size());
    EXPECT_EQ(floats->nFrequencies(), 4u);
    EXPECT_EQ(floats->nOrientations(), 12u);
    // Each node gets 4 x 12 = 48 features, all zero because a position file holds no features. The
    // two nodes of "csv-short" give 96 values.
    EXPECT_EQ(floats->feature(), std::vector<float>(c.nodes.size() * 48, 0.0f)) << c.name;
    EXPECT_TRUE(graph->edgeVec().empty());
  }
}

TEST_F(GraphCreators, CreateGraphFileFailuresAreWrapped) {
  // A semicolon fits neither the comma layout nor the "point" layout, so the format itself is
  // refused.
  const std::string semicolon = file("semicolon.txt", "12;34\n");
  const std::string text =
      run<kqcmd::CreateGraph>({{"graphId", "g"}, {"graphType", "floatGraph"}, {"pos2dFile", semicolon}});
  const std::string head = "\nCreateGraph::execute() : ";
  ASSERT_NE(text.find(head), std::string::npos) << text;
  // The search starts one character after the first hit, so it finds a second copy of the header:
  // the error is wrapped once where it is thrown and again on its way out.
  EXPECT_NE(text.find(head, text.find(head) + 1), std::string::npos) << text;
  EXPECT_NE(text.find("unknown format"), std::string::npos) << text;
  // byImageId alone takes the file branch with an empty file name.
  EXPECT_EQ(run<kqcmd::CreateGraph>({{"graphId", "g"}, {"graphType", "floatGraph"}, {"byImageId", "img"}}),
            head + "cannot open file ");
  // The lookup throws for an unknown id, which shows that none of the failed runs left a half-made
  // graph behind.
  EXPECT_THROW(data.getMinimalGraphById("g"), kqxcp::Exception);

  // The header counts nodes in 9 bits: 511 points fit, a 512th is refused
  // rather than wrapping the count.
  std::string points;
  // Counting starts at 1 because a point with a zero coordinate would be dropped and the file
  // would then hold one point fewer than intended.
  for (int i = 1; i <= 512; ++i) points += std::to_string(i) + ", 7\n";
  const std::string many = file("many.csv", points);
  EXPECT_EQ(run<kqcmd::CreateGraph>({{"graphId", "g"}, {"graphType", "floatGraph"}, {"pos2dFile", many}}),
            head + "position file " + many + " holds more than 511 points, more than a graph holds");
  EXPECT_THROW(data.getMinimalGraphById("g"), kqxcp::Exception);
  const std::string fitting = file("fitting.csv", points.substr(0, points.find("512,")));
  EXPECT_EQ(run<kqcmd::CreateGraph>({{"graphId", "g"}, {"graphType", "floatGraph"}, {"pos2dFile", fitting}}),
            "(nothing thrown)");
  EXPECT_EQ(data.getMinimalGraphById("g")->nNodes(), 511u);
  // The last point shows that the limit did not cut off the end of the list.
  EXPECT_EQ(data.getGraphById("g")->nodePosVec().back(), (wtimg::Point2DT<int>{511, 7}));
}

TEST_F(GraphCreators, EveryPositionReadStartsEmpty) {
  // One command object serves all the reads below, so points left over from an earlier read would
  // show up in a later result.
  kqcmd::CreateGraph command(&data);
  std::istringstream first("1,2\n3,4\n"), second("5,6\n");
  EXPECT_EQ(command.readPositions(first), (Points{{1, 2}, {3, 4}}));
  EXPECT_EQ(command.readPositions(second), (Points{{5, 6}}));
  std::istringstream bad("9\n");
  // A single number without a comma or bracket matches no layout and is refused with an exception,
  // not read as an empty list.
  EXPECT_THROW(command.readPositions(bad), kqxcp::Exception);
  // A read that fails after some points (the 512th) leaves none behind.
  std::string many;
  for (int i = 1; i <= 512; ++i) many += "3, " + std::to_string(i) + "\n";
  std::istringstream tooMany(many);
  EXPECT_THROW(command.readPositions(tooMany), kqxcp::Exception);
  std::istringstream third("point [7, 8]\n");
  // The read before failed with 511 points already taken in, yet this result holds its own point
  // alone. The layout is also chosen anew, since this text uses brackets and the earlier ones
  // commas.
  EXPECT_EQ(command.readPositions(third), (Points{{7, 8}}));
}

// Mutated position texts: every failure is a framework exception and no point
// with a zero coordinate is kept. CVAFACE_FUZZ_CASES sets the count.
TEST_F(GraphCreators, PositionReadingSurvivesMutatedFiles) {
  const char* env = std::getenv("CVAFACE_FUZZ_CASES");
  // The count has to be a positive number. Text that atol reads as 0 runs no round, and the last
  // check, 0 < 0, then fails.
  const long rounds = env != nullptr ? std::atol(env) : 20000;
  // One valid text for each layout, used in turn, so that both readers get half of the rounds.
  const std::string seeds[] = {"120, 85\n0, 90\n33,44\n", "graph {\n point [ 120 , 85 ]\n point [1,2]\n}\n"};
  // The characters that matter to the two layouts, with a zero byte among them. The length is
  // taken with sizeof minus 1, which leaves out the terminator but keeps the zero byte in the
  // middle.
  const char alphabet[] = "0123456789,;[]- \t\npoint\r\0x";
  // A fixed seed makes every run produce the same texts, so a failure can be repeated.
  std::mt19937 random(40);
  kqcmd::CreateGraph command(&data);
  long refused = 0;
  for (long round = 0; round < rounds; ++round) {
    std::string text = seeds[round % 2];
    const int edits = 1 + int(random() % 8);
    for (int e = 0; e < edits; ++e) {
      // Deletions can empty the text, and a remainder by zero has to be avoided. Position 0 is
      // still valid for the insertion, while the other two edits skip an empty text.
      const std::size_t at = text.empty() ? 0 : random() % text.size();
      const char c = alphabet[random() % (sizeof alphabet - 1)];
      switch (random() % 3) {
        case 0: if (!text.empty()) text[at] = c; break;
        case 1: text.insert(at, 1, c); break;
        // The position is below the size, as erase() requires, and a count that reaches past the
        // end is cut there.
        default: if (!text.empty()) text.erase(at, 1 + random() % 4); break;
      }
    }
    std::istringstream in(text);
    try {
      // An exception of any other type is not caught below and fails the test, and so does a point
      // with a zero coordinate.
      for (const auto& p : command.readPositions(in)) ASSERT_TRUE(p.x != 0 && p.y != 0) << text;
    } catch (const kqxcp::Exception&) {
      ++refused;
    }
  }
  // At least one text must have been read. Without this check a reader that refused everything
  // would pass.
  EXPECT_LT(refused, rounds);
}

TEST_F(GraphCreators, MatchGraphFromFile) {
  const kqegm::MatchGraph2D model(graphAt({{10, 10}, {20, 20}}));
  const std::string name = (dir / "model.gra").string();
  // The model is written by the graph class itself, so the test covers reading back what write()
  // produces and needs no stored model file.
  model.write(name.c_str());
  EXPECT_EQ(run<kqcmd::CreateMatchGraphFromFile>({{"graphId", "m"}, {"filename", name}, {"shiftOrientationCorrection", "maybe"}}),
            "(nothing thrown)");
  // init() collects its complaints here and does not throw them, so the result of run() alone
  // would not show that "maybe" was accepted for shiftOrientationCorrection.
  EXPECT_EQ(data.getErrorString(), "");
  const auto* read = dynamic_cast<const kqegm::MatchGraph2D*>(data.getGraphById("m"));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->nodePosVec(), model.nodePosVec());

  const std::string implicit = file("implicit.bin", "\x01");
  // The model file is the one that was just read without trouble, so the failure comes from the
  // implicit file with its single byte. The text names both files.
  const std::string text = run<kqcmd::CreateMatchGraphFromFile>(
      {{"graphId", "n"}, {"filename", name}, {"implicitModelFileName", implicit}});
  EXPECT_EQ(text, "CreateMatchGraphFromFile::execute() : cannot open file\ngraphIdM : n\nfileName : " + name +
                      "\nimplicitModelFileName\t: " + implicit + "\n\nkqxcp::Exception caught!\n\n");
  // The main model was readable, but a failure in the second file must still keep the graph out of
  // the registry.
  EXPECT_THROW(data.getMinimalGraphById("n"), kqxcp::Exception);
}

TEST_F(GraphCreators, MatchGraphInitReportsMissingNames) {
  // An empty filename counts as missing, just like the absent graphId, and both are reported
  // together. The empty implicitModelFileName brings no complaint because that file is optional.
  EXPECT_EQ(cmdtest::initErrors<kqcmd::CreateMatchGraphFromFile>({{"filename", ""}, {"implicitModelFileName", ""}}),
            "CreateMatchGraphFromFile() : init(...) \n\tgraphId     : \n\tfileName         : \n"
            "\timplicitModelFileName\t: \n\terror message    :\n"
            "\tSpecify a valid graphId !!\n\tSpecify a valid filename !!\n");
  kqcmd::CommandData fresh;
  kqcmd::CreateMatchGraphFromFile empty(&fresh);
  Attributes emptyName({{"graphId", "m"}, {"filename", ""}});
  empty.init(emptyName.get());
  // An empty name must not enter the list of required files. A separate registry is used here so
  // that the list holds nothing from other commands.
  EXPECT_TRUE(fresh.requiredFiles().empty());
  kqcmd::CommandData named;
  kqcmd::CreateMatchGraphFromFile command(&named);
  Attributes attributes({{"graphId", "m"}, {"filename", "/models//m.gra"}});
  command.init(attributes.get());
  EXPECT_EQ(named.getErrorString(), "");
  // The doubled slash is reduced to one when the file is noted as required, so a path is listed in
  // one form however the script spells it.
  EXPECT_EQ(named.requiredFiles(), std::vector<std::string>{"/models/m.gra"});
}

TEST_F(GraphCreators, FacialFeaturePointsFromGraphNodes) {
  data.addGraph("g", kqcmd::Owned<kqegm::MinimalGraph>(new kqegm::FloatGraph(graphAt({{0, 0}, {10, 20}, {-5, 7}}))));
  const kqegm::Graph* graph = data.getGraphById("g");
  EXPECT_EQ(run<kqcmd::CreateFacialFeaturePoints>({{"facialFeaturePointsId", "p"}, {"byGraphId", "g"},
                                                   {"nodeIdxLeftEyeCenter", "1"}, {"nodeIdxMouthCenter", "2"}}),
            "(nothing thrown)");
  const wtimg::FacialFeaturePoints* points = data.getFacialFeaturePointsById("p");
  using F = wtimg::FacialFeaturePoints;
  // The stored point is the node's place in the image, not its position in the graph, so it has to
  // go through imgCoor() of the graph's display graph.
  EXPECT_EQ(points->point(F::leftEyeCenterC), graph->displayGraph().imgCoor({10, 20}));
  EXPECT_EQ(points->point(F::mouthCenterC), graph->displayGraph().imgCoor({-5, 7}));
  // No index was given for the right eye, so that point stays invalid and does not fall back to
  // node 0.
  EXPECT_FALSE(points->isValid(F::rightEyeCenterC));

  // No graph: an empty set, whatever the indices; it replaces the earlier one.
  EXPECT_EQ(run<kqcmd::CreateFacialFeaturePoints>({{"facialFeaturePointsId", "p"}, {"nodeIdxMouthCenter", "99"}}),
            "(nothing thrown)");
  // The points are looked up again because the second run replaced the set. Index 99 does no harm,
  // as there is no graph to look it up in.
  for (int i = 0; i < F::pointCountC; ++i) EXPECT_FALSE(data.getFacialFeaturePointsById("p")->isValid(i)) << i;

  // An index beyond the nodes is refused before anything is stored.
  const std::string text = run<kqcmd::CreateFacialFeaturePoints>(
      {{"facialFeaturePointsId", "q"}, {"byGraphId", "g"}, {"nodeIdxLeftEyeCenter", "0"}, {"nodeIdxMouthCenter", "3"}});
  // Three nodes have the indices 0 to 2, so 3 is the first one refused. The valid left eye index 0
  // in the same call does not lead to a partly filled set.
  EXPECT_NE(text.find("node index 3 of graph g is beyond its 3 nodes"), std::string::npos) << text;
  EXPECT_THROW(data.getFacialFeaturePointsById("q"), kqxcp::Exception);

  // An unknown parameter is an error for this command, while copyDisplayGraph accepts one without
  // a word.
  EXPECT_EQ(cmdtest::initErrors<kqcmd::CreateFacialFeaturePoints>({{"colour", "red"}}),
            "CreateFacialFeaturePoints::init(...)\n\terror message    :\n\tunknown parameter: colour\n"
            "\tfacialFeaturePointsId unspecified.\n");
}

TEST_F(GraphCreators, CopyDisplayGraphKeepsNodes) {
  data.addGraph("s", kqcmd::Owned<kqegm::MinimalGraph>(new kqegm::FloatGraph(graphAt({{1, 1}}, 70))));
  data.addGraph("d", kqcmd::Owned<kqegm::MinimalGraph>(new kqegm::FloatGraph(graphAt({{2, 3}, {4, 5}}))));
  EXPECT_EQ(run<kqcmd::CopyDisplayGraph>({{"srcGraphId", "s"}, {"destGraphId", "d"}, {"other", "x"}}),
            "(nothing thrown)");
  const kqegm::Graph* d = data.getGraphById("d");
  // The source was made with centre 70 and the target with the default 50, so 70 can only come
  // from the copy.
  EXPECT_EQ(d->displayGraph().center(), (wtimg::Point2DT<int>{70, 70}));
  EXPECT_EQ(d->nodePosVec(), (Points{{2, 3}, {4, 5}}));
  const std::string text = run<kqcmd::CopyDisplayGraph>({{"srcGraphId", "none"}, {"destGraphId", "d"}});
  // The lookup error for the missing source is passed on under the command's own header and still
  // names the id that was not found.
  EXPECT_EQ(text.rfind("\nCopyDisplayGraph::execute() : ", 0), 0u) << text;
  EXPECT_NE(text.find("none"), std::string::npos) << text;
}

// The four tags through a script: positions read into a graph, its display
// graph taken from another, feature points from its nodes.
TEST_F(GraphCreators, ScriptRunsTheGraphCreators) {
  const std::string positions = file("nodes.csv", "10, 20\n30, 20\n20, 40\n");
  // The order of the tags matters: the feature points are computed through the display graph that
  // g has at that moment, so the copy has to come before them. The checks below use the display
  // graph g ends up with.
  const std::string script = file(
      "script.xml", "<?xml version=\"1.0\"?>\n<script><main>"
                    "<createGraph graphId=\"model\" graphType=\"matchGraph2D\"/>"
                    "<createGraph graphId=\"g\" graphType=\"floatGraph\" pos2dFile=\"" + positions + "\"/>"
                    "<copyDisplayGraph srcGraphId=\"source\" destGraphId=\"g\"/>"
                    "<createFacialFeaturePoints facialFeaturePointsId=\"p\" byGraphId=\"g\""
                    " nodeIdxLeftEyeCenter=\"0\" nodeIdxRightEyeCenter=\"1\" nodeIdxMouthCenter=\"2\"/>"
                    "</main></script>\n");
  kqcmd::CommandParser parser(4041);
  parser.parseXmlFile(script);
  kqcmd::CommandData& registry = *parser.getData();
  // Registered after parsing and before execution. This works because the commands look their
  // graphs up when they run, so a script may name a graph that does not exist yet while it is
  // parsed.
  registry.addGraph("source", kqcmd::Owned<kqegm::MinimalGraph>(new kqegm::FloatGraph(graphAt({{0, 0}}))));
  parser.executeMain();
  const kqegm::Graph* g = registry.getGraphById("g");
  EXPECT_EQ(g->nodePosVec(), (Points{{10, 20}, {30, 20}, {20, 40}}));
  const wtimg::FacialFeaturePoints* points = registry.getFacialFeaturePointsById("p");
  using F = wtimg::FacialFeaturePoints;
  EXPECT_EQ(points->point(F::leftEyeCenterC), g->displayGraph().imgCoor({10, 20}));
  EXPECT_EQ(points->point(F::rightEyeCenterC), g->displayGraph().imgCoor({30, 20}));
  EXPECT_EQ(points->point(F::mouthCenterC), g->displayGraph().imgCoor({20, 40}));
  EXPECT_EQ(registry.getMinimalGraphById("model")->graphType(), kqegm::graphTypeMatch2D);
}

}  // namespace
