// A forwarding HTTP proxy on the loopback interface for tests: it demands
// basic proxy credentials (407 without them), forwards plain-HTTP requests in
// absolute form to their origin and relays the answer. One connection at a time.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace updagent::customhttpclient::testing {

class TestProxy {
 public:
  explicit TestProxy(std::string expectedAuthorization) : expected_(std::move(expectedAuthorization)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    listen(listener_, 8);
    thread_ = std::thread([this] { Serve(); });
  }
  ~TestProxy() {
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
  }
  TestProxy(const TestProxy&) = delete;
  TestProxy& operator=(const TestProxy&) = delete;

  int port() const { return port_; }
  std::vector<std::string> RequestLines() {
    std::lock_guard lock(mutex_);
    return requestLines_;
  }

 private:
  static std::string ReadHead(int fd) {
    std::string data;
    char c;
    while (data.find("\r\n\r\n") == std::string::npos && read(fd, &c, 1) == 1) data += c;
    return data;
  }
  static void WriteAll(int fd, const std::string& data) {
    std::size_t at = 0;
    while (at < data.size()) {
      ssize_t n = write(fd, data.data() + at, data.size() - at);
      if (n <= 0) return;
      at += static_cast<std::size_t>(n);
    }
  }

  void Serve() {
    for (;;) {
      int client = accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      Handle(client);
      close(client);
    }
  }

  void Handle(int client) {
    std::string head = ReadHead(client);
    std::string requestLine = head.substr(0, head.find("\r\n"));
    {
      std::lock_guard lock(mutex_);
      requestLines_.push_back(requestLine);
    }
    if (head.find("\r\nProxy-Authorization: " + expected_ + "\r\n") == std::string::npos) {
      WriteAll(client,
               "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"t\"\r\n"
               "Content-Length: 0\r\nConnection: close\r\n\r\n");
      return;
    }
    // "GET http://127.0.0.1:PORT/path HTTP/1.1"
    std::size_t hostStart = requestLine.find("://") + 3;
    std::size_t pathStart = requestLine.find('/', hostStart);
    std::string hostPort = requestLine.substr(hostStart, pathStart - hostStart);
    int targetPort = std::stoi(hostPort.substr(hostPort.find(':') + 1));
    std::string method = requestLine.substr(0, requestLine.find(' '));
    std::string rest = requestLine.substr(pathStart);
    std::string forwarded = method + " " + rest + "\r\nConnection: close\r\n";
    // Headers other than the proxy's own and the connection's go on unchanged.
    std::size_t at = head.find("\r\n") + 2;
    for (std::size_t end; (end = head.find("\r\n", at)) != std::string::npos && end > at; at = end + 2) {
      std::string line = head.substr(at, end - at);
      if (line.starts_with("Proxy-") || line.starts_with("Connection:")) continue;
      forwarded += line + "\r\n";
    }
    forwarded += "\r\n";
    int upstream = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(targetPort));
    if (connect(upstream, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      WriteAll(upstream, forwarded);
      char buf[4096];
      ssize_t n;
      while ((n = read(upstream, buf, sizeof buf)) > 0) WriteAll(client, std::string(buf, static_cast<std::size_t>(n)));
    }
    close(upstream);
  }

  std::string expected_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> requestLines_;
};

}  // namespace updagent::customhttpclient::testing
