// Runs the real launcher program in child processes against a throw-away
// installation with the system's JDK and the stand-in Java applications.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "launcher_fixture.h"

namespace launcher::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kUsage = "usage:\nlauncher <app>\n    app can be arvo, arvadm, updagent, zorviks.\n";
constexpr int kExitMinusOne = 255;

std::string startBanner(const Installation& installation) {
  return installation.program().string() + "\nStarting launcher";
}

TEST(LauncherDispatch, KeysAfterTheLastDashStartTheEnrolmentClient) {
  for (std::string argument : {"-arvo", "--arvo", "x-arvo", "arvo"}) {
    SCOPED_TRACE(argument);
    Installation installation;
    RunResult result = installation.launch({argument});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out.rfind(startBanner(installation), 0), 0u) << result.out.substr(0, 200);
    EXPECT_EQ(standinValues(result.out, "main"), std::vector<std::string>{"EnrolMain args=null"}) << result.err;
    std::string log = installation.logText();
    EXPECT_THAT(log, HasSubstr(" INFO launcherwindows - using launcher executable for startup\r\n\n"));
    EXPECT_THAT(log, HasSubstr(" INFO launcherwindows - Entry:: " + argument + "\n\r\n\n"));
    EXPECT_THAT(log, HasSubstr(" INFO launcherwindows::init - Start java application arvo\r\n\n"));
  }
}

}  // namespace
}  // namespace launcher::testing
