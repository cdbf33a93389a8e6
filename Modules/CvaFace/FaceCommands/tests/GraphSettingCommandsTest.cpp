// Graph commands: "saveGraph" in every type row (written files read back by
// the graph reader, refusals leave an existing file as it was), "setGraph",
// "setNodePos" and "setParamId".
#include "FaceCommands/GraphCommands.h"

#include "CmdTestSupport.h"

#include "Command/CommandData.h"
#include "Command/CommandParser.h"
#include "Command/ImageStruct.h"
#include "CvaImage/ByteImage.h"
#include "EGM/BitGraph.h"
#include "EGM/ByteGraph.h"
#include "EGM/DisplayGraph.h"
#include "EGM/FloatGraph.h"
#include "EGM/FloatMinimalGraph.h"
#include "EGM/GraphFactory.h"
#include "EGM/MatchGraph2D.h"
#include "core/Exception.h"
#include "core/FilePath.h"
#include "core/Notification.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using kqcmd::Owned;
using Point = kqegm::Graph::Point;

using cmdtest::ErrorRecorder;
using cmdtest::fileText;

// Three nodes with features 0.25 * i - 1 and a display graph whose working
// image is a 200 x 100 crop at (40, 30) scaled by 2.
kqegm::FloatGraph floatGraph() {
  std::vector<float> features(3 * 2 * 2);
  for (std::size_t i = 0; i < features.size(); ++i) features[i] = 0.25f * float(i) - 1.0f;
  const kqegm::DisplayGraph display(wtimg::Roi(40, 30, 200, 100), {50, 60}, 70, 80, 400, 200, {0, 0}, 0.0, {20, 30},
                                    {40, 31}, {30, 60});
  return kqegm::FloatGraph(kqegm::transformedC, 3, 2, 2, kqegm::absC, 0, 9, 5, 6, features.data(), 77,
                           {{10, 20}, {30, 40}, {50, 60}}, {{0, 1}, {1, 2}}, display);
}

Owned<kqegm::MinimalGraph> graphOf(kqegm::GraphType typeA) {
  const kqegm::FloatGraph source = floatGraph();
  if (typeA == kqegm::graphTypeByte) return Owned<kqegm::MinimalGraph>(kqegm::GraphFactory::createByteGraph(&source));
  if (typeA == kqegm::graphTypeMatch2D) return Owned<kqegm::MinimalGraph>(new kqegm::MatchGraph2D(source));
  if (typeA == kqegm::graphTypeBitOne) {
    return Owned<kqegm::MinimalGraph>(new kqegm::BitGraph(kqegm::transformedC, 3, 2, 2, 1, 1, 9, 5, 6,
                                                          source.floatFeature(), 77, source.nodePosVec(),
                                                          source.edgeVec(), source.displayGraph()));
  }
  return Owned<kqegm::MinimalGraph>(new kqegm::FloatGraph(source));
}

class GraphCommands : public ::testing::Test {
protected:
  GraphCommands() : dir(fs::temp_directory_path() / ("graph-commands-" + std::to_string(getpid()))) {
    fs::create_directories(dir);
    data.getResultPath()->setBasePath(dir.string());
    data.addImage("img", new wtimg::ByteImage(2, 2, 0, 4711, nullptr, wtimg::unitNone, 0, 0), "C:\\in\\p01.jpg",
                  "probe", 815, 0);
  }
  ~GraphCommands() override { fs::remove_all(dir); }

  template <class C>
  std::unique_ptr<C> command(const cmdtest::Pairs& pairsA) {
    auto made = std::make_unique<C>(&data);
    cmdtest::Attributes list(pairsA);
    made->init(list.get());
    EXPECT_EQ(data.getErrorString(), "");
    return made;
  }

  fs::path dir;
  kqcmd::CommandData data;
};

TEST_F(GraphCommands, SaveGraphInitTexts) {
  for (const char* type : {"", "FloatGraph"}) {
    kqcmd::SaveGraphCmd save(&data);
    cmdtest::Pairs pairs{{"graphId", "g"}};
    if (*type != '\0') pairs.push_back({"graphType", type});
    cmdtest::Attributes list(pairs);
    try {
      save.init(list.get());
      ADD_FAILURE() << "no throw for '" << type << "'";
    } catch (const kqxcp::Exception& e) {
      EXPECT_EQ(std::string(e.getMessage()).rfind("please spezifiy an graph type which you want to save\n", 0), 0u);
    }
  }
  EXPECT_EQ(cmdtest::initErrors<kqcmd::SaveGraphCmd>({{"graphType", "automatic"}, {"colour", "red"}}),
            "SaveGraphCmd::init(...)\n\terror message    :\n\tunknown parameter: colour\n");
  command<kqcmd::SaveGraphCmd>({{"graphId", "g"}, {"graphType", "automatic"}, {"path", "graphs"}});
  EXPECT_TRUE(fs::is_directory(dir / "graphs" / "gallery"));
  EXPECT_TRUE(fs::is_directory(dir / "graphs" / "probe"));
}

