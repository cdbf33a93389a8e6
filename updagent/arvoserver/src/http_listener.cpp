#include "http_listener.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>

#include "updagent/applogger/applogger.h"
#include "updagent/format/sprintf.h"

namespace updagent::arvoserver {
namespace {

constexpr const char* kHost = "localhost";
// Bound without the resolver: "localhost" is the loopback address whatever
// the hosts file or DNS say.
constexpr const char* kLoopback = "127.0.0.1";
constexpr std::size_t kConnectionTasks = 64;        // connections served at once
constexpr std::size_t kKeepAliveRequests = 1000;    // requests per kept-alive connection
constexpr std::size_t kMaxBodyBytes = 8u << 20;     // larger bodies are refused unread
// Marks a response that went through the route table, so that the error hook
// leaves it alone. The library never sends `reason`.
constexpr const char* kRouted = "routed";

// The decoded path of a request target, for requests whose line the library did
// not finish reading.
std::string TargetPath(const std::string& target) {
  std::string path;
  const std::string raw = target.substr(0, target.find('?'));
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '%' && i + 2 < raw.size() && std::isxdigit(static_cast<unsigned char>(raw[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(raw[i + 2]))) {
      path += static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      path += raw[i];
    }
  }
  return path;
}

std::string RawQuery(const std::string& target) {
  auto mark = target.find('?');
  return mark == std::string::npos ? std::string() : target.substr(mark + 1);
}

bool IsLoopback(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) {
    auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
    return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
  }
  if (address.ss_family == AF_INET6) {
    auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
    return IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr);
  }
  return false;
}

}  // namespace

std::string CleanPath(std::string_view path) {
  std::string rooted = path.empty() || path[0] != '/' ? "/" + std::string(path) : std::string(path);
  std::vector<std::string_view> parts;
  std::string_view rest(rooted);
  while (!rest.empty()) {
    auto slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string clean;
  for (auto part : parts) clean.append("/").append(part);
  if (clean.empty()) return "/";
  if (rooted.back() == '/') clean += '/';
  return clean;
}

std::string DetectContentType(std::string_view body) {
  auto binary = [](unsigned char c) {
    return c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F);
  };
  std::string_view head = body.substr(0, 512);
  if (std::any_of(head.begin(), head.end(), [&](char c) { return binary(static_cast<unsigned char>(c)); })) {
    return "application/octet-stream";
  }
  return "text/plain; charset=utf-8";
}

class HttpListener::Impl : public httplib::Server {
 public:
  explicit Impl(std::vector<Route> routes) : routes_(std::move(routes)) {
    new_task_queue = [] { return new httplib::ThreadPool(kConnectionTasks); };
    set_address_family(AF_INET);
    // Address reuse for a quick restart, but never a port shared with another
    // listener (the library's default shares it).
    set_socket_options([](socket_t sock) {
      int yes = 1;
      ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    set_keep_alive_max_count(kKeepAliveRequests);
    set_tcp_nodelay(true);  // head and body go out as separate writes
    set_payload_max_length(kMaxBodyBytes);
    auto dispatch = [this](const httplib::Request& req, httplib::Response& res) { route(req, res); };
    Get(".*", dispatch);
    Post(".*", dispatch);
    Put(".*", dispatch);
    Patch(".*", dispatch);
    Delete(".*", dispatch);
    Options(".*", dispatch);
    set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) { return early(req, res); });
    set_error_handler(HandlerWithResponse(
        [this](const httplib::Request& req, httplib::Response& res) { return refused(req, res); }));
  }

  // Ends listening whether or not the accept loop has started yet (the library's
  // stop does nothing before it has).
  void closeListener() {
    socket_t sock = svr_sock_.exchange(INVALID_SOCKET);
    if (sock == INVALID_SOCKET) return;
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
  }

  // The bound socket's address, to check that it is a loopback one.
  bool boundToLoopback() const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(svr_sock_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
    return IsLoopback(address);
  }

 private:
  const Route* find(const std::string& path) const {
    for (const auto& entry : routes_) {
      if (entry.path == path) return &entry;
    }
    return nullptr;
  }

  void route(const httplib::Request& req, httplib::Response& res) {
    res.reason = kRouted;
    const std::string clean = CleanPath(req.path);
    if (clean != req.path) {
      const std::string query = RawQuery(req.target);
      res.status = 301;
      res.set_header("Location", query.empty() ? clean : clean + "?" + query);
      return;
    }
    const Route* entry = find(req.path);
    if (!entry) {
      res.status = 404;
      res.set_content("404 page not found\n", "text/plain; charset=utf-8");
      return;
    }
    run(*entry, Request{req.method, req.path, RawQuery(req.target), req.body, {}}, res, true);
  }

