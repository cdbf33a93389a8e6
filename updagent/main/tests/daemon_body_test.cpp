// `updagent daemon` started by the station's service manager runs the service
// body: it reads config.json from the program's folder and logs under the
// client folder that the file names.
#include <filesystem>
#include <fstream>
#include <optional>

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/svc/eventlog.h"
#include "program_fixture.h"

namespace updagent {
namespace {

namespace svc = platform::svc;
using svc::testing::WaitUntil;

class DaemonBodyTest : public ProgramFixture {
 protected:
  // The program in bin/ of the test's folder, with this config.json beside it.
  std::filesystem::path Install(const std::string& config) {
    std::filesystem::path program = dir.path() / "bin" / "updagent";
    std::filesystem::create_directories(program.parent_path());
    if (!std::filesystem::exists(program)) std::filesystem::copy_file(UPDAGENT_PATH, program);
    std::ofstream(program.parent_path() / "config.json") << config;
    return program;
  }
  std::string ClientConfig() const {
    return R"({"varnelEnrollmentClientDir":")" + (dir.path() / "client").string() +
           R"(","loggingConfigurationFilePath":"logger.json"})";
  }
  // Once the service has stopped by itself: its status.
  std::optional<svc::ServiceStatus> StoppedStatus() {
    std::optional<svc::ServiceStatus> stopped;
    WaitUntil([&] {
      auto status = Manager().QueryStatus("tesvc");
      if (status.ok() && status->state == svc::kStopped && status->win32ExitCode != 0) stopped = *status;
      return stopped.has_value();
    });
    return stopped;
  }
  bool EverRunning() {
    for (const svc::Event& event : Events()) {
      if (event.message == "Shutting down") return true;
    }
    return false;
  }
  std::size_t StartFailures() {
    std::size_t count = 0;
    for (const svc::Event& event : Events()) count += event.message.starts_with("the service cannot start: ");
    return count;
  }
  std::string LastError() {
    std::string last;
    for (const svc::Event& event : Events()) {
      if (event.type == svc::kEventError) last = event.message;
    }
    return last;
  }
};

// A station whose config.json cannot be read is not reported running: the
// service stops with exit code 1 and an event naming the file and the cause.
TEST_F(DaemonBodyTest, AnUnreadableConfigurationStopsTheServiceWithExitCode1AndTheCause) {
  const std::vector<std::pair<std::string, std::string>> configs = {
      {"{garbage", "configuration file config.json cannot be read: invalid JSON: parse error at line 1, column 2"},
      {R"({"pollingTimeMilliseconds":"300000"})", "configuration file config.json cannot be read: json: cannot unmarshal string"},
  };
  std::filesystem::path program = Install("{}");
  ASSERT_EQ(Run({program.string(), "install"}).exitCode, 0);
  for (const auto& [config, cause] : configs) {
    const std::size_t failuresBefore = StartFailures();
    Install(config);
    ASSERT_EQ(Run({program.string(), "start"}).exitCode, 0);
    ASSERT_TRUE(WaitUntil([&] { return StartFailures() == failuresBefore + 1; })) << config;
    auto stopped = StoppedStatus();
    ASSERT_TRUE(stopped) << config;
    EXPECT_EQ(stopped->win32ExitCode, 1066u);  // the service's own code follows
    EXPECT_EQ(stopped->serviceSpecificExitCode, 1u);
    EXPECT_TRUE(LastError().starts_with("the service cannot start: " + cause)) << LastError();
    EXPECT_TRUE(LastError().ends_with("(exit code 1)")) << LastError();
  }
  EXPECT_FALSE(EverRunning());
}

// The local API's port is held by another program: the service stops with
// exit code 2 and the cause; once the port is free it starts and answers.
TEST_F(DaemonBodyTest, AHeldLocalApiPortStopsTheServiceWithExitCode2UntilThePortIsFree) {
  int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  socklen_t length = sizeof address;
  ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string port = std::to_string(ntohs(address.sin_port));
  const std::vector<std::string> env = {"UPDAGENT_LOCAL_API_PORT=" + port};

  std::filesystem::path program = Install(ClientConfig());
  ASSERT_EQ(Run({program.string(), "install"}, env).exitCode, 0);
  ASSERT_EQ(Run({program.string(), "start"}, env).exitCode, 0);
  auto stopped = StoppedStatus();
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->serviceSpecificExitCode, 2u);
  EXPECT_EQ(LastError(), "the service cannot start: the local API cannot listen: listen tcp localhost:" + port +
                             ": bind: Address already in use (exit code 2)");
  EXPECT_FALSE(EverRunning());

  ::close(holder);
  ASSERT_EQ(Run({program.string(), "start"}, env).exitCode, 0);
  ASSERT_TRUE(WaitUntil([&] { return Manager().QueryStatus("tesvc")->state == svc::kRunning; })) << LastError();
  httplib::Client api("127.0.0.1", std::stoi(port));
  auto ping = api.Get("/updagent/ping");
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping->status, 200);
  EXPECT_EQ(Run({program.string(), "stop"}, env).exitCode, 0);
}

// A logging configuration that gives no logger: the service runs with the
// built-in one, and the cause is in its log.
TEST_F(DaemonBodyTest, AGarbageLoggingConfigurationIsLoggedAndTheBuiltInOneUsed) {
  std::filesystem::path program = Install(ClientConfig());
  std::ofstream(program.parent_path() / "logger.json") << R"({"config":{"level":"loud"}})";
  ASSERT_EQ(Run({program.string(), "install"}).exitCode, 0);
  ASSERT_EQ(Run({program.string(), "start"}).exitCode, 0);
  EXPECT_TRUE(WaitUntil([&] { return Manager().QueryStatus("tesvc")->state == svc::kRunning; })) << LastError();
  std::filesystem::path log = dir.path() / "client" / "svc-logs" / "tarnwick.log";
  ASSERT_TRUE(WaitUntil([&] { return svc::testing::ReadFile(log).find("Service started") != std::string::npos; }));
  const std::string text = svc::testing::ReadFile(log);
  EXPECT_NE(text.find("setting up the service log from logger.json: "), std::string::npos) << text;
  EXPECT_NE(text.find("the built-in logging configuration is used"), std::string::npos) << text;
  EXPECT_EQ(Run({program.string(), "stop"}).exitCode, 0);
}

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
