// One request's sending context: the HTTP client with this request's time
// limit, the endpoint and the whole header set. Every request's transport
// outcome is recorded in the network monitor: any HTTP answer, whatever its
// status, is a success; a request that cannot be built or sent, or gets no
// answer in time, is a failure.
// A WebClient is used by one call at a time; many may share one HTTP client.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "updagent/customhttpclient/http_client.h"
#include "updagent/error.h"
#include "updagent/neturl/url.h"

namespace updagent::networkmonitor {
class Monitor;
}

namespace updagent::webclient {

// The shared client (transport, proxy, connections) and the time limit this request runs under.
struct HttpClient {
  std::shared_ptr<const customhttpclient::HttpClient> client;
  std::chrono::milliseconds timeout{60000};
};

using Headers = std::vector<customhttpclient::Header>;

// An HTTP answer. When the body broke off after the headers had arrived,
// `http.body` holds what came and reading the body fails with `bodyError`.
struct Response {
  customhttpclient::Response http;
  Error bodyError;

  int StatusCode() const { return http.statusCode; }
  // "404 Not Found"
  const std::string& Status() const { return http.status; }
  Result<std::string> ReadBody() const;
};

// A request body pulled in pieces: `size` bytes from `read` (see customhttpclient::Request).
struct BodySource {
  std::function<Result<std::size_t>(char* buffer, std::size_t capacity)> read;
  std::uint64_t size = 0;
};

class WebClient {
 public:
  // `monitor` records the outcomes; null records nothing.
  WebClient(HttpClient httpClient, neturl::Url url, std::optional<Headers> headers,
            std::shared_ptr<networkmonitor::Monitor> monitor);

  Result<Response> Post(std::string body) const;
  Result<Response> Post(BodySource body) const;
  // With parameters, the URL's query is replaced by them (keys ascending,
  // form-encoded); without, the URL keeps its own query.
  Result<Response> Get(const std::optional<std::map<std::string, std::string>>& parameters) const;

 private:
  Result<Response> send(customhttpclient::Request request) const;

  HttpClient httpClient_;
  neturl::Url url_;
  std::optional<Headers> headers_;
  std::shared_ptr<networkmonitor::Monitor> monitor_;
};

// key=value pairs in ascending key order joined by "&", reserved characters
// percent-escaped and a space as "+".
std::string EncodeQuery(const std::map<std::string, std::string>& parameters);

// A header value that carries CR or LF would split the header block.
Error CheckHeaderValue(const customhttpclient::Header& header);

}  // namespace updagent::webclient
