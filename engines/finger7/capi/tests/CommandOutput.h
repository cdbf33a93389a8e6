// What a shell command prints on its standard output (empty when it cannot run).
#pragma once

#include <cstdio>
#include <string>

namespace finger7::testtools {

inline std::string CommandOutput(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char chunk[4096];
    for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) text.append(chunk, n);
    pclose(pipe);
  }
  return text;
}

}  // namespace finger7::testtools
