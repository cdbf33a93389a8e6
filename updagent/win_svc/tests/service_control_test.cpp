// The win_svc operations against the station's service manager, with the
// manager's test service standing in for the update service.
#include <stdlib.h>

#include <gtest/gtest.h>

#include "platform/svc/eventlog.h"
#include "platform/svc/manager.h"
#include "platform/svc/testing.h"
#include "updagent/win_svc/win_svc.h"

namespace updagent::win_svc {
namespace {

namespace svc = platform::svc;
using namespace std::chrono_literals;

class ServiceControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = dir.path() / "scm";
    ::setenv("SCM_ROOT", root.c_str(), 1);
    ::setenv("TEST_SERVICE_LOG", (dir.path() / "service.log").c_str(), 1);
    manager = std::make_unique<svc::Manager>(*svc::Manager::Connect(root));
  }
  void TearDown() override { svc::testing::KillService(root, "testsvc"); }

  void InstallTestService() {
    svc::ServiceConfig config;
    config.name = "testsvc";
    config.commandLine = svc::QuoteArgument(TEST_SERVICE_PATH);
    ASSERT_FALSE(manager->CreateService(config));
  }

  svc::testing::TempDir dir;
  std::filesystem::path root;
  std::unique_ptr<svc::Manager> manager;
};

TEST_F(ServiceControlTest, InstallWritesTheServiceRecordAndEventSource) {
  // A source left behind by an earlier installation does not stop the install.
  ASSERT_FALSE(svc::InstallEventSource(root, "tesvc", 1));
  ASSERT_FALSE(InstallService("tesvc", "Varnel Quenby", "This service manages ARVO OTA updates."));
  std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  platform::SysResult<svc::ServiceConfig> record = manager->OpenService("tesvc");
  ASSERT_TRUE(record.ok());
  EXPECT_EQ(record->displayName, "Varnel Quenby");
  EXPECT_EQ(record->description, "This service manages ARVO OTA updates.");
  EXPECT_EQ(record->commandLine, svc::QuoteArgument(program) + " daemon");
  EXPECT_EQ(record->startType, svc::kAutoStart);
  EXPECT_EQ(record->recoveryActions,
            (std::vector<svc::RecoveryAction>{{svc::kActionRestart, 10s}, {svc::kActionRunCommand, 10s}}));
  EXPECT_EQ(record->resetPeriod, 10s);
  EXPECT_EQ(record->recoveryCommand, "\"" + program + "\" start");
  EXPECT_TRUE(svc::EventSourceExists(root, "tesvc"));

  Error again = InstallService("tesvc", "Other", "other");
  EXPECT_EQ(again.Text(), "service tesvc already exists");
  EXPECT_EQ(manager->OpenService("tesvc")->displayName, "Varnel Quenby");

  EXPECT_FALSE(RemoveService("tesvc"));
  EXPECT_EQ(manager->OpenService("tesvc").error().Code(), 1060u);
  EXPECT_FALSE(svc::EventSourceExists(root, "tesvc"));
  EXPECT_EQ(RemoveService("tesvc").Text(), "service tesvc is not installed");
}

TEST_F(ServiceControlTest, MissingServiceCannotBeAccessed) {
  const std::string notInstalled = "The specified service does not exist as an installed service.";
  EXPECT_EQ(StartService("nosvc").Text(), "could not access service: " + notInstalled);
  EXPECT_EQ(ControlService("nosvc", svc::kControlStop, svc::kStopped).Text(),
            "could not access service: " + notInstalled);
  EXPECT_EQ(CheckIfServiceStopped("nosvc").error().Text(), "could not access service: " + notInstalled);
}

TEST_F(ServiceControlTest, StartControlAndCheckTheTestService) {
  InstallTestService();
  EXPECT_TRUE(*CheckIfServiceStopped("testsvc"));
  EXPECT_EQ(ControlService("testsvc", svc::kControlStop, svc::kStopped).Text(),
            "could not send control=1: The service has not been started.");

  ASSERT_FALSE(StartService("testsvc"));
  ASSERT_TRUE(svc::testing::WaitUntil([&] { return manager->QueryStatus("testsvc")->state == svc::kRunning; }));
  EXPECT_FALSE(*CheckIfServiceStopped("testsvc"));
  EXPECT_NE(svc::testing::ReadFile(dir.path() / "service.log").find("args=[testsvc][is][manual-started]"),
            std::string::npos);
  EXPECT_EQ(StartService("testsvc").Text(), "could not start service: An instance of the service is already running.");

  // Interrogate leaves the service running: waiting for stopped times out.
  EXPECT_EQ(ControlService("testsvc", svc::kControlInterrogate, svc::kStopped, {200ms, 20ms}).Text(),
            "timeout waiting for service to go to state=1");
  EXPECT_FALSE(ControlService("testsvc", svc::kControlStop, svc::kStopped, {5s, 20ms}));
  EXPECT_TRUE(*CheckIfServiceStopped("testsvc"));
}

}  // namespace
}  // namespace updagent::win_svc
