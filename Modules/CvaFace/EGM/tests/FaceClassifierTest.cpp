/*
 * Checks a classifier that applies projection matrices to graph features and returns a residual. A
 * Python script writes matrices and raw feature files to a temporary folder and prints the
 * residuals the classifier has to reproduce from those files; without script output that test is
 * skipped. The other tests write their own input: damaged binary files, bracketed text matrices
 * and INI settings. Refusals are caught by thrownText() and compared by the start of their message
 * only, because a call trace can follow it.
 */
#include "EGM/FaceClassifier.h"
#include "EGM/FloatGraph.h"

#include "core/Exception.h"
#include "core/IniFile.h"

#include "FaceTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace kqegm;
using facetest::startsWith;
using facetest::thrownText;
namespace fs = std::filesystem;

namespace {

// Built from the path the compiler was given for this source, so the source tree has to be
// reachable under that path when the test runs.
const fs::path referenceC = fs::path(__FILE__).parent_path() / "tools" / "face_classifier_reference.py";

// Owns a scratch folder for one test; the destructor also runs when a failed assertion or a skip
// leaves the test early. The process id separates parallel runs, but two objects alive in one
// process would share the folder, and the first one destroyed would empty it for both.
struct TempFolder {
  fs::path path = fs::temp_directory_path() / ("face-classifier-" + std::to_string(getpid()));
  TempFolder() { fs::create_directories(path); }
  ~TempFolder() { fs::remove_all(path); }
};

// Packs the graph parameters into one word: bit 0 marks a transformed graph, nodes start at bit 1,
// frequencies at 10, orientations at 14 and the feature type at 19. Nothing is masked, so nodes
// must stay below 512, frequencies below 16 and orientations below 32, or they spill into the next
// field. Example: (40, 5, 8) gives 80 + 5120 + 131072 = 136272.
KQuint32 paramWord(unsigned nodesA, unsigned freqsA, unsigned orientsA, unsigned featureTypeA = 0) {
  return (nodesA << 1) | (freqsA << 10) | (orientsA << 14) | (featureTypeA << 19);
}

// Reads raw 32-bit floats in the machine's byte order; the element count comes from the file size,
// and file_size() throws when the file does not exist.
std::vector<float> readFloats(const fs::path& fileA) {
  std::ifstream in(fileA, std::ios::binary);
  std::vector<float> values(fs::file_size(fileA) / 4);
  in.read(reinterpret_cast<char*>(values.data()), std::streamsize(values.size() * 4));
  return values;
}

// The temporary stream is closed at the end of the statement, so the text is on disk before a
// classifier opens the file. Existing content is replaced.
void writeText(const fs::path& fileA, const std::string& textA) { std::ofstream(fileA) << textA; }

}  // namespace

TEST(FaceClassifierTest, PromatFileAndResidualsEqualNumpy) {
  TempFolder folder;
  std::string out = facetest::commandOutput("/usr/bin/python3 " + referenceC.string() + " " + folder.path.string() + " 40 5 8 20 39 2>/dev/null");
  if (out.empty()) GTEST_SKIP() << "/usr/bin/python3 with numpy not available: reference not computed";
  std::istringstream lines(out);
  float expected[3];
  lines >> expected[0] >> expected[1] >> expected[2];
  const fs::path promat = folder.path / "promat.bin";
  // 20 header bytes (five 32-bit integers) plus 8 bytes for each of 40 nodes x 20 expansion x 5
  // frequencies x 8 orientations: 20 + 256000.
  EXPECT_EQ(fs::file_size(promat), 256020u);
  FaceClassifier classifier(promat.string());
  EXPECT_EQ(classifier.nNodes(), 40u);
  EXPECT_EQ(classifier.expansionLength(), 20u);
  for (int g = 0; g < 3; ++g) {
    FloatGraph graph(paramWord(40, 5, 8), 1, 2, readFloats(folder.path / ("graph" + std::to_string(g) + ".f32")));
    float residual = classifier.classify(&graph);
    // The tolerance is absolute near zero and grows with the residual, so the graphs with a
    // vanishing residual and the one with a large residual can share it.
    EXPECT_NEAR(residual, expected[g], 1e-4f * (1.0f + expected[g])) << "graph " << g;
  }
  // These three guard the reference itself: one clearly non-zero, one nearly zero and one exactly
  // zero residual. Without the first, a classifier returning 0 throughout could pass.
  EXPECT_GT(expected[0], 1.0f);
  EXPECT_NEAR(expected[1], 0.0f, 1e-4f);
  EXPECT_EQ(expected[2], 0.0f);

  // Written back, the file is the same bytes.
  classifier.writeBinaryProjMats((folder.path / "again.bin").string());
  std::ifstream a(promat, std::ios::binary), b(folder.path / "again.bin", std::ios::binary);
  EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(a), {}, std::istreambuf_iterator<char>(b)));

  // Magnitude-and-phase graphs use the magnitudes of each node.
  std::vector<float> random = readFloats(folder.path / "graph0.f32");
  // Each node becomes 40 magnitudes followed by 40 phases, 80 values in all. The phases are a
  // constant 9, far from neutral, so a classifier that took them for features would miss the
  // residual of the magnitude-only graph.
  std::vector<float> withPhases;
  for (unsigned n = 0; n < 40; ++n) {
    withPhases.insert(withPhases.end(), random.begin() + n * 40, random.begin() + (n + 1) * 40);
    withPhases.insert(withPhases.end(), 40, 9.0f);
  }
  FloatGraph phased(paramWord(40, 5, 8, 1), 1, 2, withPhases);
  EXPECT_NEAR(classifier.classify(&phased), expected[0], 1e-4f * (1.0f + expected[0]));
  // A minimal float graph (no geometry) classifies like the full one.
  FloatMinimalGraph minimal(notTransformedC, 40, 5, 8, absPhaseC, 1, 0, 1, 2, withPhases.data());
  EXPECT_EQ(classifier.classify(&minimal), classifier.classify(&phased));

  std::vector<float> features(40 * 40, 1.0f);
  // Each graph breaks one condition and carries as many features as its own parameter word asks
  // for, so the refusal comes from classify() and not from the graph's constructor.
  EXPECT_EQ(thrownText([&] { FloatGraph g(paramWord(39, 5, 8), 1, 2, std::vector<float>(39 * 40)); classifier.classify(&g); }).rfind(
                "FaceClassifier::classify(): Graph has wrong number of nodes!", 0),
            0u);
  EXPECT_EQ(thrownText([&] { FloatGraph g(paramWord(40, 4, 8), 1, 2, std::vector<float>(40 * 32)); classifier.classify(&g); }).rfind(
                "FaceClassifier::classify(): Graph has wrong number of frequencies!", 0),
            0u);
  EXPECT_EQ(thrownText([&] { FloatGraph g(paramWord(40, 5, 8) | 1u, 1, 2, features); classifier.classify(&g); }).rfind(
                "FaceClassifier::classify(): Transformed graphs are not supported!", 0),
            0u);
}

