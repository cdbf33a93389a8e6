// Test helpers shared by the test binaries: a fresh temporary folder that is
// removed with its content, and whole-file reads and writes. Not for
// production code; one TempDir per test, so tests can run in parallel.
#pragma once

#include <filesystem>
#include <string>

namespace platform::testsupport {

// A folder made with mkdtemp under the system's temporary folder (its
// canonical path), removed with everything in it when the object ends.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return pathM; }
  // The path of nameA inside the folder, as text.
  std::string path(const std::string& nameA) const { return (pathM / nameA).string(); }

private:
  std::filesystem::path pathM;
};

// The whole file as bytes; empty when it cannot be read.
std::string readFile(const std::filesystem::path& pathA);
// Replaces the file's content; throws std::runtime_error when it cannot.
void writeFile(const std::filesystem::path& pathA, const std::string& contentA);

}  // namespace platform::testsupport
