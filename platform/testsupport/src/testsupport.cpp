#include "platform/testsupport.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace platform::testsupport {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "station-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary folder " + pattern + ": " + std::strerror(errno));
  }
  pathM = std::filesystem::canonical(pattern);
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(pathM, ignored);
}

std::string readFile(const std::filesystem::path& pathA) {
  std::ifstream in(pathA, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void writeFile(const std::filesystem::path& pathA, const std::string& contentA) {
  std::ofstream out(pathA, std::ios::binary | std::ios::trunc);
  out << contentA;
  if (!out.flush()) throw std::runtime_error("cannot write " + pathA.string());
}

std::vector<MarkedEyes> readMarkedEyes(const std::filesystem::path& pathA) {
  std::vector<MarkedEyes> rows;
  std::ifstream in(pathA);
  std::string line;
  std::getline(in, line);  // the heading
  while (std::getline(in, line)) {
    std::replace(line.begin(), line.end(), ',', ' ');
    std::istringstream fields(line);
    MarkedEyes row;
    if (fields >> row.file >> row.x1 >> row.y1 >> row.x2 >> row.y2) rows.push_back(row);
  }
  return rows;
}

}  // namespace platform::testsupport