// Every row of the type table on graphs/probe/p01.gra; a refusal leaves the
// file that was there before.
TEST_F(GraphCommands, SaveGraphTypeRows) {
  struct Row {
    kqegm::GraphType actual;
    const char* requested;
    kqegm::GraphType readType;  // graphTypeUnknown: refused
    const char* message;
  };
  const Row rows[] = {
      {kqegm::graphTypeFloat, "automatic", kqegm::graphTypeFloat, ""},
      {kqegm::graphTypeByte, "automatic", kqegm::graphTypeByte, ""},
      {kqegm::graphTypeMatch2D, "automatic", kqegm::graphTypeMatch2D, ""},
      {kqegm::graphTypeFloat, "floatGraph", kqegm::graphTypeFloat, ""},
      {kqegm::graphTypeByte, "floatGraph", kqegm::graphTypeFloat, ""},
      {kqegm::graphTypeByte, "byteGraph", kqegm::graphTypeByte, ""},
      {kqegm::graphTypeFloat, "byteGraph", kqegm::graphTypeByte, ""},
      {kqegm::graphTypeMatch2D, "matchGraph2D", kqegm::graphTypeMatch2D, ""},
      {kqegm::graphTypeMatch2D, "matchGraph3D", kqegm::graphTypeMatch2D, ""},
      {kqegm::graphTypeFloat, "minimalGraph", kqegm::graphTypeFloatMinimal, ""},
      {kqegm::graphTypeByte, "minimalGraph", kqegm::graphTypeByteMinimal, ""},
      {kqegm::graphTypeBitOne, "minimalGraph", kqegm::graphTypeBitMinimalOne, ""},
      {kqegm::graphTypeBitOne, "floatGraph", kqegm::graphTypeUnknown, ""},  // nothing written, no notice
      {kqegm::graphTypeMatch2D, "floatGraph", kqegm::graphTypeUnknown, "can't save a floatGraph as matchGraph"},
      {kqegm::graphTypeMatch2D, "byteGraph", kqegm::graphTypeUnknown, "can't save a byteGraph as matchGraph"},
      {kqegm::graphTypeFloat, "matchGraph2D", kqegm::graphTypeUnknown, "can't save a matchGraph as floatGraph"},
      {kqegm::graphTypeByte, "matchGraph3D", kqegm::graphTypeUnknown, "can't save a matchGraph as byteGraph"},
      {kqegm::graphTypeMatch2D, "minimalGraph", kqegm::graphTypeUnknown,
       "can't save a matchGraph2D as minimalGraph"},
  };
  const fs::path file = dir / "graphs" / "probe" / "p01.gra";
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.requested) + " on type " + std::to_string(row.actual));
    data.destroyGraph("g");
    data.addGraph("g", graphOf(row.actual));
    auto save = command<kqcmd::SaveGraphCmd>(
        {{"graphId", "g"}, {"imageId", "img"}, {"path", "graphs"}, {"graphType", row.requested}});
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "old";
    ErrorRecorder errors;
    EXPECT_EQ(save->execute(), 1.0f);
    if (row.readType == kqegm::graphTypeUnknown) {
      if (*row.message != '\0') {
        ASSERT_EQ(errors.texts.size(), 1u);
        EXPECT_EQ(errors.texts[0], std::string("SaveGraphCmd::execute() : ") + row.message);
      } else {
        EXPECT_TRUE(errors.texts.empty());
      }
      EXPECT_EQ(fileText(file), "old");
      continue;
    }
    EXPECT_TRUE(errors.texts.empty()) << errors.texts[0];
    // The automatic reader takes a "KG" stream for a float graph.
    const kqegm::GraphType readAs =
        row.readType == kqegm::graphTypeMatch2D ? kqegm::graphTypeMatch2D : kqegm::graphTypeAutomatic;
    const std::unique_ptr<kqegm::MinimalGraph> read(kqegm::GraphFactory::createFromFile(readAs, file.string().c_str()));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->graphType(), row.readType);
    EXPECT_EQ(read->imageId(), data.getConstImageMapById("img")->imageId());
    EXPECT_EQ(read->personId(), 815u);
    EXPECT_EQ(read->nNodes(), 3u);
    // The features of the source, converted where the row converts.
    const kqegm::FloatGraph source = floatGraph();
    const std::unique_ptr<kqegm::ByteGraph> asBytes(kqegm::GraphFactory::createByteGraph(&source));
    if (read->dataType() == kqegm::dataTypeBit) {
      const auto& written = dynamic_cast<const kqegm::BitMinimalGraph&>(*read);
      const auto& registered = dynamic_cast<const kqegm::BitMinimalGraph&>(*data.getMinimalGraphById("g"));
      const std::size_t bytes = written.BitMinimalGraph::length() - 26;
      ASSERT_EQ(written.BitMinimalGraph::length(), registered.BitMinimalGraph::length());
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(written.feature()), bytes),
                std::string(reinterpret_cast<const char*>(registered.feature()), bytes));
    } else if (read->dataType() == kqegm::dataTypeByte) {
      EXPECT_EQ(std::string(read->byteFeature(), 12), std::string(asBytes->byteFeature(), 12));
    } else if (row.actual == kqegm::graphTypeByte) {
      const std::unique_ptr<kqegm::FloatGraph> back(kqegm::GraphFactory::createFloatGraph(asBytes.get()));
      EXPECT_EQ(std::vector<float>(read->floatFeature(), read->floatFeature() + 12),
                std::vector<float>(back->floatFeature(), back->floatFeature() + 12));
    } else {
      for (int i = 0; i < 12; ++i) EXPECT_EQ(read->floatFeature()[i], 0.25f * float(i) - 1.0f) << i;
    }
  }
}

