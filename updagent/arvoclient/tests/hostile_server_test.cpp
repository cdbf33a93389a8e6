// A hostile or broken central server (or a proxy, a captive portal): a gzip
// bomb, a huge body, an endless body and a drip, against the update cycle's
// metadata call, the station report and the status call. Each call fails
// naming the cap or the time limit, resident memory stays bounded, and the
// next call against a sound answer succeeds. Prints the peaks it measured.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "client_fixture.h"
#include "updagent/testsupport/peak_rss.h"

namespace updagent::arvoclient {
namespace {

using namespace std::chrono_literals;
using updagent::testsupport::PeakRss;

enum class Mode { kSound, kGzipBomb, kHugeBody, kEndlessBody, kDrip };

// One connection at a time; answers every request by the current mode, a sound
// request with `soundBody`.
class HostileServer {
 public:
  HostileServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    ::listen(listener_, 16);
    thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
  }
  ~HostileServer() {
    thread_.request_stop();
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void Set(Mode mode, std::string soundBody = "{}") {
    std::lock_guard lock(mutex_);
    mode_ = mode;
    soundBody_ = std::move(soundBody);
  }

 private:
  void serve(std::stop_token stop) {
    while (!stop.stop_requested()) {
      int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      answer(fd, stop);
      ::close(fd);
    }
  }

  static bool Send(int fd, const void* data, std::size_t size) {
    return ::send(fd, data, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
  }
  static bool Send(int fd, const std::string& text) { return Send(fd, text.data(), text.size()); }
  static bool SendChunk(int fd, const void* data, std::size_t size) {
    char head[32];
    std::snprintf(head, sizeof head, "%zx\r\n", size);
    return Send(fd, std::string(head)) && Send(fd, data, size) && Send(fd, std::string("\r\n"));
  }

  void answer(int fd, std::stop_token stop) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      head.append(buffer, static_cast<std::size_t>(n));
    }
    // A request body, if any, is left unread: the answers below do not wait for it.
    Mode mode;
    std::string sound;
    {
      std::lock_guard lock(mutex_);
      mode = mode_;
      sound = soundBody_;
    }
    const std::string ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
    const std::string zeros(64u << 10, '0');
    switch (mode) {
      case Mode::kSound:
        Send(fd, ok + "Content-Length: " + std::to_string(sound.size()) + "\r\n\r\n" + sound);
        return;
      case Mode::kGzipBomb: {  // 1 GiB of zeros, compressed as it is sent
        if (!Send(fd, ok + "Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n")) return;
        z_stream z{};
        deflateInit2(&z, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
        std::vector<unsigned char> out(64u << 10);
        const std::string raw(1u << 20, '\0');
        for (int mb = 0; mb <= 1024 && !stop.stop_requested(); ++mb) {
          z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
          z.avail_in = mb < 1024 ? static_cast<uInt>(raw.size()) : 0;
          do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, mb < 1024 ? Z_NO_FLUSH : Z_FINISH);
            const std::size_t made = out.size() - z.avail_out;
            if (made > 0 && !SendChunk(fd, out.data(), made)) {
              deflateEnd(&z);
              return;
            }
          } while (z.avail_out == 0);
        }
        deflateEnd(&z);
        Send(fd, std::string("0\r\n\r\n"));
        return;
      }
      case Mode::kHugeBody:  // 1 GiB declared and sent
        if (!Send(fd, ok + "Content-Length: " + std::to_string(1ull << 30) + "\r\n\r\n")) return;
        for (std::size_t sent = 0; sent < (1ull << 30) && !stop.stop_requested(); sent += zeros.size()) {
          if (!Send(fd, zeros)) return;
        }
        return;
      case Mode::kEndlessBody:
        if (!Send(fd, ok + "Transfer-Encoding: chunked\r\n\r\n")) return;
        while (!stop.stop_requested() && SendChunk(fd, zeros.data(), zeros.size())) {
        }
        return;
      case Mode::kDrip:  // a byte every 50 ms
        if (!Send(fd, ok + "Content-Length: 1000\r\n\r\n")) return;
        for (int i = 0; i < 1000 && !stop.stop_requested(); ++i) {
          if (!Send(fd, std::string(" "))) return;
          std::this_thread::sleep_for(50ms);
        }
        return;
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  Mode mode_ = Mode::kSound;
  std::string soundBody_ = "{}";
  std::jthread thread_;
};

constexpr std::size_t kBoundAboveStartMb = 64;  // the cap (8 MiB) held twice over while it grows, and slack

TEST(HostileServerTest, EveryAnswerIsCappedAfterDecompressionAndTheNextCallWorks) {
  HostileServer server;
  ClientFixture f({1500ms, 1500ms});
  auto client = f.Make(server.BaseUrl(), {1500ms, 1500ms});
  ASSERT_TRUE(client);
  struct Call {
    const char* name;
    std::string soundBody;
    std::function<std::string()> run;  // the failure's text, empty on success
  };
  const std::vector<Call> calls = {
      {"metadata", R"({"metadata":{"indexUrl":"/r/i.caibx","chunkServerUrl":"/r/c","chunkDownloadWaitTime":"7"}})",
       [&] {
         auto answer = client->GetMetadataResponse("s", "o", "a", "v");
         return answer.ok() ? std::string() : answer.error().Text();
       }},
      {"station report", "{}",
       [&] {
         apious::StationInfoRequest report;
         report.Os = "linux";
         Error sent = client->SendStationInfo(report);
         return sent ? sent.Text() : std::string();
       }},
      {"status", R"({"enrolmentStatuses":[]})",
       [&] {
         auto status = client->GetPacketStatusFrom(std::nullopt, "");
         return status.error ? status.error.Error() + ": " + status.error.NestedError().Text() : std::string();
       }},
  };
  const std::vector<std::pair<Mode, const char*>> modes = {
      {Mode::kGzipBomb, "a gzip bomb"}, {Mode::kHugeBody, "a 1 GiB body"}, {Mode::kEndlessBody, "an endless body"},
      {Mode::kDrip, "a drip"}};
  for (const auto& call : calls) {
    for (const auto& [mode, modeName] : modes) {
      server.Set(mode);
      PeakRss peak;
      const std::string failure = call.run();
      const std::size_t peakMb = peak.PeakMb();
      std::printf("%s against %s: resident %zu MB at start, peak %zu MB\n", call.name, modeName, peak.StartMb(),
                  peakMb);
      const std::string expected =
          mode == Mode::kDrip ? "Client.Timeout exceeded" : "answer body larger than the cap of 8388608 bytes";
      EXPECT_NE(failure.find(expected), std::string::npos) << call.name << ", " << modeName << ": " << failure;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
      EXPECT_LT(peakMb, peak.StartMb() + kBoundAboveStartMb) << call.name << ", " << modeName;
#endif
      server.Set(Mode::kSound, call.soundBody);
      EXPECT_EQ(call.run(), "") << call.name << " after " << modeName;
    }
  }
}

TEST(HostileServerTest, TheCapIsASettingOfTheClient) {
  HostileServer server;
  server.Set(Mode::kSound, std::string(2000, ' ') + "{}");
  customhttpclient::Options options;
  options.maxAnswerBytes = 1000;
  customhttpclient::HttpClient small(options);
  customhttpclient::Request request;
  request.url = server.BaseUrl() + "/x";
  auto answer = small.Do(request);
  ASSERT_FALSE(answer.ok());
  EXPECT_NE(answer.error().Text().find("answer body larger than the cap of 1000 bytes (maxServerAnswerBytes)"),
            std::string::npos)
      << answer.error().Text();
  options.maxAnswerBytes = 2002;
  EXPECT_TRUE(customhttpclient::HttpClient(options).Do(request).ok());
}

}  // namespace
}  // namespace updagent::arvoclient
