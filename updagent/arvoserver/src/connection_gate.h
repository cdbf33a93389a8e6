// Stands between accepted connections and the workers that serve requests.
// One thread reads request heads of all waiting connections at once, so a slow
// or idle client holds a buffer here, never a worker: a head must be whole
// within its deadline (408 and close otherwise), an oversized one gets 431,
// and an idle kept-alive connection is closed. A whole head goes to a bounded
// queue in front of a fixed pool of workers; with the queue full the client
// gets 503 at once. Safe for concurrent use.
#pragma once

#include <poll.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "request_head.h"
#include "updagent/arvoserver/arvo_server.h"

namespace updagent::arvoserver {

// An open connection and the bytes read from it but not yet used.
struct Connection {
  int fd = -1;
  std::string buffered;
  std::size_t served = 0;  // requests answered on it
};

class ConnectionGate {
 public:
  // Serves the request whose head `connection.buffered` starts with; true keeps
  // the connection open for a next request. Runs on a worker.
  using Serve = std::function<bool(Connection& connection)>;

  ConnectionGate(const ListenerLimits& limits, Serve serve);
  // Closes every connection not being served and waits for the workers.
  ~ConnectionGate();
  ConnectionGate(const ConnectionGate&) = delete;
  ConnectionGate& operator=(const ConnectionGate&) = delete;

  // Takes over an accepted (or kept-alive) connection; from any thread.
  void Admit(Connection connection);

 private:
  using Clock = std::chrono::steady_clock;
  struct Waiting {
    Connection connection;
    Clock::time_point deadline;
    bool started = false;  // a byte of the head has come
    bool closing = false;  // answered: read and dropped until the client closes
  };

  // The reader thread's loop and its steps: take the admitted connections,
  // wait until one has bytes (or a deadline or a wake-up comes), then read
  // and look at each; `advance` and `readMore` say whether it stays.
  void readHeads();
  void takeAdmitted(std::vector<Connection>& admitted, std::vector<Waiting>& reading, Clock::time_point now);
  // False when the poll failed; then no entry counts as readable, after a
  // short pause.
  [[nodiscard]] bool waitForBytes(const std::vector<Waiting>& reading, std::vector<pollfd>& polled, Clock::time_point now);
  void advanceAll(std::vector<Waiting>& reading, const std::vector<pollfd>& polled, Clock::time_point now);
  bool advance(Waiting& waiting, bool readable, Clock::time_point now);
  bool readMore(Waiting& waiting, Clock::time_point now);
  void work();
  // Whether `waiting` stays in the reading set after its bytes were looked at.
  bool examine(Waiting& waiting, Clock::time_point now);
  void dispatch(Connection connection);
  void answerAndDrain(Waiting& waiting, const char* answer);
  void wake();

  const ListenerLimits limits_;
  const Serve serve_;
  const int wakeFd_;

  std::mutex mutex_;  // guards the fields below
  std::condition_variable ready_;
  std::vector<Connection> admitted_;
  std::deque<Connection> queue_;
  bool stopping_ = false;

  std::vector<std::thread> workers_;
  std::thread reader_;
};

// Writes all of `bytes` to a socket before `deadline`; false when it failed.
bool SendAll(int fd, const char* bytes, std::size_t size, std::chrono::steady_clock::time_point deadline);

}  // namespace updagent::arvoserver
