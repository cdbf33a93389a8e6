// The HTTP side of the local API: listens on the loopback interface, cleans and
// matches paths against the route table, and turns a handler's reply into the
// response. The only file that knows the HTTP server library.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "updagent/arvoserver/arvo_server.h"

namespace updagent::arvoserver {

class HttpListener {
 public:
  // A request with an Origin header is served only for an origin in
  // `allowedOrigins`.
  HttpListener(std::vector<Route> routes, const ListenerLimits& limits, std::vector<std::string> allowedOrigins = {});
  ~HttpListener();
  HttpListener(const HttpListener&) = delete;
  HttpListener& operator=(const HttpListener&) = delete;

  // Binds "localhost" at `port` (0: any free port); refuses an address that is
  // not a loopback one. Gives the port bound.
  Result<int> Bind(int port);
  // Serves until Stop (no error) or a failure of the listening socket.
  Error Serve();
  void Stop();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// The path as the multiplexer wants it: rooted, without doubled slashes or dot
// segments, a trailing slash kept.
std::string CleanPath(std::string_view path);

// The content type declared for an answer body: text or binary.
std::string DetectContentType(std::string_view body);

}  // namespace updagent::arvoserver
