#include "connection_gate.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>
#include <tuple>

namespace updagent::arvoserver {
namespace {

constexpr const char* kTooLarge =
    "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
constexpr const char* kTimeout = "HTTP/1.1 408 Request Timeout\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
constexpr const char* kBusy = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
// How long an answered connection is drained so that the answer is read before
// the close resets the connection.
constexpr std::chrono::seconds kDrain{2};
constexpr std::size_t kReadChunk = 4096;
// The pause after a failed poll (not an interruption) before the next one, so
// that a lasting failure does not spin the reader.
constexpr std::chrono::milliseconds kPollFailurePause{20};

int NewWakeFd() {
  int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "eventfd for the connection gate");
  return fd;
}

// Answers without waiting: a client that does not read a short answer loses it.
void AnswerNow(int fd, const char* answer) {
  std::ignore = ::send(fd, answer, std::char_traits<char>::length(answer), MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace

bool SendAll(int fd, const char* bytes, std::size_t size, std::chrono::steady_clock::time_point deadline) {
  while (size > 0) {
    ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      bytes += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{fd, POLLOUT, 0};
    if (::poll(&entry, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
  }
  return true;
}

ConnectionGate::ConnectionGate(const ListenerLimits& limits, Serve serve)
    : limits_(limits), serve_(std::move(serve)), wakeFd_(NewWakeFd()) {
  for (std::size_t i = 0; i < limits_.workers; ++i) workers_.emplace_back([this] { work(); });
  reader_ = std::thread([this] { readHeads(); });
}

ConnectionGate::~ConnectionGate() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  wake();
  reader_.join();
  for (auto& worker : workers_) worker.join();
  for (auto& connection : admitted_) ::close(connection.fd);
  for (auto& connection : queue_) ::close(connection.fd);
  ::close(wakeFd_);
}

void ConnectionGate::Admit(Connection connection) {
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      admitted_.push_back(std::move(connection));
      connection.fd = -1;
    }
  }
  if (connection.fd >= 0) ::close(connection.fd);
  wake();
}

void ConnectionGate::wake() {
  const std::uint64_t one = 1;
  std::ignore = ::write(wakeFd_, &one, sizeof one);
}

void ConnectionGate::readHeads() {
  std::vector<Waiting> reading;
  std::vector<pollfd> polled;
  for (;;) {
    std::vector<Connection> admitted;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
      admitted.swap(admitted_);
    }
    const auto now = Clock::now();
    takeAdmitted(admitted, reading, now);
    std::ignore = waitForBytes(reading, polled, now);
    advanceAll(reading, polled, Clock::now());
  }
  for (auto& waiting : reading) ::close(waiting.connection.fd);
}

void ConnectionGate::takeAdmitted(std::vector<Connection>& admitted, std::vector<Waiting>& reading,
                                  Clock::time_point now) {
  for (auto& connection : admitted) {
    Waiting waiting{std::move(connection), now + limits_.idleTimeout};
    if (reading.size() >= limits_.reading) {
      AnswerNow(waiting.connection.fd, kBusy);
      ::close(waiting.connection.fd);
      continue;
    }
    // A kept-alive connection may already hold the next request.
    if (examine(waiting, now)) reading.push_back(std::move(waiting));
  }
}

bool ConnectionGate::waitForBytes(const std::vector<Waiting>& reading, std::vector<pollfd>& polled,
                                  Clock::time_point now) {
  polled.assign(1, pollfd{wakeFd_, POLLIN, 0});
  auto next = now + std::chrono::hours(1);
  for (const auto& waiting : reading) {
    polled.push_back(pollfd{waiting.connection.fd, POLLIN, 0});
    next = std::min(next, waiting.deadline);
  }
  auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now);
  if (::poll(polled.data(), polled.size(), static_cast<int>(std::max<long long>(0, wait.count()))) < 0) {
    const bool interrupted = errno == EINTR;
    for (pollfd& entry : polled) entry.revents = 0;
    if (interrupted) return true;
    // Nothing counts as readable; deadlines still pass and close their
    // connections.
    std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(wait, kPollFailurePause));
    return false;
  }
  if (polled[0].revents) {
    std::uint64_t count;
    std::ignore = ::read(wakeFd_, &count, sizeof count);
  }
  return true;
}

