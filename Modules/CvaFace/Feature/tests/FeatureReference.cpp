/*
 * Writes test arrays as raw files into a temporary folder, runs the numpy script on them through
 * the shell and turns the lines it prints into a map. Tests ask missingPython() first, save their
 * files, then call run().
 */
#include "FeatureReference.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace feature_testing {

namespace {
const char* const pythonC = "/usr/bin/python3";
}

std::string missingPython() {
  // The static makes the two checks run once per process, however many tests ask.
  static const std::string reason = [] {
    if (!std::filesystem::exists(pythonC)) return std::string("no /usr/bin/python3");
    if (std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null") != 0)
      return std::string("/usr/bin/python3 has no numpy");
    return std::string();
  }();
  return reason;
}

void Reference::saveBytes(const std::string& nameA, const void* dataA, std::size_t bytesA) {
  std::ofstream out(dirM.path(nameA), std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(dataA), std::streamsize(bytesA));
  if (!out) throw std::runtime_error("cannot write " + dirM.path(nameA));
}

std::map<std::string, double> Reference::run(const std::string& modeA,
                                             const std::vector<std::string>& argumentsA) const {
  std::string command = std::string(pythonC) + " " FEATURE_TESTS_DIR "/feature_reference.py " + modeA + " '" +
                        dirM.path().string() + "'";
  // Quotes keep an empty argument in its place, as for an empty comma list; an argument must not
  // itself contain a single quote.
  for (const std::string& argument : argumentsA) command += " '" + argument + "'";
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot start " + command);
  std::string output;
  char buffer[4096];
  // Reading to the end before pclose keeps the script from blocking on a full pipe.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int status = ::pclose(pipe);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(command + " failed:\n" + output);
  std::map<std::string, double> values;
  std::istringstream in(output);
  for (std::string name, value; in >> name >> value;) values[name] = std::strtod(value.c_str(), nullptr);
  return values;
}

std::string commaList(const std::vector<float>& valuesA) {
  std::ostringstream text;
  // Nine significant digits are enough to get the same float back.
  text.precision(9);
  for (float value : valuesA) text << value << ",";
  return text.str();
}

}  // namespace feature_testing
