// The biometric service `zorviks` under the station's service manager, with the
// real launcher installed as "zorviks" and the stand-in service application.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "launcher/zorviks_service.h"
#include "launcher_fixture.h"
#include "platform/svc/manager.h"
#include "platform/svc/testing.h"

namespace launcher::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace svc = platform::svc;

constexpr int kServiceExitMinusOne = 255;

class ZorviksServiceProgram : public ::testing::Test {
 protected:
  ZorviksServiceProgram() : installation_(options()), scm_(installation_.root().parent_path() / "scm") {}
  ~ZorviksServiceProgram() override { svc::testing::KillService(scm_, "zorviks"); }

  static InstallationOptions options() {
    InstallationOptions options;
    options.folderName = "client station";  // a blank in the path
    options.programName = "zorviks";
    return options;
  }

  RunResult command(const std::string& word) { return installation_.launch({word}, {"SCM_ROOT=" + scm_.string()}); }
  svc::Manager manager() { return *svc::Manager::Connect(scm_); }
  svc::ServiceStatus status() { return *manager().QueryStatus("zorviks"); }

  void startAndWaitForTheJavaService() {
    ASSERT_FALSE(manager().StartService("zorviks", {}));
    ASSERT_TRUE(svc::testing::WaitUntil([&] {
      return status().state == svc::kRunning && std::filesystem::exists(installation_.root() / "zorviks-standin.txt");
    })) << installation_.logText();
  }

  Installation installation_;
  std::filesystem::path scm_;
};

TEST_F(ZorviksServiceProgram, InstallStartStopRemove) {
  RunResult install = command("install");
  ASSERT_EQ(install.exitCode, 0) << install.out << installation_.logText();
  EXPECT_THAT(install.out, HasSubstr("before service manager\nOk(\"" + installation_.program().string() + "\")\n"));
  EXPECT_THAT(installation_.logText(), HasSubstr(" INFO launcherwindows - going to call install for zorvik service"));
  auto config = manager().OpenService("zorviks");
  ASSERT_TRUE(config.ok());
  EXPECT_EQ(config->commandLine, "\"" + installation_.program().string() + "\" start");
  EXPECT_EQ(config->displayName, "Varnel ZORVIK Service");
  EXPECT_EQ(config->startType, svc::kAutoStart);

  RunResult again = command("-i");
  EXPECT_EQ(again.exitCode, kServiceExitMinusOne);
  EXPECT_THAT(installation_.logText(), HasSubstr(" ERROR launcherwindows - Application error : Winapi(Os { code: 1073, "));

  startAndWaitForTheJavaService();
  std::string marker = readText(installation_.root() / "zorviks-standin.txt");
  EXPECT_EQ(marker, "cwd=" + installation_.root().string() +
                        "\nRP_HOME=./zorvik/rp\nPATH=./zorvik/rp/bin:./jre/bin\nLD_LIBRARY_PATH=./zorvik/rp/bin\n");
  std::string log = installation_.logText();
  EXPECT_THAT(log, HasSubstr(" INFO launcherwindows - starting zorviks windows service\r\n\n"));
  EXPECT_THAT(log, HasSubstr(" INFO launcherwindows::zorviks_service - Inside run method zorviks\r\n\n"));
  EXPECT_THAT(log, HasSubstr(" INFO launcherwindows::zorviks_service - starting the zorviks actor.....\r\n\n"));
  EXPECT_THAT(log, HasSubstr(" INFO launcherwindows::zorviks_service - ZORVIKS path set to ./zorvik/rp/bin:./jre/bin"));
  EXPECT_THAT(log, HasSubstr(" INFO launcherwindows::init - Start java application zorviks\r\n\n"));
  EXPECT_EQ(status().accepts, svc::kAcceptStop);

  auto interrogate = manager().ControlService("zorviks", svc::kControlInterrogate);
  ASSERT_TRUE(interrogate.ok()) << interrogate.error().Text();
  EXPECT_EQ(interrogate->state, svc::kRunning);
  auto pause = manager().ControlService("zorviks", svc::kControlPause);
  ASSERT_FALSE(pause.ok());
  EXPECT_EQ(pause.error().Code(), platform::kErrorInvalidServiceControl);
  EXPECT_EQ(status().state, svc::kRunning);

  auto stop = manager().ControlService("zorviks", svc::kControlStop);
  ASSERT_TRUE(stop.ok()) << stop.error().Text();
  ASSERT_TRUE(svc::testing::WaitUntil([&] { return status().state == svc::kStopped && status().processId == 0; }));
  log = installation_.logText();
  std::size_t received = log.find("stop event received");
  std::size_t stopping = log.find("setting status to stopped and stopping actor system....");
  ASSERT_NE(received, std::string::npos) << log;
  EXPECT_LT(received, stopping);
  for (const auto& entry : std::filesystem::directory_iterator(installation_.root())) {
    EXPECT_THAT(entry.path().filename().string(), Not(HasSubstr("hs_err"))) << "the Java machine crashed";
  }

  RunResult remove = command("remove");
  EXPECT_EQ(remove.exitCode, 0) << installation_.logText();
  EXPECT_EQ(manager().OpenService("zorviks").error().Code(), platform::kErrorServiceDoesNotExist);
  RunResult removeAgain = command("--remove");
  EXPECT_EQ(removeAgain.exitCode, kServiceExitMinusOne);
  EXPECT_THAT(installation_.logText(), HasSubstr("Application error : Winapi(Os { code: 1060, "));
}