TEST(FaceClassifierTest, DamagedPromatFilesAreRefused) {
  TempFolder folder;
  const fs::path file = folder.path / "bad.bin";
  // Writes the header integers in native byte order, then zero bytes as the matrix payload. An
  // incomplete header is made by passing fewer than five integers.
  auto writeInts = [&](std::vector<KQint32> intsA, std::size_t extraBytesA) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(intsA.data()), std::streamsize(intsA.size() * 4));
    out << std::string(extraBytesA, '\0');
  };
  struct Row {
    const char* what;
    std::vector<KQint32> ints;
    std::size_t extra;
    const char* text;
  };
  // A header {2000, 2, 1, 1, 1} needs 8 x 2 = 16 payload bytes. The negative row shows why each
  // sign matters: -2 x -1 gives the same product, so the file size alone would fit. The huge row
  // describes about 4e15 bytes, far beyond 32-bit arithmetic.
  const Row rows[] = {
      {"version 1999", {1999, 2, 1, 1, 1}, 16, "FaceClassifier::readBinaryProjMats(filename): cannot handle this version of proj. Matrix : "},
      {"cut short", {2000, 2, 1, 1, 1}, 15, "FaceClassifier::readBinaryProjMats(filename): sizes do not match the file"},
      {"huge sizes", {2000, 511, 31, 15, 0x7FFFFFFF}, 16, "FaceClassifier::readBinaryProjMats(filename): sizes do not match"},
      {"negative", {2000, -2, 1, 1, -1}, 16, "FaceClassifier::readBinaryProjMats(filename): sizes do not match"},
      {"no header", {2000, 2}, 0, "FaceClassifier::readBinaryProjMats(filename): sizes do not match"},
  };
  for (const Row& row : rows) {
    writeInts(row.ints, row.extra);
    std::string text = thrownText([&] { FaceClassifier c(file.string()); });
    EXPECT_EQ(text.rfind(row.text, 0), 0u) << row.what << ": " << text;
  }
  EXPECT_EQ(thrownText([&] { FaceClassifier c((folder.path / "none.bin").string()); })
                .rfind("FaceClassifier::readBinaryProjMats(filename): cannot open file: ", 0),
            0u);
  writeInts({2000, 2, 1, 1, 1}, 16);
  FaceClassifier smallest(file.string());
  EXPECT_EQ(smallest.nNodes(), 2u);
  // A classifier without a set-up has no work buffers and refuses to classify.
  FaceClassifier empty;
  FloatGraph none(paramWord(0, 0, 0), 1, 2, std::vector<float>());
  EXPECT_EQ(thrownText([&] { empty.classify(&none); }).rfind("FaceClassifier::classify(): classifier not set up", 0), 0u);

  // Random damage of a valid file never reads beyond it.
  std::mt19937 random(113);
  std::vector<KQint32> good = {2000, 3, 2, 1, 2};
  for (int round = 0, rounds = facetest::fuzzCases(300); round < rounds; ++round) {
    std::vector<KQint32> ints = good;
    // Replaces one of the four sizes by a value from -20 to 579 and leaves the version intact, so
    // each round reaches the size checks.
    ints[1 + random() % 4] = KQint32(random() % 600) - 20;
    writeInts(ints, 8 * 3 * 2 * 2 + (random() % 3 == 0 ? random() % 9 : 0));
    try {
      FaceClassifier c(file.string());
      // An accepted file has to match its sizes to the byte. With 96 to 104 payload bytes here,
      // that works out only if the drawn value equals the one it replaced and nothing was
      // appended.
      EXPECT_EQ(8ull * c.nNodes() * c.expansionLength() * c.nFrequencies() * c.nOrientations() + 20, fs::file_size(file));
    } catch (const kqxcp::Exception&) {
    }
  }
}

