// Helpers of the graph tests: byte streams, the Python stream reader and
// small graphs.
#pragma once

#include "EGM/FloatGraph.h"
#include "FaceTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <random>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace graphtest {

// The first line of the thrown exception's message (without the source
// position the core library appends).
inline std::string errorText(const std::function<void()>& actionA) {
  std::string text = facetest::thrownText(actionA);
  return text.substr(0, text.find("\nin "));
}

inline std::string streamOf(const kqegm::MinimalGraph& graphA) {
  std::ostringstream out(std::ios::binary);
  graphA.write(out);
  return out.str();
}

inline KQuint32 u32At(const std::string& bytesA, std::size_t atA) {
  KQuint32 v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytesA[atA + i]);
  return v;
}

inline void appendU32(std::string& bytesA, KQuint32 valueA) {
  for (int i = 0; i < 4; ++i) bytesA.push_back(static_cast<char>(valueA >> (8 * i)));
}

// One to four random edits of a stream: a byte overwritten, the stream cut,
// a header field inverted or a byte inserted.
inline void mutate(std::string& bytesA, std::mt19937& rngA) {
  const int edits = 1 + int(rngA() % 4);
  for (int e = 0; e < edits && !bytesA.empty(); ++e) {
    switch (rngA() % 4) {
      case 0: bytesA[rngA() % bytesA.size()] = static_cast<char>(rngA()); break;
      case 1: bytesA.resize(rngA() % bytesA.size()); break;
      case 2: bytesA[std::min<std::size_t>(6 + rngA() % 28, bytesA.size() - 1)] ^= '\xFF'; break;  // header fields
      default: bytesA.insert(rngA() % bytesA.size(), 1, static_cast<char>(rngA())); break;
    }
  }
}

// A scratch folder removed at the end of the test.
struct TempFolder {
  std::filesystem::path path;
  TempFolder() {
    path = std::filesystem::temp_directory_path() /
           ("egm-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(path);
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
};

inline std::string script() { return std::string(EGM_TESTS_DIR) + "/tools/graph_streams.py"; }

// The Python reader's fields of the stream in fileA as kindA; null when
// python3 is not there.
inline nlohmann::json pythonParse(const std::string& kindA, const std::filesystem::path& fileA) {
  std::string out = facetest::commandOutput("/usr/bin/python3 " + script() + " parse " + kindA + " " + fileA.string());
  return out.empty() ? nlohmann::json() : nlohmann::json::parse(out);
}

inline void writeFile(const std::filesystem::path& pathA, const std::string& bytesA) {
  std::ofstream(pathA, std::ios::binary).write(bytesA.data(), static_cast<std::streamsize>(bytesA.size()));
}

// A full float graph of nNodes x 2 x 3 values with geometry.
inline kqegm::FloatGraph sampleFloatGraph(KQuint32 nNodesA = 2, kqegm::FeatureType typeA = kqegm::absC) {
  KQuint32 count = nNodesA * 2 * 3 * (typeA == kqegm::absPhaseC ? 2 : 1);
  std::vector<float> f(count);
  for (KQuint32 i = 0; i < count; ++i) f[i] = 0.125f * float(i) - 1.0f;
  std::vector<kqegm::Graph::Point> nodes;
  for (KQuint32 i = 0; i < nNodesA; ++i) nodes.emplace_back(int(10 * i) - 3, int(5 * i) + 7);
  kqegm::DisplayGraph display(wtimg::Roi(-4, 9, 300, 200), {50, 60}, 70, 80, 150, 100, {33, 44}, 7.25, {20, 30},
                              {40, 31}, {30, 60});
  kqegm::FloatGraph graph(kqegm::transformedC, nNodesA, 2, 3, typeA, 2, 9, 0x1122334455667788ull, 42, f.data(), 77,
                          nodes, {{0, 1}, {1, 0}}, display);
  graph.setnProjMatrices(2);
  graph.setMean(0, 0.5f);
  graph.setMean(1, 1.5f);
  graph.setAlpha(0, 2.5f);
  graph.setAlpha(1, -3.5f);
  graph.setProjMatrixIdx(1);
  return graph;
}

// An empty folder under the temporary folder, named for the test and process.
inline std::filesystem::path scratchFolder(const std::string& nameA) {
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("egm_" + nameA + "_" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace graphtest