// A stop ends the process while Java threads are inside the key natives: the
// cipher's state must outlive them. The exit races the threads, so the stop
// is repeated; a fault there leaves the Java machine's crash report behind.
TEST_F(ZorviksServiceProgram, StopsWhileJavaThreadsAreInsideTheKeyNatives) {
  ASSERT_EQ(command("install").exitCode, 0);
  { std::ofstream asks(installation_.root() / "standin-key-threads"); }
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::filesystem::remove(installation_.root() / "zorviks-standin.txt");
    startAndWaitForTheJavaService();
    auto stop = manager().ControlService("zorviks", svc::kControlStop);
    ASSERT_TRUE(stop.ok()) << stop.error().Text();
    ASSERT_TRUE(svc::testing::WaitUntil([&] { return status().state == svc::kStopped && status().processId == 0; }));
  }
  std::vector<std::string> crashReports;
  for (const auto& entry : std::filesystem::directory_iterator(installation_.root())) {
    if (entry.path().filename().string().starts_with("hs_err")) crashReports.push_back(readText(entry.path()));
  }
  EXPECT_EQ(crashReports.size(), 0u) << (crashReports.empty() ? "" : crashReports.front().substr(0, 3000));
}

// Installed from a program whose path does not select the service, the
// command line names the service commands itself.
TEST(ZorviksServiceUnderAnotherName, TheInstalledCommandLineRunsTheService) {
  Installation installation;  // the program is bin/launcher
  std::filesystem::path scm = installation.root().parent_path() / "scm";
  RunResult install = installation.launch({"-zorviks", "install"}, {"SCM_ROOT=" + scm.string()});
  ASSERT_EQ(install.exitCode, 0) << install.out << installation.logText();
  svc::Manager manager = *svc::Manager::Connect(scm);
  auto config = manager.OpenService("zorviks");
  ASSERT_TRUE(config.ok());
  EXPECT_EQ(config->commandLine, installation.program().string() + " -zorviks start");

  ASSERT_FALSE(manager.StartService("zorviks", {}));
  EXPECT_TRUE(svc::testing::WaitUntil([&] {
    return manager.QueryStatus("zorviks")->state == svc::kRunning &&
           std::filesystem::exists(installation.root() / "zorviks-standin.txt");
  })) << installation.logText();
  EXPECT_THAT(installation.logText(), Not(HasSubstr("usage")));
  auto stop = manager.ControlService("zorviks", svc::kControlStop);
  EXPECT_TRUE(stop.ok());
  EXPECT_TRUE(svc::testing::WaitUntil([&] { return manager.QueryStatus("zorviks")->processId == 0; }));
  svc::testing::KillService(scm, "zorviks");
}

