// The network monitor: turns the transport outcomes of the server requests
// into one flag, Online. One success switches the station online, three
// failures in a row switch it offline. While offline and without an outcome
// for more than a minute, the monitoring task pings the server every minute.
//
// Monitor is safe for concurrent use: the flag, the counts and the time of the
// last outcome change and are read under one lock.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

#include "updagent/error.h"
#include "updagent/format/time.h"

namespace updagent::applogger {
class Logger;
}

namespace updagent::networkmonitor {

// One request's outcome; `err` is the transport error, nil when an answer arrived.
struct RequestMetrics {
  format::Time reqTime;
  format::Time respTime;
  Error err;
};

// The outcome of one monitor ping.
struct Status {
  RequestMetrics reqStatus;
};

// The pinger: one ping request to the server (the server client's Ping).
using IArvoClientPing = std::function<Error()>;
using Clock = std::function<format::Time()>;

class Monitor {
 public:
  static constexpr int kFailuresToGoOffline = 3;
  static constexpr int kSuccessesToGoOnline = 1;

  // Online, with no outcomes yet; LastUpdatedTime is the creation time.
  explicit Monitor(IArvoClientPing pinger, Clock now = &format::Time::Now);
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;

  // One ping through the pinger; the pinger's request records its own outcome.
  Status Ping();
  void AddNewMetric(const RequestMetrics& metrics);

  bool Online() const;
  format::Time LastUpdatedTime() const;
  struct Snapshot {
    bool online;
    format::Time lastUpdatedTime;
  };
  Snapshot State() const;

 private:
  IArvoClientPing pinger_;
  Clock now_;
  mutable std::mutex mut_;
  format::Time lastUpdatedTime_;
  bool online_ = true;
  int successCount_ = 0;
  int failureCount_ = 0;
};

// The monitoring task. `sleep` waits the given time and returns false when
// the task is to end (the real one wakes early on a stop request).
class MonitoringTask {
 public:
  using Sleep = std::function<bool(std::chrono::seconds)>;
  static constexpr std::chrono::seconds kTick{30};
  static constexpr std::chrono::seconds kQuietTime{60};
  static constexpr std::chrono::seconds kPingInterval{60};

  // REQUIRES: `monitor` is not null.
  MonitoringTask(std::shared_ptr<Monitor> monitor, std::shared_ptr<applogger::Logger> logger, Clock now, Sleep sleep);
  void Run();

 private:
  bool quietLongEnough(const format::Time& lastUpdatedTime) const;

  std::shared_ptr<Monitor> monitor_;
  std::shared_ptr<applogger::Logger> logger_;
  Clock now_;
  Sleep sleep_;
};

// Creates the process's monitor (online, counts 0) and starts the monitoring
// task beside the caller. Only the first call has an effect.
void Initialize(IArvoClientPing pinger, std::shared_ptr<applogger::Logger> logger);
// Stops and joins the monitoring task (after its current ping); the monitor
// keeps its last state. A later Initialize has no effect.
void Stop();
// The process's monitor; null until Initialize.
std::shared_ptr<Monitor> NwMonitor();

// A sleep that waits on the real clock and returns false at once when a stop is requested.
MonitoringTask::Sleep StoppableSleep(std::stop_token stop);

}  // namespace updagent::networkmonitor
