// The listener under slow, idle, oversized, malformed and too many requests:
// a request whose body cannot be read reaches no route, and the service keeps
// answering while clients trickle, hold or flood it.
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "connection_gate.h"
#include "request_head.h"
#include "server_fixture.h"

namespace updagent::arvoserver::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;


// Whether the server has closed `fd` (after any answer) within `wait`.
bool ClosedWithin(int fd, std::chrono::milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  char buffer[512];
  while (Clock::now() < deadline) {
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, 50) > 0) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return true;
    }
  }
  return false;
}

// With every poll of the reader failing (more descriptors than the process may
// hold), the reader neither spins nor keeps an idle connection past its
// deadline. Runs in a child process, whose descriptor limit it lowers.
void RunGateWithFailingPoll() {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) std::_Exit(2);
  ListenerLimits limits;
  limits.workers = 1;
  limits.idleTimeout = std::chrono::milliseconds(300);
  rlimit saved{};
  ::getrlimit(RLIMIT_NOFILE, &saved);
  int code = 0;
  {
    ConnectionGate gate(limits, [](Connection&) { return false; });
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    rlimit one = saved;
    one.rlim_cur = 1;
    ::setrlimit(RLIMIT_NOFILE, &one);
    gate.Admit(Connection{pair[1], {}, 0});
    // The client side: closed by the gate once the idle deadline passed.
    pollfd entry{pair[0], POLLIN, 0};
    const bool closed = ::poll(&entry, 1, 1500) > 0 && ::recv(pair[0], &code, 1, 0) == 0;
    ::setrlimit(RLIMIT_NOFILE, &saved);
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    const auto cpuMs = [](const rusage& r) {
      return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
    };
    const double spent = cpuMs(after) - cpuMs(before);
    code = 0;
    if (!closed) std::fprintf(stderr, "the idle connection stayed open\n"), code = 1;
    if (spent > 150) std::fprintf(stderr, "the reader spent %.0f ms of CPU in about 300 ms\n", spent), code = 1;
  }
  std::_Exit(code);
}

TEST(ConnectionGateTest, AFailingPollNeitherSpinsNorKeepsAnIdleConnection) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RunGateWithFailingPoll(), ::testing::ExitedWithCode(0), "");
}

class GuardedServerTest : public ServerTest {
 protected:
  GuardedServerTest() {
    limits_.headDeadline = std::chrono::milliseconds(1500);
    limits_.idleTimeout = std::chrono::milliseconds(500);
    limits_.bodyDeadline = std::chrono::milliseconds(500);
  }
};

TEST(ScanHeadTest, FindsTheHeadEndAndRefusesOversizedLinesBlocksAndFieldCounts) {
  const HeadLimits limits{16, 64, 2};
  struct Case {
    std::string received;
    HeadState state;
    std::size_t length;
  };
  const std::vector<Case> cases = {
      {"GET / HTTP/1.1\r\n", HeadState::kIncomplete, 0},
      {"GET / HTTP/1.1\r\nA: b\r\n\r\nrest", HeadState::kComplete, 24},
      {"GET / HTTP/1.1\nA: b\n\n", HeadState::kComplete, 21},
      {"GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\n\r\n", HeadState::kComplete, 30},
      {"GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\nC: 3\r\n", HeadState::kTooLarge, 0},
      {"GET /aaaaaaaaaaaaaaaaaaaaa", HeadState::kTooLarge, 0},
      {"GET /aaaaaaaaaaaaaaaaaaaaa HTTP/1.1\r\n\r\n", HeadState::kTooLarge, 0},
      {"GET / HTTP/1.1\r\nA: " + std::string(60, 'x'), HeadState::kTooLarge, 0},
  };
  for (const auto& c : cases) {
    HeadScan scan = ScanHead(c.received, limits);
    EXPECT_EQ(scan.state, c.state) << c.received;
    if (c.state == HeadState::kComplete) {
      EXPECT_EQ(scan.length, c.length) << c.received;
    }
  }
}

