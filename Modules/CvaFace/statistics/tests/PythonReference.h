// Runs a Python reference script beside these tests with Debian's
// interpreter and reads the numbers it prints.
#pragma once

#include <string>
#include <vector>

namespace statistics_testing {

// True when /usr/bin/python3 with numpy is there.
bool HavePythonReference();

// Runs /usr/bin/python3 <tests folder>/<script> <arguments>, feeding it
// stdin text; returns the whitespace-separated numbers of its output.
// Throws std::runtime_error when the script fails.
std::vector<double> RunPythonReference(const std::string& script, const std::vector<std::string>& arguments,
                                       const std::string& input = "");

}  // namespace statistics_testing
