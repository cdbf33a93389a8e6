// Model files and images of the synthetic face model (tests/ilm_model.py).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <filesystem>
#include <string>
#include <vector>

#include "ILM/ILMatch"
#include "core/Exception.h"
#include "platform/testsupport.h"

namespace ilmtest {

// A generator run into its own folder; ok() false (with reason()) when
// python3 with numpy and scipy is not there or the script failed. A shared
// run (for tests that only read its files) is kept under ILM_CACHE_DIR, keyed
// by the arguments and the script's text, and made once for all test processes.
class GeneratedModel {
public:
  explicit GeneratedModel(const std::string& argumentsA = "", bool sharedA = false);
  bool ok() const { return okM; }
  const std::string& reason() const { return reasonM; }
  std::string path(const std::string& nameA) const { return (folderM / nameA).string(); }
  std::string modelFile() const { return path("model.ilm"); }
  std::vector<char> modelBytes() const;
  std::vector<std::size_t> bounds() const;

private:
  bool generate(const std::filesystem::path& folderA, const std::string& argumentsA);

  platform::testsupport::TempDir dirM;
  std::filesystem::path folderM;
  bool okM = false;
  std::string reasonM;
};

// One rendered case: 320 x 320 grey image, true and start parameters (4
// global, 3 local), the 54 true vertex positions.
struct RenderedCase {
  float noise = 0;
  std::vector<float> truth, start, vertices, appearance;
  std::vector<std::uint8_t> pixels;
};
RenderedCase readCase(const GeneratedModel& modelA, int indexA);
// The numbers of the next line of inA.
std::vector<float> floatsOfLine(std::istream& inA);

// The exception text of a call, "" when it does not throw.
template <class F>
std::string thrownText(F&& fA) {
  try {
    fA();
  } catch (const kqxcp::Exception& e) {
    return e.getMessage() ? e.getMessage() : "";
  }
  return "";
}

// The message of an exception text (location lines follow it).
inline std::string firstLine(const std::string& textA) { return textA.substr(0, textA.find("\nin ")); }

void writeBytes(const std::string& fileA, const std::vector<char>& bytesA);

}  // namespace ilmtest

#define ILM_REQUIRE_MODEL(m)                                          \
  do {                                                                \
    if (!(m).ok()) GTEST_SKIP() << "model generator: " << (m).reason(); \
  } while (0)
