// Runs a program in a child process and collects its exit code and output.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace launcher::testing {

struct RunResult {
  int exitCode = -1;  // -1 when the child did not exit normally
  bool timedOut = false;
  std::string out;
  std::string err;
};

struct RunRequest {
  std::filesystem::path program;
  std::string argv0;  // the program path as started; the program's path when empty
  std::vector<std::string> arguments;
  std::filesystem::path workingDirectory;
  std::vector<std::string> environment;  // NAME=value entries added to the test's own
  std::chrono::seconds timeout{60};
};

RunResult run(const RunRequest& request);

}  // namespace launcher::testing