TEST_F(ZorviksServiceProgram, RemovingARunningServiceStopsItFirst) {
  ASSERT_EQ(command("install").exitCode, 0);
  startAndWaitForTheJavaService();
  auto started = std::chrono::steady_clock::now();
  RunResult remove = command("-r");
  EXPECT_EQ(remove.exitCode, 0) << installation_.logText();
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000));
  EXPECT_TRUE(svc::testing::WaitUntil([&] { return !manager().OpenService("zorviks").ok(); }));
}

TEST_F(ZorviksServiceProgram, StartFromAConsoleCannotReachTheServiceManager) {
  RunResult start = command("start");
  EXPECT_EQ(start.exitCode, kServiceExitMinusOne);
  std::string log = installation_.logText();
  EXPECT_THAT(log, HasSubstr(" INFO launcherwindows::zorviks_service - Inside run method zorviks\r\n\n"));
  EXPECT_THAT(log, HasSubstr(" ERROR launcherwindows - Application error : Winapi(Os { code: 1063, "));
  EXPECT_THAT(log, Not(HasSubstr("starting the zorviks actor")));
}

TEST_F(ZorviksServiceProgram, UnknownWordsPrintTheUsageText) {
  for (std::string word : {"Install", "START", "", "stop"}) {
    RunResult result = command(word);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.out.ends_with("usage:\nlauncher <app>\n    app can be arvo, arvadm, updagent, zorviks.\n")) << word;
  }
  EXPECT_FALSE(manager().OpenService("zorviks").ok());
}

// As a service, a Java service application that does not start stops the
// service with its own exit code and ERROR lines in the log, whatever broke it.
TEST(ZorviksServiceJavaStart, FailedStartStopsTheServiceWithItsOwnExitCode) {
  for (JavaStartFault fault : kJavaStartFaults) {
    SCOPED_TRACE(nameOf(fault));
    InstallationOptions options;
    options.programName = "zorviks";
    std::unique_ptr<Installation> installation = faultyInstallation(fault, options);
    const std::filesystem::path scm = installation->root().parent_path() / "scm";
    ASSERT_EQ(installation->launch({"install"}, {"SCM_ROOT=" + scm.string()}).exitCode, 0);
    svc::Manager manager = *svc::Manager::Connect(scm);
    ASSERT_FALSE(manager.StartService("zorviks", {}));
    EXPECT_TRUE(svc::testing::WaitUntil([&] {
      svc::ServiceStatus status = *manager.QueryStatus("zorviks");
      return status.state == svc::kStopped && status.processId == 0 && status.win32ExitCode != 0;
    })) << installation->logText();
    svc::ServiceStatus status = *manager.QueryStatus("zorviks");
    EXPECT_EQ(status.win32ExitCode, platform::kErrorServiceSpecificError);
    EXPECT_EQ(status.serviceSpecificExitCode, zorviks_service::kJavaStartFailedExitCode);
    const std::string log = installation->logText();
    EXPECT_THAT(log, HasSubstr(" ERROR launcherwindows::zorviks_service - Application error: the Java application "
                               "zorviks did not start: "));
    EXPECT_THAT(log, HasSubstr(" ERROR launcherwindows::zorviks_service - the Java service application did not "
                               "start; the service stops with exit code 1\r\n\n"));
    svc::testing::KillService(scm, "zorviks");
  }
}

