// `updagent daemon` started by the station's service manager runs the service
// body: it reads config.json from the program's folder and logs under the
// client folder that the file names.
#include <filesystem>
#include <fstream>

#include "platform/svc/eventlog.h"
#include "program_fixture.h"

namespace updagent {
namespace {

namespace svc = platform::svc;
using svc::testing::WaitUntil;

class DaemonBodyTest : public ProgramFixture {};

TEST_F(DaemonBodyTest, ServiceLogsThatItStartedUnderTheConfiguredClientFolder) {
  std::filesystem::path program = dir.path() / "bin" / "updagent";
  std::filesystem::create_directories(program.parent_path());
  std::filesystem::copy_file(UPDAGENT_PATH, program);
  std::filesystem::path client = dir.path() / "client";
  std::ofstream(program.parent_path() / "config.json")
      << R"({"varnelEnrollmentClientDir":")" << client.string() << R"(","loggingConfigurationFilePath":"logger.json"})";
  ASSERT_EQ(Run({program.string(), "install"}).exitCode, 0);
  ASSERT_EQ(Run({program.string(), "start"}).exitCode, 0);
  std::filesystem::path log = client / "svc-logs" / "tarnwick.log";
  ASSERT_TRUE(WaitUntil([&] { return svc::testing::ReadFile(log).find("Service started") != std::string::npos; }));
  EXPECT_TRUE(WaitUntil([&] { return Manager().QueryStatus("tesvc")->state == svc::kRunning; }));
  EXPECT_TRUE(svc::testing::ReadFile(log).starts_with(R"({"level":"info","timeStamp":")"));
  // The body opens the station store under the client folder with the distribution key.
  EXPECT_TRUE(WaitUntil([&] {
    return svc::testing::ReadFile(log).find("successfully initialized registration service") != std::string::npos;
  })) << svc::testing::ReadFile(log);
  EXPECT_EQ(Run({program.string(), "stop"}).exitCode, 0);
}

}  // namespace
}  // namespace updagent
