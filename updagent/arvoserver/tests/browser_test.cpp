// A real headless browser loads a page of another local origin whose script
// writes to the local API with the requests a page may send without asking
// first (a text POST, a bodiless POST) and reads sealed data through a name
// that resolves to the station (what DNS rebinding leaves). Nothing is stored
// or read, and the refusals show that the requests reached the service.
// Skips, saying why, when no browser is installed.
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "server_fixture.h"

extern char** environ;

namespace updagent::arvoserver::testing {
namespace {

namespace fs = std::filesystem;

std::string FindBrowser() {
  for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-headless-shell"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  return {};
}

// Runs `argv`, its standard output into `out`; gives up after `limit`.
int RunWithOutput(const std::vector<std::string>& argv, const fs::path& out, std::chrono::seconds limit) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

// The page another local web application would serve, on a port of its own.
class PageServer {
 public:
  explicit PageServer(std::string page) {
    server_.Get("/page.html", [page = std::move(page)](const httplib::Request&, httplib::Response& res) {
      res.set_content(page, "text/html");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::jthread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~PageServer() { server_.stop(); }
  int Port() const { return port_; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::jthread thread_;
};

TEST_F(ServerTest, APageOfAnotherLocalOriginInARealBrowserNeitherWritesNorReads) {
  const std::string browser = FindBrowser();
  if (browser.empty()) GTEST_SKIP() << "no headless browser: scripts/setup installs Debian's chromium";
  Register();
  ASSERT_EQ(Post("/updagent/operatordetails?operatorId=op1", R"({"Name":"Secret Operator Name"})")->status, 200);
  LoggedLinesOnce(1);
  ServiceLog().Clear();
  const auto before = StoreFiles(dir_.path());

  const std::string api = "http://127.0.0.1:" + std::to_string(port_);
  const std::string rebound = "http://rebound.example:" + std::to_string(port_);
  PageServer pages(R"(<html><body><pre id="out">running</pre><script>
const results = [];
function send(method, url, type, body) {
  return new Promise(done => {
    const x = new XMLHttpRequest();
    x.open(method, url);
    if (type) x.setRequestHeader("Content-Type", type);
    x.onloadend = () => { results.push(method + " " + url + " " + x.status + " " + x.responseText); done(); };
    x.send(body);
  });
}
(async () => {
  await send("POST", ")" + api + R"(/updagent/station/gps", "text/plain", '{"latitude":66.5,"longitude":1.5}');
  await send("POST", ")" + api + R"(/updagent/deregistration", null, null);
  await send("GET", ")" + rebound + R"(/updagent/operatordetails?operatorId=op1", null, null);
  document.getElementById("out").textContent = "done\n" + results.join("\n");
})();
</script></body></html>)");

  platform::testsupport::TempDir profile;
  std::vector<std::string> argv = {browser, "--headless", "--disable-gpu", "--no-first-run",
                                   "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                   "--user-data-dir=" + (profile.path() / "profile").string(),
                                   "--host-resolver-rules=MAP rebound.example 127.0.0.1",
                                   "--virtual-time-budget=10000", "--dump-dom",
                                   "http://127.0.0.1:" + std::to_string(pages.Port()) + "/page.html"};
  if (::geteuid() == 0) argv.insert(argv.begin() + 1, "--no-sandbox");
  const fs::path dom = profile.path() / "dom.html";
  ASSERT_EQ(RunWithOutput(argv, dom, std::chrono::seconds(60)), 0) << "the browser failed";
  const std::string page = platform::testsupport::readFile(dom);
  ASSERT_NE(page.find("done"), std::string::npos) << "the page's script did not finish:\n" << page;
  EXPECT_EQ(page.find("Secret Operator Name"), std::string::npos) << page;

  EXPECT_EQ(StoreFiles(dir_.path()), before);
  EXPECT_FALSE(fs::exists(Data("station/gps.json")));
  auto registration = Get("/updagent/registration");
  ASSERT_TRUE(registration);
  EXPECT_EQ(registration->body.find("\"DeRegistrationInProgress\":true"), std::string::npos);
  // The browser's first request reached the service and was refused there.
  const std::string log = ServiceLog().Text();
  EXPECT_NE(log.find("refused a request from 127.0.0.1: origin not allowed: http://127.0.0.1:" +
                     std::to_string(pages.Port())),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace updagent::arvoserver::testing
