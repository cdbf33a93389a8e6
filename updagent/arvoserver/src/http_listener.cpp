#include "http_listener.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <malloc.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <semaphore>
#include <tuple>

#include "caller_check.h"
#include "connection_gate.h"

#include "updagent/applogger/applogger.h"
#include "updagent/format/sprintf.h"

namespace updagent::arvoserver {

// Bytes that requests in flight may hold at once: bodies as their bytes come,
// answers while they are sent.
class ByteBudget {
 public:
  explicit ByteBudget(std::size_t limit) : limit_(limit) {}
  // Takes the bytes when at least `keep` bytes stay free after them.
  bool Reserve(std::size_t bytes, std::size_t keep = 0) {
    std::size_t held = held_.load();
    do {
      if (keep > limit_ - held || bytes > limit_ - held - keep) return false;
    } while (!held_.compare_exchange_weak(held, held + bytes));
    return true;
  }
  void Release(std::size_t bytes) { held_ -= bytes; }
  std::size_t Available() const { return limit_ - held_.load(); }

 private:
  const std::size_t limit_;
  std::atomic<std::size_t> held_{0};
};

namespace {

constexpr const char* kHost = "localhost";
// Bound without the resolver: "localhost" is the loopback address whatever
// the hosts file or DNS say.
constexpr const char* kLoopback = "127.0.0.1";
constexpr int kBacklog = 256;
constexpr std::size_t kKeepAliveRequests = 1000;    // requests per kept-alive connection
constexpr std::size_t kMaxBodyBytes = 8u << 20;     // larger bodies are refused unread
// Allocations from this size up are mapped on their own and given back when
// freed, so a storm of large bodies leaves no grown heaps behind.
constexpr int kOwnMappingBytes = 256 << 10;
// A body this large asks for unused heap to be given back once no request is in flight.
constexpr std::size_t kTrimAfterBytes = 64u << 10;
// Handlers whose last answer was larger than this run a few at a time.
constexpr std::size_t kGatedAnswerBytes = 64u << 10;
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

using Clock = std::chrono::steady_clock;

std::string AddressText(const sockaddr_storage& address, int& port) {
  char text[INET6_ADDRSTRLEN] = "";
  port = 0;
  if (address.ss_family == AF_INET) {
    auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
    ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    port = ntohs(v4->sin_port);
  } else if (address.ss_family == AF_INET6) {
    auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
    ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    port = ntohs(v6->sin6_port);
  }
  return text;
}

// What the route table's hooks learn and decide about the request being served
// on this thread.
struct Exchange {
  std::size_t reserved = 0;   // of the byte budget
  bool readsBody = false;     // the library goes on to read a body
  bool closeAfter = false;    // bytes of this request may be left unread
  bool overBudget = false;    // the body's bytes did not fit into the budget
  std::string version;        // the request line's, as sent (the library reads some as another)
};
thread_local Exchange* tExchange = nullptr;

// The last word of a head's request line.
std::string RequestVersion(std::string_view head) {
  std::string_view line = head.substr(0, head.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const std::size_t space = line.rfind(' ');
  return std::string(space == std::string_view::npos ? std::string_view() : line.substr(space + 1));
}

// The accept loop hands each connection to the gate at once.
class InlineQueue final : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> task) override { task(); }
  void shutdown() override {}
};

// One request's exchange on a connection as the library reads and writes it:
// first the bytes the gate has read, then the socket, every read before the
// body deadline and the whole answer within the write timeout.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(int fd, std::string buffered, const ListenerLimits& limits, Exchange& exchange, ByteBudget& budget)
      : fd_(fd), buffered_(std::move(buffered)), readDeadline_(Clock::now() + limits.bodyDeadline),
        writeTimeout_(limits.writeTimeout), exchange_(exchange), budget_(budget) {}

  bool is_readable() const override { return offset_ < buffered_.size() || waitFor(POLLIN, readDeadline_); }
  bool is_writable() const override { return waitFor(POLLOUT, writeDeadline()); }

