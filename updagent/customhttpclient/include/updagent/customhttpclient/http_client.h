// The service's HTTP client: a time limit on every request, an outbound proxy
// (with user name and password) or a direct connection, never the system's or
// the environment's proxy settings, and a pool of reusable connections of its
// own. Safe for concurrent use: each request runs on the calling task.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updagent/error.h"
#include "updagent/neturl/url.h"

namespace updagent::customhttpclient {

struct Header {
  std::string name;
  std::string value;
};

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<Header> headers;
  std::string body;
  // When set, the response body is handed over piece by piece instead of being
  // kept; returning false stops the transfer with an error.
  std::function<bool(std::string_view)> onBody;
  // Replaces the client's time limit for this request only.
  std::optional<std::chrono::milliseconds> timeout;
  // When set, the request body is pulled from here in pieces instead of taken
  // from `body`: exactly `bodySize` bytes, sent with that Content-Length. The
  // source fills up to `capacity` bytes and gives how many; an error (or an
  // end before `bodySize`) stops the transfer with that error's text.
  std::function<Result<std::size_t>(char* buffer, std::size_t capacity)> bodySource;
  std::uint64_t bodySize = 0;
};

struct Response {
  int statusCode = 0;
  std::string status;  // "404 Not Found"
  std::vector<Header> headers;
  std::string body;
  // The first header of that name (any letter case), or "".
  std::string HeaderValue(std::string_view name) const;
};

// The default cap on an answer body kept in memory: far above any JSON answer
// of the central server.
inline constexpr std::size_t kDefaultMaxAnswerBytes = 8u << 20;

struct Options {
  std::chrono::milliseconds timeout{60000};  // whole request, body included
  std::optional<neturl::Url> proxy;
  int maxIdleConnections = 100;
  std::chrono::seconds idleConnectionTimeout{60};
  // An answer body kept in memory (no `onBody`) is read up to this many bytes,
  // counted after decompression; a longer one fails the request.
  std::size_t maxAnswerBytes = kDefaultMaxAnswerBytes;
};

class HttpClient {
 public:
  explicit HttpClient(Options options);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Any HTTP status is a response; errors are failures to get one
  // (`Get "<url>": <reason>`). When the status line and headers arrived but
  // the body then failed, the result holds both that response (with the body
  // received so far) and the error.
  Result<Response> Do(const Request& request) const;
  const Options& options() const { return options_; }

 private:
  struct Pool;
  Options options_;
  std::unique_ptr<Pool> pool_;
};

// A new client with the time limit of the constants, the answer cap of the
// configuration ("maxServerAnswerBytes", kDefaultMaxAnswerBytes when absent or
// 0) and the proxy of "conf/proxy.properties" (a direct connection when none
// is set).
std::shared_ptr<HttpClient> GetCustomHttpClient();

}  // namespace updagent::customhttpclient