TEST_F(GraphCommands, SaveGraphFailuresAndGeneratedNames) {
  data.addGraph("g", graphOf(kqegm::graphTypeFloat));
  setenv("Computername", "HOST", 1);
  auto save = command<kqcmd::SaveGraphCmd>({{"graphId", "g"}, {"path", "gen"}, {"graphType", "automatic"}});
  save->execute();
  save->execute();
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir / "gen"))
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 2u);
  const std::string pid = std::to_string(getpid());
  const std::string stem = "HOST_" + std::string(pid.size() < 5 ? 5 - pid.size() : 0, '0') + pid + "_";
  EXPECT_EQ(names[0].substr(0, stem.size()), stem);
  const std::uint64_t first = std::stoull(names[0].substr(stem.size(), 9));
  EXPECT_EQ(names[1], stem + std::to_string(first + 1).insert(0, 9 - std::to_string(first + 1).size(), '0') + ".gra");
  EXPECT_EQ(data.getMinimalGraphById("g")->imageId(), first + 1);
  EXPECT_EQ(data.getMinimalGraphById("g")->personId(), first + 1);
  unsetenv("Computername");

  ErrorRecorder errors;
  auto unknown = command<kqcmd::SaveGraphCmd>({{"graphId", "none"}, {"path", "gen"}, {"graphType", "byteGraph"}});
  EXPECT_EQ(unknown->execute(), 1.0f);
  auto unwritable = command<kqcmd::SaveGraphCmd>(
      {{"graphId", "g"}, {"imageId", "img"}, {"path", "gen"}, {"prefix", "x"}, {"graphType", "automatic"}});
  fs::create_directories(dir / "gen" / "probe" / "x_p01.gra");  // a folder in the file's place
  EXPECT_EQ(unwritable->execute(), 1.0f);
  ASSERT_EQ(errors.texts.size(), 2u);
  EXPECT_NE(errors.texts[0].find("graph with id none not exist"), std::string::npos) << errors.texts[0];
  const std::string opening =
      "VultanTester::saveGraph(...): Cannot open file '" + (dir / "gen" / "probe" / "x_p01.gra").string() + "'!\n";
  EXPECT_EQ(errors.texts[1].rfind(opening, 0), 0u) << errors.texts[1];
  EXPECT_TRUE(errors.texts[1].ends_with("\n\nkqxcp::Exception caught!\n\n")) << errors.texts[1];
}

