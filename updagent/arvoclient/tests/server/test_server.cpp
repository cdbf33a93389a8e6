#include "updagent/arvoclient/testing/test_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <openssl/evp.h>

#include <cctype>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace updagent::arvoclient::testing {
namespace {

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

// Streaming SHA-256 of a request body.
class BodyDigest {
 public:
  BodyDigest() : ctx_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) { EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr); }
  void Add(const char* data, std::size_t size) { EVP_DigestUpdate(ctx_.get(), data, size); }
  std::string Hex() {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(ctx_.get(), out, &size);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
      hex += kHex[out[i] >> 4];
      hex += kHex[out[i] & 0x0f];
    }
    return hex;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx_;
};

// The server library would parse a multipart body itself; the test server
// records the raw bytes, so the content type is hidden from it while the body
// is read and restored in the record.
const char kHiddenContentType[] = "X-Test-Server-Hidden-Content-Type";


Reply JsonReply(int status, std::string body) {
  Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}

Reply SlowReply(std::chrono::milliseconds delay, int status, std::string body) {
  Reply reply = JsonReply(status, std::move(body));
  reply.delay = delay;
  return reply;
}

std::string ReceivedRequest::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (SameName(key, name)) return value;
  }
  return {};
}

bool ReceivedRequest::HasHeader(const std::string& name) const {
  for (const auto& header : headers) {
    if (SameName(header.first, name)) return true;
  }
  return false;
}

struct ArvoTestServer::State {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  mutable std::mutex mutex;
  std::condition_variable stopping;
  bool stopped = false;
  std::map<std::string, std::deque<Reply>> script;
  std::vector<ReceivedRequest> received;
  std::uint64_t keepLimit = kDefaultBodyKeepLimit;

  Reply nextReply(const std::string& path) {
    std::lock_guard lock(mutex);
    auto it = script.find(path);
    if (it == script.end() || it->second.empty()) {
      Reply missing = JsonReply(404, "");
      missing.contentType = "text/plain";
      return missing;
    }
    Reply reply = it->second.front();
    if (it->second.size() > 1) it->second.pop_front();
    return reply;
  }

  void serve(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader) {
    ReceivedRequest record;
    record.method = req.method;
    record.path = req.path;
    std::size_t question = req.target.find('?');
    if (question != std::string::npos) record.query = req.target.substr(question + 1);
    for (const auto& [name, value] : req.headers) {
      if (name == kHiddenContentType) {
        record.headers.emplace_back("Content-Type", value);
      } else if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT") {
        record.headers.emplace_back(name, value);
      }
    }
    std::uint64_t limit;
    {
      std::lock_guard lock(mutex);
      limit = keepLimit;
    }
    BodyDigest digest;
    auto take = [&](const char* data, std::size_t size) {
      digest.Add(data, size);
      record.bodySize += size;
      if (record.bodySize <= limit) record.body.append(data, size);
      return true;
    };
    if (reader) (*reader)(take);
    else take(req.body.data(), req.body.size());
    if (record.bodySize > limit) record.body.clear();
    record.bodySha256 = digest.Hex();
    {
      std::lock_guard lock(mutex);
      received.push_back(record);
    }
    answer(nextReply(req.path), res);
  }

  void answer(const Reply& reply, httplib::Response& res) {
    if (reply.delay.count() > 0) {
      std::unique_lock lock(mutex);
      stopping.wait_for(lock, reply.delay, [this] { return stopped; });
    }
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    auto body = std::make_shared<std::string>(reply.body);
    if (reply.cutBodyAfter < reply.body.size()) {
      std::size_t cut = reply.cutBodyAfter;
      res.set_content_provider(body->size(), reply.contentType,
                               [body, cut](std::size_t, std::size_t, httplib::DataSink& sink) {
                                 sink.write(body->data(), cut);
                                 return false;
                               });
    } else if (reply.chunked) {
      res.set_chunked_content_provider(reply.contentType, [body](std::size_t offset, httplib::DataSink& sink) {
        if (offset < body->size()) sink.write(body->data() + offset, body->size() - offset);
        else sink.done();
        return true;
      });
    } else {
      res.set_content(reply.body, reply.contentType);
    }
  }
};

ArvoTestServer::ArvoTestServer() : state_(std::make_unique<State>()) {
  State* state = state_.get();
  // Answers leave at once rather than waiting on the client's delayed acknowledgement.
  state->server.set_tcp_nodelay(true);
  // Idle keep-alive connections must not hold up the stop.
  state->server.set_keep_alive_timeout(1);
  state->server.set_payload_max_length(std::numeric_limits<std::size_t>::max());
  state->server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
    // The request object is the server's own (non-const) one.
    auto& headers = const_cast<httplib::Request&>(req).headers;
    for (auto it = headers.begin(); it != headers.end(); ++it) {
      if (SameName(it->first, "Content-Type") && it->second.rfind("multipart/", 0) == 0) {
        std::string value = it->second;
        headers.erase(it);
        headers.emplace(kHiddenContentType, value);
        break;
      }
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  state->server.Get(".*", [state](const httplib::Request& req, httplib::Response& res) { state->serve(req, res, nullptr); });
  state->server.Post(".*", [state](const httplib::Request& req, httplib::Response& res,
                                   const httplib::ContentReader& reader) { state->serve(req, res, &reader); });
  state->port = state->server.bind_to_any_port("127.0.0.1");
  state->thread = std::thread([state] { state->server.listen_after_bind(); });
  // A stop before the listening loop runs would be lost.
  while (!state->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ArvoTestServer::~ArvoTestServer() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopped = true;
  }
  state_->stopping.notify_all();
  state_->server.stop();
  state_->thread.join();
}

std::string ArvoTestServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(state_->port); }

int ArvoTestServer::Port() const { return state_->port; }

void ArvoTestServer::Answer(const std::string& path, Reply reply) { Answer(path, std::vector<Reply>{std::move(reply)}); }

void ArvoTestServer::Answer(const std::string& path, std::vector<Reply> replies) {
  std::lock_guard lock(state_->mutex);
  state_->script[path] = std::deque<Reply>(replies.begin(), replies.end());
}

void ArvoTestServer::SetBodyKeepLimit(std::uint64_t bytes) {
  std::lock_guard lock(state_->mutex);
  state_->keepLimit = bytes;
}

std::vector<ReceivedRequest> ArvoTestServer::Requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->received;
}

std::vector<ReceivedRequest> ArvoTestServer::RequestsTo(const std::string& path) const {
  std::vector<ReceivedRequest> matching;
  for (auto& request : Requests()) {
    if (request.path == path) matching.push_back(std::move(request));
  }
  return matching;
}

void ArvoTestServer::ClearRequests() {
  std::lock_guard lock(state_->mutex);
  state_->received.clear();
}

int UnusedLoopbackPort() {
  // A port the system hands out for a socket that is closed again without listening.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  if (fd >= 0) ::close(fd);
  return port;
}

}  // namespace updagent::arvoclient::testing
