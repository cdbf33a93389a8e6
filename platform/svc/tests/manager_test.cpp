// The manager with real supervisors and a real service process.
#include "platform/svc/manager.h"

#include <signal.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include "platform/svc/testing.h"

namespace platform::svc {
namespace {

using std::chrono::milliseconds;
using testing::ReadFile;
using testing::WaitUntil;

class ManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = dir.path() / "scm";
    log = dir.path() / "service.log";
    trigger = dir.path() / "fail-now";
    // The service process inherits this environment from its starter.
    ::setenv("TEST_SERVICE_LOG", log.c_str(), 1);
    ::setenv("TEST_SERVICE_FAIL_TRIGGER", trigger.c_str(), 1);
    ::setenv("SCM_ROOT", root.c_str(), 1);
    manager = std::make_unique<Manager>(*Manager::Connect(root));
    ServiceConfig config;
    config.name = "testsvc";
    config.displayName = "Test service";
    config.commandLine = QuoteArgument(TEST_SERVICE_PATH);
    ASSERT_FALSE(manager->CreateService(config));
  }
  void TearDown() override { testing::KillService(root, "testsvc"); }

  ServiceStatus Status() { return manager->QueryStatus("testsvc").value(); }
  bool Reaches(std::uint32_t state) {
    return WaitUntil([&] { return Status().state == state; });
  }
  int LogLines(const std::string& prefix) {
    std::string text = ReadFile(log);
    int count = 0;
    for (std::size_t at = 0; (at = text.find(prefix, at)) != std::string::npos; ++at) {
      if (at == 0 || text[at - 1] == '\n') ++count;
    }
    return count;
  }

  testing::TempDir dir;
  std::filesystem::path root, log, trigger;
  std::unique_ptr<Manager> manager;
};

TEST_F(ManagerTest, StartRunControlAndStop) {
  ASSERT_FALSE(manager->StartService("testsvc", {"is", "two words"}));
  ASSERT_TRUE(Reaches(kRunning));
  ServiceStatus running = Status();
  EXPECT_EQ(running.accepts, 7u);
  EXPECT_GT(running.processId, 0);
  EXPECT_NE(ReadFile(log).find("args=[testsvc][is][two words]"), std::string::npos) << ReadFile(log);
  EXPECT_EQ(manager->StartService("testsvc", {}).Code(), 1056u);
  // Only the user who started the service may control it.
  EXPECT_EQ(std::filesystem::status(root / "services" / "testsvc" / "control.sock").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  SysResult<ServiceStatus> answer = manager->ControlService("testsvc", kControlInterrogate);
  ASSERT_TRUE(answer.ok()) << answer.error().Text();
  EXPECT_EQ(answer->state, kRunning);
  ASSERT_TRUE(manager->ControlService("testsvc", kControlPause).ok());
  ASSERT_TRUE(WaitUntil([&] { return LogLines("control 2 state=4") == 1; }));
  EXPECT_EQ(manager->ControlService("testsvc", 9).error().Code(), 1052u);

  ASSERT_TRUE(manager->ControlService("testsvc", kControlStop).ok());
  ASSERT_TRUE(Reaches(kStopped));
  EXPECT_EQ(Status().win32ExitCode, 0u);
  EXPECT_EQ(manager->ControlService("testsvc", kControlStop).error().Code(), 1062u);
  EXPECT_EQ(manager->ControlService("testsvc", kControlStop).error().Text(), "The service has not been started.");

  // Started again at once after the stop.
  ASSERT_FALSE(manager->StartService("testsvc", {}));
  ASSERT_TRUE(Reaches(kRunning));
  EXPECT_EQ(LogLines("start "), 2);
}

TEST_F(ManagerTest, FailureRestartsThenRunsTheRecoveryCommand) {
  ASSERT_FALSE(manager->SetRecoveryActions(
      "testsvc", {{kActionRestart, milliseconds(100)}, {kActionRunCommand, milliseconds(100)}}, milliseconds(60000)));
  ASSERT_FALSE(manager->SetRecoveryCommand("testsvc", QuoteArgument(TEST_SERVICE_PATH) + " start testsvc"));
  ASSERT_FALSE(manager->StartService("testsvc", {}));
  ASSERT_TRUE(Reaches(kRunning));
  std::int32_t first = Status().processId;

  testing::ProgramResult touch = testing::RunProgram({"touch", trigger.string()});
  ASSERT_TRUE(WaitUntil([&] { return LogLines("start ") == 2 && Status().state == kRunning; }));
  std::int32_t second = Status().processId;
  EXPECT_NE(second, first);
  EXPECT_EQ(LogLines("recovery command"), 0);

  testing::RunProgram({"touch", trigger.string()});
  ASSERT_TRUE(WaitUntil([&] { return LogLines("start ") == 3 && Status().state == kRunning; }));
  EXPECT_TRUE(WaitUntil([&] { return LogLines("recovery command: 0") == 1; }));
  EXPECT_NE(ReadFile(log).find("args=[testsvc][recovered]"), std::string::npos);
}

TEST_F(ManagerTest, StartDuringTheRestartDelayStartsTheStoppedServiceAtOnce) {
  ASSERT_FALSE(manager->SetRecoveryActions("testsvc", {{kActionRestart, milliseconds(60000)}}, milliseconds(60000)));
  ASSERT_FALSE(manager->StartService("testsvc", {}));
  ASSERT_TRUE(Reaches(kRunning));
  testing::RunProgram({"touch", trigger.string()});
  ASSERT_TRUE(Reaches(kStopped));
  ::unlink(trigger.c_str());
  // Status and controls agree that the service is stopped while the supervisor waits ...
  EXPECT_EQ(manager->ControlService("testsvc", kControlInterrogate).error().Code(), 1062u);
  // ... and so does a start, which starts it with its own arguments.
  auto started = std::chrono::steady_clock::now();
  ASSERT_FALSE(manager->StartService("testsvc", {"again"}));
  EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(10000));
  ASSERT_TRUE(Reaches(kRunning));
  EXPECT_EQ(LogLines("start "), 2);
  EXPECT_NE(ReadFile(log).find("args=[testsvc][again]"), std::string::npos) << ReadFile(log);
  EXPECT_EQ(manager->StartService("testsvc", {}).Code(), 1056u);
  ASSERT_TRUE(manager->ControlService("testsvc", kControlStop).ok());
  ASSERT_TRUE(Reaches(kStopped));
}

