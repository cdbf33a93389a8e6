#include "TestSupport.h"

#include "core/DateTime.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/wait.h>

namespace coretest {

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
