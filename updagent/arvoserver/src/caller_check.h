// Who may call the local API: a request must name this host by a loopback name
// (a foreign Host is what DNS rebinding leaves), carry no Origin header unless
// that origin is allowed (a web page's request always carries one), and send
// a body as JSON, declared so or undeclared (a form or text body is what a
// page may send without asking first). Also the protocol points answered before any body is read: an HTTP
// version other than 1.0/1.1, a transfer coding other than plain "chunked".
// Pure; safe from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace updagent::arvoserver {

// What the check needs of a request head.
struct CallerFacts {
  std::string version;                      // "HTTP/1.1"
  std::vector<std::string> hosts;           // every Host value
  std::vector<std::string> origins;         // every Origin value
  std::vector<std::string> transferCodings; // every Transfer-Encoding value
  std::string contentType;
  bool hasBody = false;  // a Content-Length above 0, or a transfer coding
};

struct Refusal {
  int status = 0;
  std::string reason;
};

// `port` is the listener's; `allowedOrigins` are compared whole, letter case
// ignored ("http://localhost:8080").
std::optional<Refusal> CheckCaller(const CallerFacts& facts, int port, const std::vector<std::string>& allowedOrigins);

// Logs a refused caller at most once per peer and interval, with the number of
// refusals since its last line. Safe for concurrent use.
class RefusalLog {
 public:
  using Clock = std::chrono::steady_clock;
  explicit RefusalLog(Clock::duration interval = std::chrono::minutes(1)) : interval_(interval) {}
  // The line to log for this refusal, or none while the peer's interval runs.
  std::optional<std::string> Note(const std::string& peer, const std::string& what, Clock::time_point now);

 private:
  struct Peer {
    Clock::time_point logged;
    std::size_t since = 0;  // refusals not logged since then
  };
  static constexpr std::size_t kMaxPeers = 1024;
  const Clock::duration interval_;
  std::mutex mutex_;
  std::map<std::string, Peer> peers_;
};

}  // namespace updagent::arvoserver