  // Before the body is read. A request without a length has no body (the library
  // would wait for the connection to end); a length that is no number or over the
  // limit is refused without reading the body.
  HandlerResponse early(const httplib::Request& req, httplib::Response& res) {
    if (req.has_header("Transfer-Encoding")) return HandlerResponse::Unhandled;
    if (!req.has_header("Content-Length")) {
      route(req, res);
      return HandlerResponse::Handled;
    }
    const std::string length = req.get_header_value("Content-Length");
    const bool digits = !length.empty() && length.size() <= 18 &&
                        std::all_of(length.begin(), length.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits && std::stoull(length) <= kMaxBodyBytes) return HandlerResponse::Unhandled;
    res.reason = kRouted;
    res.set_header("Connection", "close");
    answerUnread(req, res, Error(digits || length.size() > 18 ? "http: request body too large"
                                                               : "invalid Content-Length " + length));
    return HandlerResponse::Handled;
  }

  // Requests that the library refused before routing: an unknown method, or a
  // body that could not be read.
  HandlerResponse refused(const httplib::Request& req, httplib::Response& res) {
    if (res.reason == kRouted || (res.status != 400 && res.status != 413)) return HandlerResponse::Unhandled;
    res.headers.clear();
    answerUnread(req, res, Error(res.status == 413 ? "http: request body too large" : "unexpected EOF"));
    return HandlerResponse::Handled;
  }

  // A known route answers a request whose body was not read itself; others get 400.
  void answerUnread(const httplib::Request& req, httplib::Response& res, const Error& bodyError) {
    const std::string path = req.path.empty() ? TargetPath(req.target) : req.path;
    const Route* entry = find(path);
    if (!entry) {
      res.status = 400;
      return;
    }
    run(*entry, Request{req.method, path, RawQuery(req.target), {}, bodyError}, res, false);
  }

  void run(const Route& entry, const Request& request, httplib::Response& res, bool streamed) {
    Reply reply;
    try {
      entry.handler(request, reply);
    } catch (...) {
      applogger::Error(format::Sprintf("arvo server: fault in handler of %s: %s", request.path, FaultText()));
      res.status = 500;
      return;
    }
    res.status = reply.status;
    if (reply.body.empty()) {
      if (reply.written) reply.written({});
      return;
    }
    const std::string type = DetectContentType(reply.body);
    if (!streamed || !reply.written) {
      res.set_content(reply.body, type);
      if (reply.written) reply.written({});
      return;
    }
    // Sent through a provider so that the handler learns whether the body got out.
    auto body = std::make_shared<std::string>(std::move(reply.body));
    res.set_content_provider(
        body->size(), type,
        [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          return sink.write(body->data() + offset, length);
        },
        [written = std::move(reply.written)](bool success) {
          written(success ? Error() : Error("the connection ended before the answer was sent"));
        });
  }

  static std::string FaultText() {
    try {
      throw;
    } catch (const std::exception& e) {
      return e.what();
    } catch (...) {
      return "unknown fault";
    }
  }

  std::vector<Route> routes_;
};

HttpListener::HttpListener(std::vector<Route> routes) : impl_(std::make_unique<Impl>(std::move(routes))) {}

HttpListener::~HttpListener() = default;

Result<int> HttpListener::Bind(int port) {
  errno = 0;
  int bound = port;
  bool ok = port == 0 ? (bound = impl_->bind_to_any_port(kLoopback)) > 0 : impl_->bind_to_port(kLoopback, port);
  if (!ok) {
    const int cause = errno;
    return Error(format::Sprintf("listen tcp %s:%d: bind: %s", kHost, port,
                                 cause ? std::strerror(cause) : "cannot bind the address"));
  }
  if (!impl_->boundToLoopback()) {
    impl_->closeListener();
    return Error(format::Sprintf("listen tcp %s:%d: not a loopback address", kHost, port));
  }
  return bound;
}

Error HttpListener::Serve() {
  if (impl_->listen_after_bind()) return {};
  return Error(format::Sprintf("accept on %s failed", kHost));
}

void HttpListener::Stop() { impl_->closeListener(); }

}  // namespace updagent::arvoserver
