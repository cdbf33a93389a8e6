#include "platform/testsupport.h"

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

}  // namespace platform::testsupport
