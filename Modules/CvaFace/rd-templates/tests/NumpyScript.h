#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

// Writes `script` to base.py and runs it with the arguments; a failing run
// fails the test.
inline void runNumpyScript(const std::string& base, const std::string& script, const std::string& arguments) {
  {
    std::ofstream py(base + ".py");
    py << script;
  }
  const std::string command = "/usr/bin/python3 " + base + ".py " + arguments;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// `count` doubles from a file the script wrote.
inline std::vector<double> readDoubles(const std::string& path, size_t count) {
  std::vector<double> values(count);
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(values.data()), static_cast<std::streamsize>(count * sizeof(double)));
  return values;
}
