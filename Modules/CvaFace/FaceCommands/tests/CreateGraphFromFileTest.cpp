// "createGraphFromFile": file names derived from a registered image, the
// fallback into the image set's folder, and graphs without node positions
// refused (and deleted).
#include "FaceCommands/CreateGraphFromFile.h"

#include "../../EGM/tests/FaceTestSupport.h"
#include "CmdTestSupport.h"

#include "Command/CommandData.h"
#include "Command/EngineServices.h"
#include "CvaImage/ByteImage.h"
#include "EGM/FloatGraph.h"
#include "EGM/FloatMinimalGraph.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using cmdtest::Attributes;
using kqcmd::CreateGraphFromFile;

// Each test gets an empty folder with a gallery subfolder and a registry holding two images. "img"
// has a file path and an image set to derive graph names from. "bare" has neither, so its graph is
// looked up by the 77 given to its ByteImage.
class GraphFiles : public ::testing::Test {
protected:
  // The process id keeps parallel test processes apart. Tests within one process share the path,
  // so the destructor must empty it for the next one.
  GraphFiles() : dir(fs::temp_directory_path() / ("graph-files-" + std::to_string(getpid()))) {
    fs::create_directories(dir / "gallery");
    data.addImage("img", new wtimg::ByteImage(2, 2, 0, 0, nullptr, wtimg::unitNone, 0, 0), "D:/in/face01.jpg",
                  "gallery", 0, 0);
    data.addImage("bare", new wtimg::ByteImage(2, 2, 0, 77, nullptr, wtimg::unitNone, 0, 0), nullptr, nullptr, 0, 0);
  }
  ~GraphFiles() override { fs::remove_all(dir); }
  // A full graph ("KG", node positions) or a minimal one ("KM", features only).
  void writeGraph(const fs::path& fileA, bool fullA = false) {
    // The stream closes when this function returns, so the file is complete before a command reads
    // it.
    std::ofstream out(fileA, std::ios::binary);
    const unsigned paramWord = 1u << 1 | 1u << 10 | 2u << 14;
    if (fullA)
      kqegm::FloatGraph(paramWord, 5, 6, {1.0f, 2.0f}).write(out);
    else {
      const float features[] = {1.0f, 2.0f};
      kqegm::FloatMinimalGraph(kqegm::notTransformedC, 1, 1, 2, kqegm::absC, 0, 0, 5, 6, features).write(out);
    }
  }
  // A new command runs on the shared registry each time, under the fixed id "g", so what one call
  // registers is visible to the next.
  std::string run(const cmdtest::Pairs& pairsA) {
    CreateGraphFromFile command(&data);
    cmdtest::Pairs pairs = pairsA;
    pairs.push_back({"graphId", "g"});
    pairs.push_back({"path", dir.string()});
    Attributes attributes(pairs);
    command.init(attributes.get());
    return facetest::thrownText([&] { command.execute(); });
  }

  fs::path dir;
  kqcmd::CommandData data;
};

// The refusal text names the file that was opened. Writing minimal graphs, which are refused,
// therefore shows which candidate name was picked.
TEST_F(GraphFiles, NamesTriedInOrder) {
  const std::string head = "\nCreateGraphFromFile::execute() : ";
  writeGraph(dir / "p_face01.gra");
  EXPECT_TRUE(facetest::startsWith(
      run({{"byImageId", "img"}, {"prefix", "p_"}}),
      head + "the graph in " + (dir / "p_face01.gra").string() + " has no node positions"));
  // With the file moved, the same attributes must now miss the base folder and reach gallery.
  fs::rename(dir / "p_face01.gra", dir / "gallery" / "p_face01.gra");
  EXPECT_TRUE(facetest::startsWith(
      run({{"byImageId", "img"}, {"prefix", "p_"}}),
      head + "the graph in " + (dir / "gallery" / "p_face01.gra").string() + " has no node positions"));
  // other.gra exists nowhere, so a given filename must not stop the search by image.
  EXPECT_TRUE(facetest::startsWith(
      run({{"byImageId", "img"}, {"filename", "other.gra"}, {"prefix", "p_"}}),
      head + "the graph in " + (dir / "gallery" / "p_face01.gra").string() + " has no node positions"));
  writeGraph(dir / "77.gra");
  EXPECT_TRUE(facetest::startsWith(run({{"byImageId", "bare"}}),
                                   head + "the graph in " + (dir / "77.gra").string() + " has no node positions"));
  EXPECT_TRUE(facetest::startsWith(run({{"filename", "none.gra"}}), head + "cannot open file "));
  // Each run above used "g", so a refused graph left in the registry would be found here.
  EXPECT_THROW(data.getMinimalGraphById("g"), kqxcp::Exception);
}

TEST_F(GraphFiles, GraphWithNodePositionsIsRegistered) {
  // The face module registers its graph access when it loads.
  writeGraph(dir / "face01.gra", true);
  EXPECT_EQ(run({{"byImageId", "img"}}), "(nothing thrown)");
  const kqegm::MinimalGraph* graph = data.getMinimalGraphById("g");
  EXPECT_EQ(graph->personId(), 5u);
  EXPECT_EQ(graph->nOrientations(), 2u);
  // Cutting the file to 10 bytes leaves a graph that cannot be read in full, and the command must
  // report that under its own prefix.
  fs::resize_file(dir / "face01.gra", 10);
  EXPECT_TRUE(facetest::startsWith(run({{"byImageId", "img"}}), "\nCreateGraphFromFile::execute() : "));
}

}  // namespace
