#include "WarpFixtures.h"

#include "ModelFile.h"
#include "VtkTestSupport.h"

#include "Command/ScriptKey.h"

#include <cmath>
#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace vtktest {

namespace {

std::string hexOf(const std::string& bytesA) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytesA) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

}  // namespace

bool runWarpScript(const std::vector<std::string>& argumentsA, std::string& outputA, int& statusA) {
  setenv("WARP_KEY_HEX", hexOf(kqcmd::scriptKey()).c_str(), 1);
  return runScript("warp_fixtures.py", argumentsA, outputA, statusA);
}

std::filesystem::path warpFixtures(std::string& whyA) {
  // One folder per test process (tests run in parallel), removed at its end.
  struct Folder {
    std::filesystem::path path;
    ~Folder() {
      std::error_code ignored;
      if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
  };
  static Folder madeS;
  static std::filesystem::path folderS;
  static std::string whyS;
  static bool triedS = false;
  if (!triedS) {
    triedS = true;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vtkutil-warp-" + std::to_string(getpid()));
    madeS.path = folder;
    std::filesystem::create_directories(folder);
    std::string output;
    int status = 0;
    if (!runWarpScript({"make", folder.string()}, output, status))
      whyS = output;
    else if (status != 0)
      whyS = "warp_fixtures.py make failed (python3-numpy and python3-cryptography needed): " + output;
    else
      folderS = folder;
  }
  whyA = whyS;
  return folderS;
}

std::vector<wtimg::Point2DT<double>> landmarkPixels(const std::filesystem::path& fileA, unsigned sideA) {
  const std::vector<float> xyz = kqvut::ModelFile::readPoints(fileA.string(), kqcmd::scriptKey());
  std::vector<wtimg::Point2DT<double>> pixels;
  for (std::size_t i = 0; i + 2 < xyz.size(); i += 3)
    pixels.emplace_back(xyz[i] * sideA - 0.5, (1.0 - xyz[i + 1]) * sideA - 0.5);
  return pixels;
}

kqegm::MatchGraph2D graphAt(const std::vector<wtimg::Point2DT<double>>& pixelsA) {
  std::vector<wtimg::Point2DT<int>> nodes;
  for (const auto& p : pixelsA) nodes.emplace_back(int(std::lround(p.x)), int(std::lround(p.y)));
  kqegm::MatchGraph2D graph;
  graph.setNodePosVec(nodes);
  graph.setnNodes(unsigned(nodes.size()));
  return graph;
}

}  // namespace vtktest