  // The library reads the head a byte at a time, so every byte read once the
  // body is due belongs to the body: each counts against the budget as it
  // comes, never bytes a client only announced.
  ssize_t read(char* ptr, size_t size) override {
    const ssize_t n = readSome(ptr, size);
    if (n <= 0 || !exchange_.readsBody) return n;
    if (!budget_.Reserve(static_cast<std::size_t>(n))) {
      exchange_.overBudget = true;
      return -1;
    }
    exchange_.reserved += static_cast<std::size_t>(n);
    return n;
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!SendAll(fd_, ptr, size, writeDeadline())) return -1;
    return static_cast<ssize_t>(size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ip = ::getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0 ? AddressText(address, port) : "";
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ip = ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0 ? AddressText(address, port) : "";
  }
  socket_t socket() const override { return fd_; }

  // The bytes read past this request: the start of the next one.
  std::string Rest() && { return buffered_.substr(std::min(offset_, buffered_.size())); }

 private:
  ssize_t readSome(char* ptr, size_t size) {
    if (offset_ < buffered_.size()) {
      const std::size_t n = std::min(size, buffered_.size() - offset_);
      std::memcpy(ptr, buffered_.data() + offset_, n);
      offset_ += n;
      return static_cast<ssize_t>(n);
    }
    for (;;) {
      ssize_t n = ::recv(fd_, ptr, size, MSG_DONTWAIT);
      if (n >= 0) return n;
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
      if (!waitFor(POLLIN, readDeadline_)) return -1;
    }
  }

  Clock::time_point writeDeadline() const {
    if (!writeDeadline_) writeDeadline_ = Clock::now() + writeTimeout_;
    return *writeDeadline_;
  }

  bool waitFor(short events, Clock::time_point deadline) const {
    for (;;) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      pollfd entry{fd_, events, 0};
      int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
      if (ready > 0) return true;
      if (ready < 0 && errno != EINTR) return false;
    }
  }

  const int fd_;
  std::string buffered_;
  std::size_t offset_ = 0;
  const Clock::time_point readDeadline_;
  const std::chrono::milliseconds writeTimeout_;
  mutable std::optional<Clock::time_point> writeDeadline_;
  Exchange& exchange_;
  ByteBudget& budget_;
};

// A request given as bytes, its answer dropped.
class MemoryStream final : public httplib::Stream {
 public:
  explicit MemoryStream(std::string request) : request_(std::move(request)) {}
  bool is_readable() const override { return offset_ < request_.size(); }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, size_t size) override {
    const std::size_t n = std::min(size, request_.size() - offset_);
    std::memcpy(ptr, request_.data() + offset_, n);
    offset_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char*, size_t size) override { return static_cast<ssize_t>(size); }
  void get_remote_ip_and_port(std::string& ip, int& port) const override { ip = kLoopback, port = 0; }
  void get_local_ip_and_port(std::string& ip, int& port) const override { ip = kLoopback, port = 0; }
  socket_t socket() const override { return INVALID_SOCKET; }

 private:
  std::string request_;
  std::size_t offset_ = 0;
};

