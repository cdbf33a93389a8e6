// Runs the matcher's python3 reference model (tests/tools/matcher_model.py).
#pragma once

#include <filesystem>
#include <string>

#include "TestBytes.h"

namespace finger6::test {

inline bool HaveMatcherModel() { return std::filesystem::exists("/usr/bin/python3"); }

// The arguments join the command line unquoted, so callers pass a mode word and, for the sorts,
// plain numbers separated by spaces, as in "ints 5 3".
inline std::string MatcherModel(const std::string& arguments) {
  const auto model = std::filesystem::path(STATION_SOURCE_DIR) / "engines/finger6/tests/tools/matcher_model.py";
  return CommandOutput("/usr/bin/python3 " + model.string() + " " + arguments);
}

}  // namespace finger6::test
