// A stand-in for the central server in tests: an HTTP server on a free
// loopback port that records every request it receives and answers each path
// from a script of replies. Started by the constructor, stopped by the
// destructor. Safe for concurrent use: requests are served on the server's
// own threads while the test scripts replies and reads the record.
#pragma once

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace updagent::arvoclient::testing {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  HeaderList headers;
  // Waited before answering; cut short when the server stops.
  std::chrono::milliseconds delay{0};
  // The body without a declared length (chunked).
  bool chunked = false;
  // Declares the whole body's length, sends this many bytes, then drops the connection.
  std::size_t cutBodyAfter = std::numeric_limits<std::size_t>::max();
};

// An answer with this status and JSON body.
Reply JsonReply(int status, std::string body);
// The same, sent after a delay.
Reply SlowReply(std::chrono::milliseconds delay, int status = 200, std::string body = "{}");

struct ReceivedRequest {
  std::string method;
  std::string path;
  std::string query;  // the raw query text, without "?"
  HeaderList headers;
  std::string body;  // the whole body when it is no larger than the keep limit
  std::uint64_t bodySize = 0;
  std::string bodySha256;  // lower-case hexadecimal, over the whole body

  // The first header of that name (any letter case), or "".
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};

class ArvoTestServer {
 public:
  static constexpr std::uint64_t kDefaultBodyKeepLimit = 1 << 20;

  ArvoTestServer();
  ~ArvoTestServer();
  ArvoTestServer(const ArvoTestServer&) = delete;
  ArvoTestServer& operator=(const ArvoTestServer&) = delete;

  // "http://127.0.0.1:<port>"
  std::string BaseUrl() const;
  int Port() const;

  // Replies to `path` are taken in order; the last one answers every later
  // request too. A path without replies is answered 404 with an empty body.
  void Answer(const std::string& path, Reply reply);
  void Answer(const std::string& path, std::vector<Reply> replies);
  // Bodies larger than this are recorded by size and digest only.
  void SetBodyKeepLimit(std::uint64_t bytes);

  std::vector<ReceivedRequest> Requests() const;
  std::vector<ReceivedRequest> RequestsTo(const std::string& path) const;
  void ClearRequests();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A loopback port that nothing listens on (a connection to it is refused).
int UnusedLoopbackPort();

}  // namespace updagent::arvoclient::testing