TEST(FaceClassifierTest, TextMatricesFromFolders) {
  TempFolder folder;
  fs::create_directories(folder.path / "P");
  fs::create_directories(folder.path / "T");
  // One component, 2 nodes, expansion length 2: P = identity, T = identity.
  writeText(folder.path / "P" / "projmat000.mtx", "# comment line\n[1, 0]\n[0, 1]\n");
  // No line break between the rows and one closing bracket too many: the reader has to accept
  // both.
  writeText(folder.path / "T" / "projmat000.mtx", "[1,0][0,1]]");
  FaceClassifier classifier(2, 1, 1, 2, (folder.path / "P").string(), (folder.path / "T").string());
  EXPECT_EQ(classifier.projection(0), (std::vector<float>{1, 0, 0, 1}));
  FloatGraph graph(paramWord(2, 1, 1), 1, 2, {3.0f, 4.0f});
  // With as many expansion vectors as nodes and identity matrices, the projection reproduces the
  // features (3, 4) completely, so nothing is left as residual.
  EXPECT_NEAR(classifier.classify(&graph), 0.0f, 1e-7f);

  struct Row {
    const char* what;
    std::string text;
    const char* message;
  };
  const Row rows[] = {
      {"semicolon", "[1; 2]\n[0, 1]", "FaceClassifier::readProjMatAscii(): wrong format in file: "},
      {"no bracket", "1, 2\n", "FaceClassifier::readProjMatAscii(): wrong format in file: "},
      {"three cols", "[1, 0, 0]\n[0, 1]", "FaceClassifier::readProjMatAscii(): matrix has wrong number of cols!"},
      {"one row", "[1, 0]\n", "FaceClassifier::readProjMatAscii(): matrix has wrong number of rows!"},
      {"three rows", "[1, 0]\n[0, 1]\n[0, 1]", "FaceClassifier::readProjMatAscii(): matrix has wrong number of rows!"},
      {"comments only", "# a\n# b\n", "FaceClassifier::readProjMatAscii(): no matrix values available: "},
  };
  for (const Row& row : rows) {
    // Only the P file is broken; T stays valid, so the message is caused by P.
    writeText(folder.path / "P" / "projmat000.mtx", row.text);
    std::string text = thrownText([&] { FaceClassifier c(2, 1, 1, 2, (folder.path / "P").string(), (folder.path / "T").string()); });
    EXPECT_EQ(text.rfind(row.message, 0), 0u) << row.what << ": " << text;
  }
  // Two orientations ask for a second matrix file, which does not exist. T serves as both folders
  // because P still holds the last broken text.
  std::string missing = thrownText([&] { FaceClassifier c(2, 1, 2, 2, (folder.path / "T").string(), (folder.path / "T").string()); });
  EXPECT_EQ(missing.rfind("FaceClassifier::readProjMatAscii(): cannot open file: " + (folder.path / "T").string() + "/projmat001.mtx", 0), 0u)
      << missing;

  kqutl::IniFile ini;
  ini.setKQint32("Parameters", "number_of_nodes", 2, true);
  // The settings are added step by step, and each refusal shows which check comes first: missing
  // numbers, then senseless numbers, then missing folders.
  EXPECT_EQ(thrownText([&] { FaceClassifier c; c.init(ini); }).rfind("FaceClassifier::init(): number_of_frequencies not specified!", 0), 0u);
  ini.setKQint32("Parameters", "number_of_frequencies", 1, true);
  ini.setKQint32("Parameters", "number_of_orientations", 0, true);
  ini.setKQint32("Parameters", "expansion_length", 2, true);
  EXPECT_EQ(thrownText([&] { FaceClassifier c; c.init(ini); }).rfind("FaceClassifier::init(): specified parameters are nonsense!", 0), 0u);
  ini.setKQint32("Parameters", "number_of_orientations", 1, true);
  ini.setStdString("Parameters", "folder_promats_P", (folder.path / "T").string(), true);
  EXPECT_EQ(thrownText([&] { FaceClassifier c; c.init(ini); }).rfind("FaceClassifier::init(): folder_promats_T not specified!", 0), 0u);
  // The blanks around the folder name have to be trimmed, otherwise the matrix files could not be
  // opened.
  ini.setStdString("Parameters", "folder_promats_T", " " + (folder.path / "T").string() + " ", true);
  FaceClassifier fromIni;
  fromIni.init(ini);
  EXPECT_NEAR(fromIni.classify(&graph), 0.0f, 1e-7f);
}
