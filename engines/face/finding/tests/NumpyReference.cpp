/*
 * Runs the numpy script through the shell and writes its input files; success is judged by exit
 * status alone.
 */
#include "NumpyReference.h"

#include <cstdlib>
#include <fstream>

namespace Calder::testing {

bool NumpyReference::Available(std::string& reason) {
  if (std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null") != 0) {
    reason = "/usr/bin/python3 with numpy is not installed";
    return false;
  }
  return true;
}

bool NumpyReference::Run(const std::string& command, const std::vector<std::string>& arguments) const {
  // Parts are joined by spaces and split again by the shell, so no part may contain spaces or
  // shell characters.
  std::string line = "/usr/bin/python3 " + script_ + " ";
  line.append(command).append(" ").append(folder_.path().string());
  for (const std::string& argument : arguments) line += " " + argument;
  return std::system(line.c_str()) == 0;
}

void NumpyReference::WriteBytes(const std::string& name, const void* data, size_t size) const {
  // The stream closes on return, so the file is complete before Run starts the script.
  std::ofstream out(folder_.path(name), std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace Calder::testing
