// The HTTP transport that the remote stores send their requests through, so
// that the service's shared HTTP client can take libcurl's place.
//
// Implementations are safe for concurrent use.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "updagent/desync/io.h"
#include "updagent/error.h"

namespace updagent::desync {

struct HttpRequest {
  std::string method;      // "GET", "HEAD" or "PUT"
  std::string url;
  Reader* body = nullptr;  // PUT: streamed, length not known in advance
};

struct HttpResponse {
  int status = 0;
  std::vector<uint8_t> body;
};

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // Any failure to send or to read the whole answer is a transport error.
  virtual Result<HttpResponse> Do(const HttpRequest& request) = 0;
  // Overall time limit per request; zero for none.
  virtual void SetTimeout(std::chrono::milliseconds timeout) = 0;
};

// Limits that keep a stalled server from holding a request for ever; the
// transfer fails when it stays below lowSpeedBytes per second for
// lowSpeedTime.
struct TransportLimits {
  std::chrono::milliseconds connectTimeout{30000};
  std::chrono::seconds lowSpeedTime{60};
  long lowSpeedBytes = 1;
  std::chrono::seconds idleConnectionTimeout{60};
  // An answer body is read up to this many bytes; a longer one fails the
  // request (chunk objects and indexes are far smaller).
  std::size_t maxBodyBytes = 64u << 20;
};

struct CurlTransportOptions {
  int maxIdlePerHost = 2;                 // idle connections kept per host
  std::optional<std::string> proxyUrl;    // none: the environment's proxy settings
  std::string cert;                       // client certificate and key files, both or neither
  std::string key;
  TransportLimits limits;
};

// A libcurl transport: no compressed transfer encoding, redirects followed,
// server certificates checked against the system's roots.
Result<std::unique_ptr<HttpTransport>> NewCurlTransport(const CurlTransportOptions& options);

}  // namespace updagent::desync