TEST_F(GraphCommands, SetGraphCopies) {
  EXPECT_EQ(cmdtest::initErrors<kqcmd::SetGraph>({{"graphType", "byteGraph"}, {"size", "1"}}),
            "SetGraph::init(...)\n\terror message    :\nGraphType: graphTypeNameL not supported.\n"
            "\tunknown parameter: size\n\tgraphId unspecified.\n\tbyGraphId unspecified.\n");
  data.addGraph("f", graphOf(kqegm::graphTypeFloat));
  data.addGraph("b", graphOf(kqegm::graphTypeByte));
  data.addGraph("m", graphOf(kqegm::graphTypeMatch2D));
  for (const char* source : {"b", "m"}) {
    command<kqcmd::SetGraph>({{"graphId", "copy"}, {"byGraphId", source}, {"shiftX", "5"}})->execute();
    EXPECT_EQ(data.getMinimalGraphById("copy")->graphType(), data.getMinimalGraphById(source)->graphType());
    EXPECT_EQ(data.getGraphById("copy")->nodePosVec(), data.getGraphById(source)->nodePosVec()) << "no shift";
  }
  command<kqcmd::SetGraph>({{"graphId", "copy"}, {"byGraphId", "f"}, {"graphType", "floatMinimalGraph"}})->execute();
  EXPECT_EQ(data.getMinimalGraphById("copy")->graphType(), kqegm::graphTypeFloatMinimal);
  EXPECT_THROW(data.getGraphById("copy"), kqxcp::Exception);

  command<kqcmd::SetGraph>(
      {{"graphId", "copy"}, {"byGraphId", "f"}, {"graphType", "floatGraph"}, {"shiftX", "5"}, {"shiftY", "-3"}})
      ->execute();
  EXPECT_EQ(data.getGraphById("copy")->nodePosVec(), (std::vector<Point>{{15, 17}, {35, 37}, {55, 57}}));
  EXPECT_EQ(data.getGraphById("f")->nodePosVec(), (std::vector<Point>{{10, 20}, {30, 40}, {50, 60}}));
  data.getGraphById("copy")->setNodePosVec({});
  EXPECT_EQ(data.getGraphById("f")->nNodes(), 3u) << "independent copies";

  // A failed copy keeps the graph registered under graphId.
  const kqegm::MinimalGraph* before = data.getMinimalGraphById("copy");
  auto failing = command<kqcmd::SetGraph>({{"graphId", "copy"}, {"byGraphId", "b"}, {"graphType", "floatGraph"}});
  try {
    failing->execute();
    ADD_FAILURE() << "no throw";
  } catch (const kqxcp::Exception& e) {
    const std::string expected = "graph: b cannot be converted to a FloatGraph (dynamic cast failed).\n";
    EXPECT_EQ(std::string(e.getMessage()).rfind(expected, 0), 0u);
  }
  EXPECT_EQ(data.getMinimalGraphById("copy"), before);
  EXPECT_THROW(command<kqcmd::SetGraph>({{"graphId", "copy"}, {"byGraphId", "none"}})->execute(), kqxcp::Exception);
  EXPECT_EQ(data.getMinimalGraphById("copy"), before);

  // The same id on both sides: the graph is replaced by its own shifted copy.
  command<kqcmd::SetGraph>(
      {{"graphId", "f"}, {"byGraphId", "f"}, {"graphType", "floatGraph"}, {"shiftX", "1"}, {"shiftY", "1"}})
      ->execute();
  EXPECT_EQ(data.getGraphById("f")->nodePosVec(), (std::vector<Point>{{11, 21}, {31, 41}, {51, 61}}));
}

