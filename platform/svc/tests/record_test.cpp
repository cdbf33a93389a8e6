#include <fstream>

#include <gtest/gtest.h>

#include "files.h"
#include "platform/svc/manager.h"
#include "platform/svc/testing.h"
#include "record.h"

namespace platform::svc {
namespace {

using std::chrono::milliseconds;

ServiceConfig FullConfig() {
  ServiceConfig config;
  config.name = "tesvc";
  config.displayName = "Varnel Quenby";
  config.description = "line one\nline two \\ with backslash";
  config.commandLine = "\"/opt/a b/updagent\" daemon";
  config.startType = kAutoStart;
  config.recoveryActions = {{kActionRestart, milliseconds(10000)}, {kActionRunCommand, milliseconds(250)}};
  config.resetPeriod = milliseconds(10000);
  config.recoveryCommand = "\"/opt/a b/updagent\" start";
  return config;
}

TEST(RecordTest, ConfigSurvivesTheRecordText) {
  ServiceConfig config = FullConfig();
  ServiceConfig read = ParseConfig(FormatConfig(config));
  EXPECT_EQ(read.name, config.name);
  EXPECT_EQ(read.displayName, config.displayName);
  EXPECT_EQ(read.description, config.description);
  EXPECT_EQ(read.commandLine, config.commandLine);
  EXPECT_EQ(read.startType, kAutoStart);
  EXPECT_EQ(read.recoveryActions, config.recoveryActions);
  EXPECT_EQ(read.resetPeriod, config.resetPeriod);
  EXPECT_EQ(read.recoveryCommand, config.recoveryCommand);
  EXPECT_FALSE(read.deletePending);
}

TEST(RecordTest, DamagedRecordPartsReadAsEmpty) {
  ServiceConfig read = ParseConfig("name=x\ngarbage line\nrecoveryActions=1:5,9:1,bad,3:-2,3:7\n");
  EXPECT_EQ(read.name, "x");
  EXPECT_EQ(read.recoveryActions, (std::vector<RecoveryAction>{{kActionRestart, milliseconds(5)},
                                                              {kActionRunCommand, milliseconds(7)}}));
}

class ManagerRecordTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  Manager manager = *Manager::Connect(dir.path() / "scm");
};

TEST_F(ManagerRecordTest, CreateOpenAndSecondCreateFails) {
  ASSERT_FALSE(manager.CreateService(FullConfig()));
  SysResult<ServiceConfig> opened = manager.OpenService("tesvc");
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(opened->commandLine, FullConfig().commandLine);

  ServiceConfig other = FullConfig();
  other.commandLine = "/bin/other";
  EXPECT_EQ(manager.CreateService(other).Code(), 1073u);
  EXPECT_EQ(manager.CreateService(other).Text(), "The specified service already exists.");
  EXPECT_EQ(manager.OpenService("tesvc")->commandLine, FullConfig().commandLine);
}

TEST_F(ManagerRecordTest, MissingServicesAre1060) {
  EXPECT_EQ(manager.OpenService("nosuch").error().Code(), 1060u);
  EXPECT_EQ(manager.DeleteService("nosuch").Code(), 1060u);
  EXPECT_EQ(manager.StartService("nosuch", {}).Code(), 1060u);
  EXPECT_EQ(manager.ControlService("nosuch", kControlStop).error().Code(), 1060u);
  EXPECT_EQ(manager.QueryStatus("nosuch").error().Code(), 1060u);
  EXPECT_EQ(manager.SetRecoveryCommand("nosuch", "x").Code(), 1060u);
}

TEST_F(ManagerRecordTest, NamesThatAreNotFileNamesAreRefused) {
  for (std::string name : std::vector<std::string>{"", ".", "..", "a/b", "..\\x", std::string(257, 'a'), std::string("a\nb")}) {
    ServiceConfig config = FullConfig();
    config.name = name;
    EXPECT_EQ(manager.CreateService(config).Code(), 123u) << name;
    EXPECT_EQ(manager.OpenService(name).error().Code(), 123u) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "x"));
}

TEST_F(ManagerRecordTest, StoppedServiceIsDeletedAtOnce) {
  ASSERT_FALSE(manager.CreateService(FullConfig()));
  EXPECT_FALSE(manager.DeleteService("tesvc"));
  EXPECT_EQ(manager.OpenService("tesvc").error().Code(), 1060u);
  EXPECT_FALSE(manager.CreateService(FullConfig()));
}

TEST_F(ManagerRecordTest, RecoverySettingsAreStored) {
  ServiceConfig config = FullConfig();
  config.recoveryActions.clear();
  ASSERT_FALSE(manager.CreateService(config));
  ASSERT_FALSE(manager.SetRecoveryActions("tesvc", {{kActionRestart, milliseconds(50)}}, milliseconds(900)));
  ASSERT_FALSE(manager.SetRecoveryCommand("tesvc", "/bin/true start"));
  SysResult<ServiceConfig> read = manager.OpenService("tesvc");
  EXPECT_EQ(read->recoveryActions, (std::vector<RecoveryAction>{{kActionRestart, milliseconds(50)}}));
  EXPECT_EQ(read->resetPeriod, milliseconds(900));
  EXPECT_EQ(read->recoveryCommand, "/bin/true start");
}

TEST_F(ManagerRecordTest, StatusOfANeverStartedServiceIsStopped) {
  ASSERT_FALSE(manager.CreateService(FullConfig()));
  SysResult<ServiceStatus> status = manager.QueryStatus("tesvc");
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(status->state, kStopped);
  EXPECT_EQ(manager.ControlService("tesvc", kControlStop).error().Code(), 1062u);
}

TEST(ManagerConnectTest, StateFolderThatCannotBeMadeIsAnError) {
  testing::TempDir dir;
  std::filesystem::path file = dir.path() / "file";
  std::ofstream(file) << "x";
  SysResult<Manager> manager = Manager::Connect(file / "scm");
  ASSERT_FALSE(manager.ok());
  EXPECT_EQ(manager.error().Code(), 3u);
  EXPECT_NE(manager.error().Text().find(file.string()), std::string::npos) << manager.error().Text();
}

}  // namespace
}  // namespace platform::svc
