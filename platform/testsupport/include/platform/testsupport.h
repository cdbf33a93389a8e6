// Test helpers shared by the test binaries: a fresh temporary folder that is
// removed with its content, whole-file reads and writes, marked-eye tables,
// the shared sample data and 8-bit PGM files. Not for production code; one
// TempDir per test, so tests can run in parallel.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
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

// Copies the station's shipped configuration (config/6_0, whose paths are
// relative to the client folder) and the command scripts into clientA as an
// installation lays them out. Point the framework at it with
// cvbSetGlobalConfigurationPath(clientA).
void installShippedConfiguration(const std::filesystem::path& clientA);

// The whole file as bytes; empty when it cannot be read.
std::string readFile(const std::filesystem::path& pathA);
// Replaces the file's content; throws std::runtime_error when it cannot.
void writeFile(const std::filesystem::path& pathA, const std::string& contentA);

// A framework exception's text "message\nin function[revision] @
// source(line)" taken apart at its last "\nin "; a text without that tail is
// all message (line 0).
struct ThrownAt {
  std::string message;
  std::string function;
  std::string revision;
  std::string source;
  unsigned line = 0;
};
ThrownAt thrownAt(const std::string& textA);
// Line lineA (counted from 1) of the file without its line end; empty when
// the file has no such line.
std::string sourceLine(const std::filesystem::path& pathA, unsigned lineA);
// A call that fails and where its text must say it comes from: function and
// source as the text names them, and either its known line or, with line 0,
// a token that the named line of fileA (the file the failing call is in)
// holds.
struct OriginCase {
  const char* name;
  std::function<void()> call;
  const char* function;
  const char* source;
  const char* file;
  unsigned line;
  const char* token;
};
// Empty when atA is as caseA says; else what differs, after caseA's name.
std::string originMismatch(const OriginCase& caseA, const ThrownAt& atA, const std::filesystem::path& fileA);
// What each call throws as E (a framework exception: getMessage()), against
// its case; fileA of a case is below rootA. One text per case that differs.
template <class E>
std::vector<std::string> originMismatches(const std::vector<OriginCase>& casesA, const std::filesystem::path& rootA) {
  std::vector<std::string> out;
  for (const OriginCase& c : casesA) {
    ThrownAt at;
    at.message = "no exception";
    try {
      c.call();
    } catch (const E& e) {
      at = thrownAt(e.getMessage() != nullptr ? e.getMessage() : "");
    }
    if (std::string m = originMismatch(c, at, rootA / c.file); !m.empty()) out.push_back(std::move(m));
  }
  return out;
}

// The shared sample data (../shared/data beside the checkout, or the
// folder the build was configured with), or a file or folder inside it.
std::filesystem::path sampleData(const std::filesystem::path& relativeA = {});
// Empty when pathA exists, else the one text a test skips with.
std::string missingSampleData(const std::filesystem::path& pathA);

// An 8-bit binary PGM (P5, largest value 255, comments allowed in the header).
struct PgmImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // rows top to bottom, packed
};
// Throws std::runtime_error naming the file when it cannot be read or is no
// such PGM.
PgmImage readPgm(const std::filesystem::path& pathA);

}  // namespace platform::testsupport

// Skips the running test when the sample data at pathA is absent.
#define SKIP_WITHOUT_SAMPLE_DATA(pathA)                                                                   \
  if (const std::string stationMissing = ::platform::testsupport::missingSampleData(pathA); !stationMissing.empty()) \
  GTEST_SKIP() << stationMissing