TEST_F(GuardedServerTest, AnUnreadableBodyGets400BeforeAnyRouteOnEveryRouteAndTheStoreStaysUnchanged) {
  Register();
  const auto before = StoreFiles(dir_.path());
  struct Length {
    const char* name;
    std::string head;  // header lines after the request line
    std::string body;
    bool endSending;
  };
  const std::vector<Length> lengths = {
      {"not a number", "Content-Length: abc\r\n", "", false},
      {"negative", "Content-Length: -1\r\n", "", false},
      {"beyond the limit", "Content-Length: 999999999999\r\n", "", false},
      {"two lengths", "Content-Length: 2\r\nContent-Length: 3\r\n", "{}", false},
      {"larger than sent", "Content-Length: 100\r\n", "{}", true},
      {"chunked and length", "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n", "0\r\n\r\n", false},
  };
  std::vector<std::pair<std::string, std::string>> targets;
  for (const auto& route : server_->Routes()) targets.emplace_back("POST", route.path);
  targets.emplace_back("DELETE", "/updagent/deregistration");
  targets.emplace_back("PUT", "/updagent/station/gps");
  ASSERT_EQ(targets.size(), 20u);
  for (const auto& [method, path] : targets) {
    for (const auto& length : lengths) {
      const std::string request =
          method + " " + path + " HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n" + length.head +
          "\r\n" + length.body;
      RawAnswer answer = SendRaw(port_, request, length.endSending);
      EXPECT_EQ(answer.status, 400) << method << " " << path << ": " << length.name;
    }
  }
  EXPECT_EQ(LoggedLines(), std::vector<LogLine>{});  // no route ran
  EXPECT_EQ(StoreFiles(dir_.path()), before);
  auto registration = Get("/updagent/registration");
  ASSERT_TRUE(registration);
  EXPECT_EQ(registration->status, 200);
  EXPECT_NE(registration->body.find("ST1"), std::string::npos) << registration->body;
}

TEST_F(GuardedServerTest, ABodyThatStopsComingGets400AtItsDeadline) {
  const auto started = Clock::now();
  RawAnswer answer = SendRaw(
      port_, "POST /updagent/deregistration HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 10\r\n\r\n{}");
  EXPECT_EQ(answer.status, 400);
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(3));
  EXPECT_EQ(LoggedLines(), std::vector<LogLine>{});
}

TEST_F(GuardedServerTest, OversizedRequestLinesAndHeaderBlocksGet431) {
  std::string manyFields;
  for (int i = 0; i < 5000; ++i) manyFields += "X-" + std::to_string(i) + ": v\r\n";
  const std::vector<std::pair<const char*, std::string>> requests = {
      {"a 1 MB header line", "GET /updagent/ping HTTP/1.1\r\nX-Big: " + std::string(1u << 20, 'a') + "\r\n\r\n"},
      {"5,000 headers", "GET /updagent/ping HTTP/1.1\r\n" + manyFields + "\r\n"},
      {"a 16 KB request line", "GET /updagent/ping?" + std::string(16u << 10, 'q') + " HTTP/1.1\r\n\r\n"},
  };
  for (const auto& [name, request] : requests) EXPECT_EQ(SendRaw(port_, request).status, 431) << name;
  EXPECT_EQ(Get("/updagent/ping")->status, 200);
}