void ConnectionGate::advanceAll(std::vector<Waiting>& reading, const std::vector<pollfd>& polled,
                                Clock::time_point now) {
  std::vector<Waiting> kept;
  kept.reserve(reading.size());
  for (std::size_t i = 0; i < reading.size(); ++i) {
    Waiting& waiting = reading[i];
    if (advance(waiting, polled[i + 1].revents != 0, now)) {
      kept.push_back(std::move(waiting));
    } else if (waiting.connection.fd >= 0) {
      ::close(waiting.connection.fd);
    }
  }
  reading.swap(kept);
}

bool ConnectionGate::advance(Waiting& waiting, bool readable, Clock::time_point now) {
  bool keep = true;
  if (readable) keep = readMore(waiting, now);
  if (keep && now >= waiting.deadline) {
    if (waiting.started && !waiting.closing) {
      answerAndDrain(waiting, kTimeout);
    } else {
      keep = false;
    }
  }
  return keep;
}

bool ConnectionGate::readMore(Waiting& waiting, Clock::time_point now) {
  char chunk[kReadChunk];
  ssize_t n = ::recv(waiting.connection.fd, chunk, sizeof chunk, MSG_DONTWAIT);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return false;
  if (n < 0 || waiting.closing) return true;
  if (!waiting.started) waiting.deadline = now + limits_.headDeadline;
  waiting.started = true;
  waiting.connection.buffered.append(chunk, static_cast<std::size_t>(n));
  return examine(waiting, now);
}

bool ConnectionGate::examine(Waiting& waiting, Clock::time_point now) {
  if (waiting.closing || waiting.connection.buffered.empty()) return true;
  waiting.started = true;
  if (waiting.deadline > now + limits_.headDeadline) waiting.deadline = now + limits_.headDeadline;
  const HeadLimits head{limits_.requestLine, limits_.headBytes, limits_.headerFields};
  switch (ScanHead(waiting.connection.buffered, head).state) {
    case HeadState::kIncomplete:
      return true;
    case HeadState::kTooLarge:
      answerAndDrain(waiting, kTooLarge);
      return true;
    case HeadState::kComplete:
      dispatch(std::move(waiting.connection));
      waiting.connection.fd = -1;
      return false;
  }
  return false;
}

void ConnectionGate::answerAndDrain(Waiting& waiting, const char* answer) {
  AnswerNow(waiting.connection.fd, answer);
  ::shutdown(waiting.connection.fd, SHUT_WR);
  waiting.connection.buffered.clear();
  waiting.connection.buffered.shrink_to_fit();
  waiting.closing = true;
  waiting.deadline = Clock::now() + kDrain;
}

void ConnectionGate::dispatch(Connection connection) {
  {
    std::lock_guard lock(mutex_);
    if (!stopping_ && queue_.size() < limits_.queued) {
      queue_.push_back(std::move(connection));
      connection.fd = -1;
    }
  }
  if (connection.fd >= 0) {
    AnswerNow(connection.fd, kBusy);
    ::close(connection.fd);
    return;
  }
  ready_.notify_one();
}

void ConnectionGate::work() {
  for (;;) {
    Connection connection;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      connection = std::move(queue_.front());
      queue_.pop_front();
    }
    bool keep = false;
    try {
      keep = serve_(connection);
    } catch (...) {
      keep = false;  // the request is lost with its connection; the worker goes on
    }
    if (keep) {
      Admit(std::move(connection));
    } else {
      ::close(connection.fd);
    }
  }
}

}  // namespace updagent::arvoserver