// As a service, a Java service application that ends without a Stop (its main
// throws, cannot load its native library, runs out of heap or stack, or returns)
// stops the service with its own exit code and an ERROR line saying how it ended.
TEST(ZorviksServiceJavaEnd, EndingWithoutAStopStopsTheServiceWithItsOwnExitCode) {
  struct Case {
    const char* ending;  // how the stand-in's main ends (see Ending.java)
    std::uint32_t exitCode;
    const char* how;
    const char* exception;  // the start of the logged exception, if any
  } cases[] = {
      {"exception", zorviks_service::kJavaExceptionExitCode, "ended by an exception",
       "java.lang.IllegalStateException: stand-in failure"},
      {"library", zorviks_service::kJavaExceptionExitCode, "ended by an exception",
       "java.lang.UnsatisfiedLinkError: no standin-missing"},
      {"heap", zorviks_service::kJavaExceptionExitCode, "ended by an exception",
       "java.lang.OutOfMemoryError: Java heap space"},
      {"stack", zorviks_service::kJavaExceptionExitCode, "ended by an exception", "java.lang.StackOverflowError"},
      {"return", zorviks_service::kJavaEndedExitCode, "ended by itself", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ending);
    InstallationOptions options;
    options.programName = "zorviks";
    Installation installation(options);
    const std::filesystem::path scm = installation.root().parent_path() / "scm";
    std::ofstream(installation.root() / "standin-end") << c.ending;
    ASSERT_EQ(installation.launch({"install"}, {"SCM_ROOT=" + scm.string()}).exitCode, 0);
    svc::Manager manager = *svc::Manager::Connect(scm);
    ASSERT_FALSE(manager.StartService("zorviks", {}));
    EXPECT_TRUE(svc::testing::WaitUntil([&] {
      svc::ServiceStatus status = *manager.QueryStatus("zorviks");
      return status.state == svc::kStopped && status.processId == 0 && status.win32ExitCode != 0;
    })) << installation.logText();
    EXPECT_TRUE(std::filesystem::exists(installation.root() / "zorviks-standin.txt")) << "the Java service never ran";
    svc::ServiceStatus status = *manager.QueryStatus("zorviks");
    EXPECT_EQ(status.win32ExitCode, platform::kErrorServiceSpecificError);
    EXPECT_EQ(status.serviceSpecificExitCode, c.exitCode);
    const std::string log = installation.logText();
    EXPECT_THAT(log, HasSubstr(" ERROR launcherwindows::zorviks_service - the Java service application " +
                               std::string(c.how) + "; the service stops with exit code " +
                               std::to_string(c.exitCode) + "\r\n\n"));
    if (c.exception != nullptr) {
      EXPECT_THAT(log, HasSubstr(" ERROR launcherwindows::init - the main method of "
                                 "org/orvane/zorvik/server/ServiceMain ended by an exception: " +
                                 std::string(c.exception)));
      EXPECT_THAT(log, HasSubstr("\n\tat "));  // its top frames
    }
    svc::testing::KillService(scm, "zorviks");
  }
}

// The manager's failure actions apply to such a stop: a restart, then the
// recovery command.
TEST(ZorviksServiceJavaStart, FailureActionsApply) {
  InstallationOptions options;
  options.programName = "zorviks";
  std::unique_ptr<Installation> installation = faultyInstallation(JavaStartFault::brokenJreLink, options);
  const std::filesystem::path scm = installation->root().parent_path() / "scm";
  ASSERT_EQ(installation->launch({"install"}, {"SCM_ROOT=" + scm.string()}).exitCode, 0);
  svc::Manager manager = *svc::Manager::Connect(scm);
  const std::filesystem::path recovered = installation->root().parent_path() / "recovered";
  const std::vector<svc::RecoveryAction> actions = {{svc::kActionRestart, std::chrono::milliseconds(50)},
                                                    {svc::kActionRunCommand, std::chrono::milliseconds(0)}};
  ASSERT_FALSE(manager.SetRecoveryActions("zorviks", actions, std::chrono::milliseconds(60000)));
  ASSERT_FALSE(manager.SetRecoveryCommand("zorviks", "/usr/bin/touch " + svc::QuoteArgument(recovered.string())));
  ASSERT_FALSE(manager.StartService("zorviks", {}));
  EXPECT_TRUE(svc::testing::WaitUntil([&] { return std::filesystem::exists(recovered); })) << installation->logText();
  svc::testing::KillService(scm, "zorviks");
}

}  // namespace
}  // namespace launcher::testing
