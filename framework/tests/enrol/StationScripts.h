// The station's script folder, with the environment variable its face
// template scripts name their node layout file by.
#pragma once

#include <cstdlib>
#include <string>

namespace enroltest {

inline std::string stationScriptsDir() {
  ::setenv("STATION_SCRIPTS", STATION_SCRIPTS_DIR, 1);
  return STATION_SCRIPTS_DIR;
}

}  // namespace enroltest
