// Runs a script with Debian's own Python (numpy and scipy installed) as an
// outside reference and hands back what it printed.
#pragma once

#include "platform/testsupport.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace gallerytest {

constexpr const char* pythonC = "/usr/bin/python3";

inline bool havePythonReference() {
  if (::access(pythonC, X_OK) != 0) return false;
  return std::system("/usr/bin/python3 -c 'import scipy.special, scipy.interpolate' 2>/dev/null") == 0;
}

// The numbers that the script printed, white-space separated.
inline std::vector<double> runPython(const std::string& scriptA) {
  platform::testsupport::TempDir dir;
  const std::string script = dir.path("reference.py");
  platform::testsupport::writeFile(script, scriptA);
  std::vector<double> numbers;
  FILE* pipe = ::popen((std::string(pythonC) + " " + script).c_str(), "r");
  if (pipe == nullptr) return numbers;
  std::string output;
  char buffer[4096];
  std::size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
  ::pclose(pipe);
  std::istringstream in(output);
  double value = 0.0;
  while (in >> value) numbers.push_back(value);
  return numbers;
}

// Numbers as a Python list literal with full precision.
inline std::string pythonList(const std::vector<double>& valuesA) {
  std::ostringstream out;
  out.precision(17);
  out << "[";
  for (double value : valuesA) out << value << ",";
  out << "]";
  return out.str();
}

}  // namespace gallerytest
