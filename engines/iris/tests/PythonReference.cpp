#include "PythonReference.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

namespace orlec::testing {

namespace {

std::string Quoted(const std::string& textA) {
  std::string quoted = "'";
  for (char c : textA) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

int ExitStatus(int statusA) { return WIFEXITED(statusA) ? WEXITSTATUS(statusA) : -1; }

}  // namespace

bool HavePythonReference() {
  static const bool have = std::filesystem::exists("/usr/bin/python3") &&
                           ExitStatus(std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null")) == 0;
  return have;
}

int RunPythonReference(const std::string& scriptA, const std::vector<std::string>& argumentsA) {
  std::string command = "/usr/bin/python3 " + Quoted(std::string(ORLEC_TESTS_DIR) + "/" + scriptA);
  for (const std::string& argument : argumentsA) command += " " + Quoted(argument);
  return ExitStatus(std::system(command.c_str()));
}

}  // namespace orlec::testing
