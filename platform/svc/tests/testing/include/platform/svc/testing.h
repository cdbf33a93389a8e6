// Test helpers for code that runs programs and services: a temporary folder,
// a subprocess with captured output, waiting for a condition, and ending the
// services a test left running. Not for production code.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/testsupport.h"

namespace platform::svc::testing {

// A fresh folder under the system's temporary folder, removed with its content.
using platform::testsupport::TempDir;

struct ProgramResult {
  int exitCode = -1;  // -1 when ended by a signal or the timeout
  std::string out;
  std::string err;
};

struct ProgramOptions {
  std::vector<std::string> env;  // "NAME=value" settings added to (or replacing in) this process's environment
  std::filesystem::path workingDir;  // empty: this process's
  std::chrono::milliseconds timeout{30000};
};

// Runs argv[0] (a path, or a name searched on PATH) and waits for it to end.
ProgramResult RunProgram(const std::vector<std::string>& argv, const ProgramOptions& options = {});

// Polls `condition` every 10 ms; false when it is still false after `timeout`.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Ends the supervisor and the process of service `name` under `root`, if any run.
void KillService(const std::filesystem::path& root, const std::string& name);

std::string ReadFile(const std::filesystem::path& path);

}  // namespace platform::svc::testing