TEST_F(GraphCommands, SetNodePos) {
  EXPECT_EQ(cmdtest::initErrors<kqcmd::SetNodePos>({{"inOriginalImage", "true"}, {"x", "1"}}),
            "SetNodePos::init(...)\n\terror message    :\n\tunknown parameter: x\n\tnodeSrcGraphId unspecified.\n"
            "\tdestGraphId unspecified.\n");
  kqegm::FloatGraph small = floatGraph();
  small.setNodePosVec({{1, 2}, {3, 4}});
  small.setEdgeVec({{0, 1}});
  small.setnNodes(2);
  data.addGraph("dest", graphOf(kqegm::graphTypeByte));
  data.addGraph("src", Owned<kqegm::MinimalGraph>(new kqegm::FloatGraph(small)));
  const kqegm::DisplayGraph oldDisplay = data.getGraphById("dest")->displayGraph();

  command<kqcmd::SetNodePos>({{"destGraphId", "dest"}, {"nodeSrcGraphId", "src"}})->execute();
  kqegm::Graph& dest = *data.getGraphById("dest");
  EXPECT_EQ(dest.nodePosVec(), (std::vector<Point>{{1, 2}, {3, 4}}));
  EXPECT_EQ(dest.edgeVec(), (std::vector<kqegm::Graph::Edge>{{0, 1}}));
  EXPECT_EQ(dest.displayGraph().roi().left(), 40);

  command<kqcmd::SetNodePos>({{"destGraphId", "dest"}, {"nodeSrcGraphId", "src"}, {"inOriginalImage", "true"}})
      ->execute();
  const std::vector<Point> converted{oldDisplay.imgCoor({1, 2}), oldDisplay.imgCoor({3, 4})};
  EXPECT_EQ(dest.nodePosVec(), converted);
  const kqegm::DisplayGraph& whole = dest.displayGraph();
  EXPECT_EQ(whole.rotationAngle(), 0.0);
  EXPECT_EQ(whole.roi().left(), 0);
  EXPECT_EQ(whole.roi().top(), 0);
  EXPECT_EQ(whole.roi().width(), 400u);
  EXPECT_EQ(whole.roi().height(), 200u);
  EXPECT_EQ(whole.imageWidth(), 400u);
  EXPECT_EQ(whole.imageHeight(), 200u);

  // Unknown source: dest unchanged.
  EXPECT_THROW(command<kqcmd::SetNodePos>({{"destGraphId", "dest"}, {"nodeSrcGraphId", "none"}})->execute(),
               kqxcp::Exception);
  EXPECT_EQ(dest.nodePosVec(), converted);
  // The same graph on both sides, converted in place.
  command<kqcmd::SetNodePos>({{"destGraphId", "src"}, {"nodeSrcGraphId", "src"}})->execute();
  EXPECT_EQ(data.getGraphById("src")->nodePosVec(), (std::vector<Point>{{1, 2}, {3, 4}}));
}

TEST_F(GraphCommands, SetParamId) {
  const std::string head = "SetParamId::init(...)\n\terror message    :\n";
  EXPECT_EQ(cmdtest::initErrors<kqcmd::SetParamId>({{"graphId", "g"}, {"paramId", "255"}}), "");
  EXPECT_EQ(cmdtest::initErrors<kqcmd::SetParamId>({{"graphId", "g"}, {"paramId", "256"}}),
            head + "\tParameter Id is invalid.\n");
  EXPECT_EQ(cmdtest::initErrors<kqcmd::SetParamId>({{"paramId", "-1"}}),
            head + "\tParameter 'graphIdM' not specified.\n\tParameter Id is invalid.\n");
  EXPECT_EQ(cmdtest::initErrors<kqcmd::SetParamId>({{"graphId", "g"}, {"v", "1"}}),
            head + "\tunknown parameter: v\n\tParameter Id is invalid.\n");

  data.addGraph("g", graphOf(kqegm::graphTypeFloat));
  command<kqcmd::SetParamId>({{"graphId", "g"}, {"paramId", "255"}})->execute();
  EXPECT_EQ(data.getMinimalGraphById("g")->paramId(), 255u);
  EXPECT_EQ(data.getMinimalGraphById("g")->nNodes(), 3u) << "other header fields kept";

  ErrorRecorder errors;
  try {
    command<kqcmd::SetParamId>({{"graphId", "none"}, {"paramId", "3"}})->execute();
    ADD_FAILURE() << "no throw";
  } catch (const kqxcp::Exception& e) {
    EXPECT_EQ(std::string(e.getMessage()).rfind("SetParamId::execute() : \nkqxcp::Exception caught!\n\n", 0), 0u)
        << e.getMessage();
  }
  EXPECT_EQ(errors.texts.size(), 1u);
}

// The face module registers the commands with the engine's tag table.
TEST(GraphCommandScript, TagsReachTheCommands) {
  const fs::path script = fs::temp_directory_path() / ("graph-script-" + std::to_string(getpid()) + ".xml");
  std::ofstream(script) << "<?xml version=\"1.0\"?>\n<script><main>"
                           "<setGraph graphId=\"copy\" byGraphId=\"g\" graphType=\"floatGraph\" shiftX=\"1\"/>"
                           "<setParamId graphId=\"copy\" paramId=\"7\"/>"
                           "<setNodePos destGraphId=\"g\" nodeSrcGraphId=\"copy\"/>"
                           "</main></script>\n";
  kqcmd::CommandParser parser(4041);
  parser.parseXmlFile(script.string());
  fs::remove(script);
  kqcmd::CommandData& data = *parser.getData();
  data.addGraph("g", graphOf(kqegm::graphTypeFloat));
  parser.executeMain();
  EXPECT_EQ(data.getMinimalGraphById("copy")->paramId(), 7u);
  EXPECT_EQ(data.getGraphById("g")->nodePosVec(), (std::vector<Point>{{11, 20}, {31, 40}, {51, 60}}));
}

}  // namespace