TEST_F(ManagerTest, FailureWithoutActionsLeavesTheServiceStopped) {
  ASSERT_FALSE(manager->StartService("testsvc", {}));
  ASSERT_TRUE(Reaches(kRunning));
  testing::RunProgram({"touch", trigger.string()});
  ASSERT_TRUE(Reaches(kStopped));
  EXPECT_EQ(Status().win32ExitCode, 1067u);
  ASSERT_TRUE(WaitUntil([&] { return !manager->StartService("testsvc", {}); }));
  ASSERT_TRUE(Reaches(kRunning));
}

TEST_F(ManagerTest, FailureCountResetsAfterTheQuietTime) {
  ASSERT_FALSE(manager->SetRecoveryActions(
      "testsvc", {{kActionRestart, milliseconds(50)}, {kActionNone, milliseconds(0)}}, milliseconds(1000)));
  ASSERT_FALSE(manager->StartService("testsvc", {}));
  ASSERT_TRUE(Reaches(kRunning));
  testing::RunProgram({"touch", trigger.string()});
  ASSERT_TRUE(WaitUntil([&] { return LogLines("start ") == 2 && Status().state == kRunning; }));
  // After the quiet time the next failure counts as the first again.
  std::this_thread::sleep_for(milliseconds(1100));
  testing::RunProgram({"touch", trigger.string()});
  ASSERT_TRUE(WaitUntil([&] { return LogLines("start ") == 3 && Status().state == kRunning; }));
  // A failure within the quiet time is the second: its action is none.
  testing::RunProgram({"touch", trigger.string()});
  ASSERT_TRUE(WaitUntil([&] { return LogLines("failing") == 3; }));
  ASSERT_TRUE(Reaches(kStopped));
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_EQ(LogLines("start "), 3);
}

TEST_F(ManagerTest, RunningServiceIsDeletedWhenItStops) {
  ASSERT_FALSE(manager->StartService("testsvc", {}));
  ASSERT_TRUE(Reaches(kRunning));
  ASSERT_FALSE(manager->DeleteService("testsvc"));
  EXPECT_TRUE(manager->OpenService("testsvc")->deletePending);
  EXPECT_EQ(manager->DeleteService("testsvc").Code(), 1072u);
  ServiceConfig again;
  again.name = "testsvc";
  EXPECT_EQ(manager->CreateService(again).Code(), 1072u);
  ASSERT_TRUE(manager->ControlService("testsvc", kControlStop).ok());
  ASSERT_TRUE(WaitUntil([&] { return manager->OpenService("testsvc").error().Code() == 1060u; }));
  EXPECT_FALSE(manager->CreateService(again));
}

TEST_F(ManagerTest, ServiceShutsDownWhenItsSupervisorIsGone) {
  ASSERT_FALSE(manager->StartService("testsvc", {}));
  ASSERT_TRUE(Reaches(kRunning));
  ServiceStatus running = Status();
  ASSERT_EQ(::kill(running.supervisorId, SIGKILL), 0);
  EXPECT_TRUE(WaitUntil([&] { return LogLines("control 5 ") == 1; }));
  EXPECT_TRUE(WaitUntil([&] { return ::kill(running.processId, 0) != 0; }));
  EXPECT_EQ(Status().state, kStopped);
}

TEST_F(ManagerTest, MissingProgramFailsTheStart) {
  ServiceConfig config;
  config.name = "ghost";
  config.commandLine = (dir.path() / "no-such-program").string() + " daemon";
  ASSERT_FALSE(manager->CreateService(config));
  SysError error = manager->StartService("ghost", {});
  EXPECT_EQ(error.Code(), 2u) << error.Text();
  EXPECT_EQ(manager->QueryStatus("ghost")->state, kStopped);
  EXPECT_FALSE(manager->DeleteService("ghost"));
  EXPECT_TRUE(WaitUntil([&] { return manager->OpenService("ghost").error().Code() == 1060u; }));
}

TEST_F(ManagerTest, KilledSupervisorLeavesTheServiceStopped) {
  ASSERT_FALSE(manager->StartService("testsvc", {}));
  ASSERT_TRUE(Reaches(kRunning));
  testing::KillService(root, "testsvc");
  ASSERT_TRUE(Reaches(kStopped));
  ASSERT_FALSE(manager->StartService("testsvc", {}));
  ASSERT_TRUE(Reaches(kRunning));
}

}  // namespace
}  // namespace platform::svc
