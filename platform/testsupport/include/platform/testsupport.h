// Test helpers shared by the test binaries: a fresh temporary folder that is
// removed with its content, whole-file reads and writes, marked-eye tables. Not for
// production code; one TempDir per test, so tests can run in parallel.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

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

// One row of a marked-eye table ("file,x1,y1,x2,y2" after a heading line,
// such as the shared data's meds_ii_eye_centres.csv).
struct MarkedEyes {
  std::string file;
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
// The rows of the table; empty when it cannot be read. Rows that do not
// parse are left out.
std::vector<MarkedEyes> readMarkedEyes(const std::filesystem::path& pathA);

// The whole file as bytes; empty when it cannot be read.
std::string readFile(const std::filesystem::path& pathA);
// Replaces the file's content; throws std::runtime_error when it cannot.
void writeFile(const std::filesystem::path& pathA, const std::string& contentA);

}  // namespace platform::testsupport
