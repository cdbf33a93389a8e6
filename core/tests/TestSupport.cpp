#include "TestSupport.h"

#include "core/DateTime.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace coretest {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "cvacore-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  pathM = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(pathM, ignored);
}

std::string readFile(const std::string& pathA) {
  std::ifstream in(pathA, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void writeFile(const std::string& pathA, const std::string& contentA) {
  std::ofstream(pathA, std::ios::binary | std::ios::trunc) << contentA;
}

KQint64 FixedClock::millisecondsS = 0;

FixedClock::FixedClock(KQint64 millisecondsA) {
  millisecondsS = millisecondsA;
  kqutl::DateTime::setClockS([] { return millisecondsS; });
}

FixedClock::~FixedClock() { kqutl::DateTime::setClockS(nullptr); }

ZoneScope::ZoneScope(const char* tzA) {
  const char* previous = std::getenv("TZ");
  hadM = previous != nullptr;
  if (hadM) previousM = previous;
  ::setenv("TZ", tzA, 1);
  ::tzset();
}

ZoneScope::~ZoneScope() {
  if (hadM) {
    ::setenv("TZ", previousM.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

int run(const std::string& commandA, std::string* outputA) {
  std::FILE* pipe = ::popen(commandA.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::string output;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int status = ::pclose(pipe);
  if (outputA != nullptr) *outputA = output;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace coretest
