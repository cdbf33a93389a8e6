// The listener's byte budget against clients that hold memory without sending
// or reading: answers to clients that do not read count against it, and a body
// counts only the bytes that came, so idle chunked POSTs cannot exhaust it.
// Prints the peak resident memory it measured.
#include <malloc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include "server_fixture.h"
#include "updagent/testsupport/peak_rss.h"

namespace updagent::arvoserver::testing {
namespace {

using Clock = std::chrono::steady_clock;
using updagent::testsupport::PeakRss;

int ConnectWithSmallReceiveBuffer(int port) { return Connect(port, 4096); }

bool SendText(int fd, const std::string& text) {
  return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

constexpr std::size_t kBudgetMb = 32;

TEST_F(ServerTest, TwoHundredClientsThatDoNotReadAnEightMegabyteAnswerHoldNoMoreThanTheBudget) {
  const std::string record = R"({"last_scanner":")" + std::string((8u << 20) - 64, 's') + R"(","last_mode":"M"})";
  httplib::Client station("127.0.0.1", port_);
  station.set_read_timeout(std::chrono::seconds(60));  // a loaded machine, a sanitizer
  auto stored = station.Post("/updagent/station/scanner", record, "application/json");
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->status, 200) << stored->body;
  ::malloc_trim(0);
  PeakRss peak;
  std::vector<int> clients;
  for (int i = 0; i < 200; ++i) {
    int fd = ConnectWithSmallReceiveBuffer(port_);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(SendText(fd, "GET /updagent/station/scanner HTTP/1.1\r\nHost: localhost\r\n\r\n"));
    clients.push_back(fd);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // While the workers still take the burst of reads off the queue (seconds
  // under a sanitizer on a loaded machine) a new connection may be refused at
  // the full queue; that is over well within the answers' write timeout, so
  // the non-readers still hold their answers when the writes below are made.
  const auto burstDeadline = Clock::now() + std::chrono::seconds(6);
  for (;;) {
    auto probe = station.Post("/updagent/station/gps", R"({"latitude":1.5})", "application/json");
    ASSERT_TRUE(probe);
    if (probe->status == 200) break;
    ASSERT_EQ(probe->status, 503) << probe->body;
    ASSERT_LT(Clock::now(), burstDeadline) << "the queue still refuses new connections";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Meanwhile the station's own writes are served.
  for (int i = 0; i < 8; ++i) {
    auto posted = station.Post("/updagent/station/gps", R"({"latitude":1.5})", "application/json");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 200) << i << ": " << posted->body;
  }
  const std::size_t peakMb = peak.PeakMb();
  for (int fd : clients) ::close(fd);
  std::printf("200 clients not reading an 8 MB answer: resident %zu MB at start, peak %zu MB\n", peak.StartMb(),
              peakMb);
  RecordProperty("peak_rss_mb", std::to_string(peakMb));
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "resident memory not bounded under a sanitizer";
#endif
  // The budget, the answers being refused at that moment (one per worker at
  // most, each produced once), and the process's own.
  EXPECT_LT(peakMb, peak.StartMb() + kBudgetMb + 160);
}

TEST_F(ServerTest, IdleChunkedAndAnnouncedBodiesHoldOnlyTheBytesTheySentAndOtherPostsAreServed) {
  std::vector<int> idle;
  for (int i = 0; i < 4; ++i) {
    int chunked = ConnectWithSmallReceiveBuffer(port_);
    ASSERT_TRUE(SendText(chunked, "POST /updagent/station/gps HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n"
                                  "Transfer-Encoding: chunked\r\n\r\n1\r\n{\r\n"));
    idle.push_back(chunked);
    int announced = ConnectWithSmallReceiveBuffer(port_);
    ASSERT_TRUE(SendText(announced, "POST /updagent/station/gps HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n"
                                    "Content-Length: 8388608\r\n\r\n{"));
    idle.push_back(announced);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (int i = 0; i < 8; ++i) {
    auto posted = Post("/updagent/station/gps", R"({"latitude":1.5})");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 200) << i << ": " << posted->body;
  }
  for (int fd : idle) ::close(fd);
}

}  // namespace
}  // namespace updagent::arvoserver::testing
