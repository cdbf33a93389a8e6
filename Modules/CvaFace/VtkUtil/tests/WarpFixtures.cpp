#include "WarpFixtures.h"

#include "ModelFile.h"
#include "VtkTestSupport.h"

#include "Command/ScriptKey.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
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
  const char* python = std::getenv("VTKUTIL_PYTHON");
  const std::string interpreter = python ? python : "/usr/bin/python3";
  if (access(interpreter.c_str(), X_OK) != 0) return outputA = interpreter + " is missing", false;
  setenv("WARP_KEY_HEX", hexOf(kqcmd::scriptKey()).c_str(), 1);
  std::string command = interpreter + " " + std::string(VTKUTIL_TESTS_DIR) + "/warp_fixtures.py";
  for (const std::string& argument : argumentsA) command += " '" + argument + "'";
  command += " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return outputA = "popen failed", false;
  char buffer[512];
  outputA.clear();
  while (std::fgets(buffer, sizeof buffer, pipe)) outputA += buffer;
  statusA = pclose(pipe);
  return true;
}

std::filesystem::path warpFixtures(std::string& whyA) {
  static std::filesystem::path folderS;
  static std::string whyS;
  static bool triedS = false;
  if (!triedS) {
    triedS = true;
    const std::filesystem::path folder = outputFolder() / "warp-fixtures";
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
