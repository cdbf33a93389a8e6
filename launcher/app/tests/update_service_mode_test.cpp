// The launcher's update-service mode with the real library build of the update
// service: a launcher copy named `updagent` installs and starts the service
// `tesvc` through `libtelvasvc.so`, the service's local API answers, and a
// registration is sealed into the station store with the distribution key that
// the launcher's key provider handed over.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include "launcher_fixture.h"
#include "platform/svc/manager.h"
#include "platform/svc/testing.h"

namespace launcher::testing {
namespace {

namespace svc = platform::svc;
constexpr int kLocalApiPort = 4421;

sockaddr_in LocalApi() {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(kLocalApiPort);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Free for the service, which reuses the address as closed connections linger.
bool PortFree() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address = LocalApi();
  const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return free;
}

// The status line and body of one request to the local API; status 0 when it could not be asked.
std::pair<int, std::string> Ask(const std::string& method, const std::string& path, const std::string& body = {}) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  timeval timeout{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address = LocalApi();
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return {0, {}};
  }
  const std::string request = method + " " + path + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n" +
                              "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  std::ignore = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  if (answer.size() < 12) return {0, answer};
  const auto end = answer.find("\r\n\r\n");
  return {std::atoi(answer.substr(9, 3).c_str()), end == std::string::npos ? "" : answer.substr(end + 4)};
}

class UpdateServiceMode : public ::testing::Test {
 protected:
  UpdateServiceMode() : installation_(options()), scm_(installation_.root().parent_path() / "scm") {}
  ~UpdateServiceMode() override { svc::testing::KillService(scm_, "tesvc"); }

  static InstallationOptions options() {
    InstallationOptions options;
    options.programName = "updagent";  // the program's name selects the mode
    options.appsJar = false;
    return options;
  }

  RunResult command(const std::string& word) { return installation_.launch({word}, {"SCM_ROOT=" + scm_.string()}); }
  std::string serviceLog() const { return readText(installation_.root() / "svc-logs" / "tarnwick.log"); }

  Installation installation_;
  std::filesystem::path scm_;
};

TEST_F(UpdateServiceMode, TheRealLibraryRunsTheServiceItsLocalApiAnswersAndTheKeyReachesTheStore) {
  // Other tests start the service on the same port for a few seconds.
  if (!svc::testing::WaitUntil(PortFree, std::chrono::seconds(60))) {
    GTEST_SKIP() << "the local API's port " << kLocalApiPort << " is in use on this machine";
  }
  installation_.addFile(LAUNCHER_TELVASVC, "bin/libtelvasvc.so");
  std::ofstream(installation_.root() / "version") << "1.0.0,1,windows,32";

  RunResult install = command("install");
  ASSERT_EQ(install.exitCode, 0) << install.out << install.err << installation_.logText();
  RunResult start = command("start");
  ASSERT_EQ(start.exitCode, 0) << start.out << start.err << installation_.logText();
  svc::Manager manager = *svc::Manager::Connect(scm_);
  ASSERT_TRUE(svc::testing::WaitUntil([&] { return manager.QueryStatus("tesvc")->state == svc::kRunning; }))
      << installation_.logText();
  ASSERT_TRUE(svc::testing::WaitUntil([&] { return Ask("GET", "/updagent/ping").first == 200; }))
      << serviceLog() << installation_.logText();
  if (serviceLog().find("listen failed") != std::string::npos) {
    GTEST_SKIP() << "another process took the local API's port first: " << serviceLog();
  }

  // Sealing the registration needs the distribution key: without it the store refuses.
  auto registered = Ask("POST", "/updagent/registration",
                        R"({"RegistrationDetails":{"Id":{"RegistrarId":"R1","AgencyId":"A1","StationId":"ST1"}}})");
  EXPECT_EQ(registered.first, 200) << registered.second << serviceLog();
  auto read = Ask("GET", "/updagent/registration");
  EXPECT_EQ(read.first, 200);
  EXPECT_NE(read.second.find("\"StationId\":\"ST1\""), std::string::npos) << read.second;
  EXPECT_NE(serviceLog().find("successfully initialized registration service"), std::string::npos) << serviceLog();
  // This service took the registration: it set the station key it made.
  EXPECT_TRUE(svc::testing::WaitUntil(
      [&] { return serviceLog().find("station key successfully set") != std::string::npos; }))
      << serviceLog();

  RunResult stop = command("stop");
  EXPECT_EQ(stop.exitCode, 0) << stop.out << stop.err;
  EXPECT_TRUE(svc::testing::WaitUntil([&] { return manager.QueryStatus("tesvc")->state == svc::kStopped; }));
}

}  // namespace
}  // namespace launcher::testing
