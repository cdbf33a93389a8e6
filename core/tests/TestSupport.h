// Helpers of the core library's tests: a clock the test sets, a time zone for
// one scope and running a command line, besides the shared temporary folders
// and file contents.
#pragma once

#include "core/KQtypes.h"
#include "platform/testsupport.h"

#include <string>

namespace coretest {

using platform::testsupport::readFile;
using platform::testsupport::TempDir;
using platform::testsupport::writeFile;

// While alive, DateTime::now() reads millisecondsS.
class FixedClock {
public:
  explicit FixedClock(KQint64 millisecondsA);
  ~FixedClock();
  FixedClock(const FixedClock&) = delete;
  FixedClock& operator=(const FixedClock&) = delete;
  static KQint64 millisecondsS;
};

// Sets TZ for one scope.
class ZoneScope {
public:
  explicit ZoneScope(const char* tzA);
  ~ZoneScope();
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;

private:
  std::string previousM;
  bool hadM;
};

// Runs a shell command line; returns its standard output and exit status.
int run(const std::string& commandA, std::string* outputA = nullptr);

}  // namespace coretest
