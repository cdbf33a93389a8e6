// `updagent` as the service tesvc of the station's service manager.
#include <filesystem>

#include "platform/svc/eventlog.h"
#include "program_fixture.h"
#include "test_cipher.h"

namespace updagent {
namespace {

namespace svc = platform::svc;
using namespace std::chrono_literals;
using svc::testing::WaitUntil;

class ServiceTest : public ProgramFixture {
 protected:
  svc::ServiceStatus Status() { return Manager().QueryStatus("tesvc").value(); }
  bool Reaches(std::uint32_t state) {
    return WaitUntil([&] { return Status().state == state; });
  }
  int CountEvents(svc::EventType type, const std::string& message) {
    int count = 0;
    for (const svc::Event& event : Events()) count += event.type == type && event.message == message;
    return count;
  }
};

TEST_F(ServiceTest, InstallStartStopRestartAndRemove) {
  ASSERT_EQ(Run({UPDAGENT_PATH, "install"}).exitCode, 0);
  ASSERT_EQ(Run({UPDAGENT_PATH, "start"}).exitCode, 0);
  ASSERT_TRUE(Reaches(svc::kRunning));
  EXPECT_EQ(Status().accepts, 7u);
  // Started through its full path from the manager's folder "/", the service moved into its own.
  std::filesystem::path serviceCwd = std::filesystem::read_symlink("/proc/" + std::to_string(Status().processId) + "/cwd");
  EXPECT_TRUE(std::filesystem::equivalent(serviceCwd, std::filesystem::path(UPDAGENT_PATH).parent_path()))
      << serviceCwd;

  svc::testing::ProgramResult stop = Run({UPDAGENT_PATH, "stop"});
  ASSERT_EQ(stop.exitCode, 0) << stop.err;
  EXPECT_EQ(Status().state, svc::kStopped);

  ASSERT_EQ(Run({UPDAGENT_PATH, "restart"}).exitCode, 0);
  ASSERT_TRUE(Reaches(svc::kRunning));

  svc::testing::ProgramResult remove = Run({UPDAGENT_PATH, "remove"});
  ASSERT_EQ(remove.exitCode, 0) << remove.err;
  // Stopped first; the record goes once the supervisor has finished.
  platform::SysResult<svc::ServiceStatus> afterRemove = Manager().QueryStatus("tesvc");
  EXPECT_TRUE(!afterRemove.ok() || afterRemove->state == svc::kStopped);
  EXPECT_TRUE(WaitUntil([&] { return Manager().OpenService("tesvc").error().Code() == 1060u; }));
  EXPECT_FALSE(svc::EventSourceExists(root, "tesvc"));

  EXPECT_EQ(CountEvents(svc::kEventInformation, "starting tesvc service"), 2);
  EXPECT_EQ(CountEvents(svc::kEventInformation, "Shutting down"), 2);
  EXPECT_EQ(CountEvents(svc::kEventInformation, "tesvc service stopped"), 2);
}

TEST_F(ServiceTest, PauseLeavesTheServiceRunningAndWritesOneErrorEvent) {
  ASSERT_EQ(Run({UPDAGENT_PATH, "install"}).exitCode, 0);
  ASSERT_EQ(Run({UPDAGENT_PATH, "start"}).exitCode, 0);
  ASSERT_TRUE(Reaches(svc::kRunning));
  ASSERT_TRUE(Manager().ControlService("tesvc", svc::kControlPause).ok());
  ASSERT_TRUE(WaitUntil([&] { return !Events().empty() && Events().back().type == svc::kEventError; }));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(Status().state, svc::kRunning);
  std::vector<svc::Event> errors;
  for (const svc::Event& event : Events()) {
    if (event.type == svc::kEventError) errors.push_back(event);
  }
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].message, "unexpected control request #{2 0 0 {4 7 0 0}}");
  EXPECT_EQ(Run({UPDAGENT_PATH, "stop"}).exitCode, 0);
}

TEST_F(ServiceTest, FailedServiceIsRestartedThenRecoveredAndTheKeyIsNeverShown) {
  std::filesystem::path bodyLog = dir.path() / "body.log", trigger = dir.path() / "fail-now";
  std::vector<std::string> env = {"TEST_BODY_LOG=" + bodyLog.string(), "TEST_SERVICE_FAIL_TRIGGER=" + trigger.string()};
  std::vector<svc::testing::ProgramResult> results;
  auto run = [&](const std::string& word) {
    results.push_back(Run({TEST_PROGRAM_PATH, word}, env));
    return results.back().exitCode;
  };
  auto bodyStarts = [&] {
    std::string text = svc::testing::ReadFile(bodyLog);
    return std::count(text.begin(), text.end(), '\n');
  };

  ASSERT_EQ(run("install"), 0);
  // The installed delays are 10 s; the test shortens them as an administrator would.
  ASSERT_FALSE(Manager().SetRecoveryActions("tesvc", {{svc::kActionRestart, 100ms}, {svc::kActionRunCommand, 100ms}},
                                            60s));
  ASSERT_EQ(run("start"), 0);
  ASSERT_TRUE(WaitUntil([&] { return bodyStarts() == 1 && Status().state == svc::kRunning; }));
  EXPECT_NE(svc::testing::ReadFile(bodyLog).find("key=ok args=[tesvc][is][manual-started]"), std::string::npos);
  std::int32_t first = Status().processId;

  svc::testing::RunProgram({"touch", trigger.string()});
  ASSERT_TRUE(WaitUntil([&] { return bodyStarts() == 2 && Status().state == svc::kRunning; }));
  EXPECT_NE(Status().processId, first);

  // The second failure runs the recovery command, which starts the service again.
  svc::testing::RunProgram({"touch", trigger.string()});
  ASSERT_TRUE(WaitUntil([&] { return bodyStarts() == 3 && Status().state == svc::kRunning; }));
  std::string log = svc::testing::ReadFile(bodyLog);
  EXPECT_EQ(log.find("mismatch"), std::string::npos) << log;
  ASSERT_EQ(run("stop"), 0);

  const std::string& key = testing::kDistributionKey;
  std::string hex;
  for (unsigned char c : key) hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    if (!entry.is_regular_file()) continue;
    std::string content = svc::testing::ReadFile(entry.path());
    EXPECT_EQ(content.find(key), std::string::npos) << entry.path();
    EXPECT_EQ(content.find(hex), std::string::npos) << entry.path();
  }
  for (const svc::testing::ProgramResult& result : results) {
    EXPECT_EQ((result.out + result.err).find(key), std::string::npos);
  }
}

}  // namespace
}  // namespace updagent
