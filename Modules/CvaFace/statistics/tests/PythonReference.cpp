#include "PythonReference.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace statistics_testing {

namespace {

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

bool HavePythonReference() {
  static const bool have = std::filesystem::exists("/usr/bin/python3") &&
                           std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null") == 0;
  return have;
}

std::vector<double> RunPythonReference(const std::string& script, const std::vector<std::string>& arguments,
                                       const std::string& input) {
  const auto inputPath = std::filesystem::temp_directory_path() /
                         ("statistics_reference_" + std::to_string(::getpid()) + ".txt");
  std::ofstream(inputPath) << input;
  std::string command = "/usr/bin/python3 " + Quoted(std::string(STATISTICS_TESTS_DIR) + "/" + script);
  for (const std::string& argument : arguments) command += " " + Quoted(argument);
  command += " < " + Quoted(inputPath.string());
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot start " + command);
  std::string output;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int status = ::pclose(pipe);
  std::filesystem::remove(inputPath);
  if (status != 0) throw std::runtime_error(script + " failed with status " + std::to_string(status));
  std::istringstream in(output);
  std::vector<double> numbers;
  for (std::string word; in >> word;) numbers.push_back(std::strtod(word.c_str(), nullptr));
  return numbers;
}

}  // namespace statistics_testing