// The library reads a body for these requests only.
bool LibraryReadsBody(const httplib::Request& req) {
  return req.method == "POST" || req.method == "PUT" || req.method == "PATCH" || req.method == "PRI" ||
         (req.method == "DELETE" && req.has_header("Content-Length"));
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
  Impl(std::vector<Route> routes, const ListenerLimits& limits, std::vector<std::string> allowedOrigins)
      : routes_(std::move(routes)), limits_(limits), allowedOrigins_(std::move(allowedOrigins)),
        budget_(limits.inFlightBytes) {
    static std::once_flag mapping;
    std::call_once(mapping, [] { ::mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes); });
    new_task_queue = [] { return new InlineQueue; };
    set_address_family(AF_INET);
    // Address reuse for a quick restart, but never a port shared with another
    // listener (the library's default shares it).
    set_socket_options([](socket_t sock) {
      int yes = 1;
      ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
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

  // Accepts and serves until the listening socket is closed, then waits for the
  // requests in flight.
  bool serve() {
    warmUp();
    gate_ = std::make_unique<ConnectionGate>(limits_, [this](Connection& connection) { return serveOne(connection); });
    const bool ended = listen_after_bind();
    gate_.reset();
    return ended;
  }

  // Ends listening whether or not the accept loop has started yet (the library's
  // stop does nothing before it has).
  void closeListener() {
    socket_t sock = svr_sock_.exchange(INVALID_SOCKET);
    if (sock == INVALID_SOCKET) return;
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
  }

  bool deepenBacklog() { return ::listen(svr_sock_, kBacklog) == 0; }

  void setPort(int port) { port_.store(port); }

  // The bound socket's address, to check that it is a loopback one.
  bool boundToLoopback() const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(svr_sock_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
    return IsLoopback(address);
  }

 private:
  // Serves two requests that no route answers before the workers start, so that
  // the library's lazily made tables exist before they are read concurrently.
  void warmUp() {
    for (const char* request : {"GET /- HTTP/1.1\r\n\r\n", "POST /- HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}"}) {
      MemoryStream stream(request);
      Exchange exchange;
      tExchange = &exchange;
      bool closed = false;
      std::ignore = process_request(stream, true, closed, nullptr);
      tExchange = nullptr;
      budget_.Release(exchange.reserved);
    }
  }

  bool process_and_close_socket(socket_t sock) override {
    gate_->Admit(Connection{sock, {}, 0});
    return true;
  }

  // One request on a connection whose head has come whole; true keeps it open.
  bool serveOne(Connection& connection) {
    active_.fetch_add(1);
    const bool last = ++connection.served >= kKeepAliveRequests;
    Exchange exchange;
    exchange.version = RequestVersion(connection.buffered);
    ConnectionStream stream(connection.fd, std::move(connection.buffered), limits_, exchange, budget_);
    tExchange = &exchange;
    bool closed = false;
    const bool answered = process_request(stream, last, closed, nullptr);
    tExchange = nullptr;
    budget_.Release(exchange.reserved);
    connection.buffered = std::move(stream).Rest();
    if (exchange.reserved >= kTrimAfterBytes) trimDue_.store(true);
    if (active_.fetch_sub(1) == 1 && trimDue_.exchange(false)) ::malloc_trim(0);
    return answered && !closed && !last && !exchange.closeAfter;
  }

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
    // The library's request is its own non-const object, done with once routed:
    // its body is moved, not copied.
    std::string body = std::move(const_cast<httplib::Request&>(req).body);
    run(*entry, Request{req.method, req.path, RawQuery(req.target), std::move(body), {}}, res, true);
  }

  // Before the body is read. A caller that is not accepted (see CheckCaller)
  // is refused and nothing runs. A request without a length has no body (the
  // library would wait for the connection to end). A body whose length is no
  // number, is over the limit or comes with chunked encoding too is refused
  // unread, as is one longer than the bytes left in the budget.
  HandlerResponse early(const httplib::Request& req, httplib::Response& res) {
    const bool chunked = req.has_header("Transfer-Encoding");
    const bool sized = req.has_header("Content-Length");
    if (chunked && sized) return refuse(res, 400, "both Content-Length and Transfer-Encoding");
    if (auto refusal = CheckCaller(Facts(req, chunked), port_.load(), allowedOrigins_)) {
      if (auto line = refusals_.Note(req.remote_addr, refusal->reason, RefusalLog::Clock::now())) {
        applogger::Warn(*line);
      }
      return refuse(res, refusal->status, refusal->reason);
    }
    if (!chunked && !sized) {
      route(req, res);
      return HandlerResponse::Handled;
    }
    std::size_t length = kMaxBodyBytes;
    if (sized) {
      const std::string text = req.get_header_value("Content-Length");
      const bool digits = req.get_header_value_count("Content-Length") == 1 && !text.empty() && text.size() <= 18 &&
                          std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
      if (!digits) return refuse(res, 400, "invalid Content-Length " + text);
      length = std::stoull(text);
      if (length > kMaxBodyBytes) return refuse(res, 400, "http: request body too large");
    }
    if (!LibraryReadsBody(req)) {
      tExchange->closeAfter = true;  // the body is never read: no next request can follow
      return HandlerResponse::Unhandled;
    }
    if (sized && length > budget_.Available()) return refuse(res, 503, "too many request bytes in flight");
    tExchange->readsBody = true;
    // Address space only: pages are taken as the bytes come.
    if (sized) const_cast<httplib::Request&>(req).body.reserve(length);
    return HandlerResponse::Unhandled;
  }

  static CallerFacts Facts(const httplib::Request& req, bool chunked) {
    CallerFacts facts;
    facts.version = tExchange->version.empty() ? req.version : tExchange->version;
    auto values = [&req](const char* name) {
      std::vector<std::string> all;
      const std::size_t count = req.get_header_value_count(name);
      for (std::size_t i = 0; i < count; ++i) all.push_back(req.get_header_value(name, i));
      return all;
    };
    facts.hosts = values("Host");
    facts.origins = values("Origin");
    facts.transferCodings = values("Transfer-Encoding");
    facts.contentType = req.get_header_value("Content-Type");
    facts.hasBody = chunked || (req.has_header("Content-Length") && req.get_header_value("Content-Length") != "0");
    return facts;
  }

  HandlerResponse refuse(httplib::Response& res, int status, const std::string& reason) {
    tExchange->closeAfter = true;
    res.reason = kRouted;
    res.status = status;
    res.set_header("Connection", "close");
    res.set_content(reason + "\n", "text/plain; charset=utf-8");
    return HandlerResponse::Handled;
  }

  // Requests that the library refused before routing: a body that could not be
  // read, or an unknown method.
  HandlerResponse refused(const httplib::Request& req, httplib::Response& res) {
    if (res.reason == kRouted || (res.status != 400 && res.status != 413)) return HandlerResponse::Unhandled;
    res.headers.clear();
    tExchange->closeAfter = true;
    if (tExchange->readsBody && tExchange->overBudget) {
      refuse(res, 503, "too many request bytes in flight");
      return HandlerResponse::Handled;
    }
    if (tExchange->readsBody) {
      refuse(res, 400, res.status == 413 ? "http: request body too large" : "request body could not be read");
      return HandlerResponse::Handled;
    }
    // The library refuses a request line of another version before any hook.
    if (tExchange->version != "HTTP/1.1" && tExchange->version != "HTTP/1.0" && !tExchange->version.empty()) {
      refuse(res, 505, "HTTP version not supported: " + tExchange->version);
      return HandlerResponse::Handled;
    }
    // A known route answers a method it does not serve itself; others get 400.
    const std::string path = req.path.empty() ? TargetPath(req.target) : req.path;
    const Route* entry = find(path);
    if (!entry) {
      res.status = 400;
      return HandlerResponse::Handled;
    }
    run(*entry, Request{req.method, path, RawQuery(req.target), {}, {}}, res, false);
    return HandlerResponse::Handled;
  }

  // The size of a route's last answer (to a read, or to a write), for the
  // next request's handler: 0 while unknown, else the size plus one.
  std::atomic<std::size_t>& lastAnswer(const Route& entry, const std::string& method) {
    return lastAnswer_[2 * static_cast<std::size_t>(&entry - routes_.data()) + (method == "GET" ? 0 : 1)];
  }

  // Answers leave a quarter of the budget to bodies, so that clients which
  // do not read their answers cannot refuse the station's writes.
  std::size_t bodyShare() const { return limits_.inFlightBytes / 4; }
  std::size_t answerShare() const { return limits_.inFlightBytes - bodyShare(); }

  // Whether an answer of the last one's size would not fit into the budget now
  // (while it could fit into the answers' share).
  bool wouldNotFit(const std::atomic<std::size_t>& last) const {
    const std::size_t known = last.load();
    const std::size_t available = budget_.Available();
    return known > 0 && known - 1 <= answerShare() &&
           (available < bodyShare() || known - 1 > available - bodyShare());
  }

  // Counts a made answer against the budget until it is sent, for a client
  // that reads slowly or not at all up to the write timeout; false (and the
  // refusal in `res`) when it does not fit.
  bool holdAnswer(Reply& reply, httplib::Response& res) {
    if (reply.body.empty() || budget_.Reserve(reply.body.size(), bodyShare())) {
      tExchange->reserved += reply.body.size();
      return true;
    }
    // An answer larger than the answers' share never fits: that is no load.
    const bool never = reply.body.size() > answerShare();
    const std::string why = never ? format::Sprintf("an answer of %d bytes is larger than the answers' share of %d bytes "
                                                    "of the budget",
                                                    reply.body.size(), answerShare())
                                  : std::string("too many answer bytes in flight");
    if (reply.written) reply.written(Error(why));
    refuse(res, never ? 500 : 503, why);
    return false;
  }

  void run(const Route& entry, const Request& request, httplib::Response& res, bool streamed) {
    Reply reply;
    // A route whose last answer would not fit is refused before its handler
    // makes another one. Handlers of large or unknown answers run a few at a
    // time, as an answer exists before it can count against the budget; the
    // fit is asked again once their turn has come.
    std::atomic<std::size_t>& last = lastAnswer(entry, request.method);
    if (wouldNotFit(last)) {
      refuse(res, 503, "too many answer bytes in flight");
      return;
    }
    const std::size_t known = last.load();
    const bool gated = known == 0 || known > kGatedAnswerBytes;
    if (gated) producing_.acquire();
    struct Done {
      std::counting_semaphore<>* gate;
      ~Done() {
        if (gate) gate->release();
      }
    } done{gated ? &producing_ : nullptr};
    if (gated && wouldNotFit(last)) {
      refuse(res, 503, "too many answer bytes in flight");
      return;
    }
    try {
      entry.handler(request, reply);
    } catch (...) {
      applogger::Error(format::Sprintf("arvo server: fault in handler of %s: %s", request.path, FaultText()));
      res.status = 500;
      return;
    }
    last.store(reply.body.size() + 1);
    if (!holdAnswer(reply, res)) return;
    res.status = reply.status;
    if (reply.body.empty()) {
      if (reply.written) reply.written({});
      return;
    }
    const std::string type = DetectContentType(reply.body);
    if (!streamed || !reply.written) {
      res.set_content(std::move(reply.body), type);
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

  const std::vector<Route> routes_;
  const ListenerLimits limits_;
  const std::vector<std::string> allowedOrigins_;
  std::atomic<int> port_{0};  // once bound
  RefusalLog refusals_;
  ByteBudget budget_;
  std::counting_semaphore<> producing_{static_cast<std::ptrdiff_t>(limits_.handlers)};
  // The last answer's size by route, to a GET and to other methods (see lastAnswer).
  std::unique_ptr<std::atomic<std::size_t>[]> lastAnswer_{new std::atomic<std::size_t>[2 * routes_.size()]{}};
  std::atomic<std::size_t> active_{0};  // requests being served
  std::atomic<bool> trimDue_{false};    // a large body was freed since the last trim
  std::unique_ptr<ConnectionGate> gate_;  // while serving; last, so that it ends first
};

HttpListener::HttpListener(std::vector<Route> routes, const ListenerLimits& limits,
                           std::vector<std::string> allowedOrigins)
    : impl_(std::make_unique<Impl>(std::move(routes), limits, std::move(allowedOrigins))) {}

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
  // A deeper backlog than the library's, so that a burst of connections is not
  // left to the clients' connect retries.
  if (!impl_->deepenBacklog()) {
    const int cause = errno;
    impl_->closeListener();
    return Error(format::Sprintf("listen tcp %s:%d: listen: %s", kHost, port, std::strerror(cause)));
  }
  if (!impl_->boundToLoopback()) {
    impl_->closeListener();
    return Error(format::Sprintf("listen tcp %s:%d: not a loopback address", kHost, port));
  }
  impl_->setPort(bound);
  return bound;
}

Error HttpListener::Serve() {
  if (impl_->serve()) return {};
  return Error(format::Sprintf("accept on %s failed", kHost));
}

void HttpListener::Stop() { impl_->closeListener(); }

}  // namespace updagent::arvoserver