TEST_F(GuardedServerTest, PingAnswersPromptlyWhileTwoHundredClientsTrickleHeaderLines) {
  const char* asked = std::getenv("ARVO_TRICKLE_SECONDS");  // a longer run by hand
  const auto length = std::chrono::seconds(asked ? std::atoi(asked) : 3);
  constexpr int kTricklers = 200;
  std::vector<int> tricklers;
  for (int i = 0; i < kTricklers; ++i) {
    int fd = Connect(port_);
    ASSERT_GE(fd, 0);
    tricklers.push_back(fd);
  }
  std::atomic<bool> done{false};
  std::jthread trickle([&] {
    for (int round = 0; !done; ++round) {
      for (int& fd : tricklers) {
        const std::string line = round == 0 ? "GET /updagent/ping HTTP/1.1\r\n" : "X-Slow: " + std::to_string(round) + "\r\n";
        if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) < 0) {  // refused at its deadline: come back
          ::close(fd);
          fd = Connect(port_);
          std::ignore = ::send(fd, "GET /updagent/ping HTTP/1.1\r\n", 29, MSG_NOSIGNAL);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  std::vector<double> latencies;
  const auto end = Clock::now() + length;
  while (Clock::now() < end) {
    const auto sent = Clock::now();
    auto ping = httplib::Client("127.0.0.1", port_).Get("/updagent/ping");
    latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->status, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  done = true;
  trickle.join();
  for (int fd : tricklers) ::close(fd);
  std::sort(latencies.begin(), latencies.end());
  const double p99 = latencies[latencies.size() * 99 / 100];
  RecordProperty("ping_p99_ms", std::to_string(p99));
  std::cout << "ping p99 " << p99 << " ms, max " << latencies.back() << " ms over " << latencies.size()
            << " pings\n";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "latency not measured under a sanitizer";
#endif
  EXPECT_LT(p99, 100.0);
}

TEST_F(GuardedServerTest, AHeadThatDoesNotComeWholeInTimeGets408AndAnIdleConnectionIsClosed) {
  int slow = Connect(port_);
  ASSERT_GE(slow, 0);
  ASSERT_GT(::send(slow, "GET /updagent/ping HTTP/1.1\r\n", 29, MSG_NOSIGNAL), 0);
  int idle = Connect(port_);
  ASSERT_GE(idle, 0);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  const auto idleCloseWait = std::chrono::milliseconds(3000);  // the sanitizer slows the listener
#else
  const auto idleCloseWait = std::chrono::milliseconds(1200);
#endif
  EXPECT_TRUE(ClosedWithin(idle, idleCloseWait));
  char answer[64] = {};
  pollfd entry{slow, POLLIN, 0};
  ASSERT_GT(::poll(&entry, 1, 3000), 0);
  ASSERT_GT(::recv(slow, answer, sizeof answer - 1, 0), 0);
  EXPECT_TRUE(std::string(answer).starts_with("HTTP/1.1 408")) << answer;
  ::close(slow);
  ::close(idle);
}

class SaturatedServerTest : public GuardedServerTest {
 protected:
  SaturatedServerTest() {
    limits_.workers = 2;
    limits_.queued = 1;
    limits_.inFlightBytes = 1000;
    limits_.bodyDeadline = std::chrono::milliseconds(1500);
  }
};

TEST_F(SaturatedServerTest, BeyondTheQueueAndTheBytesInFlightTheServiceAnswers503AtOnce) {
  // A body that stops coming holds a worker and the bytes it sent until its deadline.
  int holding = Connect(port_);
  const std::string held = "POST /updagent/station/gps HTTP/1.1\r\nContent-Type: application/json\r\n"
                           "Content-Length: 950\r\n\r\n{" + std::string(899, ' ');
  ASSERT_GT(::send(holding, held.data(), held.size(), MSG_NOSIGNAL), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto started = Clock::now();
  EXPECT_EQ(SendRaw(port_, "POST /updagent/station/gps HTTP/1.1\r\nContent-Type: application/json\r\n"
                           "Content-Length: 200\r\n\r\n" + std::string(200, ' '))
                .status,
            503);
  EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(500));

  int second = Connect(port_);  // the second worker held too, within the bytes left
  const std::string small =
      "POST /updagent/station/gps HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 50\r\n\r\n{";
  ASSERT_GT(::send(second, small.data(), small.size(), MSG_NOSIGNAL), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  int queued = Connect(port_);  // waits in the queue
  ASSERT_GT(::send(queued, "GET /updagent/ping HTTP/1.1\r\n\r\n", 31, MSG_NOSIGNAL), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  started = Clock::now();
  EXPECT_EQ(SendRaw(port_, "GET /updagent/ping HTTP/1.1\r\n\r\n").status, 503);
  EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(500));
  for (int fd : {holding, second, queued}) ::close(fd);
  EXPECT_FALSE(std::filesystem::exists(Data("station/gps.json")));
}

TEST_F(SaturatedServerTest, AnAnswerLargerThanTheWholeBudgetIsAnErrorNamingBothSizes) {
  // Stored from a body within the budget; its answer escapes each '<' in six bytes.
  auto stored = Post("/updagent/station/scanner", R"({"last_scanner":")" + std::string(200, '<') + R"("})");
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->status, 200) << stored->body;
  for (int i = 0; i < 2; ++i) {  // also once its size is known
    auto read = Get("/updagent/station/scanner");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->status, 500);
    EXPECT_TRUE(read->body.starts_with("an answer of ")) << read->body;
    EXPECT_NE(read->body.find(" bytes is larger than the answers' share of 750 bytes of the budget"), std::string::npos)
        << read->body;
  }
}

}  // namespace
}  // namespace updagent::arvoserver::testing
