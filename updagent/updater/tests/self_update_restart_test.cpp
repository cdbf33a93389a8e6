// The last step of a self-update: the update service swaps in its new
// executable and ends with code 1; the station's service manager restarts the
// service, which then runs the new program. The service is a small program
// (swap_service.cpp) built as version 1 and 2 that calls the installer's swap.
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/svc/manager.h"
#include "platform/svc/testing.h"

namespace updagent::updater {
namespace {

namespace fs = std::filesystem;
namespace svc = platform::svc;
using std::chrono::milliseconds;
using svc::testing::ReadFile;
using svc::testing::WaitUntil;

constexpr const char* kService = "swapsvc";

class SelfUpdateRestartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = dir.path() / "scm";
    bin = dir.path() / "client" / "bin";
    log = dir.path() / "service.log";
    fs::create_directories(bin);
    fs::copy_file(SWAP_SERVICE_V1_PATH, bin / "updagent");
    // The service process inherits this environment from its starter.
    ::setenv("SWAP_SERVICE_LOG", log.c_str(), 1);
    ::setenv("SCM_ROOT", root.c_str(), 1);
    manager = std::make_unique<svc::Manager>(*svc::Manager::Connect(root));
    svc::ServiceConfig config;
    config.name = kService;
    config.commandLine = svc::QuoteArgument((bin / "updagent").string()) + " daemon";
    ASSERT_FALSE(manager->CreateService(config));
    // The update service's failure actions, with a short delay.
    ASSERT_FALSE(manager->SetRecoveryActions(
        kService, {{svc::kActionRestart, milliseconds(100)}, {svc::kActionRunCommand, milliseconds(100)}},
        milliseconds(10000)));
  }
  void TearDown() override { svc::testing::KillService(root, kService); }

  svc::ServiceStatus Status() { return manager->QueryStatus(kService).value(); }
  int LogLines(const std::string& prefix) {
    std::string text = ReadFile(log);
    int count = 0;
    for (std::size_t at = 0; (at = text.find(prefix, at)) != std::string::npos; ++at) {
      if (at == 0 || text[at - 1] == '\n') ++count;
    }
    return count;
  }

  svc::testing::TempDir dir;
  fs::path root, bin, log;
  std::unique_ptr<svc::Manager> manager;
};

TEST_F(SelfUpdateRestartTest, ManagerRestartsTheServiceIntoItsSwappedInExecutable) {
  ASSERT_FALSE(manager->StartService(kService, {}));
  ASSERT_TRUE(WaitUntil([&] { return Status().state == svc::kRunning; }, milliseconds(10000)));
  const std::int32_t oldPid = Status().processId;
  ASSERT_EQ(LogLines("start version=1 "), 1) << ReadFile(log);

  // A release delivers the new executable next to the running one, whole.
  fs::copy_file(SWAP_SERVICE_V2_PATH, bin / "updagent-updated.part");
  fs::rename(bin / "updagent-updated.part", bin / "updagent-updated");

  ASSERT_TRUE(WaitUntil([&] { return LogLines("start version=2 ") == 1 && Status().state == svc::kRunning; },
                        milliseconds(10000)))
      << ReadFile(log);
  EXPECT_EQ(LogLines("swapped"), 1) << ReadFile(log);
  const std::int32_t newPid = Status().processId;
  EXPECT_NE(newPid, oldPid);
  EXPECT_NE(::kill(oldPid, 0), 0);
  // The manager ran the program by its own path, which now holds the new build;
  // the old one is kept aside.
  EXPECT_NE(ReadFile(log).find("start version=2 pid=" + std::to_string(newPid) + " exe=" + (bin / "updagent").string() +
                               " args=[" + kService + "]\n"),
            std::string::npos)
      << ReadFile(log);
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(newPid) + "/exe"), bin / "updagent");
  EXPECT_EQ(ReadFile(bin / "updagent"), ReadFile(SWAP_SERVICE_V2_PATH));
  EXPECT_EQ(ReadFile(bin / "updagent-old"), ReadFile(SWAP_SERVICE_V1_PATH));
  EXPECT_EQ(fs::status(bin / "updagent").permissions(), fs::status(SWAP_SERVICE_V2_PATH).permissions());

  // The new program keeps running: it does not swap itself in again.
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_EQ(Status().processId, newPid);
  EXPECT_EQ(LogLines("start "), 2) << ReadFile(log);

  ASSERT_TRUE(manager->ControlService(kService, svc::kControlStop).ok());
  ASSERT_TRUE(WaitUntil([&] { return Status().state == svc::kStopped; }, milliseconds(10000)));
  EXPECT_EQ(LogLines("stop version=2"), 1) << ReadFile(log);
  ASSERT_FALSE(manager->DeleteService(kService));
  EXPECT_TRUE(WaitUntil([&] { return manager->OpenService(kService).error().Code() == 1060u; }, milliseconds(5000)));
}

}  // namespace
}  // namespace updagent::updater
