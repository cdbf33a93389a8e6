// Helpers of the core library's tests: temporary folders, file contents, a
// clock the test sets, and a time zone for one scope.
#pragma once

#include "core/KQtypes.h"

#include <string>

namespace coretest {

class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path(const std::string& nameA) const { return pathM + "/" + nameA; }

private:
  std::string pathM;
};

std::string readFile(const std::string& pathA);
void writeFile(const std::string& pathA, const std::string& contentA);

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
