// No 8-byte window of the wrapping key, its round keys or the distribution key
// shows in a program built with the shared start-up code.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "secret_windows.h"

namespace launcher::cipher::testing {
namespace {

TEST(ProgramKeyExposure, ProgramsHoldNoKeyWindow) {
  const SecretWindows secrets = SecretWindows::ofKeyFiles(STATION_WRAPPING_KEY_FILE_PATH,
                                                          STATION_DISTRIBUTION_KEY_FILE_PATH);
  std::istringstream programs(STARTUP_PROGRAMS);
  for (std::string program; std::getline(programs, program, ':');) {
    SCOPED_TRACE(program);
    ASSERT_TRUE(std::filesystem::exists(program));
    EXPECT_EQ(secrets.findInFile(program), std::nullopt);
  }
}

}  // namespace
}  // namespace launcher::cipher::testing
